/*
 * Fits a spatial range expansion to an observed mismatch distribution by least squares, with one
 * theta or with separate thetas before and after the expansion. Each fit gets its arrays from
 * prepare_arrays, runs a pattern search from several random starts, and then fills the model
 * column from the best parameters. The parameters live in the members theta0, theta1, tau and M,
 * which the searches move in place and the model functions read and correct. The overrides at the
 * end supply the base class's bootstrap with simulation, refit, parameter copies and quantile
 * storage. Only the one-theta fit runs that bootstrap.
 */
#include "spatialexp.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iomanip>
#include <ostream>

#include "../foundation/public.h"
#include "../popgen/popgen.h"
#include "../settings/settings.h"
#include "genealgy.h"

namespace {
// The largest single-precision value: the best sum of squares before any
// start has been evaluated.
constexpr double no_fit_yet = 3.4028234663852886e38;
// Classes a model evaluation can serve (max_classes + 10 rounded up).
constexpr int model_room = 512;
// A step that has grown beyond this ends the current start of the three-parameter search.
constexpr double step_limit = 10000.0;

// The format flags and the precision stay set on the stream after the call, while setw holds for
// one field only and is therefore repeated by the callers.
std::ostream& fixed_format(std::ostream& out, int decimals) {
    return out << std::fixed << std::showpoint << std::right << std::setprecision(decimals);
}

// The local seed is 1 again at each call. By the usual ran3 convention only a negative seed
// restarts the sequence, so successive calls move on through the generator's own state.
double uniform() {
    int32_t seed = 1;
    return ran3(&seed);
}

} // namespace

mismatchSpatialExpansion::mismatchSpatialExpansion(PopGenetics* sample, settings* s)
    : ann_missmatch(sample, s), M(0.0) {
    std::fill_n(m_quantiles, 4, 0.0);
}

void mismatchSpatialExpansion::init_data(double const& t0, double const& t1, double const& t, double const& m,
                                         double const& rate) {
    ann_missmatch::init_data(t0, t1, t, rate);
    M = m;
}

// ---------------------------------------------------------------------------
// The model

double mismatchSpatialExpansion::spatial_model(int i, double theta_before, double theta) const {
    // The expected mismatch of a deme of an infinite-island
    // range expansion tau units ago: the pairs of a stationary deme
    // (geometric in theta/E), plus those that coalesce before the expansion
    // and carry a Poisson(tau) number of recent differences, less the
    // stationary pairs that the expansion cuts short. Every Poisson term is
    // taken with its factor e^-tau in the exponent, so that none overflows.
    double poisson[model_room];
    // Classes above 511 get the value of class 511, so that the index stays within the array.
    const int top = std::min(i, model_room - 1);
    const double log_tau = std::log(tau);
    for (int m = 0; m <= top; ++m)
        poisson[m] = std::exp(m * log_tau - factln(m) - tau);
    const double E = 1.0 + theta + M;
    const double inner = (M + 1.0) * tau / theta;
    // A is the chance that two genes of a deme have not coalesced since the expansion, (M +
    // e^-inner)/(1 + M), times the chance 1/(1 + theta_before) of no older difference. With both
    // thetas, M and tau at 1, inner is 2 and A is 1.1353/4 = 0.284.
    const double A = (inner >= 300.0 ? M : M + std::exp(-inner)) / ((1.0 + M) * (1.0 + theta_before));
    // This exponent is inner plus tau. The e^-tau part is already in the Poisson terms, so h takes
    // only the rest. Beyond 300 the whole product is negligible and h is set to zero.
    const double h_exponent = tau * E / theta;
    const double h = h_exponent > 300.0 ? 0.0 : std::exp(-tau * (1.0 + M) / theta);
    const double log_before = std::log(theta_before / (1.0 + theta_before));
    const double log_ratio = std::log(theta / E);
    double older = 0.0, cut = 0.0;
    // Two convolutions in one pass: older splits the differences into j from before the expansion
    // and top - j since, and cut splits them into j recent ones and top - j stationary ones.
    for (int j = 0; j <= top; ++j) {
        older += std::exp(j * log_before) * poisson[top - j];
        cut += poisson[j] * std::exp((top - j) * log_ratio);
    }
    // The first term is theta^top/E^(top + 1), taken in logarithms. In the example with all
    // parameters at 1, class 0 gives 0.333 + 0.284 * 0.368 - 0.045 * 0.368 = 0.421.
    return std::exp(top * std::log(theta) - (top + 1) * std::log(E)) + A * older - (h / E) * cut;
}

// The corrections are written to the members and not to copies, since the model divides by theta
// and takes the logarithm of theta and tau. A search that steps to zero or below therefore
// continues from the corrected value.
double mismatchSpatialExpansion::f_i_spatial_exp_3p(int const& i) {
    if (theta1 <= 0.0) theta1 = theta0 = 0.01;
    if (M <= 0.0) M = 1e-5;
    if (tau <= 0.0) tau = 1e-5;
    return spatial_model(i, theta1, theta1);
}

// Unlike the three-parameter form, this corrects each theta separately and leaves theta0 free to
// differ from theta1.
double mismatchSpatialExpansion::f_i_spatial_exp_4p(int const& i) {
    if (theta0 <= 0.0) theta0 = 0.01;
    if (theta1 <= 0.0) theta1 = 0.01;
    if (M <= 0.0) M = 1e-5;
    if (tau <= 0.0) tau = 1e-5;
    return spatial_model(i, theta0, theta1);
}

// The arrays are used from entry 1, and entries 1 to n - 1 enter the sum. Evaluating it can change
// the parameters through the corrections of the model.
double mismatchSpatialExpansion::f_S_Spatial_Exp_3p(double* x, double* y, int const& n) {
    double sum = 0.0;
    for (int k = 1; k < n; ++k) {
        const double d = f_i_spatial_exp_3p(static_cast<int>(x[k])) - y[k];
        sum += d * d;
    }
    return sum;
}

double mismatchSpatialExpansion::f_S_Spatial_Exp_4p(double* x, double* y, int const& n) {
    double sum = 0.0;
    for (int k = 1; k < n; ++k) {
        const double d = f_i_spatial_exp_4p(static_cast<int>(x[k])) - y[k];
        sum += d * d;
    }
    return sum;
}

// ---------------------------------------------------------------------------
// The searches

void mismatchSpatialExpansion::start_scales(const double* x, const double* y, int n, double& mean,
                                            double& scale) const {
    // Entry k holds class k - 1, hence the weight; y[1] is the frequency of identical pairs.
    mean = 0.0;
    for (int k = 1; k < n; ++k)
        mean += (k - 1) * y[k];
    (void)x;
    // Solves y[1] = 1/(1 + scale), the equilibrium frequency of identical pairs: 0.2 gives 4.
    // Without identical pairs the division is impossible and 100 is taken.
    scale = y[1] > 0.0 ? 1.0 / y[1] - 1.0 : 100.0;
}

// Searches from three random starts, one parameter at a time, and leaves the parameters with the
// lowest sum of squares in the members and that sum in last_ssd. Returns 1 when at least one start
// converged.
int mismatchSpatialExpansion::hook_jeeves_spatial_exp_3_par(double* x, double* y, int const& n,
                                                            int const& steps, double const& prec) {
    double mean, scale;
    start_scales(x, y, n, mean, scale);
    auto sum = [&] { return f_S_Spatial_Exp_3p(x, y, n); };
    // The current parameters are the fallback in case no start yields a sum below no_fit_yet, as
    // when the sums are not numbers.
    double best = no_fit_yet, best_M = M, best_tau = tau, best_theta = theta1;
    bool any_converged = false;
    for (int start = 0; start < 3; ++start) {
        // The order of the draws (theta, tau, M) is part of the result: another order gives other
        // starting points from the same random sequence.
        theta1 = 5.0 * uniform();
        theta0 = theta1;
        tau = mean * (0.5 + 1.5 * uniform());
        M = scale * (0.5 + 1.5 * uniform());
        // The added 0.5 keeps the steps of M and tau above zero when scale or mean is zero.
        double steps_of[3] = {0.5 * scale + 0.5, 0.95, 0.5 * mean + 0.5}; // M, theta, tau
        double* values[3] = {&M, &theta1, &tau};
        double g = 0.95;
        bool cut_short = false;
        // With no steps allowed, or a precision no finer than the initial g, the drawn point is
        // evaluated without any search.
        for (int iteration = 0; steps > 0 && prec < 0.95 && !cut_short;) {
            double S = sum();
            for (int c = 0; c < 3 && !cut_short; ++c) {
                double& step = steps_of[c];
                // A step below the precision is set to zero, which freezes its parameter for the
                // rest of this start.
                if (step < prec) {
                    step = 0.0;
                    continue;
                }
                double& value = *values[c];
                const double base = value;
                pattern_move(
                    value, base, step, S, sum, [] {}, [] {});
                theta0 = theta1;
                // A success quadruples the step, a failure halves it; a
                // runaway step ends the start.
                step = value != base ? step * 4.0 : step * 0.5;
                if (step > step_limit) cut_short = true;
            }
            if (cut_short) break;
            ++iteration;
            // The step of M counts at a twentieth, so M is located more coarsely: for a precision
            // of 0.001 its step need only fall to 0.02.
            g = std::max(std::max(steps_of[2], steps_of[1]), steps_of[0] / 20.0);
            if (iteration >= steps || g <= prec) break;
        }
        if (!cut_short && g < prec) any_converged = true;
        // A start that was cut short is evaluated too and can still provide the best fit.
        last_ssd = sum();
        if (last_ssd < best) {
            best = last_ssd;
            best_M = M;
            best_tau = tau;
            best_theta = theta1;
        }
    }
    last_ssd = best;
    M = best_M;
    tau = best_tau;
    theta1 = theta0 = best_theta;
    // The cap is applied after the choice, so last_ssd remains the sum found at the uncapped M.
    if (M > 99999.0) M = 99999.0;
    not_converged = any_converged ? 0 : 1;
    return any_converged ? 1 : 0;
}

// Searches from ten random starts over both thetas, tau and M. Steps here never grow, so there is
// no runaway step to guard against, and the best start's parameters end up in the members.
int mismatchSpatialExpansion::hook_jeeves_spatial_exp_4_par(double* x, double* y, int const& n,
                                                            int const& steps, double const& prec) {
    double mean, scale;
    start_scales(x, y, n, mean, scale);
    auto sum = [&] { return f_S_Spatial_Exp_4p(x, y, n); };
    double best = no_fit_yet, best_M = M, best_tau = tau, best_theta0 = theta0, best_theta1 = theta1;
    double g = 0.95;
    for (int start = 0; start < 10; ++start) {
        theta1 = 5.0 * uniform();
        theta0 = 2.0 * uniform();
        tau = mean * (0.5 + 1.5 * uniform());
        M = scale * (0.5 + 1.5 * uniform());
        // Every start searches with steps of its own: steps carried over
        // from a converged start would leave the later starts where they
        // were drawn.
        double steps_of[4] = {0.95, 0.89, 1.1, 1.0}; // theta1, tau, M, theta0
        double* values[4] = {&theta1, &tau, &M, &theta0};
        g = 0.95;
        int iterations = 0;
        while (g > prec && iterations < steps) {
            double S = sum();
            for (int c = 0; c < 4; ++c) {
                double& step = steps_of[c];
                if (step < prec) {
                    step = 0.0;
                    continue;
                }
                double& value = *values[c];
                const double base = value;
                pattern_move(
                    value, base, step, S, sum, [] {},
                    [&] {
                        // Lowers theta0 to theta1 when a move of theta1 has gone below it: with
                        // theta0 at 1.5 and theta1 moved to 1.2, both become 1.2. Moves of theta0
                        // itself and the random draws are not limited this way.
                        if (c == 0 && theta0 > theta1) theta0 = theta1;
                    });
                // A step shrinks only when its parameter stays put.
                if (value == base) step *= 0.5;
            }
            ++iterations;
            // Weights the steps by the accuracy wanted. At a precision of 0.001, theta1 needs ten
            // halvings (0.95 to 0.00093), but theta0 only seven and M six.
            g = std::max(std::max(steps_of[3] / 10.0, steps_of[0]),
                         std::max(steps_of[1], steps_of[2] / 20.0));
        }
        last_ssd = sum();
        if (last_ssd < best) {
            best = last_ssd;
            best_M = M;
            best_tau = tau;
            best_theta0 = theta0;
            best_theta1 = theta1;
        }
        if (g > prec) {
            log_no_convergence(iterations, g);
            not_converged = 1;
        }
    }
    last_ssd = best;
    M = best_M;
    tau = best_tau;
    theta0 = best_theta0;
    theta1 = best_theta1;
    return g <= prec ? 1 : 0;
}

// ---------------------------------------------------------------------------
// The fits

void mismatchSpatialExpansion::solve_least_square_spatial_expansion_3_par(std::ostream& result) {
    MY_TArrayAsVector<double> x(0, 10), y(0, 10), model(0, 10);
    int n = 0;
    int64_t pairs = 0;
    if (!prepare_arrays(x, y, model, n, pairs)) return;
    const int converged = hook_jeeves_spatial_exp_3_par(x.block, y.block, n, max_steps, precision);
    // Kept now because each refit of the bootstrap runs the same search and overwrites last_ssd.
    obs_ssd = last_ssd;
    if (result.good())
        result << "\n\n===============================================================\n"
               << "Parameters of the spatial expansion assuming constant deme size\n"
               << "===============================================================\n\n";
    if (!converged)
        result << "\nLeast-square procedure to fit expected to observed mismatch distribution\n"
               << "did not converge after " << max_steps << " steps\n"
               << "\n";
    fixed_format(result, 3) << "\nTau                                 : " << std::setw(12) << tau
                            << "\nTheta                               : " << std::setw(12) << theta1
                            << "\nM                                   : " << std::setw(12) << M << "\n";
    raggedness = compute_raggedness_index(x.block, y.block, n);
    fit_results[0] = obs_ssd;
    fit_results[2] = raggedness;
    // The model column must be filled while the members hold the fitted parameters, before the
    // bootstrap refits them.
    for (int k = 1; k <= n; ++k)
        model[k] = f_i_spatial_exp_3p(static_cast<int>(x[k]));
    // Without replicates, or after a failure, only the table is printed; otherwise the bootstrap
    // receives the same arrays.
    if (num_boot == 0 || failed)
        print_model_table(result, x.block, y.block, model.block, n, pairs,
                          "-------------------------------------------\n",
                          "          #Diff     Observed    Model Freq.\n");
    else
        make_bootstrap_spatial_exp(x.block, y.block, model.block, n, max_classes, result, pairs);
    // failed stays as it is: a memory failure of this fit or of its
    // bootstrap must reach the caller.
}

void mismatchSpatialExpansion::solve_least_square_spatial_expansion_4_par(std::ostream& result) {
    MY_TArrayAsVector<double> x(0, 10), y(0, 10), model(0, 10);
    int n = 0;
    int64_t pairs = 0;
    if (!prepare_arrays(x, y, model, n, pairs)) return;
    const int converged = hook_jeeves_spatial_exp_4_par(x.block, y.block, n, max_steps, precision);
    obs_ssd = last_ssd;
    if (result.good()) {
        result << "\n\nParameters of the spatial expansion assuming different deme size before (theta0) and "
                  "after (theta1) expansion\n";
        // One dash for each of the 109 characters of the heading.
        for (int i = 0; i < 109; ++i)
            result << '-';
        result << "\n\n";
        if (!converged)
            result << "\nLeast square procedure to fit model mismatch distribution\n"
                   << "and observed distribution did not converge after " << max_steps << "\n"
                   << "steps\n"
                   << "\n";
        fixed_format(result, 3) << "\nTau                                 : " << std::setw(12) << tau
                                << "\nTheta0                              : " << std::setw(12) << theta0
                                << "\nTheta1                              : " << std::setw(12) << theta1
                                << "\nM                                   : " << std::setw(12) << M << "\n";
    }
    raggedness = compute_raggedness_index(x.block, y.block, n);
    fit_results[0] = obs_ssd;
    fit_results[2] = raggedness;
    for (int k = 1; k <= n; ++k)
        model[k] = f_i_spatial_exp_4p(static_cast<int>(x[k]));
    // No bootstrap follows here: refit_replicate uses the three-parameter search, which would not
    // match this model.
    print_model_table(result, x.block, y.block, model.block, n, pairs,
                      "-------------------------------------------\n",
                      "          #Diff     Observed    Model Freq.\n");
}

// ---------------------------------------------------------------------------
// The bootstrap

int mismatchSpatialExpansion::simulate_spatial_exp(double* x, double* y, int&) {
    // Theta is a divisor below, so a value of zero or less yields no replicate and returns 0.
    const double theta = theta1;
    if (theta <= 0.0) return 0;
    const double N = pop_size;
    // Turns the scaled parameters into those of the simulation. With theta 4, N 1000, tau 6 and M
    // 10, the mutation rate is 0.002, the expansion time 1.5 and the migration argument 5.
    pop_sample->simulate_range_exp(theta / (2.0 * N), m1, INFINITE_ALLELE, -1.0, 1.0, 1.0, transition_ratio,
                                   tau / theta, M / 2.0, pop_size);
    calc_mismatch(x, y, pop_sample->gene_copy_count(), max_classes);
    // This count is static and shared by all nodes, so it is cleared before another replicate is
    // simulated.
    if (pop_sample->tree.num_tips != 0) TNode::hits.count = 0;
    return 1;
}

void mismatchSpatialExpansion::make_bootstrap_spatial_exp(double* x, double* y, double* model, int& n,
                                                          int const& q, std::ostream& result, int64_t pairs) {
    run_bootstrap(x, y, model, n, q, result, pairs);
    theta0 = theta1;
}

const ann_missmatch::BootstrapLayout& mismatchSpatialExpansion::bootstrap_layout() const {
    // The labels follow the order of bootstrap_parameters (tau, M, theta), which store_quantiles
    // also relies on. The layout is static because a reference to it is returned.
    static const BootstrapLayout layout = {{"Tau:", "M:", "Theta:"},
                                           "mismatchSpatialExp",
                                           "mismatchSpatialExpCI",
                                           "\n---------------------\n\n",
                                           "\nConfidence region for the observed mismatch:\n"};
    return layout;
}

void mismatchSpatialExpansion::bootstrap_parameters(double p[3]) const {
    p[0] = tau;
    p[1] = M;
    p[2] = theta1;
}

// All four parameters are saved, in an order of their own that restore_parameters must mirror; it
// is not the order of bootstrap_parameters.
void mismatchSpatialExpansion::save_parameters(double p[4]) const {
    p[0] = theta0;
    p[1] = theta1;
    p[2] = tau;
    p[3] = M;
}

void mismatchSpatialExpansion::restore_parameters(const double p[4]) {
    theta0 = p[0];
    theta1 = p[1];
    tau = p[2];
    M = p[3];
}

int mismatchSpatialExpansion::simulate_replicate(double* x, double* y, int& n) {
    return simulate_spatial_exp(x, y, n);
}

int mismatchSpatialExpansion::refit_replicate(double* x, double* y, int n) {
    return hook_jeeves_spatial_exp_3_par(x, y, n, max_steps, precision);
}

// Takes the limits of the 95% and 90% intervals. Tau goes to fit_results 4 to 7 and theta to 8 to
// 11, while M has its own array; the 0.95 level of tau, for instance, lands in entry 6.
void mismatchSpatialExpansion::store_quantiles(const double* const sorted[3], int N) {
    static const double levels[4] = {0.025, 0.05, 0.95, 0.975};
    for (int l = 0; l < 4; ++l) {
        const int k = percentile_index(levels[l], N);
        fit_results[4 + l] = sorted[0][k];
        fit_results[8 + l] = sorted[2][k];
        m_quantiles[l] = sorted[1][k];
    }
}
