// Reading 10,000 distinct DNA sequences of 1,000 bp: one sample's data block
// as the project reader hands it to the sample, and a whole project of 20
// samples cleaned into its working copy and read. Reading must stay linear in
// the size of the data.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "datamodel/hapldb.h"
#include "datamodel/popbase.h"
#include "foundation/public.h"
#include "project/proj_prep.h"
#include "project/project.h"
#include "settings/settings.h"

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
        for (int j = 0; j < length; ++j)
            block += bases[static_cast<int>(4 * ran3(&one))];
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
        line_counter line = 0;
        my_string buffer;
        if (!sample.New_read_gametic_data(in, list, 0, line, buffer))
            state.SkipWithError("the block was refused");
        benchmark::DoNotOptimize(sample.haplotypes.count);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(block.size()));
}
BENCHMARK(BM_ReadDnaSample)->Unit(benchmark::kMillisecond);

// A whole project of the same sequences in 20 samples of 500, written to a
// file, cleaned into its working copy and read, as a run does.
void BM_CleanAndReadProject(benchmark::State& state) {
    const std::string block = generated_block();
    std::string project = "[Profile]\nTitle=\"generated\"\nNbSamples=20\nDataType=DNA\nGenotypicData=0\n"
                          "LocusSeparator=NONE\nMissingData='?'\n[Data]\n[[Samples]]\n";
    std::size_t at = 0;
    for (int s = 0; s < 20; ++s) {
        project += "SampleName=\"s" + std::to_string(s) + "\"\nSampleSize=500\nSampleData={\n";
        for (int i = 0; i < sequences / 20; ++i) {
            const std::size_t end = block.find('\n', at) + 1;
            project.append(block, at, end - at);
            at = end;
        }
        project += "}\n";
    }
    const std::string dir = std::filesystem::temp_directory_path() / "qel_bench_project";
    std::filesystem::create_directories(dir);
    const std::string path = dir + "/generated.qep";
    std::ofstream(path) << project;
    for (auto _ : state) {
        Project p;
        cleaner prep;
        settings::input_file = path.c_str();
        p.Settings.ProjectDirectory = (dir + "/").c_str();
        p.profile.RunSettings = &p.Settings;
        prep.execute('\0', settings::input_file);
        settings::input_file = prep.get_clean_proj();
        if (p.newOpen() != 1) state.SkipWithError("the project was refused");
        prep.rm_clean_files();
        benchmark::DoNotOptimize(p.samples);
    }
    std::filesystem::remove_all(dir);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(project.size()));
}
BENCHMARK(BM_CleanAndReadProject)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
