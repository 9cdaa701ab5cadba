// The F-statistics of the two-level island model measured by identity in
// state: the probabilities that two gene copies are alike, checked against
// the genealogies the builder draws, and the targets that bring the
// heterozygosity-weighted means of loci of many thetas to the observed ones.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "demography/two_level_targets.h"
#include "tree_helpers.h"

namespace {

// Probability that two copies separated for a time t (their common
// ancestor's age) are alike at a site of mutation rate x per unit of time
// for the pair: no mutation, or steps up and down that cancel (a symmetric
// random walk of Poisson(x t) steps back at 0).
double alike(double x, double t, bool stepwise) {
    const double e = std::exp(-x * t);
    return stepwise ? e * std::cyl_bessel_i(0.0, x * t) : e;
}

// Per-deme thetas of microsatellites whose heterozygosity is spread evenly
// over [0, 1], as the scan draws them: theta = ((1/(1-H))^2 - 1)/2 for the
// whole model, a x g demes, at most 0.95.
std::vector<double> microsatellite_thetas(int a, int g) {
    std::vector<double> thetas;
    for (int k = 0; k < 200; ++k) {
        const double H = (k + 0.5) / 200;
        const double theta = ((1 / (1 - H)) * (1 / (1 - H)) - 1) / 2 / (a * g);
        thetas.push_back(theta > 1 ? 0.95 : theta);
    }
    return thetas;
}

} // namespace

// 5 demes in each of 3 groups, targets FST 0.2 and FCT 0.1, two samples of
// two copies in group 1 and one in group 2: the probabilities that two
// copies of one deme, of two demes of a group and of two groups are alike,
// averaged over the genealogies of the builder (given each pair's
// coalescence time, a textbook formula), are the model's within three
// standard errors, under both mutation models.
TEST(TwoLevelTargets, IdentityInStateOfTheBuildersGenealogies) {
    initialize_ran3(-17);
    Samples set;
    for (const char* name : {"a", "b", "c"})
        add_sample(set, name, 2);
    Structure st;
    group_samples(st, set, {{0, 1}, {2}});
    const double theta = 0.1;
    const int replicates = 20000;
    Series same[2][3];
    for (int r = 0; r < replicates; ++r) {
        ASSERT_EQ(set.tree.build_tree_struct_pop(set, st, 1.0, 0.2, 0.1, 5, 3), 1);
        double sum[2][3] = {};
        int pairs[3] = {};
        for (int i = 0; i < 6; ++i)
            for (int j = i + 1; j < 6; ++j) {
                const int si = i / 2, sj = j / 2;
                const int kind = si == sj ? 0 : (sj < 2 ? 1 : 2);
                const double t = mrca(&set.tree.nodes[i], &set.tree.nodes[j])->time;
                for (int stepwise : {0, 1})
                    sum[stepwise][kind] += alike(theta, t, stepwise);
                ++pairs[kind];
            }
        for (int stepwise : {0, 1})
            for (int kind = 0; kind < 3; ++kind)
                same[stepwise][kind].add(sum[stepwise][kind] / pairs[kind]);
        set.tree.cleanDemes();
    }
    for (int stepwise : {0, 1}) {
        SCOPED_TRACE(stepwise ? "stepwise" : "a new allele at each mutation");
        const PairIdentity q = two_level_pair_identity(0.2, 0.1, 5, 3, theta, stepwise);
        const double model[3] = {q.deme, q.group, q.apart};
        for (int kind = 0; kind < 3; ++kind)
            EXPECT_NEAR(same[stepwise][kind].mean(), model[kind], 3 * same[stepwise][kind].se_mean()) << kind;
        // Identity falls with the time apart.
        EXPECT_GT(q.deme, q.group);
        EXPECT_GT(q.group, q.apart);
    }
}

// Where mutation is rare the identities measure the mean coalescence times,
// to which the builder's rates are solved: FST = 1 - T0/T2, FCT = 1 - T1/T2
// are the targets. Where it is frequent they fall below them.
TEST(TwoLevelTargets, RareMutationsMeasureTheCoalescenceTimes) {
    for (bool stepwise : {false, true}) {
        const IdentityFStatistics rare =
            two_level_identity_fstatistics(0.05, 0.03, 10, 4, {1e-9, 2e-9}, stepwise);
        EXPECT_NEAR(rare.fst, 0.05, 1e-6);
        EXPECT_NEAR(rare.fct, 0.03, 1e-6);
        const IdentityFStatistics frequent =
            two_level_identity_fstatistics(0.05, 0.03, 10, 4, {0.5}, stepwise);
        EXPECT_LT(frequent.fst, 0.049);
        EXPECT_LT(frequent.fct, 0.029);
    }
}

// The targets found give back the observed F-statistics (to the solver's
// precision) for microsatellites spread over all heterozygosities; they lie
// above them. Where no model has rates, the observed ones are kept.
TEST(TwoLevelTargets, BuildTargetsGiveTheObservedMeans) {
    struct Case {
        int a, g;
        double fst, fct;
    };
    for (const Case& c : {Case{100, 10, 0.0178, 0.0142}, Case{10, 4, 0.1, 0.06}, Case{10, 5, 0.0958, 0.0835},
                          Case{2, 10, 0.075, 0.03}, Case{20, 2, 0.3, 0.05}}) {
        SCOPED_TRACE(std::to_string(c.a) + " demes in each of " + std::to_string(c.g) + " groups, FST " +
                     std::to_string(c.fst) + ", FCT " + std::to_string(c.fct));
        const std::vector<double> thetas = microsatellite_thetas(c.a, c.g);
        double fst = 0, fct = 0;
        ASSERT_TRUE(two_level_build_targets(c.fst, c.fct, c.a, c.g, thetas, true, fst, fct));
        EXPECT_GT(fst, c.fst);
        EXPECT_GT(fct, c.fct);
        const IdentityFStatistics measured = two_level_identity_fstatistics(fst, fct, c.a, c.g, thetas, true);
        EXPECT_NEAR(measured.fst, c.fst, 1e-8 * c.fst);
        EXPECT_NEAR(measured.fct, c.fct, 1e-8 * c.fct);
    }
    struct Refused {
        const char* why;
        int a, g;
        double fst, fct;
        std::vector<double> thetas;
    };
    const Refused refused[] = {
        {"FCT above FST", 10, 4, 0.05, 0.06, {0.1}},
        {"one deme per group", 1, 4, 0.05, 0.03, {0.1}},
        {"one group", 10, 1, 0.05, 0.03, {0.1}},
        {"no mutation", 10, 4, 0.05, 0.03, {0.0, 0.0}},
    };
    for (const Refused& c : refused) {
        SCOPED_TRACE(c.why);
        double fst = -1, fct = -1;
        EXPECT_FALSE(two_level_build_targets(c.fst, c.fct, c.a, c.g, c.thetas, true, fst, fct));
        EXPECT_EQ(fst, c.fst);
        EXPECT_EQ(fct, c.fct);
    }
}
