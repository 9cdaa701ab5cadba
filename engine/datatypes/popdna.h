// A DNA sample: its data checks, distance methods, molecular
// diversity and its per-sample analysis driver.
#pragma once

#include "../popgen/popgen.h"

class PopulDNA : public PopGenetics {
  public:
    PopulDNA() = default;
    // The data-type sample of a freshly read sample.
    explicit PopulDNA(const Population& read);
    // A haplotype made for the sample when its data give none (simulations).
    virtual int build_arbitrary_haplotype() { return 1; }
};
