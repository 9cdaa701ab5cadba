/*
 * Checks the helpers that work on one line of a project file already in memory: they find the
 * equal sign, take the string or number behind it, cut a comment, recognise a full path or search
 * for a word in any case. The reading helpers return a success code and fill a value through a
 * reference; code and value are tested apart, because a failure may still leave a value. The line
 * number they are given appears in the message logged on failure.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "foundation/public.h"
#include "support/test_files.h"

namespace {
std::string str(const my_string& s) {
    return s.c_str();
}
} // namespace

TEST(LineHelpers, MissingEqualSign) {
    LogCapture log;
    EXPECT_EQ(checkForPresenceOfEqualSign("MatrixSize 3", "MatrixSize", 12), 0);
    EXPECT_EQ(log.text(),
              "   1 #[WARNING # 1] from function \"checkForPresenceOfEqualSign(...)\" : missing '=' sign in "
              "keyword definition in project file\n"
              "\tProject file, Line #12 : Missing equal sign after keyword 'MatrixSize'\n");
    // The result is the index of the sign counted from 0: two blanks and the nine letters of
    // NbSamples put it at 11.
    EXPECT_EQ(checkForPresenceOfEqualSign("  NbSamples=2", "NbSamples", 3), 11);
}

TEST(LineHelpers, QuotedStrings) {
    struct Case {
        const char* line;
        int result;
        const char* value;
        const char* detail; // the end of the log's detail line, or "" for none
    };
    // A double-quoted text may hold an apostrophe, and a comment behind the closing quote is
    // ignored. Where a quote is missing or not closed the result is 0, yet the text is still
    // stored.
    const Case cases[] = {
        {"SampleName=\"pop 1\" # x", 1, "pop 1", ""},
        {"SampleName=\"it's\"", 1, "it's", ""},
        {"SampleName='pop2'", 1, "pop2", ""},
        {"SampleName=\"pop", 0, "pop",
         " : Opened quote not closed after keyword 'SampleName'. Unable to assign value to key...\n"},
        {"SampleName='pop", 0, "pop",
         " : Opened quote not closed after keyword 'SampleName'. Unable to assign value to key...\n"},
        {"SampleName=pop", 0, "pop", " : No open quote after keyword 'SampleName'\n"},
    };
    for (const Case& c : cases) {
        LogCapture log;
        my_string value;
        EXPECT_EQ(getQuotedString(c.line, value, "SampleName", 7), c.result) << c.line;
        EXPECT_EQ(str(value), c.value) << c.line;
        std::string text = log.text();
        if (*c.detail) {
            EXPECT_NE(text.find("\"readStringContent(...)\" : bad value assigned to keyword in project file\n"
                                "\tProject file, Line #7" +
                                std::string(c.detail)),
                      std::string::npos)
                << text;
        } else {
            EXPECT_EQ(text, "") << c.line;
        }
    }
}

TEST(LineHelpers, UnquotedStringKeepsEverythingAfterTheEqualSign) {
    my_string value;
    // Nothing is trimmed: the blanks and the carriage return stay in the value. An empty text is a
    // success too and replaces the value of the call before.
    EXPECT_EQ(getUnQuotedString("DataType= DNA \r", value, "DataType", 1), 1);
    EXPECT_EQ(str(value), " DNA \r");
    EXPECT_EQ(getUnQuotedString("DataType=", value, "DataType", 1), 1);
    EXPECT_EQ(str(value), "");
}

TEST(LineHelpers, Values) {
    struct Case {
        const char* line;
        bool ok;
        double value;
    };
    // No number at all counts as 0 and succeeds; a number too large fails and leaves HUGE_VAL. The
    // Epsilon lines pass under the keyword SampleSize, so the keyword is not compared with the
    // line.
    const Case cases[] =
        {
            {"SampleSize=12", true, 12},   {"Epsilon= 1e-7", true, 1e-7},
            {"Epsilon=-2.5", true, -2.5},  {"SampleSize=", true, 0},
            {"SampleSize=12 ", false, 12}, // a trailing blank fails but the number is kept
            {"SampleSize=12x", false, 12}, {"SampleSize=1e999", false, HUGE_VAL},
        };
    for (const Case& c : cases) {
        LogCapture log;
        double value = -1;
        EXPECT_EQ(getValue(c.line, value, "SampleSize", 4), c.ok) << c.line;
        EXPECT_EQ(value, c.value) << c.line;
        if (!c.ok) {
            EXPECT_NE(log.text().find("\tProject file, Line #4 : Bad value after keyword 'SampleSize'\n"),
                      std::string::npos);
        }
    }
}

TEST(LineHelpers, CommentCutAndFullPaths) {
    my_string line("SampleName=\"pop#1\" # comment");
    // The first # cuts even inside quotes, and the closing quote goes with it; getQuotedString
    // returns 0 for such a line.
    clearLineAfterPoundSign(line);
    EXPECT_EQ(str(line), "SampleName=\"pop");
    my_string plain("Title=\"x\"");
    clearLineAfterPoundSign(plain);
    EXPECT_EQ(str(plain), "Title=\"x\"");

    EXPECT_TRUE(detectFullPathInFileName("/data/x.txt"));
    EXPECT_FALSE(detectFullPathInFileName("C:/data/x.txt"));
    EXPECT_FALSE(detectFullPathInFileName("x.txt"));
    EXPECT_FALSE(detectFullPathInFileName(""));
}

TEST(LineHelpers, NeedleInAnyCase) {
    // The slow twin: an upper-cased copy searched with strstr.
    auto naive = [](const std::string& line, const char* needle) {
        std::string upper = line;
        for (char& c : upper)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        return upper.find(needle) != std::string::npos;
    };
    // In ssamplename and "[s [Structure]" a false start comes just before the match, so the search
    // must try again from there. The codes of { and [ differ by 32, as those of a small letter and
    // its capital do: folding every character alike would take {mantel] for [MANTEL].
    const char* const lines[] = {
        "",           "SampleName=\"a\"", "  samplename = x",     "xSAMPLENAMx",
        "sAmPlEnAmE", "samplenam",        "ssamplename",          "ACGT [structure] ",
        "[MANTEL",    "{mantel]",         "a b s [s [Structure]", "120 134 SAMPLE NAME"};
    const char* const needles[] = {"SAMPLENAME", "[STRUCTURE]", "[MANTEL]", "S"};
    for (const char* line : lines)
        for (const char* needle : needles)
            EXPECT_EQ(holds_in_any_case(my_string(line), needle), naive(line, needle))
                << line << " / " << needle;

    // A needle at the very end of a long line.
    std::string sequence(300000, 'G');
    EXPECT_FALSE(holds_in_any_case(my_string(sequence.c_str()), "SAMPLENAME"));
    // The match fills positions 300000 to 300007, the last of the line, so the scan must still try
    // the last start that leaves room for 8 characters.
    EXPECT_TRUE(holds_in_any_case(my_string((sequence + "[Mantel]").c_str()), "[MANTEL]"));
}
