// A sample of standard or frequency data: its data checks, distance methods, molecular
// diversity and its per-sample analysis driver.
#pragma once

#include "../popgen/popgen.h"

class PopulStandard : public PopGenetics {
  public:
    PopulStandard() = default;
    // The data-type sample of a freshly read sample.
    explicit PopulStandard(const Population& read);
};
