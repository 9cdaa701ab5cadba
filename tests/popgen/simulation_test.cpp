#include <gtest/gtest.h>

#include <algorithm>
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
    EXPECT_EQ(p.simulate_sample(20.0, 50, FOUR_STATE, 0, 0, 0, 0.5), 1);
    EXPECT_GT(p.num_mutations, 0);
    EXPECT_EQ(TNode::hits.count, 50);
    p.simulate_sample(20.0, 50, FOUR_STATE, 0, 0, 0, 0.5);
    EXPECT_GT(p.num_mutations, 0);
    EXPECT_EQ(log.text().find("#[WARNING"), std::string::npos);
    EXPECT_EQ(p.simulate_sample(20.0, 60, FOUR_STATE, 0, 0, 0, 0.5), 0);
    EXPECT_EQ(p.num_mutations, 0);
    EXPECT_NE(
        log.text().find("#[WARNING # 1] from function \"PopGenetics::sprinkle_mutations()\" : hits vector "
                        "has a bad size"),
        std::string::npos)
        << log.text();
}

// Mean number of differing characters over every pair of gene copies.
double mean_pairwise(const PopGenetics& p) {
    std::vector<std::string> copies;
    for (int i = 0; i < p.haplotypes.count; ++i)
        copies.insert(copies.end(), static_cast<std::size_t>(p.haplotypes.table[i]->count),
                      str(p.haplotypes.table[i]->def->content));
    double sum = 0;
    long pairs = 0;
    for (std::size_t i = 0; i < copies.size(); ++i)
        for (std::size_t j = 0; j < i; ++j, ++pairs)
            for (std::size_t s = 0; s < copies[i].size(); ++s)
                sum += copies[i][s] != copies[j][s];
    return pairs ? sum / pairs : 0;
}

// Reading only the sites the mutations hit gives the haplotypes of the whole
// sequences (the same first tips and counts) and the same segregating sites
// and pairwise differences, whether few sites were hit, none, or more
// mutations fell than there are sites (sites hit twice, back mutations).
TEST(SimulatedSample, HitSitesReadAsTheWholeSequences) {
    initialize_ran3(-2024);
    const int n = 12, sites = 300;
    int without_hits = 0;
    for (Mut_Type model : {FOUR_STATE, TWO_STATE})
        for (double theta : {0.01, 5.0, 400.0}) {
            TNode::hits.count = 0;
            PopGenetics observed;
            observed.sample_size = n;
            observed.tree.allocate_tree(n);
            for (int r = 0; r < 30; ++r) {
                ASSERT_EQ(observed.simulate_sample(theta, sites, model, 0, 0, 0, 0.5), 1);
                PopGenetics whole, hit;
                Haplo_DB whole_list, hit_list;
                ASSERT_EQ(whole.read_simulated_sample(observed.tree, whole_list, model), 1);
                ASSERT_EQ(hit.read_simulated_hit_sites(observed.tree, hit_list, model), 1);
                int hits = 0;
                for (int s = 0; s < sites; ++s)
                    hits += TNode::hits[s] != 0;
                without_hits += hits == 0;
                ASSERT_EQ(hit.haplotypes.count, whole.haplotypes.count);
                for (int i = 0; i < whole.haplotypes.count; ++i) {
                    EXPECT_EQ(str(hit.haplotypes.table[i]->def->id), str(whole.haplotypes.table[i]->def->id));
                    EXPECT_EQ(hit.haplotypes.table[i]->count, whole.haplotypes.table[i]->count);
                    EXPECT_EQ(hit.haplotypes.table[i]->def->content.length(), std::max(hits, 1));
                }
                EXPECT_EQ(segregating_sites(hit), segregating_sites(whole));
                EXPECT_DOUBLE_EQ(mean_pairwise(hit), mean_pairwise(whole));
                EXPECT_EQ(hit.sample_size, n);
            }
        }
    TNode::hits.count = 0;
    // The smallest theta left some replicates without any mutation.
    EXPECT_GT(without_hits, 0);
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
