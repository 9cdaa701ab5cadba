/*
 * Gathers the texts of a table in writing order and lays them out once all are known. The texts
 * lie end to end in one string, and a piece for each keeps its length, its kind and its column,
 * width or key. write goes through the pieces twice, first to widen the columns and then to print.
 */
#include "gathered_table.h"

#include <algorithm>
#include <iomanip>
#include <ostream>
#include <sstream>

int GatheredTable::column(int least) {
    columns_.push_back({least, least});
    return static_cast<int>(columns_.size()) - 1;
}

void GatheredTable::clear() {
    pieces_.clear();
    text_.clear();
}

void GatheredTable::put(std::string_view text, Kind kind, int value) {
    text_.append(text);
    pieces_.push_back({text.size(), value, kind});
}

void GatheredTable::cell(int column, std::string_view text) {
    put(text, Kind::column, column);
}

void GatheredTable::fixed(int width, std::string_view text) {
    put(text, Kind::fixed, width);
}

void GatheredTable::text(std::string_view text) {
    put(text, Kind::text, 0);
}

void GatheredTable::later(int key) {
    put({}, Kind::later, key);
}

void GatheredTable::write(std::ostream& out, const std::function<void(std::ostream&, int)>& fill) {
    // Back to the least widths first, so that a wide text of the previous table does not widen
    // this one.
    for (Column& c : columns_)
        c.width = c.least;
    for (const Piece& p : pieces_) {
        if (p.kind != Kind::column) continue;
        int& width = columns_[static_cast<std::size_t>(p.value)].width;
        // The added 1 is the blank before the text: with a least width of 8, a text of 7
        // characters keeps 8 and one of 8 gives 9.
        width = std::max(width, static_cast<int>(p.size) + 1);
    }
    std::size_t at = 0;
    for (const Piece& p : pieces_) {
        const std::string_view text(text_.data() + at, p.size);
        at += p.size;
        switch (p.kind) {
        case Kind::column:
            out << std::setw(width(p.value)) << text;
            break;
        case Kind::fixed:
            out << std::setw(p.value) << text;
            break;
        case Kind::text:
            out << text;
            break;
        // Its piece has size 0, so the position in text_ stays right for the next piece.
        case Kind::later:
            if (fill) fill(out, p.value);
            break;
        }
    }
    clear();
}

int GatheredTable::widened() const {
    int extra = 0;
    for (const Column& c : columns_)
        extra += c.width - c.least;
    return extra;
}

std::string fixed_text(const std::ostream& like, double v, int precision, bool scientific) {
    // One stream a thread, kept: a table of a million loci formats millions
    // of numbers.
    thread_local std::ostringstream number;
    number.str(std::string());
    // Taking the flags anew keeps settings of the stream such as a plus sign, and drops those left
    // by the previous call.
    number.flags(like.flags());
    number << std::fixed << std::showpoint << std::right << std::setprecision(precision);
    if (scientific) number << std::scientific;
    number << v;
    return number.str();
}
