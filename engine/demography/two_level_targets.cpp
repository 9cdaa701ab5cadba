// The island models' migration rates, from mean coalescence times, and the
// targets that bring the F-statistics measured by identity in state to the
// observed ones (two_level_targets.h).
#include "two_level_targets.h"

#include <algorithm>
#include <cmath>

namespace {
// The builders' deme size (TTree::demeSize of a structured genealogy).
constexpr double builder_deme_size = 1000.0;
constexpr double pi = 3.14159265358979323846;
} // namespace

// In units of demeSize generations, two copies coalesce at rate 1 when they
// share a deme, and each copy moves at rates W = demeSize x m_within to
// another deme of its group and B = demeSize x m_between to a deme of
// another group. The mean coalescence times of two copies, T0 in one deme,
// T1 in two demes of one group, T2 in two groups, solve
//   T0 (1 + 2W + 2B) = 1 + 2W T1 + 2B T2,
//   T1 (2W/(a-1) + 2B) = 1 + 2W/(a-1) T0 + 2B T2,
//   T2 2B/(g-1) = 1 + 2B/(g-1) (T0 + (a-1) T1)/a,
// whence T0 = a g whatever the rates, T1 - T0 = g / (2W/(a-1) + 2B/a) and
// T2 - Tg = (g-1)/2B, with Tg = (T0 + (a-1) T1)/a. The analysis of
// variance of samples from such demes measures FSC = 1 - T0/T1,
// FCT = 1 - T1/T2 and FST = 1 - T0/T2 (as the island model's rate gives
// FST = 1 - T0/T1), so the targets fix T1 and T2, and the rates follow:
//   2B = (g-1) / (T2 - Tg),  2W = (a-1) (g / (T1 - T0) - 2B/a).
// The island formula at each level, (1/FSC - 1)(a-1)/(2a demeSize) within
// groups, leaves the model's FST below its target (0.045 for targets FST
// 0.075 and FCT 0.03 with 2 demes in each of 10 groups, 0.074 with 100):
// the simulated loci would make high observed FSTs look significant. Where
// no positive rate within groups reaches the targets, the island formula is
// kept.
void two_level_migration_rates(double fst, double fct, double a, double g, double deme_size, double& m_within,
                               double& m_between) {
    const double fsc = fct == 1.0 ? 0.0 : 1.0 - (1.0 - fst) / (1.0 - fct);
    m_within = (fsc != 0.0 && a != 0.0) ? (1.0 / fsc - 1.0) * (a - 1.0) / (2.0 * a * deme_size) : 0.0;
    m_between = fsc * (1.0 - fct) * (g - 1.0) * m_within / (fct * g * (a - 1.0));
    if (!(fsc > 0.0 && fsc < 1.0) || !(fct > 0.0 && fct < 1.0) || a < 2.0 || g < 2.0) return;
    const double T0 = a * g;
    const double T1 = T0 / (1.0 - fsc);
    const double T2 = T0 / (1.0 - fst);
    const double Tg = T0 + (a - 1.0) * (T1 - T0) / a;
    const double twice_B = (g - 1.0) / (T2 - Tg);
    const double twice_W = (a - 1.0) * (g / (T1 - T0) - twice_B / a);
    if (!(twice_W > 0.0) || !(twice_B > 0.0)) return;
    m_within = twice_W / (2.0 * deme_size);
    m_between = twice_B / (2.0 * deme_size);
}

bool two_level_rates_valid(double fst, double fct, int demes_per_group, int groups) {
    double m_within = 0.0, m_between = 0.0;
    two_level_migration_rates(fst, fct, demes_per_group, groups, builder_deme_size, m_within, m_between);
    return m_within > 0.0 && m_within < 1.0 && m_between > 0.0 && m_between < 1.0;
}

namespace {

// The moves of a pair of gene copies between the places it can be in, in
// units of demeSize generations: place 0 is one deme, where the pair
// coalesces at rate 1, and the last place the farthest apart (two demes of
// the island model; two demes of one group, then two groups, of the
// two-level model).
struct PairMoves {
    int places = 0;
    // rate[i][j]: moves from place i to place j.
    double rate[3][3] = {};

    // Solves, for every place i,
    //   (c_i + x + sum_j rate[i][j]) y_i - sum_j rate[i][j] y_j = b,
    // c_0 = 1 and c_i = 0 elsewhere, by elimination (the matrix is
    // diagonally dominant and the pair can reach place 0 from every place).
    void solve(double x, double b, double y[3]) const {
        double m[3][4] = {};
        for (int i = 0; i < places; ++i) {
            m[i][i] = (i == 0 ? 1.0 : 0.0) + x;
            for (int j = 0; j < places; ++j)
                if (j != i) {
                    m[i][i] += rate[i][j];
                    m[i][j] = -rate[i][j];
                }
            m[i][3] = b;
        }
        for (int i = 0; i < places; ++i)
            for (int k = i + 1; k < places; ++k) {
                const double f = m[k][i] / m[i][i];
                for (int j = i; j < places; ++j)
                    m[k][j] -= f * m[i][j];
                m[k][3] -= f * m[i][3];
            }
        for (int i = places - 1; i >= 0; --i) {
            double sum = m[i][3];
            for (int j = i + 1; j < places; ++j)
                sum -= m[i][j] * y[j];
            y[i] = sum / m[i][i];
        }
    }
    // Mean coalescence times of the pair from each place.
    void mean_times(double T[3]) const { solve(0.0, 1.0, T); }
    // E[1 - exp(-x T)] for the coalescence time T from each place: with
    // D = 1 - exp(-x T), the moves give the system above with b = x.
    // Solving for the differences rather than the identities keeps their
    // precision where x T is small.
    void differences(double x, double D[3]) const { solve(x, x, D); }
};

// The island models: `demes` demes of one level, or `a` demes in each of `g`
// groups. Their pairs move at the rates of one or two free parameters:
// 2M, twice the rate at which a copy leaves its deme, in the island model;
// 2W and 2B, twice the rates at which it moves within its group and to
// another group, in the two-level model.
struct Layout {
    bool two_levels = false;
    double a = 0.0;
    double g = 1.0;

    int parameters() const { return two_levels ? 2 : 1; }
    bool has_rates(const double p[2]) const {
        if (!two_levels) return a >= 2.0 && p[0] > 0.0 && std::isfinite(p[0]);
        // Rates per generation between 0 and 1, as the builder takes them.
        return a >= 2.0 && g >= 2.0 && p[0] > 0.0 && p[1] > 0.0 && p[0] < 2.0 * builder_deme_size &&
               p[1] < 2.0 * builder_deme_size;
    }
    PairMoves moves(const double p[2]) const {
        PairMoves r;
        if (!two_levels) {
            r.places = 2;
            r.rate[0][1] = p[0];
            r.rate[1][0] = p[0] / (a - 1.0);
            return r;
        }
        const double twice_W = p[0], twice_B = p[1];
        r.places = 3;
        r.rate[0][1] = twice_W;
        r.rate[0][2] = twice_B;
        r.rate[1][0] = twice_W / (a - 1.0);
        r.rate[1][2] = twice_B;
        r.rate[2][0] = twice_B / ((g - 1.0) * a);
        r.rate[2][1] = twice_B * (a - 1.0) / ((g - 1.0) * a);
        return r;
    }
    // The builder's rates for its targets (TTree::build_tree_struct_pop).
    void rates_of(double fst, double fct, double p[2]) const {
        if (!two_levels) {
            p[0] = (1.0 / fst - 1.0) * (a - 1.0) / a;
            p[1] = 0.0;
            return;
        }
        double m_within = 0.0, m_between = 0.0;
        two_level_migration_rates(fst, fct, a, g, builder_deme_size, m_within, m_between);
        p[0] = 2.0 * builder_deme_size * m_within;
        p[1] = 2.0 * builder_deme_size * m_between;
    }
    // The targets whose builder's rates are p: the F-statistics of the mean
    // coalescence times.
    IdentityFStatistics targets_of(const double p[2]) const {
        double T[3];
        const PairMoves r = moves(p);
        r.mean_times(T);
        const int last = r.places - 1;
        IdentityFStatistics f;
        f.fst = 1.0 - T[0] / T[last];
        if (two_levels) f.fct = 1.0 - T[1] / T[last];
        return f;
    }
};

Layout island_layout(int demes) {
    return Layout{false, static_cast<double>(demes), 1.0};
}
Layout two_level_layout(int demes_per_group, int groups) {
    return Layout{true, static_cast<double>(demes_per_group), static_cast<double>(groups)};
}

// The probabilities that two copies differ in state, 1 - Q, from each place.
// Under stepwise mutation two copies separated for a time t are alike with
// probability exp(-x t) I0(x t) = (1/pi) integral over [0, pi] of
// exp(-x t (1 - cos w)) dw, so that 1 - Q is the mean over w of the
// differences at x (1 - cos w). The integrand is periodic and analytic: the
// midpoint rule converges geometrically, as exp(-2 M c) for M points, c
// being the distance to its nearest pole, acosh(1 + 1/(x T)) or more (the
// slowest decay of the pair's coalescence time is at least one over the
// longest of its mean times T); M is set for an error of about 1e-10.
void differences_in_state(const PairMoves& r, double theta, bool stepwise, double D[3]) {
    if (!stepwise) {
        r.differences(theta, D);
        return;
    }
    D[0] = D[1] = D[2] = 0.0;
    if (!(theta > 0.0)) return;
    double T[3];
    r.mean_times(T);
    const double longest = *std::max_element(T, T + r.places);
    const double c = std::acosh(1.0 + 1.0 / (theta * longest));
    const int M = static_cast<int>(std::clamp(std::ceil(11.5 / c), 8.0, 4096.0));
    for (int k = 0; k < M; ++k) {
        double d[3];
        r.differences(theta * (1.0 - std::cos(pi * (k + 0.5) / M)), d);
        for (int i = 0; i < r.places; ++i)
            D[i] += d[i];
    }
    for (int i = 0; i < r.places; ++i)
        D[i] /= M;
}

// The heterozygosity-weighted F-statistics of loci of the given thetas; the
// sum of the differences between the places farthest apart in `between` (0
// when no locus varies).
IdentityFStatistics fstatistics(const PairMoves& r, const std::vector<double>& thetas, bool stepwise,
                                double& between) {
    const int last = r.places - 1;
    double apart = 0.0, among = 0.0, among_groups = 0.0;
    for (double theta : thetas) {
        double D[3];
        differences_in_state(r, theta, stepwise, D);
        apart += D[last];
        among += D[last] - D[0];
        if (last == 2) among_groups += D[2] - D[1];
    }
    between = apart;
    IdentityFStatistics f;
    if (apart > 0.0) {
        f.fst = among / apart;
        f.fct = among_groups / apart;
    }
    return f;
}

PairIdentity pair_identity(const Layout& layout, double fst, double fct, double deme_theta, bool stepwise) {
    double p[2];
    layout.rates_of(fst, fct, p);
    PairIdentity q;
    if (!layout.has_rates(p)) return q;
    const PairMoves r = layout.moves(p);
    double D[3];
    differences_in_state(r, deme_theta, stepwise, D);
    q.deme = 1.0 - D[0];
    q.group = 1.0 - D[1];
    q.apart = 1.0 - D[r.places - 1];
    return q;
}

IdentityFStatistics identity_fstatistics(const Layout& layout, double fst, double fct,
                                         const std::vector<double>& deme_thetas, bool stepwise) {
    double p[2];
    layout.rates_of(fst, fct, p);
    double between = 0.0;
    return layout.has_rates(p) ? fstatistics(layout.moves(p), deme_thetas, stepwise, between)
                               : IdentityFStatistics{};
}

// Newton's method on the logarithms of the model's rates, from the rates of
// the targets themselves, with a Jacobian from differences and steps halved
// until the distance to the targets shrinks. Any positive rates are a model,
// whose mean coalescence times give the targets to build it with.
bool build_targets(const Layout& layout, double fst, double fct, const std::vector<double>& deme_thetas,
                   bool stepwise, double& build_fst, double& build_fct,
                   const std::function<bool()>& stopped) {
    build_fst = fst;
    build_fct = fct;
    const int k = layout.parameters();
    double p[2];
    layout.rates_of(fst, fct, p);
    if (!layout.has_rates(p)) return false;
    const double target[2] = {fst, fct};
    // A stop seen ends the solve.
    bool halted = false;
    auto residual = [&](const double u[2], double e[2]) {
        if (stopped && stopped()) {
            halted = true;
            return false;
        }
        const double q[2] = {std::exp(u[0]), k > 1 ? std::exp(u[1]) : 0.0};
        double between = 0.0;
        const IdentityFStatistics f = fstatistics(layout.moves(q), deme_thetas, stepwise, between);
        const double measured[2] = {f.fst, f.fct};
        bool finite = true;
        for (int j = 0; j < k; ++j) {
            e[j] = measured[j] - target[j];
            finite = finite && std::isfinite(e[j]);
        }
        return between > 0.0 && finite;
    };
    auto size = [k](const double e[2]) {
        return k > 1 ? std::max(std::fabs(e[0]), std::fabs(e[1])) : std::fabs(e[0]);
    };
    double u[2] = {std::log(p[0]), k > 1 ? std::log(p[1]) : 0.0};
    double e[2] = {0.0, 0.0};
    if (!residual(u, e)) return false;
    // The quadratures are good to about 1e-10; the scan's simulated means to
    // some 1e-3 at best.
    const double close = 1e-12 * fst, enough = 1e-8 * fst;
    for (int iteration = 0; iteration < 60 && size(e) > close; ++iteration) {
        const double h = 1e-6;
        double J[2][2] = {};
        for (int j = 0; j < k; ++j) {
            double v[2] = {u[0], u[1]}, ej[2] = {0.0, 0.0};
            v[j] += h;
            if (!residual(v, ej)) return false;
            for (int i = 0; i < k; ++i)
                J[i][j] = (ej[i] - e[i]) / h;
        }
        double step[2] = {0.0, 0.0};
        if (k == 1) {
            if (!(std::fabs(J[0][0]) > 0.0) || !std::isfinite(J[0][0])) break;
            step[0] = -e[0] / J[0][0];
        } else {
            const double det = J[0][0] * J[1][1] - J[0][1] * J[1][0];
            if (!(std::fabs(det) > 0.0) || !std::isfinite(det)) break;
            step[0] = -(J[1][1] * e[0] - J[0][1] * e[1]) / det;
            step[1] = -(J[0][0] * e[1] - J[1][0] * e[0]) / det;
        }
        bool better = false;
        double scale = 1.0;
        for (int halving = 0; halving < 40 && !better && !halted; ++halving, scale /= 2.0) {
            const double v[2] = {u[0] + scale * step[0], u[1] + scale * step[1]};
            double ev[2] = {0.0, 0.0};
            better = residual(v, ev) && size(ev) < size(e);
            if (better) {
                u[0] = v[0];
                u[1] = v[1];
                e[0] = ev[0];
                e[1] = ev[1];
            }
        }
        if (halted) return false;
        if (!better) break;
    }
    const double q[2] = {std::exp(u[0]), k > 1 ? std::exp(u[1]) : 0.0};
    if (!(size(e) <= enough) || !layout.has_rates(q)) return false;
    const IdentityFStatistics built = layout.targets_of(q);
    build_fst = built.fst;
    if (k > 1) build_fct = built.fct;
    return true;
}

} // namespace

PairIdentity two_level_pair_identity(double fst, double fct, int demes_per_group, int groups,
                                     double deme_theta, bool stepwise) {
    return pair_identity(two_level_layout(demes_per_group, groups), fst, fct, deme_theta, stepwise);
}

PairIdentity island_pair_identity(double fst, int demes, double deme_theta, bool stepwise) {
    return pair_identity(island_layout(demes), fst, 0.0, deme_theta, stepwise);
}

IdentityFStatistics two_level_identity_fstatistics(double fst, double fct, int demes_per_group, int groups,
                                                   const std::vector<double>& deme_thetas, bool stepwise) {
    return identity_fstatistics(two_level_layout(demes_per_group, groups), fst, fct, deme_thetas, stepwise);
}

IdentityFStatistics island_identity_fstatistics(double fst, int demes, const std::vector<double>& deme_thetas,
                                                bool stepwise) {
    return identity_fstatistics(island_layout(demes), fst, 0.0, deme_thetas, stepwise);
}

bool two_level_build_targets(double fst, double fct, int demes_per_group, int groups,
                             const std::vector<double>& deme_thetas, bool stepwise, double& build_fst,
                             double& build_fct, const std::function<bool()>& stopped) {
    return build_targets(two_level_layout(demes_per_group, groups), fst, fct, deme_thetas, stepwise,
                         build_fst, build_fct, stopped);
}

bool island_build_target(double fst, int demes, const std::vector<double>& deme_thetas, bool stepwise,
                         double& build_fst, const std::function<bool()>& stopped) {
    double unused = 0.0;
    return build_targets(island_layout(demes), fst, 0.0, deme_thetas, stepwise, build_fst, unused, stopped);
}
