// Tail probabilities and quantiles of FST among simulated neutral loci of
// about the same heterozygosity, as the scan for loci under selection uses
// them (Beaumont and Nichols' conditional-density approach): an
// Epanechnikov kernel of half-width hetWidth on heterozygosity weights the
// simulated loci near het, a Gaussian kernel of standard deviation
// fstWidth / 2 smooths their FST values, and the conditional density is
// integrated on a grid of n cell midpoints.
#pragma once

#include <functional>

#include "../foundation/containers.h"

// An FST of 1, within the tolerance of the engine's permutation tests: the
// samples are fixed for different alleles, with no variation left within
// them.
bool fixed_difference(double fst);

// Whether the run was stopped: what the estimates below ask as they begin
// and every steps_between_stop_looks terms of their kernel sums, whose number
// grows with the simulated loci (an estimate may take a good part of a
// second at 200,000 of them), so that a Stop never waits for an estimate.
// An empty one is never asked.
using stop_look = std::function<bool()>;

// What an estimate that a stop cut short returns, as the engine's
// statistical routines do.
constexpr double stopped_estimate = -1000.0;

// The P value of an observed FST: the upper tail f above fst, or, when the
// observed value lies in the lowest 5 % (1 - f < 0.05), the lower tail
// from -0.1 (fst - 0.1 below -0.1) normalised by both tails. quantile gets
// f, or 1 minus the normalised lower tail. 0 (quantile 0) when no simulated
// locus lies within hetWidth of het. An observed FST of 1 takes, as P value
// and quantile, the weighted share of the simulated loci of the window whose
// FST is 1 too. stopped_estimate, quantile unchanged, when `stopped` answers
// true.
double calcFSTpvalue4(double& fst, MY_TArrayAsVector<double> const& hets,
                      MY_TArrayAsVector<double> const& fsts, double const& fstWidth, double const& het,
                      double const& hetWidth, int const& n, double& quantile, stop_look const& stopped = {});

// The sum of the kernel weights of the simulated loci within hetWidth of
// het, as the estimates above weigh them: 0 when no simulated locus lies
// near enough to weigh in, and the estimates have nothing to go on (their
// 0 then says nothing of the observed FST).
double heterozygosity_window_weight(MY_TArrayAsVector<double> const& hets, double het, double hetWidth);

// Appends to results, per entry of levels (increasing), the first midpoint
// of the grid of n cells over [-0.1, 1.0] at which the cumulative
// conditional density passes the level, one level per grid point at most;
// 2 ("not available") for a level that gets none. False, nothing appended,
// when `stopped` answers true.
bool calcCILimits(MY_TArrayAsVector<double> const& hets, MY_TArrayAsVector<double> const& fsts,
                  double const& fstWidth, double const& het, double const& hetWidth, int const& n,
                  MY_TArrayAsVector<double>& levels, MY_TArrayAsVector<double>& results,
                  stop_look const& stopped = {});
