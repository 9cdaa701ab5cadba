// Reading a sample's data block: 10,000 distinct DNA sequences of 1,000 bp,
// one line each, as the project reader hands them to the sample. Reading must
// stay linear in the size of the data.
#include <benchmark/benchmark.h>

#include <sstream>
#include <string>

#include "datamodel/hapldb.h"
#include "datamodel/popbase.h"
#include "foundation/public.h"

namespace {
constexpr int sequences = 10000;
constexpr int length = 1000;

std::string generated_block() {
    initialize_ran3(-424242);
    int32_t one = 1;
    const char bases[] = "ACGT";
    std::string block;
    block.reserve(static_cast<std::size_t>(sequences) * (length + 16));
    for (int i = 0; i < sequences; ++i) {
        block += "hap" + std::to_string(i) + " 1 ";
        for (int j = 0; j < length; ++j) block += bases[static_cast<int>(4 * ran3(&one))];
        block += '\n';
    }
    block += "}\n";
    return block;
}

void BM_ReadDnaSample(benchmark::State& state) {
    const std::string block = generated_block();
    ProfileSettings::DataType = DNA;
    ProfileSettings::LocusSeparator = 0;
    for (auto _ : state) {
        Haplo_DB list;
        Population sample;
        sample.sample_size = sequences;
        std::istringstream in(block);
        int line = 0;
        my_string buffer;
        if (!sample.New_read_gametic_data(in, list, 0, line, buffer)) state.SkipWithError("the block was refused");
        benchmark::DoNotOptimize(sample.haplotypes.count);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(block.size()));
}
BENCHMARK(BM_ReadDnaSample)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
