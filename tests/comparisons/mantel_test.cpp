// The Mantel section of a project, its older reader, and the Mantel test:
// the correlations against the textbook formulas over the lower triangles,
// the P values against the exact share of all orders of a small matrix.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <new>
#include <numeric>
#include <sstream>
#include <tuple>

#include "comparisons/mantel.h"
#include "datatypes/sample_fixture.h"
#include "foundation/parallel.h"
#include "foundation/public.h"
#include "project/project.h"
#include "settings/glbobj.h"
#include "settings/settings.h"
#include "support/test_files.h"
#include "support/watched_allocations.h"
#include "support/working_copy.h"

namespace {

// The largest single allocation made while `read` runs: a reader that sizes
// an array from a number typed in the project, before it has seen the data
// that number describes, shows here.
template <class Read> std::size_t largest_request_of(Read read) {
    return watched_allocations::watch(read).largest;
}

const std::string samples_part = "[Profile]\nTitle=\"m\"\nNbSamples=3\nDataType=DNA\nGenotypicData=0\n"
                                 "LocusSeparator=NONE\nMissingData='?'\n[Data]\n[[Samples]]\n"
                                 "SampleName=\"p1\"\nSampleSize=1\nSampleData={\nh1 1 ACGT\n}\n"
                                 "SampleName=\"p2\"\nSampleSize=1\nSampleData={\nh2 1 ACGA\n}\n"
                                 "SampleName=\"p3\"\nSampleSize=1\nSampleData={\nh3 1 TCGA\n}\n";

// A Mantel section made of the given lines; the section header is line 1.
std::string section(const std::vector<std::string>& lines) {
    std::string text = "[[Mantel]]\n";
    for (const std::string& l : lines)
        text += l + "\n";
    return text;
}

// The lines of a valid section, to be varied by the cases.
const std::string size_line = "MatrixSize=3";
const std::string number_line = "MatrixNumber=2";
const std::string y_line = "YMatrix=\"fst\"";
const std::string labels_line = "YMatrixLabels={\"p1\" \"p2\" \"p3\"}";
const std::vector<std::string> block = {"DistMatMantel={", "0", "1 0", "2 3 0", "}"};
const std::string used_line = "UsedYMatrixLabels={\"p1\" \"p2\" \"p3\"}";

std::vector<std::string> join(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const auto& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// Line numbers in the project: the section header is line 25.
std::string on_line(int section_line) {
    return std::to_string(25 + section_line);
}

struct Read : fixture::ReadProject {
    explicit Read(const std::vector<std::string>& lines)
        : fixture::ReadProject(samples_part + section(lines)) {}
    Mantel& m() { return project.mantel; }
};

} // namespace

TEST(MantelSection, AValidSectionAndItsLabelLayouts) {
    struct Case {
        const char* what;
        std::vector<std::string> labels;
    };
    const Case cases[] = {
        {"one line", {labels_line}},
        {"brace on the key's line", {"YMatrixLabels={", "\"p1\" \"p2\"", "\"p3\" }"}},
        // The key's word is the first label.
        {"brace on a later line", {"YMatrixLabels=", "{ \"p2\" \"p3\" }"}},
    };
    for (const Case& c : cases) {
        Read r(join({{"matrixsize=3.9", "MATRIXNUMBER=2.5", y_line}, c.labels, block, {used_line}}));
        ASSERT_EQ(r.result, 1) << c.what << r.log.text();
        Mantel& m = r.m();
        EXPECT_EQ(m.matrixSize, 3);
        EXPECT_EQ(m.matrixNumber, 2);
        EXPECT_EQ(m.matricesRead, 2);
        EXPECT_EQ(m.X1.dimension(), 3);
        EXPECT_EQ(m.X1(2, 1), 3.0);
        EXPECT_EQ(m.X1(1, 2), 3.0);
        ASSERT_NE(m.yLabels, nullptr);
        EXPECT_EQ(std::string(m.yLabels[2].c_str()), "p3") << c.what;
        ASSERT_EQ(m.usedLabels.count, 3);
        EXPECT_EQ(std::string(m.usedLabels[0].c_str()), "p1");
        // A derived Y asks for the distances between haplotypes.
        EXPECT_EQ(r.project.Settings.ComputeDistanceMatrixAMOVA, 1);
    }
}

// Labels between double quotes are read whole, the braces they hold too.
TEST(MantelSection, BracesInsideQuotedLabelsBelongToTheLabels) {
    Read r(join({{size_line, number_line, y_line, "YMatrixLabels={\"p{1\"", "\"p}2\"  \"{p3}\" }"},
                 block,
                 {"UsedYMatrixLabels={\"{p3}\"", "\"p}2\" \"p{1\"}"}}));
    ASSERT_EQ(r.result, 1) << r.log.text();
    Mantel& m = r.m();
    ASSERT_NE(m.yLabels, nullptr);
    EXPECT_EQ(std::string(m.yLabels[0].c_str()), "p{1");
    EXPECT_EQ(std::string(m.yLabels[1].c_str()), "p}2");
    EXPECT_EQ(std::string(m.yLabels[2].c_str()), "{p3}");
    ASSERT_EQ(m.usedLabels.count, 3);
    EXPECT_EQ(std::string(m.usedLabels[0].c_str()), "{p3}");
    EXPECT_EQ(std::string(m.usedLabels[2].c_str()), "p{1");
}

TEST(MantelSection, RefusalsAndTheirLogLines) {
    struct Case {
        const char* what;
        std::vector<std::string> lines;
        std::string log;
        std::string message;
    };
    const std::string reader = "from function \"Mantel::NewReadMantel()\" : ";
    const std::string block_reader = "from function \"Mantel::newReadmatrixData()\" : ";
    const Case cases[] = {
        {"size 2",
         {"MatrixSize=2"},
         "\tInvalid value assigned to MatrixSize on line " + on_line(1) +
             ". Value of MatrixSize needs to be at least 3. Aborting reading project.",
         reader + "invalid value assigned to \"MatrixSize\""},
        {"number 4",
         {size_line, "MatrixNumber=4"},
         "Invalid value (4) assigned to MatrixNumber on line " + on_line(2) +
             ". Value needs to be either 2 or 3. Aborting reading project.",
         "from function \"Mantel::read_id_content()\" : invalid value assigned to \"MatrixNumber\""},
        {"unknown Y type",
         {size_line, number_line, "YMatrix=\"Fst2\""},
         "\tInvalid YMatrix type (\"Fst2\")defined on line " + on_line(3) + ". Aborting reading project.",
         reader + "invalid data or output"},
        {"unknown used label",
         join({{size_line, number_line, y_line, labels_line},
               block,
               {"UsedYMatrixLabels={", "\"p1\" \"p9\" \"p3\"}"}}),
         "\tLabel \"p9\" defined on line \"p1\" \"p9\" \"p3\"} has not been defined previously in "
         "YMatrixLabels "
         "section. Aborting reading project.",
         reader + "problem in reading labels in UsedYmatrixLabels section"},
        {"two used labels",
         join({{size_line, number_line, y_line, labels_line}, block, {"UsedYMatrixLabels={\"p1\" \"p2\"}"}}),
         "", reader + "invalid distance matrix size"},
        {"one block too many",
         join({{size_line, number_line, y_line, labels_line}, block, block, {used_line}}),
         "\tUnexpected number of matrices defined (3 instead of 2). Aborting reading project.",
         reader + "Unable to read specified number of Mantel Matrices"},
        {"too many labels",
         {size_line, number_line, y_line, "YMatrixLabels={\"p1\" \"p2\" \"p3\" \"p4\"}"},
         "\tToo many labels found on line " + on_line(4) +
             ". Check YMatrixLabels definition. Abort reading project.",
         reader + "error while reading haplotype labels"},
        {"EXTERN without a name",
         {size_line, number_line, y_line, labels_line, "DistMatMantel= EXTERN"},
         "",
         "from function \"Project::newOpen()\" : unable to read external distance matrix file"},
    };
    for (const Case& c : cases) {
        Read r(c.lines);
        const std::string log = r.log.text();
        EXPECT_EQ(r.result, 0) << c.what;
        if (!c.log.empty()) {
            EXPECT_NE(log.find(c.log + "\n"), std::string::npos) << c.what << "\n" << log;
        }
        EXPECT_NE(log.find(c.message), std::string::npos) << c.what << "\n" << log;
    }
}

// The section read from a stream as it stands (a project's working copy
// has no blank lines).
struct Direct {
    Direct() {
        profile.initialize();
        profile.RunSettings = &s;
    }
    int read(const std::vector<std::string>& lines) {
        std::string text;
        for (const std::string& l : lines)
            text += l + "\n";
        std::istringstream in(text);
        line_counter line;
        my_string current;
        Mantel::Keywords met;
        return m.NewOpenMantel(in, profile, line, current, met);
    }
    LogCapture log;
    settings s;
    ProfileSettings profile;
    Mantel m;
};

TEST(MantelSection, ABlankRowAndRowsOfOtherLengths) {
    {
        Direct d;
        EXPECT_EQ(d.read({size_line, number_line, y_line, labels_line, "DistMatMantel={", "0", "   ", "2 3 0",
                          "}"}),
                  0);
        EXPECT_NE(
            d.log.text().find("\tUnable to read distance #1 on line 7. Aborting reading distance matrix.\n"),
            std::string::npos)
            << d.log.text();
        EXPECT_NE(
            d.log.text().find("from function \"Mantel::newReadmatrixData()\" : error while reading distance "
                              "matrix"),
            std::string::npos);
    }
    {
        // One value too many is a warning.
        Direct d;
        EXPECT_EQ(d.read({size_line, number_line, y_line, labels_line, "DistMatMantel={", "0 9", "1 0",
                          "2 3 0 }", used_line}),
                  1)
            << d.log.text();
        EXPECT_NE(d.log.text().find("\tWarning:  Too many distances are defined on line 6(2 instead of 1)\n"),
                  std::string::npos);
        EXPECT_EQ(d.m.X1(1, 0), 1.0);
        EXPECT_EQ(d.m.X1(2, 1), 3.0);
    }
}

TEST(MantelSection, AShortRowIsRefusedNamingItsMatrixAndRow) {
    // A row whose line ends before its last value (in the project file or in
    // an external file) would test a distance of 0 that nobody gave.
    write_file("short.txt", "0\n1 0\n2 3\n");
    const std::vector<std::string> y_block = {"DistMatMantel={", "0", "5 0", "6 7 0", "}"};
    struct Case {
        const char* what;
        std::vector<std::string> lines;
        std::string log;
    };
    const Case cases[] = {
        {"X1, row 2",
         {size_line, number_line, y_line, labels_line, "DistMatMantel={", "0", "1", "2 3 0", "}"},
         "\tRow 2 of the Mantel matrix X1 (line " + on_line(7) +
             ") holds 1 distance instead of 2. Aborting reading distance "
             "matrix.\n"},
        {"X2, row 3",
         {size_line, "MatrixNumber=3", y_line, labels_line, "DistMatMantel={", "0", "1 0", "2 3 0", "}",
          "DistMatMantel={", "0", "1 0", "2 0", "}"},
         "\tRow 3 of the Mantel matrix X2 (line " + on_line(13) +
             ") holds 2 distances instead of 3. Aborting reading distance "
             "matrix.\n"},
        {"Y, row 2",
         {size_line, number_line, "YMatrix=\"custom\"", labels_line, "DistMatMantel={", "0", "5", "6 7 0",
          "}"},
         "\tRow 2 of the Mantel matrix Y (line " + on_line(7) +
             ") holds 1 distance instead of 2. Aborting reading distance "
             "matrix.\n"},
        {"X1 in an external file, row 3",
         {size_line, number_line, y_line, labels_line, "DistMatMantel= EXTERN \"short.txt\""},
         "\tRow 3 of the Mantel matrix X1 (line 3 of external file \"short.txt\") holds 2 distances instead "
         "of 3. Aborting reading distance "
         "matrix.\n"},
    };
    for (const Case& c : cases) {
        Read r(c.lines);
        EXPECT_EQ(r.result, 0) << c.what;
        const std::string log = r.log.text();
        EXPECT_NE(log.find(c.log), std::string::npos) << c.what << "\n" << log;
        EXPECT_NE(
            log.find("from function \"Mantel::newReadmatrixData()\" : error while reading distance matrix"),
            std::string::npos)
            << c.what;
    }
}

TEST(MantelSection, CustomTypeAndAllLabelsWhenNoneAreChosen) {
    Read r(join({{size_line, number_line, "YMatrix=\"CUSTOM\"", labels_line},
                 {"DistMatMantel={", "0", "5 0", "6 7 0", "}"},
                 block}));
    // The project asks for the key all the same.
    EXPECT_EQ(r.result, 0);
    Mantel& m = r.m();
    EXPECT_EQ(std::string(m.yType.c_str()), "custom");
    EXPECT_EQ(m.Y(2, 0), 6.0);
    EXPECT_EQ(m.X1(2, 0), 2.0);
    EXPECT_NE(
        r.log.text().find("\tWarning: Section UsedYMatrixLabels not found. We shall assume that all labels "
                          "previously defined in section YMatrixLabels are valid\n"),
        std::string::npos);
    ASSERT_EQ(m.usedLabels.count, 3);
    EXPECT_EQ(std::string(m.usedLabels[2].c_str()), "p3");
}

TEST(MantelSection, ASizeBeyondTheLabelsIsRefusedBeforeAnythingOfThatSizeIsMade) {
    // A typo of MatrixSize for four labels: the labels are read, then
    // counted against the size, and nothing the size of the typo is made
    // (its label array alone would take over a gigabyte).
    const std::vector<std::string> lines = {"MatrixSize=30000000", number_line, y_line,
                                            "YMatrixLabels={\"p1\" \"p2\" \"p3\" \"p4\"}"};
    Direct d;
    int result = -1;
    const std::size_t largest = largest_request_of([&] { result = d.read(lines); });
    EXPECT_EQ(result, 0);
    EXPECT_LT(largest, std::size_t{1} << 20);
    const std::string log = d.log.text();
    EXPECT_NE(log.find("\tInsufficient number of labels defined in YMatrixLabels section (4 instead of "
                       "30000000). Aborting reading project\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("from function \"Mantel::NewReadMantel()\" : error while reading haplotype labels"),
              std::string::npos)
        << log;
    EXPECT_EQ(d.m.yLabels, nullptr);
}

TEST(MantelSection, ALaterSizeDropsTheLabels) {
    // The labels of the first size would be read past their array.
    Read r(join({{size_line, number_line, y_line, labels_line, "MatrixSize=4"},
                 {"DistMatMantel={", "0", "1 0", "2 3 0", "4 5 6 0", "}"}}));
    EXPECT_EQ(r.m().matrixSize, 4);
    EXPECT_EQ(r.m().yLabels, nullptr);
    EXPECT_EQ(r.m().usedLabels.count, 0);
}

TEST(MantelSection, ANextProjectWithoutASectionKeepsNothing) {
    Read r(join({{size_line, number_line, y_line, labels_line}, block, {used_line}}));
    ASSERT_EQ(r.result, 1);
    ASSERT_EQ(r.m().usedLabels.count, 3);
    r.project.clean();
    write_file("q.qep", samples_part);
    settings::input_file = (working_dir() + "q.qep").c_str();
    cleaner prep;
    ASSERT_EQ(read_working_copy(r.project, prep), 1) << r.log.text();
    EXPECT_EQ(r.m().usedLabels.count, 0);
    EXPECT_EQ(r.m().matrixSize, 0);
    EXPECT_EQ(r.m().yLabels, nullptr);
    EXPECT_EQ(r.m().matrixNumber, 0);
}

// ---------------------------------------------------------------------------
// The test

namespace {

using Square = std::vector<std::vector<double>>;

// A Mantel object holding the given matrices (Y given, MatrixNumber 2 or 3)
// between the labels "u0", "u1", ... all used.
struct Given {
    Given(const Square& y, const Square& x1, const Square& x2 = {}) {
        const int n = static_cast<int>(y.size());
        m.yType = "custom";
        m.matrixSize = n;
        m.matrixNumber = x2.empty() ? 2 : 3;
        m.yLabels = new my_string[n];
        for (TriMat* t : {&m.Y, &m.X1, &m.X2})
            t->create(n);
        for (int i = 0; i < n; ++i) {
            m.yLabels[i] = ("u" + std::to_string(i)).c_str();
            m.usedLabels.Add(m.yLabels[i]);
            for (int j = 0; j <= i; ++j) {
                m.Y(i, j) = y[i][j];
                m.X1(i, j) = x1[i][j];
                if (!x2.empty()) m.X2(i, j) = x2[i][j];
            }
        }
        initialize_ran3(-777);
    }
    std::string run(int permutations) {
        std::stringstream doc;
        TriMat fst(0);
        m.do_mantel_test(fst, nullptr, 0, &doc, permutations);
        return doc.str();
    }
    LogCapture log;
    Mantel m;
};

Square symmetric(const std::vector<double>& lower) {
    // The strict lower triangle row by row; the diagonal 0.
    int n = 1;
    while (n * (n - 1) / 2 < static_cast<int>(lower.size()))
        ++n;
    Square s(n, std::vector<double>(n, 0.0));
    int k = 0;
    for (int i = 1; i < n; ++i)
        for (int j = 0; j < i; ++j)
            s[i][j] = s[j][i] = lower[k++];
    return s;
}

// Pearson's correlation of the strict lower triangles.
double correlation(const Square& a, const Square& b) {
    std::vector<double> x, y;
    for (std::size_t i = 1; i < a.size(); ++i)
        for (std::size_t j = 0; j < i; ++j) {
            x.push_back(a[i][j]);
            y.push_back(b[i][j]);
        }
    const double n = x.size();
    const double mx = std::accumulate(x.begin(), x.end(), 0.0) / n;
    const double my = std::accumulate(y.begin(), y.end(), 0.0) / n;
    double sxy = 0, sxx = 0, syy = 0;
    for (std::size_t k = 0; k < x.size(); ++k) {
        sxy += (x[k] - mx) * (y[k] - my);
        sxx += (x[k] - mx) * (x[k] - mx);
        syy += (y[k] - my) * (y[k] - my);
    }
    return sxy / std::sqrt(sxx * syy);
}

const Square y5 = symmetric({3, 1, 4, 1, 5, 9, 2, 6, 5, 3});
const Square x5 = symmetric({2, 7, 1, 8, 2, 8, 1, 8, 2, 8});
const Square z5 = symmetric({1, 4, 1, 4, 2, 1, 3, 5, 6, 2});

} // namespace

TEST(MantelTest, SimpleCorrelationAndItsCounts) {
    Given g(y5, x5);
    const int N = 2000;
    const std::string doc = g.run(N);
    const Mantel& m = g.m;
    EXPECT_NEAR(m.rY1, correlation(y5, x5), 1e-12);
    EXPECT_NEAR(m.determination, m.rY1 * m.rY1, 1e-12);
    EXPECT_EQ(m.smallerY1 + m.equalY1 + m.largerY1, N);
    EXPECT_NEAR(m.pY1, static_cast<double>(m.equalY1 + m.largerY1) / N, 1e-12);
    EXPECT_NE(doc.find("\n\nSignificance testing (2000 permutations for Mantel test)\n===================="),
              std::string::npos);
    EXPECT_NE(doc.find("Labels of Y matrix rows={\n   \"u0\"\n   \"u1\"\n   \"u2\"\n   \"u3\"\n   \"u4\"\n}\n"
                       "\nList of matrices:\n  X1={\n"),
              std::string::npos)
        << doc;
}

TEST(MantelTest, YEqualToX1HasNoLargerPermutation) {
    Given g(x5, x5);
    g.run(500);
    EXPECT_EQ(g.m.largerY1, 0);
    EXPECT_GT(g.m.equalY1, 0);
    EXPECT_NEAR(g.m.pY1, g.m.equalY1 / 500.0, 1e-12);
    EXPECT_NEAR(g.m.rY1, 1.0, 1e-12);
}

TEST(MantelTest, PValueAgainstAllOrdersOfFourLabels) {
    const Square y = symmetric({1, 5, 2, 7, 3, 4});
    const Square x = symmetric({3, 1, 4, 1, 5, 9});
    auto z = [&](const std::vector<int>& p) {
        double sum = 0;
        for (int i = 1; i < 4; ++i)
            for (int j = 0; j < i; ++j)
                sum += y[p[i]][p[j]] * x[i][j];
        return sum;
    };
    std::vector<int> p = {0, 1, 2, 3};
    const double observed = z(p);
    int reaching = 0, orders = 0;
    do {
        ++orders;
        reaching += z(p) >= observed;
    } while (std::next_permutation(p.begin(), p.end()));
    ASSERT_EQ(orders, 24);
    const double exact = reaching / 24.0;
    ASSERT_GT(exact, 0.1);
    ASSERT_LT(exact, 0.9);
    const int N = 20000;
    Given g(y, x);
    g.run(N);
    EXPECT_NEAR(g.m.pY1, exact, 3 * std::sqrt(exact * (1 - exact) / N)) << reaching;
}

TEST(MantelTest, PartialCorrelationsFollowTheirFormula) {
    Given g(y5, x5, z5);
    const int N = 1000;
    const std::string doc = g.run(N);
    const Mantel& m = g.m;
    const double rY1 = correlation(y5, x5), rY2 = correlation(y5, z5), r12 = correlation(x5, z5);
    EXPECT_NEAR(m.rY1, rY1, 1e-12);
    EXPECT_NEAR(m.rY2, rY2, 1e-12);
    EXPECT_NEAR(m.r12, r12, 1e-12);
    EXPECT_NEAR(m.rY1_2, (rY1 - r12 * rY2) / std::sqrt((1 - r12 * r12) * (1 - rY2 * rY2)), 1e-12);
    EXPECT_NEAR(m.rY2_1, (rY2 - r12 * rY1) / std::sqrt((1 - r12 * r12) * (1 - rY1 * rY1)), 1e-12);
    for (auto [smaller, equal, larger, p] : {std::tuple{m.smallerY1, m.equalY1, m.largerY1, m.pY1},
                                             std::tuple{m.smallerY2, m.equalY2, m.largerY2, m.pY2},
                                             std::tuple{m.smallerY1_2, m.equalY1_2, m.largerY1_2, m.pY1_2},
                                             std::tuple{m.smallerY2_1, m.equalY2_1, m.largerY2_1, m.pY2_1}}) {
        EXPECT_EQ(smaller + equal + larger, N);
        EXPECT_NEAR(p, static_cast<double>(equal + larger) / N, 1e-12);
    }
    EXPECT_NE(doc.find("\n\nP(rY2_1 rand >= rY2_1 obs)        : "), std::string::npos);
}

TEST(MantelTest, PermutationsOnAnyNumberOfThreadsCountAsTheNaiveLoop) {
    // Sixty labels, enough cells for the permutations to be shared among
    // threads: the same document with one, three and eight threads, and the
    // counts of Z of both matrices those of a loop that permutes a full copy
    // of Y by the same Fisher-Yates shuffle of the same stream.
    const int n = 60, N = 300;
    Square y(n, std::vector<double>(n, 0.0)), x1 = y, x2 = y;
    for (int i = 1; i < n; ++i)
        for (int j = 0; j < i; ++j) {
            y[i][j] = y[j][i] = std::fmod(i * 7.31 + j * 3.17 + i * j * 0.013, 11.0);
            x1[i][j] = x1[j][i] = std::abs(i - j) + 0.25 * ((i * j) % 5);
            x2[i][j] = x2[j][i] = (i + 2 * j) % 7;
        }
    std::vector<std::string> docs;
    std::vector<std::array<int, 6>> counts;
    for (int threads : {1, 3, 8}) {
        parallel::set_thread_count(threads);
        Given g(y, x1, x2);
        docs.push_back(g.run(N));
        const Mantel& m = g.m;
        counts.push_back({m.smallerY1, m.equalY1, m.largerY1, m.smallerY2, m.equalY2, m.largerY2});
    }
    parallel::set_thread_count(0);
    for (std::size_t k = 1; k < docs.size(); ++k) {
        EXPECT_EQ(docs[k], docs[0]);
        EXPECT_EQ(counts[k], counts[0]);
    }

    auto z = [&](const Square& x, const std::vector<int>& p) {
        double sum = 0.0;
        for (int i = 1; i < n; ++i)
            for (int j = 0; j < i; ++j)
                sum += y[p[i]][p[j]] * x[i][j];
        return sum;
    };
    std::vector<int> p(n);
    std::iota(p.begin(), p.end(), 0);
    const double observed1 = z(x1, p), observed2 = z(x2, p);
    std::array<int, 6> naive{};
    initialize_ran3(-777);
    for (int k = 0; k < N; ++k) {
        for (int m = n; m > 0; --m)
            std::swap(p[rand_long(m)], p[m - 1]);
        const double z1 = z(x1, p), z2 = z(x2, p);
        ++naive[z1 < observed1 ? 0 : z1 > observed1 ? 2 : 1];
        ++naive[z2 < observed2 ? 3 : z2 > observed2 ? 5 : 4];
    }
    EXPECT_EQ(counts[0], naive);
    // Neither correlation is a foregone conclusion.
    EXPECT_GT(naive[0], 0);
    EXPECT_GT(naive[2], 0);
}

namespace {

// Integer matrices: the test computes every statistic of every order of the
// labels exactly in integers, and hands the engine Y in hundredths (values
// like FSTs, which a double cannot hold exactly, so that its sums depend on
// their order).
using IntSquare = std::vector<std::vector<long long>>;

IntSquare int_symmetric(const std::vector<long long>& lower) {
    int n = 1;
    while (n * (n - 1) / 2 < static_cast<int>(lower.size()))
        ++n;
    IntSquare s(n, std::vector<long long>(n, 0));
    int k = 0;
    for (int i = 1; i < n; ++i)
        for (int j = 0; j < i; ++j)
            s[i][j] = s[j][i] = lower[k++];
    return s;
}

Square scaled(const IntSquare& m, double unit) {
    Square s(m.size(), std::vector<double>(m.size(), 0.0));
    for (std::size_t i = 0; i < m.size(); ++i)
        for (std::size_t j = 0; j < m.size(); ++j)
            s[i][j] = m[i][j] * unit;
    return s;
}

// The n x n matrix of the cells f(i, j).
template <class Cell> IntSquare cells(std::size_t n, Cell f) {
    IntSquare s(n, std::vector<long long>(n, 0));
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < n; ++j)
            s[i][j] = f(i, j);
    return s;
}

// X: 1 between labels of different regions, 0 within a region.
IntSquare regions(const std::vector<int>& region) {
    return cells(region.size(), [&](std::size_t i, std::size_t j) { return region[i] != region[j] ? 1 : 0; });
}

// X: distances between places on a line, several labels at one place.
IntSquare places(const std::vector<int>& place) {
    return cells(place.size(), [&](std::size_t i, std::size_t j) { return std::abs(place[i] - place[j]); });
}

// The share of all orders p of the labels whose statistic reaches the one of
// the labels' own order: the simple statistics by their centred sums of
// products k SP = k Z - sum(Y) sum(X) (k cells; integers, exact), the partial
// ones from those (a tie is an order with both sums of the observed one; the
// test makes sure that no other order comes near it).
struct Enumeration {
    // Shares of the orders that reach the observed statistic, and of those
    // that tie it.
    double rY1 = 0, rY2 = 0, rY1_2 = 0, rY2_1 = 0;
    double tieY1 = 0, tieY2 = 0, tiePartial = 0;
};

Enumeration enumerate(const IntSquare& y, const IntSquare& x1, const IntSquare& x2) {
    const int n = static_cast<int>(y.size());
    const long long k = n * (n - 1) / 2;
    auto sum = [&](const IntSquare& m) {
        long long s = 0;
        for (int i = 1; i < n; ++i)
            for (int j = 0; j < i; ++j)
                s += m[i][j];
        return s;
    };
    auto squares = [&](const IntSquare& m) {
        long long s = 0;
        for (int i = 1; i < n; ++i)
            for (int j = 0; j < i; ++j)
                s += m[i][j] * m[i][j];
        return k * s - sum(m) * sum(m);
    };
    auto products = [&](const IntSquare& x, const std::vector<int>& p) {
        long long z = 0;
        for (int i = 1; i < n; ++i)
            for (int j = 0; j < i; ++j)
                z += y[p[i]][p[j]] * x[i][j];
        return k * z - sum(y) * sum(x);
    };
    const long double ssY = squares(y), ss1 = squares(x1), ss2 = squares(x2);
    std::vector<int> id(n);
    std::iota(id.begin(), id.end(), 0);
    long long x12 = 0;
    for (int i = 1; i < n; ++i)
        for (int j = 0; j < i; ++j)
            x12 += x1[i][j] * x2[i][j];
    const long double r12 = (k * x12 - sum(x1) * sum(x2)) / std::sqrt(ss1 * ss2);
    auto partial = [&](long long sp1, long long sp2, bool first) {
        const long double r1 = sp1 / std::sqrt(ssY * ss1), r2 = sp2 / std::sqrt(ssY * ss2);
        return first ? (r1 - r12 * r2) / std::sqrt((1 - r12 * r12) * (1 - r2 * r2))
                     : (r2 - r1 * r12) / std::sqrt((1 - r12 * r12) * (1 - r1 * r1));
    };
    const long long o1 = products(x1, id), o2 = products(x2, id);
    const long double o12 = partial(o1, o2, true), o21 = partial(o1, o2, false);
    long long reach[4] = {0, 0, 0, 0}, ties[3] = {0, 0, 0}, orders = 0;
    std::vector<int> p = id;
    do {
        ++orders;
        const long long s1 = products(x1, p), s2 = products(x2, p);
        reach[0] += s1 >= o1;
        reach[1] += s2 >= o2;
        const bool tie = s1 == o1 && s2 == o2;
        ties[0] += s1 == o1;
        ties[1] += s2 == o2;
        ties[2] += tie;
        const long double v12 = partial(s1, s2, true), v21 = partial(s1, s2, false);
        if (!tie) {
            EXPECT_GT(std::fabs(v12 - o12), 1e-9L);
            EXPECT_GT(std::fabs(v21 - o21), 1e-9L);
        }
        reach[2] += tie || v12 > o12;
        reach[3] += tie || v21 > o21;
    } while (std::next_permutation(p.begin(), p.end()));
    auto share = [&](long long count) { return static_cast<double>(count) / orders; };
    return {share(reach[0]), share(reach[1]), share(reach[2]), share(reach[3]),
            share(ties[0]),  share(ties[1]),  share(ties[2])};
}

} // namespace

TEST(MantelTest, TiedPermutationsCountAsEqualWhateverTheOrderOfTheirSums) {
    // Two regions, X1 1 between them; X2 places on a line, two labels at a
    // place (tied cells, and rows that permute into each other); Y FST-like
    // values in units of 1/70, small within regions, with tied cells. Every
    // order that keeps the regions gives the observed Z with X1, summed in
    // another order; the share of all orders reaching the observed statistic
    // is made of such ties in good part.
    struct Case {
        const char* what;
        IntSquare y, x1, x2;
    };
    const Case cases[] = {
        {"six labels", int_symmetric({3, 2, 2, 21, 21, 25, 22, 24, 25, 12, 30, 24, 26, 3, 2}),
         regions({0, 0, 0, 1, 1, 1}), places({0, 0, 1, 1, 2, 2})},
        {"eight labels", int_symmetric({2, 3,  2,  5,  4,  4, 21, 23, 24, 26, 22, 22, 25, 27,
                                        3, 24, 24, 12, 28, 4, 2,  22, 27, 26, 30, 5,  3,  3}),
         regions({0, 0, 0, 0, 1, 1, 1, 1}), places({0, 0, 1, 1, 2, 2, 3, 3})},
    };
    const int N = 40000;
    // A share estimated from N permutations, within 4 binomial standard
    // errors of the exact one.
    auto near = [&](double estimate, double exact) {
        return std::fabs(estimate - exact) <= 4 * std::sqrt(exact * (1 - exact) / N) + 1e-12;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Enumeration exact = enumerate(c.y, c.x1, c.x2);
        for (double e : {exact.rY1, exact.rY2, exact.rY1_2, exact.rY2_1}) {
            EXPECT_GT(e, 0.0);
            EXPECT_LT(e, 1.0);
        }
        EXPECT_GT(exact.tieY1, 0.02);
        EXPECT_GT(exact.tieY2, 0.0);
        EXPECT_GT(exact.tiePartial, 0.0);
        const Square y = scaled(c.y, 1.0 / 70), x1 = scaled(c.x1, 1.0), x2 = scaled(c.x2, 1.0);
        // The simple tests of Y against X1 and against X2, then the partial test.
        struct Simple {
            const Square& x;
            double p, tie;
        };
        for (const Simple& t : {Simple{x1, exact.rY1, exact.tieY1}, Simple{x2, exact.rY2, exact.tieY2}}) {
            Given g(y, t.x);
            g.run(N);
            EXPECT_TRUE(near(g.m.pY1, t.p)) << g.m.pY1 << ", exact " << t.p;
            EXPECT_TRUE(near(g.m.equalY1 / double(N), t.tie)) << g.m.equalY1 << ", exact " << t.tie * N;
        }
        Given g(y, x1, x2);
        g.run(N);
        const Mantel& m = g.m;
        struct Partial {
            const char* what;
            double p, exact;
            int equal;
            double tie;
        };
        for (const Partial& t : {Partial{"rY1", m.pY1, exact.rY1, m.equalY1, exact.tieY1},
                                 Partial{"rY2", m.pY2, exact.rY2, m.equalY2, exact.tieY2},
                                 Partial{"rY1_2", m.pY1_2, exact.rY1_2, m.equalY1_2, exact.tiePartial},
                                 Partial{"rY2_1", m.pY2_1, exact.rY2_1, m.equalY2_1, exact.tiePartial}}) {
            EXPECT_TRUE(near(t.p, t.exact)) << t.what << " " << t.p << ", exact " << t.exact;
            EXPECT_TRUE(near(t.equal / double(N), t.tie))
                << t.what << " " << t.equal << ", exact " << t.tie * N;
        }
    }
}

TEST(MantelTest, TooFewOrUnknownLabels) {
    {
        // Three labels for a partial test.
        Given g(symmetric({1, 2, 3}), symmetric({1, 2, 3}), symmetric({3, 2, 1}));
        EXPECT_EQ(g.run(10), std::string(79, '=') + "\n== MATRIX CORRELATION ANALYSIS (MANTEL TESTS)\n" +
                                 std::string(79, '=') +
                                 "\n\nLabels of Y matrix rows={\n   \"u0\"\n   \"u1\"\n   \"u2\"\n"
                                 "The minimum size of matrices is 4 in order to perform a Mantel test\n"
                                 "Computations were not performed...\n");
        EXPECT_NE(g.log.text().find("No Mantel test: the minimum size of matrices is 4 in order to perform a "
                                    "Mantel test (3 labels used)\n"),
                  std::string::npos)
            << g.log.text();
        // Data that allow no test, in a run that goes on: a warning.
        EXPECT_TRUE(
            fixture::reported(g.log.text(), "WARNING", "Mantel::do_mantel_test()", "invalid data or output"))
            << g.log.text();
    }
    {
        // A derived Y compares the labels with the names of the samples.
        Given g(y5, x5);
        g.m.yType = "fst";
        EXPECT_EQ(g.run(10),
                  "  Error while checking matrices, Label(s) not found\n  check the labels defined in the\n"
                  "  DistMatMantel and UsedYMatrixLabels sections\n");
        EXPECT_NE(g.log.text().find(
                      "   Mantel::do_mantel_test(...): error while checking matrices, Label(s) not "
                      "found\n                                check the labels defined in the \n"
                      "                                DistMatMantel and UsedYMatrixLabels sections\n"),
                  std::string::npos);
    }
    {
        Given g(y5, x5);
        g.m.usedLabels.Reallocate(11);
        EXPECT_EQ(g.run(10), "");
    }
}

// A constant matrix has no variance, two matrices of a partial test on one
// straight line leave the partial correlations without a denominator,
// values below the smallest normal double have lost digits, and values that
// differ by their rounding only have no spread to correlate: no correlation
// is printed (it would read nan, inf, or 0 with a P value of 1), no P value
// is counted (every permuted nan would tie the observed one, P = 1), and the
// section and the log say why.
TEST(MantelTest, ACorrelationWithoutVarianceIsNotComputed) {
    const Square ones = symmetric({1, 1, 1, 1, 1, 1, 1, 1, 1, 1});
    // x5 doubled and shifted: r(X1, X2) = 1 exactly, however it rounds.
    Square twice = x5;
    for (auto& row : twice)
        for (double& v : row)
            v = 2 * v + 3;
    auto times = [](Square m, double factor) {
        for (auto& row : m)
            for (double& v : row)
                v *= factor;
        return m;
    };
    struct Case {
        const char* what;
        Square y, x1, x2;
        const char* why;
    };
    const Case cases[] = {
        {"constant X1", y5, ones, {}, "X1 is constant over the pairs tested"},
        {"constant Y", ones, x5, {}, "Y (custom) is constant over the pairs tested"},
        {"constant X2", y5, x5, ones, "X2 is constant over the pairs tested"},
        {"X2 a line of X1", y5, x5, twice,
         "X1 and X2 are perfectly correlated, so that their parts of Y cannot be told apart"},
        {"Y a line of X2", twice, y5, x5,
         "Y (custom) and X2 are perfectly correlated, so that no part of Y (custom) is left to correlate "
         "with X1"},
        {"Y a line of X1", twice, x5, y5,
         "Y (custom) and X1 are perfectly correlated, so that no part of Y (custom) is left to correlate "
         "with X2"},
        {"X1 of 1e-310",
         y5,
         times(x5, 1e-310),
         {},
         "the values of X1 are out of range: below 2.2e-308 numbers are held to fewer digits than a "
         "correlation needs"},
        // 1e17 apart from one value 16 higher: one unit in the last place of
        // 1e17, a difference the values owe to their rounding.
        {"X1 spread by its rounding",
         y5,
         symmetric({1e17, 1e17, 1e17, 1e17, 1e17, 1e17, 1e17, 1e17, 1e17, 1e17 + 16}),
         {},
         "the values of X1 differ too little for their sum of squares to be computed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Given given(c.y, c.x1, c.x2);
        const std::string doc = given.run(100);
        EXPECT_NE(doc.find(std::string("}\n\n\nNo correlation can be computed: ") + c.why +
                           "\nComputations were not performed...\n"),
                  std::string::npos)
            << doc;
        for (const char* absent : {"nan", "inf", "Correlation coefficient", "Significance testing"})
            EXPECT_EQ(doc.find(absent), std::string::npos) << absent;
        EXPECT_NE(given.log.text().find(std::string("No Mantel test: ") + c.why), std::string::npos);
        EXPECT_TRUE(fixture::reported(given.log.text(), "WARNING", "Mantel::do_mantel_test()",
                                      "invalid data or output"))
            << given.log.text();
        EXPECT_EQ(given.log.text().find("out of bounds"), std::string::npos);
    }
}

// Matrices whose values are scaled by 1e-200 or 1e200 (their squares
// beyond the range of a double), each by its own factor or all alike: the
// correlations are those of the textbook formulas over the very doubles
// given, computed here in long double, whose range holds their squares;
// the permutations count as for the unscaled matrices (with the same seed);
// and a sum of squares or of products beyond the range of a double reads
// "out of range", where earlier versions refused the test ("differ too
// little", "too large for their sum of squares").
TEST(MantelTest, CorrelationsOfValuesOfAnyScale) {
    if (std::numeric_limits<long double>::max_exponent10 < 1000)
        GTEST_SKIP() << "the textbook sums need a long double that holds 1e400";
    using Long = std::vector<long double>;
    auto triangle = [](const Square& m, double factor) {
        Long t;
        for (std::size_t i = 1; i < m.size(); ++i)
            for (std::size_t j = 0; j < i; ++j)
                t.push_back(static_cast<long double>(m[i][j] * factor));
        return t;
    };
    auto products = [](const Long& a, const Long& b) {
        long double ma = 0, mb = 0, s = 0;
        for (std::size_t k = 0; k < a.size(); ++k) {
            ma += a[k] / a.size();
            mb += b[k] / b.size();
        }
        for (std::size_t k = 0; k < a.size(); ++k)
            s += (a[k] - ma) * (b[k] - mb);
        return s;
    };
    auto r = [&](const Long& a, const Long& b) { return products(a, b) / std::sqrt(products(a, a) * products(b, b)); };
    auto times = [](Square m, double factor) {
        for (auto& row : m)
            for (double& v : row)
                v *= factor;
        return m;
    };
    // A correlation as the section prints it.
    auto printed = [](long double v) {
        char text[32];
        std::snprintf(text, sizeof text, "%.6f", static_cast<double>(v));
        return std::string(text);
    };
    struct Scales {
        const char* what;
        double y, x1, x2;
    };
    const Scales scales[] = {
        {"unscaled", 1, 1, 1},
        {"all 1e-200", 1e-200, 1e-200, 1e-200},
        {"all 1e200", 1e200, 1e200, 1e200},
        {"Y 1e200, X1 1e-200, X2 1", 1e200, 1e-200, 1},
        {"Y 1e-200, X1 1e200, X2 1e-100", 1e-200, 1e200, 1e-100},
        {"Y 1e300, X1 1, X2 1e300", 1e300, 1, 1e300},
    };
    const int N = 1000;
    // Each test from the same seed, as Given sets it.
    Given plain(y5, x5);
    plain.run(N);
    Given plain_partial(y5, x5, z5);
    plain_partial.run(N);
    for (const Scales& c : scales) {
        SCOPED_TRACE(c.what);
        const Long Y = triangle(y5, c.y), X1 = triangle(x5, c.x1), X2 = triangle(z5, c.x2);
        const long double rY1 = r(Y, X1), rY2 = r(Y, X2), r12 = r(X1, X2);

        Given simple(times(y5, c.y), times(x5, c.x1));
        const std::string doc = simple.run(N);
        const Mantel& m = simple.m;
        EXPECT_NEAR(m.rY1, static_cast<double>(rY1), 1e-12);
        EXPECT_NE(doc.find("\n\nCorrelation coefficient (rY1)    : " + printed(rY1)), std::string::npos) << doc;
        // The sums and the regression in the matrices' units: "out of range"
        // beyond the largest double, else their value.
        struct Statistic {
            const char* label;
            double got;
            long double want;
        };
        for (const Statistic& t :
             {Statistic{"\nSums of squares Y                  : ", m.ssY, products(Y, Y)},
              Statistic{"\nSums of squares X1                 : ", m.ssX1, products(X1, X1)},
              Statistic{"\nSum of products (SP(Y,X1))         : ", m.spY1, products(Y, X1)},
              Statistic{"\n\nRegression coefficient (bY1)     : ", m.bY1, products(Y, X1) / products(X1, X1)}}) {
            if (std::fabs(t.want) > std::numeric_limits<double>::max()) {
                EXPECT_NE(doc.find(std::string(t.label) + "out of range\n"), std::string::npos) << t.label;
            } else {
                const double want = static_cast<double>(t.want);
                EXPECT_NEAR(t.got, want, 1e-12 * std::fabs(want) + 1e-300) << t.label;
            }
        }
        EXPECT_EQ(doc.find("No correlation can be computed"), std::string::npos);
        EXPECT_EQ(std::tuple(m.smallerY1, m.equalY1, m.largerY1),
                  std::tuple(plain.m.smallerY1, plain.m.equalY1, plain.m.largerY1));

        Given partial(times(y5, c.y), times(x5, c.x1), times(z5, c.x2));
        const std::string partial_doc = partial.run(N);
        const Mantel& q = partial.m;
        const long double rY1_2 = (rY1 - r12 * rY2) / std::sqrt((1 - r12 * r12) * (1 - rY2 * rY2));
        const long double rY2_1 = (rY2 - r12 * rY1) / std::sqrt((1 - r12 * r12) * (1 - rY1 * rY1));
        for (const auto& [got, want] : {std::pair{q.rY1, rY1}, std::pair{q.rY2, rY2}, std::pair{q.r12, r12},
                                        std::pair{q.rY1_2, rY1_2}, std::pair{q.rY2_1, rY2_1}})
            EXPECT_NEAR(got, static_cast<double>(want), 1e-12);
        EXPECT_NE(partial_doc.find("\nPartial correlation  (rY1_2)      : " + printed(rY1_2)), std::string::npos);
        EXPECT_EQ(partial_doc.find("No correlation can be computed"), std::string::npos);
        const Mantel& p = plain_partial.m;
        EXPECT_EQ(std::tuple(q.smallerY1, q.equalY1, q.smallerY2, q.equalY2, q.smallerY1_2, q.equalY1_2,
                             q.smallerY2_1, q.equalY2_1),
                  std::tuple(p.smallerY1, p.equalY1, p.smallerY2, p.equalY2, p.smallerY1_2, p.equalY1_2,
                             p.smallerY2_1, p.equalY2_1));
    }
}

// X1 far from 0, its values 1e12 or 1e16 plus small whole numbers: each
// double is a whole number, so that exact arithmetic on the same doubles is
// integer arithmetic on the differences from the offset. The sums of
// squares and of products and the correlation are those of the small
// numbers (a one-pass form keeps nothing but the rounding of 1e16 times
// their sum), and the permutations are ordered as exactly as the 24 orders
// of the 4 labels give them.
TEST(MantelTest, SumsOfValuesFarFromZeroAreTheSmallNumbersOwn) {
    const std::vector<long long> y = {3, 1, 4, 1, 5, 9};
    for (const double offset : {1e12, 1e16}) {
        SCOPED_TRACE(offset);
        std::vector<double> x;
        for (const int k : {1, 2, 3, 4, 5, 7})
            x.push_back(offset + k);
        // The doubles less the offset, exactly; then six times each sum.
        std::vector<long long> d;
        for (const double v : x)
            d.push_back(static_cast<long long>(v) - static_cast<long long>(offset));
        const long long n = 6;
        long long sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
        for (std::size_t k = 0; k < d.size(); ++k) {
            sx += d[k];
            sy += y[k];
            sxx += d[k] * d[k];
            syy += y[k] * y[k];
            sxy += d[k] * y[k];
        }
        const double ssx = static_cast<double>(n * sxx - sx * sx) / n;
        const double sp = static_cast<double>(n * sxy - sx * sy) / n;
        const double r =
            static_cast<double>(n * sxy - sx * sy) /
            std::sqrt(static_cast<double>(n * sxx - sx * sx) * static_cast<double>(n * syy - sy * sy));
        // The exact P value: the share of the 24 orders of Y's labels whose
        // sum of products is at least the observed one.
        std::array<int, 4> order = {0, 1, 2, 3};
        int at_least = 0, orders = 0;
        const Square Y = symmetric({3, 1, 4, 1, 5, 9});
        do {
            long long products = 0;
            int k = 0;
            for (int i = 1; i < 4; ++i)
                for (int j = 0; j < i; ++j)
                    products += static_cast<long long>(Y[order[i]][order[j]]) * d[k++];
            at_least += products >= sxy;
            ++orders;
        } while (std::next_permutation(order.begin(), order.end()));
        const double exact = static_cast<double>(at_least) / orders;

        Given g(Y, symmetric(x));
        const int N = 4000;
        const std::string doc = g.run(N);
        EXPECT_NEAR(g.m.ssX1, ssx, 1e-12 * ssx);
        EXPECT_NEAR(g.m.spY1, sp, 1e-9);
        EXPECT_NEAR(g.m.rY1, r, 1e-12);
        char line[128];
        std::snprintf(line, sizeof line, "\nSums of squares X1                 : %.6f", ssx);
        EXPECT_NE(doc.find(line), std::string::npos) << doc;
        std::snprintf(line, sizeof line, "\n\nCorrelation coefficient (rY1)    : %.6f", r);
        EXPECT_NE(doc.find(line), std::string::npos) << doc;
        EXPECT_NEAR(g.m.pY1, exact, 4 * std::sqrt(exact * (1 - exact) / N)) << "exact " << exact;
    }
}

TEST(MantelTest, DependentMatrixFromFst) {
    const double flag = 1e7;
    struct Case {
        const char* type;
        double fst;
        double want;
    };
    const Case cases[] = {
        {"fst", 0.25, 0.25},
        {"log_fst", 0.25, std::log(0.25)},
        {"log_fst", 0.0, -flag},
        {"slatkinlinearfst", 0.25, 0.25 / 0.75},
        {"slatkinlinearfst", 1.0, flag},
        {"slatkinlinearfst", -0.5, -0.5 / 1.5},
        {"log_slatkinlinearfst", 0.25, std::log(0.25 / 0.75)},
        {"log_slatkinlinearfst", 0.0, -flag},
        {"log_slatkinlinearfst", 1.5, 16.11809565095832},
        {"nm", 0.25, 0.75 / 0.5},
        {"nm", 0.0, -flag},
        {"nm", -0.1, -flag},
        {"other", 0.25, 0.0},
    };
    Mantel m;
    TriMat fst(2);
    for (const Case& c : cases) {
        m.yType = c.type;
        fst(1, 0) = c.fst;
        EXPECT_DOUBLE_EQ(m.FstMatr_funct(1, 0, fst), c.want) << c.type << " " << c.fst;
    }
    // The diagonal of the logarithms and of nm.
    for (const char* type : {"log_fst", "log_slatkinlinearfst", "nm"}) {
        m.yType = type;
        EXPECT_EQ(m.FstMatr_funct(1, 1, fst), 0.0) << type;
    }
}

// ---------------------------------------------------------------------------
// The older reader and the writer

namespace {

struct Older {
    Older() {
        m.profile.initialize();
        m.profile.RunSettings = &s;
    }
    int read(const std::string& text) {
        std::istringstream in(text);
        return m.get_settings(in);
    }
    LogCapture log;
    settings s;
    Mantel m;
};

const std::string older_head = "MatrixSize=3\nYMatrix=\"fst\"\nYMatrixLabels=\"p1\" \"p2\" \"p3\"\n";
const std::string older_block = "DistMatMantel={\n0\n1 0\n2 3 0\n}\n";

} // namespace

TEST(OlderMantelReader, ReadsASectionAndTakesTheMatricesReadAsTheirNumber) {
    Older o;
    o.s.ComputeDistanceMatrixAMOVA = 0;
    ASSERT_EQ(o.read(older_head + older_block + "UsedYMatrixLabels={\"p1\" \"p2\" \"p3\"}\n[Next]\n"), 1)
        << o.log.text();
    EXPECT_EQ(o.m.matrixSize, 3);
    // Y derived: the block was the second matrix.
    EXPECT_EQ(o.m.matrixNumber, 2);
    EXPECT_EQ(o.m.X1(2, 1), 3.0);
    EXPECT_EQ(std::string(o.m.yLabels[1].c_str()), "p2");
    // The used labels are appended to, never emptied.
    std::istringstream more("UsedYMatrixLabels={\"p3\"}\n");
    EXPECT_EQ(o.m.get_settings(more), 1);
    EXPECT_EQ(o.m.usedLabels.count, 4);
    // The older reader leaves the distance setting alone.
    EXPECT_EQ(o.s.ComputeDistanceMatrixAMOVA, 0);
}

TEST(OlderMantelReader, Refusals) {
    struct Case {
        const char* what;
        std::string text;
        std::string message;
    };
    const std::string content = "from function \"Mantel::read_id_content()\" : ";
    const Case cases[] = {
        {"size 2", "MatrixSize=2\n", content + "invalid value assigned to \"MatrixSize\""},
        {"number 4", "MatrixSize=3\nMatrixNumber=4\n", content + "invalid value assigned to \"MatrixSize\""},
        {"unknown type", "YMatrix=\"fst2\"\n", content + "invalid data or output"},
        {"count", "MatrixSize=3\nMatrixNumber=3\nYMatrix=\"fst\"\n" + older_block,
         "from function \"Mantel::get_settings( ifstream& ifs)\" : Unable to read specified number of Mantel "
         "Matrices"},
        {"not a keyword", "Colour=3\n",
         "from function \"Mantel::get_settings( ifstream& ifs)\" : unexpected keyword in [DistanceMatrix] "
         "section"},
        {"signed value", older_head + "DistMatMantel={\n0\n1 0\n2 -3 0\n}\n",
         "from function \"Mantel::read_MatrixData()->line 3, column 2\" : error while reading distance "
         "matrix"},
        {"leading point", older_head + "DistMatMantel={\n0\n1 .5\n2 3 0\n}\n",
         "from function \"Mantel::read_MatrixData()->line 2, column 2\" : error while reading distance "
         "matrix"},
        {"a word other than EXTERN", older_head + "DistMatMantel=OUTSIDE \"x.txt\"\n",
         content + "missing file name for external distance matrix"},
    };
    for (const Case& c : cases) {
        Older o;
        EXPECT_EQ(o.read(c.text), 0) << c.what;
        EXPECT_NE(o.log.text().find(c.message), std::string::npos) << c.what << "\n" << o.log.text();
    }
}

TEST(OlderMantelReader, ASizeBeyondTheLabelsIsRefusedBeforeAnythingOfThatSizeIsMade) {
    Older o;
    int result = -1;
    const std::size_t largest = largest_request_of([&] {
        result = o.read("MatrixSize=30000000\nYMatrix=\"fst\"\nYMatrixLabels=\"p1\" \"p2\" \"p3\" \"p4\"\n");
    });
    EXPECT_EQ(result, 0);
    EXPECT_LT(largest, std::size_t{1} << 20);
    EXPECT_NE(o.log.text().find("from function \"Mantel::read_MatrixData()\" : missing haplotype label(s)"),
              std::string::npos)
        << o.log.text();
    EXPECT_EQ(o.m.yLabels, nullptr);
}

TEST(OlderMantelReader, ExternalMatrixFromTheProjectFolder) {
    write_file("x1.txt", "0\n1 0\n2 3 0\n");
    settings::input_file = (working_dir() + "p.qep").c_str();
    Older o;
    ASSERT_EQ(o.read(older_head + "DistMatMantel=EXTERN \"x1.txt\"\n"), 1) << o.log.text();
    EXPECT_EQ(o.m.X1(2, 0), 2.0);
    my_string path;
    o.m.build_ext_name(path, "sub/x.txt");
    EXPECT_EQ(std::string(path.c_str()), "sub/x.txt");
}

TEST(OlderMantelReader, TheWriterGivesX1AsADistanceMatrixSection) {
    Older o;
    std::ostringstream none;
    none << o.m;
    EXPECT_EQ(none.str(), "");
    ASSERT_EQ(o.read(older_head + older_block), 1);
    std::ostringstream out;
    out << o.m;
    EXPECT_EQ(out.str().find("\t[[DistanceMatrix]]\n\n\t\tYMatrix= \"fst\"\n\t\tMatrixSize= 3\n"
                             "\t\tLabelPosition=LINE\n\t\tMatrixData={\n\"p1\" \"p2\" \"p3\" \n"),
              0u);
    EXPECT_EQ(out.str().substr(out.str().size() - 5), "\n\t\t}\n");
}

TEST(MantelSection, AnExternalMatrixFromTheProjectFolder) {
    write_file("x1.txt", "0\n1 0\n2 3 0\n");
    Read r(join(
        {{size_line, number_line, y_line, labels_line, "DistMatMantel= EXTERN \"x1.txt\""}, {used_line}}));
    ASSERT_EQ(r.result, 1) << r.log.text();
    EXPECT_EQ(r.m().X1(2, 1), 3.0);
    EXPECT_NE(r.log.text().find("\tReading Distance Matrix in external file \"x1.txt\"\n"),
              std::string::npos);
    // Not there: refused.
    Read missing(join(
        {{size_line, number_line, y_line, labels_line, "DistMatMantel= EXTERN \"x9.txt\""}, {used_line}}));
    EXPECT_EQ(missing.result, 0);
    EXPECT_NE(
        missing.log.text().find("\tWarning: External file \"x9.txt\" listed on line 30 cannot be open. Check "
                                "that it exists. Aborting reading project\n"),
        std::string::npos)
        << missing.log.text();
}
