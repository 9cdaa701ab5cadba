// Sums of squared deviations of the AMOVA. For n gene copies,
// SSD = (1/n) * the sum over unordered pairs of copies of the squared
// Euclidean distance between their haplotypes (an entry of the distance
// matrix). Every sum here is taken over the distinct haplotypes of a
// population with their counts, never over pairs of gene copies, so that a
// population of n copies of h haplotypes costs h^2 (h in constant mode), and
// the permutation tests recompute only what a shuffle changes.
#include <new>

#include "../datamodel/popbase.h"
#include "../project/dmat.h"
#include "../project/struct.h"
#include "amova.h"

namespace {

// d(h, k) of the project's matrix, read through its triangular accessor.
struct MatrixRow {
    const DistMat& d;
    int h;
    double operator[](int k) const { return d(h, k); }
};

// The pair sum of counts over the listed rows: c(h)(c(h) - 1)/2 d(h, h) for
// the pairs carrying one haplotype, c(h) c(k) d(h, k) for the pairs carrying
// two. count_at(a) is the count of listed row a, row_of(h)[k] the distance d(h, k).
template <class CountAt, class RowOf> double pair_sum_over(const int* rows, int n, CountAt count_at, RowOf row_of) {
    double sum = 0.0;
    for (int a = 0; a < n; ++a) {
        const auto row = row_of(rows[a]);
        double across = 0.0;
        for (int b = a + 1; b < n; ++b)
            across += count_at(b) * row[rows[b]];
        const double ch = count_at(a);
        sum += ch * (0.5 * (ch - 1.0) * row[rows[a]] + across);
    }
    return sum;
}

// The same with every two different haplotypes at one distance (constant
// mode): only the numbers of pairs within and across haplotypes matter.
template <class CountAt>
double constant_pair_sum(int n, CountAt count_at, double diagonal, double off_diagonal) {
    double copies = 0.0, within = 0.0;
    for (int a = 0; a < n; ++a) {
        const double c = count_at(a);
        copies += c;
        within += 0.5 * c * (c - 1.0);
    }
    return diagonal * within + off_diagonal * (0.5 * copies * (copies - 1.0) - within);
}

// A population's pair sum under its current counts.
double pair_sum_of(const Population& p, const DistMat& d) {
    const double* counts = p.permutation_counts;
    const int* rows = p.present_haplotypes;
    auto count_at = [&](int a) { return counts[rows[a]]; };
    if (d.constant_mode)
        return constant_pair_sum(p.number_present, count_at, d.diagonal_constant, d.off_diagonal_constant);
    return pair_sum_over(rows, p.number_present, count_at, [&](int h) { return MatrixRow{d, h}; });
}

} // namespace

// ---------------------------------------------------------------------------
// One population, and two

double* Population::ComputeSSDWP(const DistMat& d) {
    SSD_within = pair_sum_of(*this, d);
    SSD_within_per_copy = sample_size > 0 ? SSD_within / sample_size : 0.0;
    return &SSD_within;
}

double* Population::SSDWP_div_freq(const DistMat& d) {
    ComputeSSDWP(d);
    return &SSD_within_per_copy;
}

double Population::ComputeSSDAP(const Population* other, const DistMat& d) {
    const double* mine = permutation_counts;
    const double* theirs = other->permutation_counts;
    if (d.constant_mode) {
        // Pairs of copies of one haplotype are the only ones at the
        // diagonal distance.
        double copies = 0.0, same = 0.0;
        for (int a = 0; a < number_present; ++a) {
            const int h = present_haplotypes[a];
            copies += mine[h];
            if (h < other->permutation_length) same += mine[h] * theirs[h];
        }
        double other_copies = 0.0;
        for (int b = 0; b < other->number_present; ++b)
            other_copies += theirs[other->present_haplotypes[b]];
        return d.diagonal_constant * same + d.off_diagonal_constant * (copies * other_copies - same);
    }
    double sum = 0.0;
    for (int a = 0; a < number_present; ++a) {
        const int h = present_haplotypes[a];
        double across = 0.0;
        for (int b = 0; b < other->number_present; ++b) {
            const int k = other->present_haplotypes[b];
            across += theirs[k] * d(h, k);
        }
        sum += mine[h] * across;
    }
    return sum;
}

// ---------------------------------------------------------------------------
// The structure

double* Amova::compute_SSDWI() {
    SSDWI = 0.0;
    int offset = 0;
    int k = 0;
    for (int p = 0; p < population_count(); ++p) {
        Population& pop = *pops[p];
        pop.SSD_within_individuals = 0.0;
        int i = 0;
        if (pop.sample_size > 0) {
            for (; i < pop.sample_size; i += 2) {
                const double d = (*distMat)(haplIndexVector[offset + i], haplIndexVector[offset + i + 1]);
                pop.SSD_within_individuals += d;
                indivWithin[k++] += d;
            }
            offset += i;
            pop.SSD_within_individuals /= 2;
        }
        SSDWI += pop.SSD_within_individuals;
    }
    return &SSDWI;
}

int Amova::compute_SSDP() {
    const int P = population_count();
    for (int i = 0; i < P; ++i) {
        Population* p = pops[i];
        const int a = p->sample_index;
        popPairSums(a, a) = *p->ComputeSSDWP(*distMat);
        for (int j = i + 1; j < P; ++j)
            popPairSums(a, pops[j]->sample_index) = p->ComputeSSDAP(pops[j], *distMat);
    }
    return 1;
}

void Amova::compute_total_SSD() {
    const int P = population_count();
    pairSumTotal = 0.0;
    for (int i = 0; i < P; ++i)
        for (int j = i; j < P; ++j)
            pairSumTotal += popPairSums(i, j);
}

double* Amova::compute_SSDWP() {
    SSDWP = 0.0;
    for (int p = 0; p < population_count(); ++p)
        if (pops[p]->sample_size > 0) SSDWP += pops[p]->SSD_within / pops[p]->sample_size;
    return &SSDWP;
}

double* Amova::compute_SSDAP() {
    SSDAP = 0.0;
    for (int g = 0; g < group_count(); ++g) {
        if (groupGenes[g] <= 0) continue;
        SSDAP += groupPairSums(g, g) / groupGenes[g];
        for (int m = 0; m < members_of(g); ++m) {
            const Population* p = groupPops[g][m];
            if (p->sample_size > 0) SSDAP -= p->SSD_within / p->sample_size;
        }
    }
    return &SSDAP;
}

Amova* Amova::compute_SSDAG() {
    SSDAG = pairSumTotal / numUnits;
    for (int g = 0; g < group_count(); ++g)
        if (groupGenes[g] > 0) SSDAG -= groupPairSums(g, g) / groupGenes[g];
    return this;
}

Structure* Amova::compute_SSDG_SSDAG() {
    double within = 0.0;
    for (int g = 0; g < group_count(); ++g) {
        groupPairSums(g, g) = group_pair_sum(g);
        groupGenes[g] = 0.0;
        for (int m = 0; m < members_of(g); ++m)
            groupGenes[g] += groupPops[g][m]->sample_size;
        groupWithinSSD[g] = groupGenes[g] > 0 ? groupPairSums(g, g) / groupGenes[g] : 0.0;
        within += groupWithinSSD[g];
    }
    SSDAG = pairSumTotal / numUnits - within;
    return structure;
}

double Amova::group_pair_sum(int g) const {
    double sum = 0.0;
    const int c = members_of(g);
    for (int m = 0; m < c; ++m) {
        const int a = groupPops[g][m]->sample_index;
        sum += popPairSums(a, a);
        for (int n = m + 1; n < c; ++n)
            sum += popPairSums(a, groupPops[g][n]->sample_index);
    }
    return sum;
}

// ---------------------------------------------------------------------------
// The statistic of the permutation loops

void Amova::make_dense_distances() {
    delete[] denseDistances;
    denseDistances = nullptr;
    denseRows = 0;
    const int n = distance_rows();
    // A copy of more rows than this (128 MB of doubles) is not worth its
    // memory: the loops then read the triangular matrix itself.
    constexpr int largest_copy = 4096;
    if (distMat->constant_mode || n <= 0 || n > largest_copy) return;
    denseDistances = new (std::nothrow) double[static_cast<size_t>(n) * n];
    if (!denseDistances) return;
    denseRows = n;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j <= i; ++j)
            denseDistances[static_cast<size_t>(i) * n + j] = denseDistances[static_cast<size_t>(j) * n + i] =
                (*distMat)(i, j);
}

double Amova::permuted_within_SSD() {
    double S = 0.0;
    for (int p = 0; p < population_count(); ++p) {
        const Population& pop = *pops[p];
        if (pop.sample_size <= 0) continue;
        double pair;
        if (denseDistances) {
            // The counts gathered by position make the inner loop read one row
            // of the copy and one contiguous array.
            const int* rows = pop.present_haplotypes;
            for (int a = 0; a < pop.number_present; ++a)
                gatheredCounts[a] = pop.permutation_counts[rows[a]];
            const double* dense = denseDistances;
            const size_t n = static_cast<size_t>(denseRows);
            pair = pair_sum_over(
                rows, pop.number_present, [&](int a) { return gatheredCounts[a]; },
                [&](int h) { return dense + h * n; });
        } else {
            pair = pair_sum_of(pop, *distMat);
        }
        S += pair / pop.sample_size;
    }
    return S;
}
