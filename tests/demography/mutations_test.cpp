/*
 * These tests check how mutations are put on genealogies, mainly by replaying the engine's random
 * stream. A test seeds the stream, runs the engine, then seeds it again and repeats the work with
 * plain code or with uniforms saved beforehand, so results must agree exactly and not just on
 * average. Other tests average over many trees and compare with theory within four standard
 * errors. The hit counters, the mutation total, the node counter and the SNP candidate lists are
 * static and shared by all trees, so a test resets those it depends on before it calls the engine.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "demography/genealgy.h"
#include "foundation/public.h"
#include "settings/settings.h"
#include "support/test_files.h"
#include "tree_helpers.h"

namespace {
// Seeds the stream and returns its first n numbers, leaving it n draws further on. A caller that
// wants the engine to see the same numbers must seed again with the same value, as both users of
// this helper do.
std::vector<double> uniforms(int32_t seed, int n) {
    initialize_ran3(seed);
    std::vector<double> u;
    for (int i = 0; i < n; ++i)
        u.push_back(next_uniform());
    return u;
}

// What a caller does before each placement: hit counters for the sites, all
// 0, and the mutation counter at 0.
void zero_counters(int sites) {
    // The count goes back to 0 first, so that the Add calls fill entries 0 to sites - 1 instead of
    // appending after those of an earlier placement.
    TNode::hits.count = 0;
    for (int s = 0; s < sites; ++s)
        TNode::hits.Add(0);
    TNode::_tot_mut = 0;
}

// A node without a sequence gives an empty vector, so a comparison with expected states fails on
// it instead of reading through a null pointer.
std::vector<int> states_of(const TNode& node) {
    if (!node.sequence) return {};
    return std::vector<int>(node.sequence->data, node.sequence->data + node.sequence->size);
}

// Reads the raw block without looking at hits.count, so sites must not exceed the number of
// counters that have been set up.
std::vector<int> first_hits(int sites) {
    return std::vector<int>(TNode::hits.block, TNode::hits.block + sites);
}

// One setting of the engine. second_form picks the overload of add_mutations that also takes
// bounded; with the first form bounded is not passed on at all. A gamma of 0 stands for equal
// rates.
struct Model {
    Mut_Type type;
    bool second_form;
    int sites;
    double mu, gamma, ts_ratio;
    int bounded;
};

// The root itself is given 0 mutations here, so whatever is placed comes from the Poisson draws on
// the branches below it.
int engine_placement(TNode& root, const Model& m) {
    int32_t one = 1;
    return m.second_form
               ? root.add_mutations(m.mu, &one, 0, m.sites, m.type, m.gamma, m.ts_ratio, m.bounded, 0.0)
               : root.add_mutations(m.mu, &one, 0, m.sites, m.type, m.gamma, m.ts_ratio);
}

// The placement as the textbook tells it: every node gets a whole copy of its
// ancestor's sequence, then its own mutations, in pre-order, with the same
// draws from the stream.
struct NaivePlacement {
    // The steps must consume the stream in exactly the engine's order, because one draw more, less
    // or earlier shifts every later number and so every later site and state.
    Model m;
    std::map<const TNode*, std::vector<int>> states;
    std::vector<int> hits;
    int placed_total = 0;

    explicit NaivePlacement(const Model& model) : m(model), hits(model.sites, 0) {}

    // Returns the mutations placed below node, without the nmut put on node itself, which the
    // caller adds. With 2 on the left branch, 1 on the right and none deeper, the result is 3
    // whatever nmut was.
    int place(const TNode* node, int nmut) {
        // The recursion adds entries to the map while this reference is alive; that is sound
        // because insertion into a std::map leaves references to its elements valid.
        std::vector<int>& s = states[node];
        if (node->ancestor) {
            s = states.at(node->ancestor);
        } else {
            s.assign(m.sites, 0);
            // Only the four-state model draws its root states, one uniform per site, before any
            // mutation is placed. A uniform of 0.6 gives 4 x 0.6 = 2.4, hence state 2.
            if (m.type == FOUR_STATE)
                for (int& x : s)
                    x = static_cast<int>(4 * next_uniform());
        }
        for (int k = 0; k < nmut; ++k) {
            const int site = choose_site();
            // The hit is counted before the state changes, because the infinite-allele model takes
            // the new count as the new state: the third hit on a site gives state 3.
            ++hits[site];
            s[site] = changed(s[site], hits[site]);
            ++placed_total;
        }
        int placed = 0;
        for (const TNode* below : {node->left, node->right}) {
            if (!below) continue;
            int32_t one = 1;
            // The Poisson draw for the right branch comes only after the whole left subtree is
            // finished. Drawing both counts first would give the same distribution but another use
            // of the stream.
            const int k = poidev(static_cast<float>((node->time - below->time) * m.mu), &one);
            placed += k + place(below, k);
        }
        return placed;
    }

    // Picks the site of the next mutation. How many uniforms this takes depends on the form and
    // the rates: none while the first form still has unused sites at equal rates, otherwise one.
    int choose_site() {
        if (std::fabs(m.gamma) < 1e-7) {
            // With 3 sites, the first three mutations of the whole tree take sites 0, 1 and 2
            // without a draw, and from the fourth on the site is drawn, so repeated hits become
            // possible.
            if (!m.second_form && placed_total < m.sites) return placed_total;
            return static_cast<int>(next_uniform() * m.sites);
        }
        const double u = next_uniform();
        const double* rate = TNode::mut_rates.rates;
        double sum = 0;
        // Both forms walk along the cumulative rates until the sum exceeds u, but from opposite
        // ends. With rates 0.2, 0.3, 0.5 and u = 0.6, the upward walk stops at site 2 (sum 1.0)
        // and the downward walk at site 1 (sum 0.8). If the sum never exceeds u, the last site of
        // the walk is taken.
        if (!m.second_form) {
            for (int s = 0; s < m.sites; ++s)
                if ((sum += rate[s]) > u) return s;
            return m.sites - 1;
        }
        for (int s = m.sites - 1; s >= 0; --s)
            if ((sum += rate[s]) > u) return s;
        return 0;
    }

    // Gives the state after one mutation. The number of draws differs by model and even by
    // outcome, which is why the tests also compare the position of the stream.
    int changed(int old, int hit_count) {
        switch (m.type) {
        case STEPWISE:
            // At a bound the only possible step is taken without a draw; elsewhere the bounded
            // model steps like the free one.
            if (m.second_form && m.bounded) {
                if (old == TNode::min_mic) return old + 1;
                if (old == TNode::max_mic) return old - 1;
            }
            return next_uniform() < 0.5 ? old - 1 : old + 1;
        case TWO_STATE:
            return old == 0 ? 1 : 0;
        case FOUR_STATE: {
            static const int partner[4] = {1, 0, 3, 2};
            // The pairs 0-1 and 2-3 are transitions and cost one draw. Otherwise a second draw
            // chooses between the two states of the other pair, so a transversion costs two.
            if (next_uniform() < m.ts_ratio) return partner[old];
            const double v = next_uniform();
            if (old == 0 || old == 1) return v < 0.5 ? 2 : 3;
            return v < 0.5 ? 0 : 1;
        }
        case INFINITE_ALLELE:
            return hit_count;
        default:
            // An unknown model leaves the state alone and draws nothing here, though the hit on
            // the site has already been counted.
            return old;
        }
    }
};
} // namespace

// Every model, both forms, few sites (each hit many times) and many, equal and
// gamma-distributed rates, placed one after the other on the same nodes, so
// that each placement must clear what the one before left in the sequences.
TEST(MutationPlacement, MatchesANaivePlacementOfWholeSequences) {
    const int n = 12;
    TTree tree;
    tree.allocate_tree(n);
    std::vector<Model> models;
    // The value 7 is none of the models named here, so it exercises the default branch.
    for (Mut_Type type : {STEPWISE, TWO_STATE, FOUR_STATE, INFINITE_ALLELE, static_cast<Mut_Type>(7)})
        for (bool second : {false, true})
            for (int sites : {3, 2000})
                for (double gamma : {0.0, 0.7})
                    models.push_back({type, second, sites, 2.0, gamma, 0.6, 0});
    models.push_back({STEPWISE, true, 3, 2.0, 0.0, 0.5, 1});
    models.push_back({STEPWISE, true, 2000, 2.0, 0.7, 0.5, 1});

    int32_t seed = -100;
    for (bool internal : {false, true}) {
        TNode::store_internal_sequences = internal;
        for (const Model& m : models) {
            for (int replicate = 0; replicate < 3; ++replicate, --seed) {
                SCOPED_TRACE(::testing::Message()
                             << "model " << m.type << (m.second_form ? " second form" : "") << " sites "
                             << m.sites << " gamma " << m.gamma << " bounded " << m.bounded << " internal "
                             << internal << " seed " << seed);
                initialize_ran3(seed);
                TNode::node_count = 0;
                ASSERT_EQ(tree.build_tree(), 1);
                // The rates are built before the stream is seeded for the placement, so numbers
                // drawn while building them stay out of the comparison. The naive placement then
                // reads these same rates.
                if (m.gamma != 0) TNode::mut_rates.build(m.sites, m.gamma, 1.0, 1.0);
                TNode& root = tree.nodes[2 * n - 2];

                initialize_ran3(seed - 50000);
                zero_counters(m.sites);
                const int placed = engine_placement(root, m);
                const int tot = TNode::_tot_mut;
                const std::vector<int> hits = first_hits(m.sites);
                // Taken right after the placement and before the stream is seeded again: it shows
                // where the engine left the stream.
                const double next = next_uniform();

                initialize_ran3(seed - 50000);
                NaivePlacement naive(m);
                // This call runs the naive placement, so it has to come before the checks of its
                // totals, hits and states and before the next number is drawn.
                EXPECT_EQ(placed, naive.place(&root, 0));
                EXPECT_EQ(tot, naive.placed_total);
                EXPECT_EQ(hits, naive.hits);
                EXPECT_EQ(next, next_uniform()) << "the placement drew as many numbers";
                for (int i = 0; i < 2 * n - 1; ++i) {
                    const TNode& node = tree.nodes[i];
                    if (i < n || internal) {
                        ASSERT_NE(node.sequence, nullptr) << "node " << i;
                    }
                    // Without stored internal sequences an internal node may have none; where one
                    // is present it must still be right.
                    if (node.sequence) {
                        ASSERT_EQ(states_of(node), naive.states[&node]) << "node " << i;
                    }
                    EXPECT_EQ(node.num_sites, m.sites);
                }
            }
        }
    }
    // The flag is static, so it is put back for the tests that follow.
    TNode::store_internal_sequences = false;
}

// Two states, equal rates and sites far above the mutations: every mutation
// makes a segregating site, S has mean theta a_n and variance theta a_n +
// theta^2 b_n, and the sites carried by i tips have mean theta / i.
TEST(MutationPlacement, SegregatingSitesAndTheirFrequencies) {
    // With theta = 5 and 10 tips, a is the sum of 1/i and b the sum of 1/i^2 for i from 1 to 9,
    // about 2.829 and 1.540. The mean is then 5 x 2.829 = 14.14 and the variance 14.14 + 25 x
    // 1.540 = 52.64.
    const int n = 10, sites = 1000, replicates = 5000;
    const double mu = 2.5, theta = 2 * mu;
    TTree tree;
    tree.allocate_tree(n);
    initialize_ran3(-2024);
    Series S;
    std::vector<Series> carried(n);
    for (int r = 0; r < replicates; ++r) {
        TNode::node_count = 0;
        ASSERT_EQ(tree.build_tree(), 1);
        zero_counters(sites);
        const int placed =
            engine_placement(tree.nodes[2 * n - 2], {TWO_STATE, false, sites, mu, 0.0, 0.5, 0});
        ASSERT_EQ(placed, TNode::_tot_mut);
        // Fewer mutations than sites means that each one took a fresh site, on which the equality
        // of segregating sites and mutations below rests.
        ASSERT_LT(placed, sites);
        int segregating = 0;
        std::vector<int> by_count(n, 0);
        for (int s = 0; s < sites; ++s) {
            // States are 0 or 1, so their sum over the tips is the number of tips that carry the
            // mutation. A sum of 0 or n would mean a site that does not vary.
            int derived = 0;
            for (int i = 0; i < n; ++i)
                derived += tree.nodes[i].sequence->data[s];
            if (derived > 0 && derived < n) {
                ++segregating;
                ++by_count[derived];
            }
        }
        ASSERT_EQ(segregating, placed);
        S.add(segregating);
        for (int i = 1; i < n; ++i)
            carried[i].add(by_count[i]);
    }
    const double a = harmonic(n, 1), b = harmonic(n, 2);
    EXPECT_NEAR(theta * a, 14.1448, 1e-4);
    EXPECT_NEAR(theta * a + theta * theta * b, 52.6390, 1e-4);
    EXPECT_NEAR(S.mean(), theta * a, 4 * S.se_mean(theta * a + theta * theta * b));
    EXPECT_NEAR(S.variance(), theta * a + theta * theta * b, 4 * S.se_variance());
    for (int i = 1; i < n; ++i)
        EXPECT_NEAR(carried[i].mean(), theta / i, 4 * carried[i].se_mean()) << i << " tips";
}

TEST(MutationPlacement, FourStateRootBasesAreUniformAndTransitionsKeepTheirShare) {
    const int n = 10, sites = 200, replicates = 2000;
    const double ts_ratio = 0.7;
    TTree tree;
    tree.allocate_tree(n);
    // The root's own states are read below, so internal nodes have to keep their sequences.
    TNode::store_internal_sequences = true;
    initialize_ran3(-77);
    std::vector<double> bases(4, 0);
    double mutations = 0, transitions = 0;
    for (int r = 0; r < replicates; ++r) {
        TNode::node_count = 0;
        ASSERT_EQ(tree.build_tree(), 1);
        zero_counters(sites);
        engine_placement(tree.nodes[2 * n - 2], {FOUR_STATE, false, sites, 2.5, 0.0, ts_ratio, 0});
        // With at most one mutation per site, all tips that differ from the root at a site must
        // share one state, and that state shows directly whether the change was a transition.
        ASSERT_LT(TNode::_tot_mut, sites);
        const std::vector<int> root = states_of(tree.nodes[2 * n - 2]);
        for (int s = 0; s < sites; ++s) {
            ++bases.at(root[s]);
            if (TNode::hits[s] == 0) continue;
            int derived = -1;
            for (int i = 0; i < n; ++i) {
                const int state = tree.nodes[i].sequence->data[s];
                if (state == root[s]) continue;
                ASSERT_TRUE(derived < 0 || derived == state) << "one mutation per site";
                derived = state;
            }
            ASSERT_GE(derived, 0);
            ++mutations;
            // Flipping the lowest bit swaps 0 with 1 and 2 with 3, the transition pairs: derived 3
            // gives 2, so it counts only if the root had 2.
            if ((derived ^ 1) == root[s]) ++transitions;
        }
    }
    TNode::store_internal_sequences = false;
    // There are 2000 x 200 = 400,000 root bases, so the standard error is about 0.0007 and the
    // tolerance about 0.0027.
    const double draws = double(replicates) * sites, se_base = std::sqrt(0.25 * 0.75 / draws);
    for (int base = 0; base < 4; ++base)
        EXPECT_NEAR(bases[base] / draws, 0.25, 4 * se_base) << base;
    EXPECT_NEAR(transitions / mutations, ts_ratio, 4 * std::sqrt(ts_ratio * (1 - ts_ratio) / mutations));
}

// Mutations put on the root of a tree without mutations below it (mu 0: each
// branch still draws its Poisson deviate), so that every tip shows them; the
// states, the counters and the number of draws are predicted from the
// uniforms of the re-seeded stream.
TEST(MutationPlacement, EdgeCasesOfSitesAndModels) {
    struct Expect {
        std::vector<int> states, hits;
        // The uniforms used up by the root's states and mutations alone; those of the branches are
        // added where the stream is checked.
        int draws;
    };
    struct Case {
        const char* name;
        Mut_Type type;
        bool second_form;
        int bounded, sites, nmut;
        double ts_ratio;
        std::function<Expect(const std::vector<double>&)> predict;
    };
    auto two_sites_five_mutations = [](const std::vector<double>& u) {
        // The first two mutations take sites 0 and 1 without a draw, hence one hit each to begin
        // with; the other three draw their sites from u[0] to u[2]. Two states flip at each hit,
        // so only the parity of the hits remains.
        Expect e{{0, 0}, {1, 1}, 3};
        for (int k = 0; k < 3; ++k)
            ++e.hits[static_cast<int>(2 * u[k])];
        for (int s = 0; s < 2; ++s)
            e.states[s] = e.hits[s] % 2;
        return e;
    };
    auto transitions_only = [](const std::vector<double>& u) {
        // Six draws for the root's bases, then one per mutation. The sites are free of draws and a
        // uniform is always below a ratio of 1, so no second draw follows.
        Expect e{{}, std::vector<int>(6, 1), 12};
        for (int s = 0; s < 6; ++s)
            e.states.push_back(static_cast<int>(4 * u[s]) ^ 1);
        return e;
    };
    const Case cases[] = {
        {"three mutations take sites 0, 1, 2", TWO_STATE, false, 0, 10, 3, 0.5,
         [](auto&) {
             return Expect{{1, 1, 1, 0, 0, 0, 0, 0, 0, 0}, {1, 1, 1, 0, 0, 0, 0, 0, 0, 0}, 0};
         }},
        {"two sites and five mutations", TWO_STATE, false, 0, 2, 5, 0.5, two_sites_five_mutations},
        {"new alleles number the hits", INFINITE_ALLELE, false, 0, 1, 3, 0.5,
         [](auto&) {
             // The first hit takes the only site without a draw and the next two draw it, hence 2
             // draws.
             return Expect{{3}, {3}, 2};
         }},
        {"two hits bring two states back to 0", TWO_STATE, false, 0, 1, 2, 0.5,
         [](auto&) {
             return Expect{{0}, {2}, 1};
         }},
        {"ratio 1 makes every change a transition", FOUR_STATE, false, 0, 6, 6, 1.0, transitions_only},
        {"bounded stepwise leaves 0 upward without a draw", STEPWISE, true, 1, 1, 1, 0.5,
         [](auto&) {
             // The single draw is for the site, which the second form draws each time; the step up
             // from the lower bound needs none.
             return Expect{{1}, {1}, 1};
         }},
        {"bounded stepwise away from the bounds steps at random", STEPWISE, true, 1, 1, 2, 0.5,
         [](auto& u) {
             // u[0] and u[1] are used as u[0] for the first site and u[1] for the second; the
             // first step is forced from 0 to 1, so u[2] alone decides between 0 and 2.
             return Expect{{u[2] < 0.5 ? 0 : 2}, {2}, 3};
         }},
        {"stepwise steps down below one half", STEPWISE, false, 0, 3, 2, 0.5,
         [](auto& u) {
             // Sites 0 and 1 are taken in order without a draw, so each uniform goes straight to
             // the direction of a step.
             return Expect{{u[0] < 0.5 ? -1 : 1, u[1] < 0.5 ? -1 : 1, 0}, {1, 1, 0}, 2};
         }},
        {"second form draws every site", TWO_STATE, true, 0, 5, 3, 0.5,
         [](auto& u) {
             Expect e{std::vector<int>(5, 0), std::vector<int>(5, 0), 3};
             for (int k = 0; k < 3; ++k)
                 ++e.hits[static_cast<int>(5 * u[k])];
             for (int s = 0; s < 5; ++s)
                 e.states[s] = e.hits[s] % 2;
             return e;
         }},
        {"another model only counts the hits", static_cast<Mut_Type>(7), false, 0, 2, 2, 0.5,
         [](auto&) {
             return Expect{{0, 0}, {1, 1}, 0};
         }},
    };
    // With a single tip the root is nodes[0] and the tip at once, and there are no branches: the
    // mutations must appear without any descent.
    for (int tips : {4, 1}) {
        TTree tree;
        kingman(tree, tips, -404);
        TNode& root = tree.nodes[2 * tips - 2];
        const int branches = 2 * tips - 2;
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << c.name << ", " << tips << " tips");
            const std::vector<double> u = uniforms(-505, 40);
            const Expect e = c.predict(u);
            initialize_ran3(-505);
            zero_counters(c.sites);
            int32_t one = 1;
            const int placed =
                c.second_form
                    ? root.add_mutations(0.0, &one, c.nmut, c.sites, c.type, 0.0, c.ts_ratio, c.bounded, 0)
                    : root.add_mutations(0.0, &one, c.nmut, c.sites, c.type, 0.0, c.ts_ratio);
            // Mutations handed to the root are left out of the returned number but enter the total
            // and num_mut.
            EXPECT_EQ(placed, 0);
            EXPECT_EQ(TNode::_tot_mut, c.nmut);
            EXPECT_EQ(root.num_mut, c.nmut);
            EXPECT_EQ(first_hits(c.sites), e.hits);
            // With 4 tips there are 6 branches, each using one uniform even at mean 0. A case with
            // 3 draws therefore leaves u[9] as the next number.
            EXPECT_EQ(next_uniform(), u[e.draws + branches]);
            for (int i = 0; i < tips; ++i)
                EXPECT_EQ(states_of(tree.nodes[i]), e.states) << "tip " << i;
        }
    }
}

TEST(MutationPlacement, SequencesAreWrittenOutByDistinctTip) {
    TTree tree(4);
    const std::vector<std::vector<int>> tips = {{0, 2}, {0, 2}, {1, 3}, {0, 2}};
    for (int i = 0; i < 4; ++i)
        set_states(tree.nodes[i], tips[i]);
    std::ostringstream letters, numbers;
    tree.print_sequences(letters, FOUR_STATE);
    // Tips 1, 2 and 4 are alike and share one line, under the number of the first of them counted
    // from 1, followed by their count. The letters show the coding 0 A, 1 G, 2 C, 3 T.
    EXPECT_EQ(letters.str(), "    1     3 AC\n    3     1 GT\n\n");
    tree.print_sequences(numbers, TWO_STATE);
    EXPECT_EQ(numbers.str(), "    1     3 0 2 \n    3     1 1 3 \n\n");
}

// The haplotype counts of placed sequences, whether known to be 0 outside
// their changed sites or written whole, against a comparison of every pair.
// The counters of the last placement may name the sites where tips differ,
// none of them, or wrong ones: the counts stay the same.
TEST(MutationPlacement, HaplotypeCountsMatchAComparisonOfEveryPair) {
    const int n = 30;
    TTree tree;
    tree.allocate_tree(n);
    initialize_ran3(-61);
    for (int r = 0; r < 48; ++r) {
        TNode::node_count = 0;
        ASSERT_EQ(tree.build_tree(), 1);
        // Odd replicates crowd mutations on 4 sites and even ones spread them over 500, so both
        // repeated hits and sparse changes occur.
        const int sites = r % 2 ? 4 : 500;
        zero_counters(sites);
        const Mut_Type type = r % 3 == 2 ? FOUR_STATE : TWO_STATE;
        engine_placement(tree.nodes[2 * n - 2], {type, false, sites, r % 2 ? 0.3 : 1.0, 0.0, 0.5, 0});
        if (r % 4 == 1) {
            // A state written by hand, as a reader of the sequences might.
            tree.nodes[3].sequence->data[sites - 1] = 9;
            // The write above went past the engine, so any record of changed sites no longer
            // covers it; -1 marks the sequence as one to be read whole.
            tree.nodes[3].sequence->num_marked = -1;
        }
        if (r % 8 == 3) std::fill_n(TNode::hits.block, sites, 0);
        // These replicates also have the state written by hand, since r % 8 == 5 implies r % 4 ==
        // 1. The counters then name only the last site, although tips may differ at others too.
        if (r % 8 == 5) {
            std::fill_n(TNode::hits.block, sites, 0);
            TNode::hits[sites - 1] = 1;
        }
        ASSERT_EQ(tree.compute_hapl_freq(), 1);
        std::vector<std::vector<int>> tips;
        for (int i = 0; i < n; ++i)
            tips.push_back(states_of(tree.nodes[i]));
        for (int j = 0; j < n; ++j) {
            int first = j, copies = 0;
            // Going down from the last tip leaves in first the lowest index among equal tips, the
            // one that must be marked distinct. The count is checked on that tip alone.
            for (int i = n - 1; i >= 0; --i)
                if (tips[i] == tips[j]) {
                    ++copies;
                    first = std::min(first, i);
                }
            ASSERT_EQ(tree.nodes[j].is_distinct, first == j) << "replicate " << r << " tip " << j;
            if (first == j) {
                ASSERT_EQ(tree.nodes[j].hapl_count, copies) << "replicate " << r << " tip " << j;
            }
        }
    }
}

// A placement gives itself the counters it lacks, and has at least one site.
TEST(MutationPlacement, MissingCountersAndNoSites) {
    TTree tree;
    kingman(tree, 5, -9);
    TNode& root = tree.nodes[8];
    TNode::hits.count = 0;
    TNode::_tot_mut = 0;
    int32_t one = 1;
    root.add_mutations(0.0, &one, 2, 10, TWO_STATE, 0.0, 0.5);
    // Taking the length from hits.count also checks that exactly 10 counters were made.
    EXPECT_EQ(first_hits(TNode::hits.count), (std::vector<int>{1, 1, 0, 0, 0, 0, 0, 0, 0, 0}));
    zero_counters(1);
    // Asked for 0 sites, the placement works on one, and the tips' sequences shrink from ten
    // states to that single one.
    root.add_mutations(0.0, &one, 1, 0, TWO_STATE, 0.0, 0.5);
    EXPECT_EQ(TNode::hits[0], 1);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(states_of(tree.nodes[i]), std::vector<int>{1});
}

namespace {
// Pre-order (node, left subtree, right subtree) of the subtree of node.
void pre_order(TNode* node, std::vector<TNode*>& order) {
    if (!node) return;
    order.push_back(node);
    pre_order(node->left, order);
    pre_order(node->right, order);
}

// The candidates and their weights are static and belong together, so they are emptied as a pair.
void empty_candidates() {
    TTree::matchingNodes.Flush();
    TTree::nodeWeights.count = 0;
}

// The candidates the draw should see at min_freq, with normalised weights,
// and the node a uniform u picks.
TNode* expected_draw(TTree& tree, double min_freq, double u, std::vector<TNode*>& nodes,
                     std::vector<double>& weights) {
    std::vector<TNode*> order;
    pre_order(&tree.nodes[2 * tree.num_tips - 2], order);
    double total = 0;
    for (TNode* v : order)
        if (tips_under(tree, v) / double(tree.num_tips) >= min_freq) {
            nodes.push_back(v);
            // The root has no branch above it and gets weight 0: it stays in the list of
            // candidates but adds nothing to the total.
            weights.push_back(v->ancestor ? v->ancestor->time - v->time : 0);
            total += weights.back();
        }
    double sum = 0;
    TNode* picked = nullptr;
    for (std::size_t i = 0; i < weights.size(); ++i) {
        if (total != 0) weights[i] /= total;
        sum += weights[i];
        // The first node whose cumulative weight reaches u is picked: weights 0.2, 0.5, 0.3 and u
        // = 0.6 give the second. If all weights are 0 the sum never reaches a positive u and the
        // result is null.
        if (!picked && sum >= u) picked = nodes[i];
    }
    return picked;
}
} // namespace

// A SNP falls on a branch drawn by length among those whose derived allele
// reaches the minimum frequency, a tip counting as one copy.
TEST(SnpPlacement, BranchesQualifyByTheirCopiesOfTheDerivedAllele) {
    struct Case {
        int tips;
        double min_freq;
        bool tip_expected;
    };
    // One copy among 4 is 0.25 and fails 0.5, among 2 it is 0.5 and passes. The last case puts the
    // minimum exactly at one copy in 6, so it fails if the comparison is strict.
    for (Case c : {Case{4, 0.5, false}, Case{2, 0.5, true}, Case{6, 0.0, false}, Case{6, 1.0 / 6, false}}) {
        SCOPED_TRACE(::testing::Message() << c.tips << " tips at " << c.min_freq);
        TTree tree;
        tree.allocate_tree(c.tips);
        for (int32_t seed = -1; seed > -40; --seed) {
            initialize_ran3(seed);
            ASSERT_EQ(tree.build_tree(), 1);
            TNode& root = tree.nodes[2 * c.tips - 2];
            root.count_desc();
            // The tree object and the minimum stay the same from seed to seed while the genealogy
            // changes, so candidates kept from the previous one have to be dropped by hand.
            empty_candidates();
            const double u = uniforms(seed - 1000, 1)[0];
            std::vector<TNode*> nodes;
            std::vector<double> weights;
            TNode* expected = expected_draw(tree, c.min_freq, u, nodes, weights);
            // Seeded again so that the draw sees the very uniform given to expected_draw.
            initialize_ran3(seed - 1000);
            TNode* drawn = tree.getRootNodeForMutation(0, c.min_freq);
            ASSERT_EQ(drawn, expected);
            ASSERT_EQ(TTree::matchingNodes.count, static_cast<int>(nodes.size()));
            for (std::size_t i = 0; i < nodes.size(); ++i) {
                EXPECT_EQ(TTree::matchingNodes.table[i], nodes[i]);
                EXPECT_NEAR(TTree::nodeWeights[i], weights[i], 1e-15);
            }
            if (c.tip_expected) {
                EXPECT_LT(drawn - tree.nodes, c.tips);
            }
            if (c.min_freq > 1.0 / c.tips) {
                EXPECT_GE(drawn - tree.nodes, c.tips) << "no tip qualifies";
            }

            root.new_Add_SNP_Mutation(0, drawn, 0, 0);
            for (int i = 0; i < 2 * c.tips - 1; ++i) {
                const TNode& node = tree.nodes[i];
                // A node whose common ancestor with the drawn node is the drawn node itself lies
                // at or below it, and so carries the derived state 1.
                const bool under = &node != &root && mrca(&node, drawn) == drawn;
                ASSERT_EQ(states_of(node)[0], under ? 1 : 0) << "node " << i;
                EXPECT_EQ(node.num_sites, 1);
            }
        }
    }
}

// A draw at another minimum frequency collects the candidates again, so that
// the fall-back draw at frequency 0 finds a branch when none qualified; so
// does a draw on another tree, and a tree that goes forgets them.
TEST(SnpPlacement, CandidatesAreCollectedAgainForAnotherMinimumOrTree) {
    TTree tree;
    kingman(tree, 4, -8);
    TNode& root = tree.nodes[6];
    root.count_desc();
    empty_candidates();
    // Only the root reaches 0.9 among 4 tips, and its weight is 0, so there is no branch to draw.
    EXPECT_EQ(tree.getRootNodeForMutation(0, 0.9), nullptr);
    EXPECT_EQ(TTree::matchingNodes.count, 1) << "the root alone, of weight 0";
    TNode* fallback = tree.getRootNodeForMutation(0, 0.0);
    ASSERT_NE(fallback, nullptr);
    EXPECT_EQ(TTree::matchingNodes.count, 7);
    EXPECT_NE(tree.getRootNodeForMutation(0, 0.0), nullptr);
    EXPECT_EQ(TTree::matchingNodes.count, 7) << "cached for the same minimum";

    // When nothing was drawn at all, every node takes the ancestral state 2.
    TNode* none = nullptr;
    root.new_Add_SNP_Mutation(0, none, 2, 2);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(states_of(tree.nodes[i]), std::vector<int>{2}) << "node " << i;

    {
        // The inner scope makes this tree end before the last two checks. Its nodes go with it, so
        // pointers left in the static list would dangle.
        TTree other;
        other.allocate_tree(3);
        ASSERT_EQ(other.build_tree(), 1);
        other.nodes[4].count_desc();
        TNode* drawn = other.getRootNodeForMutation(0, 0.0);
        // The result must point into the new tree's 5 nodes; candidates kept from the first tree
        // would give a pointer outside them.
        EXPECT_TRUE(drawn >= other.nodes && drawn < other.nodes + 5);
        EXPECT_EQ(TTree::matchingNodes.count, 5);
    }
    EXPECT_EQ(TTree::matchingNodes.count, 0);
    EXPECT_EQ(TTree::nodeWeights.count, 0);
}
