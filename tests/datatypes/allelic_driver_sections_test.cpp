// The RFLP, microsatellite and standard-data drivers' sections of haplotype
// frequencies, linkage disequilibrium, Hardy-Weinberg equilibrium and the
// structure pass's distance matrix: the matrices they leave, their place
// among the other sections and their texts, against hand work.
#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <sstream>
#include <string>

#include "datatypes/popmic.h"
#include "datatypes/poprflp.h"
#include "foundation/public.h"
#include "sample_fixture.h"
#include "settings/glbobj.h"

namespace {
const char* const rflp_profile = "DataType=RFLP\nGenotypicData=0\nLocusSeparator=NONE\nMissingData='?'\n";
const char* const microsat_haplotypes =
    "DataType=MICROSAT\nGenotypicData=0\nLocusSeparator=WHITESPACE\nMissingData='?'\n";

// Four individuals typed at two loci (phase known or not): locus 1 has only
// homozygotes, two of each allele, locus 2 only heterozygotes of the same
// two alleles.
std::string genotypes(const char* type, bool phased) {
    return std::string("[Profile]\nTitle=\"g\"\nNbSamples=1\nDataType=") + type +
           "\nGenotypicData=1\nGameticPhase=" + (phased ? "1" : "0") +
           "\nLocusSeparator=WHITESPACE\nMissingData='?'\n[Data]\n[[Samples]]\nSampleName=\"s\"\n"
           "SampleSize=4\nSampleData={\ni1 1 10 20\n 10 22\ni2 1 10 22\n 10 20\ni3 1 12 20\n 12 22\n"
           "i4 1 12 22\n 12 20\n}\n";
}

struct Driven {
    Driven(const std::string& project, int tasks) : r(project) {
        settings& t = s();
        t.TaskNumber = tasks;
        t.ResultFile = &out;
        r.project.make_run_possible();
        xmlOutput = false;
        initialize_ran3(-7);
    }
    settings& s() { return r.project.Settings; }
    std::string run() {
        r.sample(0)->test_methods(s());
        return out.str();
    }
    RectMat& matrix() const {
        RectMat* m = dynamic_cast<PopGenetics&>(*r.sample(0)).distance_matrix;
        EXPECT_NE(m, nullptr);
        return *m;
    }
    fixture::ReadProject r;
    std::stringstream out;
};

// The titles of the section headings of a document, in order.
std::string titles(const std::string& text) {
    static const std::regex heading(R"(\n== ([^:\n]*) : )");
    std::string list;
    for (std::sregex_iterator i(text.begin(), text.end(), heading), end; i != end; ++i)
        list += (*i)[1].str() + "|";
    return list;
}

// The number after `label` in text, or NaN.
double value_after(const std::string& text, const std::string& label) {
    const std::size_t at = text.find(label);
    if (at == std::string::npos) return std::nan("");
    return std::stod(text.substr(at + label.size()));
}
} // namespace

// Section 2048 of microsatellite samples: mode 0 counts the loci whose
// sizes differ, mode 1 sums the squared size differences; nothing above the
// diagonal and nothing in the document.
TEST(AllelicDriverSections, MicrosatelliteMatrixOfBothModes) {
    const std::vector<fixture::Haplotype> h = {{"10 20", 2}, {"13 20", 1}, {"12 22", 1}};
    // Worked by hand: (13,20)-(10,20), (12,22)-(10,20), (12,22)-(13,20).
    const double loci[3] = {1, 2, 2}, squares[3] = {9, 4 + 4, 1 + 4};
    for (int mode : {0, 1}) {
        Driven run(fixture::project_text(microsat_haplotypes, {h}), TASK_PAIRWISE_DISTANCES);
        ASSERT_EQ(run.r.result, 1) << run.r.log.text();
        run.s().DistanceMethodAMOVA = mode;
        EXPECT_EQ(run.run(), "");
        EXPECT_EQ(dynamic_cast<PopulMicrosat&>(*run.r.sample(0)).distance_mode, mode);
        RectMat& m = run.matrix();
        const int pairs[3][2] = {{1, 0}, {2, 0}, {2, 1}};
        for (int p = 0; p < 3; ++p) {
            const int i = pairs[p][0], k = pairs[p][1];
            EXPECT_DOUBLE_EQ(m(i, k), mode == 0 ? loci[p] : squares[p]) << mode << ": " << i << "," << k;
            EXPECT_EQ(m(k, i), 0.0);
        }
    }
}

// Section 2048 of RFLP samples with RFLP_P_DIST and a non-zero
// DistanceMethodAMOVA: numbers of differing sites below the diagonal and
// their binomial standard deviations sqrt(L p (1 - p)) above it, as with
// RFLP_DIFF.
TEST(AllelicDriverSections, RflpProportionsBecomeNumbersOfDifferingSites) {
    const std::vector<fixture::Haplotype> h = {{"0110101", 2}, {"1111101", 1}, {"01?0100", 1}};
    // Differences counted by hand over the L = 7 sites; a missing site is
    // compared and never differs.
    const int pairs[3][2] = {{1, 0}, {2, 0}, {2, 1}};
    const int differences[3] = {2, 1, 3};
    const double L = 7;
    for (int method : {1, 0}) {
        Driven run(fixture::project_text(rflp_profile, {h}), TASK_PAIRWISE_DISTANCES);
        ASSERT_EQ(run.r.result, 1) << run.r.log.text();
        run.s().DistanceMethodAMOVA = method;
        run.s().DeletionWeight = 1.0;
        EXPECT_EQ(run.run(), "");
        RectMat& m = run.matrix();
        for (int p = 0; p < 3; ++p) {
            const int i = pairs[p][0], k = pairs[p][1];
            const double q = differences[p] / L;
            EXPECT_NEAR(m(i, k), differences[p], 1e-12) << method << ": " << i << "," << k;
            EXPECT_NEAR(m(k, i), std::sqrt(L * q * (1 - q)), 1e-12) << method << ": " << i << "," << k;
        }
    }
}

// Every driver runs 8, 16, 32 and 2048 after the mismatch section and before
// the neutrality tests, each in its own order of those: Fu's test right
// after Tajima's for microsatellite and standard data, last for RFLP data
// (whose haplotypic data lose section 32 before the run). The driver's
// matrix is left for the structure pass.
TEST(AllelicDriverSections, SectionsInEachDriversOrder) {
    const int tasks = TASK_HAPLOTYPE_FREQUENCIES | TASK_LINKAGE_DISEQUILIBRIUM | TASK_HARDY_WEINBERG |
                      TASK_PAIRWISE_DISTANCES | TASK_TAJIMA | TASK_EWENS_WATTERSON | TASK_CHAKRABORTY |
                      TASK_FU_FS;
    const std::string allelic = "Sample|Haplotypes frequency estimation|Pairwise linkage disequilibrium|"
                                "Hardy-Weinberg equilibrium|Tajima's test of selective neutrality|"
                                "Fu's Fs test of selective neutrality|";
    const std::string classes = "Ewens-Watterson tests of selective neutrality|"
                                "Chakraborty's test of selective neutrality|";
    struct Case {
        const char* name;
        std::string project, order;
    };
    const Case cases[] = {
        // Microsatellite projects lose sections 128 and 256 before the run.
        {"microsat", genotypes("MICROSAT", true), allelic},
        {"standard", genotypes("STANDARD", true), allelic + classes},
        {"rflp",
         fixture::project_text(rflp_profile, {{{"0110101", 3}, {"1111101", 2}, {"0100100", 2}}}),
         "Sample|Haplotypes frequency estimation|Pairwise linkage disequilibrium|"
         "Tajima's test of selective neutrality|Ewens-Watterson tests of selective neutrality|"
         "Chakraborty's test of selective neutrality|Fu's Fs test of selective neutrality|"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Driven run(c.project, tasks);
        ASSERT_EQ(run.r.result, 1) << run.r.log.text();
        run.s().NumSimulFuTest = 0;
        run.s().MarkovChainStepsLD = 100;
        run.s().MarkovChainStepsHW = 100;
        const std::string text = run.run();
        EXPECT_EQ(titles(text), c.order) << text;
        EXPECT_NE(dynamic_cast<PopGenetics&>(*run.r.sample(0)).distance_matrix, nullptr);
    }
}

// Section 32 of microsatellite and standard data: one row per locus with the
// number of individuals, the observed and the unbiased expected
// heterozygosity 2n/(2n-1) (1 - sum p^2) = 8/7 x 1/2 worked by hand, and the
// P value of Guo and Thompson's chain against Levene's distribution of four
// individuals with four copies of each allele: P(H=0) = 3/35, P(H=2) =
// 24/35, P(H=4) = 8/35. The log lines are each driver's own.
TEST(AllelicDriverSections, HardyWeinbergRowsAgainstLevene) {
    const double exact[2] = {3.0 / 35.0, 11.0 / 35.0};
    const char* observed[2] = {"0.00000", "1.00000"};
    struct Case {
        const char* type;
        std::regex log;
    };
    const Case cases[] = {
        {"MICROSAT", std::regex("\tTesting Hardy-Weinberg equilibrium \\.\\.\\.\n\tdone !\n")},
        {"STANDARD", std::regex("\tTesting Hardy-Weinberg equilibrium \\.\\.\\.\tdone ! \\([0-9]+ ms\\)\n")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        Driven run(genotypes(c.type, false), TASK_HARDY_WEINBERG);
        ASSERT_EQ(run.r.result, 1) << run.r.log.text();
        run.s().MakeHWExactTest = 1;
        const long steps = 100000;
        run.s().MarkovChainStepsHW = steps;
        run.s().MarkovChainDememorisationStepsHW = 1000;
        const std::string text = run.run();
        for (int locus = 0; locus < 2; ++locus) {
            const std::string row = "\n    " + std::to_string(locus + 1) + "       4";
            const std::size_t at = text.find(row);
            ASSERT_NE(at, std::string::npos) << text;
            std::istringstream fields(text.substr(at + row.size()));
            std::string obs, exp;
            double P = 0, sd = 0;
            fields >> obs >> exp >> P >> sd;
            EXPECT_EQ(obs, observed[locus]);
            EXPECT_EQ(exp, "0.57143");
            const double binomial = std::sqrt(exact[locus] * (1 - exact[locus]) / steps);
            EXPECT_NEAR(P, exact[locus], 4 * std::max(sd, binomial)) << text;
        }
        EXPECT_TRUE(std::regex_search(run.r.log.text(), c.log)) << run.r.log.text();
    }
}

// Section 16 of RFLP data: the exact test of two sites whose table of
// haplotypes 00, 01, 11 is [[3, 1], [0, 3]]; the tables with its margins
// have probabilities 1, 12, 18 and 4 in 35 (a = 0 .. 3 copies of 00), so
// P = (1 + 4) / 35. The log names the haplotypic data with a capital.
TEST(AllelicDriverSections, RflpLinkageAgainstFisherEnumeration) {
    Driven run(fixture::project_text(rflp_profile, {{{"00", 3}, {"01", 1}, {"11", 3}}}),
               TASK_LINKAGE_DISEQUILIBRIUM);
    ASSERT_EQ(run.r.result, 1) << run.r.log.text();
    run.s().MakeExactTestLD = 1;
    const long steps = 100000;
    run.s().MarkovChainStepsLD = steps;
    const std::string text = run.run();
    const double P = value_after(text, "Pair (0, 1) Exact P=");
    const std::size_t pair = text.find("Pair (0, 1) Exact P=");
    ASSERT_NE(pair, std::string::npos) << text;
    const double sd = value_after(text.substr(pair), "  +-  ");
    const double exact = 5.0 / 35.0;
    EXPECT_NEAR(P, exact, 4 * std::max(sd, std::sqrt(exact * (1 - exact) / steps))) << text;
    const std::string log = run.r.log.text();
    EXPECT_NE(log.find("\tTesting linkage disequilibrium (Haplotypic data)...\n"), std::string::npos) << log;
}

// Section 8 on haplotypic or phase-known data: each driver's own status
// text, and its log lines around the counted frequencies.
TEST(AllelicDriverSections, CountedFrequencyTextsOfEachDriver) {
    struct Case {
        const char* name;
        std::string project, status, log;
    };
    const Case cases[] = {
        {"rflp", fixture::project_text(rflp_profile, {{{"0110", 2}, {"1111", 1}}}),
         "Computing  haplotype frequencies ...\n", "\tComputing  haplotype frequencies ...\n\tdone!\n"},
        {"microsat", genotypes("MICROSAT", true), "Computing haplotype frequencies ... ",
         "\tComputing haplotype frequencies ...\n\tdone!\n"},
        {"standard", genotypes("STANDARD", true), "Computing ML haplotype frequencies ... ",
         "\tComputing haplotype frequencies ...\n\tdone!\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Driven run(c.project, TASK_HAPLOTYPE_FREQUENCIES);
        ASSERT_EQ(run.r.result, 1) << run.r.log.text();
        const std::string text = run.run();
        EXPECT_EQ(std::string(settings::message), c.status);
        EXPECT_NE(text.find("== Haplotypes frequency estimation : ("), std::string::npos) << text;
        EXPECT_NE(run.r.log.text().find(c.log), std::string::npos) << run.r.log.text();
    }
}

// TaskNumber 4096 alone builds the allele vectors at the end of the
// microsatellite and standard drivers: every individual gets new gametes.
TEST(AllelicDriverSections, AlleleVectorsAtTheEndOfEachDriver) {
    for (const char* type : {"MICROSAT", "STANDARD"}) {
        SCOPED_TRACE(type);
        Driven run(genotypes(type, false), TASK_ALLELE_VECTORS_ONLY);
        ASSERT_EQ(run.r.result, 1) << run.r.log.text();
        const TPopHaplotype* before = run.r.sample(0)->phenotypes.table[0]->gamete1;
        EXPECT_EQ(run.run(), "");
        EXPECT_NE(run.r.sample(0)->phenotypes.table[0]->gamete1, before);
    }
}
