#include "mismatch_fit_calls.h"

#include <algorithm>

#include "../popgen/popgen.h"
#include "../settings/settings.h"
#include "spatialexp.h"

namespace {
// The settings every fit object takes from its caller.
void set_up(ann_missmatch& fit, PopGenetics& sample, settings& s) {
    fit.pop_name = sample.name;
    fit.model_kind = 2;
    fit.alpha = 0.05;
    fit.num_boot = s.NumBootExpDem > 0 ? s.NumBootExpDem : 0;
    fit.transition_ratio = 0.33;
    fit.obs_pol_sites = sample.num_polymorphic_loci;
}

// The values of a fit a sample keeps: the three parameters, SSD, its P
// value, raggedness, its P value, then the four quantiles of each
// parameter. -1 marks a value not computed.
constexpr int kept_values = 19;
constexpr double not_computed = -1.0;

// A fit that did not run, or failed (memory), keeps nothing: every value
// "not computed".
void keep_nothing(double* kept) {
    std::fill_n(kept, kept_values, not_computed);
}

// A fit without a bootstrap has neither P values nor quantiles.
void forget_bootstrap(double* kept) {
    kept[4] = kept[6] = not_computed;
    std::fill(kept + 7, kept + kept_values, not_computed);
}
} // namespace

int fit_sudden_expansion(PopGenetics& sample, settings& s, std::ostream& result) {
    ann_missmatch fit(&sample, &s);
    set_up(fit, sample, s);
    fit.init_data(0.0, 0.0, 0.0, 1.0);
    fit.solve_least_square_rh(result);
    double* kept = sample.demographic_expansion;
    if (fit.failed) {
        keep_nothing(kept);
        return 1;
    }
    kept[0] = fit.tau;
    kept[1] = fit.theta0;
    kept[2] = fit.theta1;
    for (int i = 0; i < 16; ++i)
        kept[3 + i] = fit.fit_results[i];
    if (fit.num_boot == 0) forget_bootstrap(kept);
    return 0;
}

int fit_spatial_expansion(PopGenetics& sample, settings& s, std::ostream& result, SpatialFitValues& values) {
    mismatchSpatialExpansion fit(&sample, &s);
    set_up(fit, sample, s);
    fit.init_data(0.0, 0.0, 0.0, 0.0, 1.0);
    const int kind = s.MismatchSpatialExpNumParams;
    double* kept = sample.spatial_expansion;
    // Any other kind fits nothing: the sample keeps "not computed".
    if (kind != 2 && kind != 3 && kind != 4) {
        keep_nothing(kept);
        return 0;
    }
    if (kind == 4 || kind == 2) {
        fit.solve_least_square_spatial_expansion_4_par(result);
        values.four_parameters = true;
        values.theta0_4 = fit.theta0;
        values.tau4 = fit.tau;
        values.theta1_4 = fit.theta1;
        values.M4 = fit.M;
    }
    if (kind == 3 || kind == 2) {
        fit.solve_least_square_spatial_expansion_3_par(result);
        values.three_parameters = true;
        values.tau3 = fit.tau;
        values.theta3 = fit.theta1;
        values.M3 = fit.M;
    }
    if (fit.failed) {
        keep_nothing(kept);
        return 1;
    }
    kept[0] = fit.tau;
    kept[1] = fit.theta0;
    kept[2] = fit.M;
    for (int i = 0; i < 12; ++i)
        kept[3 + i] = fit.fit_results[i];
    for (int i = 0; i < 4; ++i)
        kept[15 + i] = fit.m_quantiles[i];
    // Only the 3-parameter fit has a bootstrap.
    if (fit.num_boot == 0 || kind == 4) forget_bootstrap(kept);
    return 0;
}
