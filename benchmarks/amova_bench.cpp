// AMOVA of 20 samples of 100 gene copies in 4 groups of 5, the 2,000 copies
// carrying 2,000 distinct haplotypes (random sequences of 300 sites, distance
// the number of differences), with 10,000 permutations requested: each test
// runs 10,100 permutations. The three-level design runs three tests (gene
// copies among all samples, among the samples of each group, whole samples
// among groups); the one-group design over the same 20 samples runs one test
// of gene copies. The target is under a second per test of 10,100
// permutations on one core. The same copies as the genotypes of 50
// individuals per sample (phase known, the individual level included) run
// the designs with individuals: four tests in groups, three in one group.
// The locus-by-locus AMOVA runs the one-group design with individuals on
// each of 100 microsatellite loci of a project of 20 samples of 50
// individuals of unknown phase, 1,000 permutations requested (three tests of
// 1,023 per locus); the target is under 5 s on one core.
// The second argument of the first two is the number of threads that
// evaluate the permutations (one AMOVA test of 10,100 permutations on 2,000
// haplotypes: under 0.3 s on 8 threads, one thread no slower than before).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "amova_data.h"
#include "foundation/parallel.h"
#include "project/proj_prep.h"
#include "project/project.h"
#include "support/working_copy.h"

namespace {
using amova_data::Structured;

// Arguments: the number of groups (4: three tests; 1: one), the threads.
void BM_Amova(benchmark::State& state) {
    Structured data(static_cast<int>(state.range(0)), false);
    parallel::set_thread_count(static_cast<int>(state.range(1)));
    for (auto _ : state) {
        Amova run(data.s, &data.structure, &data.samples, &data.distances, &data.list, nullptr, nullptr, 0, 0,
                  &data.record);
        benchmark::DoNotOptimize(data.record.pFST);
    }
    parallel::set_thread_count(0);
    state.counters["tests"] = state.range(0) > 1 ? 3 : 1;
}
BENCHMARK(BM_Amova)->ArgsProduct({{4, 1}, {1, 2, 4, 8}})->Unit(benchmark::kMillisecond);

// Arguments: the number of groups (4: four tests; 1: three), the threads.
void BM_AmovaIndividuals(benchmark::State& state) {
    Structured data(static_cast<int>(state.range(0)), true);
    parallel::set_thread_count(static_cast<int>(state.range(1)));
    for (auto _ : state) {
        Amova run(data.s, &data.structure, &data.samples, &data.distances, &data.list, nullptr, nullptr, 0, 0,
                  &data.record);
        benchmark::DoNotOptimize(data.record.pFIS);
    }
    parallel::set_thread_count(0);
    state.counters["tests"] = state.range(0) > 1 ? 4 : 3;
    state.counters["results_type"] = data.record.resultsType;
}
BENCHMARK(BM_AmovaIndividuals)->ArgsProduct({{4, 1}, {1, 2, 4, 8}})->Unit(benchmark::kMillisecond);
// A microsatellite project of unknown phase: 20 samples of 50 individuals at
// 100 loci, each locus with sizes 10 to 19 drawn at random.
std::string microsatellite_project() {
    constexpr int loci = 100, samples_ = 20, individuals = 50;
    int32_t one = 1;
    initialize_ran3(-2718);
    std::string text = "[Profile]\nTitle=\"loci\"\nNbSamples=20\nDataType=MICROSAT\nGenotypicData=1\n"
                       "GameticPhase=0\nLocusSeparator=WHITESPACE\nMissingData='?'\n[Data]\n[[Samples]]\n";
    for (int p = 0; p < samples_; ++p) {
        text += "SampleName=\"s" + std::to_string(p) + "\"\nSampleSize=50\nSampleData={\n";
        for (int i = 0; i < individuals; ++i) {
            text += "i" + std::to_string(p) + "_" + std::to_string(i) + " 1";
            for (int copy = 0; copy < 2; ++copy) {
                // Samples differ a little: sizes shift with the sample.
                for (int l = 0; l < loci; ++l)
                    text += " " + std::to_string(10 + (p % 3) + static_cast<int>(8 * ran3(&one)));
                text += "\n";
            }
        }
        text += "}\n";
    }
    text += "[[Structure]]\nStructureName=\"one\"\nNbGroups=1\nGroup={\n";
    for (int p = 0; p < samples_; ++p)
        text += "\"s" + std::to_string(p) + "\"\n";
    return text + "}\n";
}

void BM_LocusByLocusAmova(benchmark::State& state) {
    silentQelevand = true;
    const std::string dir = std::filesystem::temp_directory_path() / "qel_bench_loci";
    std::filesystem::create_directories(dir);
    const std::string path = dir + "/loci.qep";
    std::ofstream(path) << microsatellite_project();
    for (auto _ : state) {
        state.PauseTiming();
        Project p;
        cleaner prep;
        if (open_as_run(p, prep, path) != 1) state.SkipWithError("the project was refused");
        settings& s = p.Settings;
        s.TaskNumber = TASK_AMOVA;
        s.HaplAMOVA = 0;
        s.LocByLocAMOVA = 1;
        s.IncludeIndividualLevel = 1;
        s.NumPermutationsAMOVA = 1000;
        s.ComputeDistanceMatrixAMOVA = 1;
        s.KeepNullDistrib = 0;
        s.AllowedLevelOfMissingData = 1.0;
        std::stringstream document;
        s.ResultFile = &document;
        p.make_run_possible();
        state.ResumeTiming();
        p.GenStructCalculations(document);
        benchmark::DoNotOptimize(p.alleles.loci.table[0]->stats[8]);
        state.PauseTiming();
        prep.rm_clean_files();
        state.ResumeTiming();
    }
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_LocusByLocusAmova)->Unit(benchmark::kMillisecond)->Iterations(1);
} // namespace

BENCHMARK_MAIN();
