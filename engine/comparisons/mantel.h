// The Mantel-test data of a project and the test. A project's Mantel section
// holds up to three square matrices between labelled units: the explanatory
// matrices X1 and X2 and, when the user gives it, the dependent matrix Y; Y
// is otherwise derived from the run's pairwise FSTs. The test correlates Y
// with X1 (simple test) or with X1 and X2 (partial test, Smouse, Long and
// Sokal's partial Mantel test) and tests the correlations by permuting the
// rows and columns of Y together.
//
// Its sources:
//   comparisons/mantel.cpp        construction, emptying, the section reader
//   comparisons/mantel_correl.cpp the test and its section of the result
//   comparisons/mantel_older.cpp  the older token reader of the section and
//                                 the writer
#pragma once

#include <fstream>
#include <iosfwd>
#include <string>

#include "../foundation/containers.h"
#include "../foundation/cstring.h"
#include "../foundation/trimat.h"
#include "../project/profile.h"

class line_counter;
class RectMat;
class Population;

class Mantel {
  public:
    // No matrices, labels or used labels; the Y type "fst".
    Mantel();
    // The same with three zeroed matrices of that dimension.
    explicit Mantel(const int& dimension);
    ~Mantel();
    Mantel(const Mantel&) = delete;
    // reset, then the profile, Y type, size, labels, matrices (element by
    // element, a source in constant mode giving its constants), number of
    // matrices and matrix counter of `other`; the used labels are not copied.
    Mantel& operator=(const Mantel& other);

    // The keywords of a Mantel section that its reader met (YMatrix is
    // optional and plays no part in the project's checks).
    struct Keywords {
        bool matrix_size = false, y_matrix = false, matrix_number = false, y_matrix_labels = false,
             dist_mat_mantel = false, used_y_matrix_labels = false;
    };

    // Writes the six accepted Y types into yTypes.
    void init_YTypes();
    // No size, the Y type "fst", no labels, the matrices zeroed out of
    // constant mode, no declared number of matrices and a matrix counter of
    // 0. The used labels stay.
    void reset();
    // reset, and the matrices and the used labels given back: a project
    // starts from an empty object, so that one without a Mantel section
    // tests nothing of the project before it.
    void clear();

    // Reads the Mantel section from the line after its header to the end of
    // the file (it is a project's last section); `line` counts the lines read,
    // `current` holds the last line read, `met` the keywords met. Files named
    // after EXTERN are read from the project folder through the cleaning of
    // the working copy (its locus separator `separator`). 1 when the section
    // was read, 0 after a failure (reported).
    int NewOpenMantel(std::istream& in, ProfileSettings& project_profile, line_counter& line,
                      my_string& current, Keywords& met, char separator = 0);
    // Reads one block of matrixSize rows (row r holds columns 0 to r, a
    // shorter row is refused) into matrix; a block of the project file ends
    // with a line holding "}", an external file needs none. 1, or 0 after a
    // failure (reported).
    int newReadMatrixData(std::istream& in, TriMat& matrix, bool external, line_counter& line);

    // The older token reader of the section (the format translator's), from
    // the stream placed after the section header: 1, or 0 after a failure
    // (reported).
    int get_settings(std::istream& in);
    int read_id_content(std::istream& in, my_string keyword);
    int read_MatrixDataY(std::istream& in);
    int read_MatrixData1(std::istream& in);
    int read_MatrixData2(std::istream& in);
    // The path of an external matrix file: a name with a path separator as
    // it is, any other inside the project folder.
    void build_ext_name(my_string& destination, const my_string& file_name);

    // The test of the used labels' matrices, Y derived from the pairwise FST
    // matrix `fst` of the n samples `pops` (by population index) or given;
    // its section goes to `document`. Always 1.0.
    double do_mantel_test(TriMat& fst, Population** pops, int n, std::iostream* document, int permutations);
    // Whether Y is derived from the pairwise FSTs (any Y type but custom).
    bool uses_fst() const { return !(yType == "custom"); }
    // Element (i, j) of the dependent matrix by the Y type: F = fst(i, j),
    // ln F, F/(1 - F), ln(F/(1 - F)), (1 - F)/(2F) (ten million, or minus ten
    // million, where the transformation has no finite value), or the given Y.
    double FstMatr_funct(int i, int j, const TriMat& fst) const;
    // The correlation statistics of Y with X1, and with X1 and X2.
    void compute_correlation(RectMat& y, RectMat& x1);
    void compute_correlation(RectMat& y, RectMat& x1, RectMat& x2);
    // The permutation tests of those correlations, N permutations of Y's rows
    // and columns; one-tailed: P = (equal + larger) / N.
    void test_correlation(RectMat& y, RectMat& x1, const int& N);
    void test_correlation(RectMat& y, RectMat& x1, RectMat& x2, const int& N);
    void print_correlations(std::ostream& out);
    void print_p_values(std::ostream& out);

    // Observed Z statistics of (Y, X1), (Y, X2), (X1, X2), centred sums of
    // products, regression, partial regression and correlation coefficients,
    // P values, standardised partial regression coefficients, the
    // determination of Y and its complement, and the mean and sum of squared
    // deviations of the strict lower triangle of each matrix.
    double ZY1 = 0, ZY2 = 0, Z12 = 0;
    double spY1 = 0, spY2 = 0, sp12 = 0;
    double bY1 = 0, bY2 = 0;
    double b12 = 0, b21 = 0;
    double bY1_2 = 0, bY2_1 = 0;
    double rY1 = 0, rY2 = 0, r12 = 0;
    double rY1_2 = 0, rY2_1 = 0;
    double pY1 = 0, pY2 = 0, pY1_2 = 0, pY2_1 = 0;
    double beta1 = 0, beta2 = 0;
    double determination = 0, unexplained = 0;
    double meanY = 0, ssY = 0, meanX1 = 0, ssX1 = 0, meanX2 = 0, ssX2 = 0;
    // Permutations whose statistic was equal to, larger or smaller than the
    // observed one.
    int equalY1 = 0, largerY1 = 0, smallerY1 = 0;
    int equalY2 = 0, largerY2 = 0, smallerY2 = 0;
    int equalY1_2 = 0, largerY1_2 = 0, smallerY1_2 = 0;
    int equalY2_1 = 0, largerY2_1 = 0, smallerY2_1 = 0;
    // MatrixNumber: the matrices of the test, Y included (2 or 3; 0 unread).
    int matrixNumber = 0;
    // The matrix counter of the readers: set by the Y type (0 for a given Y,
    // 1 for a derived one) and raised by each matrix block, whose new value
    // chooses the matrix it fills: 1 Y, 2 X1, 3 X2.
    int matricesRead = 0;
    // Permutations of the last test.
    int numPermDone = 0;
    // The matrices of the section. A matrix is made when its block is read
    // (a size that its data cannot hold must not claim memory first), and
    // those left unread when the section ends.
    TriMat X1, X2, Y;
    // The labels tested, in the order given.
    MY_TArrayAsVector<my_string> usedLabels;
    // The project's profile, taken once the section has been read; the test
    // reaches the run's settings through it.
    ProfileSettings profile;
    // "fst", "log_fst", "slatkinlinearfst", "log_slatkinlinearfst", "nm" or
    // "custom" (Y given by the section).
    my_string yType;
    static constexpr int numYTypes = 6;
    my_string yTypes[numYTypes];
    // MatrixSize (at least 3; 0 unread).
    int matrixSize = 0;
    // The row labels of the matrices, matrixSize of them (owned); null until
    // read, and again after a new MatrixSize.
    my_string* yLabels = nullptr;
    void release_labels();
    // The label array made from the labels read, which the readers first
    // collect and count against matrixSize: a size typed wrong is refused
    // before anything of that size is made.
    void take_labels(const MY_TArrayAsVector<my_string>& read);

    // Makes any of the three matrices that does not have matrixSize rows,
    // zeroed; false (reported from `place`) when the memory is not there.
    bool make_matrices(const char* place);
    // The matrix a block fills for the current counter; null for none.
    TriMat* destination();

  private:
    // Whether the Y type has a value for the FST of every pair of the used
    // labels (`rows`: their rows in `fst`); else the pairs and the Y types
    // that their FSTs allow, in the section (`out`) and the log.
    bool transformation_defined(const TriMat& fst, const int* rows, std::ostream& out) const;
    // False, with the reason in the section and the log, when a correlation
    // of the test has no value: a matrix constant, with values that differ
    // by their rounding only, or so small (below the smallest normal double)
    // that they have lost their digits, or, in the partial test, two of the
    // matrices perfectly correlated.
    bool correlations_defined(const RectMat& y, const RectMat& x1, const RectMat* x2, std::ostream& out) const;
    // The log line of a test not made and its message (59); the section says
    // why in its own words.
    static void refused(const std::string& why);
    // "X1", "X2" or "Y": the name of one of the three matrices.
    const char* matrix_name(const TriMat& matrix) const;
    // Makes `matrix` for a block of matrixSize rows that `in` must still
    // hold (one line a row); false (reported) otherwise.
    bool make_for_block(std::istream& in, TriMat& matrix, const char* place);
};

// Appends a label to a list of labels being read, doubling the list when it
// is full (so that a long list is read in linear time).
void append_label(MY_TArrayAsVector<my_string>& labels, const my_string& label);

// The older writer: X1 as a distance-matrix section, with the Y labels;
// nothing without a size.
std::ostream& operator<<(std::ostream& os, Mantel& m);
