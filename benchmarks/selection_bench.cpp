// The simulations of the scan for loci under selection: 20 samples of 50
// haploid gene copies in one group, a finite island model of 100 demes, one
// microsatellite locus simulated by the structured coalescent and measured
// by the project's AMOVA per simulated locus. Target: 20,000 simulated loci
// (the default number of the scan) in under 60 s on one core, that is under
// 3 ms per locus.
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
#include <sstream>
#include <string>

#include "foundation/public.h"
#include "project/project.h"
#include "run/qelestart.h"
#include "bench_project.h"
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
} // namespace

BENCHMARK_MAIN();
