// The contract of the two fit calls of the mismatch distribution, as the
// sample drivers see them. The drivers belong to a lower subsystem than the
// fits: they include this header alone, which declares the two calls and
// the values they hand back, and never the fit classes themselves.
#pragma once

#include <iosfwd>

class PopGenetics;
class settings;

// Rogers and Harpending's sudden expansion fitted to the sample's mismatch
// distribution (already computed), with its bootstrap of NumBootExpDem
// replicates, written into result. The sample keeps, in
// demographic_expansion, tau, theta0, theta1 and the 16 values of the fit
// (SSD and its P value, raggedness and its P value, the 0.025, 0.05, 0.95
// and 0.975 quantiles of tau, theta0 and theta1); -1 stands for a value not
// computed (the P values and quantiles without a bootstrap, every value
// after a failure). Returns 1 after a memory failure of the fit, else 0.
int fit_sudden_expansion(PopGenetics& sample, settings& s, std::ostream& result);

// The fitted values of the spatial expansion models that ran.
struct SpatialFitValues {
    bool three_parameters = false;
    double tau3 = 0.0, theta3 = 0.0, M3 = 0.0;
    bool four_parameters = false;
    double theta0_4 = 0.0, tau4 = 0.0, theta1_4 = 0.0, M4 = 0.0;
};

// Ray et al.'s spatial expansion: by MismatchSpatialExpNumParams the
// 3-parameter fit (3), the 4-parameter fit (4), or both, 4 first (2); the
// 3-parameter fit with its bootstrap. The sample keeps, in
// spatial_expansion, tau, theta and M of the last fit, its SSD, P value,
// raggedness and P value, the quantiles of tau and theta, then those of M;
// -1 as for the sudden expansion, and for every value when the kind is none
// of 2, 3 and 4 (no fit). Returns 1 after a memory failure, else 0.
int fit_spatial_expansion(PopGenetics& sample, settings& s, std::ostream& result, SpatialFitValues& values);
