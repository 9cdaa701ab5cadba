// The batch-means P value and standard deviation against the textbook
// formula worked in the test on explicit batches.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <sstream>
#include <vector>

#include "foundation/batch_means.h"

namespace {
// The steps of a chain: step t counts when pattern(t).
std::vector<bool> chain_of(int64_t T, bool (*pattern)(int64_t)) {
    std::vector<bool> steps;
    for (int64_t t = 0; t < T; ++t)
        steps.push_back(pattern(t));
    return steps;
}

// The naive estimate: the steps cut by hand at floor(T (b + 1) / B), the
// batch means p_b, P over all steps, and sd^2 = B / (B - 1) * sum_b (m_b /
// T)^2 (p_b - P)^2 -- sum (p_b - P)^2 / (B (B - 1)) for equal batches --
// never below 1/T.
void naive(const std::vector<bool>& steps, int B, double& P, double& sd) {
    const int64_t T = static_cast<int64_t>(steps.size());
    if (T < B) B = static_cast<int>(T);
    int64_t counted = 0;
    for (bool c : steps)
        counted += c;
    P = static_cast<double>(counted) / static_cast<double>(T);
    double sum = 0.0;
    int64_t start = 0;
    for (int b = 0; b < B; ++b) {
        const int64_t end = T * (b + 1) / B;
        int64_t c = 0;
        for (int64_t t = start; t < end; ++t)
            c += steps[t];
        const double m = static_cast<double>(end - start);
        const double p_b = static_cast<double>(c) / m;
        sum += (m / T) * (m / T) * (p_b - P) * (p_b - P);
        start = end;
    }
    sd = std::sqrt(static_cast<double>(B) / (B - 1) * sum);
    if (sd < 1.0 / T) sd = 1.0 / T;
}
} // namespace

// One chain cut into contiguous batches: equal and unequal lengths, a chain
// shorter than the number of batches, and chains whose steps all agree.
TEST(ChainBatches, OneChainAgainstTheFormula) {
    struct Case {
        int64_t T;
        bool (*pattern)(int64_t);
    };
    const Case cases[] = {
        {2000, [](int64_t t) { return t % 7 == 0 || t % 11 == 0; }},
        {1013, [](int64_t t) { return (t * t) % 13 < 4; }},
        {3, [](int64_t t) { return t == 1; }},
        {1001000, [](int64_t) { return false; }},
        {4000, [](int64_t) { return true; }},
    };
    for (const Case& c : cases) {
        const std::vector<bool> steps = chain_of(c.T, c.pattern);
        ChainBatches batches;
        ASSERT_TRUE(batches.start_chain(c.T));
        for (bool s : steps)
            batches.step(s);
        double P, sd;
        naive(steps, ChainBatches::batches_of_one_chain, P, sd);
        SCOPED_TRACE(c.T);
        EXPECT_EQ(batches.steps(), c.T);
        EXPECT_EQ(batches.batches(), c.T < 20 ? c.T : 20);
        EXPECT_DOUBLE_EQ(batches.P(), P);
        EXPECT_NEAR(batches.sd(), sd, 1e-12 * sd);
        EXPECT_GE(batches.sd(), 1.0 / static_cast<double>(c.T));
    }
    // A trend the batches see (steps counting in the first half only): half
    // the batches at 1, half at 0, sd = sqrt(20 * 0.25 / (20 * 19)).
    ChainBatches trend;
    ASSERT_TRUE(trend.start_chain(1000));
    for (int t = 0; t < 1000; ++t)
        trend.step(t < 500);
    EXPECT_NEAR(trend.sd(), std::sqrt(0.25 / 19), 1e-12);
}

// Batches given whole (chains started afresh): the s.d. of their mean,
// and 1/T when they all agree.
TEST(ChainBatches, WholeBatches) {
    ChainBatches b;
    ASSERT_TRUE(b.reserve(4));
    for (int64_t c : {10, 30, 20, 40})
        b.add(c, 100);
    EXPECT_DOUBLE_EQ(b.P(), 0.25);
    // Batch means 0.1, 0.3, 0.2, 0.4: squares 0.0225, 0.0025, 0.0025, 0.0225.
    EXPECT_NEAR(b.sd(), std::sqrt(0.05 / 12), 1e-15);
    ChainBatches none;
    ASSERT_TRUE(none.reserve(3));
    for (int k = 0; k < 3; ++k)
        none.add(0, 2000);
    EXPECT_EQ(none.P(), 0.0);
    EXPECT_DOUBLE_EQ(none.sd(), 1.0 / 6000);
    ChainBatches empty;
    EXPECT_EQ(empty.sd(), 0.0);
}

// The chains of a long test (two billion steps of the exact test make
// 214,748 batches of 10,000) take room for their batches as they come: a
// reserve for more batches than any memory holds succeeds, and every batch
// added, far beyond the first room, counts in the s.d. as in the formula.
TEST(ChainBatches, RoomForTheBatchesAsTheyCome) {
    ChainBatches b;
    ASSERT_TRUE(b.reserve(int64_t(1) << 40));
    std::vector<bool> steps;
    const int64_t B = 5000, m = 7;
    for (int64_t k = 0; k < B; ++k) {
        int64_t counted = 0;
        for (int64_t t = 0; t < m; ++t) {
            const bool s = (k * 31 + t * t) % 5 < 2;
            steps.push_back(s);
            counted += s;
        }
        b.add(counted, m);
    }
    double P, sd;
    naive(steps, static_cast<int>(B), P, sd);
    EXPECT_EQ(b.batches(), B);
    EXPECT_EQ(b.steps(), B * m);
    EXPECT_DOUBLE_EQ(b.P(), P);
    EXPECT_NEAR(b.sd(), sd, 1e-12 * sd);
}

// An s.d. never reads as 0 where it is printed, and is left alone where it
// shows.
TEST(ChainBatches, ShownStandardDeviation) {
    EXPECT_DOUBLE_EQ(shown_sd(1e-6, 5), 1e-5);
    EXPECT_EQ(shown_sd(4.7e-3, 5), 4.7e-3);
    EXPECT_DOUBLE_EQ(shown_sd(4.7e-3, 1), 0.1);
    EXPECT_EQ(shown_sd(0.0, 5), 0.0);
    std::ostringstream fixed, general;
    fixed << std::fixed;
    fixed.precision(4);
    EXPECT_DOUBLE_EQ(shown_sd(1e-6, fixed), 1e-4);
    EXPECT_EQ(shown_sd(1e-6, general), 1e-6);
}
