// The EM estimation of haplotype frequencies and the likelihood-ratio test
// of linkage disequilibrium on the generated sample (500 individuals of
// unknown phase, 10 biallelic loci): the one-pass estimate from 10 random
// starts with epsilon 1e-7, counted in EM iterations per second, and the
// test of one pair with 1,000 permutations and 2 starts per estimate,
// counted in permutations per second; the zipper's expansion of one
// individual of many heterozygous loci. Allocations are counted by a
// replacement of the global operator new in this program: an estimation
// allocates only per call, never per iteration, and the allocations of a
// test do not grow with its permutations.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "foundation/parallel.h"
#include "generated_sample.h"
#include "haplotypes/beyond_em.h"
#include "popgen/popgen.h"
#include "settings/settings.h"

namespace {
std::atomic<long> allocations{0};
} // namespace

// The replacement pair allocates with malloc and frees with free, which GCC
// cannot match up.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t n) {
    ++allocations;
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace {
// The generated sample as a sample of unknown phase.
struct Estimation : GeneratedSample {
    PopGenetics sample;
    settings s;

    Estimation() {
        sample.allele_db = &alleles;
        sample.profile.GenotypicData = 1;
        sample.profile.GameticPhase = 0;
        sample.sample_size = 2.0 * individuals;
        sample.phenotypes = phenotypes;
        s.InitialCondEMLD = 2;
        settings::set_message("benchmark");
    }
};

Estimation& estimation() {
    static Estimation e;
    return e;
}

void BM_ConventionalEM(benchmark::State& state) {
    Estimation& e = estimation();
    // The genotypes and candidates once, as the estimator builds them.
    double F = 0.0;
    int distinct = 0;
    e.sample.calc_ML_hapl_freq_hill95_LD(e.sample.phenotypes, e.sample.candidates, e.s, distinct, 0, F, 0, 1,
                                         1, 1e-7);
    EMProblem problem;
    problem.load(e.sample.phenotypes, e.sample.candidates, e.sample.sample_size);
    int64_t iterations = 0;
    long allocated = 0;
    for (auto _ : state) {
        const long before = allocations;
        benchmark::DoNotOptimize(problem.estimate(e.s, 10, 1000, 1e-7, 0, F, distinct));
        allocated += allocations - before;
        iterations += problem.iterations;
    }
    state.counters["EM_iterations"] =
        benchmark::Counter(static_cast<double>(iterations), benchmark::Counter::kIsRate);
    state.counters["iterations_per_estimate"] =
        static_cast<double>(iterations) / static_cast<double>(state.iterations());
    state.counters["allocations_per_estimate"] =
        static_cast<double>(allocated) / static_cast<double>(state.iterations());
    state.counters["genotypes"] = problem.genotype_count();
    state.counters["candidates"] = problem.candidate_count();
}
BENCHMARK(BM_ConventionalEM)->Unit(benchmark::kMillisecond);

// The whole estimator, genotype expansion of a fresh candidate list included.
void BM_ConventionalEMWithExpansion(benchmark::State& state) {
    Estimation& e = estimation();
    for (auto _ : state) {
        TPhenDB phenotypes;
        phenotypes = e.phenotypes;
        TPopHaploDB candidates;
        double F = 0.0;
        int distinct = 0;
        benchmark::DoNotOptimize(e.sample.calc_ML_hapl_freq_hill95_LD(phenotypes, candidates, e.s, distinct,
                                                                      0, F, 0, 10, 1000, 1e-7));
    }
}
BENCHMARK(BM_ConventionalEMWithExpansion)->Unit(benchmark::kMillisecond);

// The test of one pair with N = state.range(0) permutations on
// state.range(1) threads. The allocations of a test are those of the
// observed estimate and of the permutations' storage: the same for any
// number of permutations.
void BM_LinkageTestOfOnePair(benchmark::State& state) {
    Estimation& e = estimation();
    const long N = state.range(0);
    parallel::set_thread_count(static_cast<int>(state.range(1)));
    long permutations = 0;
    long allocated = 0;
    for (auto _ : state) {
        int selection[3] = {2, 0, 1};
        long done = 0;
        double S = 0, ln_LD = 0, ln_LE = 0;
        const long before = allocations;
        benchmark::DoNotOptimize(e.sample.calc_link_dis_prob(selection, e.sample.phenotypes, e.s, done, S,
                                                             ln_LD, ln_LE, 0, N, 1000, 1e-7));
        allocated += allocations - before;
        permutations += done;
    }
    state.counters["permutations"] =
        benchmark::Counter(static_cast<double>(permutations), benchmark::Counter::kIsRate);
    state.counters["allocations_per_test"] =
        static_cast<double>(allocated) / static_cast<double>(state.iterations());
    parallel::set_thread_count(0);
}
BENCHMARK(BM_LinkageTestOfOnePair)
    ->ArgsProduct({{1000, 4000}, {1, 2, 4, 8}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The zipper's expansion of one individual heterozygous at h =
// state.range(0) loci, the first h - 2 estimated before with the phase as
// read: four genotypes are kept. Found from the reference, the time grows
// with h; trying every phase (as recessive data still do), with 2^(h-1).
struct LastWindow {
    TAlleleDB alleles;
    TPopHaploDB reference;
    MY_TArrayAsVector<int> mask;
    TPopHaplotype g[2];

    explicit LastWindow(int h) : mask(h + 1, 10) {
        for (int l = 0; l < h; ++l) {
            alleles.InsertAllPos(l, my_string("1"), 0.0);
            alleles.InsertAllPos(l, my_string("2"), 0.0);
            mask[l] = l < h - 2;
        }
        for (int k = 0; k < 2; ++k) {
            TPopHaplotype cut;
            for (int l = 0; l < h; ++l) {
                g[k].alleles.Add(alleles.loci.table[l]->alleles.table[k]);
                if (l < h - 2) cut.alleles.Add(alleles.loci.table[l]->alleles.table[k]);
            }
            reference.insert(cut, 0.5);
        }
    }
};

template <bool every_phase> void BM_CompatibleExpansion(benchmark::State& state) {
    LastWindow w(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        TPhenotype p(&w.g[0], &w.g[1], 0);
        TPopHaploDB candidates;
        if (every_phase) {
            // Every configuration tried against the reference.
            const TPhenotype::ExpansionPlaces places{"bench", "bench"};
            p.expand_configurations(
                candidates, &w.alleles, 0, false, places,
                [](const TPopHaplotype& w1, const TPopHaplotype& w2, void* context) {
                    const LastWindow& lw = *static_cast<const LastWindow*>(context);
                    for (const TPopHaplotype* x : {&w1, &w2}) {
                        TPopHaplotype cut;
                        for (int l = 0; l < x->alleles.count; ++l)
                            if (lw.mask[x->alleles.table[l]->locus_index])
                                cut.alleles.Add(x->alleles.table[l]);
                        if (!lw.reference.find(cut)) return false;
                    }
                    return true;
                },
                &w);
        } else {
            p.build_compatible_genotypes(w.reference, w.mask.block, candidates, &w.alleles, 0, 0.0);
        }
        benchmark::DoNotOptimize(p.genotypes.count);
    }
}
BENCHMARK_TEMPLATE(BM_CompatibleExpansion, false)
    ->Arg(12)
    ->Arg(16)
    ->Arg(20)
    ->Arg(64)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_CompatibleExpansion, true)->Arg(12)->Arg(16)->Arg(20)->Unit(benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
