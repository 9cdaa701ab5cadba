// The AMOVA averaged over the loci of a locus-by-locus table: the summed
// table, the indices as ratios of summed components, the bootstrap over loci
// from six loci on, and the test of the summed null distributions.
#include <gtest/gtest.h>

#include <sstream>

#include "amova/amova_table.h"
#include "amova_fixture.h"
#include "sumstats/sumstat.h"

using namespace amova_fixture;

namespace {

// A record of design type `type` with the given components; its sums of
// squares are 10 times the component in the slot of its source, its total
// sum of squares their sum plus 1.
amova_results* record(int type, double Va, double Vb, double Vc = 0, double Vd = 0) {
    auto* r = new amova_results;
    r->set_amova_results(1, 10 * Va, Va, 2, 10 * Vb, Vb, 3, 10 * Vc, Vc, 4, 10 * Vd, Vd, 9,
                         10 * (Va + Vb + Vc + Vd) + 1, Va + Vb + Vc + Vd, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                         nullptr, nullptr, nullptr, 0);
    r->resultsType = type;
    return r;
}

void set_null(MY_TArrayAsVector<double>& values, std::initializer_list<double> list) {
    amova_results::reset_null(values, static_cast<int>(list.size()));
    for (double v : list)
        values.Add(v);
}

std::string average(AMOVA_table& t) {
    std::ostringstream out;
    t.print_average_loci(out, nullptr);
    return out.str();
}

const std::string heads = "\n====================================================\n"
                          "Global AMOVA results as a weighted average over loci\n"
                          "====================================================\n";
const std::string rule72 = std::string(72, '-');

std::string column_heads(int loci) {
    return "\n----------------------------------------------------\nAMOVA design and results (average over " +
           std::to_string(loci) + " loci):\n----------------------------------------------------\n\n" +
           rule72 +
           "\n Source of               Sum of           Variance            Percentage\n"
           " variation               squares          components          variation\n" +
           rule72 + "\n";
}

} // namespace

TEST(AmovaAverage, OneGroupSumsOverLociAndTestsTheSummedNulls) {
    // Three loci of one group of populations; Va = 1, 2, 0.5 and Vb = 3, 2, 1.5.
    AMOVA_table t;
    t.locusResults.Add(record(1, 1, 3));
    t.locusResults.Add(record(1, 2, 2));
    t.locusResults.Add(record(1, 0.5, 1.5));
    // Observed average of Va: 3.5 / 3. Permutation 0 sums to 3.5 + 1.5e-10
    // (beyond it by 5e-11 per locus: more extreme), permutation 1 to
    // 3.5 - 1.5e-10 (within 1e-10 after averaging: equal), permutation 2 is
    // smaller, and the third locus stopped after two permutations.
    set_null(t.locusResults.table[0]->nullVa, {1 + 1.5e-10, 1 - 1.5e-10, 0.1});
    set_null(t.locusResults.table[1]->nullVa, {2, 2, 0.1});
    set_null(t.locusResults.table[2]->nullVa, {0.5, 0.5});
    const std::string doc = average(t);
    const double total = 10;
    // This design keeps its sums of squares one slot below its components:
    // among populations in the second (10 Vb), within in the third (10 Vc).
    const std::string table = format(" Among\n populations%20.3f%20.5f%20.5f", 65.0, 3.5, 35.0) + "\n\n" +
                              format(" Within\n populations%20.3f%20.5f%20.5f", 0.0, 6.5, 65.0) + "\n" +
                              rule72 + format("\n Total%26.3f%20.5f\n", 103.0, total) + rule72 + "\n";
    const std::string indices = "\n\nAverage F-Statistics over all loci\n Fixation Indices\n" +
                                format("       FST : %12.5f\n", 3.5 / total);
    const std::string tests =
        "\n------------------\nSignificance tests (3 permutations)\n------------------\n\n"
        "Va and FST : P(rand. value > obs. value)  =  0.33333"
        "\n             P(rand. value = obs. value)  =  0.33333"
        "\n                                  P-value =  0.66667\n\n";
    EXPECT_EQ(doc, heads + column_heads(3) + table + indices + tests);
    // Fewer than six loci: no bootstrap.
    EXPECT_EQ(doc.find("bootstrap"), std::string::npos);
}

TEST(AmovaAverage, ExtremeAndEqualAtTheToleranceEdge) {
    // One locus: 5e-11 above the observed value is more extreme, 5e-11
    // below is equal (upward test of Va); for the downward test of Vc the
    // mirror image.
    AMOVA_table t;
    t.locusResults.Add(record(2, 1, 1, 2));
    set_null(t.locusResults.table[0]->nullVa, {1 + 5e-11, 1 - 5e-11});
    set_null(t.locusResults.table[0]->nullVb, {0, 0});
    set_null(t.locusResults.table[0]->nullVc, {2 - 5e-11, 2 + 5e-11});
    const std::string doc = average(t);
    EXPECT_NE(doc.find("Va and FST : P(rand. value > obs. value)  =  0.50000"
                       "\n             P(rand. value = obs. value)  =  0.50000"),
              std::string::npos)
        << doc;
    EXPECT_NE(doc.find("Vc and FIT : P(rand. value &lt; obs. value)  =  0.50000"
                       "\n             P(rand. value = obs. value)  =  0.50000"),
              std::string::npos)
        << doc;
    EXPECT_NE(doc.find("Vb and FIS : P(rand. value > obs. value)  =  0.00000"), std::string::npos) << doc;
}

TEST(AmovaAverage, IndicesByDesignWithZeroDenominators) {
    struct Case {
        const char* name;
        int type;
        double Va, Vb, Vc, Vd;
        std::string lines;
    };
    const std::vector<Case> cases = {
        {"one group with individuals", 2, 1, 1, 2, 0,
         format("      FIS : %12.5f\n      FST : %12.5f\n      FIT : %12.5f\n", 1.0 / 3, 0.25, 0.5)},
        {"groups", 3, 1, 1, 2, 0,
         format("      FSC : %12.5f\n      FST : %12.5f\n      FCT : %12.5f\n", 1.0 / 3, 0.5, 0.25)},
        {"groups of individuals' haplotypes", 5, 1, 1, 2, 0,
         format("      FST : %12.5f\n      FSC : %12.5f\n      FCT : %12.5f\n", 0.5, 1.0 / 3, 0.25)},
        {"groups with individuals", 4, 1, 1, 1, 1,
         format("      FIS : %12.5f\n      FSC : %12.5f\n      FCT : %12.5f\n      FIT : %12.5f\n", 0.5,
                1.0 / 3, 0.25, 0.75)},
        // Vc + Vd = 0 and Vb + Vc + Vd = 0 while the total is not: 0, not
        // a non-finite value.
        {"groups with individuals, no variance below groups", 4, 2, 0, 0, 0,
         format("      FIS : %12.5f\n      FSC : %12.5f\n      FCT : %12.5f\n      FIT : %12.5f\n", 0.0, 0.0,
                1.0, 1.0)},
        {"one population", 6, 1, 3, 0, 0, format("       FIS : %12.5f\n", 0.25)},
        // No variance at all: every index and share 0.
        {"one group, no variance", 7, 0, 0, 0, 0, format("       FST : %12.5f\n", 0.0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SumStat.GLOBAL_FSTAT = true;
        SumStat.FST = {};
        AMOVA_table t;
        t.locusResults.Add(record(c.type, c.Va, c.Vb, c.Vc, c.Vd));
        const std::string doc = average(t);
        EXPECT_NE(doc.find("Average F-Statistics over all loci\n Fixation Indices\n" + c.lines),
                  std::string::npos)
            << doc;
        EXPECT_EQ(doc.find("nan"), std::string::npos);
        EXPECT_EQ(doc.find("inf"), std::string::npos);
        EXPECT_NE(doc.find("\nNo permutations were done and significance levels cannot be reported\n\n"),
                  std::string::npos);
        // The design with individuals in groups has no FST column.
        EXPECT_EQ(SumStat.FST.present, c.type != 4 && c.type != 6);
        SumStat.GLOBAL_FSTAT = false;
    }
    AMOVA_table invalid;
    invalid.locusResults.Add(record(0, 1, 1));
    EXPECT_EQ(average(invalid), heads + column_heads(1) + "Invalid AMOVA case\n");
    AMOVA_table recessive;
    recessive.locusResults.Add(record(9, 1, 1));
    EXPECT_EQ(average(recessive), heads + column_heads(1));
    AMOVA_table empty;
    EXPECT_EQ(average(empty), "");
}

TEST(AmovaAverage, BootstrapFromSixLoci) {
    initialize_ran3(-77);
    // Six loci whose Va/VTotal are 0.1 ... 0.6 with equal totals: every
    // replicate is the mean of six draws, so the percentiles lie in
    // [0.1, 0.6], increase, and the median is near 0.35 (the s.d. of a
    // replicate is 0.171/sqrt(6) = 0.07; that of the median of 20000 about
    // 0.07 * 1.25 / sqrt(20000) = 6e-4).
    AMOVA_table t;
    for (int l = 1; l <= 6; ++l)
        t.locusResults.Add(record(1, 0.1 * l, 1 - 0.1 * l));
    const std::string doc = average(t);
    const std::string head =
        "\nFST bootstrap percentile values (over 20000 bootstraps)\n" + std::string(55, '-') + "\n\n";
    const std::size_t at = doc.find(head);
    ASSERT_NE(at, std::string::npos) << doc;
    std::istringstream in(doc.substr(at + head.size()));
    const char* labels[] = {
        " 0.05 %    : ", " 0.1 %     : ", " 0.25 %    : ", " 0.5 %     : ", " 1 %       : ", " 2.5 %     : ",
        " 5 %       : ", " 10 %      : ", " 50 %      : ", " 90 %      : ", " 95 %      : ", " 97.5 %    : ",
        " 99 %      : ", " 99.5 %    : ", " 99.75 %   : ", " 99.9 %    : ", " 99.95 %   : "};
    double last = 0;
    for (const char* label : labels) {
        std::string line;
        std::getline(in, line);
        ASSERT_EQ(line.substr(0, 13), label);
        const double v = std::stod(line.substr(13));
        EXPECT_GE(v, 0.1 - 1e-12);
        EXPECT_LE(v, 0.6 + 1e-12);
        EXPECT_GE(v, last);
        last = v;
        if (std::string(label) == " 50 %      : ") {
            EXPECT_NEAR(v, 0.35, 4 * 6e-4 + 5e-6);
        }
        // The 2.5 and 97.5 % points of the mean of six draws: about
        // 0.35 -/+ 1.96 * 0.07.
        if (std::string(label) == " 2.5 %     : ") {
            EXPECT_NEAR(v, 0.35 - 1.96 * 0.0697, 0.01);
        }
    }
    // Five loci: none.
    AMOVA_table five;
    for (int l = 1; l <= 5; ++l)
        five.locusResults.Add(record(1, 0.1 * l, 1 - 0.1 * l));
    EXPECT_EQ(average(five).find("bootstrap"), std::string::npos);

    // Loci of equal ratios: every replicate is that ratio; with no variance
    // below groups the within-level indices of each replicate are 0.
    AMOVA_table flat;
    for (int l = 0; l < 6; ++l)
        flat.locusResults.Add(record(4, 1 + l, 0, 0, 0));
    const std::string flat_doc = average(flat);
    for (const char* index : {"FCT", "FIT", "FIS", "FSC"})
        EXPECT_NE(flat_doc.find(std::string("\n") + index + " bootstrap percentile values"),
                  std::string::npos)
            << index;
    EXPECT_EQ(flat_doc.find("nan"), std::string::npos);
    EXPECT_NE(flat_doc.find("FCT bootstrap percentile values (over 20000 bootstraps)\n" +
                            std::string(55, '-') + "\n\n 0.05 %    : 1.00000\n"),
              std::string::npos)
        << flat_doc;
    EXPECT_NE(flat_doc.find("FIS bootstrap percentile values (over 20000 bootstraps)\n" +
                            std::string(55, '-') + "\n\n 0.05 %    : 0.00000\n"),
              std::string::npos);
}

// The bootstrap over loci and the test of the summed nulls run long over
// many loci and permutations: a stop during either ends the section there,
// without the percentiles or the P values of a part of their replicates.
TEST(AmovaAverage, AStopEndsTheBootstrapOrTheTestWithoutTheirValues) {
    struct Kept {
        ~Kept() {
            settings::terminate_requested = terminate;
            settings::work_counted = false;
        }
        bool (*terminate)() = settings::terminate_requested;
    } kept;
    static int looks, stop_at;
    settings::terminate_requested = [] { return ++looks >= stop_at; };
    settings::work_counted = true;
    initialize_ran3(-77);
    // The bootstrap looks every 1000 of its 20000 replicates, the test every
    // 4096 permutations.
    struct Case {
        int stop_at;
        bool percentiles;
    };
    for (const Case c : {Case{3, false}, Case{21, true}}) {
        SCOPED_TRACE(c.stop_at);
        looks = 0;
        stop_at = c.stop_at;
        AMOVA_table t;
        for (int l = 1; l <= 6; ++l) {
            t.locusResults.Add(record(1, 0.1 * l, 1 - 0.1 * l));
            amova_results::reset_null(t.locusResults.table[l - 1]->nullVa, 10000);
            for (int k = 0; k < 10000; ++k)
                t.locusResults.table[l - 1]->nullVa.Add(0.01 * (k % 50));
        }
        settings s;
        std::ostringstream out;
        t.print_average_loci(out, &s);
        EXPECT_EQ(s.StopFlag, 1);
        EXPECT_EQ(looks, c.stop_at);
        EXPECT_NE(out.str().find("Average F-Statistics over all loci"), std::string::npos);
        EXPECT_EQ(out.str().find("bootstrap percentile values") != std::string::npos, c.percentiles);
        EXPECT_EQ(out.str().find("Significance tests"), std::string::npos) << out.str();
    }
}
