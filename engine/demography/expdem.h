// Rogers and Harpending's (1992) sudden (demographic) expansion fitted to the
// mismatch distribution of one sample by least squares between observed and
// expected mismatch (as Rogers (1995) fits it), with Harpending's (1994) raggedness index and the
// parametric bootstrap that gives the fit its goodness-of-fit P values and
// percentile confidence intervals.
//
// Classes of a distribution are numbered from 1: class k holds the pairs of
// gene copies that differ at k - 1 sites. x[k] = k - 1, y[k] is the relative
// frequency of the class; a distribution in use is described by n, the number
// of its classes plus one, class n being the first empty one.
//
// The parameters are in mutational units: theta0 = 2N0u before the
// expansion, theta1 = 2N1u after it, tau = 2ut with t the generations since
// the expansion.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "../foundation/containers.h"
#include "../foundation/cstring.h"
#include "hnum.h"
#include "pair_differences.h"
#include "sudden_surface.h"

class PopGenetics;
class settings;

class ann_missmatch {
  public:
    ann_missmatch(PopGenetics* sample, settings* s);
    virtual ~ann_missmatch();
    ann_missmatch(const ann_missmatch&) = delete;
    ann_missmatch& operator=(const ann_missmatch&) = delete;

    // Starting values and the search's limits.
    void init_data(double const& t0, double const& t1, double const& t, double const& rate);
    // The fit, its bootstrap and their output into the result document.
    void solve_least_square_rh(std::ostream& result);

    // The sample's observed mismatch counts (not yet divided by the number
    // of pairs) into x and y, with n and the number of pairs. Always 1.
    int read_mismatch_pop(double* x, double* y, int& n, int64_t& pairs);
    // Model frequency of i differences at the current parameters; moves the
    // parameters back into the model's domain (theta0 > 0, tau > 0,
    // theta1 >= theta0) on the object itself.
    double f_i_exp(int const& i);
    // Sum of squared deviations over classes 1 .. n-1.
    double f_SRod_Harp(double* x, double* y, int const& n);
    // Hooke and Jeeves' pattern search of theta0, theta1 and tau from the
    // current values, then descents from its end and from the valleys of a
    // grid: the least sum of squares found is kept (parameters and
    // last_ssd). 1 when the pattern search converged.
    int hook_jeeves_rh(double* x, double* y, int const& n, int const& steps, double const& prec);
    // Harpending's raggedness of the frequencies y over classes 1 .. n.
    double compute_raggedness_index(double* x, double* y, int n);
    // Mean number of differences over classes 1 .. n-1.
    double calc_mean_mssm(double* x, double* y, int const& n);
    void run() {}

    // The parametric bootstrap of the fit (num_boot replicates).
    void make_bootstrap(double* x, double* y, double* model, int& n, int const& q, std::ostream& result,
                        int64_t pairs);
    // One sample simulated under the fitted sudden expansion, its mismatch
    // distribution into x and y; 0 when theta1 <= 0.
    int simulate_miss(double* x, double* y, int& n);
    // The mismatch distribution of the tips of the sample's tree over
    // classes 1 .. nc-1, and the number of polymorphic sites; the pairs are
    // counted from the distinct sequences and their copies.
    void calc_mismatch(double* x, double* y, int sample_size, int nc);

    double theta0;
    double theta1;
    double tau;
    // Parameters of the multi-rate model, which this fit only sets.
    double rate_ratio;
    double rate1;
    double rate2;
    double gamma_a;
    int num_classes;
    double sim_pol_sites;
    PopGenetics* pop_sample;
    settings* run_settings;
    int max_classes;
    double raggedness;
    // 1 after a memory failure; only ever set.
    int failed;
    int not_converged;
    int use_rh_search;
    // N of the simulations: mu = theta / 2N, N generations per unit.
    int pop_size;
    int64_t num_pairs;
    // Sites of every simulated sample.
    int m1;
    int m2;
    int m3;
    double last_ssd;
    int model_kind;
    double transition_ratio;
    int obs_pol_sites;
    int max_steps;
    double precision;
    int num_boot;
    double p_ssd;
    double obs_ssd;
    double alpha;
    // SSD, P(SSD), raggedness, P(raggedness), then the 0.025, 0.05, 0.95 and
    // 0.975 quantiles of tau, theta0 and theta1.
    double fit_results[16];
    my_string pop_name;

    // -----------------------------------------------------------------
    // The multi-rate variant: sites in rate classes, several mutations per
    // site allowed. The expected distribution of the number of mutations
    // (the sudden expansion's) becomes that of visible differences through
    // the H numbers of the combined table. No analysis runs it.

    // The multi-rate fit of the sample's observed distribution, written into
    // result, with `replicates` bootstrap replicates. The model_kind gives
    // the classes: 2 (m1 and m2 sites, the first at rate_ratio), 3 (m1, m2
    // and m3 sites at rate1, rate2 and 1) or 5 (the table of h_file).
    void solve_least_square(std::ifstream& in, std::ostream& result, int const& replicates);
    // Expected frequency of a differences: sum over c of H[a][c] times the
    // chance of c mutations, from the vectors init_f_i_exp_vect prepared; 0
    // rather than a negative sum.
    double f_i_exp_2r(int const& a);
    // The chances of 0, 1, ... mutations between two gene copies under the
    // sudden expansion at the current parameters (corrected as f_i_exp
    // corrects them), with the equilibrium terms of theta0 and theta1 they
    // come from, until the terms fall below 0.001 threshold (1000 at most);
    // count receives their number.
    void init_f_i_exp_vect(double const& threshold, int& count);
    // Sum of squared deviations of the multi-rate model over classes 1 ..
    // n - 1; 10 when the combined table has fewer rows than differences.
    double f_S2Rate(double* x, double* y, int const& n);
    // Hooke and Jeeves' search of theta0, theta1 and tau on f_S2Rate (steps
    // 5, 1 and 1, multiplied by 4 after a success and halved otherwise); 1
    // when it converged.
    int hook_jeeves(double* x, double* y, int const& n, int const& steps, double const& prec);
    // The estimates into result and the model's frequencies of classes 1 ..
    // n into model.
    void make_xl_file(double* x, double* y, double* model, int const& n, std::ostream& result);
    // The sum of squares over a grid of tau (0.4 .. 8), theta0 and theta1
    // (0.05 .. 1) into "plot_out.xl" of the results folder; the parameters
    // are restored.
    void plot_fS(double* x, double* y, int const& n);
    void conj_grad() {}

    // Tables of the classes' sites (m1, m2, m3) and the combined table.
    Ex_HNum h_tables[4];
    // A ready-made table (model_kind 5), read from h_directory.
    std::string h_file;
    // Where the H-files of the classes lie; empty to compute them.
    std::string h_directory;

  protected:
    // Equilibrium terms theta^k/(theta + 1)^(k + 1) of theta0 and theta1 and
    // the chances of k mutations, k = 0 .. mutation_count - 1.
    std::vector<double> equilibrium0, equilibrium1, mutation_chances;
    // The weights tau^k/k! exp(-tau (theta1 + 1)/theta1) of the mutations
    // since the expansion; kept so that a search allocates nothing.
    std::vector<double> poisson_weights;
    int mutation_count = 0;
    // The combined table for model_kind; false (logged) when it cannot be
    // built.
    bool build_rate_tables();

    // Work of calc_mismatch, kept so that a replicate allocates nothing once
    // it has grown: the sites where a distinct simulated sequence differs
    // from the reference, and the pairs of copies at each number of
    // differences.
    MY_TArrayAsVector<int> differing_sites;
    MY_TArrayAsVector<int> differing_states{0, 10};
    MY_TArrayAsVector<int64_t> pairs_at;
    PairDifferences pair_differences;
    // The frequencies of classes 1 .. nc-1 of the s copies whose distinct
    // sequences were added to pair_differences, and the polymorphic sites.
    void count_pairs(double* y, int s, int nc);

    // What the bootstrap needs to know of the model it resamples; the
    // sudden expansion's here, the spatial expansion's in the derived class.
    struct BootstrapLayout {
        const char* labels[3];         // rows of the three parameters
        const char* distribution_tag;  // XML element of the distribution table
        const char* interval_tag;      // XML element of the confidence region, before "_alpha"
        const char* distribution_rule; // ends the "Mismatch distributions:" heading
        const char* region_heading;    // heads the confidence region
    };
    virtual const BootstrapLayout& bootstrap_layout() const;
    // The three collected parameters in the order of the layout's rows.
    virtual void bootstrap_parameters(double p[3]) const;
    virtual void save_parameters(double p[4]) const;
    virtual void restore_parameters(const double p[4]);
    virtual int simulate_replicate(double* x, double* y, int& n);
    // Refits the model to a simulated distribution; 1 when converged.
    virtual int refit_replicate(double* x, double* y, int n);
    // Stores the quantiles of the sorted parameter arrays (rows of the
    // layout) in the result block.
    virtual void store_quantiles(const double* const sorted[3], int N);

    // The bootstrap scheme shared by both models (Part of the class because
    // it reads every field).
    void run_bootstrap(double* x, double* y, double* model, int n, int q, std::ostream& result,
                       int64_t pairs);
    // The observed distribution into the three work arrays, frequencies in
    // y; 0 (logged, failed set) when the arrays cannot be made.
    bool prepare_arrays(MY_TArrayAsVector<double>& x, MY_TArrayAsVector<double>& y,
                        MY_TArrayAsVector<double>& model, int& n, int64_t& pairs);
    // The observed-versus-model table of classes 1 .. n.
    void print_model_table(std::ostream& result, const double* x, const double* y, const double* model, int n,
                           int64_t pairs, const char* rule, const char* heading) const;
    // The log line of a search that did not converge.
    static void log_no_convergence(int iterations, double measure);
    // The end of either pattern search: a search cut short, or one whose
    // step measure did not come down to the precision, is logged and marked
    // as not converged; the sum of squares at the values found is kept. 1
    // when it converged.
    int search_outcome(bool cut_short, double measure, double prec, int completed, double ssd);
    // One pattern search of the sudden expansion from the current values,
    // its end logged and marked when it did not converge, its sum of squares
    // in last_ssd, theta1 then capped at its largest value; 1 when it
    // converged.
    int search_rh(double* x, double* y, int n, int steps, double prec);
    // The surface the descents after the search explore.
    SuddenExpansionSurface surface;
};

// One coordinate move of Hooke and Jeeves' pattern search: the current value
// plus the step (then after_plus), else the base value minus the step (then
// after_minus, which keeps the parameters in order); the first whose sum of
// squares falls below S is kept and S takes its sum, otherwise the value
// returns to its base.
template <class Sum, class AfterPlus, class AfterMinus>
void pattern_move(double& value, double base, double step, double& S, Sum sum, AfterPlus after_plus,
                  AfterMinus after_minus) {
    value += step;
    after_plus();
    double trial = sum();
    if (trial < S) {
        S = trial;
        return;
    }
    value = base - step;
    after_minus();
    trial = sum();
    if (trial < S) {
        S = trial;
        return;
    }
    value = base;
}

// The element of a sorted array of N replicates that bounds the quantile p,
// as the percentile bootstrap prints it: int(pN), the last element when
// that is N.
int percentile_index(double p, int N);
