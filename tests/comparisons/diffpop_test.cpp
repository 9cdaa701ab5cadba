#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "comparisons/diffpop.h"
#include "foundation/public.h"
#include "project/project.h"
#include "settings/settings.h"
#include "support/project_fixture.h"

using namespace project_fixture;

namespace {
using Table = std::vector<std::vector<int>>;

// The exact P value of a table by full enumeration of the tables with its
// margins: the sum of the hypergeometric probabilities, prod(row!) prod(col!)
// / (N! prod(cell!)), of the tables no more probable than the observed one.
double exact_p(const Table& observed) {
    const int m = static_cast<int>(observed.size()), k = static_cast<int>(observed[0].size());
    std::vector<int> rows(m, 0), cols(k, 0);
    for (int i = 0; i < m; ++i)
        for (int j = 0; j < k; ++j) {
            rows[i] += observed[i][j];
            cols[j] += observed[i][j];
        }
    auto log_weight = [&](const Table& t) {
        double w = 0.0;
        for (const auto& row : t)
            for (int x : row)
                w -= std::lgamma(x + 1.0);
        return w;
    };
    const double w_obs = log_weight(observed);
    double total = 0.0, extreme = 0.0;
    Table t(m, std::vector<int>(k, 0));
    std::vector<int> row_left = rows, col_left = cols;
    std::function<void(int)> fill = [&](int cell) {
        if (cell == m * k) {
            const double w = std::exp(log_weight(t));
            total += w;
            if (log_weight(t) <= w_obs + 1e-9) extreme += w;
            return;
        }
        const int i = cell / k, j = cell % k;
        // The last column of a row and the last row are forced by the margins.
        int lo = 0, hi = std::min(row_left[i], col_left[j]);
        if (j == k - 1) lo = row_left[i];
        if (i == m - 1) lo = std::max(lo, col_left[j]);
        if (lo > hi) return;
        for (int x = lo; x <= hi; ++x) {
            t[i][j] = x;
            row_left[i] -= x;
            col_left[j] -= x;
            fill(cell + 1);
            row_left[i] += x;
            col_left[j] += x;
        }
        t[i][j] = 0;
    };
    fill(0);
    return extreme / total;
}

struct Estimate {
    double p, sd;
};

Estimate global_p(const std::string& document) {
    static const std::regex line(R"(Exact P value = (-?\d+\.\d+) \+- +(\d+\.\d+))");
    std::smatch m;
    if (!std::regex_search(document, m, line)) return {-9.0, -9.0};
    return {std::stod(m[1]), std::stod(m[2])};
}

// The cells of the pairwise matrix in the order written: (2,1), (3,1), (3,2) ...
std::vector<Estimate> pair_ps(const std::string& document) {
    const std::string matrix = between(document, "Non-differentiation exact P values :\n\n", "\n\n\n");
    static const std::regex cell(R"((-?\d+\.\d{5})\+-\s*(\d+\.\d{4}))");
    std::vector<Estimate> cells;
    for (auto it = std::sregex_iterator(matrix.begin(), matrix.end(), cell); it != std::sregex_iterator();
         ++it)
        cells.push_back({std::stod((*it)[1]), std::stod((*it)[2])});
    return cells;
}

// A chain's P within three of its standard deviations of the exact value,
// and never further than 0.01 when those are smaller.
void expect_near_exact(const Estimate& e, double exact, const char* what) {
    EXPECT_GE(e.p, 0.0) << what;
    EXPECT_LE(std::fabs(e.p - exact), std::max(3.0 * e.sd, 0.01))
        << what << ": chain " << e.p << " +- " << e.sd << ", exact " << exact;
}

std::string exact_section(const std::vector<std::pair<std::string, std::string>>& samples, bool genotypic,
                          int steps = 100000, int dememo = 10000, int32_t seed = -4321,
                          const std::string& extra_profile = "") {
    ProjectRun r(standard_project(samples, genotypic, extra_profile), TASK_EXACT_TEST_DIFFERENTIATION, seed);
    r.project.Settings.NumPermutPopDiff = steps;
    r.project.Settings.NumDememoPopDiff = dememo;
    return r.run();
}
} // namespace

TEST(ExactDifferentiation, TwoSamplesOfHaplotypesAgreeWithEnumeration) {
    const std::string document =
        exact_section({{"one", "a 5 A\nb 2 B\nc 1 C\n"}, {"two", "a 1 A\nb 3 B\nc 4 C\n"}}, false);
    const double exact = exact_p({{5, 2, 1}, {1, 3, 4}});
    // The global test draws its rows, the pair test does not: two chains
    // estimating one value.
    expect_near_exact(global_p(document), exact, "global");
    const std::vector<Estimate> cells = pair_ps(document);
    ASSERT_EQ(cells.size(), 1u);
    expect_near_exact(cells[0], exact, "pair");
}

TEST(ExactDifferentiation, ThreeSamplesGlobalAndPairsAgreeWithEnumeration) {
    const std::string document = exact_section({{"one", "a 4 A\nb 2 B\nc 1 C\n"},
                                                {"two", "a 1 A\nb 3 B\nd 2 D\n"},
                                                {"three", "b 1 B\nc 3 C\nd 3 D\n"}},
                                               false);
    expect_near_exact(global_p(document), exact_p({{4, 2, 1, 0}, {1, 3, 0, 2}, {0, 1, 3, 3}}), "global");
    const std::vector<Estimate> cells = pair_ps(document);
    ASSERT_EQ(cells.size(), 3u);
    expect_near_exact(cells[0], exact_p({{1, 3, 0, 2}, {4, 2, 1, 0}}), "pair 2-1");
    expect_near_exact(cells[1], exact_p({{0, 1, 3, 3}, {4, 2, 1, 0}}), "pair 3-1");
    expect_near_exact(cells[2], exact_p({{0, 1, 3, 3}, {1, 3, 0, 2}}), "pair 3-2");
}

TEST(ExactDifferentiation, GenotypeClassesAreUnorderedAllelePairs) {
    // A/B and B/A are one genotype: the table is 2 x 3, not 2 x 4.
    const std::string document = exact_section({{"one", "i1 4 A\n A\ni2 2 A\n B\ni3 1 B\n B\n"},
                                                {"two", "j1 1 A\n A\nj2 1 A\n B\nj3 1 B\n A\nj4 4 B\n B\n"}},
                                               true);
    EXPECT_NE(document.find("== Exact Test of Sample Differentiation Based on Genotype Frequencies\n"),
              std::string::npos);
    const double exact = exact_p({{4, 2, 1}, {1, 2, 4}});
    ASSERT_GT(std::fabs(exact - exact_p({{4, 2, 0, 1}, {1, 1, 1, 4}})), 0.02); // the fixture tells them apart
    expect_near_exact(global_p(document), exact, "global");
    const std::vector<Estimate> cells = pair_ps(document);
    ASSERT_EQ(cells.size(), 1u);
    expect_near_exact(cells[0], exact, "pair");
}

// Batches of 2000 (10 whatever the length up to 19999), 5000 or 10000
// steps; a precision of 1 or more ends every test after its third batch.
TEST(ExactDifferentiation, ChainLengthFixesTheBatches) {
    struct Case {
        int requested;
        double precision;
        int counted;
    };
    const Case cases[] = {{100, 0.0, 20000},   {19999, 0.0, 20000},   {27000, 0.0, 25000},
                          {55555, 0.0, 50000}, {100000, 0.0, 100000}, {100, 1.0, 6000},
                          {27000, 1.0, 15000}};
    int k = 0;
    for (const Case& c : cases) {
        CaseDirectory dir(k++);
        ProjectRun r(standard_project({{"one", "a 3 A\nb 1 B\n"}, {"two", "a 1 A\nb 3 B\n"}}, false),
                     TASK_EXACT_TEST_DIFFERENTIATION);
        r.project.Settings.NumPermutPopDiff = c.requested;
        r.project.Settings.NumDememoPopDiff = 10;
        r.project.Settings.PrecProbPopDiff = c.precision;
        const std::string document = r.run();
        SCOPED_TRACE(std::to_string(c.requested) + " steps, precision " + std::to_string(c.precision));
        EXPECT_NE(document.find("  (" + std::to_string(c.counted) + " Markov steps done)"),
                  std::string::npos);
        EXPECT_NE(document.find("\nMarkov chain length : " + std::to_string(c.requested) + " steps)\n"),
                  std::string::npos);
    }
}

TEST(ExactDifferentiation, SameSeedRepeatsEveryPValue) {
    const std::vector<std::pair<std::string, std::string>> samples = {{"one", "a 4 A\nb 2 B\nc 1 C\n"},
                                                                      {"two", "a 1 A\nb 3 B\nd 2 D\n"},
                                                                      {"three", "b 1 B\nc 3 C\nd 3 D\n"}};
    std::string first, second;
    {
        CaseDirectory dir(0);
        first = exact_section(samples, false, 20000, 100, -77);
    }
    {
        CaseDirectory dir(1);
        second = exact_section(samples, false, 20000, 100, -77);
    }
    const std::string from = "Global test of differentiation", to = "END OF RUN";
    ASSERT_FALSE(between(first, from, to).empty());
    EXPECT_EQ(between(first, from, to), between(second, from, to));
}

// Two samples of one single class cannot be tested: -1 with s.d. 1, "-" in
// the table, not counted, and the closing note with error 58 once.
TEST(ExactDifferentiation, PairOfOneSingleClassIsMarkedAndNotCounted) {
    ProjectRun r(
        standard_project({{"one", "a 5 A\n"}, {"two", "a 4 A\n"}, {"three", "b 6 B\na 1 A\n"}}, false),
        TASK_EXACT_TEST_DIFFERENTIATION);
    r.project.Settings.NumPermutPopDiff = 20000;
    r.project.Settings.NumDememoPopDiff = 100;
    const std::string document = r.run();
    const std::vector<Estimate> cells = pair_ps(document);
    ASSERT_EQ(cells.size(), 3u);
    EXPECT_EQ(cells[0].p, -1.0);
    EXPECT_EQ(cells[0].sd, 1.0);
    EXPECT_NE(document.find("\n           2  -1.00000+-1.0000\n"), std::string::npos);
    // Samples 1 and 2 both differ from sample 3 (exact P 0.015 each).
    EXPECT_LT(cells[1].p, 0.05);
    EXPECT_LT(cells[2].p, 0.05);
    const std::string signs =
        between(document, "significance level=0.0500):\n--------------------------------\n\n", "\n\n");
    EXPECT_EQ(signs, std::string(21, ' ') + "1         2         3\n"
                                            "           1                   -         +\n"
                                            "           2         -                   +\n"
                                            "           3         +         +          ");
    EXPECT_NE(document.find("|         1|         1|         2|\n"), std::string::npos);
    EXPECT_NE(document.find("\nAt for one population pair the test was not possible to\n"
                            "be done. This is indicated by an absurde P-value of -1:"),
              std::string::npos);
    const std::string log = r.log();
    const std::size_t note = log.find("unable to build haplotype table");
    EXPECT_NE(note, std::string::npos);
    EXPECT_EQ(log.find("unable to build haplotype table", note + 1), std::string::npos);
}

TEST(ExactDifferentiation, AllSamplesOfOneClassShowMinusOneEverywhere) {
    const std::string document =
        exact_section({{"one", "a 3 A\n"}, {"two", "a 2 A\n"}, {"three", "a 1 A\n"}}, false, 20000, 100);
    EXPECT_NE(
        document.find(" Non-differentiation: Exact P value = -1.00000 +- 1.00000  (0 Markov steps done)"),
        std::string::npos);
    for (const Estimate& e : pair_ps(document))
        EXPECT_EQ(e.p, -1.0);
    EXPECT_NE(document.find("|         0|         0|         0|\n"), std::string::npos);
    EXPECT_EQ(document.find("absurde P-value"), document.rfind("absurde P-value"));
}

// A test that made no chain stored nothing: "n.d." in the widths of its
// numbers, "-" in the table, not counted.
TEST(ExactDifferentiation, TestsThatStoredNothingShowNotDetermined) {
    const std::string document =
        exact_section({{"one", "a 3 A\nb 1 B\n"}, {"two", "a 1 A\nb 3 B\n"}}, false, 0, 100);
    EXPECT_NE(document.find("\n Non-differentiation: Exact P value = n.d. +-  n.d.  (0 Markov steps done)"),
              std::string::npos);
    EXPECT_NE(document.find("\n           2      n.d.+- n.d.\n"), std::string::npos);
    EXPECT_NE(document.find("\n           1                   -\n           2         -          \n"),
              std::string::npos);
    EXPECT_NE(document.find("|         0|         0|\n"), std::string::npos);
}

// A stop before the chains leaves every test without a value of its own:
// none shows a value stored by another.
TEST(ExactDifferentiation, StoppedTestsShowNotDetermined) {
    ReadProject r(standard_project(
        {{"one", "a 3 A\nb 1 B\n"}, {"two", "a 1 A\nb 3 B\n"}, {"three", "a 2 A\nb 2 B\n"}}, false));
    ASSERT_EQ(r.result, 1);
    r.project.Settings.StopFlag = 1;
    DiffInterPop test(&r.project.Settings, r.project.samples);
    test.make_all_tests();
    const std::string document = r.document.str();
    EXPECT_NE(document.find("Exact P value = n.d. +-  n.d.  (0 Markov steps done)"), std::string::npos)
        << document;
    EXPECT_NE(
        document.find("\n           2      n.d.+- n.d.\n           3      n.d.+- n.d.      n.d.+- n.d.\n"),
        std::string::npos)
        << document;
    EXPECT_EQ(test.table, nullptr);
}

TEST(ExactDifferentiation, NoSectionForOneSampleOrUnphasedRecessiveData) {
    {
        CaseDirectory dir(0);
        const std::string document = exact_section({{"one", "a 3 A\nb 1 B\n"}}, false, 20000, 100);
        EXPECT_NE(document.find("END OF RUN NUMBER 1"), std::string::npos);
        EXPECT_EQ(document.find("Exact Test of Sample Differentiation"), std::string::npos);
    }
    {
        CaseDirectory dir(1);
        const std::string document =
            exact_section({{"one", "i1 2 A\n A\ni2 1 B\n B\n"}, {"two", "j1 1 A\n A\nj2 3 B\n B\n"}}, true,
                          20000, 100, -4321, "RecessiveData=1\nRecessiveAllele=\"xxx\"\n");
        EXPECT_NE(document.find("END OF RUN NUMBER 1"), std::string::npos);
        EXPECT_EQ(document.find("Exact Test of Sample Differentiation"), std::string::npos);
    }
}

// The section as its layout gives it, the P values and the citations masked.
TEST(ExactDifferentiation, SectionOfTwoSamples) {
    const std::string document =
        exact_section({{"north", "a 3 A\nb 1 B\n"}, {"south", "a 1 A\nb 3 B\n"}}, false, 20000, 100);
    const std::string rule80(80, '='), rule74(74, '-');
    std::string section = between(document, rule80 + "\n== Exact Test", "\n\n////");
    section = std::regex_replace(section, std::regex(R"(\d\.\d{4,5})"), "#");
    section = std::regex_replace(section, std::regex(R"(<i>[^<]*</i>)"), "<i>REF</i>");
    const std::string expected =
        " of Sample Differentiation Based on Haplotype Frequencies\n" + rule80 +
        "\n"
        "           <i>REF</i>\n"
        "           <i>REF</i>\n"
        "\nList of labels for population samples used below:\n" +
        std::string(49, '-') +
        "\n"
        "Label  \tPopulation name\n"
        "-----  \t---------------\n"
        "  1\tnorth\n"
        "  2\tsouth\n"
        "\n"
        "\n" +
        rule74 + "\nGlobal test of differentiation among sample:\n" + std::string(44, '-') +
        "\n"
        "\n Non-differentiation: Exact P value = # +- #  (20000 Markov steps done)\n\n" +
        rule74 + "\nDifferentiation test between all pairs of samples:\n" + std::string(50, '-') +
        "\n"
        "\nMarkov chain length : 20000 steps)\n\n"
        "Non-differentiation exact P values :\n\n"
        "                1\n"
        "\n"
        "           2   #+-#\n"
        "\n\n" +
        std::string(32, '-') + "\nTable of significant differences (significance level=#):\n" +
        std::string(32, '-') +
        "\n\n"
        "                     1         2\n"
        "           1                   -\n"
        "           2         -          \n"
        "\n\n" +
        std::string(60, '-') +
        "\nHistogram of the number of significant different populations (significance level=#):\n" +
        std::string(60, '-') + "\n\n" + std::string(24, '-') +
        "\n"
        "|         1|         2|\n" +
        std::string(24, '-') +
        "\n"
        "|         0|         0|\n" +
        std::string(24, '-');
    EXPECT_EQ(section, expected);
}

// The chain's steps keep the margins, return the probability ratio of the
// move they make, and refuse what leaves the table.
TEST(ExactDifferentiation, SwapStepsKeepMarginsAndReturnTheRatio) {
    ReadProject r(standard_project(
        {{"one", "a 2 A\nb 1 B\nc 1 C\n"}, {"two", "a 1 A\nb 2 B\nc 3 C\n"}, {"three", "a 2 A\nc 2 C\n"}},
        false));
    ASSERT_EQ(r.result, 1);
    DiffInterPop d(&r.project.Settings, r.project.samples);
    Population** all = r.project.samples->samples.table;
    ASSERT_EQ(d.build_all_table(all[0], all[1]), 1);
    ASSERT_EQ(d.num_classes, 3);
    initialize_ran3(-5);
    int32_t seed = 1;
    const long k = d.num_classes;
    for (int step = 0; step < 200; ++step) {
        const Table before = {{d.table[0][0], d.table[0][1], d.table[0][2]},
                              {d.table[1][0], d.table[1][1], d.table[1][2]}};
        const double ratio = d.swap_in_table(seed, k);
        const Table after = {{d.table[0][0], d.table[0][1], d.table[0][2]},
                             {d.table[1][0], d.table[1][1], d.table[1][2]}};
        double ln_ratio = 0.0; // ln P(after) - ln P(before) = sum ln(before!) - sum ln(after!)
        for (int i = 0; i < 2; ++i)
            for (int j = 0; j < 3; ++j) {
                ln_ratio += std::lgamma(before[i][j] + 1.0) - std::lgamma(after[i][j] + 1.0);
                EXPECT_GE(after[i][j], 0);
            }
        if (before == after) {
            EXPECT_EQ(ratio, 1.0);
        } else {
            EXPECT_NEAR(std::log(ratio), ln_ratio, 1e-12);
        }
        for (int i = 0; i < 2; ++i)
            EXPECT_EQ(after[i][0] + after[i][1] + after[i][2], before[i][0] + before[i][1] + before[i][2]);
        for (int j = 0; j < 3; ++j)
            EXPECT_EQ(after[0][j] + after[1][j], before[0][j] + before[1][j]);
    }
    d.clean_table();

    ASSERT_EQ(d.build_all_table(), 1);
    int column_total[3] = {d.table[0][0] + d.table[1][0] + d.table[2][0],
                           d.table[0][1] + d.table[1][1] + d.table[2][1],
                           d.table[0][2] + d.table[1][2] + d.table[2][2]};
    EXPECT_EQ(column_total[0], 5);
    EXPECT_EQ(column_total[1], 3);
    EXPECT_EQ(column_total[2], 6);
    for (int step = 0; step < 200; ++step)
        d.swap_in_table2(seed, k);
    for (int j = 0; j < 3; ++j)
        EXPECT_EQ(d.table[0][j] + d.table[1][j] + d.table[2][j], column_total[j]);
    EXPECT_EQ(d.table[2][0] + d.table[2][1] + d.table[2][2], 4);
    d.clean_big_table();

    // A class count beyond the table is refused with error 60.
    ASSERT_EQ(d.build_all_table(all[0], all[1]), 1);
    const long beyond = 7;
    EXPECT_EQ(d.swap_in_table(seed, beyond), 1.0);
    EXPECT_NE(r.log.text().find("DiffInterPop::swap_in_table()"), std::string::npos);
}

// A chain in which every counted step agreed (no table as improbable as the
// observed one met, or every table met as improbable) still estimated its P
// from finitely many steps: its s.d. is never 0 but that of one step
// counted the other way, 1/N, shown at least as one unit of its last
// decimal. A precision of 0 then never ends the global test early.
TEST(ExactDifferentiation, EveryStepAlikeGivesNoZeroStandardDeviation) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> samples;
        double P;
    };
    const Case cases[] = {
        {"fixed difference", {{"one", "a 20 A\n"}, {"two", "b 20 B\n"}}, 0.0},
        {"identical samples", {{"one", "a 10 A\nb 10 B\n"}, {"two", "a 10 A\nb 10 B\n"}}, 1.0},
    };
    int k = 0;
    for (const Case& c : cases) {
        CaseDirectory dir(50 + k++);
        SCOPED_TRACE(c.what);
        const std::string document = exact_section(c.samples, false, 100000, 1000);
        EXPECT_NE(document.find("  (100000 Markov steps done)"), std::string::npos) << "every batch runs";
        const Estimate global = global_p(document);
        EXPECT_EQ(global.p, c.P);
        EXPECT_EQ(global.sd, 0.00001);
        const std::vector<Estimate> cells = pair_ps(document);
        ASSERT_EQ(cells.size(), 1u);
        EXPECT_EQ(cells[0].p, c.P);
        EXPECT_EQ(cells[0].sd, 0.0001);
    }
}

// Over twenty seeds the spread of the P values over the mean printed s.d.
// lies between 0.6 and 1.6, for the global and for the pair test (batches
// started afresh from the observed table are independent; twenty spreads
// of 19 degrees of freedom put the ratio within about 0.25 of 1).
TEST(ExactDifferentiation, StandardDeviationMatchesTheSpreadOverSeeds) {
    const std::vector<std::pair<std::string, std::string>> samples = {{"one", "a 6 A\nb 3 B\nc 2 C\n"},
                                                                      {"two", "a 3 A\nb 4 B\nc 5 C\n"}};
    std::vector<double> P[2];
    double mean_sd[2] = {0.0, 0.0};
    for (int seed = 1; seed <= 20; ++seed) {
        CaseDirectory dir(60 + seed);
        const std::string document = exact_section(samples, false, 20000, 500, -100 - seed);
        const Estimate global = global_p(document);
        const std::vector<Estimate> cells = pair_ps(document);
        ASSERT_EQ(cells.size(), 1u);
        P[0].push_back(global.p);
        P[1].push_back(cells[0].p);
        mean_sd[0] += global.sd / 20;
        mean_sd[1] += cells[0].sd / 20;
    }
    for (int t = 0; t < 2; ++t) {
        double mean = 0.0, spread = 0.0;
        for (double p : P[t])
            mean += p / 20;
        for (double p : P[t])
            spread += (p - mean) * (p - mean) / 19;
        spread = std::sqrt(spread);
        const char* what = t == 0 ? "global" : "pair";
        EXPECT_NEAR(mean, exact_p({{6, 3, 2}, {3, 4, 5}}), 4 * spread / std::sqrt(20.0)) << what;
        EXPECT_GT(spread / mean_sd[t], 0.6) << what << ": spread " << spread << ", s.d. " << mean_sd[t];
        EXPECT_LT(spread / mean_sd[t], 1.6) << what << ": spread " << spread << ", s.d. " << mean_sd[t];
    }
}

// An individual lacking an allele at some locus has no genotype class of its
// own: it is left out of the tables, and the section says how many were. A
// pair in which one sample keeps no individual cannot be tested.
TEST(ExactDifferentiation, IndividualsLackingAnAlleleAreLeftOutOfGenotypeClasses) {
    CaseDirectory dir(5110);
    const std::string document = exact_section({{"one", "i1 4 A X\n A X\ni2 2 A X\n B X\nm1 3 A X\n ? X\n"},
                                                {"two", "j1 1 A X\n A X\nj2 2 A X\n B X\nj3 3 B X\n B X\n"
                                                        "m2 2 ? X\n ? X\n"},
                                                {"three", "k1 2 A ?\n A X\n"}},
                                               true);
    const double exact = exact_p({{4, 2, 0}, {1, 2, 3}});
    // The fixture tells the tables apart: the missing-data character as an
    // allele would add classes A/? and ?/?.
    ASSERT_GT(std::fabs(exact - exact_p({{4, 2, 0, 3, 0}, {1, 2, 3, 0, 2}})), 0.05);
    expect_near_exact(global_p(document), exact, "global");
    const std::vector<Estimate> cells = pair_ps(document);
    ASSERT_EQ(cells.size(), 3u);
    expect_near_exact(cells[0], exact, "pair 2-1");
    EXPECT_EQ(cells[1].p, -1.0);
    EXPECT_EQ(cells[2].p, -1.0);
    EXPECT_NE(document.find("\n 7 individuals lacking an allele at some locus are left out of the genotype "
                            "classes.\n"),
              std::string::npos)
        << document;
    EXPECT_NE(document.find("absurde P-value of -1"), std::string::npos);
}

// When most classes of the table hold a single gene copy or individual, every
// table with its margins is (nearly) as probable as the observed one: the
// section warns that the test has no power there.
TEST(ExactDifferentiation, WarnsWhenMostClassesHoldOneCopyOrIndividual) {
    struct Case {
        std::vector<std::pair<std::string, std::string>> samples;
        bool genotypic;
        const char* warning; // empty: no warning
    };
    const Case cases[] = {
        // Six haplotypes seen once each: P = 1 whatever the samples.
        {{{"one", "a 1 A\nb 1 B\nc 1 C\n"}, {"two", "d 1 D\ne 1 E\nf 1 F\n"}},
         false,
         "\n\n Warning: 6 of the 6 classes of the table (haplotypes) hold a single gene copy:\n the test has "
         "no power on these classes, so its P values say little about differentiation."},
        // Multi-locus genotypes of one individual each, but for one class.
        {{{"one", "i1 1 A X\n A Y\ni2 1 B X\n A X\ni3 2 B Y\n B Y\n"},
          {"two", "j1 1 A Z\n A Y\nj2 1 B Z\n A X\nj3 1 B Y\n B Y\n"}},
         true,
         "\n\n Warning: 4 of the 5 classes of the table (genotypes) hold a single individual:\n the "
         "test has no power on these classes, so its P values say little about differentiation."},
        // A haplotype with a missing allele is a class of its own: A ? is
        // not counted with A X (which would leave 1 single class of 2).
        {{{"one", "a 1 A X\nb 1 A ?\n"}, {"two", "c 1 B X\n"}},
         false,
         "\n\n Warning: 3 of the 3 classes of the table (haplotypes) hold a single gene copy:\n the test has "
         "no power on these classes, so its P values say little about differentiation."},
        // Half of the classes hold one copy: not most.
        {{{"one", "a 3 A\nb 1 B\n"}, {"two", "a 1 A\nc 1 C\nd 2 D\n"}}, false, ""},
        {{{"one", "a 5 A\nb 2 B\nc 1 C\n"}, {"two", "a 1 A\nb 3 B\nc 4 C\n"}}, false, ""},
    };
    int k = 0;
    for (const Case& c : cases) {
        CaseDirectory dir(5120 + k++);
        SCOPED_TRACE(k);
        const std::string document = exact_section(c.samples, c.genotypic, 20000, 100);
        const std::size_t global = document.find("Markov steps done)");
        ASSERT_NE(global, std::string::npos);
        const std::size_t warning = document.find(" Warning: ");
        if (*c.warning) {
            EXPECT_EQ(document.find(c.warning), global + std::string("Markov steps done)").size())
                << document;
        } else {
            EXPECT_EQ(warning, std::string::npos) << document;
        }
    }
}
