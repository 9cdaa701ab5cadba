#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/public.h"
#include "popgen/popgen.h"
#include "sample_fixture.h"

namespace {
// At least one copy of each haplotype: a project gives no entry to a count
// of 0.
std::vector<int> at_least_one(std::vector<int> counts) {
    for (int& c : counts)
        c = std::max(c, 1);
    return counts;
}

// A sample of the given counts whose distance matrix holds d below the
// diagonal, as the data types' matrix builders leave it, with its largest
// distance recorded.
struct MismatchSample {
    MismatchSample(const std::vector<int>& counts, const std::vector<std::vector<double>>& d,
                   int recorded_largest = -1)
        : project(at_least_one(counts)) {
        PopGenetics& p = project.sample();
        const int H = static_cast<int>(counts.size());
        for (int i = 0; i < H; ++i)
            p.haplotypes.table[i]->count = counts[static_cast<std::size_t>(i)];
        p.distance_matrix = new RectMat(H, H);
        double largest = 0;
        for (int i = 0; i < H; ++i)
            for (int j = 0; j < i; ++j) {
                (*p.distance_matrix)(i, j) = d[i][j];
                (*p.distance_matrix)(j, i) = 0.125; // a standard deviation, never read
                largest = std::max(largest, d[i][j]);
            }
        p.largest_distance = recorded_largest >= 0 ? recorded_largest : static_cast<int>(largest);
    }
    PopGenetics& sample() { return project.sample(); }
    SampleProject project;
};

// Pairs of gene copies by number of differences, from every pair of copies.
std::vector<int64_t> naive_counts(const std::vector<int>& counts, const std::vector<std::vector<double>>& d,
                                  int classes) {
    std::vector<int> copy_of;
    for (std::size_t i = 0; i < counts.size(); ++i)
        copy_of.insert(copy_of.end(), static_cast<std::size_t>(counts[i]), static_cast<int>(i));
    std::vector<int64_t> c(static_cast<std::size_t>(classes), 0);
    for (std::size_t g = 0; g < copy_of.size(); ++g)
        for (std::size_t h = 0; h < g; ++h) {
            const int a = std::max(copy_of[g], copy_of[h]), b = std::min(copy_of[g], copy_of[h]);
            ++c[static_cast<std::size_t>(a == b ? 0 : static_cast<int>(d[a][b]))];
        }
    return c;
}

std::ostringstream failed_stream() {
    std::ostringstream none;
    none.setstate(std::ios::failbit);
    return none;
}
} // namespace

TEST(Mismatch, MomentsAndRaggednessOfSmallSamples) {
    struct Case {
        std::vector<int> counts;
        double distance;
        std::vector<int> observed;
        double S, mean, variance, raggedness;
    } cases[] = {
        // Two copies at distance 3: all of tau, no theta0, nothing expected.
        {{1, 1}, 3, {0, 0, 0, 1, 0, 0, 0}, 1, 3, 0, 2},
        // 5 + 3 copies at distance 2.
        {{5, 3}, 2, {13, 0, 15, 0, 0}, 28, 30.0 / 28, (60 - 900.0 / 28) / 27, 619.0 / 784},
    };
    for (const Case& c : cases) {
        MismatchSample m(c.counts, {{0}, {c.distance}});
        PopGenetics& p = m.sample();
        settings s;
        std::ostringstream none = failed_stream();
        ASSERT_EQ(p.compute_mm_distr(none, s), 1);
        for (std::size_t i = 0; i < c.observed.size(); ++i)
            EXPECT_EQ(p.observed_mismatch[i], c.observed[i]) << i;
        EXPECT_NEAR(p.mismatch_mean, c.mean, 1e-12);
        EXPECT_NEAR(p.mismatch_variance, c.variance, 1e-12);
        EXPECT_NEAR(p.raggedness, c.raggedness, 1e-12);
        // Variance below the mean: theta0 0 and every expected count 0.
        EXPECT_EQ(p.mismatch_theta0, 0);
        EXPECT_EQ(p.mismatch_tau, c.mean);
        for (std::size_t i = 0; i < c.observed.size(); ++i)
            EXPECT_EQ(p.expected_mismatch[i], 0);
        EXPECT_EQ(p.last_expected_class, 0);
        EXPECT_EQ(p.mismatch_chi2, 0);
        EXPECT_EQ(p.mismatch_df, 0);
        EXPECT_EQ(p.mismatch_chi2_P, 0);
    }
    EXPECT_NEAR(1.071429, 30.0 / 28, 1e-6);
    EXPECT_NEAR(1.031746, (60 - 900.0 / 28) / 27, 1e-6);
}

// Three single copies at distances 1, 5 and 6: mean 4, variance 7, so
// theta0 = sqrt(3) and tau = 4 - sqrt(3); the expected counts of the sudden
// expansion as a Poisson number of differences since it convolved with a
// geometric number before it.
TEST(Mismatch, ExpectedDistributionOfASuddenExpansion) {
    MismatchSample m({1, 1, 1}, {{0}, {1}, {5, 6}});
    PopGenetics& p = m.sample();
    settings s;
    std::ostringstream none = failed_stream();
    ASSERT_EQ(p.compute_mm_distr(none, s), 1);
    EXPECT_EQ(p.mismatch_mean, 4);
    EXPECT_NEAR(p.mismatch_variance, 7, 1e-12);
    const double t0 = std::sqrt(3.0), tau = 4 - std::sqrt(3.0);
    EXPECT_NEAR(p.mismatch_theta0, t0, 1e-12);
    EXPECT_NEAR(p.mismatch_tau, tau, 1e-12);
    int last = 0;
    for (int i = 0; i <= 12; ++i) {
        double sum = 0, poisson = std::exp(-tau);
        for (int j = 0; j <= i; ++j) {
            if (j > 0) poisson *= tau / j;
            sum += poisson * std::pow(t0, i - j) / std::pow(t0 + 1, i - j + 1);
        }
        EXPECT_NEAR(p.expected_mismatch[i], 3 * sum, 1e-12) << i;
        if (3 * sum > 1e-5) last = i;
    }
    EXPECT_EQ(p.last_expected_class, last);
    // Every class expects fewer than 5 pairs: all pooled into class 0, which
    // never reaches 5, so nothing is left to fit.
    EXPECT_EQ(p.mismatch_chi2, 0);
    EXPECT_EQ(p.mismatch_df, -2);
    EXPECT_EQ(p.mismatch_chi2_P, -1);
}

TEST(Mismatch, ExpectedClassesOfDistancesInTheHundredsOfThousands) {
    // Distances as large weights of a few differences make them (a
    // transition weighing 100,000): 1.2 million classes, each expected
    // count a sum over every class below it. Three single copies at 100,000,
    // 500,000 and 600,000: mean 400,000 and variance 7e10, so theta0 =
    // sqrt(7e10 - 4e5) and tau = 4e5 - theta0. Each count checked is summed
    // in logarithms, term by term, at classes across the range.
    MismatchSample m({1, 1, 1}, {{0}, {100000}, {500000, 600000}});
    PopGenetics& p = m.sample();
    settings s;
    std::ostringstream none = failed_stream();
    ASSERT_EQ(p.compute_mm_distr(none, s), 1);
    const double t0 = std::sqrt(7e10 - 4e5), tau = 4e5 - t0;
    EXPECT_NEAR(p.mismatch_theta0, t0, 1e-6);
    EXPECT_NEAR(p.mismatch_tau, tau, 1e-6);
    int last_checked = 0;
    for (const int i : {0, 1000, 100000, 135000, 200000, 400000, 800000, 1200000}) {
        double sum = 0;
        for (int j = 0; j <= i; ++j)
            sum += std::exp(j * std::log(tau) - std::lgamma(j + 1.0) - tau +
                            (i - j) * std::log(t0 / (t0 + 1)) - std::log(t0 + 1));
        EXPECT_NEAR(p.expected_mismatch[i], 3 * sum, 1e-9 * 3 * sum + 1e-300) << i;
        if (3 * sum > 1e-5) last_checked = i;
    }
    EXPECT_GE(p.last_expected_class, last_checked);
    EXPECT_LT(p.last_expected_class, 1200001);
}

TEST(Mismatch, GoodnessOfFitPoolsClassesExpectingFewerThanFive) {
    struct Case {
        std::vector<int64_t> observed;
        std::vector<double> expected;
        double chi2;
        int df;
        double P;
    } cases[] = {
        // Classes 0 and 2 pooled into class 0 (7); two classes left.
        {{2, 9, 6}, {3, 10, 4}, (7 - 8.0) * (7 - 8.0) / 7 + 0.1, 0, -1},
        // No pooling; P is exp(-chi2/2) with 2 degrees of freedom.
        {{5, 8, 8, 10},
         {6, 7, 8, 9},
         1 / 6.0 + 1 / 7.0 + 1 / 9.0,
         2,
         std::exp(-(1 / 6.0 + 1 / 7.0 + 1 / 9.0) / 2)},
        // The pooling stays open across class 1 (6) until class 3 brings
        // class 0 to 6; P from the normal tail with 1 degree of freedom.
        {{1, 2, 3, 4, 5},
         {2, 6, 2, 2, 8},
         4 / 6.0 + 16 / 6.0 + 9 / 8.0,
         1,
         std::erfc(std::sqrt((4 / 6.0 + 16 / 6.0 + 9 / 8.0) / 2))},
        // A last class left below 5 takes no part.
        {{12, 1}, {10, 3}, 0.4, -1, -1},
    };
    for (const Case& c : cases) {
        double chi2, P;
        int df;
        mismatch_goodness_of_fit(c.observed.data(), c.expected.data(),
                                 static_cast<int>(c.observed.size()) - 1, chi2, df, P);
        EXPECT_NEAR(chi2, c.chi2, 1e-12);
        EXPECT_EQ(df, c.df);
        EXPECT_NEAR(P, c.P, 1e-5);
    }
}

// The two ways of counting (products of haplotype counts, or every pair of
// gene copies listed into a stream) give the pairs a naive count gives.
TEST(Mismatch, BothStreamPathsCountEveryPairOfGeneCopies) {
    initialize_ran3(-99);
    int32_t one = 1;
    const std::vector<int> counts = {3, 0, 1, 4, 2, 5};
    const int H = static_cast<int>(counts.size());
    std::vector<std::vector<double>> d(static_cast<std::size_t>(H));
    for (int i = 0; i < H; ++i)
        for (int j = 0; j < i; ++j)
            d[static_cast<std::size_t>(i)].push_back(std::floor(1 + 6 * ran3(&one)) + 0.5 * ran3(&one));
    for (int i = 0; i < H; ++i)
        d[static_cast<std::size_t>(i)].push_back(0);
    MismatchSample m(counts, d);
    PopGenetics& p = m.sample();
    const int classes = 2 * p.largest_distance + 1;
    const std::vector<int64_t> naive = naive_counts(counts, d, classes);
    settings s;

    std::ostringstream none = failed_stream();
    ASSERT_EQ(p.compute_mm_distr(none, s), 1);
    EXPECT_EQ(std::vector<int64_t>(p.observed_mismatch, p.observed_mismatch + classes), naive);
    EXPECT_EQ(none.str(), "");

    std::ostringstream listing;
    ASSERT_EQ(p.compute_mm_distr(listing, s), 1);
    EXPECT_EQ(std::vector<int64_t>(p.observed_mismatch, p.observed_mismatch + classes), naive);
    // One line per gene copy: its distances to every earlier copy, then to
    // itself, each in 6 characters with one decimal.
    std::vector<int> copy_of;
    for (int i = 0; i < H; ++i)
        copy_of.insert(copy_of.end(), static_cast<std::size_t>(counts[static_cast<std::size_t>(i)]), i);
    std::string expected;
    char cell[16];
    for (std::size_t g = 0; g < copy_of.size(); ++g) {
        for (std::size_t h = 0; h <= g; ++h) {
            const int a = copy_of[g], b = copy_of[h];
            std::snprintf(cell, sizeof cell, "%6.1f",
                          d[static_cast<std::size_t>(a)][static_cast<std::size_t>(b)]);
            expected += cell;
        }
        expected += "\n";
    }
    EXPECT_EQ(listing.str(), expected);
}

// A distance outside the classes 0 .. 2D (negative, or beyond a largest
// distance recorded too small) is reported and left out.
TEST(Mismatch, DistancesOutsideTheClassesAreLeftOut) {
    MismatchSample m({2, 1, 1}, {{0}, {7}, {-2, 1}}, 2);
    PopGenetics& p = m.sample();
    settings s;
    std::ostringstream none = failed_stream();
    ASSERT_EQ(p.compute_mm_distr(none, s), 1);
    const std::vector<int64_t> expected = {1, 1, 0, 0, 0}; // the pair at 0 and the one at 1
    EXPECT_EQ(std::vector<int64_t>(p.observed_mismatch, p.observed_mismatch + 5), expected);
    EXPECT_NE(m.project.log.text().find(
                  "#[ERROR # 1] from function \"PopGenetics::compute_mm_distr()\" : array out "
                  "of bounds"),
              std::string::npos)
        << m.project.log.text();
}

TEST(Mismatch, SamplesWithoutADistribution) {
    settings s;
    std::ostringstream none = failed_stream();
    {
        // All haplotypes at distance 0.
        MismatchSample m({2, 3}, {{0}, {0}});
        PopGenetics& p = m.sample();
        ASSERT_EQ(p.compute_mm_distr(none, s), 1);
        EXPECT_EQ(p.observed_mismatch, nullptr);
        EXPECT_EQ(p.expected_mismatch, nullptr);
        EXPECT_EQ(p.mismatch_mean, 0);
        EXPECT_EQ(p.mismatch_variance, 0);
        EXPECT_EQ(p.mismatch_theta0, 0);
        EXPECT_EQ(p.mismatch_tau, 0);
    }
    {
        SampleProject project({2, 3});
        PopGenetics& p = project.sample();
        p.largest_distance = 2;
        EXPECT_EQ(p.compute_mm_distr(none, s), 1);
        EXPECT_NE(project.log.text().find(
                      "\"PopGenetics::compute_mm_distr(ofstream ofs)\" : distance matrix does not "
                      "exist"),
                  std::string::npos);
        ASSERT_NE(p.observed_mismatch, nullptr);
        EXPECT_EQ(p.observed_mismatch[0], 0);
        p.haplotypes.Flush();
        EXPECT_EQ(p.compute_mm_distr(none, s), 0);
        EXPECT_NE(project.log.text().find("\"PopGenetics::compute_mm_distr()\" : haplotype list is empty"),
                  std::string::npos);
    }
}

// Pooled data: two haplotypes of 50,000 gene copies each, one difference
// apart. The 2 C(50000, 2) = 2,499,950,000 pairs at 0 and the 50,000^2 =
// 2,500,000,000 at 1 pass the 32-bit range, where the counts wrapped and the
// mean and variance came out 0. The mean is the share p of pairs at 1, the
// variance p (1 - p) S/(S - 1) over the S pairs.
TEST(Mismatch, PairsOfLargeSamplesAreCountedIn64Bits) {
    MismatchSample m({50000, 50000}, {{0}, {1}});
    PopGenetics& p = m.sample();
    settings s;
    std::ostringstream none = failed_stream();
    ASSERT_EQ(p.compute_mm_distr(none, s), 1);
    const int64_t same = 50000LL * 49999, apart = 50000LL * 50000;
    EXPECT_EQ(p.observed_mismatch[0], same);
    EXPECT_EQ(p.observed_mismatch[1], apart);
    const double S = static_cast<double>(same + apart), mean = apart / S;
    EXPECT_NEAR(p.mismatch_mean, mean, 1e-12);
    EXPECT_NEAR(p.mismatch_variance, mean * (1 - mean) * S / (S - 1), 1e-12);
    EXPECT_NEAR(p.mismatch_mean, 0.50, 1e-5);
    EXPECT_NEAR(p.mismatch_variance, 0.25, 1e-5);
    // Raggedness over the frequencies of the pairs: the steps 0 -> 1 and
    // 1 -> (nothing beyond the largest distance).
    const double f0 = same / S, f1 = apart / S;
    EXPECT_NEAR(p.raggedness, (f1 - f0) * (f1 - f0) + f1 * f1, 1e-12);
}

// The classes are bounded: a largest distance beyond max_mismatch_distance
// (a correction that diverges, sizes far apart) is refused with message 166
// and leaves no arrays, where 2D + 1 overflowed or asked for gigabytes; the
// bound itself is taken.
TEST(Mismatch, ClassesBeyondTheBoundAreRefused) {
    settings s;
    std::ostringstream none = failed_stream();
    {
        MismatchSample m({1, 1}, {{0}, {max_mismatch_distance + 1.0}});
        PopGenetics& p = m.sample();
        EXPECT_EQ(p.compute_mm_distr(none, s), 0);
        EXPECT_EQ(p.observed_mismatch, nullptr);
        EXPECT_EQ(p.expected_mismatch, nullptr);
        const std::string log = m.project.log.text();
        EXPECT_NE(log.find("\tThe largest distance between the haplotypes of sample \"pop\" is 2097153: the "
                           "mismatch distribution takes distances up to 2097152\n"),
                  std::string::npos)
            << log;
        EXPECT_NE(log.find("\"PopGenetics::compute_mm_distr()\" : mismatch vector not available"),
                  std::string::npos)
            << log;
    }
    {
        MismatchSample m({1, 1}, {{0}, {static_cast<double>(max_mismatch_distance)}});
        PopGenetics& p = m.sample();
        ASSERT_EQ(p.compute_mm_distr(none, s), 1);
        EXPECT_EQ(p.observed_mismatch[max_mismatch_distance], 1);
        EXPECT_EQ(p.mismatch_mean, max_mismatch_distance);
    }
}
