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

// Where the distance loops of DNA and RFLP samples write the distance of
// haplotypes i > j and its s.d.: the sample's square matrix (the distance
// below the diagonal, the s.d. above it), or, in the genetic-structure pass
// (p.whole_distances set, no listing), the pass's triangle, the distance
// alone, each cell written once in row order.
class DistanceCells {
  public:
    // The cells for the sample's H haplotypes made anew; false, with no
    // cells left, when memory ran out. The caller reports.
    bool make(PopGenetics& p, int H, bool listed);
    void put(int i, int j, double d, double sd) const {
        if (triangle_) {
            triangle_->set_cell(i, j, d);
        } else {
            (*square_)(i, j) = d;
            (*square_)(j, i) = sd;
        }
    }
    void put_diagonal(int i) const {
        if (triangle_)
            triangle_->set_cell(i, i, 0.0);
        else
            (*square_)(i, i) = 0.0;
    }
    // After a failure or a stop: no triangle is left for the pass (the
    // caller drops the square matrix).
    void drop() const {
        if (triangle_) triangle_->destroy();
    }
    // The square matrix, for a listing; null for the pass's triangle.
    RectMat* square() const { return square_; }
    // Whether the cells are the genetic-structure pass's triangle.
    bool for_structure_pass() const { return triangle_ != nullptr; }

  private:
    RectMat* square_ = nullptr;
    TriMat* triangle_ = nullptr;
};

// Into p.typed_rows (when the pass asks), the usable sites at which each
// haplotype entry holds no missing-data character, when some entry lacks
// one; a text that ends early is missing from its end on.
void record_typed_sites(PopGenetics& p);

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
