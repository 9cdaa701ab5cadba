#include "fst_pvalues.h"

#include <cmath>
#include <vector>

#include "../foundation/permutation_ties.h"

// Two FST values as close as the permutation tests' ties are equal.
bool fixed_difference(double fst) {
    return fst >= 1.0 - tie_tolerance;
}

namespace {

// The Epanechnikov weight of a simulated locus at distance d from the
// heterozygosity of interest, in the window of half-width s: -1 outside
// the window, which selects no locus there.
double epanechnikov(double d, double s) {
    if (std::fabs(d) > s) return -1.0;
    const double r = d / s;
    return r * r > 1.0 ? 0.0 : 0.75 * (1.0 - r * r) / s;
}

// The simulated loci of the heterozygosity window with their kernel weights
// and the sum of the weights; the sums over them look at the stop.
struct Window {
    std::vector<int> selected;
    std::vector<double> weight;
    double total = 0.0;
    // Asked whether the run was stopped; once it said so, stopped is set and
    // every sum ends at once.
    stop_look const& stop;
    bool stopped = false;
    // Terms of the kernel sums since the last look.
    unsigned terms = 0;

    Window(MY_TArrayAsVector<double> const& hets, double het, double s, stop_look const& stop_look)
        : stop(stop_look) {
        for (int k = 0; k < hets.count; ++k) {
            const double w = epanechnikov(hets[k] - het, s);
            if (w < 0.0) continue;
            selected.push_back(k);
            weight.push_back(w);
            total += w;
        }
    }

    // Whether the run was stopped, asked now.
    bool look() {
        if (!stopped && stop) stopped = stop();
        return stopped;
    }

    // The conditional density of FST at v, already divided by the total
    // weight (0 when that is not positive or the kernel has no width; 0 too
    // when the run was stopped).
    double density(MY_TArrayAsVector<double> const& fsts, double fst_width, double v) {
        const double t = 0.5 * fst_width;
        if (t == 0.0 || total <= 0.0) return 0.0;
        double sum = 0.0;
        for (std::size_t i = 0; i < selected.size(); ++i) {
            if (++terms == steps_between_stop_looks) {
                terms = 0;
                if (look()) return 0.0;
            }
            const double z = (fsts[selected[i]] - v) / t;
            sum += weight[i] * 0.398942280401 * std::exp(-0.5 * z * z) / t;
        }
        return sum / total;
    }

    // The weighted share of the selected loci whose FST is at least v.
    double share_at_least(MY_TArrayAsVector<double> const& fsts, double v) const {
        if (total <= 0.0) return 0.0;
        double sum = 0.0;
        for (std::size_t i = 0; i < selected.size(); ++i)
            if (fsts[selected[i]] >= v - tie_tolerance) sum += weight[i];
        return sum / total;
    }

    // The integral of the density over [from, to] by n midpoints (0 when
    // the run was stopped).
    double integral(MY_TArrayAsVector<double> const& fsts, double fst_width, double from, double to, int n) {
        if (n <= 0) return 0.0;
        const double step = (to - from) / n;
        double sum = 0.0;
        for (int j = 0; j < n && !stopped; ++j)
            sum += density(fsts, fst_width, from + step / 2 + j * step) * step;
        return stopped ? 0.0 : sum;
    }
};

} // namespace

double heterozygosity_window_weight(MY_TArrayAsVector<double> const& hets, double het, double hetWidth) {
    double total = 0.0;
    for (int k = 0; k < hets.count; ++k) {
        const double w = epanechnikov(hets[k] - het, hetWidth);
        if (w > 0.0) total += w;
    }
    return total;
}

double calcFSTpvalue4(double& fst, MY_TArrayAsVector<double> const& hets,
                      MY_TArrayAsVector<double> const& fsts, double const& fstWidth, double const& het,
                      double const& hetWidth, int const& n, double& quantile, stop_look const& stopped) {
    Window window(hets, het, hetWidth, stopped);
    if (window.look()) return stopped_estimate;
    // An observed FST of 1 (samples fixed for different alleles) leaves no
    // room for the grid above it, and no simulated value lies beyond it: its
    // upper tail, and P value, is the weighted share of the simulated loci
    // of the window that are fixed as well (0 when none is).
    if (fixed_difference(fst)) {
        quantile = window.share_at_least(fsts, fst);
        return quantile;
    }
    const double f = window.integral(fsts, fstWidth, fst, 1.0, n);
    if (window.stopped) return stopped_estimate;
    if (1.0 - f >= 0.05) {
        quantile = f;
        return f <= 0.5 ? f : 1.0 - f;
    }
    const double lower = fst <= -0.1 ? fst - 0.1 : -0.1;
    double g = window.integral(fsts, fstWidth, lower, fst, n);
    if (window.stopped) return stopped_estimate;
    if (f + g != 0.0) g /= f + g;
    quantile = 1.0 - g;
    return g;
}

bool calcCILimits(MY_TArrayAsVector<double> const& hets, MY_TArrayAsVector<double> const& fsts,
                  double const& fstWidth, double const& het, double const& hetWidth, int const& n,
                  MY_TArrayAsVector<double>& levels, MY_TArrayAsVector<double>& results,
                  stop_look const& stopped) {
    Window window(hets, het, hetWidth, stopped);
    if (window.look()) return false;
    std::vector<double> density(n > 0 ? n : 0);
    const double step = 1.1 / n;
    double total = 0.0;
    for (int j = 0; j < n; ++j) {
        density[j] = window.density(fsts, fstWidth, -0.1 + step / 2 + j * step);
        if (window.stopped) return false;
        total += density[j];
    }
    int placed = 0;
    if (total > 0.0) {
        double cumulative = 0.0;
        for (int j = 0; j < n && placed < levels.count; ++j) {
            cumulative += density[j];
            if (cumulative / total > levels[placed]) {
                results.Add(-0.1 + step / 2 + j * step);
                ++placed;
            }
        }
    }
    for (; placed < levels.count; ++placed)
        results.Add(2.0);
    return true;
}
