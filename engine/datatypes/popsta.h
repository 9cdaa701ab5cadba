// A sample of standard or frequency data: its data checks, distance methods,
// molecular diversity and its per-sample analysis driver.
#pragma once

#include "../popgen/popgen.h"

class SampleDriver;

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
    // The per-sample analyses the task mask asks for, in their fixed order.
    void test_methods(settings& s) override;
    // The usable and polymorphic loci. 1.
    int evaluate_polymorphism(const settings& s) override;
    // The number of usable loci where two haplotypes carry different
    // alleles, neither missing, below the diagonal; scaled to the usable
    // loci where either lacks an allele (differences x usable loci / loci
    // typed in both), unless `whole_differences` is not 0. 1, or 0 (no
    // haplotype, a stop).
    int compute_distance_matrix(std::ofstream* out, settings* s, int whole_differences) override;
    // pi and the average gene diversity over loci with their s.d.'s.
    int compute_molecular_diversity(settings& s);

    // Written by the molecular diversity before anything reads them: gene
    // diversity averaged over loci, the mean number of pairwise differences,
    // and their s.d.'s.
    double average_gene_diversity = 0.0;
    double sd_average_gene_diversity = 0.0;
    double mean_differences = 0.0;
    double sd_mean_differences = 0.0;

  private:
    bool standard_diversity_section(SampleDriver& d);
    void molecular_diversity_section(SampleDriver& d);
};
