// The pairwise population comparisons of an AMOVA run (Amova::CalcPairDist):
// the matrices that one call fills pair by pair, and the writer of their
// sections, batch-summary rows and summary-statistics lists.
#pragma once

#include <iosfwd>

#include "../foundation/recmat.h"
#include "../foundation/trimat.h"

class Mantel;
class Population;
class settings;

// The distance-matrix row of every gene copy of `first`, then of every gene
// copy of `second`, written one after the other into `vector` (which holds
// both samples' gene copies). The lists are the per-gene-copy lists when the
// first sample's data are genotypic, so that the two copies of an individual
// stand next to each other, and the haplotype lists otherwise.
void fill_bipop_vector(Population* first, Population* second, int* vector);

// Everything one call computes. Rows and columns are the samples' population
// indices; a value of pair (i, j), i < j, sits at (i, j) of a triangular
// matrix (the same cell as (j, i)).
struct PairwiseTables {
    // n samples; the matrices of the divergence times and of delta
    // mu-square are made only when they are asked for.
    PairwiseTables(int n, bool divergence, bool delta_mu);

    int n;
    // FST, the among-sample variance component, the FST P value (the share
    // of the permutations plus the observed arrangement that reach the
    // observed component) and its standard deviation from the blocks.
    TriMat fst, sigmaA, fstP, fstSD;
    // Mean numbers of pairwise differences: PiX of sample k at (k, k), PiXY
    // of pair (i, j) at (i, j) above the diagonal, the corrected difference
    // PiXY - (PiX + PiY)/2 at (j, i) below it.
    RectMat differences;
    // Shares of the permutations whose PiXY, and corrected difference, reach
    // the observed one.
    TriMat pxyP, correctedP;
    // Mean over loci of the squared difference of mean allele sizes.
    TriMat deltaMu;
    // Divergence of two populations of unequal sizes: tau, 1 where the
    // estimation did not converge, k, theta0, and the shares of the
    // converged permutations that reach each estimate.
    TriMat tau, notConverged, tauP, k, kP, theta0, theta0P;
    // 1 for a pair whose gene copies are too many for a permutation test:
    // its P values are not numbers, and the tables say so.
    TriMat untested;
    // 1 for a pair of samples that have no usable locus at which gene copies
    // of both are typed: every distance between them is over no locus, and
    // the pair's FST, differences and divergence are not numbers (N.A.).
    // An FST outside [-1, 1] is not a number either, its pair measured.
    TriMat unshared;
    // Whether the pairs were tested, with how many permutations each.
    bool tested = false;
    int permutations = 0;
};

// Whether the comparisons compute the FST of each pair: asked for
// (ComputePairwiseFST, or the pairwise differences that come with them), or
// needed by what prints or writes them (PrintFstVals) or by a Mantel test
// (of the run's Mantel data `mantel`, null for none) of a Y derived from
// them. Uncomputed, they would be printed, written and tested as 0.
bool pairwise_fst_needed(const settings& s, const Mantel* mantel);

// Writes the comparisons into the result document (nothing when it is null),
// the batch summary files (_PAIRWISE_DIST_) and the pairwise lists of the
// summary-statistics table, section by section in the order of the document;
// `pops` gives the samples by population index, for their names.
void print_pairwise_comparisons(std::ostream* document, settings& s, const PairwiseTables& t,
                                Population* const* pops);
