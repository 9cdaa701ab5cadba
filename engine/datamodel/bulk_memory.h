// Memory for what the readers make by the hundred thousand.
//
// ZeroedTable: zeroed memory for the large look-up tables of the readers
// (the haplotype index of a long sample block). Such a table is written at random places, one per line or locus: with
// ordinary 4 KiB pages every write to a new place costs a page fault and a
// TLB miss, which on a virtual machine take longer than the rest of a line's
// reading. Tables of a few MiB are therefore mapped where the system can back
// them with 2 MiB pages, still zeroed only as they are touched.
#pragma once

#include <cstddef>
#include <new>

class ZeroedTable {
  public:
    ZeroedTable() = default;
    // `bytes` of zeros; throws std::bad_alloc when there is no room.
    explicit ZeroedTable(std::size_t bytes);
    ~ZeroedTable();
    ZeroedTable(ZeroedTable&& other) noexcept;
    ZeroedTable& operator=(ZeroedTable&& other) noexcept;
    ZeroedTable(const ZeroedTable&) = delete;
    ZeroedTable& operator=(const ZeroedTable&) = delete;

    void* data() const { return data_; }

  private:
    void release();

    void* data_ = nullptr;
    // The mapping, when the table is mapped rather than allocated.
    void* mapping_ = nullptr;
    std::size_t mapped_ = 0;
};

// Blocks for objects that long sample blocks and data of many loci make by
// the hundred thousand (haplotype definitions, a sample's entries, alleles).
// They are cut from slabs of a huge page and given back to a free list of
// their size, so that a block of 10^5 to 10^6 lines costs neither a heap
// allocation and a free per object nor a page fault per few dozen objects.
// Slabs are kept for later objects, never handed back. Any thread may take
// and give back blocks. Builds with the address checker use the heap, so
// that it still sees every object's bounds and lifetime.
void* pooled_block(std::size_t size);
void release_pooled_block(void* block, std::size_t size);

// The class-specific operator new and delete of a class T whose objects come
// from the pools (objects of a derived class of another size use the heap,
// arrays use the global operators anyway).
template <class T> void* pooled_new(std::size_t size) {
    if (size != sizeof(T)) return ::operator new(size);
    return pooled_block(size);
}
template <class T> void pooled_delete(void* p, std::size_t size) {
    if (!p) return;
    if (size != sizeof(T)) {
        ::operator delete(p);
        return;
    }
    release_pooled_block(p, size);
}
