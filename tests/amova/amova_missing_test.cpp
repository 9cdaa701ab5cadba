// Missing genotypes in the AMOVA and the pairwise comparisons of unphased
// microsatellite and standard data. The distance between two gene copies is
// counted over the usable loci typed in both and scaled to all usable loci:
// checked against the textbook analysis over every pair of gene copies with
// that distance, and, on samples drawn in Hardy-Weinberg proportions, by
// indices that stay within a few standard errors of those of the complete
// genotypes (a missing locus counted as a match would pull FIS down by about
// the missing fraction: the copies of an individual are missing together).
#include <gtest/gtest.h>

#include <algorithm>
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

namespace {

// Genotypes of sequences (DNA or RFLP data), phase unknown: an individual's
// two sequences, '?' where it is missing.
struct SequenceIndividual {
    std::string first, second;
};
struct SequenceSample {
    std::string name;
    std::vector<SequenceIndividual> individuals;
};

std::string sequence_genotype_project(const std::vector<SequenceSample>& samples, const char* type,
                                      const Groups& groups) {
    std::string text = "[Profile]\nTitle=\"sequences\"\nNbSamples=" + std::to_string(samples.size()) +
                       "\nDataType=" + type +
                       "\nGenotypicData=1\nGameticPhase=0\nLocusSeparator=NONE\nMissingData='?'\n[Data]\n"
                       "[[Samples]]\n";
    for (const SequenceSample& s : samples) {
        text += "SampleName=\"" + s.name + "\"\nSampleSize=" + std::to_string(s.individuals.size()) +
                "\nSampleData={\n";
        int k = 0;
        for (const SequenceIndividual& i : s.individuals)
            text += s.name + "_" + std::to_string(++k) + " 1 " + i.first + "\n " + i.second + "\n";
        text += "}\n";
    }
    return text + structure_text(groups, "sequences");
}

// Two samples of `individuals` individuals whose gene copies are drawn apart
// (Hardy-Weinberg proportions) from `kinds` haplotypes of `sites` sites, each
// a tenth away from one ancestor, at frequencies of each sample's own around
// common ones.
std::vector<SequenceSample> drawn_sequences(const std::string& alphabet, int individuals, int sites,
                                            int kinds, uint64_t seed) {
    std::mt19937_64 bits(seed);
    auto u = [&bits] { return static_cast<double>(bits() >> 11) * 0x1.0p-53; };
    auto letter = [&](char not_this) {
        for (;;) {
            const char c = alphabet[static_cast<std::size_t>(u() * alphabet.size())];
            if (c != not_this) return c;
        }
    };
    std::string ancestor;
    for (int j = 0; j < sites; ++j)
        ancestor += letter(0);
    std::vector<std::string> haplotypes(kinds, ancestor);
    for (std::string& h : haplotypes)
        for (char& c : h)
            if (u() < 0.1) c = letter(c);
    std::vector<double> common(kinds);
    for (double& p : common)
        p = 0.5 + u();
    std::vector<SequenceSample> samples;
    for (int k = 0; k < 2; ++k) {
        std::vector<double> cumulative;
        double total = 0;
        for (double p : common)
            cumulative.push_back(total += p * (0.5 + u()));
        auto draw = [&] {
            const double x = u() * total;
            int h = 0;
            while (h + 1 < kinds && x > cumulative[h])
                ++h;
            return haplotypes[h];
        };
        SequenceSample s{"pop" + std::to_string(k + 1), {}};
        for (int i = 0; i < individuals; ++i) {
            const std::string first = draw();
            s.individuals.push_back({first, draw()});
        }
        samples.push_back(s);
    }
    return samples;
}

// The same samples with each site of each individual missing (in both
// copies, as in genotypes called from reads) with probability m.
std::vector<SequenceSample> with_missing_sites(std::vector<SequenceSample> samples, double m, uint64_t seed) {
    std::mt19937_64 bits(seed);
    for (SequenceSample& s : samples)
        for (SequenceIndividual& i : s.individuals)
            for (std::size_t j = 0; j < i.first.size(); ++j)
                if (static_cast<double>(bits() >> 11) * 0x1.0p-53 < m) i.first[j] = i.second[j] = '?';
    return samples;
}

} // namespace

TEST(AmovaMissingSites, IndicesOfSequencesMissingAtRandomSitesStayThoseOfTheCompleteOnes) {
    // Two samples of 400 individuals, 40 sites, gene copies drawn from 12
    // haplotypes in Hardy-Weinberg proportions (FIS 0). The standard error
    // of an F-statistic over N individuals is at most about 1/sqrt(N) (1/N
    // per biallelic locus); on the same individuals with sites missing the
    // indices may move by a fraction of it. A missing site counted as no
    // difference pulls FIS down by about the missing fraction over its
    // complement (-0.17 at 15 %): the sites of an individual's copies are
    // missing together, so distances within individuals lose less than
    // those between them.
    struct Case {
        const char* type;
        int method;
        double missing;
    };
    const Case cases[] = {
        {"DNA", 0, 0.0}, {"DNA", 0, 0.05}, {"DNA", 0, 0.15}, {"DNA", 2, 0.15}, {"RFLP", 0, 0.15}};
    const int individuals = 400;
    uint64_t seed = 69;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " method " + std::to_string(c.method) + " missing " +
                     std::to_string(c.missing));
        const std::string alphabet = std::string(c.type) == "DNA" ? "ACGT" : "01";
        const std::vector<SequenceSample> complete = drawn_sequences(alphabet, individuals, 40, 12, ++seed);
        const std::vector<SequenceSample> incomplete = with_missing_sites(complete, c.missing, ++seed);
        struct Indices {
            double FIS, FIT, FST;
        } results[2];
        for (int k = 0; k < 2; ++k) {
            CaseDirectory directory(k);
            AmovaRun r(sequence_genotype_project(k ? incomplete : complete, c.type, {{"pop1", "pop2"}}), 0,
                       [&c](settings& s) {
                           s.IncludeIndividualLevel = 1;
                           s.DistanceMethodAMOVA = c.method;
                           s.AllowedLevelOfMissingData = 0.5;
                       });
            r.run();
            ASSERT_EQ(r.prepared, 1) << r.log.text();
            ASSERT_NE(r.doc().find("Within\n individuals"), std::string::npos) << r.doc();
            results[k] = {r.record().FIS, r.record().FIT, r.record().FST};
        }
        const double se = 1 / std::sqrt(2.0 * individuals);
        EXPECT_NEAR(results[0].FIS, 0.0, 4 * se);
        EXPECT_NEAR(results[1].FIS, results[0].FIS, 3 * se);
        EXPECT_NEAR(results[1].FIT, results[0].FIT, 3 * se);
        EXPECT_NEAR(results[1].FST, results[0].FST, 3 * se);
        if (c.missing == 0) {
            EXPECT_EQ(results[1].FIS, results[0].FIS);
        }
    }
}

// Where two samples have no usable locus typed in both (each locus typed in
// one of them only, every locus usable at AllowedLevelOfMissingData=1),
// every distance between their gene copies is over no locus: no AMOVA of a
// structure holding both, no FST of the pair (N.A., its P value too), no
// Mantel test of those FSTs; the document and the log say why. The pairs
// that share a locus are compared as ever. Unmended, the AMOVA printed a
// negative sum of squares and the pair an FST far below -1.
TEST(AmovaMissingAlleles, SamplesThatShareNoTypedLocusGetNoAmovaAndNoPairwiseFst) {
    const std::vector<GenotypeSample> samples = {
        {"p1", {{{10, -1}, {12, -1}}, {{12, -1}, {12, -1}}, {{10, -1}, {14, -1}}, {{14, -1}, {12, -1}}}},
        {"p2", {{{-1, 20}, {-1, 22}}, {{-1, 22}, {-1, 22}}, {{-1, 24}, {-1, 20}}, {{-1, 20}, {-1, 20}}}},
        {"p3", {{{10, 20}, {12, 22}}, {{14, 22}, {12, 20}}, {{10, 24}, {10, 22}}}},
    };
    const std::string mantel = "[[Mantel]]\nMatrixSize=3\nMatrixNumber=2\nYMatrix=\"fst\"\n"
                               "YMatrixLabels={\"p1\" \"p2\" \"p3\"}\nDistMatMantel={\n0\n1 0\n2 3 0\n}\n"
                               "UsedYMatrixLabels={\"p1\" \"p2\" \"p3\"}\n";
    // The gene copies of each sample.
    std::vector<Alleles> copies;
    std::vector<Pop> pops;
    for (const GenotypeSample& s : samples) {
        pops.emplace_back();
        for (const Individual& i : s.individuals)
            for (const Alleles* a : {&i.first, &i.second}) {
                copies.push_back(*a);
                pops.back().push_back(static_cast<int>(copies.size()) - 1);
            }
    }
    auto delta2 = [&](Copy a, Copy b) { return scaled_delta2(copies[a], copies[b], 0); };
    const std::string no_amova =
        "No AMOVA: samples \"p1\" and \"p2\" have no usable locus at which gene copies of "
        "both are typed, so that every distance between their gene copies is over no "
        "locus and measures nothing.\n";
    for (const Groups& groups : {Groups{{"p1", "p2"}}, Groups{{"p1", "p3"}}}) {
        const bool shared = groups[0][1] == "p3";
        SCOPED_TRACE(shared ? "p1 and p3" : "p1 and p2");
        AmovaRun r(genotype_project(samples, groups) + mantel, 100, pairwise(100, true, [](settings& s) {
                       s.TaskNumber = TASK_AMOVA | TASK_PAIRWISE_FST | TASK_MANTEL;
                       s.HaplAMOVA = 1;
                       s.AllowedLevelOfMissingData = 1;
                       s.NumPermMantel = 100;
                   }));
        r.run();
        ASSERT_EQ(r.prepared, 1) << r.log.text();
        const std::string doc = r.doc();
        const std::string log = r.log.text();
        EXPECT_EQ(doc.find(no_amova) == std::string::npos, shared) << doc;
        EXPECT_EQ(log.find("\t" + no_amova) == std::string::npos, shared) << log;
        EXPECT_EQ(logged(log, "WARNING", "Amova::Amova()", 202), !shared) << log;
        if (shared) {
            const Textbook t = textbook_amova({{pops[0], pops[2]}}, delta2);
            EXPECT_TRUE(near_relative(r.record().FST, t.phi_st, 1e-9))
                << r.record().FST << " vs " << t.phi_st;
        } else {
            EXPECT_EQ(doc.find("Source of"), std::string::npos) << doc;
        }

        // Samples numbered by the structure, then the others.
        const int p1 = 0, p2 = shared ? 2 : 1, p3 = shared ? 1 : 2;
        const auto fst = matrix_after(doc, "Population pairwise FSTs", 3);
        ASSERT_EQ(fst.size(), 3u) << doc;
        // The pair p1-p2 reads N.A., no number, in its row; so does its P value.
        const int r12 = std::max(p1, p2), c12 = std::min(p1, p2);
        const int r13 = std::max(p1, p3), c13 = std::min(p1, p3);
        const int r23 = std::max(p2, p3), c23 = std::min(p2, p3);
        EXPECT_EQ(fst[r12].size(), static_cast<std::size_t>(r12)) << doc;
        EXPECT_NEAR(fst[r13][c13], textbook_amova({{pops[0], pops[2]}}, delta2).phi_st, 5e-6);
        EXPECT_NEAR(fst[r23][c23 - (c23 > c12 && r23 == r12 ? 1 : 0)],
                    textbook_amova({{pops[1], pops[2]}}, delta2).phi_st, 5e-6);
        if (!shared) {
            EXPECT_NE(doc.find("\n           2      N.A.   0.00000\n"), std::string::npos) << doc;
            EXPECT_NE(doc.find("\n           2             N.A.           *\n"), std::string::npos) << doc;
        }
        EXPECT_NE(
            doc.find("\nN.A.: the two samples have no usable locus at which gene copies of both are typed\n"),
            std::string::npos)
            << doc;
        EXPECT_NE(
            log.find("\tNo pairwise comparison of samples \"p1\" and \"p2\": they have no usable locus at "
                     "which gene copies of both are typed\n"),
            std::string::npos)
            << log;
        EXPECT_TRUE(logged(log, "WARNING", "Amova::CalcPairDist()", 202)) << log;
        // No negative sum of squares, no FST far outside [-1, 1], nothing
        // that is not a number.
        EXPECT_EQ(doc.find("nan"), std::string::npos) << doc;
        EXPECT_EQ(doc.find("e+"), std::string::npos) << doc;
        for (const auto& row : fst)
            for (double F : row)
                EXPECT_TRUE(F >= -1 && F <= 1) << F;
        const std::string no_mantel =
            "No Mantel test: the pairwise FSTs of some samples are not available (N.A.)";
        EXPECT_NE(doc.find(no_mantel + " (see the log)\n"), std::string::npos) << doc;
        EXPECT_NE(log.find("\t" + no_mantel + "\n"), std::string::npos) << log;
    }
}

// The structure pass keeps a distance scaled over the loci compared as a
// code of its differences and loci compared, with the values in a table: the
// AMOVA, its permutation tests and the pairwise comparisons sum the same
// values in the same order as from a matrix of doubles, so every result is
// the same to the last digit.
TEST(AmovaMissingAlleles, CodedDistancesGiveTheResultsOfDoublesToTheLastDigit) {
    AmovaRun r(genotype_project(incomplete, {{"p1", "p2"}, {"p3", "p4"}}), 200, [](settings& s) {
        s.IncludeIndividualLevel = 1;
        s.PopSpecificFIS = 1;
        s.KeepNullDistrib = 1;
        s.TaskNumber |= TASK_PAIRWISE_FST;
        s.ComputePairwiseFST = 1;
        s.PrintFstVals = 1;
        s.NumPermutationsFST = 100;
    });
    r.run();
    ASSERT_EQ(r.prepared, 1) << r.log.text();
    Project& p = r.project;
    ASSERT_NE(p.distance_matrix.coded_bytes(), nullptr);
    const std::string coded = r.doc();
    // The null values of the within-individual component, the time of the
    // test aside.
    auto null_values = [] {
        const std::string file = read_file("doc.vd");
        return file.substr(file.find("Results : Vd"));
    };
    const std::string coded_nulls = null_values();
    // The same analysis from the matrix as doubles, with the same random
    // numbers.
    DistMat doubles;
    doubles = p.distance_matrix;
    ASSERT_EQ(doubles.cell_values(), nullptr);
    amova_results plain;
    r.document.str("");
    initialize_ran3(-4242);
    ASSERT_EQ(p.AMOVA(doubles, p.haplotypes, *p.samples, *p.structure, p.alleles, &plain), 1);
    const amova_results& rec = r.record();
    for (const auto& [a, b] : {std::pair{rec.SSDAG, plain.SSDAG},
                               {rec.SSDAP, plain.SSDAP},
                               {rec.SSDWP, plain.SSDWP},
                               {rec.SSDWI, plain.SSDWI},
                               {rec.Va, plain.Va},
                               {rec.Vb, plain.Vb},
                               {rec.Vc, plain.Vc},
                               {rec.Vd, plain.Vd},
                               {rec.FIS, plain.FIS},
                               {rec.FIT, plain.FIT},
                               {rec.pFIS, plain.pFIS},
                               {rec.pFIT, plain.pFIT},
                               {rec.pFSC, plain.pFSC},
                               {rec.pFCT, plain.pFCT}})
        EXPECT_EQ(a, b);
    EXPECT_EQ(null_values(), coded_nulls);
    ASSERT_EQ(rec.popFISValues.count, plain.popFISValues.count);
    for (int k = 0; k < rec.popFISValues.count; ++k)
        EXPECT_EQ(rec.popFISValues[k], plain.popFISValues[k]) << k;
    // The document from the AMOVA's table on, pairwise FSTs and P values
    // included, word for word.
    const std::string from = "AMOVA design and results";
    ASSERT_NE(coded.find(from), std::string::npos);
    EXPECT_EQ(r.doc().substr(r.doc().find(from)), coded.substr(coded.find(from)));
}
