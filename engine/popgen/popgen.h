// Per-sample population-genetics analyses.
#pragma once

#include "../datamodel/alldb.h"

// For now only the process-wide members of the analyses; the class becomes
// the analysis layer of a sample once the sample class Population exists, and
// then derives from it.
class PopGenetics {
  public:
    // Allele counts pooled across the samples of a project for the
    // allele-frequency exports, the site-frequency spectra and the summary
    // statistics; the batch driver and every project run empty it.
    static TAlleleDB globalAllelicDB;
};
