/*
 * Checks how a lower-triangular distance matrix is read, held, copied and written by feeding text
 * to DistMat and comparing both its state and the exact log text. The keyword readers run first
 * and record name, size and label position; storage appears only when the body is read or
 * initializeMatrixAndArrays() is called. Body tests enter at that second stage through prepare(),
 * while writer tests feed the text produced back to the reader. Results depend on shared state:
 * the error reporter's running line number, which FreshLog restarts, and the global xmlOutput
 * flag, which a test must put back to false after setting it.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/public.h"
#include "project/dmat.h"
#include "run/qelestart.h"
#include "settings/settings.h"
#include "settings/xml.h"
#include "support/test_files.h"

namespace {
std::string str(const my_string& s) {
    return s.c_str();
}

// The label array is read up to size, so size must not exceed the labels held. A matrix whose
// labels pointer is null gives an empty list, which lets a test compare it without a check of its
// own.
std::vector<std::string> labels_of(const DistMat& m) {
    std::vector<std::string> out;
    if (m.labels)
        for (int i = 0; i < m.size; ++i)
            out.push_back(str(m.labels[i]));
    return out;
}

// The lower triangle, row by row.
std::vector<double> values_of(const DistMat& m) {
    // The loop runs to dimension(), the extent of the stored values, and not to size, the declared
    // number of rows; the two can differ. A dimension of 3 gives six values in the order (0,0),
    // (1,0), (1,1), (2,0), (2,1), (2,2).
    std::vector<double> out;
    for (int i = 0; i < m.dimension(); ++i)
        for (int j = 0; j <= i; ++j)
            out.push_back(m(i, j));
    return out;
}

// A log whose numbered lines count from 1 again.
struct FreshLog : LogCapture {
    // The base class is constructed first, so capturing has begun when this call restarts the
    // numbering. The call itself adds no text, which is why a test can expect an empty log after a
    // clean read.
    FreshLog() { E.error(WARNING, "", -1); }
};

// Builds the numbered line the error reporter is expected to log. The count is padded to four
// places, so 1 becomes three blanks and a 1, and a change in the padding breaks each comparison
// that uses this. The "# 1" after the severity is fixed text and doesn't follow count.
std::string reported(const char* severity, int count, const char* place, const char* text) {
    char running[8];
    std::snprintf(running, sizeof running, "%4d", count);
    return std::string(running) + " #[" + severity + " # 1] from function \"" + place + "\" : " + text + "\n";
}

// The bodies refused or warned about below are all expected to name this one place, whichever
// check found the fault; the explanation logged before the numbered line tells them apart.
const char* const body_place = "DistMat::ReadDistanceMatrix()";

// A matrix set up as the project reader leaves it before the body.
void prepare(DistMat& m, int label_position) {
    // Position 0 means the labels stand together on the first line of the body, and 1 means each
    // row starts with its own label. The function returns void because ASSERT_EQ needs that; a
    // failed assertion leaves only this function, and the calling test carries on.
    m.name = "dm";
    m.LabelPosition = label_position;
    ASSERT_EQ(m.initializeMatrixAndArrays(3), 1);
}
} // namespace

// Each body must give the same labels and values whatever its layout, so one set of expectations
// serves all cases. The cases differ in blanks, tabs, comments after #, number notation and the
// place of the closing brace.
TEST(DistanceMatrix, LineAndColumnLayoutsReadTheSameMatrix) {
    struct Case {
        int label_position;
        const char* body;
        // The line with the brace counts too. The first body has one label line, three rows and a
        // brace line, so 5; the second closes the brace at the end of its last row, so 4. With a
        // label on each row there is no label line, which gives 4 and 3.
        int lines; // lines of the body read
    };
    const Case cases[] = {
        {0, "a b c\n0\n1 0\n2 3 0\n}\n[[Samples]]\n", 5},
        {0, "  a\tb  c   # the labels\n0\n1 0 # row 2\n2 3 0} anything\n[[Samples]]\n", 4},
        {1, "a 0\nb 1 0\nc 2 3 0\n}\n[[Samples]]\n", 4},
        {1, "a 0\nb\t1 0\nc 2.0 3e0 0.0 }\n[[Samples]]\n", 3},
    };
    for (const Case& c : cases) {
        FreshLog log;
        DistMat m;
        prepare(m, c.label_position);
        std::istringstream in(c.body);
        // Starting at 10 instead of 0 shows that the reader adds to the caller's counter and
        // doesn't set it afresh: the first case must end at 15.
        line_counter line = 10;
        EXPECT_EQ(m.ReadDistanceMatrix(in, false, line), 1) << c.body;
        EXPECT_EQ(line, 10 + c.lines) << c.body;
        EXPECT_EQ(m.size, 3);
        EXPECT_EQ(labels_of(m), (std::vector<std::string>{"a", "b", "c"})) << c.body;
        EXPECT_EQ(values_of(m), (std::vector<double>{0, 1, 0, 2, 3, 0})) << c.body;
        // The pair (2, 1) and its mirror (1, 2) must give the same value, although the body holds
        // only the lower triangle.
        EXPECT_EQ(m(2, 1), 3.0);
        EXPECT_EQ(m(1, 2), 3.0);
        // The reader leaves the stream after the body.
        my_string next;
        next.read_line(in);
        EXPECT_EQ(str(next), "[[Samples]]") << c.body;
        EXPECT_EQ(log.text(), "") << c.body;
    }
}

// Faults fall into two kinds. A surplus label or distance is only a warning: the result stays 1
// and the extra item is dropped. A missing label, row, distance or required brace, or a value that
// isn't a finite number, is an error and gives 0.
TEST(DistanceMatrix, BodyFaultsAreReportedWithTheirLine) {
    struct Case {
        int label_position;
        bool external;
        const char* body;
        int result;
        // Logged just before the numbered line. An empty string here means that the log must stay
        // wholly empty, and severity and message are then unused.
        const char* explanation;
        const char* severity;
        const char* message;
    };
    const Case cases[] = {
        {0, false, "a b c d\n0\n1 0\n2 3 0\n}\n", 1,
         "\tWarning: More labels than anticipated (3) are declared on line 1\n", "WARNING",
         "invalid value assigned to \"MatrixSize\""},
        {0, false, "a b\n0\n1 0\n2 3 0\n}\n", 0,
         "\tMissing labels on line 1. Only 2 labels were found while 3 were expected. Last correctly read "
         "label "
         "was \"b\". Aborting reading Distance Matrix\n",
         "ERROR", "error while reading haplotype labels"},
        {0, false, "a b c }\n0\n", 0,
         "\tUnexpected closing brace found on line 1. Aborting reading distance matrix.\n", "ERROR",
         "error while reading haplotype labels"},
        {0, false, "a b c\n0\n1 0\n2 x 0\n}\n", 0,
         "\tBad value (\"x\") for distance #2 on line 4. Aborting reading distance matrix.\n", "ERROR",
         "error while reading distance matrix"},
        {0, false, "a b c\n0\n1 0\n2 inf 0\n}\n", 0,
         "\tBad value (\"inf\") for distance #2 on line 4. Aborting reading distance matrix.\n", "ERROR",
         "error while reading distance matrix"},
        {0, false, "a b c\n0\n1 0\n2 3 0 7\n}\n", 1,
         "\tWarning:  Too many distances are defined on line 4(4 instead of 3)\n", "WARNING",
         "invalid value assigned to \"MatrixSize\""},
        // A short row is refused whether or not a blank ends it.
        {0, false, "a b c\n0\n1 0\n2 3\n}\n", 0,
         "\tUnable to read distance #3 on line 4. Aborting reading distance matrix.\n", "ERROR",
         "error while reading distance matrix"},
        {0, false, "a b c\n0\n1 0\n2 3 \n}\n", 0,
         "\tUnable to read distance #3 on line 4. Aborting reading distance matrix.\n", "ERROR",
         "error while reading distance matrix"},
        {1, false, "a 0\n}\n", 0, "\tUnable to read label #2 on line 2. Aborting reading Distance Matrix\n",
         "ERROR", "error while reading haplotype labels"},
        {0, false, "a b c\n0\n1 0\n", 0,
         "\tInvalid dimension for distance matrix: 3 rows were expected, but only 2 were found. Aborting "
         "reading "
         "project.\n",
         "ERROR", "error while reading distance matrix"},
        {0, true, "a b c\n0\n1 0\n", 0,
         "\tInvalid dimension for distance matrix: 3 rows were expected, but only 2 were found. Aborting "
         "reading "
         "project.\n",
         "ERROR", "error while reading distance matrix"},
        {0, false, "a b c\n0\n1 0\n2 3 0\n[[Samples]]\n}\n", 0,
         "\tNo closing brace in Matrix Data \"dm\"definition. Aborting reading project.\n", "ERROR",
         "error while reading distance matrix data"},
        {0, false, "a b c\n0\n1 0\n2 3 0\n", 0,
         "\tNo closing brace in Matrix Data \"dm\"definition. Aborting reading project.\n", "ERROR",
         "error while reading distance matrix data"},
        // Lines between the last row and the brace are passed over.
        {0, false, "a b c\n0\n1 0\n2 3 0\n4 5 6 0\n}\n", 1, "", "", ""},
        // An external file needs no brace, and may have CR LF line ends.
        {0, true, "a b c\n0\n1 0\n2 3 0", 1, "", "", ""},
        {1, true, "a 0\r\nb 1 0\r\nc 2 3 0\r\n", 1, "", "", ""},
    };
    for (const Case& c : cases) {
        FreshLog log;
        DistMat m;
        prepare(m, c.label_position);
        std::istringstream in(c.body);
        line_counter line = 0;
        EXPECT_EQ(m.ReadDistanceMatrix(in, c.external, line), c.result) << c.body;
        // The running number is always 1 here, since each case makes its own FreshLog and logs at
        // most one numbered line.
        std::string expected =
            *c.explanation ? c.explanation + reported(c.severity, 1, body_place, c.message) : std::string();
        EXPECT_EQ(log.text(), expected) << c.body;
        // After a refusal the content of the matrix isn't checked, so no test here promises what a
        // failed read leaves behind. Accepted bodies, including those with a warning, must still
        // hold exactly the three labels and six values.
        if (c.result == 1) {
            EXPECT_EQ(labels_of(m), (std::vector<std::string>{"a", "b", "c"})) << c.body;
            EXPECT_EQ(values_of(m), (std::vector<double>{0, 1, 0, 2, 3, 0})) << c.body;
        }
    }
}

// Each keyword line is given to its reader alone, with 7 as the line number that must turn up in
// the messages. The expected state covers name, size and label position together, so a reader that
// touches another field is caught.
TEST(DistanceMatrix, SectionKeywords) {
    struct Case {
        const char* line;
        int result;
        // Only a size that can't be read as a number closes the project stream. A size that is
        // read but is too small is refused with the stream left open.
        bool stream_open;
        const char* after; // name, size, label position
        const char* logged;
    };
    // Sizes are cut to whole numbers before they are checked: 4.9 is accepted as 4, while 0.5
    // becomes 0 and is refused as a bad size. A missing equal sign only warns, returns 1 and
    // leaves the old name "dm", but a name without quotes returns 0 and leaves "undefined".
    const Case cases[] = {
        {"MatrixName = \"Kimura 2P\"", 1, true, "Kimura 2P 0 0", ""},
        {"MatrixName= 'pairwise'", 1, true, "pairwise 0 0", ""},
        // A name that cannot be read refuses the project.
        {"MatrixName = pairwise", 0, true, "undefined 0 0",
         "   1 #[WARNING # 1] from function \"readStringContent(...)\" : bad value assigned to keyword in "
         "project "
         "file\n"
         "\tProject file, Line #7 : No open quote after keyword 'MatrixName'\n"
         "\tWarning: Unable to read MatrixName on line 7\n"
         "\tProject file, Line #7 : Invalid value assigned to keyword 'MatrixName'. Aborting reading "
         "project.\n"
         "   2 #[ERROR # 1] from function \"Project::newOpen()\" : error while reading distance matrix\n"},
        {"MatrixName \"pairwise\"", 1, true, "dm 0 0",
         "   1 #[WARNING # 1] from function \"checkForPresenceOfEqualSign(...)\" : missing '=' sign in "
         "keyword "
         "definition in project file\n"
         "\tProject file, Line #7 : Missing equal sign after keyword 'MatrixName'\n"},
        {"MatrixSize = 3", 1, true, "dm 3 0", ""},
        {"MatrixSize=4.9", 1, true, "dm 4 0", ""},
        {"MatrixSize = three", 0, false, "dm 0 0",
         "   1 #[WARNING # 1] from function \"readStringContent(...)\" : bad value assigned to keyword in "
         "project "
         "file\n"
         "\tProject file, Line #7 : Bad value after keyword 'MatrixSize'\n"
         "\tWarning: Unable to read MatrixSize on line 7. Aborting project reading.\n"
         "   2 #[ERROR # 1] from function \"Project::newOpen()\" : invalid value assigned to "
         "\"MatrixSize\"\n"},
        {"MatrixSize = 0.5", 0, true, "dm 0 0",
         "\tBad size (0) for distance matrix \"dm\". Check size (0) reported on line 7\n"
         "   1 #[ERROR # 1] from function \"Project::newOpen()\" : invalid value assigned to "
         "\"MatrixSize\"\n"},
        {"MatrixSize = -2", 0, true, "dm 0 0",
         "\tBad size (-2) for distance matrix \"dm\". Check size (-2) reported on line 7\n"
         "   1 #[ERROR # 1] from function \"Project::newOpen()\" : invalid value assigned to "
         "\"MatrixSize\"\n"},
        {"LABELPOSITION = LINE", 1, true, "dm 0 0", ""},
        {"LABELPOSITION = COLUMN", 1, true, "dm 0 1", ""},
        {"LABELPOSITION = DIAGONAL", 0, true, "dm 0 0",
         "\tInvalid keyword for LabelPosition on line7. Aborting reading project.\n"
         "   1 #[ERROR # 1] from function \"Project::newOpen()\" : invalid value assigned to "
         "\"LabelPosition\"\n"},
    };
    // The file must exist for the stream to open; otherwise is_open() would be false from the
    // start and couldn't show which reader closed it.
    write_file("project.qep", "next line\n");
    for (const Case& c : cases) {
        FreshLog log;
        DistMat m;
        m.name = "dm";
        std::ifstream project("project.qep");
        my_string line(c.line);
        int result;
        // The reader is chosen by the keyword found in the line, so a new case with any other
        // keyword would go to readLabelPosition().
        if (line.contains("MatrixName"))
            result = m.readMatrixName(line, 7);
        else if (line.contains("MatrixSize"))
            result = m.readMatrixSize(project, line, 7);
        else
            result = m.readLabelPosition(line, 7);
        EXPECT_EQ(result, c.result) << c.line;
        EXPECT_EQ(project.is_open(), c.stream_open) << c.line;
        std::ostringstream after;
        after << m.name << " " << m.size << " " << m.LabelPosition;
        EXPECT_EQ(after.str(), c.after) << c.line;
        EXPECT_EQ(log.text(), c.logged) << c.line;
        // The matrix itself is made when its data are read.
        EXPECT_EQ(m.dimension(), 0) << c.line;
        EXPECT_EQ(m.labels, nullptr) << c.line;
    }
}

// Two limits are tested. 3e9 doesn't fit a 32-bit int, whose largest value is 2147483647, and
// throws when the keyword is read. 2000000000 fits, so it is accepted there and refused only once
// the body is seen.
TEST(DistanceMatrix, SizesAreCheckedAgainstTheirData) {
    // A size beyond the integer range is a memory failure at once.
    {
        FreshLog log;
        DistMat m;
        m.name = "dm";
        write_file("project.qep", "next line\n");
        std::ifstream project("project.qep");
        EXPECT_THROW(m.readMatrixSize(project, my_string("MatrixSize = 3e9"), 9), ExceptionType);
        EXPECT_EQ(log.text(),
                  "\tUnable to allocate memory for distance matrix \"dm\". Required size (3000000000) "
                  "reported on line 9 is probably too big...\n"
                  "   1 #[MEMORY # 1] from function \"Project::newOpen()\" : not enough memory\n");
        // The throw comes before the size is stored, so the matrix keeps its initial 0.
        EXPECT_EQ(m.size, 0);
    }
    // A large size is recorded without claiming memory, and refused against
    // the data that follow it.
    FreshLog log;
    DistMat m;
    m.name = "dm";
    write_file("project.qep", "next line\n");
    std::ifstream project("project.qep");
    // A lower triangle of this size would need about 2e18 values, so success here is possible only
    // because the keyword reader reserves nothing; the dimension of 0 below confirms it.
    EXPECT_EQ(m.readMatrixSize(project, my_string("MatrixSize = 2000000000"), 9), 1);
    EXPECT_EQ(m.size, 2000000000);
    EXPECT_EQ(m.dimension(), 0);
    write_file("body.txt", "a b c\n0\n1 0\n2 3 0\n}\n");
    std::ifstream body("body.txt");
    line_counter line = 0;
    EXPECT_EQ(m.ReadDistanceMatrix(body, false, line), 0);
    // Still 0 after the refusal: the size was weighed against the short body before any storage
    // was made.
    EXPECT_EQ(m.dimension(), 0);
    EXPECT_EQ(log.text(),
              "\tThe size (2000000000) of distance matrix \"dm\" is larger than its data can hold. "
              "Aborting reading distance matrix.\n"
              "   1 #[ERROR # 1] from function \"DistMat::ReadDistanceMatrix()\" : invalid value assigned "
              "to \"MatrixSize\"\n");
}

// Covers assignment, copy construction, self-assignment, a constant-mode source and reset(), in
// that order; the later steps reuse the two copies made at the start.
TEST(DistanceMatrix, CopiesAreDeepAndResetEmpties) {
    // Made on the heap so that it can be deleted before the copies are looked at. A copy that
    // shared the label or value arrays would then be reading freed memory.
    auto* source = new DistMat;
    prepare(*source, 1);
    source->labels[0] = "a";
    source->labels[1] = "b";
    source->labels[2] = "c";
    (*source)(2, 1) = 3.0;
    source->profile.Title = "t";

    DistMat copy;
    copy = *source;
    DistMat constructed(*source);
    delete source;
    for (const DistMat* m : {&copy, &constructed}) {
        EXPECT_EQ(str(m->name), "dm");
        EXPECT_EQ(m->LabelPosition, 1);
        EXPECT_EQ(str(m->profile.Title), "t");
        EXPECT_EQ(labels_of(*m), (std::vector<std::string>{"a", "b", "c"}));
        // Only (2, 1) was set, and it is the fifth value of the lower triangle, after the rows {0}
        // and {0, 0} and the value at (2, 0).
        EXPECT_EQ(values_of(*m), (std::vector<double>{0, 0, 0, 0, 3, 0}));
    }

    // Assigning a matrix to itself keeps it.
    DistMat& same = copy;
    // Through the reference this assigns the object to itself. An assignment that released its
    // arrays before copying would lose both the labels and the values.
    copy = same;
    EXPECT_EQ(labels_of(copy), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(copy(2, 1), 3.0);

    // A constant-mode source gives explicit values.
    DistMat conventional(2);
    // In constant mode a distance is 0 on the diagonal and 1 elsewhere, whatever is stored. The
    // copy has the mode off, so it must hold these as real values, {0, 1, 0} for two rows. It also
    // gives up its earlier three labels, as the source has none.
    conventional.constant_mode = 1;
    copy = conventional;
    EXPECT_EQ(copy.constant_mode, 0);
    EXPECT_EQ(copy.size, 0);
    EXPECT_EQ(copy.labels, nullptr);
    EXPECT_EQ(values_of(copy), (std::vector<double>{0, 1, 0}));

    // Switched on first so that the check after reset() proves the mode is cleared and wasn't just
    // off already.
    constructed.constant_mode = 1;
    constructed.reset();
    EXPECT_EQ(constructed.size, 0);
    EXPECT_EQ(str(constructed.name), "");
    EXPECT_EQ(constructed.labels, nullptr);
    EXPECT_EQ(constructed.constant_mode, 0);
    // Six zeros mean that the dimension is still 3: reset() clears the values and sets size to 0
    // but keeps the extent of the storage.
    EXPECT_EQ(values_of(constructed), std::vector<double>(6, 0.0));
}

TEST(DistanceMatrix, WriterAndReadBack) {
    FreshLog log;
    DistMat m;
    prepare(m, 1);
    std::istringstream in("a 0\nb 0.5 0\nc 2 3.25 0\n}\n");
    line_counter line = 0;
    ASSERT_EQ(m.ReadDistanceMatrix(in, false, line), 1);

    // Set here as well because the flag is global and decides which form operator<< writes.
    xmlOutput = false;
    std::ostringstream out;
    out << m;
    // The matrix was read with a label on each row, yet the writer puts the labels on one line and
    // says LINE. Values have five decimals, so 0.5 and 3.25 come back unchanged; a value needing
    // more digits would not.
    const std::string section = "\t[[DistanceMatrix]]\n\n"
                                "\t\tMatrixName= \"dm\"\n"
                                "\t\tMatrixSize= 3\n"
                                "\t\tLabelPosition=LINE\n"
                                "\t\tMatrixData={\n"
                                "\n"
                                "a b c \n"
                                "   0.00000\n"
                                "   0.50000   0.00000\n"
                                "   2.00000   3.25000   0.00000\n"
                                "\t\t}\n";
    EXPECT_EQ(out.str(), section);

    // Without its empty line, the body reads back in the LINE layout.
    std::string body = section.substr(section.find("a b c"));
    DistMat back;
    // Position 0 matches the layout the writer uses, not the position 1 of the matrix that was
    // written.
    prepare(back, 0);
    std::istringstream again(body);
    line = 0;
    EXPECT_EQ(back.ReadDistanceMatrix(again, false, line), 1);
    EXPECT_EQ(labels_of(back), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(values_of(back), values_of(m));

    // XML results wrap the values in their element.
    xmlOutput = true;
    // A fixed value makes the time attribute in the expected text predictable.
    TXmlTag::time = "T";
    std::ostringstream xml;
    xml << m;
    // Put back before the checks, so that a failing check can't leave XML output on for the tests
    // that follow.
    xmlOutput = false;
    EXPECT_NE(xml.str().find("a b c \n"
                             "</data> <hapDistMatrix time=\"T\">\n\n"
                             "   0.00000\n"
                             "   0.50000   0.00000\n"
                             "   2.00000   3.25000   0.00000</hapDistMatrix> <data>\n\n"
                             "\n\t\t}\n"),
              std::string::npos)
        << xml.str();
    EXPECT_EQ(log.text(), "");
}

// The same matrix goes through both writers: operator<< keeps the characters as they are, and
// print_in_document() replaces &, <, > and ' by entities in the name and labels. Raw text is what
// the project reader expects, while markup characters would break the result document.
TEST(DistanceMatrix, NameAndLabelsAsTheyAreInAProjectFileEscapedInTheResultDocument) {
    FreshLog log;
    DistMat m;
    prepare(m, 0);
    m.name = "d&<'>";
    std::istringstream in("a&b <c> d'\n0\n1 0\n2 3 0\n}\n");
    line_counter line = 0;
    ASSERT_EQ(m.ReadDistanceMatrix(in, false, line), 1) << log.text();
    xmlOutput = false;
    std::ostringstream file, document;
    file << m;
    m.print_in_document(document);
    // Shared by both expectations, since the numbers and the closing brace hold nothing to escape.
    const std::string rows = "   0.00000\n   1.00000   0.00000\n   2.00000   3.00000   0.00000\n\t\t}\n";
    EXPECT_EQ(file.str(), "\t[[DistanceMatrix]]\n\n\t\tMatrixName= \"d&<'>\"\n\t\tMatrixSize= 3\n"
                          "\t\tLabelPosition=LINE\n\t\tMatrixData={\n\na&b <c> d' \n" +
                              rows);
    EXPECT_EQ(document.str(), "\t[[DistanceMatrix]]\n\n\t\tMatrixName= \"d&amp;&lt;&#39;&gt;\"\n"
                              "\t\tMatrixSize= 3\n\t\tLabelPosition=LINE\n\t\tMatrixData={\n\n"
                              "a&amp;b &lt;c&gt; d&#39; \n" +
                                  rows);
}

// An empty matrix writes nothing and logs nothing. One without labels is still written, with an
// empty label line and one INFO entry, and constant mode puts a sentence where the values would
// stand.
TEST(DistanceMatrix, WriterWithoutLabelsOrInConstantMode) {
    FreshLog log;
    DistMat empty;
    std::ostringstream nothing;
    nothing << empty;
    EXPECT_EQ(nothing.str(), "");

    DistMat m(2);
    // Set by hand because the constructor taking a dimension leaves size at 0, and the section
    // prints a size of 2.
    m.size = 2;
    m.name = "conventional";
    m.constant_mode = 1;
    std::ostringstream out;
    out << m;
    EXPECT_EQ(out.str(), "\t[[DistanceMatrix]]\n\n"
                         "\t\tMatrixName= \"conventional\"\n"
                         "\t\tMatrixSize= 2\n"
                         "\t\tLabelPosition=LINE\n"
                         "\t\tMatrixData={\n"
                         "\n"
                         "\n"
                         "\nConventional FST Matrix: Dij=1 if i!=j and O else:\n\n"
                         "\n\t\t}\n");
    EXPECT_EQ(log.text(),
              reported("INFO", 1, "operator <<(ostream& os, DistMat& DM)", "missing haplotype label(s)"));
}

TEST(DistanceMatrix, ExternalFileNames) {
    FreshLog log;
    DistMat m;
    my_string path;
    // With no run settings attached there is no folder to put in front, so the name comes back
    // unchanged and the problem is only logged.
    EXPECT_EQ(str(m.build_ext_name(path, my_string("dist.txt"))), "dist.txt");
    EXPECT_EQ(log.text(), "Pointer to project dir is not initialized. ERROR\n");

    settings run;
    run.ProjectDirectory = "/data/project/";
    m.profile.RunSettings = &run;
    // The same path object is passed each time, so every call has to replace the earlier result
    // and not add to it.
    EXPECT_EQ(str(m.build_ext_name(path, my_string("dist.txt"))), "/data/project/dist.txt");
    // A relative name with folders lies in the project folder too, not in the
    // working directory; only an absolute name is taken as given.
    EXPECT_EQ(str(m.build_ext_name(path, my_string("sub/dist.txt"))), "/data/project/sub/dist.txt");
    EXPECT_EQ(str(m.build_ext_name(path, my_string("/other/dist.txt"))), "/other/dist.txt");
}
