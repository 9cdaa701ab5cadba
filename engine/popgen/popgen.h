// Per-sample population-genetics analyses: the layer of a sample between the
// sample object and the four data-type samples.
#pragma once

#include <iosfwd>

#include "../datamodel/alldb.h"
#include "../datamodel/hapdef.h"
#include "../datamodel/popbase.h"
#include "../foundation/containers.h"
#include "../foundation/recmat.h"
// The sample holds its coalescent tree by value; genealgy.h needs nothing
// above the foundation, so no higher subsystem comes in with it.
#include "../demography/genealgy.h"

class settings;

class PopGenetics : public Population {
  public:
    PopGenetics();
    PopGenetics(const PopGenetics&) = delete;
    // Releases the per-locus arrays and the distance matrix; empties the
    // simulator's per-site hit counters when the sample's tree has tips, so
    // that the next sample's simulations size them afresh.
    ~PopGenetics() override;

    // The Population part as read, then the results; the per-locus arrays and
    // the distance matrix are duplicated.
    PopGenetics& operator=(const PopGenetics& P);

    // Every result at its "not computed" default; the owned pointers are set
    // to none without being released (for a freshly built sample).
    void initialize();

    void clean_bnum() override {}
    // Checks the sample's data for its data type; 1 when usable.
    virtual int check_data() { return 0; }
    // The distance matrix between the sample's haplotypes into
    // distance_matrix; 1 when complete.
    virtual int compute_distance_matrix(std::ofstream*, settings*, int) { return 0; }
    // Polymorphic loci and sites of the sample.
    virtual int evaluate_polymorphism(const settings&) { return 0; }

    // Per-locus check of a genotypic sample: a locus is polymorphic when two
    // different non-missing alleles occur among the gene copies of its
    // individuals. Sets the polymorphic flags (locus_markers) and counts them.
    int compare_phenotypes();

    // Polymorphic loci (or sites) among the usable ones.
    int number_polymorphic_loci;
    // The reference haplotype of DNA and RFLP samples: one character per site,
    // built once per sample object by build_arbitrary_haplotype.
    HaploDef arbitrary_haplotype;
    // Per locus (per site for DNA and RFLP): gene copies with missing data
    // over the sample size. Owned; one entry per locus, or none.
    double* missing_fractions;
    // AllowedLevelOfMissingData as the last polymorphism evaluation copied it
    // (a fraction).
    double allowed_missing_level;
    // Per locus: 1 when the locus enters distances and counts. Owned.
    int* usable_loci;
    int number_usable_loci;
    int number_of_loci;
    // Largest entry of the distance matrix, truncated; sizes the mismatch
    // arrays.
    int largest_distance;
    // Haplotypes x haplotypes: distances below the diagonal, their standard
    // deviations above it. Owned; none until a distance matrix is computed.
    RectMat* distance_matrix;
    // The genealogies simulated for the sample's null distributions.
    TTree tree;
    // Mean number of pairwise differences between gene copies and its s.d.
    double mean_pairwise_differences;
    double sd_mean_pairwise_differences;

    // Allele counts pooled across the samples of a project for the
    // allele-frequency exports, the site-frequency spectra and the summary
    // statistics; the batch driver and every project run empty it.
    static TAlleleDB globalAllelicDB;
    // One byte per site, 1 where some sample of the current per-sample pass
    // has a substitution; the run empties it before each pass.
    static MY_TArrayAsVector<char> globalSubstPolymSites;

  protected:
    // Releases the per-locus arrays and the distance matrix (set to none).
    void release_owned();
};
