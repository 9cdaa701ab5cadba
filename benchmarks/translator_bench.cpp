// The translator's writers at large counts: one haplotype (an individual for
// Biosys, which takes genotypic data alone) counted N times, written as N
// gene copies (2N lines of sequences for the individual), up to 249,992,
// the most individuals of a Biosys file that reads back as a project.
// Phylip and Mega name each copy, and Phylip's names of 10 characters no
// longer hold the copy's number past copy 99,999: the time must stay linear
// in N, the largest files written in a second or two.
//
//   Writer/phylip/N   names cut to 10 characters and numbered on
//   Writer/mega/N     whole names, numbered on where two would be one
//   Writer/genepop/N  the identifier on every line, nothing numbered
//   Writer/biosys/N   the individual's lines, nothing numbered
//
// Each iteration reads the project (one line of data) into the batch's
// project, prepares it as a translation does, and writes the target into a
// stream that keeps nothing; items are the gene copies written.
//
//   GenepopSamples/N  a GenePop file of N samples, each one haploid
//                     individual "a" of other alleles, read into a project:
//                     the N names "a_1", "a_1_2", ... "a_1_N" are numbered
//                     on, each in time independent of the samples before it
//   GenepopIndividuals/N  a haploid GenePop file of N individuals of their
//                     own names in five samples, read into a project: the
//                     tables of their names are made and freed (in a few
//                     blocks: a stop of the translation waits for the
//                     freeing)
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

void GenepopSamples(benchmark::State& state) {
    const long long n = state.range(0);
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "translator_bench_genepop_in";
    std::filesystem::create_directories(dir);
    const std::string genepop_file = (dir / "samples.gen").string();
    {
        std::ofstream file(genepop_file);
        file << "samples\nLocus_1\nLocus_2\n";
        for (long long k = 0; k < n; ++k)
            file << "Pop\na, " << 100 + k % 900 << ' ' << 100 + k / 900 % 900 << '\n';
    }
    DiscardBuffer discard;
    std::ostream out(&discard);
    for (auto _ : state) {
        imp_exp translator;
        if (translator.import_data(FORMAT_GENEPOP, genepop_file.c_str(), "samples.qep", out) != 1)
            state.SkipWithError("the reader refused the file");
        out.clear();
    }
    state.SetItemsProcessed(state.iterations() * n);
    std::filesystem::remove_all(dir);
}

void GenepopIndividuals(benchmark::State& state) {
    const long long n = state.range(0);
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "translator_bench_genepop_ind";
    std::filesystem::create_directories(dir);
    const std::string genepop_file = (dir / "individuals.gen").string();
    {
        std::ofstream file(genepop_file);
        file << "individuals\nLocus_1\nLocus_2\n";
        for (long long k = 0; k < n; ++k) {
            if (k % (n / 5) == 0) file << "Pop\n";
            file << 'i' << k << ", " << 10 + k % 90 << ' ' << 10 + k / 90 % 90 << '\n';
        }
    }
    DiscardBuffer discard;
    std::ostream out(&discard);
    for (auto _ : state) {
        imp_exp translator;
        if (translator.import_data(FORMAT_GENEPOP, genepop_file.c_str(), "individuals.qep", out) != 1)
            state.SkipWithError("the reader refused the file");
        out.clear();
    }
    state.SetItemsProcessed(state.iterations() * n);
    std::filesystem::remove_all(dir);
}

void Sizes(benchmark::internal::Benchmark* b) {
    b->Arg(10000)->Arg(100000)->Arg(249992)->Unit(benchmark::kMillisecond);
}

} // namespace

BENCHMARK_CAPTURE(Writer, phylip, FORMAT_PHYLIP, false)->Apply(Sizes);
BENCHMARK_CAPTURE(Writer, mega, FORMAT_MEGA, false)->Apply(Sizes);
BENCHMARK_CAPTURE(Writer, genepop, FORMAT_GENEPOP, false)->Apply(Sizes);
BENCHMARK_CAPTURE(Writer, biosys, FORMAT_BIOSYS, true)->Apply(Sizes);
BENCHMARK(GenepopSamples)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(GenepopIndividuals)->Arg(100000)->Arg(400000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
