// Naive twins of the DNA distances, written from the rules of each method and
// the textbook formulas, site by site and character by character; and a small
// random stream for the test data.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "sample_fixture.h"

namespace naive {
using fixture::Haplotype;
// The IUPAC bases of a letter; empty for anything else.
inline std::string bases_of(char c) {
    // Gaps, missing data, digits and lower-case letters all reach the default, and callers take
    // the empty string to mean "not a base".
    switch (c) {
    case 'A':
    case 'C':
    case 'G':
    case 'T':
        return std::string(1, c);
    case 'R':
        return "AG";
    case 'Y':
        return "CT";
    case 'M':
        return "AC";
    case 'K':
        return "GT";
    case 'S':
        return "CG";
    case 'W':
        return "AT";
    case 'H':
        return "ACT";
    case 'B':
        return "CGT";
    case 'V':
        return "ACG";
    case 'D':
        return "AGT";
    case 'N':
        return "ACGT";
    default:
        return "";
    }
}

inline bool is_digit(char c) {
    return c >= '0' && c <= '3';
}

inline bool is_base(char c) {
    return c == 'A' || c == 'C' || c == 'G' || c == 'T';
}

// Symmetric in its arguments. Equal bases also give false, so a caller must rule out equality
// before reading false as a transversion.
inline bool transition(char a, char b) {
    return (a == 'A' && b == 'G') || (a == 'G' && b == 'A') || (a == 'C' && b == 'T') ||
           (a == 'T' && b == 'C');
}

// Sorts a pair of characters: 0 for no difference that can be established, 1 transition, 2
// transversion, 3 a gap against a base code or digit, 4 a difference of unknown kind. A against Y
// is 2, as both C and T are transversions from A; A against K is 4, as G is a transition and T a
// transversion.
inline int naive_class(char x, char y) {
    if (x == y) return 0;
    const std::string sx = bases_of(x), sy = bases_of(y);
    // Tested before the base sets because a gap has an empty set. A gap against missing data
    // matches neither half and ends as 0.
    if ((x == '-' && (!sy.empty() || is_digit(y))) || (y == '-' && (!sx.empty() || is_digit(x)))) return 3;
    if (!sx.empty() && !sy.empty()) {
        bool ts = false, tv = false;
        for (char a : sx)
            for (char b : sy) {
                // One shared base makes the codes compatible, whatever the pairs before it set: A
                // against R is 0.
                if (a == b) return 0;
                (transition(a, b) ? ts : tv) = true;
            }
        // Reached with two non-empty sets that share no base, so at least one flag is set and the
        // last branch can mean transversion alone.
        return ts && tv ? 4 : ts ? 1 : 2;
    }
    // Two different digits are a difference of unknown kind; a digit against a base is none.
    return is_digit(x) && is_digit(y) ? 4 : 0;
}

// Method codes are 1 Jukes-Cantor, 2 Kimura, 3 proportion of differences, 4 Tajima-Nei, 5 Tamura,
// 6 Tamura-Nei; other codes give the weighted number of differences. An a of 0 selects the
// formulas without gamma rates.
struct Parameters {
    int method;
    double wTs = 1, wTv = 1, wDel = 1, a = 0;
};

// A distance and its variance; the scales are the magnitudes of the terms
// each is a difference of, and `conditioning` is 1/w for the smallest
// argument w of a logarithm or power (both bound the rounding errors: two
// computations of w differ by a few ulps, which a power -1/a - 1 of w
// magnifies by about (1/a + 1)/w).
struct Distance {
    // 0 when the formula is undefined for the pair, with d and v then 0. A pair without compared
    // sites is different: ok is 1 and the distance 0.
    int ok;
    double d, v;
    double d_scale = 0, v_scale = 0;
    double conditioning = 1;
};

inline double conditioning(std::initializer_list<double> ws, double a) {
    // Starts at 1, so arguments above 1 never lower the bound. A w of 0.1 gives 10 x 2 = 20
    // without gamma rates and 10 x (1/0.5 + 2) = 40 for a = 0.5.
    double c = 1;
    for (double w : ws)
        c = std::max(c, 1 / std::fabs(w));
    return c * (a > 0 ? 1 / a + 2 : 2);
}

// Composition C, T, A, G over every gene copy.
struct Composition {
    double g[4] = {};
    explicit Composition(const std::vector<Haplotype>& hs) {
        double total = 0;
        for (const Haplotype& h : hs)
            for (char c : h.text) {
                // For a character outside CTAG find returns npos, which is no index; the test
                // below keeps it from being used.
                const int k = std::string("CTAG").find(c);
                if (c == 'C' || c == 'T' || c == 'A' || c == 'G') {
                    // Each text weighs as many times as it has copies. ACGT twice and AC-T once
                    // give 3 C, 3 T, 3 A and 2 G out of 11; gaps and ambiguity codes stay out of
                    // the total too.
                    g[k] += h.count;
                    total += h.count;
                }
            }
        for (double& x : g)
            x = total > 0 ? x / total : 0;
    }
};

// The distance of two sequences by the rules of each method, site by site.
inline Distance naive_distance(const Parameters& p, const std::string& s1, const std::string& s2,
                               const int* usable, int sites, char m, const Composition& c) {
    // Three tallies run side by side over the same sites because the methods disagree on what a
    // compared site is; the switch at the end reads the one its method needs.
    double wD = 0, wN = 0;              // DIFF, P_DIST
    int N = 0, D = 0, ts = 0, tv = 0;   // JC, K2P, Tamura
    int bN = 0, P1 = 0, P2 = 0, bQ = 0; // Tajima-Nei, Tamura-Nei
    double pairs[4][4] = {};            // Tajima-Nei pairs, order C T A G
    const bool tamura = p.method == 5;
    for (int j = 0; j < sites; ++j) {
        if (usable[j] != 1) continue;
        // A text that ends early reads as missing data from there on.
        const char x = j < (int)s1.size() ? s1[j] : m, y = j < (int)s2.size() ? s2[j] : m;
        // Weighted differences.
        if (x == y) {
            // Two equal gaps count as a compared site here, but not in N below.
            if (x != m) wN += 1;
        } else {
            auto weigh = [&](double w) {
                // A weight enters numerator and denominator alike, so wD / wN cannot exceed 1. A
                // weight of 0 switches the difference off while the site still counts as one.
                if (w > 0) {
                    wD += w;
                    wN += w;
                } else {
                    wN += 1;
                }
            };
            switch (naive_class(x, y)) {
            case 1:
                weigh(p.wTs);
                break;
            case 2:
                weigh(p.wTv);
                break;
            case 3:
                weigh(p.wDel);
                break;
            case 4:
                // An unknown kind takes the smaller of the two weights, for example 1 for weights
                // 2 and 1. With a transition weight of 0 it is no difference, and the site adds
                // the transversion weight, or 1 if that is 0 too.
                if (p.wTs > 0) {
                    const double w = p.wTv < p.wTs ? p.wTv : p.wTs;
                    wD += w;
                    wN += w;
                } else {
                    wN += p.wTv > 0 ? p.wTv : 1;
                }
                break;
            default:
                wN += 1;
            }
        }
        // Unweighted counts.
        if (x == y) {
            if (x != m && x != '-') ++N;
        } else {
            const int k = naive_class(x, y);
            if (k == 1 || k == 2 || k == 4) {
                ++N;
                // Kinds switched off by a zero weight have already been added to N, so they dilute
                // the proportion instead of leaving the site out.
                if (k == 1 && p.wTs > 0) ++ts;
                if (k == 2 && p.wTv > 0) ++tv;
                if (k == 4 && p.wTs > 0) ++D;
            } else if (tamura) {
                // Pairs without a counted substitution: Tamura drops those with a gap or missing
                // data. The other methods keep them as sites without a difference, except for gaps
                // when the gap is itself the missing-data character.
                if (x != '-' && y != '-' && x != m && y != m) ++N;
            } else if (!(m == '-' && (x == '-' || y == '-'))) {
                ++N;
            }
        }
        // Bases only.
        if (x == y && x != m && is_base(x)) ++bN;
        if (x != y && is_base(x) && is_base(y)) {
            ++bN;
            const int a = std::string("CTAG").find(x), b = std::string("CTAG").find(y);
            // The larger index goes first, so A-C and C-A share one cell below the diagonal,
            // pairs[2][0]. These cells ignore the weights.
            pairs[std::max(a, b)][std::min(a, b)] += 1;
            if (transition(x, y)) {
                // P1 counts transitions between A and G, P2 those between C and T.
                if (p.wTs > 0) ++(x == 'A' || x == 'G' ? P1 : P2);
            } else if (p.wTv > 0) {
                ++bQ;
            }
        }
    }
    // Until here D holds just the differences of unknown kind; the sum gives all differences for
    // Jukes-Cantor.
    D += ts + tv;
    const double a = p.a;
    switch (p.method) {
    case 1: { // Jukes and Cantor; with gamma rates, Jin and Nei
        if (N == 0) return {1, 0, 0};
        const double q = double(D) / N;
        // At 0.75 the argument B reaches 0 and the logarithm no longer exists.
        if (q >= 0.75) return {0, 0, 0};
        const double B = 1 - 4 * q / 3;
        // One difference in ten sites gives B = 0.8667, a distance of 0.10733 and a variance of
        // 0.09 / (10 x 0.7511) = 0.01198.
        if (a == 0) return {1, -0.75 * std::log(B), q * (1 - q) / (N * B * B), 0, 0, conditioning({B}, a)};
        return {1,
                0.75 * a * (std::pow(B, -1 / a) - 1),
                q * (1 - q) / N * std::pow(B, -2 * (1 / a + 1)),
                0.75 * a * std::pow(B, -1 / a),
                0,
                conditioning({B}, a)};
    }
    case 2:
    case 5: { // Kimura two-parameter; Tamura 1992
        if (N == 0) return {1, 0, 0};
        const double P = double(ts) / N, Q = double(tv) / N;
        // With h at one half, Tamura's expressions become Kimura's: 1 - P/h - Q is then 1 - 2P -
        // Q.
        double h = 0.5, d, c1, c2;
        if (p.method == 5) {
            const double G = c.g[0] + c.g[3];
            h = 2 * G * (1 - G);
            // The order matters: h is 0 when the sample has no G and C or nothing else, and must
            // be refused before P is divided by it.
            if (h <= 0 || 1 - P / h - Q <= 0 || 1 - 2 * Q <= 0) return {0, 0, 0};
            c1 = 1 / (1 - P / h - Q);
            c2 = 1 / (1 - 2 * Q);
            d = -h * std::log(1 - P / h - Q) - 0.5 * (1 - h) * std::log(1 - 2 * Q);
        } else {
            if (1 - 2 * P - Q <= 0 || 1 - 2 * Q <= 0) return {0, 0, 0};
            if (a == 0) {
                c1 = 1 / (1 - 2 * P - Q);
                c2 = 1 / (1 - 2 * Q);
                d = -0.5 * std::log(1 - 2 * P - Q) - 0.25 * std::log(1 - 2 * Q);
            } else {
                c1 = std::pow(1 - 2 * P - Q, -(1 / a + 1));
                c2 = std::pow(1 - 2 * Q, -(1 / a + 1));
                d = a / 2 * (std::pow(1 - 2 * P - Q, -1 / a) + 0.5 * std::pow(1 - 2 * Q, -1 / a) - 1.5);
            }
        }
        const double c3 = p.method == 5 ? h * (c1 - c2) + c2 : (c1 + c2) / 2;
        const double m1 = c1 * P + c3 * Q;
        const double w1 = p.method == 5 ? 1 - P / h - Q : 1 - 2 * P - Q;
        // The fourth value bounds the size of the distance's terms, and the fifth is the variance
        // before m1 squared is subtracted, where digits cancel.
        return {1,
                d,
                (c1 * c1 * P + c3 * c3 * Q - m1 * m1) / N,
                std::fabs(d) + 1,
                (c1 * c1 * P + c3 * c3 * Q) / N,
                conditioning({w1, 1 - 2 * Q}, p.method == 5 ? 0 : a)};
    }
    case 4: { // Tajima and Nei 1984
        const int Dn = P1 + P2 + bQ;
        // Also covers bN = 0, since a counted difference implies a compared pair of bases; the
        // divisions below rely on it.
        if (Dn == 0) return {1, 0, 0};
        for (double g : c.g)
            if (g <= 0) return {0, 0, 0};
        double h = 0;
        for (int i = 0; i < 4; ++i)
            for (int k = 0; k < i; ++k)
                h += std::pow(pairs[i][k] / bN, 2) / (2 * c.g[i] * c.g[k]);
        if (h == 0) return {0, 0, 0};
        const double q = double(Dn) / bN;
        const double b =
            0.5 * (1 - (c.g[0] * c.g[0] + c.g[1] * c.g[1] + c.g[2] * c.g[2] + c.g[3] * c.g[3]) + q * q / h);
        // The logarithm needs q below b.
        if (q / b >= 1) return {0, 0, 0};
        return {1, -b * std::log(1 - q / b),    b * b * q * (1 - q) / ((b - q) * (b - q) * bN), 0,
                0, conditioning({1 - q / b}, 0)};
    }
    case 6: { // Tamura and Nei 1993, with its gamma form
        if (P1 + P2 + bQ == 0 || bN == 0) return {1, 0, 0};
        const double gC = c.g[0], gT = c.g[1], gA = c.g[2], gG = c.g[3];
        if (gC == 0 || gT == 0 || gA == 0 || gG == 0) return {0, 0, 0};
        const double pp1 = double(P1) / bN, pp2 = double(P2) / bN, Q = double(bQ) / bN;
        const double gR = gA + gG, gY = gC + gT;
        const double x1 = 1 - pp1 * gR / (2 * gA * gG) - Q / (2 * gR);
        const double x2 = 1 - pp2 * gY / (2 * gT * gC) - Q / (2 * gY);
        const double x3 = 1 - Q / (2 * gR * gY);
        const double K = gR * gY - gA * gG * gY / gR - gT * gC * gR / gY;
        if (a == 0) {
            if (x1 <= 0 || x2 <= 0 || x3 <= 0) return {0, 0, 0};
            const double d =
                -2 * gA * gG / gR * std::log(x1) - 2 * gT * gC / gY * std::log(x2) - 2 * K * std::log(x3);
            // e1 equals 2 gA gG gR times x1, and e2 is x2 scaled likewise, so the check above
            // keeps both positive and c1 is simply 1 / x1.
            const double e1 = 2 * gA * gG * gR - gR * gR * pp1 - gA * gG * Q;
            const double e2 = 2 * gT * gC * gY - gY * gY * pp2 - gT * gC * Q;
            const double c1 = 2 * gA * gG * gR / e1, c2 = 2 * gT * gC * gY / e2;
            const double c3 = 2 * gA * gA * gG * gG / (gR * e1) + 2 * gT * gT * gC * gC / (gY * e2) +
                              (gR * gR * (gT * gT + gC * gC) + gY * gY * (gA * gA + gG * gG)) /
                                  (2 * gR * gR * gY * gY - gR * gY * Q);
            const double m1 = c1 * pp1 + c2 * pp2 + c3 * Q;
            const double squares = c1 * c1 * pp1 + c2 * c2 * pp2 + c3 * c3 * Q;
            return {1, d, (squares - m1 * m1) / bN, 0, squares / bN, conditioning({x1, x2, x3, e1, e2}, 0)};
        }
        const double d = 2 * a *
                         (gA * gG / gR * std::pow(x1, -1 / a) + gT * gC / gY * std::pow(x2, -1 / a) +
                          K * std::pow(x3, -1 / a) - gA * gG - gT * gC - gR * gY);
        // Written as a negation so that NaN, which fails both comparisons, is refused along with
        // zero, negative and infinite results. A negative x raised to a fractional power ends
        // here.
        if (!(d >= 1.1754943508222875e-38 && d <= 3.4028234663852886e38)) return {0, 0, 0};
        const double f = -(1 / a + 1);
        const double u1 = std::pow(x1, f), u2 = std::pow(x2, f), u3 = std::pow(x3, f);
        const double c3 = gA * gG / (gR * gR) * u1 + gT * gC / (gY * gY) * u2 +
                          u3 * ((gT * gT + gC * gC) / (2 * gY * gY) + (gA * gA + gG * gG) / (2 * gR * gR));
        const double m1 = u1 * pp1 + u2 * pp2 + c3 * Q;
        const double squares = u1 * u1 * pp1 + u2 * u2 * pp2 + c3 * c3 * Q;
        // The terms of d with every sign made positive, K included, to measure how much cancels in
        // the difference.
        const double terms = 2 * a *
                             (gA * gG / gR * std::pow(x1, -1 / a) + gT * gC / gY * std::pow(x2, -1 / a) +
                              std::fabs(K) * std::pow(x3, -1 / a) + gA * gG + gT * gC + gR * gY);
        return {1, d, (squares - m1 * m1) / bN, terms, squares / bN, conditioning({x1, x2, x3}, a)};
    }
    case 3:
        if (wN <= 0) return {1, 0, 0};
        return {1, wD / wN, wD / wN * (1 - wD / wN) / wN};
    default:
        if (wN <= 0) return {1, wD, 0};
        return {1, wD, wN * (wD / wN) * (1 - wD / wN)};
    }
}

// A random stream of the test, independent of the engine's generator.
struct Stream {
    // The state must not be 0: shifts and exclusive-ors of 0 stay 0 and the stream would repeat it
    // forever.
    uint64_t x;
    explicit Stream(uint64_t seed) : x(seed) {}
    uint64_t next() {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        return x;
    }
    // Gives 0 to n - 1 and needs n above 0.
    int below(int n) { return static_cast<int>(next() % static_cast<uint64_t>(n)); }
};

// Related sequences: each site of a common ancestor mutated with probability
// `rate` to a character of `palette`.
inline std::vector<Haplotype> related(Stream& r, int n, int sites, double rate, const std::string& palette) {
    std::string ancestor;
    for (int j = 0; j < sites; ++j)
        ancestor += "ACGT"[r.below(4)];
    std::vector<Haplotype> hs;
    for (int i = 0; i < n; ++i) {
        std::string s = ancestor;
        // The rate is applied in thousandths: 0.1 accepts draws 0 to 99. The palette may return
        // the letter already there, so fewer sites than that may actually change.
        for (char& ch : s)
            if (r.below(1000) < rate * 1000) ch = palette[r.below(static_cast<int>(palette.size()))];
        // Each sequence gets 1 to 3 copies. This draw shares the stream with the sites, so adding
        // or moving a draw changes all data after it.
        hs.push_back({s, 1 + r.below(3)});
    }
    return hs;
}

} // namespace naive
