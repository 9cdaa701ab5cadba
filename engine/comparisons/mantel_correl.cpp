// The Mantel test: the correlation of the dependent matrix Y with X1, or the
// partial correlations with X1 and X2, over the strict lower triangles of the
// matrices of the used labels, tested by permuting the rows and columns of Y
// together (its permutation index; no matrix is moved). Z = sum over i > j of
// Y(p[i], p[j]) X(i, j) orders the permutations as the correlation does.
#include <algorithm>
#include <array>
#include <cmath>
#include <iomanip>
#include <limits>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "../datamodel/popbase.h"
#include "../foundation/parallel.h"
#include "../foundation/permutation_ties.h"
#include "../foundation/platform.h"
#include "../foundation/public.h"
#include "../foundation/recmat.h"
#include "../settings/glbobj.h"
#include "../settings/html_out.h"
#include "../settings/settings.h"
#include "../settings/xml.h"
#include "mantel.h"
#include "mantel_call.h"

namespace {

// A statistic as the section writes it. The correlations are computed in
// units of their own (Scaled below); a sum of squares or of products, a mean
// or a regression coefficient beyond the largest double (values of 1e200
// give sums of squares of 1e400) is "out of range"; not-a-number, which no
// test that the checks let through gives, reads "nan".
struct Spelled {
    double value;
};
std::ostream& operator<<(std::ostream& out, Spelled v) {
    if (std::isnan(v.value)) return out << "nan";
    if (std::isinf(v.value)) return out << "out of range";
    return out << v.value;
}

// The position of `label` in the first n entries of `labels`; -1 when absent.
int position_of(const my_string& label, const my_string* labels, int n) {
    for (int k = 0; labels && k < n; ++k)
        if (labels[k] == label) return k;
    return -1;
}

// Counts a permuted statistic against the observed one: equal when the two
// tie, else smaller or larger; a comparison with not-a-number counts as
// equal.
void count(double permuted, double observed, int& smaller, int& larger, int& equal) {
    if (ties(permuted, observed))
        ++equal;
    else if (permuted < observed)
        ++smaller;
    else if (permuted > observed)
        ++larger;
    else
        ++equal;
}

// Whether the Y type has a value for an FST of F between two samples:
// the logarithms and Nm need F > 0, Slatkin's linearised FST F < 1.
bool defined_for(const my_string& type, double F) {
    if (type == "log_fst" || type == "nm") return F > 0;
    if (type == "slatkinlinearfst") return F < 1;
    if (type == "log_slatkinlinearfst") return F > 0 && F < 1;
    return true;
}

// One matrix of the section, "  X1={" ... "  }".
void print_block(std::ostream& out, const char* head, const RectMat& m) {
    out << head << std::endl;
    m.display_matrix(out);
    out << "  }\n" << std::endl;
}

// Whether every cell of the strict lower triangle holds the same value: the
// matrix then has no variance and no correlation with any other.
bool constant_triangle(const RectMat& m) {
    for (int i = 1; i < m.rows(); ++i)
        for (int j = 0; j < i; ++j)
            if (m(i, j) != m(1, 0)) return false;
    return true;
}

// The largest magnitude of the strict lower triangle of m.
double largest_in_triangle(const RectMat& m) {
    double largest = 0;
    for (int i = 1; i < m.rows(); ++i)
        for (int j = 0; j < i; ++j)
            largest = std::max(largest, std::fabs(m(i, j)));
    return largest;
}

// A matrix of the test in a unit of its own: its values times the power of
// two that brings the largest magnitude of its strict lower triangle into
// [1/2, 1), with its mean and sum of squares in that unit. Correlations do
// not depend on the units, and a power of two changes no digit: the squares
// and products of values of 1e-200 or 1e200 neither underflow to 0 nor
// overflow, while those of ordinary values are the very doubles of the
// unscaled sums times a power of two. A sum in the matrices' own units is
// the sum in these units times 2^exponent of each factor (std::ldexp).
struct Scaled {
    explicit Scaled(const RectMat& m) : values(m) {
        std::frexp(largest_in_triangle(m), &exponent);
        for (int i = 0; i < values.rows(); ++i)
            for (int j = 0; j < values.cols(); ++j)
                values(i, j) = std::ldexp(values(i, j), -exponent);
        values.create_index();
        squares = values.compute_SSX();
    }
    double mean() const { return std::ldexp(values.mean(), exponent); }
    double sum_of_squares() const { return std::ldexp(squares, 2 * exponent); }

    RectMat values;
    int exponent = 0;
    double squares = 0;
};

// Whether the spread of the strict lower triangle of m, its standard
// deviation, is below the precision of its values: one unit in the last
// place of the largest. The values then differ by their rounding only (a
// large offset added to small differences), and a correlation with them
// would measure that rounding.
bool spread_below_precision(const Scaled& m) {
    const int n = m.values.rows();
    return std::sqrt(m.squares / (n * (n - 1.0) / 2.0)) <
           std::numeric_limits<double>::epsilon() * largest_in_triangle(m.values);
}

// Whether the strict lower triangles of a and b lie on one straight line
// (|r| = 1 within the tolerance of the permutation tests): the partial
// correlations then divide by 0.
bool perfectly_correlated(const Scaled& a, const Scaled& b) {
    const double sab = a.values.products_about(nullptr, a.values.mean(), b.values, b.values.mean());
    return ties(std::fabs(sab / std::sqrt(a.squares * b.squares)), 1.0);
}

// The start of a permutation test of N permutations: none for N <= 0 (no
// significance block follows), else the log line and the clock.
bool begin_permutations(int N, int& done, int& clock) {
    done = N > 0 ? N : 0;
    if (N <= 0) return false;
    aos() << "\nStarting " << N << " permutations ...\n";
    clock = get_sys_clock();
    return true;
}
// The end of a test: a stopped one counts no permutations, so that no
// significance block shows counts of a part of them.
void end_permutations(int clock, bool completed, int& done) {
    if (!completed) {
        done = 0;
        aos() << "\nstopped by the user";
        return;
    }
    aos() << "\ndone in " << get_sys_clock() - clock << "ms";
}

// The values of a matrix of the test in its own unit (Scaled) less the mean
// of its strict lower triangle. The sum of products of the permuted Y and X
// is then their cross-product Z: it is no longer the small difference of two
// large numbers when the matrices' values lie far from 0, and the
// correlation SP / sqrt(ssY ssX), which no unit of the matrices changes, is
// compared to the tolerance of the permutation tests.
RectMat centred_copy(const Scaled& m) {
    RectMat copy(m.values);
    const double mean = m.values.mean();
    for (int i = 0; i < copy.rows(); ++i)
        for (int j = 0; j < copy.cols(); ++j)
            copy(i, j) -= mean;
    return copy;
}

// Below this many cells of a triangle a permutation costs less than handing
// it to another thread.
constexpr double cells_worth_sharing = 1000.0;
constexpr int permutations_per_thread = 32;

// The N permutations of y's rows and columns: each index drawn in turn from
// the one random stream, statistics(index) computed from that index alone
// (side by side for large matrices), and tally(statistics) called in
// drawing order. The run's stop is looked at between batches, or every few
// thousand cells when the permutations go one at a time; false when it
// stopped the test.
template <std::size_t K, class Statistics, class Tally>
bool run_permutations(RectMat& y, int N, settings* s, Statistics statistics, Tally tally) {
    const int n = y.rows();
    const int threads = parallel::thread_count();
    const double cells = n * (n - 1.0) / 2.0;
    const bool shared = threads > 1 && cells >= cells_worth_sharing;
    const int batch = shared ? threads * permutations_per_thread : 1;
    const int look =
        shared ? batch : static_cast<int>(std::clamp(65536.0 / std::max(cells, 1.0), 1.0, 1024.0));
    int until_look = look;
    std::vector<int> indices(shared ? static_cast<std::size_t>(batch) * n : 0);
    std::vector<std::array<double, K>> values(batch);
    return parallel::in_order_batches(
        N, batch,
        [&](int, int slot) {
            y.permute_index();
            if (shared) std::copy(y.index(), y.index() + n, indices.begin() + static_cast<std::ptrdiff_t>(slot) * n);
        },
        [&](int slot, int) {
            values[slot] = statistics(shared ? indices.data() + static_cast<std::size_t>(slot) * n : y.index());
        },
        [&](int k, int slot) {
            tally(values[slot]);
            if (--until_look > 0) return true;
            until_look = look;
            return k + 1 == N || !s || !s->stop_asked();
        });
}

} // namespace

double run_mantel_test(Mantel& data, TriMat& fst, Population** pops, int n, std::iostream* document,
                       int permutations) {
    return data.do_mantel_test(fst, pops, n, document, permutations);
}

void mantel_test_not_made(std::ostream* document, const char* reason) {
    aos() << "\tNo Mantel test: " << reason << std::endl;
    if (document) *document << "No Mantel test: " << reason << " (see the log)" << std::endl;
}

bool mantel_uses_fst(const Mantel& data) {
    return data.uses_fst();
}

double Mantel::FstMatr_funct(int i, int j, const TriMat& fst) const {
    if (yType == "custom") return Y(i, j);
    const double F = fst(i, j);
    // Ten million stands for a transformation without a finite value: minus
    // ten million where it would be minus infinity (and for "nm" at F <= 0,
    // a value users read as "no estimate").
    constexpr double flag = 1e7;
    if (yType == "fst") return F;
    if (yType == "log_fst") {
        if (i == j) return 0.0;
        return F <= 0 ? -flag : std::log(F);
    }
    if (yType == "slatkinlinearfst") return F >= 1 ? flag : F / (1 - F);
    if (yType == "log_slatkinlinearfst") {
        if (i == j) return 0.0;
        if (F <= 0) return -flag;
        if (F >= 1) return 16.11809565095832;
        return std::log(F / (1 - F));
    }
    if (yType == "nm") {
        if (i == j) return 0.0;
        return F <= 0 ? -flag : (1 - F) / (2 * F);
    }
    return 0.0;
}

double Mantel::do_mantel_test(TriMat& fst, Population** pops, int n, std::iostream* document,
                              int permutations) {
    const int used = usedLabels.count;
    if (used == 0 || !document) return 1.0;
    std::ostream& out = *document;
    const bool custom = yType == "custom";

    // For each used label: the row of Y (in the FST matrix, or among the Y
    // labels for a given Y) and its row among the Y labels.
    std::unique_ptr<int[]> first(new int[used]);
    std::unique_ptr<int[]> label(new int[used]);
    for (int r = 0; r < used; ++r) {
        const my_string& name = usedLabels[r];
        if (custom) {
            first[r] = position_of(name, yLabels, matrixSize);
        } else {
            first[r] = -1;
            for (int k = 0; k < n && first[r] < 0; ++k)
                if (pops[k]->name == name) first[r] = k;
        }
        label[r] = position_of(name, yLabels, matrixSize);
        if (first[r] < 0 || label[r] < 0) {
            aos() << "   Mantel::do_mantel_test(...): error while checking matrices, Label(s) not found\n"
                  << "                                check the labels defined in the \n"
                  << "                                DistMatMantel and UsedYMatrixLabels sections"
                  << std::endl;
            out << "  Error while checking matrices, Label(s) not found\n"
                << "  check the labels defined in the\n"
                << "  DistMatMantel and UsedYMatrixLabels sections" << std::endl;
            return 1.0;
        }
    }

    RectMat x1(used, used), x2(used, used), y(used, used);
    const bool partial = matrixNumber == 3;
    for (int r = 0; r < used; ++r)
        for (int c = 0; c < used; ++c) {
            x1(r, c) = X1(label[r], label[c]);
            if (partial) x2(r, c) = X2(label[r], label[c]);
            y(r, c) = FstMatr_funct(first[r], first[c], fst);
        }

    if (settings* s = profile.RunSettings) {
        const bool pooled = n > 0 && pops[0]->pooled_group;
        // Beside the folder of the genetic-structure pass that runs the
        // test: the pass's entries after it stay in their folder.
        print_js_side_folder(*s, 2, pooled ? "_gr_mantel" : "_pop_mantel", "Mantel test",
                             pooled ? "_gr_dm_correl" : "_pop_dm_correl", "Matrix correlation");
    }
    const std::string rule79(79, '=');
    out << rule79 << "\n== MATRIX CORRELATION ANALYSIS (MANTEL TESTS)\n"
        << rule79 << "\n\n"
        << (custom ? "Labels of Y matrix rows={\n" : "Labels of population samples={\n");
    for (int r = 0; r < used; ++r)
        out << "   \"" << project_text(usedLabels[r]) << "\"\n";

    const int smallest = partial ? 4 : 3;
    if ((matrixNumber == 2 || partial) && used < smallest) {
        out << "The minimum size of matrices is " << smallest << " in order to perform a Mantel test\n"
            << "Computations were not performed..." << std::endl;
        refused("the minimum size of matrices is " + std::to_string(smallest) +
                " in order to perform a Mantel test (" + std::to_string(used) + " labels used)");
        return 1.0;
    }
    out << "}" << std::endl;
    if (!custom && !transformation_defined(fst, first.get(), out)) return 1.0;
    out << "\nList of matrices:\n";
    const my_string y_head = my_string("  Y (") + yType + ")={";
    if (matrixNumber == 2) {
        print_block(out, "  X1={", x1);
        print_block(out, y_head.c_str(), y);
        if (!correlations_defined(y, x1, nullptr, out)) return 1.0;
        compute_correlation(y, x1);
        print_correlations(out);
        test_correlation(y, x1, permutations);
        print_p_values(out);
    } else if (partial) {
        print_block(out, "  X1={", x1);
        print_block(out, "  X2={", x2);
        print_block(out, y_head.c_str(), y);
        if (!correlations_defined(y, x1, &x2, out)) return 1.0;
        compute_correlation(y, x1, x2);
        print_correlations(out);
        test_correlation(y, x1, x2, permutations);
        print_p_values(out);
    }
    return 1.0;
}

bool Mantel::transformation_defined(const TriMat& fst, const int* rows, std::ostream& out) const {
    const int used = usedLabels.count;
    std::ostringstream pairs, listed;
    for (std::ostringstream* s : {&pairs, &listed})
        *s << std::fixed << std::setprecision(5);
    bool defined = true;
    for (int r = 1; r < used; ++r)
        for (int c = 0; c < r; ++c) {
            const double F = fst(rows[r], rows[c]);
            if (defined_for(yType, F)) continue;
            // The names escaped for the document, as they stand for the log.
            listed << "   \"" << project_text(usedLabels[c]) << "\" and \"" << project_text(usedLabels[r])
                   << "\" : FST = " << F << "\n";
            pairs << (defined ? "" : ", ") << "\"" << usedLabels[c] << "\" and \"" << usedLabels[r]
                  << "\" (FST = " << F << ")";
            defined = false;
        }
    if (defined) return true;
    // The Y types that every pair's FST allows (the given Y aside).
    std::string allowed;
    for (int t = 0; t < numYTypes; ++t) {
        if (yTypes[t] == "custom") continue;
        bool all = true;
        for (int r = 1; r < used && all; ++r)
            for (int c = 0; c < r && all; ++c)
                all = defined_for(yTypes[t], fst(rows[r], rows[c]));
        if (all) allowed += (allowed.empty() ? "" : ", ") + std::string(yTypes[t].c_str());
    }
    out << "\nY (" << yType << ") has no value for the FST of these pairs of samples:\n"
        << listed.str() << "Y types that these FSTs allow: " << allowed
        << "\nComputations were not performed..." << std::endl;
    refused("Y (" + std::string(yType.c_str()) + ") has no value for the FST of the pairs " + pairs.str() +
            "; Y types that these FSTs allow: " + allowed);
    return false;
}

void Mantel::refused(const std::string& why) {
    aos() << "\tNo Mantel test: " << why << std::endl;
    // Data that allow no test, not a fault of the run: a warning.
    E.error(WARNING, "Mantel::do_mantel_test()", 59);
}

bool Mantel::correlations_defined(const RectMat& y, const RectMat& x1, const RectMat* x2, std::ostream& out) const {
    const std::string Y = "Y (" + std::string(yType.c_str()) + ")";
    struct Named {
        std::string name;
        const RectMat* m;
    };
    std::vector<Named> matrices = {{Y, &y}, {"X1", &x1}};
    if (x2) matrices.push_back({"X2", x2});
    std::vector<Scaled> scaled;
    scaled.reserve(matrices.size());
    std::string why;
    for (const Named& m : matrices) {
        scaled.emplace_back(*m.m);
        if (!why.empty()) continue;
        if (constant_triangle(*m.m))
            why = m.name + " is constant over the pairs tested";
        else if (largest_in_triangle(*m.m) < std::numeric_limits<double>::min())
            // Below the smallest normal double, numbers lose digits as they
            // get smaller (1e-320 keeps two): a correlation would measure
            // how they were rounded.
            why = "the values of " + m.name +
                  " are out of range: below 2.2e-308 numbers are held to fewer digits than a correlation needs";
        else if (!(scaled.back().squares > 0) || spread_below_precision(scaled.back()))
            why = "the values of " + m.name + " differ too little for their sum of squares to be computed";
    }
    if (why.empty() && x2) {
        if (perfectly_correlated(scaled[1], scaled[2]))
            why = "X1 and X2 are perfectly correlated, so that their parts of Y cannot be told apart";
        else if (perfectly_correlated(scaled[0], scaled[2]))
            why = Y + " and X2 are perfectly correlated, so that no part of " + Y +
                  " is left to correlate with X1";
        else if (perfectly_correlated(scaled[0], scaled[1]))
            why = Y + " and X1 are perfectly correlated, so that no part of " + Y +
                  " is left to correlate with X2";
    }
    if (why.empty()) return true;
    out << "\nNo correlation can be computed: " << why << "\nComputations were not performed..." << std::endl;
    refused(why);
    return false;
}

// The statistics are computed on the matrices in units of their own
// (Scaled); sums, means and regression coefficients are then given back in
// the matrices' units, where they may lie beyond the range of a double
// (printed "out of range"), while the correlations need no unit.
void Mantel::compute_correlation(RectMat& y, RectMat& x1) {
    y.create_index();
    x1.create_index();
    Scaled sy(y), s1(x1);
    ssY = sy.sum_of_squares();
    meanY = sy.mean();
    ssX1 = s1.sum_of_squares();
    meanX1 = s1.mean();
    const double sp = sy.values.sum_of_products(s1.values);
    const int e = sy.exponent + s1.exponent;
    spY1 = std::ldexp(sp, e);
    ZY1 = std::ldexp(sy.values.Z(), e);
    bY1 = std::ldexp(sp / s1.squares, sy.exponent - s1.exponent);
    rY1 = sp / std::pow(sy.squares * s1.squares, 0.5);
    beta1 = rY1;
    determination = rY1 * rY1;
    unexplained = 1 - rY1 * rY1;
}

void Mantel::compute_correlation(RectMat& y, RectMat& x1, RectMat& x2) {
    for (RectMat* m : {&y, &x1, &x2})
        m->create_index();
    Scaled sy(y), s1(x1), s2(x2);
    ssY = sy.sum_of_squares();
    meanY = sy.mean();
    ssX1 = s1.sum_of_squares();
    meanX1 = s1.mean();
    ssX2 = s2.sum_of_squares();
    meanX2 = s2.mean();
    const int ey = sy.exponent, e1 = s1.exponent, e2 = s2.exponent;
    // In the matrices' units and in their own: each Z and sum of products
    // and the regressions.
    const double spy1 = sy.values.sum_of_products(s1.values);
    ZY1 = std::ldexp(sy.values.Z(), ey + e1);
    const double spy2 = sy.values.sum_of_products(s2.values);
    ZY2 = std::ldexp(sy.values.Z(), ey + e2);
    const double sp_12 = s1.values.sum_of_products(s2.values);
    Z12 = std::ldexp(s1.values.Z(), e1 + e2);
    spY1 = std::ldexp(spy1, ey + e1);
    spY2 = std::ldexp(spy2, ey + e2);
    sp12 = std::ldexp(sp_12, e1 + e2);
    const double by1 = spy1 / s1.squares, by2 = spy2 / s2.squares;
    const double b_12 = sp_12 / s2.squares, b_21 = sp_12 / s1.squares;
    bY1 = std::ldexp(by1, ey - e1);
    bY2 = std::ldexp(by2, ey - e2);
    b12 = std::ldexp(b_12, e1 - e2);
    b21 = std::ldexp(b_21, e2 - e1);
    bY1_2 = std::ldexp((spy1 - by2 * sp_12) / (s1.squares - b_12 * sp_12), ey - e1);
    bY2_1 = std::ldexp((spy2 - by1 * sp_12) / (s2.squares - sp_12 * b_21), ey - e2);
    rY1 = spy1 / std::pow(sy.squares * s1.squares, 0.5);
    rY2 = spy2 / std::pow(sy.squares * s2.squares, 0.5);
    r12 = sp_12 / std::pow(s1.squares * s2.squares, 0.5);
    rY1_2 = (rY1 - r12 * rY2) / std::pow((1 - r12 * r12) * (1 - rY2 * rY2), 0.5);
    rY2_1 = (rY2 - rY1 * r12) / std::pow((1 - r12 * r12) * (1 - rY1 * rY1), 0.5);
    const double free_of_X2 = 1 - r12 * r12;
    if (free_of_X2 > 0) {
        beta1 = (rY1 - r12 * rY2) / free_of_X2;
        beta2 = (rY2 - rY1 * r12) / free_of_X2;
        determination = beta1 * beta1 + beta2 * beta2 + 2 * beta1 * beta2 * r12;
        unexplained = 1 - determination;
    } else {
        // X1 and X2 perfectly correlated: the shares of Y that each explains
        // cannot be told apart.
        beta1 = beta2 = determination = unexplained = std::nan("");
    }
}

// The permutations compare correlations, the observed one computed as the
// permuted ones are (through Y's index before the first permutation):
// permutations that tie it in exact arithmetic then differ from it by
// rounding only, whatever the order in which their products were summed.
void Mantel::test_correlation(RectMat& y, RectMat& x1, const int& N) {
    int clock = 0;
    if (!begin_permutations(N, numPermDone, clock)) return;
    equalY1 = largerY1 = smallerY1 = 0;
    const Scaled sy(y), s1(x1);
    const RectMat yc = centred_copy(sy), x1c = centred_copy(s1);
    const double scale1 = std::pow(sy.squares * s1.squares, 0.5);
    auto correlation = [&](const int* index) {
        return std::array<double, 1>{yc.Z_through(index, x1c) / scale1};
    };
    const double observed = correlation(y.index())[0];
    const bool completed =
        run_permutations<1>(y, N, profile.RunSettings, correlation, [&](const std::array<double, 1>& r) {
            count(r[0], observed, smallerY1, largerY1, equalY1);
        });
    pY1 = 1 - static_cast<double>(smallerY1) / N;
    end_permutations(clock, completed, numPermDone);
}

void Mantel::test_correlation(RectMat& y, RectMat& x1, RectMat& x2, const int& N) {
    int clock = 0;
    if (!begin_permutations(N, numPermDone, clock)) return;
    equalY1 = largerY1 = smallerY1 = equalY2 = largerY2 = smallerY2 = 0;
    equalY1_2 = largerY1_2 = smallerY1_2 = equalY2_1 = largerY2_1 = smallerY2_1 = 0;
    // A permutation of Y changes neither its mean nor its sum of squares.
    const double free_of_X2 = 1 - r12 * r12;
    const Scaled sy(y), s1(x1), s2(x2);
    const RectMat yc = centred_copy(sy), x1c = centred_copy(s1), x2c = centred_copy(s2);
    const double scale1 = std::pow(sy.squares * s1.squares, 0.5), scale2 = std::pow(sy.squares * s2.squares, 0.5);
    auto correlations = [&](const int* index) {
        const double r1 = yc.Z_through(index, x1c) / scale1;
        const double r2 = yc.Z_through(index, x2c) / scale2;
        const double p12 = (r1 - r12 * r2) / std::pow(free_of_X2 * (1 - r2 * r2), 0.5);
        const double p21 = (r2 - r1 * r12) / std::pow(free_of_X2 * (1 - r1 * r1), 0.5);
        return std::array<double, 4>{r1, r2, p12, p21};
    };
    const std::array<double, 4> observed = correlations(y.index());
    const bool completed =
        run_permutations<4>(y, N, profile.RunSettings, correlations, [&](const std::array<double, 4>& v) {
            count(v[0], observed[0], smallerY1, largerY1, equalY1);
            count(v[1], observed[1], smallerY2, largerY2, equalY2);
            count(v[2], observed[2], smallerY1_2, largerY1_2, equalY1_2);
            count(v[3], observed[3], smallerY2_1, largerY2_1, equalY2_1);
        });
    pY1 = 1 - static_cast<double>(smallerY1) / N;
    pY2 = 1 - static_cast<double>(smallerY2) / N;
    pY1_2 = 1 - static_cast<double>(smallerY1_2) / N;
    pY2_1 = 1 - static_cast<double>(smallerY2_1) / N;
    end_permutations(clock, completed, numPermDone);
}

void Mantel::print_correlations(std::ostream& out) {
    struct Line {
        const char* label;
        double value;
    };
    auto write = [&](std::initializer_list<Line> lines) {
        out.setf(std::ios::fixed, std::ios::floatfield);
        out.precision(6);
        for (const Line& l : lines)
            out << l.label << Spelled{l.value};
        out << "\n" << std::endl;
    };
    if (matrixNumber == 2) {
        write({{"\nMean value Y                       : ", meanY},
               {"\nSums of squares Y                  : ", ssY},
               {"\nMean value  X1                     : ", meanX1},
               {"\nSums of squares X1                 : ", ssX1},
               {"\nZY1                                : ", ZY1},
               {"\nSum of products (SP(Y,X1))         : ", spY1},
               {"\n\nRegression coefficient (bY1)     : ", bY1},
               {"\n\nCorrelation coefficient (rY1)    : ", rY1},
               {"\n\nDetermination of Y by X1(%)      : ", determination}});
    } else if (matrixNumber == 3) {
        write({{"\nMean value Y                      : ", meanY},
               {"\nSums of squares Y                 : ", ssY},
               {"\nMean value  X1                    : ", meanX1},
               {"\nSums of squares X1                : ", ssX1},
               {"\nMean value  X2                    : ", meanX2},
               {"\nSums of squares X2                : ", ssX2},
               {"\nZY1                               : ", ZY1},
               {"\nZY2                               : ", ZY2},
               {"\nZ12                               : ", Z12},
               {"\nSum of products (SP(Y,X1))        : ", spY1},
               {"\nSum of products (SP(Y,X2))        : ", spY2},
               {"\nSum of products (SP(X1,X1))       : ", sp12},
               {"\n\nRegression coefficient (bY1)      : ", bY1},
               {"\nRegression coefficient (bY2)      : ", bY2},
               {"\nPartial regression  (bY1_2)       : ", bY1_2},
               {"\nPartial regression  (bY2_1)       : ", bY2_1},
               {"\n\nCorrelation coefficient (rY1)     : ", rY1},
               {"\nCorrelation coefficient (rY2)     : ", rY2},
               {"\nCorrelation coefficient (r12)     : ", r12},
               {"\nPartial correlation  (rY1_2)      : ", rY1_2},
               {"\nPartial correlation  (rY2_1)      : ", rY2_1},
               {"\n\nDetermination of Y by X1(%)       : ", beta1 * beta1 + beta1 * beta2 * r12},
               {"\nDetermination of Y by X2(%)       : ", beta2 * beta2 + beta1 * beta2 * r12},
               {"\nTotal determination of Y (%)      : ", determination},
               {"\nUnexplained variance of Y (%)     : ", unexplained}});
    }
}

void Mantel::print_p_values(std::ostream& out) {
    if (numPermDone == 0 || (matrixNumber != 2 && matrixNumber != 3)) return;
    out.setf(std::ios::fixed, std::ios::floatfield);
    out.precision(6);
    out << "\n\nSignificance testing (" << numPermDone << " permutations for Mantel test)"
        << "\n====================";
    struct Test {
        const char* p_label;
        double p;
        const char* counts[3];
        int smaller, equal, larger;
    };
    const Test tests[] = {
        {"\n\nP(rY1 rand >= rY1 obs)            : ",
         pY1,
         {"\nNo. of smaller rand rY1           : ", "\nNo. of equal rand rY1             : ",
          "\nNo. of larger rand rY1            : "},
         smallerY1,
         equalY1,
         largerY1},
        {"\n\nP(rY2 rand >= rY2 obs)            : ",
         pY2,
         {"\nNo. of smaller rand rY2           : ", "\nNo. of equal rand rY2             : ",
          "\nNo. of larger rand rY2            : "},
         smallerY2,
         equalY2,
         largerY2},
        {"\n\nP(rY1_2 rand >= rY1_2 obs)        : ",
         pY1_2,
         {"\nNo. of smaller rand rY1_2         : ", "\nNo. of equal rand rY1_2           : ",
          "\nNo. of larger rand rY1_2          : "},
         smallerY1_2,
         equalY1_2,
         largerY1_2},
        {"\n\nP(rY2_1 rand >= rY2_1 obs)        : ",
         pY2_1,
         {"\nNo. of smaller rand rY2_1         : ", "\nNo. of equal rand rY2_1           : ",
          "\nNo. of larger rand rY2_1          : "},
         smallerY2_1,
         equalY2_1,
         largerY2_1},
    };
    const int shown = matrixNumber == 3 ? 4 : 1;
    for (int t = 0; t < shown; ++t) {
        const Test& test = tests[t];
        out << test.p_label << Spelled{test.p} << test.counts[0] << test.smaller << test.counts[1]
            << test.equal << test.counts[2] << test.larger;
    }
    out << "\n" << std::endl;
}
