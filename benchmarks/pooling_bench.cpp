// Pooling the samples of a group, as the group-level pass does: 20 samples of
// 500 DNA haplotypes of 1,000 sites with their allele vectors built, pooled
// one after the other into one sample. One haplotype in ten repeats a
// sequence of the sample before under a definition of its own, so that
// entries merge as well as append. Pooling one sample into another must take
// time linear in the sizes of the two lists, not in their product.
#include <benchmark/benchmark.h>

#include <string>

#include "datamodel/alldb.h"
#include "datamodel/hapdef.h"
#include "datamodel/popbase.h"
#include "foundation/public.h"

namespace {
constexpr int samples = 20;
constexpr int per_sample = 500;
constexpr int sites = 1000;

struct Group {
    TAlleleDB alleles;
    MY_TIArrayAsVector<HaploDef> definitions{samples * per_sample, 100};
    Population members[samples];

    Group() {
        ProfileSettings::DataType = DNA;
        ProfileSettings::LocusSeparator = 0;
        initialize_ran3(-31415);
        int32_t one = 1;
        const char bases[] = "ACGT";
        // Closely related sequences: a common reference in which haplotype k
        // carries its number in base 4 at seven sites spread along it.
        std::string reference(sites, 'A');
        for (char& c : reference)
            c = bases[static_cast<int>(4 * ran3(&one))];
        for (int s = 0; s < samples; ++s) {
            for (int i = 0; i < per_sample; ++i) {
                const int k = s * per_sample + i;
                auto* def = new HaploDef;
                def->id = ("h" + std::to_string(k)).c_str();
                if (s > 0 && i % 10 == 0) {
                    def->content = definitions.table[k - per_sample]->content;
                } else {
                    std::string sequence = reference;
                    for (int j = 0; j < 7; ++j)
                        sequence[140 * j + 50] = bases[(k >> (2 * j)) & 3];
                    def->content = sequence.c_str();
                }
                def->build_haplovect(&alleles, 0, 0, 1.0);
                definitions.Add(def);
                members[s].haplotypes.Add(new PHaploDef{def, 1});
                members[s].sample_size += 1;
            }
        }
    }
};

void BM_PoolGroup(benchmark::State& state) {
    Group group;
    for (auto _ : state) {
        Population pooled;
        for (const Population& member : group.members)
            pooled += member;
        if (pooled.haplotypes.count != samples * per_sample - (samples - 1) * per_sample / 10)
            state.SkipWithError("unexpected number of pooled entries");
        benchmark::DoNotOptimize(pooled.haplotypes.count);
    }
    state.counters["haplotypes"] = samples * per_sample;
}
BENCHMARK(BM_PoolGroup)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
