// The table of B numbers used by the neutrality tests that rest on the number
// of distinct alleles in a sample (Ewens-Watterson, Chakraborty, Fu's Fs, the
// theta estimate from the number of alleles).
#pragma once

#include <iosfwd>

#include "cstring.h"

// B(j, l): the number for a sample of j genes carrying l distinct alleles,
// l! |s(j, l)| / j! with s the Stirling numbers of the first kind. Row j
// (1-based) sits at table[j - 1] and holds min(j, k) values, B(j, l) at
// table[j - 1][l - 1]. Users compare their sample size and allele count with
// n and k and call re_allocate_matrix with larger values when needed.
//
// Binary file form (native byte order): int32 n, int32 k, then the min(j, k)
// values of each row j = 1 .. n as doubles, rows in order.
class BnumMat {
  public:
    // Largest table the recurrence builds, and the largest a file may hold.
    static constexpr int max_rows = 5000;
    static constexpr int max_alleles = 1000;

    BnumMat() = default;
    // A zeroed table of n rows and k values per row; no B values computed.
    BnumMat(const int& n, const int& k);
    // Reads the binary file file_name.
    explicit BnumMat(const my_string& file_name);
    ~BnumMat();
    BnumMat(const BnumMat&) = delete;
    BnumMat& operator=(const BnumMat&) = delete;

    // A zeroed table for the stored n and k, when there is no table yet.
    void allocate_matrix();
    // Discards the table and computes a new one of n rows and k values per
    // row. 0 when a size is negative or above the limits or when memory runs
    // out; the table is then absent and n and k are 0, so that any later
    // request compares larger and rebuilds.
    int re_allocate_matrix(const int& n, const int& k);
    // false when the file cannot be opened.
    bool read_from_file();
    bool read_from_file(const my_string& file_name);

    double** table = nullptr;
    my_string fileName;
    int n = 0;
    int k = 0;

  private:
    friend std::ifstream& operator>>(std::ifstream& is, BnumMat& S);
    void release_table();
    // Zeroed rows for the stored n and k (both at least 0); false, with a
    // memory report, no table and n = k = 0, when the memory cannot be had.
    bool make_rows();
};

std::ifstream& operator>>(std::ifstream& is, BnumMat& S);
