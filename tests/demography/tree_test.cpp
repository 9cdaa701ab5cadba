/*
 * Checks the coalescent trees of a genealogy simulator against draws replayed from its random
 * stream, against theoretical moments, and against direct walks over the nodes. A test sizes a
 * tree, seeds the stream, builds, and then applies the operation under test. In a tree of n tips,
 * nodes 0 to n - 1 are the tips, the coalescences follow in order of time, and the root is node 2n
 * - 2. The stream, TNode::node_count and TNode::hits outlive a single tree, so tests that depend
 * on them set them first. Statistical checks allow four standard errors and use fixed seeds, which
 * makes their outcome repeatable.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "demography/genealgy.h"
#include "foundation/public.h"
#include "popgen/popgen.h"
#include "project/sample.h"
#include "settings/settings.h"
#include "support/test_files.h"
#include "tree_helpers.h"

// The builder's draws, predicted from the stream: the three waiting times
// first, then two draws per coalescence.
TEST(KingmanTree, ReplaysTheStreamTimesFirstThenPairs) {
    TTree tree;
    tree.allocate_tree(4);
    initialize_ran3(-777);
    std::vector<double> u;
    // Four tips have three coalescences: 3 waiting times and 3 pairs of picks make 9 draws.
    // Seeding again afterwards puts the builder at the start of the same numbers.
    for (int i = 0; i < 9; ++i)
        u.push_back(next_uniform());
    initialize_ran3(-777);
    ASSERT_EQ(tree.build_tree(), 1);

    double t = 0;
    for (int k = 4, d = 0; k >= 2; --k, ++d) {
        // With k lineages the k(k - 1)/2 pairs each coalesce at rate 1, so the wait is exponential
        // with mean 2/(k(k - 1)): 1/6 for k = 4, then 1/3, then 1. The event that ends the
        // interval is node 8 - k, that is 4, 5 and 6.
        t += -2 * std::log(1 - u[d]) / (k * (k - 1));
        EXPECT_DOUBLE_EQ(tree.nodes[8 - k].time, t) << "node " << 8 - k;
    }
    // Mirrors the builder's working list: the slots below k hold the lineages still waiting for an
    // ancestor. The order of the slots matters, because a draw selects a slot and not a node.
    std::vector<TNode*> lineages = {&tree.nodes[0], &tree.nodes[1], &tree.nodes[2], &tree.nodes[3]};
    for (int k = 4, d = 3; k >= 2; --k, d += 2) {
        TNode* event = &tree.nodes[8 - k];
        const int i = static_cast<int>(k * u[d]);
        EXPECT_EQ(event->left, lineages[i]);
        EXPECT_EQ(lineages[i]->ancestor, event);
        // The last active lineage fills the slot of the first pick, so the second draw, over k - 1
        // slots, cannot select the same lineage twice. With k = 4 and u = 0.6, slot 2 is taken and
        // lineage 3 moves into it; a second pick of slot 2 then means lineage 3.
        lineages[i] = lineages[k - 1];
        const int j = static_cast<int>((k - 1) * u[d + 1]);
        EXPECT_EQ(event->right, lineages[j]);
        EXPECT_EQ(lineages[j]->ancestor, event);
        // The new ancestor takes the slot of the second pick, which leaves k - 1 active lineages
        // at the front for the next round.
        lineages[j] = event;
    }
    EXPECT_EQ(tree.nodes[6].ancestor, nullptr);
    EXPECT_EQ(tree.nodes[0].left, nullptr);
}

TEST(KingmanTree, MomentsOfTheGenealogyOfTenTips) {
    const int n = 10, replicates = 20000;
    TTree tree;
    tree.allocate_tree(n);
    initialize_ran3(-4242);
    Series tmrca, length;
    std::vector<int> left_of_root(n, 0);
    for (int r = 0; r < replicates; ++r) {
        TNode::node_count = 0;
        ASSERT_EQ(tree.build_tree(), 1);
        TNode& root = tree.nodes[2 * n - 2];
        tmrca.add(root.time);
        length.add(length_by_intervals(tree));
        // Compares the sum over branches with the sum over intervals for the same tree. The
        // tolerance is relative, since both sums round in a different order.
        ASSERT_NEAR(tree.total_length(), length.values.back(), 1e-9 * length.values.back());
        // This call also fills num_left_desc, which the tally below reads, so it has to come
        // first.
        ASSERT_EQ(root.count_desc(), n);
        ++left_of_root[root.num_left_desc];
    }
    // The waiting times are independent, so their variances add up: an interval with k lineages
    // has mean 2/(k(k - 1)) and contributes the square of it. The means add up to 2(1 - 1/n),
    // which is 1.8 for ten tips.
    double var_tmrca = 0;
    for (int k = 2; k <= n; ++k)
        var_tmrca += 4.0 / std::pow(k * (k - 1.0), 2);
    EXPECT_NEAR(var_tmrca, 1.158142, 1e-6);
    EXPECT_NEAR(tmrca.mean(), 2 * (1 - 1.0 / n), 4 * tmrca.se_mean(var_tmrca));
    EXPECT_NEAR(tmrca.variance(), var_tmrca, 4 * tmrca.se_variance());
    // Total length: mean 2 a_n, variance 4 b_n.
    EXPECT_NEAR(length.mean(), 2 * harmonic(n, 1), 4 * length.se_mean(4 * harmonic(n, 2)));
    // The root splits the tips uniformly: 1 .. n-1 on its left.
    EXPECT_EQ(left_of_root[0], 0);
    // Binomial standard error of a proportion: p = 1/9 over 20000 trees gives about 0.0022, so a
    // class may be off by about 0.009.
    const double p = 1.0 / (n - 1), se = std::sqrt(p * (1 - p) / replicates);
    for (int i = 1; i < n; ++i)
        EXPECT_NEAR(left_of_root[i] / double(replicates), p, 4 * se) << i;
}

// Before T a pair in the deme coalesces at rate 1 and each lineage leaves at
// rate M; after T the pair coalesces at rate 1.
TEST(RangeExpansionTree, TwoTipsMatchTheExpectedTimeToTheirAncestor) {
    // The first event of the pair, a coalescence or the departure of either lineage, comes at rate
    // 1 + 2M = 3.
    const double T = 0.5, M = 1, lambda = 1 + 2 * M;
    // Probability that the pair coalesces before T, the integral of exp(-lambda t) from 0 to T:
    // about 0.259 here.
    const double early = (1 - std::exp(-lambda * T)) / lambda;
    // The first term integrates t exp(-lambda t) up to T, the share of early coalescences, about
    // 0.049. The other pairs, 0.741 of them, are still apart at T and need 1 more unit on average,
    // so they add 0.741 * 1.5 = 1.112.
    const double expected = (1 / lambda) * (early - T * std::exp(-lambda * T)) + (1 - early) * (T + 1);
    EXPECT_NEAR(expected, 1.160696, 1e-6);
    TTree tree;
    tree.allocate_tree(2);
    initialize_ran3(-99);
    Series tmrca;
    for (int r = 0; r < 40000; ++r) {
        ASSERT_EQ(tree.build_tree_range_exp(T, M), 1);
        tmrca.add(tree.nodes[2].time);
    }
    // The standard error comes from the sample itself, because only the mean has been worked out
    // above.
    EXPECT_NEAR(tmrca.mean(), expected, 4 * tmrca.se_mean());
}

TEST(RangeExpansionTree, WithoutExpansionOrEmigrationItIsKingmanCoalescent) {
    const int n = 10;
    double var_tmrca = 0;
    for (int k = 2; k <= n; ++k)
        var_tmrca += 4.0 / std::pow(k * (k - 1.0), 2);
    struct Case {
        double T, M;
    };
    // With T = 0 the lineages are gathered at once, so the migration rate of 3 has no time to act.
    // With M = 0 no lineage leaves, and pairs coalesce at rate 1 on both sides of T. Both cases
    // must give the moments of the plain coalescent.
    for (Case c : {Case{0.0, 3.0}, Case{1.0, 0.0}}) {
        TTree tree;
        tree.allocate_tree(n);
        initialize_ran3(-5150);
        Series tmrca, length;
        for (int r = 0; r < 10000; ++r) {
            ASSERT_EQ(tree.build_tree_range_exp(c.T, c.M), 1);
            tmrca.add(tree.nodes[2 * n - 2].time);
            length.add(length_by_intervals(tree));
            ASSERT_EQ(tree.nodes[2 * n - 2].count_desc(), n);
        }
        EXPECT_NEAR(tmrca.mean(), 2 * (1 - 1.0 / n), 4 * tmrca.se_mean(var_tmrca)) << c.T << " " << c.M;
        EXPECT_NEAR(length.mean(), 2 * harmonic(n, 1), 4 * length.se_mean(4 * harmonic(n, 2)))
            << c.T << " " << c.M;
    }
}

// With a large M nearly every lineage leaves before it meets another, so the
// tree is mostly the coalescent of the n lineages gathered at T.
TEST(RangeExpansionTree, EmigrantsWaitForTheExpansion) {
    const int n = 8;
    const double T = 2.0;
    TTree tree;
    tree.allocate_tree(n);
    initialize_ran3(-31);
    int before_T = 0;
    for (int r = 0; r < 2000; ++r) {
        ASSERT_EQ(tree.build_tree_range_exp(T, 500.0), 1);
        for (int i = n; i < 2 * n - 1; ++i) {
            // Node times must not decrease along the array, also across T, where the process
            // changes; length_by_intervals relies on this order. The first event is compared with
            // the present, 0.
            ASSERT_GE(tree.nodes[i].time, i > n ? tree.nodes[i - 1].time : 0.0);
            if (tree.nodes[i].time < T) ++before_T;
        }
        ASSERT_EQ(tree.nodes[2 * n - 2].count_desc(), n);
    }
    // A coalescence before T needs a pair to meet before either of them
    // leaves: about (a - 1) / (2M) per lineage, well under 2% of the events.
    EXPECT_LT(before_T, 2000 * (n - 1) / 50);
}

TEST(TreeOperations, StretchScaleAndCount) {
    TTree tree;
    kingman(tree, 6, -12);
    std::vector<double> times;
    for (int i = 0; i < 11; ++i)
        times.push_back(tree.nodes[i].time);
    // Node 7 is the second coalescence. Using its exact time as the threshold tests the boundary:
    // a node at t itself must stay where it is.
    const double root_time = times[10], t = times[7];

    struct Case {
        const char* name;
        double t, factor;
    };
    for (Case c : {Case{"factor 1", t, 1.0}, Case{"t above the root", root_time + 1, 0.1},
                   Case{"shrink the older part", t, 0.25}, Case{"stretch it", t, 4.0}}) {
        // The operation rewrites the times in place, so each case starts again from the saved
        // ones; otherwise the factors would pile up.
        for (int i = 0; i < 11; ++i)
            tree.nodes[i].time = times[i];
        ASSERT_EQ(tree.bottleneck(c.t, c.factor), 1);
        for (int i = 0; i < 11; ++i) {
            // Only the part of a time beyond the threshold is scaled: a node at t + 0.8 moves to t
            // + 0.2 with factor 0.25 and to t + 3.2 with factor 4. The result stays continuous at
            // t, so the order of the nodes is kept.
            const double expected = times[i] > c.t ? c.t + (times[i] - c.t) * c.factor : times[i];
            EXPECT_DOUBLE_EQ(tree.nodes[i].time, expected) << c.name << " node " << i;
        }
    }
    for (int i = 0; i < 11; ++i)
        tree.nodes[i].time = times[i];
    ASSERT_EQ(tree.scale_to_num_generations(1000L), 1);
    for (int i = 0; i < 11; ++i)
        EXPECT_DOUBLE_EQ(tree.nodes[i].time, 1000 * times[i]);

    // One call on the root fills the counts of the whole tree, which the loop compares with walks
    // up from the tips.
    EXPECT_EQ(tree.nodes[10].count_desc(), 6);
    for (int i = 0; i < 11; ++i) {
        const TNode& node = tree.nodes[i];
        if (i < 6) {
            // A tip stores no descendents, although count_desc called on a tip returns 1, as the
            // test of a single tip shows.
            EXPECT_EQ(node.num_desc, 0);
            EXPECT_EQ(node.num_left_desc + node.num_right_desc, 0);
        } else {
            EXPECT_EQ(node.num_desc, tips_under(tree, &node));
            EXPECT_EQ(node.num_left_desc, tips_under(tree, node.left));
            EXPECT_EQ(node.num_right_desc, tips_under(tree, node.right));
        }
    }
}

TEST(TreeOperations, OneAndTwoTips) {
    TTree one;
    kingman(one, 1, -3);
    // A single tip has no coalescence, so both builders succeed and the lone node is its own root
    // at time 0.
    EXPECT_EQ(one.nodes[0].time, 0.0);
    EXPECT_EQ(one.nodes[0].left, nullptr);
    EXPECT_EQ(one.total_length(), 0.0);
    EXPECT_EQ(one.build_tree_range_exp(1.0, 1.0), 1);
    EXPECT_EQ(one.nodes[0].count_desc(), 1);

    TTree two;
    two.allocate_tree(2);
    initialize_ran3(-3);
    const double u = next_uniform();
    initialize_ran3(-3);
    ASSERT_EQ(two.build_tree(), 1);
    // For k = 2 the factor 2/(k(k - 1)) is 1, and the wait is just -log(1 - u).
    EXPECT_DOUBLE_EQ(two.nodes[2].time, -std::log(1 - u));
    // Which tip falls on which side depends on the draws, so the children are compared as a set.
    std::set<TNode*> below = {two.nodes[2].left, two.nodes[2].right};
    EXPECT_EQ(below, (std::set<TNode*>{&two.nodes[0], &two.nodes[1]}));
}

// A tree beyond max_tips is refused before any node is made, as memory
// that cannot be had: it holds no nodes, and the builders refuse it.
TEST(TreeOperations, TreesBeyondTheBoundAreRefused) {
    LogCapture log;
    TTree tree;
    // Starting from a tree that has nodes shows that a refusal also gives up the earlier ones, and
    // does not merely leave an empty tree empty.
    ASSERT_EQ(tree.allocate_tree(5), 1);
    EXPECT_EQ(tree.allocate_tree(TTree::max_tips + 1), 0);
    EXPECT_EQ(tree.nodes, nullptr);
    EXPECT_EQ(tree.build_tree(), 0);
    EXPECT_EQ(tree.allocate_tree(1000000000), 0);
    // A refusal does not spoil the object: a later request within the bound works as usual.
    EXPECT_EQ(tree.allocate_tree(3), 1);
    EXPECT_NE(tree.nodes, nullptr);
}

// Sizing a tree again for as many tips keeps its node array and leaves every
// node as a new one would be: what a placement stored on the old genealogy
// (an internal sequence, descendent lists) must not reach the next one.
TEST(TreeOperations, SizingAgainForTheSameTipsRenewsTheNodesInPlace) {
    const int n = 6;
    TTree used;
    kingman(used, n, -31);
    TNode& root = used.nodes[2 * n - 2];
    // From here to num_sites, the fields a new node would have at their defaults are given other
    // values, so that one left over would show up below.
    root.build_lists_of_descendent_nodes();
    set_states(root, {2, 0, 1});
    set_states(used.nodes[0], {2, 1, 1});
    used.nodes[1].is_distinct = false;
    used.nodes[1].hapl_count = 3;
    used.nodes[2].num_mut = 4;
    used.nodes[3].num_sites = 3;
    // Kept only as an address, to tell renewal in place from a new array.
    const TNode* kept = used.nodes;

    // Renewed nodes take fresh numbers, as new ones do: six tips make 11 nodes, numbered 41 to 51,
    // and the counter ends at 51.
    TNode::node_count = 40;
    ASSERT_EQ(used.allocate_tree(n), 1);
    EXPECT_EQ(used.nodes, kept);
    EXPECT_EQ(used.num_tips, n);
    EXPECT_EQ(used.num_lineages, n);
    EXPECT_EQ(TNode::node_count, 40 + 2 * n - 1);
    for (int i = 0; i < 2 * n - 1; ++i) {
        const TNode& node = used.nodes[i];
        EXPECT_EQ(node.node_no, 41 + i) << i;
        EXPECT_EQ(node.time, 0.0) << i;
        EXPECT_EQ(node.left, nullptr) << i;
        EXPECT_EQ(node.right, nullptr) << i;
        EXPECT_EQ(node.ancestor, nullptr) << i;
        EXPECT_EQ(node.left_desc_nodes, nullptr) << i;
        EXPECT_EQ(node.right_desc_nodes, nullptr) << i;
        EXPECT_EQ(node.sequence, nullptr) << i;
        EXPECT_EQ(node.num_desc + node.num_left_desc + node.num_right_desc, 0) << i;
        EXPECT_EQ(node.num_sites + node.num_mut, 0) << i;
        EXPECT_TRUE(node.is_distinct) << i;
        EXPECT_EQ(node.hapl_count, 1) << i;
        EXPECT_EQ(node.num_loci, 1) << i;
        EXPECT_EQ(node.locus_mask[0], 1) << i;
    }

    // The renewed tree draws the genealogy a new one draws from the same stream.
    TTree fresh;
    kingman(fresh, n, -32);
    initialize_ran3(-32);
    ASSERT_EQ(used.build_tree(), 1);
    // The two trees live in different arrays, so links are compared as positions, with -1 for a
    // missing link.
    const auto index = [](const TTree& t, const TNode* p) { return p ? p - t.nodes : -1; };
    for (int i = 0; i < 2 * n - 1; ++i) {
        EXPECT_EQ(used.nodes[i].time, fresh.nodes[i].time) << i;
        EXPECT_EQ(index(used, used.nodes[i].left), index(fresh, fresh.nodes[i].left)) << i;
        EXPECT_EQ(index(used, used.nodes[i].right), index(fresh, fresh.nodes[i].right)) << i;
    }
}

TEST(TreeOperations, LineageListsResetTheNodesTheyList) {
    TTree tree;
    kingman(tree, 3, -4);
    // Makes sure the root has a time to lose; without this the zeros checked below could have been
    // there before.
    ASSERT_GT(tree.nodes[4].time, 0.0);
    // Building the list is not a plain read: it clears the time and the children of the nodes it
    // is given, so it would destroy a finished genealogy.
    TListNode lineages(5, tree.nodes);
    EXPECT_EQ(lineages.count, 5);
    EXPECT_GE(lineages.capacity, 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(lineages.lineages[i], &tree.nodes[i]);
        EXPECT_EQ(tree.nodes[i].time, 0.0);
        EXPECT_EQ(tree.nodes[i].left, nullptr);
        EXPECT_EQ(tree.nodes[i].right, nullptr);
    }
    TListNode none(3, nullptr);
    EXPECT_EQ(none.count, 0);
    EXPECT_EQ(none.lineages, nullptr);
}

// Over every pair of tips: the time of their most recent common ancestor.
TEST(TreeOperations, MomentsOfCoalescenceTimesOverThePairs) {
    TTree tree;
    kingman(tree, 9, -8);
    std::vector<double> t;
    // Nine tips give 36 pairs, each counted once because b starts above a.
    for (int a = 0; a < 9; ++a)
        for (int b = a + 1; b < 9; ++b)
            t.push_back(mrca(&tree.nodes[a], &tree.nodes[b])->time);
    double mean = 0, ss = 0;
    for (double x : t)
        mean += x / t.size();
    for (double x : t)
        ss += (x - mean) * (x - mean);
    ASSERT_EQ(tree.compute_moments_of_coalescence_times(), 1);
    EXPECT_NEAR(tree.mean_coal_time, mean, 1e-12);
    // The expected deviation divides by the number of pairs less one, here 35.
    EXPECT_NEAR(tree.sd_coal_time, std::sqrt(ss / (t.size() - 1)), 1e-12);

    TTree single;
    kingman(single, 1, -8);
    // One tip has no pairs; the call still succeeds and the mean is 0 instead of a division by
    // zero.
    ASSERT_EQ(single.compute_moments_of_coalescence_times(), 1);
    EXPECT_EQ(single.mean_coal_time, 0.0);
}

TEST(TreeOperations, DescendentListsNameTheTipsOnEachSide) {
    TTree tree;
    // The lists hold node numbers, and numbering goes on from this counter. Setting it to 0 before
    // the tree is sized gives tip i the number i + 1, which the expected lists rely on.
    TNode::node_count = 0;
    kingman(tree, 7, -21);
    TNode& root = tree.nodes[12];
    ASSERT_EQ(root.build_lists_of_descendent_nodes(), 1);
    for (int i = 7; i < 13; ++i) {
        const TNode& node = tree.nodes[i];
        for (auto [side, list] :
             {std::pair{node.left, node.left_desc_nodes}, std::pair{node.right, node.right_desc_nodes}}) {
            ASSERT_NE(list, nullptr);
            // A multiset also catches a tip listed twice, which a set would hide.
            std::multiset<int> listed(list->block, list->block + list->count), expected;
            for (int tip = 0; tip < 7; ++tip)
                if (mrca(&tree.nodes[tip], side) == side) expected.insert(tip + 1);
            EXPECT_EQ(listed, expected) << "node " << i;
        }
    }
    EXPECT_EQ(tree.nodes[0].left_desc_nodes, nullptr);
}

TEST(TreeOperations, HaplotypeCountsOfFourTips) {
    // No genealogy is built: the counts depend on the sequences of the tips alone.
    TTree tree(4);
    set_states(tree.nodes[0], {0, 1});
    set_states(tree.nodes[1], {0, 1});
    set_states(tree.nodes[2], {1, 1});
    set_states(tree.nodes[3], {0, 1});
    ASSERT_EQ(tree.compute_hapl_freq(), 1);
    // The first tip of each sequence is marked distinct and carries the count; later copies are
    // only marked as not distinct. Tips 0, 1 and 3 share a sequence, so tip 0 holds 3.
    EXPECT_TRUE(tree.nodes[0].is_distinct);
    EXPECT_EQ(tree.nodes[0].hapl_count, 3);
    EXPECT_TRUE(tree.nodes[2].is_distinct);
    EXPECT_EQ(tree.nodes[2].hapl_count, 1);
    EXPECT_FALSE(tree.nodes[1].is_distinct);
    EXPECT_FALSE(tree.nodes[3].is_distinct);

    // The range form counts tips 1 .. 3 alone; sequences of no site are equal.
    ASSERT_EQ(tree.compute_hapl_freq(1, 3), 1);
    // Tip 1 was a copy of tip 0 before. With tip 0 outside the range it becomes the first of its
    // sequence, so the marks must be set anew and not only lowered.
    EXPECT_TRUE(tree.nodes[1].is_distinct);
    EXPECT_EQ(tree.nodes[1].hapl_count, 2);
    EXPECT_EQ(tree.nodes[2].hapl_count, 1);
    delete tree.nodes[0].sequence;
    // A missing sequence and one of length zero count as the same haplotype. The pointer must be
    // cleared after the delete, or the count would read freed memory.
    tree.nodes[0].sequence = nullptr;
    set_states(tree.nodes[1], {});
    ASSERT_EQ(tree.compute_hapl_freq(0, 2), 1);
    EXPECT_EQ(tree.nodes[0].hapl_count, 2);
    EXPECT_FALSE(tree.nodes[1].is_distinct);
}

TEST(TreeOperations, CopiesOfNodesAndSequencesAreDeep) {
    TTree tree;
    kingman(tree, 3, -5);
    TNode& root = tree.nodes[4];
    root.build_lists_of_descendent_nodes();
    set_states(root, {3, 1, 2});
    TNode copy;
    copy = root;
    EXPECT_EQ(copy.time, root.time);
    // Links to other nodes are copied as they are: the copy points into the same tree, while its
    // sequence and lists are its own.
    EXPECT_EQ(copy.left, root.left);
    EXPECT_EQ(copy.node_no, root.node_no);
    ASSERT_NE(copy.sequence, root.sequence);
    EXPECT_TRUE(*copy.sequence == *root.sequence);
    // Changing the original after the copy shows whether the two still share storage.
    root.sequence->data[0] = 0;
    root.left_desc_nodes->block[0] = 99;
    EXPECT_EQ(copy.sequence->data[0], 3);
    EXPECT_NE(copy.left_desc_nodes->block[0], 99);
    EXPECT_FALSE(*copy.sequence == *root.sequence);

    myVectInt empty(0);
    *copy.sequence = empty;
    EXPECT_EQ(copy.sequence->size, 0);
    EXPECT_EQ(copy.sequence->data, nullptr);
}

// A tree allocated for fewer tips than asked for is refused, never written
// past its nodes; a smaller genealogy on a larger tree keeps a root without
// ancestor.
TEST(TreeOperations, TipsBeyondTheAllocatedNodesAreRefused) {
    LogCapture log;
    TTree tree;
    kingman(tree, 3, -6);
    std::vector<double> times;
    for (int i = 0; i < 5; ++i)
        times.push_back(tree.nodes[i].time);
    // Three tips were given 5 nodes, while five tips need 9. Raising the count by hand makes the
    // tree claim more than it holds.
    tree.num_tips = 5;
    struct Case {
        const char* place;
        int result;
    };
    const Case cases[] = {{"TTree::build_tree()", tree.build_tree()},
                          {"TTree::build_tree_range_exp()", tree.build_tree_range_exp(1.0, 1.0)},
                          {"TTree::bottleneck()", tree.bottleneck(0.0, 2.0)},
                          {"TTree::scale_to_num_generations()", tree.scale_to_num_generations(10L)},
                          {"TTree::compute_hapl_freq()", tree.compute_hapl_freq()}};
    // Read after the table is filled, because the calls that write the messages run while the
    // array is initialized.
    const std::string text = log.text();
    for (const Case& c : cases) {
        EXPECT_EQ(c.result, 0) << c.place;
        EXPECT_NE(text.find(std::string("from function \"") + c.place + "\" : array out of bounds"),
                  std::string::npos)
            << c.place;
    }
    EXPECT_EQ(tree.getRootNodeForMutation(0, 0.0), nullptr);
    // The refused calls must leave the existing nodes untouched, bottleneck and scaling included.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(tree.nodes[i].time, times[i]);

    TTree larger;
    kingman(larger, 10, -6);
    // Five tips use only nodes 0 to 8 of the 19. Node 8 was a tip of the first tree and had an
    // ancestor, so the second build must clear that link for it to serve as the root.
    larger.num_tips = 5;
    ASSERT_EQ(larger.build_tree(), 1);
    EXPECT_EQ(larger.nodes[8].ancestor, nullptr);
    EXPECT_NEAR(larger.total_length(), length_by_intervals(larger), 1e-12);
}

TEST(TreeOutput, NodeWriterAndGenealogyLog) {
    TNode tip;
    tip.node_no = 3;
    // Neither node has children, so the writer must tell an internal node from a tip by its other
    // fields.
    TNode event;
    event.node_no = 7;
    event.time = 0.5;
    event.num_left_desc = 2;
    event.num_right_desc = 1;
    std::ostringstream out;
    out << tip << event;
    EXPECT_EQ(out.str(), "\nTip node No 3\n-----------\n"
                         "\nInternal node No 7\n----------------\nTime since present       : 0.5"
                         "\nNo. of left descendents  : 2\nNo. of right descendents : 1\n");

    LogCapture log;
    TGenealogy genealogy;
    std::ostringstream unused;
    initialize_ran3(-2);
    // The return value is 0 although the tree is built, so the checks below look at the tree
    // itself.
    EXPECT_EQ(genealogy.build_genealogy(unused, 5, 0.0, 0.5, 2.0), 0);
    EXPECT_EQ(genealogy.tree.num_tips, 5);
    EXPECT_EQ(genealogy.tree.nodes[8].count_desc(), 5);
    const std::string text = log.text();
    EXPECT_NE(text.find("Building tree structure\nDone !\nApplying bottleneck: Factor 2, Time : 0.5Done !\n"
                        "Sould never be called\n"),
              std::string::npos);
    EXPECT_EQ(unused.str(), "");
}

// The console engines have no keyboard: nothing waits for one.
TEST(TreeOutput, NothingReadsStandardInput) {
    // A single character stands in for the keyboard; if any call below read input, it would be
    // gone at the final check.
    std::istringstream keys("x");
    std::streambuf* kept = std::cin.rdbuf(keys.rdbuf());
    TTree tree;
    kingman(tree, 3, -1);
    EXPECT_EQ(tree.nodes[4].print_info(), 0);
    EXPECT_EQ(tree.print_nodes(), 0);
    std::ostringstream out;
    TGenealogy genealogy;
    genealogy.build_genealogy(out, 3, 0.0, 0.1, 1.0);
    EXPECT_EQ(std::cin.get(), 'x');
    // The old buffer must be put back before keys goes out of scope, or std::cin would point to a
    // destroyed one. The checks after the swap are EXPECTs, so a failure does not skip this line.
    std::cin.rdbuf(kept);
}

// The sample set and the samples give the simulator's hit counters up when
// they go, once their tree has tips.
TEST(TreeOwners, EmptyTheHitCountersWhenTheirTreeHasTips) {
    auto fill_hits = [] {
        TNode::hits.count = 0;
        for (int i = 0; i < 5; ++i)
            TNode::hits.Add(1);
    };
    fill_hits();
    {
        Samples set;
        set.clean();
        // A set whose tree has no tips leaves the counters alone; after sizing the tree, the same
        // call empties them.
        EXPECT_EQ(TNode::hits.count, 5);
        set.tree.allocate_tree(4);
        set.clean();
        EXPECT_EQ(TNode::hits.count, 0);
    }
    // The counters are filled again, since the block above emptied them. A sample without tips is
    // then destroyed and must leave all five.
    fill_hits();
    { PopGenetics sample; }
    EXPECT_EQ(TNode::hits.count, 5);
    {
        PopGenetics sample;
        // The tree is only sized, never built: having tips is enough for the destructor at the end
        // of the block to empty the counters.
        sample.tree.allocate_tree(2);
    }
    EXPECT_EQ(TNode::hits.count, 0);
}

// The haplotype counts of a simulated DNA sample, whose tips differ only at
// the sites the placement hit (the hash reads those sites alone), against
// a count over every pair of tips; then the thread's working tables are
// given back, and the same stream makes the same sample and counts again.
TEST(TreeOperations, HaplotypeCountsOfAPlacedSampleAndTablesGivenBack) {
    constexpr int tips = 120, sites = 400;
    struct Counted {
        std::vector<std::vector<int>> sequences;
        std::vector<int> counts;
    };
    auto simulate = [&] {
        initialize_ran3(-77);
        TTree tree;
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and this lambda
        // returns one.
        EXPECT_EQ(tree.allocate_tree(tips), 1);
        EXPECT_EQ(tree.build_tree(), 1);
        // The placement needs one counter per site, starting from 0, so the shared table is
        // emptied and refilled to exactly 400 entries before mutations are added.
        TNode::hits.count = 0;
        for (int s = 0; s < sites; ++s)
            TNode::hits.Add(0);
        TNode::_tot_mut = 0;
        int32_t one = 1;
        // Placed from the root, so the mutations reach the tips through the whole genealogy. The
        // argument one is positive, which makes the generator go on with the stream instead of
        // seeding it again.
        tree.nodes[2 * tips - 2].add_mutations(3.0, &one, 0, sites, FOUR_STATE, 0.0, 0.5);
        // Four-state sites start from random bases: no tip is marked as 0
        // beyond some sites, and the hash reads the sites hit.
        EXPECT_LT(tree.nodes[0].sequence->num_marked, 0);
        EXPECT_EQ(tree.compute_hapl_freq(), 1);
        Counted c;
        for (int i = 0; i < tips; ++i) {
            // The states are copied out because the tree and its sequences end with the lambda.
            const myVectInt& s = *tree.nodes[i].sequence;
            c.sequences.emplace_back(s.data, s.data + s.size);
            // Tips that are not distinct are recorded as 0, so one number holds both the mark and
            // the count.
            c.counts.push_back(tree.nodes[i].is_distinct ? tree.nodes[i].hapl_count : 0);
        }
        return c;
    };
    const Counted first = simulate();
    int distinct = 0;
    for (int i = 0; i < tips; ++i) {
        // The first tip of each sequence counts the tips that share it.
        int earlier = -1, same = 0;
        for (int j = 0; j < tips; ++j)
            if (first.sequences[j] == first.sequences[i]) {
                ++same;
                if (earlier < 0) earlier = j;
            }
        // If tips 4, 9 and 17 shared a sequence, tip 4 would be expected to hold 3 and the other
        // two 0.
        EXPECT_EQ(first.counts[i], earlier == i ? same : 0) << "tip " << i;
        distinct += earlier == i;
    }
    // Guards the comparison against a trivial sample: there must be several haplotypes, and at
    // least one shared by two tips.
    EXPECT_GT(distinct, 5);
    EXPECT_LT(distinct, tips);

    TTree::release_thread_tables();
    EXPECT_EQ(TNode::hits.count, 0);
    EXPECT_LE(TNode::hits.capacity, 1);
    EXPECT_EQ(TTree::matchingNodes.count, 0);
    EXPECT_EQ(TTree::nodeWeights.count, 0);
    // The second run starts from released tables, so it shows that they are built up again when
    // needed and that no result depended on what they held.
    const Counted again = simulate();
    EXPECT_EQ(again.sequences, first.sequences);
    EXPECT_EQ(again.counts, first.counts);
    // The table is shared by the whole program, so the counters are not left behind for later
    // tests.
    TNode::hits.count = 0;
}
