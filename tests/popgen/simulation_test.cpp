#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "demography/genealgy.h"
#include "foundation/public.h"
#include "popgen/popgen.h"
#include "support/test_files.h"

namespace {
void set_states(TNode& node, const std::vector<int>& states) {
    delete node.sequence;
    node.sequence = new myVectInt(static_cast<int>(states.size()));
    for (std::size_t s = 0; s < states.size(); ++s)
        node.sequence->data[s] = states[s];
}

std::string str(const my_string& s) {
    return s.c_str();
}

// Sites at which the haplotypes' texts differ, by comparing every column.
int segregating_sites(const PopGenetics& p) {
    std::vector<std::string> texts;
    for (int i = 0; i < p.haplotypes.count; ++i)
        texts.push_back(str(p.haplotypes.table[i]->def->content));
    int S = 0;
    for (std::size_t s = 0; s < texts[0].size(); ++s)
        for (const std::string& text : texts)
            if (text[s] != texts[0][s]) {
                ++S;
                break;
            }
    return S;
}
} // namespace

// Tips 1 and 2 share a sequence, tip 3 has another: one definition per
// distinct sequence, named after its first tip, in the model's letters.
TEST(SimulatedSample, TipsBecomeHaplotypeDefinitions) {
    struct Case {
        Mut_Type model;
        std::vector<std::vector<int>> tips;
        const char* first;
        const char* second;
    } cases[] = {{FOUR_STATE, {{0, 2}, {0, 2}, {1, 3}}, "AC", "GT"},
                 {TWO_STATE, {{1, 0, 1}, {1, 0, 1}, {0, 5, 1}}, "101", "001"}};
    for (const Case& c : cases) {
        TNode::hits.count = 0;
        TTree tree;
        tree.allocate_tree(3);
        for (int i = 0; i < 3; ++i)
            set_states(tree.nodes[i], c.tips[static_cast<std::size_t>(i)]);
        PopGenetics p;
        Haplo_DB list;
        ASSERT_EQ(p.read_simulated_sample(tree, list, c.model), 1);
        EXPECT_EQ(p.sample_size, 3);
        ASSERT_EQ(list.definitions.count, 2);
        ASSERT_EQ(p.haplotypes.count, 2);
        EXPECT_EQ(str(p.haplotypes.table[0]->def->id), "1");
        EXPECT_EQ(str(p.haplotypes.table[0]->def->content), c.first);
        EXPECT_EQ(p.haplotypes.table[0]->count, 2);
        EXPECT_EQ(p.haplotypes.table[0]->def->total_count, 2);
        EXPECT_EQ(str(p.haplotypes.table[1]->def->id), "3");
        EXPECT_EQ(str(p.haplotypes.table[1]->def->content), c.second);
        EXPECT_EQ(p.haplotypes.table[1]->count, 1);
        EXPECT_EQ(p.haplotypes.table[1]->def, list.definitions.table[1]);
    }
    // A first tip without sites reads as nothing.
    TTree bare;
    bare.allocate_tree(3);
    PopGenetics p;
    p.sample_size = 7;
    Haplo_DB list;
    EXPECT_EQ(p.read_simulated_sample(bare, list, FOUR_STATE), 1);
    EXPECT_EQ(p.haplotypes.count, 0);
    EXPECT_EQ(p.sample_size, 7);
}

// The hit counters belong to one series of replicates: the same number of
// sites goes on, another one is refused with warning 177.
TEST(SimulatedSample, HitCountersOfAnotherSeriesAreRefused) {
    LogCapture log;
    initialize_ran3(-4242);
    TNode::hits.count = 0;
    PopGenetics p;
    p.sample_size = 6;
    p.tree.allocate_tree(6);
    p.simulate_sample(20.0, 50, FOUR_STATE, 0, 0, 0, 0.5);
    EXPECT_GT(p.num_mutations, 0);
    EXPECT_EQ(TNode::hits.count, 50);
    p.simulate_sample(20.0, 50, FOUR_STATE, 0, 0, 0, 0.5);
    EXPECT_GT(p.num_mutations, 0);
    EXPECT_EQ(log.text().find("#[WARNING"), std::string::npos);
    p.simulate_sample(20.0, 60, FOUR_STATE, 0, 0, 0, 0.5);
    EXPECT_EQ(p.num_mutations, 0);
    EXPECT_NE(
        log.text().find("#[WARNING # 1] from function \"PopGenetics::sprinkle_mutations()\" : hits vector "
                        "has a bad size"),
        std::string::npos)
        << log.text();
}

// Replicates read back as samples: their counts add up to n and, with half
// of theta given to the simulator (whose pairs coalesce at rate 1), the mean
// number of segregating sites is Watterson's theta a_n, with variance
// theta a_n + theta^2 b_n.
TEST(SimulatedSample, ReplicatesHaveWattersonsNumberOfSegregatingSites) {
    initialize_ran3(-777);
    const int n = 10, R = 2000;
    const double theta = 3.0;
    TNode::hits.count = 0;
    PopGenetics observed;
    observed.sample_size = n;
    observed.tree.allocate_tree(n);
    double sum = 0;
    for (int r = 0; r < R; ++r) {
        observed.simulate_sample(theta / 2, 200, FOUR_STATE, 0, 0, 0, 0.5);
        PopGenetics replicate;
        Haplo_DB list;
        ASSERT_EQ(replicate.read_simulated_sample(observed.tree, list, FOUR_STATE), 1);
        int total = 0;
        for (int i = 0; i < replicate.haplotypes.count; ++i)
            total += replicate.haplotypes.table[i]->count;
        ASSERT_EQ(total, n);
        const int S = segregating_sites(replicate);
        EXPECT_EQ(S, observed.num_mutations); // infinite sites: every mutation on a site of its own
        sum += S;
    }
    double a1 = 0, a2 = 0;
    for (int i = 1; i < n; ++i) {
        a1 += 1.0 / i;
        a2 += 1.0 / (i * i);
    }
    const double se = std::sqrt((theta * a1 + theta * theta * a2) / R);
    EXPECT_NEAR(sum / R, theta * a1, 4 * se);
}
