// The exact test of linkage disequilibrium between pairs of loci, its
// coefficient tables and the histogram of linked loci, on samples read from
// small projects; P values against full enumeration of the tables with the
// observed margins.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <iomanip>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/public.h"
#include "loci_fixture.h"
#include "popgen/popgen.h"
#include "sumstats/sumstat.h"
#include "support/watched_allocations.h"

namespace {
using fixture::Haplotype;

// A two-locus sample whose table is `cells` (rows: alleles R0, R1, ...;
// columns C0, C1, ...): one haplotype per non-empty cell, in row order.
std::vector<Haplotype> table_sample(const std::vector<std::vector<int>>& cells) {
    std::vector<Haplotype> h;
    for (std::size_t i = 0; i < cells.size(); ++i)
        for (std::size_t j = 0; j < cells[i].size(); ++j)
            if (cells[i][j] > 0)
                h.push_back({"R" + std::to_string(i) + " C" + std::to_string(j), cells[i][j]});
    return h;
}

// The exact P: the probability, under the multivariate hypergeometric
// distribution of tables with the observed margins, of the tables not more
// probable than the observed one, by listing every such table.
double exact_P(const std::vector<std::vector<int>>& observed) {
    const std::size_t R = observed.size(), C = observed[0].size();
    std::vector<int> rows(R, 0), cols(C, 0);
    int n = 0;
    for (std::size_t i = 0; i < R; ++i)
        for (std::size_t j = 0; j < C; ++j) {
            rows[i] += observed[i][j];
            cols[j] += observed[i][j];
            n += observed[i][j];
        }
    auto lf = [](int k) { return std::lgamma(k + 1.0); };
    double constant = -lf(n);
    for (int r : rows)
        constant += lf(r);
    for (int c : cols)
        constant += lf(c);
    auto log_probability = [&](const std::vector<std::vector<int>>& t) {
        double p = constant;
        for (const auto& row : t)
            for (int x : row)
                p -= lf(x);
        return p;
    };
    const double observed_p = log_probability(observed);
    double P = 0.0, total = 0.0;
    std::vector<std::vector<int>> t(R, std::vector<int>(C, 0));
    // Every cell but the last row and column chosen; those follow from the
    // margins.
    std::function<void(std::size_t)> fill = [&](std::size_t cell) {
        if (cell == (R - 1) * (C - 1)) {
            std::vector<int> col_left = cols;
            for (std::size_t i = 0; i + 1 < R; ++i) {
                int used = 0;
                for (std::size_t j = 0; j + 1 < C; ++j) {
                    used += t[i][j];
                    col_left[j] -= t[i][j];
                }
                t[i][C - 1] = rows[i] - used;
                if (t[i][C - 1] < 0) return;
                col_left[C - 1] -= t[i][C - 1];
            }
            for (std::size_t j = 0; j < C; ++j) {
                if (col_left[j] < 0) return;
                t[R - 1][j] = col_left[j];
            }
            const double p = log_probability(t);
            total += std::exp(p);
            if (p <= observed_p + 1e-9) P += std::exp(p);
            return;
        }
        const std::size_t i = cell / (C - 1), j = cell % (C - 1);
        for (int x = 0; x <= std::min(rows[i], cols[j]); ++x) {
            t[i][j] = x;
            fill(cell + 1);
        }
    };
    fill(0);
    EXPECT_NEAR(total, 1.0, 1e-9);
    return P;
}

struct ChainRuns {
    double mean = 0, spread = 0, reported_sd = 0;
    int64_t steps = 0;
};

// Twenty chains of one kind on the sample's pair (0, 1): the mean P, the
// spread of the P values, the mean s.d. the chains report.
ChainRuns twenty_chains(LociSample& t, int64_t length, bool long_chain) {
    ChainRuns runs;
    std::vector<double> P;
    for (int r = 0; r < 20; ++r) {
        int pair[3] = {2, 0, 1};
        t.s().PrecisionOnPValueLD = 0.0;
        int64_t L = length;
        const double p = long_chain ? t.sample().calc_gam_des_prob3(pair, L, t.s(), runs.steps)
                                    : t.sample().calc_gam_des_prob2(pair, L, t.s(), runs.steps);
        EXPECT_EQ(pair[0], 2);
        EXPECT_EQ(pair[1], 0);
        EXPECT_EQ(p, t.s().LastLDPValue);
        P.push_back(p);
        runs.mean += p / 20;
        runs.reported_sd += t.s().PrecisionOnPValueLD / 20;
    }
    for (double p : P)
        runs.spread += (p - runs.mean) * (p - runs.mean) / 19;
    runs.spread = std::sqrt(runs.spread);
    return runs;
}

// The s.d. a chain reports says how far its P moves from one run to the
// next: the spread of twenty P values over their mean reported s.d. lies
// between 0.6 and 1.6 (a spread of 19 degrees of freedom is within about
// 0.25 of its expectation).
void expect_sd_matches_spread(const ChainRuns& runs, const char* what) {
    EXPECT_GT(runs.spread / runs.reported_sd, 0.6)
        << what << ": spread " << runs.spread << ", s.d. " << runs.reported_sd;
    EXPECT_LT(runs.spread / runs.reported_sd, 1.6)
        << what << ": spread " << runs.spread << ", s.d. " << runs.reported_sd;
}

// Both chains land within four standard errors of the exact P, the error
// taken from the spread of twenty chains, and their s.d. matches that
// spread: the long chain's from its batches started afresh, the short
// chain's from long batches of its one chain.
void check_chains_against(const std::vector<std::vector<int>>& cells, int seed) {
    initialize_ran3(seed);
    LociSample t(table_sample(cells));
    t.s().MarkovChainDememorisationStepsLD = 1000;
    const double exact = exact_P(cells);
    const ChainRuns short_runs = twenty_chains(t, 100000, false);
    EXPECT_EQ(short_runs.steps, 100172);
    EXPECT_NEAR(short_runs.mean, exact, 4 * short_runs.spread / std::sqrt(20.0)) << "short chain";
    expect_sd_matches_spread(short_runs, "short chain");
    const ChainRuns long_runs = twenty_chains(t, 200000, true);
    EXPECT_EQ(long_runs.steps, 220000);
    EXPECT_NEAR(long_runs.mean, exact, 4 * long_runs.spread / std::sqrt(20.0)) << "long chain";
    expect_sd_matches_spread(long_runs, "long chain");
}

// AB 40, Ab 10, aB 10, ab 40 and its tables.
const std::vector<Haplotype> forty_ten = {{"A B", 40}, {"A b", 10}, {"a B", 10}, {"a b", 40}};
} // namespace

// Fisher's two-sided P of the table (3 1 / 1 3) is 34/70: the tables a = 1
// and a = 3 are equally probable, so the chain must count its returns to a
// table as probable as the observed one.
TEST(LinkageChain, TwoByTwoTableGivesFishersP) {
    EXPECT_NEAR(exact_P({{3, 1}, {1, 3}}), 34.0 / 70, 1e-12);
    check_chains_against({{3, 1}, {1, 3}}, -2718);
}

// The observed table (3 4 / 4 3) is the most probable one of its margins,
// tied with (4 3 / 3 4): every table visited counts, P = 1 exactly; the s.d.
// is that of one step counted the other way, 1/steps, a finite chain showing
// no more than that. Summed in floating point, a step and its reverse need
// not cancel to 0 (ln 3 + ln 3 - ln 5 - ln 5 and back leave 2.2e-16), so the
// count must allow for rounding.
TEST(LinkageChain, ReturnsToATableAsProbableAsTheObservedOneCount) {
    initialize_ran3(-99);
    LociSample t(table_sample({{3, 4}, {4, 3}}));
    for (bool long_chain : {false, true}) {
        int pair[3] = {2, 0, 1};
        int64_t L = long_chain ? 200000 : 100000, steps = 0;
        t.s().PrecisionOnPValueLD = 0.0;
        const double P = long_chain ? t.sample().calc_gam_des_prob3(pair, L, t.s(), steps)
                                    : t.sample().calc_gam_des_prob2(pair, L, t.s(), steps);
        EXPECT_EQ(P, 1.0) << long_chain;
        EXPECT_DOUBLE_EQ(t.s().PrecisionOnPValueLD, 1.0 / static_cast<double>(steps)) << long_chain;
    }
}

// A billion gene copies counted on one haplotype: the chain looks up the
// logarithms of small cells and computes the others, instead of a table of
// one logarithm per counted copy (8 GB, refused here as a machine without
// the memory would refuse it, and a second or more per hundred million
// copies before the first step): memory and time do not grow with the
// counts. The table (N 1 / 1 0) is the more probable of the two tables of
// its margins, (N+1 0 / 0 1) being N + 1 times less probable: P = 1
// exactly, with either chain.
TEST(LinkageChain, ABillionGeneCopiesTakeNoTableOfABillion) {
    initialize_ran3(-31);
    LociSample t({{"A B", 1000000000}, {"A b", 1}, {"a B", 1}});
    for (const bool long_chain : {false, true}) {
        SCOPED_TRACE(long_chain);
        int pair[3] = {2, 0, 1};
        int64_t L = long_chain ? 100001 : 100000, steps = 0;
        t.s().PrecisionOnPValueLD = 0.0;
        double P = -1.0;
        const auto start = std::chrono::steady_clock::now();
        const watched_allocations::Seen seen = watched_allocations::watch([&] {
            P = long_chain ? t.sample().calc_gam_des_prob3(pair, L, t.s(), steps)
                           : t.sample().calc_gam_des_prob2(pair, L, t.s(), steps);
        });
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_EQ(P, 1.0) << t.log();
        EXPECT_EQ(steps, long_chain ? 120000 : 100172);
        EXPECT_LT(seen.largest, std::size_t{1} << 20);
        EXPECT_LT(seen.peak, 4LL << 20);
        EXPECT_LT(seconds, 20.0);
    }
    EXPECT_EQ(t.log().find("not enough memory"), std::string::npos) << t.log();
}

TEST(LinkageChain, ThreeByThreeTableAgainstEveryTableOfItsMargins) {
    check_chains_against({{3, 1, 0}, {1, 2, 2}, {0, 1, 4}}, -3141);
}

TEST(LinkageChain, LengthsStepsAndTrivialPairs) {
    initialize_ran3(-17);
    LociSample t({{"A B C", 3}, {"A b C", 1}, {"a B C", 1}, {"a b ?", 3}, {"? b D", 2}});
    PopGenetics& p = t.sample();
    t.s().MarkovChainDememorisationStepsLD = 10;
    struct Case {
        int64_t length;
        bool long_chain;
        int64_t steps;
    } cases[] = {
        {100, false, 110},      // 10 classes of 11 steps
        {1, false, 2},          // 1 class of 2 steps
        {100001, true, 120000}, // 6 batches
    };
    for (const Case& c : cases) {
        int pair[3] = {2, 0, 1};
        int64_t L = c.length, steps = -1;
        t.s().PrecisionOnPValueLD = 0.0;
        const double P = c.long_chain ? p.calc_gam_des_prob3(pair, L, t.s(), steps)
                                      : p.calc_gam_des_prob2(pair, L, t.s(), steps);
        EXPECT_EQ(steps, c.steps) << c.length;
        EXPECT_GT(P, 0.0);
        EXPECT_LE(P, 1.0);
    }
    // Locus 2 shows C and D, but D only where locus 0 is missing: once those
    // haplotypes are left out the pair has no variation.
    for (bool long_chain : {false, true}) {
        int pair[3] = {2, 0, 2};
        int64_t L = long_chain ? 200000 : 100000, steps = -1;
        t.s().PrecisionOnPValueLD = 0.5;
        const double P = long_chain ? p.calc_gam_des_prob3(pair, L, t.s(), steps)
                                    : p.calc_gam_des_prob2(pair, L, t.s(), steps);
        EXPECT_EQ(P, 1.0);
        EXPECT_EQ(steps, 0);
        EXPECT_EQ(t.s().PrecisionOnPValueLD, 0.0);
        EXPECT_EQ(p.no_variation, 1);
        EXPECT_EQ(pair[1], 0);
        EXPECT_EQ(pair[2], 2);
    }
    EXPECT_EQ(p.contingency_table, nullptr);
}

// The long chain stops after its third batch once the s.d. of the batches
// falls below the precision asked for.
TEST(LinkageChain, LongChainStopsAtThePrecisionAskedFor) {
    initialize_ran3(-23);
    LociSample t(table_sample({{30, 10}, {10, 30}}));
    int pair[3] = {2, 0, 1};
    int64_t L = 1000000, steps = 0;
    t.s().PrecisionOnPValueLD = 0.5;
    t.sample().calc_gam_des_prob3(pair, L, t.s(), steps);
    EXPECT_EQ(steps, 60000);
}

TEST(LinkageChain, TableOfThePairLeavesOutMissingData) {
    LociSample t({{"A B", 2}, {"A ?", 5}, {"a B", 1}, {"? b", 4}, {"a b", 3}, {"A b", 1}});
    PopGenetics& p = t.sample();
    int pair[3] = {2, 0, 1};
    ASSERT_TRUE(p.make_all_table(pair));
    EXPECT_EQ(pair[0], 2);
    EXPECT_EQ(pair[1], 2);
    // Rows A, a and columns B, b in order of first occurrence.
    EXPECT_EQ(p.contingency_table[0][0], 2);
    EXPECT_EQ(p.contingency_table[0][1], 1);
    EXPECT_EQ(p.contingency_table[1][0], 1);
    EXPECT_EQ(p.contingency_table[1][1], 3);
    // A step keeps the margins; a rejected one returns 1.
    int32_t seed = 1;
    for (int k = 0; k < 50; ++k) {
        const double ratio = p.swap_in_table(pair, seed);
        EXPECT_GE(ratio, 0.0);
        const int* r0 = p.contingency_table[0];
        const int* r1 = p.contingency_table[1];
        EXPECT_EQ(r0[0] + r0[1], 3);
        EXPECT_EQ(r0[0] + r1[0], 3);
        EXPECT_EQ(r0[0] + r0[1] + r1[0] + r1[1], 7);
    }
    int beyond[3] = {2, 0, 7};
    EXPECT_FALSE(p.make_all_table(beyond));
    EXPECT_TRUE(fixture::reported(t.log(), "ERROR", "PopGenetics::make_all_table()",
                                  "invalid index in contingency table"));
}

namespace {
// One step of Guo and Thompson's chain written out from its definition:
// rows i1, i2 (i2 != i1) and columns j1, j2 (j2 != j1) drawn in that order,
// each draw repeated when it falls on the bound; the acceptance draw u
// whenever ratio < 1, ratio 0 included, and the move refused when u > ratio
// or ratio <= 0.
struct NaiveChain {
    std::vector<std::vector<int>> T;
    int32_t seed = 1;
    int zero_ratios = 0;

    int draw(int bound, int other) {
        int x;
        do
            x = static_cast<int>(bound * ran3(&seed));
        while (x == bound || x == other);
        return x;
    }
    double step() {
        const int R = static_cast<int>(T.size()), C = static_cast<int>(T[0].size());
        const int i1 = draw(R, -1), j1 = draw(C, -1), i2 = draw(R, i1), j2 = draw(C, j1);
        const double ratio =
            static_cast<double>(T[i1][j1]) * T[i2][j2] / ((T[i1][j2] + 1.0) * (T[i2][j1] + 1.0));
        if (ratio <= 0.0) ++zero_ratios;
        if (ratio < 1.0) {
            const double u = ran3(&seed);
            if (u > ratio || ratio <= 0.0) return 1.0;
        }
        --T[i1][j1];
        --T[i2][j2];
        ++T[i1][j2];
        ++T[i2][j1];
        return ratio;
    }
};
} // namespace

// The chain's steps, the refused ones of ratio 0 among them, take their
// random numbers as the chain is defined to: from one seed the engine's
// chain and the naive one visit the same tables for 10,000 steps.
TEST(LinkageChain, StepsDrawAsTheChainIsDefined) {
    LociSample t(table_sample({{6, 0, 1, 0}, {0, 3, 0, 2}, {1, 0, 0, 4}}));
    PopGenetics& p = t.sample();
    int pair[3] = {2, 0, 1};
    ASSERT_TRUE(p.make_all_table(pair));
    ASSERT_EQ(pair[0], 3);
    ASSERT_EQ(pair[1], 4);
    // The columns stand in order of first occurrence: C0, C2, C1, C3.
    NaiveChain naive;
    for (int i = 0; i < 3; ++i)
        naive.T.emplace_back(p.contingency_table[i], p.contingency_table[i] + 4);
    EXPECT_EQ(naive.T, (std::vector<std::vector<int>>{{6, 1, 0, 0}, {0, 0, 3, 2}, {1, 0, 0, 4}}));
    const int steps = 10000;
    std::vector<std::vector<std::vector<int>>> visited;
    std::vector<double> ratios;
    initialize_ran3(-4242);
    for (int k = 0; k < steps; ++k) {
        ratios.push_back(naive.step());
        visited.push_back(naive.T);
    }
    EXPECT_GT(naive.zero_ratios, steps / 10);
    initialize_ran3(-4242);
    int32_t seed = 1;
    for (int k = 0; k < steps; ++k) {
        ASSERT_EQ(p.swap_in_table(pair, seed), ratios[k]) << "step " << k;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 4; ++j)
                ASSERT_EQ(p.contingency_table[i][j], visited[k][i][j]) << "step " << k;
    }
}

// The table of one locus against the rest of the haplotype: a haplotype
// joins the first earlier class alike at every other locus.
TEST(LinkageChain, LocusAgainstTheRestOfTheHaplotype) {
    LociSample t({{"A B C", 2}, {"a B C", 1}, {"A b C", 4}, {"? b C", 3}, {"a b C", 5}, {"A B D", 1}});
    PopGenetics& p = t.sample();
    int pair[3] = {2, 0, 0};
    ASSERT_TRUE(p.make_all_table4(pair));
    ASSERT_EQ(pair[0], 2);
    ASSERT_EQ(pair[1], 3);
    const int expected[2][3] = {{2, 4, 1}, {1, 5, 0}};
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_EQ(p.contingency_table[i][j], expected[i][j]) << i << j;
    initialize_ran3(-5);
    int64_t L = 10000, steps = 0;
    int tested[3] = {2, 0, 0};
    const double P = p.calc_gam_des_prob4(tested, L, t.s(), steps);
    EXPECT_EQ(steps, 10100);
    EXPECT_GT(P, 0.0);
}

namespace {
// Four loci: 0 and 2 in disequilibrium, 1 monomorphic, 3 varying only where
// 2 is missing.
const std::vector<Haplotype> four_loci = {
    {"A X B C", 3}, {"A X b C", 1}, {"a X B C", 1}, {"a X b C", 3}, {"a X ? c", 1}};

std::string header(int64_t L, int D) {
    return "Test of linkage disequilibrium for all pairs of loci:\n" + dashes(53) + "\n\n\n" +
           "Exact test using a Markov chain :\nChain length     :" + std::to_string(L) +
           "\nDememorization   :" + std::to_string(D) +
           "\nNote: The test is only performed for polymorphic pairs of loci\n\n";
}

std::string banner(int a, int b) {
    return "\n--------------------\nLoci " + std::to_string(a) + " and " + std::to_string(b) +
           "\n--------------------\n";
}
} // namespace

TEST(LinkageAnalysis, PairsInOrderWithTheirLinesRowsTablesAndHistogram) {
    initialize_ran3(-77);
    LociSample t(four_loci);
    SummaryFiles files("_LINKAGE_DISEQUILIBRIUM_");
    t.s().MakeExactTestLD = 1;
    t.s().MarkovChainDememorisationStepsLD = 10;
    t.s().PrecisionOnPValueLD = 0.25;
    t.s().PrintFlagHistogramLD = 0;
    t.document << std::fixed << std::setprecision(5);
    t.sample().calc_all_gam_des(t.document, 100000, t.s());
    const std::string text = t.text();

    ASSERT_EQ(text.substr(0, header(100000, 10).size()), header(100000, 10));
    std::istringstream lines(text.substr(header(100000, 10).size()));
    std::string line;
    std::getline(lines, line);
    EXPECT_TRUE(std::regex_match(
        line, std::regex(R"(Pair \(0, 2\) Exact P=[01]\.\d{5}  \+-  0\.\d{5} \(100172 Steps done\))")))
        << line;
    // Every table with the margins of (0, 3) is as probable as the observed
    // one or less: P 1, its s.d. 1/100172 shown as one unit of the last
    // decimal of the document's fixed notation.
    std::getline(lines, line);
    EXPECT_EQ(line, "Pair (0, 3) Exact P=1.00000  +-  0.00001 (100172 Steps done)");
    std::getline(lines, line);
    EXPECT_EQ(line, "Pair (2, 3) Exact P=1.00000  +-  0.00000 (0 Steps done)");
    EXPECT_EQ(t.s().PrecisionOnPValueLD, 0.25);
    EXPECT_EQ(t.s().PrintFlagHistogramLD, 2);

    const std::size_t table = text.find("\nTable of significant linkage disequilibrium");
    const std::size_t histogram = text.find("\nNumber of linked loci per polymorphic locus");
    const std::size_t first_banner = text.find(banner(0, 2));
    ASSERT_NE(table, std::string::npos);
    ASSERT_NE(histogram, std::string::npos);
    EXPECT_LT(table, histogram);
    EXPECT_LT(histogram, first_banner);
    EXPECT_LT(first_banner, text.find(banner(0, 3)));
    EXPECT_LT(text.find(banner(0, 3)), text.find(banner(2, 3)));
    // The pair without variation gets its banner and no table.
    EXPECT_EQ(text.find("Observed contingency table", text.find(banner(2, 3))), std::string::npos);
    EXPECT_TRUE(file_exists("ld_dis.xl"));

    const std::string pro = files.rows("l_d_pro.sum");
    const std::string head = quoted_input() + "\t\"s0\"\t";
    EXPECT_EQ(pro.find(head + "0\t2\t100172\t"), 0u) << pro;
    EXPECT_NE(pro.find(head + "0\t3\t100172\t1\t9.98283e-06\n"), std::string::npos) << pro;
    EXPECT_NE(pro.find(head + "2\t3\t0\t1\t0\n"), std::string::npos) << pro;
    // Without D values every row ends after the loci.
    EXPECT_EQ(files.rows("l_d_val.sum"), head + "0\t2\t\n" + head + "0\t3\t\n" + head + "2\t3\t\n");
}

TEST(LinkageAnalysis, WithoutTheTestOnlyTheCoefficientTables) {
    for (int64_t L : {int64_t{100}, int64_t{-5}}) {
        LociSample t(four_loci);
        t.s().MakeExactTestLD = L > 0 ? 0 : 1;
        t.sample().calc_all_gam_des(t.document, L, t.s());
        const std::string text = t.text();
        EXPECT_EQ(text.find("Pair ("), std::string::npos) << L;
        EXPECT_EQ(text.find("Test of linkage"), std::string::npos) << L;
        EXPECT_EQ(text.find("Table of significant"), std::string::npos) << L;
        EXPECT_EQ(text.find("Number of linked loci"), std::string::npos) << L;
        EXPECT_EQ(text.substr(0, banner(0, 2).size()), banner(0, 2)) << L;
        EXPECT_NE(text.find(banner(2, 3)), std::string::npos) << L;
        EXPECT_EQ(t.log().find("not enough memory"), std::string::npos);
    }
}

TEST(LinkageAnalysis, NothingForOneLocusOrNone) {
    LociSample one({{"A X", 2}, {"a X", 3}});
    one.s().MakeExactTestLD = 1;
    one.sample().calc_all_gam_des(one.document, 100, one.s());
    EXPECT_EQ(one.text(), "");
    EXPECT_TRUE(fixture::reported(one.log(), "WARNING", "PopGenetics::calc_all_gam_des()",
                                  "linkage disequilibrium cannot be computed on a single locus"));
    one.sample().haplotypes.Flush();
    one.sample().calc_all_gam_des(one.document, 100, one.s());
    EXPECT_EQ(one.text(), "");
    EXPECT_TRUE(
        fixture::reported(one.log(), "ERROR", "PopGenetics::calc_all_gam_des()", "haplotype list is empty"));
}

namespace {
// The D-value tables of a 2 x 2 table in the widths of allele names of up
// to three characters (1) or of four (2): every cell v or -v.
std::string value_table(const std::string& label, const std::vector<std::string>& rows,
                        const std::vector<std::string>& cols, int width, int decimals,
                        const std::vector<std::vector<double>>& v) {
    std::ostringstream out;
    out << std::setw(15) << label << "|";
    for (const std::string& c : cols)
        out << std::setw(width) << c << "|";
    out << "\n" << std::fixed << std::showpoint << std::setprecision(decimals);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        out << std::setw(15) << rows[i] << "|";
        for (double x : v[i])
            out << std::setw(width) << x << "|";
        out << "\n";
    }
    return out.str();
}
} // namespace

// D, D', r2 and the chi-square of AB 40, Ab 10, aB 10, ab 40 worked by
// hand: pa = pb = 0.5, pAB = 0.4, D = 0.15, Dmax = 0.25, D' = 0.6,
// r2 = 0.0225/0.0625 = 0.36, chi2 = 36, P(chi2 > 36, 1 d.f.) = 1.97e-9.
TEST(LinkageCoefficients, TablesOfTwoDiallelicLociInTheWidthsOfTheirNames) {
    struct Case {
        std::vector<std::string> a, b;
        int count_width, expected_width, width, decimals;
    } cases[] = {
        {{"A", "a"}, {"B", "b"}, 4, 8, 8, 4},
        {{"Abc", "a"}, {"B", "b"}, 4, 8, 8, 4},
        {{"AAAA", "aaaa"}, {"BBBB", "bbbb"}, 5, 9, 6, 2},
    };
    int k = 0;
    for (const Case& c : cases) {
        CaseDirectory dir(k++);
        SummaryFiles files("_LINKAGE_DISEQUILIBRIUM_");
        LociSample t({{c.a[0] + " " + c.b[0], 40},
                      {c.a[0] + " " + c.b[1], 10},
                      {c.a[1] + " " + c.b[0], 10},
                      {c.a[1] + " " + c.b[1], 40}});
        t.s().ComputeDvalues = 1;
        t.s().MakeExactTestLD = 0;
        t.sample().calc_all_gam_des(t.document, 100000, t.s());
        std::ostringstream table1;
        table1 << std::setw(15) << "Locus0\\Locus1"
               << "|" << std::setw(c.count_width) << c.b[0] << "|" << std::setw(c.count_width) << c.b[1]
               << "|\n"
               << std::setw(15) << c.a[0] << "|" << std::setw(c.count_width) << 40 << "|"
               << std::setw(c.count_width) << 10 << "|   50\n"
               << std::setw(15) << c.a[1] << "|" << std::setw(c.count_width) << 10 << "|"
               << std::setw(c.count_width) << 40 << "|   50\n"
               << std::setw(15) << " "
               << "|" << std::setw(c.count_width) << 50 << "|" << std::setw(c.count_width) << 50 << "|\n"
               << "  Total number of gametes : 100\n";
        const std::string label = "Locus0\\Locus1";
        auto signs = [](double v) { return std::vector<std::vector<double>>{{v, -v}, {-v, v}}; };
        auto all = [](double v) { return std::vector<std::vector<double>>{{v, v}, {v, v}}; };
        const std::string expected =
            banner(0, 1) + "\n  1: Observed contingency table\n\n" + table1.str() +
            "\n  2: Expected table\n\n" + value_table(label, c.a, c.b, c.expected_width, 2, all(25)) +
            "\n 3: Table of disequilibrium values (D=pab-pa*pb) for all two-locus haplotypes\n\n" +
            value_table(label, c.a, c.b, c.width, c.decimals, signs(0.15)) +
            "\n 4: Table of standardized disequilibrium values (D'=D/Dmax)\n\n" +
            value_table(label, c.a, c.b, c.width, c.decimals, signs(0.6)) +
            "\n 4: Table of standardized disequilibrium values (r2)\n\n" +
            value_table(label, c.a, c.b, c.width, c.decimals, all(0.36)) +
            "\n 5: Table of Chi-square values ( Chi2=sqr(D)*n/(pa*(1-pa)*pb*(1-pb)) )\n\n" +
            value_table(label, c.a, c.b, c.width, c.decimals, all(36)) +
            "\n 6: Table of Chi-square P values (1 d.f.)\n\n" +
            value_table(label, c.a, c.b, c.width, c.decimals, all(0));
        EXPECT_EQ(t.text(), expected) << c.a[0];
        EXPECT_EQ(t.document.precision(), 8);
        // D, D', Hedrick's weighted |D'|, r, r2 and the weighted r2 of the
        // last pair of alleles (a, b).
        EXPECT_EQ(files.rows("l_d_val.sum"),
                  quoted_input() + "\t\"s0\"\t0\t1\t   0.15\t    0.6\t    0.6\t    0.6\t   0.36\t   0.36\n");
    }
}

TEST(LinkageCoefficients, WithoutDValuesOnlyTheObservedAndExpectedTables) {
    LociSample t(forty_ten);
    t.s().ComputeDvalues = 0;
    t.s().MakeExactTestLD = 0;
    t.sample().calc_all_gam_des(t.document, 100, t.s());
    EXPECT_NE(t.text().find("2: Expected table"), std::string::npos);
    EXPECT_EQ(t.text().find(" 3: Table"), std::string::npos);
}

// |D'| and r2 of a pair from its haplotype counts, the textbook way, for
// the last allele of each locus in order of first occurrence.
namespace {
struct PairValues {
    double dprime, r2;
};
PairValues textbook(const std::vector<Haplotype>& h, int a, int b) {
    auto allele = [](const std::string& text, int l) {
        std::istringstream in(text);
        std::string x;
        for (int i = 0; i <= l; ++i)
            in >> x;
        return x;
    };
    std::string last_a, last_b;
    std::vector<std::string> seen_a, seen_b;
    double n = 0, na = 0, nb = 0, nab = 0;
    for (const Haplotype& x : h) {
        const std::string u = allele(x.text, a), v = allele(x.text, b);
        if (std::find(seen_a.begin(), seen_a.end(), u) == seen_a.end()) seen_a.push_back(u);
        if (std::find(seen_b.begin(), seen_b.end(), v) == seen_b.end()) seen_b.push_back(v);
    }
    for (const Haplotype& x : h) {
        const bool ua = allele(x.text, a) == seen_a.back(), vb = allele(x.text, b) == seen_b.back();
        n += x.count;
        na += ua ? x.count : 0;
        nb += vb ? x.count : 0;
        nab += ua && vb ? x.count : 0;
    }
    const double pa = na / n, pb = nb / n, D = nab / n - pa * pb;
    const double Dmax =
        D > 0 ? std::min(pa * (1 - pb), pb * (1 - pa)) : std::min(pa * pb, (1 - pa) * (1 - pb));
    return {std::fabs(D / Dmax), D * D / (pa * (1 - pa) * pb * (1 - pb))};
}
} // namespace

// The linkage values of the summary-statistics table: adjacent pairs, their
// means over this sample's pairs only, the means over all pairs and the
// flank pair, the first and the last polymorphic locus.
TEST(LinkageCoefficients, SummaryStatisticsOfAdjacentAllAndFlankPairs) {
    // Locus 0 is monomorphic: the polymorphic loci are 1, 2 and 3.
    const std::vector<Haplotype> h = {
        {"M A B C", 5}, {"M A b C", 2}, {"M a B c", 1}, {"M a b c", 4}, {"M A b c", 3}};
    for (bool with_test : {false, true}) {
        LociSample t(h);
        t.s().ComputeDvalues = 1;
        t.s().MakeExactTestLD = with_test;
        for (auto& selection : SumStat.linkage) {
            selection.selected = true;
            selection.values.count = 0;
            // Values of an earlier sample.
            selection.values.Add(9.0);
        }
        t.sample().calc_all_gam_des(t.document, 100, t.s());
        const PairValues p12 = textbook(h, 1, 2), p13 = textbook(h, 1, 3), p23 = textbook(h, 2, 3);
        auto list = [](TSumStat::LinkageStatistic k) {
            std::vector<double> v;
            for (int i = 0; i < SumStat.linkage[k].values.count; ++i)
                v.push_back(SumStat.linkage[k].values[i]);
            return v;
        };
        const std::vector<double> earlier = with_test ? std::vector<double>{} : std::vector<double>{9.0};
        auto then = [&](std::vector<double> v) {
            v.insert(v.begin(), earlier.begin(), earlier.end());
            return v;
        };
        const double tolerance = 1e-12;
        auto expect_list = [&](TSumStat::LinkageStatistic k, const std::vector<double>& expected) {
            const std::vector<double> got = list(k);
            ASSERT_EQ(got.size(), expected.size()) << k << " " << with_test;
            for (std::size_t i = 0; i < got.size(); ++i)
                EXPECT_NEAR(got[i], expected[i], tolerance) << k << " " << i << " " << with_test;
        };
        expect_list(TSumStat::ALL_ADJ_DPRIME, then({p12.dprime, p23.dprime}));
        expect_list(TSumStat::ALL_ADJ_R2, then({p12.r2, p23.r2}));
        expect_list(TSumStat::MEAN_ADJ_DPRIME, then({(p12.dprime + p23.dprime) / 2}));
        expect_list(TSumStat::MEAN_ADJ_R2, then({(p12.r2 + p23.r2) / 2}));
        expect_list(TSumStat::MEAN_ALL_DPRIME, then({(p12.dprime + p13.dprime + p23.dprime) / 3}));
        expect_list(TSumStat::MEAN_ALL_R2, then({(p12.r2 + p13.r2 + p23.r2) / 3}));
        expect_list(TSumStat::FLANK_DPRIME, then({p13.dprime}));
        expect_list(TSumStat::FLANK_R2, then({p13.r2}));
        for (auto& selection : SumStat.linkage)
            selection.selected = false;
    }
}

// Second-allele counts c = 1, 2, 3 (locus 2's two alleles tie at 3; the
// missing allele of locus 0 is left out); loci 0-1 and 1-2 in significant
// disequilibrium, 0-2 not.
TEST(LinkedLociHistogram, TablesSideFileAndBatchRows) {
    LociSample t({{"a b c", 1}, {"A b c", 1}, {"A B c", 1}, {"A B C", 3}, {"? B C", 1}});
    SummaryFiles files("_LINKAGE_DISEQUILIBRIUM_");
    int loci[3] = {0, 1, 2};
    int c[3] = {-1, -1, -1};
    int n = 3;
    t.sample().init_all_min_allele(n, loci, c);
    EXPECT_EQ(c[0], 1);
    EXPECT_EQ(c[1], 2);
    EXPECT_EQ(c[2], 3);
    TriMat P(3);
    P(1, 0) = 0.01;
    P(2, 0) = 0.5;
    P(2, 1) = 0.001;
    t.s().SignificanceLevelLD = 0.05;
    t.sample().print_ld_histo(3, loci, P, t.s(), t.document);

    const std::string expected =
        "\nNumber of linked loci per polymorphic locus (significance level=0.05):\n" + dashes(42) +
        "\ny\\Locus:     0    1    2   No. of Loci\n" + dashes(44) +
        "\n     1       1    2    1            3\n" + dashes(44) +
        "\n     2       *    1    1            2\n" + dashes(44) +
        "\n     3       *    *    0            1\n" + dashes(44) + "\n\n\n\n" +
        "\nPercentage of linked loci per locus (significance level=0.05):\n" + dashes(51) +
        "\ny\\Locus:        0       1       2   No. of Loci\n" + dashes(53) +
        "\n     1       50.0   100.0    50.0            3\n" + dashes(53) +
        "\n     2          *   100.0   100.0            2\n" + dashes(53) +
        // U = 1 divides by U' - 1 with U' = 2.
        "\n     3          *       *     0.0            2\n" + dashes(53) +
        "\n\n\nRemark: All these results can be found in the file: ld_dis.xl\n\n";
    EXPECT_EQ(t.text(), expected);
    EXPECT_EQ(read_file("ld_dis.xl"), "y\\Locus: \t0\t1\t2\t   No. of Loci\n"
                                      "1\t1\t2\t1\t3\n2\t-1\t1\t1\t2\n3\t-1\t-1\t0\t1\n\n\n\n"
                                      "y\\Locus: \t0\t1\t2\t   No. of Loci\n"
                                      "1\t50\t100\t50\t3\n2\t-1\t100\t100\t2\n3\t-1\t-1\t0\t2\n");
    EXPECT_EQ(files.rows("link_dis.sum"), "\t\t\t0\t1\t2\t\n0.05\t1\t3\t1\t2\t1\t\n"
                                          "0.05\t2\t2\t-1\t1\t1\t\n0.05\t3\t1\t-1\t-1\t0\t\n");
}

TEST(LinkedLociHistogram, AtMostFiveRows) {
    LociSample t({{"A B", 9}, {"a b", 7}, {"A b", 1}});
    int loci[2] = {0, 1};
    int c[2];
    int n = 2;
    t.sample().init_all_min_allele(n, loci, c);
    EXPECT_EQ(c[0], 7);
    EXPECT_EQ(c[1], 8);
    TriMat P(2);
    t.sample().print_ld_histo(2, loci, P, t.s(), t.document);
    EXPECT_NE(t.text().find("\n     5       1    1            2\n"), std::string::npos) << t.text();
    EXPECT_EQ(t.text().find("\n     6 "), std::string::npos);
}
