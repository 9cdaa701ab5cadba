// An RFLP sample: its data checks, the comparison of its haplotypes (strings
// of restriction sites), distance methods, molecular diversity and its
// per-sample analysis driver.
#pragma once

#include <iosfwd>

#include "../popgen/popgen.h"

class settings;
class SampleDriver;
struct NeutralityMarks;

class PopulRFLP : public PopGenetics {
  public:
    PopulRFLP();
    // The data-type sample of a freshly read sample.
    explicit PopulRFLP(const Population& read);
    PopulRFLP(const PopulRFLP& other);
    ~PopulRFLP() override;
    PopulRFLP& operator=(const PopulRFLP& other);
    // The read data only (the Population part).
    PopulRFLP& operator=(const Population& read);

    // Sample size and number of haplotypes against the entries, equal
    // haplotype lengths; 1 when nothing was reported.
    int check_data() override;
    // At each site the first entry's character unless it is missing, then the
    // first later entry's that is not; built once per sample.
    virtual int build_arbitrary_haplotype();

    // The comparison of the haplotypes against the reference (genotypes of
    // unknown phase: their polymorphic loci); 0 when no reference can be
    // built.
    int evaluate_polymorphism(const settings& s) override;
    // Usable, polymorphic, substitution and indel sites against the
    // reference haplotype; 0 without a reference.
    int compare_RFLP_haplotypes();
    // The distances of two haplotype texts over the usable sites, into the
    // last-pair members: the number of differing sites (binomial variance)
    // and their proportion. 0 when no site is usable.
    int diff_no_weight(const char* a, const char* b);
    int p_diff(const char* a, const char* b);
    // The matrix of the stored distance method (lower triangle) with the
    // s.d.'s (upper triangle); a difference scale asks for numbers of
    // differing sites whatever the method. Listed into out when given.
    int compute_distance_matrix(std::ofstream* out, settings* s, int difference_scale) override;
    // The mean number of pairwise differences and the gene diversity per
    // site with their s.d.'s, from the matrix (made when there is none).
    int compute_molecular_diversity(settings& s);

    // The per-sample analyses the task mask asks for, in their fixed order.
    void test_methods(settings& s) override;

    // The sudden and the spatial expansion fits of the mismatch
    // distribution with their batch fields (the DNA sample's own code); the
    // fit's failure flag.
    int est_demog_mis(settings* s, std::ostream& result);
    int est_spatial_mis(settings* s, std::ostream& result);

    // The state of a freshly constructed sample.
    void initialize_RFLP();

    // The distance of a pair of haplotypes, by method.
    using DistanceRoutine = int (PopulRFLP::*)(const char*, const char*);

    // Gene diversity per site and its s.d.
    double site_diversity;
    double sd_site_diversity;
    double deletion_weight;
    int number_of_sites;
    int number_indel_sites;
    int number_substitution_sites;
    // Per site: 1 where some haplotype differs from the reference by a
    // substitution; by an indel. Owned, one entry per site.
    int* substitution_flags;
    int* indel_flags;
    // Differences and compared sites of the last pair, its distance and
    // variance.
    int last_differences;
    int last_compared_sites;
    double last_distance;
    double last_variance;
    // 0 RFLP_DIFF, 1 RFLP_P_DIST.
    int distance_method;
    DistanceRoutine distance_routine;

  private:
    void molecular_diversity_section(SampleDriver& d);
    // Tajima's and Fu's tests with their coalescent null distributions;
    // false when the user stopped.
    bool tajima_section(SampleDriver& d);
    bool fu_section(SampleDriver& d, AlleleClasses& classes, NeutralityMarks& marks);
    void release_site_flags();
    void drop_distance_matrix();
    // Differences and compared sites of two texts over the usable sites; a
    // text shorter than the reference reads as missing beyond its end.
    void count_differences(const char* a, const char* b);
    int pair_distance(const char* a, const char* b, bool proportion);
    // Entries of the substitution and indel flag arrays.
    int site_count = 0;
    // Set while the genetic-structure pass's distances are computed: only
    // the usable sites present in both haplotypes are compared.
    bool compare_present_sites = false;
};
