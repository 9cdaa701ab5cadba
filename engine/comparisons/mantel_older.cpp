// The older reader of a project's Mantel section, written for the token by
// token project reader of the format translator, and the writer of the
// Mantel data as a distance-matrix section.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <istream>
#include <limits>
#include <ostream>

#include "../foundation/public.h"
#include "../settings/settings.h"
#include "mantel.h"

namespace {

const char* const settings_place = "Mantel::get_settings( ifstream& ifs)";
const char* const content_place = "Mantel::read_id_content()";
const char* const data_place = "Mantel::read_MatrixData()";

bool is_digit(int c) {
    return c >= '0' && c <= '9';
}
bool is_alnum(int c) {
    return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_graphic(int c) {
    return c > 32 && c < 127;
}

// Error 13 of a block, its place text formatted with two numbers.
int block_error(const char* pattern, int a, int b) {
    char where[160];
    std::snprintf(where, sizeof where, pattern, a, b);
    E.error(ERROR, where, 13);
    return 0;
}

// The lower triangle of a matrix of n rows with its diagonal (row r holds
// columns 0 to r), read in passes over columns. A pass reads, for each row
// whose diagonal it reaches, the columns from its first one up to the
// diagonal or up to the width of the pass, whichever comes first; values are
// separated by blanks and begin with a digit. The first row of a pass whose
// line ends before its diagonal sets the width of the pass to the values it
// read; a row that fills the width must end its line there. The next pass
// starts at the first column not yet read.
int read_triangle(std::istream& in, TriMat& m, int n) {
    for (int start = 0; start < n;) {
        int width = n - start;
        bool width_set = false;
        for (int r = start; r < n; ++r) {
            if (!skip_comments(in)) return 0;
            const int last = std::min(r, start + width - 1);
            for (int c = start; c <= last; ++c) {
                int next = in.peek();
                while (next == ' ' || next == '\t' || next == '\r') {
                    in.get();
                    next = in.peek();
                }
                if (next == '\n' || next == '#' || next == std::char_traits<char>::eof()) {
                    // The line ends before the diagonal: the width of the pass
                    // when it is the first to do so, else an error.
                    if (width_set || c == start)
                        return block_error(
                            "Mantel::read_MatrixData()->Line %d contains more than %d distances.", r, r);
                    width = c - start;
                    width_set = true;
                    break;
                }
                if (!is_digit(next))
                    return block_error("Mantel::read_MatrixData()->line %d, column %d", r + 1, c + 1);
                // The value is the word up to the next white space, which is
                // left for the checks of the line's end.
                my_string word;
                while (is_graphic(in.peek()))
                    word += static_cast<char>(in.get());
                char* end = nullptr;
                const double value = c_strtod(word.c_str(), &end);
                if (*end != '\0' || !(std::fabs(value) <= DBL_MAX))
                    return block_error("Mantel::read_MatrixData() (line %d, column %d)", r + 1, c + 1);
                m(r, c) = value;
            }
            if (start + width - 1 < r && !test_end_of_line(in)) return 0;
        }
        start += width;
    }
    in.get();
    return 1;
}

} // namespace

int Mantel::get_settings(std::istream& in) {
    for (;;) {
        my_string key;
        if (!get_next_ident(in, key)) {
            if (matrixNumber == 0) matrixNumber = matricesRead;
            if (matrixNumber != matricesRead) {
                E.error(ERROR, settings_place, 186);
                return 0;
            }
            return make_matrices(settings_place) ? 1 : 0;
        }
        if (!is_identifier(key)) {
            E.error(WARNING, settings_place, 23);
            return 0;
        }
        if (!read_id_content(in, key)) {
            E.error(ERROR, settings_place, 24);
            return 0;
        }
    }
}

int Mantel::read_id_content(std::istream& in, my_string keyword) {
    if (keyword == "ymatrix") {
        my_string value;
        if (!get_qstring(in, value)) return 0;
        value.Lower();
        for (const my_string& type : yTypes)
            if (type == value) {
                yType = value;
                matricesRead = value == yTypes[numYTypes - 1] ? 0 : 1;
                return 1;
            }
        E.error(ERROR, content_place, 59);
        return 0;
    }
    if (keyword == "matrixsize" || keyword == "matrixnumber") {
        int value = 0;
        if (!get_int(in, value)) {
            E.error(ERROR, content_place, 14);
            return 0;
        }
        if (keyword == "matrixnumber") {
            if (value != 2 && value != 3) {
                E.error(ERROR, content_place, 15);
                return 0;
            }
            matrixNumber = value;
            return 1;
        }
        if (value <= 2) {
            E.error(ERROR, content_place, 15);
            return 0;
        }
        // The matrices are made when their blocks are read; labels of another
        // size go with the old one.
        X1.destroy();
        X2.destroy();
        Y.destroy();
        release_labels();
        matrixSize = value;
        return 1;
    }
    if (keyword == "ymatrixlabels") {
        release_labels();
        skip_comments(in);
        // The labels are read before the label array is made: a size typed
        // wrong ends at the first missing label, not in an array of that size.
        MY_TArrayAsVector<my_string> read;
        for (int k = 0; k < matrixSize; ++k) {
            my_string label;
            if (!label.GetNextQuota(in)) {
                E.error(ERROR, data_place, 11);
                return 0;
            }
            append_label(read, label);
        }
        take_labels(read);
        for (;;) {
            const int c = in.get();
            if (c == '\n') return 1;
            if (c == ' ' || c == '\t' || c == '\r') continue;
            if (c == '#') {
                in.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
                return 1;
            }
            E.error(ERROR, data_place, 12);
            return 0;
        }
    }
    if (keyword == "usedymatrixlabels") {
        for (;;) {
            const int c = in.get();
            if (!in) {
                E.error(ERROR, content_place, 50);
                return 0;
            }
            if (c == '{' || c == '\n') break;
        }
        my_string label;
        while (get_qstring(in, label))
            usedLabels.Add(label);
        return 1;
    }
    if (keyword == "distmatmantel") {
        ++matricesRead;
        if (!destination()) return 1;
        if (matrixSize == 0) {
            E.error(ERROR, content_place, 14);
            return 0;
        }
        for (;;) {
            const int c = in.get();
            if (!in) return 0;
            if (!is_graphic(c)) continue;
            if (c == '#') {
                in.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
                continue;
            }
            if (c == '{') {
                if (matricesRead == 1)
                    read_MatrixDataY(in);
                else if (matricesRead == 2)
                    read_MatrixData1(in);
                else
                    read_MatrixData2(in);
                if (in.get() != '}') {
                    E.error(ERROR, content_place, 12);
                    return 0;
                }
                return 1;
            }
            if (is_alnum(c)) {
                in.putback(static_cast<char>(c));
                my_string word;
                word.read_token(in);
                word.Upper();
                if (!(word == "EXTERN")) {
                    E.error(ERROR, content_place, 20);
                    return 0;
                }
                my_string name;
                if (!get_qstring(in, name)) {
                    E.error(ERROR, content_place, 19);
                    return 0;
                }
                if (name.length() >= 2 && name[0] == '"' && name[name.length() - 1] == '"') {
                    my_string inner;
                    inner.assign(name.c_str() + 1, name.length() - 2);
                    name = inner;
                }
                E.error(INFO, content_place, 17);
                my_string path;
                build_ext_name(path, name);
                std::ifstream file(path.c_str());
                TriMat& matrix = *destination();
                if (!file || !make_for_block(file, matrix, content_place) ||
                    !read_triangle(file, matrix, matrixSize)) {
                    E.error(ERROR, content_place, 18);
                    return 0;
                }
                return 1;
            }
            E.error(ERROR, content_place, 21);
            return 0;
        }
    }
    E.error(ERROR, content_place, 22);
    return 0;
}

int Mantel::read_MatrixDataY(std::istream& in) {
    return make_for_block(in, Y, data_place) && read_triangle(in, Y, matrixSize);
}

int Mantel::read_MatrixData1(std::istream& in) {
    return make_for_block(in, X1, data_place) && read_triangle(in, X1, matrixSize);
}

int Mantel::read_MatrixData2(std::istream& in) {
    return make_for_block(in, X2, data_place) && read_triangle(in, X2, matrixSize);
}

void Mantel::build_ext_name(my_string& destination, const my_string& file_name) {
    // Every file a project names after EXTERN is found in the project folder.
    profile.external_file_path(destination, file_name);
}

std::ostream& operator<<(std::ostream& os, Mantel& m) {
    if (m.matrixSize == 0) return os;
    os << "\t[[DistanceMatrix]]\n\n"
       << "\t\tYMatrix= \"" << m.yType << "\"\n"
       << "\t\tMatrixSize= " << m.matrixSize << "\n"
       << "\t\tLabelPosition="
       << "LINE"
       << "\n"
       << "\t\tMatrixData={" << std::endl;
    if (!m.yLabels) {
        E.error(INFO, "operator <<(ostream& os, Mantel& DM)", 11);
    } else {
        for (int k = 0; k < m.matrixSize; ++k)
            os << "\"" << m.yLabels[k] << "\" ";
    }
    os << std::endl;
    if (m.X1.constant_mode) {
        os << "\nConventional FST Matrix: Dij=1 if i!=j and O else:\n" << std::endl;
    } else {
        m.X1.print_data(os);
    }
    os << "\n\t\t}" << std::endl;
    return os;
}
