// The EM section of a sample: which parts run, their texts, the zipper's
// windows and the estimates of every pair of loci and every locus.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "em_fixture.h"
#include "haplotypes/beyond_em.h"
#include "run/qelestart.h"
#include "settings/glbobj.h"

namespace {
// The pattern must hold exactly one conversion for a double. With "%#.10g" the value 0.5 becomes
// "0.5000000000", with "%.10g" just "0.5", so each test has to pick the flags of the output line
// it compares. The result is cut at 63 characters.
std::string format(const char* pattern, double value) {
    char text[64];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

// What follows `head` in text, or "" when head is not there.
std::string after(const std::string& text, const std::string& head) {
    // Only the first occurrence of head counts. The result is also empty when text ends right
    // after head, so an empty string does not prove that head is missing.
    const std::size_t at = text.find(head);
    return at == std::string::npos ? std::string() : text.substr(at + head.size());
}

// The positions of the pieces in text, in the order given (npos when absent).
std::vector<std::size_t> positions(const std::string& text, const std::vector<std::string>& pieces) {
    std::vector<std::size_t> at;
    // Every search starts at the beginning of text, so a piece listed twice yields the same
    // position twice, which in_order() then rejects.
    for (const std::string& p : pieces)
        at.push_back(text.find(p));
    return at;
}

// True when every piece was found and each begins after the one before it. The npos test is needed
// beside the comparison: npos is the largest value, so a missing last piece would otherwise pass
// as being in order. An empty list is in order.
bool in_order(const std::vector<std::size_t>& at) {
    for (std::size_t k = 0; k < at.size(); ++k)
        if (at[k] == std::string::npos || (k > 0 && at[k] <= at[k - 1])) return false;
    return true;
}

// No double heterozygote: the frequencies are the gene counts.
const std::vector<em::Individual> counted = {
    {"AB", "AB", 3}, {"AB", "Ab", 2}, {"ab", "ab", 1}, {"aB", "ab", 2}};

// Starts with a newline, so it can be compared directly at the end of the block printed before the
// table.
const char* const table_heading = "\n------------------------------------------\n"
                                  "Maximum-likelihood haplotype frequencies :\n";
} // namespace

TEST(EMSection, ConventionalBlock) {
    // This setting outlives the test, so it is assigned here rather than taken as some earlier
    // code left it.
    xmlOutput = false;
    // The gene counts give AB 8/16, Ab 2/16, ab 4/16 and aB 2/16. AB/AB then has probability 0.5^2
    // = 0.25 (3 individuals), AB/Ab 2 x 0.5 x 0.125 = 0.125 (2), ab/ab 0.25^2 = 0.0625 (1) and
    // aB/ab 2 x 0.125 x 0.25 = 0.0625 (2), which explains the factor 3 on the last term.
    const double l = 3 * std::log(0.25) + 2 * std::log(0.125) + 3 * std::log(0.0625);
    // The 16 gene copies are two for each of the 8 individuals. The test does not set the epsilon,
    // so this text also pins the value the settings start with, for both kinds of sample below.
    const std::string expected = "\n-------------------------------------\n"
                                 "Conventional EM algorithm  (one pass)\n"
                                 "-------------------------------------\n"
                                 "No. of gene copies in sample                : 16\n"
                                 "No. of random initial conditions for EM     : 3\n"
                                 "No. of different maximum likelihoods found  : 1\n"
                                 "Epsilon value for stopping iterations       : 1.000000e-07\n"
                                 "LogLHood  : " +
                                 format("%#.10g", l) +
                                 "\n\n"
                                 "Reference: <i>" +
                                 std::string(References::get_reference("Long_JC_1995").c_str()) +
                                 "</i>\n"
                                 "\n"
                                 "Standard deviations not computed \n";
    // Both sources of the sample go through the same check, so individuals added in memory and
    // individuals read from a project must give the same text to the character, and the same
    // estimate.
    auto check = [&](PopGenetics& pop, settings& s, const std::stringstream& document) {
        s.ComputeAllHaplotypesEM = 1;
        s.InitialConditionsEM = 3;
        EXPECT_EQ(pop.comp_gam_phase_EM(s), 1);
        const std::string text = document.str();
        // Comparing from offset 0 also proves that nothing is written before the block. The next
        // check starts where this one ends, so nothing may stand between the block and its table
        // either.
        EXPECT_EQ(text.substr(0, expected.size()), expected);
        EXPECT_EQ(text.substr(expected.size(), std::string(table_heading).size()), table_heading);
        EXPECT_NE(text.find("Maximum-likelihood frequencies of genotypes"), std::string::npos);
        // Pairs of loci and single loci were not asked for, so neither of their headings may
        // appear.
        EXPECT_EQ(text.find("Bi-locus"), std::string::npos);
        EXPECT_EQ(text.find("Allele frequencies"), std::string::npos);
        // The estimate stays in the sample.
        em::expect_same_frequencies(em::frequencies_of(pop.candidates),
                                    {{"AB", 0.5}, {"Ab", 0.125}, {"ab", 0.25}, {"aB", 0.125}}, 1e-7);
    };
    {
        SCOPED_TRACE("sample made in memory");
        em::Sample sample;
        em::add_all(sample, counted);
        check(sample.pop, sample.s, sample.document);
    }
    {
        SCOPED_TRACE("sample read from a project");
        em::ProjectSample project(counted);
        // The settings come from the project too, and check() changes only the two it needs.
        check(project.pop(), project.s(), project.document);
    }
}

TEST(EMSection, TwoEqualMaximaCountAsOne) {
    // Double heterozygotes alone: either phase explains each of the five
    // individuals with probability 1/2, and the two maxima share 5 ln 0.5.
    em::Sample sample;
    // The two phases are AB/ab and Ab/aB. Frequencies of 0.5 for the two haplotypes of one phase
    // give 2 x 0.5 x 0.5 = 0.5 per individual, whichever phase is taken.
    sample.add("AB", "ab", 5);
    sample.s.ComputeAllHaplotypesEM = 1;
    // Many starts make it likely that both maxima are reached. With a single start the count of 1
    // would prove nothing.
    sample.s.InitialConditionsEM = 20;
    // A tight stopping value brings the starts close to their maxima, so that the likelihood
    // agrees with 5 ln 0.5 in all ten printed digits.
    sample.s.EpsilonValue = 1e-12;
    EXPECT_EQ(sample.pop.comp_gam_phase_EM(sample.s), 1);
    const std::string expected = "\n-------------------------------------\n"
                                 "Conventional EM algorithm  (one pass)\n"
                                 "-------------------------------------\n"
                                 "No. of gene copies in sample                : 10\n"
                                 "No. of random initial conditions for EM     : 20\n"
                                 "No. of different maximum likelihoods found  : 1\n"
                                 "Epsilon value for stopping iterations       : 1.000000e-12\n"
                                 "LogLHood  : " +
                                 format("%#.10g", 5 * std::log(0.5)) + "\n\n";
    EXPECT_EQ(sample.document.str().substr(0, expected.size()), expected);
}

// The printed coefficient is compared with the one the run leaves in the phenotypes, not with an
// independently computed value. The test therefore guards the agreement of output and stored
// state, not the quality of the estimate.
TEST(EMSection, EstimatedInbreedingIsPrintedWithItsFrequencies) {
    em::Sample sample;
    em::add_all(sample, em::random_individuals(30, 3, 3, 5));
    sample.s.ComputeAllHaplotypesEM = 1;
    sample.s.InitialConditionsEM = 5;
    sample.s.EMEstimateInbreedingCoeff = 1;
    // With the estimation switch on, a fixed value of 0 leaves the coefficient to be estimated.
    // AnEstimateThatReachesNoLikelihoodWritesNone uses the same switch with 1.0 to hold it fixed.
    sample.s.EMInbreedingFixedVal = 0.0;
    sample.s.EpsilonValue = 1e-4;
    sample.pop.comp_gam_phase_EM(sample.s);
    const std::string line = "Inbreeding coefficient                      : ";
    const std::string printed = after(sample.document.str(), line);
    // Stops here with the whole document in the message when the label is missing, instead of
    // comparing an empty number.
    ASSERT_FALSE(printed.empty()) << sample.document.str();
    // The rest of the document follows the number, so the text is cut at the end of its line.
    EXPECT_EQ(printed.substr(0, printed.find('\n')), format("%#.10g", sample.pop.phenotypes.inbreeding));
}

TEST(EMSection, PartsRunAsTheSettingsAsk) {
    struct Case {
        const char* name;
        int zipper, haplotypes, alleles;
        // Headings expected, in the order of printing. A heading left out of the list must be
        // absent from the document, and an empty list means that no text at all is written.
        std::vector<std::string> blocks;
    };
    // The zipper switch does nothing unless haplotypes are asked for. Asking for alleles beside
    // the zipper also brings the conventional block, printed between the zipper and the alleles.
    const std::vector<Case> cases = {
        {"nothing asked", 0, 0, 0, {}},
        {"zipper alone asked, no haplotypes", 1, 0, 0, {}},
        {"conventional", 0, 1, 0, {"Conventional EM"}},
        {"zipper", 1, 1, 0, {"Zipper version"}},
        {"zipper with alleles", 1, 1, 1, {"Zipper version", "Conventional EM", "Allele frequencies : "}},
        {"alleles alone", 0, 0, 1, {"Allele frequencies : "}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        em::Sample sample;
        em::add_all(sample, {{"ABC", "aBc", 2}, {"abc", "abC", 1}});
        sample.s.EMUseZipper = c.zipper;
        // Two of the three loci fill a window, so the zipper can run. A window larger than the
        // number of loci would send the run to the conventional algorithm.
        sample.s.EMWinSize = 2;
        sample.s.ComputeAllHaplotypesEM = c.haplotypes;
        sample.s.ComputeAllAllelesEM = c.alleles;
        sample.s.InitialConditionsEM = 2;
        // The return value is 1 even when nothing was asked for, so it does not tell whether an
        // estimate was made.
        EXPECT_EQ(sample.pop.comp_gam_phase_EM(sample.s), 1);
        const std::string text = sample.document.str();
        if (c.blocks.empty()) {
            EXPECT_EQ(text, "");
        }
        // This checks order and presence only, and holds trivially for an empty list. The loop
        // below adds that each block appears once if asked for and not at all otherwise.
        EXPECT_TRUE(in_order(positions(text, c.blocks))) << text;
        for (const char* block : {"Zipper version", "Conventional EM", "Allele frequencies : "}) {
            // The list holds std::string, so the comparison with the literal is by content and not
            // by pointer.
            const bool asked = std::find(c.blocks.begin(), c.blocks.end(), block) != c.blocks.end();
            EXPECT_EQ(em::occurrences(text, block), asked ? 1 : 0) << block;
        }
    }
}

TEST(EMSection, ZipperOverWindowsOfThreeLoci) {
    // Seven loci in windows of three: two windows, the seventh locus left
    // out. Without double heterozygotes the six-locus estimate is the gene
    // count of the six-locus haplotypes.
    const std::vector<em::Individual> individuals = {{"AAAAAAA", "AAAAAAA", 2},
                                                     {"AAAbAAA", "AAAAAAA", 1},
                                                     {"bbbbbbb", "bbbbbbA", 1},
                                                     {"AbAbAbA", "AbAbAbb", 2}};
    em::Sample sample;
    em::add_all(sample, individuals);
    sample.s.EMUseZipper = 1;
    sample.s.EMWinSize = 3;
    // No random orders still means one pass in data order, which the output reports as 1 order of
    // the loci.
    sample.s.EMNumZipRandOrders = 0;
    sample.s.ComputeAllHaplotypesEM = 1;
    sample.s.InitialConditionsEM = 3;
    EXPECT_EQ(sample.pop.comp_gam_phase_EM(sample.s), 1);
    // The reference estimate sees only the 2 x 3 = 6 loci that the windows cover. Over all seven
    // loci its likelihood would differ, because the last locus splits some haplotypes.
    const em::NaiveEM twin(em::first_loci(individuals, 6));
    // The zipper prints its likelihood without the '#' flag and under the label "LogLhood", while
    // the one-pass block uses "%#.10g" and "LogLHood". The two expected texts cannot share these
    // parts.
    const std::string expected = "\n----------------------------------\n"
                                 "Zipper version of the EM algorithm\n"
                                 "----------------------------------\n"
                                 "No. of gene copies in sample                : 12\n"
                                 "No. of random initial conditions for EM     : 3\n"
                                 "No. of different maximum likelihoods found  : 1\n"
                                 "Epsilon value for stopping iterations       : 1.000000e-07\n"
                                 "\nWindow size for zipper EM                   : 3\n"
                                 "Number or loci order                        : 1\n"
                                 "Loci within window                          : 1 2 3 4 5 6 \n"
                                 "LogLhood  : " +
                                 format("%.10g", twin.ln_likelihood) + "\n";
    const std::string text = sample.document.str();
    EXPECT_EQ(text.substr(0, expected.size()), expected);
    EXPECT_EQ(text.substr(expected.size(), std::string(table_heading).size()), table_heading);
    // Over six loci the haplotypes are AAAAAA, AAAbAA, bbbbbb and AbAbAb. With the seventh locus
    // there would be six, so the 4 also shows that this locus is left out.
    EXPECT_NE(after(text, "Total number of possible haplotypes      :").find(" 4\n"), std::string::npos);
    // When the zipper runs and alleles are not asked for, it replaces the one-pass estimate.
    EXPECT_EQ(text.find("Conventional EM"), std::string::npos);
    // The zipper keeps nothing in the sample, whose phenotypes keep their
    // counts.
    EXPECT_EQ(sample.pop.candidates.candidates.count, 0);
    EXPECT_EQ(sample.pop.phenotypes.count, 4);
}

TEST(EMSection, ZipperDrawsOnlyForRandomOrders) {
    // Without random orders the loci keep their data order whatever the
    // generator holds; with them each order is drawn, so that some seeds
    // give another order.
    for (int orders : {0, 2}) {
        SCOPED_TRACE(orders);
        // Collects the distinct lines over the five seeds, so the size of the set tells whether
        // the order depended on the generator.
        std::set<std::string> printed;
        for (int32_t seed : {-99, -7, -1234, -5, -31}) {
            em::Sample sample;
            em::add_all(sample, {{"ABCD", "aBcD", 2}, {"abcd", "abCd", 1}});
            sample.s.EMUseZipper = 1;
            sample.s.EMWinSize = 2;
            sample.s.EMNumZipRandOrders = orders;
            sample.s.ComputeAllHaplotypesEM = 1;
            sample.s.InitialConditionsEM = 1;
            // Seeding comes last before the run, so nothing drawn while the sample is built can
            // shift the sequence that the zipper sees.
            initialize_ran3(seed);
            sample.pop.comp_gam_phase_EM(sample.s);
            const std::string text = sample.document.str();
            // Zero random orders are reported as 1, the data order, and two as 2.
            EXPECT_NE(text.find("Number or loci order                        : " +
                                std::to_string(orders ? orders : 1) + "\n"),
                      std::string::npos);
            // With two orders only the first printed one is compared, which is enough to see the
            // seeds take effect.
            const std::size_t at = text.find("Loci within window                          : ");
            ASSERT_NE(at, std::string::npos);
            // The newline is left out but the blank after the last locus stays, as in the expected
            // "1 2 3 4 ".
            printed.insert(text.substr(at, text.find('\n', at) - at));
        }
        if (orders == 0) {
            EXPECT_EQ(printed,
                      (std::set<std::string>{"Loci within window                          : 1 2 3 4 "}));
        } else {
            // At least two of the five seeds must differ. The test names no particular order, so
            // it does not depend on the exact sequence of the generator.
            EXPECT_GT(printed.size(), 1u);
        }
    }
}

TEST(EMSection, WindowsThatDoNotFitSkipTheZipper) {
    struct Case {
        int window, orders;
    };
    // The sample has three loci. Windows of 0 and -2 are not positive and 4 is more than the loci
    // there are; the last case has a window that fits but a negative number of orders.
    for (const Case& c : std::vector<Case>{{0, 0}, {-2, 1}, {4, 0}, {2, -1}}) {
        SCOPED_TRACE(std::to_string(c.window) + " " + std::to_string(c.orders));
        em::Sample sample;
        em::add_all(sample, {{"ABC", "aBc", 2}, {"abc", "abC", 1}});
        sample.s.EMUseZipper = 1;
        sample.s.EMWinSize = c.window;
        sample.s.EMNumZipRandOrders = c.orders;
        sample.s.ComputeAllHaplotypesEM = 1;
        sample.s.InitialConditionsEM = 2;
        EXPECT_EQ(sample.pop.comp_gam_phase_EM(sample.s), 1);
        const std::string text = sample.document.str();
        EXPECT_EQ(text.find("Zipper version"), std::string::npos);
        // A refused zipper is no failure of the run: the one-pass estimate takes its place exactly
        // once, the return value stays 1, and only the log carries the warning.
        EXPECT_EQ(em::occurrences(text, "Conventional EM algorithm"), 1);
        const std::string log = sample.log.text();
        EXPECT_NE(log.find("#[WARNING #"), std::string::npos) << log;
        EXPECT_NE(
            log.find("from function \"PopGenetics::comp_gam_phase_EM()\" : invalid number of selected loci"),
            std::string::npos)
            << log;
    }
}

TEST(EMSection, PairsAndLociWithoutBootstrap) {
    const std::vector<em::Individual> individuals = {
        {"ABCD", "ABCD", 2}, {"aBcD", "ABCD", 1}, {"abcd", "abCd", 1}, {"AbcD", "abcd", 1}};
    em::Sample sample;
    em::add_all(sample, individuals);
    sample.s.ComputeAllHaplotypesEM = 1;
    sample.s.ComputeAllSubHaplotypesEM = 1;
    sample.s.ComputeAllAllelesEM = 1;
    sample.s.InitialConditionsEM = 3;
    sample.s.NumBootstrapReplicatesEM = 0;
    EXPECT_EQ(sample.pop.comp_gam_phase_EM(sample.s), 1);
    const std::string text = sample.document.str();

    EXPECT_NE(text.find("Standard deviations not computed \n"), std::string::npos);
    const std::string stars = " \n \n*************************************************************";
    EXPECT_NE(text.find(stars + " \n\nBi-locus ML haplotype frequencies : \n\n(0 bootstrap replicates)\n"),
              std::string::npos);
    EXPECT_NE(text.find(stars + " \n\nAllele frequencies : \n\n(0 bootstrap replicates)\n"),
              std::string::npos);
    std::vector<std::string> pairs;
    // The second locus of the pair changes slowest: all pairs ending in 3 come before those ending
    // in 4. Readers of the output that rely on this order depend on the check below.
    for (const char* p : {"1 , 2", "1 , 3", "2 , 3", "1 , 4", "2 , 4", "3 , 4"})
        pairs.push_back(std::string("Allele frequencies for the pair of loci( ") + p + " )\n");
    EXPECT_TRUE(in_order(positions(text, pairs)));
    std::vector<std::string> loci;
    for (const char* l : {"1", "2", "3", "4"})
        loci.push_back(std::string("Allele frequencies for the locus ") + l +
                       "\n--------------------------------\n");
    EXPECT_TRUE(in_order(positions(text, loci)));
    // Six pairs and four loci each say it once. The estimate over all loci words it differently,
    // as "Standard deviations not computed", and so does not add to the 10.
    EXPECT_EQ(em::occurrences(text, "No bootstrap confidence interval estimation\n"), 10);

    // The block of the first pair, in the stream's state after the tables:
    // fixed and scientific together write the general notation with six
    // significant digits and the point.
    const em::NaiveEM twin(em::first_loci(individuals, 2));
    // The first two loci give 5 AB, 1 aB, 3 ab and 1 Ab, 10 gene copies from 5 individuals, with
    // no double heterozygote, so one maximum is expected. The epsilon has five decimals here and
    // six in the one-pass block, because the stream's precision has changed in between.
    const std::string block = "Allele frequencies for the pair of loci( 1 , 2 )\n"
                              "---------------------------------------\n"
                              "\nNo. of gene copies in sample                : 10\n"
                              "No. of random initial conditions for EM     : 3\n"
                              "No bootstrap confidence interval estimation\n"
                              "No. of different maximum likelihoods found  : 1\n"
                              "Epsilon value for stopping iterations       : 1.00000e-07\n"
                              "Logarithm of the sample maximum-likelihood  : " +
                              format("%#.6g", twin.ln_likelihood) + "\n" + table_heading;
    EXPECT_NE(text.find(block), std::string::npos) << text;
}

TEST(EMSection, AnEMWithoutStartOrIterationEstimatesNothing) {
    // Settings files that leave out the EM keys read them as 0. No start or
    // no iteration: no estimate at all. No start for the bootstrap: no
    // standard deviations, also for the pairs of loci and the loci.
    struct Case {
        // Each case sets exactly one of the three numbers to 0, so the log line can be tied to a
        // single key.
        int starts, iterations, bootstrap_starts;
        bool estimated;
        const char* keys; // the log line naming the keys below 1
    };
    for (const Case& c :
         std::vector<Case>{{0, 1000, 10, false, "\tSettings keys below 1: InitialConditionsEM = 0\n"},
                           {2, 0, 10, false, "\tSettings keys below 1: MaximumNumOfIterationsEM = 0\n"},
                           {2, 1000, 0, true, "\tSettings keys below 1: NumInitCondBootstrapEM = 0\n"}}) {
        SCOPED_TRACE(std::to_string(c.starts) + " " + std::to_string(c.iterations) + " " +
                     std::to_string(c.bootstrap_starts));
        em::Sample sample;
        em::add_all(sample, counted);
        sample.s.ComputeAllHaplotypesEM = 1;
        sample.s.ComputeAllAllelesEM = 1;
        sample.s.InitialConditionsEM = c.starts;
        sample.s.MaximumNumOfIterationsEM = c.iterations;
        // Replicates are asked for in every case. In the last one it is therefore the missing
        // start of the bootstrap, not a lack of replicates, that leaves out the standard
        // deviations.
        sample.s.NumBootstrapReplicatesEM = 10;
        sample.s.NumInitCondBootstrapEM = c.bootstrap_starts;
        EXPECT_EQ(sample.pop.comp_gam_phase_EM(sample.s), 1);
        const std::string text = sample.document.str();
        // The same message is logged in all three cases, also when only the bootstrap lacks its
        // start; the line with the keys tells them apart.
        EXPECT_NE(sample.log.text().find("\"PopGenetics::comp_gam_phase_EM()\" : the EM algorithm needs at "
                                         "least one initial condition and one iteration\n"),
                  std::string::npos)
            << sample.log.text();
        EXPECT_NE(sample.log.text().find(c.keys), std::string::npos) << sample.log.text();
        if (!c.estimated) {
            EXPECT_NE(text.find("\nNo estimation: the EM algorithm needs at least one initial condition and "
                                "one iteration\n"),
                      std::string::npos)
                << text;
            EXPECT_EQ(text.find("LogLHood"), std::string::npos);
            // Alleles were asked for, yet their part is dropped together with the main estimate,
            // heading included.
            EXPECT_EQ(text.find("Allele frequencies"), std::string::npos);
            continue;
        }
        EXPECT_NE(text.find("LogLHood  : "), std::string::npos);
        EXPECT_NE(text.find("Standard deviations not computed \n"), std::string::npos) << text;
        EXPECT_EQ(text.find("No. of bootstraps"), std::string::npos);
        // The heading for the loci reports 0 replicates although the settings ask for 10.
        EXPECT_NE(text.find(" \n\nAllele frequencies : \n\n(0 bootstrap replicates)\n"), std::string::npos);
    }
}

// A stop asked when the bootstrap begins leaves the estimate, and the
// announced bootstrap writes nothing (no frequencies with partial s.d.'s).
// A stop before the estimate leaves nothing of it: the likelihood of the
// starts made so far is none.
TEST(EMSection, StopFlagAtTheBootstrap) {
    // The member keeps the old callback when the object is made, so the object must be declared
    // before the callback is replaced below. The destructor puts it back on every way out,
    // including the early return of a failed ASSERT.
    struct Restore {
        ~Restore() { settings::terminate_requested = kept; }
        bool (*kept)() = settings::terminate_requested;
    } restore;
    settings::work_counted = true;
    // The lambda captures nothing, so it converts to the plain function pointer. It asks for a
    // stop as soon as the current message speaks of standard deviations, which lets the estimate
    // finish first.
    settings::terminate_requested = [] {
        return settings::message_copy().find("standard deviations") != std::string::npos;
    };
    for (bool at_bootstrap : {true, false}) {
        SCOPED_TRACE(at_bootstrap ? "at the bootstrap" : "before the estimate");
        em::Sample sample;
        em::add_all(sample, counted);
        sample.s.ComputeAllHaplotypesEM = 1;
        sample.s.ComputeAllAllelesEM = 1;
        sample.s.NumBootstrapReplicatesEM = 10;
        // The first round leaves a message that mentions standard deviations. Without clearing it,
        // the callback could ask for a stop before the run has set any message of its own.
        settings::set_message("");
        // This second way to stop is set before the run begins, so it takes effect ahead of the
        // estimate, independently of the message.
        if (!at_bootstrap) sample.s.StopFlag = 1;
        EXPECT_EQ(sample.pop.comp_gam_phase_EM(sample.s), -1000);
        const std::string text = sample.document.str();
        // The value -1000 is the return code of a stopped run and must not turn up as a number in
        // the document.
        EXPECT_EQ(text.find("-1000"), std::string::npos) << text;
        EXPECT_EQ(text.find("Allele frequencies"), std::string::npos);
        if (!at_bootstrap) {
            EXPECT_EQ(text.find("LogLHood"), std::string::npos) << text;
            continue;
        }
        EXPECT_NE(text.find("LogLHood  : "), std::string::npos) << text;
        // The stop marker follows the announcement.
        const std::string last =
            "No. of bootstraps for generating s.d.'s      : 10\n" + std::string(settings::stop_marker);
        // Guards the subtraction below: the sizes are unsigned, so a text shorter than the
        // expected ending would wrap around to a huge offset.
        ASSERT_GE(text.size(), last.size());
        EXPECT_EQ(text.substr(text.size() - last.size()), last);
    }
}

TEST(EMSection, AnEstimateThatReachesNoLikelihoodWritesNone) {
    // A fixed inbreeding coefficient of 1 leaves a heterozygote no
    // probability under any frequencies: no start reaches a finite
    // likelihood. Neither the one-pass estimate nor the zipper (whose second
    // window meets the heterozygotes) writes a likelihood, a standard
    // deviation or a table (the counts of the expansion are no
    // frequencies); the log names an individual that cannot be explained.
    // The single-locus estimates, made without inbreeding, are written.
    for (const bool zipper : {false, true}) {
        SCOPED_TRACE(zipper);
        em::Sample sample;
        em::add_all(sample, counted);
        sample.s.ComputeAllHaplotypesEM = 1;
        // Alleles beside the zipper would also start the one-pass estimate, adding a second block
        // and a second log entry, so they are asked for only without the zipper.
        sample.s.ComputeAllAllelesEM = zipper ? 0 : 1;
        sample.s.EMUseZipper = zipper ? 1 : 0;
        // At the first locus all individuals of the sample are homozygous, and only the second has
        // heterozygotes. Windows of one locus thus let the first window succeed and the failure
        // come at the second.
        sample.s.EMWinSize = 1;
        sample.s.InitialConditionsEM = 3;
        // A bootstrap with valid numbers is asked for, so the missing standard deviations below
        // can only come from the failed estimate.
        sample.s.NumBootstrapReplicatesEM = 10;
        sample.s.NumInitCondBootstrapEM = 2;
        sample.s.EMEstimateInbreedingCoeff = 1;
        sample.s.EMInbreedingFixedVal = 1.0;
        EXPECT_EQ(sample.pop.comp_gam_phase_EM(sample.s), 1);
        const std::string text = sample.document.str();
        const std::string block =
            zipper ? "Zipper version of the EM algorithm" : "Conventional EM algorithm  (one pass)";
        const std::string rule(block.size(), '-');
        EXPECT_NE(
            text.find(
                "\n" + rule + "\n" + block + "\n" + rule +
                "\nNo estimation: no initial condition of the EM algorithm reached a finite likelihood\n"),
            std::string::npos)
            << text;
        // The single-locus estimates are valid and may contain the words searched for below, so
        // the text is cut before them. In the zipper case the heading is absent, find() gives
        // npos, and the whole text is searched.
        const std::string estimate = text.substr(0, text.find("Allele frequencies : "));
        for (const char* absent : {"LogLHood", "LogLhood", "haplotype frequencies :", "Sum of all",
                                   "bootstraps", "Standard deviations", "frequencies of genotypes", "340282"})
            EXPECT_EQ(estimate.find(absent), std::string::npos) << absent << "\n" << text;
        const std::string log = sample.log.text();
        // One entry for the whole run, although all three starts fail.
        EXPECT_EQ(
            em::occurrences(log, "\"PopGenetics::comp_gam_phase_EM()\" : a phenotype has zero probability\n"),
            1)
            << log;
        // The words after the sample name tell which estimate failed, the one over all loci or the
        // zipper's.
        EXPECT_NE(
            log.find(std::string("\t\tSample \"\", ") + (zipper ? "zipper windows" : "all loci") +
                     ": no initial condition of the EM algorithm reached a finite likelihood (individual "
                     "\"i2\" has probability 0)\n"),
            std::string::npos)
            << log;
        // The two loci write one such line each. The zipper case did not ask for them.
        EXPECT_EQ(em::occurrences(text, "Logarithm of the sample maximum-likelihood  : "), zipper ? 0 : 2);
    }
}

TEST(EMSection, ExpansionsBeyondTheBoundAreNotEstimated) {
    // Two individuals heterozygous at 22 loci: 2 x 2^21 phases, beyond the
    // genotypes one estimation takes. The one-pass estimate is refused
    // before anything is built, and the log names the zipper, which
    // estimates the same individuals window by window.
    const std::vector<em::Individual> individuals = {{std::string(22, 'a'), std::string(22, 'b'), 1},
                                                     {std::string(22, 'a'), std::string(22, 'c'), 1}};
    // An individual heterozygous at h loci has 2^(h-1) phases, here 2^21 = 2097152. One individual
    // alone already exceeds the bound of 1048576 = 2^20.
    for (const bool zipper : {false, true}) {
        SCOPED_TRACE(zipper);
        em::Sample sample;
        em::add_all(sample, individuals);
        sample.s.ComputeAllHaplotypesEM = 1;
        sample.s.EMUseZipper = zipper ? 1 : 0;
        // The 22 loci make eleven windows of two, so the zipper never has to expand an individual
        // over all loci at once.
        sample.s.EMWinSize = 2;
        sample.s.InitialConditionsEM = 2;
        sample.s.MaximumNumOfIterationsEM = 100;
        // A refusal also returns 1, so callers learn of it from the document and the log only.
        EXPECT_EQ(sample.pop.comp_gam_phase_EM(sample.s), 1);
        const std::string text = sample.document.str();
        const std::string log = sample.log.text();
        if (zipper) {
            EXPECT_NE(text.find("LogLhood  : "), std::string::npos) << text;
            EXPECT_EQ(log.find("too many heterozygous loci"), std::string::npos) << log;
            continue;
        }
        EXPECT_NE(
            text.find("\nNo estimation: the phenotypes expand into more genotypes than one estimation takes "
                      "(EMUseZipper=1 estimates many loci window by window)\n"),
            std::string::npos)
            << text;
        EXPECT_EQ(text.find("LogLHood"), std::string::npos);
        EXPECT_EQ(sample.pop.candidates.candidates.count, 0);
        // An empty genotype list of the first phenotype shows that the size is tested before the
        // expansion, not after memory has been spent on it.
        EXPECT_EQ(sample.pop.phenotypes.table[0]->genotypes.count, 0);
        EXPECT_EQ(em::occurrences(
                      log, "\"Population::calc_ML_hapl_freq_hill95_LD()\" : too many heterozygous loci\n"),
                  1)
            << log;
        EXPECT_NE(
            log.find("more than the 1048576 genotypes one EM estimation takes: not estimated. For many loci "
                     "the zipper (EMUseZipper=1) estimates the haplotypes window by window"),
            std::string::npos)
            << log;
    }
}

TEST(EMSection, ZipperWeighsIndividualsByTheirCount) {
    // The zipper estimates from the phenotypes and their counts, as the
    // one-pass estimate does: a class of a million identical individuals
    // stays one phenotype. Without double heterozygotes the estimate is the
    // gene count.
    const std::vector<em::Individual> individuals = {
        {"ABCD", "ABCD", 1000000}, {"ABCD", "ABCd", 2}, {"abcd", "abcd", 1}, {"aBcd", "abcd", 2}};
    em::Sample sample;
    em::add_all(sample, individuals);
    sample.s.ComputeAllHaplotypesEM = 1;
    sample.s.EMUseZipper = 1;
    sample.s.EMWinSize = 2;
    sample.s.EMNumZipRandOrders = 0;
    sample.s.InitialConditionsEM = 2;
    EXPECT_EQ(sample.pop.comp_gam_phase_EM(sample.s), 1);
    // Windows of two cover all four loci, so here the reference can use the individuals as they
    // are, with no locus left out.
    const em::NaiveEM twin(individuals);
    const std::string text = sample.document.str();
    EXPECT_NE(text.find("LogLhood  : " + format("%.10g", twin.ln_likelihood) + "\n"), std::string::npos)
        << text;
    EXPECT_EQ(sample.pop.phenotypes.count, 4);
    // The printed phenotypes are counted as well: expanding the first class would give a million
    // entries instead of four.
    EXPECT_EQ(em::occurrences(text, "Phenotype #"), 4);
}

TEST(EMSection, NoBootstrapDrawsABillionIndividuals) {
    // Classes of a hundred million individuals: the estimate is made from
    // the classes, but a bootstrap replicate would draw 800 million
    // individuals one by one. Only the standard deviations are left out,
    // with their reason; the estimate and the other parts are made.
    constexpr double scale = 1e8;
    em::Sample sample;
    for (const em::Individual& i : counted)
        sample.add(i.g1, i.g2, i.count * scale);
    // Haplotypes, alleles and a bootstrap with valid numbers are all asked for, so the size of the
    // sample is the only reason left for dropping the standard deviations.
    sample.s.ComputeAllHaplotypesEM = 1;
    sample.s.ComputeAllAllelesEM = 1;
    sample.s.InitialConditionsEM = 2;
    sample.s.NumBootstrapReplicatesEM = 10;
    sample.s.NumInitCondBootstrapEM = 2;
    EXPECT_EQ(sample.pop.comp_gam_phase_EM(sample.s), 1);
    const std::string text = sample.document.str();
    // The 8 individuals times 1e8 give 800000000. The same reason must stand in the document and
    // in the log, so it is built once and each check adds its own opening words.
    const std::string why = "the 800000000 individuals of sample \"" + std::string(sample.pop.name.c_str()) +
                            "\" are more than a bootstrap replicate draws (1048576)";
    EXPECT_NE(text.find("\nStandard deviations not computed: " + why + "\n"), std::string::npos) << text;
    EXPECT_NE(sample.log.text().find("\t\tNo bootstrap of the EM estimates: " + why + "\n"),
              std::string::npos)
        << sample.log.text();
    EXPECT_NE(sample.log.text().find(
                  "\"PopGenetics::comp_gam_phase_EM()\" : too many alleles, or too large sample"),
              std::string::npos);
    EXPECT_NE(text.find("LogLHood  : "), std::string::npos);
    EXPECT_EQ(text.find("No. of bootstraps"), std::string::npos);
    // The limit holds for the single loci too: their estimates are written, but with 0 replicates.
    EXPECT_NE(text.find(" \n\nAllele frequencies : \n\n(0 bootstrap replicates)\n"), std::string::npos);
    // Scaling every class by the same factor cancels out: AB has 8e8 of 1.6e9 gene copies, again
    // 0.5. The frequencies must match those of the unscaled sample in ConventionalBlock.
    em::expect_same_frequencies(em::frequencies_of(sample.pop.candidates),
                                {{"AB", 0.5}, {"Ab", 0.125}, {"ab", 0.25}, {"aB", 0.125}}, 1e-7);
}
