// The site-frequency spectra of 100,000 biallelic sites in 5 samples of 20
// gene copies: per-sample and joint spectra of the data and of 10 bootstrap
// replicates, every file written. The whole call must stay well under a
// second on one core: each site is classified once, and a replicate only
// visits its drawn sites. And the joint spectra of two samples of 3000 gene
// copies, 9,006,001 cells each (near the largest spectrum written): their
// time is that of writing the cells.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/platform.h"
#include "foundation/public.h"
#include "popgen/popgen.h"
#include "project/sample.h"
#include "settings/settings.h"
#include "sumstats/sfs.h"

namespace {

struct SpectraData {
    Samples set;
    settings s;
    std::string folder;

    ~SpectraData() { std::filesystem::remove_all(folder); }
    SpectraData(const SpectraData&) = delete;
    SpectraData& operator=(const SpectraData&) = delete;

    SpectraData(int sites, int sample_count, int copies, int boots) {
        char pattern[] = "/tmp/sfs_benchXXXXXX";
        folder = std::string(mkdtemp(pattern)) + "/";
        settings::input_file = (folder + "bench.qep").c_str();
        s.ResultFileName = (folder + "bench.htm").c_str();
        s.TreeScriptFileName = (folder + "bench.js").c_str();
        s.ResultFile = nullptr;
        s.ComputePopSFS = 1;
        s.ComputeJointSFS = 1;
        s.NumBootSFS = boots;
        set.profile.MissingData = '?';
        for (int p = 0; p < sample_count; ++p) {
            auto* sample = new Population;
            sample->sample_size = copies;
            set.samples.Add(sample);
        }
        // Each site: the derived allele "1" in a number of copies per sample
        // drawn from a fixed seed.
        initialize_ran3(-2718);
        int32_t one = 1;
        TAlleleDB& db = PopGenetics::globalAllelicDB;
        db.destroy();
        for (int l = 0; l < sites; ++l) {
            std::vector<int> derived(sample_count);
            int total = 0;
            for (int& d : derived) {
                d = static_cast<int>((copies + 1) * ran3(&one));
                total += d;
            }
            db.InsertAllPos(l, my_string("1"), total);
            db.InsertAllPos(l, my_string("0"), sample_count * copies - total);
            TLocus& locus = *db.loci.table[l];
            for (int a = 0; a < 2; ++a) {
                TAllele* allele = locus.alleles.table[a];
                allele->make_pop_freqs(sample_count);
                for (int p = 0; p < sample_count; ++p)
                    allele->pop_freqs[p] = (a == 0 ? derived[p] : copies - derived[p]) / double(copies);
            }
        }
    }
};

void BM_SpectraWithBootstraps(benchmark::State& state) {
    constexpr int sites = 100000;
    SpectraData data(sites, 5, 20, 10);
    for (auto _ : state)
        data.set.computeAndOutputSFS(data.s);
    state.SetItemsProcessed(state.iterations() * sites);
}
BENCHMARK(BM_SpectraWithBootstraps)->Unit(benchmark::kMillisecond);

void BM_LargeJointSpectrum(benchmark::State& state) {
    SpectraData data(1000, 2, 3000, 0);
    data.s.ComputePopSFS = 0;
    for (auto _ : state)
        data.set.computeAndOutputSFS(data.s);
    state.SetItemsProcessed(state.iterations() * 2 * 3001 * 3001);
}
BENCHMARK(BM_LargeJointSpectrum)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
