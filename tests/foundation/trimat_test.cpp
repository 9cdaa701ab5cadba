/*
 * Checks a symmetric matrix that stores its lower triangle and answers (i, j) and (j, i) from one
 * cell. The tests follow the cells through their forms: rows of doubles, an adopted block, whole
 * numbers of 8 or 16 bits, and codes into a table. A write through operator() turns the narrow
 * forms into doubles, while value(), copies and sums read them as they are. Constant mode lies
 * over all this and answers from two public constants without touching the stored cells. Warnings
 * and errors are read back from a LogCapture, which each such test declares before its first
 * matrix.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "foundation/trimat.h"
#include "settings/settings.h"
#include "support/test_files.h"

namespace {
// The search resumes one character after each hit, so overlapping matches count as well.
int count_of(const std::string& text, const std::string& needle) {
    int n = 0;
    for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
        ++n;
    return n;
}

// Leaves out the severity and running number that precede it in the log, so repeated warnings can
// be counted with one needle.
const std::string out_of_bounds = "from function \"TriMat::operator()\" : array out of bounds";

// Each call prints to a new stream, because print_data leaves its number format on the stream it
// is given.
std::string printed(const TriMat& m) {
    std::ostringstream os;
    m.print_data(os);
    return os.str();
}
} // namespace

TEST(TriMat, MirrorIndicesReachOneCell) {
    TriMat m(3);
    // Written above the diagonal and read back below it; the next write goes the other way round.
    m(0, 2) = 4.5;
    m(1, 0) = -2.0;
    m(2, 2) = 7.0;
    EXPECT_EQ(m(2, 0), 4.5);
    EXPECT_EQ(m(0, 1), -2.0);
    EXPECT_EQ(m(2, 2), 7.0);
    // Cell (2, 1) was never written, so this also shows that a new matrix starts at zero.
    EXPECT_EQ(m(1, 2), 0.0);
    EXPECT_EQ(m.dimension(), 3);
}

TEST(TriMat, OutOfRangeIndicesWarnAndReadTheDiagonalConstant) {
    LogCapture log;
    TriMat m(3);
    m(2, 1) = 5.0;
    struct Case {
        int i, j;
    };
    // Each index goes past the end and below zero on its own, then both together. The last two
    // pairs have equal indices, so an invalid diagonal position warns like any other.
    const Case cases[] = {{3, 0}, {0, 3}, {-1, 0}, {0, -1}, {5, 5}, {-2, -2}};
    for (const Case& c : cases)
        EXPECT_EQ(m(c.i, c.j), 0.0) << c.i << "," << c.j;
    const std::string text = log.text();
    // One warning for each of the six reads; the in-range write of 5.0 adds none.
    EXPECT_EQ(count_of(text, out_of_bounds), 6);
    EXPECT_EQ(count_of(text, "#[WARNING # "), 6);
    EXPECT_EQ(count_of(text, "#[ERROR # "), 0);
}

TEST(TriMat, OutOfRangeWriteChangesNothing) {
    LogCapture log;
    TriMat m(3);
    m(1, 0) = 2.0;
    // operator() hands out something assignable even here, so the 9.0 must land where no later
    // read finds it: neither in a cell nor in diagonal_constant.
    m(3, 0) = 9.0;
    m(-1, 1) = 9.0;
    EXPECT_EQ(m.diagonal_constant, 0.0);
    EXPECT_EQ(m(3, 0), 0.0);
    EXPECT_EQ(printed(m), "   0.00000\n   2.00000   0.00000\n   0.00000   0.00000   0.00000");
    // The diagonal constant that constant mode answers is still intact.
    m.constant_mode = 1;
    EXPECT_EQ(m(1, 1), 0.0);
    EXPECT_EQ(m(2, 0), 1.0);
    // Two writes and one read were out of range. The two reads in constant mode add nothing.
    EXPECT_EQ(count_of(log.text(), out_of_bounds), 3);
}

TEST(TriMat, ConstantModeAnswersConstantsForAnyIndicesWithoutWarning) {
    LogCapture log;
    TriMat m(2);
    m(1, 0) = 0.25;
    m.constant_mode = 1;
    // With dimension 2 only 0 and 1 are real indices, so the range from -2 to 4 covers both sides
    // of the valid square.
    for (int i = -2; i <= 4; ++i)
        for (int j = -2; j <= 4; ++j)
            EXPECT_EQ(m(i, j), i == j ? 0.0 : 1.0) << i << "," << j;
    // A write in constant mode cannot turn the constants of every cell.
    m(0, 1) = 8.0;
    // The write before this one aims at the off-diagonal constant and this one at the diagonal
    // constant, so both are put to the test.
    m(3, 3) = 8.0;
    EXPECT_EQ(m(2, 5), 1.0);
    EXPECT_EQ(m(4, 4), 0.0);
    EXPECT_EQ(m.off_diagonal_constant, 1.0);
    EXPECT_EQ(m.diagonal_constant, 0.0);
    // The stored rows play no part in constant mode and are kept.
    m.constant_mode = 0;
    EXPECT_EQ(m(1, 0), 0.25);
    m.constant_mode = 1;
    // Only direct assignment to the fields changes the answers, and it takes effect on the next
    // read.
    m.diagonal_constant = 0.5;
    m.off_diagonal_constant = 3.0;
    EXPECT_EQ(m(7, 7), 0.5);
    EXPECT_EQ(m(7, 1), 3.0);
    // The capture spans the whole test, so out-of-range indices stay silent for as long as
    // constant mode is on.
    EXPECT_EQ(log.text(), "");
}

TEST(TriMat, CreateDestroyAndInitialize) {
    TriMat m(3);
    m(2, 1) = 1.0;
    // Creating again replaces the old cells; a dimension of 0 is valid and prints as empty text.
    m.create(0);
    EXPECT_EQ(m.dimension(), 0);
    EXPECT_EQ(printed(m), "");
    m.create(4);
    EXPECT_EQ(m.dimension(), 4);
    int elements = 0;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j <= i; ++j) {
            // Reading 0 just before the write shows that no two pairs share a cell: a shared one
            // would already hold an earlier nonzero i * 10 + j.
            EXPECT_EQ(m(i, j), 0.0);
            m(i, j) = i * 10 + j;
            ++elements;
        }
    // A triangle of dimension 4 has 1 + 2 + 3 + 4 = 10 cells.
    EXPECT_EQ(elements, 10);
    // (1, 3) is answered from (3, 1), which received 3 * 10 + 1 = 31.
    EXPECT_EQ(m(1, 3), 31.0);
    // initialize() clears the values and keeps the dimension, whereas destroy() and
    // delete_matrix() both bring the dimension to 0. The matrix can be created again afterwards.
    m.initialize();
    EXPECT_EQ(m.dimension(), 4);
    EXPECT_EQ(m(3, 1), 0.0);
    m.destroy();
    EXPECT_EQ(m.dimension(), 0);
    m.create(2);
    m.delete_matrix();
    EXPECT_EQ(m.dimension(), 0);
    EXPECT_EQ(printed(m), "");
}

TEST(TriMat, PrintDataWritesTheStoredTriangle) {
    TriMat m(2);
    m(1, 0) = 0.5;
    EXPECT_EQ(printed(m), "   0.00000\n   0.50000   0.00000");

    TriMat wide(3);
    wide(1, 0) = -12.345678;
    // Fields are 10 wide with 5 decimals. 12345.50000 needs 11 characters, so it is printed whole
    // and runs into the field before it.
    wide(2, 1) = 12345.5;
    wide(2, 2) = 1.0 / 3.0;
    std::ostringstream os;
    // Scientific notation and left alignment are set beforehand to show that print_data overrides
    // both.
    os.setf(std::ios::scientific, std::ios::floatfield);
    os.setf(std::ios::left, std::ios::adjustfield);
    wide.print_data(os);
    EXPECT_EQ(os.str(), "   0.00000\n"
                        " -12.34568   0.00000\n"
                        "   0.0000012345.50000   0.33333");
    // The stream keeps the number format.
    EXPECT_EQ(os.precision(), 5);
    EXPECT_TRUE(os.flags() & std::ios::fixed);
    EXPECT_TRUE(os.flags() & std::ios::showpoint);

    // Constant mode plays no part in the listing.
    m.constant_mode = 1;
    EXPECT_EQ(printed(m), "   0.00000\n   0.50000   0.00000");
}

TEST(TriMat, SumAndProductNeedTheSameDimension) {
    LogCapture log;
    // b differs in size from a and serves the refused operations; c matches it and serves the
    // valid ones.
    TriMat a(3), b(4), c(3);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j <= i; ++j) {
            a(i, j) = i + j + 1;
            c(i, j) = 2 * i - j;
        }
    const std::string before = printed(a);
    a += b;
    EXPECT_EQ(printed(a), before);
    a *= b;
    EXPECT_EQ(printed(a), before);
    const std::string text = log.text();
    // The number in the message is part of the search, so this also fixes the order: the sum fails
    // first, the product second.
    EXPECT_NE(text.find("#[ERROR # 1] from function \"TriMat::operator+=()\" : attempt to operate on two "
                        "matrices of different size"),
              std::string::npos);
    EXPECT_NE(text.find("#[ERROR # 2] from function \"TriMat::operator*=()\" : attempt to operate on two "
                        "matrices of different size"),
              std::string::npos);

    a += c;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j <= i; ++j)
            EXPECT_EQ(a(i, j), (i + j + 1) + (2 * i - j));
    // The product is taken cell by cell, not as a matrix product. At (2, 1) a starts at 4 and c is
    // 3, so the sum gives 7 and the product 21.
    a *= c;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j <= i; ++j)
            EXPECT_EQ(a(i, j), ((i + j + 1) + (2 * i - j)) * (2 * i - j));

    // A source in constant mode contributes its constants.
    TriMat ones(3);
    ones.constant_mode = 1;
    TriMat d(3);
    // The stored cells of the source are all 0, so each 1 in the result can come only from its
    // off-diagonal constant.
    d += ones;
    EXPECT_EQ(printed(d), "   0.00000\n   1.00000   0.00000\n   1.00000   1.00000   0.00000");
}

TEST(TriMat, AssignmentAndCopyAreDeep) {
    TriMat constant(2);
    constant.constant_mode = 1;
    TriMat target(5);
    // The target shrinks from 5 to 2 and receives the constants as ordinary stored values; the
    // source's mode does not come along.
    target = constant;
    EXPECT_EQ(target.dimension(), 2);
    EXPECT_EQ(target.constant_mode, 0);
    EXPECT_EQ(printed(target), "   0.00000\n   1.00000   0.00000");

    target(1, 0) = 4.0;
    // An assignment that released its rows before copying them would lose the 4.0 here.
    assign_to_itself(target);
    EXPECT_EQ(target(0, 1), 4.0);

    TriMat copy(target);
    copy(1, 0) = 6.0;
    EXPECT_EQ(target(1, 0), 4.0);
    EXPECT_EQ(copy(0, 1), 6.0);

    // The target's own mode and constants stay.
    TriMat moded(1);
    moded.constant_mode = 1;
    moded.off_diagonal_constant = 2.0;
    moded = target;
    EXPECT_EQ(moded.constant_mode, 1);
    EXPECT_EQ(moded.off_diagonal_constant, 2.0);
    // The copied cells can be seen only with constant mode off. The matrix began with dimension 1,
    // so reading (0, 1) also needs the new dimension.
    moded.constant_mode = 0;
    EXPECT_EQ(moded(0, 1), 4.0);
}

TEST(TriMat, NegativeDimensionIsAMemoryError) {
    LogCapture log;
    try {
        TriMat m(-1);
        // Reached only if the constructor did not throw; FAIL records the failure and leaves the
        // test.
        FAIL() << "no exception";
    } catch (ExceptionType e) {
        EXPECT_EQ(e, NOT_ENOUGH_MEMORY);
    }
    TriMat m(2);
    try {
        m.create(-3);
        FAIL() << "no exception";
    } catch (ExceptionType) {
    }
    // A failed create leaves an empty matrix, with neither the old dimension 2 nor the requested
    // -3.
    EXPECT_EQ(m.dimension(), 0);
    const std::string text = log.text();
    EXPECT_NE(text.find("#[MEMORY # 1] from function \"TriMat::TriMat(const int& dim\" : not enough memory"),
              std::string::npos);
    // The constructor reports under its own name, while create() reports under that of
    // allocate_matrix().
    EXPECT_NE(text.find("#[MEMORY # 2] from function \"TriMat::allocate_matrix()\" : not enough memory"),
              std::string::npos);
}

namespace {
// A derived matrix in the way the project's distance matrix uses the base.
class LabelledMatrix : public TriMat {
  public:
    // The flag is borrowed, so it must outlive the matrix: the destructor writes through this
    // pointer.
    LabelledMatrix(int n, bool* released) : TriMat(n), released_(released) {}
    // The override compiles only while the base destructor is virtual, which deletion through a
    // TriMat pointer relies on.
    ~LabelledMatrix() override { *released_ = true; }
    void resize_by_hand(int n) {
        // allocate_matrix() takes no argument and works from dim, so dim must be set first.
        dim = n;
        allocate_matrix();
    }

  private:
    bool* released_;
};
} // namespace

TEST(TriMat, DerivedMatrixReleasedThroughTheBase) {
    bool released = false;
    std::unique_ptr<TriMat> m(new LabelledMatrix(3, &released));
    (*m)(2, 0) = 1.5;
    static_cast<LabelledMatrix&>(*m).resize_by_hand(5);
    EXPECT_EQ(m->dimension(), 5);
    EXPECT_EQ((*m)(4, 3), 0.0);
    // The 1.5 stored before the resize is gone: the new rows start at zero instead of taking over
    // old values.
    EXPECT_EQ((*m)(2, 0), 0.0);
    m.reset();
    EXPECT_TRUE(released);
}

TEST(TriMat, AdoptedSquareBlockIsReadAsItsLowerTriangle) {
    // A 3 x 3 block row by row: the lower triangle is adopted as it stands,
    // the diagonal reads 0 and the upper part is never reached.
    const double square[9] = {7, -1, -1, 2, 7, -1, 3, 5, 7};
    // The block comes from malloc and passes to the matrix with adopt_rows, so the test itself
    // must not free it.
    auto* block = static_cast<double*>(std::malloc(sizeof square));
    std::copy(square, square + 9, block);
    TriMat m(0);
    m.adopt_rows(block, 3, 3);
    ASSERT_EQ(m.dimension(), 3);
    EXPECT_EQ(printed(m), "   0.00000\n   2.00000   0.00000\n   3.00000   5.00000   0.00000");
    // Answered from (2, 0), which holds 3; the -1 at that place in the upper part is ignored.
    EXPECT_EQ(m(0, 2), 3.0);
    // A copy has rows of its own; re-creating the adopted matrix releases
    // the block (the sanitized build reports a leak or a wrong release).
    TriMat copy(m);
    m.create(2);
    EXPECT_EQ(printed(m), "   0.00000\n   0.00000   0.00000");
    EXPECT_EQ(copy(2, 1), 5.0);
    // A null block with zero sizes is accepted and leaves the matrix empty.
    m.adopt_rows(nullptr, 0, 0);
    EXPECT_EQ(m.dimension(), 0);
}

TEST(TriMat, WholeNumberCellsHoldTheirValuesUntilAWriteWidensThem) {
    struct Case {
        int32_t largest;
        bool bytes;
    };
    // 255 is the largest value that fits 8 bits, 300 already needs 16, and 65535 is the most that
    // 16 bits hold.
    for (const Case c : {Case{255, true}, Case{300, false}, Case{65535, false}}) {
        SCOPED_TRACE(c.largest);
        const double values[3][3] = {{0, 0, 0}, {3, 0, 0}, {static_cast<double>(c.largest), 1, 0}};
        TriMat doubles(3);
        TriMat m(0);
        ASSERT_TRUE(m.make_whole_cells(3, c.largest));
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j <= i; ++j) {
                m.set_whole(i, j, static_cast<uint32_t>(values[i][j]));
                doubles(i, j) = values[i][j];
            }
        EXPECT_EQ(m.dimension(), 3);
        EXPECT_EQ(m.whole_bytes() != nullptr, c.bytes);
        EXPECT_EQ(m.whole_shorts() != nullptr, !c.bytes);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                EXPECT_EQ(m.value(i, j), values[std::max(i, j)][std::min(i, j)]) << i << " " << j;
        EXPECT_EQ(printed(m), printed(doubles));
        // Copies and sums read the cells without widening them.
        const TriMat copy(m);
        doubles += m;
        EXPECT_EQ(copy(2, 0), c.largest);
        // For 65535 the sum is 131070, more than a 16-bit cell could hold; it lands in the rows of
        // doubles on the left-hand side.
        EXPECT_EQ(doubles(0, 2), 2.0 * c.largest);
        EXPECT_TRUE(m.whole_bytes() || m.whole_shorts());
        // A write goes to rows of doubles that keep every other value.
        m(1, 2) = 7.5;
        EXPECT_FALSE(m.whole_bytes() || m.whole_shorts());
        EXPECT_EQ(m.value(2, 1), 7.5);
        EXPECT_EQ(m(0, 2), c.largest);
        EXPECT_EQ(m(1, 0), 3.0);
    }
}

TEST(TriMat, WholeNumberCellsRefusedOutOfReachZeroedAndSwapped) {
    TriMat m(2);
    m(1, 0) = 4.0;
    // One value too large for 16 bits, one negative, and one dimension of zero. A refusal also
    // drops what the matrix held, here the 2 x 2 rows from above.
    for (const auto& [n, largest] : {std::pair{3, 65536}, std::pair{3, -1}, std::pair{0, 5}}) {
        EXPECT_FALSE(m.make_whole_cells(n, largest)) << n << " " << largest;
        EXPECT_EQ(m.dimension(), 0);
    }
    ASSERT_TRUE(m.make_whole_cells(2, 9));
    m.set_whole(0, 0, 0);
    m.set_whole(1, 0, 9);
    m.set_whole(1, 1, 0);
    TriMat other(1);
    other(0, 0) = 2.5;
    // The two sides differ in dimension and in kind of cell, so dimension, storage and kind must
    // all change hands together.
    other.swap_storage(m);
    EXPECT_EQ(other.dimension(), 2);
    EXPECT_EQ(other.value(0, 1), 9.0);
    EXPECT_EQ(m.dimension(), 1);
    EXPECT_EQ(m(0, 0), 2.5);
    other.initialize();
    EXPECT_EQ(other.value(1, 0), 0.0);
    // Clearing keeps the narrow cells and does not widen them.
    EXPECT_NE(other.whole_bytes(), nullptr);
}

// Coded cells: a code per cell into a table of values that the matrix
// copies, 8 bits for at most 256 codes and 16 for more; read, copied,
// widened, swapped and emptied as the values they stand for.
TEST(TriMat, CodedCellsStandForTheirValues) {
    // The counts lie on both sides of each limit: 256 codes end at 255 and fit a byte, 257 do not,
    // and 65536 end at 65535.
    for (const int32_t codes : {3, 256, 257, 65536}) {
        SCOPED_TRACE(codes);
        std::vector<double> table(static_cast<std::size_t>(codes));
        for (int32_t c = 0; c < codes; ++c)
            table[c] = c == 0 ? 0.0 : 10.0 / c;
        const uint32_t last = static_cast<uint32_t>(codes - 1);
        const uint32_t cells[3][3] = {{0, 0, 0}, {1, 0, 0}, {last, 2, 0}};
        TriMat m(0);
        ASSERT_TRUE(m.make_coded_cells(3, table.data(), codes));
        // Spoils the caller's table before any cell is read; a matrix that had kept the pointer
        // would now answer -1.
        table.assign(table.size(), -1.0);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j <= i; ++j)
                m.set_whole(i, j, cells[i][j]);
        // set_whole stored codes rather than values above: with 3 codes, cell (2, 0) holds code 2
        // and reads as 10.0 / 2 = 5.
        const bool bytes = codes <= 256;
        EXPECT_EQ(m.coded_bytes() != nullptr, bytes);
        EXPECT_EQ(m.coded_shorts() != nullptr, !bytes);
        EXPECT_EQ(m.whole_bytes(), nullptr);
        EXPECT_EQ(m.whole_shorts(), nullptr);
        ASSERT_NE(m.cell_values(), nullptr);
        auto want = [&](int i, int j) {
            const uint32_t c = cells[std::max(i, j)][std::min(i, j)];
            return c == 0 ? 0.0 : 10.0 / c;
        };
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                EXPECT_EQ(m.value(i, j), want(i, j)) << i << " " << j;
        const TriMat copy(m);
        EXPECT_EQ(copy(2, 0), want(2, 0));
        TriMat other(1);
        other.swap_storage(m);
        EXPECT_EQ(other.value(2, 1), want(2, 1));
        EXPECT_EQ(m.dimension(), 1);
        EXPECT_EQ(m.cell_values(), nullptr);
        // A write widens into doubles that keep every other value.
        other(1, 0) = 7.5;
        EXPECT_EQ(other.cell_values(), nullptr);
        EXPECT_EQ(other.coded_bytes(), nullptr);
        EXPECT_EQ(other.value(2, 0), want(2, 0));
        EXPECT_EQ(other.value(0, 1), 7.5);
    }
    // Emptied, every cell reads 0 whatever code 0 stood for, and the cells
    // stay as narrow as they were: whole numbers of 0, not doubles.
    const double table[2] = {5.0, 6.0};
    TriMat m(0);
    ASSERT_TRUE(m.make_coded_cells(2, table, 2));
    m.set_whole(0, 0, 0);
    m.set_whole(1, 0, 1);
    m.set_whole(1, 1, 0);
    m.initialize();
    EXPECT_EQ(m.value(1, 0), 0.0);
    EXPECT_EQ(m.value(0, 0), 0.0);
    EXPECT_NE(m.whole_bytes(), nullptr);
    EXPECT_EQ(m.cell_values(), nullptr);
    EXPECT_EQ(m(1, 0), 0.0);
    for (const int32_t codes : {0, 65537}) {
        // The table has only two entries, so 65537 has to be refused before that many are read.
        EXPECT_FALSE(m.make_coded_cells(2, table, codes));
        EXPECT_EQ(m.dimension(), 0);
    }
}

TEST(TriMat, ThreadsReadingOneWholeNumberMatrixAllSeeItsValues) {
    constexpr int n = 300;
    TriMat m(0);
    ASSERT_TRUE(m.make_whole_cells(n, 1000));
    long long expected = 0;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j <= i; ++j) {
            // The remainder by 1001 stays within 0 to 1000, the largest value announced to
            // make_whole_cells.
            m.set_whole(i, j, static_cast<uint32_t>((i * 7 + j) % 1001));
            expected += (i * 7 + j) % 1001;
        }
    // Sized before the threads start; each thread adds only to its own element, so the sums need
    // no lock.
    std::vector<long long> sums(4, 0);
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t)
        readers.emplace_back([&m, &sums, t] {
            // Odd threads use operator() on the non-const matrix with mirrored indices, the same
            // call through which a write widens the cells, while even threads read with value().
            // Both must see the same values at the same time.
            for (int i = 0; i < n; ++i)
                for (int j = 0; j <= i; ++j)
                    sums[t] += static_cast<long long>(t % 2 ? m(j, i) : m.value(i, j));
        });
    // The sums may be read only after all the threads have been joined.
    for (std::thread& r : readers)
        r.join();
    for (long long s : sums)
        EXPECT_EQ(s, expected);
}
