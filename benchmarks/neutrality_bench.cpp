// The inner steps of the infinite-allele neutrality tests, as a sample runs
// them thousands of times: one random sample of Ewens' distribution given n
// gene copies and k alleles (the Ewens-Watterson and Slatkin tests), and one
// Fu's Fs of a simulated replicate, whose two tails of Ewens' distribution
// are summed over the row of Stirling numbers kept for its n (built once, by
// a call before the timing). Then the two simulation loops of a DNA sample of
// 100 gene copies and 1,000 sites drawn with theta 10: Tajima's section with
// 1,000 coalescent replicates (target: 2,000 replicates a second) and the
// sudden-expansion fit with its parametric bootstrap of 100 replicates
// (target: 100 replicates a second). Last, the mismatch distribution of that
// sample with a transition weighing 1, 100 or 10,000 differences: its classes
// run up to twice the largest weighted distance, and each expected count is
// a sum over the classes below it.
#include <benchmark/benchmark.h>

#include <sstream>

#include "datamodel/hapldb.h"
#include "datatypes/popdna.h"
#include "demography/mismatch_fit_calls.h"
#include "foundation/public.h"
#include "popgen/popgen.h"
#include "run/qelestart.h"
#include "settings/settings.h"

namespace {
void BM_EwensRandomSample(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const int k = static_cast<int>(state.range(1));
    initialize_ran3(-1);
    PopGenetics p;
    p.sample_size = n;
    PopGenetics::BMat.re_allocate_matrix(n + 10, k + 10);
    AlleleClasses expected(k, 10);
    for (int r = 0; r < k; ++r)
        expected.Add(new AHaplFreq);
    MY_TArrayAsVector<int> work(n + 1, 0);
    double countF = 0, countS = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(p.compute_rand_frequencies_and_F(expected, 0.1, countF, work.block, countS));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EwensRandomSample)->Args({100, 10})->Args({1000, 50})->Args({4000, 500});

void BM_FuFs(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const int k = static_cast<int>(state.range(1));
    PopGenetics p;
    p.sample_size = n;
    double Fs = 0;
    p.Fu_Fs(5.0, k, Fs, false);
    for (auto _ : state)
        benchmark::DoNotOptimize(p.Fu_Fs(5.0, k, Fs, false));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FuFs)->Args({100, 20})->Args({1000, 100})->Args({4000, 900});

// A DNA sample of 100 gene copies and 1,000 sites from one coalescent
// replicate with theta 10, its settings and a result document in memory.
struct SimulatedDnaSample {
    SimulatedDnaSample() {
        silentQelevand = true;
        ProfileSettings::DataType = DNA;
        ProfileSettings::LocusSeparator = 0;
        initialize_ran3(-1414);
        PopulDNA source;
        source.sample_size = 100;
        source.tree.allocate_tree(100);
        source.simulate_sample(5.0, 1000, FOUR_STATE, 0.0, 1.0, 1.0, 0.33);
        sample.read_simulated_sample(source.tree, list, FOUR_STATE);
        TNode::hits.count = 0;
        sample.name = "bench";
        s.ResultFile = &document;
        s.TransitionWeight = s.TranversionWeight = s.DeletionWeight = 1.0;
        s.AllowedLevelOfMissingData = 0.05;
        sample.evaluate_polymorphism(s);
    }
    Haplo_DB list;
    PopulDNA sample;
    settings s;
    std::stringstream document;
};

void BM_TajimaSimulations(benchmark::State& state) {
    SimulatedDnaSample d;
    d.s.TaskNumber = TASK_TAJIMA;
    d.s.NumSimulFuTest = 1000;
    for (auto _ : state) {
        d.document.str("");
        d.sample.test_methods(d.s);
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_TajimaSimulations)->Unit(benchmark::kMillisecond);

void BM_SuddenExpansionBootstrap(benchmark::State& state) {
    SimulatedDnaSample d;
    d.s.NumBootExpDem = 100;
    d.sample.distance_method = 0;
    d.sample.compute_distance_matrix(nullptr, &d.s, 1);
    std::ostream no_listing(nullptr);
    d.sample.compute_mm_distr(no_listing, d.s);
    for (auto _ : state) {
        d.document.str("");
        fit_sudden_expansion(d.sample, d.s, d.document);
    }
    state.SetItemsProcessed(state.iterations() * 100);
}
BENCHMARK(BM_SuddenExpansionBootstrap)->Unit(benchmark::kMillisecond);

// The haplotype counts of one replicate of the neutrality tests' null
// distributions: a DNA sample of 300 gene copies and 1,700 sites (the length
// of an influenza segment) simulated as Tajima's and Fu's tests simulate it,
// theta 20, then its identical sequences merged, alone in the timed loop.
// Run it under callgrind for a count of instructions that the machine's load
// does not move.
void BM_HaplotypeCountsOfSimulatedDna(benchmark::State& state) {
    constexpr int copies = 300, sites = 1700;
    initialize_ran3(-1414);
    PopGenetics sample;
    sample.sample_size = copies;
    sample.tree.allocate_tree(copies);
    TNode::hits.count = 0;
    sample.simulate_sample(20.0, sites, FOUR_STATE, 0.0, 1.0, 1.0, 0.33);
    int distinct = 0;
    for (auto _ : state) {
        sample.tree.compute_hapl_freq();
        distinct = 0;
        for (int i = 0; i < copies; ++i)
            distinct += sample.tree.nodes[i].is_distinct;
        benchmark::DoNotOptimize(distinct);
    }
    TNode::hits.count = 0;
    state.SetItemsProcessed(state.iterations() * copies);
    state.counters["haplotypes"] = distinct;
}
BENCHMARK(BM_HaplotypeCountsOfSimulatedDna);

void BM_MismatchOfWeightedDistances(benchmark::State& state) {
    SimulatedDnaSample d;
    d.s.TransitionWeight = static_cast<double>(state.range(0));
    d.sample.transition_weight = d.s.TransitionWeight;
    d.sample.distance_method = 0;
    d.sample.compute_distance_matrix(nullptr, &d.s, 1);
    std::ostream no_listing(nullptr);
    for (auto _ : state)
        d.sample.compute_mm_distr(no_listing, d.s);
    state.counters["classes"] = 2.0 * d.sample.largest_distance + 1.0;
}
BENCHMARK(BM_MismatchOfWeightedDistances)->Arg(1)->Arg(100)->Arg(10000)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
