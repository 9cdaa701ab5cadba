// A microsatellite sample: its data checks, distance methods, molecular
// diversity and its per-sample analysis driver.
#pragma once

#include "../popgen/popgen.h"

class PopulMicrosat : public PopGenetics {
  public:
    PopulMicrosat();
    // The data-type sample of a freshly read sample.
    explicit PopulMicrosat(const Population& read);
    PopulMicrosat(const PopulMicrosat& other);
    PopulMicrosat& operator=(const PopulMicrosat& other);
    // The read data only (the Population part).
    PopulMicrosat& operator=(const Population& read);

    // Sample size and number of haplotypes against the entries; 1 when
    // nothing was reported.
    int check_data() override;

    // Gene diversity averaged over loci and its s.d.
    double average_gene_diversity;
    double sd_average_gene_diversity;
    // 0 the number of different alleles, any other value the sum of squared
    // size differences.
    int distance_mode;
};
