// The inner steps of the infinite-allele neutrality tests, as a sample runs
// them thousands of times: one random sample of Ewens' distribution given n
// gene copies and k alleles (the Ewens-Watterson and Slatkin tests), and one
// Fu's Fs of a simulated replicate, whose P(K < k) sums k terms.
#include <benchmark/benchmark.h>

#include "foundation/public.h"
#include "popgen/popgen.h"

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
    for (auto _ : state)
        benchmark::DoNotOptimize(p.Fu_Fs(5.0, k, Fs, false));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FuFs)->Args({100, 20})->Args({1000, 100})->Args({4000, 900});
} // namespace

BENCHMARK_MAIN();
