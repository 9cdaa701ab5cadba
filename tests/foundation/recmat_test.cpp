/*
 * Exercises RectMat, a matrix of doubles with an optional row and column index, by comparing its
 * results with plain recomputations on nested vectors. Cells go in through operator(), and the
 * expected statistics come from the strict lower triangle of the same grid. The tests of permuted
 * statistics call create_index first, then permute_index, and computeZ then reads the first matrix
 * through that index. The Mantel correlation also needs compute_SSX on both matrices before
 * sum_of_products. The last tests feed binary images to the reader, from files and from a stream
 * that cannot seek, and compare the logged text.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <numeric>
#include <sstream>
#include <streambuf>
#include <string>
#include <utility>
#include <vector>

#include "foundation/public.h"
#include "foundation/recmat.h"
#include "settings/settings.h"
#include "support/test_files.h"

namespace {
using Grid = std::vector<std::vector<double>>;

// Writes through operator(), so m must already be at least as large as g; a cell outside m would
// only log an error.
void fill(RectMat& m, const Grid& g) {
    for (std::size_t i = 0; i < g.size(); ++i)
        for (std::size_t j = 0; j < g[i].size(); ++j)
            m(int(i), int(j)) = g[i][j];
}

// The strict lower triangle (j < i), row by row.
std::vector<double> lower_triangle(const Grid& g) {
    std::vector<double> v;
    // Row 0 has no cell with j < i, so the walk starts at row 1. A 5 x 5 grid gives 10 values in
    // the order (1,0), (2,0), (2,1), (3,0) and so on.
    for (std::size_t i = 1; i < g.size(); ++i)
        for (std::size_t j = 0; j < i; ++j)
            v.push_back(g[i][j]);
    return v;
}

// The matrix with rows and columns permuted by p, taking every cell from the
// lower triangle of g (a distance matrix is symmetric; its upper triangle is
// not read).
Grid permuted(const Grid& g, const int* p) {
    // The copy only supplies the shape, since each cell is overwritten below. With p[0] = 2 and
    // p[1] = 0, out[1][0] becomes g[2][0], which is 7 in first_distances.
    Grid out = g;
    for (std::size_t i = 0; i < g.size(); ++i)
        for (std::size_t j = 0; j < g.size(); ++j)
            out[i][j] = g[std::max(p[i], p[j])][std::min(p[i], p[j])];
    return out;
}

double dot(const std::vector<double>& a, const std::vector<double>& b) {
    // The start value is 0.0 and not 0 because inner_product accumulates in the type of that
    // argument, and an int would truncate every partial sum. b must be at least as long as a.
    return std::inner_product(a.begin(), a.end(), b.begin(), 0.0);
}

double pearson(const std::vector<double>& a, const std::vector<double>& b) {
    const double n = double(a.size());
    const double ma = std::accumulate(a.begin(), a.end(), 0.0) / n;
    const double mb = std::accumulate(b.begin(), b.end(), 0.0) / n;
    double sab = 0, saa = 0, sbb = 0;
    for (std::size_t k = 0; k < a.size(); ++k) {
        sab += (a[k] - ma) * (b[k] - mb);
        saa += (a[k] - ma) * (a[k] - ma);
        sbb += (b[k] - mb) * (b[k] - mb);
    }
    // The sums are not divided by n, because that factor cancels between numerator and
    // denominator.
    return sab / std::sqrt(saa * sbb);
}

int count_of(const std::string& text, const std::string& needle) {
    int n = 0;
    // The search resumes one character after the last hit, so overlapping occurrences are counted
    // separately.
    for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
        ++n;
    return n;
}

// Builds the image the reader expects: two 4-byte counts, rows first, then the doubles row by row
// in the machine's own byte order. The counts are not checked against the number of values, which
// lets tests build files whose header and data disagree.
std::string matrix_file(int32_t rows, int32_t cols, const std::vector<double>& values) {
    std::string bytes(reinterpret_cast<const char*>(&rows), 4);
    bytes.append(reinterpret_cast<const char*>(&cols), 4);
    bytes.append(reinterpret_cast<const char*>(values.data()), values.size() * sizeof(double));
    return bytes;
}

// Two 5 x 5 distance matrices with distinct, unrelated lower triangles; the
// upper triangle holds values that no statistic may read.
const Grid first_distances = {
    {0, 99, 99, 99, 99}, {3, 0, 99, 99, 99}, {7, 2, 0, 99, 99}, {1, 8, 5, 0, 99}, {4, 6, 9, 10, 0}};
const Grid second_distances = {
    {0, -1, -1, -1, -1}, {2.5, 0, -1, -1, -1}, {1, 4, 0, -1, -1}, {6, 0.5, 3, 0, -1}, {2, 7, 1.5, 5, 0}};
} // namespace

TEST(RectMat, ConstructionAndElementAccess) {
    RectMat m(2, 3);
    EXPECT_EQ(m.rows(), 2);
    EXPECT_EQ(m.cols(), 3);
    EXPECT_EQ(m.index(), nullptr);
    EXPECT_EQ(m.mean(), 0.0);
    EXPECT_EQ(m.SSX(), 0.0);
    EXPECT_EQ(m.Z(), 0.0);
    EXPECT_TRUE(m.file_name.is_null());
    fill(m, {{1, 2, 3}, {4, 5, 6}});
    EXPECT_EQ(m(0, 2), 3.0);
    EXPECT_EQ(m(1, 0), 4.0);
    // A second allocation of a matrix that already has storage reports success and keeps the
    // cells, as the next check shows.
    EXPECT_EQ(m.allocate_matrix(), 1);
    EXPECT_EQ(m(1, 2), 6.0);
}

TEST(RectMat, OutOfRangeIndicesReportErrorOneAndChangeNothing) {
    LogCapture log;
    RectMat m(2, 3);
    fill(m, {{1, 2, 3}, {4, 5, 6}});
    struct Case {
        int i, j;
    };
    // The first four cases break one bound each, so every comparison in the range check is needed.
    // The last breaks both and has i == j, which is why diagonal_constant is checked afterwards.
    const Case cases[] = {{2, 0}, {0, 3}, {-1, 0}, {0, -1}, {3, 3}};
    for (const Case& c : cases) {
        EXPECT_EQ(m(c.i, c.j), 0.0) << c.i << "," << c.j;
        // operator() has to return something assignable even for a bad index. The 42 must not
        // reach a cell, nor show up in the 0.0 read by the next case.
        m(c.i, c.j) = 42.0;
    }
    EXPECT_EQ(m.diagonal_constant, 0.0);
    std::ostringstream os;
    m.display_matrix(os);
    EXPECT_EQ(os.str(), "   1 2 3 \n   4 5 6 \n");
    const std::string text = log.text();
    // Five cases with one read and one write each give ten messages.
    EXPECT_EQ(count_of(text, "#[ERROR # "), 10);
    EXPECT_EQ(count_of(text, "from function \"RectMat::operator()\" : array out of bounds"), 10);
}

TEST(RectMat, ConstantModeAnswersConstantsForAnyIndices) {
    LogCapture log;
    RectMat m(2, 2);
    m.constant_mode = 1;
    EXPECT_EQ(m(5, 5), 0.0);
    // In this mode only i == j matters: equal indices give the diagonal constant 0, others the
    // off-diagonal constant 1, with no range check and nothing logged.
    EXPECT_EQ(m(5, -3), 1.0);
    EXPECT_EQ(m(0, 1), 1.0);
    // The assignment compiles but must not stick, or later reads of off-diagonal cells would
    // return 7.
    m(0, 1) = 7.0;
    EXPECT_EQ(m(1, 0), 1.0);
    EXPECT_EQ(m.off_diagonal_constant, 1.0);
    EXPECT_EQ(log.text(), "");
}

TEST(RectMat, DisplayAndRelease) {
    RectMat m(2, 2);
    fill(m, {{1.5, -2}, {0, 4}});
    std::ostringstream os;
    EXPECT_EQ(m.display_matrix(os), 1);
    EXPECT_EQ(os.str(), "   1.5 -2 \n   0 4 \n");
    EXPECT_EQ(m.de_allocate_matrix(), 1);
    EXPECT_EQ(m.rows(), 0);
    EXPECT_EQ(m.cols(), 0);
    std::ostringstream empty;
    m.display_matrix(empty);
    EXPECT_EQ(empty.str(), "Matrix contains no data\n");
}

TEST(RectMat, NegativeCountIsAMemoryError) {
    LogCapture log;
    try {
        RectMat m(-1, 2);
        FAIL() << "no exception";
    } catch (ExceptionType e) {
        EXPECT_EQ(e, NOT_ENOUGH_MEMORY);
    }
    EXPECT_NE(
        log.text().find("#[MEMORY # 1] from function \"RectMat::allocate_matrix()\" : not enough memory"),
        std::string::npos);
}

TEST(RectMat, SumOfSquaresOfTheStrictLowerTriangle) {
    RectMat m(3, 3);
    // Diagonal and upper triangle must not count.
    fill(m, {{5, 9, 9}, {1, 5, 9}, {2, 3, 5}});
    // The cells that count are 1, 2 and 3, so the mean is 2 and the sum of squares 1 + 0 + 1 = 2.
    EXPECT_DOUBLE_EQ(m.compute_SSX(), 2.0);
    EXPECT_DOUBLE_EQ(m.mean(), 2.0);
    EXPECT_DOUBLE_EQ(m.SSX(), 2.0);

    RectMat big(5, 5);
    fill(big, first_distances);
    const std::vector<double> v = lower_triangle(first_distances);
    const double mean = std::accumulate(v.begin(), v.end(), 0.0) / v.size();
    double ss = 0;
    for (double x : v)
        ss += (x - mean) * (x - mean);
    // The lower triangle of first_distances holds 1 to 10 once each, so the mean is 5.5 and the
    // sum of squares 385 - 10 * 5.5 * 5.5 = 82.5.
    EXPECT_DOUBLE_EQ(big.compute_SSX(), ss);
    EXPECT_DOUBLE_EQ(big.mean(), mean);

    // One row: no cell, the mean is 0/0.
    RectMat one(1, 1);
    EXPECT_EQ(one.compute_SSX(), 0.0);
    EXPECT_TRUE(std::isnan(one.mean()));
}

TEST(RectMat, KernelRefusesNonSquareMatricesAndMissingIndex) {
    LogCapture log;
    RectMat wide(2, 3);
    RectMat square(3, 3);
    fill(square, {{0, 0, 0}, {1, 0, 0}, {2, 3, 0}});
    square.compute_SSX();
    // With an index in place, the refusal by computeZ below can only come from the shape.
    wide.create_index();
    EXPECT_EQ(wide.compute_SSX(), 0.0);
    EXPECT_EQ(wide.mean(), 0.0);
    EXPECT_EQ(wide.computeZ(square), 0.0);
    EXPECT_EQ(wide.sum_of_products(square), 0.0);
    EXPECT_EQ(square.computeZ(square), 0.0);
    RectMat other(4, 4);
    EXPECT_EQ(square.sum_of_products(other), 0.0);
    // Comparing the whole log fixes the order of the messages and shows that each of the five
    // refused calls reports exactly once.
    EXPECT_EQ(
        log.text(),
        "RectMat::compute_SSX() : unable to proceed on non-square matrix\n"
        "RectMat::Z(const RectMat& M) : unable to proceed on non-square matrix\n"
        "RectMat::sum_of_products(const RectMat& M) : unable to proceed on non-square matrix\n"
        "RectMat::Z(const RectMat& M) : index matrix not available, Z value cannot be computed\n"
        "RectMat::sum_of_products(const RectMat& M) : unable to compute correlation between matrices of "
        "different size\n");
    EXPECT_EQ(square.Z(), 0.0);
}

TEST(RectMat, ZMatchesTheNaiveCrossProductOfThePermutedMatrix) {
    // A fixed seed makes the shuffles repeat from run to run.
    initialize_ran3(-12345);
    RectMat a(5, 5), b(5, 5);
    fill(a, first_distances);
    fill(b, second_distances);
    ASSERT_EQ(a.create_index(), 1);
    // A new index is the identity, so the first Z is the plain cross product of the two triangles,
    // here 161.
    EXPECT_DOUBLE_EQ(a.computeZ(b), dot(lower_triangle(first_distances), lower_triangle(second_distances)));
    for (int round = 0; round < 20; ++round) {
        a.permute_index();
        // Only the first matrix is rearranged; b keeps its order, so its triangle is used as it
        // stands.
        const Grid p = permuted(first_distances, a.index());
        const double naive = dot(lower_triangle(p), lower_triangle(second_distances));
        EXPECT_DOUBLE_EQ(a.computeZ(b), naive);
        EXPECT_DOUBLE_EQ(a.Z(), naive);
    }
}

TEST(RectMat, ZRefusesASmallerSecondMatrix) {
    LogCapture log;
    RectMat a(4, 4), b(3, 3);
    a.create_index();
    EXPECT_EQ(a.computeZ(b), 0.0);
    EXPECT_NE(
        log.text().find("RectMat::Z(const RectMat& M) : unable to proceed on matrices of different size"),
        std::string::npos);
}

TEST(RectMat, ZWithAConstantMatrixUsesItsConstants) {
    RectMat a(4, 4);
    fill(a, {{0, 0, 0, 0}, {1, 0, 0, 0}, {2, 3, 0, 0}, {4, 5, 6, 0}});
    RectMat ones(2, 2);
    ones.constant_mode = 1;
    a.create_index();
    // The second matrix is only 2 x 2, yet it is accepted because constant mode answers for any
    // indices. Each off-diagonal cell counts as 1, so Z is 1 + 2 + 3 + 4 + 5 + 6 = 21.
    EXPECT_DOUBLE_EQ(a.computeZ(ones), 21.0);
}

TEST(RectMat, MantelCorrelationMatchesPearsonOfTheTriangles) {
    RectMat a(5, 5), b(5, 5);
    fill(a, first_distances);
    fill(b, second_distances);
    a.create_index();
    b.create_index();
    const double ssa = a.compute_SSX();
    const double ssb = b.compute_SSX();
    const double r = a.sum_of_products(b) / std::sqrt(ssa * ssb);
    EXPECT_NEAR(r, pearson(lower_triangle(first_distances), lower_triangle(second_distances)), 1e-12);
    // The products are taken about the means, so a matrix paired with itself gives back its own
    // sum of squares.
    EXPECT_NEAR(a.sum_of_products(a), ssa, 1e-9);
    EXPECT_NEAR(b.sum_of_products(b), ssb, 1e-9);
}

TEST(RectMat, PermuteIndexLeavesAPermutation) {
    initialize_ran3(-12345);
    RectMat single(1, 1);
    single.create_index();
    EXPECT_EQ(single.permute_index(), 1);
    EXPECT_EQ(single.index()[0], 0);

    RectMat m(7, 7);
    m.create_index();
    for (int k = 0; k < 7; ++k)
        EXPECT_EQ(m.index()[k], k);
    std::vector<std::vector<int>> seen;
    for (int round = 0; round < 50; ++round) {
        m.permute_index();
        std::vector<int> p(m.index(), m.index() + 7);
        std::vector<int> sorted = p;
        std::sort(sorted.begin(), sorted.end());
        // Sorted values equal to 0 to 6 prove that no position was lost or repeated.
        for (int k = 0; k < 7; ++k)
            EXPECT_EQ(sorted[k], k);
        seen.push_back(p);
    }
    std::sort(seen.begin(), seen.end());
    // unique only drops neighbouring duplicates, hence the sort before it. Seven elements have
    // 5040 arrangements, so 50 fair draws rarely repeat, and requiring more than 40 distinct ones
    // leaves ample slack.
    EXPECT_GT(std::unique(seen.begin(), seen.end()) - seen.begin(), 40);

    // Without an index there is nothing to shuffle.
    RectMat none(3, 3);
    EXPECT_EQ(none.permute_index(), 1);
    EXPECT_EQ(none.index(), nullptr);
}

namespace {
// The Mantel test as the population comparisons run it: P is the share of
// permutations (the observed arrangement counted) whose Z is at least the
// observed one. `unchanged` counts the permutations that leave the lower
// triangle of a as it was, found by permuting a copy by hand.
double mantel_p(RectMat& a, const Grid& a_cells, RectMat& b, int permutations, int* unchanged) {
    a.create_index();
    b.create_index();
    a.compute_SSX();
    b.compute_SSX();
    // Must be taken before the first permute_index below, since computeZ depends on the current
    // index.
    const double observed = a.computeZ(b);
    const std::vector<double> original = lower_triangle(a_cells);
    // Starts at one for the observed arrangement, so P can never be zero; with 999 permutations
    // its floor is 1/1000.
    int at_least = 1;
    *unchanged = 0;
    for (int k = 0; k < permutations; ++k) {
        a.permute_index();
        // Rearranged cells are added in another order and may round differently, so a tie is
        // accepted within a relative 1e-9.
        if (a.computeZ(b) >= observed - 1e-9 * std::fabs(observed)) ++at_least;
        if (lower_triangle(permuted(a_cells, a.index())) == original) ++*unchanged;
    }
    return double(at_least) / (permutations + 1);
}
} // namespace

TEST(RectMat, MantelPermutationPValues) {
    initialize_ran3(-12345);
    const int permutations = 999;
    RectMat a(5, 5), same(5, 5), reversed(5, 5), other(5, 5);
    fill(a, first_distances);
    fill(same, first_distances);
    Grid flipped = first_distances;
    for (auto& row : flipped)
        for (double& x : row)
            x = 20 - x;
    // The lower triangle x becomes 20 - x, so Z is 20 * 55 minus the sum of products of a's
    // permuted and original cells. That sum peaks at 385 for the original order, which makes the
    // observed 715 the smallest possible Z.
    fill(reversed, flipped);
    fill(other, second_distances);
    int unchanged = 0;

    // Identical matrices with distinct cells: by the Cauchy-Schwarz
    // inequality only the arrangements that leave the triangle as it is reach
    // the observed Z, so P is the smallest the draws allow.
    const double p_same = mantel_p(a, first_distances, same, permutations, &unchanged);
    // The observed Z is 385, and as the cells are whole numbers any other arrangement gives at
    // most 384, far outside the tie tolerance. Eight unchanged draws, for example, would give P =
    // 9/1000.
    EXPECT_DOUBLE_EQ(p_same, (1.0 + unchanged) / (permutations + 1));
    EXPECT_LT(unchanged, 30); // about one draw in 5! = 120
    EXPECT_GT(p_same, 0.0);

    // A perfectly reversed relation: every permutation reaches the observed Z.
    EXPECT_DOUBLE_EQ(mantel_p(a, first_distances, reversed, permutations, &unchanged), 1.0);

    const double p_other = mantel_p(a, first_distances, other, permutations, &unchanged);
    EXPECT_GT(p_other, 0.0);
    EXPECT_LE(p_other, 1.0);
}

TEST(RectMat, ReadsABinaryMatrixFile) {
    LogCapture log;
    write_file("m.bin", matrix_file(3, 2, {1, 2, 3, 4, 5, 6.25}));
    RectMat m("m.bin");
    EXPECT_EQ(m.rows(), 3);
    EXPECT_EQ(m.cols(), 2);
    EXPECT_EQ(m(0, 1), 2.0);
    EXPECT_EQ(m(2, 1), 6.25);

    // Storage made earlier is sized anew from the counts read.
    write_file("big.bin", matrix_file(4, 4, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}));
    RectMat small(1, 1);
    EXPECT_EQ(small.read_from_file(my_string("big.bin")), 1);
    EXPECT_EQ(small.rows(), 4);
    EXPECT_EQ(small.cols(), 4);
    EXPECT_EQ(small(3, 3), 15.0);
    EXPECT_EQ(small.file_name, my_string("big.bin"));

    // Zero rows and zero columns form a valid file of just the header: the read succeeds and
    // empties the matrix.
    write_file("empty.bin", matrix_file(0, 0, {}));
    EXPECT_EQ(small.read_from_file(my_string("empty.bin")), 1);
    EXPECT_EQ(small.rows(), 0);
    EXPECT_EQ(log.text(), "");
}

TEST(RectMat, RefusesUnsoundMatrixFiles) {
    struct Case {
        const char* what;
        std::string bytes;
    };
    // Each case gets past some simpler check. For -1 and -5 the columns do not exceed the rows and
    // the product is positive; a zero column count makes the product match the absent data; two
    // billion squared times 8 bytes overflows 64 bits; 3 x 2 needs 48 bytes of data but has 32.
    const Case cases[] = {
        {"more columns than rows", matrix_file(2, 3, {1, 2, 3, 4, 5, 6})},
        {"negative counts", matrix_file(-1, -5, {})},
        {"negative rows, no columns", matrix_file(-4, 0, {})},
        {"rows without columns", matrix_file(5, 0, {})},
        {"huge counts", matrix_file(2000000000, 2000000000, {1, 2})},
        {"counts beyond the data", matrix_file(3, 2, {1, 2, 3, 4})},
        {"short header", std::string("\x02\x00\x00", 3)},
    };
    for (const Case& c : cases) {
        LogCapture log;
        write_file("bad.bin", c.bytes);
        RectMat m(2, 2);
        // A marker value and a known size, so that the checks below can tell that a refused file
        // left the matrix untouched.
        m(1, 1) = 3.0;
        EXPECT_EQ(m.read_from_file(my_string("bad.bin")), 0) << c.what;
        EXPECT_EQ(m.rows(), 2) << c.what;
        EXPECT_EQ(m(1, 1), 3.0) << c.what;
        EXPECT_NE(
            log.text().find("from function \"operator>>(istream& is, RectMat& S)\" : error while reading "
                            "matrix"),
            std::string::npos)
            << c.what;
    }
}

TEST(RectMat, MissingFileAndFailedStream) {
    LogCapture log;
    RectMat m("absent.bin");
    EXPECT_EQ(m.rows(), 0);
    EXPECT_EQ(m.cols(), 0);
    EXPECT_EQ(m.read_from_file(), 0);
    std::ifstream closed;
    // The static type is ifstream, so this reaches the overload with its own message, which the
    // final count tells apart from the two failed opens.
    closed.setstate(std::ios::failbit);
    closed >> m;
    const std::string text = log.text();
    EXPECT_EQ(count_of(text, "from function \"RectMat::read_from_file()\" : unable to open matrix file"), 2);
    EXPECT_EQ(
        count_of(text, "from function \"operator>>(ifstream& is, RectMat& S)\" : unable to open matrix file"),
        1);
}

namespace {
// A stream that cannot seek, so that its length is not known up front.
class UnseekableBuffer : public std::streambuf {
  public:
    // The read pointers must refer to the member, because the parameter has been moved from by
    // then. Seeking is not overridden, and the default in std::streambuf reports failure.
    explicit UnseekableBuffer(std::string bytes) : bytes_(std::move(bytes)) {
        setg(bytes_.data(), bytes_.data(), bytes_.data() + bytes_.size());
    }

  private:
    std::string bytes_;
};
} // namespace

TEST(RectMat, UnseekableStreamEndingInsideTheElements) {
    LogCapture log;
    std::string bytes = matrix_file(2, 2, {1.0});
    bytes.append(4, '\x7f'); // half of the second element
    UnseekableBuffer buffer(bytes);
    std::istream in(&buffer);
    RectMat m(1, 1);
    in >> m;
    EXPECT_TRUE(in.fail());
    // With no length to compare against, the shortage shows only while elements are being read,
    // after the matrix has been resized. The complete first element stays, and the half-read one
    // and those after it are zero.
    EXPECT_EQ(m.rows(), 2);
    EXPECT_EQ(m.cols(), 2);
    EXPECT_EQ(m(0, 0), 1.0);
    EXPECT_EQ(m(0, 1), 0.0);
    EXPECT_EQ(m(1, 1), 0.0);
    EXPECT_NE(
        log.text().find("from function \"operator>>(istream& is, RectMat& M)\" : error while reading matrix"),
        std::string::npos);

    // Without a known length, a header asking for billions of elements is
    // still refused before any storage is made.
    UnseekableBuffer huge(matrix_file(2000000000, 2000000000, {1.0}));
    std::istream huge_in(&huge);
    huge_in >> m;
    EXPECT_TRUE(huge_in.fail());
    EXPECT_EQ(m.rows(), 2);
    // The log still holds the earlier failure, but that message names its parameter M and this one
    // S, so the search finds only the refusal of the header.
    EXPECT_NE(
        log.text().find("from function \"operator>>(istream& is, RectMat& S)\" : error while reading matrix"),
        std::string::npos);
}
