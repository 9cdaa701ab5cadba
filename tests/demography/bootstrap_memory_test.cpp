// The memory of the expansion bootstraps: the simulated samples keep each
// distinct sequence once rather than a sequence per gene copy, and the
// values of the replicates grow with the replicates made.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <vector>

#include "demography/expdem.h"
#include "demography/genealgy.h"
#include "demography/spatialexp.h"
#include "foundation/public.h"
#include "popgen/popgen.h"
#include "settings/settings.h"
#include "support/watched_allocations.h"

namespace {
// A sample of `copies` gene copies whose mismatch counts are given.
struct Counted {
    Counted(const std::vector<int64_t>& counts, int copies) {
        const int D = static_cast<int>(counts.size());
        p.largest_distance = D;
        p.last_expected_class = D;
        p.observed_mismatch = new int64_t[2 * D + 1]();
        std::copy(counts.begin(), counts.end(), p.observed_mismatch);
        p.expected_mismatch = new double[2 * D + 1]();
        p.sample_size = copies;
        p.num_polymorphic_loci = 5;
        p.name = "sample";
    }
    PopGenetics p;
};

// A fit that raises the stop flag after `replicates` simulations.
template <class Fit> class StopsAfter : public Fit {
  public:
    StopsAfter(PopGenetics* sample, settings* s, int replicates) : Fit(sample, s), left(replicates) {}
    int simulate_replicate(double* x, double* y, int& n) override {
        if (--left <= 0) this->run_settings->StopFlag = 1;
        return Fit::simulate_replicate(x, y, n);
    }
    int left;
};
} // namespace

TEST(BootstrapMemory, TheSequencesOfASimulatedSampleAreKeptOncePerDistinctSequence) {
    // 40,000 gene copies in two haplotypes one difference apart: each
    // replicate is a genealogy of them all. A sequence of 400 sites on every
    // copy took about 1.9 KB a copy; the genealogy's two nodes a copy and
    // the distinct sequences take a ninth of that.
    const int copies = 40000;
    const int64_t n = copies / 2;
    Counted sample({n * (n - 1), n * n}, copies);
    for (const bool spatial : {false, true}) {
        SCOPED_TRACE(spatial ? "spatial expansion" : "sudden expansion");
        settings s;
        initialize_ran3(-4);
        const long long bytes = watched_allocations::watch([&] {
                                    std::stringstream out;
                                    if (spatial) {
                                        mismatchSpatialExpansion fit(&sample.p, &s);
                                        fit.init_data(0.0, 0.0, 0.0, 0.0, 1.0);
                                        fit.num_boot = 2;
                                        fit.solve_least_square_spatial_expansion_3_par(out);
                                    } else {
                                        ann_missmatch fit(&sample.p, &s);
                                        fit.init_data(0.0, 0.0, 0.0, 1.0);
                                        fit.num_boot = 2;
                                        fit.solve_least_square_rh(out);
                                    }
                                    EXPECT_NE(out.str().find("Test of goodness-of-fit"), std::string::npos);
                                }).peak;
        EXPECT_LT(bytes, 400LL * copies);
        sample.p.tree.allocate_tree(1);
    }
}

TEST(BootstrapMemory, TheReplicatesValuesGrowWithTheReplicatesMade) {
    // A million replicates asked, three made before a stop: nothing is
    // sized for the million (500 classes of them took 4 GB at once).
    settings s;
    Counted sample({40, 60, 50, 30, 10, 5}, 20);
    StopsAfter<ann_missmatch> fit(&sample.p, &s, 3);
    fit.init_data(0.0, 0.0, 0.0, 1.0);
    fit.num_boot = 1000000;
    initialize_ran3(-6);
    const std::size_t request = watched_allocations::watch([&] {
                                    std::stringstream out;
                                    fit.solve_least_square_rh(out);
                                }).largest;
    EXPECT_EQ(fit.failed, 0);
    EXPECT_LT(request, std::size_t{1} << 20);
}
