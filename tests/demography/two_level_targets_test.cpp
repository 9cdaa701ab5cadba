// The F-statistics of the island models measured by identity in state: the
// probabilities that two gene copies are alike, checked against the
// genealogies the builders draw and against the textbook transforms of the
// pair's coalescence time, and the targets that bring the
// heterozygosity-weighted means of loci of many thetas to the observed ones.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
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

// Per-deme thetas of loci whose heterozygosity is spread evenly over [0, 1],
// as the scan draws them: theta = ((1/(1-H))^2 - 1)/2 for microsatellites,
// 1/(1-H) - 1 for a new allele at each mutation, over the whole model of
// `demes` demes, at most 0.95.
std::vector<double> drawn_thetas(int demes, bool stepwise = true) {
    std::vector<double> thetas;
    for (int k = 0; k < 200; ++k) {
        const double H = (k + 0.5) / 200;
        const double theta = (stepwise ? ((1 / (1 - H)) * (1 / (1 - H)) - 1) / 2 : 1 / (1 - H) - 1) / demes;
        thetas.push_back(theta > 1 ? 0.95 : theta);
    }
    return thetas;
}
std::vector<double> microsatellite_thetas(int a, int g) {
    return drawn_thetas(a * g);
}

// The island model's pair of copies by the textbook: its coalescence time
// is phase-type, leaving its deme at rate 2M and meeting again at rate
// 2M/(D-1), with M = (1/F - 1)(D-1)/(2D) the builder's rate of a lineage;
// its density from either start is a sum of two exponentials e^(l t) over
// the eigenvalues l of the generator, and the identities are Laplace
// transforms of it: E[e^(-x T)] = sum c/(x - l) for a new allele at each
// mutation, E[e^(-x T) I0(x T)] = sum c/sqrt((x - l)^2 - x^2) stepwise.
struct IslandPair {
    double c[2][2] = {}; // [start][eigenvalue]: the weights of the density
    double l[2] = {};

    IslandPair(double F, double D) {
        const double M = (1 / F - 1) * (D - 1) / (2 * D);
        // Generator among (one deme, two demes); absorption from one deme at
        // rate 1.
        const double S[2][2] = {{-(1 + 2 * M), 2 * M}, {2 * M / (D - 1), -2 * M / (D - 1)}};
        const double tr = S[0][0] + S[1][1], det = S[0][0] * S[1][1] - S[0][1] * S[1][0];
        const double root = std::sqrt(tr * tr / 4 - det);
        l[0] = tr / 2 - root;
        l[1] = tr / 2 + root;
        // e^(St) = sum_k e^(l_k t) (S - l_j)/(l_k - l_j); the density from
        // start i is row i of that times the absorption rates (1, 0).
        for (int k = 0; k < 2; ++k) {
            const double other = l[1 - k];
            for (int i = 0; i < 2; ++i)
                c[i][k] = ((i == 0 ? S[0][0] : S[1][0]) - (i == 0 ? other : 0.0)) / (l[k] - other);
        }
    }
    double alike(int start, double x, bool stepwise) const {
        double sum = 0;
        for (int k = 0; k < 2; ++k)
            sum += c[start][k] / (stepwise ? std::sqrt((x - l[k]) * (x - l[k]) - x * x) : x - l[k]);
        return sum;
    }
};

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

// The island model's identities are those of the pair's coalescence time
// transformed by the textbook (no quadrature), over few and many demes, low
// and high thetas, both mutation models; with rare mutation they measure
// the coalescence times, so the loci's FST is the builder's target.
TEST(IslandTargets, IdentitiesAreTheTransformsOfThePairsCoalescenceTime) {
    struct Case {
        int demes;
        double fst, theta;
    };
    for (const Case& c : {Case{10, 0.109, 0.01}, Case{10, 0.109, 0.95}, Case{100, 0.109, 0.3},
                          Case{100, 0.2, 0.95}, Case{2, 0.5, 0.05}, Case{23, 0.05, 2.0}}) {
        const IslandPair pair(c.fst, c.demes);
        for (bool stepwise : {false, true}) {
            SCOPED_TRACE(std::to_string(c.demes) + " demes, FST " + std::to_string(c.fst) + ", theta " +
                         std::to_string(c.theta) + (stepwise ? ", stepwise" : ", new alleles"));
            const PairIdentity q = island_pair_identity(c.fst, c.demes, c.theta, stepwise);
            EXPECT_NEAR(q.deme, pair.alike(0, c.theta, stepwise), 1e-9);
            EXPECT_NEAR(q.apart, pair.alike(1, c.theta, stepwise), 1e-9);
            EXPECT_EQ(q.group, q.apart);
        }
    }
    for (bool stepwise : {false, true}) {
        EXPECT_NEAR(island_identity_fstatistics(0.109, 10, {1e-9, 2e-9}, stepwise).fst, 0.109, 1e-6);
        EXPECT_LT(island_identity_fstatistics(0.109, 10, {0.5}, stepwise).fst, 0.105);
    }
}

// Two copies of one sample, and of two samples, of the island builder's
// genealogies (3 samples in 5 demes, and in the 23 demes it takes for 3
// samples asked with 2) are alike as the model says, within three standard
// errors.
TEST(IslandTargets, IdentityInStateOfTheBuildersGenealogies) {
    initialize_ran3(-23);
    Samples set;
    for (const char* name : {"a", "b", "c"})
        add_sample(set, name, 2);
    const double theta = 0.2, fst = 0.25;
    const int replicates = 20000;
    for (int asked : {5, 2}) {
        const int demes = TTree::island_demes(3, asked);
        SCOPED_TRACE(std::to_string(asked) + " demes asked, " + std::to_string(demes) + " simulated");
        Series same[2][2];
        for (int r = 0; r < replicates; ++r) {
            ASSERT_EQ(set.tree.build_tree_struct_pop(set, 1.0, fst, asked), 1);
            double sum[2][2] = {};
            int pairs[2] = {};
            for (int i = 0; i < 6; ++i)
                for (int j = i + 1; j < 6; ++j) {
                    const int apart = i / 2 != j / 2;
                    const double t = mrca(&set.tree.nodes[i], &set.tree.nodes[j])->time;
                    for (int stepwise : {0, 1})
                        sum[stepwise][apart] += alike(theta, t, stepwise);
                    ++pairs[apart];
                }
            for (int stepwise : {0, 1})
                for (int apart : {0, 1})
                    same[stepwise][apart].add(sum[stepwise][apart] / pairs[apart]);
            set.tree.cleanDemes();
        }
        for (int stepwise : {0, 1}) {
            const PairIdentity q = island_pair_identity(fst, demes, theta, stepwise);
            EXPECT_NEAR(same[stepwise][0].mean(), q.deme, 3 * same[stepwise][0].se_mean()) << stepwise;
            EXPECT_NEAR(same[stepwise][1].mean(), q.apart, 3 * same[stepwise][1].se_mean()) << stepwise;
        }
    }
}

// The FST found gives back the observed FST (to the solver's precision) for
// loci spread over all heterozygosities, microsatellites and new alleles,
// with few and many demes; it lies above it. Where the model has no rates,
// or the loci do not vary, the observed one is kept.
TEST(IslandTargets, BuildTargetsGiveTheObservedMean) {
    struct Case {
        int demes;
        double fst;
    };
    for (const Case& c : {Case{10, 0.109}, Case{20, 0.109}, Case{100, 0.109}, Case{100, 0.2}, Case{2, 0.3}}) {
        for (bool stepwise : {true, false}) {
            SCOPED_TRACE(std::to_string(c.demes) + " demes, FST " + std::to_string(c.fst) +
                         (stepwise ? ", stepwise" : ", new alleles"));
            const std::vector<double> thetas = drawn_thetas(c.demes, stepwise);
            double fst = 0;
            ASSERT_TRUE(island_build_target(c.fst, c.demes, thetas, stepwise, fst));
            EXPECT_GT(fst, c.fst);
            EXPECT_NEAR(island_identity_fstatistics(fst, c.demes, thetas, stepwise).fst, c.fst, 1e-8 * c.fst);
        }
    }
    struct Refused {
        const char* why;
        int demes;
        double fst;
        std::vector<double> thetas;
    };
    const Refused refused[] = {
        {"FST 0", 10, 0.0, {0.1}},
        {"FST 1", 10, 1.0, {0.1}},
        {"one deme", 1, 0.1, {0.1}},
        {"no mutation", 10, 0.1, {0.0, 0.0}},
    };
    for (const Refused& c : refused) {
        SCOPED_TRACE(c.why);
        double fst = -1;
        EXPECT_FALSE(island_build_target(c.fst, c.demes, c.thetas, true, fst));
        EXPECT_EQ(fst, c.fst);
    }
}

// A stop asked while the builders solve gives up at once, the targets left
// as given, after as many looks as asked for: one at each evaluation of the
// loci's F-statistics.
TEST(TwoLevelTargets, AStopEndsTheSolveAtItsNextLook) {
    for (int stop_at : {1, 2, 5}) {
        SCOPED_TRACE("stopped at look " + std::to_string(stop_at));
        int looks = 0;
        const std::function<bool()> stopped = [&] { return ++looks >= stop_at; };
        double fst = -1, fct = -1;
        EXPECT_FALSE(
            two_level_build_targets(0.1, 0.06, 10, 4, microsatellite_thetas(10, 4), true, fst, fct, stopped));
        EXPECT_EQ(fst, 0.1);
        EXPECT_EQ(fct, 0.06);
        EXPECT_EQ(looks, stop_at);
        looks = 0;
        EXPECT_FALSE(island_build_target(0.109, 20, drawn_thetas(20, true), true, fst, stopped));
        EXPECT_EQ(fst, 0.109);
        EXPECT_EQ(looks, stop_at);
    }
}
