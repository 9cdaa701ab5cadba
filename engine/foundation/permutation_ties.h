// The one rule by which every permutation test of the engine tells a permuted
// statistic that ties the observed one from one beyond it. A statistic summed
// in an order that the permutation changes comes out of two arrangements that
// are equal in exact arithmetic with different last bits; compared exactly,
// such a tie would count as smaller or larger by the chance of rounding, and
// a P value made largely of ties (a 0/1 matrix, tied distances, identical
// samples) would lose about half of them.
#pragma once

#include <cmath>

// Two values within this distance are equal. The statistics compared are of
// order one or measured in units in which 1e-10 is far below any difference
// two arrangements can make (fixation indices, variance components of the
// distances between haplotypes, correlations), and far above the rounding of
// their sums.
constexpr double tie_tolerance = 1e-10;

// Whether a permuted value ties the observed one.
inline bool ties(double permuted, double observed, double tolerance = tie_tolerance) {
    return std::fabs(permuted - observed) < tolerance;
}
