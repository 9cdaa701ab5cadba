// The summary-statistics table of a batch.
#pragma once

#include <string>

#include "../foundation/containers.h"
#include "../foundation/cstring.h"
#include "../project/profile.h"

// The summary-statistics selection and its accumulated output: one header
// line naming the selected columns and one row per project and analysis
// pass, written to ssOutput.txt. Inactive (every flag clear) until a
// definitions file is read, which only the front end does.
class TSumStat {
  public:
    TSumStat() = default;
    TSumStat(const TSumStat&) = delete;
    TSumStat& operator=(const TSumStat&) = delete;

    // Stores the path, clears the selection as resetComputationFlags does and
    // applies every line of the file (an unreadable file selects nothing).
    void readDefSSFile(my_string const& path);
    // Applies one definitions line: everything from "#" on is ignored, the
    // rest is upper-cased and searched for every keyword as a substring.
    void checkForStat(my_string const& line);
    // Appends the names of the columns selected for the data type to the
    // header text; the run asks for it with the first project of a batch.
    void outputHeader(TDataType type);
    // Appends the current pass's values in the same order. A row whose
    // columns differ from the header line above it (another number of
    // samples, another data type) gets a header line of its own first.
    void outputStats(TDataType type);
    // 1: header and rows, 2: header, 0: rows, other values: nothing; the
    // file is opened (appending with `append`) in every case.
    void writeToFile(int what);
    // Empties both texts and clears every selection flag, the presence
    // switches, the level flags and the group-pass flag.
    void resetComputationFlags();
    // A pass starts: every value of the previous pass (or project) is
    // forgotten, so that a statistic the pass does not compute cannot carry
    // an earlier value into its row.
    void start_pass(bool group);
    // The selection flag of a definitions keyword ("ALL_K", "POP_LEVEL", ...);
    // nullptr for a word that is none of them.
    bool* selection(const char* keyword);

    my_string output_path;
    my_string definitions_path;
    // The accumulated header line(s) and rows, without a length limit.
    std::string header_text;
    std::string statistics_text;
    // writeToFile appends to the output file instead of replacing it.
    bool append = false;
    // The table is active for this run; its level keywords then choose the
    // passes.
    bool in_use = false;
    // "POP_LEVEL" and "GROUP_LEVEL" were selected.
    bool pop_level = false;
    bool group_level = false;
    // Set by the run during its group-level pass.
    bool group_pass = false;

    // A statistic of the table that is a list of values: whether it is
    // selected, and its values for the current project and pass. A value
    // the pass could not compute is a NaN, written "NA".
    struct SelectedValues {
        bool selected = false;
        MY_TArrayAsVector<double> values;
    };
    // A statistic of the table that is one value: whether it is selected,
    // and whether the pass computed it ("NA" in the row otherwise).
    struct SelectedValue {
        bool selected = false;
        bool computed = false;
        double value = 0.0;
        void set(double v) {
            value = v;
            computed = true;
        }
    };

    // The per-sample statistics, filled by the cross-sample summary: one
    // value per sample in sample order (all), the per-sample s.d. over loci
    // (allsd), and the mean and s.d. over samples and the total.
    enum SampleStatistic {
        STAT_K,       // number of alleles (or haplotypes)
        STAT_H,       // expected heterozygosity
        STAT_S,       // polymorphic sites
        STAT_TAJIMAD, // Tajima's D
        STAT_FUFS,    // Fu's Fs
        STAT_PI,      // mean number of pairwise differences
        STAT_GW,      // Garza-Williamson index
        STAT_NGW,     // modified Garza-Williamson index
        STAT_RANGE,   // allelic size range
        number_of_sample_statistics
    };
    struct SampleColumns {
        SelectedValues all, allsd;
        SelectedValue mean, sd, total;
    };
    SampleColumns sample_statistics[number_of_sample_statistics];
    // "PRIVATE_S": private polymorphic sites per sample (DNA).
    SelectedValues PRIVATE_S;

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
    // "GLOBAL_FSTAT" and "GLOBALSD_FSTAT" were selected.
    bool GLOBAL_FSTAT = false;
    bool GLOBALSD_FSTAT = false;
    FixationColumn FIS, FST, FCT, FSC, FIT;

    // The pairwise values of the table, by their selection keywords: the FST
    // of every pair of samples, their mean number of pairwise differences
    // PiXY and their delta mu-square, pair (r, c) for every row r and c < r.
    // The pairwise comparisons empty each list when its section starts and
    // append to it.
    SelectedValues PAIRWISE_FST, PAIRWISE_PI, PAIRWISE_DMUSQR;

  private:
    // Writes the pass's columns as names (header) or values (row).
    void write_pass(TDataType type, bool names, std::string& out);
    // The pass ends its line (the group pass does not when the population
    // pass will follow on the same line).
    bool ends_line() const;
    // The selection flags of every keyword, in the order of the keyword table.
    bool* flag_of(int keyword);

    // The columns of the header line in force, and those of the line being
    // built (header or row) by a group pass that the population pass ends.
    std::string header_columns_;
    std::string pending_header_;
    std::string pending_row_columns_;
    std::string pending_row_;
};

// The summary-statistics table of the process, built before the program's
// entry.
extern TSumStat SumStat;
