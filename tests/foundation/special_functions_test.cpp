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

namespace {
constexpr double euler_gamma = 0.57721566490153286061;
constexpr double pi = 3.14159265358979323846;
constexpr long double pi_squared_over_6 = 1.64493406684822643647241516664602519L;

// sum over i = 0 .. n-1 of 1/(x + i)^power, term by term in extended
// precision with compensation, smallest terms first.
long double reciprocal_sum(double x, int64_t n, int power) {
    long double sum = 0.0L, carry = 0.0L;
    for (int64_t i = n - 1; i >= 0; --i) {
        long double t = 1.0L / (x + static_cast<long double>(i));
        if (power == 2) t *= t;
        const long double y = t - carry, s = sum + y;
        carry = (s - sum) - y;
        sum = s;
    }
    return sum;
}

void expect_relative(double value, long double expected, double tolerance, const std::string& what) {
    EXPECT_LE(std::fabs(value - static_cast<double>(expected)),
              tolerance * std::fabs(static_cast<double>(expected)))
        << what << ": " << value << " against " << static_cast<double>(expected);
}
} // namespace

// Known values of psi and psi' (Abramowitz and Stegun 6.3 and 6.4), the
// recurrences psi(x + 1) = psi(x) + 1/x and psi'(x + 1) = psi'(x) - 1/x^2
// and, at whole n, psi(n) = H(n-1) - gamma and psi'(n) = pi^2/6 - the sum of
// 1/i^2 below n, to 1e-15 of the value.
TEST(SpecialFunctions, DigammaAndTrigammaAtKnownValues) {
    const double tol = 1e-15;
    expect_relative(digamma(1.0), -euler_gamma, tol, "psi(1)");
    expect_relative(digamma(0.5), -euler_gamma - 2.0L * std::log(2.0L), tol, "psi(1/2)");
    expect_relative(digamma(0.25), -euler_gamma - pi / 2.0L - 3.0L * std::log(2.0L), tol, "psi(1/4)");
    expect_relative(digamma(1e-8), -1e8L - euler_gamma + pi_squared_over_6 * 1e-8L, tol, "psi(1e-8)");
    expect_relative(trigamma(1.0), pi_squared_over_6, tol, "psi'(1)");
    expect_relative(trigamma(0.5), 3.0L * pi_squared_over_6, tol, "psi'(1/2)");
    for (int64_t n : {2, 3, 10, 17, 100, 1000000})
        expect_relative(digamma(static_cast<double>(n)), reciprocal_sum(1.0, n - 1, 1) - euler_gamma, tol,
                        "psi(" + std::to_string(n) + ")");
    for (int64_t n : {2, 3, 10, 17, 100})
        expect_relative(trigamma(static_cast<double>(n)), pi_squared_over_6 - reciprocal_sum(1.0, n - 1, 2),
                        tol, "psi'(" + std::to_string(n) + ")");
    // At a million the sum below n leaves too few digits of psi'(n): its
    // expansion 1/n + 1/(2n^2) + 1/(6n^3) - 1/(30n^5) is exact to 1e-36.
    const long double m = 1e6L;
    expect_relative(trigamma(1e6),
                    1 / m + 1 / (2 * m * m) + 1 / (6 * m * m * m) - 1 / (30 * m * m * m * m * m), tol,
                    "psi'(10^6)");
    // The recurrences at arguments whose successor is a double too, to 1e-15
    // of the largest term (psi(x) and 1/x nearly cancel at small x, and psi
    // vanishes near 1.46).
    for (double x : {0.0029296875, 0.75, 1.4375, 2.5, 15.875, 16.0, 31.25, 1e5, 1e15}) {
        const long double psi = digamma(x), psi1 = trigamma(x), inverse = 1.0L / x;
        const double scale = std::max({1.0L, std::fabs(psi), inverse});
        EXPECT_NEAR(digamma(x + 1.0), static_cast<double>(psi + inverse), tol * scale) << x;
        EXPECT_NEAR(trigamma(x + 1.0), static_cast<double>(psi1 - inverse * inverse), tol * psi1) << x;
    }
    for (double x : {0.0, -1.0, -0.5, std::nan("")})
        EXPECT_TRUE(std::isnan(digamma(x)) && std::isnan(trigamma(x))) << x;
}

// The differences psi(x + n) - psi(x) and psi'(x) - psi'(x + n) are the sums
// of 1/(x + i) and 1/(x + i)^2 over i < n, to 1e-15 of the value also where
// n is small beside x and the two polygammas agree in most of their digits.
TEST(SpecialFunctions, PolygammaDifferencesAreTheirSums) {
    for (double x : {1e-9, 0.001, 0.5, 1.0, 7.3, 15.5, 16.0, 250.0, 1e6, 1e12})
        for (int64_t n : {0, 1, 2, 15, 16, 17, 65, 1000, 100000}) {
            const std::string at = "x " + std::to_string(x) + " n " + std::to_string(n);
            if (n == 0) {
                EXPECT_EQ(digamma_difference(x, n), 0.0) << at;
                EXPECT_EQ(trigamma_difference(x, n), 0.0) << at;
                continue;
            }
            expect_relative(digamma_difference(x, n), reciprocal_sum(x, n, 1), 1e-15, "psi " + at);
            expect_relative(trigamma_difference(x, n), reciprocal_sum(x, n, 2), 1e-15, "psi' " + at);
        }
    // Far beyond any direct sum: psi(1 + 10^9) - psi(1) = H(10^9), whose
    // expansion ln m + gamma + 1/(2m) - 1/(12m^2) is exact to 1e-37 there.
    const long double m = 1e9L;
    expect_relative(digamma_difference(1.0, 1000000000),
                    std::log(m) + euler_gamma + 0.5L / m - 1.0L / (12.0L * m * m), 1e-15, "H(10^9)");
    EXPECT_TRUE(std::isnan(digamma_difference(0.0, 3)));
    EXPECT_TRUE(std::isnan(trigamma_difference(1.0, -1)));
}
