// The sample set of a project: the list of its samples.
#pragma once

#include "../foundation/cstring.h"

class settings;

class Samples {
  public:
    // Set for the pooled sample set of the run's group-level pass, whose
    // samples are the pooled groups; clear for a project's own sample set.
    bool pooled = false;

    // Writes the anchor of a section summarising a computation over the whole
    // set into the result document and a document entry of the given level
    // linking to it into the navigation script. The anchor name is the run's
    // time stamp, "_", "gr_comp_sum_" (pooled set) or "comp_sum_", and tag.
    void print_computation_anchor(int level, settings& s, const my_string& tag, const my_string& title);
};
