#include "expdem.h"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <limits>
#include <new>
#include <ostream>

#include "../foundation/public.h"
#include "../popgen/popgen.h"
#include "../run/qelestart.h"
#include "../settings/settings.h"
#include "../settings/xml.h"
#include "genealgy.h"

namespace {
// Moves of the pattern search: a step grows by this divisor after a success
// and shrinks by this factor after a failure (slightly off 4 and 1/2 so that
// a parameter never returns to a value it had).
constexpr double grow_divisor = 0.2500005;
constexpr double shrink_factor = 0.500001;
constexpr double step_limit = 10000.0;
// The largest theta1 reported: an expansion without coalescence since.
constexpr double max_theta1 = 99999.0;
// A descent whose end is lower than the search's by less than this share
// ends in the same valley: the search stops with its steps below 0.001,
// which leaves its sum of squares a few millionths above the valley's
// floor.
constexpr double same_valley = 1e-5;
// Descents from at most this many valleys of the grid, each first to this
// precision.
constexpr int grid_descents = 4;
constexpr double loose_precision = 0.05;

// F_m(theta) = theta^m / (theta + 1)^(m+1): the geometric distribution of the
// differences between two gene copies of a stationary population.
double geometric_class(int m, double theta) {
    return std::pow(theta / (theta + 1.0), m) / (theta + 1.0);
}

std::ostream& fixed_format(std::ostream& out, int decimals) {
    return out << std::fixed << std::showpoint << std::right << std::setprecision(decimals);
}

void rule(std::ostream& out, int n) {
    for (int i = 0; i < n; ++i)
        out << '-';
    out << "\n";
}
} // namespace

int percentile_index(double p, int N) {
    // The tolerance keeps products such as 0.95 x 100, a hair below 95 in
    // binary, on the element the level names.
    int k = static_cast<int>(p * N + 1e-9);
    if (k >= N) k = N - 1;
    return k < 0 ? 0 : k;
}

ann_missmatch::ann_missmatch(PopGenetics* sample, settings* s)
    : theta0(0.0), theta1(0.0), tau(0.0), rate_ratio(1.0), rate1(0.0), rate2(0.0), gamma_a(-1.0),
      num_classes(0), sim_pol_sites(0.0), pop_sample(sample), run_settings(s), max_classes(500),
      raggedness(0.0), failed(0), not_converged(0), use_rh_search(1), pop_size(4000000), num_pairs(0),
      m1(400), m2(0), m3(0), last_ssd(0.0), model_kind(2), transition_ratio(0.33), obs_pol_sites(0),
      max_steps(2000), precision(0.001), num_boot(0), p_ssd(0.0), obs_ssd(0.0), alpha(0.05),
      differing_sites(0, 10), pairs_at(0, 10) {
    std::fill_n(fit_results, 16, 0.0);
}

ann_missmatch::~ann_missmatch() = default;

void ann_missmatch::init_data(double const& t0, double const& t1, double const& t, double const& rate) {
    theta0 = t0;
    theta1 = t1;
    tau = t;
    rate_ratio = rate;
    pop_size = 4000000;
    max_steps = 2000;
    precision = 0.001;
}

// ---------------------------------------------------------------------------
// The observed distribution and the model

int ann_missmatch::read_mismatch_pop(double* x, double* y, int& n, int64_t& pairs) {
    tau = 3.0;
    theta0 = 1.0;
    theta1 = 5.0;
    rate_ratio = 1.0;
    gamma_a = -1.0;
    m1 = 400;
    m2 = 0;
    model_kind = 2;
    const PopGenetics& p = *pop_sample;
    const int d = p.last_expected_class > 0 ? p.last_expected_class : p.largest_distance;
    int h = d <= max_classes ? d : max_classes - 1;
    const int64_t* observed = p.observed_mismatch;
    // The arrays hold 2D + 1 classes, D the largest distance.
    const int held = observed ? 2 * p.largest_distance + 1 : 0;
    if (h >= held) h = held - 1;
    // Trailing empty classes take no part in the fit.
    while (h > 0 && observed[h] == 0)
        --h;
    if (h < 0) h = 0;
    pairs = 0;
    for (int k = 1; k <= h + 1; ++k) {
        x[k] = k - 1;
        y[k] = observed && k - 1 < held ? static_cast<double>(observed[k - 1]) : 0.0;
        pairs += static_cast<int64_t>(y[k]);
    }
    n = h + 2;
    for (int k = n; k < max_classes + 10; ++k) {
        x[k] = k - 1;
        y[k] = 0.0;
    }
    num_classes = n;
    num_pairs = pairs;
    return 1;
}

double ann_missmatch::f_i_exp(int const& i) {
    if (theta0 <= 0.0) theta0 = 1e-7;
    if (tau <= 0.0) {
        tau = 1e-7;
        if (theta0 > theta1) theta1 = theta0;
        return geometric_class(i, theta0);
    }
    if (theta0 > theta1) {
        theta1 = theta0;
        return geometric_class(i, theta0);
    }
    // Rogers and Harpending's (1992) expected mismatch: the differences
    // accumulated since the expansion (Poisson, mean tau) on top of those of
    // the population before it (geometric in theta0), for the pairs that have
    // not coalesced since. Each Poisson term carries the factor
    // exp(-tau (theta1 + 1)/theta1) in its exponent, so that no term
    // overflows for large tau.
    const double log_tau = std::log(tau);
    const double c = tau * (theta1 + 1.0) / theta1;
    double sum = 0.0;
    for (int j = 0; j <= i; ++j)
        sum += std::exp(j * log_tau - static_cast<double>(factlnl(j)) - c) *
               (geometric_class(i - j, theta0) - geometric_class(i - j, theta1));
    return geometric_class(i, theta1) + sum;
}

double ann_missmatch::f_SRod_Harp(double* x, double* y, int const& n) {
    if (n < 2) return 0.0;
    // The first evaluation may move the parameters into the model's domain;
    // the later classes then all take the general form, computed at once.
    const double first = f_i_exp(static_cast<int>(x[1])) - y[1];
    double sum = first * first;
    if (n < 3) return sum;
    int top = 0;
    for (int k = 2; k < n; ++k)
        top = std::max(top, static_cast<int>(x[k]));
    const double log_tau = std::log(tau);
    const double c = tau * (theta1 + 1.0) / theta1;
    double poisson[512], difference[512];
    if (top >= 512) top = 511;
    for (int j = 0; j <= top; ++j) {
        poisson[j] = std::exp(j * log_tau - static_cast<double>(factlnl(j)) - c);
        difference[j] = geometric_class(j, theta0) - geometric_class(j, theta1);
    }
    for (int k = 2; k < n; ++k) {
        const int i = std::min(static_cast<int>(x[k]), top);
        double conv = 0.0;
        for (int j = 0; j <= i; ++j)
            conv += poisson[j] * difference[i - j];
        const double deviation = geometric_class(i, theta1) + conv - y[k];
        sum += deviation * deviation;
    }
    return sum;
}

double ann_missmatch::compute_raggedness_index(double*, double* y, int n) {
    if (n < 1) return y[0] * y[0];
    // Harpending's (1994) raggedness: squared steps between consecutive class
    // frequencies, with the step down to 0 after the last class.
    double r = y[n] * y[n];
    double total = y[1];
    for (int k = 2; k <= n; ++k) {
        r += (y[k] - y[k - 1]) * (y[k] - y[k - 1]);
        total += y[k];
    }
    if (total > 0.0) r /= total * total;
    return r;
}

double ann_missmatch::calc_mean_mssm(double* x, double* y, int const& n) {
    double m = 0.0;
    for (int k = 1; k < n; ++k)
        m += x[k] * y[k];
    return m;
}

void ann_missmatch::log_no_convergence(int iterations, double measure) {
    std::ostream& log = aos();
    if (log.good()) log << "\t\tno convergence after " << iterations << " steps (#=" << measure << ")\n";
}

int ann_missmatch::search_outcome(bool cut_short, double measure, double prec, int completed, double ssd) {
    const bool converged = !cut_short && measure <= prec;
    if (!converged) {
        log_no_convergence(completed, measure);
        not_converged = 1;
    }
    last_ssd = ssd;
    return converged ? 1 : 0;
}

int ann_missmatch::search_rh(double* x, double* y, int n, int steps, double prec) {
    // Hooke and Jeeves' pattern search, one coordinate at a time.
    double s1 = 10.00001, s0 = 0.899999, st = 1.000001;
    double b = 1.000001;
    int completed = 0;
    bool cut_short = false;
    if (steps > 0 && prec < 1.000001) {
        for (;;) {
            double S = f_SRod_Harp(x, y, n);
            const double base0 = theta0, base1 = theta1, baset = tau;
            auto sum = [&] { return f_SRod_Harp(x, y, n); };
            auto nothing = [] {};
            // theta1
            if (s1 < prec) {
                s1 = 0.0;
            } else {
                pattern_move(theta1, base1, s1, S, sum, nothing, [&] {
                    if (theta0 > theta1) theta0 = theta1;
                });
                s1 = theta1 != base1 ? s1 / grow_divisor : s1 * shrink_factor;
                // A theta1 that keeps growing has run off towards a
                // population that has not coalesced since the expansion, where
                // the sum of squares no longer depends on it: it takes the
                // largest value reported and stays there while theta0 and tau
                // go on converging.
                if (s1 > step_limit) {
                    theta1 = max_theta1;
                    s1 = 0.0;
                }
            }
            // theta0, then tau (whose sum S no longer needs).
            double* values[2] = {&theta0, &tau};
            double* steps_of[2] = {&s0, &st};
            const double bases[2] = {base0, baset};
            for (int c = 0; c < 2 && !cut_short; ++c) {
                double& step = *steps_of[c];
                if (step < prec) {
                    step = 0.0;
                    continue;
                }
                pattern_move(
                    *values[c], bases[c], step, S, sum,
                    [&] {
                        if (c == 0 && theta1 < theta0) theta1 = theta0;
                    },
                    nothing);
                step = *values[c] != bases[c] ? step / grow_divisor : step * shrink_factor;
                if (step > step_limit) cut_short = true;
            }
            if (cut_short) break;
            ++completed;
            b = std::max(std::max(st, s0), s1 / (1.0 + theta1));
            if (b <= prec || completed >= steps) break;
        }
    }
    const int converged = search_outcome(cut_short, b, prec, completed, f_SRod_Harp(x, y, n));
    if (theta1 > max_theta1) theta1 = max_theta1;
    return converged;
}

int ann_missmatch::hook_jeeves_rh(double* x, double* y, int const& n, int const& steps, double const& prec) {
    // The pattern search moves its parameters even where a trial is
    // refused, and the sum of squares of a mismatch distribution with more
    // than one mode has a valley for each: the search's end need not be the
    // least sum of squares. Descents follow, each trial kept only when it
    // lowers the sum: from the search's end and from the valleys of a coarse
    // grid over the parameters, each to a loose precision; the lowest is
    // then taken to the search's precision. It replaces the search's end
    // when lower by more than a hundred-thousandth: less is the search's own
    // imprecision, not another valley. Whether the fit converged is the
    // search's to say, as before: a bootstrap discards the same replicates
    // and draws the same random numbers.
    const int converged = search_rh(x, y, n, steps, prec);
    surface.set(x, y, n);
    SuddenExpansionSurface::Point starts[1 + grid_descents] = {{theta0, theta1, tau}};
    const int count = 1 + surface.grid_valleys(starts + 1, grid_descents);
    SuddenExpansionSurface::Descent lowest{};
    for (int k = 0; k < count; ++k) {
        SuddenExpansionSurface::Descent d = surface.start(starts[k]);
        surface.descend(d, std::max(prec, loose_precision), steps);
        if (k == 0 || d.ssd < lowest.ssd) lowest = d;
    }
    surface.descend(lowest, prec, steps);
    const SuddenExpansionSurface::Point kept{theta0, theta1, tau};
    theta0 = lowest.at.theta0;
    theta1 = lowest.at.theta1;
    tau = lowest.at.tau;
    const double ssd = f_SRod_Harp(x, y, n);
    if (ssd < last_ssd * (1.0 - same_valley)) {
        last_ssd = ssd;
    } else {
        theta0 = kept.theta0;
        theta1 = kept.theta1;
        tau = kept.tau;
    }
    return converged;
}

// ---------------------------------------------------------------------------
// The fit

bool ann_missmatch::prepare_arrays(MY_TArrayAsVector<double>& x, MY_TArrayAsVector<double>& y,
                                   MY_TArrayAsVector<double>& model, int& n, int64_t& pairs) {
    const int size = max_classes + 10;
    for (MY_TArrayAsVector<double>* a : {&x, &y, &model}) {
        if (a->capacity < size && !a->Resize(size)) {
            aos() << "Unable to allocate enough memory for covar and alpha matrices\n"
                  << "exiting\n";
            failed = 1;
            return false;
        }
        std::fill_n(a->block, size, 0.0);
        a->count = size;
    }
    read_mismatch_pop(x.block, y.block, n, pairs);
    if (pairs > 0)
        for (int k = 0; k <= n; ++k)
            y[k] /= static_cast<double>(pairs);
    return true;
}

void ann_missmatch::print_model_table(std::ostream& result, const double* x, const double* y,
                                      const double* model, int n, int64_t pairs, const char* rule_text,
                                      const char* heading) const {
    result << rule_text << heading << rule_text;
    fixed_format(result, 1);
    for (int k = 1; k <= n; ++k)
        result << std::setw(13) << x[k] << std::setw(13) << y[k] * pairs << std::setw(13) << model[k] * pairs
               << "\n";
    result << rule_text;
}

void ann_missmatch::solve_least_square_rh(std::ostream& result) {
    MY_TArrayAsVector<double> x(0, 10), y(0, 10), model(0, 10);
    int n = 0;
    int64_t pairs = 0;
    if (!prepare_arrays(x, y, model, n, pairs)) return;
    const int converged = hook_jeeves_rh(x.block, y.block, n, max_steps, precision);
    obs_ssd = last_ssd;
    if (!failed && result.good()) {
        fixed_format(result, 3) << "\nTau                                 : " << std::setw(12) << tau
                                << "\nTheta0                              : " << std::setw(12) << theta0
                                << "\nTheta1                              : " << std::setw(12) << theta1
                                << "\n";
        if (!converged)
            result << "\nLeast-square procedure to fit expected and observed"
                   << "\nmismatch distribution did not converge after " << max_steps << "steps \n"
                   << "\n";
    }
    if (!failed) raggedness = compute_raggedness_index(x.block, y.block, n);
    fit_results[0] = obs_ssd;
    fit_results[2] = raggedness;
    for (int k = 1; k <= n; ++k)
        model[k] = f_i_exp(static_cast<int>(x[k]));
    if (num_boot == 0 || failed)
        print_model_table(result, x.block, y.block, model.block, n, pairs,
                          "-----------------------------------------\n",
                          "        #Diff     Observed    Model Freq.\n");
    else
        make_bootstrap(x.block, y.block, model.block, n, max_classes, result, pairs);
}

// ---------------------------------------------------------------------------
// The parametric bootstrap

int ann_missmatch::simulate_miss(double* x, double* y, int&) {
    if (theta1 <= 0.0) return 0;
    const double N = pop_size;
    const double mu = theta1 / (2.0 * N);
    pop_sample->simulate_sample_exp(mu, m1, INFINITE_ALLELE, -1.0, 1.0, 1.0, transition_ratio, tau / theta1,
                                    std::max(1.0 / N, theta0 / theta1), pop_size);
    calc_mismatch(x, y, pop_sample->gene_copy_count(), max_classes);
    // The next placement makes its per-site hit table afresh.
    if (pop_sample->tree.num_tips != 0) TNode::hits.count = 0;
    return 1;
}

void ann_missmatch::calc_mismatch(double* x, double* y, int sample_size, int nc) {
    TTree& tree = pop_sample->tree;
    if (tree.num_tips != sample_size) {
        aos() << "Problem with population sample size in simulation\n";
        return;
    }
    for (int k = 1; k < nc; ++k) {
        x[k] = k - 1;
        y[k] = 0.0;
    }
    const int s = sample_size;
    sim_pol_sites = 0.0;
    // The pairs are counted as those of an observed sample, from the
    // distinct sequences and their copies: as the placement recorded them,
    // or from the tips, grouped by hashing their states, never by comparing
    // them pair by pair.
    const TipSequences& recorded = TNode::tip_sequences;
    if (recorded.wanted && recorded.tips == s && s > 0) {
        pair_differences.start(recorded.sites);
        for (int r = 0; r < recorded.count(); ++r)
            if (recorded.copies_of(r) > 0)
                pair_differences.add(recorded.sites_of(r), recorded.length_of(r), recorded.states_of(r),
                                     recorded.copies_of(r));
        count_pairs(y, s, nc);
        return;
    }
    if (s < 1 || !tree.nodes[0].sequence) return;
    const int L = tree.nodes[0].sequence->size;
    if (!tree.compute_hapl_freq()) return;
    // Each distinct sequence is described by its differences to the
    // ancestral states (all 0) when every one knows the few sites where it
    // is not 0, as a placement from those states leaves them; otherwise by
    // its differences to the sequence of the most copies, site by site.
    bool marked = true;
    int reference = 0;
    for (int t = 0; t < s; ++t) {
        const TNode& tip = tree.nodes[t];
        if (!tip.is_distinct) continue;
        if (!tip.sequence || tip.sequence->size != L) return;
        if (tip.sequence->num_marked < 0) marked = false;
        if (tip.hapl_count > tree.nodes[reference].hapl_count) reference = t;
    }
    if (differing_sites.capacity < L && !differing_sites.Resize(L)) throw std::bad_alloc();
    if (differing_states.capacity < L && !differing_states.Resize(L)) throw std::bad_alloc();
    int* differing = differing_sites.block;
    int* states = differing_states.block;
    const int* ref = tree.nodes[reference].sequence->data;
    pair_differences.start(L);
    for (int t = 0; t < s; ++t) {
        const TNode& tip = tree.nodes[t];
        if (!tip.is_distinct) continue;
        const myVectInt& sequence = *tip.sequence;
        const int* data = sequence.data;
        int k = 0;
        if (marked) {
            for (int i = 0; i < sequence.num_marked; ++i)
                if (data[sequence.marked[i]] != 0) differing[k++] = sequence.marked[i];
        } else {
            for (int site = 0; site < L; ++site)
                if (data[site] != ref[site]) differing[k++] = site;
        }
        for (int i = 0; i < k; ++i)
            states[i] = data[differing[i]];
        pair_differences.add(differing, k, states, tip.hapl_count);
    }
    count_pairs(y, s, nc);
}

void ann_missmatch::count_pairs(double* y, int s, int nc) {
    // Pairs at 0 .. nc - 2 differences; a pair at more counts in no class.
    const int classes = nc - 1;
    if (classes > 0 && pairs_at.capacity < classes && !pairs_at.Resize(classes)) throw std::bad_alloc();
    pair_differences.count(pairs_at.block, classes);
    // Whole numbers of pairs, exact in a double as adding the pairs one by
    // one leaves them.
    for (int k = 1; k < nc; ++k)
        y[k] = static_cast<double>(pairs_at[k - 1]);
    const double pairs = s * (s - 1.0) / 2.0;
    if (pairs > 0.0)
        for (int k = 1; k < nc; ++k)
            y[k] /= pairs;
    sim_pol_sites = pair_differences.polymorphic_sites();
}

const ann_missmatch::BootstrapLayout& ann_missmatch::bootstrap_layout() const {
    static const BootstrapLayout layout = {{"Tau:", "Theta0:", "Theta1:"},
                                           "mismatchDemogExp",
                                           "mismatchDemogExpCI",
                                           "\n---------------------\n",
                                           "\nConfidence region for the observed mismatch:\n\n"};
    return layout;
}

void ann_missmatch::bootstrap_parameters(double p[3]) const {
    p[0] = tau;
    p[1] = theta0;
    p[2] = theta1;
}

void ann_missmatch::save_parameters(double p[4]) const {
    p[0] = theta0;
    p[1] = theta1;
    p[2] = tau;
    p[3] = 0.0;
}

void ann_missmatch::restore_parameters(const double p[4]) {
    theta0 = p[0];
    theta1 = p[1];
    tau = p[2];
}

int ann_missmatch::simulate_replicate(double* x, double* y, int& n) {
    return simulate_miss(x, y, n);
}

int ann_missmatch::refit_replicate(double* x, double* y, int n) {
    return use_rh_search ? hook_jeeves_rh(x, y, n, max_steps, precision)
                         : hook_jeeves(x, y, n, max_steps, precision);
}

void ann_missmatch::store_quantiles(const double* const sorted[3], int N) {
    static const double levels[4] = {0.025, 0.05, 0.95, 0.975};
    for (int row = 0; row < 3; ++row)
        for (int l = 0; l < 4; ++l)
            fit_results[4 + 4 * row + l] = sorted[row][percentile_index(levels[l], N)];
}

void ann_missmatch::make_bootstrap(double* x, double* y, double* model, int& n, int const& q,
                                   std::ostream& result, int64_t pairs) {
    run_bootstrap(x, y, model, n, q, result, pairs);
}

namespace {
double mean_of(const std::vector<double>& a) {
    double sum = 0.0;
    for (const double v : a)
        sum += v;
    return a.empty() ? 0.0 : sum / static_cast<double>(a.size());
}
} // namespace

void ann_missmatch::run_bootstrap(double* x, double* y, double* model, int n, int q, std::ostream& result,
                                  int64_t pairs) {
    const BootstrapLayout& layout = bootstrap_layout();
    p_ssd = 0.0;
    // Collected per accepted replicate, growing with the replicates made: the
    // three parameters, the mean number of differences and the polymorphic
    // sites; and the frequency of each class of the confidence region
    // (classes 1 .. n-1), whose percentiles are printed.
    std::vector<double> collected[5];
    std::vector<std::vector<double>> class_values;
    MY_TArrayAsVector<double> obs(0, 10), sim_sum(0, 10);
    MY_TArrayAsVector<int> class_count(0, 10);
    const int region = std::max(0, std::min(n, q) - 1);
    const auto out_of_memory = [&] {
        aos() << (layout.labels[1][0] == 'M' ? "mismatchSpatialExpansion" : "ann_missmatch")
              << "::make_bootstrap: Unable to allocate enough memory...\n"
              << "exiting\n";
        failed = 1;
    };
    try {
        class_values.resize(static_cast<std::size_t>(region));
        if (!obs.Resize(q) || !sim_sum.Resize(q) || !class_count.Resize(q)) throw std::bad_alloc();
    } catch (const std::bad_alloc&) {
        out_of_memory();
        return;
    }
    // The simulated samples keep their distinct sequences once, not a
    // sequence on every gene copy.
    struct RecordTipSequences {
        RecordTipSequences() { TNode::tip_sequences.wanted = true; }
        ~RecordTipSequences() { TNode::tip_sequences.wanted = false; }
    } record_tip_sequences;
    for (int k = 1; k < q; ++k) {
        obs[k] = y[k];
        sim_sum[k] = 0.0;
        class_count[k] = 0;
    }
    const double m_obs = calc_mean_mssm(x, y, q);
    double fitted[4];
    save_parameters(fitted);
    // Without its nodes every replicate would be refused, each with its own
    // message, until the attempts run out.
    if (!pop_sample->tree.allocate_tree(pop_sample->gene_copy_count())) {
        out_of_memory();
        return;
    }

    // A model whose refits never converge would never end the loop: it
    // gives up after ten attempts per replicate asked for, counted in 64
    // bits (ten times the most replicates passes an int).
    const int64_t max_attempts = int64_t{10} * num_boot;
    int64_t attempts = 0, discarded = 0;
    int accepted = 0, ssd_count = 0, rag_count = 0;
    while (accepted < num_boot && attempts < max_attempts) {
        ++attempts;
        settings::global_work_done += 1.0;
        run_settings->print_message();
        if (run_settings->StopFlag) {
            restore_parameters(fitted);
            return;
        }
        restore_parameters(fitted);
        // Every class starts empty: a class the simulation does not reach
        // must not keep the observed (or a previous replicate's) frequency.
        for (int k = 0; k < max_classes + 10; ++k) {
            x[k] = k - 1;
            y[k] = 0.0;
        }
        if (!simulate_replicate(x, y, n)) {
            ++discarded;
            continue;
        }
        const double r_sim = compute_raggedness_index(x, y, n);
        restore_parameters(fitted);
        if (!refit_replicate(x, y, n)) {
            ++discarded;
            continue;
        }
        double p[3];
        bootstrap_parameters(p);
        try {
            for (int i = 0; i < 3; ++i)
                collected[i].push_back(p[i]);
            collected[3].push_back(calc_mean_mssm(x, y, q));
            collected[4].push_back(sim_pol_sites);
            for (int k = 1; k <= region; ++k)
                if (y[k] <= 1.0) class_values[static_cast<std::size_t>(k - 1)].push_back(y[k]);
        } catch (const std::bad_alloc&) {
            restore_parameters(fitted);
            out_of_memory();
            return;
        }
        ++accepted;
        if (last_ssd >= obs_ssd) ++ssd_count;
        if (r_sim >= raggedness) ++rag_count;
        for (int k = 1; k < q; ++k) {
            if (y[k] > 1.0) continue;
            ++class_count[k];
            sim_sum[k] += y[k];
        }
    }
    restore_parameters(fitted);
    aos() << "\t\tBootstrap replicates: " << accepted << " accepted, " << discarded << " discarded\n";
    const int N = accepted;
    if (N == 0) {
        result << "\nNo bootstrap replicate could be fitted in " << attempts
               << " attempts: no test and no confidence interval.\n";
        print_model_table(result, x, obs.block, model, n, pairs,
                          "-----------------------------------------\n",
                          "        #Diff     Observed    Model Freq.\n");
        return;
    }
    for (std::vector<double>& a : collected)
        std::sort(a.begin(), a.end());
    p_ssd = static_cast<double>(ssd_count) / N;
    const double p_rag = static_cast<double>(rag_count) / N;

    fixed_format(result, 8) << "\nTest of goodness-of-fit:"
                            << "\n------------------------\n"
                            << "\n         Sum of Squared deviation: " << std::setw(10) << obs_ssd
                            << "\n          P(Sim. Ssd >= Obs. Ssd): " << std::setw(10) << p_ssd
                            << "\n    Harpending's Raggedness index: " << std::setw(10) << raggedness
                            << "\n        P(Sim. Rag. >= Obs. Rag.): " << std::setw(10) << p_rag << "\n";
    if (discarded > 0)
        result << "\nBootstrap replicates: " << accepted << " accepted, " << discarded
               << " discarded (the least-square fit did not converge)\n";

    TXmlTag distribution_tag(layout.distribution_tag);
    distribution_tag.attribute_name = "pop";
    distribution_tag.attribute_value = pop_name;
    result << "\nMismatch distributions:" << layout.distribution_rule;
    document_element distribution_element(result, distribution_tag);
    rule(result, 53);
    result << "        #Diff     Observed    Simulated   Model Freq.\n";
    rule(result, 53);
    fixed_format(result, 1);
    for (int k = 1; k <= n; ++k) {
        const double simulated = k < q && class_count[k] > 0 ? sim_sum[k] / class_count[k] : 0.0;
        result << std::setw(13) << x[k] << std::setw(13) << obs[k] * pairs << std::setw(13)
               << simulated * pairs << std::setw(13) << model[k] * pairs << "\n";
    }
    rule(result, 53);
    distribution_element.close();

    fit_results[0] = obs_ssd;
    fit_results[1] = p_ssd;
    fit_results[2] = raggedness;
    fit_results[3] = p_rag;
    for (std::vector<double>& row : class_values)
        std::sort(row.begin(), row.end());

    double estimates[3];
    bootstrap_parameters(estimates);
    for (const double level : {0.01, 0.05, 0.10}) {
        alpha = level;
        const int lo = percentile_index(level / 2.0, N);
        const int hi = percentile_index(1.0 - level / 2.0, N);
        fixed_format(result, 3) << "\n\nConfidence intervals (Percentile method):\t alpha=\t" << alpha
                                << "\nBased on " << N << " replicates\n"
                                << "\n";
        rule(result, 91);
        result << "                  Variable:       Est. val:     Low. bound:      Up. bound:     Mean "
                  "Value:\n";
        rule(result, 91);
        auto row = [&](const char* label, double estimate, const std::vector<double>& a) {
            result << std::setw(26) << label << std::setw(16) << estimate << std::setw(16) << a[lo]
                   << std::setw(16) << a[hi] << std::setw(16) << mean_of(a) << "\n";
        };
        for (int i = 0; i < 3; ++i)
            row(layout.labels[i], estimates[i], collected[i]);
        row("Mean No. of pairwise diff.", m_obs, collected[3]);
        const std::vector<double>& sites = collected[4];
        result << std::setw(26) << "No. pol. sites:" << std::setw(16) << obs_pol_sites << std::setw(16)
               << static_cast<int>(sites[lo]) << std::setw(16) << static_cast<int>(sites[hi]) << std::setw(16)
               << mean_of(sites) << "\n";
        rule(result, 91);
        result << layout.region_heading;
        char suffix[32];
        c_snprintf(suffix, sizeof suffix, "_%f", alpha);
        my_string tag_name = layout.interval_tag;
        tag_name += suffix;
        TXmlTag interval_tag(tag_name.c_str());
        interval_tag.attribute_name = "pop";
        interval_tag.attribute_value = pop_name;
        document_element interval_element(result, interval_tag);
        rule(result, 65);
        result << "        #Diff     Observed    Low. bound  Up. bound   Model Freq.\n";
        rule(result, 65);
        fixed_format(result, 1);
        for (int k = 1; k < n; ++k) {
            const std::vector<double>* values =
                k <= region ? &class_values[static_cast<std::size_t>(k - 1)] : nullptr;
            const int m = values ? static_cast<int>(values->size()) : 0;
            const double low =
                m > 0 ? (*values)[static_cast<std::size_t>(percentile_index(level / 2.0, m))] : 0.0;
            const double up =
                m > 0 ? (*values)[static_cast<std::size_t>(percentile_index(1.0 - level / 2.0, m))] : 0.0;
            result << std::setw(13) << x[k] << std::setw(13) << obs[k] * pairs << std::setw(13) << low * pairs
                   << std::setw(13) << up * pairs << std::setw(13) << model[k] * pairs << "\n";
        }
        rule(result, 65);
        interval_element.close();
    }
    const double* sorted[3] = {collected[0].data(), collected[1].data(), collected[2].data()};
    store_quantiles(sorted, N);
    result << "\n";
}
