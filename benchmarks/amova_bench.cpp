// AMOVA of 20 samples of 100 gene copies in 4 groups of 5, the 2,000 copies
// carrying 2,000 distinct haplotypes (random sequences of 300 sites, distance
// the number of differences), with 10,000 permutations requested: each test
// runs 10,100 permutations. The three-level design runs three tests (gene
// copies among all samples, among the samples of each group, whole samples
// among groups); the one-group design over the same 20 samples runs one test
// of gene copies. The target is under a second per test of 10,100
// permutations on one core. The same copies as the genotypes of 50
// individuals per sample (phase known, the individual level included) run
// the designs with individuals: four tests in groups, three in one group.
#include <benchmark/benchmark.h>

#include "amova_data.h"

namespace {
using amova_data::Structured;

// Argument: the number of groups (4: three tests; 1: one).
void BM_Amova(benchmark::State& state) {
    Structured data(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        Amova run(data.s, &data.structure, &data.samples, &data.distances, &data.list, nullptr, nullptr, 0, 0,
                  &data.record);
        benchmark::DoNotOptimize(data.record.pFST);
    }
    state.counters["tests"] = state.range(0) > 1 ? 3 : 1;
}
BENCHMARK(BM_Amova)->Arg(4)->Arg(1)->Unit(benchmark::kMillisecond);

// Argument: the number of groups (4: four tests; 1: three).
void BM_AmovaIndividuals(benchmark::State& state) {
    Structured data(static_cast<int>(state.range(0)), true);
    for (auto _ : state) {
        Amova run(data.s, &data.structure, &data.samples, &data.distances, &data.list, nullptr, nullptr, 0, 0,
                  &data.record);
        benchmark::DoNotOptimize(data.record.pFIS);
    }
    state.counters["tests"] = state.range(0) > 1 ? 4 : 3;
    state.counters["results_type"] = data.record.resultsType;
}
BENCHMARK(BM_AmovaIndividuals)->Arg(4)->Arg(1)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
