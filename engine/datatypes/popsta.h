// A sample of standard or frequency data: its data checks, distance methods,
// molecular diversity and its per-sample analysis driver.
#pragma once

#include "../popgen/popgen.h"

class PopulStandard : public PopGenetics {
  public:
    PopulStandard() = default;
    // The data-type sample of a freshly read sample.
    explicit PopulStandard(const Population& read);
    PopulStandard(const PopulStandard& other);
    PopulStandard& operator=(const PopulStandard& other);
    // The read data only (the Population part).
    PopulStandard& operator=(const Population& read);

    // Sample size and number of haplotypes against the entries; 1 when
    // nothing was reported.
    int check_data() override;

    // Written by the molecular diversity before anything reads them: gene
    // diversity averaged over loci, the mean number of pairwise differences,
    // and their s.d.'s.
    double average_gene_diversity = 0.0;
    double sd_average_gene_diversity = 0.0;
    double mean_differences = 0.0;
    double sd_mean_differences = 0.0;
};
