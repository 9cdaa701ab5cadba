// Tables gathered before they are written: texts that fit come out as
// right-aligned in the least widths, a text too long for its column widens
// that column alone, for that table alone.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <tuple>

#include "foundation/gathered_table.h"

namespace {
// A label in 6, a count column of least width 8 and a fixed column of 6,
// between rules that the writer fills as long as the table.
std::string two_rows(GatheredTable& table, int count_column, const std::string& first_count) {
    std::ostringstream out;
    out << std::right;
    table.later(20);
    for (const auto& [label, count, fixed] :
         {std::tuple<std::string, std::string, std::string>{"a", first_count, "x"}, {"bb", "7", "yy"}}) {
        table.fixed(6, label);
        table.cell(count_column, count);
        table.fixed(6, fixed);
        table.text("\n");
    }
    table.later(20);
    table.write(
        out, [&](std::ostream& o, int length) { o << std::string(length + table.widened(), '-') << "\n"; });
    return out.str();
}
} // namespace

TEST(GatheredTable, ColumnsWidenOnlyWhereATextLeavesNoBlank) {
    GatheredTable table;
    const int counts = table.column(8);
    const std::string rule(20, '-');
    // "1234567" leaves a blank in 8: every width as given.
    EXPECT_EQ(two_rows(table, counts, "1234567"),
              rule + "\n     a 1234567     x\n    bb       7    yy\n" + rule + "\n");
    EXPECT_EQ(table.width(counts), 8);
    // Ten digits: the column is 11 wide and the rules 3 longer.
    EXPECT_EQ(two_rows(table, counts, "2000000004"),
              rule + "---\n     a 2000000004     x\n    bb          7    yy\n" + rule + "---\n");
    EXPECT_EQ(table.width(counts), 11);
    EXPECT_EQ(table.widened(), 3);
    // The next table starts again from the least width.
    EXPECT_EQ(two_rows(table, counts, "12"),
              rule + "\n     a      12     x\n    bb       7    yy\n" + rule + "\n");
}

TEST(GatheredTable, NumbersAsTheStreamWritesThem) {
    std::ostringstream like;
    EXPECT_EQ(fixed_text(like, 2000000002.0, 3), "2000000002.000");
    EXPECT_EQ(fixed_text(like, 0.5, 5), "0.50000");
    EXPECT_EQ(fixed_text(like, 0.0, 0), "0.");
    EXPECT_EQ(fixed_text(like, 123456.0, 2, true), "1.23e+05");
}
