// RectMat: the engine's general matrix of doubles, rows times columns, stored
// row by row. It carries the kernel of the Mantel test: the mean and sum of
// squared deviations of the strict lower triangle (cells (i, j) with j < i) of
// a square matrix, a permutation index over its rows and columns, the
// permuted cross-product Z of two matrices and their centred cross-product.
//
// The Mantel test uses it in this order: create_index and compute_SSX on each
// matrix; sum_of_products for the observed correlation (divided by the square
// root of the product of the two sums of squares); computeZ for the observed Z
// with the identity index; then, for each permutation, permute_index on the
// first matrix and computeZ again.
//
// A binary matrix file holds the row count and the column count (signed
// 32-bit integers), then the elements as doubles row by row, in the byte order
// of the machine.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "cstring.h"

class RectMat {
  public:
    // A zeroed matrix of nrows by ncols; a failed allocation (or a negative
    // count) leaves no storage and reports a memory error.
    RectMat(const int& nrows, const int& ncols);
    // The matrix of a binary matrix file; no storage when it cannot be read.
    explicit RectMat(const char* fileName);
    // A copy of other with storage and a permutation index of its own; with
    // a failed allocation as the counts constructor.
    RectMat(const RectMat& other);
    ~RectMat();
    RectMat& operator=(const RectMat&) = delete;

    // Element (i, j). Outside constant mode an index out of range reports
    // error 1 and yields a spare cell holding the diagonal constant: a read
    // gives that constant and a write lands nowhere. In constant mode the
    // constants are handed out through spare cells too, so that writing an
    // element cannot change them.
    double& operator()(const int& i, const int& j) const {
        if (constant_mode) return constant_cell(i == j);
        if (static_cast<unsigned>(i) >= static_cast<unsigned>(nrows_) ||
            static_cast<unsigned>(j) >= static_cast<unsigned>(ncols_))
            return out_of_range();
        return rows_[i][j];
    }

    // Makes zeroed storage for the current counts when there is none;
    // 1, or 0 after a failure.
    int allocate_matrix();
    // Releases the storage; both counts become 0. Always 1.
    int de_allocate_matrix();
    // Hands over the block of cells (row i at i * cols()), to be released
    // with std::free, and leaves the matrix without storage; null when there
    // is none.
    double* release_cells();
    // Each row as three blanks and every element followed by a blank, in the
    // stream's number format. Always 1.
    int display_matrix(std::ostream& os) const;

    // A fresh identity index of row-count entries; 1, or 0 after a failure.
    int create_index();
    // Fisher-Yates shuffle of the index from its end, drawing from the
    // engine's one random-number generator. Always 1.
    int permute_index();
    // Mean and sum of squared deviations of the strict lower triangle of a
    // square matrix (0/0 for the mean below two rows); returns the sum.
    double compute_SSX();
    // The same, neither stored nor checked.
    void triangle_moments(double& mean, double& squares) const;
    // The sum over i > j of (this(p[i], p[j]) - mean) (M(i, j) - M_mean),
    // p the identity when null, taken so that the rounding of the two means
    // does not count: the sum of products of the two triangles about their
    // means, or with M this matrix and the same means its sum of squares. 0
    // below two rows.
    double products_about(const int* p, double mean, const RectMat& M, double M_mean) const;
    // Z = sum over i > j of this(p[i], p[j]) * M(i, j), p being this
    // matrix's permutation index and this(p[i], p[j]) read in the strict
    // lower triangle (as this(p[j], p[i]) when p[i] < p[j]); stored and
    // returned.
    double computeZ(const RectMat& M);
    // The Z of computeZ through the index p (rows() entries) instead of the
    // matrix's own, neither stored nor checked: the permutations of a test
    // evaluated side by side each read their own index.
    double Z_through(const int* p, const RectMat& M) const;
    // The sum of products about the means of the last compute_SSX of each
    // matrix, this matrix read through its index (products_about): in exact
    // arithmetic computeZ(M) - k * mean(this) * mean(M), k = n(n - 1)/2, a
    // difference that keeps only rounding when the values lie far from 0.
    // Stores computeZ(M) as Z.
    double sum_of_products(const RectMat& M);

    // Reads the binary matrix file named by file_name; 1 on success, 0 when
    // it does not open or cannot be read.
    int read_from_file();
    int read_from_file(my_string name);
    // Reads a binary matrix into S, resizing S to the counts read. Counts
    // that are negative, a row count below the column count, or more elements
    // than the stream can hold are refused with error 43; every failure is
    // reported through E and leaves the stream failed.
    friend std::istream& operator>>(std::istream& is, RectMat& S);

    int rows() const { return nrows_; }
    int cols() const { return ncols_; }
    double mean() const { return mean_; }
    double SSX() const { return SSX_; }
    double Z() const { return Z_; }
    // The permutation index (rows() entries), or null before create_index.
    const int* index() const { return index_; }

    int32_t constant_mode = 0;
    double diagonal_constant = 0.0;
    double off_diagonal_constant = 1.0;
    my_string file_name;

  private:
    double& constant_cell(bool diagonal) const;
    double& out_of_range() const;

    double** rows_ = nullptr;
    // One block of nrows_ * ncols_ doubles that rows_ points into.
    double* cells_ = nullptr;
    int32_t nrows_ = 0;
    int32_t ncols_ = 0;
    double mean_ = 0.0;
    double SSX_ = 0.0;
    int* index_ = nullptr;
    // Entries of index_: the index is used only while it matches the rows.
    int32_t index_size_ = 0;
    double Z_ = 0.0;
    mutable double diagonal_cell_ = 0.0;
    mutable double off_diagonal_cell_ = 1.0;
};
