#include "datamodel/bulk_memory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "datamodel/alldb.h"
#include "datamodel/hapdef.h"

namespace {
// Every byte zero, at a few sizes around the one from which tables are mapped.
TEST(ZeroedTable, IsZeroedWritableAndMovable) {
    for (std::size_t bytes : {std::size_t{16}, std::size_t{4096}, std::size_t{2} << 20, (std::size_t{5} << 20) + 8}) {
        ZeroedTable table(bytes);
        auto* p = static_cast<unsigned char*>(table.data());
        ASSERT_NE(p, nullptr);
        EXPECT_TRUE(std::all_of(p, p + bytes, [](unsigned char c) { return c == 0; })) << bytes;
        p[0] = 1;
        p[bytes - 1] = 2;
        ZeroedTable moved(std::move(table));
        EXPECT_EQ(table.data(), nullptr);
        ASSERT_EQ(moved.data(), p);
        EXPECT_EQ(p[0], 1);
        EXPECT_EQ(p[bytes - 1], 2);
        ZeroedTable assigned;
        assigned = std::move(moved);
        EXPECT_EQ(assigned.data(), p);
    }
}

// Objects taken from the pools by several threads at once never share
// memory, keep what was written into them, and blocks given back by one
// thread serve another.
TEST(PooledObjects, ThreadsGetDisjointBlocksWhateverThreadFreesThem) {
    constexpr int threads = 4;
    constexpr int per_thread = 20000;
    std::vector<std::vector<PHaploDef*>> made(threads);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([t, &made] {
            for (int i = 0; i < per_thread; ++i) {
                auto* entry = new PHaploDef{nullptr, t * per_thread + i};
                made[t].push_back(entry);
                // Some objects freed at once: their blocks serve the next ones.
                if (i % 3 == 0) {
                    delete made[t].back();
                    made[t].pop_back();
                }
            }
        });
    }
    for (std::thread& w : workers)
        w.join();
    std::set<const void*> addresses;
    std::size_t count = 0;
    for (int t = 0; t < threads; ++t) {
        for (const PHaploDef* entry : made[t]) {
            ++count;
            EXPECT_TRUE(addresses.insert(entry).second);
            EXPECT_EQ(entry->count / per_thread, t);
            const auto address = reinterpret_cast<std::uintptr_t>(entry);
            EXPECT_EQ(address % alignof(PHaploDef), 0u);
        }
    }
    EXPECT_EQ(addresses.size(), count);
    // Deleted on another thread than the one that made them.
    for (auto& list : made)
        for (PHaploDef* entry : list)
            delete entry;

    // Whatever the ended threads gave back, a thread may take again: each
    // gave back its list of freed blocks whole, joined by its last block,
    // and a thread taking more blocks than they all gave back gets each
    // once. A definition with strings is made and freed whole.
    std::thread taking([] {
        constexpr int blocks = threads * per_thread;
        std::vector<PHaploDef*> taken;
        std::set<const void*> distinct;
        for (int i = 0; i < blocks; ++i) {
            taken.push_back(new PHaploDef{nullptr, i});
            distinct.insert(taken.back());
        }
        EXPECT_EQ(distinct.size(), static_cast<std::size_t>(blocks));
        for (int i = 0; i < blocks; ++i)
            EXPECT_EQ(taken[static_cast<std::size_t>(i)]->count, i);
        for (PHaploDef* entry : taken)
            delete entry;
    });
    taking.join();
    std::thread later([] {
        std::vector<HaploDef*> defs;
        for (int i = 0; i < 1000; ++i)
            defs.push_back(new HaploDef(("h" + std::to_string(i)).c_str(), "ACGT"));
        for (int i = 0; i < 1000; ++i)
            EXPECT_EQ(defs[i]->id, my_string(("h" + std::to_string(i)).c_str()));
        for (HaploDef* d : defs)
            delete d;
    });
    later.join();
}
} // namespace
