// A microsatellite sample: its data checks, distance methods, molecular
// diversity and its per-sample analysis driver.
#pragma once

#include "../popgen/popgen.h"

class SampleDriver;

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
    // The per-sample analyses the task mask asks for, in their fixed order.
    void test_methods(settings& s) override;
    // The usable and polymorphic loci. 1.
    int evaluate_polymorphism(const settings& s) override;
    // Distances between the haplotypes below the diagonal: by the distance
    // mode, the number of usable loci with different allele sizes or the
    // sum of squared size differences, over the loci typed in both and
    // scaled to the usable loci where either lacks an allele; with
    // `whole_differences` not 0, not scaled (the mismatch distribution's
    // classes). 1, or 0 (no haplotype, an allele that is no number, a stop).
    int compute_distance_matrix(std::ofstream* out, settings* s, int whole_differences) override;
    // pi and the average gene diversity over loci with their s.d.'s.
    int compute_molecular_diversity(settings& s);

    // Gene diversity averaged over loci and its s.d.
    double average_gene_diversity;
    double sd_average_gene_diversity;
    // 0 the number of different alleles, any other value the sum of squared
    // size differences.
    int distance_mode;

  private:
    void molecular_diversity_section(SampleDriver& d);
};
