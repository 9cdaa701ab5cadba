#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "comparisons/diffpop.h"
#include "datamodel/alldb.h"
#include "datamodel/pheno.h"
#include "datamodel/popbase.h"
#include "foundation/public.h"
#include "project/project.h"
#include "settings/settings.h"
#include "support/project_fixture.h"

using namespace project_fixture;

namespace {
// The frequency of what a sample of n individuals lacks, as published:
// 1 - 0.95^(1/(2n)).
double epsilon(int n) {
    return 1.0 - std::pow(0.95, 1.0 / (2.0 * n));
}

// The log-likelihood rows of sample k's block (from 1): one row per
// individual, one number per sample.
std::vector<std::vector<double>> rows_of(const std::string& document, int k) {
    const std::string block = between(document, "Sample" + std::to_string(k) + "\n----------\n", "\n\n");
    std::vector<std::vector<double>> rows;
    std::istringstream lines(block);
    std::string line;
    std::getline(lines, line); // the column numbers
    while (std::getline(lines, line)) {
        const std::size_t tab = line.find('\t');
        if (tab != std::string::npos) rows.push_back(numbers_in(line.substr(tab + 1)));
    }
    return rows;
}

std::string genotypes_project(const std::vector<std::pair<std::string, std::string>>& samples, int phase) {
    std::string text = standard_project(samples, true);
    if (phase) text.replace(text.find("GameticPhase=0"), 14, "GameticPhase=1");
    return text;
}

// The document of the assignment test of the samples.
std::string assignment_of(const std::vector<std::pair<std::string, std::string>>& samples, int phase) {
    ReadProject r(genotypes_project(samples, phase));
    EXPECT_EQ(r.result, 1);
    IndLikelihood test(1e-10, &r.project.Settings, r.project.samples);
    EXPECT_EQ(test.run(), 1);
    return r.document.str();
}

// Every allele of the data base without a per-population vector.
bool vectors_freed(Project& p) {
    TAlleleDB* db = p.samples->samples.table[0]->allele_db;
    for (int l = 0; l < db->loci.count; ++l)
        for (int a = 0; a < db->loci.table[l]->alleles.count; ++a)
            if (db->loci.table[l]->alleles.table[a]->pop_freqs) return false;
    return true;
}

// Two samples at two loci (A/B and X/Y/Z), genotypes one per line pair:
// gamete 1 then gamete 2.
const std::vector<std::pair<std::string, std::string>> two_samples = {
    {"north", "i1 1 A X\n A Y\ni2 1 A X\n B X\ni3 1 B Y\n B Y\n"},
    {"south", "j1 1 A X\n A X\nj2 1 A X\n A Z\n"},
};

// Two samples at two loci (A/B and X/Y/Z) with missing data: i2 lacks one
// allele at the first locus, i3 both at the second.
const std::vector<std::pair<std::string, std::string>> with_missing = {
    {"north", "i1 1 A X\n A Y\ni2 1 A X\n ? X\ni3 1 B ?\n B ?\n"},
    {"south", "j1 1 A X\n B X\nj2 1 B Y\n B Z\n"},
};

// Log-likelihoods worked by hand: the three individuals of north and the two
// of south, each in north and in south.
struct ByHand {
    double north[3][2];
    double south[2][2];
};

// The values of with_missing. Frequencies from the typed gene copies: north
// A 3/5, B 2/5 (the copy i2 lacks is not counted); X 3/4, Y 1/4 (i3 has no
// copy there). south A 1/4, B 3/4; X 2/4, Y 1/4, Z 1/4. A locus where an
// individual lacks an allele is left out of its values.

ByHand with_missing_by_hand() {
    const double eN = epsilon(3);
    ByHand v = {};
    const double l = 0.0; // a locus left out adds nothing
    v.north[0][0] = std::log(0.6 * 0.6) + std::log(2 * 0.75 * 0.25);
    v.north[0][1] = std::log(0.25 * 0.25) + std::log(2 * 0.5 * 0.25);
    v.north[1][0] = l + std::log(0.75 * 0.75);
    v.north[1][1] = l + std::log(0.5 * 0.5);
    v.north[2][0] = std::log(0.4 * 0.4) + l;
    v.north[2][1] = std::log(0.75 * 0.75) + l;
    v.south[0][0] = std::log(2 * 0.6 * 0.4) + std::log(0.75 * 0.75);
    v.south[0][1] = std::log(2 * 0.25 * 0.75) + std::log(0.5 * 0.5);
    v.south[1][0] = std::log(0.4 * 0.4) + std::log(2 * 0.25 * eN);
    v.south[1][1] = std::log(0.75 * 0.75) + std::log(2 * 0.25 * 0.25);
    return v;
}

void expect_values(const std::string& document, const ByHand& v) {
    const auto got_north = rows_of(document, 1), got_south = rows_of(document, 2);
    ASSERT_EQ(got_north.size(), 3u);
    ASSERT_EQ(got_south.size(), 2u);
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(got_north[i].size(), 2u);
        for (int j = 0; j < 2; ++j)
            EXPECT_NEAR(got_north[i][j], v.north[i][j], 0.0005) << "north row " << i << " in sample " << j;
    }
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(got_south[i].size(), 2u);
        for (int j = 0; j < 2; ++j)
            EXPECT_NEAR(got_south[i][j], v.south[i][j], 0.0005) << "south row " << i << " in sample " << j;
    }
}
} // namespace

// Allele frequencies of each sample under Hardy-Weinberg and linkage
// equilibrium: f^2 at a homozygous locus, 2 f1 f2 at a heterozygous one, and
// the frequency of what a sample lacks for an absent allele.
TEST(GenotypeAssignment, UnknownPhaseByHand) {
    ReadProject r(genotypes_project(two_samples, 0));
    ASSERT_EQ(r.result, 1);
    IndLikelihood test(1e-10, &r.project.Settings, r.project.samples);
    ASSERT_EQ(test.run(), 1);
    const std::string document = r.document.str();
    // north: A 3/6, B 3/6; X 3/6, Y 3/6.  south: A 4/4; X 3/4, Z 1/4.
    const double eN = epsilon(3), eS = epsilon(2);
    const ByHand v = {
        {
            {std::log(0.5 * 0.5) + std::log(2 * 0.5 * 0.5), std::log(1.0) + std::log(2 * 0.75 * eS)},
            {std::log(2 * 0.5 * 0.5) + std::log(0.5 * 0.5), std::log(2 * 1.0 * eS) + std::log(0.75 * 0.75)},
            {std::log(0.5 * 0.5) + std::log(0.5 * 0.5), std::log(eS * eS) + std::log(eS * eS)},
        },
        {
            {std::log(0.5 * 0.5) + std::log(0.5 * 0.5), std::log(1.0) + std::log(0.75 * 0.75)},
            {std::log(0.5 * 0.5) + std::log(2 * 0.5 * eN), std::log(1.0) + std::log(2 * 0.75 * 0.25)},
        },
    };
    expect_values(document, v);
    // Nothing of the section outlives it.
    EXPECT_TRUE(vectors_freed(r.project));
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(r.project.samples->samples.table[i]->candidates.own_haplotypes, nullptr);
}

// Haplotype frequencies of each sample from its individuals' gametes.
TEST(GenotypeAssignment, KnownPhaseByHand) {
    ReadProject r(genotypes_project(two_samples, 1));
    ASSERT_EQ(r.result, 1);
    ASSERT_EQ(r.project.samples->profile.GameticPhase, 1);
    IndLikelihood test(1e-10, &r.project.Settings, r.project.samples);
    ASSERT_EQ(test.run(), 1);
    const std::string document = r.document.str();
    // north: AX 2/6, AY 1/6, BX 1/6, BY 2/6.  south: AX 3/4, AZ 1/4.
    const double eN = epsilon(3), eS = epsilon(2);
    const ByHand v = {
        {
            {std::log(2 * (2 / 6.0) * (1 / 6.0)), std::log(2 * 0.75 * eS)},
            {std::log(2 * (2 / 6.0) * (1 / 6.0)), std::log(2 * 0.75 * eS)},
            {std::log((2 / 6.0) * (2 / 6.0)), std::log(eS * eS)},
        },
        {
            {std::log((2 / 6.0) * (2 / 6.0)), std::log(0.75 * 0.75)},
            {std::log(2 * (2 / 6.0) * eN), std::log(2 * 0.75 * 0.25)},
        },
    };
    expect_values(document, v);
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(r.project.samples->samples.table[i]->candidates.own_haplotypes, nullptr);
}

// An allele absent from a sample of n entries counts 1 - 0.95^(1/(2n)).
TEST(GenotypeAssignment, AbsentAlleleFrequencyFollowsSampleSize) {
    struct Case {
        int entries;
        double published;
    };
    const Case cases[] = {{1, 0.0253206}, {10, 0.0025614}, {100, 0.0002564}};
    std::vector<std::pair<std::string, std::string>> samples = {{"probe", "p1 1 B\n B\n"}};
    for (const Case& c : cases) {
        EXPECT_NEAR(epsilon(c.entries), c.published, 5e-8);
        // Distinct genotypes of alleles other than B, so that no two entries merge.
        std::string entries;
        int made = 0;
        for (int a = 0; made < c.entries; ++a)
            for (int x = 0; x <= a && made < c.entries; ++x, ++made)
                entries += "e" + std::to_string(made) + " 1 c" + std::to_string(a) + "\n c" +
                           std::to_string(x) + "\n";
        samples.push_back({"n" + std::to_string(c.entries), entries});
    }
    const std::string document = assignment_of(samples, 0);
    const auto probe = rows_of(document, 1);
    ASSERT_EQ(probe.size(), 1u);
    ASSERT_EQ(probe[0].size(), 4u);
    EXPECT_EQ(probe[0][0], 0.0); // homozygous for an allele of frequency 1
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(probe[0][k + 1], 2 * std::log(epsilon(cases[k].entries)), 0.0005);
    EXPECT_EQ(rows_of(document, 4).size(), 100u);
}

// The frequency of what a sample lacks counts its individuals: a data line
// of count k is k individuals, whatever the phase.
TEST(GenotypeAssignment, AbsentAlleleFrequencyCountsIndividualsNotDataLines) {
    const std::vector<std::pair<std::string, std::string>> samples = {
        {"probe", "p1 1 B\n B\n"},
        {"doubled", "d1 2 A\n A\nd2 2 A\n C\nd3 2 C\n C\n"},
        {"mixed", "m1 1 A\n C\nm2 3 C\n C\n"},
    };
    for (int phase : {0, 1}) {
        SCOPED_TRACE(phase);
        CaseDirectory directory(phase);
        const std::string document = assignment_of(samples, phase);
        const auto probe = rows_of(document, 1);
        ASSERT_EQ(probe.size(), 1u);
        ASSERT_EQ(probe[0].size(), 3u);
        EXPECT_NEAR(probe[0][1], 2 * std::log(epsilon(6)), 0.0005);
        EXPECT_NEAR(probe[0][2], 2 * std::log(epsilon(4)), 0.0005);
        // The lines of count 2 score as their individuals' frequencies say.
        const auto doubled = rows_of(document, 2);
        ASSERT_EQ(doubled.size(), 3u);
        EXPECT_NEAR(doubled[1][1], std::log(2 * 0.5 * 0.5), 0.0005);
        EXPECT_NEAR(doubled[0][0], std::log(epsilon(1) * epsilon(1)), 0.0005);
    }
}

// The logarithm of a product over hundreds of loci would be minus infinity:
// 400 loci of absent alleles give 800 ln(0.0253206).
TEST(GenotypeAssignment, ManyLociStayFinite) {
    std::string b, a;
    for (int l = 0; l < 400; ++l) {
        b += " B";
        a += " A";
    }
    ReadProject r(
        genotypes_project({{"one", "i1 1" + b + "\n" + b + "\n"}, {"two", "j1 1" + a + "\n" + a + "\n"}}, 0));
    ASSERT_EQ(r.result, 1);
    IndLikelihood test(1e-10, &r.project.Settings, r.project.samples);
    ASSERT_EQ(test.run(), 1);
    const auto rows = rows_of(r.document.str(), 1);
    ASSERT_EQ(rows.size(), 1u);
    ASSERT_EQ(rows[0].size(), 2u);
    EXPECT_EQ(rows[0][0], 0.0);
    EXPECT_TRUE(std::isfinite(rows[0][1]));
    EXPECT_NEAR(rows[0][1], 800 * std::log(epsilon(1)), 0.0005);
}

// A whole run: the caller scores genotypes of known phase as unphased and
// gives both phase flags back; the section's layout.
TEST(GenotypeAssignment, RunScoresKnownPhaseAsUnphased) {
    ProjectRun r(genotypes_project(two_samples, 1), TASK_GENOTYPE_ASSIGNMENT);
    const std::string document = r.run();
    EXPECT_EQ(r.project.Settings.ProjectGameticPhase, 1);
    // The unphased value of i1 in north, not the phased ln(2 * 2/6 * 1/6).
    EXPECT_NEAR(rows_of(document, 1).at(0).at(0), std::log(0.25) + std::log(0.5), 0.0005);
    const std::string rule(59, '=');
    std::string section = between(document, "\n" + rule + "\n== LIKELIHOOD", "Sample2\n");
    const std::size_t cite = section.find("<i>");
    const std::size_t cite_end = section.find("\nList of labels");
    ASSERT_NE(cite, std::string::npos);
    ASSERT_NE(cite_end, std::string::npos);
    section.replace(cite, cite_end - cite, "REFS");
    EXPECT_EQ(section,
              " OF INDIVIDUAL GENOTYPES IN ALL POPULATIONS ==\n" + rule +
                  "\n\n"
                  "           REFS\n"
                  "List of labels for population samples used below:\n" +
                  std::string(49, '=') +
                  "\n"
                  "Sample label  \tSample name\n"
                  "------------  \t----------\n"
                  "       1:\tnorth\n"
                  "       2:\tsouth\n"
                  "\n"
                  "Each value is the log-likelihood (natural logarithm) of the individual's genotype in "
                  "the sample of\n"
                  "its column, from that sample's allele frequencies under Hardy-Weinberg and linkage "
                  "equilibrium.\n"
                  "A locus where the individual lacks one or both alleles is left out of its values; "
                  "each sample's allele\n"
                  "frequencies are counted over its typed gene copies.\n"
                  "\n"
                  "Sample1\n"
                  "----------\n"
                  "                   1         2\n"
                  "        i1\t    -2.079    -3.957\n"
                  "        i2\t    -2.079    -4.245\n"
                  "        i3\t    -2.773   -17.452\n"
                  "\n");
}

// In an XML document both sections keep the document well formed, their
// label lists and matrices in elements of their own.
TEST(GenotypeAssignment, XmlDocumentWithBothComparisons) {
    ProjectRun r(genotypes_project(two_samples, 0),
                 TASK_GENOTYPE_ASSIGNMENT | TASK_EXACT_TEST_DIFFERENTIATION);
    r.project.Settings.XMLOutput = 1;
    r.project.Settings.NumPermutPopDiff = 100;
    r.project.Settings.NumDememoPopDiff = 10;
    r.run();
    const std::string document = read_file("t.res/t.xml");
    for (const char* element : {"<genotPopLabels", "<genotypeLikelihoodMatrix pop=\"north\"",
                                "<genotypeLikelihoodMatrix pop=\"south\"", "<exactTestPopLabels"})
        EXPECT_NE(document.find(element), std::string::npos) << element;
    EXPECT_NE(well_formed("t.res/t.xml"), 0) << read_file("xml_err.txt");
}

// The missing-data character is no allele: a locus where an individual lacks
// one or both alleles is left out of its values, and each sample's
// frequencies are counted over its typed gene copies. The same values
// whatever the EM settings: the defaults, no start, or no iteration (as a
// settings file without the EM keys used to read).
TEST(GenotypeAssignment, MissingDataByHandWhateverTheEmSettings) {
    struct Case {
        int starts, iterations;
    };
    const Case cases[] = {{50, 1000}, {0, 1000}, {50, 0}, {0, 0}, {1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.starts) + " starts, " + std::to_string(c.iterations) + " iterations");
        ReadProject r(genotypes_project(with_missing, 0));
        ASSERT_EQ(r.result, 1);
        r.project.Settings.InitialConditionsEM = c.starts;
        r.project.Settings.MaximumNumOfIterationsEM = c.iterations;
        IndLikelihood test(1e-10, &r.project.Settings, r.project.samples);
        ASSERT_EQ(test.run(), 1);
        expect_values(r.document.str(), with_missing_by_hand());
        EXPECT_TRUE(vectors_freed(r.project));
    }
}

// A whole run says what the numbers are, and gives the same values.
TEST(GenotypeAssignment, SectionSaysWhatTheValuesAre) {
    CaseDirectory dir(5101);
    ProjectRun r(genotypes_project(with_missing, 0), TASK_GENOTYPE_ASSIGNMENT);
    const std::string document = r.run();
    expect_values(document, with_missing_by_hand());
    EXPECT_NE(document.find("\nEach value is the log-likelihood (natural logarithm) of the individual's "
                            "genotype in the sample of\nits column, from that sample's allele frequencies "
                            "under Hardy-Weinberg and linkage equilibrium.\nA locus where the individual "
                            "lacks one or both alleles is left out of its values; each sample's allele\n"
                            "frequencies are counted over its typed gene copies.\n\nSample1\n"),
              std::string::npos)
        << document;
}

// A locus without any typed gene copy in one sample cannot be scored there;
// it is left out of every value, so that the values of a row rest on the
// same loci, and the section and the log say so.
TEST(GenotypeAssignment, LocusUntypedInASampleIsLeftOutOfEveryValue) {
    CaseDirectory dir(5102);
    ProjectRun r(genotypes_project({{"north", "i1 1 A X\n A Y\ni2 1 B X\n A X\n"},
                                    {"south", "j1 1 A ?\n B ?\nj2 1 B ?\n B ?\n"}},
                                   0),
                 TASK_GENOTYPE_ASSIGNMENT);
    const std::string document = r.run();
    // north A 3/4, B 1/4; south A 1/4, B 3/4; the second locus counts nowhere.
    const double north[2][2] = {{std::log(0.75 * 0.75), std::log(0.25 * 0.25)},
                                {std::log(2 * 0.75 * 0.25), std::log(2 * 0.25 * 0.75)}};
    const double south[2][2] = {{std::log(2 * 0.75 * 0.25), std::log(2 * 0.25 * 0.75)},
                                {std::log(0.25 * 0.25), std::log(0.75 * 0.75)}};
    const auto got_north = rows_of(document, 1), got_south = rows_of(document, 2);
    ASSERT_EQ(got_north.size(), 2u);
    ASSERT_EQ(got_south.size(), 2u);
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) {
            EXPECT_NEAR(got_north[i].at(j), north[i][j], 0.0005) << "north row " << i << " in sample " << j;
            EXPECT_NEAR(got_south[i].at(j), south[i][j], 0.0005) << "south row " << i << " in sample " << j;
        }
    EXPECT_NE(document.find("\nLocus 2 is left out of every value: sample \"south\" has no typed gene copy "
                            "there.\n"),
              std::string::npos)
        << document;
    EXPECT_NE(r.log().find("A population does not contain any data for a given locus"), std::string::npos);
}

TEST(GenotypeAssignment, SamplesWithoutATypedIndividualAreSaidInTheLog) {
    // Every genotype missing: the tables have no row, and the log says
    // why; typed samples give values to compute, and no such line.
    const std::string line = "\tNo individual of any sample is typed: the genotype assignment has nothing to "
                             "score, and its tables are empty\n";
    struct Case {
        std::vector<std::pair<std::string, std::string>> samples;
        bool said;
    };
    const Case cases[] = {
        {{{"north", "i1 1 ? ?\n ? ?\ni2 1 ? ?\n ? ?\n"}, {"south", "j1 1 ? ?\n ? ?\n"}}, true},
        {two_samples, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.said);
        CaseDirectory dir(c.said ? 5103 : 5104);
        ProjectRun r(genotypes_project(c.samples, 0), TASK_GENOTYPE_ASSIGNMENT);
        const std::string document = r.run();
        EXPECT_NE(document.find("LIKELIHOOD OF INDIVIDUAL GENOTYPES IN ALL POPULATIONS"), std::string::npos)
            << r.log();
        EXPECT_EQ(r.log().find(line) != std::string::npos, c.said) << r.log();
        if (c.said) {
            EXPECT_TRUE(rows_of(document, 1).empty());
            EXPECT_TRUE(rows_of(document, 2).empty());
        }
    }
}

// The one-locus estimates are still made for their random starts: the
// analyses that follow the section draw the numbers they drew before.
TEST(GenotypeAssignment, GeneratorContinuesAsAfterTheEstimates) {
    ReadProject r(genotypes_project(with_missing, 0));
    ASSERT_EQ(r.result, 1);
    settings& s = r.project.Settings;
    s.InitialConditionsEM = 7;
    int32_t one = 1;
    initialize_ran3(-2024);
    IndLikelihood test(1e-10, &s, r.project.samples);
    ASSERT_EQ(test.run(), 1);
    const double after_section = ran3(&one);

    // One estimate per sample and locus, as the section makes them.
    initialize_ran3(-2024);
    TPhenDB one_locus(10, 100);
    TPopHaploDB estimates;
    double everything = 2.0;
    for (int i = 0; i < r.project.samples->samples.count; ++i) {
        Population& p = *r.project.samples->samples.table[i];
        for (int l = 0; l < 2; ++l) {
            const int selection[2] = {1, l};
            one_locus.create_temp_PhenDB(selection, p.phenotypes);
            int distinct = 0;
            double F = 0.0;
            p.calc_ML_hapl_freq_hill95_LD(one_locus, estimates, s, distinct, 0, F, nullptr, nullptr, 0,
                                          s.InitialConditionsEM, s.MaximumNumOfIterationsEM, 1e-7);
            one_locus.Flush();
            estimates.cleanDB(everything);
        }
    }
    const double after_estimates = ran3(&one);
    initialize_ran3(-2024);
    EXPECT_NE(ran3(&one), after_estimates); // the estimates did draw
    EXPECT_EQ(after_section, after_estimates);
}
