// Special functions: log-gamma, factorials, the incomplete gamma function
// and the chi-square probability, Brent's root finder.
#include "public.h"

#include <cmath>
#include <ostream>

#include "../settings/settings_reporter.h"

namespace {
const double lanczos[6] = {76.18009172947146,  -86.50532032941677,    24.01409824083091,
                           -1.231739572450155, 0.1208650973866179e-2, -0.5395239384953e-5};
} // namespace

// ln Gamma(x) for x > 0 by the Lanczos series (Numerical Recipes gammln).
double gammln(double x) {
    double y = x;
    double tmp = x + 5.5;
    tmp -= (x + 0.5) * std::log(tmp);
    double ser = 1.000000000190015;
    for (double c : lanczos)
        ser += c / ++y;
    return -tmp + std::log(2.5066282746310005 * ser / x);
}

long double gammlnl(long double x) {
    long double y = x;
    long double tmp = x + 5.5L;
    tmp -= (x + 0.5L) * static_cast<long double>(std::log(static_cast<double>(tmp)));
    long double ser = 1.000000000190015L;
    for (double c : lanczos)
        ser += c / ++y;
    return -tmp + static_cast<long double>(std::log(static_cast<double>(2.5066282746310005L * ser / x)));
}

double factln(int n) {
    static double cache[101];
    if (n < 0) {
        E.error(ERROR, "factln(int n) negative factorial: setting it to zero", 105);
        return 0.0;
    }
    if (n <= 1) return 0.0;
    if (n > 100) return gammln(n + 1.0);
    if (cache[n] == 0.0) cache[n] = gammln(n + 1.0);
    return cache[n];
}

long double factlnl(int n) {
    static long double cache[101];
    if (n < 0) {
        aos() << "factlnl(int n) negative factorial: setting it to zero" << std::endl;
        return 0.0L;
    }
    if (n <= 1) return 0.0L;
    if (n > 100) return gammlnl(n + 1.0L);
    if (cache[n] == 0.0L) cache[n] = gammlnl(n + 1.0L);
    return cache[n];
}

double factorial(const float& x) {
    double sum = 0.0;
    const int top = static_cast<int>(x + 0.1f);
    for (int i = 2; i <= top; ++i)
        sum += std::log(static_cast<double>(i));
    return sum;
}

// ---------------------------------------------------------------------------
// Digamma and trigamma functions

namespace {
// The polygammas are shifted up by their recurrences psi(x) = psi(x + 1) - 1/x
// and psi'(x) = psi'(x + 1) + 1/x^2 to at least this argument, where the
// asymptotic series below reach about 1e-21 of the value: the shifts, at
// most 16 terms, and the series are summed in extended precision, so that
// the result is rounded once to a double.
constexpr long double series_from = 16.0L;

// B_2k / 2k, k = 1 .. 8: psi(z) ~ ln z - 1/(2z) - sum c_k z^-2k.
const long double digamma_series[8] = {1.0L / 12,  -1.0L / 120,     1.0L / 252, -1.0L / 240,
                                       1.0L / 132, -691.0L / 32760, 1.0L / 12,  -3617.0L / 8160};
// B_2k, k = 1 .. 9: psi'(z) ~ 1/z + 1/(2z^2) + sum B_2k z^-(2k+1).
const long double trigamma_series[9] = {1.0L / 6,       -1.0L / 30, 1.0L / 42,      -1.0L / 30,    5.0L / 66,
                                        -691.0L / 2730, 7.0L / 6,   -3617.0L / 510, 43867.0L / 798};

// sum over k of c_k (p u^k - q v^k): the difference of two of the series
// above taken term by term, which keeps its digits when the two arguments
// are close (q = 0 gives one series alone).
template <int N>
long double series_difference(const long double (&c)[N], long double u, long double p, long double v,
                              long double q) {
    long double sum = 0.0L;
    for (int k = 0; k < N; ++k) {
        p *= u;
        q *= v;
        sum += c[k] * (p - q);
    }
    return sum;
}

// The terms of the shift: z rises from x by ones while it is below the
// series' range and fewer than n terms are taken; `term` adds each.
template <class Term> int64_t shift_up(long double& z, int64_t n, Term term) {
    int64_t i = 0;
    for (; i < n && z < series_from; ++i, z += 1.0L)
        term(z);
    return i;
}
} // namespace

double digamma(double x) {
    if (!(x > 0.0)) return std::nan("");
    long double z = x, shift = 0.0L;
    shift_up(z, INT64_MAX, [&](long double t) { shift += 1.0L / t; });
    const long double u = 1.0L / (z * z);
    return static_cast<double>(std::log(z) - 0.5L / z -
                               series_difference(digamma_series, u, 1.0L, 0.0L, 0.0L) - shift);
}

double trigamma(double x) {
    if (!(x > 0.0)) return std::nan("");
    long double z = x, shift = 0.0L;
    shift_up(z, INT64_MAX, [&](long double t) { shift += 1.0L / (t * t); });
    const long double u = 1.0L / (z * z);
    return static_cast<double>(1.0L / z + 0.5L * u +
                               series_difference(trigamma_series, u, 1.0L / z, 0.0L, 0.0L) + shift);
}

double digamma_difference(double x, int64_t n) {
    if (!(x > 0.0) || n < 0) return std::nan("");
    long double a = x, sum = 0.0L;
    const int64_t shifted = shift_up(a, n, [&](long double t) { sum += 1.0L / t; });
    if (shifted == n) return static_cast<double>(sum);
    // psi(b) - psi(a), b = a + d, from the difference of the two series
    // taken term by term: ln(b/a) as log1p(d/a) and 1/(2a) - 1/(2b) as
    // d/(2ab) keep their digits when d is small beside a.
    const long double d = static_cast<long double>(n - shifted), b = a + d;
    sum += std::log1p(d / a) + d / (2.0L * a * b) +
           series_difference(digamma_series, 1.0L / (a * a), 1.0L, 1.0L / (b * b), 1.0L);
    return static_cast<double>(sum);
}

double trigamma_difference(double x, int64_t n) {
    if (!(x > 0.0) || n < 0) return std::nan("");
    long double a = x, sum = 0.0L;
    const int64_t shifted = shift_up(a, n, [&](long double t) { sum += 1.0L / (t * t); });
    if (shifted == n) return static_cast<double>(sum);
    // psi'(a) - psi'(b) term by term, as above: 1/a - 1/b = d/(ab) and
    // 1/(2a^2) - 1/(2b^2) = d(a + b)/(2 a^2 b^2).
    const long double d = static_cast<long double>(n - shifted), b = a + d;
    sum += d / (a * b) + d * (a + b) / (2.0L * a * a * b * b) +
           series_difference(trigamma_series, 1.0L / (a * a), 1.0L / a, 1.0L / (b * b), 1.0L / b);
    return static_cast<double>(sum);
}

// Regularised lower incomplete gamma P(a, x) by its series (Numerical
// Recipes gser), in single precision.
void gser(float* result, float a, float x, float* gln) {
    *gln = static_cast<float>(gammln(a));
    if (x <= 0.0f) {
        if (x < 0.0f) E.error(ERROR, "gser() x less than 0", 105);
        *result = 0.0f;
        return;
    }
    // The series needs about sqrt(a) terms more when x is close to a: a fixed
    // limit of 100 fails for many degrees of freedom.
    const int max_terms = 100 + static_cast<int>(10.0 * std::sqrt(static_cast<double>(a)));
    float ap = a;
    float del = 1.0f / a;
    float sum = del;
    for (int n = 1; n <= max_terms; ++n) {
        ap += 1.0f;
        del *= x / ap;
        sum += del;
        if (std::fabs(del) < std::fabs(sum) * 3.0e-7f) {
            *result = static_cast<float>(sum * std::exp(-x + a * std::log(x) - *gln));
            return;
        }
    }
    E.error(ERROR, "gser() a too large, ITMAX too small ", 105);
    *result = static_cast<float>(sum * std::exp(-x + a * std::log(x) - *gln));
}

// Regularised upper incomplete gamma Q(a, x) by its continued fraction,
// evaluated with the modified Lentz method (Numerical Recipes gcf).
void gcf(float* result, float a, float x, float* gln) {
    const float FPMIN = 1.0e-30f;
    *gln = static_cast<float>(gammln(a));
    float b = x + 1.0f - a;
    float c = 1.0f / FPMIN;
    float d = 1.0f / b;
    float h = d;
    int i;
    for (i = 1; i <= 100; ++i) {
        float an = -i * (i - a);
        b += 2.0f;
        d = an * d + b;
        if (std::fabs(d) < FPMIN) d = FPMIN;
        c = b + an / c;
        if (std::fabs(c) < FPMIN) c = FPMIN;
        d = 1.0f / d;
        float del = d * c;
        h *= del;
        if (std::fabs(del - 1.0f) < 3.0e-7f) break;
    }
    if (i > 100) E.error(ERROR, "gcf() a too large, ITMAX too small in gcf", 105);
    *result = static_cast<float>(std::exp(-x + a * std::log(x) - *gln) * h);
}

float Prob_of_chi_sq(float df, float chi2) {
    const float x = chi2 / 2.0f;
    if (x < 0.0f) {
        E.error(ERROR, "Prob_of_chi_sq()  invalid arguments", 105);
        return -1.0f;
    }
    const float a = df / 2.0f;
    if (a <= 0.0f) return -1.0f;
    float value, gln;
    if (x < a + 1.0f) {
        gser(&value, a, x, &gln);
        return 1.0f - value;
    }
    gcf(&value, a, x, &gln);
    return value;
}

// Brent's root finder (as published in Numerical Recipes zbrent), in single
// precision.
float zbrent(float (*f)(float), float x1, float x2, float tol) {
    const float EPS = 3.0e-8f;
    float a = x1, b = x2, c = x2, d = 0.0f, e = 0.0f;
    float fa = f(a), fb = f(b);
    if ((fa > 0.0f && fb > 0.0f) || (fa < 0.0f && fb < 0.0f)) {
        E.error(ERROR, "zbrent() root must be bracketed in zbrent", 105);
        return 0.0f;
    }
    float fc = fb;
    for (int iter = 1; iter <= 100; ++iter) {
        if ((fb > 0.0f && fc > 0.0f) || (fb < 0.0f && fc < 0.0f)) {
            c = a;
            fc = fa;
            e = d = b - a;
        }
        if (std::fabs(fc) < std::fabs(fb)) {
            a = b;
            b = c;
            c = a;
            fa = fb;
            fb = fc;
            fc = fa;
        }
        const float tol1 = 2.0f * EPS * std::fabs(b) + 0.5f * tol;
        const float xm = 0.5f * (c - b);
        if (std::fabs(xm) <= tol1 || fb == 0.0f) return b;
        if (std::fabs(e) >= tol1 && std::fabs(fa) > std::fabs(fb)) {
            float p, q, r;
            const float s = fb / fa;
            if (a == c) {
                p = 2.0f * xm * s;
                q = 1.0f - s;
            } else {
                q = fa / fc;
                r = fb / fc;
                p = s * (2.0f * xm * q * (q - r) - (b - a) * (r - 1.0f));
                q = (q - 1.0f) * (r - 1.0f) * (s - 1.0f);
            }
            if (p > 0.0f) q = -q;
            p = std::fabs(p);
            const float min1 = 3.0f * xm * q - std::fabs(tol1 * q);
            const float min2 = std::fabs(e * q);
            if (2.0f * p < (min1 < min2 ? min1 : min2)) {
                e = d;
                d = p / q;
            } else {
                d = xm;
                e = d;
            }
        } else {
            d = xm;
            e = d;
        }
        a = b;
        fa = fb;
        b += std::fabs(d) > tol1 ? d : (xm >= 0.0f ? std::fabs(tol1) : -std::fabs(tol1));
        fb = f(b);
    }
    E.error(ERROR, "zbrent() maximum number of iterations exceeded in zbrent", 105);
    return 0.0f;
}
