// The token-by-token reader of a [[DistanceMatrix]] section (the older
// project reader and the format translator), and the scan of the section
// for the matrix name that explore mode makes.
#include <cfloat>
#include <cstdio>
#include <fstream>
#include <istream>
#include <ostream>

#include "../foundation/public.h"
#include "../settings/glbobj.h"
#include "dmat.h"
#include "older_reader.h"

using older_reader::is_alnum;

namespace {
const char* const settings_place = "DistMat::get_settings( ifstream& ifs)";
const char* const content_place = "DistMat::read_id_content()";
const char* const data_place = "DistMat::read_MatrixData()";

// Error 13 at row r and column c (from 0), counted from 1 in the place text.
int value_error(const char* pattern, int r, int c) {
    char where[96];
    std::snprintf(where, sizeof where, pattern, r + 1, c + 1);
    E.error(ERROR, where, 13);
    return 0;
}

// Blanks, tabs and carriage returns of the current line.
void skip_blanks(std::istream& in) {
    for (int next = in.peek(); next == ' ' || next == '\t' || next == '\r'; next = in.peek())
        in.get();
}

// Blank lines and "#" comment lines before a row; false when the stream
// ends first. Unlike the lexer's skip, any character may begin the row, so
// that a value the row cannot take is reported at its row and column.
bool skip_to_row(std::istream& in) {
    char c;
    if (!older_reader::next_graphic(in, c)) return false;
    in.putback(c);
    return true;
}
} // namespace

int DistMat::get_settings(std::istream& in) {
    for (;;) {
        my_string keyword;
        if (!get_next_ident(in, keyword)) return 1;
        if (!is_identifier(keyword)) {
            E.error(WARNING, settings_place, 23);
            return 0;
        }
        if (!read_id_content(in, keyword)) {
            E.error(ERROR, settings_place, 24);
            return 0;
        }
    }
}

int DistMat::read_id_content(std::istream& in, my_string keyword) {
    if (keyword == "matrixname") return get_qstring(in, name);
    if (keyword == "matrixsize") {
        int n;
        if (!(in >> n)) {
            E.error(ERROR, content_place, 14);
            return 0;
        }
        if (n < 0 || !initializeMatrixAndArrays(n)) {
            E.error(ERROR, content_place, 15);
            return 0;
        }
        return 1;
    }
    if (keyword == "labelposition") {
        my_string value;
        if (!get_qstring(in, value)) return 1;
        value.Upper();
        if (value == "LINE") {
            LabelPosition = 0;
        } else if (value == "COLUMN") {
            LabelPosition = 1;
        } else {
            E.error(ERROR, content_place, 16);
            return 0;
        }
        return 1;
    }
    if (keyword == "hapllabels") return read_hapl_labels(in);
    if (keyword == "matrixdata") return read_matrix_data_keyword(in);
    E.error(ERROR, content_place, 22);
    return 0;
}

void DistMat::make_empty_labels() {
    release_labels();
    if (size > 0) labels = new my_string[size];
}

int DistMat::read_hapl_labels(std::istream& in) {
    older_reader::skip_past(in, '{');
    make_empty_labels();
    // The labels stand on the line of the brace.
    for (int32_t i = 0; i < size; ++i) {
        in >> labels[i];
        const int brace = labels[i].find_first_of('}');
        if (brace >= 0) {
            labels[i].remove(brace, labels[i].length() - brace);
            E.error(ERROR, content_place, 11);
            return 0;
        }
    }
    older_reader::skip_past(in, '}');
    return 1;
}

int DistMat::read_matrix_data_keyword(std::istream& in) {
    if (size == 0) {
        E.error(ERROR, content_place, 14);
        return 0;
    }
    make_empty_labels();
    char c;
    if (!older_reader::next_graphic(in, c)) return 0;
    if (c == '{') {
        if (!read_MatrixData(in)) return 0;
        if (in.get(c) && c == '}') return 1;
        E.error(ERROR, content_place, 21);
        return 0;
    }
    if (!is_alnum(c)) {
        E.error(ERROR, content_place, 21);
        return 0;
    }
    in.putback(c);
    my_string file_name;
    switch (older_reader::read_extern(in, file_name)) {
    case older_reader::ExternWord::no_word:
        E.error(ERROR, content_place, 21);
        return 0;
    case older_reader::ExternWord::other_word:
        E.error(ERROR, content_place, 19);
        return 0;
    case older_reader::ExternWord::no_name:
        E.error(ERROR, content_place, 20);
        return 0;
    case older_reader::ExternWord::named:
        break;
    }
    my_string path;
    build_ext_name(path, file_name);
    aos() << "\tReading distance matrix in external file \"" << path << "\"" << std::endl;
    if (!external_file_is_regular(path, content_place)) return 0;
    std::ifstream external(path.c_str());
    if (!external.is_open() || !read_MatrixData(external)) {
        E.error(ERROR, content_place, 18);
        return 0;
    }
    name = path;
    return 1;
}

int DistMat::read_MatrixData(std::istream& in) {
    const int n = size;
    skip_comments(in);
    if (LabelPosition == 0) {
        for (int i = 0; i < n; ++i) {
            skip_blanks(in);
            const int next = in.peek();
            if (next == '\n' || next == std::char_traits<char>::eof() || !is_alnum(static_cast<char>(next)) ||
                !get_qstring(in, labels[i])) {
                E.error(ERROR, data_place, 11);
                return 0;
            }
        }
        skip_blanks(in);
        const int next = in.peek();
        if (next == '#') {
            test_end_of_line(in);
        } else if (next == '\n') {
            in.get();
        } else if (next != std::char_traits<char>::eof()) {
            E.error(ERROR, data_place, 12);
            return 0;
        }
    }
    // The rows may be cut into blocks of columns: a row that ends exactly at
    // its diagonal column before the diagonal is read sets the width of its
    // block, and the next block starts at that column.
    for (int start = 0; start < n;) {
        int width = n - start;
        for (int r = start; r < n; ++r) {
            if (!skip_to_row(in)) return value_error("DistMat::read_MatrixData()->line %d, column %d", r, start);
            if (LabelPosition == 1) {
                my_string label;
                in >> label;
                if (in.fail()) {
                    E.error(ERROR, data_place, 11);
                    return 0;
                }
                labels[r] = label;
            }
            int read = 0;
            for (int c = start; c <= r; ++c) {
                if (read == width) {
                    if (!test_end_of_line(in)) return 0;
                    break;
                }
                skip_blanks(in);
                const int next = in.peek();
                if (next == '\n' || next == '#' || next == std::char_traits<char>::eof()) {
                    if (c < r || read == 0)
                        return value_error("DistMat::read_MatrixData()->line %d, column %d", r, c);
                    width = read;
                    test_end_of_line(in);
                    break;
                }
                if (next < '0' || next > '9')
                    return value_error("DistMat::read_MatrixData()->line %d, column %d", r, c);
                my_string token;
                in >> token;
                const double value = my_atof(token.c_str());
                if (token.is_null() || !(value <= FLT_MAX))
                    return value_error("DistMat::read_MatrixData() (line %d, column %d)", r, c);
                // Values are kept to single precision, as matrices were stored.
                (*this)(r, c) = static_cast<float>(value);
                ++read;
            }
        }
        start += width;
    }
    in.get();
    return 1;
}

void DistMat::get_mat_name(std::istream& in) {
    name = "none";
    for (;;) {
        my_string keyword;
        if (!get_next_ident(in, keyword)) return;
        if (!is_identifier(keyword)) {
            E.error(WARNING, settings_place, 23);
            return;
        }
        if (!(keyword == "matrixdata")) {
            my_string value;
            get_qstring(in, value);
            continue;
        }
        name = "Defined In project file";
        char c;
        if (!older_reader::next_graphic(in, c) || !is_alnum(c)) return;
        in.putback(c);
        my_string file_name;
        if (older_reader::read_extern(in, file_name) == older_reader::ExternWord::named) name = file_name;
        return;
    }
}
