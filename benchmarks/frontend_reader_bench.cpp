// The front end's scan of a project file: it must read a 10 MB project of
// 20 samples of 500 DNA sequences of 1,000 bp, in two groups, in well under
// 150 ms, since every open reads the project twice.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "project_reader.h"

namespace {

const char* write_big_project() {
    static const char* const path = "frontend_reader_bench.qep";
    std::ofstream out(path, std::ios::binary);
    out << "[Profile]\n  Title=\"twenty samples of long sequences\"\n  NbSamples=20\n  DataType=DNA\n"
           "  GenotypicData=0\n  LocusSeparator=NONE\n  MissingData='?'\n[Data]\n  [[Samples]]\n";
    const char bases[] = "ACGT";
    unsigned state = 12345;
    std::string sequence(1000, 'A');
    for (int s = 0; s < 20; ++s) {
        out << "    SampleName=\"sample " << s + 1 << "\"\n    SampleSize=500\n    SampleData={\n";
        for (int i = 0; i < 500; ++i) {
            for (char& c : sequence) {
                state = state * 1103515245u + 12345u;
                c = bases[(state >> 16) & 3];
            }
            out << "      h" << s << "_" << i << " 1 " << sequence << "\n";
        }
        out << "    }\n";
    }
    out << "  [[Structure]]\n    StructureName=\"two groups\"\n    NbGroups=2\n";
    for (int g = 0; g < 2; ++g) {
        out << "    Group={\n";
        for (int s = g * 10; s < g * 10 + 10; ++s)
            out << "      \"sample " << s + 1 << "\"\n";
        out << "    }\n";
    }
    return path;
}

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
