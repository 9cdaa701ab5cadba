// An RFLP sample: its data checks, distance methods, molecular
// diversity and its per-sample analysis driver.
#pragma once

#include "../popgen/popgen.h"

class PopulRFLP : public PopGenetics {
  public:
    PopulRFLP() = default;
    // The data-type sample of a freshly read sample.
    explicit PopulRFLP(const Population& read);
    // A haplotype made for the sample when its data give none (simulations).
    virtual int build_arbitrary_haplotype() { return 1; }
};
