// What the microsatellite and the standard-data samples share: the usable
// and polymorphic loci, the lower-triangular matrix of distances between
// their haplotypes (the upper triangle stays 0) and the molecular diversity
// from it.
#pragma once

#include <cfloat>
#include <climits>
#include <fstream>

#include "../foundation/public.h"
#include "../popgen/popgen.h"
#include "../settings/settings.h"

// The locus flags and counts: compared per haplotype, or, for genotypes of
// unknown phase, the polymorphic loci of the phenotypes. 1.
int evaluate_loci(PopGenetics& p, const settings& s);

// Which usable loci every haplotype (row) is typed at (column), one block:
// typed is 0 where the allele is missing or the locus unusable.
struct TypedLoci {
    int loci = 0;
    // The usable loci among them, and whether some haplotype lacks an
    // allele at one of these (set by count_gaps).
    int usable = 0;
    bool gaps = false;
    MY_TArrayAsVector<char> typed{1, 10};
    // Sets usable and gaps from the typed flags of H haplotypes, the
    // usable loci being those `p` uses.
    void count_gaps(const PopGenetics& p, int H);
};

// A distance between two gene copies counted over the `compared` usable
// loci typed in both, scaled to all `usable` loci (differences x usable /
// compared): a locus missing in either copy is taken to differ as the
// loci compared do, rather than to match. Unchanged when every usable
// locus was compared, and 0 when none was. The genetic-structure pass
// scales the numbers of differences of DNA and RFLP data over their sites
// by the same rule.
inline double over_usable_loci(double d, int compared, int usable) {
    return compared > 0 && compared < usable ? d * usable / compared : d;
}

// The allele sizes of every haplotype at every locus, beside the typed
// flags.
struct MicrosatSizes : TypedLoci {
    MY_TArrayAsVector<double> value{1, 10};
};

// Microsatellite allele sizes as decimal numbers. False, with message 121
// reported from `place`, when a name does not begin with a number or reads
// as infinite: such names would all count as one size.
bool microsat_sizes(const PopGenetics& p, MicrosatSizes& sizes, const char* place);

// The typed flags of a standard-data sample: an allele is missing when its
// name is the one-character missing-data text.
void standard_typed_loci(const PopGenetics& p, TypedLoci& typed);

// The sample's matrix made anew: cell (i, k), k < i, = distance(i, k); the
// largest distance kept truncated. Progress and the stop test once per row.
// `where` names the class in its reports. 1, or 0 (no haplotype, a stop, or
// a failed computation, after which no matrix is left). A distance beyond
// the largest single-precision value (the engine's infinity) fails the
// computation with message 136.
//
// When p.whole_distances is set and no listing is asked for (the
// genetic-structure pass), the matrix goes there instead, as a triangle:
// `largest` >= 0 says that every distance is a whole number from 0 to
// largest, which then go into narrow cells; other distances into doubles.
template <class Distance>
int lower_distance_matrix(PopGenetics& p, std::ofstream* out, settings* s, const char* where,
                          Distance distance, int32_t largest = -1);

// The same for distances counted over the usable loci typed in both
// haplotypes and scaled to the `usable` loci: counts(i, k, compared) gives
// the number of loci at which haplotypes i and k differ and sets `compared`
// to the number typed in both. The distance is over_usable_loci of the two:
// both small whole numbers, so that the genetic-structure pass keeps in
// each cell a code of the pair (1 or 2 bytes, as for whole numbers) and the
// values in a table, rather than a double a cell. Up to 360 usable loci;
// beyond, and outside the pass, the distances are doubles.
template <class Counts>
int scaled_distance_matrix(PopGenetics& p, std::ofstream* out, settings* s, const char* where, Counts counts,
                           int usable);

// pi and the average gene diversity over loci from the matrix (made when
// there is none); false after message 108 or 122 from the class's places.
// The four values are the class's own members, left as they were on
// failure.
struct AlleleDiversity {
    double& pi;
    double& sd_pi;
    double& g;
    double& sd_g;
};
int allelic_molecular_diversity(PopGenetics& p, settings& s, bool add_pairs, const char* empty_place,
                                const char* missing_place, const AlleleDiversity& result);

// Writes the matrix into out (distances below the diagonal).
void list_lower_matrix(PopGenetics& p, std::ofstream& out);
// Start of the matrix: the old one replaced by H x H zeros; false on memory.
bool fresh_lower_matrix(PopGenetics& p, const char* where);
// No matrix left, largest distance 0.
void drop_lower_matrix(PopGenetics& p);
// The stop test after a row; false when the user asked to stop.
bool row_done(settings* s);

namespace narrow_cells {
// Fills the narrow cells of T, made for the sample's H haplotypes, with
// cell(i, k) for k < i and 0 on the diagonal; value(cell) is what a cell
// stands for, for the largest distance. After a stop the rows not reached
// read cell 0, as in a matrix made zeroed, and the result is 0.
template <class Cell, class Value>
int fill(PopGenetics& p, settings* s, TriMat& T, int H, Cell cell, Value value) {
    aos() << "\t\tBeginning distance computations ...\n";
    const int start = get_sys_clock();
    for (int i = 0; i < H; ++i) {
        for (int k = 0; k < i; ++k) {
            const uint32_t c = cell(i, k);
            T.set_whole(i, k, c);
            const double d = value(c);
            if (d > p.largest_distance) p.largest_distance = static_cast<int>(d);
        }
        T.set_whole(i, i, 0);
        if (!row_done(s)) {
            for (int r = i + 1; r < H; ++r)
                for (int k = 0; k <= r; ++k)
                    T.set_whole(r, k, 0);
            return 0;
        }
    }
    aos() << "\t\tdone ! (" << get_sys_clock() - start << " ms)\n";
    return 1;
}
} // namespace narrow_cells

template <class Distance>
int lower_distance_matrix(PopGenetics& p, std::ofstream* out, settings* s, const char* where,
                          Distance distance, int32_t largest) {
    const int H = p.haplotypes.count;
    if (H == 0) {
        E.error(ERROR, where, 108);
        return 0;
    }
    if (largest >= 0 && p.whole_distances && !out) {
        drop_lower_matrix(p);
        p.number_of_entries = H;
        TriMat& T = *p.whole_distances;
        if (!T.make_whole_cells(H, largest)) {
            E.error(MEMORY, where, 0);
            return 0;
        }
        return narrow_cells::fill(
            p, s, T, H,
            [&](int i, int k) { return static_cast<uint32_t>(static_cast<int32_t>(distance(i, k))); },
            [](uint32_t c) { return static_cast<double>(c); });
    }
    // The genetic-structure pass takes the distances in its triangle, each
    // written once (rows not reached after a stop read 0); a sample's own
    // matrix is a fresh square one.
    TriMat* triangle = p.whole_distances && !out ? p.whole_distances : nullptr;
    if (triangle) {
        drop_lower_matrix(p);
        p.number_of_entries = H;
        if (!triangle->make_block(H)) {
            E.error(MEMORY, where, 0);
            return 0;
        }
    } else if (!fresh_lower_matrix(p, where)) {
        return 0;
    }
    aos() << "\t\tBeginning distance computations ...\n";
    const int start = get_sys_clock();
    for (int i = 0; i < H; ++i) {
        for (int k = 0; k < i; ++k) {
            const double d = distance(i, k);
            if (!(d <= FLT_MAX)) {
                if (triangle) triangle->destroy();
                drop_lower_matrix(p);
                E.error(ERROR, where, 136);
                return 0;
            }
            if (triangle)
                triangle->set_cell(i, k, d);
            else
                (*p.distance_matrix)(i, k) = d;
            if (d > p.largest_distance) p.largest_distance = d < INT_MAX ? static_cast<int>(d) : INT_MAX;
        }
        if (!row_done(s)) return 0;
        if (!triangle) (*p.distance_matrix)(i, i) = 0.0;
    }
    aos() << "\t\tdone ! (" << get_sys_clock() - start << " ms)\n";
    if (out) list_lower_matrix(p, *out);
    return 1;
}

template <class Counts>
int scaled_distance_matrix(PopGenetics& p, std::ofstream* out, settings* s, const char* where, Counts counts,
                           int usable) {
    const int H = p.haplotypes.count;
    // Pair (d, c), d <= c <= usable, is code c(c + 1)/2 + d.
    const int64_t codes = (static_cast<int64_t>(usable) + 1) * (usable + 2) / 2;
    if (H == 0 || !p.whole_distances || out || usable < 0 || codes > 65536)
        return lower_distance_matrix(p, out, s, where, [&](int i, int k) {
            int compared = 0;
            const double d = counts(i, k, compared);
            return over_usable_loci(d, compared, usable);
        });
    MY_TArrayAsVector<double> values(static_cast<int>(codes), 10);
    for (int c = 0; c <= usable; ++c)
        for (int d = 0; d <= c; ++d)
            values.Add(over_usable_loci(d, c, usable));
    drop_lower_matrix(p);
    p.number_of_entries = H;
    TriMat& T = *p.whole_distances;
    if (!T.make_coded_cells(H, values.block, static_cast<int32_t>(codes))) {
        E.error(MEMORY, where, 0);
        return 0;
    }
    return narrow_cells::fill(
        p, s, T, H,
        [&](int i, int k) {
            int compared = 0;
            const int d = counts(i, k, compared);
            return static_cast<uint32_t>(compared * (compared + 1) / 2 + d);
        },
        [&](uint32_t c) { return values.block[c]; });
}
