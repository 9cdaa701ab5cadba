// The multi-rate mismatch model: its H numbers against Stirling numbers and
// against an exact enumeration of where the mutations fall, its H-files, and
// its fit fed the model's own distribution.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "demography/expdem.h"
#include "demography/hnum.h"
#include "popgen/popgen.h"
#include "settings/settings.h"
#include "support/test_files.h"

namespace {

// S(j, i): the partitions of j mutations into i non-empty sets.
double stirling2(int j, int i) {
    std::vector<std::vector<double>> S(j + 1, std::vector<double>(j + 1, 0.0));
    S[0][0] = 1;
    for (int a = 1; a <= j; ++a)
        for (int b = 1; b <= a; ++b)
            S[a][b] = b * S[a - 1][b] + S[a - 1][b - 1];
    return i <= j ? S[j][i] : 0.0;
}

TEST(HNumbers, OneClassIsTheOccupancyDistribution) {
    for (int n : {1, 4, 7}) {
        const My_HNum h(n, 12);
        for (int j = 0; j <= 12; ++j) {
            double column = 0;
            for (int i = 0; i <= n; ++i) {
                column += h(i, j);
                // Choose the i sites in order (n!/(n - i)!), then which
                // mutations fall on each: S(j, i); of n^j placements.
                double falling = 1;
                for (int k = 0; k < i; ++k)
                    falling *= n - k;
                EXPECT_NEAR(h(i, j), stirling2(j, i) * falling / std::pow(n, j), 1e-12)
                    << n << " " << i << " " << j;
            }
            EXPECT_NEAR(column, 1.0, 1e-12);
        }
    }
}

// The chance that c mutations hit exactly i distinct sites when site s is
// hit by each mutation with chance weight[s] / sum: every sequence of sites
// listed.
std::vector<std::vector<double>> enumerated(const std::vector<double>& weight, int columns) {
    const int sites = int(weight.size());
    double total = 0;
    for (double w : weight)
        total += w;
    std::vector<std::vector<double>> H(sites + 1, std::vector<double>(columns, 0.0));
    for (int c = 0; c < columns; ++c) {
        std::vector<int> at(c, 0);
        for (;;) {
            double p = 1;
            std::vector<bool> hit(sites, false);
            int distinct = 0;
            for (int m = 0; m < c; ++m) {
                p *= weight[at[m]] / total;
                if (!hit[at[m]]) {
                    hit[at[m]] = true;
                    ++distinct;
                }
            }
            H[distinct][c] += p;
            int m = 0;
            while (m < c && ++at[m] == sites)
                at[m++] = 0;
            if (m == c) break;
        }
    }
    return H;
}

Ex_HNum one_class(int sites, int columns) {
    Ex_HNum t;
    t.create(My_HNum(sites, columns - 1));
    return t;
}

TEST(HNumbers, RateClassesCombineAsAnEnumerationOfPlacements) {
    const int columns = 8;
    {
        // 2 sites at rate 2 and 3 sites at rate 1.
        const Ex_HNum a = one_class(2, columns), b = one_class(3, columns);
        Ex_HNum two;
        ASSERT_EQ(two.create(5, 2, 3, 2.0, &a, &b, columns), 1);
        const auto exact = enumerated({2, 2, 1, 1, 1}, columns);
        for (int i = 0; i <= 5; ++i)
            for (int c = 0; c < columns; ++c)
                EXPECT_NEAR(two.at(i, c), exact[i][c], 1e-12) << i << " " << c;
        Ex_HNum wrong;
        EXPECT_EQ(wrong.create(6, 2, 3, 2.0, &a, &b, columns), 0);
    }
    {
        // 1 site at rate 2, 2 at rate 0.5 and 2 at rate 1.
        const Ex_HNum a = one_class(1, columns), b = one_class(2, columns), c3 = one_class(2, columns);
        Ex_HNum three;
        ASSERT_EQ(three.create(5, 1, 2, 2, 2.0, 0.5, &a, &b, &c3, columns), 1);
        const auto exact = enumerated({2, 0.5, 0.5, 1, 1}, columns);
        for (int i = 0; i <= 5; ++i)
            for (int c = 0; c < columns; ++c)
                EXPECT_NEAR(three.at(i, c), exact[i][c], 1e-12) << i << " " << c;
    }
    {
        // Classes at the same rate are one class of their total.
        const Ex_HNum a = one_class(2, columns), b = one_class(3, columns), c3 = one_class(4, columns);
        const My_HNum whole(5, columns - 1), whole9(9, columns - 1);
        Ex_HNum two, three;
        ASSERT_EQ(two.create(5, 2, 3, 1.0, &a, &b, columns), 1);
        ASSERT_EQ(three.create(9, 2, 3, 4, 1.0, 1.0, &a, &b, &c3, columns), 1);
        for (int c = 0; c < columns; ++c) {
            for (int i = 0; i <= 5; ++i)
                EXPECT_NEAR(two.at(i, c), whole(i, c), 1e-12) << i << " " << c;
            for (int i = 0; i <= 9; ++i)
                EXPECT_NEAR(three.at(i, c), whole9(i, c), 1e-12) << i << " " << c;
        }
    }
}

TEST(HNumbers, FilesAreReadBackAndDamagedOnesRefused) {
    LogCapture log;
    const My_HNum h(3, 5);
    std::string text = "4 6\n";
    for (int i = 0; i <= 3; ++i) {
        for (int j = 0; j <= 5; ++j)
            text += std::to_string(h(i, j)) + (j < 5 ? " " : "\n");
        text += "*\n";
    }
    write_file("H3.txt", text);
    Ex_HNum t;
    ASSERT_EQ(t.create(3, working_dir()), 1);
    EXPECT_EQ(t.rows, 4);
    EXPECT_EQ(t.cols, 6);
    for (int i = 0; i <= 3; ++i)
        for (int j = 0; j <= 5; ++j)
            EXPECT_NEAR(t.at(i, j), h(i, j), 1e-6);
    write_file("named.txt", text);
    EXPECT_EQ(t.create("named.txt", working_dir()), 1);

    struct Case {
        std::string file, log;
    };
    const Case cases[] = {
        // No separator after the second row.
        {"2 2\n0.5 0.5\n*\n0.25 0.75\n", "Hn: matrix line separator not found"},
        // Counts that no table can hold, or none at all: refused before
        // anything is sized.
        {"-4 3\n", "Hn: matrix line separator not found"},
        {"2000000000 2000000000\n1\n*\n", "Hn: matrix line separator not found"},
        {"", "Hn: matrix line separator not found"},
        // Fewer values than announced.
        {"2 3\n1 0\n*\n", "Hn: matrix line separator not found"},
    };
    for (const Case& c : cases) {
        write_file("bad.txt", c.file);
        const std::size_t before = log.text().size();
        EXPECT_EQ(t.create("bad.txt", working_dir()), 0) << c.file;
        EXPECT_NE(log.text().find(c.log, before), std::string::npos) << c.file;
        EXPECT_EQ(t.rows, 0);
    }
    EXPECT_EQ(t.create(7, working_dir()), 0);
    EXPECT_NE(log.text().find("Hn input data file not found for n=7"), std::string::npos);
}

TEST(MultiRateModel, ManySitesOfOneClassGiveTheSuddenExpansion) {
    // Among 5,000 sites two mutations seldom meet: the differences are the
    // mutations.
    ann_missmatch fit(nullptr, nullptr);
    fit.h_tables[3].create(My_HNum(5000, 199));
    fit.theta0 = 0.5;
    fit.theta1 = 8.0;
    fit.tau = 4.0;
    int count = 0;
    fit.init_f_i_exp_vect(5e-6, count);
    EXPECT_GT(count, 20);
    for (int a = 0; a <= 20; ++a)
        EXPECT_NEAR(fit.f_i_exp_2r(a), fit.f_i_exp(a), 1e-3) << a;
}

TEST(MultiRateModel, SearchRecoversTheParametersOfItsOwnDistribution) {
    // 30 sites at twice the rate of 70 others; the search starts where the
    // fit starts it (tau 3, theta0 1, theta1 5).
    ann_missmatch fit(nullptr, nullptr);
    const int columns = Ex_HNum::default_columns;
    const Ex_HNum a = one_class(30, columns), b = one_class(70, columns);
    ASSERT_EQ(fit.h_tables[3].create(100, 30, 70, 2.0, &a, &b), 1);
    struct Case {
        double tau, theta0, theta1;
    };
    const Case cases[] = {{3.0, 0.5, 10.0}, {5.0, 1.0, 15.0}};
    const int n = 40;
    std::vector<double> x(n + 1), y(n + 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tau);
        fit.tau = c.tau;
        fit.theta0 = c.theta0;
        fit.theta1 = c.theta1;
        int count = 0;
        fit.init_f_i_exp_vect(5e-6, count);
        for (int k = 1; k <= n; ++k) {
            x[k] = k - 1;
            y[k] = fit.f_i_exp_2r(k - 1);
        }
        fit.tau = 3.0;
        fit.theta0 = 1.0;
        fit.theta1 = 5.0;
        EXPECT_EQ(fit.hook_jeeves(x.data(), y.data(), n, 2000, 0.001), 1);
        EXPECT_NEAR(fit.tau, c.tau, 0.05 * c.tau);
        EXPECT_NEAR(fit.theta1, c.theta1, 0.05 * c.theta1);
        EXPECT_NEAR(fit.theta0, c.theta0, 0.1);
    }
    // Too small a table for the classes: the sum of squares says so.
    fit.h_tables[3].create(My_HNum(10, 199));
    EXPECT_EQ(fit.f_S2Rate(x.data(), y.data(), n), 10.0);
}

TEST(MultiRateModel, FitWritesItsModelAndEstimates) {
    PopGenetics sample;
    const std::vector<int64_t> counts = {10, 20, 30, 25, 10, 5};
    sample.largest_distance = int(counts.size());
    sample.last_expected_class = int(counts.size());
    sample.observed_mismatch = new int64_t[2 * counts.size() + 1]();
    std::copy(counts.begin(), counts.end(), sample.observed_mismatch);
    ann_missmatch fit(&sample, nullptr);
    fit.init_data(0.0, 0.0, 0.0, 2.0);
    fit.m1 = 10;
    fit.m2 = 20;
    fit.model_kind = 2;
    std::ifstream none;
    std::ostringstream result;
    fit.solve_least_square(none, result, 0);
    const std::string text = result.str();
    EXPECT_EQ(text.find("We used the 2-rate model\n\tTau=\t3\n\tTheta0=\t1\n\tTheta1=\t5\n"), 0u) << text;
    EXPECT_NE(text.find("After estimation:\n"), std::string::npos);
    EXPECT_NE(text.find("Estimated parameters:\n\tTau=\t"), std::string::npos);
    // The combined table of 10 sites at twice the rate of 20 others.
    EXPECT_EQ(fit.h_tables[3].rows, 31);
    EXPECT_EQ(fit.h_tables[3].cols, Ex_HNum::default_columns);
    EXPECT_LT(fit.last_ssd, 0.01);
}

TEST(MultiRateModel, SurfacePlotGoesIntoTheResultsFolder) {
    settings s;
    std::filesystem::create_directory("p.res");
    s.ResultDirectory = (working_dir() + "p.res/").c_str();
    ann_missmatch fit(nullptr, &s);
    fit.h_tables[3].create(My_HNum(50, 199));
    std::vector<double> x = {0, 0, 1, 2}, y = {0, 0.5, 0.3, 0.2};
    fit.tau = 2.0;
    fit.plot_fS(x.data(), y.data(), 4);
    EXPECT_EQ(fit.tau, 2.0);
    const std::string text = read_file("p.res/plot_out.xl");
    EXPECT_EQ(text.substr(0, 10), "tau=\t0.4\n\n");
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 20 * (2 + 400));
    EXPECT_FALSE(file_exists("plot_out.xl"));
}

} // namespace
