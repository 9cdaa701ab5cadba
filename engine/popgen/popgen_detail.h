// Helpers that the sources of a sample's population genetics share: the
// bounds of the Ewens computations and of the B-number table, the harmonic
// sums, the table's look-up, the whole count of an allele class and the
// pieces of the result and summary lines.
#pragma once

#include <ostream>

#include "../foundation/public.h"
#include "../settings/glbobj.h"
#include "../settings/settings.h"
#include "popgen.h"

namespace popgen_detail {
// Above this theta the Ewens probabilities count as 0 and Fs as infinite;
// it also caps the bracket and bisection steps of Theta(k).
constexpr double max_theta = 10000.0;
// Largest samples the B-number table serves: rows up to 5000, columns up to
// 1000 (the table is built with 10 of each to spare).
constexpr int max_genes = 5000;
constexpr int max_alleles = 1000;

// Sums over the gene copies of a sample (the harmonic sums of Theta(S) and
// Tajima's D, the expected number of alleles) are taken term by term up to
// this many terms and in closed form, through the polygamma functions,
// beyond. Below it the direct sum costs fewer operations than the closed
// form's shift and series in extended precision, and its rounding, which
// grows with the number of terms, stays within a few units in the last
// place of the closed form's; beyond it the sum's cost grows with n (a
// sample of 10^9 gene copies took half a minute per estimate).
constexpr int most_direct_terms = 64;

// Harmonic sums over i = 1 .. n-1 of 1/i and 1/i^2.
struct Harmonic {
    double a1 = 0.0;
    double a2 = 0.0;
};

inline Harmonic harmonic_sums(int n) {
    Harmonic h;
    if (n - 1 > most_direct_terms) {
        // psi(n) - psi(1) and psi'(1) - psi'(n).
        h.a1 = digamma_difference(1.0, n - 1);
        h.a2 = trigamma_difference(1.0, n - 1);
        return h;
    }
    for (int i = 1; i < n; ++i) {
        h.a1 += 1.0 / i;
        h.a2 += 1.0 / (static_cast<double>(i) * i);
    }
    return h;
}

// B(n, k) of the table, both 1-based.
inline double B(int n, int k) {
    return PopGenetics::BMat.table[n - 1][k - 1];
}

// Makes the table hold row n and column k (each strictly below its size),
// rebuilding it with 10 of each to spare; false, with the table flag
// cleared, when the rebuild is refused or fails.
inline bool B_table_holds(int n, int k) {
    if (n < PopGenetics::BMat.n && k < PopGenetics::BMat.k) return true;
    if (PopGenetics::BMat.re_allocate_matrix(n + 10, k + 10)) return true;
    PopGenetics::_B_num_exist = 0;
    return false;
}

// Whole count of a class of a sample of n gene copies.
inline int class_count(const AHaplFreq& c, double n) {
    return c.value < 1.0 ? static_cast<int>(c.value * n + 0.5) : static_cast<int>(c.value);
}

inline std::ostream& repeat(std::ostream& out, char c, int n) {
    for (int i = 0; i < n; ++i)
        out << c;
    return out;
}

inline std::ostream& hyphens(std::ostream& out, int n) {
    return repeat(out, '-', n);
}

// The first two fields of every summary row.
inline std::ostream& row_head(output_file& row, const my_string& sample_name) {
    return row << '"' << settings::input_file << "\"\t\"" << sample_name << '"';
}

// The allele of a haplotype at locus l, or null beyond its loci.
inline TAllele* allele_of(const HaploDef* def, int l) {
    return l >= 0 && l < def->alleles.count ? def->alleles.table[l] : nullptr;
}

inline bool begins_with(const TAllele* a, char c) {
    return a->name.c_str()[0] == c && c != '\0';
}

// Position of a in list, or -1.
inline int position_of(const MY_TArrayAsVector<TAllele*>& list, const TAllele* a) {
    for (int i = 0; i < list.count; ++i)
        if (list[i] == a) return i;
    return -1;
}

// Ends a batch summary row on every path out of its writer.
class RowEnd {
  public:
    explicit RowEnd(output_file* row) : row_(row) {}
    ~RowEnd() {
        if (row_) *row_ << "\n";
    }
    RowEnd(const RowEnd&) = delete;
    RowEnd& operator=(const RowEnd&) = delete;

  private:
    output_file* row_;
};
} // namespace popgen_detail

// The alleles met at a locus and their counts, for the allele tables and the
// linked-loci histogram.
struct PopGenetics::LocusTally {
    // The alleles met at a locus, in order of first sight (told apart by
    // object), with their counted gene copies.
    MY_TArrayAsVector<TAllele*> alleles{10, 100};
    MY_TArrayAsVector<int64_t> counts{10, 100};
    int64_t copies = 0;
    // Individuals with both copies counted, and the heterozygous ones among
    // them.
    int64_t typed = 0;
    int64_t heterozygotes = 0;

    void clear() {
        alleles.count = counts.count = 0;
        copies = typed = heterozygotes = 0;
    }
    // Each allele's relative frequency into its per-population vector at
    // index pop.
    void store_frequencies(int pop) const;
    void add(TAllele* a, int64_t n) {
        const int i = popgen_detail::position_of(alleles, a);
        if (i >= 0) {
            counts[i] += n;
        } else {
            alleles.Add(a);
            counts.Add(n);
        }
        copies += n;
    }
};
