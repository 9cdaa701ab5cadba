// The Markov chain of the exact test of differentiation: 1,000 gene copies
// of 50 haplotypes of unequal frequencies spread over 2 samples (the pair
// test's two-row table) and over 20 samples (the global test's table of one
// row per sample). Items are chain steps, dememorisation included.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "comparisons/diffpop.h"
#include "datamodel/hapdef.h"
#include "datamodel/hapldb.h"
#include "foundation/public.h"
#include "project/sample.h"
#include "run/qelestart.h"
#include "settings/settings.h"

namespace {
constexpr int classes = 50;
constexpr int copies = 1000;

struct SampleSet {
    Haplo_DB list;
    Samples samples;
    settings s;

    explicit SampleSet(int rows) {
        silentQelevand = true;
        initialize_ran3(-2718);
        int32_t one = 1;
        for (int h = 0; h < classes; ++h) {
            auto* def = new HaploDef;
            def->id = ("h" + std::to_string(h)).c_str();
            list.definitions.Add(def);
        }
        std::vector<std::vector<int>> counts(rows, std::vector<int>(classes, 0));
        for (int c = 0; c < copies; ++c) {
            // Haplotype h about 1.1 times as frequent as h + 1.
            int h = 0;
            while (h + 1 < classes && ran3(&one) < 0.9)
                ++h;
            ++counts[c % rows][h];
        }
        samples.profile.GenotypicData = 0;
        samples.profile.GameticPhase = 1;
        for (int p = 0; p < rows; ++p) {
            auto* sample = new Population;
            sample->name = ("sample " + std::to_string(p)).c_str();
            sample->sample_index = p;
            for (int h = 0; h < classes; ++h)
                if (counts[p][h] > 0) {
                    sample->haplotypes.Add(new PHaploDef{list.definitions.table[h], counts[p][h]});
                    sample->sample_size += counts[p][h];
                }
            samples.samples.Add(sample);
        }
        // 100 batches of 10000 counted steps, each after 10000 dememorisation
        // steps; no early end.
        s.NumPermutPopDiff = 1000000;
        s.NumDememoPopDiff = 10000;
        s.PrecProbPopDiff = 0.0;
    }
};

void BM_ExactTestChain(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    SampleSet data(rows);
    int64_t steps = 0;
    for (auto _ : state) {
        DiffInterPop test(&data.s, &data.samples);
        if (rows == 2) {
            test.pop_i = 0;
            test.pop_j = 1;
            test.make_diff_test();
        } else {
            test.make_sample_test();
        }
        benchmark::DoNotOptimize(test.p_value);
        steps += 100 * (10000 + 10000);
    }
    state.SetItemsProcessed(steps);
}
BENCHMARK(BM_ExactTestChain)->Arg(2)->Arg(20)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
