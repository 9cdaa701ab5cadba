// What the sequence-like samples (DNA, RFLP) share in their distance
// matrices and molecular diversity: the square matrix made anew or emptied,
// its listing, the sum over pairs of gene copies, and the mean number of
// pairwise differences with its per-site form and their variances.
#pragma once

#include <ostream>

#include "../foundation/recmat.h"
#include "../popgen/popgen.h"

// An H x H matrix of zeros in M: one of that size is emptied, any other (or
// none) replaced. false, with none left, when memory ran out.
bool renew_square_matrix(RectMat*& M, int H);

// "Inter-haplotypic distance matrix:" and one line per row: the distances
// left of the empty diagonal, their s.d.'s right of it, fixed(8, 4).
void write_distance_matrix(std::ostream& out, const RectMat& M, int H);

// Sum over every pair of gene copies of their distance in M (the entries'
// counts multiplied in 64 bits).
double sum_over_copy_pairs(const PopGenetics& p, const RectMat& M);

// From the sum over pairs of gene copies of their differences, n copies and
// L usable sites: Tajima's (1983) mean number of pairwise differences k with
// its variance (3(n + n^2)k + 2(n^2 + n + 3)k^2) / (11n^2 - 7n + 6), and
// Nei's (1987) per-site diversity k / L with its variance. All 0 unless
// n > 1 and L != 0.
struct PairwiseDiversity {
    double k = 0.0, sd_k = 0.0, per_site = 0.0, sd_per_site = 0.0;
};
PairwiseDiversity pairwise_diversity(double sum, double n, int L);

// The pass's array of substitution sites, grown to S sites, the sites
// earlier samples marked kept.
MY_TArrayAsVector<char>& substitution_sites_of_pass(int S);
