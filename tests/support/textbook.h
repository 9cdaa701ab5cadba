// Textbook formulas of population genetics written out plainly from their
// definitions: the references that tests hold the engine's figures against.
#pragma once

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <vector>

namespace textbook {

// a1 = sum 1/i (power 1) and a2 = sum 1/i^2 (power 2) over i = 1 .. n-1.
inline double harmonic(int n, int power) {
    double a = 0.0;
    for (int i = 1; i < n; ++i)
        a += 1.0 / std::pow(i, power);
    return a;
}

// Tajima's (1989) D of n gene copies, S segregating sites and a mean number
// of pairwise differences pi.
inline double tajima_D(int n, double S, double pi) {
    const double a1 = harmonic(n, 1), a2 = harmonic(n, 2);
    const double N = n;
    const double b1 = (N + 1.0) / (3.0 * (N - 1)), b2 = 2.0 * (N * N + N + 3.0) / (9.0 * N * (N - 1));
    const double c1 = b1 - 1 / a1, c2 = b2 - (n + 2.0) / (a1 * n) + a2 / (a1 * a1);
    const double e1 = c1 / a1, e2 = c2 / (a1 * a1 + a2);
    return (pi - S / a1) / std::sqrt(e1 * S + e2 * S * (S - 1));
}

// Ewens' expected number of alleles among n gene copies: sum theta/(theta+i)
// over i = 0 .. n-1.
inline double expected_alleles(double theta, int n) {
    double e = 0.0;
    for (int i = 0; i < n; ++i)
        e += theta / (theta + i);
    return e;
}

// Zouros' homozygosity function g(t) = t(1 + 2(t+1)/((t+2)(t+3))), and its
// root g(t) = d by plain bisection.
inline double zouros(double t) {
    return t * (1 + 2 * (t + 1) / ((t + 2) * (t + 3)));
}

inline double zouros_root(double d) {
    double lo = 0.0, hi = d + 1;
    for (int k = 0; k < 200; ++k)
        (zouros((lo + hi) / 2) > d ? hi : lo) = (lo + hi) / 2;
    return (lo + hi) / 2;
}

// Nei's unbiased gene diversity n/(n-1)(1 - sum p^2) of the counts of the
// haplotypes (or alleles), and its sampling standard deviation.
inline double gene_diversity(const std::vector<int>& counts) {
    const double n = std::accumulate(counts.begin(), counts.end(), 0.0);
    double p2 = 0.0;
    for (int c : counts)
        p2 += (c / n) * (c / n);
    return n / (n - 1.0) * (1.0 - p2);
}

inline double gene_diversity_sd(const std::vector<int>& counts) {
    const double n = std::accumulate(counts.begin(), counts.end(), 0.0);
    double p2 = 0.0, p3 = 0.0;
    for (int c : counts) {
        p2 += std::pow(c / n, 2);
        p3 += std::pow(c / n, 3);
    }
    return std::sqrt(2.0 / (n * (n - 1.0)) * (2.0 * (n - 2.0) * (p3 - p2 * p2) + p2 - p2 * p2));
}

// Ewens' sampling distribution of the number of alleles K among n gene
// copies: P(K = k) = |s(n, k)| theta^k / (theta (theta+1) ... (theta+n-1)),
// with the unsigned Stirling numbers of the first kind; and P(K < k).
inline double ewens_equal(int n, int k, double theta) {
    std::vector<std::vector<double>> s(n + 1, std::vector<double>(n + 1, 0.0));
    s[0][0] = 1.0;
    for (int m = 1; m <= n; ++m)
        for (int j = 1; j <= m; ++j)
            s[m][j] = s[m - 1][j - 1] + (m - 1) * s[m - 1][j];
    double rising = 1.0;
    for (int i = 0; i < n; ++i)
        rising *= theta + i;
    return s[n][k] * std::pow(theta, k) / rising;
}

inline double ewens_below(int n, int k, double theta) {
    double p = 0.0;
    for (int j = 1; j < k; ++j)
        p += ewens_equal(n, j, theta);
    return p;
}

// ln |s(n, j)|, j = 0 .. n, for the unsigned Stirling numbers of the first
// kind, by |s(m, j)| = (m - 1)|s(m - 1, j)| + |s(m - 1, j - 1)| carried out
// in logarithms (the numbers themselves pass the range of any float beyond
// n = 1700); entry 0 is -infinity (|s(n, 0)| = 0 for n >= 1).
inline std::vector<long double> log_stirling_row(int n) {
    const long double none = -std::numeric_limits<long double>::infinity();
    std::vector<long double> previous(n + 1, none), row(n + 1, none);
    previous[0] = 0.0L; // |s(0, 0)| = 1
    for (int m = 1; m <= n; ++m) {
        for (int j = 0; j <= m; ++j) {
            const long double stay =
                m > 1 && j < m ? std::log(static_cast<long double>(m - 1)) + previous[j] : none;
            const long double grow = j > 0 ? previous[j - 1] : none;
            const long double big = std::max(stay, grow), small = std::min(stay, grow);
            row[j] = small == none ? big : big + std::log1p(std::exp(small - big));
        }
        std::swap(previous, row);
    }
    return previous;
}

// ln of the sum of exp(x) over the values x.
inline long double log_sum_exp(const std::vector<long double>& x) {
    long double top = -std::numeric_limits<long double>::infinity();
    for (long double v : x)
        top = std::max(top, v);
    long double sum = 0.0L;
    for (long double v : x)
        sum += std::exp(v - top);
    return top + std::log(sum);
}

// Fu's (1997) Fs = ln(S'/(1 - S')) with S' = P(K >= k) under Ewens' sampling
// distribution of the number of alleles among n gene copies for theta, from
// the row of ln |s(n, j)|: the normaliser theta (theta+1) ... (theta+n-1)
// cancels, S' is the sum over j >= k and 1 - S' that over j < k of
// |s(n, j)| theta^j. For 2 <= k <= n.
inline double fu_Fs(const std::vector<long double>& log_s, int k, double theta) {
    const int n = static_cast<int>(log_s.size()) - 1;
    std::vector<long double> upper, lower;
    for (int j = 1; j <= n; ++j)
        (j >= k ? upper : lower).push_back(log_s[j] + j * std::log(static_cast<long double>(theta)));
    return static_cast<double>(log_sum_exp(upper) - log_sum_exp(lower));
}

} // namespace textbook
