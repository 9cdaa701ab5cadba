// The EM estimator of haplotype frequencies against hand-worked two-locus
// samples and against a naive twin that resolves every individual's phases
// explicitly; its bootstrap against the binomial standard deviation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "em_fixture.h"
#include "haplotypes/beyond_em.h"
#include "settings/settings.h"
#include "support/asked_stop.h"

namespace {
double ln(double x) {
    return std::log(x);
}
} // namespace

TEST(EMEstimate, TwoBiallelicLociByHand) {
    struct Case {
        const char* name;
        std::vector<em::Individual> individuals;
        em::Frequencies expected;
        double ln_likelihood;
    };
    const std::vector<Case> cases = {
        // Without a double heterozygote every phase is known: gene counting.
        {"gene counts",
         {{"AB", "AB", 3}, {"AB", "Ab", 2}, {"ab", "ab", 1}, {"aB", "ab", 2}},
         {{"AB", 0.5}, {"Ab", 0.125}, {"ab", 0.25}, {"aB", 0.125}},
         3 * ln(0.25) + 2 * ln(0.125) + ln(0.0625) + 2 * ln(0.0625)},
        // The double heterozygotes resolve into the two haplotypes present
        // in the homozygotes: (2 n1 + n3) / 2N and (2 n2 + n3) / 2N.
        {"double heterozygotes with both homozygotes",
         {{"AB", "AB", 3}, {"ab", "ab", 2}, {"AB", "ab", 4}},
         {{"AB", 10.0 / 18}, {"ab", 8.0 / 18}, {"Ab", 0.0}, {"aB", 0.0}},
         3 * ln(100.0 / 324) + 2 * ln(64.0 / 324) + 4 * ln(160.0 / 324)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        em::Sample sample;
        em::add_all(sample, c.individuals);
        double F = 0.0;
        const double l = sample.estimate(10, F);
        EXPECT_NEAR(l, c.ln_likelihood, 1e-9);
        em::expect_same_frequencies(em::frequencies_of(sample.pop.candidates), c.expected, 1e-7);
        EXPECT_EQ(sample.distinct, 1);
    }
}

TEST(EMEstimate, DoubleHeterozygotesAloneHaveTwoEqualMaxima) {
    // Either phase explains every individual with probability 1/2: the two
    // maxima share the likelihood N ln 0.5 and count as one.
    em::Sample sample;
    sample.add("AB", "ab", 5);
    double F = 0.0;
    EXPECT_NEAR(sample.estimate(20, F), 5 * std::log(0.5), 1e-9);
    EXPECT_EQ(sample.distinct, 1);
    const em::Frequencies f = em::frequencies_of(sample.pop.candidates);
    const bool coupling = f.at("AB") > 0.25;
    for (const char* h : {"AB", "ab"})
        EXPECT_NEAR(f.at(h), coupling ? 0.5 : 0.0, 1e-6) << h;
    for (const char* h : {"Ab", "aB"})
        EXPECT_NEAR(f.at(h), coupling ? 0.0 : 0.5, 1e-6) << h;
}

TEST(EMEstimate, AgreesWithTheNaiveTwin) {
    struct Case {
        const char* name;
        int loci;
        int kinds;
        uint32_t seed;
        int estimateF;
        double F;
    };
    const std::vector<Case> cases = {
        {"3 loci, 3 alleles", 3, 3, 11, 0, 0.0},    {"4 loci, 3 alleles", 4, 3, 12, 0, 0.0},
        {"3 loci, 4 alleles", 3, 4, 13, 0, 0.0},    {"fixed inbreeding", 3, 3, 14, 1, 0.2},
        {"estimated inbreeding", 3, 3, 15, 1, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<em::Individual> individuals =
            em::identifiable([&](uint32_t seed) { return em::random_individuals(40, c.loci, c.kinds, seed); },
                             c.seed, c.estimateF && c.F == 0.0);
        em::Sample sample;
        em::add_all(sample, individuals);
        double F = c.F;
        const double l = sample.estimate(10, F, c.estimateF);
        const em::NaiveEM twin(individuals, false, c.F, c.estimateF && c.F == 0.0);
        EXPECT_NEAR(l, twin.ln_likelihood, 1e-8);
        em::expect_same_frequencies(em::frequencies_of(sample.pop.candidates), twin.freq, 1e-6);
        // Homozygotes of one haplotype in several phenotypes add their
        // inbreeding terms: the frequencies still sum to 1.
        EXPECT_NEAR(sample.total_frequency(), 1.0, 1e-12);
        EXPECT_NEAR(F, twin.F, 1e-6);
        // The coefficient left in the phenotypes is the one that goes with
        // the frequencies: the best start's.
        EXPECT_EQ(sample.pop.phenotypes.inbreeding, F);
    }
}

TEST(EMEstimate, TheBestStartsCoefficientIsTheOneLeft) {
    // Starts cut short after two iterations end at different points with
    // different coefficients. The generator restarted from one seed replays
    // the same starts, so the estimate of the first k starts tells which
    // start set the best likelihood of k, and that start's coefficient is
    // the one the estimate of its own first starts leaves.
    const std::vector<em::Individual> individuals = em::random_individuals(30, 3, 3, 15);
    const int most = 10;
    std::vector<double> best(most + 1), returned(most + 1), left(most + 1);
    for (int k = 1; k <= most; ++k) {
        em::Sample sample;
        em::add_all(sample, individuals);
        double F = 0.0;
        best[static_cast<std::size_t>(k)] = sample.estimate(k, F, 1, 0, 1e-12, 2);
        returned[static_cast<std::size_t>(k)] = F;
        left[static_cast<std::size_t>(k)] = sample.pop.phenotypes.inbreeding;
    }
    int setter = 1, checked = 0;
    std::vector<double> coefficients_of_setters{left[1]};
    for (int k = 2; k <= most; ++k) {
        const std::size_t K = static_cast<std::size_t>(k);
        if (best[K] > best[K - 1]) {
            setter = k;
            coefficients_of_setters.push_back(left[K]);
        } else {
            SCOPED_TRACE(k);
            EXPECT_EQ(left[K], left[static_cast<std::size_t>(setter)]);
            ++checked;
        }
        EXPECT_EQ(returned[K], left[K]);
    }
    EXPECT_GT(checked, 0);
    // The starts do end apart: the setters' coefficients all differ.
    std::sort(coefficients_of_setters.begin(), coefficients_of_setters.end());
    EXPECT_EQ(std::adjacent_find(coefficients_of_setters.begin(), coefficients_of_setters.end()),
              coefficients_of_setters.end());
    EXPECT_GT(coefficients_of_setters.size(), 1u);
}

TEST(EMEstimate, CompactionKeepsTheFrequenciesOfThePolymorphicLoci) {
    const std::vector<em::Individual> individuals = em::identifiable(
        [](uint32_t seed) {
            std::vector<em::Individual> drawn = em::random_individuals(30, 3, 3, seed);
            for (em::Individual& ind : drawn)
                ind.g1[1] = ind.g2[1] = 'm';
            return drawn;
        },
        21);
    em::Sample sample;
    em::add_all(sample, individuals);
    double F = 0.0;
    const double l = sample.estimate(10, F, 0, 1);
    const em::NaiveEM twin(individuals);
    EXPECT_NEAR(l, twin.ln_likelihood, 1e-8);
    em::Frequencies without_middle;
    for (const auto& f : twin.freq)
        without_middle[f.first.substr(0, 1) + f.first.substr(2)] += f.second;
    em::expect_same_frequencies(em::frequencies_of(sample.pop.candidates), without_middle, 1e-6);
    ASSERT_NE(sample.pop.candidates.polymorphic, nullptr);
    EXPECT_EQ(sample.pop.candidates.polymorphic[1], 0);
}

TEST(EMEstimate, RecessiveAllelesBehindHomozygousLookingLoci) {
    // The first locus heterozygous in every individual, the second showing
    // one allele when the other is the recessive '0': every way of hiding
    // it is among the genotypes.
    uint32_t x = 31;
    auto next = [&x](int m) {
        x = x * 1664525u + 1013904223u;
        return static_cast<int>((x >> 8) % static_cast<uint32_t>(m));
    };
    std::vector<em::Individual> individuals;
    for (int i = 0; i < 40; ++i) {
        const char a1 = "abc"[next(3)];
        char a2 = "abc"[next(3)];
        if (a2 == a1) a2 = a1 == 'a' ? 'b' : 'a';
        char b1 = "0xy"[next(3)], b2 = "0xyy"[next(4)];
        if (b1 == '0' && b2 != '0') b1 = b2;
        if (b2 == '0' && b1 != '0') b2 = b1;
        individuals.push_back({std::string{a1, b1}, std::string{a2, b2}, 1.0});
    }
    em::Sample sample(2, true);
    em::add_all(sample, individuals);
    double F = 0.0;
    const double l = sample.estimate(10, F);
    const em::NaiveEM twin(individuals, true);
    EXPECT_NEAR(l, twin.ln_likelihood, 1e-8);
    em::expect_same_frequencies(em::frequencies_of(sample.pop.candidates), twin.freq, 1e-6);
}

TEST(EMEstimate, CompatibleGenotypesOfTheZipper) {
    // The first two loci estimated before: only genotypes whose haplotypes
    // there have a positive frequency in the reference are kept. Individuals
    // left without a genotype ("bba/bba", "cca/cca" among them) are left out
    // with their gene copies.
    std::vector<em::Individual> individuals = em::random_individuals(30, 3, 2, 41);
    individuals.push_back({"bba", "bba", 1.0});
    individuals.push_back({"cca", "cca", 1.0});
    em::Sample sample;
    em::add_all(sample, individuals);
    TPopHaploDB reference;
    reference.insert(hap(sample.alleles, "aa"), 0.4);
    reference.insert(hap(sample.alleles, "ab"), 0.3);
    reference.insert(hap(sample.alleles, "ba"), 0.3);
    reference.insert(hap(sample.alleles, "bb"), 0.0);
    int mask[3] = {1, 1, 0};
    int distinct = 0;
    double F = 0.0;
    const double l =
        sample.pop.calc_ML_hapl_freq_hill95_LD(sample.pop.phenotypes, sample.pop.candidates, sample.s,
                                               distinct, 0, F, &reference, mask, 0, 10, 100000, 1e-12);
    auto kept = [](const std::string& h) { return h.substr(0, 2) != "bb" && h.substr(0, 2) != "cc"; };
    const em::NaiveEM twin(individuals, kept);
    EXPECT_NEAR(l, twin.ln_likelihood, 1e-8);
    em::expect_same_frequencies(em::frequencies_of(sample.pop.candidates), twin.freq, 1e-6);
    EXPECT_NEAR(sample.total_frequency(), 1.0, 1e-12);
    int left_out = 0;
    for (const auto& options : twin.options)
        left_out += options.empty();
    EXPECT_GE(left_out, 2);
    EXPECT_EQ(em::occurrences(sample.log.text(), "has no genotype: left out of the EM estimation"), left_out);
}

TEST(EMEstimate, NoStartLeavesTheCandidatesAlone) {
    em::Sample sample;
    sample.add("AB", "ab", 2);
    sample.add("AB", "AB", 1);
    for (int starts : {0, -3}) {
        SCOPED_TRACE(starts);
        double F = 0.0;
        sample.distinct = 7;
        EXPECT_EQ(sample.estimate(starts, F), impossible_ln_likelihood);
        EXPECT_EQ(sample.distinct, 0);
        // Frequencies never estimated are not written back: the candidates
        // keep what the genotype expansion counted.
        EXPECT_GT(sample.total_frequency(), 1.0);
    }
}

namespace {
// The zipper's look-up tried on every phase, as the enumeration of all
// configurations meets them: both haplotypes cut down to the masked loci
// must be reference haplotypes above the minimum frequency.
struct EveryPhase {
    const TPopHaploDB* reference;
    const int* mask;
    double minimum;
};

bool kept_by_the_reference(const TPopHaplotype& w1, const TPopHaplotype& w2, void* context) {
    const EveryPhase& look = *static_cast<const EveryPhase*>(context);
    for (const TPopHaplotype* w : {&w1, &w2}) {
        TPopHaplotype cut;
        for (int l = 0; l < w->alleles.count; ++l)
            if (look.mask[w->alleles.table[l]->locus_index]) cut.alleles.Add(w->alleles.table[l]);
        const TPopHaplotype* r = look.reference->find(cut);
        if (!r || !(r->freq > look.minimum)) return false;
    }
    return true;
}

std::vector<double> frequencies_in_order(const TPopHaploDB& db) {
    std::vector<double> f;
    for (int i = 0; i < db.candidates.count; ++i)
        f.push_back(db.candidates.table[i]->freq);
    return f;
}
} // namespace

TEST(EMEstimate, CompatibleGenotypesAreThoseOfEveryPhaseTried) {
    // The zipper finds the kept configurations from its reference instead of
    // trying every phase: the same genotypes in the same order, the same
    // candidates with the same counts, on random phenotypes, masks and
    // references (the first heterozygous locus masked or not, haplotypes of
    // frequency 0 or below the minimum among them).
    uint32_t x = 2024;
    auto next = [&x](int m) {
        x = x * 1664525u + 1013904223u;
        return static_cast<int>((x >> 8) % static_cast<uint32_t>(m));
    };
    int compared = 0, kept = 0;
    for (int trial = 0; trial < 400; ++trial) {
        SCOPED_TRACE(trial);
        const int L = 2 + next(8);
        std::string g1, g2;
        for (int l = 0; l < L; ++l) {
            g1 += static_cast<char>('a' + next(3));
            g2 += next(4) ? static_cast<char>('a' + next(3)) : g1.back();
        }
        em::Sample sample;
        std::unique_ptr<TPhenotype> fast(pheno(sample.alleles, g1, g2));
        std::unique_ptr<TPhenotype> slow(pheno(sample.alleles, g1, g2));
        std::vector<int> mask(static_cast<std::size_t>(L));
        for (int& m : mask)
            m = next(3) != 0;
        // Reference haplotypes over the masked loci: cuts of the two
        // gametes' phases and random ones.
        TPopHaploDB reference;
        for (int r = 0; r < 4 + next(12); ++r) {
            TPopHaplotype h;
            for (int l = 0; l < L; ++l) {
                if (!mask[static_cast<std::size_t>(l)]) continue;
                const char a = next(5) == 0 ? static_cast<char>('a' + next(3)) : next(2) ? g1[l] : g2[l];
                h.alleles.Add(allele(sample.alleles, l, std::string(1, a)));
            }
            reference.insert(h, 0.1 * next(4));
        }
        const double minimum = next(3) == 0 ? 0.15 : 0.0;
        fast->build_compatible_genotypes(reference, mask.data(), sample.pop.candidates, &sample.alleles, 0,
                                         minimum);
        TPopHaploDB slow_candidates;
        EveryPhase look{&reference, mask.data(), minimum};
        const TPhenotype::ExpansionPlaces places{"every phase", "every phase"};
        slow->expand_configurations(slow_candidates, &sample.alleles, 0, false, places, kept_by_the_reference,
                                    &look);
        EXPECT_EQ(genotype_list(*fast), genotype_list(*slow)) << g1 << "/" << g2;
        EXPECT_EQ(listing(sample.pop.candidates), listing(slow_candidates));
        EXPECT_EQ(frequencies_in_order(sample.pop.candidates), frequencies_in_order(slow_candidates));
        EXPECT_EQ(fast->num_configurations, slow->num_configurations);
        EXPECT_EQ(fast->hetero_loci, slow->hetero_loci);
        ++compared;
        kept += fast->genotypes.count > 1;
    }
    // Enough trials keep several genotypes for the order to matter.
    EXPECT_GT(kept, 40) << compared;
}

TEST(EMEstimate, CompatibleGenotypesWhateverTheNumberOfHeterozygousLoci) {
    // 70 heterozygous loci, the first 68 estimated with the phase as read:
    // that phase is kept there and the last two loci take both phases, four
    // genotypes in counting order (enumerating all 2^69 phases could not
    // be done, nor counted in 32 bits).
    em::Sample sample;
    const std::string g1(70, 'a'), g2(70, 'b');
    TPhenotype* p = sample.add(g1, g2);
    std::vector<int> mask(70, 1);
    mask[68] = mask[69] = 0;
    TPopHaploDB reference;
    reference.insert(hap(sample.alleles, std::string(68, 'a')), 0.5);
    reference.insert(hap(sample.alleles, std::string(68, 'b')), 0.5);
    p->build_compatible_genotypes(reference, mask.data(), sample.pop.candidates, &sample.alleles, 0, 0.0);
    const std::string a(68, 'a'), b(68, 'b');
    EXPECT_EQ(genotype_list(*p), (std::vector<std::string>{a + "aa/" + b + "bb", a + "ba/" + b + "ab",
                                                           a + "ab/" + b + "ba", a + "bb/" + b + "aa"}));
    EXPECT_EQ(sample.pop.candidates.candidates.count, 8);
    EXPECT_EQ(sample.log.text().find("too many heterozygous loci"), std::string::npos) << sample.log.text();
}

TEST(EMEstimate, StopFlagEndsTheStarts) {
    em::Sample sample;
    sample.add("AB", "ab", 2);
    sample.s.StopFlag = 1;
    double F = 0.0;
    EXPECT_EQ(sample.estimate(5, F), -1000.0);
    EXPECT_EQ(sample.pop.candidates.candidates.count, 0);
}

// A start of many iterations (one that never converges, at epsilon 0) looks
// at the stop as it goes: a stop asked at the third look ends it there, and
// the estimate gives no likelihood.
TEST(EMEstimate, AStopEndsAStartWithinItsIterations) {
    static int looks;
    looks = 0;
    const AskedStop stop_at_the_third_look([] { return ++looks == 3; });
    em::Sample sample;
    sample.add("AB", "ab", 3);
    sample.add("AB", "AB", 2);
    double F = 0.0;
    EXPECT_EQ(sample.estimate(1, F, 0, 0, 0.0, 100000000), -1000.0);
    EXPECT_EQ(looks, 3);
}

TEST(EMBootstrap, OneLocusMatchesTheBinomialDeviation) {
    // At one locus the phases are known: each replicate's estimate is the
    // allele count of 2N gene copies drawn binomially.
    em::Sample sample;
    sample.add("a", "a", 25);
    sample.add("a", "b", 40);
    sample.add("b", "b", 35);
    double F = 0.0;
    sample.estimate(3, F);
    sample.s.NumInitCondBootstrapEM = 2;
    sample.pop.calc_sd_hapl_freq(sample.pop.phenotypes, sample.pop.candidates, sample.s, 3, 200, 1000, 1e-7);
    for (int i = 0; i < sample.pop.candidates.candidates.count; ++i) {
        const TPopHaplotype* h = sample.pop.candidates.candidates.table[i];
        const double p = h->freq;
        EXPECT_NEAR(p, names(*h) == "a" ? 0.45 : 0.55, 1e-9);
        const double binomial = std::sqrt(p * (1 - p) / 200);
        EXPECT_NEAR(h->freq_sd, binomial, 0.2 * binomial) << names(*h);
    }
}

TEST(EMBootstrap, FewerThanTwoReplicatesGiveNoDeviation) {
    for (int replicates : {0, 1}) {
        SCOPED_TRACE(replicates);
        em::Sample sample;
        sample.add("a", "b", 10);
        double F = 0.0;
        sample.estimate(2, F);
        sample.pop.calc_sd_hapl_freq(sample.pop.phenotypes, sample.pop.candidates, sample.s, 2, replicates,
                                     100, 1e-7);
        for (int i = 0; i < sample.pop.candidates.candidates.count; ++i) {
            EXPECT_EQ(sample.pop.candidates.candidates.table[i]->freq_sd, 0.0);
            EXPECT_EQ(sample.pop.candidates.candidates.table[i]->freq_sum > 0.0, replicates == 1);
        }
    }
}
