// RFLP samples: the comparison of restriction-site strings, the two
// distances, the distance matrix, the molecular diversity and the driver's
// sections, every value worked by hand or counted over every pair of gene
// copies in the test.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "datatypes/poprflp.h"
#include "sample_fixture.h"
#include "settings/glbobj.h"
#include "support/textbook.h"

using fixture::Haplotype;
using textbook::harmonic;
using textbook::tajima_D;

namespace {
std::string rflp_profile() {
    return "DataType=RFLP\nGenotypicData=0\nLocusSeparator=NONE\nMissingData='?'\n";
}

// One RFLP sample read as a run reads it, with its settings.
struct RflpSample {
    explicit RflpSample(const std::vector<Haplotype>& haplotypes, double deletion_weight = 1.0)
        : read(fixture::project_text(rflp_profile(), {haplotypes})) {
        s().ResultFile = &out;
        s().DeletionWeight = deletion_weight;
        s().ComputeTheta = 15;
        read.project.make_run_possible();
        p().deletion_weight = deletion_weight;
    }
    PopulRFLP& p() const { return dynamic_cast<PopulRFLP&>(*read.sample(0)); }
    settings& s() { return read.project.Settings; }
    const char* text(int e) const { return p().haplotypes.table[e]->def->content.c_str(); }
    std::string run(int tasks) {
        s().TaskNumber = tasks;
        p().test_methods(s());
        return out.str();
    }

    fixture::ReadProject read;
    std::stringstream out;
};

// Differing sites of two strings where neither is missing ('?'), '-'
// counting only with deletions on.
int naive_differences(const std::string& a, const std::string& b, bool deletions) {
    int d = 0;
    for (std::size_t j = 0; j < a.size(); ++j)
        if (a[j] != b[j] && a[j] != '?' && b[j] != '?' && (deletions || (a[j] != '-' && b[j] != '-'))) ++d;
    return d;
}

// The mean number of differences over every pair of gene copies.
double naive_pi(const std::vector<Haplotype>& haplotypes, bool deletions) {
    return fixture::mean_over_copy_pairs(haplotypes, [&](const std::string& a, const std::string& b) {
        return naive_differences(a, b, deletions);
    });
}

double value_after(const std::string& text, const std::string& label) {
    const std::size_t at = text.find(label);
    if (at == std::string::npos) return NAN;
    return std::stod(text.substr(at + label.size()));
}
} // namespace

TEST(RflpDistances, PairsWorkedByHand) {
    struct Case {
        const char* a;
        const char* b;
        double deletion_weight;
        double diff, diff_variance, p, p_variance;
        int compared;
    };
    const Case cases[] = {
        // Two of four sites differ: binomial variance 4 x 0.5 x 0.5.
        {"0110", "1111", 1.0, 2, 1.0, 0.5, 0.0625, 4},
        // A missing site is compared but never differs.
        {"01?", "011", 1.0, 0, 0, 0, 0, 3},
        // A deletion against a site differs only with deletions on.
        {"0110", "0-10", 1.0, 1, 4 * 0.25 * 0.75, 0.25, 0.25 * 0.75 / 4, 4},
        {"0110", "0-10", 0.0, 0, 0, 0, 0, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " " + c.b);
        RflpSample r({{c.a, 1}, {c.b, 1}}, c.deletion_weight);
        ASSERT_EQ(r.p().evaluate_polymorphism(r.s()), 1);
        ASSERT_EQ(r.p().diff_no_weight(r.text(0), r.text(1)), 1);
        EXPECT_DOUBLE_EQ(r.p().last_distance, c.diff);
        EXPECT_DOUBLE_EQ(r.p().last_variance, c.diff_variance);
        EXPECT_EQ(r.p().last_compared_sites, c.compared);
        ASSERT_EQ(r.p().p_diff(r.text(0), r.text(1)), 1);
        EXPECT_DOUBLE_EQ(r.p().last_distance, c.p);
        EXPECT_DOUBLE_EQ(r.p().last_variance, c.p_variance);
    }
}

// In the genetic-structure pass (a triangle given to fill) two haplotypes
// are compared over the usable sites present in both: the number of
// differences is scaled to the usable sites, the proportion taken over the
// sites compared. A sample's own matrix keeps comparing every usable site.
TEST(RflpDistances, TheStructurePassComparesTheSitesPresentInBoth) {
    // Eight usable sites. h1-h0: 1 difference, sites 7 and 8 missing in h1:
    // 1 x 8/6. h2-h0: 3 differences, site 1 missing: 3 x 8/7. h2-h1: 2
    // differences over the 5 sites present in both: 2 x 8/5.
    RflpSample r({{"01101010", 1}, {"111010??", 1}, {"?1011000", 1}});
    r.s().AllowedLevelOfMissingData = 1.0;
    ASSERT_EQ(r.p().evaluate_polymorphism(r.s()), 1);
    ASSERT_EQ(r.p().num_usable_loci, 8);
    for (int method : {0, 1}) {
        SCOPED_TRACE(method);
        r.p().distance_method = method;
        TriMat pass(0);
        TypedRows typed;
        r.p().whole_distances = &pass;
        r.p().typed_rows = &typed;
        ASSERT_EQ(r.p().compute_distance_matrix(nullptr, &r.s(), method), 1);
        EXPECT_NEAR(pass.value(1, 0), 8.0 / 6, 1e-12);
        EXPECT_NEAR(pass.value(2, 0), 3 * 8.0 / 7, 1e-12);
        EXPECT_NEAR(pass.value(2, 1), 2 * 8.0 / 5, 1e-12);
        EXPECT_EQ(typed.rows(), 3);
        r.p().whole_distances = nullptr;
        r.p().typed_rows = nullptr;
        ASSERT_EQ(r.p().compute_distance_matrix(nullptr, &r.s(), method), 1);
        EXPECT_NEAR((*r.p().distance_matrix)(2, 1), 2, 1e-12);
        // The next pair of a sample's own matrix compares every site again.
        ASSERT_EQ(r.p().diff_no_weight(r.text(1), r.text(2)), 1);
        EXPECT_EQ(r.p().last_compared_sites, 8);
    }
}

TEST(RflpDistances, DeletionsMakeIndelSitesOnlyWhenSwitchedOn) {
    // Site 2: '-' against '1'; site 4: a substitution.
    for (double w : {1.0, 0.5, 0.0}) {
        SCOPED_TRACE(w);
        RflpSample r({{"0110", 2}, {"0-11", 1}}, w);
        ASSERT_EQ(r.p().evaluate_polymorphism(r.s()), 1);
        const bool on = w > 0;
        EXPECT_EQ(r.p().number_indel_sites, on ? 1 : 0);
        EXPECT_EQ(r.p().number_substitution_sites, 1);
        EXPECT_EQ(r.p().num_polymorphic_loci, on ? 2 : 1);
        EXPECT_EQ(r.p().num_usable_loci, 4);
        EXPECT_EQ(r.p().usable_loci[1], 1);
    }
    // A deleted site of the reference that is no indel site is not usable.
    RflpSample r({{"0-10", 2}, {"0-11", 1}, {"0110", 1}}, 0.0);
    ASSERT_EQ(r.p().evaluate_polymorphism(r.s()), 1);
    EXPECT_EQ(r.p().usable_loci[1], 0);
    EXPECT_EQ(r.p().num_usable_loci, 3);
    EXPECT_EQ(r.p().number_of_sites, 3);
}

TEST(RflpDistances, MatrixAndDiversityFromEveryPairOfCopies) {
    const std::vector<Haplotype> h = {{"01101-10", 4}, {"01111010", 3}, {"1110?010", 2}, {"01101011", 1}};
    for (int method : {0, 1}) {
        for (int scale : {0, 1}) {
            SCOPED_TRACE(testing::Message() << method << " " << scale);
            RflpSample r(h);
            ASSERT_EQ(r.p().evaluate_polymorphism(r.s()), 1);
            const int L = r.p().num_usable_loci;
            ASSERT_EQ(L, 8);
            r.p().distance_method = method;
            ASSERT_EQ(r.p().compute_distance_matrix(nullptr, &r.s(), scale), 1);
            const RectMat& M = *r.p().distance_matrix;
            for (int i = 0; i < 4; ++i)
                for (int j = 0; j < i; ++j) {
                    const double d = naive_differences(h[i].text, h[j].text, true);
                    const double per = method == 1 && scale == 0 ? 1.0 / L : 1.0;
                    EXPECT_NEAR(M(i, j), d * per, 1e-12);
                    const double p = d / L;
                    EXPECT_NEAR(M(j, i), std::sqrt(L * p * (1 - p)) * per, 1e-12);
                }
            if (scale != 0) continue;
            ASSERT_EQ(r.p().compute_molecular_diversity(r.s()), 1);
            const double pi = naive_pi(h, true);
            EXPECT_NEAR(r.p().mean_pairwise_diff, pi, 1e-12);
            EXPECT_NEAR(r.p().site_diversity, pi / L, 1e-12);
            // Tajima's (1983) variance of pi with n = 10.
            const double n = 10;
            const double V =
                (2 * (n * n + n + 3) * pi * pi + 3 * (n * n + n) * pi) / (11 * n * n - 7 * n + 6);
            EXPECT_NEAR(r.p().mean_pairwise_diff_sd, std::sqrt(V), 1e-12);
        }
    }
}

TEST(RflpDistances, FaultsLeaveNoStaleState) {
    // A text shorter than the reference reads as missing beyond its end.
    {
        RflpSample r({{"0110", 1}, {"1111", 1}});
        // The data check reports the shorter text; the analyses go on.
        r.p().haplotypes.table[1]->def->content = "11";
        ASSERT_EQ(r.p().evaluate_polymorphism(r.s()), 1);
        ASSERT_EQ(r.p().diff_no_weight(r.text(1), r.text(0)), 1);
        EXPECT_EQ(r.p().last_distance, 1);
        EXPECT_EQ(r.p().last_compared_sites, 4);
    }
    // A later, longer sample grows the pass's substitution sites, keeping
    // the marks of the earlier one.
    {
        PopGenetics::globalSubstPolymSites.count = 0;
        RflpSample short_one({{"01", 1}, {"11", 1}});
        ASSERT_EQ(short_one.p().evaluate_polymorphism(short_one.s()), 1);
        RflpSample long_one({{"010101", 1}, {"010100", 1}});
        ASSERT_EQ(long_one.p().evaluate_polymorphism(long_one.s()), 1);
        const MY_TArrayAsVector<char>& g = PopGenetics::globalSubstPolymSites;
        ASSERT_EQ(g.count, 6);
        EXPECT_EQ(std::string(g.block, g.block + 6), std::string("\1\0\0\0\0\1", 6));
        PopGenetics::globalSubstPolymSites.count = 0;
    }
    // A kept matrix of another size is made anew; a pair without usable
    // sites leaves no matrix behind.
    {
        RflpSample r({{"0110", 2}, {"1111", 1}, {"0111", 1}});
        ASSERT_EQ(r.p().evaluate_polymorphism(r.s()), 1);
        r.p().distance_matrix = new RectMat(2, 2);
        ASSERT_EQ(r.p().compute_distance_matrix(nullptr, &r.s(), 0), 1);
        EXPECT_EQ(r.p().distance_matrix->rows(), 3);
        EXPECT_EQ((*r.p().distance_matrix)(2, 1), 1);
        r.p().num_usable_loci = 0;
        EXPECT_EQ(r.p().compute_distance_matrix(nullptr, &r.s(), 0), 0);
        EXPECT_EQ(r.p().distance_matrix, nullptr);
        EXPECT_TRUE(fixture::reported(r.read.log.text(), "ERROR",
                                      "PopulRFLP::compute_distance_matrix(ofstream)",
                                      "distance matrix could not be computed"));
    }
}

TEST(RflpDriver, MolecularDiversitySectionCountsDeletionsByTheWeightAsASwitch) {
    // Site 3 holds a deletion; sites 1 and 6 substitutions.
    const std::vector<Haplotype> h = {{"011010", 3}, {"01-010", 2}, {"111011", 1}};
    for (double w : {1.0, 0.5, 0.0}) {
        SCOPED_TRACE(w);
        RflpSample r(h, 1.0);
        r.s().DeletionWeight = w;
        const std::string text = r.run(TASK_MOLECULAR_DIVERSITY);
        const bool on = w > 0;
        EXPECT_NE(text.find("\n== Molecular diversity indices : (s0)\n"), std::string::npos);
        EXPECT_EQ(value_after(text, "\nNumber of observed indels                    : "), on ? 1 : 0);
        EXPECT_EQ(value_after(text, "\nNumber of polymorphic sites                  : "), on ? 3 : 2);
        EXPECT_EQ(value_after(text, "\nNumber of usable nucleotide sites            : "), 6);
        const double pi = naive_pi(h, on);
        EXPECT_NEAR(value_after(text, "\nMean number of pairwise differences           : "), pi, 5e-7);
        EXPECT_NEAR(value_after(text, "\nAverage gene diversity over loci              : "), pi / 6, 5e-7);
        EXPECT_NE(text.find("\nDistance method : Pairwise difference\n"), std::string::npos);
        // Theta(S) from the two substitution sites of 6 copies.
        const double a1 = 1 + 1 / 2.0 + 1 / 3.0 + 1 / 4.0 + 1 / 5.0;
        EXPECT_NEAR(value_after(text, "Theta(S) : "), 2 / a1, 5e-7);
        EXPECT_NEAR(value_after(text, "Theta(Pi) : "), pi, 5e-7);
    }
}

TEST(RflpDriver, StandardDiversityAndMismatchSections) {
    // Pairs of the 6 copies: 3 at 0, 8 at 1 (and 1 at 0 between the two
    // copies of 0101), 4 at 2 differences.
    const std::vector<Haplotype> h = {{"0110", 3}, {"0111", 2}, {"1111", 1}};
    RflpSample r(h);
    r.s().MismatchDemogExp = 1;
    r.s().NumBootExpDem = 0;
    const std::string text = r.run(TASK_STANDARD_INDICES | TASK_MISMATCH);
    EXPECT_NE(text.find("No. of gene copies       : 6\nNo. haplotypes           : 3\n"), std::string::npos);
    std::vector<int> observed(4, 0);
    std::vector<std::string> copies;
    for (const Haplotype& x : h)
        copies.insert(copies.end(), static_cast<std::size_t>(x.count), x.text);
    for (std::size_t i = 0; i < copies.size(); ++i)
        for (std::size_t j = 0; j < i; ++j)
            ++observed[static_cast<std::size_t>(naive_differences(copies[i], copies[j], true))];
    std::string table = "  #Diff.   Count  Exp. Count\n  ------   -----  ----------\n";
    for (int i = 0; i <= 2; ++i) {
        char row[40];
        std::snprintf(row, sizeof row, "%8d%8d", i, observed[static_cast<std::size_t>(i)]);
        table += row;
    }
    const std::size_t at =
        text.find("Distance method : Pairwise difference\n\n  #Diff.   Count  Exp. Count\n");
    ASSERT_NE(at, std::string::npos) << text;
    // Each row: the class, its observed count, then the expected count.
    for (int i = 0; i <= 2; ++i) {
        char row[40];
        std::snprintf(row, sizeof row, "\n%8d%8d", i, observed[static_cast<std::size_t>(i)]);
        EXPECT_NE(text.find(row, at), std::string::npos) << row;
    }
    EXPECT_NE(text.find("\n\nEstimated parameters from the sudden expansion model:\n"
                        "-----------------------------------------------------\n\nMismatch observed mean"),
              std::string::npos);
}

TEST(RflpDriver, SampleWithoutMismatchClassesGetsOneRow) {
    RflpSample r({{"0110", 5}});
    const std::string text = r.run(TASK_MISMATCH);
    EXPECT_NE(text.find("  ------   -----  ----------\n       0      10       0\n"), std::string::npos)
        << text;
}

TEST(RflpDriver, TajimasDCountsSubstitutionSitesOnly) {
    // Site 3 is an indel site: polymorphic, but no substitution.
    const std::vector<Haplotype> h = {{"0110101", 3}, {"01-0101", 2}, {"1110111", 2}, {"0111100", 1}};
    RflpSample r(h);
    r.s().NumSimulFuTest = 0;
    const std::string text = r.run(TASK_TAJIMA);
    EXPECT_EQ(r.p().number_indel_sites, 1);
    const int S = 4; // sites 1, 4, 6 and 7
    EXPECT_EQ(value_after(text, "No. of segregating sites (S)          : "), S);
    const double pi = naive_pi(h, true);
    EXPECT_NEAR(value_after(text, "Mean No. of pairwise differences (Pi) : "), pi, 5e-5);
    EXPECT_NEAR(value_after(text, "\nTajima's D                            : "), tajima_D(8, S, pi), 5e-5);
}

TEST(RflpDriver, SimulatedThetaMatchesTheObservedOne) {
    // 20 copies of 400 restriction sites: the replicates are drawn with
    // theta = Theta(S), so the mean of their estimates meets it within a few
    // standard errors.
    std::vector<Haplotype> h;
    for (int i = 0; i < 20; ++i) {
        std::string s(400, '0');
        for (int m = 0; m < 3; ++m)
            s[static_cast<std::size_t>((i * 97 + m * 131) % 400)] = '1';
        h.push_back({s, 1});
    }
    RflpSample r(h);
    r.s().NumSimulFuTest = 1000;
    const std::string text = r.run(TASK_TAJIMA | TASK_FU_FS);
    const double observed = value_after(text, "\nObs. Theta(S)                         : ");
    const double mean = value_after(text, "\nMean Theta(S)                         : ");
    const double sd = value_after(text, "\nS.D. Theta(S)                         : ");
    EXPECT_NEAR(observed, r.p().number_substitution_sites / harmonic(20, 1), 5e-5);
    EXPECT_NEAR(mean, observed, 3 * sd / std::sqrt(1000.0));
    // Fu's replicates are drawn with theta = Theta(Pi).
    const double pi = naive_pi(h, true);
    EXPECT_NEAR(value_after(text, "Theta(Pi)                    :"), pi, 5e-5);
    const double mean_pi = value_after(text, "\nMean Theta(Pi)               :");
    const double sd_pi = value_after(text, "\nS.D. Theta(Pi)               :");
    EXPECT_NEAR(mean_pi, pi, 3 * sd_pi / std::sqrt(1000.0));
    EXPECT_GE(r.p().fu_P, 0.0);
    EXPECT_LE(r.p().fu_P, 1.0);
}

// A sample of 10^9 gene copies has no coalescent tree: Tajima's D is printed
// with its P value marked as not computed and message 179 under the RFLP
// driver's name, where three failed replicates counted as values of D.
TEST(RflpDriver, NoSimulatedPValueWithoutACoalescentTree) {
    RflpSample r({{"0110101", 500000000}, {"0100101", 400000000}, {"1110111", 100000000}});
    r.s().NumSimulFuTest = 3;
    const std::string text = r.run(TASK_TAJIMA);
    EXPECT_TRUE(fixture::tajima_without_tree(text, "1000000000")) << text;
    EXPECT_EQ(r.p().tajima_P, -1.0);
    EXPECT_TRUE(fixture::reported(r.read.log.text(), "WARNING", "PopulRFLP::test_methods()",
                                  "too many alleles, or too large sample "));
}

TEST(RflpDriver, NeutralityClassesPoolHaplotypesNoSiteTellsApart) {
    // 0110 and 01?0 differ only where one is missing: one class of 5 copies
    // beside 1111 (1 copy) and 0011 (2).
    const std::vector<Haplotype> h = {{"0110", 3}, {"01?0", 2}, {"1111", 1}, {"0011", 2}};
    for (bool infer : {true, false}) {
        SCOPED_TRACE(infer);
        RflpSample r(h);
        r.s().AllowedLevelOfMissingData = 1.0;
        r.s().InferHaplotypeDefinitionFromDistanceMatrix = infer;
        r.s().NumIterationsNeutralityTests = 100;
        r.s().NumSimulFuTest = 0;
        const std::string text = r.run(TASK_EWENS_WATTERSON | TASK_CHAKRABORTY | TASK_FU_FS);
        const std::vector<double> counts =
            infer ? std::vector<double>{5, 2, 1} : std::vector<double>{3, 2, 1, 2};
        double F = 0;
        for (double c : counts)
            F += c * c / 64;
        EXPECT_NEAR(value_after(text, "Observed F value                       :"), F, 5e-6);
        EXPECT_EQ(
            value_after(text, infer ? "Actual No. of # alleles  (k) :" : "Original No. of alleles(k)   :"),
            infer ? 3 : 4);
        if (infer) {
            EXPECT_EQ(value_after(text, "No. of different haplotypes in sample (k) :"), 3);
        }
    }
}
