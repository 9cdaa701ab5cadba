// The parametric bootstraps of the expansion fits on a large sample: 100
// replicates of a sample of 20,000 gene copies, each replicate a genealogy of
// the whole sample with its mutations, the mismatch distribution of the
// simulated gene copies and a refit. The observed sample is four haplotypes
// of 5,000 copies each, three of them one difference away from the fourth
// (so two from each other). Target: the 100 replicates in under 5 s. The
// spatial fit's refit does not converge on most of these samples, and its
// 100 replicates take several times as many simulations (the counter
// "attempts").
//
// And the sudden expansion's bootstrap where the refits are the work: 200
// replicates of a sample of 100 gene copies whose mismatch distribution has
// two modes over 30 classes, so that every refit fits many classes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <ostream>
#include <sstream>

#include "demography/expdem.h"
#include "demography/genealgy.h"
#include "demography/spatialexp.h"
#include "foundation/public.h"
#include "popgen/popgen.h"
#include "run/qelestart.h"
#include "settings/settings.h"

namespace {
constexpr int haplotypes = 4;
constexpr int copies_each = 5000;
constexpr int replicates = 100;

// A sample's mismatch counts, as the mismatch distribution leaves them.
struct CountedSample {
    CountedSample(const int64_t* counts, int D, int copies, int sites) {
        p.largest_distance = D;
        p.last_expected_class = D;
        p.observed_mismatch = new int64_t[2 * D + 1]();
        std::copy_n(counts, D, p.observed_mismatch);
        p.expected_mismatch = new double[2 * D + 1]();
        p.sample_size = copies;
        p.num_polymorphic_loci = sites;
        p.name = "bench";
    }
    PopGenetics p;
};

struct FourHaplotypes {
    FourHaplotypes() {
        const int64_t n = copies_each;
        const int64_t across = n * n;
        p.largest_distance = 2;
        p.last_expected_class = 2;
        p.observed_mismatch = new int64_t[5]();
        p.observed_mismatch[0] = haplotypes * n * (n - 1) / 2;
        p.observed_mismatch[1] = 3 * across;
        p.observed_mismatch[2] = 3 * across;
        p.expected_mismatch = new double[5]();
        p.sample_size = haplotypes * copies_each;
        p.num_polymorphic_loci = 3;
        p.name = "bench";
    }
    PopGenetics p;
};

// One bootstrap of `count` replicates of the sample per iteration, from
// one seed; solve sets the fit's starting values and runs it.
template <class Fit, class Solve>
void bootstrap_of(benchmark::State& state, PopGenetics& sample, int count, Solve solve) {
    silentQelevand = true;
    settings s;
    for (auto _ : state) {
        initialize_ran3(-5);
        settings::global_work_done = 0.0;
        std::stringstream document;
        Fit fit(&sample, &s);
        fit.pop_name = "bench";
        fit.num_boot = count;
        fit.obs_pol_sites = sample.num_polymorphic_loci;
        solve(fit, document);
        benchmark::DoNotOptimize(fit.fit_results[1]);
    }
    state.SetItemsProcessed(state.iterations() * count);
    // Replicates simulated, those whose refit did not converge included.
    state.counters["attempts"] = static_cast<double>(settings::global_work_done);
}

template <class Fit, class Solve> void bootstrap_of_four_haplotypes(benchmark::State& state, Solve solve) {
    FourHaplotypes sample;
    bootstrap_of<Fit>(state, sample.p, replicates, solve);
}

void BM_SuddenExpansionBootstrapLargeSample(benchmark::State& state) {
    bootstrap_of_four_haplotypes<ann_missmatch>(state, [](ann_missmatch& fit, std::ostream& document) {
        fit.init_data(0.0, 0.0, 0.0, 1.0);
        fit.solve_least_square_rh(document);
    });
}
BENCHMARK(BM_SuddenExpansionBootstrapLargeSample)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

void BM_SpatialExpansionBootstrapLargeSample(benchmark::State& state) {
    bootstrap_of_four_haplotypes<mismatchSpatialExpansion>(
        state, [](mismatchSpatialExpansion& fit, std::ostream& document) {
            fit.init_data(0.0, 0.0, 0.0, 0.0, 1.0);
            fit.solve_least_square_spatial_expansion_3_par(document);
        });
}
BENCHMARK(BM_SpatialExpansionBootstrapLargeSample)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

void BM_SuddenExpansionBootstrapManyClasses(benchmark::State& state) {
    // 4,950 pairs: a mode of recent differences and one about 20 differences
    // back.
    static const int64_t counts[] = {370, 500, 450, 330, 190, 150, 100, 80, 90, 110, 140, 170, 200, 230, 250,
                                     260, 250, 230, 200, 170, 140, 110, 80, 60, 40,  20,  15,  10,  3,   2};
    CountedSample sample(counts, 30, 100, 45);
    bootstrap_of<ann_missmatch>(state, sample.p, 200, [](ann_missmatch& fit, std::ostream& document) {
        fit.init_data(0.0, 0.0, 0.0, 1.0);
        fit.solve_least_square_rh(document);
    });
}
BENCHMARK(BM_SuddenExpansionBootstrapManyClasses)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();
} // namespace

BENCHMARK_MAIN();
