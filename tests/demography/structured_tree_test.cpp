// The structured coalescent: migration rates from target F-statistics, the
// placement of samples in demes, the shape of the genealogies, and the FST
// they give, measured from pairwise coalescence times by a walk over the
// ancestors written here.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <vector>

#include "demography/genealgy.h"
#include "foundation/public.h"
#include "project/sample.h"
#include "project/struct.h"
#include "tree_helpers.h"

namespace {

// Time of the most recent common ancestor of tips i and j.
double mrca_time(const TTree& tree, int i, int j) {
    std::set<const TNode*> above_i;
    for (const TNode* up = &tree.nodes[i]; up; up = up->ancestor)
        above_i.insert(up);
    for (const TNode* up = &tree.nodes[j]; up; up = up->ancestor)
        if (above_i.count(up)) return up->time;
    ADD_FAILURE() << "tips " << i << " and " << j << " have no common ancestor";
    return 0.0;
}

// A genealogy in which every tip reaches the root, node 2n - 2, and every
// internal node is older than its two children.
void expect_whole_genealogy(const TTree& tree) {
    const int n = tree.num_tips;
    ASSERT_EQ(tree.num_lineages, 1);
    const TNode* root = &tree.nodes[2 * n - 2];
    EXPECT_EQ(root->ancestor, nullptr);
    EXPECT_EQ(tips_under(tree, root), n);
    for (int k = n; k < 2 * n - 1; ++k) {
        const TNode& node = tree.nodes[k];
        ASSERT_NE(node.left, nullptr);
        ASSERT_NE(node.right, nullptr);
        EXPECT_GE(node.time, node.left->time);
        EXPECT_GE(node.time, node.right->time);
    }
}

} // namespace

TEST(StructuredTree, MigrationRatesFollowTheTargetFStatistics) {
    initialize_ran3(-7);
    Samples set;
    for (const char* name : {"a", "b", "c"})
        add_sample(set, name, 4);
    TTree& tree = set.tree;
    // (1/0.5 - 1) x 9 / (2 x 1000 x 10); each lineage moves at rate 0.45.
    ASSERT_EQ(tree.build_tree_struct_pop(set, 1.0, 0.5, 10), 1);
    EXPECT_NEAR(tree.migRate, 0.00045, 1e-15);
    EXPECT_NEAR(tree.migRate * tree.demeSize, 0.45, 1e-12);
    expect_whole_genealogy(tree);
    tree.cleanDemes();

    // 10 demes in each of 3 groups, FST 0.2 and FCT 0.1 (FSC 1 - 0.8/0.9):
    // mean coalescence times T0 = 30 in a deme, T1 = 30/(1 - FSC) = 33.75 in
    // two demes of a group, T2 = 30/0.8 = 37.5 in two groups, and
    // Tg = (30 + 9 x 33.75)/10 = 33.375 within a group, whence (in demeSize
    // generations) 2B = 2/(37.5 - 33.375) between groups and
    // 2W = 9 (3/3.75 - 2B/10) within; see
    // TwoLevelModelReachesTheTargetFStatistics for the times.
    Structure st;
    group_samples(st, set, {{0, 1}, {2}});
    const double m_between = 2.0 / 4.125 / 2000;
    const double m_within = 9 * (3.0 / 3.75 - 2000 * m_between / 10) / 2000;
    EXPECT_NEAR(m_between, 0.000242424, 5e-10);
    EXPECT_NEAR(m_within, 0.00338182, 5e-9);
    ASSERT_EQ(tree.build_tree_struct_pop(set, st, 1.0, 0.2, 0.1, 10, 3), 1);
    EXPECT_NEAR(tree.migRate, m_within + m_between, 1e-12);
    EXPECT_EQ(tree.numGroups, 3);
    expect_whole_genealogy(tree);
    tree.cleanDemes();

    // Rates that are no rates: FCT = FST (FSC 0), FCT 0, one deme per group,
    // one group.
    struct Case {
        double fst, fct;
        int a, g;
    };
    for (const Case& c :
         {Case{0.2, 0.2, 10, 3}, Case{0.2, 0.0, 10, 3}, Case{0.2, 0.1, 1, 3}, Case{0.2, 0.1, 10, 1}}) {
        Structure one;
        group_samples(one, set,
                      c.g == 1 ? std::vector<std::vector<int>>{{0, 1, 2}}
                               : std::vector<std::vector<int>>{{0}, {1}, {2}});
        EXPECT_EQ(tree.build_tree_struct_pop(set, one, 1.0, c.fst, c.fct, c.a, c.g), 0)
            << c.fst << " " << c.fct << " " << c.a << " " << c.g;
    }
    // A target FST of 0 builds nothing.
    EXPECT_EQ(tree.build_tree_struct_pop(set, 1.0, 0.0, 10), 0);
}

TEST(StructuredTree, SamplesStartInDistinctDemesAndCleanDemesEmptiesThem) {
    initialize_ran3(-3);
    Samples set;
    add_sample(set, "a", 3);
    add_sample(set, "b", 1);
    add_sample(set, "c", 2);
    for (int asked : {2, 0}) {
        TTree& tree = set.tree;
        tree.numDemes = asked;
        ASSERT_EQ(tree.createInitialNodes(set), 1);
        EXPECT_EQ(tree.numDemes, 23);
        EXPECT_EQ(tree.numOccupied, 3);
        EXPECT_EQ(tree.num_lineages, 6);
        const int d0 = tree.occupiedDemes[0], d1 = tree.occupiedDemes[1], d2 = tree.occupiedDemes[2];
        EXPECT_EQ(std::set<int>({d0, d1, d2}).size(), 3u);
        EXPECT_EQ(tree.lineageCounts[d0], 3);
        EXPECT_EQ(tree.lineageCounts[d1], 1);
        EXPECT_EQ(tree.lineageCounts[d2], 2);
        // The sample of one gene copy cannot coalesce until a migrant comes.
        EXPECT_EQ(tree.coalRates[d1], 0.0);
        EXPECT_EQ(tree.totCoalRate, 3.0 + 0.0 + 1.0);
        // Tips in sample order: the second sample holds tip 3.
        EXPECT_EQ(tree.demes[d1]->table[0], &tree.nodes[3]);
        tree.cleanDemes();
        EXPECT_EQ(tree.numOccupied, 0);
        for (int d = 0; d < 23; ++d) {
            EXPECT_EQ(tree.lineageCounts[d], 0);
            EXPECT_EQ(tree.occupiedDemes[d], -1);
            EXPECT_EQ(tree.coalRates[d], 0.0);
        }
    }
    // With num_demes 0 the build goes on in 23 demes.
    EXPECT_EQ(set.tree.build_tree_struct_pop(set, 1.0, 0.3, 0), 1);
    expect_whole_genealogy(set.tree);
}

namespace {
// A genealogy as its draws made it: each node's time and the index of its
// ancestor (-1 for none), then the next number of the stream.
std::vector<double> drawn(const TTree& tree) {
    std::vector<double> values;
    for (int k = 0; k < 2 * tree.num_tips - 1; ++k) {
        values.push_back(tree.nodes[k].time);
        values.push_back(tree.nodes[k].ancestor ? static_cast<double>(tree.nodes[k].ancestor - tree.nodes) : -1.0);
    }
    values.push_back(next_uniform());
    return values;
}
} // namespace

// Where the demes are many, a genealogy takes millions of events: the
// builders ask their stop look between them. A look that lets the build go
// on leaves every draw as it was; one that answers true gives the build up
// at once, and the next build of the tree starts afresh.
TEST(StructuredTree, TheStopLookDrawsNothingAndGivesUpTheBuildWhenItAnswers) {
    Samples set;
    for (const char* name : {"a", "b", "c"})
        add_sample(set, name, 4);
    Structure st;
    group_samples(st, set, {{0, 1}, {2}});
    TTree& tree = set.tree;
    // 20,000 demes, or 200 groups of 100: two copies apart meet after tens
    // of thousands of migrations.
    const std::function<int()> builds[] = {
        [&] { return tree.build_tree_struct_pop(set, 1.0, 0.2, 20000); },
        [&] { return tree.build_tree_struct_pop(set, st, 1.0, 0.2, 0.1, 100, 200); },
    };
    for (const auto& build : builds) {
        SCOPED_TRACE(&build == &builds[0] ? "island model" : "two-level model");
        tree.stop_look = nullptr;
        initialize_ran3(-13);
        ASSERT_EQ(build(), 1);
        const std::vector<double> without = drawn(tree);
        tree.cleanDemes();

        int looks = 0;
        tree.stop_look = [&looks] {
            ++looks;
            return false;
        };
        initialize_ran3(-13);
        ASSERT_EQ(build(), 1);
        EXPECT_GT(looks, 0);
        EXPECT_EQ(drawn(tree), without);
        tree.cleanDemes();

        // Given up at the first look, after the first events_between_stop_looks
        // events: lineages are left.
        looks = 0;
        tree.stop_look = [&looks] {
            ++looks;
            return true;
        };
        EXPECT_EQ(build(), 0);
        EXPECT_EQ(looks, 1);
        EXPECT_GT(tree.num_lineages, 1);
        tree.stop_look = nullptr;
        ASSERT_EQ(build(), 1);
        expect_whole_genealogy(tree);
        tree.cleanDemes();
    }
}

TEST(StructuredTree, RefusesAGroupWithMoreSamplesThanDemes) {
    initialize_ran3(-5);
    Samples set;
    for (const char* name : {"a", "b", "c"})
        add_sample(set, name, 2);
    Structure st;
    group_samples(st, set, {{0, 1, 2}, {}});
    EXPECT_EQ(set.tree.build_tree_struct_pop(set, st, 1.0, 0.2, 0.1, 2, 2), 0);
    // The same samples spread over the groups build.
    Structure spread;
    group_samples(spread, set, {{0, 1}, {2}});
    EXPECT_EQ(set.tree.build_tree_struct_pop(set, spread, 1.0, 0.2, 0.1, 2, 2), 1);
    expect_whole_genealogy(set.tree);
}

TEST(StructuredTree, BetweenGroupMigrantsReachEveryDemeOfTheOtherGroup) {
    initialize_ran3(-9);
    Samples set;
    add_sample(set, "a", 1);
    Structure st;
    group_samples(st, set, {{0}, {}});
    TTree& tree = set.tree;
    std::vector<int> arrivals(8, 0);
    for (int r = 0; r < 4000; ++r) {
        ASSERT_EQ(tree.createInitialNodes(st, 4, 2), 1);
        tree.numGroups = 2;
        const int from = tree.occupiedDemes[0];
        // Only between-group moves: m_within 0.
        tree.sendMigrant2Levels(4, 2, 0.0, 1.0);
        const int to = tree.occupiedDemes[0];
        ASSERT_EQ(tree.numOccupied, 1);
        EXPECT_NE(to / 4, from / 4);
        ++arrivals[to];
        tree.cleanDemes();
    }
    // The lone sample starts in group 0, so every move lands in demes 4..7,
    // each with probability 1/4: 1000 expected, s.e. about 27.
    for (int d = 4; d < 8; ++d)
        EXPECT_NEAR(arrivals[d], 1000, 4 * 27.4) << d;
}

TEST(StructuredTree, IslandModelReachesTheTargetFst) {
    // Expected coalescence time of two gene copies of one deme is d (in
    // units of demeSize generations) and of two demes d + (d - 1)/(2 N m),
    // whatever the other lineages do: FST = 1 - Tw/Tb is the target.
    initialize_ran3(-11);
    Samples set;
    for (const char* name : {"a", "b", "c"})
        add_sample(set, name, 4);
    const double target = 0.2;
    const int replicates = 2000;
    Series within, between;
    for (int r = 0; r < replicates; ++r) {
        ASSERT_EQ(set.tree.build_tree_struct_pop(set, 1.0, target, 10), 1);
        double w = 0, b = 0;
        int nw = 0, nb = 0;
        for (int i = 0; i < 12; ++i)
            for (int j = i + 1; j < 12; ++j) {
                const double t = mrca_time(set.tree, i, j);
                if (i / 4 == j / 4) {
                    w += t;
                    ++nw;
                } else {
                    b += t;
                    ++nb;
                }
            }
        within.add(w / nw);
        between.add(b / nb);
        set.tree.cleanDemes();
    }
    const double W = within.mean(), B = between.mean(), ratio = W / B;
    double cov = 0;
    for (int r = 0; r < replicates; ++r)
        cov += (within.values[r] - W) * (between.values[r] - B);
    cov /= replicates - 1;
    const double se =
        std::sqrt((within.variance() - 2 * ratio * cov + ratio * ratio * between.variance()) / replicates) /
        B;
    EXPECT_NEAR(1.0 - ratio, target, 3 * se);
    EXPECT_NEAR(W, 10.0, 3 * within.se_mean());
    EXPECT_NEAR(B, 12.5, 3 * between.se_mean());
}

TEST(StructuredTree, TwoLevelModelReachesTheTargetFStatistics) {
    // 10 demes in each of 3 groups, targets FST 0.2 and FCT 0.1. The mean
    // coalescence time of two copies of one deme is T0 = 30 (the number of
    // demes), of two demes of one group T1 = T0/(1 - FSC) = 33.75 and of two
    // groups T2 = T0/(1 - FST) = 37.5, whatever the other lineages do. Two
    // samples in group 1, one in each of the others, three copies each; the
    // excesses T1 - T0 and T2 - T0 are measured within each genealogy, whose
    // depth the pairs share.
    initialize_ran3(-13);
    Samples set;
    for (const char* name : {"a", "b", "c", "d"})
        add_sample(set, name, 3);
    Structure st;
    group_samples(st, set, {{0, 1}, {2}, {3}});
    const int replicates = 10000;
    Series same_deme, group_excess, between_excess;
    for (int r = 0; r < replicates; ++r) {
        ASSERT_EQ(set.tree.build_tree_struct_pop(set, st, 1.0, 0.2, 0.1, 10, 3), 1);
        double t[3] = {0, 0, 0};
        int n[3] = {0, 0, 0};
        for (int i = 0; i < 12; ++i)
            for (int j = i + 1; j < 12; ++j) {
                const int si = i / 3, sj = j / 3;
                const int kind = si == sj ? 0 : (si < 2 && sj < 2 ? 1 : 2);
                t[kind] += mrca_time(set.tree, i, j);
                ++n[kind];
            }
        same_deme.add(t[0] / n[0]);
        group_excess.add(t[1] / n[1] - t[0] / n[0]);
        between_excess.add(t[2] / n[2] - t[0] / n[0]);
        set.tree.cleanDemes();
    }
    EXPECT_NEAR(same_deme.mean(), 30.0, 3 * same_deme.se_mean());
    EXPECT_NEAR(group_excess.mean(), 3.75, 3 * group_excess.se_mean());
    EXPECT_NEAR(between_excess.mean(), 7.5, 3 * between_excess.se_mean());
}
