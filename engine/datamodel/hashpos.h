// An open-addressing table of positions keyed by 64-bit hashes, for the
// look-ups of the estimation loops (a candidate haplotype by its alleles, a
// genotype by its pair of haplotypes, an allele by its address). The table
// stores positions into an array that the caller owns; the caller decides
// whether the element at a position matches the key, so colliding hashes are
// resolved by probing and equal keys by the caller's own comparison.
#pragma once

#include <cstdint>
#include <new>

// Mixes 64 bits (the finaliser of splitmix64), so that addresses that differ
// only in a few low bits spread over the whole table.
inline uint64_t mix_bits(uint64_t x) {
    x ^= x >> 30;
    x *= 0xbf58476d1ce4e5b9ULL;
    x ^= x >> 27;
    x *= 0x94d049bb133111ebULL;
    x ^= x >> 31;
    return x;
}

// Folds one more word into a running hash.
inline uint64_t hash_step(uint64_t h, uint64_t word) {
    return mix_bits(h ^ (word + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2)));
}

inline uint64_t hash_pointer(const void* p) {
    return mix_bits(reinterpret_cast<uintptr_t>(p));
}

class HashedPositions {
  public:
    HashedPositions() = default;
    ~HashedPositions() {
        delete[] hashes_;
        delete[] positions_;
    }
    HashedPositions(const HashedPositions&) = delete;
    HashedPositions& operator=(const HashedPositions&) = delete;

    // Empties the table, with room for `expected` positions before it grows.
    void clear(int32_t expected) {
        int32_t want = 16;
        while (want < 2 * static_cast<int64_t>(expected) + 2 && want < (1 << 30))
            want *= 2;
        // A table left large by an earlier, bigger use is made small again,
        // so that emptying it costs no more than the use ahead.
        if (want > capacity_ || capacity_ > 8 * want) {
            resize(want, false);
        } else {
            for (int32_t k = 0; k < capacity_; ++k)
                positions_[k] = -1;
        }
        used_ = 0;
    }

    int32_t size() const { return used_; }

    // The stored position whose element `same(position)` accepts for the
    // hash h; -1 when there is none.
    template <class Same> int32_t find(uint64_t h, Same same) const {
        int32_t* slot = probe(h, same);
        return slot ? *slot : -1;
    }

    // The same, giving the slot so that the caller may store another
    // position under the same key; null when there is none.
    template <class Same> int32_t* find_slot(uint64_t h, Same same) { return probe(h, same); }

    // Stores a position under the hash h (the caller has made sure that no
    // equal key is stored yet, or wants the older one to win the look-ups).
    void add(uint64_t h, int32_t position) {
        // Doubled when half full, so that probes stay short.
        if (2 * (used_ + 1) > capacity_) resize(capacity_ < 16 ? 16 : 2 * capacity_, true);
        uint64_t mask = static_cast<uint64_t>(capacity_ - 1);
        uint64_t k = h & mask;
        while (positions_[k] >= 0)
            k = (k + 1) & mask;
        hashes_[k] = h;
        positions_[k] = position;
        ++used_;
    }

  private:
    template <class Same> int32_t* probe(uint64_t h, Same same) const {
        if (used_ == 0) return nullptr;
        uint64_t mask = static_cast<uint64_t>(capacity_ - 1);
        for (uint64_t k = h & mask; positions_[k] >= 0; k = (k + 1) & mask)
            if (hashes_[k] == h && same(positions_[k])) return &positions_[k];
        return nullptr;
    }

    // Replaces the slots by `capacity` new ones (a power of two), into which
    // the stored entries are placed again by their hashes when `keep` is set,
    // or which start empty.
    void resize(int32_t capacity, bool keep) {
        uint64_t* hashes = new uint64_t[capacity];
        int32_t* positions = new (std::nothrow) int32_t[capacity];
        if (!positions) {
            delete[] hashes;
            throw std::bad_alloc();
        }
        for (int32_t k = 0; k < capacity; ++k)
            positions[k] = -1;
        if (keep) {
            uint64_t mask = static_cast<uint64_t>(capacity - 1);
            for (int32_t k = 0; k < capacity_; ++k) {
                if (positions_[k] < 0) continue;
                uint64_t j = hashes_[k] & mask;
                while (positions[j] >= 0)
                    j = (j + 1) & mask;
                hashes[j] = hashes_[k];
                positions[j] = positions_[k];
            }
        }
        delete[] hashes_;
        delete[] positions_;
        hashes_ = hashes;
        positions_ = positions;
        capacity_ = capacity;
    }

    uint64_t* hashes_ = nullptr;
    int32_t* positions_ = nullptr;
    int32_t capacity_ = 0;
    int32_t used_ = 0;
};
