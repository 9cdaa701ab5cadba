#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "datamodel/alldb.h"
#include "datatypes/sample_fixture.h"
#include "foundation/containers.h"
#include "foundation/public.h"
#include "haplotypes/gp_gibbs.h"
#include "popgen/popgen.h"
#include "project/profile.h"
#include "settings/settings.h"
#include "support/asked_stop.h"
#include "support/watched_allocations.h"

namespace {
TGenotIndividual individual(int count, int code) {
    TGenotIndividual g;
    g.count = count;
    g.first.alleles = new int[TGamete::numLoci];
    g.second.alleles = new int[TGamete::numLoci];
    for (int l = 0; l < TGamete::numLoci; ++l) {
        g.first.alleles[l] = code + l;
        g.second.alleles[l] = -code - l;
    }
    return g;
}
} // namespace

TEST(GibbsIndividuals, CopiesAreDeepAndSizesBelongToMicrosatellites) {
    TGamete::numLoci = 3;
    ProfileSettings::DataType = MICROSAT;
    TGamete g;
    g.alleles = new int[3]{1, 2, 3};
    g.sizes = new int[3]{120, 124, 128};
    TGamete copy(g);
    ASSERT_NE(copy.alleles, g.alleles);
    ASSERT_NE(copy.sizes, nullptr);
    g.alleles[0] = 9;
    EXPECT_EQ(copy.alleles[0], 1);
    EXPECT_EQ(copy.sizes[2], 128);

    ProfileSettings::DataType = DNA;
    TGamete plain;
    plain = g;
    EXPECT_EQ(plain.sizes, nullptr);
    EXPECT_EQ(plain.alleles[0], 9);

    TGenotIndividual fresh;
    EXPECT_EQ(fresh.first.alleles, nullptr);
    EXPECT_EQ(fresh.ambiguous, 1);
}

// Recorded phases sort by how often they were drawn, largest first, each
// individual moving with its gametes.
TEST(GibbsIndividuals, RecordedPhasesSortByDecreasingCount) {
    TGamete::numLoci = 2;
    ProfileSettings::DataType = DNA;
    MY_TArrayAsVector<TGenotIndividual> phases;
    const int counts[] = {3, 7, 1, 7, 4, 9, 2};
    for (int k = 0; k < 7; ++k)
        phases.Add(individual(counts[k], 10 * (k + 1)));
    phases.quickSortArray();
    std::vector<int> sorted;
    for (int k = 0; k < phases.count; ++k) {
        sorted.push_back(phases[k].count);
        const int code = phases[k].first.alleles[0];
        EXPECT_EQ(counts[code / 10 - 1], phases[k].count);
        EXPECT_EQ(phases[k].second.alleles[1], -code - 1);
    }
    EXPECT_EQ(sorted, (std::vector<int>{9, 7, 7, 4, 3, 2, 1}));
}

// ===========================================================================
// The sampler on samples read as a run reads them.

namespace {
struct GenotypeLine {
    std::string name;
    std::string first; // alleles of the first gamete, blank-separated
    std::string second;
};

std::string genotypic_project(const std::vector<GenotypeLine>& lines, const char* type = "STANDARD") {
    std::string text = std::string("[Profile]\nTitle=\"gibbs\"\nNbSamples=1\nDataType=") + type +
                       "\nGenotypicData=1\nGameticPhase=0\nLocusSeparator=WHITESPACE\nMissingData='?'\n"
                       "[Data]\n[[Samples]]\nSampleName=\"pop\"\nSampleSize=" +
                       std::to_string(lines.size()) + "\nSampleData={\n";
    for (const GenotypeLine& l : lines)
        text += l.name + " 1 " + l.first + "\n      " + l.second + "\n";
    return text + "}\n";
}

struct GibbsFixture {
    explicit GibbsFixture(const std::vector<GenotypeLine>& lines, const char* type = "STANDARD")
        : r(genotypic_project(lines, type)) {
        PopGenetics& p = sample();
        p.allele_db = &alleles;
        p.make_all_blanks(' ');
        p.build_allele_vectors(' ');
        initialize_ran3(-4321);
        settings& t = s();
        t.GibbsBurnIn = 1000;
        t.GibbsSamplingInterval = 5;
        t.GibbsNumSamples = 200;
        t.GibbsAlphaInitValue = 0.01;
        t.GibbsEpsilonValue = 0.01;
        t.GibbsGamma = 0.0;
        t.GibbsHetSiteInfluenceZone = 5;
        t.GibbsPercentageOfRecSteps = 0.0;
        t.GibbsOutputGamPhase = 0;
    }
    PopGenetics& sample() { return dynamic_cast<PopGenetics&>(*r.sample(0)); }
    settings& s() { return r.project.Settings; }

    fixture::ReadProject r;
    TAlleleDB alleles;
};

// A small deterministic generator for drawing the test's individuals.
struct Lcg {
    uint32_t x;
    int below(int n) {
        x = x * 1664525u + 1013904223u;
        return static_cast<int>((x >> 8) % static_cast<uint32_t>(n));
    }
};
} // namespace

// Sixty individuals drawn from four haplotypes of ten loci: the modal phase
// of nearly every ambiguous individual is the one they were drawn with, and
// the listed haplotypes hold the 2N gene copies. (Individuals of one genotype
// that share a phase switched over a block of sites support each other at
// every single-site update, so a few can stay wrong.)
TEST(GibbsSampler, RecoversKnownPhases) {
    const std::vector<std::string> haplotypes = {"A A A A A A A A A A", "B B A A B B A A B B",
                                                 "A B B A A B B A A B", "B A B B A A B B B A"};
    std::vector<GenotypeLine> lines;
    Lcg lcg{2024};
    for (int i = 0; i < 60; ++i)
        lines.push_back({"ind" + std::to_string(i), haplotypes[lcg.below(4)], haplotypes[lcg.below(4)]});
    GibbsFixture f(lines);
    ASSERT_EQ(f.r.result, 1) << f.r.log.text();
    f.s().GibbsBurnIn = 2000;
    f.s().GibbsSamplingInterval = 10;
    f.s().GibbsNumSamples = 100;
    std::stringstream document;
    f.s().ResultFile = &document;
    ASSERT_TRUE(f.sample().comp_gam_phase_Gibbs(f.s()));
    TGenotSample& g = *f.sample().gibbs_sample;
    // The phases as read, on the same kept loci.
    TGenotSample truth(f.sample().phenotypes, &f.alleles, f.s(), '?');
    ASSERT_EQ(g.K, 10);
    int ambiguous = 0, right = 0;
    for (int i = 0; i < g.N; ++i) {
        TGenotIndividual& t = truth.individuals[i];
        t.checkIfAmbiguousAndFillArrays();
        if (t.H < 2) continue;
        ++ambiguous;
        right += t == g.modal[i];
    }
    EXPECT_EQ(ambiguous, g.A);
    EXPECT_GT(ambiguous, 20);
    EXPECT_GE(right, 0.95 * ambiguous) << right << " of " << ambiguous;
    int copies = 0;
    for (int h = 0; h < g.estimated_haplotypes.count; ++h)
        copies += g.estimated_haplotypes[h].copies;
    EXPECT_EQ(copies, 120);
    const std::string text = document.str();
    EXPECT_NE(text.find("\nEstimation of gametic phase from multi-locus diploid data"
                        "\nbased on a Gibbs sampling strategy"),
              std::string::npos);
    EXPECT_NE(text.find("\nNum. individuals           : 60\nNum. ambiguous individuals : " +
                        std::to_string(ambiguous) +
                        "\nNum. loci                  : 10\nNum. polymorphic loci      : 10\n"),
              std::string::npos);
    EXPECT_NE(text.find("List of estimated haplotype frequencies"), std::string::npos);
    EXPECT_NE(text.find("Estimated gametic phase of all individuals"), std::string::npos);
}

namespace {
// Two heterozygous sites (A/B and C/D) with Z = 0: every window of an
// ambiguous individual is the two sites, so the updates form a Markov chain
// on the relative phases of the ambiguous individuals, 0 for the phase as
// read ({AC, BD}) and 1 for the other ({AD, BC}).
struct TinyChain {
    std::vector<std::string> fixed_gametes; // of the unambiguous individuals
    int ambiguous;
    double alpha, epsilon;

    // f of sub-haplotype h with focal site l among the gametes G of the
    // others: exact copies + alpha + epsilon x copies agreeing at the focal
    // site only.
    double f(const std::string& h, int l, const std::vector<std::string>& G) const {
        double exact = 0, one = 0;
        for (const std::string& g : G) {
            if (g == h) ++exact;
            if (g[l] == h[l] && g[1 - l] != h[1 - l]) ++one;
        }
        return exact + alpha + epsilon * one;
    }
    static std::vector<std::string> gametes(int phase) {
        return phase == 0 ? std::vector<std::string>{"AC", "BD"} : std::vector<std::string>{"AD", "BC"};
    }
    // The stationary distribution over the 2^A states.
    std::vector<double> stationary() const {
        const int n = 1 << ambiguous;
        std::vector<std::vector<double>> M(n, std::vector<double>(n, 0.0));
        for (int state = 0; state < n; ++state)
            for (int x = 0; x < ambiguous; ++x) {
                std::vector<std::string> others = fixed_gametes;
                for (int y = 0; y < ambiguous; ++y)
                    if (y != x)
                        for (const std::string& g : gametes((state >> y) & 1))
                            others.push_back(g);
                // Heat-bath draw at each site in a random order: the new phase
                // is that of the last site visited, either with probability 1/2.
                double to_one = 0.0;
                for (int l = 0; l < 2; ++l) {
                    double P[2];
                    for (int phase = 0; phase < 2; ++phase) {
                        const auto h = gametes(phase);
                        P[phase] = f(h[0], l, others) * f(h[1], l, others);
                    }
                    to_one += 0.5 * P[1] / (P[0] + P[1]);
                }
                const int one = state | (1 << x), zero = state & ~(1 << x);
                M[state][one] += to_one / ambiguous;
                M[state][zero] += (1 - to_one) / ambiguous;
            }
        // pi (M - I) = 0 with sum pi = 1, by Gaussian elimination.
        std::vector<std::vector<double>> a(n, std::vector<double>(n + 1, 0.0));
        for (int i = 0; i < n; ++i) {
            for (int j = 0; j < n; ++j)
                a[i][j] = M[j][i] - (i == j ? 1.0 : 0.0);
        }
        for (int j = 0; j <= n; ++j)
            a[n - 1][j] = 1.0;
        for (int c = 0; c < n; ++c) {
            int pivot = c;
            for (int r = c + 1; r < n; ++r)
                if (std::fabs(a[r][c]) > std::fabs(a[pivot][c])) pivot = r;
            std::swap(a[c], a[pivot]);
            for (int r = 0; r < n; ++r) {
                if (r == c) continue;
                const double k = a[r][c] / a[c][c];
                for (int j = c; j <= n; ++j)
                    a[r][j] -= k * a[c][j];
            }
        }
        std::vector<double> pi(n);
        for (int i = 0; i < n; ++i)
            pi[i] = a[i][n] / a[i][i];
        return pi;
    }
};
} // namespace

TEST(GibbsSampler, TinyCaseFollowsTheExactStationaryDistribution) {
    const std::vector<GenotypeLine> lines = {
        {"x1", "A C", "B D"}, {"x2", "A C", "B D"}, {"x3", "A C", "B D"}, {"u1", "A C", "A C"},
        {"u2", "A D", "A C"}, {"u3", "B D", "B D"}, {"u4", "A D", "A D"}, {"u5", "B C", "B D"},
    };
    const TinyChain chain{{"AC", "AC", "AD", "AC", "BD", "BD", "AD", "AD", "BC", "BD"}, 3, 0.5, 0.3};
    const std::vector<double> pi = chain.stationary();
    GibbsFixture f(lines);
    ASSERT_EQ(f.r.result, 1) << f.r.log.text();
    f.s().GibbsAlphaInitValue = chain.alpha;
    f.s().GibbsEpsilonValue = chain.epsilon;
    f.s().GibbsHetSiteInfluenceZone = 0;
    f.s().GibbsBurnIn = 500;
    f.s().GibbsSamplingInterval = 3;
    f.s().GibbsNumSamples = 20000;
    TGenotSample g(f.sample().phenotypes, &f.alleles, f.s(), '?');
    TGenotSample truth(f.sample().phenotypes, &f.alleles, f.s(), '?');
    g.performGibbs();
    ASSERT_EQ(g.A, 3);
    for (int x = 0; x < 3; ++x) {
        double marginal = 0.0; // of the phase as read
        for (std::size_t state = 0; state < pi.size(); ++state)
            if (!((state >> x) & 1)) marginal += pi[state];
        const double modal_share = static_cast<double>(g.modal[x].count) / f.s().GibbsNumSamples;
        const double as_read = (truth.individuals[x] == g.modal[x]) ? modal_share : 1.0 - modal_share;
        EXPECT_NEAR(as_read, marginal, 0.02) << "individual " << x;
    }
    // The marginals differ from an even split, so the test has power.
    EXPECT_GT(std::fabs(pi[0] - pi[7]), 0.01);
}

// With alpha and gamma 0 and no other individual to count, P = P' = 0 at
// every window: each decision is a fair draw, so an individual's two phases
// are recorded about equally often (not the initial phase for ever).
TEST(GibbsSampler, NoEvidenceGivesFairDraws) {
    GibbsFixture f({{"x", "A C", "B D"}});
    ASSERT_EQ(f.r.result, 1) << f.r.log.text();
    f.s().GibbsAlphaInitValue = 0.0;
    f.s().GibbsEpsilonValue = 0.0;
    f.s().GibbsGamma = 0.0;
    f.s().GibbsBurnIn = 10;
    f.s().GibbsSamplingInterval = 1;
    f.s().GibbsNumSamples = 4000;
    TGenotSample g(f.sample().phenotypes, &f.alleles, f.s(), '?');
    g.performGibbs();
    ASSERT_EQ(g.A, 1);
    const double share = static_cast<double>(g.modal[0].count) / 4000;
    // Each update redraws the phase independently: s.e. sqrt(0.25 / 4000).
    EXPECT_LT(share, 0.5 + 4 * std::sqrt(0.25 / 4000));
}

// The record of the sampled phases grows with the samples taken: a run
// asked for the most samples and stopped after its first ten holds a few
// phases per individual, far less than room for one individual's million
// (which the record once took for every individual before the burn-in, and
// released only after the stop).
TEST(GibbsSampler, ARunStoppedEarlyHoldsOnlyThePhasesItSampled) {
    const AskedStop stop_at_the_first_samples(
        [] { return settings::message_copy().find("Gibbs sampling") != std::string::npos; });
    GibbsFixture f({{"x1", "A C", "B D"}, {"x2", "A C", "B D"}, {"u1", "A D", "A C"}});
    ASSERT_EQ(f.r.result, 1) << f.r.log.text();
    f.s().GibbsBurnIn = 0;
    f.s().GibbsSamplingInterval = 1;
    f.s().GibbsNumSamples = settings::max_replicate_outputs;
    settings::set_message("");
    TGenotSample g(f.sample().phenotypes, &f.alleles, f.s(), '?');
    const watched_allocations::Seen seen = watched_allocations::watch([&] { g.performGibbs(); });
    EXPECT_EQ(f.s().StopFlag, 1);
    ASSERT_EQ(g.A, 2);
    const long long one_full_record =
        static_cast<long long>(settings::max_replicate_outputs) * static_cast<long long>(sizeof(TGenotIndividual));
    EXPECT_LT(seen.peak, one_full_record / 100) << "of " << one_full_record << " bytes";
}

// A missing microsatellite allele keeps the missing code when sizes are
// compared: it never makes its locus heterozygous.
TEST(GibbsSampler, MissingMicrosatelliteAlleleIsNotHeterozygous) {
    GibbsFixture f({{"x", "120 ? 200", "124 130 200"}, {"y", "120 130 204", "124 134 200"}}, "MICROSAT");
    ASSERT_EQ(f.r.result, 1) << f.r.log.text();
    TGenotSample g(f.sample().phenotypes, &f.alleles, f.s(), '?');
    ASSERT_EQ(g.K, 3);
    TGenotIndividual& x = g.individuals[0];
    EXPECT_EQ(x.first.sizes[1], -1);
    EXPECT_EQ(x.second.sizes[1], 130);
    EXPECT_FALSE(x.checkIfAmbiguousAndFillArrays());
    EXPECT_EQ(x.H, 1);
    EXPECT_TRUE(x.has_missing);
    EXPECT_TRUE(g.individuals[1].checkIfAmbiguousAndFillArrays());
}

namespace {
// The section with the phase output into phase0.qep .. phase<S>.qep; its text.
std::string section_with_phase_files(GibbsFixture& f, int S) {
    f.s().GibbsNumSamples = S;
    f.s().GibbsOutputGamPhase = 1;
    f.s().create_phase_outputs(S + 1);
    for (int k = 0; k <= S; ++k)
        f.s().PhaseOutputFileNames[k] = ("phase" + std::to_string(k) + ".qep").c_str();
    std::stringstream document;
    f.s().ResultFile = &document;
    EXPECT_TRUE(f.sample().comp_gam_phase_Gibbs(f.s()));
    f.s().ResultFile = nullptr;
    return document.str();
}
} // namespace

// No ambiguous individual: the section says so, and with the phase output
// every phase file receives the mark of the sample.
TEST(GibbsSection, NoAmbiguousIndividual) {
    GibbsFixture f({{"x<1>", "A C", "A D"}, {"y", "B C", "B C"}, {"z", "A D", "B D"}});
    ASSERT_EQ(f.r.result, 1) << f.r.log.text();
    const std::string text = section_with_phase_files(f, 2);
    EXPECT_NE(text.find("\nNum. ambiguous individuals : 0\n"), std::string::npos);
    const std::string tail = "Num. polymorphic loci      : 2\n"
                             "\n NO AMBIGUOUS INDIVIDUALS IN THIS SAMPLE, PHASE ESTIMATION SKIPPED\n\n";
    ASSERT_GE(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
    for (int k = 0; k < 3; ++k) {
        std::ifstream in("phase" + std::to_string(k) + ".qep");
        std::stringstream content;
        content << in.rdbuf();
        EXPECT_EQ(content.str(), "#No ambiguous individuals");
    }
}

// The phase table: names escaped in the document and kept as they are in
// the modal-phase project file; the sampled phase files hold one phase per
// individual.
TEST(GibbsSection, PhaseTableAndPhaseFiles) {
    GibbsFixture f(
        {{"a<b>&c_long_name", "A C E", "B D F"}, {"y", "A C E", "A C E"}, {"z", "B D F", "B D E"}});
    ASSERT_EQ(f.r.result, 1) << f.r.log.text();
    const std::string text = section_with_phase_files(f, 2);
    EXPECT_NE(text.find("a&lt;b&gt;&amp;c_long_name\t"), std::string::npos) << text;
    EXPECT_EQ(text.find("a<b>"), std::string::npos);
    // The first column is as wide as the longest name (16 characters).
    EXPECT_NE(text.find("    Indiv. name\tPhase freq.\t[ Hapl. ID]\tConstituant haplotypes\n"),
              std::string::npos)
        << text;
    std::ifstream in("phase0.qep");
    std::stringstream modal;
    modal << in.rdbuf();
    EXPECT_EQ(modal.str().substr(0, 29), "a<b>&c_long_name\t          1\t");
    for (int k = 1; k < 3; ++k) {
        std::ifstream sampled("phase" + std::to_string(k) + ".qep");
        std::string line;
        int individuals = 0;
        while (std::getline(sampled, line))
            if (line.rfind("\t\t\t", 0) == 0 && line.rfind("\t\t\t\t", 0) != 0) ++individuals;
        EXPECT_EQ(individuals, 3);
    }
}

// The sampler holds every individual apart: a class of a million identical
// individuals is beyond it. The section says so and phases nothing.
TEST(GibbsSection, SamplesBeyondTheBoundAreNotPhased) {
    GibbsFixture f({{"x", "A C", "B D"}, {"y", "A C", "A C"}});
    ASSERT_EQ(f.r.result, 1) << f.r.log.text();
    f.sample().phenotypes.table[1]->count = 1000000;
    f.sample().name = "big";
    std::stringstream document;
    f.s().ResultFile = &document;
    EXPECT_TRUE(f.sample().comp_gam_phase_Gibbs(f.s()));
    f.s().ResultFile = nullptr;
    EXPECT_EQ(
        document.str(),
        "\nNo phase estimation: the sample holds more individuals than the Gibbs sampler takes (100000)\n");
    EXPECT_EQ(f.sample().gibbs_sample, nullptr);
    const std::string log = f.r.log.text();
    EXPECT_NE(log.find("\"PopGenetics::comp_gam_phase_Gibbs()\" : too many alleles, or too large sample"),
              std::string::npos)
        << log;
    EXPECT_NE(
        log.find("\t\tSample \"big\": 1000001 individuals, more than the 100000 the Gibbs sampler takes "
                 "one by one: gametic phase not estimated\n"),
        std::string::npos)
        << log;
}
