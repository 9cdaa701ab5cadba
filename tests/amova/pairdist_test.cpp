// The pairwise comparisons of the samples: each pair's FST and mean
// differences against the textbook sums over pairs of gene copies, the pair
// shuffle against the exact share of its arrangements, the divergence times
// against their equations, the transformations of the FST matrix and the
// batch rows.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "amova/pairdist.h"
#include "amova_fixture.h"
#include "sumstats/sumstat.h"

using namespace amova_fixture;

namespace {

const std::string A = "ACGTACGT";
const std::string B = "ACGTACGA";
const std::string C = "ACCTAGGA";

const std::vector<Sample> three_samples = {{"one", {{"A", A, 3}, {"B", B, 1}}},
                                           {"two", {{"A", A, 1}, {"B", B, 3}}},
                                           {"three", {{"C", C, 2}, {"B", B, 1}}}};

// Mean of d over the pairs of copies within `x` and across `x` and `y`.
double within_mean(const Pop& x, const std::function<double(Copy, Copy)>& d) {
    double sum = 0;
    for (std::size_t a = 0; a < x.size(); ++a)
        for (std::size_t b = a + 1; b < x.size(); ++b)
            sum += d(x[a], x[b]);
    return x.size() > 1 ? sum / (x.size() * (x.size() - 1) / 2.0) : 0.0;
}
double across_mean(const Pop& x, const Pop& y, const std::function<double(Copy, Copy)>& d) {
    double sum = 0;
    for (Copy a : x)
        for (Copy b : y)
            sum += d(a, b);
    return sum / (x.size() * y.size());
}

struct Share {
    double p;
    double se(int K) const { return std::sqrt(p * (1 - p) / K); }
};

} // namespace

TEST(PairwiseFst, EachPairIsTheTwoSampleAmovaAndItsMeanDifferences) {
    AmovaRun r(project_text(three_samples, {{"one", "two", "three"}}), 0, pairwise(100, true));
    SumStat.PAIRWISE_PI.selected = true;
    r.run();
    const std::string doc = r.doc();
    const CopyLayout layout = gene_copies(three_samples, {{"one", "two", "three"}});
    const std::vector<Pop>& pops = layout.groups[0];
    auto d = [&](Copy a, Copy b) { return differences(layout.sequences[a], layout.sequences[b]); };

    const auto fst = matrix_after(doc, "Population pairwise FSTs", 3);
    const auto diffs = matrix_after(doc, "Population average pairwise differences", 3);
    const auto p = matrix_after(doc, "FST P values", 3);
    ASSERT_EQ(fst.size(), 3u);
    ASSERT_EQ(diffs.size(), 3u);
    ASSERT_EQ(p.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(fst[i][i], 0.0, 1e-12);
        EXPECT_NEAR(diffs[i][i], within_mean(pops[i], d), 5e-6) << i;
        for (int j = i + 1; j < 3; ++j) {
            const double want = textbook_amova({{pops[i], pops[j]}}, d).phi_st;
            EXPECT_NEAR(fst[j][i], want, 5e-6) << i << "," << j;
            const double pixy = across_mean(pops[i], pops[j], d);
            EXPECT_NEAR(diffs[i][j], pixy, 5e-6);
            EXPECT_NEAR(diffs[j][i], pixy - (within_mean(pops[i], d) + within_mean(pops[j], d)) / 2, 5e-6);
            // A count of permutations over 111 (110 and the observed one).
            const double counted = p[j][i] * 111;
            EXPECT_NEAR(counted, std::round(counted), 111 * 5e-6) << p[j][i];
        }
    }
    EXPECT_NE(doc.find("FST P values\n------------\n\nNumber of permutations : 110\n"), std::string::npos);

    // The summary-statistics list of the differences holds the corrected
    // PiXY of each pair (2,1), (3,1), (3,2).
    ASSERT_EQ(SumStat.PAIRWISE_PI.values.count, 3);
    int k = 0;
    for (int i = 1; i < 3; ++i)
        for (int j = 0; j < i; ++j, ++k)
            EXPECT_NEAR(SumStat.PAIRWISE_PI.values[k],
                        across_mean(pops[i], pops[j], d) -
                            (within_mean(pops[i], d) + within_mean(pops[j], d)) / 2,
                        1e-9)
                << i << "," << j;
    SumStat.PAIRWISE_PI.selected = false;
    SumStat.PAIRWISE_PI.values.count = 0;

    // The pair (one, two) alone as an AMOVA of one group.
    AmovaRun two(project_text({three_samples[0], three_samples[1]}, {{"one", "two"}}), 10);
    two.run();
    EXPECT_NEAR(two.record().FST, fst[1][0], 5e-6);
}

TEST(PairwiseFst, ThePairShuffleGivesTheExactShareOfArrangements) {
    // X = A, A and Y = B: of the three ways to deal the copies, only the
    // observed one reaches the observed sigma_a (and PiXY), so
    // P = (1/3) K / (K + 1) and the PXY P value 1/3.
    const std::vector<Sample> samples = {{"x", {{"A", A, 2}}}, {"y", {{"B", B, 1}}}};
    AmovaRun r(project_text(samples, {{"x", "y"}}), 0, pairwise(10000, true));
    r.run();
    const int K = 10100;
    ASSERT_NE(r.doc().find("Number of permutations : 10100"), std::string::npos);
    const Share exact{1.0 / 3};
    const auto p = matrix_after(r.doc(), "FST P values", 2);
    ASSERT_EQ(p.size(), 2u);
    EXPECT_NEAR(p[1][0], exact.p * K / (K + 1.0), 3 * exact.se(K));
    const auto pxy = matrix_after(r.doc(), "PXY P value", 1);
    ASSERT_EQ(pxy.size(), 1u);
    EXPECT_NEAR(pxy[0][0], exact.p, 3 * exact.se(K));
}

TEST(PairwiseFst, IndividualsOfUnknownPhaseMoveWhole) {
    // Two homozygous individuals A/A in x, one B/B in y: moved whole, the
    // observed arrangement is one of three (copies moved singly, one of 15).
    const std::string text =
        "[Profile]\nTitle=\"g\"\nNbSamples=2\nDataType=DNA\nGenotypicData=1\nGameticPhase=0\n"
        "LocusSeparator=NONE\nMissingData='?'\n[Data]\n[[Samples]]\n"
        "SampleName=\"x\"\nSampleSize=2\nSampleData={\ni1 1 " +
        A + "\n   " + A + "\ni2 1 " + A + "\n   " + A +
        "\n}\nSampleName=\"y\"\nSampleSize=1\nSampleData={\ni3 1 " + B + "\n   " + B +
        "\n}\n[[Structure]]\nStructureName=\"s\"\nNbGroups=1\nGroup={\n\"x\"\n\"y\"\n}\n";
    AmovaRun r(text, 0, pairwise(10000));
    r.run();
    const int K = 10100;
    const Share exact{1.0 / 3};
    const auto p = matrix_after(r.doc(), "FST P values", 2);
    ASSERT_EQ(p.size(), 2u) << r.doc();
    EXPECT_NEAR(p[1][0], exact.p * K / (K + 1.0), 3 * exact.se(K));
}

TEST(PairwiseFst, DivergenceTimesSolveTheirEquations) {
    AmovaRun r(project_text(three_samples, {{"one", "two", "three"}}), 0,
               pairwise(0, true, [](settings& s) { s.UnequalPopSizeDiv = 1; }));
    r.run();
    const std::string doc = r.doc();
    const auto m = matrix_after(doc, "Population average pairwise differences", 3);
    const auto tau = matrix_after(doc, "tau values", 3);
    const auto k = matrix_after(doc, "Unequal population sizes (k)", 3);
    const auto theta0 = matrix_after(doc, "Ancestral population sizes (theta0)", 3);
    ASSERT_EQ(tau.size(), 3u);
    ASSERT_EQ(k.size(), 3u);
    ASSERT_EQ(theta0.size(), 3u);
    EXPECT_EQ(doc.find("*\n"), std::string::npos) << "every pair converges";
    for (int i = 0; i < 3; ++i)
        for (int j = i + 1; j < 3; ++j) {
            const double t = tau[j][i], kk = k[j][i], th = theta0[j][i];
            EXPECT_NEAR(th * (kk + (1 - kk) * std::exp(-t / (th * kk))), m[i][i], 1e-4) << i << j;
            EXPECT_NEAR(th * ((1 - kk) + kk * std::exp(-t / (th * (1 - kk)))), m[j][j], 1e-4) << i << j;
            EXPECT_NEAR(th + t, m[i][j], 1e-4) << i << j;
        }
    // Not tested: no P value sections.
    EXPECT_EQ(doc.find("tau P values"), std::string::npos);
    EXPECT_EQ(doc.find("FST P values"), std::string::npos);
}

TEST(PairwiseFst, DeltaMuSquareOverTheLociWithSizesInBoth) {
    // Locus 1: x has 10, 10, 12 (mean 32/3), y 14, z nothing; locus 2: x has
    // 20, 20, 22 (mean 62/3), y nothing, z 24. y and z share no typed locus:
    // they have no distance, where a 0 would read as identical samples.
    const std::string text = "[Profile]\nTitle=\"m\"\nNbSamples=3\nDataType=MICROSAT\nGenotypicData=0\n"
                             "LocusSeparator=WHITESPACE\nMissingData='?'\n[Data]\n[[Samples]]\n"
                             "SampleName=\"x\"\nSampleSize=3\nSampleData={\nh1 2 10 20\nh2 1 12 22\n}\n"
                             "SampleName=\"y\"\nSampleSize=1\nSampleData={\nh3 1 14 ?\n}\n"
                             "SampleName=\"z\"\nSampleSize=1\nSampleData={\nh4 1 ? 24\n}\n"
                             "[[Structure]]\nStructureName=\"s\"\nNbGroups=1\nGroup={\n\"x\"\n\"y\"\n\"z\"\n}\n";
    AmovaRun r(text, 0, pairwise(0, false, [](settings& s) { s.ComputeDeltaMuSqr = 1; }));
    r.run();
    const std::string title = "Delta mu-square distance between all pairs of populations";
    const auto dmu = matrix_after(r.doc(), title, 3);
    ASSERT_EQ(dmu.size(), 3u) << r.doc();
    EXPECT_NEAR(dmu[1][0], (32.0 / 3 - 14) * (32.0 / 3 - 14), 5e-6);
    ASSERT_EQ(dmu[2].size(), 2u) << r.doc(); // x-z and the diagonal; y-z is N.A.
    EXPECT_NEAR(dmu[2][0], (62.0 / 3 - 24) * (62.0 / 3 - 24), 5e-6);
    const std::string section = r.doc().substr(r.doc().find(title));
    std::istringstream lines(section);
    std::string line, first;
    while (std::getline(lines, line) && !((std::istringstream(line) >> first) && first == "3")) {
    }
    EXPECT_NE(line.find("N.A."), std::string::npos) << section;
    EXPECT_NE(section.find("N.A.: the two samples have no locus at which both are typed"), std::string::npos);
}

// ---------------------------------------------------------------------------
// The sections and batch rows from given matrices.

namespace {

// The pairwise summary files of the working directory, selected for a test.
struct PairwiseFiles {
    PairwiseFiles() {
        for (const char* f : names)
            std::remove(f);
        _PAIRWISE_DIST_ = 1;
    }
    ~PairwiseFiles() {
        close_all_global_streams();
        _PAIRWISE_DIST_ = 0;
    }
    // The rows of a file after its head.
    std::string rows(const char* name) {
        close_all_global_streams();
        const std::string text = read_file(name);
        const std::size_t at = text.find("file_name\n");
        if (at != std::string::npos) return text.substr(at + 10);
        // VCompdist.sum has no column line.
        const std::size_t path = text.find('"');
        return path == std::string::npos ? text.substr(text.find_last_not_of('\n') + 1) : text.substr(path);
    }
    static constexpr const char* names[8] = {"pairdist.sum", "FSTdist.sum",  "VCompdist.sum", "pairdiff.sum",
                                             "tau_uneq.sum", "coanst_c.sum", "slatkin.sum",   "NM_value.sum"};
};

// Four samples whose pairs with the first have the given FSTs; the other
// pairs 0.5.
struct GivenTables {
    explicit GivenTables(const std::vector<double>& first_row)
        : read(project_text(
              {{"a", {{"A", A, 1}}}, {"b", {{"A", A, 1}}}, {"c", {{"A", A, 1}}}, {"d", {{"A", A, 1}}}},
              {{"a", "b", "c", "d"}})),
          t(4, false, false) {
        for (int r = 1; r < 4; ++r)
            for (int c = 0; c < r; ++c) {
                t.fst(r, c) = c == 0 ? first_row[r - 1] : 0.5;
                t.sigmaA(r, c) = 0.25;
            }
        initialize_qelevand_global_objects();
        s().ResultFile = nullptr;
    }
    settings& s() { return read.project.Settings; }
    std::string print() {
        std::stringstream doc;
        xmlOutput = false;
        print_pairwise_comparisons(&doc, s(), t, read.project.samples->samples.table);
        return doc.str();
    }
    fixture::ReadProject read;
    PairwiseTables t;
};

} // namespace

TEST(PairwiseFst, TransformationsOfTheFstMatrixAtTheirEdges) {
    PairwiseFiles files;
    // Pairs (a, b), (a, c), (a, d) at FST -0.02, 0 and 1.
    GivenTables g({-0.02, 0.0, 1.0});
    settings& s = g.s();
    s.PrintFstVals = 1;
    s.PrintMissIntermatchs = 0;
    s.PrintConcestryCoeff = 1;
    s.PrintSlatkinsDist = 1;
    const std::string doc = g.print();
    // Width 10 after no pairwise-difference section: "inf" after 7 blanks.
    const std::string head = "                     1         2         3         4\n";
    EXPECT_NE(doc.find("1983.</i>\n" + head +
                       "           1  -0.00000\n"
                       "           2         0  -0.00000\n"
                       "           3  -0.00000   0.69315  -0.00000\n"
                       "           4       inf   0.69315   0.69315  -0.00000\n"),
              std::string::npos)
        << doc;
    EXPECT_NE(doc.find("1995.</i>\n" + head +
                       "           1   0.00000\n"
                       "           2         0   0.00000\n"
                       "           3   0.00000   1.00000   0.00000\n"
                       "           4       inf   1.00000   1.00000   0.00000\n"),
              std::string::npos);
    EXPECT_NE(doc.find("------\n\n" + head +
                       "           1\n"
                       "           2       inf\n"
                       "           3       inf   0.50000\n"
                       "           4   0.00000   0.50000   0.50000\n"),
              std::string::npos);
    const std::string path = "\"" + std::string(settings::input_file.c_str()) + "\"\t";
    EXPECT_EQ(files.rows("coanst_c.sum"),
              path + "-0\t0\t-0\t-0\t0.693147\t-0\tinf\t0.693147\t0.693147\t-0\t\n");
    EXPECT_EQ(files.rows("slatkin.sum"), path + "0\t0\t0\t0\t1\t0\tinf\t1\t1\t0\t\n");
    EXPECT_EQ(files.rows("NM_value.sum"), path + "inf\tinf\t0.5\t0\t0.5\t0.5\t\n");
    // sigma_a, then sigma_a / FST, or 0 for an FST of 0.
    EXPECT_EQ(files.rows("VCompdist.sum"),
              path + "0\t0\t0.25\t-12.5\t0\t0\t0.25\t0\t0.25\t0.5\t0\t0\t0.25\t0.25\t0.25\t"
                     "0.5\t0.25\t0.5\t0\t0\t\n");
}

// A pair without an FST (samples with no usable locus typed in both) reads
// N.A. in every section and NA in every batch row and summary-statistics
// list, in place of values that describe no data.
TEST(PairwiseFst, APairWithoutAnFstReadsNAEverywhere) {
    PairwiseFiles files;
    SumStat.PAIRWISE_FST.selected = true;
    const double none = std::nan("");
    GivenTables g({none, 0.2, 0.3});
    g.t.unshared(1, 0) = 1.0;
    g.t.sigmaA(1, 0) = g.t.fstP(1, 0) = g.t.fstSD(1, 0) = none;
    g.t.pxyP(1, 0) = g.t.correctedP(1, 0) = none;
    g.t.differences(0, 1) = g.t.differences(1, 0) = none;
    g.t.tested = true;
    g.t.permutations = 110;
    settings& s = g.s();
    s.PrintFstVals = 1;
    s.PrintMissIntermatchs = 1;
    s.PrintConcestryCoeff = 1;
    s.PrintSlatkinsDist = 1;
    const std::string doc = g.print();
    SumStat.PAIRWISE_FST.selected = false;
    EXPECT_EQ(doc.find("nan"), std::string::npos) << doc;
    // FSTs, their P values and significance, the differences, the
    // coancestry, Slatkin's FSTs and the numbers of migrants.
    for (const char* row :
         {"\n           2      N.A.   0.00000\n", "\n           2             N.A.           *\n",
          "\n           2         ?                   +         +\n",
          "\n            1    0.00000       N.A.    0.00000    0.00000\n",
          "\n            2       N.A.    0.00000    0.00000    0.00000\n", "\n             2        N.A.\n",
          "\n              2         N.A.\n", "\n              2         N.A.     -0.00000\n",
          "\n              2         N.A.      0.00000\n"})
        EXPECT_NE(doc.find(row), std::string::npos) << row << doc;
    EXPECT_NE(
        doc.find("\nN.A.: the two samples have no usable locus at which gene copies of both are typed\n"),
        std::string::npos);
    const std::string path = "\"" + std::string(settings::input_file.c_str()) + "\"\t";
    EXPECT_EQ(files.rows("FSTdist.sum"), path + "0\tNA\t0\t0.2\t0.5\t0\t0.3\t0.5\t0.5\t0\t\n");
    EXPECT_EQ(files.rows("coanst_c.sum").substr(0, path.size() + 6), path + "-0\tNA\t");
    EXPECT_EQ(files.rows("NM_value.sum").substr(0, path.size() + 3), path + "NA\t");
    const MY_TArrayAsVector<double>& listed = SumStat.PAIRWISE_FST.values;
    ASSERT_EQ(listed.count, 6);
    EXPECT_TRUE(std::isnan(listed[0]));
    EXPECT_EQ(listed[1], 0.2);
}

// A distance matrix given with the project need not hold squared Euclidean
// distances: a sum of squares below 0 then makes no AMOVA table, and a
// pairwise FST outside [-1, 1] reads N.A.; the log says why. Unmended, the
// AMOVA printed a sum of squares of -1 and the pair an FST of -9.
TEST(PairwiseFst, DistancesNotEuclideanMakeNoNegativeSumOfSquaresNorAnFstBeyondOne) {
    // x holds A, y holds B and C: d(A, B) = d(A, C) = 1, d(B, C) = 10. Pair
    // sums: 10 within y, 2 across, 12 in all over 3 gene copies, and the
    // within sums per gene copy 0 + 10/2: SSD among = 12/3 - 5 = -1. With
    // c = 1 and nc = 3 - 5/3, sigma_w = 5, sigma_a = (-1 - 5)/nc = -4.5 and
    // FST = -4.5/0.5 = -9.
    const std::vector<Sample> samples = {{"x", {{"A", A, 1}}}, {"y", {{"B", B, 1}, {"C", C, 1}}}};
    AmovaRun r(project_text(samples, {{"x", "y"}}), 10, [](settings& s) {
        s.ComputeDistanceMatrixAMOVA = 0;
        s.TaskNumber |= TASK_PAIRWISE_FST;
        s.ComputePairwiseFST = 1;
        s.PrintFstVals = 1;
        s.NumPermutationsFST = 0;
    });
    DistMat& m = r.project.distance_matrix;
    ASSERT_EQ(m.initializeMatrixAndArrays(3), 1);
    const char* labels[] = {"A", "B", "C"};
    for (int i = 0; i < 3; ++i)
        m.labels[i] = labels[i];
    m(1, 0) = m(2, 0) = 1;
    m(2, 1) = 10;
    r.run();
    const std::string doc = r.doc();
    const std::string log = r.log.text();
    EXPECT_EQ(doc.find("Source of"), std::string::npos) << doc;
    EXPECT_TRUE(logged(log, "WARNING", "Amova::AMOVA_1G_P_H()", 202)) << log;
    EXPECT_NE(
        log.find("\tNo AMOVA table: SSD among populations is -1, below 0 (the distances between haplotypes "
                 "are not squared Euclidean distances)\n"),
        std::string::npos)
        << log;
    EXPECT_NE(doc.find("\n           2      N.A.   0.00000\n"), std::string::npos) << doc;
    EXPECT_NE(doc.find("\nN.A.: the estimate lies outside [-1, 1] (see the log)\n"), std::string::npos)
        << doc;
    EXPECT_NE(log.find("\tNo pairwise FST of samples \"x\" and \"y\": the estimate -9"), std::string::npos)
        << log;
    EXPECT_TRUE(logged(log, "WARNING", "Amova::CalcPairDist()", 202)) << log;
}

TEST(PairwiseFst, BatchRowsOfTestedPairsAndEveryRowEnded) {
    PairwiseFiles files;
    GivenTables g({0.1, 0.2, 0.3});
    g.t.tested = true;
    g.t.permutations = 110;
    for (int r = 1; r < 4; ++r)
        for (int c = 0; c < r; ++c)
            g.t.fstP(r, c) = (r + c) / 111.0;
    settings& s = g.s();
    s.PrintFstVals = 1;
    s.PrintMissIntermatchs = 0;
    s.PrintConcestryCoeff = 0;
    // Without the Slatkin section its two files still end the project's row.
    s.PrintSlatkinsDist = 0;
    const std::string doc = g.print();
    EXPECT_NE(doc.find("FST P values\n------------\n\nNumber of permutations : 110\n\n"), std::string::npos);
    const std::string path = "\"" + std::string(settings::input_file.c_str()) + "\"\t";
    std::ostringstream p;
    p << path
      << "0\t\n0.1\t0\t\n0.2\t0.5\t0\t\n0.3\t0.5\t0.5\t0\t\np-Values matrix : No of permutations : 110\n\n"
      << 1 / 111.0 << "\t\n"
      << 2 / 111.0 << "\t" << 3 / 111.0 << "\t\n"
      << 3 / 111.0 << "\t" << 4 / 111.0 << "\t" << 5 / 111.0 << "\t\n\n";
    EXPECT_EQ(files.rows("pairdist.sum"), p.str());
    EXPECT_EQ(files.rows("FSTdist.sum"), path + "0\t0.1\t0\t0.2\t0.5\t0\t0.3\t0.5\t0.5\t0\t\n");
    for (const char* name : {"pairdiff.sum", "tau_uneq.sum", "coanst_c.sum", "slatkin.sum", "NM_value.sum"})
        EXPECT_EQ(files.rows(name), path + "\n") << name;
}

TEST(PairwiseFst, WithoutFstValuesNoPathAndAnEmptyLine) {
    PairwiseFiles files;
    GivenTables g({0.1, 0.2, 0.3});
    g.s().PrintFstVals = 0;
    g.s().PrintMissIntermatchs = 0;
    g.print();
    for (const char* name : PairwiseFiles::names) {
        const std::string rows = files.rows(name);
        EXPECT_EQ(rows.find('"'), std::string::npos) << name;
    }
    EXPECT_EQ(files.rows("pairdist.sum"), "\n");
}

// ---------------------------------------------------------------------------
// The Mantel test of a run

namespace {

std::string mantel_section(const std::string& type, const std::vector<std::string>& blocks) {
    std::string text = "[[Mantel]]\nMatrixSize=3\nMatrixNumber=2\nYMatrix=\"" + type +
                       "\"\nYMatrixLabels={\"one\" \"two\" \"three\"}\n";
    for (const std::string& b : blocks)
        text += "DistMatMantel={\n" + b + "}\n";
    return text + "UsedYMatrixLabels={\"one\" \"two\" \"three\"}\n";
}

double number_after(const std::string& doc, const std::string& label) {
    const std::size_t at = doc.find(label);
    return at == std::string::npos ? -99.0 : std::stod(doc.substr(at + label.size()));
}

// The samples with a Mantel section of Y `type` against X1 = (1, 2, 3),
// the Mantel test (bit 65536) asked of the pairwise settings, with `more`
// after them.
struct MantelRun : AmovaRun {
    MantelRun(
        const std::vector<Sample>& samples, const std::string& type,
        const std::function<void(settings&)>& more = [](settings&) {})
        : AmovaRun(project_text(samples, {{"one", "two", "three"}}) +
                       mantel_section(type, {"0\n1 0\n2 3 0\n"}),
                   0, pairwise(0, false, [&](settings& s) {
                       s.TaskNumber = TASK_MANTEL;
                       s.NumPermMantel = 100;
                       more(s);
                   })) {}
};

} // namespace

TEST(PairwiseMantel, TheRunsFstMatrixAgainstX1) {
    MantelRun r(three_samples, "fst", [](settings& s) { s.NumPermMantel = 1000; });
    ASSERT_EQ(r.result, 1) << r.log.text();
    r.run();
    const std::string doc = r.doc();
    const auto fst = matrix_after(doc, "Population pairwise FSTs", 3);
    ASSERT_EQ(fst.size(), 3u) << doc;
    const std::string rule(79, '=');
    EXPECT_NE(doc.find(rule + "\n== MATRIX CORRELATION ANALYSIS (MANTEL TESTS)\n" + rule +
                       "\n\nLabels of population samples={\n   \"one\"\n   \"two\"\n   \"three\"\n}\n\n"
                       "List of matrices:\n  X1={\n"),
              std::string::npos)
        << doc;
    EXPECT_NE(doc.find("  Y (fst)={\n"), std::string::npos);
    EXPECT_NE(doc.find("Significance testing (1000 permutations for Mantel test)"), std::string::npos);
    // Pearson's correlation of (FST(2,1), FST(3,1), FST(3,2)) with (1, 2, 3).
    const double f[3] = {fst[1][0], fst[2][0], fst[2][1]};
    const double mean = (f[0] + f[1] + f[2]) / 3;
    double sxy = 0, sxx = 0;
    for (int k = 0; k < 3; ++k) {
        sxy += (f[k] - mean) * (k + 1 - 2.0);
        sxx += (f[k] - mean) * (f[k] - mean);
    }
    EXPECT_NEAR(number_after(doc, "Correlation coefficient (rY1)    : "), sxy / std::sqrt(sxx * 2.0), 1e-4);
}

// A given Y needs no pairwise FST: bit 65536 alone runs the Mantel test on
// it whatever the pairwise keys say. With ComputePairwiseFST (its default)
// the run used to build the AMOVA's permutation vectors from haplotypes never
// tied to the distance matrix and stopped with a memory error. With
// ComputeDeltaMuSqr the pairs are compared, and their FST (when asked for) is
// that of a pairwise run.
TEST(PairwiseMantel, AGivenYNeedsNoPairwiseComparison) {
    const std::string project = project_text(three_samples, {{"one", "two", "three"}}) +
                                mantel_section("custom", {"0\n1 0\n2 3 0\n", "0\n2 0\n4 6 0\n"});
    AmovaRun reference(project, 0, pairwise(0));
    ASSERT_EQ(reference.result, 1) << reference.log.text();
    reference.run();
    const auto expected = matrix_after(reference.doc(), "Population pairwise FSTs", 3);
    ASSERT_EQ(expected.size(), 3u);
    ASSERT_GT(expected[1][0], 0.1);
    for (const int pairwise_fst : {0, 1})
        for (const int delta_mu : {0, 1}) {
            SCOPED_TRACE("ComputePairwiseFST " + std::to_string(pairwise_fst) + ", ComputeDeltaMuSqr " +
                         std::to_string(delta_mu));
            AmovaRun r(project, 0, pairwise(0, false, [&](settings& s) {
                           s.TaskNumber = TASK_MANTEL;
                           s.NumPermMantel = 100;
                           s.ComputePairwiseFST = pairwise_fst;
                           s.ComputeDeltaMuSqr = delta_mu;
                       }));
            ASSERT_EQ(r.result, 1) << r.log.text();
            r.run();
            const std::string doc = r.doc();
            EXPECT_EQ(doc.find("Delta mu-square distance between all pairs of populations") != std::string::npos,
                      delta_mu == 1)
                << doc;
            if (delta_mu && pairwise_fst) {
                const auto fst = matrix_after(doc, "Population pairwise FSTs", 3);
                ASSERT_EQ(fst.size(), 3u) << doc;
                for (int i = 1; i < 3; ++i)
                    for (int j = 0; j < i; ++j)
                        EXPECT_EQ(fst[i][j], expected[i][j]) << i << " " << j;
            }
            if (!delta_mu) {
                EXPECT_EQ(doc.find("Population pairwise FSTs"), std::string::npos) << doc;
            }
            EXPECT_NE(doc.find("Labels of Y matrix rows={\n"), std::string::npos) << doc;
            EXPECT_NEAR(number_after(doc, "Correlation coefficient (rY1)    : "), 1.0, 1e-6);
        }
}

namespace {

// The FST of pair (i, j) of the three samples, from the textbook two-sample
// AMOVA over every pair of gene copies.
double textbook_fst(int i, int j) {
    const CopyLayout layout = gene_copies(three_samples, {{"one", "two", "three"}});
    auto d = [&](Copy a, Copy b) { return differences(layout.sequences[a], layout.sequences[b]); };
    return textbook_amova({{layout.groups[0][i], layout.groups[0][j]}}, d).phi_st;
}

// The lower triangle of the Y block of a Mantel section, row by row.
std::vector<double> y_block(const std::string& doc, const std::string& type) {
    std::vector<double> cells;
    const std::size_t at = doc.find("  Y (" + type + ")={\n");
    if (at == std::string::npos) return cells;
    std::istringstream in(doc.substr(doc.find('\n', at) + 1));
    for (int r = 0; r < 3; ++r) {
        std::string line;
        std::getline(in, line);
        std::istringstream words(line);
        double v = 0;
        for (int c = 0; c <= r && words >> v; ++c)
            if (c < r) cells.push_back(v);
    }
    return cells;
}

} // namespace

// Pairwise FSTs are computed whenever they are printed, written to the batch
// files or tested, ComputePairwiseFST or not (it asks for the permutation
// test of the pairs): they used to be left at 0, printed as 0.00000 with M
// values of inf, and tested by a Mantel test of r = nan and P = 1.
TEST(PairwiseFst, ComputedWhereverTheyArePrintedWrittenOrTested) {
    const double f10 = textbook_fst(0, 1), f20 = textbook_fst(0, 2), f21 = textbook_fst(1, 2);
    ASSERT_GT(f10, 0.05);
    ASSERT_GT(f20, 0.05);
    ASSERT_GT(f21, 0.05);
    {
        SCOPED_TRACE("printed and written");
        PairwiseFiles files;
        AmovaRun r(project_text(three_samples, {{"one", "two", "three"}}), 0,
                   pairwise(100, false, [](settings& s) {
                       s.ComputePairwiseFST = 0;
                       s.PrintSlatkinsDist = 1;
                   }));
        r.run();
        const std::string doc = r.doc();
        const auto fst = matrix_after(doc, "Population pairwise FSTs", 3);
        ASSERT_EQ(fst.size(), 3u) << doc;
        EXPECT_NEAR(fst[1][0], f10, 5e-6);
        EXPECT_NEAR(fst[2][0], f20, 5e-6);
        EXPECT_NEAR(fst[2][1], f21, 5e-6);
        const auto m = matrix_after(doc, "Matrix of M values", 3);
        ASSERT_EQ(m.size(), 3u) << doc;
        EXPECT_EQ(m[2].size(), 2u) << doc;
        if (m[2].size() == 2) {
            EXPECT_NEAR(m[2][1], (1 - f21) / (2 * f21), 5e-5);
        }
        // Asked for no test: no P values.
        EXPECT_EQ(doc.find("FST P values"), std::string::npos);
        const std::string fst_row = files.rows("FSTdist.sum");
        std::istringstream row(fst_row);
        std::string path;
        row >> path;
        std::vector<double> written;
        for (double v; row >> v;)
            written.push_back(v);
        EXPECT_EQ(written.size(), 6u) << fst_row;
        if (written.size() == 6) {
            EXPECT_NEAR(written[1], f10, 1e-5);
            EXPECT_NEAR(written[3], f20, 1e-5);
            EXPECT_NEAR(written[4], f21, 1e-5);
        }
    }
    struct Mantel {
        const char* type;
        std::function<double(double)> y;
    };
    for (const Mantel& t : {Mantel{"fst", [](double f) { return f; }},
                            Mantel{"slatkinlinearfst", [](double f) { return f / (1 - f); }},
                            Mantel{"log_fst", [](double f) { return std::log(f); }}}) {
        SCOPED_TRACE(std::string("tested by a Mantel test of Y ") + t.type);
        MantelRun r(three_samples, t.type, [](settings& s) {
            s.ComputePairwiseFST = 0;
            s.PrintFstVals = 0;
        });
        ASSERT_EQ(r.result, 1) << r.log.text();
        r.run();
        const std::string doc = r.doc();
        const std::vector<double> y = y_block(doc, t.type);
        ASSERT_EQ(y.size(), 3u) << doc;
        EXPECT_NEAR(y[0], t.y(f10), 1e-4);
        EXPECT_NEAR(y[1], t.y(f20), 1e-4);
        EXPECT_NEAR(y[2], t.y(f21), 1e-4);
        const double mean = (t.y(f10) + t.y(f20) + t.y(f21)) / 3;
        double sxy = 0, sxx = 0;
        for (int k = 0; k < 3; ++k) {
            const double v = t.y(k == 0 ? f10 : k == 1 ? f20 : f21);
            sxy += (v - mean) * (k + 1 - 2.0);
            sxx += (v - mean) * (v - mean);
        }
        EXPECT_NEAR(number_after(doc, "Correlation coefficient (rY1)    : "), sxy / std::sqrt(sxx * 2.0),
                    1e-5);
    }
}

// A Mantel test asked alone brings the pairwise comparisons with it before
// anything of the run is prepared: genotypes of known phase became gene
// copies only for the tasks asked at that time, and the pairs of samples
// without gene copies ended with "no degrees of freedom left", no Mantel
// section and a run reported as successful.
TEST(PairwiseMantel, AskedAloneOnGenotypesOfKnownPhase) {
    // Individuals A/A and A/B; A/B and B/B; C/B twice.
    const std::vector<Sample> copies = {{"one", {{"A", A, 3}, {"B", B, 1}}},
                                        {"two", {{"A", A, 1}, {"B", B, 3}}},
                                        {"three", {{"C", C, 2}, {"B", B, 2}}}};
    auto individual = [](const char* id, const std::string& a, const std::string& b) {
        return std::string(id) + " 1 " + a + "\n   " + b + "\n";
    };
    const std::string text =
        "[Profile]\nTitle=\"g\"\nNbSamples=3\nDataType=DNA\nGenotypicData=1\nGameticPhase=1\n"
        "LocusSeparator=NONE\nMissingData='?'\n[Data]\n[[Samples]]\n"
        "SampleName=\"one\"\nSampleSize=2\nSampleData={\n" +
        individual("i1", A, A) + individual("i2", A, B) +
        "}\nSampleName=\"two\"\nSampleSize=2\nSampleData={\n" + individual("i3", A, B) +
        individual("i4", B, B) + "}\nSampleName=\"three\"\nSampleSize=2\nSampleData={\n" +
        individual("i5", C, B) + individual("i6", C, B) + "}\n" +
        structure_text({{"one", "two", "three"}}, "s") + mantel_section("fst", {"0\n1 0\n2 3 0\n"});
    AmovaRun r(text, 0, pairwise(0, false, [](settings& s) {
                   s.TaskNumber = TASK_MANTEL;
                   s.NumPermMantel = 100;
               }));
    ASSERT_EQ(r.result, 1) << r.log.text();
    r.run();
    const std::string doc = r.doc();
    EXPECT_EQ(r.log.text().find("no degrees of freedom left"), std::string::npos) << r.log.text();
    const std::vector<double> y = y_block(doc, "fst");
    ASSERT_EQ(y.size(), 3u) << doc;
    const CopyLayout layout = gene_copies(copies, {{"one", "two", "three"}});
    auto d = [&](Copy a, Copy b) { return differences(layout.sequences[a], layout.sequences[b]); };
    const std::vector<Pop>& pops = layout.groups[0];
    EXPECT_NEAR(y[0], textbook_amova({{pops[0], pops[1]}}, d).phi_st, 1e-5);
    EXPECT_NEAR(y[1], textbook_amova({{pops[0], pops[2]}}, d).phi_st, 1e-5);
    EXPECT_NEAR(y[2], textbook_amova({{pops[1], pops[2]}}, d).phi_st, 1e-5);
}

// A Mantel test that could not be made says so in the document and in the
// log, in place of its section.
TEST(PairwiseMantel, ATestThatCannotBeMadeSaysSo) {
    {
        SCOPED_TRACE("no Mantel section");
        AmovaRun r(project_text(three_samples, {{"one", "two", "three"}}), 0,
                   pairwise(0, false, [](settings& s) { s.TaskNumber = TASK_MANTEL; }));
        r.run();
        const std::string note = "  A Mantel test was selected and the project has no Mantel section,\n"
                                 "  the Mantel test is skipped.\n";
        EXPECT_NE(r.doc().find(note), std::string::npos) << r.doc();
        EXPECT_NE(r.log.text().find(note), std::string::npos) << r.log.text();
        // Nor are the pairwise comparisons made for it.
        EXPECT_EQ(r.doc().find("Comparisons of pairs of population samples"), std::string::npos) << r.doc();
    }
    {
        SCOPED_TRACE("pairwise FSTs that could not be computed");
        MantelRun r(three_samples, "fst");
        ASSERT_TRUE(r.project.make_run_possible());
        // A sample left without gene copies.
        r.project.samples->samples.table[2]->haplotypes.Flush();
        r.project.GenStructCalculations(r.document);
        const std::string note = "No Mantel test: the pairwise FSTs of the samples could not be computed";
        EXPECT_NE(r.doc().find(note + " (see the log)\n"), std::string::npos) << r.doc();
        EXPECT_NE(r.log.text().find("no degrees of freedom left"), std::string::npos);
        EXPECT_NE(r.log.text().find("\t" + note + "\n"), std::string::npos) << r.log.text();
    }
}

// A Y type whose transformation has no value for the FST of a pair (a
// logarithm or Nm of an FST of 0 or less, Slatkin's FST/(1 - FST) of an FST
// of 1) is not tested: a cell of minus or plus ten million in its place
// decided the correlation. The section and the log name the pairs and the
// Y types that these FSTs allow; those go on as before.
TEST(PairwiseMantel, AYTypeUndefinedForAPairIsNotTested) {
    // "one" and "two" alike (an FST below 0); "one" and "far" fixed for
    // different haplotypes (an FST of 1).
    const std::vector<Sample> alike = {{"one", {{"A", A, 3}, {"B", B, 1}}},
                                       {"two", {{"A", A, 3}, {"B", B, 1}}},
                                       {"three", {{"C", C, 2}, {"B", B, 1}}}};
    const std::vector<Sample> fixed = {
        {"one", {{"A", A, 2}}}, {"two", {{"A", A, 1}, {"B", B, 3}}}, {"three", {{"C", C, 2}}}};
    struct Case {
        const std::vector<Sample>& samples;
        const char* type;
        // The pair outside the type's domain, and the types allowed; none
        // for a type that is tested.
        std::string pair, allowed;
    };
    const Case cases[] = {
        {alike, "log_fst", "\"one\" and \"two\"", "fst, slatkinlinearfst"},
        {alike, "log_slatkinlinearfst", "\"one\" and \"two\"", "fst, slatkinlinearfst"},
        {alike, "nm", "\"one\" and \"two\"", "fst, slatkinlinearfst"},
        {alike, "fst", "", ""},
        {alike, "slatkinlinearfst", "", ""},
        {fixed, "slatkinlinearfst", "\"one\" and \"three\"", "fst, log_fst, nm"},
        {fixed, "log_slatkinlinearfst", "\"one\" and \"three\"", "fst, log_fst, nm"},
        {fixed, "log_fst", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + (&c.samples == &alike ? ", alike samples" : ", fixed samples"));
        MantelRun r(c.samples, c.type, [](settings& s) { s.TaskNumber |= TASK_PAIRWISE_FST; });
        ASSERT_EQ(r.result, 1) << r.log.text();
        r.run();
        const std::string doc = r.doc();
        const auto fst = matrix_after(doc, "Population pairwise FSTs", 3);
        ASSERT_EQ(fst.size(), 3u) << doc;
        if (c.pair.empty()) {
            EXPECT_NE(doc.find("Correlation coefficient (rY1)"), std::string::npos) << doc;
            EXPECT_EQ(doc.find("e+07"), std::string::npos) << doc;
            EXPECT_EQ(doc.find("10000000"), std::string::npos) << doc;
            continue;
        }
        const bool negative = &c.samples == &alike;
        ASSERT_TRUE(negative ? fst[1][0] < 0 : fst[2][0] == 1.0) << doc;
        const double F = negative ? fst[1][0] : fst[2][0];
        char value[32];
        std::snprintf(value, sizeof value, "%.5f", F);
        const std::string refusal = std::string("\n}\n\nY (") + c.type +
                                    ") has no value for the FST of these pairs of samples:\n   " + c.pair +
                                    " : FST = " + value + "\nY types that these FSTs allow: " + c.allowed +
                                    "\nComputations were not performed...\n";
        EXPECT_NE(doc.find(refusal), std::string::npos) << doc;
        EXPECT_EQ(doc.find("List of matrices"), std::string::npos);
        EXPECT_EQ(doc.find("Correlation coefficient"), std::string::npos);
        const std::string log = r.log.text();
        EXPECT_NE(log.find(std::string("\tNo Mantel test: Y (") + c.type +
                           ") has no value for the FST of the pairs " + c.pair + " (FST = " + value +
                           "); Y types that these FSTs allow: " + c.allowed + "\n"),
                  std::string::npos)
            << log;
        EXPECT_NE(log.find("from function \"Mantel::do_mantel_test()\" : invalid data or output"),
                  std::string::npos)
            << log;
    }
}

TEST(PairwiseFst, SummaryStatisticsListsHoldEveryPairOnce) {
    GivenTables g({0.1, 0.2, 0.3});
    // PiXY above the diagonal, the corrected PiXY below it: the list holds
    // the corrected one.
    for (int r = 1; r < 4; ++r)
        for (int c = 0; c < r; ++c) {
            g.t.differences(c, r) = 100 + 10 * r + c;
            g.t.differences(r, c) = 10 * r + c;
        }
    settings& s = g.s();
    s.PrintFstVals = 1;
    s.PrintMissIntermatchs = 1;
    SumStat.PAIRWISE_FST.selected = true;
    SumStat.PAIRWISE_PI.selected = true;
    SumStat.PAIRWISE_DMUSQR.selected = false;
    // A list holds the values of the current project only.
    SumStat.PAIRWISE_FST.values.Add(9.0);
    g.print();
    const std::vector<double> fst = {0.1, 0.2, 0.5, 0.3, 0.5, 0.5};
    const std::vector<double> pi = {10, 20, 21, 30, 31, 32};
    ASSERT_EQ(SumStat.PAIRWISE_FST.values.count, 6);
    ASSERT_EQ(SumStat.PAIRWISE_PI.values.count, 6);
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(SumStat.PAIRWISE_FST.values[k], fst[k]) << k;
        EXPECT_EQ(SumStat.PAIRWISE_PI.values[k], pi[k]) << k;
    }
    EXPECT_EQ(SumStat.PAIRWISE_DMUSQR.values.count, 0);
    SumStat.PAIRWISE_FST.selected = SumStat.PAIRWISE_PI.selected = false;
}

TEST(PairwiseFst, TheSectionsOfTwoAlikeSamplesWordForWord) {
    // Every arrangement reaches the observed sigma_a of 0: P = 110/111, and
    // each of the 10 blocks of 11 is full; their spread (1/333) is below the
    // s.d. of one permutation counted the other way, 1/110.
    const std::vector<Sample> samples = {{"x", {{"A", A, 2}}}, {"y", {{"A", A, 2}}}};
    AmovaRun r(project_text(samples, {{"x", "y"}}), 0, pairwise(100));
    r.run();
    const std::string doc = r.doc();
    const std::size_t at = doc.find("\n" + std::string(86, '='));
    ASSERT_NE(at, std::string::npos) << doc;
    const std::string want =
        "\n" + std::string(86, '=') + "\n== Comparisons of pairs of population samples\n" +
        std::string(86, '=') + "\n\nList of labels for population samples used below:\n" +
        std::string(49, '-') +
        "\nLabel  \tPopulation name\n-----  \t---------------\n  1:\tx\n  2:\ty\n"
        "\n------------------------\nPopulation pairwise FSTs\n------------------------\n\n"
        "\nDistance method: Pairwise difference\n"
        "                     1         2\n"
        "           1   0.00000\n"
        "           2   0.00000   0.00000\n"
        "\n\n------------\nFST P values\n------------\n\nNumber of permutations : 110\n\n"
        "                       1                 2\n"
        "           1           *\n"
        "           2   0.99099+-0.0091           *\n"
        "\n\n------------\nMatrix of significant Fst P values\nSignificance Level=0.0500\n------------\n\n"
        "Number of permutations : 110\n\n"
        "                     1         2\n"
        "           1                   -\n"
        "           2         -          \n"
        "\n";
    EXPECT_EQ(doc.substr(at), want);
}

TEST(PairwiseFst, AnSdNeverBelowThatOfOnePermutationCountedTheOtherWay) {
    // Two samples of ten copies fixed for different haplotypes: a shuffle
    // reaches the observed statistic once in C(20, 10)/2 arrangements, so
    // none of the 110 permutations of the AMOVA or of the pair does, every
    // block counts 0, and the s.d. is that of one permutation: 1/110.
    const std::vector<Sample> samples = {{"x", {{"A", A, 10}}}, {"y", {{"B", B, 10}}}};
    AmovaRun r(project_text(samples, {{"x", "y"}}), 100, pairwise(100, false, [](settings& s) {
                   s.TaskNumber |= TASK_AMOVA;
                   s.HaplAMOVA = 1;
               }));
    r.run();
    const std::string doc = r.doc();
    EXPECT_NE(doc.find("Number of permutations : 110\n"), std::string::npos) << doc;
    EXPECT_NE(doc.find("                                  P-value =  0.00000+-0.00909\n"), std::string::npos)
        << doc;
    EXPECT_NE(doc.find("           2   0.00000+-0.0091           *\n"), std::string::npos) << doc;
}

TEST(PairwiseFst, SamplesFollowTheStructureThenTheProject) {
    // "one" is outside the structure: it comes after the structure's members.
    AmovaRun r(project_text(three_samples, {{"three", "two"}}), 0, pairwise(0));
    r.run();
    const std::string doc = r.doc();
    EXPECT_NE(doc.find("  1:\tthree\n  2:\ttwo\n  3:\tone\n"), std::string::npos) << doc;
    const CopyLayout layout = gene_copies(three_samples, {{"three", "two", "one"}});
    auto d = [&](Copy a, Copy b) { return differences(layout.sequences[a], layout.sequences[b]); };
    const auto fst = matrix_after(doc, "Population pairwise FSTs", 3);
    ASSERT_EQ(fst.size(), 3u);
    EXPECT_NEAR(fst[2][0], textbook_amova({{layout.groups[0][0], layout.groups[0][2]}}, d).phi_st, 5e-6);
}
