// Pairwise comparisons of the AMOVA benchmark's 20 samples of 100 gene
// copies (2,000 distinct haplotypes): the 190 pairs, each tested with
// NumPermutationsFST 1,000 (1,023 permutations), and their mean pairwise
// differences. The targets are under 2 s for the 190 pairs on one core and
// under 0.5 s on eight; the argument is the number of threads.
#include <benchmark/benchmark.h>

#include "foundation/parallel.h"
#include "amova_data.h"

namespace {
using amova_data::Structured;

void BM_PairwiseFst(benchmark::State& state) {
    parallel::set_thread_count(static_cast<int>(state.range(0)));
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
    parallel::set_thread_count(0);
}
BENCHMARK(BM_PairwiseFst)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace

BENCHMARK_MAIN();
