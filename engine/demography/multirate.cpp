// The multi-rate variant of the sudden-expansion fit (ann_missmatch): sites
// in rate classes, where a site can be hit more than once, so that the
// expected mismatch distribution is that of the number of mutations seen
// through the H numbers of the combined table.
#include <algorithm>
#include <cmath>
#include <fstream>
#include <iomanip>
#include <ostream>

#include "../foundation/platform.h"
#include "../foundation/public.h"
#include "../settings/settings.h"
#include "../settings/settings_reporter.h"
#include "expdem.h"

namespace {

// theta^k/(theta + 1)^(k + 1), in logarithms so that no power overflows.
double equilibrium_term(int k, double theta) {
    return std::exp(k * std::log(theta / (theta + 1.0)) - std::log(theta + 1.0));
}

constexpr std::size_t largest_mutation_count = 1000;
// A term of the expected mutation distribution at or below this, past its
// peak, ends the sum of f_i_exp_2r.
constexpr double negligible_term = 1e-5;

} // namespace

void ann_missmatch::init_f_i_exp_vect(double const& threshold, int& count) {
    // The corrections of f_i_exp, once for the whole vector.
    if (theta0 <= 0.0) theta0 = 1e-7;
    if (tau <= 0.0) tau = 1e-7;
    if (theta0 > theta1) theta1 = theta0;
    const double limit = 0.001 * threshold;
    for (std::vector<double>* v : {&equilibrium0, &equilibrium1, &mutation_chances, &poisson_weights})
        if (v->size() != largest_mutation_count) v->assign(largest_mutation_count, 0.0);
    // The Poisson weights of the mutations since the expansion, each with
    // the factor exp(-tau (theta1 + 1)/theta1) of the pairs that have not
    // coalesced since.
    std::vector<double>& poisson = poisson_weights;
    const double log_tau = std::log(tau), c = tau * (theta1 + 1.0) / theta1;
    count = 0;
    for (int k = 0; k < static_cast<int>(largest_mutation_count); ++k) {
        equilibrium0[k] = equilibrium_term(k, theta0);
        equilibrium1[k] = equilibrium_term(k, theta1);
        poisson[k] = std::exp(k * log_tau - static_cast<double>(factlnl(k)) - c);
        double m = equilibrium1[k];
        for (int j = 0; j <= k; ++j)
            m += poisson[j] * (equilibrium0[k - j] - equilibrium1[k - j]);
        mutation_chances[k] = m;
        count = k + 1;
        // The geometric terms and the mutations since the expansion (beyond
        // the Poisson mean) have all become negligible.
        if (equilibrium0[k] < limit && equilibrium1[k] < limit && k > tau && std::fabs(m) < limit) break;
    }
    mutation_count = count;
}

double ann_missmatch::f_i_exp_2r(int const& a) {
    const Ex_HNum& h = h_tables[3];
    double sum = 0.0, previous = 0.0;
    const int last = std::min(mutation_count, h.cols);
    for (int c = 0; c < last; ++c) {
        const double term = mutation_chances[c];
        sum += h.at(a, c) * term;
        if (term <= negligible_term && term < previous) break;
        previous = term;
    }
    return sum < 0 ? 0.0 : sum;
}

double ann_missmatch::f_S2Rate(double* x, double* y, int const& n) {
    int count = 0;
    init_f_i_exp_vect(5e-6, count);
    if (n >= 2 && h_tables[3].rows <= static_cast<int>(x[n - 1])) return 10.0;
    double sum = 0.0;
    for (int k = 1; k < n; ++k) {
        const double d = f_i_exp_2r(static_cast<int>(x[k])) - y[k];
        sum += d * d;
    }
    return sum;
}

int ann_missmatch::hook_jeeves(double* x, double* y, int const& n, int const& steps, double const& prec) {
    // Hooke and Jeeves' pattern search as for the sudden expansion, with the
    // multi-rate sum of squares, its own step sizes and no cap on theta1.
    constexpr double grow = 4.0, shrink = 0.5, too_large = 10000.0;
    double s1 = 5.0, s0 = 1.0, st = 1.0;
    double b = 1.0;
    int completed = 0;
    bool cut_short = false;
    auto sum = [&] { return f_S2Rate(x, y, n); };
    if (steps > 0 && prec < 1.0) {
        for (;;) {
            double S = sum();
            const double bases[3] = {theta1, theta0, tau};
            double* values[3] = {&theta1, &theta0, &tau};
            double* step_of[3] = {&s1, &s0, &st};
            for (int m = 0; m < 3 && !cut_short; ++m) {
                double& step = *step_of[m];
                if (step < prec) {
                    step = 0.0;
                    continue;
                }
                pattern_move(
                    *values[m], bases[m], step, S, sum,
                    [&] {
                        if (m == 1 && theta1 < theta0) theta1 = theta0;
                    },
                    [&] {
                        if (m == 0 && theta0 > theta1) theta0 = theta1;
                    });
                step = *values[m] != bases[m] ? step * grow : step * shrink;
                if (step > too_large) cut_short = true;
            }
            if (cut_short) break;
            ++completed;
            b = std::max({st, s0, s1 / (1.0 + theta1)});
            if (b <= prec || completed >= steps) break;
        }
    }
    return search_outcome(cut_short, b, prec, completed, sum());
}

void ann_missmatch::make_xl_file(double* x, double*, double* model, int const& n, std::ostream& result) {
    result << "Estimated parameters:"
           << "\n"
           << "\tTau=\t" << tau << "\n"
           << "\tTheta0=\t" << theta0 << "\n"
           << "\tTheta1=\t" << theta1 << "\n";
    for (int k = 1; k <= n; ++k)
        model[k] = f_i_exp_2r(static_cast<int>(x[k]));
}

void ann_missmatch::plot_fS(double* x, double* y, int const& n) {
    const std::string folder = run_settings ? run_settings->ResultDirectory.c_str() : "";
    output_file out((folder + "plot_out.xl").c_str(), output_mode::replace);
    if (!out.is_open()) return;
    const double kept[3] = {theta0, theta1, tau};
    for (int t = 1; t <= 20; ++t) {
        tau = 0.4 * t;
        out << "tau=\t" << tau << "\n\n";
        for (int a = 1; a <= 20; ++a)
            for (int b = 1; b <= 20; ++b) {
                theta0 = 0.05 * a;
                theta1 = 0.05 * b;
                tau = 0.4 * t;
                out << 0.05 * a << "\t" << 0.05 * b << "\t" << f_S2Rate(x, y, n) << "\n";
            }
    }
    theta0 = kept[0];
    theta1 = kept[1];
    tau = kept[2];
}

bool ann_missmatch::build_rate_tables() {
    for (Ex_HNum& t : h_tables)
        t.delete_H();
    // One class's table: from its H-file when a directory is given, else
    // computed.
    auto class_table = [&](Ex_HNum& t, int sites) {
        if (!h_directory.empty()) return t.create(sites, h_directory) != 0;
        return t.create(My_HNum(sites, Ex_HNum::default_columns - 1)) != 0;
    };
    switch (model_kind) {
    case 2:
        return class_table(h_tables[0], m1) && class_table(h_tables[1], m2) &&
               h_tables[3].create(m1 + m2, m1, m2, rate_ratio, &h_tables[0], &h_tables[1]) != 0;
    case 3:
        return class_table(h_tables[0], m1) && class_table(h_tables[1], m2) && class_table(h_tables[2], m3) &&
               h_tables[3].create(m1 + m2 + m3, m1, m2, m3, rate1, rate2, &h_tables[0], &h_tables[1],
                                  &h_tables[2]) != 0;
    case 5:
        return h_tables[3].create(h_file, h_directory) != 0;
    default:
        aos() << "No multi-rate table for model kind " << model_kind << "\n";
        return false;
    }
}

void ann_missmatch::solve_least_square(std::ifstream&, std::ostream& result, int const& replicates) {
    MY_TArrayAsVector<double> x(0, 10), y(0, 10), model(0, 10);
    int n = 0;
    int64_t pairs = 0;
    // Reading the observed distribution sets the sudden expansion's model;
    // the caller's classes are kept.
    const int kind = model_kind, sites[3] = {m1, m2, m3};
    const double ratio = rate_ratio;
    if (!prepare_arrays(x, y, model, n, pairs)) return;
    model_kind = kind;
    m1 = sites[0];
    m2 = sites[1];
    m3 = sites[2];
    rate_ratio = ratio;
    // Ten empty classes beyond the last observed one, within the arrays.
    n = std::min(n + 10, max_classes - 1);
    if (!build_rate_tables()) {
        failed = 1;
        return;
    }
    if (model_kind == 5)
        result << "We used the gamarate-rate model with following H-file: " << h_file << "\n";
    else
        result << "We used the " << model_kind << "-rate model\n";
    auto parameters = [&] {
        result << "\tTau=\t" << tau << "\n\tTheta0=\t" << theta0 << "\n\tTheta1=\t" << theta1 << "\n";
    };
    parameters();
    hook_jeeves(x.block, y.block, n, max_steps, precision);
    obs_ssd = last_ssd;
    result << "After estimation:\n";
    parameters();
    make_xl_file(x.block, y.block, model.block, n, result);
    if (replicates > 0) {
        num_boot = replicates;
        use_rh_search = 0;
        make_bootstrap(x.block, y.block, model.block, n, max_classes, result, pairs);
        use_rh_search = 1;
    }
}
