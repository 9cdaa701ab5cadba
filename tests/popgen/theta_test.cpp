#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "popgen/popgen.h"
#include "sample_fixture.h"
#include "support/textbook.h"

namespace {
using textbook::expected_alleles;
using textbook::harmonic;
using textbook::zouros;
using textbook::zouros_root;
} // namespace

TEST(ThetaEstimators, WattersonAndTajimaEstimatorsWithTheirDeviations) {
    PopGenetics p;
    p.theta_S(10, 5);
    EXPECT_NEAR(p.thetaS, 1.767429, 1e-6);
    EXPECT_NEAR(p.thetaS_sd, 1.013898, 1e-6);
    const double a1 = harmonic(10, 1), a2 = harmonic(10, 2);
    EXPECT_NEAR(p.thetaS_sd, std::sqrt((5 * a1 * a1 + 25 * a2) / (a1 * a1 * (a1 * a1 + a2))), 1e-12);
    p.theta_S(10, 0);
    EXPECT_EQ(p.thetaS, 0);
    EXPECT_EQ(p.thetaS_sd, 0);
    p.theta_S(1, 0);
    EXPECT_EQ(p.thetaS, 0);

    p.sample_size = 10;
    EXPECT_EQ(p.theta_pi(2.0), 2.0);
    EXPECT_NEAR(p.thetaPi_sd, 1.389555, 1e-6);
    p.sample_size = 1;
    p.theta_pi(2.0);
    EXPECT_EQ(p.thetaPi, 0);
    EXPECT_EQ(p.thetaPi_sd, 0);
}

// The sums over the gene copies behind Theta(S), Tajima's D and Theta(k)
// (a1 = sum 1/i and a2 = sum 1/i^2 below n, E[k] = sum theta/(theta + i)
// below n) are taken in closed form for large samples: to 1e-12 of the
// direct sums, taken here term by term in extended precision, on both sides
// of the change of method and for theta far below and far above n.
TEST(ThetaEstimators, ClosedFormsAgreeWithTheDirectSums) {
    PopGenetics p;
    for (int n : {2, 3, 64, 65, 66, 67, 1000, 100000}) {
        long double a1 = 0, a2 = 0;
        for (int i = n - 1; i >= 1; --i) {
            a1 += 1.0L / i;
            a2 += 1.0L / (static_cast<long double>(i) * i);
        }
        const int S = 37;
        p.theta_S(n, S);
        const long double theta_S = S / a1;
        const long double sd =
            std::sqrt((S * a1 * a1 + static_cast<long double>(S) * S * a2) / (a1 * a1 * (a1 * a1 + a2)));
        EXPECT_NEAR(p.thetaS, static_cast<double>(theta_S), 1e-12 * theta_S) << n;
        EXPECT_NEAR(p.thetaS_sd, static_cast<double>(sd), 1e-12 * sd) << n;
        if (n >= 3) {
            // Tajima's D of a mean number of pairwise differences of 40.
            const double D = textbook::tajima_D(n, S, 40.0);
            EXPECT_NEAR(p.tajimaD(n, 40.0, S), D, 1e-11 * std::fabs(D)) << n;
        }
        for (double theta : {1e-8, 1e-3, 0.5, 7.3, 1e3, 1e6, 1e9}) {
            long double E = 0;
            for (int i = n - 1; i >= 0; --i)
                E += theta / (theta + static_cast<long double>(i));
            EXPECT_NEAR(p.k_est(theta, n), static_cast<double>(E), 1e-12 * E) << n << " " << theta;
        }
    }
    // 10^9 gene copies: a1 = H(10^9 - 1), whose expansion
    // ln m + gamma - 1/(2m) - 1/(12m^2) at m = 10^9 - 1 leaves 1e-37.
    const long double m = 1e9L - 1, a1 = std::log(m) + 0.57721566490153286061L + 0.5L / m - 1 / (12 * m * m);
    p.theta_S(1000000000, 5000);
    EXPECT_NEAR(p.thetaS, static_cast<double>(5000 / a1), 1e-12 * 5000 / a1);
}

// Homozygosity, Nei's gene diversity with its s.d. and Theta(Hom), from the
// counts by the textbook formulas.
TEST(ThetaEstimators, HomozygosityGeneDiversityAndThetaHom) {
    struct Case {
        std::vector<int> counts;
    } cases[] = {{{2, 1}}, {{5, 3, 1, 1}}, {{7, 2}}, {{1, 1, 1, 2, 3, 4, 5, 6}}, {{19, 1}}};
    for (const Case& c : cases) {
        SampleProject project(c.counts);
        PopGenetics& p = project.sample();
        double n = 0, S2 = 0, S3 = 0;
        for (int x : c.counts)
            n += x;
        for (int x : c.counts) {
            S2 += (x / n) * (x / n);
            S3 += (x / n) * (x / n) * (x / n);
        }
        const double D = n / (n - 1) * (1 - S2);
        const double s = std::sqrt(2 / (n * (n - 1)) * (2 * (n - 2) * (S3 - S2 * S2) + S2 - S2 * S2));
        const double t = zouros_root(1 / (1 - D) - 1);
        p.calc_theta_Hom();
        EXPECT_NEAR(p.gene_diversity, D, 1e-12);
        EXPECT_NEAR(p.homozygosity, 1 - D, 1e-12);
        EXPECT_NEAR(p.sum_squared_freq, S2, 1e-12);
        EXPECT_NEAR(p.gene_diversity_sd, s, 1e-12);
        EXPECT_NEAR(zouros(p.thetaHom), 1 / (1 - D) - 1, 1e-7);
        EXPECT_NEAR(p.thetaHom, t, 1e-6);
        const double h = 1 - D;
        EXPECT_NEAR(p.thetaHom_sd,
                    s * std::pow(2 + t, 2) * std::pow(3 + t, 2) /
                        (h * h * (1 + t) * ((3 + t) * (2 + t) * (4 + t) + 10 * (2 + t) + 4)),
                    1e-5 * p.thetaHom_sd);
        // The class-list forms agree with the sample's own haplotypes.
        AlleleClasses classes(4, 4);
        classes_of(p, classes);
        EXPECT_NEAR(p.calc_sample_homozygosity(classes), 1 - D, 1e-12);
        EXPECT_NEAR(p.calc_F(classes), S2, 1e-12);
        EXPECT_NEAR(p.calc_theta_Hom(classes), t, 1e-6);
    }
    SampleProject three({2, 1});
    PopGenetics& p = three.sample();
    p.calc_sample_homozygosity();
    EXPECT_NEAR(p.sum_squared_freq, 5.0 / 9, 1e-15);
    EXPECT_NEAR(p.gene_diversity, 2.0 / 3, 1e-15);
    EXPECT_NEAR(p.homozygosity, 1.0 / 3, 1e-15);
    EXPECT_NEAR(p.calc_theta_Hom(), 1.518817, 1e-6);
}

TEST(ThetaEstimators, DegenerateSamplesForTheHomozygosity) {
    struct Case {
        std::vector<int> counts;
        double homozygosity, gene_diversity, theta, sd;
    } cases[] = {
        {{1}, 1, 0, 0, 0},                       // one gene copy
        {{6}, 1, 0, 0, 0},                       // one haplotype
        {{1, 1, 1, 1}, 0, 1, largest_float, -1}, // every copy different: the s.d. is not touched
    };
    for (const Case& c : cases) {
        SampleProject project(c.counts);
        PopGenetics& p = project.sample();
        p.calc_sample_homozygosity();
        p.calc_theta_Hom();
        EXPECT_EQ(p.homozygosity, c.homozygosity);
        EXPECT_EQ(p.gene_diversity, c.gene_diversity);
        EXPECT_EQ(p.thetaHom, c.theta);
        EXPECT_EQ(p.thetaHom_sd, c.sd);
        AlleleClasses classes(4, 4);
        classes_of(p, classes);
        EXPECT_EQ(p.calc_theta_Hom(classes), c.theta);
        const int k = static_cast<int>(c.counts.size());
        EXPECT_EQ(p.theta_k(static_cast<int>(p.sample_size), k, 0.05) == 0, k == 1);
    }
}

// More haplotypes than gene copies (a count that made an entry of no gene
// copy, or a pool whose counts were capped): the estimators hold as for
// every copy different, where Theta(k) gave inf and Theta(Hom) the
// homozygosity of impossible frequencies.
TEST(ThetaEstimators, MoreHaplotypesThanGeneCopies) {
    SampleProject project({1, 1, 1, 1});
    PopGenetics& p = project.sample();
    p.sample_size = 3;
    EXPECT_EQ(p.calc_sample_homozygosity(), 0);
    EXPECT_EQ(p.gene_diversity, 1);
    EXPECT_EQ(p.calc_theta_Hom(), largest_float);
    EXPECT_EQ(p.thetaHom_sd, -1); // not touched, as for every copy different
    AlleleClasses classes(4, 4);
    classes_of(p, classes);
    EXPECT_EQ(p.calc_sample_homozygosity(classes), 0);
    EXPECT_EQ(p.calc_theta_Hom(classes), largest_float);
    // No finite theta gives 4 alleles in 3 gene copies: not computed.
    p.theta_k(3, 4, 0.05);
    EXPECT_EQ(p.thetaK, -1);
    EXPECT_EQ(p.thetaK_lower, -1);
    EXPECT_EQ(p.thetaK_upper, -1);
}

// P(K = k) and P(K < k) against Ewens' formula with Stirling numbers, and
// E[k] against the mean of that distribution.
TEST(EwensProbabilities, AgreeWithStirlingNumbers) {
    const Stirling stirling;
    PopGenetics p;
    ASSERT_EQ(PopGenetics::get_B_num_mat(), 1);
    for (int n = 2; n <= 20; ++n) {
        for (double theta : {0.05, 0.3, 1.0, 4.5, 30.0, 400.0}) {
            long double below = 0, mean = 0;
            for (int k = 1; k <= n; ++k) {
                const long double exact = stirling.ewens(n, k, theta);
                EXPECT_NEAR(static_cast<double>(p.proba_less_than_k(k, n, theta)), static_cast<double>(below),
                            1e-9)
                    << "n " << n << " k " << k << " theta " << theta;
                if (k < n) {
                    EXPECT_NEAR(p.proba_exactly_k(k, n, theta), static_cast<double>(exact), 1e-9)
                        << "n " << n << " k " << k << " theta " << theta;
                }
                below += exact;
                mean += k * exact;
            }
            EXPECT_NEAR(p.k_est(theta, n), static_cast<double>(mean), 1e-9);
            EXPECT_EQ(p.expected_num_alleles, p.k_est(theta, n));
        }
    }
    EXPECT_EQ(p.proba_exactly_k(1, 10, 0.0), 1.0);
    EXPECT_EQ(p.proba_exactly_k(2, 10, 0.0), 0.0);
    EXPECT_EQ(p.proba_less_than_k(5, 10, 10001.0), 0.0L);
    EXPECT_EQ(p.k_est(0.0, 10), 1.0);
}

// Theta(k) is the theta of E[k] = k; its limits hold P(K < k) = alpha/2 at
// the upper one and P(K <= k) = 1 - alpha/2 at the lower one.
TEST(ThetaK, EstimateAndLimitsFromEwensDistribution) {
    const Stirling stirling;
    PopGenetics p;
    struct Case {
        int n, k;
        double alpha;
    } cases[] = {{10, 2, 0.05}, {10, 5, 0.05}, {20, 3, 0.05}, {20, 12, 0.1}, {15, 14, 0.05}};
    for (const Case& c : cases) {
        p.theta_k(c.n, c.k, c.alpha);
        EXPECT_NEAR(expected_alleles(p.thetaK, c.n), c.k, 1e-6) << c.n << " " << c.k;
        EXPECT_NEAR(p.expected_num_alleles, c.k, 1e-6);
        long double below_upper = 0, at_most_lower = 0;
        for (int j = 1; j < c.k; ++j)
            below_upper += stirling.ewens(c.n, j, p.thetaK_upper);
        for (int j = 1; j <= c.k; ++j)
            at_most_lower += stirling.ewens(c.n, j, p.thetaK_lower);
        EXPECT_NEAR(static_cast<double>(below_upper), c.alpha / 2, 1e-6) << c.n << " " << c.k;
        EXPECT_NEAR(static_cast<double>(at_most_lower), 1 - c.alpha / 2, 1e-6) << c.n << " " << c.k;
        EXPECT_LT(p.thetaK_lower, p.thetaK);
        EXPECT_GT(p.thetaK_upper, p.thetaK);
    }
    // Every copy different: E[k] never reaches n, so the estimate is only
    // very large; it and its limits stay finite and ordered.
    p.theta_k(8, 8, 0.05);
    EXPECT_TRUE(std::isfinite(p.thetaK));
    EXPECT_GT(p.thetaK, 1e6);
    EXPECT_TRUE(std::isfinite(p.thetaK_lower));
    EXPECT_LT(p.thetaK_lower, p.thetaK_upper);
}

// A table shrunk by clean_bnum is rebuilt by the next computation that needs
// more; one refused at 5000 gene copies clears the table flag and gives the
// limits 0 and 1e8 while Theta(k) itself is still computed.
TEST(ThetaK, TableShrunkOrRefused) {
    PopGenetics p;
    ASSERT_EQ(PopGenetics::get_B_num_mat(), 1);
    EXPECT_EQ(PopGenetics::BMat.n, 200);
    EXPECT_EQ(PopGenetics::BMat.k, 80);
    p.clean_bnum();
    EXPECT_EQ(PopGenetics::BMat.n, 5);
    EXPECT_EQ(PopGenetics::BMat.k, 5);
    EXPECT_EQ(PopGenetics::_B_num_exist, 1);
    EXPECT_EQ(PopGenetics::get_B_num_mat(), 1);
    EXPECT_EQ(PopGenetics::BMat.n, 5); // the flag alone answers

    const Stirling stirling;
    p.theta_k(20, 6, 0.05);
    long double below = 0;
    for (int j = 1; j < 6; ++j)
        below += stirling.ewens(20, j, p.thetaK_upper);
    EXPECT_NEAR(static_cast<double>(below), 0.025, 1e-6);
    EXPECT_GE(PopGenetics::BMat.n, 21);

    p.theta_k(5000, 3, 0.05);
    EXPECT_NEAR(expected_alleles(p.thetaK, 5000), 3, 1e-6);
    EXPECT_EQ(p.thetaK_lower, 0);
    EXPECT_EQ(p.thetaK_upper, 1e8);
    EXPECT_EQ(PopGenetics::_B_num_exist, 0);
    EXPECT_EQ(PopGenetics::get_B_num_mat(), 1);
}
