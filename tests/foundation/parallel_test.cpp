#include "foundation/parallel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

// Puts the thread count back whatever a test set.
class Parallel : public ::testing::Test {
  protected:
    void TearDown() override { parallel::set_thread_count(0); }
};

TEST_F(Parallel, EveryItemOnceOnAWorkerOfRange) {
    for (int threads : {1, 2, 3, 8}) {
        parallel::set_thread_count(threads);
        for (int n : {0, 1, 2, 7, 1000}) {
            std::vector<std::atomic<int>> calls(n);
            std::atomic<bool> worker_in_range{true};
            parallel::for_each(n, [&](int item, int worker) {
                calls[item].fetch_add(1);
                if (worker < 0 || worker >= threads) worker_in_range = false;
            });
            for (int i = 0; i < n; ++i)
                EXPECT_EQ(calls[i].load(), 1) << threads << " threads, item " << i << " of " << n;
            EXPECT_TRUE(worker_in_range.load());
        }
    }
}

TEST_F(Parallel, ThreadCountFromEnvironmentAndSetting) {
    setenv("OMP_NUM_THREADS", "3", 1);
    EXPECT_EQ(parallel::thread_count(), 3);
    setenv("OMP_NUM_THREADS", "5,2", 1);
    EXPECT_EQ(parallel::thread_count(), 5);
    parallel::set_thread_count(2);
    EXPECT_EQ(parallel::thread_count(), 2);
    parallel::set_thread_count(0);
    unsetenv("OMP_NUM_THREADS");
    EXPECT_GE(parallel::thread_count(), 1);
}

TEST_F(Parallel, NestedCallsAndExceptionsComeBackToTheCaller) {
    parallel::set_thread_count(4);
    std::atomic<int> inner{0};
    parallel::for_each(8, [&](int, int) { parallel::for_each(5, [&](int, int) { ++inner; }); });
    EXPECT_EQ(inner.load(), 40);

    std::atomic<int> done{0};
    EXPECT_THROW(parallel::for_each(100,
                                    [&](int item, int) {
                                        if (item == 17) throw std::runtime_error("item 17");
                                        ++done;
                                    }),
                 std::runtime_error);
    EXPECT_EQ(done.load(), 99);
    // The pool serves the next job after a failed one.
    std::atomic<int> after{0};
    parallel::for_each(50, [&](int, int) { ++after; });
    EXPECT_EQ(after.load(), 50);
}

// A sequential recurrence drawn in order, an expensive function of each draw
// evaluated side by side, consumed in order: the consumed sequence is the
// one-thread sequence for every thread count and batch size, and stopping
// leaves the rest undrawn.
TEST_F(Parallel, InOrderBatchesMatchTheSequentialLoop) {
    auto run = [](int threads, int batch, int stop_at, int& drawn) {
        parallel::set_thread_count(threads);
        unsigned state = 12345;
        std::vector<unsigned> slots(batch > 0 ? batch : 1), values(slots.size());
        std::vector<unsigned> consumed;
        drawn = 0;
        parallel::in_order_batches(
            100, batch,
            [&](int, int slot) {
                state = state * 1103515245u + 12345u;
                slots[slot] = state;
                ++drawn;
            },
            [&](int slot, int) {
                unsigned x = slots[slot];
                for (int i = 0; i < 1000; ++i)
                    x = x * 2654435761u + (x >> 13);
                values[slot] = x;
            },
            [&](int k, int slot) {
                consumed.push_back(values[slot]);
                return k != stop_at;
            });
        return consumed;
    };
    int drawn = 0;
    const std::vector<unsigned> reference = run(1, 1, -1, drawn);
    ASSERT_EQ(reference.size(), 100u);
    for (int threads : {1, 2, 8})
        for (int batch : {1, 7, 64, 200}) {
            EXPECT_EQ(run(threads, batch, -1, drawn), reference) << threads << " threads, batch " << batch;
            const std::vector<unsigned> stopped = run(threads, batch, 30, drawn);
            EXPECT_EQ(stopped, std::vector<unsigned>(reference.begin(), reference.begin() + 31));
            EXPECT_EQ(drawn, std::min(100, (30 / batch + 1) * batch));
        }
}

// The calling thread's own work runs beside the items: with several
// threads the items are done by the others while it waits for them (it
// would wait in vain were they run after it); with one, it runs first and
// the items follow in order. Every item runs once; an exception of either
// side comes back once every item is done.
TEST_F(Parallel, OwnWorkBesideTheItems) {
    parallel::set_thread_count(4);
    std::vector<std::atomic<int>> calls(20);
    std::atomic<int> done{0};
    bool all_done_while_own_ran = false;
    const std::thread::id caller = std::this_thread::get_id();
    bool own_on_caller = false;
    parallel::for_each_beside(
        20,
        [&](int item, int) {
            calls[item].fetch_add(1);
            ++done;
        },
        [&] {
            own_on_caller = std::this_thread::get_id() == caller;
            const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (done.load() < 20 && std::chrono::steady_clock::now() < give_up)
                std::this_thread::yield();
            all_done_while_own_ran = done.load() == 20;
        });
    EXPECT_TRUE(own_on_caller);
    EXPECT_TRUE(all_done_while_own_ran);
    for (const auto& c : calls)
        EXPECT_EQ(c.load(), 1);

    parallel::set_thread_count(1);
    std::vector<int> order;
    parallel::for_each_beside(
        3, [&](int item, int) { order.push_back(item); }, [&] { order.push_back(-1); });
    EXPECT_EQ(order, (std::vector<int>{-1, 0, 1, 2}));

    for (int threads : {1, 4}) {
        parallel::set_thread_count(threads);
        std::atomic<int> items{0};
        EXPECT_THROW(parallel::for_each_beside(
                         10, [&](int, int) { ++items; }, [] { throw std::runtime_error("own"); }),
                     std::runtime_error);
        EXPECT_THROW(parallel::for_each_beside(
                         10,
                         [&](int item, int) {
                             if (item == 3) throw std::runtime_error("item");
                         },
                         [] {}),
                     std::runtime_error);
        // The pool serves the next job.
        std::atomic<int> after{0};
        parallel::for_each_beside(
            5, [&](int, int) { ++after; }, [&] { ++after; });
        EXPECT_EQ(after.load(), 6) << threads;
    }
}

} // namespace
