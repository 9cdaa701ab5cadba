// Samples of extreme but valid counts and distances run through the
// per-sample drivers: pairs of gene copies beyond the 32-bit range, samples
// beyond what the analyses count, fractional counts and distance corrections
// that diverge. Each case prints a number that means what its label says,
// or says why it cannot.
#include <gtest/gtest.h>

#include <cmath>
#include <iomanip>
#include <sstream>
#include <string>
#include <vector>

#include "datatypes/popsta.h"
#include "foundation/public.h"
#include "sample_fixture.h"
#include "settings/glbobj.h"

using fixture::Haplotype;

namespace {
const char* const standard_profile = "DataType=STANDARD\nGenotypicData=0\nLocusSeparator=WHITESPACE\n"
                                     "MissingData='?'\n";

// A one-sample project read as a run reads it and prepared, driven with the
// given tasks; the document is kept.
struct Driven {
    Driven(const std::string& project, int tasks) : r(project) {
        fixture::prepare_driver_run(r, tasks, out);
        xmlOutput = false;
    }
    settings& s() { return r.project.Settings; }
    std::string run() {
        r.sample(0)->test_methods(s());
        return out.str();
    }
    fixture::ReadProject r;
    std::stringstream out;
};

// A project of one sample whose data lines are given as they are.
std::string project_of(const std::string& profile, const std::string& lines, int size) {
    return "[Profile]\nTitle=\"test\"\nNbSamples=1\n" + profile +
           "[Data]\n[[Samples]]\nSampleName=\"s0\"\nSampleSize=" + std::to_string(size) + "\nSampleData={\n" +
           lines + "}\n";
}

// Whether the document holds an infinity, a NaN or the largest float
// written out, none of which is a figure.
bool holds_no_figure(const std::string& text) {
    return text.find("inf") != std::string::npos || text.find("nan") != std::string::npos ||
           text.find("340282346638528859811704183484516925440") != std::string::npos;
}
} // namespace

// Pooled data of two haplotypes of 50,000 gene copies, one locus apart: the
// mismatch section counts the pairs in 64 bits (it printed wrapped counts,
// a mean of 0.000 and a variance of 0.000). By hand: 2 C(50000, 2) pairs at
// 0 differences, 50000^2 at 1; mean 0.500005, variance 0.250002.
TEST(ExtremeCounts, MismatchOfALargePooledSample) {
    Driven d(fixture::project_text(standard_profile, {{{"A B", 50000}, {"A C", 50000}}}), TASK_MISMATCH);
    ASSERT_EQ(d.r.result, 1) << d.r.log.text();
    const std::string text = d.run();
    EXPECT_NE(text.find("       02499950000       0.000\n       12500000000       0.000\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("Mismatch observed mean              :        0.500\n"
                        "Mismatch observed variance          :        0.250\n"),
              std::string::npos)
        << text;
}

// A pool of samples (the group pass) beyond the gene copies the analyses
// count: no per-sample analysis, a line and message 179 say why, where the
// standard diversity section printed -2147483648 gene copies.
TEST(ExtremeCounts, APoolBeyondTheCountedGeneCopiesIsNotAnalysed) {
    Driven d(fixture::project_text(standard_profile, {{{"A B", 3}, {"A C", 2}}}),
             TASK_STANDARD_INDICES | TASK_MOLECULAR_DIVERSITY | TASK_MISMATCH);
    ASSERT_EQ(d.r.result, 1) << d.r.log.text();
    Population& pool = *d.r.sample(0);
    pool.pooled_group = true;
    pool.haplotypes.table[0]->count = 2000000000;
    pool.haplotypes.table[1]->count = 1000000000;
    pool.sample_size = 3e9;
    const std::string text = d.run();
    EXPECT_EQ(text.find("Standard diversity indices"), std::string::npos) << text;
    EXPECT_EQ(text.find("-2147483648"), std::string::npos) << text;
    EXPECT_NE(
        text.find("The analyses of a sample count at most 2147483647 gene copies: this one holds more.\n"),
        std::string::npos)
        << text;
    const std::string log = d.r.log.text();
    EXPECT_NE(log.find("\tSample \"s0\" holds 3000000000 gene copies, more than the 2147483647 its analyses "
                       "can count: no analysis of the sample\n"),
              std::string::npos)
        << log;
    EXPECT_TRUE(fixture::reported(log, "ERROR", "SampleDriver::sample_header()",
                                  "too many alleles, or too large sample "))
        << log;
}

// Counts 1, 1, 1 and 0.5: three gene copies of three haplotypes, every copy
// different, so Theta(Hom) and Theta(k) get the notice. The line of count
// 0.5 made an entry of no gene copy: four haplotypes among three copies
// printed Theta(Hom) 3.4e38 and Theta(k) inf.
TEST(ExtremeCounts, FractionalCountsGiveNoImpossibleTheta) {
    Driven d(project_of(standard_profile, "h1 1 A B\nh2 1 A C\nh3 1 B C\nh4 0.5 C C\n", 4),
             TASK_STANDARD_INDICES | TASK_MOLECULAR_DIVERSITY);
    ASSERT_EQ(d.r.result, 1) << d.r.log.text();
    const std::string text = d.run();
    EXPECT_NE(text.find("No. of gene copies       : 3\nNo. haplotypes           : 3\n"), std::string::npos)
        << text;
    EXPECT_NE(text.find("\nUnable to compute theta(Hom) and theta(k) when all gene copies are different\n"),
              std::string::npos)
        << text;
    EXPECT_FALSE(holds_no_figure(text)) << text;
}

// Corrections with a gamma shape near 0 (1e-300) make every distance
// infinite: each method refuses it with its own message and message 136 as
// Tamura and Nei's correction does, the matrix is refused, and neither the
// molecular diversity section nor the mismatch section prints inf (the
// mismatch section's 2D + 1 classes overflowed).
TEST(ExtremeCounts, DivergentCorrectionsAreRefusedInEverySection) {
    const std::vector<Haplotype> h = {{"ACGTACGTAC", 1}, {"ACGTACGTAA", 1}, {"ACGTTCGTAA", 1}};
    struct Case {
        int method;
        const char* severity;
        const char* place;
        const char* message;
    } cases[] = {
        {1, "WARNING", "PopulDNA::jk_dist()", "sequences too divergent for Jukes and Cantor correction"},
        {2, "WARNING", "PopulDNA::kim2p_dist()", "sequences too divergent for Kimura-2P correction"},
        {6, "WARNING", "PopulDNA::tamnei_dist(s1,s2)",
         "nucleotide composition too unbalanced for Tamura-Nei correction"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        Driven d(fixture::project_text(fixture::dna_profile(), {h}),
                 TASK_MOLECULAR_DIVERSITY | TASK_MISMATCH);
        ASSERT_EQ(d.r.result, 1) << d.r.log.text();
        d.s().DistanceMethod = d.s().MismatchDistanceMethod = c.method;
        d.s().GammaAValue = d.s().MismatchGammaAValue = 1e-300;
        const std::string text = d.run();
        EXPECT_FALSE(holds_no_figure(text)) << text;
        EXPECT_EQ(text.find("Mean number of pairwise differences"), std::string::npos) << text;
        EXPECT_NE(text.find("\nUnable to compute Theta(Pi) when the distance matrix cannot be computed\n"),
                  std::string::npos)
            << text;
        EXPECT_NE(text.find("\nMismatch distribution cannot be computed \nfrom the distances between the "
                            "haplotypes of this sample.\n"),
                  std::string::npos)
            << text;
        const std::string log = d.r.log.text();
        EXPECT_TRUE(fixture::reported(log, c.severity, c.place, c.message)) << log;
        EXPECT_TRUE(fixture::reported(log, "WARNING", c.place, "distance matrix could not be computed"))
            << log;
        EXPECT_TRUE(fixture::reported(log, "ERROR", "PopulDNA::compute_distance_matrix(ofstream)",
                                      "distance matrix could not be computed"))
            << log;
    }
}

// A finite distance beyond the mismatch classes: Jukes and Cantor with gamma
// shape 0.05 between two sequences of 4 sites, 2 apart (p = 1/2, B = 1/3),
// is 0.75 x 0.05 x (3^20 - 1) = 130,754,415 differences per site, 4 times
// that over the sequence. The distribution is refused (message 166), the
// molecular diversity is finite.
TEST(ExtremeCounts, MismatchClassesAreBounded) {
    Driven d(fixture::project_text(fixture::dna_profile(), {{{"ACGT", 1}, {"AGCT", 1}}}),
             TASK_MOLECULAR_DIVERSITY | TASK_MISMATCH);
    ASSERT_EQ(d.r.result, 1) << d.r.log.text();
    d.s().DistanceMethod = d.s().MismatchDistanceMethod = 1;
    d.s().GammaAValue = d.s().MismatchGammaAValue = 0.05;
    const std::string text = d.run();
    const double sequence = 4 * 0.75 * 0.05 * (std::pow(3.0, 20) - 1);
    EXPECT_NEAR(sequence, 523017660, 1e-6);
    const std::string mean_label = "\nMean number of pairwise differences          : ";
    const std::size_t mean_at = text.find(mean_label);
    ASSERT_NE(mean_at, std::string::npos) << text;
    EXPECT_NEAR(std::stod(text.substr(mean_at + mean_label.size())), sequence, 1e-6 * sequence);
    EXPECT_FALSE(holds_no_figure(text)) << text;
    EXPECT_NE(text.find("\nMismatch distribution cannot be computed \n"), std::string::npos) << text;
    const std::string log = d.r.log.text();
    const std::string largest = "\tThe largest distance between the haplotypes of sample \"s0\" is ";
    const std::size_t at = log.find(largest);
    ASSERT_NE(at, std::string::npos) << log;
    // The largest distance is truncated: one below, with rounding.
    EXPECT_NEAR(std::stod(log.substr(at + largest.size())), sequence, 1.5) << log;
    EXPECT_NE(log.find(": the mismatch distribution takes distances up to 2097152\n", at), std::string::npos)
        << log;
    EXPECT_TRUE(
        fixture::reported(log, "ERROR", "PopGenetics::compute_mm_distr()", "mismatch vector not available"))
        << log;
}

// Projects refused at reading, each naming its sample and line: counts
// beyond the gene copies a sample may hold (2147483647 and 1 printed
// -2147483648 gene copies) and a microsatellite size beyond an int (1 and
// 308 zeros, whose squares overflowed to an AMOVA of NaN).
TEST(ExtremeCounts, ProjectsBeyondTheBoundsAreRefusedAtReading) {
    const std::string huge = "1" + std::string(308, '0');
    struct Case {
        std::string project;
        const char* line;
        const char* message;
    } cases[] = {
        {project_of("DataType=FREQUENCY\nGenotypicData=0\nLocusSeparator=WHITESPACE\nMissingData='?'\n",
                    "h1 2147483647\nh2 1\n", 10),
         "\tThe counts of sample \"s0\" pass 2147483647 gene copies on line14, the most a sample can hold. "
         "Aborting reading procedure\n",
         "too many alleles, or too large sample "},
        {project_of("DataType=MICROSAT\nGenotypicData=0\nLocusSeparator=WHITESPACE\nMissingData='?'\n",
                    "h1 1 120 " + huge + "\nh2 1 122 130\n", 2),
         "\tUnable to read haplotype definition on line13, aborting reading procedure\n",
         "microsatellite allele not coded as an integer value"},
    };
    for (const Case& c : cases) {
        fixture::ReadProject r(c.project);
        EXPECT_EQ(r.result, 0);
        const std::string log = r.log.text();
        EXPECT_NE(log.find(c.line), std::string::npos) << log;
        EXPECT_NE(log.find(c.message), std::string::npos) << log;
    }
}
