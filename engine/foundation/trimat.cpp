/*
 * Keeps the lower triangle of a symmetric matrix in one of several layouts: separately allocated
 * rows, rows pointing into one block, or packed 1- or 2-byte cells with an optional table of
 * values. A nonzero whole_width means the narrow cells hold the values and the rows must not be
 * read; zero means the rows do. The make functions and adopt_rows first call release_rows, which
 * also drops narrow cells left behind by widen, and they leave dimension 0 on failure. operator(),
 * += and *= widen narrow cells before touching rows, while value() reads each layout in place.
 */
#include "trimat.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <iomanip>
#include <limits>
#include <mutex>
#include <new>
#include <ostream>

#include "../settings/settings_reporter.h"

TriMat::TriMat(const int& n) : dim(n) {
    if (n == 0) return;
    if (!make_rows()) {
        // Reported after the release: a memory report throws.
        E.error(MEMORY, "TriMat::TriMat(const int& dim", 0);
    }
}

// Delegating to the empty constructor gives operator= valid members to release. It also means the
// destructor still runs if the assignment throws.
TriMat::TriMat(const TriMat& m) : TriMat(0) {
    *this = m;
}

TriMat::~TriMat() {
    release_rows();
}

// The spare cell is refilled on each call, so a value written through an earlier reference is gone
// by the next access.
double& TriMat::constant_cell(bool diagonal) const {
    if (diagonal) {
        diagonal_cell = diagonal_constant;
        return diagonal_cell;
    }
    off_diagonal_cell = off_diagonal_constant;
    return off_diagonal_cell;
}

double& TriMat::out_of_range() const {
    E.error(WARNING, "TriMat::operator()", 1);
    return constant_cell(true);
}

// Leaves dim alone, because make_rows reads it after this call; other callers set it themselves.
void TriMat::release_rows() {
    std::free(whole_cells);
    whole_cells = nullptr;
    std::free(code_values);
    code_values = nullptr;
    whole_width.store(0, std::memory_order_release);
    packed_block = false;
    // Rows inside an adopted block are not allocations of their own, so only the block is freed,
    // with std::free to match malloc or calloc.
    if (adopted_block) {
        std::free(adopted_block);
        adopted_block = nullptr;
    } else {
        for (int32_t i = 0; i < allocated_rows; ++i)
            delete[] rows[i];
    }
    delete[] rows;
    rows = nullptr;
    allocated_rows = 0;
}

bool TriMat::make_rows() {
    release_rows();
    if (dim < 0) {
        dim = 0;
        return false;
    }
    if (dim == 0) return true;
    rows = new (std::nothrow) double*[dim];
    if (!rows) {
        dim = 0;
        return false;
    }
    for (int32_t i = 0; i < dim; ++i) {
        rows[i] = new (std::nothrow) double[i + 1]();
        if (!rows[i]) {
            release_rows();
            dim = 0;
            return false;
        }
        // Counted row by row so that a failure releases exactly what exists: if row 3 fails, the
        // count is 3 and rows 0 to 2 are deleted.
        allocated_rows = i + 1;
    }
    return true;
}

// Owns block from the call on, whatever the outcome: it is freed here when n is not positive or
// the row table cannot be made. With stride 5, row 2 starts at block[10] and its diagonal is
// block[12].
void TriMat::adopt_rows(double* block, std::size_t stride, int32_t n) {
    release_rows();
    dim = 0;
    if (!block || n <= 0) {
        std::free(block);
        return;
    }
    rows = new (std::nothrow) double*[n];
    if (!rows) {
        std::free(block);
        E.error(MEMORY, "TriMat::allocate_matrix()", 0);
        return;
    }
    adopted_block = block;
    for (int32_t i = 0; i < n; ++i) {
        rows[i] = block + static_cast<std::size_t>(i) * stride;
        rows[i][i] = 0.0;
    }
    dim = n;
    allocated_rows = n;
}

bool TriMat::make_whole_cells(int32_t n, int32_t largest) {
    release_rows();
    dim = 0;
    if (n <= 0 || largest < 0 || largest > 65535) return false;
    const int32_t width = largest <= 255 ? 1 : 2;
    // The index of the last cell plus one is the cell count: for n = 4, 3 * 4 / 2 + 3 + 1 = 10.
    whole_cells = std::malloc((cell_index(n - 1, n - 1) + 1) * static_cast<std::size_t>(width));
    if (!whole_cells) return false;
    whole_width.store(width, std::memory_order_release);
    dim = n;
    return true;
}

bool TriMat::make_coded_cells(int32_t n, const double* values, int32_t codes) {
    release_rows();
    dim = 0;
    if (n <= 0 || codes <= 0 || codes > 65536) return false;
    // The limit is 256 here, not 255, because codes is a count: 256 codes end at code 255, which
    // still fits one byte.
    const int32_t width = codes <= 256 ? 1 : 2;
    code_values = static_cast<double*>(std::malloc(static_cast<std::size_t>(codes) * sizeof(double)));
    whole_cells = std::malloc((cell_index(n - 1, n - 1) + 1) * static_cast<std::size_t>(width));
    // Either allocation may have succeeded alone; release_rows frees that one and ignores the
    // null.
    if (!code_values || !whole_cells) {
        release_rows();
        return false;
    }
    std::copy_n(values, codes, code_values);
    whole_width.store(width, std::memory_order_release);
    dim = n;
    return true;
}

double* TriMat::triangle_block(int32_t n, bool zeroed) {
    if (n <= 0) return nullptr;
    // The cells of a dimension that cannot be counted in a size_t (the
    // 32-bit program) are not there either.
    if (static_cast<double>(n) * (static_cast<double>(n) + 1) / 2 >
        static_cast<double>(std::numeric_limits<std::size_t>::max() / sizeof(double)))
        return nullptr;
    const std::size_t cells = cell_index(n - 1, n - 1) + 1;
    return static_cast<double*>(zeroed ? std::calloc(cells, sizeof(double)) : std::malloc(cells * sizeof(double)));
}

// Takes ownership of block and frees it on failure; a null block simply answers false. Existing
// rows are not released, so the caller must have none, and dim is left to the caller.
bool TriMat::point_rows_into(double* block, int32_t n) const {
    double** made = block ? new (std::nothrow) double*[n] : nullptr;
    if (!made) {
        std::free(block);
        return false;
    }
    for (int32_t i = 0; i < n; ++i)
        made[i] = block + cell_index(i, 0);
    rows = made;
    adopted_block = block;
    packed_block = true;
    allocated_rows = n;
    return true;
}

bool TriMat::make_block(int32_t n) {
    release_rows();
    dim = 0;
    if (n <= 0) return n == 0;
    if (!point_rows_into(triangle_block(n, true), n)) return false;
    dim = n;
    return true;
}

void TriMat::widen() const {
    // Several threads may read one matrix: the first to get here widens it.
    static std::mutex widening;
    // The mutex is static, so widenings of different matrices also wait for one another.
    const std::lock_guard<std::mutex> hold(widening);
    const int32_t width = whole_width.load(std::memory_order_acquire);
    // A thread that waited for the lock finds width 0 here and leaves the finished rows alone.
    if (width == 0) return;
    const std::size_t cells = cell_index(dim - 1, dim - 1) + 1;
    double* block = triangle_block(dim, false);
    if (block)
        for (std::size_t c = 0; c < cells; ++c) {
            const uint32_t cell = width == 1 ? static_cast<const uint8_t*>(whole_cells)[c]
                                             : static_cast<const uint16_t*>(whole_cells)[c];
            block[c] = code_values ? code_values[cell] : cell;
        }
    // On failure whole_width stays nonzero, so the narrow cells remain the valid storage.
    if (!point_rows_into(block, dim)) {
        E.error(MEMORY, "TriMat::allocate_matrix()", 0);
        return;
    }
    // Must come last: the release store pairs with the acquire loads in value() and operator(), so
    // a reader that sees 0 also sees the finished rows.
    whole_width.store(0, std::memory_order_release);
}

void TriMat::swap_storage(TriMat& other) {
    std::swap(dim, other.dim);
    std::swap(rows, other.rows);
    std::swap(allocated_rows, other.allocated_rows);
    std::swap(adopted_block, other.adopted_block);
    std::swap(packed_block, other.packed_block);
    std::swap(whole_cells, other.whole_cells);
    std::swap(code_values, other.code_values);
    // An atomic cannot go through std::swap. The exchange as a whole is not atomic, so no other
    // thread may use either matrix meanwhile.
    const int32_t width = whole_width.load();
    whole_width.store(other.whole_width.load());
    other.whole_width.store(width);
}

void TriMat::allocate_matrix() {
    if (!make_rows()) E.error(MEMORY, "TriMat::allocate_matrix()", 0);
}

void TriMat::create(const int& n) {
    release_rows();
    dim = n;
    allocate_matrix();
}

void TriMat::initialize() {
    if (const int32_t width = whole_width.load(std::memory_order_acquire)) {
        // Code 0 need not stand for 0: coded cells drop their table and
        // become whole-number cells of 0, rather than a triangle of doubles
        // eight times their size.
        std::free(code_values);
        code_values = nullptr;
        // Counted in bytes, which works for both widths since zero bytes make a zero cell:
        // dimension 4 at width 2 clears 20 bytes.
        std::fill_n(static_cast<char*>(whole_cells), (cell_index(dim - 1, dim - 1) + 1) * width, 0);
    }
    // allocated_rows is 0 while the cells are narrow, so this loop then does nothing.
    for (int32_t i = 0; i < allocated_rows; ++i)
        for (int32_t j = 0; j <= i; ++j)
            rows[i][j] = 0.0;
}

void TriMat::destroy() {
    release_rows();
    dim = 0;
}

void TriMat::delete_matrix() {
    destroy();
}

TriMat& TriMat::operator=(const TriMat& m) {
    // Without this test, release_rows would free the source before it is copied.
    if (this == &m) return *this;
    release_rows();
    dim = m.dim;
    allocate_matrix();
    // Reading through value() leaves a narrow source narrow; the target gets rows of doubles.
    for (int32_t i = 0; i < dim; ++i)
        for (int32_t j = 0; j <= i; ++j)
            rows[i][j] = m.value(i, j);
    return *this;
}

TriMat& TriMat::operator+=(const TriMat& m) {
    if (dim != m.dim) {
        E.error(ERROR, "TriMat::operator+=()", 44);
        return *this;
    }
    // Narrow storage has no rows to add into. Widening first also lets a matrix be added to
    // itself, each cell being read before it is overwritten.
    if (whole_width.load(std::memory_order_acquire)) widen();
    for (int32_t i = 0; i < dim; ++i)
        for (int32_t j = 0; j <= i; ++j)
            rows[i][j] += m.value(i, j);
    return *this;
}

// With m in constant mode and its default constants, the diagonal becomes 0 and the other finite
// cells keep their values; the dimensions must still match.
TriMat& TriMat::operator*=(const TriMat& m) {
    if (dim != m.dim) {
        E.error(ERROR, "TriMat::operator*=()", 44);
        return *this;
    }
    if (whole_width.load(std::memory_order_acquire)) widen();
    for (int32_t i = 0; i < dim; ++i)
        for (int32_t j = 0; j <= i; ++j)
            rows[i][j] *= m.value(i, j);
    return *this;
}

void TriMat::print_data(std::ostream& os) const {
    // Set through the field masks: adding "fixed" to a stream already in
    // scientific notation would otherwise switch it to hexadecimal floats.
    os.setf(std::ios::fixed, std::ios::floatfield);
    os.setf(std::ios::right, std::ios::adjustfield);
    os.setf(std::ios::showpoint);
    os.precision(5);
    const bool whole = whole_width.load(std::memory_order_acquire) != 0;
    // Narrow cells have no allocated rows, so dim bounds the loop for them.
    for (int32_t i = 0; i < (whole ? dim : allocated_rows); ++i) {
        if (i > 0) os << std::endl;
        for (int32_t j = 0; j <= i; ++j)
            os << std::setw(10) << (whole ? value(i, j) : rows[i][j]);
    }
}

bool TriMat::memory_available(int32_t n, double extra_bytes) {
    // Computed in double because n * (n + 1) overflows 32 bits: n = 50000 needs 10,000,200,000
    // bytes of cells, plus the row pointers.
    const double bytes =
        0.5 * n * (n + 1.0) * sizeof(double) + static_cast<double>(n) * sizeof(double*) + extra_bytes;
    // No machine this engine runs on gives a terabyte to one matrix.
    const double limit =
        std::min(1099511627776.0, static_cast<double>(std::numeric_limits<std::size_t>::max() / 2));
    // The limit also keeps the cast to size_t below in range.
    if (bytes > limit) return false;
    void* probe = ::operator new(static_cast<std::size_t>(bytes) + 1, std::nothrow);
    if (!probe) return false;
    ::operator delete(probe);
    return true;
}
