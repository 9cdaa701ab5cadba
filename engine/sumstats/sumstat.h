// The summary-statistics table of a batch.
#pragma once

#include "../project/profile.h"

// The summary-statistics selection and its accumulated output; inactive (every
// flag clear) until a definitions file is read, which only the front end does.
class TSumStat {
  public:
    TSumStat() = default;

    // Appends the header line of the table for the data type (the run asks
    // for it with the first project of a batch), and one row of the selected
    // statistics of the current project and pass. Nothing is selected until
    // the table is built.
    void outputHeader(TDataType) {}
    void outputStats(TDataType) {}

    // A selection file has been read: its level keywords choose the passes.
    bool in_use = false;
    // "POP_LEVEL" and "GROUP_LEVEL" were selected.
    bool pop_level = false;
    bool group_level = false;
    // Set by the run during its group-level pass.
    bool group_pass = false;
};
