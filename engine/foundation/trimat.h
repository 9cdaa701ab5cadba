// TriMat: the engine's symmetric matrix of doubles, stored as its lower
// triangle with the diagonal (row i holds the elements (i, 0) to (i, i)), so
// that (i, j) and (j, i) are one cell. It holds distance matrices, matrices of
// P values and AMOVA work matrices, and is the base of the project's distance
// matrix DistMat.
//
// In constant mode the matrix answers diagonal_constant on the diagonal and
// off_diagonal_constant everywhere else, whatever the indices, and its rows
// play no part: every two different haplotypes are then one step apart.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>

class TriMat {
  public:
    // Dimension n, every element 0.0. A negative dimension, like a failed
    // allocation, leaves an empty matrix and reports a memory error.
    explicit TriMat(const int& n);
    // A deep copy, made as operator= makes it.
    TriMat(const TriMat& m);
    // Virtual because derived matrices may be released through a TriMat*.
    virtual ~TriMat();

    // Element (i, j), the same cell as (j, i). Outside constant mode an index
    // below 0 or not below the dimension reports warning 1 and yields a spare
    // cell holding the diagonal constant: a read gives that constant and a
    // write lands nowhere. In constant mode the constants are handed out
    // through spare cells too, so that writing an element cannot change them.
    double& operator()(const int& i, const int& j) const {
        if (constant_mode) return constant_cell(i == j);
        if (static_cast<unsigned>(i) >= static_cast<unsigned>(dim) ||
            static_cast<unsigned>(j) >= static_cast<unsigned>(dim))
            return out_of_range();
        return i >= j ? rows[i][j] : rows[j][i];
    }

    // Releases the storage and makes a zeroed matrix of dimension n.
    void create(const int& n);
    // Makes zeroed rows for the current dimension (none for dimension 0),
    // releasing any rows made before.
    void allocate_matrix();
    // Sets every stored element to 0.0.
    void initialize();
    // Release every row; the dimension becomes 0.
    void destroy();
    void delete_matrix();

    // Takes m's dimension and elements as m's element access gives them (so
    // a source in constant mode gives stored 0.0 and 1.0 values); the
    // target's constant mode and constants stay as they were.
    TriMat& operator=(const TriMat& m);
    // Element-wise sum and product with a matrix of the same dimension; a
    // different dimension reports error 44 and changes nothing.
    TriMat& operator+=(const TriMat& m);
    TriMat& operator*=(const TriMat& m);

    // The stored lower triangle, one row per line, each value fixed with 5
    // decimals right-aligned in 10 characters; no line end after the last row.
    void print_data(std::ostream& os) const;

    int dimension() const { return dim; }

    // Takes over a block of n rows of stride cells each, made with malloc or
    // calloc (row i begins at block + i * stride, stride >= n), in place of
    // rows of its own: a square matrix computed elsewhere becomes this
    // triangle without a copy or a fill. Its upper part is never read. The
    // diagonal is set to 0.0; the other cells are kept as they are.
    void adopt_rows(double* block, std::size_t stride, int32_t n);

    // Whether the rows of a matrix of dimension n, and extra_bytes besides,
    // can be had now: the memory is asked for once and given back, so that a
    // dimension read from a file that is far too large is refused before any
    // row is made.
    static bool memory_available(int32_t n, double extra_bytes = 0.0);

    double diagonal_constant = 0.0;
    double off_diagonal_constant = 1.0;
    int32_t constant_mode = 0;

  protected:
    int32_t dim = 0;
    double** rows = nullptr;

  private:
    double& constant_cell(bool diagonal) const;
    double& out_of_range() const;
    // Makes zeroed rows for dim, releasing old ones first; on failure (or a
    // negative dim) releases everything, sets dim to 0 and answers false.
    bool make_rows();
    void release_rows();
    // Rows actually made, so that release stays right even when a derived
    // class changed the dimension before calling allocate_matrix.
    int32_t allocated_rows = 0;
    // The one block the rows point into when they were adopted.
    double* adopted_block = nullptr;
    mutable double diagonal_cell = 0.0;
    mutable double off_diagonal_cell = 1.0;
};
