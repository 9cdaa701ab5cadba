// The tables of a locus-by-locus AMOVA. The layout of every row comes from
// the design of the first record: the records of one table come from one
// design.
#include "amova_table.h"

#include <iomanip>
#include <ostream>

#include "amova_tests.h"

namespace {

// What a column shows, which fixes its width: sums of squares, components
// and percentages in the table's column width, degrees of freedom in 7,
// indices and P values in 10.
enum class Kind { ssd, df, component, percent, index, p_value };

struct Column {
    const char* title;
    Kind kind;
    double (*value)(const amova_results&);
};

struct Layout {
    const char* titles[4];
    int sources;
    Column columns[24];
    int count;
};

#define COLUMN(title, kind, expression) \
    Column { title, Kind::kind, [](const amova_results& r) -> double { return expression; } }
#define SOURCE(S, D, V, name)                                                                          \
    COLUMN("SSD", ssd, r.S), COLUMN("d.f.", df, r.D), COLUMN(name, component, r.V),                   \
        COLUMN("% variation", percent, 100 * r.V / r.VTotal)
#define INDEX(I, P) COLUMN(#I, index, r.I), COLUMN("P-value", p_value, r.P)

// Two populations sources and FST (types 1, 7, 8; the titles differ).
#define POPULATIONS_LAYOUT(among, within)                                                                  \
    Layout {                                                                                               \
        {among, within, nullptr, nullptr}, 2,                                                              \
            {SOURCE(SSDAP, dfA, Va, "Va"), SOURCE(SSDWP, dfB, Vb, "Vb"), INDEX(FST, pFST)}, 10             \
    }

const Layout populations_lower = POPULATIONS_LAYOUT("Among populations:", "Within populations:");
const Layout populations_upper = POPULATIONS_LAYOUT("Among Populations:", "Within Populations:");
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

void AMOVA_table::print_table_header(std::ostream& out) {
    if (locusResults.count == 0) return;
    const int w = columnWidth;
    out.setf(std::ios::right, std::ios::adjustfield);
    const Layout* layout = layout_of(locusResults.table[0]->resultsType);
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

void AMOVA_table::print_table(std::ostream& out) {
    if (locusResults.count == 0) return;
    const int w = columnWidth;
    const Layout* layout = layout_of(locusResults.table[0]->resultsType);
    for (int i = 0; i < locusResults.count; ++i) {
        const amova_results& r = *locusResults.table[i];
        if (!(r.VTotal > 1e-17)) continue;
        if (!layout) {
            out << "Invalid AMOVA case\n";
            continue;
        }
        out.setf(std::ios::fixed | std::ios::right | std::ios::showpoint);
        out.precision(5);
        out << std::setw(7) << r.locusIndex + 1;
        for (int c = 0; c < layout->count; ++c) {
            const Column& column = layout->columns[c];
            out << std::setw(width_of(column.kind, w));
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
    out.precision(5);
    out << std::setw(14) << index;
    for (int p = 0; p < n; ++p) {
        const double v = p < values.count ? values.block[p] : not_available;
        if (marks && v <= not_available) {
            out << std::setw(width) << "N.A.";
        } else if (!relative) {
            out.precision(5);
            out << std::setw(width) << v;
        } else if (index != 0.0) {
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
    const int P = locusResults.table[0]->dfA + 1;
    for (int i = 0; i < locusResults.count; ++i) {
        const amova_results& r = *locusResults.table[i];
        if (r.SSDTotal > 0) print_population_row(out, r, r.FST, r.popFSTValues, P, width, relative, false);
    }
}

void AMOVA_table::print_Fis_per_pop_table(std::ostream& out, int width, bool relative) {
    if (locusResults.count == 0) return;
    const int n = locusResults.table[0]->popFISValues.count;
    for (int i = 0; i < locusResults.count; ++i) {
        const amova_results& r = *locusResults.table[i];
        if (r.SSDTotal > 0) print_population_row(out, r, r.FIS, r.popFISValues, n, width, relative, true);
    }
}
