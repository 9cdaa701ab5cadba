// The Markov chain of the Hardy-Weinberg exact test at one locus of 500
// individuals, with two and with ten alleles: 10^7 steps of the one chain,
// counted into contiguous batches. Items are chain steps.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "datamodel/popbase.h"
#include "foundation/public.h"
#include "run/qelestart.h"
#include "settings/settings.h"

namespace {
// Individuals of alleles drawn from unequal frequencies (allele j about
// twice as frequent as allele j + 1), one phenotype each.
struct OneLocusSample {
    explicit OneLocusSample(int k) {
        silentQelevand = true;
        s.MarkovChainDememorisationStepsHW = 1000;
        s.PrecisionOnPValueHW = 0.0;
        sample.profile.MissingData = '?';
        for (int j = 0; j < k; ++j) {
            alleles.push_back(std::make_unique<TAllele>());
            alleles.back()->name = ("a" + std::to_string(j)).c_str();
        }
        initialize_ran3(-7);
        int32_t seed = 1;
        auto draw = [&] {
            int j = 0;
            while (j + 1 < k && ran3(&seed) < 0.5)
                ++j;
            return alleles[j].get();
        };
        for (int i = 0; i < 500; ++i) {
            TPopHaplotype h1, h2;
            h1.alleles.Add(draw());
            h2.alleles.Add(draw());
            sample.phenotypes.Add(new TPhenotype(&h1, &h2, i));
        }
    }
    std::vector<std::unique_ptr<TAllele>> alleles;
    Population sample;
    settings s;
};

void BM_HardyWeinbergChain(benchmark::State& state) {
    initialize_ran3(-1);
    OneLocusSample t(static_cast<int>(state.range(0)));
    int64_t steps = 0;
    for (auto _ : state) {
        int index[2] = {1, 0};
        benchmark::DoNotOptimize(t.sample.make_hw_test2(10000000, t.s, steps, index));
        state.SetItemsProcessed(state.items_processed() + steps);
    }
}
BENCHMARK(BM_HardyWeinbergChain)->Arg(2)->Arg(10)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
