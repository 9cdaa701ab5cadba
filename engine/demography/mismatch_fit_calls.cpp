#include "mismatch_fit_calls.h"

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
} // namespace

int fit_sudden_expansion(PopGenetics& sample, settings& s, std::ostream& result) {
    ann_missmatch fit(&sample, &s);
    set_up(fit, sample, s);
    fit.init_data(0.0, 0.0, 0.0, 1.0);
    fit.solve_least_square_rh(result);
    double* kept = sample.demographic_expansion;
    kept[0] = fit.tau;
    kept[1] = fit.theta0;
    kept[2] = fit.theta1;
    for (int i = 0; i < 16; ++i)
        kept[3 + i] = fit.fit_results[i];
    return fit.failed;
}

int fit_spatial_expansion(PopGenetics& sample, settings& s, std::ostream& result, SpatialFitValues& values) {
    mismatchSpatialExpansion fit(&sample, &s);
    set_up(fit, sample, s);
    fit.init_data(0.0, 0.0, 0.0, 0.0, 1.0);
    const int kind = s.MismatchSpatialExpNumParams;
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
    double* kept = sample.spatial_expansion;
    kept[0] = fit.tau;
    kept[1] = fit.theta0;
    kept[2] = fit.M;
    for (int i = 0; i < 12; ++i)
        kept[3 + i] = fit.fit_results[i];
    for (int i = 0; i < 4; ++i)
        kept[15 + i] = fit.m_quantiles[i];
    return fit.failed;
}
