// The DNA driver's sections of haplotype frequencies, linkage
// disequilibrium, Hardy-Weinberg equilibrium, the distance matrix of the
// genetic-structure pass and the allele-vector case.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

#include "foundation/public.h"
#include "sample_fixture.h"
#include "settings/glbobj.h"

namespace {
// Individuals typed at four sites, phase known or not.
std::string genotypic_project(bool phased) {
    // The two texts of an individual are its two gametes. i1 differs at site 1, i3 nowhere, and i2
    // and i4 at sites 1 and 4, so with the phase unknown two individuals have more than one
    // possible pair of haplotypes.
    std::string text = "[Profile]\nTitle=\"g\"\nNbSamples=1\n" + fixture::dna_profile() +
                       "GameticPhase=" + (phased ? "1" : "0") +
                       "\n[Data]\n[[Samples]]\nSampleName=\"s\"\nSampleSize=4\nSampleData={\n"
                       "i1 1 CCGA\n   ACGA\ni2 1 GCGA\n   ACGT\ni3 1 ACGA\n   ACGA\ni4 1 CCGT\n   GCGA\n}\n";
    // 15 is the length of "GenotypicData=0". That text has to occur in the profile, since replace
    // throws out_of_range when find returns npos.
    return text.replace(text.find("GenotypicData=0"), 15, "GenotypicData=1");
}

// Reads a project and points its results at a stream of its own. Tests change settings between
// construction and run(), so their values come after make_run_possible() and are the ones the
// driver sees.
struct DrivenSample {
    explicit DrivenSample(const std::string& project, int tasks) : r(project) {
        settings& t = s();
        t.TaskNumber = tasks;
        t.ResultFile = &out;
        r.project.make_run_possible();
        // Set a second time so that the run starts from exactly the requested bits, whatever
        // make_run_possible() leaves here.
        t.TaskNumber = tasks;
        xmlOutput = false;
        // A fixed seed makes the Markov chains and random starts repeat from run to run.
        initialize_ran3(-5);
    }
    settings& s() { return r.project.Settings; }
    std::string run() {
        // The stream is not cleared, so a second call would return the first text followed by the
        // second.
        r.dna().test_methods(s());
        return out.str();
    }
    fixture::ReadProject r;
    std::stringstream out;
};

// In the calls here the rule is five characters longer than the title, 36 for 31 and 31 for 26;
// the sample name does not lengthen it.
std::string heading(const std::string& title, int rule, const std::string& name) {
    return "\n" + std::string(rule, '=') + "\n== " + title + " : (" + name + ")\n" + std::string(rule, '=') +
           "\n\n";
}

// The run of citations of keys at positions 0, 1, ..., 2 in an HTML document.
std::string citations(std::initializer_list<const char*> keys) {
    std::string text;
    // The wording comes from the References table, so a comparison checks which keys are cited and
    // in what order, not how the entries read.
    for (const char* k : keys)
        text += "           <i>" + std::string(References::get_reference(k).c_str()) + "</i>\n";
    return text;
}
} // namespace

// Section 8 on phase-known data counts the haplotypes under its heading;
// without OutputResults the heading and citations go.
TEST(HaplotypeSections, CountedFrequenciesWithAndWithoutHeading) {
    for (int output : {1, 0}) {
        DrivenSample run(genotypic_project(true), TASK_HAPLOTYPE_FREQUENCIES);
        ASSERT_EQ(run.r.result, 1) << run.r.log.text();
        run.s().OutputResults = output;
        const std::string text = run.run();
        const std::string head =
            heading("Haplotypes frequency estimation", 36, "s") +
            citations({"Dempster_AP_1977", "Clark_AG_1990", "Long_JC_1995", "Weir_BS_1996", "ZWB_Ref"});
        // Both sides are truth values: the heading must be present for 1 and absent for 0.
        EXPECT_EQ(text.find(head) != std::string::npos, output == 1) << text;
        // CCGA is a gamete of i1 and stands in no heading, so finding it shows that the counts are
        // written in both rounds.
        EXPECT_NE(text.find("CCGA"), std::string::npos) << text;
        EXPECT_NE(run.r.log.text().find("\tComputing haplotype frequencies ...\n"), std::string::npos);
    }
}

// Section 8 on data of unknown phase: the Gibbs and EM sections when asked
// for, nothing below the citations otherwise.
TEST(HaplotypeSections, GibbsEstimationOfUnknownPhase) {
    const std::string head =
        heading("Haplotypes frequency estimation", 36, "s") +
        citations({"Dempster_AP_1977", "Clark_AG_1990", "Long_JC_1995", "Weir_BS_1996", "ZWB_Ref"});
    {
        DrivenSample run(genotypic_project(false), TASK_HAPLOTYPE_FREQUENCIES);
        ASSERT_EQ(run.r.result, 1) << run.r.log.text();
        run.s().EstimateGameticPhase = 0;
        const std::string text = run.run();
        // Without this guard the unsigned subtraction below would wrap for a short text and substr
        // would throw.
        ASSERT_GE(text.size(), head.size());
        // Comparing the tail proves that nothing follows the citations, while leaving open what
        // comes before the heading.
        EXPECT_EQ(text.substr(text.size() - head.size()), head);
    }
    DrivenSample run(genotypic_project(false), TASK_HAPLOTYPE_FREQUENCIES);
    run.s().EstimateGameticPhase = 1;
    run.s().GibbsInferGamPhase = 1;
    // Small values keep the run short. The checks below look at fixed phrases and the count of
    // ambiguous individuals, not at estimates, so they do not depend on convergence.
    run.s().GibbsBurnIn = 100;
    run.s().GibbsNumSamples = 10;
    run.s().GibbsSamplingInterval = 2;
    run.s().ComputeAllHaplotypesEM = 1;
    run.s().EMUseZipper = 0;
    run.s().InitialConditionsEM = 2;
    run.s().NumBootstrapReplicatesEM = 0;
    const std::string text = run.run();
    // Gibbs first, then EM.
    const std::size_t gibbs = text.find("\nEstimation of gametic phase from multi-locus diploid data");
    const std::size_t em = text.find("Conventional EM algorithm  (one pass)");
    // A missing heading fails here, because no position exceeds npos. A missing Gibbs section
    // would pass this line but fails the comparison with em below.
    EXPECT_GT(gibbs, text.find(head));
    // Needed beside the order check: a missing EM section gives npos, which is greater than any
    // position found.
    EXPECT_NE(em, std::string::npos) << text;
    EXPECT_GT(em, gibbs);
    // i2 and i4 differ at two sites each and can be resolved in two ways; i1 differs at one site,
    // which leaves a single resolution.
    EXPECT_NE(text.find("Num. ambiguous individuals : 2"), std::string::npos) << text;
    EXPECT_NE(text.find("Estimated gametic phase of all individuals"), std::string::npos);
}

// Section 32: heading, the two citations and the test's own text; section
// 16 on phase-known data: the exact test of haplotypic data.
TEST(HaplotypeSections, HardyWeinbergAndLinkageHeadings) {
    DrivenSample run(genotypic_project(true), TASK_LINKAGE_DISEQUILIBRIUM | TASK_HARDY_WEINBERG);
    ASSERT_EQ(run.r.result, 1) << run.r.log.text();
    run.s().MakeHWExactTest = 1;
    run.s().MarkovChainStepsHW = 100;
    run.s().MarkovChainDememorisationStepsHW = 10;
    run.s().MakeExactTestLD = 1;
    run.s().MarkovChainStepsLD = 100;
    const std::string text = run.run();
    const std::size_t ld = text.find(heading("Pairwise linkage disequilibrium", 36, "s") +
                                     citations({"Lewontin_RC_1964", "Slatkin_M_1994b", "Weir_BS_1996"}));
    // The search text runs from the heading through the citations into the first line of the test,
    // so any output between them makes it fail.
    const std::size_t hw = text.find(heading("Hardy-Weinberg equilibrium", 31, "s") +
                                     citations({"Levene_H_1949", "Guo_SW_1992"}) +
                                     "\nExact test using a Markov chain (for all Loci):\n");
    ASSERT_NE(ld, std::string::npos) << text;
    ASSERT_NE(hw, std::string::npos) << text;
    // Linkage disequilibrium is written before Hardy-Weinberg. The two assertions above make sure
    // that real positions are compared.
    EXPECT_LT(ld, hw);
    const std::string log = run.r.log.text();
    EXPECT_NE(log.find("\tTesting linkage disequilibrium (haplotypic data)...\n"), std::string::npos);
    EXPECT_NE(log.find("\tTesting Hardy-Weinberg equilibrium ...\n"), std::string::npos);
}

// Section 16 on data of unknown phase: the likelihood-ratio test.
TEST(HaplotypeSections, LinkageOfUnknownPhase) {
    DrivenSample run(genotypic_project(false), TASK_LINKAGE_DISEQUILIBRIUM);
    ASSERT_EQ(run.r.result, 1) << run.r.log.text();
    // This setting also gives the number of permutations for data of unknown phase, hence the 20
    // expected in the text below.
    run.s().MarkovChainStepsLD = 20;
    run.s().InitialConditionsEM = 2;
    const std::string text = run.run();
    const std::size_t head = text.find(heading("Pairwise linkage disequilibrium", 36, "s") +
                                       citations({"Lewontin_RC_1964", "Slatkin_M_1994b", "Weir_BS_1996"}));
    ASSERT_NE(head, std::string::npos) << text;
    EXPECT_GT(text.find("Test of linkage disequilibrium for all pairs of loci:"), head);
    EXPECT_NE(
        text.find("Permutation test using the EM algorithm\nNumber of permutations               : 20\n"),
        std::string::npos)
        << text;
    EXPECT_NE(run.r.log.text().find("\tTesting linkage disequilibrium (phenotypic data)...\n"),
              std::string::npos);
}

// Section 2048: L x the Jukes-Cantor distances below the diagonal, worked
// here from the counts of differences; with ComputeConventionalFST the 0/1
// matrix; nothing reaches the document. 4096 alone builds the allele vectors,
// with another bit nothing.
TEST(HaplotypeSections, DistanceMatrixForTheStructurePass) {
    const std::vector<fixture::Haplotype> haplotypes = {
        {"ACGTACGTAC", 2}, {"ACGTACGTTC", 1}, {"TCGAACGTTC", 1}};
    for (int conventional : {0, 1}) {
        DrivenSample run(fixture::project_text(fixture::dna_profile(), {haplotypes}),
                         TASK_PAIRWISE_DISTANCES);
        ASSERT_EQ(run.r.result, 1) << run.r.log.text();
        run.s().DistanceMethodAMOVA = 1;
        run.s().ComputeConventionalFST = conventional;
        // With weights of 1, transitions and transversions both count as differences.
        run.s().TransitionWeight = run.s().TranversionWeight = run.s().DeletionWeight = 1.0;
        const std::string text = run.run();
        // Headings are drawn with equals signs, so their absence shows that the section wrote
        // none.
        EXPECT_EQ(text.find("=="), std::string::npos) << text;
        ASSERT_NE(run.r.dna().distance_matrix, nullptr);
        RectMat& m = *run.r.dna().distance_matrix;
        const int L = 10;
        // Differences counted by eye: the second text departs from the first at site 9, the third
        // from the second at sites 1 and 4, and so from the first at all three.
        const int diffs[3][3] = {{0, 1, 3}, {1, 0, 2}, {3, 2, 0}};
        for (int i = 0; i < 3; ++i)
            for (int k = 0; k < i; ++k) {
                const double p = diffs[i][k] / static_cast<double>(L);
                const double jc = -0.75 * std::log(1.0 - 4.0 * p / 3.0);
                // For one difference in ten sites p is 0.1, the per-site distance about 0.10733
                // and the expected entry about 1.0733. The conventional matrix holds 1 for each
                // pair of different haplotypes.
                const double expected = conventional ? 1.0 : L * jc;
                EXPECT_NEAR(m(i, k), expected, 1e-9) << i << "," << k;
            }
    }
}

TEST(HaplotypeSections, AlleleVectorsOnlyForTaskNumber4096Alone) {
    // The int braces give both elements of the list the same type. The second value adds a task
    // bit, which must keep the vectors from being built.
    for (int tasks : {int{TASK_ALLELE_VECTORS_ONLY}, TASK_ALLELE_VECTORS_ONLY | TASK_TAJIMA}) {
        DrivenSample run(genotypic_project(false), tasks);
        ASSERT_EQ(run.r.result, 1) << run.r.log.text();
        // Kept for its address alone; it is compared after the run and not dereferenced.
        const TPopHaplotype* before = run.r.sample(0)->phenotypes.table[0]->gamete1;
        run.run();
        // Building the vectors gives every individual new gametes.
        EXPECT_EQ(run.r.sample(0)->phenotypes.table[0]->gamete1 != before, tasks == TASK_ALLELE_VECTORS_ONLY)
            << tasks;
    }
}
