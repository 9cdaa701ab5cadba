// A spatial (range) expansion in an infinite-island model of demes, fitted
// to the mismatch distribution of one sample: the
// 3-parameter model (tau, theta and M, one deme size throughout) and the
// 4-parameter model (tau, theta0 and theta1 before and after the expansion,
// and M). Both are fitted by least squares with Hooke and Jeeves' pattern
// search from random starting points; the 3-parameter fit is followed by the
// parametric bootstrap of its base class when replicates are asked for.
//
// M = 2Nm is the number of migrants exchanged by a deme; in the 3-parameter
// model theta lives in theta1 and theta0 follows it.
#pragma once

#include <iosfwd>

#include "expdem.h"

class mismatchSpatialExpansion : public ann_missmatch {
  public:
    mismatchSpatialExpansion(PopGenetics* sample, settings* s);

    void init_data(double const& t0, double const& t1, double const& t, double const& m, double const& rate);
    void solve_least_square_spatial_expansion_3_par(std::ostream& result);
    void solve_least_square_spatial_expansion_4_par(std::ostream& result);

    // Model frequency of i differences; both move the parameters back into
    // the model's domain on the object itself.
    double f_i_spatial_exp_3p(int const& i);
    double f_i_spatial_exp_4p(int const& i);
    // Sums of squared deviations over classes 1 .. n-1.
    double f_S_Spatial_Exp_3p(double* x, double* y, int const& n);
    double f_S_Spatial_Exp_4p(double* x, double* y, int const& n);
    // Multi-start searches (three and ten random starts); 1 when converged.
    int hook_jeeves_spatial_exp_3_par(double* x, double* y, int const& n, int const& steps,
                                      double const& prec);
    int hook_jeeves_spatial_exp_4_par(double* x, double* y, int const& n, int const& steps,
                                      double const& prec);

    // The parametric bootstrap of the 3-parameter fit.
    void make_bootstrap_spatial_exp(double* x, double* y, double* model, int& n, int const& q,
                                    std::ostream& result, int64_t pairs);
    // One sample of a deme of a range expansion under the fitted values.
    int simulate_spatial_exp(double* x, double* y, int& n);

    double M;
    // M at the bootstrap quantiles 0.025, 0.05, 0.95 and 0.975.
    double m_quantiles[4];

  protected:
    const BootstrapLayout& bootstrap_layout() const override;
    void bootstrap_parameters(double p[3]) const override;
    void save_parameters(double p[4]) const override;
    void restore_parameters(const double p[4]) override;
    int simulate_replicate(double* x, double* y, int& n) override;
    int refit_replicate(double* x, double* y, int n) override;
    void store_quantiles(const double* const sorted[3], int N) override;

  private:
    // The spatial expansion's expected mismatch for i differences with the
    // deme size theta_before before the expansion and theta after it.
    double spatial_model(int i, double theta_before, double theta) const;
    // Scales of the random starts: the observed mean number of differences
    // and 1/y[1] - 1 (100 without identical pairs).
    void start_scales(const double* x, const double* y, int n, double& mean, double& scale) const;
};
