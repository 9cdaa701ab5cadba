// The loci (or sites) at which each row of a distance matrix, a haplotype, is
// typed: a set of bits per row. Distances counted over the loci typed in both
// haplotypes measure nothing between two samples that share no typed locus;
// the analyses that read the matrix ask which samples share one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

class TypedRows {
  public:
    // `rows` rows of `loci` bits, every bit clear.
    void make(int rows, int loci) {
        rows_ = rows > 0 ? rows : 0;
        words_ = loci > 0 ? (loci + 63) / 64 : 0;
        bits_.assign(static_cast<std::size_t>(rows_) * words_, 0);
    }
    // No row: nothing is known of the loci the rows are typed at.
    void clear() { make(0, 0); }
    bool empty() const { return rows_ == 0; }
    int rows() const { return rows_; }
    // Words of a set of loci.
    int words() const { return words_; }

    void set(int row, int locus) {
        bits_[static_cast<std::size_t>(row) * words_ + locus / 64] |= uint64_t(1) << (locus % 64);
    }
    // Adds the loci of row r to the set `into` (words() words).
    void add_row(int r, uint64_t* into) const {
        const uint64_t* row = bits_.data() + static_cast<std::size_t>(r) * words_;
        for (int w = 0; w < words_; ++w)
            into[w] |= row[w];
    }
    // Whether two sets of words() words share a locus.
    bool meet(const uint64_t* a, const uint64_t* b) const {
        for (int w = 0; w < words_; ++w)
            if (a[w] & b[w]) return true;
        return false;
    }

    void swap(TypedRows& other) {
        std::swap(rows_, other.rows_);
        std::swap(words_, other.words_);
        bits_.swap(other.bits_);
    }

  private:
    int rows_ = 0;
    int words_ = 0;
    std::vector<uint64_t> bits_;
};
