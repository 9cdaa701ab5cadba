#include "recmat.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <istream>
#include <new>
#include <ostream>

#include "../settings/settings_reporter.h"
#include "public.h"

static_assert(sizeof(double) == 8 && sizeof(int32_t) == 4,
              "binary matrix files hold 4-byte counts and 8-byte doubles");

namespace {
// Elements a binary matrix may declare when the stream's length cannot be
// known (2 GiB of doubles); a file must in any case hold every element it
// declares.
constexpr int64_t max_streamed_elements = int64_t(1) << 28;

// Whether counts read from a binary matrix stream are sound: not negative, no
// rows without columns, and no more elements than the rest of the stream
// holds, so that a damaged or hostile header cannot ask for any amount of
// memory.
bool counts_fit(std::istream& is, int32_t nrows, int32_t ncols) {
    if (nrows < 0 || ncols < 0) return false;
    if (ncols == 0) return nrows == 0;
    const int64_t elements = int64_t(nrows) * ncols;
    const std::streampos here = is.tellg();
    if (here != std::streampos(-1)) {
        is.seekg(0, std::ios::end);
        const std::streampos end = is.tellg();
        is.seekg(here);
        if (is && end != std::streampos(-1)) return int64_t(end - here) / int64_t(sizeof(double)) >= elements;
        is.clear();
        is.seekg(here);
    }
    return elements <= max_streamed_elements;
}
} // namespace

RectMat::RectMat(const int& nrows, const int& ncols) : nrows_(nrows), ncols_(ncols) {
    allocate_matrix();
}

RectMat::RectMat(const RectMat& other)
    : constant_mode(other.constant_mode), diagonal_constant(other.diagonal_constant),
      off_diagonal_constant(other.off_diagonal_constant), file_name(other.file_name), nrows_(other.nrows_),
      ncols_(other.ncols_), mean_(other.mean_), SSX_(other.SSX_), Z_(other.Z_) {
    if (!allocate_matrix()) return;
    std::copy_n(other.cells_, std::size_t(nrows_) * std::size_t(ncols_), cells_);
    if (other.index_) {
        index_ = new (std::nothrow) int[other.index_size_ > 0 ? other.index_size_ : 1];
        if (!index_) {
            de_allocate_matrix();
            E.error(MEMORY, "RectMat::allocate_matrix()", 0);
            return;
        }
        std::copy_n(other.index_, other.index_size_, index_);
        index_size_ = other.index_size_;
    }
}

RectMat::RectMat(const char* fileName) {
    file_name = fileName;
    read_from_file();
}

RectMat::~RectMat() {
    de_allocate_matrix();
    delete[] index_;
}

double& RectMat::constant_cell(bool diagonal) const {
    if (diagonal) {
        diagonal_cell_ = diagonal_constant;
        return diagonal_cell_;
    }
    off_diagonal_cell_ = off_diagonal_constant;
    return off_diagonal_cell_;
}

double& RectMat::out_of_range() const {
    E.error(ERROR, "RectMat::operator()", 1);
    return constant_cell(true);
}

int RectMat::allocate_matrix() {
    if (rows_) return 1;
    bool made = false;
    if (nrows_ >= 0 && ncols_ >= 0 &&
        int64_t(nrows_) * int64_t(ncols_) <= int64_t(PTRDIFF_MAX / sizeof(double))) {
        const std::size_t cells = std::size_t(nrows_) * std::size_t(ncols_);
        rows_ = new (std::nothrow) double*[nrows_];
        // calloc: a large block comes as fresh zero pages from the system,
        // so cells that are never written (the upper triangle of a distance
        // matrix) cost neither a fill nor resident memory.
        cells_ = static_cast<double*>(std::calloc(cells > 0 ? cells : 1, sizeof(double)));
        made = rows_ && cells_;
    }
    if (!made) {
        de_allocate_matrix();
        E.error(MEMORY, "RectMat::allocate_matrix()", 0);
        return 0;
    }
    for (int32_t i = 0; i < nrows_; ++i)
        rows_[i] = cells_ + std::size_t(i) * std::size_t(ncols_);
    return 1;
}

int RectMat::de_allocate_matrix() {
    delete[] rows_;
    std::free(cells_);
    rows_ = nullptr;
    cells_ = nullptr;
    nrows_ = 0;
    ncols_ = 0;
    return 1;
}

double* RectMat::release_cells() {
    double* block = cells_;
    cells_ = nullptr;
    de_allocate_matrix();
    return block;
}

int RectMat::display_matrix(std::ostream& os) const {
    if (!rows_) {
        os << "Matrix contains no data" << std::endl;
        return 1;
    }
    for (int32_t i = 0; i < nrows_; ++i) {
        os << "   ";
        for (int32_t j = 0; j < ncols_; ++j)
            os << rows_[i][j] << ' ';
        os << std::endl;
    }
    return 1;
}

int RectMat::create_index() {
    delete[] index_;
    index_size_ = 0;
    index_ = nrows_ >= 0 ? new (std::nothrow) int[nrows_] : nullptr;
    if (!index_) {
        aos() << "RectMat::RectMat::create_index() : not enough memory\n";
        return 0;
    }
    index_size_ = nrows_;
    for (int32_t i = 0; i < index_size_; ++i)
        index_[i] = i;
    return 1;
}

int RectMat::permute_index() {
    // Fisher-Yates from the end: the last open slot takes a uniform draw
    // among the slots still open.
    for (int32_t m = index_ ? index_size_ : 0; m > 0; --m) {
        const int k = rand_long(m);
        const int t = index_[k];
        index_[k] = index_[m - 1];
        index_[m - 1] = t;
    }
    return 1;
}

double RectMat::compute_SSX() {
    if (nrows_ != ncols_) {
        aos() << "RectMat::compute_SSX() : unable to proceed on non-square matrix\n";
        return 0.0;
    }
    triangle_moments(mean_, SSX_);
    return SSX_;
}

void RectMat::triangle_moments(double& mean, double& squares) const {
    const int32_t n = nrows_;
    const double cells = n * (n - 1.0) / 2.0;
    double sum = 0.0;
    for (int32_t i = 1; i < n; ++i)
        for (int32_t j = 0; j < i; ++j)
            sum += (*this)(i, j);
    mean = sum / cells;
    squares = products_about(nullptr, mean, *this, mean);
}

double RectMat::products_about(const int* p, double mean, const RectMat& M, double M_mean) const {
    const int32_t n = nrows_;
    const double cells = n * (n - 1.0) / 2.0;
    if (!(cells > 0)) return 0.0;
    // Values far from 0 round their mean at their own scale, which may be
    // that of their spread: a one-pass sum of products less the product of
    // the means would keep nothing but that rounding. Summed over the values
    // less the means, each difference is exact for values near their mean,
    // and the sums of the differences (0 in exact arithmetic) take out what
    // the means' rounding left (the corrected two-pass algorithm of Chan,
    // Golub and LeVeque 1983).
    double products = 0.0, deviations = 0.0, M_deviations = 0.0;
    for (int32_t i = 1; i < n; ++i)
        for (int32_t j = 0; j < i; ++j) {
            const int pi = p ? p[i] : i, pj = p ? p[j] : j;
            const double d = (*this)(std::max(pi, pj), std::min(pi, pj)) - mean;
            const double e = M(i, j) - M_mean;
            products += d * e;
            deviations += d;
            M_deviations += e;
        }
    return products - deviations * M_deviations / cells;
}

double RectMat::computeZ(const RectMat& M) {
    if (nrows_ != ncols_) {
        aos() << "RectMat::Z(const RectMat& M) : unable to proceed on non-square matrix\n";
        return 0.0;
    }
    if (!index_ || index_size_ != nrows_) {
        aos() << "RectMat::Z(const RectMat& M) : index matrix not available, Z value cannot be computed\n";
        return 0.0;
    }
    const int32_t n = nrows_;
    if (!M.constant_mode && (M.nrows_ < n || M.ncols_ < n)) {
        aos() << "RectMat::Z(const RectMat& M) : unable to proceed on matrices of different size\n";
        return 0.0;
    }
    Z_ = Z_through(index_, M);
    return Z_;
}

double RectMat::Z_through(const int* p, const RectMat& M) const {
    const int32_t n = nrows_;
    double z = 0.0;
    if (!constant_mode && !M.constant_mode) {
        // Runs once per permutation: the permuted matrix is read through the
        // index, without a permuted copy, and only in its strict lower
        // triangle (the cells above the diagonal may hold other quantities,
        // such as standard deviations).
        for (int32_t i = 1; i < n; ++i) {
            const int pi = p[i];
            const double* m_row = M.rows_[i];
            for (int32_t j = 0; j < i; ++j) {
                const int pj = p[j];
                z += (pi > pj ? rows_[pi][pj] : rows_[pj][pi]) * m_row[j];
            }
        }
    } else {
        for (int32_t i = 1; i < n; ++i)
            for (int32_t j = 0; j < i; ++j)
                z += (*this)(std::max(p[i], p[j]), std::min(p[i], p[j])) * M(i, j);
    }
    return z;
}

double RectMat::sum_of_products(const RectMat& M) {
    if (nrows_ != ncols_) {
        aos() << "RectMat::sum_of_products(const RectMat& M) : unable to proceed on non-square matrix\n";
        return 0.0;
    }
    if (M.nrows_ != nrows_) {
        aos()
            << "RectMat::sum_of_products(const RectMat& M) : unable to compute correlation between matrices "
               "of different size\n";
        return 0.0;
    }
    computeZ(M);
    const bool indexed = index_ && index_size_ == nrows_;
    return products_about(indexed ? index_ : nullptr, mean_, M, M.mean_);
}

int RectMat::read_from_file() {
    std::ifstream in(file_name.c_str(), std::ios::binary);
    if (!in.is_open()) {
        E.error(ERROR, "RectMat::read_from_file()", 42);
        return 0;
    }
    in >> *this;
    return in.fail() ? 0 : 1;
}

int RectMat::read_from_file(my_string name) {
    file_name = name;
    return read_from_file();
}

std::istream& operator>>(std::istream& is, RectMat& S) {
    if (is.fail()) {
        E.error(ERROR, "operator>>(ifstream& is, RectMat& S)", 42);
        return is;
    }
    int32_t nrows = 0;
    int32_t ncols = 0;
    is.read(reinterpret_cast<char*>(&nrows), sizeof nrows);
    is.read(reinterpret_cast<char*>(&ncols), sizeof ncols);
    if (is.fail() || nrows < ncols || !counts_fit(is, nrows, ncols)) {
        is.setstate(std::ios::failbit);
        E.error(ERROR, "operator>>(istream& is, RectMat& S)", 43);
        return is;
    }
    S.de_allocate_matrix();
    S.nrows_ = nrows;
    S.ncols_ = ncols;
    if (!S.allocate_matrix()) {
        is.setstate(std::ios::failbit);
        return is;
    }
    const std::streamsize row_bytes = std::streamsize(ncols) * std::streamsize(sizeof(double));
    for (int32_t i = 0; i < nrows; ++i) {
        double* row = S.rows_[i];
        if (!is.read(reinterpret_cast<char*>(row), row_bytes)) {
            // Elements the stream did not fully deliver stay 0.0.
            for (int32_t j = int32_t(is.gcount() / std::streamsize(sizeof(double))); j < ncols; ++j)
                row[j] = 0.0;
            break;
        }
    }
    if (is.fail()) E.error(ERROR, "operator>>(istream& is, RectMat& M)", 43);
    return is;
}
