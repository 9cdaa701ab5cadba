// The two-level island model's migration rates, from mean coalescence times,
// and the targets that bring the F-statistics measured by identity in state
// to the observed ones (two_level_targets.h).
#include "two_level_targets.h"

#include <algorithm>
#include <cmath>

namespace {
// The builder's deme size (TTree::demeSize of a structured genealogy).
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

namespace {

// The pair's rates of moving in the model: 2W and 2B in units of demeSize
// generations, for a demes in each of g groups.
struct PairRates {
    double twice_W = 0.0;
    double twice_B = 0.0;
    double a = 0.0;
    double g = 0.0;

    // Rates per generation between 0 and 1, as the builder takes them.
    bool valid() const {
        return twice_W > 0.0 && twice_B > 0.0 && twice_W < 2.0 * builder_deme_size &&
               twice_B < 2.0 * builder_deme_size && a >= 2.0 && g >= 2.0;
    }
    // Mean coalescence times of copies of one deme, of two demes of a group
    // and of two groups (see the rates).
    double T0() const { return a * g; }
    double T1() const { return T0() + g / (twice_W / (a - 1.0) + twice_B / a); }
    double T2() const { return T0() + (a - 1.0) * (T1() - T0()) / a + (g - 1.0) / twice_B; }
};

PairRates rates_of(double fst, double fct, int a, int g) {
    double m_within = 0.0, m_between = 0.0;
    two_level_migration_rates(fst, fct, a, g, builder_deme_size, m_within, m_between);
    return PairRates{2.0 * builder_deme_size * m_within, 2.0 * builder_deme_size * m_between,
                     static_cast<double>(a), static_cast<double>(g)};
}

// E[1 - exp(-x T)] for the coalescence time T of two copies of one deme,
// of two demes of a group and of two groups: with D = 1 - exp(-x T), the
// rates of the pair's moves give
//   (1 + 2W + 2B + x) D0 - 2W D1 - 2B D2 = x,
//   -2W/(a-1) D0 + (2W/(a-1) + 2B + x) D1 - 2B D2 = x,
//   -2B/((g-1)a) D0 - 2B(a-1)/((g-1)a) D1 + (2B/(g-1) + x) D2 = x,
// solved by elimination (the matrix is diagonally dominant). Solving for
// the differences rather than the identities keeps their precision where
// x T is small.
void differences(const PairRates& r, double x, double D[3]) {
    const double w = r.twice_W / (r.a - 1.0);
    const double b = r.twice_B / (r.g - 1.0);
    double m[3][4] = {{1.0 + r.twice_W + r.twice_B + x, -r.twice_W, -r.twice_B, x},
                      {-w, w + r.twice_B + x, -r.twice_B, x},
                      {-b / r.a, -b * (r.a - 1.0) / r.a, b + x, x}};
    for (int i = 0; i < 3; ++i)
        for (int k = i + 1; k < 3; ++k) {
            const double f = m[k][i] / m[i][i];
            for (int j = i; j < 4; ++j)
                m[k][j] -= f * m[i][j];
        }
    D[2] = m[2][3] / m[2][2];
    D[1] = (m[1][3] - m[1][2] * D[2]) / m[1][1];
    D[0] = (m[0][3] - m[0][1] * D[1] - m[0][2] * D[2]) / m[0][0];
}

// The probabilities that two copies differ in state, 1 - Q0, 1 - Q1, 1 - Q2.
// Under stepwise mutation two copies separated for a time t are alike with
// probability exp(-x t) I0(x t) = (1/pi) integral over [0, pi] of
// exp(-x t (1 - cos w)) dw, so that 1 - Q is the mean over w of the
// differences at x (1 - cos w). The integrand is periodic and analytic: the
// midpoint rule converges geometrically, as exp(-2 M c) for M points, c
// being the distance to its nearest pole, acosh(1 + 1/(x T)) or more (the
// slowest decay of the pair's coalescence time is at least one over the
// longest of its mean times T); M is set for an error of about 1e-10.
void differences_in_state(const PairRates& r, double theta, bool stepwise, double D[3]) {
    if (!stepwise) {
        differences(r, theta, D);
        return;
    }
    D[0] = D[1] = D[2] = 0.0;
    if (!(theta > 0.0)) return;
    const double c = std::acosh(1.0 + 1.0 / (theta * std::max(r.T1(), r.T2())));
    const int M = static_cast<int>(std::clamp(std::ceil(11.5 / c), 8.0, 4096.0));
    for (int k = 0; k < M; ++k) {
        double d[3];
        differences(r, theta * (1.0 - std::cos(pi * (k + 0.5) / M)), d);
        for (int i = 0; i < 3; ++i)
            D[i] += d[i];
    }
    for (int i = 0; i < 3; ++i)
        D[i] /= M;
}

// The heterozygosity-weighted F-statistics of loci of the given thetas; the
// sum of 1 - Q2 in `between` (0 when no locus varies).
IdentityFStatistics fstatistics(const PairRates& r, const std::vector<double>& thetas, bool stepwise,
                                double& between) {
    double apart = 0.0, among = 0.0, among_groups = 0.0;
    for (double theta : thetas) {
        double D[3];
        differences_in_state(r, theta, stepwise, D);
        apart += D[2];
        among += D[2] - D[0];
        among_groups += D[2] - D[1];
    }
    between = apart;
    IdentityFStatistics f;
    if (apart > 0.0) {
        f.fst = among / apart;
        f.fct = among_groups / apart;
    }
    return f;
}

} // namespace

PairIdentity two_level_pair_identity(double fst, double fct, int demes_per_group, int groups,
                                     double deme_theta, bool stepwise) {
    const PairRates r = rates_of(fst, fct, demes_per_group, groups);
    PairIdentity q;
    if (!r.valid()) return q;
    double D[3];
    differences_in_state(r, deme_theta, stepwise, D);
    q.deme = 1.0 - D[0];
    q.group = 1.0 - D[1];
    q.apart = 1.0 - D[2];
    return q;
}

IdentityFStatistics two_level_identity_fstatistics(double fst, double fct, int demes_per_group, int groups,
                                                   const std::vector<double>& deme_thetas, bool stepwise) {
    const PairRates r = rates_of(fst, fct, demes_per_group, groups);
    double between = 0.0;
    return r.valid() ? fstatistics(r, deme_thetas, stepwise, between) : IdentityFStatistics{};
}

// Newton's method on the logarithms of the two rates, from the rates of the
// targets themselves, with a Jacobian from differences and steps halved
// until the distance to the targets shrinks. Any two positive rates are a
// two-level model, whose mean coalescence times give the targets to build it
// with.
bool two_level_build_targets(double fst, double fct, int demes_per_group, int groups,
                             const std::vector<double>& deme_thetas, bool stepwise, double& build_fst,
                             double& build_fct) {
    build_fst = fst;
    build_fct = fct;
    PairRates r = rates_of(fst, fct, demes_per_group, groups);
    if (!r.valid()) return false;
    auto residual = [&](const double u[2], double e[2]) {
        PairRates t = r;
        t.twice_W = std::exp(u[0]);
        t.twice_B = std::exp(u[1]);
        double between = 0.0;
        const IdentityFStatistics f = fstatistics(t, deme_thetas, stepwise, between);
        e[0] = f.fst - fst;
        e[1] = f.fct - fct;
        return between > 0.0 && std::isfinite(e[0]) && std::isfinite(e[1]);
    };
    auto size = [](const double e[2]) { return std::max(std::fabs(e[0]), std::fabs(e[1])); };
    double u[2] = {std::log(r.twice_W), std::log(r.twice_B)};
    double e[2];
    if (!residual(u, e)) return false;
    // The quadratures are good to about 1e-10; the scan's simulated means to
    // some 1e-3 at best.
    const double close = 1e-12 * fst, enough = 1e-8 * fst;
    for (int iteration = 0; iteration < 60 && size(e) > close; ++iteration) {
        const double h = 1e-6;
        double J[2][2];
        for (int j = 0; j < 2; ++j) {
            double v[2] = {u[0], u[1]}, ej[2];
            v[j] += h;
            if (!residual(v, ej)) return false;
            J[0][j] = (ej[0] - e[0]) / h;
            J[1][j] = (ej[1] - e[1]) / h;
        }
        const double det = J[0][0] * J[1][1] - J[0][1] * J[1][0];
        if (!(std::fabs(det) > 0.0) || !std::isfinite(det)) break;
        const double step[2] = {-(J[1][1] * e[0] - J[0][1] * e[1]) / det,
                                -(J[0][0] * e[1] - J[1][0] * e[0]) / det};
        bool better = false;
        double scale = 1.0;
        for (int halving = 0; halving < 40 && !better; ++halving, scale /= 2.0) {
            const double v[2] = {u[0] + scale * step[0], u[1] + scale * step[1]};
            double ev[2];
            better = residual(v, ev) && size(ev) < size(e);
            if (better) {
                u[0] = v[0];
                u[1] = v[1];
                e[0] = ev[0];
                e[1] = ev[1];
            }
        }
        if (!better) break;
    }
    r.twice_W = std::exp(u[0]);
    r.twice_B = std::exp(u[1]);
    if (!(size(e) <= enough) || !r.valid()) return false;
    build_fst = 1.0 - r.T0() / r.T2();
    build_fct = 1.0 - r.T1() / r.T2();
    return true;
}
