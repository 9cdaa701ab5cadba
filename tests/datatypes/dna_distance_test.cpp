// The classification of nucleotide pairs, the site tallies of pairs of
// sequences and the seven DNA distances, each against a naive version written
// here from the rules and the textbook formulas.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "datatypes/dna_pairs.h"
#include "naive_dna.h"
#include "sample_fixture.h"

using fixture::DnaSample;
using fixture::Haplotype;

using namespace naive;

namespace {
// Maps the method numbers 0 to 6 to the seven distance functions, the same numbers that
// distance_method takes for the matrix. Any other number falls to tamnei_dist. The return value
// only says whether the distance could be computed; the numbers themselves are left in
// last_distance and last_variance until the next call.
int call(PopulDNA& dna, int method, const char* s1, const char* s2) {
    switch (method) {
    case 0:
        return dna.diff_dist(s1, s2);
    case 1:
        return dna.jk_dist(s1, s2);
    case 2:
        return dna.kim2p_dist(s1, s2);
    case 3:
        return dna.p_dist(s1, s2);
    case 4:
        return dna.tajnei_dist(s1, s2);
    case 5:
        return dna.tamura_dist(s1, s2);
    default:
        return dna.tamnei_dist(s1, s2);
    }
}

// One entry expected in the log. The severity, the place and the message are matched together, so
// a right message reported from the wrong function fails the test.
struct Report {
    const char* severity;
    const char* place;
    std::string message;
};

// 1e-12 relative to the value, or to the terms it was computed from when
// they cancel, times the conditioning of the correction (near its limits the
// same formula written in another order rounds differently).
double tolerance(const Distance& want, double value, double scale) {
    // The first factor never falls below 1, so values near zero are compared absolutely. The
    // conditioning counts only above 100: with 1000 the second factor is 1e-11, with 10 it stays
    // at 1e-12.
    return std::max({1.0, std::fabs(value), std::fabs(scale)}) * std::max(1e-12, 1e-14 * want.conditioning);
}
} // namespace

// ---------------------------------------------------------------------------
// Classification

TEST(NucleotidePairs, EveryPairOfCharactersFollowsTheIupacSets) {
    const std::string characters = "ACGTRYMKSWHBVDN-0123?.XUacgtn";
    PopulDNA dna;
    // Both orders of each pair are visited, and each character against itself, so a classification
    // that depends on the order of its arguments would show.
    for (char x : characters)
        for (char y : characters)
            EXPECT_EQ(dna.compare_nucleotides(x, y), naive_class(x, y)) << x << " " << y;
}

TEST(NucleotidePairs, KnownClasses) {
    // The naive rule itself, pinned by hand-worked pairs.
    const struct {
        char x, y;
        // Class 0 is no difference, including sets that share a base (B and D share G and T).
        // Class 1 is a transition, 2 a transversion, 3 a gap against a nucleotide. Class 4 is a
        // certain difference of undecided kind: M is A or C and K is G or T, so A-G would be a
        // transition but A-T a transversion.
        int cls;
    } cases[] = {{'-', 'B', 3}, {'B', '-', 3}, {'-', '2', 3}, {'N', '-', 3}, {'a', 'G', 0},
                 {'A', 'Y', 2}, {'R', 'Y', 2}, {'M', 'K', 4}, {'S', 'W', 4}, {'A', 'R', 0},
                 {'B', 'D', 0}, {'1', '3', 4}, {'1', 'A', 0}, {'A', 'G', 1}, {'C', 'T', 1},
                 {'G', 'T', 2}, {'-', '-', 0}, {'?', 'A', 0}, {'-', '?', 0}, {'C', 'W', 4}};
    PopulDNA dna;
    for (const auto& c : cases) {
        // The naive rule is held to the hand-worked class as well, because the other tests take it
        // as their reference and an error shared with the class would pass there unseen.
        EXPECT_EQ(naive_class(c.x, c.y), c.cls) << c.x << c.y;
        EXPECT_EQ(dna.compare_nucleotides(c.x, c.y), c.cls) << c.x << c.y;
    }
}

// ---------------------------------------------------------------------------
// Site tallies: bit planes against the walk over the texts

TEST(SiteTally, PackedCountsEqualTheWalkOverTheTexts) {
    Stream r(12345);
    // Every kind of character, a missing-data character the classification
    // does not know ('?', 'x') or knows ('N', '-', 'A'), texts that end early,
    // and sequences long enough to span several words.
    const std::string palette = "ACGTACGTACGT--??RYMKSWHBVDN0123acgtx.";
    for (char missing : {'?', 'x', 'N', '-', 'A'}) {
        // 63, 64 and 65 sites fall just before, at and just after a word boundary, where a mask
        // for a partly filled last word goes wrong most easily.
        for (int sites : {1, 63, 64, 65, 200}) {
            const int n = 7;
            std::vector<std::string> texts;
            for (int i = 0; i < n; ++i) {
                std::string s;
                // Text 3 stops halfway, and the sites beyond its end must count as missing. With
                // one site its length is 1 / 2 = 0, so the empty text is covered too.
                const int length = i == 3 ? sites / 2 : sites;
                for (int j = 0; j < length; ++j)
                    s += r.below(3) ? "ACGT"[r.below(4)] : palette[r.below(static_cast<int>(palette.size()))];
                texts.push_back(s);
            }
            // A mask of 0 and 1 that leaves out a site when the draw from five is 0. Both tallies
            // get the same mask, so a skipped site must be absent from both.
            std::vector<int> usable(sites);
            for (int& u : usable)
                u = r.below(5) != 0;
            // Taken only when all the texts are in place: a later push_back could move the strings
            // and leave these pointers dangling.
            std::vector<const char*> pointers;
            for (const std::string& s : texts)
                pointers.push_back(s.c_str());
            DnaBitPlanes planes;
            planes.pack(pointers.data(), n, usable.data(), sites, missing);
            // All ordered pairs, with i equal to j included, so the tally is tested in both
            // directions and for a sequence against itself.
            for (int i = 0; i < n; ++i)
                for (int j = 0; j < n; ++j) {
                    SiteTally packed, walked;
                    planes.tally(i, j, packed);
                    tally_texts(pointers[i], pointers[j], usable.data(), sites, missing, walked);
                    // The sites where either text is missing, by kind,
                    // counted here.
                    MissingTally packed_missing, walked_missing;
                    planes.tally_missing(i, j, packed_missing);
                    // The counting adds to walked_missing from its construction on, so it relies
                    // on a new MissingTally holding zeros.
                    for (int k = 0; k < sites; ++k) {
                        const char x = k < static_cast<int>(texts[i].size()) ? texts[i][k] : missing;
                        const char y = k < static_cast<int>(texts[j].size()) ? texts[j][k] : missing;
                        // The comparison is with the missing character of this round, so when that
                        // is 'A' every A in the texts counts as missing here.
                        if (usable[k] == 1 && (x == missing || y == missing))
                            ++walked_missing.n[site_kind(x, y, missing)];
                    }
                    for (int k = 0; k < NUMBER_OF_SITE_KINDS; ++k) {
                        ASSERT_EQ(packed.n[k], walked.n[k]) << "kind " << k << " pair " << i << "," << j
                                                            << " sites " << sites << " missing " << missing;
                        ASSERT_EQ(packed_missing.n[k], walked_missing.n[k])
                            << "kind " << k << " pair " << i << "," << j << " sites " << sites << " missing "
                            << missing;
                    }
                }
        }
    }
}

// ---------------------------------------------------------------------------
// Distances against the naive twin

TEST(DnaDistances, EveryMethodEqualsTheRulesAndTheTextbookFormulas) {
    Stream r(2024);
    const std::string palette = "ACGTACGTACGT-?RYKSN0a";
    int compared = 0, failures = 0;
    for (int replicate = 0; replicate < 6; ++replicate) {
        // The fourth argument runs through 0.07, 0.28 and 0.63. Since the missing-data level
        // changes on odd replicates, the six replicates meet each of the three values once with
        // the level as read and once with 0.2.
        const std::vector<Haplotype> hs =
            related(r, 6, 90, (replicate % 3 + 1) * (replicate % 3 + 1) * 0.07, palette);
        DnaSample sample(hs);
        ASSERT_EQ(sample.read.result, 1) << sample.log();
        if (replicate % 2) sample.read.project.Settings.AllowedLevelOfMissingData = 0.2;
        ASSERT_EQ(sample.evaluate(), 1);
        PopulDNA& dna = *sample;
        const Composition composition(hs);
        ASSERT_EQ(dna.comp_nucl_freq(), 1);
        // Checked before any distance, so that a later mismatch in a composition-based method
        // cannot come from the frequencies.
        for (int k = 0; k < 4; ++k)
            ASSERT_NEAR(dna.nucl_freqs[k], composition.g[k], 1e-15);
        // The weights stand in the order transition, transversion, deletion. The sets with a zero
        // switch off one kind of difference at a time, and the last two have unequal weights, so
        // that exchanged weights would change the result.
        const double weight_sets[][3] = {{1, 1, 1}, {0, 1, 1},   {1, 0, 1},
                                         {1, 1, 0}, {0.5, 2, 3}, {2, 0.5, 0.25}};
        // 7 methods, 3 values of a and 6 weight sets make 126 settings per replicate. With a = 0
        // there is no gamma correction.
        for (int method = 0; method <= 6; ++method)
            for (double a : {0.0, 0.5, 2.0})
                for (const auto& w : weight_sets) {
                    Parameters p{method, w[0], w[1], w[2], a};
                    // The distance functions take their parameters from these members, not from
                    // arguments, so they must agree with p before the first call. distance_method
                    // matters only to the matrix, since call() picks the function itself.
                    dna.transition_weight = p.wTs;
                    dna.transversion_weight = p.wTv;
                    dna.deletion_weight = p.wDel;
                    dna.gamma_a = a;
                    dna.distance_method = method;
                    bool all_succeed = true;
                    for (int i = 0; i < (int)hs.size(); ++i)
                        for (int j = 0; j < i; ++j) {
                            // The usable sites come from the object under test. This compares the
                            // distances over a given set of sites; it does not check how that set
                            // was chosen.
                            const Distance want = naive_distance(p, hs[i].text, hs[j].text, dna.usable_loci,
                                                                 dna.site_count, '?', composition);
                            const int got = call(dna, method, sample.text(i), sample.text(j));
                            ASSERT_EQ(got, want.ok) << "method " << method << " a " << a;
                            // One refused pair is enough to make the whole matrix fail below, but
                            // the loop goes on so that the remaining pairs are still compared.
                            all_succeed = all_succeed && got;
                            failures += !got;
                            if (!got) continue;
                            ++compared;
                            EXPECT_NEAR(dna.last_distance, want.d, tolerance(want, want.d, want.d_scale))
                                << "method " << method;
                            EXPECT_NEAR(dna.last_variance, want.v, tolerance(want, want.v, want.v_scale))
                                << "method " << method;
                        }
                    // The matrix reaches the same numbers through the packed
                    // sequences: distance below the diagonal, s.d. above.
                    ASSERT_EQ(dna.compute_distance_matrix(nullptr, &sample.read.project.Settings, 0),
                              all_succeed);
                    // The object is reused for every setting, so a null pointer here also shows
                    // that the matrix of an earlier, successful setting has not survived.
                    if (!all_succeed) {
                        EXPECT_EQ(dna.distance_matrix, nullptr);
                        continue;
                    }
                    for (int i = 0; i < (int)hs.size(); ++i)
                        for (int j = 0; j < i; ++j) {
                            const Distance want = naive_distance(p, hs[i].text, hs[j].text, dna.usable_loci,
                                                                 dna.site_count, '?', composition);
                            EXPECT_NEAR((*dna.distance_matrix)(i, j), want.d,
                                        tolerance(want, want.d, want.d_scale));
                            // Since j is less than i, this cell lies above the diagonal and holds
                            // a standard deviation, which is squared to compare it with the
                            // variance. A negative variance has no root, and the matrix is
                            // expected to hold 0 for it.
                            EXPECT_NEAR((*dna.distance_matrix)(j, i) * (*dna.distance_matrix)(j, i),
                                        want.v >= 0 ? want.v : 0.0, tolerance(want, want.v, want.v_scale));
                        }
                }
    }
    // Both paths were exercised: pairs that succeed and pairs that fail.
    EXPECT_GT(compared, 5000);
    EXPECT_GT(failures, 0);
}

// Hand-worked values of single pairs.
TEST(DnaDistances, HandWorkedPairs) {
    // Site 1 is a transition (A to G) and site 5 a gap against A; the other three agree.
    DnaSample sample({{"ACGTA", 1}, {"GCGT-", 1}});
    ASSERT_EQ(sample.evaluate(), 1);
    PopulDNA& dna = *sample;
    ASSERT_EQ(dna.num_usable_loci, 5);
    ASSERT_EQ(dna.diff_dist("ACGTA", "GCGT-"), 1);
    EXPECT_DOUBLE_EQ(dna.last_distance, 2);
    // The variance of the count is L p (1 - p) with p = 2/5: 5 x 0.4 x 0.6 = 1.2. For the
    // proportion it is p (1 - p) / L = 0.24 / 5 = 0.048.
    EXPECT_DOUBLE_EQ(dna.last_variance, 1.2);
    ASSERT_EQ(dna.p_dist("ACGTA", "GCGT-"), 1);
    EXPECT_DOUBLE_EQ(dna.last_distance, 0.4);
    EXPECT_DOUBLE_EQ(dna.last_variance, 0.048);
    // Without the gap one difference remains, but the site still counts in L: 5 x 0.2 x 0.8 = 0.8,
    // where four sites would give 0.75.
    dna.deletion_weight = 0;
    ASSERT_EQ(dna.diff_dist("ACGTA", "GCGT-"), 1);
    EXPECT_DOUBLE_EQ(dna.last_distance, 1);
    EXPECT_DOUBLE_EQ(dna.last_variance, 0.8);

    // One difference in ten compared sites.
    DnaSample ten({{"AAAAAAAAAA", 1}, {"GAAAAAAAAA", 1}});
    ASSERT_EQ(ten.evaluate(), 1);
    ASSERT_EQ(ten->jk_dist(ten.text(0), ten.text(1)), 1);
    // With p = 0.1, w = 1 - 4p/3 = 0.8667. The distance is -0.75 ln w and the variance p (1 - p) /
    // (L w^2) = 0.009 / 0.7511.
    EXPECT_NEAR(ten->last_distance, 0.10732563273050497, 1e-15);
    EXPECT_NEAR(ten->last_variance, 0.01198224852071006, 1e-15);
    // With gamma the logarithm gives way to a power: 0.75 a (w^(-1/a) - 1) = 0.375 (1 / 0.7511 -
    // 1) = 0.1243. The variance becomes 0.009 / w^6.
    ten->gamma_a = 0.5;
    ASSERT_EQ(ten->jk_dist(ten.text(0), ten.text(1)), 1);
    EXPECT_NEAR(ten->last_distance, 0.12426035502958577, 1e-15);
    EXPECT_NEAR(ten->last_variance, 0.021238798759180236, 1e-15);
}

// Each correction that cannot be applied reports its message from its place,
// and the matrix then reports its own.
TEST(DnaDistances, CorrectionsThatCannotBeApplied) {
    // Most pairs sit exactly on a limit, where the argument of a logarithm is 0. ACGT and CATT
    // differ at 3 of 4 sites, so 1 - 4/3 x 0.75 = 0. Five transitions in ten give 1 - 2 x 0.5 = 0
    // for Kimura, and five transversions do the same in its other term.
    const struct {
        const char* name;
        int method;
        double a;
        std::vector<Haplotype> haplotypes;
        std::vector<Report> reports;
    } cases[] = {
        {"p = 0.75",
         1,
         0,
         {{"ACGT", 1}, {"CATT", 1}},
         {Report{"WARNING", "PopulDNA::jk_dist()",
                 "sequences too divergent for Jukes and Cantor correction"}}},
        {"five transitions in ten",
         2,
         0,
         {{"AAAAAAAAAA", 1}, {"GGGGGAAAAA", 1}},
         {Report{"WARNING", "PopulDNA::kim2p_dist()", "sequences too divergent for Kimura-2P correction"}}},
        {"five transversions in ten",
         2,
         0,
         {{"AAAAAAAAAA", 1}, {"CCCCCAAAAA", 1}},
         {Report{"WARNING", "PopulDNA::kim2p_dist()", "sequences too divergent for Kimura-2P correction"}}},
        {"no G, Tajima-Nei",
         4,
         0,
         {{"ACTAACTA", 1}, {"ACTTACTA", 1}},
         {Report{"ERROR", "PopulDNA::tajnei_dist(s1, s2)",
                 "a nucleotide is not found, impossible to apply Tajima-Nei correction "}}},
        {"no G, Tamura-Nei",
         6,
         0,
         {{"ACTAACTA", 1}, {"ACTTACTA", 1}},
         {Report{"WARNING", "PopulDNA::tamnei_dist(s1,s2)",
                 "nucleotide composition too unbalanced for Tamura-Nei correction"}}},
        {"p/B at least 1",
         4,
         0,
         {{"ACGTACGTAC", 1}, {"CATGCATGCA", 1}},
         {Report{"WARNING", "PopulDNA::tajnei_dist(s1, s2)",
                 "sequences too divergent for Tajima-Nei correction"}}},
        {"G+C content 0",
         5,
         0,
         {{"AATTAATT", 1}, {"ATTTAATT", 1}},
         {Report{"ERROR", "PopulDNA::tamura_dist(s1, s2)",
                 "nucleotide composition too unbalanced for Tamura correction"}}},
        // Transversions beyond what the composition allows make w3 negative;
        // with a = 2 its power is not a number, which is refused like a
        // distance out of range.
        {"Tamura-Nei with gamma, not a number",
         6,
         2,
         {{"ACGTACGTAC", 1}, {"CATGCATGCA", 1}},
         {Report{"WARNING", "PopulDNA::tamnei_dist(s1,s2)",
                 "nucleotide composition too unbalanced for Tamura-Nei correction"},
          Report{"WARNING", "PopulDNA::tamnei_dist(s1,s2)", "distance matrix could not be computed"}}},
    };
    int k = 0;
    for (const auto& c : cases) {
        // Declared before the sample, so it is destroyed after it, and the sample's files can
        // still be reached while the sample exists.
        CaseDirectory dir(k++);
        DnaSample sample(c.haplotypes);
        ASSERT_EQ(sample.evaluate(), 1) << c.name;
        PopulDNA& dna = *sample;
        dna.distance_method = c.method;
        dna.gamma_a = c.a;
        // The composition-based methods need the nucleotide frequencies, so these are computed
        // before the direct call.
        dna.comp_nucl_freq();
        EXPECT_EQ(call(dna, c.method, sample.text(1), sample.text(0)), 0) << c.name;
        EXPECT_EQ(dna.last_distance, 0) << c.name;
        // Read before the matrix is computed, so the expected messages must come from the direct
        // call; the matrix would call on the same correction again.
        const std::string log = sample.log();
        for (const Report& expected : c.reports)
            EXPECT_TRUE(fixture::reported(log, expected.severity, expected.place, expected.message))
                << c.name << "\n"
                << log;
        // The matrix gives up at the pair and keeps nothing.
        EXPECT_EQ(dna.compute_distance_matrix(nullptr, &sample.read.project.Settings, 0), 0) << c.name;
        EXPECT_EQ(dna.distance_matrix, nullptr) << c.name;
        EXPECT_NE(sample.log().find(
                      "from function \"PopulDNA::compute_distance_matrix(ofstream)\" : distance matrix "
                      "could not be computed"),
                  std::string::npos)
            << c.name;
    }
}

TEST(DnaDistances, PairsWithoutDifferencesOrSitesGiveZero) {
    // No G in the sample: the composition-based distances still give 0 for a
    // pair that does not differ; no usable site gives 0 for every method.
    DnaSample sample({{"ACTAACTA", 1}, {"ACTAACTA", 1}, {"????????", 1}});
    ASSERT_EQ(sample.evaluate(), 1);
    PopulDNA& dna = *sample;
    dna.comp_nucl_freq();
    // In a sample without G, methods 4 and 6 refuse a pair that differs. Success here therefore
    // requires the test for no difference to come before the test of the composition.
    for (int method = 0; method <= 6; ++method) {
        EXPECT_EQ(call(dna, method, sample.text(0), sample.text(1)), 1) << method;
        EXPECT_EQ(dna.last_distance, 0) << method;
    }
    // Only the five corrected distances are run against the all-missing sequence. With no site to
    // compare, a proportion would be 0 / 0, so both the distance and the variance must be set to 0
    // and the call must still succeed.
    for (int method : {1, 2, 4, 5, 6}) {
        EXPECT_EQ(call(dna, method, sample.text(0), sample.text(2)), 1) << method;
        EXPECT_EQ(dna.last_distance, 0) << method;
        EXPECT_EQ(dna.last_variance, 0) << method;
    }
}
