#include "bnum.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <new>

#include "../settings/settings_reporter.h"

BnumMat::BnumMat(const int& n, const int& k) : n(n), k(k) {
    allocate_matrix();
}

BnumMat::BnumMat(const my_string& file_name) : fileName(file_name) {
    read_from_file();
}

BnumMat::~BnumMat() {
    release_table();
}

// Without a table n and k are 0: callers decide whether to rebuild by
// comparing their sizes with n and k, so sizes left standing over an absent
// table would send them through a null pointer.
void BnumMat::release_table() {
    if (table) {
        for (int j = 0; j < n; ++j)
            delete[] table[j];
        delete[] table;
        table = nullptr;
    }
    n = 0;
    k = 0;
}

bool BnumMat::make_rows() {
    table = new (std::nothrow) double*[n]();
    bool ok = table != nullptr;
    for (int j = 1; ok && j <= n; ++j) {
        table[j - 1] = new (std::nothrow) double[std::min(j, k)]();
        ok = table[j - 1] != nullptr;
    }
    if (ok) return true;
    release_table();
    E.error(MEMORY, "BnumMat::allocate_matrix()", 0);
    return false;
}

void BnumMat::allocate_matrix() {
    if (table) return;
    // A negative size can only come from a caller's mistake; it gives no table.
    if (n < 0 || k < 0) {
        release_table();
        return;
    }
    make_rows();
}

int BnumMat::re_allocate_matrix(const int& new_n, const int& new_k) {
    release_table();
    if (new_n > max_rows || new_k > max_alleles || new_n < 0 || new_k < 0) return 0;
    n = new_n;
    k = new_k;
    if (!make_rows()) return 0;

    // B(j, 1) = 1/j, B(j, j) = 1, and for 1 < l < j
    // B(j, l) = ((j - 1) B(j - 1, l) + l B(j - 1, l - 1)) / j.
    for (int j = 1; j <= n; ++j) {
        double* row = table[j - 1];
        const double* above = j > 1 ? table[j - 2] : nullptr;
        const int last = std::min(j, k);
        for (int l = 1; l <= last; ++l) {
            if (l == j)
                row[l - 1] = 1.0;
            else if (l == 1)
                row[0] = 1.0 / j;
            else
                row[l - 1] = ((j - 1) * above[l - 1] + l * above[l - 2]) / j;
        }
    }
    return 1;
}

bool BnumMat::read_from_file() {
    std::ifstream in(fileName.c_str(), std::ios::in | std::ios::binary);
    if (!in.is_open()) {
        E.error(WARNING, "BnumMat::read_from_file()", 8);
        return false;
    }
    in >> *this;
    in.close();
    return true;
}

bool BnumMat::read_from_file(const my_string& file_name) {
    fileName = file_name;
    return read_from_file();
}

std::ifstream& operator>>(std::ifstream& is, BnumMat& S) {
    if (is.fail()) {
        E.error(ERROR, "operator>>(ifstream& is, BnumMat& S)", 9);
        return is;
    }
    // The counts are checked before anything is allocated from them: a file
    // cut short, negative or oversized counts, or fewer rows than values per
    // row leave the object as it was.
    int32_t header[2] = {0, 0};
    is.read(reinterpret_cast<char*>(header), sizeof header);
    const int32_t n = header[0];
    const int32_t k = header[1];
    if (is.fail() || n < 0 || k < 0 || n > BnumMat::max_rows || k > BnumMat::max_alleles || n < k) {
        E.error(ERROR, "operator>>(istream& is, BnumMat& S)", 10);
        return is;
    }

    S.release_table();
    S.n = n;
    S.k = k;
    if (!S.make_rows()) return is;
    for (int j = 1; j <= n; ++j) {
        const int length = std::min(j, static_cast<int>(k));
        double* row = S.table[j - 1];
        is.read(reinterpret_cast<char*>(row), static_cast<std::streamsize>(length) * sizeof(double));
        if (is.fail()) {
            // The end of the file ends the row; a value cut in the middle is not kept.
            const std::streamsize whole = is.gcount() / static_cast<std::streamsize>(sizeof(double));
            std::fill(row + whole, row + length, 0.0);
            break;
        }
    }
    if (is.fail()) E.error(ERROR, "operator>>(istream& is, BnumMat& M)", 9);
    return is;
}
