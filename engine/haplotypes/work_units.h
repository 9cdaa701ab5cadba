// The work units of the haplotype analyses of a sample in the progress total
// of a run (settings::global_work_to_do): one function per analysis, each 0
// when its analysis does not run. The run's estimate sums them with the terms
// of the other analyses. `loci` counts the loci of the sample, `unphased`
// tells genotypic data of unknown gametic phase.
#pragma once

#include <cstdint>

class settings;

// EM estimation of haplotype frequencies of an unphased sample: the runs from
// every initial condition (whole haplotypes or by the zipper), the bootstrap
// replicates of the standard deviations and the two-locus haplotypes.
double em_work_units(const settings& s, int64_t loci, bool unphased);
// Gibbs sampling of the gametic phase of an unphased sample: burn-in and samples.
double gibbs_work_units(const settings& s, bool unphased);
// Pairwise linkage-disequilibrium tests: the likelihood-ratio test of an
// unphased sample, the exact test of a phased one.
double linkage_test_work_units(const settings& s, int64_t loci, bool unphased);
// The Hardy-Weinberg exact test, locus by locus, of the haplotypes, or both.
double hardy_weinberg_work_units(const settings& s, int64_t loci, bool unphased);

// The steps that a chain or a permutation test asked for `steps` runs when
// it cuts them into floor(sqrt(steps)) classes of steps / classes + 1 steps
// each, as the Hardy-Weinberg and linkage tests do (none below one step).
int64_t steps_in_classes(int64_t steps);
