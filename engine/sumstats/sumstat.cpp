/*
 * Turns keyword lines into a selection of statistics, and the values of each pass into
 * tab-separated names and rows. readDefSSFile resets everything and hands each line to
 * checkForStat, which sets flags through the keyword table and flag_of. For a pass, start_pass
 * must come before its values are stored, and outputHeader or outputStats after; both build their
 * text in write_pass. Finished lines gather in header_text and statistics_text until writeToFile.
 * When both levels are selected, the group pass must precede the population pass, which completes
 * the line they share.
 */
#include "sumstat.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "../foundation/platform.h"
#include "../foundation/spread.h"

TSumStat SumStat;

namespace {
// What a keyword selects.
enum Target {
    // The five SAMPLE_ targets must stay first and SAMPLE_TOTAL last among them: flag_of tests `<=
    // SAMPLE_TOTAL` to decide whether a keyword's index refers to sample_statistics.
    SAMPLE_ALL,
    SAMPLE_ALLSD,
    SAMPLE_MEAN,
    SAMPLE_SD,
    SAMPLE_TOTAL,
    PRIVATE_SITES,
    GLOBAL_FIXATION,
    GLOBAL_FIXATION_SD,
    PAIRWISE_FST_LIST,
    PAIRWISE_PI_LIST,
    PAIRWISE_DMUSQR_LIST,
    LINKAGE_LIST,
    POPULATION_LEVEL,
    GROUP_LEVEL
};

struct Keyword {
    const char* text;
    Target target;
    // Position in sample_statistics for the SAMPLE_ targets and in linkage for LINKAGE_LIST; the
    // other targets ignore it and hold 0.
    int index;
};

// In the order of the selection flags. Each "ALLSD_" keyword comes before
// the "SD_" keyword it contains, which the reading of a line relies on.
constexpr Keyword keywords[] = {
    {"ALL_K", SAMPLE_ALL, TSumStat::STAT_K},
    {"ALLSD_K", SAMPLE_ALLSD, TSumStat::STAT_K},
    {"MEAN_K", SAMPLE_MEAN, TSumStat::STAT_K},
    {"SD_K", SAMPLE_SD, TSumStat::STAT_K},
    {"TOT_K", SAMPLE_TOTAL, TSumStat::STAT_K},
    {"ALL_H", SAMPLE_ALL, TSumStat::STAT_H},
    {"ALLSD_H", SAMPLE_ALLSD, TSumStat::STAT_H},
    {"MEAN_H", SAMPLE_MEAN, TSumStat::STAT_H},
    {"SD_H", SAMPLE_SD, TSumStat::STAT_H},
    {"TOT_H", SAMPLE_TOTAL, TSumStat::STAT_H},
    {"ALL_S", SAMPLE_ALL, TSumStat::STAT_S},
    {"ALLSD_S", SAMPLE_ALLSD, TSumStat::STAT_S},
    {"PRIVATE_S", PRIVATE_SITES, 0},
    {"MEAN_S", SAMPLE_MEAN, TSumStat::STAT_S},
    {"SD_S", SAMPLE_SD, TSumStat::STAT_S},
    {"TOT_S", SAMPLE_TOTAL, TSumStat::STAT_S},
    {"ALL_TAJIMAD", SAMPLE_ALL, TSumStat::STAT_TAJIMAD},
    {"ALLSD_TAJIMAD", SAMPLE_ALLSD, TSumStat::STAT_TAJIMAD},
    {"MEAN_TAJIMAD", SAMPLE_MEAN, TSumStat::STAT_TAJIMAD},
    {"SD_TAJIMAD", SAMPLE_SD, TSumStat::STAT_TAJIMAD},
    {"TOT_TAJIMAD", SAMPLE_TOTAL, TSumStat::STAT_TAJIMAD},
    {"ALL_FUFS", SAMPLE_ALL, TSumStat::STAT_FUFS},
    {"ALLSD_FUFS", SAMPLE_ALLSD, TSumStat::STAT_FUFS},
    {"MEAN_FUFS", SAMPLE_MEAN, TSumStat::STAT_FUFS},
    {"SD_FUFS", SAMPLE_SD, TSumStat::STAT_FUFS},
    {"TOT_FUFS", SAMPLE_TOTAL, TSumStat::STAT_FUFS},
    {"ALL_PI", SAMPLE_ALL, TSumStat::STAT_PI},
    {"MEAN_PI", SAMPLE_MEAN, TSumStat::STAT_PI},
    {"SD_PI", SAMPLE_SD, TSumStat::STAT_PI},
    {"TOT_PI", SAMPLE_TOTAL, TSumStat::STAT_PI},
    {"ALL_GW", SAMPLE_ALL, TSumStat::STAT_GW},
    {"ALLSD_GW", SAMPLE_ALLSD, TSumStat::STAT_GW},
    {"MEAN_GW", SAMPLE_MEAN, TSumStat::STAT_GW},
    {"SD_GW", SAMPLE_SD, TSumStat::STAT_GW},
    {"TOT_GW", SAMPLE_TOTAL, TSumStat::STAT_GW},
    {"ALL_NGW", SAMPLE_ALL, TSumStat::STAT_NGW},
    {"ALLSD_NGW", SAMPLE_ALLSD, TSumStat::STAT_NGW},
    {"MEAN_NGW", SAMPLE_MEAN, TSumStat::STAT_NGW},
    {"SD_NGW", SAMPLE_SD, TSumStat::STAT_NGW},
    {"ALL_RANGE", SAMPLE_ALL, TSumStat::STAT_RANGE},
    {"ALLSD_RANGE", SAMPLE_ALLSD, TSumStat::STAT_RANGE},
    {"MEAN_RANGE", SAMPLE_MEAN, TSumStat::STAT_RANGE},
    {"SD_RANGE", SAMPLE_SD, TSumStat::STAT_RANGE},
    {"TOT_RANGE", SAMPLE_TOTAL, TSumStat::STAT_RANGE},
    {"GLOBAL_FSTAT", GLOBAL_FIXATION, 0},
    {"GLOBALSD_FSTAT", GLOBAL_FIXATION_SD, 0},
    {"PAIRWISE_FST", PAIRWISE_FST_LIST, 0},
    {"PAIRWISE_PI", PAIRWISE_PI_LIST, 0},
    {"PAIRWISE_DMUSQR", PAIRWISE_DMUSQR_LIST, 0},
    {"MEAN_ALL_DPRIME", LINKAGE_LIST, TSumStat::MEAN_ALL_DPRIME},
    {"MEAN_ALL_R2", LINKAGE_LIST, TSumStat::MEAN_ALL_R2},
    {"ALL_ADJ_DPRIME", LINKAGE_LIST, TSumStat::ALL_ADJ_DPRIME},
    {"ALL_ADJ_R2", LINKAGE_LIST, TSumStat::ALL_ADJ_R2},
    {"MEAN_ADJ_DPRIME", LINKAGE_LIST, TSumStat::MEAN_ADJ_DPRIME},
    {"MEAN_ADJ_R2", LINKAGE_LIST, TSumStat::MEAN_ADJ_R2},
    {"FLANK_DPRIME", LINKAGE_LIST, TSumStat::FLANK_DPRIME},
    {"FLANK_R2", LINKAGE_LIST, TSumStat::FLANK_R2},
    {"POP_LEVEL", POPULATION_LEVEL, 0},
    {"GROUP_LEVEL", GROUP_LEVEL, 0},
};
// Taken from the table, so a new keyword needs only its row there, plus a case in flag_of if it
// brings a new target.
constexpr int number_of_keywords = sizeof keywords / sizeof keywords[0];

// The column names of a per-sample statistic (null: no such column) and the
// data types it has columns for.
struct SampleColumnNames {
    const char* all;
    const char* allsd;
    const char* mean;
    const char* sd;
    const char* total;
    // Data types the row applies to: every_type overrides the other two, sequences covers DNA and
    // RFLP, microsatellites covers MICROSAT.
    bool every_type, sequences, microsatellites;
};
// Indexed by the STAT_ constants, so the rows must keep their order. A null name suppresses the
// column even when its flag is set: TOT_TAJIMAD can be selected, yet write_pass writes nothing for
// it.
constexpr SampleColumnNames column_names[TSumStat::number_of_sample_statistics] = {
    {"K_", "Ksd_", "mean_K", "sd_K", "tot_K", true, false, false},
    {"H_", "Hsd_", "mean_H", "sd_H", "tot_H", true, false, false},
    {"S_", "Ssd_", "mean_S", "sd_S", "tot_S", false, true, false},
    {"D_", "Dsd_", "mean_D", "sd_D", nullptr, false, true, false},
    {"FS_", "FSsd_", "mean_FS", "sd_FS", nullptr, false, true, false},
    {"Pi_", nullptr, "mean_Pi", "sd_Pi", nullptr, false, true, false},
    {"GW_", "GWsd_", "mean_GW", "sd_GW", "tot_GW", false, false, true},
    {"NGW_", "NGWsd_", "mean_NGW", "sd_NGW", nullptr, false, false, true},
    {"R_", "Rsd_", "mean_R", "sd_R", "tot_R", false, false, true},
};

// Indexed by the linkage constants of TSumStat. Each is a stem to which list() adds a number from
// 1, giving for instance "mean_R2_1".
constexpr const char* linkage_names[TSumStat::number_of_linkage_statistics] = {
    "mean_D'_", "mean_R2_", "adj_D'_", "adj_R2_", "mean_adj_D'_", "mean_adj_R2_", "flank_D'_", "flank_R2_"};

// Writes a pass's columns: their names for the header, their values for a
// row. Both follow one order and one set of conditions.
class ColumnWriter {
  public:
    // Keeps the prefix pointer and a reference to `out`, not copies, so both must outlive the
    // writer. Text is appended; what `out` already holds from an earlier pass stays in front.
    ColumnWriter(bool names, const char* prefix, std::string& out)
        : names_(names), prefix_(prefix), out_(out) {}

    // A list: one numbered column per value.
    void list(const char* stem, const MY_TArrayAsVector<double>& values) {
        // The column count is the current length of the list, so names and values agree only if
        // the list is not changed between the two calls.
        for (int i = 0; i < values.count; ++i) {
            if (names_)
                name(std::string(stem) + std::to_string(i + 1));
            else
                value(values[i]);
        }
    }
    // A value that was not computed still takes up its column as "NA"; dropping it would shift
    // every later value under the wrong name.
    void single(const char* column, const TSumStat::SelectedValue& v) {
        if (names_)
            name(column);
        else if (v.computed)
            value(v.value);
        else
            out_ += "NA\t";
    }
    void fixation(const char* column, const TSumStat::FixationColumn& f) {
        // Tested before the mode, so an absent index is left out of names and values alike.
        if (!f.present) return;
        if (names_)
            name(column);
        else
            value(f.value);
    }
    // Pair (a, b) for a = 2 ... k and b < a, k the number of samples whose
    // lower triangle holds as many values as the list.
    void pairs(const char* stem, const MY_TArrayAsVector<double>& values) {
        // Values are already stored in pair order, 2_1, 3_1, 3_2, 4_1 and so on, so they go out as
        // a plain list; only the names need the two sample numbers.
        if (!names_) {
            list(stem, values);
            return;
        }
        // Solves k(k - 1)/2 = count for k. The cast applies to the sum before the integer
        // division: 3 values give (1 + 5)/2 = 3 samples, 6 give (1 + 7)/2 = 4. An empty list gives
        // k = 1 and no names. The count must be such a triangular number for names and values to
        // match.
        const int k = static_cast<int>(1 + std::sqrt(8.0 * values.count + 1)) / 2;
        for (int a = 2; a <= k; ++a)
            for (int b = 1; b < a; ++b)
                name(std::string(stem) + std::to_string(a) + "_" + std::to_string(b));
    }

  private:
    void name(const std::string& column) {
        out_ += prefix_;
        out_ += column;
        out_ += '\t';
    }
    // The stream's default notation for doubles: six significant digits. A
    // value the pass could not compute is "NA", as R reads a missing value.
    void value(double x) {
        // Catches infinities as well as NaN, so neither reaches the output as text such as "inf"
        // or "nan".
        if (!std::isfinite(x)) {
            out_ += "NA\t";
            return;
        }
        // Ample for %g, whose longest results, such as -1.23457e-308, take 13 characters.
        char text[32];
        std::snprintf(text, sizeof text, "%g", x);
        out_ += text;
        out_ += '\t';
    }
    bool names_;
    const char* prefix_;
    std::string& out_;
};

// Empties the list but leaves `selected` alone, so the choice of statistics carries over to the
// next pass.
void clear(TSumStat::SelectedValues& v) {
    v.values.count = 0;
}
} // namespace

// Maps row k of the keyword table to the flag it controls, the single place where keywords and
// members are tied together. k is not checked and must lie in 0 ... number_of_keywords - 1.
bool* TSumStat::flag_of(int k) {
    const Keyword& w = keywords[k];
    // Formed only for the SAMPLE_ targets, because a linkage index counts positions in a different
    // array. The cases that dereference it are exactly those targets.
    SampleColumns* columns = w.target <= SAMPLE_TOTAL ? &sample_statistics[w.index] : nullptr;
    switch (w.target) {
    case SAMPLE_ALL:
        return &columns->all.selected;
    case SAMPLE_ALLSD:
        return &columns->allsd.selected;
    case SAMPLE_MEAN:
        return &columns->mean.selected;
    case SAMPLE_SD:
        return &columns->sd.selected;
    case SAMPLE_TOTAL:
        return &columns->total.selected;
    case PRIVATE_SITES:
        return &PRIVATE_S.selected;
    case GLOBAL_FIXATION:
        return &GLOBAL_FSTAT;
    case GLOBAL_FIXATION_SD:
        return &GLOBALSD_FSTAT;
    case PAIRWISE_FST_LIST:
        return &PAIRWISE_FST.selected;
    case PAIRWISE_PI_LIST:
        return &PAIRWISE_PI.selected;
    case PAIRWISE_DMUSQR_LIST:
        return &PAIRWISE_DMUSQR.selected;
    case LINKAGE_LIST:
        return &linkage[w.index].selected;
    case POPULATION_LEVEL:
        return &pop_level;
    case GROUP_LEVEL:
        return &group_level;
    }
    return nullptr;
}

// Needs the exact upper-case keyword, unlike checkForStat, which ignores case and searches within
// a line. Null for an unknown keyword, so the result must be tested before use; otherwise the flag
// can be read or set through it.
bool* TSumStat::selection(const char* keyword) {
    for (int k = 0; k < number_of_keywords; ++k)
        if (std::strcmp(keywords[k].text, keyword) == 0) return flag_of(k);
    return nullptr;
}

// Drops all gathered text as well as the selection, so output still wanted must be written first.
// Stored values are not cleared here; start_pass does that.
void TSumStat::resetComputationFlags() {
    header_text.clear();
    statistics_text.clear();
    // With no remembered names, the next row with any columns is preceded by its own names unless
    // outputHeader runs first.
    header_columns_.clear();
    pending_header_.clear();
    pending_row_columns_.clear();
    pending_row_.clear();
    for (int k = 0; k < number_of_keywords; ++k)
        *flag_of(k) = false;
    for (FixationColumn* f : {&FIS, &FST, &FCT, &FSC, &FIT})
        f->present = false;
    // Until start_pass says otherwise, a pass counts as a population pass and so ends its line.
    group_pass = false;
}

// A file that cannot be opened leaves the loop unentered, and with it every selection off.
void TSumStat::readDefSSFile(my_string const& path) {
    definitions_path = path;
    resetComputationFlags();
    std::ifstream in(path.c_str());
    my_string line;
    while (in && line.read_line(in))
        checkForStat(line);
}

// Adds to the selection and never removes from it. Only the presence of a keyword counts, wherever
// it stands, so one line may select several and any text after a keyword is ignored.
void TSumStat::checkForStat(my_string const& line) {
    std::string text = line.c_str();
    // Cut before the search, so a keyword behind '#' selects nothing.
    const std::size_t comment = text.find('#');
    if (comment != std::string::npos) text.erase(comment);
    // Folds ASCII letters only, independently of the locale; the keywords are all upper case.
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    for (int k = 0; k < number_of_keywords; ++k) {
        const std::size_t at = text.find(keywords[k].text);
        if (at == std::string::npos) continue;
        *flag_of(k) = true;
        // "ALLSD_K" holds "SD_K": remove it so that it does not select that
        // keyword too.
        if (keywords[k].target == SAMPLE_ALLSD) text.erase(at, std::strlen(keywords[k].text));
    }
}

// Clears the results of the previous pass while keeping the selection and the text already
// gathered. Without it, a value this pass does not compute would be reported with the figure of
// the last one.
void TSumStat::start_pass(bool group) {
    group_pass = group;
    for (SampleColumns& c : sample_statistics) {
        clear(c.all);
        clear(c.allsd);
        for (SelectedValue* v : {&c.mean, &c.sd, &c.total}) {
            // Marks the value as missing, so it prints as "NA" rather than as the 0 stored beside
            // it.
            v->computed = false;
            v->value = 0.0;
        }
    }
    clear(PRIVATE_S);
    for (SelectedValues& l : linkage)
        clear(l);
    for (SelectedValues* p : {&PAIRWISE_FST, &PAIRWISE_PI, &PAIRWISE_DMUSQR})
        clear(*p);
    for (FixationColumn* f : {&FIS, &FST, &FCT, &FSC, &FIT})
        *f = FixationColumn();
}

// Whether the current pass completes a line. A population pass does; a group pass does only if
// groups are the sole level selected. With both selected, the group columns wait in the pending
// strings and the population columns are added behind them.
bool TSumStat::ends_line() const {
    return !group_pass || (group_level && !pop_level);
}

// Appends either the names or the values of one pass to `out`, without a newline. Every condition
// that adds or drops a column must hold equally for both modes, or rows no longer line up with
// their names.
void TSumStat::write_pass(TDataType type, bool names, std::string& out) {
    // The prefix keeps the two levels apart on a shared line: "gr_K_1" for a group, "K_1" for a
    // population.
    ColumnWriter w(names, group_pass ? "gr_" : "", out);
    const bool sequences = type == DNA || type == RFLP;
    for (int k = 0; k < number_of_sample_statistics; ++k) {
        const SampleColumnNames& n = column_names[k];
        if (!(n.every_type || (n.sequences && sequences) || (n.microsatellites && type == MICROSAT)))
            continue;
        SampleColumns& c = sample_statistics[k];
        // Done only when values are written: names do not depend on whether the mean or the s.d.
        // has been computed.
        if (k == STAT_NGW && !names) {
            // The row's own mean and s.d. of the modified index over the
            // samples that have one.
            const MY_TArrayAsVector<double>& x = c.all.values;
            // Each finite value gets weight 1, so the total weight is the number of samples that
            // count. For 0.2, 0.4 and a NaN it is 2, and the mean is 0.3.
            const Spread spread = spread_of([&](auto visit) {
                for (int i = 0; i < x.count; ++i)
                    if (std::isfinite(x[i])) visit(x[i], 1.0);
            });
            if (spread.weight >= 1) c.mean.set(spread.mean);
            // Dividing by weight - 1 needs at least two values; for 0.2 and 0.4 it gives
            // sqrt(0.02/1), about 0.141. With fewer, the s.d. is left as the pass had it, which is
            // "NA" if nothing has set it since start_pass.
            if (spread.weight >= 2) c.sd.set(std::sqrt(spread.squares / (spread.weight - 1)));
        }
        if (c.all.selected) w.list(n.all, c.all.values);
        if (n.allsd && c.allsd.selected) w.list(n.allsd, c.allsd.values);
        // Private sites are a list of their own, placed among the S columns ahead of their mean,
        // and for DNA only, not RFLP.
        if (k == STAT_S && type == DNA && PRIVATE_S.selected) w.list("prS_", PRIVATE_S.values);
        if (c.mean.selected) w.single(n.mean, c.mean);
        if (c.sd.selected) w.single(n.sd, c.sd);
        if (n.total && c.total.selected) w.single(n.total, c.total);
    }
    for (int k = 0; k < number_of_linkage_statistics; ++k)
        if (linkage[k].selected) w.list(linkage_names[k], linkage[k].values);
    // These five depend on `present`, not on a selection flag tested here.
    w.fixation("FIS", FIS);
    w.fixation("FST", FST);
    w.fixation("FCT", FCT);
    w.fixation("FSC", FSC);
    w.fixation("FIT", FIT);
    if (PAIRWISE_FST.selected) w.pairs("FST_", PAIRWISE_FST.values);
    if (PAIRWISE_PI.selected) w.pairs("PI_", PAIRWISE_PI.values);
    if (PAIRWISE_DMUSQR.selected) w.pairs("DMUSQ_", PAIRWISE_DMUSQR.values);
}

// Called once for each pass of a line, in the same order as outputStats, so that both assemble the
// same sequence of columns.
void TSumStat::outputHeader(TDataType type) {
    write_pass(type, true, pending_header_);
    if (!ends_line()) return;
    header_text += pending_header_;
    header_text += '\n';
    // Remembered without the newline, since outputStats compares it with names that have none.
    header_columns_ = pending_header_;
    pending_header_.clear();
}

void TSumStat::outputStats(TDataType type) {
    // Names are rebuilt for every row because list lengths and present indices can differ between
    // rows.
    write_pass(type, true, pending_row_columns_);
    write_pass(type, false, pending_row_);
    if (!ends_line()) return;
    // A row whose columns differ from the last names gets a new line of names before it: after a
    // header of K_1 and K_2, a row with K_3 as well brings one. Later rows of that shape follow
    // without another.
    if (pending_row_columns_ != header_columns_) {
        statistics_text += pending_row_columns_;
        statistics_text += '\n';
        header_columns_ = pending_row_columns_;
    }
    statistics_text += pending_row_;
    statistics_text += '\n';
    // Emptied only once the line is complete; after a group pass that does not end it, both
    // strings must survive until the next call.
    pending_row_columns_.clear();
    pending_row_.clear();
}

// 0 writes the rows, 2 the header and 1 both, header first. The file is opened before `what` is
// looked at. The texts are kept, so a second call in append mode adds the same lines again unless
// resetComputationFlags has run.
void TSumStat::writeToFile(int what) {
    output_file out(output_path.c_str(), append ? output_mode::append : output_mode::replace);
    if (!out.is_open()) return;
    if (what == 1 || what == 2) out << header_text;
    if (what == 1 || what == 0) out << statistics_text;
}
