#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "foundation/public.h"
#include "support/test_files.h"

namespace {
// Upper tail of a chi-square with an even number 2m of degrees of freedom:
// e^-x times the first m terms of the exponential series, x = chi2 / 2.
double even_df_upper_tail(int df, double chi2) {
    double x = chi2 / 2, term = 1, sum = 0;
    for (int k = 0; k < df / 2; ++k) {
        sum += term;
        term *= x / (k + 1);
    }
    return std::exp(-x) * sum;
}

// Regularised lower incomplete gamma by its series in double precision,
// summed to convergence (no term limit).
double lower_gamma_p(double a, double x) {
    double term = 1.0 / a, sum = term;
    for (int n = 1; std::fabs(term) > 1e-17 * sum; ++n) {
        term *= x / (a + n);
        sum += term;
    }
    return sum * std::exp(-x + a * std::log(x) - std::lgamma(a));
}
} // namespace

TEST(SpecialFunctions, LogGammaMatchesTheLibrary) {
    EXPECT_NEAR(gammln(1.0), 0.0, 1e-15);
    EXPECT_NEAR(gammln(2.0), 0.0, 1e-15);
    for (double x : {0.1, 0.5, 1.5, 3.0, 7.25, 10.0, 55.5, 171.0, 1000.0})
        EXPECT_NEAR(gammln(x), std::lgamma(x), 1e-10 * std::max(1.0, std::fabs(std::lgamma(x)))) << x;
    EXPECT_NEAR(static_cast<double>(gammlnl(7.25L)), std::lgamma(7.25), 1e-10);
}

TEST(SpecialFunctions, LogFactorials) {
    LogCapture log;
    EXPECT_EQ(factln(0), 0.0);
    EXPECT_EQ(factln(1), 0.0);
    EXPECT_NEAR(factln(100), std::lgamma(101.0), 1e-9);
    EXPECT_EQ(factln(100), factln(100)); // cached
    EXPECT_EQ(factln(101), gammln(102.0));
    EXPECT_NEAR(factln(5), std::log(120.0), 1e-12);
    EXPECT_NEAR(static_cast<double>(factlnl(5)), std::log(120.0), 1e-12);
    EXPECT_NEAR(factorial(5.0f), std::log(120.0), 1e-12);
    EXPECT_EQ(factorial(1.5f), 0.0);
    EXPECT_EQ(log.text(), "");
    EXPECT_EQ(factln(-1), 0.0);
    EXPECT_NE(log.text().find("\"factln(int n) negative factorial: setting it to zero\" : numerical error"),
              std::string::npos);
    EXPECT_EQ(factlnl(-1), 0.0L);
    EXPECT_NE(log.text().find("\nfactlnl(int n) negative factorial: setting it to zero\n"),
              std::string::npos);
}

TEST(SpecialFunctions, ChiSquareUpperTail) {
    LogCapture log;
    EXPECT_NEAR(Prob_of_chi_sq(2, 2), std::exp(-1.0), 1e-6); // by the series
    EXPECT_NEAR(Prob_of_chi_sq(2, 6), std::exp(-3.0), 1e-6); // by the continued fraction
    EXPECT_EQ(Prob_of_chi_sq(3, 0), 1.0f);
    struct Case {
        int df;
        double chi2;
    };
    const Case cases[] = {{4, 3}, {4, 12}, {10, 15.987}, {20, 5}, {20, 40}, {50, 49}};
    for (const Case& c : cases)
        EXPECT_NEAR(Prob_of_chi_sq(c.df, c.chi2), even_df_upper_tail(c.df, c.chi2), 2e-6)
            << c.df << " " << c.chi2;
    // One degree of freedom: the two-sided normal tail.
    EXPECT_NEAR(Prob_of_chi_sq(1, 3.841459f), 0.05, 1e-6);
    EXPECT_EQ(log.text(), "");

    EXPECT_EQ(Prob_of_chi_sq(0, 3), -1.0f);
    EXPECT_EQ(log.text(), "");
    EXPECT_EQ(Prob_of_chi_sq(2, -1), -1.0f);
    EXPECT_NE(log.text().find("\"Prob_of_chi_sq()  invalid arguments\" : numerical error"),
              std::string::npos);
}

TEST(SpecialFunctions, ManyDegreesOfFreedomConverge) {
    // x just below a + 1 with a large: the series needs far more than 100 terms.
    LogCapture log;
    for (int df : {400, 2000, 10000}) {
        double chi2 = df;
        double expected = 1.0 - lower_gamma_p(df / 2.0, chi2 / 2.0);
        EXPECT_NEAR(Prob_of_chi_sq(df, chi2), expected, 2e-4) << df;
    }
    EXPECT_EQ(log.text(), "");
}

TEST(SpecialFunctions, IncompleteGammaPieces) {
    LogCapture log;
    float p, q, gln;
    gser(&p, 2.5f, 1.5f, &gln);
    gcf(&q, 2.5f, 4.0f, &gln);
    EXPECT_NEAR(p, lower_gamma_p(2.5, 1.5), 1e-6);
    EXPECT_NEAR(q, 1.0 - lower_gamma_p(2.5, 4.0), 1e-6);
    EXPECT_NEAR(gln, std::lgamma(2.5), 1e-6);
    gser(&p, 2.0f, -1.0f, &gln);
    EXPECT_EQ(p, 0.0f);
    EXPECT_NE(log.text().find("\"gser() x less than 0\""), std::string::npos);
}

TEST(SpecialFunctions, BrentRoot) {
    LogCapture log;
    float root = zbrent([](float x) { return x * x - 2.0f; }, 0.0f, 2.0f, 1e-6f);
    EXPECT_NEAR(root, std::sqrt(2.0), 1e-6);
    EXPECT_EQ(zbrent([](float x) { return x * x + 1.0f; }, 0.0f, 2.0f, 1e-6f), 0.0f);
    EXPECT_NE(log.text().find("\"zbrent() root must be bracketed in zbrent\" : numerical error"),
              std::string::npos);
}
