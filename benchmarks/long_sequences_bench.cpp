// The sections of a DNA sample of three sequences of 10^6 bp that once took
// tens of seconds to minutes: the standard diversity indices (a locus per
// site in the global allele data base) and Tajima's section, whose
// coalescent replicates draw the initial state of every site and once
// turned every simulated site into text. The sequences descend from one
// random ancestor with 5,000 substitutions each. Target, as a run times
// them: each section in under 5 s, Tajima's with its 1,000 replicates; the
// case here runs 100 replicates.
//
// A first write to fresh memory is slow on some virtual machines (tens of
// microseconds a page): the standard diversity section's first iteration
// fills its data base and pays for it, the next ones update it.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "datatypes/popdna.h"
#include "foundation/public.h"
#include "project/project.h"
#include "project/sample.h"
#include "run/qelestart.h"
#include "bench_project.h"
#include "settings/settings.h"

namespace {
constexpr int length = 1000000;

// The project read and prepared as a run prepares it, its first sample ready
// for the driver.
struct LongSequences : BenchProject {
    LongSequences() : BenchProject("qel_bench_long") {
        silentQelevand = true;
        initialize_ran3(-1999);
        int32_t one = 1;
        auto draw = [&](int n) { return static_cast<int>(n * ran3(&one)); };
        const std::string bases = "ACGT";
        std::string ancestor(length, 'A');
        for (char& c : ancestor)
            c = bases[static_cast<std::size_t>(draw(4))];
        std::string text = "[Profile]\nTitle=\"long\"\nNbSamples=1\nDataType=DNA\nGenotypicData=0\n"
                           "LocusSeparator=NONE\nMissingData='?'\n[Data]\n[[Samples]]\n"
                           "SampleName=\"s\"\nSampleSize=3\nSampleData={\n";
        for (int k = 0; k < 3; ++k) {
            std::string sequence = ancestor;
            for (int m = 0; m < 5000; ++m) {
                char& c = sequence[static_cast<std::size_t>(draw(length))];
                c = bases[(bases.find(c) + 1 + static_cast<std::size_t>(draw(3))) % 4];
            }
            text += "h" + std::to_string(k) + " 1 " + sequence + "\n";
        }
        text += "}\n";
        read = open("long.qep", text);
        settings& s = project.Settings;
        s.ResultFile = &document;
        s.TransitionWeight = s.TranversionWeight = s.DeletionWeight = 1.0;
        s.AllowedLevelOfMissingData = 0.05;
        s.ComputeTheta = 0;
        s.TaskNumber = TASK_STANDARD_INDICES | TASK_TAJIMA;
        if (read) read = project.make_run_possible() != 0;
    }
    PopulDNA& sample() { return dynamic_cast<PopulDNA&>(*project.samples->samples.table[0]); }
};

void run_section(benchmark::State& state, int task, int replicates) {
    LongSequences data;
    if (!data.read) {
        state.SkipWithError("the project was refused");
        return;
    }
    settings& s = data.project.Settings;
    s.TaskNumber = task;
    s.NumSimulFuTest = replicates;
    for (auto _ : state) {
        data.document.str("");
        data.sample().test_methods(s);
    }
}

void BM_StandardDiversityOfLongSequences(benchmark::State& state) {
    run_section(state, TASK_STANDARD_INDICES, 0);
}
BENCHMARK(BM_StandardDiversityOfLongSequences)->Unit(benchmark::kMillisecond);

void BM_TajimaSectionOfLongSequences(benchmark::State& state) {
    run_section(state, TASK_TAJIMA, 100);
    state.SetItemsProcessed(state.iterations() * 100);
}
BENCHMARK(BM_TajimaSectionOfLongSequences)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
