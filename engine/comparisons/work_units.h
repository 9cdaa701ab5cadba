// The work units of the population comparison tests in the progress total of
// a run (settings::global_work_to_do), each 0 when its test does not run. The
// run's estimate sums them with the terms of the other analyses.
#pragma once

class settings;

// The Markov chain of the exact test of differentiation between `samples`
// samples, over every pair and over all samples at once.
double differentiation_test_work_units(const settings& s, double samples);
// The coalescent simulations of the scan for loci under selection, and its
// pass over the `loci` loci of the allele data base.
double selection_scan_work_units(const settings& s, double loci);
