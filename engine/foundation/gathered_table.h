// A text table gathered whole before it is written, so that each of its
// columns can be as wide as that table's texts need. A column keeps its
// least width unless one of its texts would leave no blank before it, and is
// then one wider than that text: a count of two billion gene copies or its
// mean with three decimals gets room, while a table whose texts fit is
// written byte for byte as texts right-aligned in the least widths would be.
#pragma once

#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

class GatheredTable {
  public:
    // A column of `least` characters; its number.
    int column(int least);

    // Forgets the texts gathered, as a table begun again.
    void clear();

    // A text right-aligned in a column, right-aligned in `width` characters,
    // or as it is.
    void cell(int column, std::string_view text);
    void fixed(int width, std::string_view text);
    void text(std::string_view text);
    // A place that the writer fills, once the widths are settled, through
    // its callback with `key` (a rule as long as the table, a name cut to
    // its column's width).
    void later(int key);

    // Settles the widths of the columns for the texts gathered, writes them
    // and forgets them. The widths stay those of this table until the next
    // is written.
    void write(std::ostream& out, const std::function<void(std::ostream&, int key)>& fill = {});
    int width(int column) const { return columns_[static_cast<std::size_t>(column)].width; }
    // The characters by which the widths exceed the least widths, over all
    // columns: what a table of one text per column and row is widened by.
    int widened() const;

  private:
    struct Column {
        int least;
        int width;
    };
    enum class Kind { column, fixed, text, later };
    // The next `size` characters of text_, or the key of a place.
    struct Piece {
        std::size_t size;
        int value;
        Kind kind;
    };
    void put(std::string_view text, Kind kind, int value);

    std::vector<Column> columns_;
    std::vector<Piece> pieces_;
    std::string text_;
};

// v as the stream `like` would write it in fixed notation (scientific when
// asked) with `precision` decimals and the decimal point shown: a number
// cell of a table gathered for that stream.
std::string fixed_text(const std::ostream& like, double v, int precision, bool scientific = false);
