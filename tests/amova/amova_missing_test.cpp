// Missing genotypes in the AMOVA and the pairwise comparisons of unphased
// microsatellite and standard data. The distance between two gene copies is
// counted over the usable loci typed in both and scaled to all usable loci:
// checked against the textbook analysis over every pair of gene copies with
// that distance, and, on samples drawn in Hardy-Weinberg proportions, by
// indices that stay within a few standard errors of those of the complete
// genotypes (a missing locus counted as a match would pull FIS down by about
// the missing fraction: the copies of an individual are missing together).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "amova_fixture.h"

using namespace amova_fixture;

namespace {

// The squared distance of two gene copies (a negative size is a missing
// allele) over the loci typed in both, times the loci over the loci
// compared; 0 when no locus was compared.
double scaled_delta2(const Alleles& a, const Alleles& b, int mode) {
    double d = 0;
    int compared = 0;
    for (std::size_t l = 0; l < a.size(); ++l) {
        if (a[l] < 0 || b[l] < 0) continue;
        const double x = a[l] - b[l];
        d += mode ? x * x : (x != 0);
        ++compared;
    }
    return compared > 0 ? d * static_cast<double>(a.size()) / compared : 0.0;
}

// Three loci, missing alleles at every locus, a whole genotype missing in
// some individuals and a single copy in others.
const std::vector<GenotypeSample> incomplete = {
    {"p1",
     {{{10, 20, 30}, {12, 21, 31}},
      {{10, -1, 30}, {10, -1, 32}},
      {{12, 21, -1}, {14, 20, -1}},
      {{11, 23, 30}, {10, 20, 30}}}},
    {"p2", {{{14, 25, 33}, {14, 24, 30}}, {{-1, 25, 31}, {-1, 25, 30}}, {{14, 24, 30}, {10, 20, -1}}}},
    {"p3",
     {{{16, 22, 30}, {12, 22, 31}},
      {{16, 22, 32}, {16, 22, 30}},
      {{15, 21, 31}, {13, 24, 30}},
      {{12, -1, 30}, {11, -1, 31}},
      {{16, 23, 30}, {15, 22, -1}}}},
    {"p4", {{{10, 21, 30}, {11, 21, 30}}, {{13, 20, -1}, {13, 20, -1}}}},
};

} // namespace

TEST(AmovaMissingAlleles, DistancesOverTheLociTypedInBothScaledToTheUsableLoci) {
    struct Case {
        const char* name;
        Groups groups;
    };
    const std::vector<Case> cases = {{"one population", {{"p3"}}},
                                     {"one group", {{"p1", "p2", "p3"}}},
                                     {"groups", {{"p1", "p2"}, {"p3", "p4"}}}};
    for (int mode : {0, 1})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " mode " + std::to_string(mode));
            auto delta2 = [mode](const Alleles& a, const Alleles& b) { return scaled_delta2(a, b, mode); };
            AmovaRun r(genotype_project(incomplete, c.groups), 0, [mode](settings& s) {
                s.IncludeIndividualLevel = 1;
                s.DistanceMethodAMOVA = mode;
                s.PopSpecificFIS = 1;
            });
            r.run();
            const IndividualTextbook t =
                textbook_amova_individuals(individual_groups(incomplete, c.groups), delta2);
            const amova_results& rec = r.record();
            EXPECT_TRUE(near_relative(rec.FIS, t.FIS, 1e-9)) << rec.FIS << " vs " << t.FIS;
            EXPECT_TRUE(near_relative(rec.FST, t.FST, 1e-9)) << rec.FST << " vs " << t.FST;
            EXPECT_TRUE(near_relative(rec.FIT, t.FIT, 1e-9)) << rec.FIT << " vs " << t.FIT;
            EXPECT_TRUE(near_relative(rec.FSC, t.FSC, 1e-9)) << rec.FSC << " vs " << t.FSC;
            EXPECT_TRUE(near_relative(rec.FCT, t.FCT, 1e-9)) << rec.FCT << " vs " << t.FCT;
            EXPECT_TRUE(near_relative(rec.VTotal, t.total, 1e-9)) << rec.VTotal << " vs " << t.total;
            EXPECT_NE(r.doc().find(individual_table(t)), std::string::npos) << individual_table(t) << r.doc();
            int P = 0;
            for (const auto& names : c.groups)
                for (const std::string& name : names) {
                    const IndividualTextbook alone =
                        textbook_amova_individuals(individual_groups(incomplete, {{name}}), delta2);
                    ASSERT_GT(rec.popFISValues.count, P);
                    EXPECT_TRUE(near_relative(rec.popFISValues.block[P], alone.FIS, 1e-9))
                        << name << ": " << rec.popFISValues.block[P] << " vs " << alone.FIS;
                    ++P;
                }
        }
}

TEST(AmovaMissingAlleles, GeneCopiesWithoutTheIndividualLevelAndPairwiseFsts) {
    // The copies of every sample, indices into `copies`.
    std::vector<Alleles> copies;
    std::vector<Pop> pops;
    for (const GenotypeSample& s : incomplete) {
        Pop pop;
        for (const Individual& i : s.individuals)
            for (const Alleles* a : {&i.first, &i.second}) {
                copies.push_back(*a);
                pop.push_back(static_cast<int>(copies.size()) - 1);
            }
        pops.push_back(pop);
    }
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        auto delta2 = [&](Copy a, Copy b) { return scaled_delta2(copies[a], copies[b], mode); };
        AmovaRun r(genotype_project(incomplete, {{"p1", "p2"}, {"p3", "p4"}}), 0,
                   pairwise(0, true, [mode](settings& s) {
                       s.TaskNumber |= TASK_AMOVA;
                       s.HaplAMOVA = 1;
                       s.DistanceMethodAMOVA = mode;
                   }));
        r.run();
        const Textbook t = textbook_amova({{pops[0], pops[1]}, {pops[2], pops[3]}}, delta2);
        const amova_results& rec = r.record();
        EXPECT_TRUE(near_relative(rec.FST, t.phi_st, 1e-9)) << rec.FST << " vs " << t.phi_st;
        EXPECT_TRUE(near_relative(rec.FSC, t.phi_sc, 1e-9)) << rec.FSC << " vs " << t.phi_sc;
        EXPECT_TRUE(near_relative(rec.FCT, t.phi_ct, 1e-9)) << rec.FCT << " vs " << t.phi_ct;

        const auto fst = matrix_after(r.doc(), "Population pairwise FSTs", 4);
        const auto differences = matrix_after(r.doc(), "Population average pairwise differences", 4);
        ASSERT_EQ(fst.size(), 4u) << r.doc();
        ASSERT_EQ(differences.size(), 4u) << r.doc();
        for (int i = 0; i < 4; ++i) {
            double within = 0;
            for (std::size_t a = 0; a < pops[i].size(); ++a)
                for (std::size_t b = a + 1; b < pops[i].size(); ++b)
                    within += delta2(pops[i][a], pops[i][b]);
            within /= pops[i].size() * (pops[i].size() - 1) / 2.0;
            if (mode == 0) {
                EXPECT_NEAR(differences[i][i], within, 5e-6) << i;
            }
            for (int j = i + 1; j < 4; ++j) {
                EXPECT_NEAR(fst[j][i], textbook_amova({{pops[i], pops[j]}}, delta2).phi_st, 5e-6) << i << j;
                double across = 0;
                for (Copy a : pops[i])
                    for (Copy b : pops[j])
                        across += delta2(a, b);
                if (mode == 0) {
                    EXPECT_NEAR(differences[i][j], across / (pops[i].size() * pops[j].size()), 5e-6);
                }
            }
        }
    }
}

namespace {

// Samples of unphased genotypes at `loci` loci of `kinds` alleles each,
// sizes 100, 102, ...: each population has allele frequencies of its own
// around common ones; an individual is inbred (both copies one draw) with
// probability f, else its copies are drawn apart (Hardy-Weinberg
// proportions for f = 0).
struct Draw {
    int populations, individuals, loci, kinds;
    double f;
};

std::vector<GenotypeSample> drawn_samples(const Draw& d, uint64_t seed) {
    std::mt19937_64 bits(seed);
    auto u = [&bits] { return static_cast<double>(bits() >> 11) * 0x1.0p-53; };
    std::vector<std::vector<double>> common(d.loci, std::vector<double>(d.kinds));
    for (auto& locus : common)
        for (double& p : locus)
            p = 0.5 + u();
    std::vector<GenotypeSample> samples;
    for (int k = 0; k < d.populations; ++k) {
        std::vector<std::vector<double>> cumulative(d.loci);
        for (int l = 0; l < d.loci; ++l) {
            double total = 0;
            for (double p : common[l])
                cumulative[l].push_back(total += p * (0.5 + u()));
            for (double& c : cumulative[l])
                c /= total;
        }
        auto allele = [&](int l) {
            const double x = u();
            int a = 0;
            while (a + 1 < d.kinds && x > cumulative[l][a])
                ++a;
            return 100 + 2 * a;
        };
        GenotypeSample s{"pop" + std::to_string(k + 1), {}};
        for (int i = 0; i < d.individuals; ++i) {
            Individual ind;
            for (int l = 0; l < d.loci; ++l) {
                const bool inbred = u() < d.f;
                ind.first.push_back(allele(l));
                ind.second.push_back(inbred ? ind.first.back() : allele(l));
            }
            s.individuals.push_back(ind);
        }
        samples.push_back(s);
    }
    return samples;
}

// The same samples with each genotype missing (both copies) with
// probability m.
std::vector<GenotypeSample> with_missing_genotypes(std::vector<GenotypeSample> samples, double m,
                                                   uint64_t seed) {
    std::mt19937_64 bits(seed);
    for (GenotypeSample& s : samples)
        for (Individual& i : s.individuals)
            for (std::size_t l = 0; l < i.first.size(); ++l)
                if (static_cast<double>(bits() >> 11) * 0x1.0p-53 < m) i.first[l] = i.second[l] = -1;
    return samples;
}

} // namespace

TEST(AmovaMissingAlleles, IndicesOfGenotypesMissingAtRandomStayThoseOfTheCompleteOnes) {
    // The standard error of an F-statistic over N individuals and L loci is
    // about 1/sqrt(N L) (1/N per locus in Hardy-Weinberg proportions); the
    // values on incomplete genotypes may differ from those on the complete
    // ones by a fraction of it. Four standard errors stay below the missing
    // fraction, the heterozygote excess that missing loci counted as
    // matches produce.
    struct Case {
        const char* type;
        int mode;
        Draw draw;
        double missing;
    };
    const std::vector<Case> cases = {
        {"MICROSAT", 0, {3, 2500, 6, 2, 0.0}, 0.05},
        {"MICROSAT", 1, {3, 2500, 5, 3, 0.0}, 0.10},
        {"STANDARD", 0, {3, 2500, 6, 2, 0.0}, 0.08},
        {"MICROSAT", 0, {3, 2500, 5, 3, 0.15}, 0.10},
    };
    uint64_t seed = 59;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " mode " + std::to_string(c.mode) + " missing " +
                     std::to_string(c.missing) + " f " + std::to_string(c.draw.f));
        const std::vector<GenotypeSample> complete = drawn_samples(c.draw, ++seed);
        const std::vector<GenotypeSample> incomplete = with_missing_genotypes(complete, c.missing, ++seed);
        Groups groups(1);
        for (const GenotypeSample& s : complete)
            groups[0].push_back(s.name);
        struct Indices {
            double FIS, FIT, FST;
            std::vector<double> population_FIS;
        } results[2];
        for (int k = 0; k < 2; ++k) {
            CaseDirectory directory(k);
            std::string text = genotype_project(k ? incomplete : complete, groups);
            text.replace(text.find("DataType=MICROSAT"), 17, std::string("DataType=") + c.type);
            AmovaRun r(text, 0, [&c](settings& s) {
                s.IncludeIndividualLevel = 1;
                s.DistanceMethodAMOVA = c.mode;
                s.PopSpecificFIS = 1;
                s.AllowedLevelOfMissingData = 0.2;
            });
            r.run();
            ASSERT_EQ(r.prepared, 1) << r.log.text();
            const amova_results& rec = r.record();
            results[k] = {rec.FIS,
                          rec.FIT,
                          rec.FST,
                          {rec.popFISValues.block, rec.popFISValues.block + rec.popFISValues.count}};
        }
        const double L = c.draw.loci;
        const double se_all = 1 / std::sqrt(c.draw.populations * c.draw.individuals * L);
        const double se_one = 1 / std::sqrt(c.draw.individuals * L);
        EXPECT_NEAR(results[1].FIS, results[0].FIS, 4 * se_all);
        EXPECT_NEAR(results[1].FIT, results[0].FIT, 4 * se_all);
        EXPECT_NEAR(results[1].FST, results[0].FST, 4 * se_all);
        ASSERT_EQ(results[1].population_FIS.size(), std::size_t(c.draw.populations));
        ASSERT_EQ(results[0].population_FIS.size(), std::size_t(c.draw.populations));
        for (int p = 0; p < c.draw.populations; ++p)
            EXPECT_NEAR(results[1].population_FIS[p], results[0].population_FIS[p], 4 * se_one) << p;
        // Drawn inbred, the data show it.
        if (c.draw.f > 0) {
            EXPECT_NEAR(results[0].FIS, c.draw.f, 4 * se_all);
        }
    }
}
