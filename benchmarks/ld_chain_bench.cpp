// The Markov chains of the exact test of linkage disequilibrium on a
// two-locus table of 10 x 10 alleles drawn from 200 haplotypes: 10^7 steps
// of the short chain (contiguous batches of one chain) and of the long one
// (batches of 20,000 steps from the observed table); and 10^6 steps of the
// short chain with one haplotype counted 10^8 times (the cost of a chain
// then stays that of its steps). Items are chain steps.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "datamodel/hapdef.h"
#include "foundation/public.h"
#include "popgen/popgen.h"
#include "run/qelestart.h"
#include "settings/settings.h"

namespace {
// Haplotypes of alleles a0..a9 and b0..b9, the second locus loosely tied
// to the first, each haplotype one gene copy but the first, `first_count`.
struct TwoLocusSample {
    explicit TwoLocusSample(int first_count = 1) {
        silentQelevand = true;
        s.MarkovChainDememorisationStepsLD = 1000;
        s.PrecisionOnPValueLD = 0.0;
        for (int h = 0; h < 200; ++h) {
            const int a = (h * 7) % 10, b = (a + h / 40) % 10;
            definitions.push_back(std::make_unique<HaploDef>());
            HaploDef& d = *definitions.back();
            d.content = ("a" + std::to_string(a) + " b" + std::to_string(b)).c_str();
            d.build_haplovect(&alleles, ' ', 0, 1.0);
            sample.haplotypes.Add(new PHaploDef{&d, h == 0 ? first_count : 1});
        }
        sample.profile.MissingData = '?';
    }
    TAlleleDB alleles;
    std::vector<std::unique_ptr<HaploDef>> definitions;
    PopGenetics sample;
    settings s;
};

template <bool long_chain> void BM_LinkageChain(benchmark::State& state) {
    initialize_ran3(-1);
    TwoLocusSample t;
    long steps = 0;
    for (auto _ : state) {
        int pair[3] = {2, 0, 1};
        long L = 10000000;
        benchmark::DoNotOptimize(long_chain ? t.sample.calc_gam_des_prob3(pair, L, t.s, steps)
                                            : t.sample.calc_gam_des_prob2(pair, L, t.s, steps));
        t.s.PrecisionOnPValueLD = 0.0;
        state.SetItemsProcessed(state.items_processed() + steps);
    }
}
BENCHMARK_TEMPLATE(BM_LinkageChain, false)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_LinkageChain, true)->Unit(benchmark::kMillisecond);

void BM_LinkageChainOfManyCopies(benchmark::State& state) {
    initialize_ran3(-1);
    TwoLocusSample t(static_cast<int>(state.range(0)));
    long steps = 0;
    for (auto _ : state) {
        int pair[3] = {2, 0, 1};
        long L = 1000000;
        benchmark::DoNotOptimize(t.sample.calc_gam_des_prob2(pair, L, t.s, steps));
        t.s.PrecisionOnPValueLD = 0.0;
        state.SetItemsProcessed(state.items_processed() + steps);
    }
}
BENCHMARK(BM_LinkageChainOfManyCopies)->Arg(1)->Arg(100000000)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
