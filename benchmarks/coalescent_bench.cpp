// One replicate of a sample simulation, as the null distributions of the
// neutrality tests run it thousands of times a sample: the counters reset, a
// Kingman genealogy of n tips, the hit counters zeroed, mutations dropped from
// the root (mu = 5 per unit of branch length, theta = 10, 1,000 sites of equal
// rate), then the number of segregating sites counted from the tips' states
// at the sites that were hit. The target is 100,000 replicates a second for
// n = 100 with two states.
//
// BM_StructuredGenealogy: one genealogy of the scan for loci under
// selection, four samples of 20 gene copies in demes of the island model or
// of the two-level model (FST 0.1, FCT 0.05), with or without the stop look
// that the scan's threads give their trees (a relaxed atomic load every
// 4,096 events): the look must cost nothing measurable.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

#include "demography/genealgy.h"
#include "foundation/public.h"
#include "project/sample.h"
#include "project/struct.h"

namespace {
constexpr int sites = 1000;
constexpr double mu = 5.0;

// Four states compared at once (the compiler's vector extension).
typedef int Four __attribute__((vector_size(16)));

// Sites whose state differs between the tips. With equal rates the
// mutations fill the sites in order, so only the first min(mutations, sites)
// sites can have been hit; they are compared eight at a time.
int segregating_sites(const TTree& tree, std::vector<const int*>& tips) {
    const int hit = std::min(TNode::_tot_mut, sites);
    tips.clear();
    for (int i = 0; i < tree.num_tips; ++i)
        tips.push_back(tree.nodes[i].sequence->data);
    int count = 0;
    for (int block = 0; block < hit; block += 8) {
        Four first_low, first_high, low = {}, high = {};
        std::memcpy(&first_low, tips[0] + block, sizeof(Four));
        std::memcpy(&first_high, tips[0] + block + 4, sizeof(Four));
        for (std::size_t i = 1; i < tips.size(); ++i) {
            Four tip_low, tip_high;
            std::memcpy(&tip_low, tips[i] + block, sizeof(Four));
            std::memcpy(&tip_high, tips[i] + block + 4, sizeof(Four));
            low |= tip_low ^ first_low;
            high |= tip_high ^ first_high;
        }
        for (int k = 0; k < 8 && block + k < hit; ++k)
            count += (k < 4 ? low[k] : high[k - 4]) != 0;
    }
    return count;
}

void BM_SimulatedSample(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const Mut_Type type = static_cast<Mut_Type>(state.range(1));
    const bool count_haplotypes = state.range(2) != 0;
    initialize_ran3(-1);
    TTree tree;
    tree.allocate_tree(n);
    TNode::hits.count = 0;
    for (int s = 0; s < sites; ++s)
        TNode::hits.Add(0);
    std::vector<const int*> tips;
    double total_s = 0;
    for (auto _ : state) {
        TNode::node_count = 0;
        TNode::_tot_mut = 0;
        tree.num_tips = n;
        tree.build_tree();
        TNode::_tot_mut = 0;
        TNode::node_count = 0;
        std::fill_n(TNode::hits.block, sites, 0);
        int32_t one = 1;
        tree.nodes[2 * n - 2].add_mutations(mu, &one, 0, sites, type, 0.0, 0.5);
        const int s = segregating_sites(tree, tips);
        if (count_haplotypes) tree.compute_hapl_freq();
        benchmark::DoNotOptimize(s);
        total_s += s;
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["mean_S"] = total_s / static_cast<double>(state.iterations());
}

void BM_StructuredGenealogy(benchmark::State& state) {
    const bool two_levels = state.range(0) != 0;
    const int demes = static_cast<int>(state.range(1));
    const int groups = static_cast<int>(state.range(2));
    const bool look = state.range(3) != 0;
    initialize_ran3(-2024);
    Samples set;
    for (int p = 0; p < 4; ++p) {
        auto* sample = new Population;
        sample->name = ("s" + std::to_string(p)).c_str();
        sample->sample_size = 20;
        set.samples.Add(sample);
    }
    Structure structure;
    structure.NbGroups = 2;
    structure.make_group_tables();
    structure.total_members = 4;
    for (int g = 0; g < 2; ++g) {
        structure.groups[g] = Structure::new_group_array();
        structure.groups[g]->Add(set.samples.table[2 * g]);
        structure.groups[g]->Add(set.samples.table[2 * g + 1]);
        structure.member_counts[g] = 2;
    }
    std::atomic<bool> given_up{false};
    if (look) set.tree.stop_look = [&given_up] { return given_up.load(std::memory_order_relaxed); };
    for (auto _ : state) {
        const int built = two_levels ? set.tree.build_tree_struct_pop(set, structure, 1.0, 0.1, 0.05, demes, groups)
                                     : set.tree.build_tree_struct_pop(set, 1.0, 0.1, demes);
        benchmark::DoNotOptimize(built);
        set.tree.cleanDemes();
    }
    state.SetItemsProcessed(state.iterations());
}
} // namespace

// Arguments: two-level model, demes (per group), groups, stop look.
BENCHMARK(BM_StructuredGenealogy)
    ->ArgNames({"two_levels", "demes", "groups", "look"})
    ->Args({0, 100, 0, 0})
    ->Args({0, 100, 0, 1})
    ->Args({0, 4000, 0, 0})
    ->Args({0, 4000, 0, 1})
    ->Args({1, 100, 10, 0})
    ->Args({1, 100, 10, 1})
    ->Args({1, 20, 2000, 0})
    ->Args({1, 20, 2000, 1})
    ->Unit(benchmark::kMicrosecond);

// Arguments: tips, mutation model (1 two states, 2 four states), haplotypes counted.
BENCHMARK(BM_SimulatedSample)
    ->ArgNames({"n", "model", "hapl"})
    ->Args({100, TWO_STATE, 0})
    ->Args({100, FOUR_STATE, 0})
    ->Args({1000, TWO_STATE, 0})
    ->Args({100, TWO_STATE, 1})
    ->Args({100, FOUR_STATE, 1});

BENCHMARK_MAIN();
