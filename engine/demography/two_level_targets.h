// The F-statistics that the island models of the scan for loci under
// selection are built with, so that loci whose gene copies are compared by
// their identity in state have on average the F-statistics observed.
//
// The builders solve their migration rates from the mean coalescence times
// of two gene copies: FST = 1 - T0/T1 in the island model, FST = 1 - T0/T2
// and FCT = 1 - T1/T2 in the two-level model (TTree::build_tree_struct_pop).
// A distance that grows with the time that separates two copies measures
// them so; identity in state does not. Two copies separated for a time t
// are alike with probability exp(-x t) when every mutation makes a new
// allele, and exp(-x t) I0(x t) under stepwise mutation, x being the
// per-deme theta (the pair's mutation rate per unit of demeSize
// generations). Where x is large, copies of one deme (or of one group) that
// coalesce there before either leaves are often made different by mutation
// on the way, so that loci of high heterozygosity show lower F-statistics
// than the coalescence times give. The mean over the loci of a scan falls
// below the observed mean (by 5 % for microsatellites of heterozygosity up to
// 1 with 10 groups of demes, by 6 % with 10 demes of one level); the builder
// is therefore given the F-statistics whose rates bring that mean to the
// target.
//
// This header needs nothing above the standard library.
#pragma once

#include <functional>
#include <vector>

// The migration rates per generation of the two-level island model (a
// demes in each of g groups, demes of deme_size haploid copies) whose mean
// coalescence times give fst and fct (see the source). Rates that are no
// rates (an FSC or FCT of 0, one deme per group, one group) are left for
// the caller to refuse.
void two_level_migration_rates(double fst, double fct, double a, double g, double deme_size, double& m_within,
                               double& m_between);

// Whether the builder has rates for fst and fct: both strictly between 0
// and 1 per generation (a rate that is no number fails too).
bool two_level_rates_valid(double fst, double fct, int demes_per_group, int groups);

// Probabilities that two gene copies are alike in state: of one deme, of
// two demes of one group, of two groups. In the island model every deme is
// of the one group: `group` and `apart` are both those of two demes.
struct PairIdentity {
    double deme = 1.0;
    double group = 1.0;
    double apart = 1.0;
};

// The probabilities at a locus of per-deme theta, in the two-level island
// model built with targets fst and fct (demes_per_group a, groups g, demes
// of 1000 copies, as TTree::build_tree_struct_pop builds it); stepwise
// mutation or a new allele at each mutation. All 1 where the targets give
// no rates.
PairIdentity two_level_pair_identity(double fst, double fct, int demes_per_group, int groups,
                                     double deme_theta, bool stepwise);

// The same in the island model of `demes` demes built with target fst (the
// number of demes the builder simulates, TTree::island_demes).
PairIdentity island_pair_identity(double fst, int demes, double deme_theta, bool stepwise);

// The F-statistics of loci of the given per-deme thetas, one locus each,
// measured by identity in state and weighted by their heterozygosity
// between samples, as the scan weighs them: their expected values,
//   FST = sum (Q0 - Q2) / sum (1 - Q2),  FCT = sum (Q1 - Q2) / sum (1 - Q2),
// of Q0, Q1, Q2 the identities within a deme, between demes of a group and
// between groups (in the island model, FST = sum (Q0 - Q1) / sum (1 - Q1)
// and no FCT). The analysis of variance of one locus measures these
// differences of identity whatever its sampling design: with identity as
// the distance, the weight HetWP / (1 - FST) times FST is the locus's
// variance among samples, and the weight its total variance.
struct IdentityFStatistics {
    double fst = 0.0;
    double fct = 0.0;
};
IdentityFStatistics two_level_identity_fstatistics(double fst, double fct, int demes_per_group, int groups,
                                                   const std::vector<double>& deme_thetas, bool stepwise);
IdentityFStatistics island_identity_fstatistics(double fst, int demes, const std::vector<double>& deme_thetas,
                                                bool stepwise);

// The targets to build two-level genealogies with (build_fst, build_fct) so
// that loci of the given per-deme thetas measure on average fst and fct as
// above. False, with build_fst = fst and build_fct = fct, where the model
// has no rates for fst and fct, the thetas leave the identities at 1, or no
// positive rates reach them. `stopped`, where given, is asked before each
// evaluation of the loci's F-statistics (some milliseconds under an
// emulator); once it returns true the builder gives up, as where no rates
// reach the targets.
bool two_level_build_targets(double fst, double fct, int demes_per_group, int groups,
                             const std::vector<double>& deme_thetas, bool stepwise, double& build_fst,
                             double& build_fct, const std::function<bool()>& stopped = {});

// The same for the island model: the FST to build its genealogies with.
bool island_build_target(double fst, int demes, const std::vector<double>& deme_thetas, bool stepwise,
                         double& build_fst, const std::function<bool()>& stopped = {});
