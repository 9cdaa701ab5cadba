// Pairwise comparisons of the AMOVA benchmark's 20 samples of 100 gene
// copies (2,000 distinct haplotypes): the 190 pairs, each tested with
// NumPermutationsFST 1,000 (1,023 permutations), and their mean pairwise
// differences. The target is under 2 s for the 190 pairs on one core.
#include <benchmark/benchmark.h>

#include "amova_data.h"

namespace {
using amova_data::Structured;

void BM_PairwiseFst(benchmark::State& state) {
    Structured data(1);
    settings& s = data.s;
    s.TaskNumber = TASK_PAIRWISE_FST;
    s.HaplAMOVA = 0;
    s.ComputePairwiseFST = 1;
    s.PrintMissIntermatchs = 1;
    s.NumPermutationsFST = 1000;
    for (auto _ : state) {
        Amova run(s, &data.structure, &data.samples, &data.distances, &data.list, nullptr, nullptr, 0, 0,
                  &data.record);
        benchmark::DoNotOptimize(run.nCoef1);
    }
    state.counters["pairs"] = 190;
}
BENCHMARK(BM_PairwiseFst)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
