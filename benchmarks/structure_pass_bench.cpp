// The genetic-structure pass of a genotypic microsatellite project of 20
// samples of 100 individuals typed at 50 loci, phase unknown (4,000 distinct
// gene copies), in two groups: the distance matrix between the 4,000
// pseudo-haplotypes (numbers of different alleles), the AMOVA and the
// pairwise distances, without permutations. Target, for a whole console run
// of the same project with the standard diversity indices: under 0.5 s and
// 80 MiB peak. Peak memory is measured on the console program
// (/usr/bin/time -v); this benchmark times the pass.
//
// The first iteration converts the phenotypes into pseudo-haplotypes; later
// ones find them converted, as the group-level pass leaves them to the
// population-level one. The argument is the percentage of genotypes missing
// at random (0, or 2 as in much real data): with missing alleles the
// distances are no longer whole numbers.
//
// The same pass on a smaller study with its tests, one thread: 16 samples
// of 40 individuals typed at 16 loci in two groups, the AMOVA with the
// individual level and 1,000 permutations, the pairwise FSTs with 100. The
// argument is again the percentage of genotypes missing: with 2 % the
// distances are scaled over the loci compared, and should cost at most 1.3
// times the cpu of the complete genotypes.
//
// Whole console runs of such studies, each in a fresh process (this program
// started again as the console engine, so that no earlier benchmark's memory
// is counted): 16 samples of 40 or 100 individuals typed at 16 loci
// (microsatellites or standard data; DNA: 160 sites), genotypes of unknown
// phase in two groups, the AMOVA without permutations. The time is the
// child's cpu, "peak MiB" its largest resident memory, from the start to the
// end of the run (the project emptied after it). With 2 % of the genotypes
// missing, a run should cost at most 1.3 times the cpu and the peak memory
// of the complete genotypes.
//
// Whole console runs with permutations, on one thread: 16 samples of 100
// individuals with 160 sites (DNA or RFLP), genotypes of unknown phase in
// two groups, the AMOVA with 1,000 permutations and the pairwise FSTs with
// their 100 (the default). Each iteration runs the complete genotypes and
// the same study with 2 % of the sites missing, each in a fresh process;
// the counters give the best cpu of each over the iterations (the machine
// may be shared) and their ratio, which should be at most 1.3: with missing
// sites the distances are no whole numbers, and the AMOVA's permuted sums
// should still read them as fast.
//
// The distance matrix of the pass over a DNA project of 20 samples of 100
// distinct sequences of 300 sites (2,000 haplotypes, each a tenth away from
// one reference), as numbers of
// differences (argument 0) and as Kimura's two-parameter distances with
// their standard deviations (argument 2): one AMOVA test of 10,100
// permutations over these haplotypes takes under 0.3 s on 8 threads, and the
// matrix should cost less.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/parallel.h"
#include "foundation/public.h"
#include "project/project.h"
#include "run/qelecore35.h"
#include "run/qelestart.h"
#include "bench_project.h"
#include "support/genotype_study.h"
#include "support/measured_run.h"
#include "settings/settings.h"

namespace {
constexpr int samples_count = 20;
constexpr int individuals = 100;
constexpr int loci = 50;

using genotype_study::Kind;
using genotype_study::Shape;
constexpr Shape large{samples_count, individuals, loci};

struct MicrosatProject : BenchProject {
    explicit MicrosatProject(int missing_percent, Shape shape = large) : BenchProject("qel_bench_structure") {
        silentQelevand = true;
        read = open("ms.qep", genotype_study::project(Kind::microsat, shape, missing_percent));
        settings& s = project.Settings;
        s.ResultFile = &document;
        s.ResultFileName = (dir + "/ms.htm").c_str();
        s.AllowedLevelOfMissingData = 0.05;
        s.TaskNumber = TASK_AMOVA | TASK_PAIRWISE_FST;
        s.HaplAMOVA = 1;
        s.ComputeDistanceMatrixAMOVA = 1;
        s.DistanceMethodAMOVA = 0;
        s.ComputePairwiseFST = 1;
        s.NumPermutationsAMOVA = 0;
        s.NumPermutationsFST = 0;
        if (read) read = project.make_run_possible() != 0;
    }
};

void BM_StructurePassOfMicrosatGenotypes(benchmark::State& state) {
    MicrosatProject data(static_cast<int>(state.range(0)));
    if (!data.read) {
        state.SkipWithError("the project was refused");
        return;
    }
    for (auto _ : state) {
        data.document.str("");
        data.project.GenStructCalculations(data.document);
    }
    if (data.document.str().find("GENETIC STRUCTURE ANALYSIS") == std::string::npos)
        state.SkipWithError("the pass wrote no structure analysis");
    state.counters["gene copies"] = 2.0 * samples_count * individuals;
}
BENCHMARK(BM_StructurePassOfMicrosatGenotypes)->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_StructurePassWithTests(benchmark::State& state) {
    MicrosatProject data(static_cast<int>(state.range(0)), Shape{16, 40, 16});
    if (!data.read) {
        state.SkipWithError("the project was refused");
        return;
    }
    settings& s = data.project.Settings;
    s.IncludeIndividualLevel = 1;
    s.NumPermutationsAMOVA = 1000;
    s.NumPermutationsFST = 100;
    s.PrintFstVals = 1;
    parallel::set_thread_count(1);
    for (auto _ : state) {
        data.document.str("");
        data.project.GenStructCalculations(data.document);
    }
    parallel::set_thread_count(0);
    if (data.document.str().find("FST P values") == std::string::npos)
        state.SkipWithError("the pass tested no pairwise FST");
    state.counters["gene copies"] = 2.0 * 16 * 40;
}
BENCHMARK(BM_StructurePassWithTests)->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond);

// A project and its settings in a folder of their own, run by a fresh
// process of this program as the console engine; the folder goes when the
// benchmark ends.
struct ConsoleRun {
    explicit ConsoleRun(const std::string& project,
                        const std::string& settings = genotype_study::amova_settings(),
                        const std::string& name = "")
        : dir(std::filesystem::temp_directory_path() /
              ("qel_bench_whole_run_" + std::to_string(getpid()) + name)) {
        std::filesystem::create_directories(dir);
        std::ofstream(dir / "p.qep") << project;
        std::ofstream(dir / "p.qes") << settings;
    }
    ~ConsoleRun() { std::filesystem::remove_all(dir); }
    ConsoleRun(const ConsoleRun&) = delete;
    ConsoleRun& operator=(const ConsoleRun&) = delete;

    // One run of the project by this program as the console engine.
    MeasuredRun run() const {
        std::filesystem::remove_all(dir / "p.res");
        return measured_run({"/proc/self/exe", "--console", "p.qep", "p.qes"}, dir.string());
    }

    // Whether the result document holds the AMOVA's table.
    bool made_amova() const {
        std::ifstream in(dir / "p.res" / "p.htm");
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return text.find("AMOVA design and results") != std::string::npos &&
               text.find("Fixation Indices") != std::string::npos;
    }

    const std::filesystem::path dir;
};

// Arguments: the kind of data (0 microsatellites, 1 standard, 2 DNA), the
// individuals a sample and the percentage of genotypes missing.
void BM_WholeRunOfGenotypes(benchmark::State& state) {
    const Kind kind = static_cast<Kind>(state.range(0));
    const ConsoleRun console(genotype_study::project(kind, Shape{16, static_cast<int>(state.range(1)), 16},
                                                     static_cast<int>(state.range(2))));
    double peak = 0.0;
    for (auto _ : state) {
        const MeasuredRun run = console.run();
        if (!run.ok) {
            state.SkipWithError("the console run failed");
            return;
        }
        state.SetIterationTime(run.cpu_seconds);
        peak += run.peak_mib;
    }
    if (!console.made_amova()) state.SkipWithError("the run wrote no AMOVA");
    state.counters["peak MiB"] = benchmark::Counter(peak, benchmark::Counter::kAvgIterations);
    state.counters["gene copies"] = 2.0 * 16 * static_cast<double>(state.range(1));
}
BENCHMARK(BM_WholeRunOfGenotypes)
    ->ArgsProduct({{0, 1, 2}, {40, 100}, {0, 2}})
    ->ArgNames({"kind", "individuals", "missing"})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Argument: the kind of data (2 DNA, 3 RFLP).
void BM_WholeRunWithPermutations(benchmark::State& state) {
    const Kind kind = static_cast<Kind>(state.range(0));
    std::string settings = genotype_study::amova_settings();
    settings.replace(settings.find("TaskNumber=512"), 14, "TaskNumber=1536");
    settings.replace(settings.find("NumPermutationsAMOVA=0"), 22, "NumPermutationsAMOVA=1000");
    settings += "ComputePairwiseFST=1\nNumPermutationsFST=100\nPrintFstVals=1\n";
    const ConsoleRun complete(genotype_study::project(kind, Shape{16, 100, 16}, 0), settings, "c");
    const ConsoleRun missing(genotype_study::project(kind, Shape{16, 100, 16}, 2), settings, "m");
    setenv("OMP_NUM_THREADS", "1", 1);
    setenv("QELEVAND_SEED", "-79", 1);
    double best[2] = {0.0, 0.0};
    for (auto _ : state) {
        double cpu = 0.0;
        for (const int k : {0, 1}) {
            const MeasuredRun run = (k ? missing : complete).run();
            if (!run.ok) {
                state.SkipWithError("the console run failed");
                break;
            }
            if (best[k] == 0.0 || run.cpu_seconds < best[k]) best[k] = run.cpu_seconds;
            cpu += run.cpu_seconds;
        }
        state.SetIterationTime(cpu);
    }
    unsetenv("QELEVAND_SEED");
    unsetenv("OMP_NUM_THREADS");
    if (!complete.made_amova() || !missing.made_amova()) state.SkipWithError("a run wrote no AMOVA");
    state.counters["complete s"] = best[0];
    state.counters["2% missing s"] = best[1];
    state.counters["ratio"] = best[0] > 0 ? best[1] / best[0] : 0.0;
    state.counters["target"] = 1.3;
}
BENCHMARK(BM_WholeRunWithPermutations)
    ->Arg(static_cast<int>(Kind::dna))
    ->Arg(static_cast<int>(Kind::rflp))
    ->ArgName("kind")
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

struct DnaProject : BenchProject {
    DnaProject() : BenchProject("qel_bench_structure_dna") {
        silentQelevand = true;
        initialize_ran3(-1618);
        int32_t one = 1;
        std::string text = "[Profile]\nTitle=\"sequences\"\nNbSamples=" + std::to_string(samples_count) +
                           "\nDataType=DNA\nGenotypicData=0\nLocusSeparator=NONE\nMissingData='?'\n"
                           "[Data]\n[[Samples]]\n";
        // Each sequence differs from one reference at about a tenth of its
        // sites.
        std::string reference;
        for (int k = 0; k < 300; ++k)
            reference += "ACGT"[static_cast<int>(4 * ran3(&one))];
        for (int p = 0; p < samples_count; ++p) {
            text += "SampleName=\"pop" + std::to_string(p) + "\"\nSampleSize=100\nSampleData={\n";
            for (int h = 0; h < 100; ++h) {
                text += "h" + std::to_string(p) + "_" + std::to_string(h) + " 1 ";
                for (int k = 0; k < 300; ++k)
                    text += ran3(&one) < 0.1 ? "ACGT"[static_cast<int>(4 * ran3(&one))] : reference[k];
                text += "\n";
            }
            text += "}\n";
        }
        text += "[[Structure]]\nStructureName=\"one\"\nNbGroups=1\nGroup={\n";
        for (int p = 0; p < samples_count; ++p)
            text += "\"pop" + std::to_string(p) + "\"\n";
        read = open("dna.qep", text + "}\n");
        settings& s = project.Settings;
        s.ResultFile = &document;
        s.ResultFileName = (dir + "/dna.htm").c_str();
        s.AllowedLevelOfMissingData = 0.05;
        s.TaskNumber = TASK_AMOVA;
        s.HaplAMOVA = 1;
        s.ComputeDistanceMatrixAMOVA = 1;
        if (read) read = project.make_run_possible() != 0;
    }
};

void BM_DistanceMatrixOfDnaHaplotypes(benchmark::State& state) {
    DnaProject data;
    if (!data.read) {
        state.SkipWithError("the project was refused");
        return;
    }
    const int method = static_cast<int>(state.range(0));
    for (auto _ : state)
        if (!data.project.calc_dist_matrix(method, 0.0)) state.SkipWithError("no matrix");
    state.counters["haplotypes"] = data.project.distance_matrix.dimension();
}
BENCHMARK(BM_DistanceMatrixOfDnaHaplotypes)->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond);
} // namespace

// `structure_pass_bench --console project.qep settings.qes` runs the project
// as the console engine does (the whole-run benchmark's child).
int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--console") == 0) return qelecore_main(argc - 1, argv + 1);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
