/*
 * Checks the functions that read a project file from a stream: the tests feed them a few lines and
 * assert the return code, the value filled and often the next unread character. That character
 * matters because the calls are chained on one stream, each starting where the one before stopped.
 * LogCapture holds what the lexer reports, which tells a silent 0 from a reported one.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "foundation/public.h"
#include "settings/settings.h"
#include "support/test_files.h"

namespace {
// The lexer works on project files: read the fixture through a file stream.
std::ifstream open_fixture(const std::string& content) {
    // The same name serves each fixture, so a test finishes reading one stream before it opens the
    // next.
    write_file("fixture.qep", content);
    return std::ifstream("fixture.qep");
}

std::string str(const my_string& s) {
    return s.c_str();
}
} // namespace

TEST(Lexer, GetIntNeedsTheNumberRightAfterTheEqualSign) {
    std::istringstream direct("12\n");
    int value = 0;
    EXPECT_EQ(get_int(direct, value), 1);
    EXPECT_EQ(value, 12);

    // get_int skips no blank and takes no sign: the first character must be a digit.
    std::istringstream blank(" 12\n");
    EXPECT_EQ(get_int(blank, value), 0);
    std::istringstream minus("-3\n");
    EXPECT_EQ(get_int(minus, value), 0);
    std::istringstream empty("\n");
    EXPECT_EQ(get_int(empty, value), 0);
}

TEST(Lexer, GetQstringValues) {
    LogCapture log;
    auto in = open_fixture("# a comment line\n  \"My title\" rest\n'ab'\nword} more\npath/to/x\n'c'\n");
    my_string value;
    EXPECT_EQ(get_qstring(in, value), 1);
    EXPECT_EQ(str(value), "My title");

    in.ignore(100, '\n');
    // The value is filled although the call returns 0 and logs an error, so a filled value is no
    // proof of success. The stream stays usable: the next call reads on without a clear.
    EXPECT_EQ(get_qstring(in, value), 0);
    EXPECT_EQ(str(value), "ab");
    EXPECT_NE(log.text().find(
                  "\"get_qstring(ifstream& ifs, my_string& s)\" : unable to read a character in input file"),
              std::string::npos);

    EXPECT_EQ(get_qstring(in, value), 1);
    EXPECT_EQ(str(value), "word");
    EXPECT_EQ(in.get(), '}');

    in.ignore(100, '\n');
    EXPECT_EQ(get_qstring(in, value), 1);
    EXPECT_EQ(str(value), "path");

    in.ignore(100, '\n');
    EXPECT_EQ(get_qstring(in, value), 1);
    EXPECT_EQ(str(value), "c");
}

TEST(Lexer, GetQstringRefusesOtherCharacters) {
    auto in = open_fixture("  {data\n");
    // The preset text shows that a refusal leaves the value untouched; the blanks are consumed,
    // the brace is not.
    my_string value("kept");
    EXPECT_EQ(get_qstring(in, value), 0);
    EXPECT_EQ(str(value), "kept");
    EXPECT_EQ(in.get(), '{');
}

TEST(Lexer, GetNextIdent) {
    auto in = open_fixture("  NbSamples = 4\n[[Samples]]\n");
    my_string keyword;
    // The equal sign is consumed with the blank before it, but the blank after it stays. get_int
    // would return 0 there, as it needs the digit next.
    EXPECT_EQ(get_next_ident(in, keyword), 1);
    EXPECT_EQ(str(keyword), "nbsamples");
    EXPECT_EQ(in.get(), ' ');
    EXPECT_EQ(in.get(), '4');
    in.ignore(100, '\n');
    EXPECT_EQ(get_next_ident(in, keyword), 0);
    EXPECT_EQ(in.get(), '[');
}

TEST(Lexer, ReadsEveryKeywordAndSubSectionOfTheTables) {
    std::string text;
    // Since get_next_ident lowers the case, an entry of Identifiers with a capital would fail the
    // comparison below.
    for (const my_string& id : Identifiers)
        text += "  " + std::string(id.c_str()) + " = 1 # value\n";
    auto in = open_fixture(text);
    for (const my_string& id : Identifiers) {
        my_string keyword;
        // After a failed read the stream and the table would be out of step, so the test stops
        // here.
        ASSERT_EQ(get_next_ident(in, keyword), 1);
        EXPECT_EQ(str(keyword), str(id));
        EXPECT_EQ(is_identifier(keyword), 1);
        in.ignore(1000, '\n');
    }

    // The order matters: get_next_subsection returns the place of the name in this list counted
    // from 1, so Samples gives 3.
    const char* headers[] = {"DistanceMatrix", "HaplotypeDefinition", "Samples", "Structure", "Mantel"};
    std::string sections;
    // Each header has a bracket in the comment before it and a keyword line after it; the search
    // must pass both to reach the next header.
    for (const char* h : headers)
        sections += "# comment [x]\n  [[" + std::string(h) + "]]  # trailing\nKey=1\n";
    auto sub = open_fixture(sections);
    for (int k = 1; k <= 5; ++k) {
        my_string name;
        EXPECT_EQ(get_next_subsection(sub, name), k) << headers[k - 1];
    }
}

TEST(Lexer, IsIdentifierIsCaseSensitive) {
    my_string mixed("NbSamples"), lower("nbsamples");
    // No case is folded here, so a keyword has to come through get_next_ident, which lowers it,
    // before it is looked up.
    EXPECT_EQ(is_identifier(mixed), 0);
    EXPECT_EQ(is_identifier(lower), 1);
}

TEST(Lexer, GetNextSubsection) {
    LogCapture log;
    auto in = open_fixture("   [[Samples]]\n");
    my_string name;
    EXPECT_EQ(get_next_subsection(in, name), 3);
    EXPECT_EQ(str(name), "samples");
    // The end of the file gives 0 without a message and with the stream not failed; the unknown
    // name below gives 0 as well, but is logged.
    EXPECT_EQ(get_next_subsection(in, name), 0);
    EXPECT_FALSE(in.fail());
    EXPECT_EQ(log.text(), "");

    auto unknown = open_fixture("[[Elsewhere]]\n");
    EXPECT_EQ(get_next_subsection(unknown, name), 0);
    EXPECT_NE(log.text().find("\"get_next_subsection() (\"elsewhere\"\""), std::string::npos);
}

TEST(Lexer, GoToSectionPassesCommentsAndLinesOfAnyLength) {
    std::string long_comment = "# " + std::string(500, 'c') + "\n";
    std::string long_keyword = "Note=" + std::string(200, 'k') + "\n";
    auto in = open_fixture(long_comment + long_keyword + long_comment + "[Profile]\n  Title=\"t\"\n");
    EXPECT_EQ(go_to_section(in, "Profile"), 1);
    my_string keyword;
    EXPECT_EQ(get_next_ident(in, keyword), 1);
    EXPECT_EQ(str(keyword), "title");
}

TEST(Lexer, PositionAfterFindsSectionSubSectionAndKeyword) {
    const char* project =
        "[Profile]\nTitle=\"x\"\n  NbSamples=3\n[Data]\n[[HaplotypeDefinition]]\nHaplList={\n}\n"
        "[[Samples]]\nSampleName=\"a\"\n";
    auto in = open_fixture(project);
    // PROFILE finds [Profile], so case does not count. The stream is left right after the equal
    // sign, where get_int finds the digit 3.
    EXPECT_EQ(position_after(in, "PROFILE", "", "NbSamples"), 1);
    int n = 0;
    EXPECT_EQ(get_int(in, n), 1);
    EXPECT_EQ(n, 3);

    // A header search leaves the stream after the first "]" of the header.
    auto sub = open_fixture(project);
    EXPECT_EQ(position_after(sub, "data", "Samples", ""), 1);
    EXPECT_EQ(sub.get(), ']');
}

TEST(Lexer, PositionAfterFailsOnAMissingSection) {
    auto in = open_fixture("[Profile]\nTitle=\"x\"\n");
    EXPECT_EQ(go_to_section(in, "Structure"), 0);
}

TEST(Lexer, PositionAfterReportsAnUnreadableSubSectionHeader) {
    LogCapture log;
    auto in = open_fixture("[Profile]\n[Data]\n");
    EXPECT_EQ(go_to_sub_section(in, "Samples"), 0);
    EXPECT_FALSE(in.fail()); // cleared so that the caller can reposition the stream
    EXPECT_NE(log.text().find("\"position_after() (3)\" : unable to find section in profile"),
              std::string::npos);
}

TEST(Lexer, SkipCommentsReportsAnUnexpectedCharacter) {
    LogCapture log;
    auto in = open_fixture("  # note\n\n  =value\n");
    EXPECT_EQ(skip_comments(in), 0);
    EXPECT_EQ(in.get(), 'v'); // the "=" stays consumed
    std::string text = log.text();
    EXPECT_NE(text.find(" ** a_public::skip_comments_l_253:the character is not the expected one c:=\n"),
              std::string::npos);
    EXPECT_NE(
        text.find(
            "#[ERROR # 1] from function \"skip_comments(ifstream& ifs) (\"=\")\" : invalid character in "
            "input file"),
        std::string::npos);
}

TEST(Lexer, SkipCommentsStopsBeforeTokens) {
    // A byte beyond ASCII begins a letter of another alphabet (UTF-8).
    for (const char* start : {"[", "a", "7", "}", "\"", "'", "\xc3\x85"}) {
        auto in = open_fixture(std::string(" \t\r\n# comment\n#\n") + start + "rest\n");
        EXPECT_EQ(skip_comments(in), 1) << start;
        // get returns a byte as 0 to 255, while a plain char may be signed: c3 would then be -61
        // instead of 195 and not match without the cast.
        EXPECT_EQ(in.get(), static_cast<unsigned char>(start[0]));
    }
}

// Names and alleles may begin with a letter beyond ASCII: a word of it is
// read whole, and it is no blank at the end of a line.
TEST(Lexer, LettersBeyondAsciiBeginWords) {
    // A hex escape runs on over the hex digits that follow: the l ends it here, but a digit or a
    // letter from a to f would be taken into it.
    auto in = open_fixture("  \xc3\x85land1 rest\n");
    my_string value;
    EXPECT_EQ(get_qstring(in, value), 1);
    EXPECT_EQ(str(value), "\xc3\x85land1");
    std::istringstream letter("  \xc3\xbc a1\n");
    EXPECT_EQ(test_end_of_line(letter), 0);
    EXPECT_EQ(letter.get(), 0xc3);
}

TEST(Lexer, TestEndOfLine) {
    std::istringstream blank("   \t\nnext");
    // A result of 1 takes the newline too, so the next read is on the following line; a result of
    // 0 takes the blanks and leaves the token.
    EXPECT_EQ(test_end_of_line(blank), 1);
    EXPECT_EQ(blank.get(), 'n');
    std::istringstream comment("  # note\nnext");
    EXPECT_EQ(test_end_of_line(comment), 1);
    EXPECT_EQ(comment.get(), 'n');
    std::istringstream token("  tok\n");
    EXPECT_EQ(test_end_of_line(token), 0);
    EXPECT_EQ(token.get(), 't');
}

TEST(Lexer, GetQcharAndGetWord) {
    std::istringstream quoted("  '?'\n");
    char c = 'x';
    EXPECT_EQ(get_qchar(quoted, c), 1);
    EXPECT_EQ(c, '?');
    std::istringstream mixed(" \"-'\n");
    // The opening and closing quotes need not be of the same kind.
    EXPECT_EQ(get_qchar(mixed, c), 1);
    EXPECT_EQ(c, '-');
    std::istringstream bare("  x\n");
    c = '?';
    EXPECT_EQ(get_qchar(bare, c), 0);
    EXPECT_EQ(c, '?');
    EXPECT_EQ(bare.get(), 'x');

    auto in = open_fixture(" = DNA # comment\n# whole line\nword\n");
    my_string word;
    EXPECT_EQ(get_word(in, word), 1);
    EXPECT_EQ(str(word), "dna");
    EXPECT_EQ(get_word(in, word), 1); // the comment lines are passed over whole
    EXPECT_EQ(str(word), "word");
}
