// The summary-statistics table of a batch.
#pragma once

#include "../foundation/containers.h"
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

    // The linkage values of the table, by their selection keywords: the mean
    // |D'| and r2 over all pairs of loci, the values of every pair of
    // adjacent loci and their means, and the values of the flank pair (the
    // first and the last polymorphic locus). The linkage analysis empties the
    // lists when a sample's test starts and appends to them.
    enum LinkageStatistic {
        MEAN_ALL_DPRIME,
        MEAN_ALL_R2,
        ALL_ADJ_DPRIME,
        ALL_ADJ_R2,
        MEAN_ADJ_DPRIME,
        MEAN_ADJ_R2,
        FLANK_DPRIME,
        FLANK_R2,
        number_of_linkage_statistics
    };
    // A statistic of the table that is a list of values: whether it is
    // selected, and its values for the current project and pass.
    struct SelectedValues {
        bool selected = false;
        MY_TArrayAsVector<double> values;
    };
    using LinkageSelection = SelectedValues;
    LinkageSelection linkage[number_of_linkage_statistics];

    // One global fixation index of the table: written by the AMOVA designs,
    // present once a design has set it.
    struct FixationColumn {
        double value = 0.0;
        bool present = false;
        void set(double v) {
            value = v;
            present = true;
        }
    };
    // "GLOBAL_FSTAT" was selected.
    bool GLOBAL_FSTAT = false;
    FixationColumn FIS, FST, FCT, FSC, FIT;

    // The pairwise values of the table, by their selection keywords: the FST
    // of every pair of samples, their mean number of pairwise differences
    // PiXY and their delta mu-square, pair (r, c) for every row r and c < r.
    // The pairwise comparisons empty each list when its section starts and
    // append to it.
    SelectedValues PAIRWISE_FST, PAIRWISE_PI, PAIRWISE_DMUSQR;

    // The per-sample statistics of the table, by their selection keywords:
    // one value per sample in sample order, refilled by the summary tables
    // across samples at every pass they write, whatever the selection.
    SelectedValues ALL_K, ALLSD_K, ALL_H, ALLSD_H, ALL_S, ALLSD_S, PRIVATE_S, ALL_TAJIMAD, ALLSD_TAJIMAD,
        ALL_FUFS, ALLSD_FUFS, ALL_PI, ALL_GW, ALLSD_GW, ALL_NGW, ALLSD_NGW, ALL_RANGE, ALLSD_RANGE;
    // A statistic of the table that is one value of the pass: a mean or an
    // s.d. over the samples, or a total of the pooled samples.
    struct SelectedValue {
        bool selected = false;
        double value = 0.0;
    };
    SelectedValue MEAN_K, SD_K, TOT_K, MEAN_H, SD_H, TOT_H, MEAN_S, SD_S, TOT_S, MEAN_TAJIMAD, SD_TAJIMAD,
        MEAN_FUFS, SD_FUFS, MEAN_PI, SD_PI, MEAN_GW, SD_GW, TOT_GW, MEAN_NGW, SD_NGW, MEAN_RANGE, SD_RANGE,
        TOT_RANGE;
};

// The summary-statistics table of the process, built before the program's
// entry.
extern TSumStat SumStat;
