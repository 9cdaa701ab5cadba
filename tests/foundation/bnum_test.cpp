#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/bnum.h"
#include "support/test_files.h"

namespace {

using Rows = std::vector<std::vector<double>>;

// The binary form of a table: int32 n, int32 k, then the rows as doubles.
std::string binary_table(int32_t n, int32_t k, const Rows& rows) {
    std::string bytes(reinterpret_cast<const char*>(&n), 4);
    bytes.append(reinterpret_cast<const char*>(&k), 4);
    for (const auto& row : rows)
        for (double v : row)
            bytes.append(reinterpret_cast<const char*>(&v), sizeof v);
    return bytes;
}

Rows rows_of(const BnumMat& m) {
    Rows rows;
    for (int j = 1; j <= m.n; ++j)
        rows.emplace_back(m.table[j - 1], m.table[j - 1] + std::min(j, m.k));
    return rows;
}

// What the log received since `before` characters.
std::string added(const LogCapture& log, std::size_t before) {
    return log.text().substr(before);
}

} // namespace

TEST(BnumMat, RowsForFiveGenesAsWorkedByHand) {
    const Rows full = {{1.0},
                       {1.0 / 2, 1.0},
                       {1.0 / 3, 1.0, 1.0},
                       {1.0 / 4, 11.0 / 12, 3.0 / 2, 1.0},
                       {1.0 / 5, 5.0 / 6, 7.0 / 4, 2.0, 1.0}};
    for (int k : {5, 3}) {
        BnumMat m;
        ASSERT_EQ(m.re_allocate_matrix(5, k), 1);
        EXPECT_EQ(m.n, 5);
        EXPECT_EQ(m.k, k);
        Rows got = rows_of(m);
        for (int j = 1; j <= 5; ++j) {
            ASSERT_EQ(got[j - 1].size(), static_cast<std::size_t>(std::min(j, k)));
            for (int l = 1; l <= std::min(j, k); ++l)
                EXPECT_DOUBLE_EQ(got[j - 1][l - 1], full[j - 1][l - 1])
                    << "k " << k << " B(" << j << "," << l << ")";
        }
    }
}

TEST(BnumMat, LargestTableAgainstClosedForms) {
    BnumMat m;
    ASSERT_EQ(m.re_allocate_matrix(5000, 1000), 1);
    // B(j, 1) = 1/j; B(j, 2) = 2 H(j-1) / j with H the harmonic numbers (from
    // |s(j, 2)| = (j-1)! H(j-1)); B(j, j-1) = (j-1)/2 and B(j, j) = 1 where the
    // row is complete.
    double harmonic = 0;
    for (int j = 1; j <= 5000; ++j) {
        const double* row = m.table[j - 1];
        EXPECT_DOUBLE_EQ(row[0], 1.0 / j) << j;
        if (j >= 2) {
            EXPECT_NEAR(row[1], 2 * harmonic / j, 1e-12 * row[1]) << j;
        }
        if (j <= 1000) {
            EXPECT_EQ(row[j - 1], 1.0) << j;
            if (j >= 2) {
                EXPECT_NEAR(row[j - 2], (j - 1) / 2.0, 1e-12 * j) << j;
            }
        }
        harmonic += 1.0 / j;
    }
    // Sum over l of B(j, l) / l! = 1 (the rising factorial of 1 over j!).
    for (int j : {10, 20, 30}) {
        long double sum = 0, factorial = 1;
        for (int l = 1; l <= j; ++l) {
            factorial *= l;
            sum += m.table[j - 1][l - 1] / factorial;
        }
        EXPECT_NEAR(static_cast<double>(sum), 1.0, 1e-13) << j;
    }

    // Sizes past the limits discard the table; with no table the sizes are 0.
    for (auto [n, k] : {std::pair{5001, 10}, std::pair{100, 1001}, std::pair{-1, 2}, std::pair{4, -1}}) {
        ASSERT_EQ(m.re_allocate_matrix(5, 5), 1);
        EXPECT_EQ(m.re_allocate_matrix(n, k), 0) << n << " " << k;
        EXPECT_EQ(m.table, nullptr);
        EXPECT_EQ(m.n, 0);
        EXPECT_EQ(m.k, 0);
    }
}

// A caller rebuilds only when its sample does not fit n and k. After a refused
// size, a sample that fitted the old table must still lead to a rebuild, not
// to a read through the absent table.
TEST(BnumMat, RefusedSizeThenSmallerSampleRebuilds) {
    for (auto [n, k] : {std::pair{6000, 80}, std::pair{200, 1001}, std::pair{-3, 80}}) {
        BnumMat m;
        ASSERT_EQ(m.re_allocate_matrix(200, 80), 1);
        ASSERT_EQ(m.re_allocate_matrix(n, k), 0);
        const int genes = 50, alleles = 5;
        if (genes > m.n || alleles > m.k) {
            EXPECT_EQ(m.re_allocate_matrix(genes, alleles), 1);
        }
        ASSERT_NE(m.table, nullptr) << n << " " << k;
        EXPECT_EQ(m.n, genes);
        EXPECT_EQ(m.k, alleles);
        EXPECT_DOUBLE_EQ(m.table[genes - 1][0], 1.0 / genes);
    }
    // A sized object with a negative size has no table, and so sizes of 0.
    BnumMat negative(-1, 5);
    EXPECT_EQ(negative.table, nullptr);
    EXPECT_EQ(negative.n, 0);
    EXPECT_EQ(negative.k, 0);
}

TEST(BnumMat, SizedConstructorGivesZeroedTable) {
    BnumMat m(6, 2);
    ASSERT_NE(m.table, nullptr);
    for (const auto& row : rows_of(m))
        for (double v : row)
            EXPECT_EQ(v, 0.0);
    double** before = m.table;
    m.allocate_matrix();
    EXPECT_EQ(m.table, before);
}

TEST(BnumMat, ReadsTheBinaryFormIntoEmptyAndFilledObjects) {
    BnumMat computed;
    ASSERT_EQ(computed.re_allocate_matrix(7, 4), 1);
    const Rows expected = rows_of(computed);
    write_file("b.bin", binary_table(7, 4, expected));

    BnumMat from_name(my_string("b.bin"));
    EXPECT_EQ(from_name.n, 7);
    EXPECT_EQ(from_name.k, 4);
    EXPECT_EQ(rows_of(from_name), expected);

    // An object holding a smaller or a larger table takes the file's sizes.
    for (auto [n, k] : {std::pair{2, 2}, std::pair{40, 30}}) {
        BnumMat m;
        ASSERT_EQ(m.re_allocate_matrix(n, k), 1);
        EXPECT_TRUE(m.read_from_file(my_string("b.bin")));
        EXPECT_EQ(m.n, 7);
        EXPECT_EQ(m.k, 4);
        EXPECT_EQ(rows_of(m), expected);
    }
}

TEST(BnumMat, RejectsBadHeadersAndKeepsTheTable) {
    LogCapture log;
    struct Case {
        const char* what;
        std::string bytes;
    };
    const Case cases[] = {
        {"fewer rows than values", binary_table(3, 4, {})},
        {"negative rows", binary_table(-1, -2, {})},
        {"negative values per row", binary_table(3, -1, {})},
        {"too many rows", binary_table(5001, 3, {})},
        {"too many values per row", binary_table(2000, 1001, {})},
        {"huge count", binary_table(INT32_MAX, 2, {})},
        {"header cut short", binary_table(3, 2, {}).substr(0, 6)},
    };
    for (const Case& c : cases) {
        BnumMat m;
        ASSERT_EQ(m.re_allocate_matrix(5, 5), 1);
        const Rows before = rows_of(m);
        write_file("bad.bin", c.bytes);
        const std::size_t logged = log.text().size();
        EXPECT_TRUE(m.read_from_file(my_string("bad.bin"))) << c.what;
        const std::string report = added(log, logged);
        EXPECT_NE(report.find("#[ERROR # "), std::string::npos) << c.what;
        EXPECT_NE(report.find("from function \"operator>>(istream& is, BnumMat& S)\" : invalid BNumMat file"),
                  std::string::npos)
            << c.what << ": " << report;
        EXPECT_EQ(m.n, 5) << c.what;
        EXPECT_EQ(m.k, 5) << c.what;
        EXPECT_EQ(rows_of(m), before) << c.what;
    }
}

TEST(BnumMat, FileCutInARowKeepsWhatWasRead) {
    LogCapture log;
    const Rows rows = {{1}, {2, 3}, {4, 5}, {6, 7}};
    // Rows 1, 2, the first value of row 3 and half of its second value.
    write_file("cut.bin", binary_table(4, 2, rows).substr(0, 8 + 4 * 8 + 4));
    BnumMat m(my_string("cut.bin"));
    EXPECT_EQ(m.n, 4);
    EXPECT_EQ(m.k, 2);
    EXPECT_EQ(rows_of(m), (Rows{{1}, {2, 3}, {4, 0}, {0, 0}}));
    EXPECT_NE(log.text().find(
                  "#[ERROR # 1] from function \"operator>>(istream& is, BnumMat& M)\" : invalid stream"),
              std::string::npos)
        << log.text();
}

TEST(BnumMat, MissingFileAndFailedStream) {
    LogCapture log;
    BnumMat m;
    EXPECT_FALSE(m.read_from_file(my_string("absent.bin")));
    EXPECT_EQ(m.fileName, "absent.bin");
    EXPECT_EQ(m.table, nullptr);

    std::ifstream failed("absent.bin", std::ios::binary);
    failed >> m;
    EXPECT_EQ(m.table, nullptr);

    const auto lines = read_lines("Qelevand_log.txt");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0],
              "   1 #[WARNING # 1] from function \"BnumMat::read_from_file()\" : missing file (BNumMat)");
    EXPECT_EQ(lines[1],
              "   2 #[ERROR # 1] from function \"operator>>(ifstream& is, BnumMat& S)\" : invalid stream");
}
