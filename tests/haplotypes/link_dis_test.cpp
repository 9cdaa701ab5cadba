// The likelihood-ratio test of linkage disequilibrium: its statistic
// against the naive twin's likelihoods, its permutation P value against the
// exact enumeration of a small table, the section's texts and its files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "datatypes/sample_fixture.h"
#include "em_fixture.h"
#include "foundation/public.h"
#include "haplotypes/beyond_em.h"

namespace {
std::string fixed5(double value, int width) {
    char text[64];
    std::snprintf(text, sizeof text, "%*.5f", width, value);
    return text;
}

// The largest log-likelihood the twin reaches from equal and from five
// unequal starts (two biallelic loci may have two maxima).
double ln_disequilibrium(const std::vector<em::Individual>& individuals) {
    double best = em::NaiveEM(individuals).ln_likelihood;
    for (uint32_t start = 1; start <= 5; ++start)
        best = std::max(best, em::NaiveEM(individuals, false, 0.0, false, start).ln_likelihood);
    return best;
}

double twin_T(const std::vector<em::Individual>& individuals) {
    return -2.0 * (ln_disequilibrium(individuals) - em::ln_equilibrium(individuals));
}

std::string chi_square_line(double S, int df) {
    return "  Chi-square test value=" + fixed5(S, 8) + " (P = " + fixed5(Prob_of_chi_sq(df, S), 8) + ",  " +
           std::to_string(df) + " d.f.)\n";
}

// The linkage section of a sample read from a project, its phenotypes
// compared as a run compares them: N permutations, from seed -3.
std::string section_of(em::ProjectSample& project, int exact, int64_t N) {
    PopGenetics& pop = project.pop();
    pop.compare_phenotypes();
    project.s().MakeExactTestLD = exact;
    initialize_ran3(-3);
    pop.calc_all_link_dis(project.document, pop.phenotypes, project.s(), 50, N, 1000, 1e-9);
    return project.document.str();
}

// A sample of three loci: the first two in strong disequilibrium (the
// haplotypes AB and ab), the third monomorphic.
em::Sample& associated(em::Sample& sample) {
    // One phenotype per individual.
    for (const em::Individual& ind : std::vector<em::Individual>{
             {"ABx", "ABx", 6}, {"abx", "abx", 5}, {"ABx", "abx", 4}, {"aBx", "abx", 1}})
        for (int k = 0; k < ind.count; ++k)
            sample.add(ind.g1, ind.g2);
    sample.pop.compare_phenotypes();
    return sample;
}
} // namespace

TEST(LinkageTest, StatisticFromTheTwoLikelihoods) {
    const std::vector<em::Individual> individuals = em::random_individuals(30, 3, 3, 7);
    em::Sample sample;
    em::add_all(sample, individuals);
    sample.pop.compare_phenotypes();
    sample.s.InitialCondEMLD = 5;
    for (const auto& pair : std::vector<std::pair<int, int>>{{0, 1}, {0, 2}, {1, 2}}) {
        SCOPED_TRACE(std::to_string(pair.first) + "," + std::to_string(pair.second));
        std::vector<em::Individual> two;
        for (const em::Individual& ind : individuals)
            two.push_back(
                {{ind.g1[pair.first], ind.g1[pair.second]}, {ind.g2[pair.first], ind.g2[pair.second]}, 1});
        const em::Sample::PairResult r = sample.test_pair(pair.first, pair.second, 10, 100000, 1e-12);
        EXPECT_NEAR(r.ln_LE, em::ln_equilibrium(two), 1e-9);
        EXPECT_NEAR(r.ln_LD, ln_disequilibrium(two), 1e-8);
        EXPECT_NEAR(r.S, std::fabs(twin_T(two)), 1e-8);
        EXPECT_EQ(r.done, 12);
        std::set<char> a, b;
        for (const em::Individual& ind : two) {
            a.insert({ind.g1[0], ind.g2[0]});
            b.insert({ind.g1[1], ind.g2[1]});
        }
        EXPECT_EQ(sample.pop.LD_degrees_of_freedom, static_cast<int>((a.size() - 1) * (b.size() - 1)));
    }
}

TEST(LinkageTest, AlleleFrequenciesCountEveryGeneCopy) {
    // Locus 1: a on 7 of 8 gene copies; locus 2: b on 7 of 8. A third locus
    // that no individual carries has no gene copy: reported, its allele
    // left as it was.
    em::Sample sample;
    em::add_all(sample, {{"ab", "ab", 3}, {"ac", "bb", 1}});
    TAllele* unmet = allele(sample.alleles, 2, "z");
    unmet->count = 0.25;
    EXPECT_EQ(sample.pop.update_allele_freq(), 0.0);
    EXPECT_DOUBLE_EQ(allele(sample.alleles, 0, "a")->count, 7.0 / 8);
    EXPECT_DOUBLE_EQ(allele(sample.alleles, 0, "b")->count, 1.0 / 8);
    EXPECT_DOUBLE_EQ(allele(sample.alleles, 1, "b")->count, 7.0 / 8);
    EXPECT_DOUBLE_EQ(allele(sample.alleles, 1, "c")->count, 1.0 / 8);
    EXPECT_EQ(unmet->count, 0.25);
    EXPECT_NE(sample.log.text().find(
                  "from function \"Population::update_allele_freq()\" : sum of allele frequencies is zero"),
              std::string::npos)
        << sample.log.text();
}

TEST(LinkageTest, PermutationPValueAgainstTheExactOne) {
    // Four individuals at two biallelic loci: every arrangement of the
    // eight first-locus alleles among the gene copies is equally likely
    // under the permutation; the exact P value counts those whose statistic
    // is at least the observed one (ties within 1e-10).
    const std::vector<em::Individual> observed = {
        {"AB", "AB", 1}, {"AB", "ab", 1}, {"aB", "ab", 1}, {"Ab", "ab", 1}};
    const double T = twin_T(observed);
    std::vector<char> first;
    for (const em::Individual& ind : observed) {
        first.push_back(ind.g1[0]);
        first.push_back(ind.g2[0]);
    }
    std::vector<int> order(8);
    for (int k = 0; k < 8; ++k)
        order[static_cast<std::size_t>(k)] = k;
    // The likelihoods depend on the individuals' unordered genotypes only:
    // arrangements with the same ones share their statistic.
    std::map<std::vector<std::string>, double> statistic_of;
    long extreme = 0, arrangements = 0;
    do {
        std::vector<em::Individual> permuted = observed;
        std::vector<std::string> key;
        for (std::size_t i = 0; i < 4; ++i) {
            em::Individual& ind = permuted[i];
            ind.g1[0] = first[static_cast<std::size_t>(order[2 * i])];
            ind.g2[0] = first[static_cast<std::size_t>(order[2 * i + 1])];
            key.push_back({std::min(ind.g1[0], ind.g2[0]), std::max(ind.g1[0], ind.g2[0]),
                           std::min(ind.g1[1], ind.g2[1]), std::max(ind.g1[1], ind.g2[1])});
        }
        std::sort(key.begin(), key.end());
        auto found = statistic_of.find(key);
        const double U = found != statistic_of.end() ? found->second : statistic_of[key] = twin_T(permuted);
        if (T > U || std::fabs(U - T) < 1e-10) ++extreme;
        ++arrangements;
    } while (std::next_permutation(order.begin(), order.end()));
    ASSERT_EQ(arrangements, 40320);
    const double exact = static_cast<double>(extreme) / arrangements;

    em::Sample sample;
    em::add_all(sample, observed);
    sample.pop.compare_phenotypes();
    const em::Sample::PairResult r = sample.test_pair(0, 1, 10000, 1000, 1e-9);
    const double P = r.P;
    EXPECT_EQ(r.done, 10100);
    EXPECT_EQ(sample.s.LastLDPValue, P);
    EXPECT_GT(sample.s.LastLDPValueSD, 0.0);
    EXPECT_NEAR(P, exact, 3 * sample.s.LastLDPValueSD) << "exact " << exact;
    EXPECT_GT(exact, 0.05);
}

TEST(LinkageTest, SectionTexts) {
    em::Sample sample;
    associated(sample);
    sample.s.MakeExactTestLD = 1;
    sample.s.InitialCondEMLD = 3;
    sample.pop.calc_all_link_dis(sample.document, sample.pop.phenotypes, sample.s, 50, 1000, 1000, 1e-9);
    const std::string text = sample.document.str();
    const std::vector<em::Individual> two = {
        {"AB", "AB", 6}, {"ab", "ab", 5}, {"AB", "ab", 4}, {"aB", "ab", 1}};
    const double S = std::fabs(twin_T(two));
    const std::string heading = "\n\nTest of linkage disequilibrium for all pairs of loci:\n" +
                                std::string(53, '-') +
                                "\n\n\nPermutation test using the EM algorithm\n"
                                "Number of permutations               : 1000\n"
                                "Number of initial conditions for EM  : 3\n\n";
    ASSERT_EQ(text.substr(0, heading.size()), heading);
    const std::string pair01 = "Pair(0, 1)\n          LnLHood LD : " + fixed5(ln_disequilibrium(two), 10) +
                               "          LnLHood LE : " + fixed5(em::ln_equilibrium(two), 10) +
                               "\n          Exact P= ";
    EXPECT_EQ(text.substr(heading.size(), pair01.size()), pair01);
    EXPECT_NE(text.find("(1023 permutations done)   " + chi_square_line(S, 1)), std::string::npos) << text;
    // The monomorphic third locus: its pairs are not tested.
    const std::string untested = "          Exact P=  1.00000  +-   0.00000 (0 permutations done)   ";
    for (const char* pair : {"Pair(0, 2)\n", "Pair(1, 2)\n"}) {
        const std::string block = std::string(pair) +
                                  "          LnLHood LD :    0.00000          LnLHood LE :    0.00000\n" +
                                  untested + "  Chi-square test value= 0.00000 (P =  1.00000,  0 d.f.)\n";
        EXPECT_NE(text.find(block), std::string::npos) << block;
    }
    const std::string rule(69, '-');
    EXPECT_NE(text.find("\n\nHistogram of the number of linked loci per locus\n\n" + rule +
                        "\nLocus:     0    1    2\n" + rule + "\n           1    1    0\n" + rule + "\n\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("Table of significant linkage disequilibrium (significance level="),
              std::string::npos);
    const std::string table = text.substr(text.find("Table of significant"));
    EXPECT_EQ(em::occurrences(table, "+"), 2);
}

TEST(LinkageTest, OnlyChiSquareLinesWithoutTheExactTestOption) {
    em::Sample sample;
    em::add_all(sample, em::random_individuals(20, 3, 2, 3));
    sample.pop.compare_phenotypes();
    sample.s.MakeExactTestLD = 0;
    sample.pop.calc_all_link_dis(sample.document, sample.pop.phenotypes, sample.s, 50, 20, 1000, 1e-7);
    const std::string text = sample.document.str();
    EXPECT_EQ(text.find("Pair("), std::string::npos);
    EXPECT_EQ(text.find("permutations done"), std::string::npos);
    EXPECT_EQ(em::occurrences(text, "  Chi-square test value="), 3);
    // Pair order: j outer from 1, i inner below it: (0,1), (0,2), (1,2).
    const std::vector<em::Individual> individuals = em::random_individuals(20, 3, 2, 3);
    std::vector<std::string> lines;
    for (const auto& pair : std::vector<std::pair<int, int>>{{0, 1}, {0, 2}, {1, 2}}) {
        std::vector<em::Individual> two;
        for (const em::Individual& ind : individuals)
            two.push_back(
                {{ind.g1[pair.first], ind.g1[pair.second]}, {ind.g2[pair.first], ind.g2[pair.second]}, 1});
        std::set<char> a, b;
        for (const em::Individual& ind : two) {
            a.insert({ind.g1[0], ind.g2[0]});
            b.insert({ind.g1[1], ind.g2[1]});
        }
        lines.push_back(
            chi_square_line(std::fabs(twin_T(two)), static_cast<int>((a.size() - 1) * (b.size() - 1))));
    }
    std::size_t at = 0;
    for (const std::string& line : lines) {
        const std::size_t found = text.find(line, at);
        EXPECT_NE(found, std::string::npos) << line << text;
        at = found == std::string::npos ? at : found + 1;
    }
}

TEST(LinkageTest, PerfectAssociationIsSignificant) {
    em::Sample sample;
    em::add_all(sample, {{"AB", "AB", 8}, {"ab", "ab", 8}, {"AB", "ab", 4}});
    sample.pop.compare_phenotypes();
    const em::Sample::PairResult r = sample.test_pair(0, 1, 1000, 1000, 1e-7);
    EXPECT_LT(r.P, 0.01);
    EXPECT_GT(r.S, 20.0);
}

TEST(LinkageTest, AnSdNeverBelowThatOfOnePermutationCountedTheOtherWay) {
    // Twenty individuals of each haplotype pair, homozygous: no shuffle of
    // the first locus reaches the observed statistic, every class estimates
    // 0, and the s.d. is that of one permutation in all of them: 1/110 for
    // 10 classes of 11, 1/1023 for 31 classes of 33.
    for (const auto& [N, done, sd] :
         {std::tuple<long, long, const char*>{100, 110, "0.00909"}, {1000, 1023, "0.00098"}}) {
        SCOPED_TRACE(N);
        em::Sample sample;
        em::add_all(sample, {{"AB", "AB", 20}, {"ab", "ab", 20}});
        sample.pop.compare_phenotypes();
        sample.s.MakeExactTestLD = 1;
        sample.pop.calc_all_link_dis(sample.document, sample.pop.phenotypes, sample.s, 50, N, 1000, 1e-9);
        const std::string text = sample.document.str();
        EXPECT_NE(text.find("Exact P=  0.00000  +-   " + std::string(sd) + " (" + std::to_string(done) +
                            " permutations done)"),
                  std::string::npos)
            << text;
        EXPECT_DOUBLE_EQ(sample.s.LastLDPValueSD, 1.0 / done);
    }
}

TEST(LinkageTest, FewerThanOnePermutationIsNoPermutationTest) {
    for (int64_t N : {int64_t{0}, int64_t{-5}}) {
        SCOPED_TRACE(N);
        em::Sample sample;
        associated(sample);
        sample.s.MakeExactTestLD = 1;
        sample.pop.calc_all_link_dis(sample.document, sample.pop.phenotypes, sample.s, 50, N, 1000, 1e-7);
        const std::string text = sample.document.str();
        EXPECT_EQ(em::occurrences(text, "Exact P=  1.00000  +-   0.00000 (0 permutations done)"), 3) << text;
        // The statistic of the tested pair is still computed.
        EXPECT_EQ(em::occurrences(text, "Chi-square test value= 0.00000"), 2);
        EXPECT_NE(
            sample.log.text().find("Loci 0 and 1: fewer than one permutation asked, no permutation test"),
            std::string::npos);
    }
}

TEST(LinkageTest, AnEMWithoutStartOrIterationTestsNoPair) {
    // Settings files that leave out the EM keys read them as 0: the EM would
    // estimate nothing, so no pair gets a likelihood, a statistic or a P value.
    struct Case {
        int starts, iterations;
        const char* keys; // the log line naming the keys below 1
    };
    for (const Case& c : std::vector<Case>{{0, 1000, "\tSettings keys below 1: InitialCondEMLD = 0\n"},
                                           {2, 0, "\tSettings keys below 1: MaximumNumOfIterationsEM = 0\n"},
                                           {-1, -1,
                                            "\tSettings keys below 1: InitialCondEMLD = -1, "
                                            "MaximumNumOfIterationsEM = -1\n"}}) {
        SCOPED_TRACE(std::to_string(c.starts) + " " + std::to_string(c.iterations));
        em::Sample sample;
        associated(sample);
        sample.s.MakeExactTestLD = 1;
        sample.s.InitialCondEMLD = c.starts;
        sample.pop.calc_all_link_dis(sample.document, sample.pop.phenotypes, sample.s, 50, 100, c.iterations,
                                     1e-7);
        const std::string text = sample.document.str();
        EXPECT_NE(text.find("\nNo pair tested: the EM algorithm needs at least one initial condition and one "
                            "iteration\n"),
                  std::string::npos)
            << text;
        EXPECT_EQ(text.find("LnLHood"), std::string::npos);
        EXPECT_EQ(text.find("Chi-square"), std::string::npos);
        EXPECT_NE(sample.log.text().find("\"Population::calc_all_link_dis()\" : the EM algorithm needs at "
                                         "least one initial condition and one iteration\n"),
                  std::string::npos)
            << sample.log.text();
        EXPECT_NE(sample.log.text().find(c.keys), std::string::npos) << sample.log.text();
    }
}

TEST(LinkageTest, HistogramFileKeepsTheSettingAsItWas) {
    struct Case {
        int flag;
        bool written;
    };
    for (const Case& c : std::vector<Case>{{0, false}, {1, true}, {3, true}}) {
        SCOPED_TRACE(c.flag);
        CaseDirectory directory(c.flag);
        em::Sample sample;
        associated(sample);
        sample.pop.name = "pop";
        sample.s.LDDistanceFile = "ld_dis.xl";
        sample.s.PrintFlagHistogramLD = c.flag;
        for (int run = 0; run < 2; ++run) {
            sample.pop.calc_all_link_dis(sample.document, sample.pop.phenotypes, sample.s, 50, 100, 1000,
                                         1e-7);
            EXPECT_EQ(sample.s.PrintFlagHistogramLD, c.flag);
        }
        EXPECT_EQ(file_exists("ld_dis.xl"), c.written);
        if (!c.written) continue;
        const std::string one = "Histogram for population : pop\n\n"
                                "Loci \t  Number of linked loci\t Polymorphic Locus\n"
                                "0\t1\t1\n"
                                "1\t1\t1\n"
                                "2\t0\t0\n"
                                "\n\n";
        EXPECT_EQ(read_file("ld_dis.xl"), one + one);
    }
}

TEST(LinkageTest, OneLocusIsNotTested) {
    em::Sample sample;
    em::add_all(sample, {{"A", "a", 2}, {"a", "a", 1}});
    sample.pop.compare_phenotypes();
    sample.pop.calc_all_link_dis(sample.document, sample.pop.phenotypes, sample.s, 50, 100, 1000, 1e-7);
    const std::string text = sample.document.str();
    EXPECT_NE(text.find("\nThe permutation test is not possible with only 1 locus\n"), std::string::npos);
    EXPECT_EQ(text.find("Chi-square"), std::string::npos);
    EXPECT_NE(text.find("Locus:     0\n"), std::string::npos);
}

TEST(LinkageTest, RecessiveDataAreResampled) {
    // Two loci with the recessive allele '0': the test draws samples under
    // linkage equilibrium from each locus's estimated allele frequencies.
    em::Sample sample(2, true);
    sample.s.RecessiveAllelesEM = 1;
    em::add_all(sample, {{"ab", "ab", 8}, {"cd", "cd", 8}, {"ab", "cd", 4}, {"00", "00", 2}});
    sample.pop.compare_phenotypes();
    sample.s.MakeExactTestLD = 1;
    sample.pop.calc_all_link_dis(sample.document, sample.pop.phenotypes, sample.s, 50, 100, 1000, 1e-7);
    const std::string text = sample.document.str();
    EXPECT_NE(text.find("\nResampling test using the EM algorithm (recessive data)\n"), std::string::npos);
    EXPECT_NE(text.find("(110 permutations done)"), std::string::npos) << text;
    EXPECT_LT(sample.s.LastLDPValue, 0.01);
}

TEST(LinkageTest, PairsWithoutClassesAndLociMarkedByTheirLinks) {
    em::Sample sample;
    associated(sample);
    int selection[3] = {2, 0, 1};
    int64_t done = 7;
    double S = 0, ln_LD = 0, ln_LE = 0;
    const double P = sample.pop.calc_pairwise_LD(selection, sample.pop.phenotypes, sample.s, done, S, ln_LD,
                                                 ln_LE, 2, 200, 1000, 1e-7);
    EXPECT_EQ(done, 0);
    EXPECT_EQ(sample.s.LastLDPValueSD, 0.0);
    // A share of 200 permutations.
    EXPECT_EQ(P * 200, std::round(P * 200));
    EXPECT_LT(P, 0.05);
    int marks[3] = {-1, -1, -1};
    sample.pop.calc_all_pairwise_LDs(sample.pop.phenotypes, sample.s, marks, 0.05, 0.2, 2, 100, 1000, 1e-7);
    EXPECT_EQ(std::vector<int>(marks, marks + 3), (std::vector<int>{1, 1, 0}));
}

TEST(LinkageTest, AllPairsFastReadsNoParameterFile) {
    // A parameter file in the working directory asking for inbreeding and
    // four permutations: the test takes its arguments instead.
    write_file("HapFreqPar.txt", "1\n0.3\n7\n1\n10\n0\n0.1\n4\n");
    em::Sample sample;
    associated(sample);
    sample.pop.calc_all_link_dis_fast(sample.document, sample.pop.phenotypes, sample.s, 2, 25, 1000, 1e-7);
    const std::string text = sample.document.str();
    EXPECT_NE(text.find("Pair(0, 1) : Exact P= "), std::string::npos) << text;
    EXPECT_NE(text.find("(30 permutations done)   "), std::string::npos) << text;
    EXPECT_EQ(text.find("Histogram"), std::string::npos);
}

TEST(LinkageTest, SampleReadFromAProject) {
    const std::vector<em::Individual> individuals = {
        {"ABx", "ABx", 6}, {"abx", "abx", 5}, {"ABx", "abx", 4}, {"aBx", "abx", 1}};
    em::ProjectSample project(individuals);
    PopGenetics& pop = project.pop();
    pop.compare_phenotypes();
    EXPECT_EQ(pop.sample_size, 32.0);
    settings& s = project.s();
    std::stringstream& document = project.document;
    s.MakeExactTestLD = 1;
    initialize_ran3(-3);
    pop.calc_all_link_dis(document, pop.phenotypes, s, 50, 100, 1000, 1e-9);
    const std::string text = document.str();
    const std::vector<em::Individual> two = em::first_loci(individuals, 2);
    EXPECT_NE(text.find("(110 permutations done)   " + chi_square_line(std::fabs(twin_T(two)), 1)),
              std::string::npos)
        << text;
    EXPECT_EQ(em::occurrences(text, "(0 permutations done)   "), 2);
}

TEST(LinkageTest, APairWithoutFiniteLikelihoodsIsNotTested) {
    // An individual of count 0 carrying an allele of its own (made in
    // memory; a project makes no entry for it): that allele has frequency 0
    // and the pair's likelihood under linkage equilibrium is not finite. The
    // pair is not tested: no likelihood, statistic or P value is written,
    // and it links no locus.
    for (const int exact : {1, 0}) {
        SCOPED_TRACE(exact);
        em::Sample sample;
        associated(sample);
        sample.add("zBx", "abx", 0.0);
        sample.s.MakeExactTestLD = exact;
        sample.pop.calc_all_link_dis(sample.document, sample.pop.phenotypes, sample.s, 50, 100, 1000, 1e-7);
        const std::string text = sample.document.str();
        const std::string line =
            "  No estimation: the likelihoods of this pair are not finite, the pair is not tested\n";
        EXPECT_EQ(em::occurrences(text, line), 1) << text;
        if (exact) {
            EXPECT_NE(text.find("Pair(0, 1)\n" + line), std::string::npos) << text;
        }
        // The two pairs of the monomorphic third locus, as ever.
        EXPECT_EQ(em::occurrences(text, "  Chi-square test value="), 2) << text;
        for (const char* absent : {"340282", "nan", "inf"})
            EXPECT_EQ(text.find(absent), std::string::npos) << absent << "\n" << text;
        const std::string rule(69, '-');
        EXPECT_NE(text.find("\nLocus:     0    1    2\n" + rule + "\n           0    0    0\n"),
                  std::string::npos)
            << text;
        const std::string log = sample.log.text();
        EXPECT_NE(log.find("\"Population::calc_link_dis_prob()\" : a phenotype has zero probability\n"),
                  std::string::npos)
            << log;
        EXPECT_NE(
            log.find("\t\tSample \"\", loci 0 and 1: no finite likelihood (an individual of probability 0), "
                     "the pair is not tested\n"),
            std::string::npos)
            << log;
    }
}

TEST(LinkageTest, AnIndividualOfCountZeroMakesNoEntry) {
    // Read from a project, an individual of count 0 is left out: the
    // section is that of the sample without it, to the last digit.
    const std::vector<em::Individual> individuals = {
        {"ABx", "ABx", 6}, {"abx", "abx", 5}, {"ABx", "abx", 4}, {"aBx", "abx", 1}};
    std::vector<em::Individual> with_zero = individuals;
    with_zero.insert(with_zero.begin() + 2, {"zBy", "aby", 0});
    std::string texts[2];
    for (int k = 0; k < 2; ++k) {
        CaseDirectory directory(k);
        em::ProjectSample project(k ? with_zero : individuals);
        EXPECT_EQ(project.pop().phenotypes.count, 4);
        texts[k] = section_of(project, 1, 100);
    }
    EXPECT_EQ(texts[1], texts[0]);
    EXPECT_NE(texts[1].find("(110 permutations done)"), std::string::npos) << texts[1];
}

TEST(LinkageTest, PermutationsTakeABoundedNumberOfIndividuals) {
    // The permutations hold every individual apart: a class of a million
    // identical individuals is beyond them, and no pair is tested. Without
    // permutations the statistics, which weigh classes by their counts, are
    // still computed.
    for (const int64_t N : {int64_t{100}, int64_t{0}}) {
        SCOPED_TRACE(N);
        em::Sample sample;
        em::add_all(sample, {{"AB", "AB", 1000000}, {"ab", "ab", 5}, {"AB", "ab", 4}, {"aB", "ab", 1}});
        sample.pop.compare_phenotypes();
        sample.pop.name = "big";
        sample.pop.calc_all_link_dis(sample.document, sample.pop.phenotypes, sample.s, 50, N, 1000, 1e-7);
        const std::string text = sample.document.str();
        const std::string log = sample.log.text();
        const std::string refused =
            "\nNo pair tested: the sample holds more individuals than the permutation test "
            "takes (100000)\n";
        if (N == 0) {
            EXPECT_EQ(text.find(refused), std::string::npos);
            EXPECT_EQ(em::occurrences(text, "  Chi-square test value="), 1) << text;
            continue;
        }
        EXPECT_NE(text.find(refused), std::string::npos) << text;
        EXPECT_EQ(text.find("Chi-square"), std::string::npos);
        EXPECT_NE(log.find("\"Population::calc_all_link_dis()\" : too many alleles, or too large sample"),
                  std::string::npos)
            << log;
        EXPECT_NE(
            log.find("\t\tSample \"big\": 1000010 individuals, more than the 100000 the permutation test "
                     "takes one by one: no pair tested\n"),
            std::string::npos)
            << log;
    }
}

TEST(LinkageTest, IndividualsLackingAnAlleleAtEitherLocusAreLeftOut) {
    // Thirty individuals at three loci with missing alleles: whole genotypes,
    // single gene copies, and one individual missing at two loci. Each pair
    // is tested on the individuals typed at both its loci, as the naive EM
    // of their two-locus haplotypes (and their own allele frequencies under
    // equilibrium) gives it; the missing-data character is no allele.
    std::vector<em::Individual> individuals = em::random_individuals(30, 3, 3, 11);
    auto miss = [&](std::size_t ind, std::size_t locus, bool both) {
        individuals[ind].g1[locus] = '?';
        if (both) individuals[ind].g2[locus] = '?';
    };
    miss(2, 0, true);
    miss(5, 1, true);
    miss(7, 2, false);
    miss(11, 0, true);
    miss(11, 1, true);
    miss(13, 2, true);
    miss(20, 1, false);
    individuals[24].count = 3;
    miss(24, 0, false);
    const std::vector<std::pair<int, int>> pairs = {{0, 1}, {0, 2}, {1, 2}};
    std::string expected_lines;
    em::Sample sample;
    em::add_all(sample, individuals);
    sample.pop.compare_phenotypes();
    sample.s.InitialCondEMLD = 5;
    for (const auto& [i, j] : pairs) {
        SCOPED_TRACE(std::to_string(i) + "," + std::to_string(j));
        std::vector<em::Individual> two;
        int left_out = 0;
        for (const em::Individual& ind : individuals) {
            const std::string a = {ind.g1[i], ind.g2[i]}, b = {ind.g1[j], ind.g2[j]};
            if ((a + b).find('?') != std::string::npos) {
                left_out += static_cast<int>(ind.count);
                continue;
            }
            two.push_back({{ind.g1[i], ind.g1[j]}, {ind.g2[i], ind.g2[j]}, ind.count});
        }
        const em::Sample::PairResult r = sample.test_pair(i, j, 10, 100000, 1e-12);
        EXPECT_NEAR(r.ln_LE, em::ln_equilibrium(two), 1e-9);
        EXPECT_NEAR(r.ln_LD, ln_disequilibrium(two), 1e-8);
        EXPECT_NEAR(r.S, std::fabs(twin_T(two)), 1e-8);
        std::set<char> a, b;
        for (const em::Individual& ind : two) {
            a.insert({ind.g1[0], ind.g2[0]});
            b.insert({ind.g1[1], ind.g2[1]});
        }
        const int df = static_cast<int>((a.size() - 1) * (b.size() - 1));
        EXPECT_EQ(sample.pop.LD_degrees_of_freedom, df);
        expected_lines += chi_square_line(std::fabs(twin_T(two)), df) + "  " + std::to_string(left_out) +
                          " individuals lacking an allele at locus " + std::to_string(i) + " or " +
                          std::to_string(j) + " are left out of this pair\n";
    }
    // The section says how many each pair left out, under its chi-square
    // line.
    em::Sample section;
    em::add_all(section, individuals);
    section.pop.compare_phenotypes();
    section.s.InitialCondEMLD = 5;
    section.s.MakeExactTestLD = 0;
    section.pop.calc_all_link_dis(section.document, section.pop.phenotypes, section.s, 50, 10, 100000, 1e-12);
    const std::string text = section.document.str();
    EXPECT_NE(text.find(expected_lines), std::string::npos) << expected_lines << text;
}

TEST(LinkageTest, EveryIndividualLeftOutOfAPairIsCounted) {
    // Read from a project of two loci: two individuals typed at both, one
    // missing at each locus and two missing at both. The four lacking an
    // allele at locus 0 or 1 are all left out of the pair, those missing at
    // every locus too, though the check of the samples, as a run makes it,
    // has taken them out of the sample.
    const std::vector<em::Individual> individuals = {
        {"AB", "ab", 1}, {"Ab", "aB", 1}, {"A?", "a?", 1}, {"?B", "?b", 1}, {"??", "??", 2}};
    em::ProjectSample project(individuals);
    ASSERT_EQ(project.read.project.samples->verify_data(), 1);
    ASSERT_EQ(project.pop().phenotypes.count, 4);
    const std::string text = section_of(project, 1, 10);
    EXPECT_NE(text.find("  4 individuals lacking an allele at locus 0 or 1 are left out of this pair\n"),
              std::string::npos)
        << text;
}

TEST(LinkageTest, APairWithoutAnIndividualTypedAtBothLociIsNotTested) {
    // Both loci are polymorphic, but no individual is typed at both: there
    // is nothing to estimate nor to permute. The section says so in place
    // of likelihoods, P value and chi-square, the pair links no locus, and
    // the log says why.
    const std::vector<em::Individual> individuals = {
        {"A?", "a?", 2}, {"a?", "a?", 1}, {"?B", "?b", 2}, {"?b", "?b", 1}};
    for (const int exact : {1, 0}) {
        SCOPED_TRACE(exact);
        CaseDirectory directory(exact);
        em::ProjectSample project(individuals);
        LogCapture log;
        const std::string text = section_of(project, exact, 10);
        const std::string line =
            "  No individual is typed at both loci 0 and 1: the pair cannot be tested\n"
            "  6 individuals lacking an allele at locus 0 or 1 are left out of this pair\n";
        EXPECT_NE(text.find((exact ? "Pair(0, 1)\n" : "") + line), std::string::npos) << text;
        for (const char* absent : {"LnLHood", "Exact P", "permutations done", "Chi-square"})
            EXPECT_EQ(text.find(absent), std::string::npos) << absent << "\n" << text;
        const std::string rule(69, '-');
        EXPECT_NE(text.find("\nLocus:     0    1\n" + rule + "\n           0    0\n"), std::string::npos)
            << text;
        EXPECT_NE(
            log.text().find("\t\tSample \"pop\", loci 0 and 1: no individual is typed at both loci, the "
                            "pair is not tested\n"),
            std::string::npos)
            << log.text();
    }
}

TEST(LinkageTest, PermutationsThatGiveBackTheDataAreAsExtremeAsTheData) {
    // One individual, heterozygous at both loci: every permutation of the
    // first locus's alleles between its two gene copies gives back its
    // genotype, so that every permuted statistic is the observed one and the
    // exact P value is 1. The likelihood is flat along its two phases: an
    // estimate from random starts stops short of the maximum, wherever the
    // tolerance stops it, and the permuted estimates must reach at least
    // the observed one to tie it.
    for (const double epsilon : {1e-7, 1e-3}) {
        SCOPED_TRACE(epsilon);
        em::Sample sample;
        em::add_all(sample, {{"AB", "ab", 1}});
        sample.pop.compare_phenotypes();
        sample.s.InitialCondEMLD = 2;
        const em::Sample::PairResult r = sample.test_pair(0, 1, 1000, 1000, epsilon);
        EXPECT_EQ(r.done, 1023);
        EXPECT_EQ(r.P, 1.0);
        EXPECT_EQ(sample.s.LastLDPValue, 1.0);
    }
}

TEST(LinkageTest, TiesOfEstimatesThatStopShortOfTheMaximumAreCounted) {
    // Three individuals at two loci of three alleles: their 720 arrangements
    // of the first locus's alleles fall into 8 classes of genotypes, 40 % of
    // them at least as extreme as the data, many of those ties (the data
    // again, or the data with alleles renamed). The EM's estimates of tied
    // samples agree only as closely as it converges; at the default epsilon
    // and at a coarser one the P value is the exact one all the same.
    const std::vector<em::Individual> observed = {{"ax", "by", 1}, {"ax", "az", 1}, {"by", "cx", 1}};
    const double T = twin_T(observed);
    std::vector<char> first;
    for (const em::Individual& ind : observed) {
        first.push_back(ind.g1[0]);
        first.push_back(ind.g2[0]);
    }
    std::vector<int> order = {0, 1, 2, 3, 4, 5};
    long extreme = 0, arrangements = 0;
    do {
        std::vector<em::Individual> permuted = observed;
        for (std::size_t i = 0; i < 3; ++i) {
            permuted[i].g1[0] = first[static_cast<std::size_t>(order[2 * i])];
            permuted[i].g2[0] = first[static_cast<std::size_t>(order[2 * i + 1])];
        }
        const double U = twin_T(permuted);
        if (T > U || std::fabs(U - T) < 1e-9) ++extreme;
        ++arrangements;
    } while (std::next_permutation(order.begin(), order.end()));
    const double exact = static_cast<double>(extreme) / static_cast<double>(arrangements);
    EXPECT_NEAR(exact, 0.4, 1e-12);
    for (const double epsilon : {1e-7, 1e-5}) {
        SCOPED_TRACE(epsilon);
        em::Sample sample;
        em::add_all(sample, observed);
        sample.pop.compare_phenotypes();
        sample.s.InitialCondEMLD = 2;
        const em::Sample::PairResult r = sample.test_pair(0, 1, 4000, 1000, epsilon);
        // 4000 permutations: a standard error of sqrt(0.4 x 0.6 / 4000).
        EXPECT_NEAR(r.P, exact, 4 * std::sqrt(0.4 * 0.6 / 4000)) << "exact " << exact;
    }
}
