// The work units of the population comparison tests in the progress total of
// a run (settings::global_work_to_do), each 0 when its test does not run. The
// run's estimate sums them with the terms of the other analyses.
#pragma once

class settings;

// The Markov chain of the exact test of differentiation between `samples`
// samples, over every pair and over all samples at once.
double differentiation_test_work_units(const settings& s, double samples);
// The coalescent simulations of the scan for loci under selection, its
// pilot included, and its pass over the `loci` loci of the allele data base.
// A scan that reads its simulated loci from a file (UseSimFileForFDist2 with
// a file named) plans no simulations: its progress moves with the loci, and
// it adds the simulations' units when the file gives no locus.
double selection_scan_work_units(const settings& s, double loci);
// The simulations alone, pilots included.
double selection_scan_simulation_work_units(const settings& s);
// The simulated loci of the pilots that fit the scan's null model to loci
// compared by a distance other than the identity of their alleles
// (microsatellites by their squared size differences, DistanceMethodAMOVA
// not 0), round 0 or 1; 0 without pilots. The first comes near, with a
// quarter as many loci as the simulations (at least 1000); the second, as
// many as the simulations (at least 2000, so that with few simulations too
// it measures the excess of the weighted mean FST to about 2 % of the mean),
// fixes the model the null is simulated with.
int selection_scan_pilot_loci(const settings& s, int round);
