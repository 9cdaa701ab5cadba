// Gametes and individuals of the Gibbs sampler of gametic phase (the ZWB
// algorithm). An individual records one phase as the sampler drew it, with the
// number of times that phase was drawn.
#pragma once

#include <cstdint>

// One gamete: an allele code per locus and, for microsatellite data, an
// allele size per locus.
class TGamete {
  public:
    TGamete() = default;
    TGamete(const TGamete& g);
    ~TGamete();
    // Copies TGamete::numLoci allele codes (and sizes, for microsatellite
    // data) into arrays of its own.
    TGamete& operator=(const TGamete& g);

    int* alleles = nullptr;
    int* sizes = nullptr;

    // Number of loci of every gamete of the current sampler.
    static int32_t numLoci;
};

// One diploid individual of the sampler: its phase as two gametes.
class TGenotIndividual {
  public:
    TGenotIndividual() = default;
    TGenotIndividual(const TGenotIndividual& g);
    ~TGenotIndividual() = default;
    // Deep copy of both gametes.
    TGenotIndividual& operator=(const TGenotIndividual& g);

    TGamete first;
    TGamete second;
    // In a list of recorded phases: how often the sampler drew this phase.
    int32_t count = 0;
    // More than one heterozygous site.
    int32_t ambiguous = 1;
};

// Recorded phases sort by decreasing count.
bool sorts_before(const TGenotIndividual& u, const TGenotIndividual& v);
