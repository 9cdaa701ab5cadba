// The Mantel data of a project and the line-by-line reader of its Mantel
// section (Project::newOpen hands it the section at its "[[Mantel]]" line).
#include "mantel.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <iomanip>
#include <istream>
#include <limits>
#include <new>
#include <ostream>
#include <sstream>

#include "../foundation/platform.h"
#include "../foundation/public.h"
#include "../project/dmat.h"
#include "../project/proj_prep.h"
#include "../settings/settings.h"

namespace {

// The place names given with reported errors. They are plain text, so renaming a method does not
// change them; project_place serves the failures reported under the project reader's name: too
// many lines, or an external file that cannot be used.
const char* const reader_place = "Mantel::NewReadMantel()";
const char* const block_place = "Mantel::newReadmatrixData()";
const char* const project_place = "Project::newOpen()";

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

// Drops c and all that follows it, and leaves the text alone when c is absent: "1 2 # note" cut at
// '#' becomes "1 2 ". It knows nothing of quotes, so a '#' inside a quoted label cuts the line
// too.
void cut_at(my_string& text, char c) {
    const int at = text.find_first_of(c);
    if (at >= 0) text.remove(at, text.length() - at);
}

// Reads the next line of the section: counted, a carriage return of a CR LF
// line end removed. False, with the counter unchanged, when none is left.
bool next_line(std::istream& in, my_string& text, line_counter& line) {
    text.read_line(in);
    // Both conditions are needed: a failed read that still delivered text counts as a line, and an
    // empty line read without failure does not end the section.
    if (in.fail() && text.is_null()) return false;
    ++line;
    if (text.length() > 0 && text[text.length() - 1] == '\r') text.remove(text.length() - 1, 1);
    return true;
}

// The value a message shows of a number read for a whole-number keyword:
// its whole part.
my_string whole_text(double value) {
    std::ostringstream text;
    // The truncation comes first because printing with no decimals rounds: a refused MatrixNumber
    // of 1.9 would be shown as 2, which is a valid value, whereas it is shown as 1.
    text << std::fixed << std::setprecision(0) << std::trunc(value);
    return my_string(text.str().c_str());
}

// The labels of a list on one line: texts between double quotes, one
// character between single quotes, or bare words, up to the first character
// that starts none of them ("}" among them).
template <class Take> bool read_labels(const my_string& text, Take take) {
    // False comes only from take refusing a label, and take has reported the reason by then. Text
    // that yields no further label simply ends the list with true, so the caller looks for the
    // braces itself.
    std::istringstream in(text.c_str());
    my_string label;
    while (get_qstring(in, label))
        if (!take(label)) return false;
    return true;
}

} // namespace

// ---------------------------------------------------------------------------
// The object

Mantel::Mantel() : X1(0), X2(0), Y(0), usedLabels(10, 10), yType("fst") {
    profile.initialize();
    init_YTypes();
}

Mantel::Mantel(const int& dimension) : Mantel() {
    X1.create(dimension);
    X2.create(dimension);
    Y.create(dimension);
}

Mantel::~Mantel() {
    release_labels();
}

// The names must stay in lower case, since y_matrix() compares them with the lowered value of the
// key, and "custom" must stay last, since y_matrix() recognises it by its position, numYTypes - 1.
void Mantel::init_YTypes() {
    const char* const names[numYTypes] = {"fst", "log_fst", "slatkinlinearfst", "log_slatkinlinearfst",
                                          "nm",  "custom"};
    for (int t = 0; t < numYTypes; ++t)
        yTypes[t] = names[t];
}

// Setting the pointer to null makes a second call harmless, and lets the section reader test
// yLabels to learn whether there are labels at all.
void Mantel::release_labels() {
    delete[] yLabels;
    yLabels = nullptr;
}

// Stores the labels in an array of exactly matrixSize entries, so matrixSize must be final before
// the call. Labels beyond the size are dropped and missing ones stay default-constructed; a size
// of 0 still gets an array of one entry, so yLabels is not null afterwards.
void Mantel::take_labels(const MY_TArrayAsVector<my_string>& read) {
    release_labels();
    yLabels = new my_string[matrixSize > 0 ? matrixSize : 1];
    for (int k = 0; k < matrixSize && k < read.count; ++k)
        yLabels[k] = read[k];
}

// Makes room before adding: a full array of capacity 16 is resized to 32 first. Failure to grow is
// thrown as std::bad_alloc, unlike the errors of the section reader, which are reported through E
// and returned as false.
void append_label(MY_TArrayAsVector<my_string>& labels, const my_string& label) {
    if (labels.count == labels.capacity && !labels.Resize(2 * labels.capacity)) throw std::bad_alloc();
    labels.Add(label);
}

// Resets the state of a reading: size, type, labels, matrices and both counts. It leaves profile
// and usedLabels alone; clear() deals with those and also destroys the matrices.
void Mantel::reset() {
    matrixSize = 0;
    yType = "fst";
    release_labels();
    for (TriMat* m : {&X1, &X2, &Y}) {
        m->initialize();
        m->constant_mode = 0;
    }
    matrixNumber = 0;
    matricesRead = 0;
}

void Mantel::clear() {
    reset();
    X1.destroy();
    X2.destroy();
    Y.destroy();
    usedLabels.Reallocate(11);
    profile.initialize();
}

Mantel& Mantel::operator=(const Mantel& other) {
    // Without this test a self-assignment would lose its data, because reset() releases the labels
    // and zeroes the size before anything is copied.
    if (this == &other) return *this;
    reset();
    profile = other.profile;
    yType = other.yType;
    matrixSize = other.matrixSize;
    if (other.yLabels && other.matrixSize > 0) {
        yLabels = new my_string[other.matrixSize];
        for (int k = 0; k < other.matrixSize; ++k)
            yLabels[k] = other.yLabels[k];
    }
    // The dimension of other.X1 sizes all three targets, whatever the other two sources measure.
    const int n = other.X1.dimension();
    const TriMat* sources[] = {&other.X1, &other.X2, &other.Y};
    TriMat* targets[] = {&X1, &X2, &Y};
    for (int m = 0; m < 3; ++m) {
        targets[m]->create(n);
        // A source smaller than n is read only as far as its own rows go, and the remaining rows
        // of the target stay as create() made them. A source in constant_mode is read for all n
        // rows regardless of its dimension.
        const int rows = sources[m]->constant_mode ? n : std::min(n, sources[m]->dimension());
        for (int i = 0; i < rows; ++i)
            for (int j = 0; j <= i; ++j)
                (*targets[m])(i, j) = (*sources[m])(i, j);
    }
    matrixNumber = other.matrixNumber;
    matricesRead = other.matricesRead;
    return *this;
}

// Chooses the matrix by matricesRead, which dist_mat_mantel() has already raised for the current
// block. With a custom YMatrix the count starts at 0, so the blocks fill Y, X1 and X2 in turn;
// with a built-in type it starts at 1, so the first block finds 2 and goes to X1. A count beyond 3
// has no matrix and gives null.
TriMat* Mantel::destination() {
    switch (matricesRead) {
    case 1:
        return &Y;
    case 2:
        return &X1;
    case 3:
        return &X2;
    default:
        return nullptr;
    }
}

// Brings the matrices that no block filled to the common size, for example X2 when MatrixNumber is
// 2, or Y when its type is a built-in one. A matrix already of that size is skipped, which keeps
// the distances read into it.
bool Mantel::make_matrices(const char* place) {
    for (TriMat* m : {&X1, &X2, &Y}) {
        if (m->dimension() == matrixSize) continue;
        if (!TriMat::memory_available(matrixSize)) {
            E.error(MEMORY, place, 0);
            return false;
        }
        m->create(matrixSize);
    }
    return true;
}

bool Mantel::make_for_block(std::istream& in, TriMat& matrix, const char* place) {
    // Each row of the block is a line of at least its line end.
    const std::streampos here = in.tellg();
    // A cheap plausibility test made before allocating: a size of 5000 with 3000 bytes left in the
    // stream cannot be right, as each row takes at least one byte. Sizes up to 1000 skip it, and
    // so does a stream that cannot tell its position.
    if (matrixSize > 1000 && here != std::streampos(-1)) {
        in.seekg(0, std::ios::end);
        const std::streampos end = in.tellg();
        // The rows are read from this stream next, so the position must be restored before either
        // outcome of the test.
        in.seekg(here);
        if (end != std::streampos(-1) && static_cast<double>(end - here) < matrixSize) {
            aos() << "\tThe size (" << matrixSize
                  << ") of the Mantel matrices is larger than the data can hold. Aborting reading distance "
                     "matrix."
                  << std::endl;
            E.error(ERROR, place, 13);
            return false;
        }
    }
    if (!TriMat::memory_available(matrixSize)) {
        aos() << "\tUnable to allocate memory for Mantel matrices of size " << matrixSize << std::endl;
        E.error(MEMORY, place, 0);
        return false;
    }
    matrix.create(matrixSize);
    return true;
}

// ---------------------------------------------------------------------------
// The section reader

namespace {

// The reader of one Mantel section: its state between lines.
class MantelSectionReader {
  public:
    // Most arguments are kept as references, so the reader must not outlive them; NewOpenMantel()
    // uses it as a temporary. The line counter and current line belong to the caller and show how
    // far the reading got.
    MantelSectionReader(Mantel& m, std::istream& in, ProfileSettings& project, line_counter& line,
                        my_string& current, Mantel::Keywords& met, char separator)
        : m_(m), in_(in), project_(project), line_(line), current_(current), met_(met),
          separator_(separator) {}

    int read();

  private:
    // The line's key and its value; false after a failure (reported).
    bool y_matrix();
    bool matrix_size();
    bool matrix_number();
    bool y_matrix_labels();
    bool used_y_matrix_labels();
    bool dist_mat_mantel();
    // "=" after a key: without it, warning 188 and its line (from
    // checkForPresenceOfEqualSign).
    bool has_equal(const char* key) { return checkForPresenceOfEqualSign(current_, key, line_) != 0; }
    // The reader refuses the project at a key that lacks its "=".
    bool missing_equal(const char* key, int message);

    // How a label list ended.
    enum class ListEnd { complete, end_of_file, failed };
    // The lines of a label list from the key's line on. `take` stores a
    // label (false after reporting a failure); `checked` is used instead for
    // the labels after the "{" on the lines that follow the key's.
    template <class Take, class Checked> ListEnd read_list(const char* list_name, Take take, Checked checked);

    Mantel& m_;
    std::istream& in_;
    ProfileSettings& project_;
    line_counter& line_;
    my_string& current_;
    Mantel::Keywords& met_;
    const char separator_;
    // Set only by a valid MatrixSize of this section. The label keys require it, so a size left in
    // the Mantel object from before does not satisfy them, and MatrixSize has to come first.
    bool size_seen_ = false;
    // Set once a UsedYMatrixLabels list has been accepted; otherwise read() falls back on the
    // whole of yLabels.
    bool used_seen_ = false;
    // The upper-cased copy of the current line, in which keys are searched without regard to case;
    // current_ keeps the original spelling for values, labels and file names.
    my_string upper_;
    // The line of a label list being read after the key's line.
    my_string list_line_;
};

// Takes the stream to its end, one key line at a time; a handler whose list or matrix spans
// several lines consumes those itself. Lines with no known key are passed over. The first handler
// that fails ends the reading with 0, and the checks that need the whole section, such as the
// matrix count, come after the loop.
int MantelSectionReader::read() {
    while (next_line(in_, current_, line_)) {
        upper_ = current_;
        upper_.Upper();
        // Comments are cut from both copies before the search, so that a key mentioned after '#'
        // is not acted on.
        cut_at(current_, '#');
        cut_at(upper_, '#');
        bool ok = true;
        // Keys are found anywhere in the line and some contain others: "USEDYMATRIXLABELS" holds
        // both "YMATRIXLABELS" and "YMATRIX". The exclusions keep the shorter keys from claiming a
        // longer one's line.
        if (upper_.contains("YMATRIX") && !upper_.contains("YMATRIXLABELS"))
            ok = y_matrix();
        else if (upper_.contains("MATRIXSIZE"))
            ok = matrix_size();
        else if (upper_.contains("MATRIXNUMBER"))
            ok = matrix_number();
        else if (upper_.contains("YMATRIXLABELS") && !upper_.contains("USEDYMATRIXLABELS"))
            ok = y_matrix_labels();
        else if (upper_.contains("DISTMATMANTEL"))
            ok = dist_mat_mantel();
        else if (upper_.contains("USEDYMATRIXLABELS"))
            ok = used_y_matrix_labels();
        if (!ok) return 0;
        // Checked after the handler, so the lines a label list or an inline matrix has just
        // consumed are counted as well.
        if (line_.count() > max_project_file_lines) {
            report_too_many_lines(project_place);
            return 0;
        }
    }
    if (!used_seen_ && m_.yLabels && m_.matrixSize != 0) {
        aos() << "\tWarning: Section UsedYMatrixLabels not found. We shall assume that all "
              << "labels previously defined in section YMatrixLabels are valid" << std::endl;
        for (int k = 0; k < m_.matrixSize; ++k)
            m_.usedLabels.Add(m_.yLabels[k]);
    }
    // The count includes the Y matrix that a built-in type supplies: with "fst" and MatrixNumber
    // 2, a single DistMatMantel block makes 1 + 1 = 2. With "custom" the same MatrixNumber needs
    // two blocks.
    if (m_.matricesRead != m_.matrixNumber) {
        aos() << "\tUnexpected number of matrices defined (" << m_.matricesRead << " instead of "
              << m_.matrixNumber << "). Aborting reading project." << std::endl;
        E.error(ERROR, reader_place, 186);
        return 0;
    }
    if (!m_.make_matrices(reader_place)) return 0;
    m_.profile = project_;
    return 1;
}

bool MantelSectionReader::missing_equal(const char* key, int message) {
    aos() << "\tMissing '=' sign after keyword \"" << key << "\" on line " << line_
          << ". Aborting reading project." << std::endl;
    E.error(ERROR, reader_place, message);
    return false;
}

bool MantelSectionReader::y_matrix() {
    // The key is recorded as met before its value is examined, here as in the other handlers, so
    // the caller's record tells that it was present even when it is refused.
    met_.y_matrix = true;
    if (!has_equal("YMatrix")) return missing_equal("YMatrix", 197);
    my_string value;
    getQuotedString(current_, value, "YMatrix", line_);
    if (value.is_null()) {
        aos() << "\tProject file, Line #" << line_ << " : Invalid value ('" << value
              << "\") assigned to keyword \"YMatrix\"" << std::endl;
        E.error(ERROR, reader_place, 197);
        return false;
    }
    my_string lower = value;
    lower.Lower();
    for (const my_string& type : m_.yTypes) {
        if (!(type == lower)) continue;
        m_.yType = lower;
        // A custom Y is itself read from the section, so no matrix counts as read yet. The
        // assignment replaces the count, so blocks that came before this key are no longer
        // counted.
        if (lower == m_.yTypes[Mantel::numYTypes - 1]) {
            m_.matricesRead = 0;
        } else {
            // Y comes from the pairwise FSTs, which need the distances.
            m_.matricesRead = 1;
            if (project_.RunSettings) project_.RunSettings->ComputeDistanceMatrixAMOVA = 1;
        }
        return true;
    }
    aos() << "\tInvalid YMatrix type (\"" << value << "\")defined on line " << line_
          << ". Aborting reading project." << std::endl;
    E.error(ERROR, reader_place, 59);
    return false;
}

bool MantelSectionReader::matrix_size() {
    met_.matrix_size = true;
    if (!has_equal("MatrixSize")) return missing_equal("MatrixSize", 197);
    double value = 0.0;
    // Two refusals are kept apart: an unreadable number, or one from 3 upwards that does not fit
    // an int, gets error 14, and a number below 3 gets error 15 further down. The cast is reached
    // only by values that passed both; 3.7 gives a size of 3.
    if (!getValue(current_, value, "MatrixSize", line_) || (value >= 3 && !truncates_to_int(value))) {
        aos() << "Bad value (\"" << value << "\") assigned to MatrixSize on line " << line_
              << ". Aborting reading project." << std::endl;
        E.error(ERROR, reader_place, 14);
        return false;
    }
    if (value < 3) {
        aos() << "\tInvalid value assigned to MatrixSize on line " << line_
              << ". Value of MatrixSize needs to be at least 3. Aborting reading project." << std::endl;
        E.error(ERROR, reader_place, 15);
        return false;
    }
    m_.matrixSize = static_cast<int>(value);
    // The data read before are lost, and so are the labels, which must be as
    // many as the new size.
    m_.X1.destroy();
    m_.X2.destroy();
    m_.Y.destroy();
    delete[] m_.yLabels;
    m_.yLabels = nullptr;
    size_seen_ = true;
    return true;
}

bool MantelSectionReader::matrix_number() {
    met_.matrix_number = true;
    if (!has_equal("MatrixNumber")) {
        E.error(ERROR, reader_place, 199);
        return false;
    }
    double value = 0.0;
    if (!getValue(current_, value, "MatrixNumber", line_)) {
        aos() << "Bad value (\"" << value << "\") assigned to MatrixNumber on line " << line_
              << ". Aborting reading project." << std::endl;
        E.error(ERROR, reader_place, 198);
        return false;
    }
    // The range is tested on the number as read, before truncation: 2.9 passes and becomes 2,
    // while 3.5 is refused although its whole part is 3.
    if (value < 2 || value > 3) {
        aos() << "Invalid value (" << whole_text(value) << ") assigned to MatrixNumber on line " << line_
              << ". Value needs to be either 2 or 3. Aborting reading project." << std::endl;
        E.error(ERROR, "Mantel::read_id_content()", 199);
        return false;
    }
    m_.matrixNumber = static_cast<int>(value);
    return true;
}

// Reads a label list that may span lines. The key's line goes through `take` and the following
// lines through `checked`; a "}" ends the list after the labels before it are taken. Running out
// of lines is returned as end_of_file without a message, because the callers word that error
// themselves; failed means that a message has been given.
template <class Take, class Checked>
MantelSectionReader::ListEnd MantelSectionReader::read_list(const char* list_name, Take take,
                                                            Checked checked) {
    auto missing_opening = [&]() {
        aos() << "\tMissing opening brace in " << list_name << " definition. Aborting reading project"
              << std::endl;
        E.error(ERROR, reader_place, 12);
        return ListEnd::failed;
    };
    // The key's line: after its "{", or the whole line (its key's word
    // then comes as a label). Braces inside a label between double quotes
    // are part of the label.
    const int brace = find_unquoted(current_, '{');
    bool opened = brace >= 0;
    if (!read_labels(opened ? my_string(current_.c_str() + brace + 1) : current_, take))
        return ListEnd::failed;
    if (find_unquoted(current_, '}') >= 0) return ListEnd::complete;

    my_string& text = list_line_;
    my_string upper;
    while (next_line(in_, text, line_)) {
        upper = text;
        upper.Upper();
        cut_at(text, '#');
        cut_at(upper, '#');
        const int open_at = find_unquoted(text, '{');
        const int close_at = find_unquoted(text, '}');
        if (upper.contains("DISTMATMANTEL") || upper.contains("USEDYMATRIXLABELS")) {
            // A key of the section ends the list on its own line.
            if (close_at < 0) {
                aos() << "\tMissing closing brace in " << list_name
                      << " definition. Aborting reading project." << std::endl;
                E.error(ERROR, reader_place, 12);
                return ListEnd::failed;
            }
            if (!opened && open_at < 0) return missing_opening();
            if (!read_labels(open_at >= 0 ? my_string(text.c_str() + open_at + 1) : text, checked))
                return ListEnd::failed;
            return ListEnd::complete;
        }
        // Before the list is open, a "}" that stands alone or ahead of the "{" cannot close
        // anything. A line such as "{ a b }" passes, its "{" being at 0 and its "}" at 6.
        if (!opened && close_at >= 0 && (open_at < 0 || close_at < open_at)) return missing_opening();
        // Lines between the key and the opening brace are skipped, whatever they hold.
        if (!opened && open_at < 0) continue;
        // Remembered before opened changes, because only the line that opens the list is read from
        // after its brace; later lines are read from their start.
        const bool opens_here = !opened;
        opened = true;
        if (!read_labels(opens_here ? my_string(text.c_str() + open_at + 1) : text, checked))
            return ListEnd::failed;
        if (close_at >= 0) return ListEnd::complete;
    }
    return ListEnd::end_of_file;
}

bool MantelSectionReader::y_matrix_labels() {
    met_.y_matrix_labels = true;
    if (!size_seen_) {
        aos() << "\tKeyword YMatrixLabels found on line " << line_
              << " before MatrixSize has been defined. Abort reading matrix." << std::endl;
        E.error(ERROR, reader_place, 197);
        return false;
    }
    // The old labels go first, so after a failure below yLabels is null and not a list from an
    // earlier definition.
    m_.release_labels();
    if (!has_equal("YMatrixLabels")) {
        // The labels stay empty, as many as the size.
        m_.yLabels = new my_string[m_.matrixSize];
        return true;
    }
    // The labels are counted as they come; the label array is made only
    // once they are as many as the size.
    MY_TArrayAsVector<my_string> read;
    auto take = [&](const my_string& label) {
        // Tested before the label is added, so read never exceeds the size: with a MatrixSize of 4
        // the fifth label is refused.
        if (read.count == m_.matrixSize) {
            aos() << "\tToo many labels found on line " << line_
                  << ". Check YMatrixLabels definition. Abort reading project." << std::endl;
            E.error(ERROR, reader_place, 12);
            return false;
        }
        append_label(read, label);
        return true;
    };
    const ListEnd end = read_list("YMatrixLabels", take, take);
    if (end == ListEnd::failed) return false;
    const int stored = read.count;
    // The number of labels is tested before the missing brace, so a list that is both short and
    // unclosed is reported as short.
    if (stored < m_.matrixSize) {
        aos() << "\tInsufficient number of labels defined in YMatrixLabels section (" << stored
              << " instead of " << m_.matrixSize << "). Aborting reading project" << std::endl;
        E.error(ERROR, reader_place, 12);
        return false;
    }
    if (end == ListEnd::end_of_file) {
        aos() << "\tMissing closing brace in YMatrixLabels definition. Aborting reading project."
              << std::endl;
        E.error(ERROR, reader_place, 12);
        return false;
    }
    m_.take_labels(read);
    return true;
}

bool MantelSectionReader::used_y_matrix_labels() {
    met_.used_y_matrix_labels = true;
    m_.usedLabels.Reallocate(11);
    if (!size_seen_) {
        aos() << "\tKeyword UsedYMatrixLabels found on line " << line_
              << " before MatrixSize has been defined. Abort reading matrix." << std::endl;
        E.error(ERROR, reader_place, 197);
        return false;
    }
    if (has_equal("UsedYMatrixLabels")) {
        auto take = [&](const my_string& label) {
            if (m_.usedLabels.count == m_.matrixSize) {
                aos() << "\tToo many labels found on line " << line_
                      << ". Check UsedYMatrixLabels definition. Abort reading project." << std::endl;
                E.error(ERROR, reader_place, 12);
                return false;
            }
            m_.usedLabels.Add(label);
            return true;
        };
        auto checked = [&](const my_string& label) {
            bool known = false;
            // With no YMatrixLabels read, yLabels is null, the loop does not run and the label is
            // refused as unknown.
            for (int k = 0; m_.yLabels && k < m_.matrixSize && !known; ++k)
                known = m_.yLabels[k] == label;
            if (!known) {
                aos() << "\tLabel \"" << label << "\" defined on line " << list_line_
                      << " has not been defined previously in YMatrixLabels section."
                      << " Aborting reading project." << std::endl;
                E.error(ERROR, reader_place, 201);
                return false;
            }
            return take(label);
        };
        const ListEnd end = read_list("UsedYMatrixLabels", take, checked);
        if (end == ListEnd::failed) return false;
        if (end == ListEnd::end_of_file) {
            aos() << "\tMissing closing brace in UsedYMatrixLabels definition. Aborting reading project."
                  << std::endl;
            E.error(ERROR, reader_place, 12);
            return false;
        }
    }
    // The list needs at least three labels, the same minimum as MatrixSize; two labels end in
    // error 30.
    if (m_.usedLabels.count < 3) {
        E.error(ERROR, reader_place, 30);
        return false;
    }
    used_seen_ = true;
    return true;
}

bool MantelSectionReader::dist_mat_mantel() {
    met_.dist_mat_mantel = true;
    // Raised before destination() is asked, which counts the current block as read.
    ++m_.matricesRead;
    external_file file;
    my_string name;
    const bool external = current_.contains("EXTERN");
    if (external) {
        // A name that cannot be read names no file: the section is refused
        // rather than read from a stream never opened.
        const bool quoted = getQuotedString(current_, name, "Extern Distance Matrix ", line_) != 0;
        my_string path;
        if (quoted && !name.is_null()) project_.external_file_path(path, name);
        if (quoted && !name.is_null() && !external_file_is_regular(path, project_place)) return false;
        if (!quoted || name.is_null() || !file.open(path, separator_)) {
            aos() << "\tWarning: External file \"" << name << "\" listed on line " << line_
                  << " cannot be open. Check that it exists. Aborting reading project" << std::endl;
            E.error(ERROR, project_place, 200);
            return false;
        }
        aos() << "\tReading Distance Matrix in external file \"" << name << "\"" << std::endl;
        E.error(WARNING, reader_place, 17);
    }
    aos() << "\t\tReading Mantel distance matrix ..." << std::endl;
    const int clock = get_sys_clock();
    // A block beyond X2 has no destination: nothing is read for it and the handler still succeeds.
    // The count of 4 then cannot equal a MatrixNumber of 2 or 3, and read() refuses the section at
    // its end.
    if (TriMat* matrix = m_.destination()) {
        int ok;
        if (external) {
            // An external file gets a line counter of its own, so messages give the line within
            // that file and the project's count does not move.
            line_counter file_line(&file.user_lines(), name);
            ok = m_.newReadMatrixData(file, *matrix, true, file_line);
        } else {
            ok = m_.newReadMatrixData(in_, *matrix, false, line_);
        }
        if (!ok) {
            aos() << "\t\tProblems in reading DisMatMantel section... aborting reading  project file.\n"
                  << std::endl;
            return false;
        }
    }
    aos() << "\t\tdone ! (" << get_sys_clock() - clock << " ms)\n" << std::endl;
    return true;
}

} // namespace

int Mantel::NewOpenMantel(std::istream& in, ProfileSettings& project_profile, line_counter& line,
                          my_string& current, Keywords& met, char separator) {
    return MantelSectionReader(*this, in, project_profile, line, current, met, separator).read();
}

// Compares addresses, so it works only for the object's own members and not for copies; whatever
// is neither X1 nor X2 is called Y.
const char* Mantel::matrix_name(const TriMat& matrix) const {
    if (&matrix == &X1) return "X1";
    if (&matrix == &X2) return "X2";
    return "Y";
}

// Reads the lower triangle with its diagonal, one row per line: a size of 3 takes lines of 1, 2
// and 3 distances. Any unreadable or missing distance gives 0. An empty line among the rows is not
// skipped, but refused as a row holding 0 distances.
int Mantel::newReadMatrixData(std::istream& in, TriMat& matrix, bool external, line_counter& line) {
    while (in.good() && is_blank(static_cast<char>(in.peek())))
        in.get();
    if (!make_for_block(in, matrix, block_place)) return 0;

    my_string text;
    bool closing_brace = false;
    int rows_read = 0;
    for (int r = 0; r < matrixSize && in.good(); ++r) {
        if (!next_line(in, text, line)) break;
        cut_at(text, '#');
        // The brace may close the block on the line of a row; the distances before it are still
        // read. The comment was cut first, so a "}" after '#' does not count.
        if (text.contains('}')) {
            closing_brace = true;
            cut_at(text, '}');
        }
        int pos = 0;
        for (int j = 0; j <= r; ++j) {
            // A line that ends early would leave distances that nobody gave
            // at 0.
            if (pos >= text.length()) {
                aos() << "\tRow " << r + 1 << " of the Mantel matrix " << matrix_name(matrix) << " (line "
                      << line << ") holds " << j << (j == 1 ? " distance" : " distances") << " instead of "
                      << r + 1 << ". Aborting reading distance matrix." << std::endl;
                E.error(ERROR, block_place, 13);
                return 0;
            }
            double value = 0.0;
            if (!matrix_rows::distance(matrix_rows::next_token(text, pos), j + 1, line, block_place, value))
                return 0;
            matrix(r, j) = value;
        }
        matrix_rows::warn_extra(text, pos, r + 1, line, block_place);
        // Set only after the whole row is stored. If the stream ends after 4 rows of 5, it stays
        // at 4 and complete() is given both numbers.
        rows_read = r + 1;
    }
    if (!matrix_rows::complete(rows_read, matrixSize, block_place)) return 0;
    // An external file needs no closing brace. An inline block whose brace did not stand on a row
    // is read on until one appears, and the lines in between are ignored; if none comes, this runs
    // to the end of the stream.
    if (external || closing_brace) return 1;
    while (next_line(in, text, line)) {
        cut_at(text, '#');
        if (text.contains('}')) return 1;
    }
    aos() << "\tNo closing brace in distance matrix definition up to line " << line
          << ". Aborting reading project." << std::endl;
    E.error(ERROR, block_place, 21);
    return 0;
}
