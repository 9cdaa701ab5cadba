// The work units of AMOVA and of the pairwise population distances in the
// progress total of a run (settings::global_work_to_do), each 0 when its
// analysis does not run. The run's estimate sums them with the terms of the
// other analyses.
#pragma once

class settings;

// The permutations of AMOVA over all loci and locus by locus, of the
// structure's `loci` loci.
double amova_work_units(const settings& s, double loci);
// The permutations of the pairwise distances between `samples` samples.
double pairwise_distances_work_units(const settings& s, double samples);
// The share of one sample in the permutations of the pairwise distances.
double pairwise_distances_sample_work_units(const settings& s);
