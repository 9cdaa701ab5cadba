/*
 * Solves n nonlinear equations in n unknowns by a quasi-Newton method with line search, and
 * applies it to three equations that give theta0, k and tau from three means. broydn keeps a QR
 * factorisation of the Jacobian, gets a step from it through rsolv, and lets lnsrch shorten that
 * step until half the sum of squared function values falls enough. The two share fvec, which fmin
 * refills at each trial point. TSolveDivTimes::solve scales the means, chooses start values and
 * calls broydn until a try succeeds or the tries run out. Vectors and matrices are indexed from 1.
 */
#include "broyden.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "../settings/settings_reporter.h"
#include "public.h"

namespace {

// Constants of broydn.
constexpr int MAXITS = 200;
// Relative size below which a component of w counts as rounding noise in the rank-one update.
constexpr double EPS = 1.0e-7;
// Largest absolute function value accepted at a root. TSolveDivTimes::solve divides its means by
// the largest one, so there it is a fraction of that mean.
constexpr double TOLF = 1.0e-4;
constexpr double TOLMIN = 1.0e-6;
// Smallest relative change of the unknowns that still counts as a move, both in lnsrch and in the
// last stopping test of broydn.
constexpr double TOLX = 1.0e-7;
// Ten times the published maximum step: the scaled unknowns of the
// divergence-time equations may have to travel far from their start values.
constexpr double STPMX = 1000.0;
// Constants of lnsrch.
constexpr double ALF = 1.0e-4;
// Relative step of the forward differences.
constexpr double FD_EPS = 1.0e-4;

// The larger of a and b, and b when either is NaN, as the published FMAX.
long double larger(long double a, long double b) {
    return a > b ? a : b;
}

// The magnitude of a with the sign of b, a zero b counting as positive. qrdcmp relies on this:
// sigma must not vanish when the pivot is 0.
long double sign_of(long double a, long double b) {
    return b >= 0.0L ? std::fabs(a) : -std::fabs(a);
}

// The working storage of one broydn call, released on every way out.
struct WorkVector {
    // my_vector gives null when memory runs out; broydn tests v before using it, and the
    // destructor then frees nothing.
    explicit WorkVector(int n) : v(my_vector(1, n)), n(n) {}
    ~WorkVector() {
        if (v) my_free_vector(v, 1, n);
    }
    // A copy would free the same storage a second time.
    WorkVector(const WorkVector&) = delete;
    WorkVector& operator=(const WorkVector&) = delete;
    long double& operator[](int i) { return v[i]; }
    long double* v;
    int n;
};

struct WorkMatrix {
    explicit WorkMatrix(int n) : m(my_matrix(1, n, 1, n)), n(n) {}
    ~WorkMatrix() {
        if (m) my_free_matrix(m, 1, n, 1, n);
    }
    WorkMatrix(const WorkMatrix&) = delete;
    WorkMatrix& operator=(const WorkMatrix&) = delete;
    long double* operator[](int i) { return m[i]; }
    long double** m;
    int n;
};

// Clears the solver's pointer to its function values when broydn returns.
struct ClearOnExit {
    long double*& p;
    ~ClearOnExit() { p = nullptr; }
};

// exp(e) of the equations, with the overflow and underflow replacements of
// the function values.
long double clipped_exp(long double e) {
    if (e < -300) return 1e-50L;
    if (e > 300) return 1e50L;
    return my_expl(e);
}

// The same for the Jacobian, with its own replacement values.
long double clipped_exp_jacobian(long double e) {
    if (e < -300) return 1.1754943508222876e-39L;
    if (e > 300) return 3.4028234663852886e39L;
    return my_expl(e);
}

// -tau / divisor, or -400 when the divisor is 0.
long double exponent(long double tau, long double divisor) {
    // -400 lies below the cut at -300, so a zero divisor ends up as the replacement value for a
    // vanished exponential.
    return divisor == 0 ? -400.0L : -tau / divisor;
}

} // namespace

// Returns a zeroed vector indexed from nl to nh, or null after a memory report. The block has one
// element more than the range and v[nl] is its second: for 1 to 3 it holds 4 elements and v[1] is
// element 1. my_free_vector needs the same nl to find the start of the block.
long double* my_vector(int nl, int nh) {
    long double* v = nh >= nl - 1 ? new (std::nothrow) long double[nh - nl + 2]() : nullptr;
    if (!v) {
        E.error(MEMORY, "my_float *vector() : ", 0);
        return nullptr;
    }
    return v - nl + 1;
}

void my_free_vector(long double* v, int nl, int /*nh*/) {
    delete[](v + nl - 1);
}

// Returns a zeroed matrix whose rows lie one after another in a single block, reached through a
// table of row pointers. Both allocations have one unused leading element. For rows and columns 1
// to 3 there are 4 pointers and 10 values; m[1][1] is value 1, m[2][1] value 4 and m[3][3] value
// 9.
long double** my_matrix(int nrl, int nrh, int ncl, int nch) {
    const long nrow = static_cast<long>(nrh) - nrl + 1;
    const long ncol = static_cast<long>(nch) - ncl + 1;
    long double** m = nullptr;
    if (nrow > 0 && ncol > 0) m = static_cast<long double**>(std::calloc(nrow + 1, sizeof(long double*)));
    if (!m) {
        E.error(MEMORY, "my_float **my_matrix() : ", 0);
        return nullptr;
    }
    m += 1;
    m -= nrl;
    m[nrl] = static_cast<long double*>(std::calloc(nrow * ncol + 1, sizeof(long double)));
    // The row table is given back here, since the caller receives null and could not free it.
    if (!m[nrl]) {
        std::free(m + nrl - 1);
        E.error(MEMORY, "my_float **my_matrix() : ", 0);
        return nullptr;
    }
    m[nrl] += 1;
    m[nrl] -= ncl;
    for (int i = nrl + 1; i <= nrh; ++i)
        m[i] = m[i - 1] + ncol;
    return m;
}

// nrl and ncl must be those given to my_matrix, as they undo its pointer shifts. The values go
// first because their address is kept in the row table.
void my_free_matrix(long double** m, int nrl, int /*nrh*/, int ncl, int /*nch*/) {
    std::free(m[nrl] + ncl - 1);
    std::free(m + nrl - 1);
}

// The result has double precision only, and would be infinite for x above about 709; the equations
// cut their exponents at 300 before calling it.
long double my_expl(long double x) {
    return std::exp(static_cast<double>(x));
}

long double my_sqrtl(long double x) {
    return std::sqrt(static_cast<double>(x));
}

TBroyden::TBroyden(int n, long double* x, TBroydenFunction funcv)
    : n(n), x(x), jacobian(nullptr), funcv(funcv), hasJacobian(0) {}

TBroyden::TBroyden(int n, long double* x, TBroydenFunction funcv, TBroydenJacobian jacobian)
    : n(n), x(x), jacobian(jacobian), funcv(funcv), hasJacobian(1) {}

// Returns half the sum of squares of the function values at x. It also leaves those values in
// fvec, which broydn reads after the line search, so fvec must point to storage of at least nn + 1
// elements.
long double TBroyden::fmin(long double* x) {
    funcv(nn, x, fvec);
    long double sum = 0.0L;
    for (int i = 1; i <= nn; ++i)
        sum += fvec[i] * fvec[i];
    return 0.5L * sum;
}

// Looks for a root starting from x and overwrites x with the point reached. check is set to 1
// first, so that a size below 1 or a failed allocation reads as failure; it becomes 0 once the
// function values or the moves are small enough.
void TBroyden::broydn(long double* x, int n, int* check) {
    *check = 1;
    if (n < 1) return;
    WorkVector c(n), d(n), fvcold(n), g(n), p(n), s(n), t(n), w(n), xold(n), fv(n);
    WorkMatrix qt(n), r(n);
    if (!c.v || !d.v || !fvcold.v || !g.v || !p.v || !s.v || !t.v || !w.v || !xold.v || !fv.v || !qt.m ||
        !r.m)
        return;
    fvec = fv.v;
    ClearOnExit clear{fvec};
    nn = n;

    long double f = fmin(x);
    long double test = 0.0L;
    for (int i = 1; i <= n; ++i)
        if (std::fabs(fvec[i]) > test) test = std::fabs(fvec[i]);
    // The start point is accepted with a tighter test than later points.
    const double start_tolerance = 0.01 * TOLF;
    // With TOLF at 1e-4 the start passes only when the largest function value is below 1e-6.
    if (test < start_tolerance) {
        *check = 0;
        return;
    }
    long double sum = 0.0L;
    for (int i = 1; i <= n; ++i)
        sum += x[i] * x[i];
    // The limit grows with the length of the start vector but is at least STPMX times n, so a
    // start at the origin can still move: for n = 3 it is 3000 or more.
    const long double stpmax = STPMX * larger(my_sqrtl(sum), static_cast<long double>(n));

    int restrt = 1;
    for (int its = 1; its <= MAXITS; ++its) {
        // restrt asks for a newly computed Jacobian. It is set on the first pass, on each pass
        // when an analytic Jacobian was given, and after a line search that failed on updated
        // factors.
        if (restrt) {
            if (hasJacobian)
                jacobian(n, x, r.m);
            else
                approx_fdjac(n, x, fvec, r.m);
            int sing = 0;
            qrdcmp(r.m, n, c.v, d.v, &sing);
            // A singular Jacobian gives no Newton step, so the solve ends here and the caller has
            // to try another start.
            if (sing) {
                *check = 1;
                return;
            }
            // Q transposed, from the Householder vectors left in r.
            for (int i = 1; i <= n; ++i) {
                for (int j = 1; j <= n; ++j)
                    qt[i][j] = 0.0L;
                qt[i][i] = 1.0L;
            }
            // Applies the reflections to the identity one after another; each subtracts the
            // Householder vector in column kk times its projection, with c[kk] as the divisor.
            for (int kk = 1; kk < n; ++kk) {
                if (c[kk] != 0.0L) {
                    for (int j = 1; j <= n; ++j) {
                        long double acc = 0.0L;
                        for (int i = kk; i <= n; ++i)
                            acc += r[i][kk] * qt[i][j];
                        acc /= c[kk];
                        for (int i = kk; i <= n; ++i)
                            qt[i][j] -= acc * r[i][kk];
                    }
                }
            }
            // qrdcmp keeps the diagonal of R apart in d and its vectors in and below the diagonal
            // of r. Both must be replaced here, because the gradient and the later rotations read
            // r as a plain upper triangle.
            for (int i = 1; i <= n; ++i) {
                r[i][i] = d[i];
                for (int j = 1; j < i; ++j)
                    r[i][j] = 0.0L;
            }
        } else {
            // Broyden's rank-one update of the factors: s = step, t = R s,
            // w = y - B s with y the change of the function values.
            for (int i = 1; i <= n; ++i)
                s[i] = x[i] - xold[i];
            for (int i = 1; i <= n; ++i) {
                long double acc = 0.0L;
                for (int j = i; j <= n; ++j)
                    acc += r[i][j] * s[j];
                t[i] = acc;
            }
            // When the old factors already predict each function change to within rounding, the
            // update is skipped and they serve again.
            int skip = 1;
            for (int i = 1; i <= n; ++i) {
                long double acc = 0.0L;
                for (int j = 1; j <= n; ++j)
                    acc += qt[j][i] * t[j];
                w[i] = fvec[i] - fvcold[i] - acc;
                if (std::fabs(w[i]) >= EPS * (std::fabs(fvec[i]) + std::fabs(fvcold[i])))
                    skip = 0;
                else
                    w[i] = 0.0L;
            }
            if (!skip) {
                // t becomes Q^T w and s is divided by its squared length, so that adding t s^T to
                // R gives the factors of B + w s^T / (s.s), which maps the last step exactly onto
                // the observed change.
                for (int i = 1; i <= n; ++i) {
                    long double acc = 0.0L;
                    for (int j = 1; j <= n; ++j)
                        acc += qt[i][j] * w[j];
                    t[i] = acc;
                }
                long double den = 0.0L;
                for (int i = 1; i <= n; ++i)
                    den += s[i] * s[i];
                for (int i = 1; i <= n; ++i)
                    s[i] /= den;
                qrupdt(r.m, qt.m, n, t.v, s.v);
                // rsolv takes the diagonal from d, so it must follow the updated r; a zero there
                // would be a division by zero.
                for (int i = 1; i <= n; ++i) {
                    if (r[i][i] == 0.0L) {
                        *check = 1;
                        return;
                    }
                    d[i] = r[i][i];
                }
            }
        }
        // Newton step p = -R^-1 Q^T F and gradient g = (Q R)^T F of f.
        for (int i = 1; i <= n; ++i) {
            long double acc = 0.0L;
            for (int j = 1; j <= n; ++j)
                acc += qt[i][j] * fvec[j];
            p[i] = -acc;
        }
        for (int i = n; i >= 1; --i) {
            long double acc = 0.0L;
            for (int j = 1; j <= i; ++j)
                acc -= r[j][i] * p[j];
            g[i] = acc;
        }
        // The old point and its values are saved before lnsrch changes x and fvec; the next
        // rank-one update needs both differences.
        for (int i = 1; i <= n; ++i) {
            xold[i] = x[i];
            fvcold[i] = fvec[i];
        }
        const long double fold = f;
        rsolv(r.m, n, d.v, p.v);
        lnsrch(n, xold.v, fold, g.v, p.v, x, &f, stpmax, check);

        test = 0.0L;
        for (int i = 1; i <= n; ++i)
            if (std::fabs(fvec[i]) > test) test = std::fabs(fvec[i]);
        if (test < TOLF) {
            *check = 0;
            return;
        }
        if (*check) {
            // A line search that failed with a freshly computed Jacobian ends the solve, with
            // check at 1.
            if (restrt) return;
            // Spurious convergence: a local minimum of f, not a root.
            test = 0.0L;
            const long double den = larger(f, 0.5L * n);
            for (int i = 1; i <= n; ++i) {
                const long double temp = std::fabs(g[i]) * larger(std::fabs(x[i]), 1.0L) / den;
                if (temp > test) test = temp;
            }
            if (test < TOLMIN) return;
            // The failure may come from factors grown stale through updates, so the next pass
            // computes the Jacobian anew.
            restrt = 1;
        } else {
            // With an analytic Jacobian every step starts from a fresh one.
            restrt = hasJacobian ? 1 : 0;
            test = 0.0L;
            for (int i = 1; i <= n; ++i) {
                const long double temp = std::fabs(x[i] - xold[i]) / larger(std::fabs(x[i]), 1.0L);
                if (temp > test) test = temp;
            }
            // Moves this small end the solve with check still at 0 from lnsrch.
            if (test < TOLX) return;
        }
    }
    *check = 1;
}

// Shortens the step p from xold until f has fallen by at least the fraction ALF of what the slope
// promises. On success x, f and fvec belong to the same point, the last one given to fmin. p is
// scaled down in place when it is longer than stpmax.
void TBroyden::lnsrch(int n, long double* xold, long double fold, long double* g, long double* p,
                      long double* x, long double* f, long double stpmax, int* check) {
    *check = 0;
    long double sum = 0.0L;
    for (int i = 1; i <= n; ++i)
        sum += p[i] * p[i];
    sum = my_sqrtl(sum);
    if (sum > stpmax)
        for (int i = 1; i <= n; ++i)
            p[i] *= stpmax / sum;
    long double slope = 0.0L;
    for (int i = 1; i <= n; ++i)
        slope += g[i] * p[i];
    long double test = 0.0L;
    for (int i = 1; i <= n; ++i) {
        const long double temp = std::fabs(p[i]) / larger(std::fabs(xold[i]), 1.0L);
        if (temp > test) test = temp;
    }
    // The fraction of the step at which its largest relative change is TOLX: with test = 0.1 it is
    // 1e-6.
    const long double alamin = TOLX / test;
    long double alam = 1.0L;
    long double alam2 = 0.0L;
    long double f2 = 0.0L;
    long double fold2 = 0.0L;
    for (;;) {
        for (int i = 1; i <= n; ++i)
            x[i] = xold[i] + alam * p[i];
        *f = fmin(x);
        // A step that has shrunk to nothing also ends the search: with an
        // infinite component in p the smallest step would be 0 and the
        // search would never end.
        if (alam < alamin || !(alam > 0.0L)) {
            for (int i = 1; i <= n; ++i)
                x[i] = xold[i];
            *check = 1;
            return;
        }
        // A NaN function value fails this comparison, so such a trial point is not accepted and
        // the step is shortened.
        if (*f <= fold + ALF * alam * slope) return;
        long double tmplam;
        if (alam == 1.0L) {
            // Minimum of the parabola through fold, its slope and the full-step value. With fold =
            // 1, slope = -2 and f = 1.5 the next length is 2 / (2 * 2.5) = 0.4.
            tmplam = -slope / (2.0L * (*f - fold - slope));
        } else {
            const long double rhs1 = *f - fold - alam * slope;
            const long double rhs2 = f2 - fold2 - alam2 * slope;
            // From the second shortening on, a and b are the cubic and quadratic coefficients of
            // the curve through the last two trial values and the known value and slope at 0; its
            // minimum is the next length.
            const long double a = (rhs1 / (alam * alam) - rhs2 / (alam2 * alam2)) / (alam - alam2);
            const long double b =
                (-alam2 * rhs1 / (alam * alam) + alam * rhs2 / (alam2 * alam2)) / (alam - alam2);
            if (a == 0.0L) {
                tmplam = -slope / (2.0L * b);
            } else {
                const long double disc = b * b - 3.0L * a * slope;
                // The cubic then has no minimum along the step, and the search ends as failed.
                if (disc < 0.0L) {
                    *check = 1;
                    return;
                }
                tmplam = (-b + my_sqrtl(disc)) / (3.0L * a);
            }
            if (tmplam > 0.5L * alam) tmplam = 0.5L * alam;
        }
        alam2 = alam;
        f2 = *f;
        fold2 = fold;
        // The new length is at least a tenth of the last one. When tmplam is NaN, larger returns
        // its second argument, so the search goes on shrinking.
        alam = larger(tmplam, 0.1L * alam);
    }
}

// Fills df by forward differences, one call of funcv for each unknown, row i for function i and
// column j for unknown j. fvec must already hold the values at x; each component of x is put back
// after its call.
void TBroyden::approx_fdjac(int n, long double* x, long double* fvec, long double** df) {
    long double* f = new (std::nothrow) long double[n + 1];
    if (!f) {
        // Without scratch space the Jacobian stays zero, which the QR
        // decomposition then finds singular.
        for (int i = 1; i <= n; ++i)
            for (int j = 1; j <= n; ++j)
                df[i][j] = 0.0L;
        E.error(MEMORY, "TBroyden::approx_fdjac()", 0);
        return;
    }
    for (int j = 1; j <= n; ++j) {
        const long double temp = x[j];
        long double h = FD_EPS * std::fabs(temp);
        // A zero unknown has no relative step and gets 1e-4 itself, while an unknown of 2 gets
        // 2e-4.
        if (h == 0.0L) h = FD_EPS;
        x[j] = temp + h;
        // Rounding can make the stored change differ from the h asked for, so the quotient uses
        // the change really made.
        h = x[j] - temp;
        funcv(n, x, f);
        x[j] = temp;
        for (int i = 1; i <= n; ++i)
            df[i][j] = (f[i] - fvec[i]) / h;
    }
    delete[] f;
}

// Factors a in place by Householder reflections: R above the diagonal, its diagonal in d, the
// reflection vectors in the rest, their divisors in c. A zero column sets sing but does not stop
// the loop.
void TBroyden::qrdcmp(long double** a, int n, long double* c, long double* d, int* sing) {
    *sing = 0;
    for (int kk = 1; kk < n; ++kk) {
        long double scale = 0.0L;
        for (int i = kk; i <= n; ++i)
            scale = larger(scale, std::fabs(a[i][kk]));
        if (scale == 0.0L) {
            *sing = 1;
            c[kk] = d[kk] = 0.0L;
        } else {
            for (int i = kk; i <= n; ++i)
                a[i][kk] /= scale;
            long double sum = 0.0L;
            for (int i = kk; i <= n; ++i)
                sum += a[i][kk] * a[i][kk];
            // sigma takes the sign of the pivot so that the sum on the next line cannot cancel. A
            // column (3, 4) is scaled by 4 to (0.75, 1); sigma is 1.25, the pivot becomes 2, c is
            // 2.5 and d is -5, the column's length with its sign turned.
            const long double sigma = sign_of(my_sqrtl(sum), a[kk][kk]);
            a[kk][kk] += sigma;
            c[kk] = sigma * a[kk][kk];
            d[kk] = -scale * sigma;
            for (int j = kk + 1; j <= n; ++j) {
                sum = 0.0L;
                for (int i = kk; i <= n; ++i)
                    sum += a[i][kk] * a[i][j];
                const long double tau = sum / c[kk];
                for (int i = kk; i <= n; ++i)
                    a[i][j] -= tau * a[i][kk];
            }
        }
    }
    // The last column has nothing below its diagonal and needs no reflection.
    d[n] = a[n][n];
    if (d[n] == 0.0L) *sing = 1;
}

// Turns the factors of Q R into those of Q (R + u v^T) by plane rotations, in order n^2 operations
// where a new factorisation takes n^3. u is overwritten.
void TBroyden::qrupdt(long double** r, long double** qt, int n, long double* u, long double* v) {
    int kk;
    for (kk = n; kk >= 1; --kk)
        if (u[kk] != 0.0L) break;
    if (kk < 1) kk = 1;
    // Rotates u from its last nonzero element upwards until only u[1] is left, which fills one
    // diagonal below that of R. The length is formed from a ratio to avoid overflow: (3, 4) gives
    // 4 * sqrt(1 + 0.75^2) = 5.
    for (int i = kk - 1; i >= 1; --i) {
        rotate(r, qt, n, i, u[i], -u[i + 1]);
        if (u[i] == 0.0L) {
            u[i] = std::fabs(u[i + 1]);
        } else if (std::fabs(u[i]) > std::fabs(u[i + 1])) {
            const long double ratio = u[i + 1] / u[i];
            u[i] = std::fabs(u[i]) * my_sqrtl(1.0L + ratio * ratio);
        } else {
            const long double ratio = u[i] / u[i + 1];
            u[i] = std::fabs(u[i + 1]) * my_sqrtl(1.0L + ratio * ratio);
        }
    }
    // With u reduced to its first element, the whole update falls on row 1.
    for (int j = 1; j <= n; ++j)
        r[1][j] += u[1] * v[j];
    // A second sweep, downwards this time, clears the elements that the first left below the
    // diagonal.
    for (int i = 1; i < kk; ++i)
        rotate(r, qt, n, i, r[i][i], -r[i + 1][i]);
}

void TBroyden::rotate(long double** r, long double** qt, int n, int i, long double a, long double b) {
    long double c;
    long double s;
    if (a == 0.0L) {
        c = 0.0L;
        s = b >= 0.0L ? 1.0L : -1.0L;
    } else if (std::fabs(a) > std::fabs(b)) {
        const long double fact = b / a;
        c = sign_of(1.0L / my_sqrtl(1.0L + fact * fact), a);
        s = fact * c;
    } else {
        const long double fact = a / b;
        s = sign_of(1.0L / my_sqrtl(1.0L + fact * fact), b);
        c = fact * s;
    }
    // Both rows are 0 left of column i in r, so the rotation can start there; qt is full and needs
    // all its columns.
    for (int j = i; j <= n; ++j) {
        const long double y = r[i][j];
        const long double w = r[i + 1][j];
        r[i][j] = c * y - s * w;
        r[i + 1][j] = s * y + c * w;
    }
    for (int j = 1; j <= n; ++j) {
        const long double y = qt[i][j];
        const long double w = qt[i + 1][j];
        qt[i][j] = c * y - s * w;
        qt[i + 1][j] = s * y + c * w;
    }
}

// Solves R x = b by back substitution, leaving x in b. The diagonal comes from d, not from a, and
// must hold no 0; broydn checks this before it calls.
void TBroyden::rsolv(long double** a, int n, long double* d, long double* b) {
    b[n] /= d[n];
    for (int i = n - 1; i >= 1; --i) {
        long double sum = 0.0L;
        for (int j = i + 1; j <= n; ++j)
            sum += a[i][j] * b[j];
        b[i] = (b[i] - sum) / d[i];
    }
}

// The unknowns theta0, k and tau are x[1] to x[3], and the means they must reproduce are passed in
// x[4] to x[6], beyond the 3 elements the solver changes. With tau large both exponentials vanish,
// and the first two equations reduce to theta0 k and theta0 (1 - k).
void vecfunc2(int /*n*/, long double* x, long double* f) {
    const long double theta0 = x[1];
    const long double k = x[2];
    const long double tau = x[3];
    const long double E1 = clipped_exp(exponent(tau, theta0 * k));
    const long double E2 = clipped_exp(exponent(tau, theta0 * (1.0L - k)));
    f[1] = theta0 * (k + (1.0L - k) * E1) - x[4];
    f[2] = theta0 * ((1.0L - k) + k * E2) - x[5];
    f[3] = theta0 + tau - x[6];
}

// Derivatives of vecfunc2, one row per equation and one column per unknown. The two must be
// changed together, since broydn takes its steps from this matrix and tests them with the function
// values.
void my_jacobian2(int /*n*/, long double* x, long double** jac) {
    const long double theta0 = x[1];
    const long double k = x[2];
    const long double tau = x[3];
    const long double E1 = clipped_exp_jacobian(exponent(tau, theta0 * k));
    const long double E2 = clipped_exp_jacobian(exponent(tau, theta0 * (1.0L - k)));
    const long double h = 1.0L - k;

    jac[1][1] = k + h * E1 + h * tau * E1 / (theta0 * k);
    jac[1][2] = theta0 * (1.0L - E1 + h * tau * E1 / (k * k * theta0));
    jac[1][3] = -h * E1 / k;

    jac[2][1] = h + k * E2 + k * tau * E2 / (theta0 * h);
    jac[2][2] = theta0 * (E2 - k * tau * E2 / (h * h * theta0) - 1.0L);
    jac[2][3] = -k * E2 / h;

    jac[3][1] = 1.0L;
    jac[3][2] = 0.0L;
    jac[3][3] = 1.0L;
}

TSolveDivTimes::TSolveDivTimes(const long double& mean1, const long double& mean2, const long double& mean12)
    : solver(3, x, vecfunc2, my_jacobian2), mean1(mean1), mean2(mean2), mean12(mean12) {}

// Returns 0 when a try converged with theta0 not negative, and 1 otherwise. theta0, k and tau hold
// the values of the last try made, back in the units of the means.
int TSolveDivTimes::solve(const int& max_tries) {
    maxTries = max_tries;
    x[4] = mean1;
    x[5] = mean2;
    x[6] = mean12;
    converged = 0;
    int32_t seed = 1;
    if (maxTries <= 0) return 1;

    for (int attempt = 1;; ++attempt) {
        // The equations are solved in units of the largest mean; theta0 and
        // tau scale with the means and k does not.
        long double scale = std::max({x[4], x[5], x[6]});
        // All-zero means would otherwise be divided by 0.
        if (scale == 0.0L) scale = 1.0L;
        x[4] /= scale;
        x[5] /= scale;
        x[6] /= scale;

        // First guess: the mean of the two within values, what the third exceeds it by, and the
        // first one's share. Means 2, 4 and 5 are scaled to 0.4, 0.8 and 1, giving theta0 = 0.6,
        // tau = 0.4 and k = 1/3.
        theta0 = (x[4] + x[5]) / 2.0L;
        tau = x[6] - theta0;
        const long double within = x[4] + x[5];
        k = within == 0.0L ? 0.5L : x[4] / within;
        if (attempt > 1) {
            // Later tries start from values scattered by a factor in [0.01, 2.01).
            theta0 *= (200.0L * ran3(&seed) + 1.0L) / 100.0L;
            tau *= (200.0L * ran3(&seed) + 1.0L) / 100.0L;
            k *= (200.0L * ran3(&seed) + 1.0L) / 100.0L;
        }
        x[1] = theta0;
        x[2] = k;
        x[3] = tau;

        int check = 1;
        solver.broydn(x, 3, &check);
        converged = check == 0 ? 1 : 0;

        // The means are restored after each try, because the next one computes the scale from them
        // again.
        x[4] *= scale;
        x[5] *= scale;
        x[6] *= scale;
        theta0 = x[1] * scale;
        k = x[2];
        tau = x[3] * scale;

        const bool last = attempt >= maxTries;
        // A root with negative theta0 is refused even when broydn converged.
        if (theta0 < 0.0L) {
            converged = 0;
            if (last) return 1;
            continue;
        }
        // The last try hands back check as it stands, while earlier ones return only on success.
        if (last) return check;
        if (converged) return 0;
    }
}
