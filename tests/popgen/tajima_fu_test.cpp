#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "popgen/popgen.h"
#include "sample_fixture.h"
#include "support/textbook.h"

namespace {
// Mean number of pairwise differences and segregating sites of sequences,
// by comparing every pair and every column.
void pi_and_S(const std::vector<std::string>& seqs, double& pi, double& S) {
    double sum = 0, pairs = 0;
    for (std::size_t i = 0; i < seqs.size(); ++i)
        for (std::size_t j = 0; j < i; ++j, ++pairs)
            for (std::size_t s = 0; s < seqs[i].size(); ++s)
                sum += seqs[i][s] != seqs[j][s];
    pi = sum / pairs;
    S = 0;
    for (std::size_t s = 0; s < seqs[0].size(); ++s)
        for (const std::string& q : seqs)
            if (q[s] != seqs[0][s]) {
                ++S;
                break;
            }
}

} // namespace

TEST(TajimaD, HandMadeSamplesFollowTajimasFormula) {
    struct Case {
        std::vector<std::string> seqs;
        double D;
    } cases[] = {{{"AA", "AA", "AT", "TA"}, -0.709896},
                 {{"AA", "AA", "TT", "TT"}, 1.893056},
                 {{"ACGTA", "ACGTT", "ACCTA", "TCGTA", "ACGTA", "GCGAA"}, NAN},
                 {{"AAAAAAAA", "AAAAAAAT", "AAAAAATT", "AAAAATTT", "AAAATTTT", "AAATTTTT", "AATTTTTT"}, NAN}};
    for (const Case& c : cases) {
        double pi, S;
        pi_and_S(c.seqs, pi, S);
        const int n = static_cast<int>(c.seqs.size());
        PopGenetics p;
        p.tajima_P = 0.5;
        const double expected = textbook::tajima_D(n, S, pi);
        if (!std::isnan(c.D)) {
            EXPECT_NEAR(expected, c.D, 1e-6);
        }
        EXPECT_NEAR(p.tajimaD(n, pi, S), expected, 1e-12);
        EXPECT_EQ(p.tajima_P, 0.5);
        EXPECT_NEAR(p.fast_tajimaD(n, pi, S), expected, 1e-12);
    }
}

TEST(TajimaD, CasesWithoutAStatistic) {
    PopGenetics p;
    for (int fast = 0; fast < 2; ++fast) {
        auto D = [&](int n, double pi, double S) {
            return fast ? p.fast_tajimaD(n, pi, S) : p.tajimaD(n, pi, S);
        };
        p.tajima_P = 0.5;
        EXPECT_EQ(D(5, 0, 0), 0); // no segregating site
        EXPECT_EQ(p.tajima_P, -1);
        p.tajima_P = 0.5;
        EXPECT_EQ(D(2, 1, 1), 0); // two copies: e2 = 0 and V = 0
        EXPECT_EQ(p.tajima_P, -1);
    }
    // pi exactly S/a1: D is 0; the P value stays as it was.
    const double a1 = 1 + 1 / 2.0 + 1 / 3.0;
    p.tajima_P = 0.5;
    EXPECT_EQ(p.tajimaD(4, 3 / a1, 3), 0);
    EXPECT_EQ(p.tajima_P, 0.5);
    EXPECT_EQ(p.fast_tajimaD(4, 3 / a1, 3), 0);
}

TEST(TajimaD, BetaDensityOfD) {
    EXPECT_NEAR(Tajima_D_density(2, 3, -2, 2, 0), 24.0 / 2 * 2 * 4 / 256, 1e-9);
    // A density over [Dmin, Dmax].
    double sum = 0;
    const int steps = 20000;
    for (int i = 0; i < steps; ++i)
        sum += Tajima_D_density(2.5, 1.7, -1.5, 2.2, -1.5 + 3.7 * (i + 0.5) / steps) * 3.7 / steps;
    EXPECT_NEAR(sum, 1, 1e-4);
    EXPECT_EQ(Tajima_D_density(2, 3, -2, 2, 2), 0);
    EXPECT_EQ(Tajima_D_density(2, 3, 1, 1, 1), 0);
}

// Fs = ln(S'/(1 - S')), S' = P(K >= k | theta) from Stirling numbers.
TEST(FuFs, FromEwensDistribution) {
    const Stirling stirling;
    struct Case {
        int n, k;
        double theta;
    } cases[] = {{4, 3, 1.0}, {10, 2, 0.8}, {10, 7, 2.5}, {20, 12, 3.3}, {20, 3, 6.0}, {20, 18, 3.0}};
    for (const Case& c : cases) {
        SampleProject project(std::vector<int>(1, c.n));
        PopGenetics& p = project.sample();
        long double S = 0;
        for (int j = c.k; j <= c.n; ++j)
            S += stirling.ewens(c.n, j, c.theta);
        double Fs = 99;
        EXPECT_EQ(p.Fu_Fs(c.theta, c.k, Fs, true), 1);
        EXPECT_NEAR(Fs, std::log(static_cast<double>(S / (1 - S))), 1e-8) << c.n << " " << c.k;
    }
    SampleProject four({4});
    double Fs = 0;
    four.sample().Fu_Fs(1.0, 3, Fs, false);
    EXPECT_NEAR(Fs, std::log(7.0 / 17), 1e-9);
    EXPECT_EQ(four.log.text().find("#[WARNING"), std::string::npos);
}

TEST(FuFs, InfiniteOrRefusedWithTheirWarnings) {
    for (bool report : {false, true}) {
        SampleProject ten({10});
        PopGenetics& p = ten.sample();
        double Fs = 5;
        EXPECT_EQ(p.Fu_Fs(0.0, 2, Fs, report), 0); // no diversity
        EXPECT_EQ(Fs, largest_float);
        Fs = 5;
        EXPECT_EQ(p.Fu_Fs(1.5, 1, Fs, report), 0); // one allele: P(K >= 1) = 1
        EXPECT_EQ(Fs, largest_float);
        Fs = 5;
        EXPECT_EQ(p.Fu_Fs(10001.0, 2, Fs, report), 0);
        EXPECT_EQ(Fs, largest_float);
        Fs = 5;
        EXPECT_EQ(p.Fu_Fs(std::numeric_limits<double>::quiet_NaN(), 2, Fs, report), 0);
        EXPECT_EQ(Fs, 5);
        const std::string log = ten.log.text();
        const std::string place = "from function \"PopulDNA::Fu_Fs()\" : ";
        EXPECT_EQ(log.find(place + "No molecular diversity within a sample while performing Fu's test") !=
                      std::string::npos,
                  report);
        EXPECT_EQ(log.find(place + "negative S value, Fs cannot be computed") != std::string::npos, report);
        EXPECT_EQ(log.find("too many alleles"), std::string::npos);
    }
    for (bool report : {false, true}) {
        SampleProject large({2500, 2500});
        double Fs = 5;
        EXPECT_EQ(large.sample().Fu_Fs(2.0, 2, Fs, report), 0);
        EXPECT_EQ(Fs, 5);
        EXPECT_EQ(large.log.text().find("\"PopulDNA::Fu_Fs()\" : too many alleles, or too large sample") !=
                      std::string::npos,
                  report);
    }
}

namespace {
// P(K = j), j = 0 .. n: the number of alleles among n gene copies is a sum
// of independent Bernoulli(theta/(theta+i)), i = 0 .. n-1 (each gene copy
// traced back is a new allele or a copy of an earlier one, Hoppe's urn).
// Every term is positive, so the tail sums keep their relative precision.
std::vector<long double> alleles_distribution(int n, double theta) {
    std::vector<long double> P(n + 1, 0.0L);
    P[0] = 1.0L;
    for (int i = 0; i < n; ++i) {
        const long double q = theta / (theta + i);
        for (int j = i + 1; j >= 1; --j)
            P[j] = P[j] * (1 - q) + P[j - 1] * q;
        P[0] *= 1 - q;
    }
    return P;
}
} // namespace

// Fs of large samples whose k lies deep in either tail of Ewens'
// distribution, where S' = P(K >= k) or 1 - S' is far below what a number
// near 1 can tell from 0: finite and exact to 1e-6 wherever both tails are
// positive. The samples' sizes alternate so that the row of Stirling numbers
// Fu_Fs keeps for the last n has to follow them.
TEST(FuFs, LargeSamplesDeepInEitherTail) {
    const int sizes[] = {50, 133, 500, 2000};
    std::vector<long double> log_s[4];
    for (int i = 0; i < 4; ++i)
        log_s[i] = textbook::log_stirling_row(sizes[i]);
    for (double theta : {0.3, 2.0, 15.0, 200.0}) {
        for (int i = 0; i < 4; ++i) {
            const int n = sizes[i];
            PopGenetics p;
            p.sample_size = n;
            std::vector<long double> by_bernoulli;
            if (n <= 133) by_bernoulli = alleles_distribution(n, theta);
            // The B-number table is kept for k + 10 columns, at most 1000.
            for (int k : {2, 3, 5, n / 10, n / 4, n / 2, 3 * n / 4, n - 1, n, 990}) {
                if (k > n || k > 990) continue;
                const double expected = textbook::fu_Fs(log_s[i], k, theta);
                double Fs = 0;
                EXPECT_EQ(p.Fu_Fs(theta, k, Fs, false), 1) << n << " " << k << " " << theta;
                EXPECT_NEAR(Fs, expected, 1e-6 * std::max(1.0, std::fabs(expected)))
                    << n << " " << k << " " << theta;
                if (by_bernoulli.empty()) continue;
                long double upper = 0, lower = 0;
                for (int j = 1; j <= n; ++j)
                    (j >= k ? upper : lower) += by_bernoulli[j];
                EXPECT_NEAR(expected, static_cast<double>(std::log(upper) - std::log(lower)),
                            1e-9 * std::max(1.0, std::fabs(expected)))
                    << n << " " << k << " " << theta;
            }
            // One allele leaves no lower tail, more alleles than gene copies
            // no upper one.
            double Fs = 0;
            EXPECT_EQ(p.Fu_Fs(theta, 1, Fs, false), 0);
            EXPECT_EQ(Fs, largest_float);
            if (n < 990) {
                EXPECT_EQ(p.Fu_Fs(theta, n + 1, Fs, false), 0);
                EXPECT_EQ(Fs, -largest_float);
            }
        }
    }
    // k = n: S' = P(K = n) = theta^n / (theta (theta+1) ... (theta+n-1)),
    // so small here that ln(1 - S') adds nothing a double can hold.
    struct AllDifferent {
        int n;
        double theta;
    } all_different[] = {{133, 2.0}, {133, 15.0}, {500, 2.0}, {900, 0.3}};
    for (const AllDifferent& c : all_different) {
        PopGenetics p;
        p.sample_size = c.n;
        double Fs = 0;
        EXPECT_EQ(p.Fu_Fs(c.theta, c.n, Fs, false), 1);
        const double by_hand = c.n * std::log(c.theta) - std::lgamma(c.theta + c.n) + std::lgamma(c.theta);
        EXPECT_NEAR(Fs, by_hand, 1e-6 * std::fabs(by_hand)) << c.n << " " << c.theta;
    }
}
