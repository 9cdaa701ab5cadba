/*
 * Reads a labelled lower triangle of distances from text, holds it, copies it and writes it back
 * as a project section. The keyword readers come first: they store the name, the declared size and
 * the label layout. ReadDistanceMatrix then allocates for that size and fills labels and cells
 * line by line, using the matrix_rows helpers to split, convert and count the values. Failures are
 * logged, passed to E.error and answered with 0, which the caller must act on, since labels and
 * cells read before the failure stay in place.
 */
#include "dmat.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <istream>
#include <limits>
#include <new>
#include <ostream>

#include "../foundation/platform.h"
#include "../foundation/public.h"
#include "../settings/glbobj.h"
#include "../settings/settings.h"
#include "../settings/xml.h"

namespace {

const char* const reader_place = "Project::newOpen()";
const char* const body_place = "DistMat::ReadDistanceMatrix()";

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

using matrix_rows::next_token;

void cut_at(my_string& text, char c) {
    int at = text.find_first_of(c);
    if (at >= 0) text.remove(at, text.length() - at);
}

// Reads the next line of a matrix body into text, its comment dropped and a
// carriage return of a CR LF line end removed. False, with the counter
// unchanged, when no line is left.
bool read_body_line(std::istream& in, my_string& text, line_counter& line) {
    // A last line without a line end still counts: the read is refused only when the stream failed
    // and gave no text.
    if (!in.good()) return false;
    text.read_line(in);
    if (in.fail() && text.is_null()) return false;
    ++line;
    // A carriage return is not a blank to next_token, so it would stay in the last token, and
    // distance() would refuse "0.5\r" as a bad value.
    if (text.length() > 0 && text[text.length() - 1] == '\r') text.remove(text.length() - 1, 1);
    cut_at(text, '#');
    return true;
}

// A matrix size as the messages show it: the whole number of the value read.
my_string size_text(double whole) {
    char buffer[64];
    // Casting a double outside the range of int is undefined, so larger sizes are printed from the
    // double itself.
    if (truncates_to_int(whole))
        c_snprintf(buffer, sizeof buffer, "%d", static_cast<int>(whole));
    else
        c_snprintf(buffer, sizeof buffer, "%.0f", whole);
    return my_string(buffer);
}

} // namespace

DistMat::DistMat() : TriMat(0) {}

DistMat::DistMat(const int& n) : TriMat(n) {}

DistMat::~DistMat() {
    release_labels();
}

DistMat::DistMat(const DistMat& other) : TriMat(0) {
    *this = other;
}

void DistMat::release_labels() {
    // Deleting null does nothing, so with the pointer cleared below this can be called again, or
    // on a matrix that never had labels.
    delete[] labels;
    labels = nullptr;
}

DistMat& DistMat::operator=(const DistMat& other) {
    // Emptying first would lose the matrix on a self-assignment.
    if (this == &other) return *this;
    // Frees the old labels before the pointer is replaced, and turns constant mode off.
    reset();
    profile = other.profile;
    name = other.name;
    LabelPosition = other.LabelPosition;
    size = other.size;
    typed = other.typed;
    if (other.labels && other.size > 0) {
        labels = new (std::nothrow) my_string[other.size];
        if (!labels) {
            // Without labels the size must not promise any, so the copy ends with size 0. The
            // profile and name are already taken over, but the triangle is not copied.
            size = 0;
            E.error(MEMORY, "DistMat::operator=()", 0);
            return *this;
        }
        for (int32_t i = 0; i < other.size; ++i)
            labels[i] = other.labels[i];
    }
    // The members above belong to this class; the distances themselves are copied by the base
    // class.
    TriMat::operator=(other);
    return *this;
}

void DistMat::reset() {
    size = 0;
    name = "";
    typed.clear();
    release_labels();
    initialize();
    constant_mode = 0;
}

int DistMat::initializeMatrixAndArrays(const int& n) {
    release_labels();
    size = 0;
    typed.clear();
    // The second argument is the bytes the labels need on top of the triangle. It is computed in
    // double, so that a large n cannot overflow an integer product.
    if (n < 0 || !TriMat::memory_available(n, static_cast<double>(n) * sizeof(my_string))) {
        destroy();
        return 0;
    }
    create(n);
    // A failure of create shows only in the dimension, which then differs from n.
    if (dimension() != n) return 0;
    if (n > 0) {
        labels = new (std::nothrow) my_string[n];
        if (!labels) {
            destroy();
            return 0;
        }
    }
    // Set last, so that every failure above leaves size 0.
    size = n;
    return 1;
}

int DistMat::readMatrixName(const my_string& line, int line_number) {
    if (!checkForPresenceOfEqualSign(line, "MatrixName", line_number)) return 1;
    my_string value;
    if (getQuotedString(line, value, "MatrixName", line_number)) {
        name = value;
        return 1;
    }
    aos() << "\tWarning: Unable to read MatrixName on line " << line_number << std::endl;
    name = "undefined";
    refuse_keyword_value("MatrixName", line_number, reader_place, 24);
    return 0;
}

int DistMat::readMatrixSize(std::ifstream& project, const my_string& line, int line_number) {
    if (!checkForPresenceOfEqualSign(line, "MatrixSize", line_number)) return 1;
    double value = 0.0;
    if (!getValue(line, value, "MatrixSize", line_number)) {
        // The project file is closed only for a value that cannot be read; the refusals below
        // leave it open.
        project.close();
        aos() << "\tWarning: Unable to read MatrixSize on line " << line_number
              << ". Aborting project reading." << std::endl;
        E.error(ERROR, reader_place, 15);
        return 0;
    }
    // The fraction is dropped before the checks: 12.9 is taken as 12, while 0.5 becomes 0 and is
    // refused.
    const double whole = std::trunc(value);
    const my_string shown = size_text(whole);
    if (whole <= 0) {
        aos() << "\tBad size (" << shown << ") for distance matrix \"" << name << "\". Check size (" << shown
              << ") reported on line " << line_number << std::endl;
        E.error(ERROR, reader_place, 15);
        return 0;
    }
    // The limit is tested on the double, because the cast to int32_t below is defined only for
    // values that fit.
    if (whole > std::numeric_limits<int32_t>::max()) {
        aos() << "\tUnable to allocate memory for distance matrix \"" << name << "\". Required size ("
              << shown << ") reported on line " << line_number << " is probably too big..." << std::endl;
        E.error(MEMORY, reader_place, 0);
        return 0;
    }
    // The matrix is made when its data are read, once the size has been
    // checked against them: a mistyped size must not claim memory first.
    release_labels();
    destroy();
    // From here size is set while labels is null. ReadDistanceMatrix takes that state as the sign
    // that the matrix must still be made.
    size = static_cast<int32_t>(whole);
    return 1;
}

namespace {
// The bytes left in a stream from its position; -1 when it cannot tell.
std::streamoff bytes_left(std::istream& in) {
    const std::streampos here = in.tellg();
    if (here == std::streampos(-1)) return -1;
    in.seekg(0, std::ios::end);
    const std::streampos end = in.tellg();
    // The position is restored before the end is tested, so that the caller goes on reading from
    // where it was.
    in.seekg(here);
    if (end == std::streampos(-1)) return -1;
    return end - here;
}
} // namespace

int DistMat::readLabelPosition(const my_string& upper_line, int line_number) {
    if (!checkForPresenceOfEqualSign(upper_line, "LabelPosition", line_number)) return 1;
    // The search covers the whole line and is case-sensitive, hence the upper-cased copy. LINE
    // wins if both words occur.
    if (upper_line.contains("LINE")) {
        LabelPosition = 0;
        return 1;
    }
    if (upper_line.contains("COLUMN")) {
        LabelPosition = 1;
        return 1;
    }
    aos() << "\tInvalid keyword for LabelPosition on line" << line_number << ". Aborting reading project."
          << std::endl;
    E.error(ERROR, reader_place, 16);
    return 0;
}

int DistMat::ReadDistanceMatrix(std::istream& in, bool external, line_counter& line) {
    // A local copy is needed: initializeMatrixAndArrays takes its argument by reference and sets
    // size to 0 before it uses the value. A negative size counts as 0.
    const int32_t n = size > 0 ? size : 0;
    // n rows hold n(n+1)/2 distances of at least one digit and a delimiter
    // each: a large size that the data cannot hold is refused before the
    // matrix is made (smaller ones are cheap to make, and the row checks below
    // then say what is missing).
    const std::streamoff left = n > 1000 ? bytes_left(in) : -1;
    // Two bytes for each of the n(n+1)/2 distances make n(n+1): a size of 2000 needs 4,002,000
    // bytes, so 3,000,000 left are refused. The product is taken in double to avoid overflow. A
    // left of -1, for a small size or a stream that cannot tell, skips the test.
    if (left >= 0 && static_cast<double>(n) * (n + 1.0) > static_cast<double>(left)) {
        aos() << "\tThe size (" << n << ") of distance matrix \"" << name
              << "\" is larger than its data can hold. Aborting reading distance matrix." << std::endl;
        E.error(ERROR, body_place, 15);
        return 0;
    }
    // The matrix and its labels are made now, for the size declared.
    if (n > 0 && (!labels || dimension() != n) && !initializeMatrixAndArrays(n)) {
        E.error(MEMORY, body_place, 0);
        return 0;
    }

    while (in.good() && is_blank(static_cast<char>(in.peek())))
        in.get();

    my_string text;
    // Any value other than 1 is read as the LINE layout.
    if (LabelPosition != 1) {
        // LINE layout: every label on the first line.
        if (!read_body_line(in, text, line)) text = "";
        // A brace here would end the body before its first row.
        if (text.contains('}')) {
            aos() << "\tUnexpected closing brace found on line " << line
                  << ". Aborting reading distance matrix." << std::endl;
            E.error(ERROR, body_place, 12);
            return 0;
        }
        // next_token moves pos along the line, so after the loop it stands behind the nth label
        // and one more call shows whether any text is left over.
        int pos = 0;
        my_string last;
        for (int32_t k = 0; k < n; ++k) {
            my_string token = next_token(text, pos);
            if (token.is_null()) {
                aos() << "\tMissing labels on line " << line << ". Only " << k << " labels were found while "
                      << n << " were expected. Last correctly read label was \"" << last
                      << "\". Aborting reading Distance Matrix" << std::endl;
                E.error(ERROR, body_place, 12);
                return 0;
            }
            labels[k] = token;
            last = token;
        }
        if (!next_token(text, pos).is_null()) {
            aos() << "\tWarning: More labels than anticipated (" << n << ") are declared on line " << line
                  << std::endl;
            // Only a warning: the surplus labels are ignored and the rows are still read.
            E.error(WARNING, body_place, 15);
        }
    }

    bool closing_brace = false;
    int32_t rows_read = 0;
    for (int32_t i = 1; i <= n; ++i) {
        // Running out of lines is not reported here; rows_read stays short and
        // matrix_rows::complete gives the message.
        if (!read_body_line(in, text, line)) break;
        // The brace may share a line with a row, as in "0.1 0.2 0 }". It is cut off so that it is
        // not taken for a distance, and remembered so that no further line is searched for it.
        if (text.contains('}')) {
            closing_brace = true;
            cut_at(text, '}');
        }
        int pos = 0;
        if (LabelPosition == 1) {
            my_string label = next_token(text, pos);
            if (label.is_null()) {
                aos() << "\tUnable to read label #" << i << " on line " << line
                      << ". Aborting reading Distance Matrix" << std::endl;
                E.error(ERROR, body_place, 12);
                return 0;
            }
            labels[i - 1] = label;
        }
        for (int32_t j = 1; j <= i; ++j) {
            double value = 0.0;
            // Row i holds i distances, the diagonal last: row 3 fills cells (2,0), (2,1) and
            // (2,2). A missing or bad value ends the reading, with the cells before it already
            // stored.
            if (!matrix_rows::distance(next_token(text, pos), j, line, body_place, value)) return 0;
            (*this)(i - 1, j - 1) = value;
        }
        matrix_rows::warn_extra(text, pos, i, line, body_place);
        rows_read = i;
    }

    if (!matrix_rows::complete(rows_read, n, body_place)) return 0;
    // A separate file ends with its rows, so it needs no brace.
    if (closing_brace || external) return 1;

    // Lines after the last row are skipped until the brace. A heading of another section stops the
    // search, so that a brace belonging to that section is not taken for this one's. The heading
    // is tested on an upper-cased copy and so matches in any case.
    while (read_body_line(in, text, line)) {
        my_string upper(text);
        upper.Upper();
        if (upper.contains("[SAMPLES]") || upper.contains("[STRUCTURE]") || upper.contains("[MANTEL]")) break;
        if (text.contains('}')) return 1;
    }
    aos() << "\tNo closing brace in Matrix Data \"" << name << "\"definition. Aborting reading project."
          << std::endl;
    E.error(ERROR, body_place, 21);
    return 0;
}

my_string& DistMat::build_ext_name(my_string& dst, const my_string& file_name) const {
    return profile.external_file_path(dst, file_name);
}

namespace {
// The section, with the name and labels as they are (a project file) or
// escaped (the result document).
std::ostream& write_section(std::ostream& os, const DistMat& m, bool document) {
    if (m.size == 0) return os;
    // Labels are always written on their own line.
    os << "\t[[DistanceMatrix]]\n\n"
       << "\t\tMatrixName= \"";
    // put_project_text returns the stream, which lets the rest of the header be chained to it.
    put_project_text(os, m.name, document) << "\"\n"
                                           << "\t\tMatrixSize= " << m.size << "\n"
                                           << "\t\tLabelPosition=LINE\n"
                                           << "\t\tMatrixData={\n";
    // Missing labels do not stop the writing: the message is given and the label line stays empty.
    if (!m.labels) E.error(INFO, "operator <<(ostream& os, DistMat& DM)", 11);
    os << std::endl;
    if (m.labels)
        for (int32_t i = 0; i < m.size; ++i)
            put_project_text(os, m.labels[i], document) << " ";
    os << std::endl;

    if (m.constant_mode) {
        os << "\nConventional FST Matrix: Dij=1 if i!=j and O else:\n" << std::endl;
    } else {
        document_element element(os, "hapDistMatrix");
        m.print_data(os);
        // Closed by hand so that the element ends before the section's closing brace is written.
        element.close();
    }
    os << "\n\t\t}" << std::endl;
    return os;
}
} // namespace

std::ostream& operator<<(std::ostream& os, const DistMat& m) {
    return write_section(os, m, false);
}

std::ostream& DistMat::print_in_document(std::ostream& document) const {
    return write_section(document, *this, true);
}

// ---------------------------------------------------------------------------
// Rows of a lower triangle

my_string matrix_rows::next_token(const my_string& text, int& pos) {
    const int length = text.length();
    // pos is left on the blank that ended the token, or at the end of the text: for "  0.5\t1" the
    // first call gives "0.5" and sets pos to 5, the second gives "1". Calls at the end keep
    // returning an empty token.
    while (pos < length && is_blank(text[pos]))
        ++pos;
    my_string token;
    while (pos < length && !is_blank(text[pos]))
        token += text[pos++];
    return token;
}

bool matrix_rows::distance(const my_string& token, int number, const line_counter& line, const char* place,
                           double& value) {
    if (token.is_null()) {
        aos() << "\tUnable to read distance #" << number << " on line " << line
              << ". Aborting reading distance matrix." << std::endl;
        E.error(ERROR, place, 13);
        return false;
    }
    char* end = nullptr;
    // The whole token must be used up: "0.5x" stops at the x and is refused, and "1e999" overflows
    // to infinity and is refused too. value is overwritten even then, so it may be used only after
    // true.
    value = c_strtod(token.c_str(), &end);
    // Infinities and not-a-number cannot serve as distances.
    if (*end != '\0' || !std::isfinite(value)) {
        aos() << "\tBad value (\"" << token << "\") for distance #" << number << " on line " << line
              << ". Aborting reading distance matrix." << std::endl;
        E.error(ERROR, place, 13);
        return false;
    }
    return true;
}

void matrix_rows::warn_extra(const my_string& text, int pos, int expected, const line_counter& line,
                             const char* place) {
    // pos is a copy, so looking ahead does not move the caller's position. One call is enough, as
    // only the presence of a further token matters, not how many there are.
    if (next_token(text, pos).is_null()) return;
    aos() << "\tWarning:  Too many distances are defined on line " << line << "(" << expected + 1
          << " instead of " << expected << ")" << std::endl;
    E.error(WARNING, place, 15);
}

bool matrix_rows::complete(int32_t rows_read, int32_t expected, const char* place) {
    // An expected count of 0 is complete at once, so an empty matrix passes without a row.
    if (rows_read >= expected) return true;
    aos() << "\tInvalid dimension for distance matrix: " << expected << " rows were expected, but only "
          << rows_read << " were found. Aborting reading project." << std::endl;
    E.error(ERROR, place, 13);
    return false;
}
