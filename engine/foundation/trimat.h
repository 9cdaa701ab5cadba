// TriMat: the engine's symmetric matrix of doubles, stored as its lower
// triangle with the diagonal (row i holds the elements (i, 0) to (i, i)), so
// that (i, j) and (j, i) are one cell. It holds distance matrices, matrices of
// P values and AMOVA work matrices, and is the base of the project's distance
// matrix DistMat.
//
// In constant mode the matrix answers diagonal_constant on the diagonal and
// off_diagonal_constant everywhere else, whatever the indices, and its rows
// play no part: every two different haplotypes are then one step apart.
//
// A matrix of whole-number distances (numbers of different alleles between
// thousands of gene copies) may hold them as a packed triangle of 8- or
// 16-bit cells instead of rows of doubles: an eighth or a quarter of the
// memory, the same values. Distances that take few values without being
// whole numbers (differences scaled over the loci compared) may be held the
// same way as codes into a table of their values. value() reads them as
// they are; the first use of the writable element access turns them into
// rows of doubles, so that code which writes cells keeps working on such a
// matrix.
#pragma once

#include <atomic>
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
        if (whole_width.load(std::memory_order_acquire)) widen();
        if (static_cast<unsigned>(i) >= static_cast<unsigned>(dim) ||
            static_cast<unsigned>(j) >= static_cast<unsigned>(dim))
            return out_of_range();
        return i >= j ? rows[i][j] : rows[j][i];
    }

    // Element (i, j) by value, as operator() gives it, without ever turning
    // whole-number cells into doubles.
    double value(const int& i, const int& j) const {
        if (constant_mode) return i == j ? diagonal_constant : off_diagonal_constant;
        if (static_cast<unsigned>(i) >= static_cast<unsigned>(dim) ||
            static_cast<unsigned>(j) >= static_cast<unsigned>(dim))
            return out_of_range();
        const std::size_t at = i >= j ? cell_index(i, j) : cell_index(j, i);
        switch (whole_width.load(std::memory_order_acquire)) {
        case 1:
            return code_values ? code_values[static_cast<const uint8_t*>(whole_cells)[at]]
                               : static_cast<const uint8_t*>(whole_cells)[at];
        case 2:
            return code_values ? code_values[static_cast<const uint16_t*>(whole_cells)[at]]
                               : static_cast<const uint16_t*>(whole_cells)[at];
        default:
            return i >= j ? rows[i][j] : rows[j][i];
        }
    }

    // Releases the storage and makes a packed triangle of dimension n for
    // whole numbers from 0 to largest (at most 65535), its cells not yet
    // written: the caller sets every one with set_whole. False, with an
    // empty matrix, when largest is out of reach or the memory is not there.
    bool make_whole_cells(int32_t n, int32_t largest);
    // Releases the storage and makes a packed triangle of dimension n whose
    // cells are codes from 0 to codes - 1 (at most 65536) into a copy of
    // values[0 .. codes - 1]: the value of a cell is values[code]. Its cells
    // are not yet written: the caller sets every one with set_whole. False,
    // with an empty matrix, when codes is out of reach or the memory is not
    // there.
    bool make_coded_cells(int32_t n, const double* values, int32_t codes);
    // Cell (i, j), i >= j, of a matrix made by make_whole_cells or
    // make_coded_cells; no checks, for the loops that fill it.
    void set_whole(int32_t i, int32_t j, uint32_t v) {
        const std::size_t at = cell_index(i, j);
        if (whole_width.load(std::memory_order_relaxed) == 1)
            static_cast<uint8_t*>(whole_cells)[at] = static_cast<uint8_t>(v);
        else
            static_cast<uint16_t*>(whole_cells)[at] = static_cast<uint16_t>(v);
    }
    // The packed triangle of 8-bit cells (row i from i(i + 1)/2 on) while the
    // matrix holds its values there, else null.
    const uint8_t* whole_bytes() const {
        return !code_values && whole_width.load(std::memory_order_acquire) == 1
                   ? static_cast<const uint8_t*>(whole_cells)
                   : nullptr;
    }
    const uint16_t* whole_shorts() const {
        return !code_values && whole_width.load(std::memory_order_acquire) == 2
                   ? static_cast<const uint16_t*>(whole_cells)
                   : nullptr;
    }
    // The same for a matrix of coded cells, whose values are cell_values().
    const uint8_t* coded_bytes() const {
        return code_values && whole_width.load(std::memory_order_acquire) == 1
                   ? static_cast<const uint8_t*>(whole_cells)
                   : nullptr;
    }
    const uint16_t* coded_shorts() const {
        return code_values && whole_width.load(std::memory_order_acquire) == 2
                   ? static_cast<const uint16_t*>(whole_cells)
                   : nullptr;
    }
    // The packed triangle of doubles (row i from i(i + 1)/2 on) while the
    // matrix holds its rows in one such block (made by make_block, or
    // widened), else null.
    const double* packed_doubles() const {
        return packed_block && !constant_mode && !whole_width.load(std::memory_order_acquire) ? adopted_block
                                                                                              : nullptr;
    }
    // The table of values of coded cells; null for any other matrix.
    const double* cell_values() const {
        return whole_width.load(std::memory_order_acquire) ? code_values : nullptr;
    }

    // Releases the storage and makes a zeroed matrix of dimension n whose
    // rows lie in one block, for a loop that writes its cells row after
    // row: a large block comes as fresh zero pages, not filled. False, with
    // an empty matrix, when the memory is not there.
    bool make_block(int32_t n);
    // Cell (i, j), i >= j, of a matrix of rows of doubles; no checks, for
    // the loops that fill it.
    void set_cell(int32_t i, int32_t j, double v) { rows[i][j] = v; }

    // Releases the storage and makes a zeroed matrix of dimension n.
    void create(const int& n);
    // Makes zeroed rows for the current dimension (none for dimension 0),
    // releasing any rows made before.
    void allocate_matrix();
    // Sets every stored element to 0.0; narrow cells stay narrow (coded
    // cells become whole-number cells).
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

    // Exchanges dimension and storage (rows or whole-number cells) with
    // other; constant modes and constants stay with their matrices.
    void swap_storage(TriMat& other);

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
    mutable double** rows = nullptr;

  private:
    static std::size_t cell_index(int32_t i, int32_t j) {
        return static_cast<std::size_t>(i) * (static_cast<std::size_t>(i) + 1) / 2 + static_cast<std::size_t>(j);
    }
    // Rows of doubles holding the whole-number cells; the cells themselves
    // stay until the storage is released, for readers in other threads.
    void widen() const;
    // A block for the packed triangle of dimension n (uninitialised, or
    // zeroed), and the rows pointed into it; null or false when the memory
    // is not there.
    static double* triangle_block(int32_t n, bool zeroed);
    bool point_rows_into(double* block, int32_t n) const;
    double& constant_cell(bool diagonal) const;
    double& out_of_range() const;
    // Makes zeroed rows for dim, releasing old ones first; on failure (or a
    // negative dim) releases everything, sets dim to 0 and answers false.
    bool make_rows();
    void release_rows();
    // Rows actually made, so that release stays right even when a derived
    // class changed the dimension before calling allocate_matrix.
    mutable int32_t allocated_rows = 0;
    // The one block the rows point into when they were adopted or widened.
    // Mutable with the rows: widening changes the storage, not the values.
    mutable double* adopted_block = nullptr;
    // Whether that block is the packed triangle (not rows of a stride).
    mutable bool packed_block = false;
    // Whole-number cells (malloc'd) and their width in bytes: 1 or 2 while
    // the values are read there, 0 once they are in rows of doubles.
    void* whole_cells = nullptr;
    // The values of coded cells (malloc'd), kept with the cells; null when
    // the cells are the values themselves.
    double* code_values = nullptr;
    mutable std::atomic<int32_t> whole_width{0};
    mutable double diagonal_cell = 0.0;
    mutable double off_diagonal_cell = 1.0;
};
