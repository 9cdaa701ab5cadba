// The tables of a locus-by-locus AMOVA. The layout of every row comes from
// the design of the first record: the records of one table come from one
// design.
#include "amova_table.h"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <memory>
#include <new>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "../foundation/public.h"
#include "../project/sample.h"
#include "../settings/settings.h"
#include "../settings/settings_reporter.h"
#include "../sumstats/sumstat.h"
#include "amova_tests.h"

namespace {

// What a column shows, which fixes its width: sums of squares, components
// and percentages in the table's column width, degrees of freedom in 7,
// indices and P values in 10.
enum class Kind { ssd, df, component, percent, index, p_value };

// One column of the main table. `value` is a plain function pointer, so the lambdas that fill it
// cannot capture anything; each reads what it needs from the record it is given.
struct Column {
    const char* title;
    Kind kind;
    double (*value)(const amova_results&);
};

// `count` is written by hand and must equal four columns per source plus two per index: three
// sources and three indices give 4 * 3 + 2 * 3 = 18, and four of each give the full 24. Entries
// past `count` have null titles and functions, so a count too high makes the printing loops use a
// null pointer.
struct Layout {
    const char* titles[4];
    int sources;
    Column columns[24];
    int count;
};

// `expression` is compiled inside the lambda and has to call the record `r`, as SOURCE and INDEX
// do.
#define COLUMN(title, kind, expression) \
    Column { title, Kind::kind, [](const amova_results& r) -> double { return expression; } }
// The share divides by the record's VTotal without a check. It relies on print_table passing over
// records whose total is not above 1e-17.
#define SOURCE(S, D, V, name)                                                                          \
    COLUMN("SSD", ssd, r.S), COLUMN("d.f.", df, r.D), COLUMN(name, component, r.V),                   \
        COLUMN("% variation", percent, 100 * r.V / r.VTotal)
// The member's own name becomes the column title, so renaming a member of the record would also
// change the printed header.
#define INDEX(I, P) COLUMN(#I, index, r.I), COLUMN("P-value", p_value, r.P)

// Two populations sources and FST (types 1, 7, 8; the titles differ).
#define POPULATIONS_LAYOUT(among, within)                                                                  \
    Layout {                                                                                               \
        {among, within, nullptr, nullptr}, 2,                                                              \
            {SOURCE(SSDAP, dfA, Va, "Va"), SOURCE(SSDWP, dfB, Vb, "Vb"), INDEX(FST, pFST)}, 10             \
    }

// This layout and the next differ in the capital letter of "populations" in their titles; the
// columns are the same.
const Layout populations_lower = POPULATIONS_LAYOUT("Among populations:", "Within populations:");
const Layout populations_upper = POPULATIONS_LAYOUT("Among Populations:", "Within Populations:");
// The letters of the degrees of freedom and of the components follow the position of a source in
// its design, not its meaning. SSDAP goes with dfA and Va here, but with dfB and Vb once groups
// come first.
const Layout one_group_individuals = {
    {"Among populations:", "Among Individuals:", "Within Individuals:", nullptr},
    3,
    {SOURCE(SSDAP, dfA, Va, "Va"), SOURCE(SSDWP, dfB, Vb, "Vb"), SOURCE(SSDWI, dfC, Vc, "Vc"), INDEX(FIS, pFIS),
     INDEX(FST, pFST), INDEX(FIT, pFIT)},
    18};
const Layout groups = {{"Among Groups:", "Among Population:", "Within Populations:", nullptr},
                       3,
                       {SOURCE(SSDAG, dfA, Va, "Va"), SOURCE(SSDAP, dfB, Vb, "Vb"), SOURCE(SSDWP, dfC, Vc, "Vc"),
                        INDEX(FSC, pFSC), INDEX(FST, pFST), INDEX(FCT, pFCT)},
                       18};
const Layout groups_individuals = {
    {"Among Groups:", "Among Population:", "Within Populations:", "Within Individuals:"},
    4,
    {SOURCE(SSDAG, dfA, Va, "Va"), SOURCE(SSDAP, dfB, Vb, "Vb"), SOURCE(SSDWP, dfC, Vc, "Vc"),
     SOURCE(SSDWI, dfD, Vd, "Vd"), INDEX(FIS, pFIS), INDEX(FSC, pFSC), INDEX(FCT, pFCT), INDEX(FIT, pFIT)},
    24};
// With a single population the first source is the one among individuals, so SSDWP goes with dfA
// and Va, and SSDWI with dfB and Vb.
const Layout one_population = {{"Among Individuals:", "Within Individuals:", nullptr, nullptr},
                               2,
                               {SOURCE(SSDWP, dfA, Va, "Va"), SOURCE(SSDWI, dfB, Vb, "Vb"), INDEX(FIS, pFIS)},
                               10};

#undef POPULATIONS_LAYOUT
#undef INDEX
#undef SOURCE
#undef COLUMN

// The layout of a results type; null for a type no design stores.
const Layout* layout_of(int results_type) {
    // Types that share a case print the same columns. average_layout_of groups the types
    // differently, so a new type needs a decision in both functions.
    switch (results_type) {
    case 1:
        return &populations_lower;
    case 7:
    case 8:
        return &populations_upper;
    case 2:
        return &one_group_individuals;
    case 3:
    case 5:
    case 9:
        return &groups;
    case 4:
        return &groups_individuals;
    case 6:
        return &one_population;
    default:
        return nullptr;
    }
}

// The header and the rows both take their widths from here, which keeps each title over its
// column. Sums of squares, components and percentages fall to the default, the caller's `w`.
int width_of(Kind kind, int w) {
    switch (kind) {
    case Kind::df:
        return 7;
    case Kind::index:
    case Kind::p_value:
        return 10;
    default:
        return w;
    }
}

} // namespace

// Takes the layout from the first record, then writes a line of source titles and a line of column
// titles. The second line uses the same column loop and widths as print_table, so the two must
// change together.
void AMOVA_table::print_table_header(std::ostream& out) {
    if (locusResults.count == 0) return;
    const int w = columnWidth;
    out.setf(std::ios::right, std::ios::adjustfield);
    const Layout* layout = layout_of(locusResults.table[0]->resultsType);
    // The header reports an unknown type once, whereas print_table reports it again for each
    // record it would have shown.
    if (!layout) {
        out << "Invalid AMOVA case\n";
        return;
    }
    for (int t = 0; t < layout->sources; ++t)
        out << std::setw(t == 0 ? w + 10 : 3 * w + 10) << layout->titles[t];
    out << std::setw(2 * w + 20) << "Fixation indices:"
        << "\n";
    out << std::setw(7) << "Locus";
    for (int c = 0; c < layout->count; ++c)
        out << std::setw(width_of(layout->columns[c].kind, w)) << layout->columns[c].title;
    out << "\n";
}

// Walks the columns of the layout for each record and lets each column's function fetch its
// number. The stream keeps the fixed notation and the precision of 5 afterwards.
void AMOVA_table::print_table(std::ostream& out) {
    if (locusResults.count == 0) return;
    const int w = columnWidth;
    const Layout* layout = layout_of(locusResults.table[0]->resultsType);
    for (int i = 0; i < locusResults.count; ++i) {
        const amova_results& r = *locusResults.table[i];
        // Written as a negated comparison so that a total that is not a number is left out too,
        // along with zero, negative and tiny totals.
        if (!(r.VTotal > 1e-17)) continue;
        if (!layout) {
            out << "Invalid AMOVA case\n";
            continue;
        }
        out.setf(std::ios::fixed | std::ios::right | std::ios::showpoint);
        out.precision(5);
        // locusIndex counts from 0 and the table from 1. Loci left out above keep their number, so
        // the printed numbers can have gaps.
        out << std::setw(7) << r.locusIndex + 1;
        for (int c = 0; c < layout->count; ++c) {
            const Column& column = layout->columns[c];
            out << std::setw(width_of(column.kind, w));
            // The column functions return double for all kinds. The cast makes degrees of freedom
            // print as 4 rather than 4.00000.
            if (column.kind == Kind::df)
                out << static_cast<int>(column.value(r));
            else
                out << column.value(r);
        }
        out << "\n";
    }
}

namespace {

// A row of population-specific values of one locus: its number, its index
// over all populations, and each population's value, absolute or relative to
// that index; an unavailable value, or a relative one to an index of 0,
// reads "N.A." when `marks` says so and is left out otherwise.
void print_population_row(std::ostream& out, const amova_results& r, double index,
                          const MY_TArrayAsVector<double>& values, int n, int width, bool relative, bool marks) {
    out.setf(std::ios::right, std::ios::adjustfield);
    out << std::setw(7) << r.locusIndex + 1;
    // Precision stays set on the stream. A relative row leaves it at 3, so it is put back to 5
    // before the index of the next locus.
    out.precision(5);
    out << std::setw(14) << index;
    for (int p = 0; p < n; ++p) {
        // A record may hold fewer values than the table has populations. The missing ones take the
        // unavailable mark instead of being read past the end of the list.
        const double v = p < values.count ? values.block[p] : not_available;
        if (marks && v <= not_available) {
            out << std::setw(width) << "N.A.";
        } else if (!relative) {
            out.precision(5);
            out << std::setw(width) << v;
        } else if (index != 0.0) {
            // The deviation is in percent of the locus's index: a value of 0.12 against an index
            // of 0.10 gives 0.02 * 100 / 0.10 = 20.
            out.precision(3);
            out << std::setw(width) << (v - index) * 100 / index;
        } else if (marks) {
            out << std::setw(width) << "N.A.";
        }
    }
    out << "\n";
}

} // namespace

void AMOVA_table::print_Fst_per_pop_table(std::ostream& out, int width, bool relative) {
    if (locusResults.count == 0) return;
    // The number of populations is taken from the degrees of freedom among them, so a dfA of 4
    // gives 5 columns. This holds where the first source is the one among populations; in the
    // designs with groups, dfA belongs to the groups.
    const int P = locusResults.table[0]->dfA + 1;
    for (int i = 0; i < locusResults.count; ++i) {
        const amova_results& r = *locusResults.table[i];
        if (r.SSDTotal > 0) print_population_row(out, r, r.FST, r.popFSTValues, P, width, relative, false);
    }
}

void AMOVA_table::print_Fis_per_pop_table(std::ostream& out, int width, bool relative) {
    if (locusResults.count == 0) return;
    // The first record's list fixes the number of columns. A later record with a shorter list
    // still fills its row, with "N.A." for the rest, because this table asks for marks.
    const int n = locusResults.table[0]->popFISValues.count;
    for (int i = 0; i < locusResults.count; ++i) {
        const amova_results& r = *locusResults.table[i];
        if (r.SSDTotal > 0) print_population_row(out, r, r.FIS, r.popFISValues, n, width, relative, true);
    }
}

// ---------------------------------------------------------------------------
// The average over loci

namespace {

// The components of a record by position: Va, Vb, Vc, Vd and the total.
enum Component { A = 1, B = 2, C = 4, D = 8, TOTAL = 16 };

// Sums of components over a set of loci, used for the observed averages and for each bootstrap
// replicate. Slot k belongs to the bit 1 << k of Component, so the order of `v` and the values of
// that enum must stay in step.
struct Components {
    double v[5] = {0, 0, 0, 0, 0};
    // The total is added up from VTotal and not from the four components, so a TOTAL mask reads
    // the records' own totals.
    void add(const amova_results& r) {
        v[0] += r.Va;
        v[1] += r.Vb;
        v[2] += r.Vc;
        v[3] += r.Vd;
        v[4] += r.VTotal;
    }
    // The mask picks the slots: B | C is 6, which has bits 1 and 2 set and gives v[1] + v[2], the
    // sums of Vb and Vc.
    double sum(int mask) const {
        double total = 0.0;
        for (int k = 0; k < 5; ++k)
            if (mask & (1 << k)) total += v[k];
        return total;
    }
};

// A fixation index as a ratio of summed components. It is 0 unless the
// components of `condition` sum to a non-zero value; a denominator of 0
// under a condition that holds gives 0 too, so that no non-finite value is
// printed, stored or sorted.
struct Ratio {
    // Three masks of Component bits. With B, B | C and TOTAL, sums of 0.2 for Vb and 0.6 for Vc
    // give 0.2 / 0.8 = 0.25, as long as the summed total is not 0.
    int numerator, denominator, condition;
    double of(const Components& c) const {
        const double den = c.sum(denominator);
        if (c.sum(condition) == 0.0 || den == 0.0) return 0.0;
        return c.sum(numerator) / den;
    }
};

// `label` starts the printed line and is left empty for bootstrap entries. `name` heads a
// bootstrap table and, for the printed indices, selects the summary statistic through column_of,
// so its spelling matters.
struct IndexLine {
    const char* label;
    const char* name;
    Ratio ratio;
};

// `ssd` points to a member of the record, so one loop can sum different sources for different
// designs. `component` is a slot of Components::v, not a mask. `ssd_width` makes up for the length
// of the label's last line: " groups" has 7 characters and takes 25, " populations" has 12 and
// takes 20, so both sums end in column 32, as does the one on the "Total" line.
struct SourceRow {
    const char* between; // written before the row (after the previous share)
    const char* label;
    double amova_results::*ssd;
    int component; // 0 to 3
    int ssd_width;
};

// `upward` tells which side of the observed value is extreme. It is false for the innermost
// component in the tests of FST or FIT, because that component's share of the total falls as the
// index rises.
struct Test {
    int component;
    bool upward;
    const char* label;
};

// The whole average section of one design as data, which print_average_loci walks. Each count must
// match the entries filled in before it, because the unused entries hold null pointers.
struct AverageLayout {
    SourceRow rows[4];
    int row_count;
    IndexLine indices[4];
    int index_count;
    // The indices of the bootstrap, in the order of their tables; each
    // replicate is 0 when its total is.
    IndexLine bootstrap[4];
    int bootstrap_count;
    Test tests[4];
    int test_count;
    const char* test_rule;
};

constexpr int VT = TOTAL;
const IndexLine fst_1g{"       FST : ", "FST", {A, VT, VT}};

const AverageLayout one_group_haplotypes = {{{"", " Among\n populations", &amova_results::SSDAP, 0, 20},
                                             {"\n\n", " Within\n populations", &amova_results::SSDWP, 1, 20}},
                                            2,
                                            {fst_1g},
                                            1,
                                            {{"", "FST", {A, VT, VT}}},
                                            1,
                                            {{0, true, "Va and FST : P(rand. value > obs. value)  = "}},
                                            1,
                                            "\n------------------\n\n"};

// The printed indices and the bootstrap tables run in different orders, and FIS has a different
// zero condition in each: Vb + Vc for the printed value, the total for a replicate. The less-than
// sign in the last label is a markup entity because labels are written out as they stand.
const AverageLayout one_group_individuals_average = {
    {{"", " Among\n populations", &amova_results::SSDAP, 0, 20},
     {"\n\n", " Among\n individuals\n within\n populations", &amova_results::SSDWP, 1, 20},
     {"\n\n", " Within\n individuals", &amova_results::SSDWI, 2, 20}},
    3,
    {{"      FIS : ", "FIS", {B, B | C, B | C}},
     {"      FST : ", "FST", {A, VT, VT}},
     {"      FIT : ", "FIT", {A | B, VT, VT}}},
    3,
    {{"", "FIT", {A | B, VT, VT}}, {"", "FST", {A, VT, VT}}, {"", "FIS", {B, B | C, VT}}},
    3,
    {{1, true, "Vb and FIS : P(rand. value > obs. value)  = "},
     {0, true, "Va and FST : P(rand. value > obs. value)  = "},
     {2, false, "Vc and FIT : P(rand. value &lt; obs. value)  = "}},
    3,
    "\n------------------\n\n"};

#define GROUPS_ROWS                                                                                          \
    {                                                                                                        \
        {"", " Among\n groups", &amova_results::SSDAG, 0, 25},                                               \
            {"\n\n", " Among\n populations\n within\n groups", &amova_results::SSDAP, 1, 25}, {              \
            "\n\n", " Within\n populations", &amova_results::SSDWP, 2, 20                                    \
        }                                                                                                    \
    }
// Fills everything in an AverageLayout after `index_count`: the bootstrap entries, the tests,
// their counts and the closing rule. Its position in the initialisers is therefore fixed.
#define GROUPS_BOOTSTRAP                                                                                     \
    {{"", "FCT", {A, VT, VT}}, {"", "FST", {A | B, VT, VT}}, {"", "FSC", {B, B | C, VT}}}, 3,                \
        {{2, false, "Vc and FST : P(rand. value &lt; obs. value)  = "},                                      \
         {1, true, "Vb and FSC : P(rand. value > obs. value)  = "},                                          \
         {0, true, "Va and FCT : P(rand. value > obs. value)  = "}},                                         \
        3, "\n------------------\n\n"

const IndexLine fsc_groups{"      FSC : ", "FSC", {B, B | C, B | C}};
const IndexLine fst_groups{"      FST : ", "FST", {A | B, VT, VT}};
const IndexLine fct_groups{"      FCT : ", "FCT", {A, VT, VT}};
const AverageLayout groups_haplotypes = {
    GROUPS_ROWS, 3, {fsc_groups, fst_groups, fct_groups}, 3, GROUPS_BOOTSTRAP};
// Differs from groups_haplotypes in the order of the printed indices, with FST before FSC.
const AverageLayout groups_individuals_haplotypes = {
    GROUPS_ROWS, 3, {fst_groups, fsc_groups, fct_groups}, 3, GROUPS_BOOTSTRAP};

#undef GROUPS_BOOTSTRAP
#undef GROUPS_ROWS

// With summed components 1, 2, 3 and 4 and a total of 10, FIS is 3/7, FSC is 2/9, FCT is 0.1 and
// FIT is 0.6. These agree with 1 - FIT = (1 - FIS)(1 - FSC)(1 - FCT) = 0.4.
const AverageLayout groups_individuals_average = {
    {{"", " Among\n groups", &amova_results::SSDAG, 0, 25},
     {"\n\n", " Among\n populations\n within\n groups", &amova_results::SSDAP, 1, 25},
     {"\n\n", " Among\n individuals\n within\n populations", &amova_results::SSDWP, 2, 20},
     {"\n", " Within\n individuals", &amova_results::SSDWI, 3, 20}},
    4,
    {{"      FIS : ", "FIS", {C, C | D, VT}},
     {"      FSC : ", "FSC", {B, B | C | D, B | C}},
     {"      FCT : ", "FCT", {A, VT, VT}},
     {"      FIT : ", "FIT", {A | B | C, VT, VT}}},
    4,
    {{"", "FCT", {A, VT, VT}},
     {"", "FIT", {A | B | C, VT, VT}},
     {"", "FIS", {C, C | D, VT}},
     {"", "FSC", {B, B | C | D, VT}}},
    4,
    {{3, false, "Vd and FIT : P(rand. value &lt; obs. value)  = "},
     {2, true, "Vc and FIS:  P(rand. value > obs. value)  = "},
     {1, true, "Vb and FSC : P(rand. value > obs. value)  = "},
     {0, true, "Va and FCT : P(rand. value > obs. value)  = "}},
    4,
    "\n------------------\n\n"};

const AverageLayout one_population_average = {{{"", " Among\n individuals", &amova_results::SSDWP, 0, 20},
                                               {"\n", " Within\n individuals", &amova_results::SSDWI, 1, 20}},
                                              2,
                                              {{"       FIS : ", "FIS", {A, A | B, A | B}}},
                                              1,
                                              {{"", "FIS", {A, VT, VT}}},
                                              1,
                                              {{0, true, "\nVa and FIS : P(rand. value > obs. value)  = "}},
                                              1,
                                              "\n------------------\n"};

// Null for types 8 and 9, which do have a layout in the main table. print_average_loci returns on
// those two before it would report an invalid case.
const AverageLayout* average_layout_of(int results_type) {
    switch (results_type) {
    case 1:
    case 7:
        return &one_group_haplotypes;
    case 2:
        return &one_group_individuals_average;
    case 3:
        return &groups_haplotypes;
    case 5:
        return &groups_individuals_haplotypes;
    case 4:
        return &groups_individuals_average;
    case 6:
        return &one_population_average;
    default:
        return nullptr;
    }
}

// A name that matches none of the four tests falls through to FST without an error, so a misspelt
// index name would overwrite that statistic.
TSumStat::FixationColumn& column_of(const char* name) {
    const std::string_view n(name);
    if (n == "FIS") return SumStat.FIS;
    if (n == "FSC") return SumStat.FSC;
    if (n == "FCT") return SumStat.FCT;
    if (n == "FIT") return SumStat.FIT;
    return SumStat.FST;
}

// Percentiles of the bootstrap: label and position in the sorted 20000.
struct Percentile {
    const char* label;
    int position;
};
const Percentile percentiles[] = {
    {" 0.05 %    : ", 10},    {" 0.1 %     : ", 20},    {" 0.25 %    : ", 50},    {" 0.5 %     : ", 100},
    {" 1 %       : ", 200},   {" 2.5 %     : ", 500},   {" 5 %       : ", 1000},  {" 10 %      : ", 2000},
    {" 50 %      : ", 10000}, {" 90 %      : ", 18000}, {" 95 %      : ", 19000}, {" 97.5 %    : ", 19500},
    {" 99 %      : ", 19800}, {" 99.5 %    : ", 19900}, {" 99.75 %   : ", 19950}, {" 99.9 %    : ", 19980},
    {" 99.95 %   : ", 19990}};

// The percentile positions are written out for this number and reach 19990. Change both together,
// since a shorter list would be read past its end.
constexpr int bootstrap_replicates = 20000;

// Returns the record's own list, not a copy, so that the caller can empty it.
MY_TArrayAsVector<double>& null_of(amova_results& r, int component) {
    switch (component) {
    case 0:
        return r.nullVa;
    case 1:
        return r.nullVb;
    case 2:
        return r.nullVc;
    default:
        return r.nullVd;
    }
}

} // namespace

// Goes on from the first record not yet summed. It can thus be called after each locus and again
// before printing without adding a record twice; records must be appended, not inserted before
// `summedRecords`.
void AMOVA_table::sum_null_distributions() {
    for (; summedRecords < locusResults.count; ++summedRecords) {
        amova_results& r = *locusResults.table[summedRecords];
        if (summedPermutations < 0) summedPermutations = r.nullVa.count;
        const std::size_t P = static_cast<std::size_t>(summedPermutations);
        for (int c = 0; c < 4; ++c) {
            MY_TArrayAsVector<double>& values = null_of(r, c);
            std::vector<double>& sums = summedNulls[c];
            // A record whose test stopped early adds nothing beyond its
            // last value.
            const std::size_t n = std::min(P, static_cast<std::size_t>(values.count));
            // After a refusal nothing more is added, but the record's values are still given back
            // below. A component without values leaves its sums empty, which the test reads as
            // zeros.
            if (n > 0 && summedNullsRefused.empty()) {
                try {
                    if (sums.empty()) sums.assign(P, 0.0);
                    for (std::size_t k = 0; k < n; ++k)
                        sums[k] += values.block[k];
                } catch (const std::bad_alloc&) {
                    // This empties the vector `sums` refers to. The reference stays valid, and the
                    // components and records that follow skip the summing because the reason is
                    // now set.
                    refuse_summed_nulls("the memory ran out while the null distributions of locus " +
                                        std::to_string(r.locusIndex + 1) + " were summed with those before");
                }
            }
            MY_TArrayAsVector<double> none(0, 1000);
            values.Swap(none);
        }
    }
}

// The stored reason doubles as the refused state, so `reason` must not be empty. The first refusal
// wins; later calls return before logging.
void AMOVA_table::refuse_summed_nulls(const std::string& reason) {
    if (!summedNullsRefused.empty()) return;
    E.error(ERROR, "AMOVA_table::sum_null_distributions()", 0);
    aos() << "\tNo significance tests of the average over loci: " << reason << "\n";
    summedNullsRefused = reason;
    // Swapping with a temporary frees the memory, which clear() would keep as capacity.
    for (std::vector<double>& sums : summedNulls)
        std::vector<double>().swap(sums);
}

// Prints in order the table of summed sources, the indices, the bootstrap over loci and the tests
// of the components. A stop or a missing layout returns midway, and what has been written by then
// stays in the document.
void AMOVA_table::print_average_loci(std::ostream& out, settings* s) {
    const int n = locusResults.count;
    if (n == 0) return;
    const int type = locusResults.table[0]->resultsType;
    const AverageLayout* layout = average_layout_of(type);
    // The statistics are zeroed before the first early return, so that a section which ends early
    // leaves zeros rather than values set earlier.
    if (layout && SumStat.GLOBAL_FSTAT)
        for (int i = 0; i < layout->index_count; ++i)
            column_of(layout->indices[i].name).set(0.0);
    // Must come before the number of permutations is read, as the first record summed is what sets
    // it.
    sum_null_distributions();
    const int P = summedPermutations > 0 ? summedPermutations : 0;
    std::unique_ptr<int[]> draws(new (std::nothrow) int[n]);
    if (!draws) {
        E.error(MEMORY, " Project::AMOVA_table::print_table()", 0);
        return;
    }
    const std::string rule52(52, '='), dashes52(52, '-'), rule72(72, '-');
    out << "\n" << rule52 << "\nGlobal AMOVA results as a weighted average over loci\n" << rule52 << "\n";
    out << "\n"
        << dashes52 << "\nAMOVA design and results (average over " << n << " loci):\n"
        << dashes52 << "\n\n";
    out << rule72 << "\n"
        << " Source of               Sum of           Variance            Percentage\n"
        << " variation               squares          components          variation\n"
        << rule72 << "\n";
    // These two types get the heading alone. The check stands before the one for a missing layout,
    // which would otherwise call them invalid.
    if (type == 8 || type == 9) return;
    if (!layout) {
        out << "Invalid AMOVA case\n";
        return;
    }

    Components sums;
    double ssd[4] = {0, 0, 0, 0};
    double ssd_total = 0.0;
    // Takes in the loci that print_table leaves out for their tiny variance, so `n` and the sums
    // cover the same records.
    for (int i = 0; i < n; ++i) {
        const amova_results& r = *locusResults.table[i];
        sums.add(r);
        for (int k = 0; k < layout->row_count; ++k)
            ssd[k] += r.*(layout->rows[k].ssd);
        ssd_total += r.SSDTotal;
    }
    const double total = sums.v[4];
    out.setf(std::ios::fixed | std::ios::right | std::ios::showpoint);
    for (int k = 0; k < layout->row_count; ++k) {
        const SourceRow& row = layout->rows[k];
        const double v = sums.v[row.component];
        out << row.between << row.label << std::setprecision(3) << std::setw(row.ssd_width) << ssd[k]
            << std::setprecision(5) << std::setw(20) << v << std::setw(20)
            << (total != 0.0 ? v / total * 100 : 0.0);
    }
    out << "\n"
        << rule72 << "\n Total" << std::setprecision(3) << std::setw(26) << ssd_total << std::setprecision(5)
        << std::setw(20) << total << "\n"
        << rule72 << "\n";
    out << "\n\nAverage F-Statistics over all loci\n Fixation Indices\n";
    for (int i = 0; i < layout->index_count; ++i) {
        const IndexLine& index = layout->indices[i];
        // Loci weigh in by their variance. With Va of 1 in a total of 2 at one locus and 1 in 18
        // at another, FST is 2 / 20 = 0.1, while the mean of the two loci's own values would be
        // about 0.28.
        const double value = index.ratio.of(sums);
        out << index.label << std::setprecision(5) << std::setw(12) << value << "\n";
        if (SumStat.GLOBAL_FSTAT) column_of(index.name).set(value);
    }

    // With five loci or fewer the bootstrap is skipped, and the section goes straight on to the
    // tests.
    if (n > 5) {
        if (s && s->CurrentSamples)
            s->CurrentSamples->print_computation_anchor(
                2, *s, SumStat.group_pass ? "gr_bootstrap" : "bootstrap", "F-stat bootstraps");
        std::vector<double> lists[4];
        for (int b = 0; b < layout->bootstrap_count; ++b)
            lists[b].resize(bootstrap_replicates);
        for (int rep = 0; rep < bootstrap_replicates; ++rep) {
            // Over many loci the bootstrap is long: a stop ends the section.
            if (rep % 1000 == 0 && s && s->stop_asked()) return;
            // One draw of loci serves all the indices of a replicate. The same locus may be drawn
            // several times, and `n` draws keep the replicate the size of the data.
            bootstrap_index(draws.get(), n);
            Components drawn;
            for (int i = 0; i < n; ++i)
                drawn.add(*locusResults.table[draws[i]]);
            for (int b = 0; b < layout->bootstrap_count; ++b)
                lists[b][rep] = layout->bootstrap[b].ratio.of(drawn);
        }
        for (int b = 0; b < layout->bootstrap_count; ++b) {
            std::vector<double>& list = lists[b];
            // Each list is sorted on its own, so equal positions in two tables do not come from
            // the same replicate.
            std::sort(list.begin(), list.end());
            out << "\n"
                << layout->bootstrap[b].name << " bootstrap percentile values (over " << bootstrap_replicates
                << " bootstraps)\n"
                << std::string(55, '-') << "\n\n";
            out << std::setprecision(5);
            for (const Percentile& p : percentiles)
                out << p.label << list[p.position] << "\n";
            out << "\n" << std::endl;
        }
    }

    // The table, indices and bootstrap do not need the null distributions and are already printed;
    // the reason stands in place of the tests.
    if (!summedNullsRefused.empty()) {
        out << "\n------------------\nNo significance tests of the average over loci: " << summedNullsRefused
            << ".\n\n";
        return;
    }
    // Each tested component against the average of its null values, summed
    // locus by locus in permutation order.
    int more[4] = {0, 0, 0, 0}, equal[4] = {0, 0, 0, 0};
    for (int t = 0; t < layout->test_count; ++t) {
        const Test& test = layout->tests[t];
        // Both sides are divided by the number of loci, so the tie tolerance applies to averages
        // and not to sums that grow with the number of loci.
        const double observed = sums.v[test.component] / n;
        const std::vector<double>& summed = summedNulls[test.component];
        for (int k = 0; k < P; ++k) {
            // The counting is finished for all tests before any result is printed, so a stop here
            // leaves no half-written test block.
            if (k % 4096 == 0 && s && s->stop_asked()) return;
            double permuted = summed.empty() ? 0.0 : summed[static_cast<std::size_t>(k)];
            permuted /= n;
            // Beyond the observed value counts as more extreme before any
            // tolerance is applied.
            if (test.upward ? permuted > observed : permuted < observed)
                ++more[t];
            else if (ties(permuted, observed, tolerance))
                ++equal[t];
        }
    }
    // Must stay ahead of the lines below, which divide by P.
    if (P == 0) {
        out << "\nNo permutations were done and significance levels cannot be reported\n" << std::endl;
        return;
    }
    out << "\n------------------\nSignificance tests (" << P << " permutations)" << layout->test_rule;
    for (int t = 0; t < layout->test_count; ++t) {
        if (t > 0) out << "\n" << std::endl;
        // The casts avoid integer division: 12 more extreme and 3 equal values in 1000
        // permutations print 0.01200, 0.00300 and a P-value of 0.01500.
        out << std::setprecision(5) << layout->tests[t].label << std::setw(8) << double(more[t]) / P
            << "\n             P(rand. value = obs. value)  = " << std::setw(8) << double(equal[t]) / P
            << "\n                                  P-value = " << std::setw(8)
            << double(more[t] + equal[t]) / P;
    }
    out << "\n\n";
}
