// Coalescence rates of demes holding many lineages: the k(k - 1)/2 pairs of
// every count a sample may have, the rates the structured builders keep for
// their demes, and the times of genealogies of a hundred thousand gene
// copies measured against those rates.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>

#include "demography/genealgy.h"
#include "foundation/public.h"
#include "project/sample.h"
#include "project/struct.h"
#include "tree_helpers.h"

namespace {

// k(k - 1)/2 written out by hand for the counts of the table below.
struct Pairs {
    int k;
    int64_t pairs;
};
constexpr Pairs pair_table[] = {
    {0, 0},
    {1, 0},
    {2, 1},
    {46341, 1073720970},            // the last count whose product k(k - 1) fits an int
    {46342, 1073767311},            // 23171 x 46341
    {50000, 1249975000},            // 25000 x 49999
    {100006, 5000550015},           // 50003 x 100005
    {INT_MAX, 2305843005992468481}, // 2147483647 x 1073741823
};

// Every occupied deme's rate is the exact number of pairs of its lineages,
// and the total is their sum.
void expect_exact_rates(const TTree& tree) {
    double total = 0;
    for (int o = 0; o < tree.numOccupied; ++o) {
        const int d = tree.occupiedDemes[o];
        EXPECT_EQ(tree.coalRates[d], static_cast<double>(exact_pairs(tree.lineageCounts[d]))) << "deme " << d;
        total += tree.coalRates[d];
    }
    EXPECT_DOUBLE_EQ(tree.totCoalRate, total);
}

// Internal nodes in time order, each older than its children, all tips below
// one root.
void expect_ordered_genealogy(const TTree& tree) {
    const int n = tree.num_tips;
    ASSERT_GE(n, 2);
    for (int i = n; i < 2 * n - 1; ++i) {
        const TNode& node = tree.nodes[i];
        ASSERT_TRUE(node.left && node.right) << i;
        ASSERT_GE(node.time, node.left->time) << i;
        ASSERT_GE(node.time, node.right->time) << i;
        ASSERT_TRUE(std::isfinite(node.time)) << i;
    }
    TNode& root = tree.nodes[2 * n - 2];
    EXPECT_EQ(root.ancestor, nullptr);
    EXPECT_EQ(root.count_desc(), n);
}

} // namespace

TEST(ManyLineages, PairsOfLineagesAreExactForEveryCount) {
    for (const Pairs& c : pair_table)
        EXPECT_EQ(lineage_pairs(c.k), static_cast<double>(c.pairs)) << c.k;
    // Where the product fits an int the value is the one it gives.
    for (int k = 0; k <= 46341; ++k)
        ASSERT_EQ(lineage_pairs(k), k * (k - 1) / 2.0) << k;
}

TEST(ManyLineages, DemesKeepTheExactRateOfTheirLineages) {
    for (const int k : {46342, 50000, 100006}) {
        initialize_ran3(-17);
        Samples set;
        add_sample(set, "many", k);
        add_sample(set, "few", 3);
        TTree& tree = set.tree;
        tree.numDemes = 10;
        tree.demeSize = 1000;
        tree.migRate = 0.001;
        ASSERT_EQ(tree.createInitialNodes(set), 1);
        const int many = tree.occupiedDemes[0];
        EXPECT_EQ(tree.coalRates[many], static_cast<double>(exact_pairs(k))) << k;
        expect_exact_rates(tree);
        // A coalescence, nearly surely among the many.
        tree.coalesceWithinAPop(1e-9);
        EXPECT_EQ(tree.lineageCounts[many], k - 1);
        expect_exact_rates(tree);
        // Migrants, nearly surely from the many, into other demes.
        for (int m = 0; m < 3; ++m)
            tree.sendMigrant();
        expect_exact_rates(tree);
        tree.cleanDemes();
    }
}

TEST(ManyLineages, SamplesTooLargeTogetherAreRefused) {
    // Two samples of the largest size and one of 4 copies: their sum passes
    // an int (and would wrap to 2). No tree holds them.
    Samples set;
    add_sample(set, "a", INT_MAX);
    add_sample(set, "b", INT_MAX);
    add_sample(set, "c", 4);
    set.tree.numDemes = 10;
    EXPECT_EQ(set.tree.createInitialNodes(set), 0);
    EXPECT_EQ(set.tree.build_tree_struct_pop(set, 1.0, 0.5, 10), 0);
    Structure st;
    group_samples(st, set, {{0, 1, 2}});
    EXPECT_EQ(set.tree.createInitialNodes(st, 10, 1), 0);
    // The tree is still of use afterwards.
    Samples small;
    add_sample(small, "a", 5);
    add_sample(small, "b", 5);
    ASSERT_EQ(set.tree.build_tree_struct_pop(small, 1.0, 0.5, 10), 1);
    expect_ordered_genealogy(set.tree);
}

TEST(ManyLineages, GenealogiesOfAHundredThousandCopiesCoalesceAtTheirPairRates) {
    const int k = 100006;
    // After a range expansion that started at time 0, the one deme's
    // coalescent: all k - 1 waiting times, each scaled by its pairs, sum to
    // k - 1 with variance k - 1.
    {
        TTree tree;
        ASSERT_EQ(tree.allocate_tree(k), 1);
        initialize_ran3(-23);
        ASSERT_EQ(tree.build_tree_range_exp(0.0, 1.0), 1);
        expect_ordered_genealogy(tree);
        EXPECT_NEAR(scaled_waiting_times(tree, k, k - 1), k - 1.0, 5 * std::sqrt(k - 1.0));
    }
    // Island model, FST 0.5 in 10 demes: each lineage moves at rate 0.45,
    // 45,000 for the whole sample against 5e9 for its pairs, so the first
    // thousand events are coalescences among the many.
    {
        initialize_ran3(-29);
        Samples set;
        add_sample(set, "many", k);
        add_sample(set, "few", 10);
        ASSERT_EQ(set.tree.build_tree_struct_pop(set, 1.0, 0.5, 10), 1);
        expect_ordered_genealogy(set.tree);
        const int events = 1000;
        EXPECT_NEAR(scaled_waiting_times(set.tree, k, events), events, 5 * std::sqrt(events));
        set.tree.cleanDemes();
    }
}
