// The expansion models of the mismatch distribution against their published
// forms, the least-squares fits fed the models' own frequencies, the
// raggedness index worked by hand, and the parametric bootstrap's
// percentiles, stop and limits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "demography/expdem.h"
#include "demography/genealgy.h"
#include "demography/spatialexp.h"
#include "foundation/public.h"
#include "popgen/popgen.h"
#include "settings/settings.h"
#include "support/test_files.h"

namespace {
// F_k(theta) = theta^k / (theta + 1)^(k + 1), by plain powers.
double geometric(int k, double theta) {
    return std::pow(theta, k) / std::pow(theta + 1.0, k + 1);
}

// Rogers and Harpending's (1992) closed form with plain powers and
// factorials.
double sudden_closed_form(int i, double t0, double t1, double tau) {
    double sum = 0.0;
    for (int j = 0; j <= i; ++j)
        sum += std::pow(tau, j) / std::tgamma(j + 1.0) * (geometric(i - j, t0) - geometric(i - j, t1));
    return geometric(i, t1) + std::exp(-tau * (t1 + 1.0) / t1) * sum;
}

double poisson(int i, double t) {
    return std::exp(-t) * std::pow(t, i) / std::tgamma(i + 1.0);
}

// The same as an integral over the coalescence time t of a pair (in
// mutational units): before the expansion's time tau at rate 1/theta1 with
// Poisson(t) differences, after it Poisson(tau) plus the ancestral geometric
// differences. Simpson's rule on 4000 intervals.
double sudden_integral_form(int i, double t0, double t1, double tau) {
    const int m = 4000;
    const double h = tau / m;
    auto f = [&](double t) { return std::exp(-t / t1) / t1 * poisson(i, t); };
    double s = f(0.0) + f(tau);
    for (int k = 1; k < m; ++k)
        s += (k % 2 ? 4.0 : 2.0) * f(k * h);
    double tail = 0.0;
    for (int j = 0; j <= i; ++j)
        tail += poisson(j, tau) * geometric(i - j, t0);
    return s * h / 3.0 + std::exp(-tau / t1) * tail;
}

// A sample whose mismatch counts are given, as the mismatch distribution
// leaves them: 2D + 1 classes for the largest distance D.
struct CountedSample {
    explicit CountedSample(const std::vector<int>& counts, int n = 20) {
        const int D = static_cast<int>(counts.size());
        p.largest_distance = D;
        p.last_expected_class = D;
        p.observed_mismatch = new int64_t[2 * D + 1]();
        for (int i = 0; i < D; ++i)
            p.observed_mismatch[i] = counts[static_cast<std::size_t>(i)];
        p.expected_mismatch = new double[2 * D + 1]();
        p.sample_size = n;
        p.num_polymorphic_loci = 7;
        p.name = "sample";
    }
    PopGenetics p;
};

// Classes 1 .. n-1 of the model's frequencies, as a fit reads them.
struct Distribution {
    explicit Distribution(const std::function<double(int)>& model, int classes) : x(520, 0.0), y(520, 0.0) {
        for (int k = 0; k < 520; ++k)
            x[static_cast<std::size_t>(k)] = k - 1;
        for (int k = 1; k <= classes; ++k)
            y[static_cast<std::size_t>(k)] = model(k - 1);
        n = classes + 1;
    }
    std::vector<double> x, y;
    int n;
};

// Mean number of differences of a model over its first 400 classes.
double model_mean(const std::function<double(int)>& f) {
    double m = 0.0;
    for (int i = 0; i < 400; ++i)
        m += i * f(i);
    return m;
}
} // namespace

TEST(SuddenExpansion, ModelIsThePublishedFormAndItsIntegral) {
    struct Case {
        double t0, t1, tau;
    };
    for (const Case c :
         {Case{0.5, 20.0, 4.0}, Case{2.0, 5.0, 1.5}, Case{0.01, 100.0, 8.0}, Case{1.0, 1.0, 3.0}}) {
        SCOPED_TRACE(testing::Message() << c.t0 << " " << c.t1 << " " << c.tau);
        PopGenetics sample;
        ann_missmatch fit(&sample, nullptr);
        fit.init_data(c.t0, c.t1, c.tau, 1.0);
        for (int i = 0; i < 25; ++i) {
            EXPECT_NEAR(fit.f_i_exp(i), sudden_closed_form(i, c.t0, c.t1, c.tau), 1e-9) << i;
            EXPECT_NEAR(fit.f_i_exp(i), sudden_integral_form(i, c.t0, c.t1, c.tau), 1e-9) << i;
        }
        EXPECT_NEAR(model_mean([&](int i) { return fit.f_i_exp(i); }),
                    c.t1 + (c.t0 - c.t1) * std::exp(-c.tau / c.t1), 1e-6);
    }
}

TEST(SuddenExpansion, ModelMovesItsParametersIntoItsDomain) {
    PopGenetics sample;
    ann_missmatch fit(&sample, nullptr);
    // A shrinking population is not the model's: theta1 is raised to
    // theta0, the stationary distribution of theta0.
    fit.init_data(4.0, 1.0, 2.0, 1.0);
    EXPECT_DOUBLE_EQ(fit.f_i_exp(3), geometric(3, 4.0));
    EXPECT_EQ(fit.theta1, 4.0);
    fit.init_data(-1.0, 3.0, 0.0, 1.0);
    EXPECT_DOUBLE_EQ(fit.f_i_exp(2), geometric(2, 1e-7));
    EXPECT_EQ(fit.theta0, 1e-7);
    EXPECT_EQ(fit.tau, 1e-7);
}

TEST(SpatialExpansion, WithoutMigrationTheDemeIsStationary) {
    PopGenetics sample;
    mismatchSpatialExpansion fit(&sample, nullptr);
    for (const double theta : {0.5, 2.0, 7.0})
        for (const double tau : {0.5, 3.0, 12.0}) {
            fit.init_data(theta, theta, tau, 1e-5, 1.0);
            for (int i = 0; i < 30; ++i)
                EXPECT_NEAR(fit.f_i_spatial_exp_3p(i), geometric(i, theta), 1e-5)
                    << theta << " " << tau << " " << i;
        }
}

TEST(SpatialExpansion, FourParametersWithOneDemeSizeAreThree) {
    PopGenetics sample;
    mismatchSpatialExpansion three(&sample, nullptr), four(&sample, nullptr);
    three.init_data(3.0, 3.0, 5.0, 2.0, 1.0);
    four.init_data(3.0, 3.0, 5.0, 2.0, 1.0);
    double total = 0.0;
    for (int i = 0; i < 60; ++i) {
        EXPECT_NEAR(four.f_i_spatial_exp_4p(i), three.f_i_spatial_exp_3p(i), 1e-12);
        total += three.f_i_spatial_exp_3p(i);
    }
    EXPECT_NEAR(total, 1.0, 1e-6);
}

TEST(SuddenExpansion, FitRecoversTheModelItIsFed) {
    struct Case {
        double t0, t1, tau;
    };
    for (const Case c : {Case{1.0, 10.0, 5.0}, Case{0.5, 20.0, 6.0}, Case{2.0, 50.0, 8.0}}) {
        SCOPED_TRACE(testing::Message() << c.t0 << " " << c.t1 << " " << c.tau);
        PopGenetics sample;
        ann_missmatch fit(&sample, nullptr);
        Distribution d([&](int i) { return sudden_closed_form(i, c.t0, c.t1, c.tau); }, 40);
        fit.init_data(1.0, 5.0, 3.0, 1.0);
        EXPECT_EQ(fit.hook_jeeves_rh(d.x.data(), d.y.data(), d.n, 2000, 0.001), 1);
        EXPECT_NEAR(fit.tau, c.tau, 0.05 * c.tau);
        EXPECT_NEAR(fit.theta0, c.t0, 0.1);
        EXPECT_LT(fit.last_ssd, 1e-6);
    }
}

namespace {
// The least sum of squared deviations between the frequencies y of 0, 1,
// ..., m - 1 differences and the sudden expansion's expected mismatch, over
// a grid: tau every 0.1 up to 1.5 m (at least 10), theta0 and theta1 from
// two lists (theta0 <= theta1). Rogers and Harpending's (1992) form with
// plain powers and factorials: F_i(theta1) + e^(-tau (theta1 + 1)/theta1)
// sum_j tau^j/j! (F_(i-j)(theta0) - F_(i-j)(theta1)).
double least_grid_ssd(const std::vector<double>& y) {
    const int m = static_cast<int>(y.size());
    const std::vector<double> thetas0 = {1e-4, 0.01, 0.05, 0.1, 0.2, 0.3, 0.5,
                                         0.75, 1.0,  1.5,  2.0, 3.0, 5.0, 8.0};
    const std::vector<double> thetas1 = {0.3,  1.0,  2.0,   3.0,   5.0,    10.0,   20.0,
                                         30.0, 50.0, 100.0, 300.0, 1000.0, 99999.0};
    // F_k(theta) of every theta of a list, k < m.
    auto classes_of = [&](const std::vector<double>& thetas) {
        std::vector<std::vector<double>> F;
        for (const double t : thetas) {
            F.emplace_back();
            for (int k = 0; k < m; ++k)
                F.back().push_back(geometric(k, t));
        }
        return F;
    };
    const std::vector<std::vector<double>> F0 = classes_of(thetas0), F1 = classes_of(thetas1);
    // sum_j tau^j/j! F_(i-j) for each class i.
    std::vector<double> w(static_cast<std::size_t>(m));
    auto convolved = [&](const std::vector<double>& F) {
        std::vector<double> c(static_cast<std::size_t>(m), 0.0);
        for (std::size_t i = 0; i < c.size(); ++i)
            for (std::size_t j = 0; j <= i; ++j)
                c[i] += w[j] * F[i - j];
        return c;
    };
    double least = std::numeric_limits<double>::infinity();
    const double top = std::max(10.0, 1.5 * m);
    for (double tau = 0.1; tau <= top; tau += 0.1) {
        for (int j = 0; j < m; ++j)
            w[static_cast<std::size_t>(j)] = std::pow(tau, j) / std::tgamma(j + 1.0);
        std::vector<std::vector<double>> c0, c1;
        for (const std::vector<double>& F : F0)
            c0.push_back(convolved(F));
        for (const std::vector<double>& F : F1)
            c1.push_back(convolved(F));
        for (std::size_t a = 0; a < thetas0.size(); ++a)
            for (std::size_t b = 0; b < thetas1.size(); ++b) {
                if (thetas1[b] < thetas0[a]) continue;
                const double kept = std::exp(-tau * (thetas1[b] + 1.0) / thetas1[b]);
                double ssd = 0.0;
                for (int i = 0; i < m; ++i) {
                    const std::size_t k = static_cast<std::size_t>(i);
                    const double d = geometric(i, thetas1[b]) + kept * (c0[a][k] - c1[b][k]) - y[k];
                    ssd += d * d;
                }
                least = std::min(least, ssd);
            }
    }
    return least;
}

// The frequencies of the classes a fit reads from the counts: those up to
// the last class with a pair.
std::vector<double> frequencies_of(std::vector<int> counts) {
    while (!counts.empty() && counts.back() == 0)
        counts.pop_back();
    double pairs = 0.0;
    for (const int c : counts)
        pairs += c;
    std::vector<double> y;
    for (const int c : counts)
        y.push_back(c / pairs);
    return y;
}

// The number printed after `label`.
double printed_after(const std::string& text, const std::string& label) {
    const std::size_t at = text.find(label);
    if (at == std::string::npos) return std::nan("");
    return std::stod(text.substr(at + label.size()));
}
} // namespace

TEST(SuddenExpansion, FitIsNoWorseThanAnyPointOfAGrid) {
    // Mismatch distributions with one mode and with two, where the sum of
    // squares has a valley for each mode (recent and old differences,
    // identical pairs in excess, a wave after a gap).
    const std::vector<std::vector<int>> samples = {
        {2, 6, 14, 28, 42, 58, 66, 62, 52, 40, 24, 14, 7, 10, 6, 4},
        {8, 0, 0, 0, 0, 18, 36, 27, 2},
        {200, 20, 5, 1, 1, 2, 4, 8, 12, 18, 25, 30, 32, 30, 25, 18, 12, 8, 4, 2, 1},
        {984, 616, 407, 287, 224, 169, 112, 77, 76, 43, 31, 20, 12, 7, 2, 2},
        {1262, 347, 97, 41, 15, 7, 16, 11, 7, 14, 18, 21, 20, 25, 24, 18, 20, 15, 14, 3, 6, 7, 4, 5, 1, 0, 1},
        {242, 363, 314, 227, 145, 114, 86, 76, 64, 74, 67, 70, 68, 66,
         67,  52,  35,  27,  11,  11,  10, 6,  1,  1,  1,  1,  2},
        {66, 79, 114, 108, 99, 64, 65, 43, 30, 34, 38, 45, 46, 74, 84, 86, 86, 109, 103, 95, 105,
         79, 69, 62,  56,  39, 27, 22, 20, 5,  10, 8,  4,  2,  3,  1,  2,  0,  0,   0,   1},
    };
    for (const std::vector<int>& counts : samples) {
        SCOPED_TRACE(testing::Message() << "classes " << counts.size() << ", first " << counts[0]);
        settings s;
        CountedSample sample(counts, 12);
        ann_missmatch fit(&sample.p, &s);
        initialize_ran3(-9);
        fit.init_data(0.0, 0.0, 0.0, 1.0);
        fit.num_boot = 1;
        std::stringstream out;
        fit.solve_least_square_rh(out);
        const double printed = printed_after(out.str(), "Sum of Squared deviation: ");
        const double least = least_grid_ssd(frequencies_of(counts));
        // Half a unit of the last printed decimal besides.
        EXPECT_LE(printed, least * (1.0 + 1e-6) + 0.5e-8) << "grid " << least;
    }
}

TEST(SuddenExpansion, ATheta1RunningOffIsHeldAtItsLargestValue) {
    // Frequencies of an expansion so large that no pair has coalesced since
    // (Poisson differences on top of the ancestral geometric ones): the sum
    // of squares stops depending on theta1, which runs off; the search holds
    // it at 99999 and converges on theta0 and tau.
    for (const double tau : {4.0, 7.0}) {
        SCOPED_TRACE(tau);
        PopGenetics sample;
        ann_missmatch fit(&sample, nullptr);
        Distribution d([&](int i) { return sudden_closed_form(i, 1.0, 1e6, tau); }, 40);
        fit.init_data(1.0, 5.0, 3.0, 1.0);
        EXPECT_EQ(fit.hook_jeeves_rh(d.x.data(), d.y.data(), d.n, 2000, 0.001), 1);
        EXPECT_EQ(fit.theta1, 99999.0);
        EXPECT_NEAR(fit.tau, tau, 0.05 * tau);
        EXPECT_NEAR(fit.theta0, 1.0, 0.1);
        EXPECT_LT(fit.last_ssd, 1e-6);
        EXPECT_EQ(fit.not_converged, 0);
    }
}

TEST(SpatialExpansion, ThreeParameterFitRecoversTheModelItIsFed) {
    initialize_ran3(-11);
    struct Case {
        double theta, tau, M;
    };
    for (const Case c : {Case{1.0, 5.0, 3.0}, Case{2.0, 8.0, 10.0}, Case{0.5, 3.0, 1.0}}) {
        SCOPED_TRACE(testing::Message() << c.theta << " " << c.tau << " " << c.M);
        PopGenetics sample;
        mismatchSpatialExpansion model(&sample, nullptr), fit(&sample, nullptr);
        model.init_data(c.theta, c.theta, c.tau, c.M, 1.0);
        Distribution d([&](int i) { return model.f_i_spatial_exp_3p(i); }, 40);
        fit.init_data(0.0, 0.0, 0.0, 0.0, 1.0);
        fit.hook_jeeves_spatial_exp_3_par(d.x.data(), d.y.data(), d.n, 2000, 0.001);
        EXPECT_NEAR(fit.tau, c.tau, 0.05 * c.tau);
        EXPECT_NEAR(fit.theta1, c.theta, 0.1);
        EXPECT_NEAR(fit.M, c.M, 0.05 * c.M);
        EXPECT_LT(fit.last_ssd, 1e-6);
    }
}

TEST(SpatialExpansion, EveryStartOfTheFourParameterFitSearches) {
    // Each of the ten starts searches from its own draw: the best of them
    // lands on the model that made the frequencies.
    initialize_ran3(-3);
    struct Case {
        double t0, t1, tau, M;
    };
    for (const Case c : {Case{0.5, 2.0, 6.0, 4.0}, Case{1.0, 3.0, 4.0, 2.0}}) {
        SCOPED_TRACE(testing::Message() << c.t0 << " " << c.t1 << " " << c.tau << " " << c.M);
        PopGenetics sample;
        mismatchSpatialExpansion model(&sample, nullptr), fit(&sample, nullptr);
        model.init_data(c.t0, c.t1, c.tau, c.M, 1.0);
        Distribution d([&](int i) { return model.f_i_spatial_exp_4p(i); }, 40);
        fit.init_data(0.0, 0.0, 0.0, 0.0, 1.0);
        fit.hook_jeeves_spatial_exp_4_par(d.x.data(), d.y.data(), d.n, 2000, 0.001);
        EXPECT_LT(fit.last_ssd, 1e-6);
        EXPECT_NEAR(fit.tau, c.tau, 0.05 * c.tau);
    }
}

TEST(Raggedness, HarpendingsIndexWorkedByHand) {
    PopGenetics sample;
    ann_missmatch fit(&sample, nullptr);
    // Frequencies 0.5, 0.3, 0.2 then the empty class: steps -0.2, -0.1 and
    // the step down -0.2, squared: 0.04 + 0.01 + 0.04.
    double x[6] = {0, 0, 1, 2, 3, 4};
    double y[6] = {0, 0.5, 0.3, 0.2, 0.0, 0.0};
    EXPECT_NEAR(fit.compute_raggedness_index(x, y, 4), 0.09, 1e-15);
    // Counts instead of frequencies are scaled by their total: (1 + 1 + 0)/9.
    double counts[6] = {0, 2, 1, 0, 0, 0};
    EXPECT_NEAR(fit.compute_raggedness_index(x, counts, 3), 2.0 / 9.0, 1e-15);
}

TEST(SuddenExpansion, TrailingEmptyClassesAreDropped) {
    // Up to three differences were recorded; none above one was seen.
    CountedSample sample({10, 5, 0, 0});
    ann_missmatch fit(&sample.p, nullptr);
    std::vector<double> x(510), y(510);
    int n = 0;
    long pairs = 0;
    fit.read_mismatch_pop(x.data(), y.data(), n, pairs);
    EXPECT_EQ(n, 3);
    EXPECT_EQ(pairs, 15);
    EXPECT_EQ(y[1], 10);
    EXPECT_EQ(y[2], 5);
    EXPECT_EQ(y[3], 0);
    // The table has a row per class and one for the first empty class.
    settings s;
    std::stringstream out;
    fit.run_settings = &s;
    fit.solve_least_square_rh(out);
    const std::string text = out.str();
    EXPECT_NE(text.find("        #Diff     Observed    Model Freq.\n"), std::string::npos);
    EXPECT_NE(text.find("\n          0.0         10.0"), std::string::npos);
    EXPECT_NE(text.find("\n          2.0          0.0"), std::string::npos);
    EXPECT_EQ(text.find("\n          3.0"), std::string::npos);
}

TEST(Percentiles, ABoundIsTheElementOfItsLevel) {
    struct Case {
        double p;
        int N, index;
    };
    for (const Case c : {Case{0.025, 100, 2}, Case{0.975, 100, 97}, Case{0.05, 100, 5}, Case{0.95, 100, 95},
                         Case{0.005, 100, 0}, Case{0.995, 100, 99}, Case{0.975, 1, 0}, Case{0.025, 1, 0},
                         Case{0.95, 20, 19}, Case{0.975, 40, 39}})
        EXPECT_EQ(percentile_index(c.p, c.N), c.index) << c.p << " of " << c.N;
}

namespace {
// Mismatch counts of 30 gene copies (435 pairs) shaped like an old
// expansion: a wave around six differences.
std::vector<int> wave() {
    return {2, 6, 14, 28, 42, 58, 66, 62, 52, 40, 24, 14, 7, 10, 6, 4};
}

// The numbers of the row `label` of the confidence intervals at alpha.
std::vector<double> interval_row(const std::string& text, const char* alpha, const char* label) {
    const std::size_t block = text.find(std::string("alpha=\t") + alpha);
    const std::size_t row = text.find(label, block);
    std::istringstream in(text.substr(row + std::string(label).size()));
    std::vector<double> v(4);
    for (double& x : v)
        in >> x;
    return v;
}

struct Bootstrap {
    explicit Bootstrap(int replicates) : sample(wave(), 30), fit(&sample.p, &s) {
        initialize_ran3(-5);
        settings::global_work_done = 0.0;
        fit.pop_name = "sample";
        fit.init_data(0.0, 0.0, 0.0, 1.0);
        fit.num_boot = replicates;
        fit.obs_pol_sites = 7;
    }
    std::string run() {
        fit.solve_least_square_rh(out);
        return out.str();
    }
    settings s;
    CountedSample sample;
    ann_missmatch fit;
    std::stringstream out;
};
} // namespace

TEST(Bootstrap, StoredQuantilesAreThePrintedBounds) {
    Bootstrap b(100);
    const std::string text = b.run();
    EXPECT_NE(text.find("\nTest of goodness-of-fit:"), std::string::npos);
    EXPECT_NE(text.find("\nBased on 100 replicates\n"), std::string::npos);
    const std::vector<double> tau = interval_row(text, "0.050", "Tau:");
    const std::vector<double> theta0 = interval_row(text, "0.050", "Theta0:");
    const std::vector<double> theta1 = interval_row(text, "0.050", "Theta1:");
    EXPECT_NEAR(tau[0], b.fit.tau, 5e-4);
    // 0.025 and 0.975 at alpha 0.05, as the table prints them.
    EXPECT_NEAR(b.fit.fit_results[4], tau[1], 5e-4);
    EXPECT_NEAR(b.fit.fit_results[7], tau[2], 5e-4);
    EXPECT_NEAR(b.fit.fit_results[8], theta0[1], 5e-4);
    EXPECT_NEAR(b.fit.fit_results[11], theta0[2], 5e-4);
    EXPECT_NEAR(b.fit.fit_results[12], theta1[1], 5e-4);
    EXPECT_NEAR(b.fit.fit_results[15], theta1[2], 5e-4);
    // 0.05 and 0.95 lie inside them.
    EXPECT_LE(b.fit.fit_results[4], b.fit.fit_results[5]);
    EXPECT_LE(b.fit.fit_results[5], b.fit.fit_results[6]);
    EXPECT_LE(b.fit.fit_results[6], b.fit.fit_results[7]);
    for (int i : {1, 3}) {
        EXPECT_GE(b.fit.fit_results[i], 0.0);
        EXPECT_LE(b.fit.fit_results[i], 1.0);
    }
    // One unit of work per attempt; refits that run away are drawn again.
    EXPECT_GE(settings::global_work_done, 100.0);
    EXPECT_LE(settings::global_work_done, 1000.0);
}

TEST(Bootstrap, AStopRequestWritesNoBootstrap) {
    Bootstrap b(100);
    b.s.StopFlag = 1;
    const std::string text = b.run();
    EXPECT_NE(text.find("\nTau                                 : "), std::string::npos);
    EXPECT_EQ(text.find("goodness-of-fit"), std::string::npos);
    EXPECT_EQ(text.find("#Diff"), std::string::npos);
    EXPECT_GT(b.fit.fit_results[0], 0.0);
    for (int i : {1, 3, 4, 7, 15})
        EXPECT_EQ(b.fit.fit_results[i], 0.0);
}

TEST(Bootstrap, NoReplicatesPrintTheObservedAndModelTable) {
    Bootstrap b(0);
    const std::string text = b.run();
    EXPECT_NE(
        text.find("-----------------------------------------\n        #Diff     Observed    Model Freq.\n"),
        std::string::npos);
    // One row per class and one for the first empty class.
    EXPECT_NE(text.find("\n         16.0          0.0"), std::string::npos);
    EXPECT_EQ(text.find("goodness-of-fit"), std::string::npos);
}

TEST(Bootstrap, ATreeThatCannotBeMadeEndsTheBootstrapAsAMemoryFailure) {
    LogCapture log;
    Bootstrap b(5);
    // More gene copies than a tree is made for: its nodes are refused.
    b.sample.p.sample_size = TTree::max_tips + 1;
    const std::string text = b.run();
    EXPECT_EQ(b.fit.failed, 1);
    EXPECT_NE(log.text().find("ann_missmatch::make_bootstrap: Unable to allocate enough memory...\nexiting\n"),
              std::string::npos);
    // No replicate was attempted, so none was refused by the tree.
    EXPECT_EQ(settings::global_work_done, 0.0);
    EXPECT_EQ(log.text().find("TTree::build_tree()"), std::string::npos);
    EXPECT_EQ(text.find("goodness-of-fit"), std::string::npos);
    EXPECT_EQ(text.find("attempts"), std::string::npos);
}

TEST(Bootstrap, RefitsThatNeverConvergeEndAfterTenAttemptsPerReplicate) {
    Bootstrap b(5);
    // One iteration is never enough: every refit is discarded.
    b.fit.max_steps = 1;
    b.fit.init_data(0.0, 0.0, 0.0, 1.0);
    b.fit.max_steps = 1;
    const std::string text = b.run();
    EXPECT_NE(text.find("No bootstrap replicate could be fitted in 50 attempts"), std::string::npos);
    EXPECT_EQ(settings::global_work_done, 50.0);
    EXPECT_EQ(b.fit.fit_results[1], 0.0);
}

namespace {
// A bootstrap whose simulations reach only the first class: what the refit
// sees of the other classes must be empty.
class FirstClassOnly : public ann_missmatch {
  public:
    using ann_missmatch::ann_missmatch;
    int simulate_replicate(double*, double* y, int&) override {
        y[1] = 1.0;
        sim_pol_sites = 0;
        return 1;
    }
    int refit_replicate(double* x, double* y, int n) override {
        for (int k = 2; k < max_classes + 10; ++k)
            if (y[k] != 0.0) leftovers = true;
        return hook_jeeves_rh(x, y, n, max_steps, precision);
    }
    bool leftovers = false;
};
} // namespace

TEST(Bootstrap, EveryClassOfAReplicateStartsEmpty) {
    settings s;
    CountedSample sample(wave(), 30);
    FirstClassOnly fit(&sample.p, &s);
    fit.init_data(0.0, 0.0, 0.0, 1.0);
    fit.num_boot = 3;
    std::stringstream out;
    fit.solve_least_square_rh(out);
    EXPECT_FALSE(fit.leftovers);
}

namespace {
// A bootstrap that holds every refit it accepts against the grid of the
// replicate's own frequencies.
class RefitsAgainstAGrid : public ann_missmatch {
  public:
    using ann_missmatch::ann_missmatch;
    int refit_replicate(double* x, double* y, int n) override {
        const int converged = ann_missmatch::refit_replicate(x, y, n);
        if (converged) {
            const std::vector<double> frequencies(y + 1, y + n);
            const double least = least_grid_ssd(frequencies);
            ++refits;
            if (last_ssd > least * (1.0 + 1e-6)) {
                ++worse;
                ADD_FAILURE() << "refit " << refits << ": " << last_ssd << " above the grid's " << least;
            }
        }
        return converged;
    }
    int refits = 0, worse = 0;
};
} // namespace

TEST(Bootstrap, EveryRefitIsNoWorseThanAnyPointOfAGrid) {
    // Fitted to an excess of identical pairs besides a wave, the model
    // simulates replicates with both modes, whose sums of squares have a
    // valley for each.
    settings s;
    CountedSample sample({200, 20, 5, 1, 1, 2, 4, 8, 12, 18, 25, 30, 32, 30, 25, 18, 12, 8, 4, 2, 1}, 60);
    RefitsAgainstAGrid fit(&sample.p, &s);
    initialize_ran3(-21);
    fit.init_data(0.0, 0.0, 0.0, 1.0);
    fit.num_boot = 20;
    std::stringstream out;
    fit.solve_least_square_rh(out);
    EXPECT_EQ(fit.refits, 20);
    EXPECT_EQ(fit.worse, 0);
}

TEST(SpatialExpansion, AMemoryFailureReachesTheCaller) {
    // A fit object whose set-up failed still fits and writes its table, and
    // its failure stays reported after each fit.
    initialize_ran3(-2);
    settings s;
    CountedSample sample(wave(), 30);
    mismatchSpatialExpansion fit(&sample.p, &s);
    fit.init_data(0.0, 0.0, 0.0, 0.0, 1.0);
    fit.num_boot = 10;
    fit.failed = 1;
    std::stringstream out;
    fit.solve_least_square_spatial_expansion_3_par(out);
    EXPECT_EQ(fit.failed, 1);
    EXPECT_NE(out.str().find("          #Diff     Observed    Model Freq.\n"), std::string::npos);
    EXPECT_EQ(out.str().find("goodness-of-fit"), std::string::npos);
    fit.solve_least_square_spatial_expansion_4_par(out);
    EXPECT_EQ(fit.failed, 1);
}

// ---------------------------------------------------------------------------
// The mismatch distribution of a simulated sample

namespace {
// Every pair of gene copies compared at every site, as the definition reads:
// the pairs at each number of differences and the sites where two copies
// differ.
struct EveryPair {
    explicit EveryPair(const TTree& tree) {
        const int s = tree.num_tips;
        const int L = tree.nodes[0].sequence->size;
        std::vector<bool> differs(static_cast<std::size_t>(L), false);
        for (int i = 1; i < s; ++i)
            for (int j = 0; j < i; ++j) {
                const int* a = tree.nodes[i].sequence->data;
                const int* b = tree.nodes[j].sequence->data;
                std::size_t d = 0;
                for (int site = 0; site < L; ++site)
                    if (a[site] != b[site]) {
                        ++d;
                        differs[static_cast<std::size_t>(site)] = true;
                    }
                if (pairs_at.size() <= d) pairs_at.resize(d + 1, 0);
                ++pairs_at[d];
                ++pairs;
            }
        for (const bool site : differs)
            polymorphic += site ? 1 : 0;
    }
    std::vector<int64_t> pairs_at;
    int64_t pairs = 0;
    int polymorphic = 0;
};

// A fit's sample of n gene copies, with its tree and the class arrays.
struct SimulatedSample {
    explicit SimulatedSample(int n) : fit(&sample, &s), x(520, -7.0), y(520, -7.0) {
        sample.sample_size = n;
        sample.tree.allocate_tree(n);
    }
    // The distribution over classes 1 .. nc - 1 against every pair of
    // copies.
    void expect_every_pair(int nc) {
        const EveryPair naive(sample.tree);
        fit.calc_mismatch(x.data(), y.data(), sample.gene_copy_count(), nc);
        for (int k = 1; k < nc; ++k) {
            const std::size_t d = static_cast<std::size_t>(k - 1);
            const double pairs = d < naive.pairs_at.size() ? static_cast<double>(naive.pairs_at[d]) : 0.0;
            EXPECT_EQ(x[static_cast<std::size_t>(k)], k - 1.0);
            // The frequency the copies give, to the last bit.
            EXPECT_EQ(y[static_cast<std::size_t>(k)],
                      naive.pairs > 0 ? pairs / static_cast<double>(naive.pairs) : 0.0)
                << "class " << k;
        }
        EXPECT_EQ(fit.sim_pol_sites, naive.polymorphic);
    }
    settings s;
    PopGenetics sample;
    ann_missmatch fit;
    std::vector<double> x, y;
};
} // namespace

TEST(SimulatedMismatch, CountedFromDistinctSequencesItIsThatOfEveryPairOfCopies) {
    // Samples simulated as the bootstraps simulate them (N = 4,000,000, rates
    // equal over the sites), from a few distinct sequences to nearly every
    // copy its own (a large expansion leaving most copies a mutation of
    // their own), with sites hit many times, states below 0 (stepwise) or
    // back to 0 (two states), nucleotides, and classes fewer than the
    // differences. Each case's replicates are drawn twice from one seed:
    // with a sequence on every tip, counted against every pair of copies,
    // then with the distinct sequences recorded by the placement, which must
    // give the same classes to the last bit, the same polymorphic sites and
    // the same draws from the random stream.
    struct Case {
        int n;
        Mut_Type model;
        int sites;
        double theta1, theta0, tau;
        // A range expansion, theta0 then standing for M.
        bool range;
        int nc;
    } cases[] = {
        {300, INFINITE_ALLELE, 400, 2.0, 0.2, 1.5, false, 500},
        {400, INFINITE_ALLELE, 400, 99999.0, 0.001, 1.4, false, 500},
        {400, INFINITE_ALLELE, 40, 99999.0, 0.001, 6.0, false, 500},
        {200, INFINITE_ALLELE, 400, 200.0, 1.0, 8.0, false, 500},
        {200, INFINITE_ALLELE, 400, 200.0, 1.0, 8.0, false, 6},
        {150, INFINITE_ALLELE, 15, 60.0, 5.0, 10.0, false, 500},
        {150, STEPWISE, 30, 20.0, 2.0, 4.0, false, 500},
        {150, TWO_STATE, 10, 20.0, 2.0, 4.0, false, 500},
        {150, FOUR_STATE, 50, 10.0, 1.0, 3.0, false, 500},
        {180, INFINITE_ALLELE, 400, 10.0, 10.0, 5.0, true, 500},
        {2, INFINITE_ALLELE, 400, 5.0, 1.0, 3.0, false, 500},
        {1, INFINITE_ALLELE, 400, 5.0, 1.0, 3.0, false, 500},
    };
    const double N = 4000000.0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "n " << c.n << " model " << c.model << " sites " << c.sites
                                        << " theta1 " << c.theta1 << " nc " << c.nc);
        std::vector<double> y[2];
        double polymorphic[2] = {0.0, 0.0}, next_draw[2] = {0.0, 0.0};
        for (const bool recorded : {false, true}) {
            initialize_ran3(-55);
            SimulatedSample sim(c.n);
            TNode::tip_sequences.wanted = recorded;
            for (int replicate = 0; replicate < 3; ++replicate) {
                const double mu = c.theta1 / (2.0 * N);
                if (c.range)
                    sim.sample.simulate_range_exp(mu, c.sites, c.model, -1.0, 1.0, 1.0, 0.33,
                                                  c.tau / c.theta1, c.theta0 / 2.0, static_cast<int>(N));
                else
                    sim.sample.simulate_sample_exp(mu, c.sites, c.model, -1.0, 1.0, 1.0, 0.33,
                                                   c.tau / c.theta1, std::max(1.0 / N, c.theta0 / c.theta1),
                                                   static_cast<int>(N));
                if (recorded)
                    sim.fit.calc_mismatch(sim.x.data(), sim.y.data(), sim.sample.gene_copy_count(), c.nc);
                else
                    sim.expect_every_pair(c.nc);
                y[recorded].insert(y[recorded].end(), sim.y.begin() + 1, sim.y.begin() + c.nc);
                polymorphic[recorded] += sim.fit.sim_pol_sites;
                TNode::hits.count = 0;
            }
            TNode::tip_sequences.wanted = false;
            int32_t seed = 1;
            next_draw[recorded] = ran3(&seed);
        }
        EXPECT_EQ(y[0], y[1]);
        EXPECT_EQ(polymorphic[0], polymorphic[1]);
        EXPECT_EQ(next_draw[0], next_draw[1]);
    }
}

TEST(SimulatedMismatch, AnyStatesOfTheCopiesAreCountedAsTheyDiffer) {
    // States written directly, as no placement leaves them: negative codes
    // among them, copies equal at every site, a site where only the last
    // copy differs.
    const std::vector<std::vector<int>> copies = {
        {0, -1, 5, 0}, {0, -1, 5, 0}, {7, -1, 5, 0}, {0, 0, 5, 0},  {7, -1, 5, 0},
        {0, -1, 5, 0}, {-9, 2, 5, 0}, {0, -1, 5, 0}, {0, -1, 5, 3},
    };
    SimulatedSample sim(static_cast<int>(copies.size()));
    TNode::hits.count = 0;
    for (std::size_t t = 0; t < copies.size(); ++t) {
        TNode& tip = sim.sample.tree.nodes[t];
        delete tip.sequence;
        tip.sequence = new myVectInt(4);
        std::copy(copies[t].begin(), copies[t].end(), tip.sequence->data);
        tip.sequence->num_marked = -1;
    }
    sim.expect_every_pair(500);
    // 36 pairs; worked by hand: copies 0, 1, 5, 7 alike, 2 and 4 alike.
    EXPECT_DOUBLE_EQ(sim.y[1] * 36.0, 6.0 + 1.0);
    EXPECT_EQ(sim.fit.sim_pol_sites, 3);
}
