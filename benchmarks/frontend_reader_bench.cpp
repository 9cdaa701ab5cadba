// The front end's scan of a project file: it must read a 10 MB project of
// 20 samples of 500 DNA sequences of 1,000 bp, in two groups, in well under
// 150 ms, since every open reads the project twice.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>

#include "frontend_big_project.h"
#include "project_reader.h"

namespace {

void ReadProjectFile(benchmark::State& state) {
    const char* path = write_big_project();
    ProjectSummary summary;
    int phase = 0;
    for (auto _ : state) {
        bool ok = scan_project_file(my_string(path), summary, phase);
        benchmark::DoNotOptimize(ok);
        if (!ok || summary.sample_names.count != 20 || summary.groups.count != 2) state.SkipWithError("bad scan");
    }
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.tellg()));
    std::remove(path);
}
BENCHMARK(ReadProjectFile)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
