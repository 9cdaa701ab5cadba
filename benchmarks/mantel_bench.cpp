// Permutations of the Mantel test and of the partial Mantel test: 100,000
// permutations of a matrix of 5 samples (ten cells, where the loop's own
// costs show most) and of 60 samples (1,770 cells, shared between threads
// when there are several). The arguments are the samples, the matrices of
// the section (2 for the Mantel test, 3 for the partial one) and the threads.
#include <benchmark/benchmark.h>

#include <string>

#include "bench_project.h"
#include "comparisons/mantel_call.h"
#include "foundation/parallel.h"
#include "foundation/trimat.h"
#include "project/sample.h"

namespace {

std::string triangle(int n, int seed) {
    std::string text = "DistMatMantel={\n";
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < i; ++j)
            text += std::to_string((i * i * seed + j * 13 + 7 * seed) % 97 + 1) + " ";
        text += "0\n";
    }
    return text + "}\n";
}

std::string mantel_project(int n, int matrices) {
    std::string text = "[Profile]\nTitle=\"Mantel benchmark\"\nNbSamples=" + std::to_string(n) +
                       "\nDataType=DNA\nGenotypicData=0\nLocusSeparator=NONE\nMissingData='?'\n[Data]\n"
                       "[[Samples]]\n";
    std::string labels;
    for (int p = 0; p < n; ++p) {
        std::string sequence;
        for (int b = 0; b < 8; ++b)
            sequence += "ACGT"[(p >> (2 * (b % 4))) & 3];
        text += "SampleName=\"s" + std::to_string(p) + "\"\nSampleSize=1\nSampleData={\nh" +
                std::to_string(p) + " 1 " + sequence + "\n}\n";
        labels += " \"s" + std::to_string(p) + "\"";
    }
    text += "[[Mantel]]\nMatrixSize=" + std::to_string(n) + "\nMatrixNumber=" + std::to_string(matrices) +
            "\nYMatrix=\"fst\"\nYMatrixLabels={" + labels + "}\n" + triangle(n, 1);
    if (matrices == 3) text += triangle(n, 5);
    return text + "UsedYMatrixLabels={" + labels + "}\n";
}

void BM_MantelPermutations(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    parallel::set_thread_count(static_cast<int>(state.range(2)));
    BenchProject b("qel_mantel_bench");
    if (!b.open("mantel.qep", mantel_project(n, static_cast<int>(state.range(1))))) {
        state.SkipWithError("the project was not read");
        return;
    }
    TriMat fst(n);
    for (int i = 1; i < n; ++i)
        for (int j = 0; j < i; ++j)
            fst(i, j) = ((i * 11 + j * 3) % 17) / 20.0;
    for (auto _ : state) {
        b.document.str("");
        run_mantel_test(b.project.mantel, fst, b.project.samples->samples.table, n, &b.document, 100000);
    }
    state.counters["permutations"] = 100000;
    parallel::set_thread_count(0);
}
BENCHMARK(BM_MantelPermutations)
    ->ArgsProduct({{5, 60}, {2, 3}, {1, 4}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

BENCHMARK_MAIN();
