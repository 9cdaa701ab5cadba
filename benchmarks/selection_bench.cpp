// The simulations of the scan for loci under selection, and the reading of
// a file of simulated loci in their place.
//
// BM_SelectionScanSimulations: 20 samples of 50 haploid gene copies in one group, a finite island model of
// 100 demes, one microsatellite locus simulated by the structured coalescent and measured by the project's
// AMOVA per simulated locus. Target: 20,000 simulated loci (the default number of the scan) in under 60 s on
// one core, that is under 3 ms per locus.
//
// Each iteration runs the whole scan on the observed 12 loci with a fixed
// number of simulations; the rate of simulated loci per second includes the
// scan's observed measurement and its tables, shared by all simulations.
//
// The second argument sets the pairwise keys of the project (ComputeDeltaMuSqr,
// ComputePairwiseFST, KeepNullDistrib): the scan measures its simulated loci
// by their FST alone whatever they say, so both rates should match.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <numeric>
#include <sstream>
#include <string>

#include <sys/resource.h>

#include "bench_project.h"
#include "comparisons/simulated_pairs.h"
#include "foundation/parallel.h"
#include "foundation/public.h"
#include "project/project.h"
#include "run/qelestart.h"
#include "settings/settings.h"

namespace {
constexpr int samples_count = 20;
constexpr int gene_copies = 50;
constexpr int loci = 12;

struct ScanProject : BenchProject {
    ScanProject() : BenchProject("qel_bench_selection") {
        silentQelevand = true;
        initialize_ran3(-2121);
        int32_t one = 1;
        auto size = [&] { return 100 + 2 * static_cast<int>(8 * ran3(&one)); };
        std::string text = "[Profile]\nTitle=\"scan\"\nNbSamples=" + std::to_string(samples_count) +
                           "\nDataType=MICROSAT\nGenotypicData=0\n"
                           "LocusSeparator=WHITESPACE\nMissingData='?'\n[Data]\n[[Samples]]\n";
        for (int p = 0; p < samples_count; ++p) {
            text += "SampleName=\"pop" + std::to_string(p) + "\"\nSampleSize=" + std::to_string(gene_copies) +
                    "\nSampleData={\n";
            for (int i = 0; i < gene_copies; ++i) {
                text += "p" + std::to_string(p) + "c" + std::to_string(i) + " 1";
                for (int l = 0; l < loci; ++l)
                    text += " " + std::to_string(size() + (p % 4) * 2);
                text += "\n";
            }
            text += "}\n";
        }
        text += "[[Structure]]\nStructureName=\"all\"\nNbGroups=1\nGroup={\n";
        for (int p = 0; p < samples_count; ++p)
            text += "\"pop" + std::to_string(p) + "\"\n";
        text += "}\n";
        read = open("scan.qep", text);
        settings& s = project.Settings;
        s.ResultFile = &document;
        s.ResultFileName = (dir + "/scan.res/scan.htm").c_str();
        s.AllowedLevelOfMissingData = 0.05;
        s.TaskNumber = 0;
        s.DistanceMethodAMOVA = 0;
        s.NumberOfDemesForFDist2 = 100;
        if (read) read = project.make_run_possible() != 0;
    }
};

void BM_SelectionScanSimulations(benchmark::State& state) {
    ScanProject data;
    if (!data.read) {
        state.SkipWithError("the project was refused");
        return;
    }
    const int simulations = static_cast<int>(state.range(0));
    settings& s = data.project.Settings;
    s.NumberOfSimsForFDist2 = simulations;
    const int pairwise_keys = static_cast<int>(state.range(1));
    s.ComputeDeltaMuSqr = pairwise_keys;
    s.ComputePairwiseFST = pairwise_keys;
    s.KeepNullDistrib = pairwise_keys;
    for (auto _ : state) {
        data.document.str("");
        data.project.detectSelectedLociFromFSTHetComparison(false);
    }
    if (data.document.str().find("FST null distribution quantiles") == std::string::npos)
        state.SkipWithError("the scan wrote no table");
    state.SetItemsProcessed(state.iterations() * simulations);
    state.counters["simulated loci"] = simulations;
}
BENCHMARK(BM_SelectionScanSimulations)
    ->Args({2000, 0})
    ->Args({100, 0})
    ->Args({100, 1})
    ->ArgNames({"simulations", "pairwise_keys"})
    ->Unit(benchmark::kMillisecond);
// The example of the settings guide (docs/settings.md): 20,000 simulated
// loci, 100 demes (per group) and 10 groups, on a project like the public
// data sets users bring: 10 samples of 30 diploid individuals typed at 16
// microsatellites, phase unknown, in two groups of five. Each iteration
// scans with `simulations` of the 20,000 loci, under the finite island
// model (the example as written) or the hierarchical one
// (UseHierarchicalIslandModel=1), on 1 or 8 threads; the rate of simulated
// loci per second gives the time of the whole example. The values are the
// same bytes at every thread count; only the time changes. The peak memory
// of the process is shown too: run one case alone (--benchmark_filter) to
// read the memory the threads of that case take.
struct ExampleProject : BenchProject {
    ExampleProject() : BenchProject("qel_bench_selection_example") {
        silentQelevand = true;
        initialize_ran3(-1313);
        int32_t one = 1;
        std::string text = "[Profile]\nTitle=\"example\"\nNbSamples=10\nDataType=MICROSAT\nGenotypicData=1\n"
                           "GameticPhase=0\nLocusSeparator=WHITESPACE\nMissingData='?'\n[Data]\n[[Samples]]\n";
        // Eight alleles a locus, of frequencies drawn for each group
        // (weights 1 to 4) and varied by each sample (by a factor 0.6 to
        // 1.4): an FST and an FCT of a few per cent.
        double group_weights[2][16][8];
        for (auto& group : group_weights)
            for (auto& locus : group)
                for (double& w : locus)
                    w = 1.0 + 3.0 * ran3(&one);
        for (int p = 0; p < 10; ++p) {
            double weights[16][8];
            for (int l = 0; l < 16; ++l)
                for (int a = 0; a < 8; ++a)
                    weights[l][a] = group_weights[p / 5][l][a] * (0.6 + 0.8 * ran3(&one));
            text += "SampleName=\"pop" + std::to_string(p) + "\"\nSampleSize=30\nSampleData={\n";
            for (int i = 0; i < 30; ++i)
                for (int copy = 0; copy < 2; ++copy) {
                    text += copy == 0 ? "i" + std::to_string(p) + "_" + std::to_string(i) + " 1" : "     ";
                    for (const auto& locus : weights) {
                        double u = ran3(&one) * std::accumulate(locus, locus + 8, 0.0);
                        int a = 0;
                        while (a < 7 && (u -= locus[a]) > 0.0)
                            ++a;
                        text += " " + std::to_string(100 + 2 * a);
                    }
                    text += "\n";
                }
            text += "}\n";
        }
        text += "[[Structure]]\nStructureName=\"two\"\nNbGroups=2\n";
        for (int g = 0; g < 2; ++g) {
            text += "Group={\n";
            for (int p = 5 * g; p < 5 * g + 5; ++p)
                text += "\"pop" + std::to_string(p) + "\"\n";
            text += "}\n";
        }
        read = open("example.qep", text);
        settings& s = project.Settings;
        s.ResultFile = &document;
        std::filesystem::create_directories(dir + "/example.res");
        s.ResultFileName = (dir + "/example.res/example.htm").c_str();
        s.AllowedLevelOfMissingData = 0.05;
        s.TaskNumber = 0;
        s.DistanceMethodAMOVA = 0;
        s.ProjectGenotypicData = 1;
        s.NumberOfDemesForFDist2 = 100;
        s.NumberOfGroupsForFDist2 = 10;
        s.TargetHetHighBound = 1.0;
        if (read) read = project.make_run_possible() != 0;
    }
};

void BM_ExampleScan(benchmark::State& state) {
    ExampleProject data;
    if (!data.read) {
        state.SkipWithError("the project was refused");
        return;
    }
    const bool hierarchical = state.range(0) != 0;
    const int threads = static_cast<int>(state.range(1));
    const int simulations = static_cast<int>(state.range(2));
    data.project.Settings.NumberOfSimsForFDist2 = simulations;
    parallel::set_thread_count(threads);
    for (auto _ : state) {
        data.document.str("");
        initialize_ran3(-2121);
        data.project.detectSelectedLociFromFSTHetComparison(hierarchical);
    }
    parallel::set_thread_count(0);
    if (data.document.str().find("FST null distribution quantiles") == std::string::npos)
        state.SkipWithError("the scan wrote no table");
    state.SetItemsProcessed(state.iterations() * simulations);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak MiB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
    state.counters["seconds for 20000 loci"] = benchmark::Counter(
        static_cast<double>(simulations) * state.iterations() / 20000.0,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ExampleScan)
    ->Args({0, 1, 4000})
    ->Args({0, 8, 4000})
    ->Args({1, 1, 200})
    ->Args({1, 8, 200})
    ->ArgNames({"hierarchical", "threads", "simulations"})
    ->Unit(benchmark::kSecond)
    ->UseRealTime()
    ->Iterations(1);

// The reading of a file of pre-simulated loci (UseSimFileForFDist2): the
// scan's own layout of 5 numbers a line, 10^5 and 10^6 loci, under the
// finite island model, from memory (the disk aside). The reading looks at
// the stop every few thousand lines, as a run does; target: 10^6 loci in
// well under a second, so that the file costs little beside the kernel
// estimates that follow.
void BM_ReadSimulatedPairs(benchmark::State& state) {
    const int64_t count = state.range(0);
    std::string text = "FST\tTarget Het.\tMeanHetBP\tMeanHetWP\tNumMutsOnTree\tTarget Mean FST = 0.05\n";
    for (int64_t k = 0; k < count; ++k)
        text += std::to_string(0.01 + 1e-7 * static_cast<double>(k % 1000000)) + "\t0.5\t" +
                std::to_string(0.2 + 6e-7 * static_cast<double>(k % 1000000)) + "\t0.31\t" +
                std::to_string(k % 7) + "\n";
    settings s;
    for (auto _ : state) {
        std::istringstream in(text);
        double sum = 0.0;
        const SimulatedPairsRead read = read_simulated_pairs(
            in, false, [&](double fst, double het) { sum += fst + het; }, [&s] { return s.stop_asked(); });
        benchmark::DoNotOptimize(sum);
        if (read.loci != count) state.SkipWithError("not every locus was read");
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_ReadSimulatedPairs)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
