// Reading sample data. Reading must stay linear in the size of the data: SNP
// and sequence data sets put 10^5 to 10^6 loci on one line, or hundreds of
// thousands of lines into one sample. The cases that run at several sizes
// double the size from one to the next: the time must at most double, and
// the texts must be read at 100 MB/s or faster.
//
//   ReadDnaSequences/N/L         N DNA sequences of L bp in one sample's data
//                                block: 10,000 of 1,000 bp, 20 of 10^6 bp.
//   CleanAndReadProject          10,000 sequences of 1,000 bp as a whole
//                                project of 20 samples, cleaned into its
//                                working copy and read, as a run does.
//   Genotypes/read/N/L           N individuals typed at L microsatellite loci
//                                (three-digit alleles between blanks, as the
//                                working copy holds any locus separator):
//                                long lines, and long blocks of 2N lines.
//   Genotypes/pseudo_haplotypes/N/L  the same block read, then the blank
//                                alleles, the allele counts and the
//                                pseudo-haplotypes of every individual built.
//   ReadLongIdentifier/L         a haplotype list whose first identifier has
//                                L characters.
//   RefuseLineOverTheLimit       a haplotype list line just longer than a line
//                                may be, refused.
//   ReadLongSampleBlock/N        a data block of N lines, each a haplotype of
//                                its own.
//   PhenotypesToGeneCopies/K     one genotype class of K/2 individuals turned
//                                into K gene copies for the AMOVA (items/s).
//
// A first write to fresh memory is slow on some virtual machines (tens of
// microseconds a page), and the C library hands large freed blocks back to
// the system between iterations: there the figures vary with the allocator
// more than with the readers. To time the readers alone, run with
//   GLIBC_TUNABLES=glibc.malloc.trim_threshold=4294967296:glibc.malloc.mmap_threshold=33554432
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <istream>
#include <streambuf>
#include <string>

#include "datamodel/alldb.h"
#include "datamodel/hapldb.h"
#include "datamodel/popbase.h"
#include "foundation/public.h"
#include "project/proj_prep.h"
#include "project/project.h"
#include "settings/settings.h"
#include "support/working_copy.h"

namespace {
int32_t one = 1;

// A block of DNA sequences "h<k> 1 <sequence>" and its closing brace.
std::string dna_block(int sequences, int length) {
    initialize_ran3(-424242);
    const char bases[] = "ACGT";
    std::string block;
    block.reserve(static_cast<std::size_t>(sequences) * (length + 16));
    for (int i = 0; i < sequences; ++i) {
        block += "h" + std::to_string(i) + " 1 ";
        for (int j = 0; j < length; ++j)
            block += bases[static_cast<int>(4 * ran3(&one))];
        block += '\n';
    }
    block += "}\n";
    return block;
}

// The individuals of a genotypic block: "i<k> 1" and the first gene copy's
// alleles on one line, the second gene copy's on the next; alleles are
// repeat counts from 100 to 119 between blanks.
std::string genotypic_block(int individuals, int loci) {
    initialize_ran3(-271828);
    std::string block;
    block.reserve(static_cast<std::size_t>(individuals) * 2 * (4 * loci + 16));
    for (int i = 0; i < individuals; ++i) {
        block += "i" + std::to_string(i) + " 1";
        for (int copy = 0; copy < 2; ++copy) {
            for (int l = 0; l < loci; ++l) {
                if (copy == 0 || l > 0) block += ' ';
                block += std::to_string(100 + static_cast<int>(20 * ran3(&one)));
            }
            block += '\n';
        }
    }
    block += "}\n";
    return block;
}

// An input stream over a text, without a copy of it: the stream a project
// reader gets from a file does not copy the file either, and a copy of tens of
// megabytes per read would be timed with the reader.
class text_stream : private std::streambuf, public std::istream {
  public:
    explicit text_stream(const std::string& text) : std::istream(this) {
        char* begin = const_cast<char*>(text.data()); // only read
        setg(begin, begin, begin + text.size());
    }
};

// An empty sample of the data type, set up as the project reader sets it.
void set_up(Population& sample, TDataType type, int genotypic, char separator, double declared_size) {
    ProfileSettings::DataType = type;
    ProfileSettings::LocusSeparator = separator;
    sample.profile.GenotypicData = genotypic;
    sample.profile.GameticPhase = 0;
    sample.sample_size = declared_size;
}

// Reads a sample's data block as the project reader hands it over.
void read_block(benchmark::State& state, Population& sample, Haplo_DB& list, const std::string& block,
                int external = 0) {
    text_stream in(block);
    line_counter line = 0;
    my_string buffer;
    const int ok = sample.profile.GenotypicData
                       ? sample.New_read_genotypic_data(in, external, line, buffer)
                       : sample.New_read_gametic_data(in, list, external, line, buffer);
    if (!ok) state.SkipWithError("the block was refused");
}

void count_bytes(benchmark::State& state, std::size_t bytes) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
}

constexpr int sequences = 10000;
constexpr int length = 1000;

void BM_ReadDnaSequences(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const std::string block = dna_block(count, static_cast<int>(state.range(1)));
    for (auto _ : state) {
        Haplo_DB list;
        Population sample;
        set_up(sample, DNA, 0, 0, count);
        read_block(state, sample, list, block);
        benchmark::DoNotOptimize(sample.haplotypes.count);
    }
    count_bytes(state, block.size());
}
BENCHMARK(BM_ReadDnaSequences)
    ->Args({sequences, length})
    ->Args({20, 500000})
    ->Args({20, 1000000})
    ->Unit(benchmark::kMillisecond);

void BM_CleanAndReadProject(benchmark::State& state) {
    const std::string block = dna_block(sequences, length);
    std::string project = "[Profile]\nTitle=\"generated\"\nNbSamples=20\nDataType=DNA\nGenotypicData=0\n"
                          "LocusSeparator=NONE\nMissingData='?'\n[Data]\n[[Samples]]\n";
    std::size_t at = 0;
    for (int s = 0; s < 20; ++s) {
        project += "SampleName=\"s" + std::to_string(s) + "\"\nSampleSize=500\nSampleData={\n";
        for (int i = 0; i < sequences / 20; ++i) {
            const std::size_t end = block.find('\n', at) + 1;
            project.append(block, at, end - at);
            at = end;
        }
        project += "}\n";
    }
    const std::string dir = std::filesystem::temp_directory_path() / "qel_bench_project";
    std::filesystem::create_directories(dir);
    const std::string path = dir + "/generated.qep";
    std::ofstream(path) << project;
    for (auto _ : state) {
        Project p;
        cleaner prep;
        if (open_as_run(p, prep, path) != 1) state.SkipWithError("the project was refused");
        prep.rm_clean_files();
        benchmark::DoNotOptimize(p.samples);
    }
    std::filesystem::remove_all(dir);
    count_bytes(state, project.size());
}
BENCHMARK(BM_CleanAndReadProject)->Unit(benchmark::kMillisecond);

// Reads a genotypic block; with `build`, then places the blank alleles and
// builds the allele counts and pseudo-haplotypes, as a run prepares genotypic
// data with a locus separator.
void BM_Genotypes(benchmark::State& state, bool build) {
    const int individuals = static_cast<int>(state.range(0));
    const std::string block = genotypic_block(individuals, static_cast<int>(state.range(1)));
    for (auto _ : state) {
        Haplo_DB list;
        Population sample;
        set_up(sample, MICROSAT, 1, ' ', individuals);
        TAlleleDB alleles;
        sample.allele_db = &alleles;
        read_block(state, sample, list, block);
        if (build) {
            sample.make_all_blanks(' ');
            sample.build_allele_vectors(' ');
        }
        benchmark::DoNotOptimize(sample.evaluate_nb_loci());
    }
    count_bytes(state, block.size());
}
BENCHMARK_CAPTURE(BM_Genotypes, read, false)
    ->Args({20, 100000})
    ->Args({20, 200000})
    ->Args({200, 10000})
    ->Args({200, 20000})
    ->Args({50000, 10})
    ->Args({100000, 10})
    ->Args({200000, 10})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Genotypes, pseudo_haplotypes, true)
    ->Args({200, 10000})
    ->Args({200, 20000})
    ->Unit(benchmark::kMillisecond);

// Reads a haplotype list; 1 when it was accepted.
int read_list(const std::string& text) {
    ProfileSettings::DataType = DNA;
    ProfileSettings::LocusSeparator = 0;
    Haplo_DB list;
    ProfileSettings profile;
    text_stream in(text);
    line_counter line = 0;
    return list.NewReadHaplotypeList(in, profile, false, line);
}

void BM_ReadLongIdentifier(benchmark::State& state) {
    const std::string text =
        std::string(static_cast<std::size_t>(state.range(0)), 'h') + " ACGT\nh2 ACGA\n}\n";
    for (auto _ : state)
        if (!read_list(text)) state.SkipWithError("the list was refused");
    count_bytes(state, text.size());
}
BENCHMARK(BM_ReadLongIdentifier)->Arg(500000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_RefuseLineOverTheLimit(benchmark::State& state) {
    const std::string text = std::string(my_string::max_length + 100, 'h') + " ACGT\n}\n";
    const std::string log = std::filesystem::temp_directory_path() / "qel_bench_log.txt";
    E.init_log_file(log.c_str(), false);
    for (auto _ : state)
        if (read_list(text)) state.SkipWithError("the line was accepted");
    E.CloseLog_file();
    std::remove(log.c_str());
    count_bytes(state, text.size());
}
BENCHMARK(BM_RefuseLineOverTheLimit)->Unit(benchmark::kMillisecond);

void BM_ReadLongSampleBlock(benchmark::State& state) {
    const int lines = static_cast<int>(state.range(0));
    std::string block;
    for (int i = 0; i < lines; ++i)
        block += "h" + std::to_string(i) + " 1 ACGTACGTAC\n";
    block += "}\n";
    for (auto _ : state) {
        Haplo_DB list;
        Population sample;
        set_up(sample, DNA, 0, 0, lines);
        // As an external file, which the project's line limit does not bound.
        read_block(state, sample, list, block, 1);
        benchmark::DoNotOptimize(sample.haplotypes.count);
    }
    count_bytes(state, block.size());
}
BENCHMARK(BM_ReadLongSampleBlock)->Arg(100000)->Arg(200000)->Arg(400000)->Unit(benchmark::kMillisecond);

void BM_PhenotypesToGeneCopies(benchmark::State& state) {
    const int copies = static_cast<int>(state.range(0));
    settings run;
    run.TaskNumber = TASK_AMOVA;
    for (auto _ : state) {
        Haplo_DB list;
        Population sample;
        set_up(sample, DNA, 1, 0, copies);
        auto* individuals = new TPhenotype;
        individuals->count = copies / 2;
        individuals->text1 = "ACGT";
        individuals->text2 = "ACGA";
        sample.phenotypes.Add(individuals);
        sample.phen_to_gam(&list, &sample.profile, &run);
        benchmark::DoNotOptimize(sample.gene_copies.count);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * copies);
}
BENCHMARK(BM_PhenotypesToGeneCopies)->Arg(65536)->Arg(131072)->Arg(262144)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
