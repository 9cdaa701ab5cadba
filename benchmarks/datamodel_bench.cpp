// The inner loops of the EM estimation of haplotype frequencies on a
// generated sample: 500 individuals of unknown phase typed at 10 biallelic
// loci. The E step computes every genotype's probability, the M step turns
// them into expected haplotype counts; the expansion builds the genotypes and
// the candidate haplotypes they are made of. The table of the estimated
// haplotypes is written for a sample of multi-allelic loci, whose expansion
// gives tens of thousands of candidates.
#include <benchmark/benchmark.h>

#include <cmath>
#include <sstream>

#include "datamodel/alldb.h"
#include "datamodel/hpopdb.h"
#include "datamodel/pheno.h"
#include "foundation/public.h"
#include "generated_sample.h"

namespace {
constexpr int individuals = GeneratedSample::individuals;

// The generated sample with the candidate haplotypes of its expansion.
struct Sample : GeneratedSample {
    TPopHaploDB candidates;

    void expand() {
        phenotypes.build_all_genotypes(candidates, &alleles, 0);
        candidates.assign_rand_init_freq(1);
    }

    void forget_expansion() {
        for (int i = 0; i < phenotypes.count; ++i) {
            phenotypes.table[i]->kill_gen_list();
            phenotypes.table[i]->num_configurations = 0;
        }
        candidates.flush_haplotypes();
    }

    int64_t genotypes() const {
        int64_t n = 0;
        for (int i = 0; i < phenotypes.count; ++i)
            n += phenotypes.table[i]->genotypes.count;
        return n;
    }
};

Sample& sample() {
    static Sample s;
    return s;
}

void BM_Expansion(benchmark::State& state) {
    Sample& s = sample();
    for (auto _ : state) {
        state.PauseTiming();
        s.forget_expansion();
        state.ResumeTiming();
        s.phenotypes.build_all_genotypes(s.candidates, &s.alleles, 0);
    }
    state.counters["genotypes"] = static_cast<double>(s.genotypes());
    state.counters["candidates"] = s.candidates.candidates.count;
    state.SetItemsProcessed(state.iterations() * s.genotypes());
    s.forget_expansion();
}
BENCHMARK(BM_Expansion)->Unit(benchmark::kMicrosecond);

void BM_EStep(benchmark::State& state) {
    Sample& s = sample();
    s.expand();
    for (auto _ : state) {
        s.phenotypes.update_genotypes();
        benchmark::ClobberMemory();
    }
    state.counters["genotypes"] = static_cast<double>(s.genotypes());
    state.SetItemsProcessed(state.iterations() * s.genotypes());
    s.forget_expansion();
}
BENCHMARK(BM_EStep)->Unit(benchmark::kMicrosecond);

void BM_MStep(benchmark::State& state) {
    Sample& s = sample();
    s.expand();
    s.phenotypes.update_genotypes();
    for (auto _ : state) {
        s.phenotypes.update_hapl_freq(s.candidates);
        benchmark::ClobberMemory();
    }
    state.counters["genotypes"] = static_cast<double>(s.genotypes());
    state.SetItemsProcessed(state.iterations() * s.genotypes());
    s.forget_expansion();
}
BENCHMARK(BM_MStep)->Unit(benchmark::kMicrosecond);

// One whole EM iteration as the estimation runs it: E step, M step, the
// counts scaled back to frequencies, log-likelihood and convergence test.
void BM_EMIteration(benchmark::State& state) {
    Sample& s = sample();
    s.expand();
    const double gene_copies = 2.0 * individuals;
    for (auto _ : state) {
        s.phenotypes.update_genotypes();
        benchmark::DoNotOptimize(s.phenotypes.calc_ln_likelihood());
        s.phenotypes.update_hapl_freq(s.candidates);
        for (int i = 0; i < s.candidates.candidates.count; ++i)
            s.candidates.candidates.table[i]->freq /= gene_copies;
        benchmark::DoNotOptimize(s.candidates.convergence(1e-7));
    }
    state.counters["genotypes"] = static_cast<double>(s.genotypes());
    state.counters["candidates"] = s.candidates.candidates.count;
    s.forget_expansion();
}
BENCHMARK(BM_EMIteration)->Unit(benchmark::kMicrosecond);

// 100 individuals typed at 10 loci of 8 equally frequent alleles: nearly
// every individual is heterozygous at every locus, and the expansion leaves
// about 57,000 candidate haplotypes, which the table sorts by allele names.
struct MultiAllelicSample {
    static constexpr int individuals = 100;
    static constexpr int loci = 10;
    static constexpr int alleles_per_locus = 8;

    TAlleleDB alleles;
    TPhenDB phenotypes;
    TPopHaploDB candidates;

    MultiAllelicSample() {
        initialize_ran3(-5);
        int32_t one = 1;
        for (int l = 0; l < loci; ++l)
            for (int k = 0; k < alleles_per_locus; ++k) {
                const char name[2] = {static_cast<char>('a' + k), '\0'};
                alleles.InsertAllPos(l, my_string(name), 0.0);
            }
        for (int i = 0; i < individuals; ++i) {
            TPopHaplotype g[2];
            for (TPopHaplotype& gamete : g)
                for (int l = 0; l < loci; ++l)
                    gamete.alleles.Add(alleles.loci.table[l]
                                           ->alleles.table[static_cast<int>(ran3(&one) * alleles_per_locus)]);
            phenotypes.Add(new TPhenotype(&g[0], &g[1], i));
        }
        phenotypes.build_all_genotypes(candidates, &alleles, 0);
        candidates.assign_rand_init_freq(1);
    }
};

void BM_PrintHaplotypeTable(benchmark::State& state) {
    static MultiAllelicSample s;
    for (auto _ : state) {
        std::ostringstream out;
        s.candidates.print(out, 0, 1e-7);
        benchmark::DoNotOptimize(out.str().size());
    }
    state.counters["candidates"] = s.candidates.candidates.count;
    state.SetItemsProcessed(state.iterations() * s.candidates.candidates.count);
}
BENCHMARK(BM_PrintHaplotypeTable)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
