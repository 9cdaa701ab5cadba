// The distance matrix of a DNA sample of 2,000 distinct sequences of 1,000
// sites, with the weighted number of differences (method 0), Kimura's two
// parameters (2) and Tamura and Nei's distance (6): about 2 x 10^9 site
// comparisons a matrix. The sequences descend from one ancestor with 5 %
// substitutions, 0.5 % gaps, 0.2 % missing data and 0.1 % ambiguity codes, so
// that every path of the pair tally runs. The target is one matrix in under a
// second on one core.
#include <benchmark/benchmark.h>

#include <string>

#include "datamodel/hapdef.h"
#include "datatypes/popdna.h"
#include "foundation/public.h"
#include "run/qelestart.h"
#include "settings/settings.h"

namespace {
constexpr int sequences = 2000;
constexpr int sites = 1000;

struct Alignment {
    MY_TIArrayAsVector<HaploDef> definitions{sequences, 100};
    PopulDNA sample;
    settings s;

    Alignment() {
        silentQelevand = true;
        ProfileSettings::DataType = DNA;
        ProfileSettings::LocusSeparator = 0;
        initialize_ran3(-2718);
        int32_t one = 1;
        auto draw = [&](int n) { return static_cast<int>(n * ran3(&one)); };
        std::string ancestor(sites, 'A');
        for (char& c : ancestor)
            c = "ACGT"[draw(4)];
        for (int k = 0; k < sequences; ++k) {
            std::string sequence = ancestor;
            for (char& c : sequence) {
                const int u = draw(10000);
                if (u < 500)
                    c = "ACGT"[draw(4)];
                else if (u < 550)
                    c = '-';
                else if (u < 570)
                    c = '?';
                else if (u < 580)
                    c = "RYN"[draw(3)];
            }
            // Distinct sequences: the number of the sequence in base 4 at
            // the first six sites.
            for (int j = 0, v = k; j < 6; ++j, v /= 4)
                sequence[j] = "ACGT"[v % 4];
            auto* def = new HaploDef;
            def->id = ("h" + std::to_string(k)).c_str();
            def->content = sequence.c_str();
            definitions.Add(def);
            sample.haplotypes.Add(new PHaploDef{def, 1});
        }
        sample.sample_size = sequences;
        s.AllowedLevelOfMissingData = 0.05;
        sample.evaluate_polymorphism(s);
    }
};

// range(0): the distance method; range(1): 1 to give every matrix fresh
// memory, as the first matrix of a sample gets (the pages of 2,000 x 2,000
// doubles are then mapped during the computation), 0 to reuse the matrix of
// the same size, as the later sections of a sample do.
void BM_DistanceMatrix(benchmark::State& state) {
    static Alignment alignment;
    PopulDNA& dna = alignment.sample;
    dna.distance_method = static_cast<int>(state.range(0));
    for (auto _ : state) {
        if (state.range(1)) {
            state.PauseTiming();
            delete dna.distance_matrix;
            dna.distance_matrix = nullptr;
            state.ResumeTiming();
        }
        if (!dna.compute_distance_matrix(nullptr, &alignment.s, 0))
            state.SkipWithError("matrix not computed");
        benchmark::DoNotOptimize((*dna.distance_matrix)(sequences - 1, 0));
    }
    state.counters["pairs"] = double(sequences) * (sequences - 1) / 2;
    state.counters["usable sites"] = dna.num_usable_loci;
}
BENCHMARK(BM_DistanceMatrix)->ArgsProduct({{0, 2, 6}, {0, 1}})->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
