// FST P values and quantiles given heterozygosity, against the same kernel
// estimate integrated in closed form: the Gaussian kernels' integrals are
// differences of the normal distribution function (erf), the Epanechnikov
// weights are written out here.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "comparisons/fst_pvalues.h"

namespace {

struct Simulated {
    MY_TArrayAsVector<double> hets{0, 100};
    MY_TArrayAsVector<double> fsts{0, 100};
    void add(double h, double f) {
        hets.Add(h);
        fsts.Add(f);
    }
};

// 400 loci: heterozygosity spread over [0, 0.8], FST over about
// [0.02, 0.32] with a heavier tail where heterozygosity is low.
void fill_synthetic(Simulated& s) {
    for (int k = 0; k < 400; ++k) {
        const double h = 0.8 * k / 399.0;
        const double u = std::fmod(k * 0.6180339887, 1.0);
        s.add(h, 0.02 + 0.3 * u * u * (1.0 - 0.5 * h));
    }
}

double normal_cdf(double z) {
    return 0.5 * (1.0 + std::erf(z / std::sqrt(2.0)));
}

// The probability that the conditional density gives to [a, b].
double closed_form_mass(const Simulated& s, double het, double hwidth, double fwidth, double a, double b) {
    const double t = 0.5 * fwidth;
    double weights = 0, mass = 0;
    for (int k = 0; k < s.hets.count; ++k) {
        const double r = (s.hets[k] - het) / hwidth;
        if (std::fabs(r) > 1) continue;
        const double w = 0.75 * (1 - r * r) / hwidth;
        weights += w;
        mass += w * (normal_cdf((b - s.fsts[k]) / t) - normal_cdf((a - s.fsts[k]) / t));
    }
    return weights > 0 ? mass / weights : 0.0;
}

} // namespace

TEST(FstPvalues, TailsMatchTheClosedFormIntegrals) {
    Simulated s;
    fill_synthetic(s);
    struct Case {
        double het, fst;
    };
    // Upper tails on either side of one half, and observed values in the
    // lowest 5 % (the normalised lower tail).
    for (const Case& c : {Case{0.3, 0.25}, Case{0.3, 0.1}, Case{0.6, 0.05}, Case{0.5, 0.0}, Case{0.2, 0.01},
                          Case{0.7, -0.05}}) {
        double fst = c.fst;
        double quantile = -5;
        const double p = calcFSTpvalue4(fst, s.hets, s.fsts, 0.025, c.het, 0.04, 200, quantile);
        const double f = closed_form_mass(s, c.het, 0.04, 0.025, c.fst, 1.0);
        double expected_p, expected_q;
        if (1 - f >= 0.05) {
            expected_q = f;
            expected_p = f <= 0.5 ? f : 1 - f;
        } else {
            const double g = closed_form_mass(s, c.het, 0.04, 0.025, -0.1, c.fst);
            expected_p = g / (f + g);
            expected_q = 1 - expected_p;
        }
        EXPECT_NEAR(p, expected_p, 0.005) << c.het << " " << c.fst;
        EXPECT_NEAR(quantile, expected_q, 0.005) << c.het << " " << c.fst;
        EXPECT_EQ(fst, c.fst);
    }
}

TEST(FstPvalues, QuantilesMatchTheClosedFormDistribution) {
    Simulated s;
    fill_synthetic(s);
    MY_TArrayAsVector<double> levels(7, 1);
    for (double level : {0.01, 0.05, 0.1, 0.5, 0.9, 0.95, 0.99})
        levels.Add(level);
    for (double het : {0.1, 0.4, 0.75}) {
        MY_TArrayAsVector<double> results(7, 1);
        calcCILimits(s.hets, s.fsts, 0.025, het, 0.04, 400, levels, results);
        ASSERT_EQ(results.count, 7);
        const double whole = closed_form_mass(s, het, 0.04, 0.025, -0.1, 1.0);
        for (int i = 0; i < 7; ++i) {
            // Bisection on the closed-form distribution over [-0.1, 1].
            double lo = -0.1, hi = 1.0;
            for (int step = 0; step < 60; ++step) {
                const double mid = 0.5 * (lo + hi);
                (closed_form_mass(s, het, 0.04, 0.025, -0.1, mid) / whole < levels[i] ? lo : hi) = mid;
            }
            EXPECT_NEAR(results[i], lo, 0.005) << het << " level " << levels[i];
        }
    }
}

TEST(FstPvalues, EmptyWindowNoWidthAndVeryLowFst) {
    Simulated s;
    fill_synthetic(s);
    MY_TArrayAsVector<double> levels(3, 1);
    for (double level : {0.05, 0.5, 0.95})
        levels.Add(level);

    // No simulated locus within 0.04 of heterozygosity 0.95: no weight,
    // where 0.3 has the Epanechnikov weights of its neighbours.
    EXPECT_EQ(heterozygosity_window_weight(s.hets, 0.95, 0.04), 0.0);
    double weights = 0;
    for (int k = 0; k < s.hets.count; ++k) {
        const double r = (s.hets[k] - 0.3) / 0.04;
        if (std::fabs(r) < 1) weights += 0.75 * (1 - r * r) / 0.04;
    }
    ASSERT_GT(weights, 0);
    EXPECT_NEAR(heterozygosity_window_weight(s.hets, 0.3, 0.04), weights, 1e-9 * weights);
    double fst = 0.1, quantile = -5;
    EXPECT_EQ(calcFSTpvalue4(fst, s.hets, s.fsts, 0.025, 0.95, 0.04, 200, quantile), 0.0);
    EXPECT_EQ(quantile, 0.0);
    MY_TArrayAsVector<double> results(3, 1);
    calcCILimits(s.hets, s.fsts, 0.025, 0.95, 0.04, 400, levels, results);
    ASSERT_EQ(results.count, 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(results[i], 2.0);

    // A kernel without width has no density: the upper tail is 0 and so are
    // the P value and the quantile.
    quantile = -5;
    EXPECT_EQ(calcFSTpvalue4(fst, s.hets, s.fsts, 0.0, 0.3, 0.04, 200, quantile), 0.0);
    EXPECT_EQ(quantile, 0.0);

    // Below -0.1 the lower integral starts 0.1 under the observed value.
    // Forty loci at 0.2 and one at -0.26 put the observed -0.25 in the
    // lowest 5 %; the lower tail holds most of the one low locus.
    Simulated low;
    for (int k = 0; k < 40; ++k)
        low.add(0.3, 0.2);
    low.add(0.3, -0.26);
    fst = -0.25;
    const double p = calcFSTpvalue4(fst, low.hets, low.fsts, 0.025, 0.3, 0.04, 200, quantile);
    const double f = closed_form_mass(low, 0.3, 0.04, 0.025, -0.25, 1.0);
    const double g = closed_form_mass(low, 0.3, 0.04, 0.025, -0.35, -0.25);
    ASSERT_GT(f, 0.95);
    EXPECT_NEAR(p, g / (f + g), 0.001);
    EXPECT_NEAR(quantile, 1 - g / (f + g), 0.001);
    EXPECT_GT(p, 0.01);
}

// An observed FST of 1 (fixed differences) leaves no room for a grid above
// it: its P value and quantile are the kernel-weighted share of the
// simulated loci of its heterozygosity window whose FST is 1 too, 0 when
// none is.
TEST(FstPvalues, FixedDifferencesAgainstSimulatedFixedLoci) {
    Simulated s;
    fill_synthetic(s);
    // Fixed simulated loci at heterozygosities 0.48 to 0.56, inside and
    // outside the window of 0.5 (half-width 0.04).
    for (int k = 0; k <= 8; ++k)
        s.add(0.48 + 0.01 * k, 1.0);
    double weights = 0, fixed = 0;
    for (int k = 0; k < s.hets.count; ++k) {
        const double r = (s.hets[k] - 0.5) / 0.04;
        if (std::fabs(r) > 1) continue;
        const double w = 1 - r * r;
        weights += w;
        if (s.fsts[k] == 1.0) fixed += w;
    }
    ASSERT_GT(fixed, 0);
    double fst = 1.0, quantile = -5;
    EXPECT_NEAR(calcFSTpvalue4(fst, s.hets, s.fsts, 0.025, 0.5, 0.04, 200, quantile), fixed / weights, 1e-12);
    EXPECT_NEAR(quantile, fixed / weights, 1e-12);

    // No fixed simulated locus near heterozygosity 0.2.
    quantile = -5;
    EXPECT_EQ(calcFSTpvalue4(fst, s.hets, s.fsts, 0.025, 0.2, 0.04, 200, quantile), 0.0);
    EXPECT_EQ(quantile, 0.0);

    // Where every simulated locus of the window is fixed, so is the
    // observed one: nothing in the upper tail beyond it, P = 1.
    Simulated all_fixed;
    for (int k = 0; k < 10; ++k)
        all_fixed.add(0.5 + 0.001 * k, 1.0);
    quantile = -5;
    EXPECT_NEAR(calcFSTpvalue4(fst, all_fixed.hets, all_fixed.fsts, 0.025, 0.5, 0.04, 200, quantile), 1.0, 1e-12);
    EXPECT_NEAR(quantile, 1.0, 1e-12);
}

// The estimates look at the stop as they begin and then every
// steps_between_stop_looks terms of their kernel sums, however many
// simulated loci they sum over: the look that finds the run stopped ends
// the estimate there, which returns stopped_estimate with the quantile as
// it was (the quantiles: false, nothing appended) and asks no more. An
// estimate that is not stopped gives its value as without the looks.
TEST(FstPvalues, AnEstimateLooksAtTheStopEveryBlockOfTermsAndEndsAtTheLookThatFindsIt) {
    // 1000 loci, every one in the window of heterozygosity 0.5: a tail of
    // 200 points sums 200,000 terms, 3 blocks of 65,536; both tails
    // 400,000, 6 blocks; the 400 points of the quantiles 400,000 too.
    ASSERT_EQ(steps_between_stop_looks, 65536u);
    Simulated s;
    for (int k = 0; k < 1000; ++k)
        s.add(0.5, 0.01 + 0.0004 * k);
    MY_TArrayAsVector<double> levels(3, 1);
    for (double level : {0.05, 0.5, 0.95})
        levels.Add(level);
    int asked = 0, stop_at = 0;
    const stop_look look = [&] { return ++asked >= stop_at; };

    struct Case {
        double fst; // the observed value: in the middle (upper tail), lowest (both tails)
        int looks;  // made when nothing stops the estimate
    };
    for (const Case& c : {Case{0.2, 1 + 3}, Case{0.0, 1 + 6}}) {
        SCOPED_TRACE(c.fst);
        double fst = c.fst, unlooked_q = -5;
        const double unlooked = calcFSTpvalue4(fst, s.hets, s.fsts, 0.025, 0.5, 0.04, 200, unlooked_q);
        ASSERT_GT(unlooked, 0.0);
        asked = 0;
        stop_at = 1000;
        double q = -5;
        EXPECT_EQ(calcFSTpvalue4(fst, s.hets, s.fsts, 0.025, 0.5, 0.04, 200, q, look), unlooked);
        EXPECT_EQ(q, unlooked_q);
        EXPECT_EQ(asked, c.looks);
        // Stopped as it begins, at its first look inside the sums, at its last.
        for (int at : {1, 2, c.looks}) {
            asked = 0;
            stop_at = at;
            q = -5;
            EXPECT_EQ(calcFSTpvalue4(fst, s.hets, s.fsts, 0.025, 0.5, 0.04, 200, q, look), stopped_estimate);
            EXPECT_EQ(q, -5);
            EXPECT_EQ(asked, at);
        }
    }

    MY_TArrayAsVector<double> unlooked(3, 1), results(3, 1);
    ASSERT_TRUE(calcCILimits(s.hets, s.fsts, 0.025, 0.5, 0.04, 400, levels, unlooked));
    asked = 0;
    stop_at = 1000;
    ASSERT_TRUE(calcCILimits(s.hets, s.fsts, 0.025, 0.5, 0.04, 400, levels, results, look));
    EXPECT_EQ(asked, 1 + 6);
    ASSERT_EQ(results.count, 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(results[i], unlooked[i]);
    for (int at : {1, 4, 7}) {
        asked = 0;
        stop_at = at;
        results.count = 0;
        EXPECT_FALSE(calcCILimits(s.hets, s.fsts, 0.025, 0.5, 0.04, 400, levels, results, look));
        EXPECT_EQ(results.count, 0);
        EXPECT_EQ(asked, at);
    }
}
