#include "bulk_memory.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace {
#if defined(__SANITIZE_ADDRESS__)
constexpr bool address_checked = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool address_checked = true;
#else
constexpr bool address_checked = false;
#endif
#else
constexpr bool address_checked = false;
#endif

constexpr std::size_t huge_page = std::size_t{2} << 20;
constexpr std::size_t page_bytes = 4096;
} // namespace

ZeroedTable::ZeroedTable(std::size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    // A mapping hides overruns from the address checker: checked builds keep
    // the heap.
    if (!address_checked && bytes >= huge_page) {
        // Mapped with one huge page to spare, then cut down to a table that
        // starts on a huge-page boundary.
        const std::size_t length = bytes + huge_page;
        void* mapping = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapping != MAP_FAILED) {
            char* const start = static_cast<char*>(mapping);
            const auto address = reinterpret_cast<std::uintptr_t>(mapping);
            char* const table = start + (((address + huge_page - 1) & ~(huge_page - 1)) - address);
            const std::size_t kept = (bytes + page_bytes - 1) & ~(page_bytes - 1);
            if (table > start) munmap(start, static_cast<std::size_t>(table - start));
            if (start + length > table + kept)
                munmap(table + kept, static_cast<std::size_t>(start + length - (table + kept)));
            // Advice only: without huge pages the table works the same.
            madvise(table, kept, MADV_HUGEPAGE);
            mapping_ = table;
            mapped_ = kept;
            data_ = table;
            return;
        }
    }
#endif
    data_ = std::calloc(bytes > 0 ? bytes : 1, 1);
    if (!data_) throw std::bad_alloc();
}

ZeroedTable::~ZeroedTable() {
    release();
}

ZeroedTable::ZeroedTable(ZeroedTable&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), mapping_(std::exchange(other.mapping_, nullptr)),
      mapped_(std::exchange(other.mapped_, 0)) {}

ZeroedTable& ZeroedTable::operator=(ZeroedTable&& other) noexcept {
    if (this != &other) {
        release();
        data_ = std::exchange(other.data_, nullptr);
        mapping_ = std::exchange(other.mapping_, nullptr);
        mapped_ = std::exchange(other.mapped_, 0);
    }
    return *this;
}

void ZeroedTable::release() {
#if defined(__linux__)
    if (mapping_) {
        munmap(mapping_, mapped_);
        mapping_ = nullptr;
        data_ = nullptr;
        return;
    }
#endif
    std::free(data_);
    data_ = nullptr;
}

namespace {
struct FreeBlock {
    FreeBlock* next;
};

// Blocks of one size, shared by every thread: the slabs and the blocks that
// threads gave back when they ended.
class BlockPool {
  public:
    explicit BlockPool(std::size_t block_size) : size_(block_size) {}
    std::size_t block_size() const { return size_; }

    // Hands a thread either every block given back so far (as a list, with
    // its last block) or a fresh range of blocks of the newest slab.
    void refill(FreeBlock*& list, FreeBlock*& last, char*& next, char*& end) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (free_) {
            list = free_;
            last = last_;
            free_ = last_ = nullptr;
            return;
        }
        if (next_ == end_) {
            slabs_.emplace_back(huge_page);
            next_ = static_cast<char*>(slabs_.back().data());
            end_ = next_ + huge_page / size_ * size_;
        }
        next = next_;
        end = std::min(end_, next_ + batch * size_);
        next_ = end;
    }
    // Takes back the blocks of an ending thread. Its list is joined whole,
    // by its last block: a walk over the millions of blocks of a large
    // project, scattered in memory, would take a second at the program's
    // end.
    void give_back(FreeBlock* list, FreeBlock* last, char* next, char* end) {
        std::lock_guard<std::mutex> lock(mutex_);
        for (; next < end; next += size_) {
            free_ = new (next) FreeBlock{free_};
            if (!last_) last_ = free_;
        }
        if (!list) return;
        last->next = free_;
        if (!last_) last_ = last;
        free_ = list;
    }

  private:
    // Blocks a thread takes from a slab at a time: the lock is taken once
    // per batch, not once per object.
    static constexpr std::size_t batch = 256;
    const std::size_t size_;
    std::mutex mutex_;
    FreeBlock* free_ = nullptr;
    // The last block of free_ (null when free_ is).
    FreeBlock* last_ = nullptr;
    // The part of the newest slab not yet handed out.
    char* next_ = nullptr;
    char* end_ = nullptr;
    std::vector<ZeroedTable> slabs_;
};

// Sizes are rounded up to the alignment of any object; objects larger than
// the largest class use the heap.
constexpr std::size_t size_step = alignof(std::max_align_t);
constexpr std::size_t size_classes = 16;

// The pool of a size class, made at its first use and never destroyed, so
// that objects that outlive static destruction may still be deleted.
BlockPool* pool_for(std::size_t size) {
    const std::size_t k = (size + size_step - 1) / size_step;
    if (k == 0 || k > size_classes) return nullptr;
    static BlockPool* const* const pools = [] {
        auto** made = new BlockPool*[size_classes + 1]();
        for (std::size_t i = 1; i <= size_classes; ++i)
            made[i] = new BlockPool(i * size_step);
        return made;
    }();
    return pools[k];
}

// A thread's own blocks of one size: taken and given back without a lock,
// returned to the shared pool when the thread ends, so that a thread that
// reads a project and ends (the front end's computations) strands none.
struct ThreadBlocks {
    BlockPool* pool = nullptr;
    FreeBlock* free = nullptr;
    // The last block of `free` (null when `free` is).
    FreeBlock* last = nullptr;
    char* next = nullptr;
    char* end = nullptr;
    ~ThreadBlocks() {
        if (pool) pool->give_back(free, last, next, end);
        // An object deleted later in the program's end is then kept here.
        pool = nullptr;
        free = last = nullptr;
        next = end = nullptr;
    }
};

ThreadBlocks& thread_blocks(std::size_t size) {
    thread_local ThreadBlocks blocks[size_classes + 1];
    return blocks[(size + size_step - 1) / size_step];
}
} // namespace

void* pooled_block(std::size_t size) {
    BlockPool* pool = address_checked ? nullptr : pool_for(size);
    if (!pool) return ::operator new(size);
    ThreadBlocks& own = thread_blocks(size);
    own.pool = pool;
    if (!own.free && own.next == own.end) pool->refill(own.free, own.last, own.next, own.end);
    if (own.free) {
        FreeBlock* block = own.free;
        own.free = block->next;
        if (!own.free) own.last = nullptr;
        // Blocks given back long ago are out of the cache: the next one is
        // fetched now, while the caller fills this one.
        __builtin_prefetch(own.free);
        return block;
    }
    void* block = own.next;
    own.next += pool->block_size();
    return block;
}

void release_pooled_block(void* block, std::size_t size) {
    BlockPool* pool = address_checked ? nullptr : pool_for(size);
    if (!pool) {
        ::operator delete(block);
        return;
    }
    ThreadBlocks& own = thread_blocks(size);
    own.pool = pool;
    own.free = new (block) FreeBlock{own.free};
    if (!own.last) own.last = own.free;
}
