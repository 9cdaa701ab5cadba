/*
 * Scores points (theta0, theta1, tau) by their squared distance from an observed mismatch
 * distribution and walks downhill from promising ones. The distribution has to be loaded with set
 * first, because the class table and highest difference it stores bound every later loop. Each
 * score fills the member tables for one tau and one pair of thetas, so an object can serve only
 * one evaluation at a time. Points from the coarse grid are meant to pass through start, which
 * brings them into the domain, and then descend.
 */
#include "sudden_surface.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

namespace {
// ln j! for j < 512, made once.
const double* log_factorials() {
    // Built on the first call and reused; lgamma(j + 1) equals ln j!, which stays small where j!
    // itself would overflow a double.
    static const std::array<double, 512> table = [] {
        std::array<double, 512> t{};
        for (std::size_t j = 0; j < t.size(); ++j)
            t[j] = std::lgamma(static_cast<double>(j) + 1.0);
        return t;
    }();
    return table.data();
}

// F_k(theta) = theta^k / (theta + 1)^(k + 1) for k = 0 .. top.
void geometric(double theta, int top, double* F) {
    // With theta = 1 the ratio is 0.5 and F runs 0.5, 0.25, 0.125. Neither power is formed, so a
    // large theta or k cannot overflow.
    const double q = theta / (theta + 1.0);
    F[0] = 1.0 / (theta + 1.0);
    for (int k = 1; k <= top; ++k)
        F[k] = F[k - 1] * q;
}

// The grid: theta0 and theta1 in multiples of the mean number of
// differences (at least 1), tau at up to `grid_taus` points across the
// classes.
constexpr double grid_theta0[] = {0.001, 0.1, 0.5, 1.5};
// Three of the twenty pairs have theta1 below theta0 (0.3 with 0.5 or 1.5, and 1.0 with 1.5) and
// are ruled out in the grid.
constexpr double grid_theta1[] = {0.3, 1.0, 3.0, 30.0, 3000.0};
constexpr int grid_taus = 16;
constexpr int A = static_cast<int>(std::size(grid_theta0));
constexpr int B = static_cast<int>(std::size(grid_theta1));
} // namespace

SuddenExpansionSurface::Point SuddenExpansionSurface::inside(Point p) {
    // theta1 goes first because its clamped value is the upper bound for theta0: (5, 2, 0) becomes
    // (2, 2, 1e-7).
    p.theta1 = std::clamp(p.theta1, smallest, largest_theta1);
    p.theta0 = std::clamp(p.theta0, smallest, p.theta1);
    p.tau = std::max(p.tau, smallest);
    return p;
}

void SuddenExpansionSurface::set(const double* x, const double* y, int n) {
    // Only the pointer is kept, so y must outlive every later evaluation; x is read here alone.
    y_ = y;
    n_ = std::clamp(n, 1, room);
    top_ = 0;
    mean_ = 0.0;
    for (int k = 1; k < n_; ++k) {
        differences_[static_cast<std::size_t>(k)] = std::clamp(static_cast<int>(x[k]), 0, room - 1);
        top_ = std::max(top_, differences_[static_cast<std::size_t>(k)]);
        // Not divided by the sum of y, so this is a mean only when the frequencies, class 0
        // included, add up to 1.
        mean_ += x[k] * y[k];
    }
}

void SuddenExpansionSurface::poisson_of(double tau) {
    double* p = poisson_.data();
    // tau^j e^-tau / j!, each from the one before while e^-tau is a number;
    // otherwise in logarithms.
    if (tau < 700.0) {
        // At tau = 700 this is about 1e-304, still a normal double. Once it underflowed to zero,
        // the recurrence would make every later term zero too.
        p[0] = std::exp(-tau);
        for (int j = 1; j <= top_; ++j)
            p[j] = p[j - 1] * tau / j;
        return;
    }
    const double* lf = log_factorials();
    const double log_tau = std::log(tau);
    for (int j = 0; j <= top_; ++j)
        p[j] = std::exp(j * log_tau - lf[j] - tau);
}

void SuddenExpansionSurface::convolve(const double* F, double* into) const {
    const double* p = poisson_.data();
    // The output must not overlap F, since F[0] is read again for every later i.
    for (int i = 0; i <= top_; ++i) {
        double sum = 0.0;
        for (int j = 0; j <= i; ++j)
            sum += p[j] * F[i - j];
        into[i] = sum;
    }
}

double SuddenExpansionSurface::deviations(const double* with_theta1, double kept, const double* conv0,
                                          const double* conv1) const {
    double sum = 0.0;
    for (int k = 1; k < n_; ++k) {
        const int i = differences_[static_cast<std::size_t>(k)];
        // Convolution is linear, so a null conv1 means conv0 already holds the convolved
        // difference of the two distributions.
        const double d = with_theta1[i] + kept * (conv1 ? conv0[i] - conv1[i] : conv0[i]) - y_[k];
        sum += d * d;
    }
    return sum;
}

double SuddenExpansionSurface::ssd(const Point& p) {
    // Rogers and Harpending's (1992) expected mismatch, as the fit's model
    // computes it at a point of the domain: the pairs that have not
    // coalesced since the expansion (a share e^(-tau/theta1) of the
    // Poisson(tau) differences since) carry the ancestral differences
    // instead of those of the present population.
    poisson_of(p.tau);
    geometric(p.theta0, top_, geometric0_.data());
    geometric(p.theta1, top_, geometric1_.data());
    // Subtracting before convolving takes one quadratic pass instead of two. When theta0 equals
    // theta1 the difference vanishes and the sum no longer depends on tau.
    for (int k = 0; k <= top_; ++k)
        difference_[static_cast<std::size_t>(k)] =
            geometric0_[static_cast<std::size_t>(k)] - geometric1_[static_cast<std::size_t>(k)];
    convolve(difference_.data(), conv0_.data());
    return deviations(geometric1_.data(), std::exp(-p.tau / p.theta1), conv0_.data(), nullptr);
}

int SuddenExpansionSurface::grid_valleys(Point* starts, int wanted) {
    if (n_ < 3 || wanted < 1) return 0;
    // The floor of 1 keeps the grid's thetas from collapsing towards zero when nearly all pairs
    // are identical.
    const double spread = std::max(1.0, mean_);
    const int taus = std::min(top_ + 1, grid_taus);
    double sum[grid_taus][A][B];
    // Per tau, the convolutions of the grid's thetas (theta0 and theta1
    // alike), then every pair of them.
    double conv_of[A + B][room];
    // Rows 0 to A - 1 belong to theta0 and the rest to theta1, so each tau needs nine convolutions
    // rather than one or two per pair.
    double F[A + B][room];
    for (int a = 0; a < A; ++a)
        geometric(grid_theta0[a] * spread, top_, F[a]);
    for (int b = 0; b < B; ++b)
        geometric(grid_theta1[b] * spread, top_, F[A + b]);
    // Midpoints of equal intervals over 0 to top_ + 1: with top_ = 31 the 16 values are 1, 3, ...
    // 31, and none is zero.
    auto tau_of = [&](int i) { return (i + 0.5) * (top_ + 1.0) / taus; };
    for (int i = 0; i < taus; ++i) {
        const double tau = tau_of(i);
        poisson_of(tau);
        for (int t = 0; t < A + B; ++t)
            convolve(F[t], conv_of[t]);
        for (int a = 0; a < A; ++a)
            for (int b = 0; b < B; ++b)
                sum[i][a][b] = grid_theta1[b] < grid_theta0[a]
                                   ? std::numeric_limits<double>::infinity()
                                   : deviations(F[A + b], std::exp(-tau / (grid_theta1[b] * spread)),
                                                conv_of[a], conv_of[A + b]);
    }
    struct Valley {
        double sum;
        int i, a, b;
    };
    // Room for every grid point, because ties count as lowest and a flat surface can make all of
    // them valleys.
    Valley valleys[grid_taus * A * B];
    int count = 0;
    for (int i = 0; i < taus; ++i)
        for (int a = 0; a < A; ++a)
            for (int b = 0; b < B; ++b) {
                const double S = sum[i][a][b];
                if (!std::isfinite(S)) continue;
                const bool lowest =
                    (i == 0 || S <= sum[i - 1][a][b]) && (i + 1 == taus || S <= sum[i + 1][a][b]) &&
                    (a == 0 || S <= sum[i][a - 1][b]) && (a + 1 == A || S <= sum[i][a + 1][b]) &&
                    (b == 0 || S <= sum[i][a][b - 1]) && (b + 1 == B || S <= sum[i][a][b + 1]);
                if (lowest) valleys[count++] = {S, i, a, b};
            }
    std::sort(valleys, valleys + count, [](const Valley& u, const Valley& v) { return u.sum < v.sum; });
    count = std::min(count, wanted);
    for (int k = 0; k < count; ++k)
        starts[k] = {grid_theta0[valleys[k].a] * spread, grid_theta1[valleys[k].b] * spread,
                     tau_of(valleys[k].i)};
    return count;
}

SuddenExpansionSurface::Descent SuddenExpansionSurface::start(const Point& from) {
    const Point p = inside(from);
    // Adding 1 keeps the first steps useful near zero: theta0 = 3 starts with a step of 1, theta0
    // near 0 with 0.25. The step of 0.5 for theta1 multiplies or divides it by about 1.65.
    return {p, {0.25 * (p.theta0 + 1.0), 0.5, 0.25 * (p.tau + 1.0)}, {1.0, 1.0, 1.0}, ssd(p), 0};
}

bool SuddenExpansionSurface::descend(Descent& d, double precision, int limit) {
    auto measure = [&] { return std::max({d.step[0], d.step[1], d.step[2]}); };
    while (measure() > precision) {
        // The count lives in the descent, so a later call with a higher limit resumes with the
        // same point and steps.
        if (d.iterations >= limit) return false;
        for (int c = 0; c < 3; ++c) {
            bool moved = false;
            // The way the parameter last moved is tried first.
            for (const double direction : {d.direction[c], -d.direction[c]}) {
                Point trial = d.at;
                switch (c) {
                case 0:
                    // Bounded by the current theta1, as theta1 is by theta0 below, so each trial
                    // stays in the domain without a call to inside.
                    trial.theta0 = std::clamp(trial.theta0 + direction * d.step[0], smallest, trial.theta1);
                    break;
                case 1:
                    trial.theta1 = std::clamp(trial.theta1 * std::exp(direction * d.step[1]), trial.theta0,
                                              largest_theta1);
                    break;
                default:
                    trial.tau = std::max(trial.tau + direction * d.step[2], smallest);
                }
                // A clamp can undo the whole move; skipping it saves an evaluation, and the step
                // is halved if the other way fails too.
                if (trial.theta0 == d.at.theta0 && trial.theta1 == d.at.theta1 && trial.tau == d.at.tau)
                    continue;
                const double S = ssd(trial);
                // The strict comparison also rejects a NaN sum, and on a plateau the steps shrink
                // until the loop ends.
                if (S < d.ssd) {
                    d.at = trial;
                    d.ssd = S;
                    d.direction[c] = direction;
                    moved = true;
                    break;
                }
            }
            // Nine failures in a row take a step from 0.5 to just under 0.001. The cap stops
            // repeated successes from growing a step without bound.
            d.step[c] = moved ? std::min(2.0 * d.step[c], 1e4) : 0.5 * d.step[c];
        }
        ++d.iterations;
    }
    return true;
}
