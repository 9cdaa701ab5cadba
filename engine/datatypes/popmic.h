// A microsatellite sample: its data checks, distance methods, molecular
// diversity and its per-sample analysis driver.
#pragma once

#include "../popgen/popgen.h"

class PopulMicrosat : public PopGenetics {
  public:
    PopulMicrosat() = default;
    // The data-type sample of a freshly read sample.
    explicit PopulMicrosat(const Population& read);
};
