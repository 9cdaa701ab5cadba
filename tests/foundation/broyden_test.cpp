#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "foundation/broyden.h"
#include "foundation/public.h"

namespace {

struct Means {
    long double m1, m2, m12;
};

// Mean numbers of pairwise differences within population 1, within
// population 2 and between them, for two populations of sizes k theta0 and
// (1 - k) theta0 that split from one of size theta0 tau units ago.
Means means_from(long double theta0, long double k, long double tau) {
    return {theta0 * (k + (1 - k) * std::exp(-tau / (theta0 * k))),
            theta0 * ((1 - k) + k * std::exp(-tau / (theta0 * (1 - k)))), theta0 + tau};
}

// The next value of the generator after seeding it with seed, to tell
// whether something drew from it in between.
double first_draw_after(int32_t seed) {
    initialize_ran3(seed);
    int32_t one = 1;
    return ran3(&one);
}

} // namespace

TEST(DivergenceTimes, SolvesGeneratedMeansBackOnTheFirstTry) {
    struct Case {
        long double theta0, k, tau;
    };
    const Case cases[] = {
        {2, 0.3L, 1}, {2, 0.5L, 1}, {0.7L, 0.85L, 3}, {2000, 0.3L, 1000}, {0.002L, 0.3L, 0.001L}};
    for (const Case& c : cases) {
        const Means m = means_from(c.theta0, c.k, c.tau);
        const double after_seed = first_draw_after(-4711);
        initialize_ran3(-4711);
        TSolveDivTimes solver(m.m1, m.m2, m.m12);
        ASSERT_EQ(solver.solve(50), 0) << static_cast<double>(c.theta0);
        EXPECT_EQ(solver.converged, 1);
        // The solver stops once every equation holds to 1e-4 in units of the
        // largest mean (theta0 + tau), which bounds how closely the
        // parameters come back.
        const long double scale = c.theta0 + c.tau;
        const Means back = means_from(solver.theta0, solver.k, solver.tau);
        EXPECT_LT(std::fabs(static_cast<double>((back.m1 - m.m1) / scale)), 1e-4);
        EXPECT_LT(std::fabs(static_cast<double>((back.m2 - m.m2) / scale)), 1e-4);
        EXPECT_LT(std::fabs(static_cast<double>((back.m12 - m.m12) / scale)), 1e-4);
        EXPECT_NEAR(static_cast<double>(solver.theta0 / scale), static_cast<double>(c.theta0 / scale), 2e-4);
        EXPECT_NEAR(static_cast<double>(solver.k), static_cast<double>(c.k), 2e-4);
        EXPECT_NEAR(static_cast<double>(solver.tau / scale), static_cast<double>(c.tau / scale), 2e-4);
        int32_t one = 1;
        EXPECT_EQ(ran3(&one), after_seed) << "a retry drew random numbers";
    }
    // With k = 0.5 both populations show the same mean, 1 + e^-1.
    const Means half = means_from(2, 0.5L, 1);
    EXPECT_DOUBLE_EQ(static_cast<double>(half.m1), 1 + std::exp(-1.0));
    EXPECT_DOUBLE_EQ(static_cast<double>(half.m2), 1 + std::exp(-1.0));
}

TEST(DivergenceTimes, ResultsFollowTheUnitOfTheMeans) {
    const Means m = means_from(2, 0.3L, 1);
    TSolveDivTimes base(m.m1, m.m2, m.m12);
    ASSERT_EQ(base.solve(50), 0);
    for (long double unit : {1e-3L, 7.0L, 1e4L}) {
        TSolveDivTimes scaled(m.m1 * unit, m.m2 * unit, m.m12 * unit);
        ASSERT_EQ(scaled.solve(50), 0);
        EXPECT_NEAR(static_cast<double>(scaled.k), static_cast<double>(base.k), 1e-12);
        EXPECT_NEAR(static_cast<double>(scaled.theta0 / unit), static_cast<double>(base.theta0), 1e-12);
        EXPECT_NEAR(static_cast<double>(scaled.tau / unit), static_cast<double>(base.tau), 1e-12);
    }
}

TEST(DivergenceTimes, NoTriesLeavesEverythingAlone) {
    const double after_seed = first_draw_after(-99);
    initialize_ran3(-99);
    TSolveDivTimes solver(1, 2, 3);
    solver.theta0 = 11;
    solver.k = 12;
    solver.tau = 13;
    for (int tries : {0, -4}) {
        EXPECT_EQ(solver.solve(tries), 1);
        EXPECT_EQ(solver.converged, 0);
        EXPECT_EQ(solver.theta0, 11);
        EXPECT_EQ(solver.k, 12);
        EXPECT_EQ(solver.tau, 13);
    }
    int32_t one = 1;
    EXPECT_EQ(ran3(&one), after_seed);
}

TEST(DivergenceTimes, NeverAcceptsANegativeTheta0) {
    // From its start values the solver converges on these means to a root
    // with theta0 of about -0.4 (and k of about -2.1): a single try must fail.
    TSolveDivTimes single(0.75L, 3.5L, 1.75L);
    EXPECT_EQ(single.solve(1), 1);
    EXPECT_EQ(single.converged, 0);
    EXPECT_NEAR(static_cast<double>(single.theta0), -0.3994, 1e-3);

    // Whatever the retries find, a result of 0 comes with a converged,
    // non-negative theta0, and a negative theta0 never with 0.
    const Means cases[] = {{0.75L, 3.5L, 1.75L}, {3.5L, 0.75L, 1.75L}, {0.25L, 4.375L, 2.125L},
                           {1, 1, 0.01L},        {5, 0.1L, 0.2L},      {4, 1, 2}};
    initialize_ran3(-17);
    for (const Means& m : cases) {
        for (int tries : {1, 2, 20}) {
            TSolveDivTimes solver(m.m1, m.m2, m.m12);
            const int result = solver.solve(tries);
            const std::string what = std::to_string(static_cast<double>(m.m1)) + " " +
                                     std::to_string(static_cast<double>(m.m2)) + " tries " +
                                     std::to_string(tries);
            if (result == 0) {
                EXPECT_EQ(solver.converged, 1) << what;
                EXPECT_GE(solver.theta0, 0) << what;
            } else {
                EXPECT_EQ(result, 1) << what;
                EXPECT_EQ(solver.converged, 0) << what;
            }
        }
    }
}

TEST(DivergenceTimes, EquationsAtTheirLimits) {
    long double x[7] = {0, 0, 0.3L, 1.5L, 4, 5, 6};
    long double f[4] = {};
    vecfunc2(3, x, f); // theta0 = 0: both exponents are taken as -400
    EXPECT_EQ(f[1], -4);
    EXPECT_EQ(f[2], -5);
    EXPECT_EQ(f[3], 1.5L - 6);

    // k = 0 and k = 1 make one exponent's divisor 0; its exponential is then
    // the tiny replacement 1e-50.
    long double k0[7] = {0, 2, 0, 1, 1, 1, 1};
    vecfunc2(3, k0, f);
    EXPECT_NEAR(static_cast<double>(f[1]), 2 * 1e-50 - 1, 1e-15);
    EXPECT_NEAR(static_cast<double>(f[2]), 2 * (1 + 0 * std::exp(-0.5)) - 1, 1e-15);
    long double k1[7] = {0, 2, 1, 1, 1, 1, 1};
    vecfunc2(3, k1, f);
    EXPECT_NEAR(static_cast<double>(f[1]), 2 - 1, 1e-15);
    EXPECT_NEAR(static_cast<double>(f[2]), 2 * 1e-50 - 1, 1e-15);

    // A negative tau with a small theta0 would overflow; the exponential is
    // replaced by 1e50.
    long double big[7] = {0, 1e-3L, 0.5L, -1, 0, 0, 0};
    vecfunc2(3, big, f);
    EXPECT_NEAR(static_cast<double>(f[1]), 1e-3 * (0.5 + 0.5 * 1e50), 1e34);
}

TEST(DivergenceTimes, JacobianMatchesDifferencesOfTheEquations) {
    const long double points[][4] = {{0, 2, 0.3L, 1}, {0, 0.8L, 0.6L, 2.5L}, {0, 5, 0.1L, 0.05L}};
    for (const auto& point : points) {
        long double x[7] = {0, point[1], point[2], point[3], 0.9L, 1.1L, 2.0L};
        long double storage[4][4] = {};
        long double* rows[4] = {nullptr, storage[1], storage[2], storage[3]};
        my_jacobian2(3, x, rows);
        for (int j = 1; j <= 3; ++j) {
            const long double h = 1e-7L * std::fabs(x[j]);
            long double up[4], down[4];
            const long double keep = x[j];
            x[j] = keep + h;
            vecfunc2(3, x, up);
            x[j] = keep - h;
            vecfunc2(3, x, down);
            x[j] = keep;
            for (int i = 1; i <= 3; ++i) {
                const double numeric = static_cast<double>((up[i] - down[i]) / (2 * h));
                EXPECT_NEAR(static_cast<double>(rows[i][j]), numeric, 1e-6 * (1 + std::fabs(numeric)))
                    << "d f" << i << " / d x" << j;
            }
        }
    }
}

namespace {

// x1^2 + x2^2 = 2, x1 = x2, x3^3 = 8 + x1: root (1, 1, 2) with x1, x2 > 0.
void circle_system(int, long double* x, long double* f) {
    f[1] = x[1] * x[1] + x[2] * x[2] - 2;
    f[2] = x[1] - x[2];
    f[3] = x[3] * x[3] * x[3] - 7 - x[1];
}

// Two parallel lines: no root, and a singular Jacobian everywhere.
void parallel_lines(int, long double* x, long double* f) {
    f[1] = x[1] + x[2] - 1;
    f[2] = 2 * x[1] + 2 * x[2] - 3;
}

} // namespace

TEST(Broyden, SolvesWithDifferenceJacobianAndUpdates) {
    long double x[4] = {0, 2, 0.5L, 3};
    TBroyden solver(3, x, circle_system);
    EXPECT_EQ(solver.hasJacobian, 0);
    int check = -1;
    solver.broydn(x, 3, &check);
    EXPECT_EQ(check, 0);
    EXPECT_NEAR(static_cast<double>(x[1]), 1, 1e-4);
    EXPECT_NEAR(static_cast<double>(x[2]), 1, 1e-4);
    EXPECT_NEAR(static_cast<double>(x[3]), 2, 1e-4);
    EXPECT_EQ(solver.fvec, nullptr); // working storage released
}

TEST(Broyden, SingularSystemEndsWithCheckSet) {
    long double x[3] = {0, 0.2L, 0.1L};
    TBroyden solver(2, x, parallel_lines);
    int check = 0;
    solver.broydn(x, 2, &check);
    EXPECT_EQ(check, 1);
    EXPECT_TRUE(std::isfinite(static_cast<double>(x[1])));
}
