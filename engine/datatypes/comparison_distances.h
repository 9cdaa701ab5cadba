// The distance matrix between the haplotypes of a sample that the population
// comparisons (AMOVA, pairwise distances) read: the per-sample drivers'
// section of task bit 2048, which also computes the project's matrix between
// all its haplotypes on a work sample holding one entry per haplotype.
#pragma once

class PopGenetics;
class settings;

// Checks and evaluates the sample, then leaves in its distance matrix the
// conventional-FST distances when ComputeConventionalFST is set (0 between a
// haplotype and itself, 1 between two different ones; allele by allele for
// microsatellite and standard data; a constant matrix for frequency data),
// else the distances of DistanceMethodAMOVA with GammaAValueAMOVA and the
// three weights. Nothing is written but the log's lines. 1 when the sample
// holds the matrix; 0 on a stop, or when the data type has no such distance.
int compute_comparison_distances(PopGenetics& sample, settings& s);

// Whether two haplotypes of a sample carry different, non-missing alleles at
// a locus: different entries of the allele data base, neither of them the
// missing-data character.
bool alleles_differ(const PopGenetics& sample, int a, int b, int locus);
