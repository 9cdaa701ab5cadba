// Microsatellite and standard-data samples: usable loci, the distances
// between haplotypes and the molecular diversity, each value worked by hand
// or counted over every pair of gene copies in the test.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "datatypes/popmic.h"
#include "datatypes/popsta.h"
#include "sample_fixture.h"
#include "settings/glbobj.h"

using fixture::Haplotype;

namespace {
std::string loci_profile(const char* type) {
    return std::string("DataType=") + type +
           "\nGenotypicData=0\nLocusSeparator=WHITESPACE\nMissingData='?'\n";
}

// One sample of allele-coded haplotypes, read and prepared as a run does.
template <class Sample> struct AlleleSample {
    AlleleSample(const std::vector<Haplotype>& haplotypes, const char* type)
        : read(fixture::project_text(loci_profile(type), {haplotypes})) {
        read.project.make_run_possible();
        EXPECT_EQ(read.result, 1) << read.log.text();
        if (read.result == 1) p().evaluate_polymorphism(s());
    }
    Sample& p() const { return dynamic_cast<Sample&>(*read.sample(0)); }
    settings& s() { return read.project.Settings; }
    double cell(int i, int k) const { return (*p().distance_matrix)(i, k); }

    fixture::ReadProject read;
};
using Microsat = AlleleSample<PopulMicrosat>;
using Standard = AlleleSample<PopulStandard>;

// Words of a haplotype line.
std::vector<std::string> words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> w;
    for (std::string x; in >> x;)
        w.push_back(x);
    return w;
}
} // namespace

namespace {
// Two haplotypes read with plain sizes, their alleles then given the names
// of the case (the reader takes digits only; other names reach the
// distances through the engine, as the recessive allele's does).
struct NamedPair : Microsat {
    NamedPair(const std::vector<std::string>& a, const std::vector<std::string>& b, int mode)
        : Microsat({{placeholders(a.size(), 1), 1}, {placeholders(a.size(), 100), 1}}, "MICROSAT") {
        for (std::size_t l = 0; l < a.size(); ++l) {
            p().haplotypes.table[0]->def->alleles.table[l]->name = a[l].c_str();
            p().haplotypes.table[1]->def->alleles.table[l]->name = b[l].c_str();
        }
        s().AllowedLevelOfMissingData = 1.0;
        p().evaluate_polymorphism(s());
        p().distance_mode = mode;
    }
    static std::string placeholders(std::size_t loci, int first) {
        std::string text;
        for (std::size_t l = 0; l < loci; ++l)
            text += std::to_string(first + static_cast<int>(l)) + " ";
        return text;
    }
};
} // namespace

TEST(MicrosatDistances, PairsByMode) {
    struct Case {
        std::vector<std::string> a, b;
        double different, squared;
        int largest_squared;
    };
    const Case cases[] = {
        {{"10"}, {"13"}, 1, 9, 9},
        {{"10", "20"}, {"11", "22"}, 2, 5, 5},
        {{"12"}, {"12.0"}, 0, 0, 0},
        {{"0"}, {"-0"}, 0, 0, 0},
        {{"10.5"}, {"13"}, 1, 6.25, 6},
        // A missing allele: the one locus compared stands for both.
        {{"10", "?"}, {"13", "15"}, 2, 18, 18},
        // A size of -99999 is a size like any other.
        {{"-99999"}, {"1"}, 1, 1e10, INT_MAX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.a[0] + " / " + c.b[0]);
        for (int mode : {0, 1}) {
            NamedPair m(c.a, c.b, mode);
            ASSERT_EQ(m.p().compute_distance_matrix(nullptr, &m.s(), 0), 1);
            EXPECT_EQ(m.cell(1, 0), mode == 0 ? c.different : c.squared);
            EXPECT_EQ(m.cell(0, 1), 0);
            if (mode == 1) {
                EXPECT_EQ(m.p().largest_distance, c.largest_squared);
            }
        }
    }
}

TEST(MicrosatDistances, UnusableLocusAndNamesThatAreNoNumber) {
    // The second locus is missing in half the copies: above the allowed
    // level of 0.05 it is ignored, and the first locus is all there is.
    Microsat m({{"10 20", 2}, {"13 ?", 2}}, "MICROSAT");
    m.s().AllowedLevelOfMissingData = 0.05;
    m.p().evaluate_polymorphism(m.s());
    ASSERT_EQ(m.p().num_usable_loci, 1);
    m.p().distance_mode = 1;
    ASSERT_EQ(m.p().compute_distance_matrix(nullptr, &m.s(), 0), 1);
    EXPECT_EQ(m.cell(1, 0), 9);
    // Names that read no number (the recessive allele's "null" among them)
    // would all be one size: refused, no matrix left.
    for (const char* name : {"A", "null", "inf"}) {
        SCOPED_TRACE(name);
        NamedPair names({name}, {"B"}, 0);
        EXPECT_EQ(names.p().compute_distance_matrix(nullptr, &names.s(), 0), 0);
        EXPECT_EQ(names.p().distance_matrix, nullptr);
        EXPECT_TRUE(fixture::reported(names.read.log.text(), "ERROR",
                                      "PopulMicrosat::compute_distance_matrix()",
                                      "microsatellite allele not coded as an integer value"));
    }
}

TEST(MicrosatDistances, NumbersOfDifferentAllelesOverManyHaplotypes) {
    // Sizes shared between loci and missing alleles at every locus: each
    // cell is the count, over loci typed in both, of different sizes, times
    // the ten loci over the loci compared. Ten loci: the comparison runs
    // over more than eight at a time.
    const std::vector<std::string> rows = {"10 20 30 40 50 60 70 80 90 11", "20 10 ? 40 51 60 70 81 90 12",
                                           "10 ? 30 41 50 ? 70 80 91 11",   "? 20 31 40 50 60 ? 80 90 ?",
                                           "31 31 10 42 52 61 71 82 92 13", "20 20 30 40 50 60 70 80 90 11"};
    std::vector<Haplotype> haplotypes;
    for (const std::string& r : rows)
        haplotypes.push_back({r, 1});
    Microsat m(haplotypes, "MICROSAT");
    m.s().AllowedLevelOfMissingData = 1.0;
    m.p().evaluate_polymorphism(m.s());
    m.p().distance_mode = 0;
    ASSERT_EQ(m.p().compute_distance_matrix(nullptr, &m.s(), 0), 1);
    for (std::size_t i = 0; i < rows.size(); ++i)
        for (std::size_t k = 0; k < i; ++k) {
            const std::vector<std::string> a = words(rows[i]), b = words(rows[k]);
            int different = 0, compared = 0;
            for (std::size_t l = 0; l < a.size(); ++l) {
                different += a[l] != "?" && b[l] != "?" && a[l] != b[l];
                compared += a[l] != "?" && b[l] != "?";
            }
            EXPECT_DOUBLE_EQ(m.cell(static_cast<int>(i), static_cast<int>(k)), different * 10.0 / compared)
                << i << " " << k;
        }
}

TEST(MicrosatDistances, NumbersOfDifferentAllelesGoIntoAGivenTriangleOfWholeNumbers) {
    // Twelve loci: counts up to 12 in 8-bit cells; sums of squared sizes in
    // cells of doubles of the same triangle.
    const std::vector<std::string> rows = {"1 2 3 4 5 6 7 8 9 10 11 12", "1 2 3 4 5 6 7 8 9 10 11 13",
                                           "2 3 4 5 6 7 8 9 10 11 12 14", "1 2 3 4 5 6 7 8 9 10 11 12"};
    std::vector<Haplotype> haplotypes;
    for (const std::string& r : rows)
        haplotypes.push_back({r, 1});
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        Microsat m(haplotypes, "MICROSAT");
        m.s().AllowedLevelOfMissingData = 1.0;
        m.p().evaluate_polymorphism(m.s());
        m.p().distance_mode = mode;
        TriMat whole(0);
        m.p().whole_distances = &whole;
        ASSERT_EQ(m.p().compute_distance_matrix(nullptr, &m.s(), 0), 1);
        EXPECT_EQ(m.p().distance_matrix, nullptr);
        ASSERT_EQ(whole.dimension(), 4);
        if (mode == 1) {
            EXPECT_EQ(whole.whole_bytes(), nullptr);
            EXPECT_EQ(whole.value(1, 0), 1.0);
            EXPECT_EQ(whole.value(2, 0), 11 + 4.0);
            continue;
        }
        EXPECT_NE(whole.whole_bytes(), nullptr);
        int largest = 0;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(whole.value(static_cast<int>(i), static_cast<int>(i)), 0.0);
            for (std::size_t k = 0; k < i; ++k) {
                const std::vector<std::string> a = words(rows[i]), b = words(rows[k]);
                int different = 0;
                for (std::size_t l = 0; l < a.size(); ++l)
                    different += a[l] != b[l];
                largest = std::max(largest, different);
                EXPECT_EQ(whole.value(static_cast<int>(k), static_cast<int>(i)), different) << i << " " << k;
            }
        }
        EXPECT_EQ(m.p().largest_distance, largest);
    }
}

TEST(MicrosatDistances, MoreDifferentAllelesThanAByteHolds) {
    // 300 loci, 289 of them different: a count above 255 stays exact.
    std::string a, b;
    for (int l = 0; l < 300; ++l) {
        a += std::to_string(100 + l) + " ";
        b += std::to_string(l < 290 && l != 7 ? 500 + l : 100 + l) + " ";
    }
    Microsat m({{a, 1}, {b, 1}}, "MICROSAT");
    m.s().AllowedLevelOfMissingData = 1.0;
    m.p().evaluate_polymorphism(m.s());
    m.p().distance_mode = 0;
    ASSERT_EQ(m.p().compute_distance_matrix(nullptr, &m.s(), 0), 1);
    EXPECT_EQ(m.cell(1, 0), 289);
    // In 16-bit cells of a given triangle too.
    TriMat whole(0);
    m.p().whole_distances = &whole;
    ASSERT_EQ(m.p().compute_distance_matrix(nullptr, &m.s(), 0), 1);
    EXPECT_NE(whole.whole_shorts(), nullptr);
    EXPECT_EQ(whole.value(0, 1), 289);
    // A third haplotype, b with its eighth allele missing: 289 differences
    // over 299 loci compared stand for 289 x 300 / 299, a 16-bit code of the
    // pair (289, 299) into the triangle's table of values.
    std::string c = b;
    c.replace(c.find(" 107 ") + 1, 3, "?");
    Microsat scaled({{a, 1}, {b, 1}, {c, 1}}, "MICROSAT");
    scaled.s().AllowedLevelOfMissingData = 1.0;
    scaled.p().evaluate_polymorphism(scaled.s());
    scaled.p().distance_mode = 0;
    TriMat none(0);
    scaled.p().whole_distances = &none;
    ASSERT_EQ(scaled.p().compute_distance_matrix(nullptr, &scaled.s(), 0), 1);
    EXPECT_EQ(scaled.p().distance_matrix, nullptr);
    ASSERT_EQ(none.dimension(), 3);
    EXPECT_EQ(none.whole_shorts(), nullptr);
    EXPECT_NE(none.coded_shorts(), nullptr);
    EXPECT_EQ(none.value(1, 0), 289);
    EXPECT_DOUBLE_EQ(none.value(2, 0), 289.0 * 300 / 299);
    EXPECT_EQ(none.value(2, 1), 0);
}

TEST(AlleleDistances, DiversityFromEveryPairOfCopies) {
    const std::vector<Haplotype> h = {{"10 20 31", 4}, {"11 20 30", 3}, {"10 22 30", 2}, {"14 20 ?", 1}};
    // The last copy lacks its third allele: its differences from the others
    // over two loci stand for three.
    auto differing = [](const std::string& a, const std::string& b) {
        const std::vector<std::string> x = words(a), y = words(b);
        double d = 0, compared = 0;
        for (std::size_t l = 0; l < x.size(); ++l) {
            d += x[l] != y[l] && x[l] != "?" && y[l] != "?";
            compared += x[l] != "?" && y[l] != "?";
        }
        return d * 3 / compared;
    };
    const double pi = fixture::mean_over_copy_pairs(h, differing);
    const double n = 10, L = 3;
    const double V = (3 * (n * n + n) * pi + 2 * (n * n + n + 3) * pi * pi) / (11 * n * n - 7 * n + 6);
    {
        Microsat m(h, "MICROSAT");
        m.s().AllowedLevelOfMissingData = 0.1;
        m.p().evaluate_polymorphism(m.s());
        m.p().distance_mode = 0;
        ASSERT_EQ(m.p().compute_distance_matrix(nullptr, &m.s(), 0), 1);
        ASSERT_EQ(m.p().compute_molecular_diversity(m.s()), 1);
        EXPECT_NEAR(m.p().mean_pairwise_diff, pi, 1e-12);
        EXPECT_NEAR(m.p().mean_pairwise_diff_sd, std::sqrt(V), 1e-12);
        EXPECT_NEAR(m.p().average_gene_diversity, pi / L, 1e-12);
    }
    {
        Standard t(h, "STANDARD");
        t.s().AllowedLevelOfMissingData = 0.1;
        t.p().evaluate_polymorphism(t.s());
        ASSERT_EQ(t.p().compute_distance_matrix(nullptr, &t.s(), 0), 1);
        ASSERT_EQ(t.p().compute_molecular_diversity(t.s()), 1);
        EXPECT_NEAR(t.p().mean_differences, pi, 1e-12);
        EXPECT_NEAR(t.p().average_gene_diversity, pi / L, 1e-12);
        EXPECT_EQ(t.p().mean_pairwise_diff, 0);
        for (int i = 0; i < 4; ++i)
            for (int k = 0; k < i; ++k)
                EXPECT_DOUBLE_EQ(t.cell(i, k), differing(h[static_cast<std::size_t>(i)].text,
                                                         h[static_cast<std::size_t>(k)].text));
    }
}

namespace {
// A driven sample of allele-coded data with its document and settings.
template <class Sample> struct Driven : AlleleSample<Sample> {
    Driven(const std::vector<Haplotype>& h, const char* type) : AlleleSample<Sample>(h, type) {
        this->s().ResultFile = &out;
        this->s().ComputeTheta = 15;
    }
    std::string run(int tasks) {
        this->s().TaskNumber = tasks;
        this->p().test_methods(this->s());
        return out.str();
    }
    std::stringstream out;
};

double number_after(const std::string& text, const std::string& label) {
    const std::size_t at = text.find(label);
    if (at == std::string::npos) return NAN;
    return std::stod(text.substr(at + label.size()));
}

// The batch file of the molecular diversity rows, open for one test.
struct MolDivRow {
    MolDivRow() {
        _MOLECULAR_DIVERSITY_ = 1;
        ofs_mol_div = new output_file("mold_div.sum", output_mode::replace);
    }
    ~MolDivRow() {
        delete ofs_mol_div;
        ofs_mol_div = nullptr;
        _MOLECULAR_DIVERSITY_ = 0;
    }
    std::string text() {
        ofs_mol_div->flush();
        return read_file("mold_div.sum");
    }
};
} // namespace

TEST(MicrosatDriver, MolecularDiversityMismatchAndTheTestsThatDoNotApply) {
    const std::vector<Haplotype> h = {{"10 20", 3}, {"12 20", 2}, {"12 23", 1}};
    MolDivRow row;
    Driven<PopulMicrosat> d(h, "MICROSAT");
    d.s().MismatchDemogExp = 1;
    d.s().MismatchSpatialExp = 1;
    const std::string text = d.run(TASK_MOLECULAR_DIVERSITY | TASK_MISMATCH | TASK_TAJIMA | TASK_FU_FS);
    const double pi = fixture::mean_over_copy_pairs(h, [](const std::string& a, const std::string& b) {
        return static_cast<double>((a.substr(0, 2) != b.substr(0, 2)) + (a.substr(3) != b.substr(3)));
    });
    EXPECT_NE(text.find("\nDistance method                     : No. of different alleles"),
              std::string::npos);
    EXPECT_NEAR(number_after(text, "\nMean number of pairwise differences : "), pi, 5e-7);
    EXPECT_NEAR(number_after(text, "\nAverage gene diversity over loci    : "), pi / 2, 5e-7);
    // The row lines up with the file's head: prefix, three weights, the
    // level, four site counts, polymorphic loci, nucleotide sites, usable
    // loci, method, gamma, pi and the gene diversity.
    const std::string prefix = "\"" + std::string(settings::input_file.c_str()) + "\"\t\"s0\"\t";
    char values[80];
    std::snprintf(values, sizeof values, "%.6f\t%.6f\n", pi, pi / 2);
    EXPECT_EQ(row.text(),
              prefix + "none\tnone\tnone\t1\tnone\tnone\tnone\tnone\t2\tnone\t2\tnone\tnone\t" + values);
    // The mismatch of the 15 pairs of copies (distance mode 0): 4 at 0, 8 at
    // 1 and 3 at 2 differences; no expansion fit whatever the settings say.
    EXPECT_NE(text.find("  #Diff.   Count  Exp. Count\n  ------   -----  ----------\n       0       4"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\n       1       8"), std::string::npos);
    EXPECT_NE(text.find("\n       2       3"), std::string::npos);
    EXPECT_EQ(text.find("expansion model:"), std::string::npos);
    EXPECT_NE(text.find("\n\n Tajima's test is not possible for Microsatellite data\n\n\n"),
              std::string::npos);
    EXPECT_NE(
        text.find(
            "\n==========================================\n== Fu's Fs test of selective neutrality : (s0)"),
        std::string::npos);
    EXPECT_NE(text.find("\n\n Fu's Fs test is not possible for Microsatellite data\n\n\n"),
              std::string::npos);
    // Tajima's comes first.
    EXPECT_LT(text.find("Tajima's test is not"), text.find("Fu's Fs test is not"));
}

TEST(MicrosatDriver, SampleWithoutMismatchClassesGetsOneRow) {
    Driven<PopulMicrosat> d({{"10 20", 5}}, "MICROSAT");
    const std::string text = d.run(TASK_MISMATCH);
    EXPECT_NE(text.find("  ------   -----  ----------\n       0      10       0\n"), std::string::npos)
        << text;
    EXPECT_NE(
        text.find("Imposible to estimate the parameters of the sudden expansion model of Kelvarn 1995\n"),
        std::string::npos);
}

TEST(MicrosatDriver, MismatchMomentsGiveTheSuddenExpansion) {
    // Four copies of one haplotype and two of another that differs at all
    // three loci: 7 pairs at 0 and 8 at 3, mean 1.6 and variance (72 - 15 x
    // 1.6^2) / 14 = 2.4 above it, so theta0 = sqrt(2.4 - 1.6) and tau = 1.6 -
    // theta0; Harpending's raggedness, the sum of the squared steps between
    // the shares 7/15, 0, 0, 8/15, 0, is (49 + 64 + 64) / 225. Each class
    // expects 15 times a Poisson number of differences since the expansion
    // added to a geometric number before it.
    Driven<PopulMicrosat> d({{"10 20 30", 4}, {"12 22 32", 2}}, "MICROSAT");
    const std::string text = d.run(TASK_MISMATCH);
    const double theta0 = std::sqrt(2.4 - 1.6), tau = 1.6 - theta0;
    char line[400];
    std::snprintf(
        line, sizeof line,
        "\nMismatch observed mean              : %12.3f\nMismatch observed variance          : %12.3f"
        "\n\nParameters estimated under the sudden expansion model of Kelvarn 1995\n"
        "\nTheta_0                             : %12.3f\nTau                                 : %12.3f"
        "\nHarpending's Raggedness index       : %12.3f",
        1.6, 2.4, theta0, tau, 177.0 / 225.0);
    EXPECT_NE(text.find(line), std::string::npos) << text;
    const int observed[] = {7, 0, 0, 8, 0, 0, 0};
    for (int i = 0; i < 7; ++i) {
        double expected = 0, poisson = std::exp(-tau);
        for (int j = 0; j <= i; ++j) {
            if (j > 0) poisson *= tau / j;
            expected += 15 * poisson * std::pow(theta0, i - j) / std::pow(theta0 + 1, i - j + 1);
        }
        std::snprintf(line, sizeof line, "\n%8d%8d%12.3f\n", i, observed[i], expected);
        EXPECT_NE(text.find(line), std::string::npos) << line;
    }
}

TEST(StandardDriver, AverageGeneDiversityIsTheMeanOverLoci) {
    const std::vector<Haplotype> h = {{"A B C", 4}, {"A D C", 3}, {"E B F", 2}, {"A B F", 1}};
    Driven<PopulStandard> d(h, "STANDARD");
    const std::string text = d.run(TASK_MOLECULAR_DIVERSITY | TASK_TAJIMA | TASK_FU_FS);
    // Nei's n/(n-1)(1 - sum p^2) per locus, counted from the copies.
    const double n = 10;
    double mean = 0;
    for (std::size_t l = 0; l < 3; ++l) {
        std::map<std::string, double> count;
        for (const Haplotype& x : h)
            count[words(x.text)[l]] += x.count;
        double sum_p2 = 0;
        for (const auto& [allele, c] : count)
            sum_p2 += (c / n) * (c / n);
        mean += n / (n - 1) * (1 - sum_p2) / 3;
    }
    EXPECT_NEAR(number_after(text, "\nAverage gene diversity over loci              : "), mean, 5e-7);
    EXPECT_NE(text.find("\nUnable to compute theta(S) for standard data type \n"), std::string::npos);
    EXPECT_NE(text.find("\nUnable to compute theta(Pi) for standard data type \n"), std::string::npos);
    EXPECT_NE(text.find("\n\nTajima's test is not possible for standard data type\n\n\n"), std::string::npos);
    EXPECT_NE(text.find("\n Fu's Fs test is not possible for standard data type\n\n\n"), std::string::npos);
}

TEST(StandardDriver, FrequencyDataComputeNoDistances) {
    MolDivRow row;
    Driven<PopulStandard> d({{"", 3}, {"", 1}}, "FREQUENCY");
    const std::string text = d.run(TASK_MOLECULAR_DIVERSITY | TASK_MISMATCH);
    EXPECT_EQ(d.p().distance_matrix, nullptr);
    EXPECT_NE(text.find("Mismatch distribution cannot be computed \nin case of FREQUENCY data type.\n"),
              std::string::npos);
    EXPECT_EQ(text.find("Average gene diversity"), std::string::npos);
    const std::string r = row.text();
    ASSERT_GE(r.size(), 10u);
    EXPECT_EQ(r.substr(r.size() - 10), "none\tnone\n");
}

TEST(AlleleDistances, MissingAllelesAtThreeLociWorkedByHand) {
    // h0 = 10 20 30 (two copies), h1 = 12 20 ?, h2 = ? 21 31; every locus
    // usable. h1-h0: locus 1 differs, locus 3 not compared: 1 of 2 loci,
    // 1 x 3/2 = 1.5 (squared sizes 4 x 3/2 = 6). h2-h0: loci 2 and 3 differ:
    // 2 x 3/2 = 3 (squared 2 x 3/2 = 3). h2-h1: locus 2 alone, 1 x 3/1 = 3
    // (squared 3). Over the six pairs of the four copies: 2 x 1.5 + 2 x 3 +
    // 3 = 12, pi = 2, the gene diversity over loci 2/3. The mismatch counts
    // whole differences: 1, 2 and 1.
    const std::vector<Haplotype> h = {{"10 20 30", 2}, {"12 20 ?", 1}, {"? 21 31", 1}};
    struct Case {
        int mode;
        int whole_differences;
        double d10, d20, d21;
    };
    const Case cases[] = {{0, 0, 1.5, 3, 3}, {1, 0, 6, 3, 3}, {0, 1, 1, 2, 1}, {1, 1, 4, 2, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + " " + std::to_string(c.whole_differences));
        Microsat m(h, "MICROSAT");
        m.s().AllowedLevelOfMissingData = 1.0;
        m.p().evaluate_polymorphism(m.s());
        m.p().distance_mode = c.mode;
        // The scaled distances go into a given triangle, as the structure
        // pass gives one, coded by their differences and loci compared; the
        // whole differences of the mismatch into the sample's own matrix.
        TriMat whole(0);
        m.p().whole_distances = c.whole_differences ? nullptr : &whole;
        ASSERT_EQ(m.p().compute_distance_matrix(nullptr, &m.s(), c.whole_differences), 1);
        EXPECT_EQ(m.p().distance_matrix == nullptr, !c.whole_differences);
        auto cell = [&](int i, int k) { return c.whole_differences ? m.cell(i, k) : whole.value(i, k); };
        EXPECT_EQ(cell(1, 0), c.d10);
        EXPECT_EQ(cell(2, 0), c.d20);
        EXPECT_EQ(cell(2, 1), c.d21);
        if (c.mode == 1) continue;
        Standard t(h, "STANDARD");
        t.s().AllowedLevelOfMissingData = 1.0;
        t.p().evaluate_polymorphism(t.s());
        ASSERT_EQ(t.p().compute_distance_matrix(nullptr, &t.s(), c.whole_differences), 1);
        EXPECT_EQ(t.cell(1, 0), c.d10);
        EXPECT_EQ(t.cell(2, 0), c.d20);
        EXPECT_EQ(t.cell(2, 1), c.d21);
    }
    for (const char* type : {"MICROSAT", "STANDARD"}) {
        SCOPED_TRACE(type);
        const bool microsat = std::string(type) == "MICROSAT";
        std::string text;
        if (microsat) {
            Driven<PopulMicrosat> d(h, type);
            d.s().AllowedLevelOfMissingData = 1.0;
            text = d.run(TASK_MOLECULAR_DIVERSITY | TASK_MISMATCH);
            EXPECT_NE(text.find("       0       1"), std::string::npos) << text;
            EXPECT_NE(text.find("\n       1       3"), std::string::npos) << text;
            EXPECT_NE(text.find("\n       2       2"), std::string::npos) << text;
        } else {
            Driven<PopulStandard> d(h, type);
            d.s().AllowedLevelOfMissingData = 1.0;
            text = d.run(TASK_MOLECULAR_DIVERSITY);
        }
        const std::string pad = microsat ? "" : "          ";
        EXPECT_NE(text.find("\nMean number of pairwise differences " + pad + ":     2.000000"),
                  std::string::npos)
            << text;
        EXPECT_NE(text.find("\nAverage gene diversity over loci    " + pad + ":     0.666667"),
                  std::string::npos)
            << text;
    }
}
