// The summary-statistics table of a batch.
#pragma once

// The summary-statistics selection and its accumulated output; inactive (every
// flag and number 0, every text empty) until a definitions file is read.
class TSumStat {
  public:
    TSumStat() = default;
};
