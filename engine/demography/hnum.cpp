/*
 * Fills tables giving the chance that a number of mutations leaves a number of sites changed, for
 * one, two or three rate classes. A one-class table comes from a recursion in the constructor,
 * then is copied into the matrix type that the combining overloads take as input; that type can
 * also be loaded from a text file. Combining weights the products of class entries by binomial or
 * trinomial probabilities, built as temporary tables for each call. Input tables must be complete
 * beforehand, since they are only read during the call.
 */
#include "hnum.h"

#include <cmath>
#include <fstream>
#include <limits>
#include <ostream>
#include <sstream>

#include "../foundation/public.h"
#include "../settings/settings_reporter.h"

namespace {

// ln of p^k, 0 for k = 0 whatever p (0^0 = 1).
long double log_power(double p, int k) {
    // Without this case, p = 0 would give 0 times minus infinity, a NaN that spreads through the
    // sum of logarithms.
    if (k == 0) return 0.0L;
    return k * std::log(static_cast<long double>(p));
}

// The largest table an H-file may announce: a row per site and a column per
// number of mutations of the model, far beyond any alignment it describes.
constexpr int largest_file_dimension = 100000;
// The product needs 64 bits: two dimensions at the limit above give 10^10 cells, which this cap
// then refuses.
constexpr long long largest_file_cells = 50000000LL;

} // namespace

My_HNum::My_HNum(int n, int m) {
    if (n < 0 || m < 0) return;
    H.assign(n + 1, std::vector<double>(m + 1, 0.0));
    H[0][0] = 1.0;
    // Row 0 is complete here: no sites means no division by n below.
    if (n == 0) return;
    // Rows go upwards and columns rightwards because each cell uses the row above and the cell to
    // its left. Cells with j < i stay 0. For n = 2, H[1][1] = 1, then H[1][2] = (2 x 0 + 1 x 1)/2
    // = 0.5 and H[2][2] = (1 x 1 + 2 x 0)/2 = 0.5.
    for (int i = 1; i <= n; ++i)
        for (int j = i; j <= m; ++j)
            H[i][j] = ((n - i + 1) * H[i - 1][j - 1] + i * H[i][j - 1]) / n;
}

void My_HNum::delete_H() {
    H.clear();
}

Bin_pr::Bin_pr(int n, double p) {
    if (n < 0) return;
    P.assign(n + 1, std::vector<double>(n + 1, 0.0));
    for (int i = 0; i <= n; ++i)
        for (int j = 0; j <= i; ++j) {
            // Impossible outcomes keep their 0, so no logarithm of zero is taken; p = 0 leaves 1
            // at j = 0, and p = 1 leaves 1 at j = i.
            if ((p <= 0 && j > 0) || (p >= 1 && j < i)) continue;
            const long double l =
                factlnl(i) - factlnl(j) - factlnl(i - j) + log_power(p, j) + log_power(1.0 - p, i - j);
            P[i][j] = static_cast<double>(std::exp(l));
        }
}

void Bin_pr::delete_H() {
    P.clear();
}

double Bin_pr::bin_prob(int i, int j) const {
    if (i < 0 || j < 0 || i >= static_cast<int>(P.size()) || j >= static_cast<int>(P.size())) {
        aos() << "BinProb: index out of range (" << i << "," << j << ")\n";
        return 0.0;
    }
    return P[i][j];
}

MULT_pr::MULT_pr(int n, double p1, double p2, double p3) {
    if (n < 0) return;
    size = n + 1;
    // The flat cube grows with the third power of size: 200 values a side make 8,000,000 doubles.
    // Widening the first factor keeps the product from overflowing int.
    P.assign(static_cast<std::size_t>(size) * size * size, 0.0);
    const double p[3] = {p1, p2, p3};
    for (int i = 0; i <= n; ++i)
        for (int j = 0; j <= n; ++j)
            for (int k = 0; k <= n; ++k) {
                const int c[3] = {i, j, k};
                bool impossible = false;
                long double l = factlnl(i + j + k);
                for (int t = 0; t < 3; ++t) {
                    if (p[t] <= 0 && c[t] > 0) impossible = true;
                    l += log_power(p[t], c[t]) - factlnl(c[t]);
                }
                // An impossible cell is dropped here because its sum may be minus infinity or NaN.
                if (!impossible) P[(static_cast<std::size_t>(i) * size + j) * size + k] = std::exp(l);
            }
}

void MULT_pr::delete_H() {
    P.clear();
    // With size at 0, later lookups fail the range check instead of indexing the emptied vector.
    size = 0;
}

double MULT_pr::mult_nom_prob(int i, int j, int k) const {
    if (i < 0 || j < 0 || k < 0 || i >= size || j >= size || k >= size) {
        aos() << "H number: index out of range (" << i << "," << j << "," << k << ")\n";
        return 0.0;
    }
    return P[(static_cast<std::size_t>(i) * size + j) * size + k];
}

void Ex_HNum::size_to(int r, int c) {
    rows = r;
    cols = c;
    H.assign(r, std::vector<double>(c, 0.0));
}

void Ex_HNum::delete_H() {
    H.clear();
    rows = cols = 0;
}

int Ex_HNum::create(int n, const std::string& dir) {
    // The directory is joined as it stands, so it must end with its separator: "data/" and 5 give
    // "data/H5.txt".
    return read(dir + "H" + std::to_string(n) + ".txt", std::to_string(n));
}

int Ex_HNum::create(const std::string& name, const std::string& dir) {
    return read(dir + name, name);
}

int Ex_HNum::read(const std::string& path, const std::string& label) {
    // Clearing first means a failed read leaves an empty table, for which at() returns 0, and not
    // the previous one.
    delete_H();
    std::ifstream in(path);
    if (!in) {
        aos() << "Hn input data file not found for n=" << label << "\n";
        return 0;
    }
    auto malformed = [&] {
        delete_H();
        aos() << "Hn: matrix line separator not found " << label << "\n";
        return 0;
    };
    // The counts are checked before the table is sized: a damaged file must
    // not make it ask for an impossible amount of memory.
    long long r = 0, c = 0;
    if (!(in >> r >> c) || r <= 0 || c <= 0 || r > largest_file_dimension || c > largest_file_dimension ||
        r * c > largest_file_cells)
        return malformed();
    size_to(static_cast<int>(r), static_cast<int>(c));
    std::string line;
    for (int i = 0; i < rows; ++i) {
        for (int j = 0; j < cols; ++j)
            if (!(in >> H[i][j])) return malformed();
        std::getline(in, line);
        // The rest of the row's last line, then the separator line.
        bool separated = false;
        // Blank lines are skipped, and the first line with content decides. The last row needs its
        // separator too.
        while (std::getline(in, line)) {
            const auto start = line.find_first_not_of(" \t\r");
            if (start == std::string::npos) continue;
            separated = line[start] == '*';
            break;
        }
        if (!separated) return malformed();
    }
    return 1;
}

int Ex_HNum::create(const My_HNum& one_class) {
    delete_H();
    size_to(one_class.rows(), one_class.cols());
    H = one_class.H;
    return 1;
}

int Ex_HNum::create(int total, int first, int second, double r, const Ex_HNum* ha, const Ex_HNum* hb,
                    int columns) {
    // The inputs must be other objects than this one, whose table is emptied before they are read.
    delete_H();
    if (total != first + second || !ha || !hb || columns < 1 || total < 0) return 0;
    // For r = 2, first = 10 and second = 20, q = 20/40 = 0.5.
    const double q = r * first / (second + r * first);
    const Bin_pr binomial(columns - 1, q);
    size_to(total + 1, columns);
    for (int i = 0; i <= total; ++i)
        for (int c = 0; c < columns; ++c) {
            double sum = 0.0;
            for (int j = 0; j <= c; ++j) {
                const double w = binomial.bin_prob(c, j);
                if (w == 0.0) continue;
                // The bounds on k drop terms known to be 0: with i = 3, c = 4, j = 2, first = 5
                // and second = 1, only k = 2 remains. An input with fewer than `columns` columns
                // loses terms silently, as at() returns 0 there.
                double inner = 0.0;
                // A class of m sites shows at most m of them and at most as
                // many as its mutations.
                for (int k = std::max(0, i - std::min(second, c - j)); k <= std::min({i, first, j}); ++k)
                    inner += ha->at(k, j) * hb->at(i - k, c - j);
                sum += w * inner;
            }
            H[i][c] = sum;
        }
    return 1;
}

int Ex_HNum::create(int total, int first, int second, int third, double r1, double r2, const Ex_HNum* ha,
                    const Ex_HNum* hb, const Ex_HNum* hc, int columns) {
    delete_H();
    if (total != first + second + third || !ha || !hb || !hc || columns < 1 || total < 0) {
        aos() << "Error in three rate function\n";
        return 0;
    }
    // Dividing by D makes the three shares sum to 1: rates 4 and 2 with 10, 20 and 20 sites give D
    // = 100 and shares 0.4, 0.4 and 0.2.
    const double D = r1 * first + r2 * second + third;
    const MULT_pr trinomial(columns - 1, r1 * first / D, r2 * second / D, third / D);
    size_to(total + 1, columns);
    for (int i = 0; i <= total; ++i)
        for (int c = 0; c < columns; ++c) {
            double sum = 0.0;
            for (int j1 = 0; j1 <= c; ++j1)
                for (int j2 = 0; j1 + j2 <= c; ++j2) {
                    const int j3 = c - j1 - j2;
                    const double w = trinomial.mult_nom_prob(j1, j2, j3);
                    if (w == 0.0) continue;
                    double inner = 0.0;
                    // The third class takes the remaining i - k1 - k2 sites; when it has fewer,
                    // at() returns 0, so no lower bound is needed.
                    for (int k1 = 0; k1 <= std::min({i, first, j1}); ++k1)
                        for (int k2 = 0; k1 + k2 <= i && k2 <= std::min(second, j2); ++k2)
                            inner += ha->at(k1, j1) * hb->at(k2, j2) * hc->at(i - k1 - k2, j3);
                    sum += w * inner;
                }
            H[i][c] = sum;
        }
    return 1;
}
