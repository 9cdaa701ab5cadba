#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "foundation/mutation.h"
#include "foundation/public.h"
#include "support/test_files.h"

namespace {

std::vector<double> rates_of(const GammaRates& g) {
    return std::vector<double>(g.rates, g.rates + g.n);
}

double sum_of(const std::vector<double>& v) {
    double s = 0;
    for (double x : v)
        s += x;
    return s;
}

// Mean and variance of n times the rates: rates proportional to gamma
// deviates of shape a have mean 1 and variance 1/a on that scale.
void scaled_moments(const GammaRates& g, double& mean, double& variance) {
    mean = 0;
    for (int i = 0; i < g.n; ++i)
        mean += g.n * g.rates[i];
    mean /= g.n;
    variance = 0;
    for (int i = 0; i < g.n; ++i)
        variance += (g.n * g.rates[i] - mean) * (g.n * g.rates[i] - mean);
    variance /= g.n - 1;
}

} // namespace

TEST(GammaRates, BlockOfSpecialSitesWithoutShape) {
    struct Case {
        int n;
        double b, fraction;
        int count;
        std::vector<double> rates;
    };
    const Case cases[] = {
        {8, 5, 0.25, 3, {0.25, 0.25, 0.25, 0.05, 0.05, 0.05, 0.05, 0.05}},
        {5, 1, 0.5, 3, {0.2, 0.2, 0.2, 0.2, 0.2}},
        {4, 3, 0, 1, {0.5, 1.0 / 6, 1.0 / 6, 1.0 / 6}}, // a fraction of 0 still gives site 0 rate b
        {3, 2, 1, 4, {1.0 / 3, 1.0 / 3, 1.0 / 3}},      // every site has rate b
    };
    for (const Case& c : cases) {
        GammaRates built;
        EXPECT_EQ(built.build(c.n, 0.0, c.b, c.fraction), c.n);
        GammaRates redrawn; // a first call with a new number of sites builds
        EXPECT_EQ(redrawn.get_new_rates(c.n, 0.0, c.b, c.fraction), c.n);
        for (const GammaRates* g : {&built, &redrawn}) {
            EXPECT_EQ(g->count, c.count) << c.n;
            const std::vector<double> got = rates_of(*g);
            ASSERT_EQ(got.size(), c.rates.size());
            for (std::size_t i = 0; i < got.size(); ++i)
                EXPECT_DOUBLE_EQ(got[i], c.rates[i]) << c.n << " site " << i;
            EXPECT_DOUBLE_EQ(sum_of(got), 1.0);
        }
    }
}

TEST(GammaRates, GammaShapeGivesNormalisedRatesWithItsVariance) {
    initialize_ran3(-2024);
    GammaRates g;
    const int n = 20000;
    ASSERT_EQ(g.build(n, 2.0, 1.0, 0.1), n);
    double mean = 0, variance = 0;
    for (double r : rates_of(g))
        ASSERT_GT(r, 0);
    EXPECT_NEAR(sum_of(rates_of(g)), 1.0, 1e-12);
    scaled_moments(g, mean, variance);
    EXPECT_NEAR(mean, 1.0, 1e-9);
    EXPECT_NEAR(variance, 0.5, 0.04);

    // The same number of sites redraws in place with the shape given now,
    // and the stored shape stays that of the last build.
    const double* array = g.rates;
    const std::vector<double> before = rates_of(g);
    EXPECT_EQ(g.get_new_rates(n, 0.5, 1.0, 0.1), n);
    EXPECT_EQ(g.rates, array);
    EXPECT_NE(rates_of(g), before);
    EXPECT_EQ(g.a, 2.0);
    EXPECT_NEAR(sum_of(rates_of(g)), 1.0, 1e-12);
    scaled_moments(g, mean, variance);
    EXPECT_NEAR(variance, 2.0, 0.25);
}

TEST(GammaRates, ZeroSitesKeepTheArrayAndNegativeSitesFail) {
    LogCapture log;
    GammaRates g;
    ASSERT_EQ(g.build(8, 0.0, 5.0, 0.25), 8);
    double* array = g.rates;
    EXPECT_EQ(g.build(0, 0.0, 5.0, 0.25), 0);
    EXPECT_EQ(g.rates, array);
    EXPECT_EQ(g.n, 0);
    EXPECT_EQ(g.get_new_rates(0, 0.0, 5.0, 0.25), 0);

    // A new number of sites goes through build and gets a fresh array.
    EXPECT_EQ(g.get_new_rates(4, 0.0, 1.0, 0.0), 4);
    EXPECT_EQ(rates_of(g), std::vector<double>(4, 0.25));

    EXPECT_EQ(g.build(-3, 0.0, 1.0, 0.5), 0);
    EXPECT_EQ(g.n, 0);
    EXPECT_EQ(g.rates, nullptr);
    EXPECT_EQ(g.get_new_rates(-2, 0.0, 1.0, 0.5), 0);
    EXPECT_EQ(log.text(), "\nGammaRates::build(const int n, const double& a): unable to allocate memory\n"
                          "\nGammaRates::build(const int n, const double& a): unable to allocate memory\n");
}
