// The tables of a locus-by-locus AMOVA: header, a row per locus by the
// layout of the design that made the records, and the population-specific
// indices per locus.
#include <gtest/gtest.h>

#include <sstream>

#include "amova/amova_table.h"
#include "amova_fixture.h"

using namespace amova_fixture;

namespace {

// A record of locus `locus` (0-based) from the design of `type`, with its
// components, indices and population-specific values.
amova_results* record(int locus, int type, double Va, double Vb, double Vc, double Vd, double ssd_total) {
    auto* r = new amova_results;
    double fst[] = {0.1, 0.3, 0.2};
    double fis[] = {0.05, -10, 0.15};
    r->set_amova_results(1, 2.5, Va, 2, 3.5, Vb, 3, 4.5, Vc, 4, 5.5, Vd, 9, ssd_total, Va + Vb + Vc + Vd, 0.2,
                         0.3, 0.4, 0.5, 0.1, 0, 0, 0, 0, 0, fst, fis, nullptr, 3);
    r->pFST = 0.01;
    r->pFSC = 0.02;
    r->pFCT = 0.03;
    r->pFIT = 0.04;
    r->pFIS = 0.05;
    r->locusIndex = locus;
    r->resultsType = type;
    return r;
}

} // namespace

TEST(AmovaTable, HeaderAndRowsFollowTheDesign) {
    {
        AMOVA_table empty;
        std::ostringstream out;
        empty.print_table_header(out);
        empty.print_table(out);
        EXPECT_EQ(out.str(), "");
    }
    {
        // Groups of populations: 25, 55, 55 and 50 characters.
        AMOVA_table t;
        t.locusResults.Add(record(0, 3, 1, 2, 3, 0, 10));
        std::ostringstream out;
        t.print_table_header(out);
        EXPECT_EQ(out.str(), format("%25s%55s%55s%50s\n", "Among Groups:", "Among Population:",
                                    "Within Populations:", "Fixation indices:") +
                                 format("%7s", "Locus") +
                                 format("%15s%7s%15s%15s", "SSD", "d.f.", "Va", "% variation") +
                                 format("%15s%7s%15s%15s", "SSD", "d.f.", "Vb", "% variation") +
                                 format("%15s%7s%15s%15s", "SSD", "d.f.", "Vc", "% variation") +
                                 format("%10s%10s%10s%10s%10s%10s\n", "FSC", "P-value", "FST", "P-value", "FCT",
                                        "P-value"));
    }
    // One group with individuals: the locus number, then each source's sum
    // of squares at its level, d.f., component and percentage, then FIS, FST
    // and FIT with their P values. A locus of no variance has no row.
    AMOVA_table t;
    t.locusResults.Add(record(4, 2, 1, 2, 5, 0, 10));
    t.locusResults.Add(record(5, 2, 0, 0, 0, 0, 0));
    std::ostringstream out;
    t.print_table(out);
    EXPECT_EQ(out.str(), format("%7d", 5) + format("%15.5f%7d%15.5f%15.5f", 3.5, 1, 1.0, 12.5) +
                             format("%15.5f%7d%15.5f%15.5f", 4.5, 2, 2.0, 25.0) +
                             format("%15.5f%7d%15.5f%15.5f", 5.5, 3, 5.0, 62.5) +
                             format("%10.5f%10.5f%10.5f%10.5f%10.5f%10.5f\n", 0.1, 0.05, 0.2, 0.01, 0.5, 0.04));
}

TEST(AmovaTable, LayoutsOfEveryResultsType) {
    // The first header line's titles and the number of columns of a row.
    struct Case {
        int type;
        const char* first_title;
        int columns;
    };
    const Case cases[] = {{1, "Among populations:", 10}, {7, "Among Populations:", 10},
                          {8, "Among Populations:", 10}, {2, "Among populations:", 18},
                          {3, "Among Groups:", 18},      {5, "Among Groups:", 18},
                          {9, "Among Groups:", 18},      {4, "Among Groups:", 24},
                          {6, "Among Individuals:", 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        AMOVA_table t;
        t.locusResults.Add(record(0, c.type, 1, 2, 3, 4, 10));
        std::ostringstream out;
        t.print_table_header(out);
        EXPECT_EQ(out.str().substr(0, 25), format("%25s", c.first_title));
        std::ostringstream row;
        t.print_table(row);
        std::istringstream fields(row.str());
        std::string field;
        int n = -1;
        while (fields >> field)
            ++n;
        EXPECT_EQ(n, c.columns) << row.str();
    }
    // A type no design stores: once in the header, once per row with variance.
    AMOVA_table t;
    t.locusResults.Add(record(0, 0, 1, 0, 0, 0, 1));
    t.locusResults.Add(record(1, 0, 0, 0, 0, 0, 1));
    t.locusResults.Add(record(2, 0, 1, 0, 0, 0, 1));
    std::ostringstream out;
    t.print_table_header(out);
    t.print_table(out);
    EXPECT_EQ(out.str(), "Invalid AMOVA case\nInvalid AMOVA case\nInvalid AMOVA case\n");
}

TEST(AmovaTable, PopulationSpecificIndicesPerLocus) {
    AMOVA_table t;
    t.locusResults.Add(record(0, 1, 1, 2, 0, 0, 10));
    amova_results* zero = record(1, 1, 1, 2, 0, 0, 10);
    zero->FST = 0;
    zero->FIS = 0;
    t.locusResults.Add(zero);
    t.locusResults.Add(record(2, 1, 1, 2, 0, 0, 0));
    {
        // FST per population of the first record's dfA + 1 populations; a
        // locus of no sum of squares has no row; relative to an FST of 0
        // only the locus and its FST.
        // The streams as the main table leaves them: fixed notation.
        std::ostringstream absolute, relative;
        absolute.setf(std::ios::fixed);
        relative.setf(std::ios::fixed);
        t.print_Fst_per_pop_table(absolute, 9, false);
        t.print_Fst_per_pop_table(relative, 9, true);
        EXPECT_EQ(absolute.str(), format("%7d%14.5f%9.5f%9.5f\n", 1, 0.2, 0.1, 0.3) +
                                      format("%7d%14.5f%9.5f%9.5f\n", 2, 0.0, 0.1, 0.3));
        EXPECT_EQ(relative.str(), format("%7d%14.5f%9.3f%9.3f\n", 1, 0.2, -50.0, 50.0) + format("%7d%14.5f\n", 2, 0.0));
    }
    {
        // FIS of all the first record's values; one not available reads
        // N.A., as does a relative value to a FIS of 0.
        std::ostringstream absolute, relative;
        absolute.setf(std::ios::fixed);
        relative.setf(std::ios::fixed);
        t.print_Fis_per_pop_table(absolute, 9, false);
        t.print_Fis_per_pop_table(relative, 9, true);
        EXPECT_EQ(absolute.str(), format("%7d%14.5f%9.5f%9s%9.5f\n", 1, 0.1, 0.05, "N.A.", 0.15) +
                                      format("%7d%14.5f%9.5f%9s%9.5f\n", 2, 0.0, 0.05, "N.A.", 0.15));
        EXPECT_EQ(relative.str(), format("%7d%14.5f%9.3f%9s%9.3f\n", 1, 0.1, -50.0, "N.A.", 50.0) +
                                      format("%7d%14.5f%9s%9s%9s\n", 2, 0.0, "N.A.", "N.A.", "N.A."));
    }
}
