// The permutation tests of the AMOVA designs: the number of permutations and
// what the documents and files show of them, and P values against the exact
// share of all arrangements of projects small enough to list them.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "amova/amova_tests.h"
#include "amova_fixture.h"

using namespace amova_fixture;

namespace {

const std::string A = "ACGTACGT";
const std::string B = "ACGTACGA";
const std::string C = "ACCTAGGA";
const std::string D = "TCCTAGGA";

const std::vector<Sample> two_samples = {{"one", {{"A", A, 3}, {"B", B, 1}}}, {"two", {{"A", A, 1}, {"B", B, 3}}}};
const Groups one_group_of_two = {{"one", "two"}};

// The share of the arrangements whose statistic is as extreme as the
// observed one (equal within 1e-10 counting), and its binomial standard
// error for K permutations.
struct Share {
    double p;
    double se(int K) const { return std::sqrt(p * (1 - p) / K); }
};
Share exact_share(const std::vector<double>& arranged, double observed, bool lower_tail) {
    double extreme = 0;
    for (double x : arranged)
        if (std::fabs(x - observed) < 1e-10 || (lower_tail ? x < observed : x > observed)) ++extreme;
    return {extreme / arranged.size()};
}

// Every way of dealing `copies` into populations of the given sizes, each
// way once as a set of copies per population.
void deal(const std::vector<Copy>& copies, const std::vector<int>& sizes, std::size_t p, std::vector<bool>& used,
          std::vector<Pop>& current, const std::function<void(const std::vector<Pop>&)>& each) {
    if (p == sizes.size()) {
        each(current);
        return;
    }
    std::function<void(std::size_t, int)> choose = [&](std::size_t from, int left) {
        if (left == 0) {
            deal(copies, sizes, p + 1, used, current, each);
            return;
        }
        for (std::size_t i = from; i < copies.size(); ++i) {
            if (used[i]) continue;
            used[i] = true;
            current[p].push_back(copies[i]);
            choose(i + 1, left - 1);
            current[p].pop_back();
            used[i] = false;
        }
    };
    choose(0, sizes[p]);
}
void for_each_dealing(const std::vector<Copy>& copies, const std::vector<int>& sizes,
                      const std::function<void(const std::vector<Pop>&)>& each) {
    std::vector<bool> used(copies.size(), false);
    std::vector<Pop> current(sizes.size());
    deal(copies, sizes, 0, used, current, each);
}

// The number that follows the first occurrence of a label.
double value_after(const std::string& doc, const std::string& label) {
    const std::size_t at = doc.find(label);
    return at == std::string::npos ? -1.0 : std::stod(doc.substr(at + label.size()));
}

} // namespace

TEST(AmovaPermutations, NumberOfPermutationsAndWhatShowsThem) {
    struct Case {
        int requested;
        int run;
        const char* p_line_end; // "" when no test runs
    };
    // One permutation asked runs 2 in one block, whose s.d. is that of one
    // counted the other way.
    const Case cases[] = {{1000, 1023, nullptr}, {100, 110, nullptr}, {1, 2, "+-0.50000\n\n"}, {0, 0, ""}};
    int k = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.requested);
        CaseDirectory dir(k++);
        AmovaRun r(project_text(two_samples, one_group_of_two), c.requested, [](settings& s) { s.KeepNullDistrib = 1; });
        r.run();
        const std::string doc = r.doc();
        if (c.run == 0) {
            EXPECT_EQ(doc.find("Significance tests"), std::string::npos);
            EXPECT_EQ(doc.find("Histogram"), std::string::npos);
            EXPECT_FALSE(file_exists("doc.va"));
            EXPECT_EQ(r.record().nullVa.count, 0);
            continue;
        }
        EXPECT_NE(doc.find("\nSignificance tests (" + std::to_string(c.run) + " permutations)\n------------------\n\n"
                           "Va and FST : P(rand. value > obs. value)  = "),
                  std::string::npos);
        if (c.p_line_end) {
            EXPECT_NE(doc.find(c.p_line_end), std::string::npos);
        }
        EXPECT_NE(doc.find("\n\nHistogram of variance components null distributions\n"), std::string::npos);
        // The file takes the values; the record of the whole structure none.
        EXPECT_EQ(r.record().nullVa.count, 0);
        // The file: its head, the list of populations and the values in
        // increasing order.
        const std::vector<std::string> lines = read_lines("doc.va");
        ASSERT_GT(lines.size(), 16u);
        EXPECT_EQ(lines[0].rfind("File creation time    ", 0), 0u);
        EXPECT_EQ(lines[3], "Number of permutations : " + std::to_string(c.run));
        EXPECT_EQ(lines[6], "Results : Va");
        EXPECT_EQ(lines[10], "List of populations:");
        EXPECT_EQ(lines[12], "   1 : one");
        EXPECT_EQ(lines[13], "   2 : two");
        const std::vector<std::string> values(lines.begin() + 16, lines.end());
        ASSERT_EQ(values.size(), std::size_t(c.run));
        for (std::size_t v = 0; v < values.size(); ++v) {
            EXPECT_EQ(values[v].size(), 13u) << values[v];
            if (v > 0) {
                EXPECT_LE(std::stod(values[v - 1]), std::stod(values[v]));
            }
        }
        EXPECT_NE(r.log.text().find("\tResults in file : \"" + working_dir() + "doc.va\"\n"), std::string::npos);
    }
}

TEST(AmovaPermutations, IdenticalHaplotypes) {
    const std::vector<Sample> same = {{"one", {{"A", A, 3}}}, {"two", {{"A", A, 4}}}};
    AmovaRun r(project_text(same, one_group_of_two), 100,
               [](settings& s) {
                   s.KeepNullDistrib = 1;
                   s.PopSpecificFST = 1;
               });
    r.run();
    const std::string doc = r.doc();
    EXPECT_NE(doc.find(" Among\n populations      1          0.000        0.00000 Va             0.00\n"),
              std::string::npos)
        << doc;
    EXPECT_NE(doc.find(" Total            6          0.000        0.00000\n"), std::string::npos);
    EXPECT_NE(doc.find(" Fixation Index      FST :      0.00000\n"), std::string::npos);
    EXPECT_NE(doc.find("             P(rand. value = obs. value)  =  1.00000\n"
                       "                                  P-value =  1.00000+-"),
              std::string::npos);
    EXPECT_EQ(r.record().popFSTValues[0], 0.0);
    EXPECT_EQ(r.record().popFSTValues[1], 0.0);
    // Every permuted value is the observed one: the classes of the histogram
    // stay empty.
    const std::size_t at = doc.find("Histogram of variance components null distributions");
    ASSERT_NE(at, std::string::npos);
    const std::vector<std::string> lines = [&] {
        std::vector<std::string> l;
        std::istringstream in(doc.substr(at));
        for (std::string line; std::getline(in, line);)
            l.push_back(line);
        return l;
    }();
    // 110 permutations give trunc(sqrt(110)) = 10 classes.
    for (int c = 0; c < 10; ++c)
        EXPECT_EQ(lines[4 + c].substr(10), format("%10d", 0)) << lines[4 + c];
    EXPECT_EQ(lines[14], "");
    EXPECT_EQ(lines[15], "Observed  values:");
}

TEST(AmovaPermutations, HistogramClasses) {
    // 3 requested run 4 permutations (one block of 4): trunc(sqrt(4)) = 2
    // classes become 3; 1000 run 1023, whose 31 classes become 20.
    struct Case {
        int requested;
        int classes;
    };
    int k = 0;
    for (const Case& c : {Case{3, 3}, Case{1000, 20}}) {
        CaseDirectory dir(k++);
        AmovaRun r(project_text(two_samples, one_group_of_two), c.requested, [](settings& s) { s.KeepNullDistrib = 1; });
        r.run();
        const std::string doc = r.doc();
        const std::size_t head = doc.find("        Va\n", doc.find("Histogram of variance components"));
        ASSERT_NE(head, std::string::npos);
        const std::size_t end = doc.find("\nObserved  values:", head);
        const std::string classes = doc.substr(head + 11, end - head - 11);
        int lines = 0, counted = 0, last_count = -1;
        std::istringstream in(classes);
        for (std::string line; std::getline(in, line) && !line.empty(); ++lines) {
            last_count = std::stoi(line.substr(10));
            counted += last_count;
        }
        EXPECT_EQ(lines, c.classes);
        // The classes cover the lowest value to one width above the highest:
        // every value is counted, and the last class stays empty.
        EXPECT_EQ(counted, permutations_run(c.requested));
        EXPECT_EQ(last_count, 0);
        EXPECT_NE(doc.find(format("\nVa : %.8f\n", r.record().Va)), std::string::npos);
    }
}

TEST(AmovaPermutations, OneGroupPValueAgainstEveryArrangement) {
    // Two samples of 2 and 3 copies: the ten ways of dealing the five copies.
    const std::vector<Sample> samples = {{"one", {{"A", A, 1}, {"B", B, 1}}},
                                         {"two", {{"A", A, 1}, {"C", C, 1}, {"D", D, 1}}}};
    const std::vector<std::string> sequences = {A, B, A, C, D};
    auto delta2 = [&](Copy a, Copy b) { return differences(sequences[a], sequences[b]); };
    const double observed = textbook_amova({{{0, 1}, {2, 3, 4}}}, delta2).sigma[0];
    std::vector<double> arranged;
    for_each_dealing({0, 1, 2, 3, 4}, {2, 3},
                     [&](const std::vector<Pop>& pops) { arranged.push_back(textbook_amova({pops}, delta2).sigma[0]); });
    ASSERT_EQ(arranged.size(), 10u);
    const Share exact = exact_share(arranged, observed, false);

    AmovaRun r(project_text(samples, one_group_of_two), 10000);
    r.run();
    const int K = 10100;
    EXPECT_NE(r.doc().find("Significance tests (10100 permutations)"), std::string::npos);
    EXPECT_NEAR(r.record().pFST, exact.p, 3 * exact.se(K)) << exact.p;
}

TEST(AmovaPermutations, GroupsPValuesAgainstEveryArrangement) {
    // Three samples in groups of one and two (listed in the project in
    // another order than the structure's): the 30 dealings of the five
    // copies among the samples for FST, the 3 within the second group for
    // FSC, and the 3 groupings of the samples for FCT.
    const std::vector<Sample> samples = {{"y", {{"B", B, 1}, {"C", C, 1}}},
                                         {"z", {{"D", D, 1}}},
                                         {"x", {{"A", A, 2}}}};
    const Groups groups = {{"x"}, {"y", "z"}};
    const std::vector<std::string> sequences = {A, A, B, C, D};
    auto delta2 = [&](Copy a, Copy b) { return differences(sequences[a], sequences[b]); };
    const std::vector<Pop> pops = {{0, 1}, {2, 3}, {4}};
    const Textbook observed = textbook_amova({{pops[0]}, {pops[1], pops[2]}}, delta2);

    std::vector<double> within, among_populations, among_groups;
    for_each_dealing({0, 1, 2, 3, 4}, {2, 2, 1}, [&](const std::vector<Pop>& p) {
        within.push_back(textbook_amova({{p[0]}, {p[1], p[2]}}, delta2).sigma[2]);
    });
    for_each_dealing({2, 3, 4}, {2, 1}, [&](const std::vector<Pop>& p) {
        among_populations.push_back(textbook_amova({{pops[0]}, {p[0], p[1]}}, delta2).sigma[1]);
    });
    for (int alone = 0; alone < 3; ++alone)
        among_groups.push_back(
            textbook_amova({{pops[alone]}, {pops[(alone + 1) % 3], pops[(alone + 2) % 3]}}, delta2).sigma[0]);
    ASSERT_EQ(within.size(), 30u);
    ASSERT_EQ(among_populations.size(), 3u);

    AmovaRun r(project_text(samples, groups), 10000, [](settings& s) { s.KeepNullDistrib = 1; });
    r.run();
    const int K = 10100;
    const Share fst = exact_share(within, observed.sigma[2], true);
    const Share fsc = exact_share(among_populations, observed.sigma[1], false);
    const Share fct = exact_share(among_groups, observed.sigma[0], false);
    EXPECT_NEAR(r.record().pFST, fst.p, 3 * fst.se(K)) << fst.p;
    EXPECT_NEAR(r.record().pFSC, fsc.p, 3 * fsc.se(K)) << fsc.p;
    EXPECT_NEAR(r.record().pFCT, fct.p, 3 * fct.se(K)) << fct.p;
    EXPECT_NEAR(value_after(r.doc(), "                                  P-value = "), r.record().pFST, 1e-5);

    // Every grouping, the observed one included, at its share of 1/3: the
    // file lists each permutation's groups by AMOVA index, which numbers the
    // samples as the structure lists them.
    const std::vector<std::string> lines = read_lines("doc.va");
    ASSERT_GT(lines.size(), 17u);
    EXPECT_EQ(lines[12], "   1 : x");
    EXPECT_EQ(lines[13], "   2 : y");
    EXPECT_EQ(lines[14], "   3 : z");
    std::map<char, int> alone;
    for (std::size_t i = 17; i < lines.size(); ++i) {
        ASSERT_EQ(lines[i].substr(0, 1), "[") << lines[i];
        ++alone[lines[i][1]];
    }
    EXPECT_EQ(int(lines.size()) - 17, K);
    const double se = std::sqrt((1.0 / 3) * (2.0 / 3) / K);
    for (char p : {'1', '2', '3'})
        EXPECT_NEAR(alone[p] / double(K), 1.0 / 3, 3 * se) << p;
}

TEST(AmovaPermutations, AFixedSeedRepeatsEveryPValue) {
    auto run_once = [](int dir) {
        CaseDirectory d(dir);
        AmovaRun r(project_text(two_samples, one_group_of_two), 100);
        r.run();
        return std::make_pair(r.record().pFST, r.doc());
    };
    const auto first = run_once(0);
    const auto second = run_once(1);
    EXPECT_EQ(first.first, second.first);
    EXPECT_EQ(first.second, second.second);
}

TEST(AmovaPermutations, DistancesOfEveryKindGiveTheExactShare) {
    // A matrix given with the project: small whole numbers, whole numbers
    // too large for 8 bits, quarters, tenths and whole numbers too large for
    // 16 bits, each held in its own kind of copy by the permutation loops.
    // Each leaves the observed sums of squares positive (a matrix that makes
    // one negative gets no table).
    const std::vector<Sample> samples = {{"one", {{"A", A, 1}, {"B", B, 1}}},
                                         {"two", {{"A", A, 1}, {"C", C, 1}, {"D", D, 1}}}};
    const std::vector<std::vector<double>> matrices = {{1, 2, 3, 4, 255, 5},
                                                       {256, 300, 1000, 700, 65535, 400},
                                                       {0.25, 1.5, 2.75, 0.5, 3.25, 1.0},
                                                       {0.1, 0.7, 0.3, 1.1, 0.9, 0.4},
                                                       {70001, 70003, 70002, 70010, 70005, 70004}};
    int k = 0;
    for (const std::vector<double>& cells : matrices) {
        SCOPED_TRACE(cells[0]);
        CaseDirectory dir(k++);
        // Lower triangle of A, B, C, D: (B,A), (C,A), (C,B), (D,A), (D,B), (D,C).
        auto d = [&](int i, int j) {
            if (i == j) return 0.0;
            if (i < j) std::swap(i, j);
            return cells[i * (i - 1) / 2 + j];
        };
        AmovaRun r(project_text(samples, one_group_of_two), 10000, [](settings& s) {
            s.ComputeDistanceMatrixAMOVA = 0;
            s.KeepNullDistrib = 1;
        });
        DistMat& m = r.project.distance_matrix;
        ASSERT_EQ(m.initializeMatrixAndArrays(4), 1);
        const char* labels[] = {"A", "B", "C", "D"};
        for (int i = 0; i < 4; ++i) {
            m.labels[i] = labels[i];
            for (int j = 0; j < i; ++j)
                m(i, j) = d(i, j);
        }
        r.run();
        // Copies A, B | A, C, D as haplotypes 0, 1 | 0, 2, 3.
        const std::vector<int> haplotype = {0, 1, 0, 2, 3};
        auto delta2 = [&](Copy a, Copy b) { return d(haplotype[a], haplotype[b]); };
        const Textbook observed = textbook_amova({{{0, 1}, {2, 3, 4}}}, delta2);
        std::vector<double> arranged;
        for_each_dealing({0, 1, 2, 3, 4}, {2, 3}, [&](const std::vector<Pop>& pops) {
            arranged.push_back(textbook_amova({pops}, delta2).sigma[0]);
        });
        EXPECT_TRUE(near_relative(r.record().Va, observed.sigma[0]));
        const Share exact = exact_share(arranged, observed.sigma[0], false);
        EXPECT_NEAR(r.record().pFST, exact.p, 3 * exact.se(10100)) << exact.p;
        // Every permuted value of the file (10 decimals) is one of the ten
        // arrangements'.
        const std::vector<std::string> lines = read_lines("doc.va");
        ASSERT_EQ(lines.size(), 16u + 10100u);
        for (std::size_t v = 16; v < lines.size(); ++v) {
            const double x = std::stod(lines[v]);
            EXPECT_TRUE(
                std::any_of(arranged.begin(), arranged.end(), [&](double a) { return near_relative(x, a, 1e-9); }))
                << x;
            if (::testing::Test::HasFailure()) break;
        }
    }
}
