// The distance matrix between the haplotypes of a project, with the labels of
// its rows (the haplotype identifiers), and the reader and writer of the
// project's [[DistanceMatrix]] section.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "../foundation/cstring.h"
#include "../foundation/trimat.h"
#include "../foundation/typed_rows.h"
#include "profile.h"

class line_counter;

class DistMat : public TriMat {
  public:
    // An empty matrix without labels.
    DistMat();
    // A zero-filled triangle of dimension n; size 0 and no labels.
    explicit DistMat(const int& n);
    ~DistMat() override;
    // A deep copy, made as operator= makes it.
    DistMat(const DistMat& other);
    // Takes the profile, name, label position, size and labels of `other`
    // and a copy of its triangle; a source in constant mode gives explicit
    // 0.0 and 1.0 values, and the copy is never in constant mode.
    DistMat& operator=(const DistMat& other);

    // Size 0, name "", no labels, every stored value 0 (the triangle keeps
    // its dimension), constant mode off.
    void reset();
    // Size n, a zero-filled triangle of dimension n and n empty labels.
    // Returns 0, leaving an empty matrix, when the memory for them cannot be
    // had (a negative n too).
    int initializeMatrixAndArrays(const int& n);

    // Keyword lines of the [[DistanceMatrix]] section, handed over by the
    // project reader: `line` is the line as written with its comment dropped
    // (LabelPosition: its upper-cased copy), `line_number` its number in the
    // project file. A line without "=" gives warning 188 and is dropped. Each
    // answers 0 when the reading of the project must stop at once, else 1.
    //
    // MatrixName = "name". An unquoted name makes the name "undefined" and
    // refuses the project (0).
    int readMatrixName(const my_string& line, int line_number);
    // MatrixSize = n: initializeMatrixAndArrays(n). A value that is not a
    // number, not positive or too large for memory stops the reading.
    int readMatrixSize(std::ifstream& project, const my_string& line, int line_number);
    // LabelPosition = LINE or COLUMN, in any case.
    int readLabelPosition(const my_string& upper_line, int line_number);

    // Reads the body of the section that follows "MatrixData" (the labels
    // and the lower triangle with its diagonal, in the LINE or COLUMN layout)
    // from `in`, `external` telling that the body is a separate file, which
    // needs no closing brace. `line` is raised by one for every line read.
    // 1 when every row was read, 0 after a reported failure.
    int ReadDistanceMatrix(std::istream& in, bool external, line_counter& line);

    // The older token-by-token reader of the section (the older project
    // reader, the format translator): keyword and value pairs up to the next
    // "[" or the end, the body after MatrixData read by ReadDistanceMatrix.
    // 1 at the end of the section, 0 on a refused keyword.
    int get_settings(std::istream& in);
    // The value of one lower-cased keyword whose "=" has been read.
    int read_id_content(std::istream& in, my_string keyword);
    // Explore mode: the matrix name the section gives ("none" without a
    // MatrixData keyword, "Defined In project file", or the external file).
    void get_mat_name(std::istream& in);

    // The path of an external matrix file the project names: an absolute
    // name as given, any other inside the project folder of the run.
    my_string& build_ext_name(my_string& dst, const my_string& file_name) const;
    // The section of the writer below as the result document shows it: the
    // matrix name and the labels go through project_text.
    std::ostream& print_in_document(std::ostream& document) const;

    // The profile the matrix was read under.
    ProfileSettings profile;
    // 0 LINE: all labels on one line before the rows; 1 COLUMN: each row
    // begins with its label.
    int32_t LabelPosition = 0;
    my_string name;
    // Number of rows.
    int32_t size = 0;
    // The row labels, an owned array of size texts; null when the matrix has
    // no labels.
    my_string* labels = nullptr;
    // The usable loci each row's haplotype is typed at, kept by the distances
    // of the genetic-structure pass when some haplotype lacks one (missing
    // data); empty when every row is typed at every usable locus, or when the
    // matrix was read or made otherwise.
    TypedRows typed;

  private:
    void release_labels();
    // size empty labels (none for size 0).
    void make_empty_labels();
    int read_hapl_labels(std::istream& in);
    int read_matrix_data_keyword(std::istream& in);
};

// Writes the matrix as a [[DistanceMatrix]] section (nothing for size 0):
// labels on one line, then the lower triangle; a matrix in constant mode is
// described by one line instead of its values. The name and the labels are
// written as they are, as a project file needs them; the result document
// takes DistMat::print_in_document.
std::ostream& operator<<(std::ostream& os, const DistMat& m);

// The steps that the readers of a lower triangle (this section's and the
// Mantel section's) share; `place` is the reader's place text.
namespace matrix_rows {
// The next token of `text` after `pos`: blanks and tabs skipped, then the
// characters up to a blank, a tab or the end. Empty when none is left.
my_string next_token(const my_string& text, int& pos);
// Distance number `number` (from 1) of a row from its token: false, with the
// "Unable to read" (an empty token) or "Bad value" log line and message 13,
// for a token that is not a whole finite number.
bool distance(const my_string& token, int number, const line_counter& line, const char* place, double& value);
// A further token on the row's line: warning 15 with its log line, which
// counts `expected` + 1 values for the `expected` of the row.
void warn_extra(const my_string& text, int pos, int expected, const line_counter& line, const char* place);
// True when `rows_read` reached `expected`; else the "Invalid dimension" log
// line and message 13.
bool complete(int32_t rows_read, int32_t expected, const char* place);
} // namespace matrix_rows
