// Per-sample population-genetics analyses: the layer of a sample between the
// sample object and the four data-type samples.
#pragma once

#include "../datamodel/alldb.h"
#include "../datamodel/popbase.h"
// The sample holds its coalescent tree by value; genealgy.h needs nothing
// above the foundation, so no higher subsystem comes in with it.
#include "../demography/genealgy.h"

class PopGenetics : public Population {
  public:
    PopGenetics() = default;
    // Empties the simulator's per-site hit counters when the sample's tree
    // has tips, so that the next sample's simulations size them afresh.
    ~PopGenetics() override;

    void clean_bnum() override {}
    // Checks the sample's data for its data type; 1 when usable.
    virtual int check_data() { return 1; }
    // The distance matrix between the sample's haplotypes; 1 when computed.
    virtual int compute_distance_matrix() { return 1; }
    // Polymorphic loci and sites of the sample.
    virtual int evaluate_polymorphism() { return 1; }

    // The genealogies simulated for the sample's null distributions.
    TTree tree;

    // Allele counts pooled across the samples of a project for the
    // allele-frequency exports, the site-frequency spectra and the summary
    // statistics; the batch driver and every project run empty it.
    static TAlleleDB globalAllelicDB;
};
