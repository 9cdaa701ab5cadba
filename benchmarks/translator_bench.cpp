// The translator's writers at large counts: one haplotype (an individual for
// Biosys, which takes genotypic data alone) counted N times, written as N
// gene copies (2N lines of sequences for the individual). Phylip and Mega
// name each copy, and Phylip's names of 10 characters no longer hold the
// copy's number past copy 99,999: the time must stay linear in N, a million
// copies written in seconds.
//
//   Writer/phylip/N   names cut to 10 characters and numbered on
//   Writer/mega/N     whole names, numbered on where two would be one
//   Writer/genepop/N  the identifier on every line, nothing numbered
//   Writer/biosys/N   the individual's lines, nothing numbered
//
// Each iteration reads the project (one line of data) into the batch's
// project, prepares it as a translation does, and writes the target into a
// stream that keeps nothing; items are the gene copies written.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <streambuf>
#include <string>

#include "project/project.h"
#include "run/imp_exp.h"

namespace {

// Counts what is written and keeps nothing.
class DiscardBuffer : public std::streambuf {
  protected:
    int overflow(int c) override { return c == traits_type::eof() ? 0 : c; }
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

std::string project_text(bool genotypic, long long n) {
    const std::string count = std::to_string(n);
    std::string text = std::string("[Profile]\nTitle=\"large counts\"\nNbSamples=1\nGenotypicData=") +
                       (genotypic ? "1\nGameticPhase=0\nDataType=STANDARD\n" : "0\nDataType=DNA\n") +
                       "LocusSeparator=NONE\nMissingData=\"?\"\n[Data]\n[[Samples]]\nSampleName=\"s\"\n"
                       "SampleSize=" +
                       count + "\nSampleData={\n";
    text += genotypic ? "Ind_1 " + count + " ACGT\n      ACGA\n" : "Hap_1 " + count + " ACGTACGTAC\n";
    return text + "}\n";
}

void Writer(benchmark::State& state, int format, bool genotypic) {
    const long long n = state.range(0);
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("translator_bench_" + std::to_string(format));
    std::filesystem::create_directories(dir);
    const std::string project_file = (dir / "large.qep").string();
    const std::string scratch = (dir / "scratch.txt").string();
    std::ofstream(project_file) << project_text(genotypic, n);
    Project project;
    DiscardBuffer discard;
    std::ostream out(&discard);
    for (auto _ : state) {
        imp_exp translator;
        translator.project = &project;
        const int written =
            translator.export_data(format, project_file.c_str(), "large.out", out, scratch.c_str());
        if (written != 1) state.SkipWithError("the writer refused the project");
        out.clear();
    }
    state.SetItemsProcessed(state.iterations() * n * (genotypic ? 2 : 1));
    std::filesystem::remove_all(dir);
}

void Sizes(benchmark::internal::Benchmark* b) {
    b->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
}

} // namespace

BENCHMARK_CAPTURE(Writer, phylip, FORMAT_PHYLIP, false)->Apply(Sizes);
BENCHMARK_CAPTURE(Writer, mega, FORMAT_MEGA, false)->Apply(Sizes);
BENCHMARK_CAPTURE(Writer, genepop, FORMAT_GENEPOP, false)->Apply(Sizes);
BENCHMARK_CAPTURE(Writer, biosys, FORMAT_BIOSYS, true)->Apply(Sizes);

BENCHMARK_MAIN();
