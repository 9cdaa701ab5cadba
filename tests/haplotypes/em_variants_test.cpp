// The estimator variants that no analysis calls, on their edge cases.
#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "em_fixture.h"
#include "haplotypes/beyond_em.h"

namespace {
// Two loci, each individual given as two haplotypes and a count: 8 individuals, 16 gene copies.
// Haplotype AB has 8 copies, Ab 2, aB 2 and ab 4, while alleles A and B each have 10. The loci are
// therefore associated: AB is seen at 8/16 = 0.5 but expected at 10/16 x 10/16 = 0.39 under
// equilibrium, so an estimator that ignored the equilibrium constraint would give different
// numbers. All four haplotypes occur, so each can be looked up by name afterwards.
const std::vector<em::Individual> counted = {
    {"AB", "AB", 3}, {"AB", "Ab", 2}, {"ab", "ab", 1}, {"aB", "ab", 2}};
} // namespace

TEST(EMVariants, LinkageEquilibriumEstimateIsTheProductOfAlleleCounts) {
    em::Sample sample;
    em::add_all(sample, counted);
    double F = 0.0;
    int distinct = 0;
    const double l = sample.pop.calc_ML_hapl_freq_HWD_LE(sample.pop.phenotypes, sample.pop.candidates,
                                                         sample.s, distinct, 0, F, 0, 4, 1000, 1e-10);
    EXPECT_NEAR(l, em::ln_equilibrium(counted), 1e-10);
    EXPECT_EQ(distinct, 1);
    // Alleles A and B each 10 of the 16 gene copies.
    em::expect_same_frequencies(em::frequencies_of(sample.pop.candidates),
                                {{"AB", 10.0 / 16 * 10 / 16},
                                 {"Ab", 10.0 / 16 * 6 / 16},
                                 {"aB", 6.0 / 16 * 10 / 16},
                                 {"ab", 6.0 / 16 * 6 / 16}},
                                1e-12);
}

TEST(EMVariants, LinkageEquilibriumWithoutGeneCopiesLeftKeepsTheRandomStart) {
    // N - T not positive: the allele frequencies stay at their random start
    // (normalised per locus) and the iterations stop after the first.
    em::Sample sample;
    em::add_all(sample, counted);
    sample.pop.sample_size = 0.0;
    double F = 0.0;
    int distinct = 0;
    sample.pop.calc_ML_hapl_freq_hill95_LE(sample.pop.phenotypes, sample.pop.candidates, sample.s, distinct,
                                           0, F, nullptr, nullptr, 0, 1, 1000, 1e-10);
    const em::Frequencies f = em::frequencies_of(sample.pop.candidates);
    // Follows from normalising each locus: the four products sum to (A + a)(B + b) = 1.
    EXPECT_NEAR(f.at("AB") + f.at("Ab") + f.at("aB") + f.at("ab"), 1.0, 1e-12);
    // The estimate from the data would be 0.390625 for AB; a start that was really kept should lie
    // away from it.
    EXPECT_GT(std::fabs(f.at("AB") - 10.0 / 16 * 10 / 16), 1e-3);
    // Holds for any product of allele frequencies, whatever the random start. With A = 0.3 and B =
    // 0.8, both sides are 0.24 x 0.14 = 0.06 x 0.56 = 0.0336.
    EXPECT_NEAR(f.at("AB") * f.at("ab"), f.at("Ab") * f.at("aB"), 1e-12);
}

TEST(EMVariants, SecantInbreedingWithoutHomozygotesStaysZero) {
    em::Sample sample;
    // Homozygote here means two equal haplotypes: AB/Ab shares allele A but still pairs two
    // different ones.
    em::add_all(sample, {{"AB", "ab", 3}, {"AB", "Ab", 2}, {"aB", "ab", 2}});
    double F = 0.0;
    int distinct = 0;
    const double l = sample.pop.calc_ML_hapl_freq_HWD_LD(sample.pop.phenotypes, sample.pop.candidates,
                                                         sample.s, distinct, 1, F, 0, 5, 10000, 1e-12);
    // Compared exactly, since F must not move from its starting value at all, not merely stay
    // small.
    EXPECT_EQ(F, 0.0);
    EXPECT_EQ(sample.pop.phenotypes.inbreeding, 0.0);
    em::Sample plain;
    em::add_all(plain, {{"AB", "ab", 3}, {"AB", "Ab", 2}, {"aB", "ab", 2}});
    double F_plain = 0.0;
    // With F at zero the inbreeding model reduces to Hardy-Weinberg proportions, so the ordinary
    // estimate on the same individuals must reach the same likelihood.
    EXPECT_NEAR(l, plain.estimate(5, F_plain), 1e-9);
}

TEST(EMVariants, EarlierEstimatorNormalisesItsFrequencies) {
    // Its M step yields expected gene copies; divided by the sample size they
    // are frequencies again, and the likelihood is that of the data.
    const std::vector<em::Individual> individuals =
        em::identifiable([](uint32_t seed) { return em::random_individuals(30, 3, 2, seed); }, 61);
    em::Sample sample;
    em::add_all(sample, individuals);
    int distinct = 0;
    const double l = sample.pop.calc_ML_hapl_freq(sample.pop.phenotypes, sample.pop.candidates, sample.s,
                                                  distinct, 0, 5, 100000, 1e-13);
    const em::NaiveEM twin(individuals);
    EXPECT_NEAR(l, twin.ln_likelihood, 1e-8);
    // The tolerance is looser than for the likelihood, which is flat near its maximum: a small
    // error in a frequency changes it only to second order.
    em::expect_same_frequencies(em::frequencies_of(sample.pop.candidates), twin.freq, 1e-6);
    EXPECT_NEAR(sample.total_frequency(), 1.0, 1e-12);
    EXPECT_EQ(distinct, 1);
}

TEST(EMVariants, PlaceholdersDoNothing) {
    std::ostringstream out;
    TCompGamPhase comparison;
    EXPECT_EQ(comparison.compare_phase(out), 1.0);
    EXPECT_EQ(comparison.compare_hapl_freq(out), 1.0);
    EXPECT_EQ(out.str(), "");
}

TEST(EMVariants, SecantInbreedingCountsEveryHomozygote) {
    // The homozygotes of one haplotype count alike whether they stand in one
    // phenotype or in several.
    auto run = [](bool apart, double& F) {
        em::Sample sample;
        // The ab homozygotes stay in one entry in both runs; only the two AB homozygotes are
        // entered differently, so both runs describe the same 8 individuals.
        em::add_all(sample, {{"AB", "ab", 3}, {"Ab", "aB", 1}, {"ab", "ab", 2}});
        if (apart) {
            sample.add("AB", "AB");
            sample.add("AB", "AB");
        } else {
            sample.add("AB", "AB", 2);
        }
        int distinct = 0;
        const double l = sample.pop.calc_ML_hapl_freq_HWD_LD(sample.pop.phenotypes, sample.pop.candidates,
                                                             sample.s, distinct, 1, F, 0, 5, 100000, 1e-12);
        EXPECT_NEAR(sample.total_frequency(), 1.0, 1e-9);
        return std::make_pair(l, em::frequencies_of(sample.pop.candidates));
    };
    double F_together = 0.0, F_apart = 0.0;
    const auto together = run(false, F_together);
    const auto apart = run(true, F_apart);
    // Splitting a phenotype leaves the data unchanged, so the maximum must agree too.
    EXPECT_NEAR(together.first, apart.first, 1e-8);
    em::expect_same_frequencies(together.second, apart.second, 1e-6);
}
