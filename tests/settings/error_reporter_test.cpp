/*
 * Checks the reporter E: the form and numbering of its log lines, the copy sent to an echo stream,
 * the exception of a memory report, the holding of reports made on another thread, and the table
 * of message texts. A log line carries a running number, the severity with a count of its own, the
 * function name and the text; the echo leaves out the running number and the function. E is one
 * global object, so a test that sets its echo stream or opens a log also puts that back.
 */
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "settings/settings.h"
#include "support/test_files.h"

namespace {
// A newline at the end of the text adds no empty line, so the size of the result is the number of
// reports written.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}
} // namespace

// The running number goes 1, 2, 3 over all reports, while the second warning is WARNING # 2
// because the error between them has its own count.
TEST(ErrorReporter, NumbersLinesPerSeverityAndEchoes) {
    LogCapture log;
    std::ostringstream document;
    E.echo_stream = &document;
    E.error(WARNING, "Project::newOpen()", 188);
    E.error(ERROR, "skip_comments()", 100);
    E.error(WARNING, "readStringContent(...)", 190);
    // E keeps only a pointer to the local stream, so it must be cleared before the stream goes out
    // of scope.
    E.echo_stream = nullptr;

    auto lines = lines_of(log.text());
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0],
              "   1 #[WARNING # 1] from function \"Project::newOpen()\" : missing '=' sign in keyword "
              "definition in project file");
    EXPECT_EQ(lines[1],
              "   2 #[ERROR # 1] from function \"skip_comments()\" : invalid character in input file");
    EXPECT_EQ(lines[2],
              "   3 #[WARNING # 2] from function \"readStringContent(...)\" : bad value assigned to keyword "
              "in project file");
    EXPECT_EQ(document.str(), " #[WARNING # 1] : missing '=' sign in keyword definition in project file\n"
                              " #[ERROR # 1] : invalid character in input file\n"
                              " #[WARNING # 2] : bad value assigned to keyword in project file\n");
}

TEST(ErrorReporter, ReportsBeforeAnyLogAreDropped) {
    E.error(WARNING, "early()", 1);
    E.error(MEMORY, "early()", 0); // dropped, and not raised either
    LogCapture log;
    // The dropped reports used up no number: this one is still number 1.
    E.error(INFO, "later()", 191);
    EXPECT_EQ(log.text(),
              "   1 #[INFO # 1] from function \"later()\" : reading sample data in external file\n");
}

TEST(ErrorReporter, DebugAndUnknownSeverities) {
    LogCapture log;
    std::ostringstream document;
    E.echo_stream = &document;
    // For DEBUG the second argument is the note itself: the message number is not looked up, no
    // function is named and nothing is echoed, yet the note takes a running number.
    E.error(DEBUG, "a debug note", 5);
    // A severity outside the known ones is written as an ERROR and counted with the errors: it
    // gets ERROR # 2 here and the true error after it # 3.
    E.error(static_cast<ErrorType>(7), "odd()", 9);
    E.error(ERROR, "next()", 9);
    E.echo_stream = nullptr;
    auto lines = lines_of(log.text());
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "   1 #[DEBUG # 1] a debug note");
    EXPECT_EQ(lines[1], "   2 #[ERROR # 2] from function \"odd()\" : invalid stream");
    EXPECT_EQ(lines[2], "   3 #[ERROR # 3] from function \"next()\" : invalid stream");
    EXPECT_EQ(document.str(), " #[ERROR # 2] : invalid stream\n #[ERROR # 3] : invalid stream\n");
}

TEST(ErrorReporter, MemoryReportIsWrittenThenThrown) {
    LogCapture log;
    std::ostringstream document;
    E.echo_stream = &document;
    try {
        // The throw comes after both the log and the echo were written, so the report is on record
        // even if the caller gives up. The exception is caught by value and equals 0.
        E.error(MEMORY, "my_string::reverse_string()", 0);
        FAIL() << "no exception";
    } catch (ExceptionType e) {
        EXPECT_EQ(e, 0);
    }
    E.echo_stream = nullptr;
    EXPECT_EQ(log.text(),
              "   1 #[MEMORY # 1] from function \"my_string::reverse_string()\" : not enough memory\n");
    EXPECT_EQ(document.str(), " #[MEMORY # 1] : not enough memory\n");
}

TEST(ErrorReporter, ResetAndLargeRunningNumbers) {
    LogCapture log;
    E.error(WARNING, "a()", 1);
    E.error(ERROR, "a()", -1); // resets, writes nothing
    E.error(WARNING, "b()", 1);
    // After the reset, b() has number 1 and the loop takes 2 to 9999. With the line of a() from
    // before the reset that makes 10000 lines, the last one numbered 9999.
    for (int i = 0; i < 9998; ++i)
        E.error(INFO, "c()", 17);
    auto lines = lines_of(log.text());
    ASSERT_EQ(lines.size(), 10000u);
    EXPECT_EQ(lines[1].substr(0, 19), "   1 #[WARNING # 1]");
    EXPECT_EQ(lines[9999].substr(0, 22), "9999 #[INFO # 9998] fr");
    // The number is padded to four places but not cut: 10000 makes the line one character longer,
    // so the same 22 characters now end one letter earlier.
    E.error(INFO, "d()", 17);
    EXPECT_EQ(lines_of(log.text()).back().substr(0, 22), "10000 #[INFO # 9999] f");
}

// Closing a log does not reset the counts: after a warning and an error in the first file, the
// second file opens with number 3 and WARNING # 2.
TEST(ErrorReporter, NumberingContinuesIntoTheNextLog) {
    E.init_log_file("first.txt", false);
    E.error(WARNING, "one()", 1);
    E.error(ERROR, "one()", 1);
    E.CloseLog_file();
    E.init_log_file("second.txt", false);
    E.error(WARNING, "two()", 1);
    E.CloseLog_file();
    EXPECT_EQ(read_file("second.txt"), "   3 #[WARNING # 2] from function \"two()\" : array out of bounds\n");
}

TEST(ErrorReporter, ReportsReachTheLogWhilePlainMessagesAreRedirected) {
    LogCapture log;
    std::ostringstream scratch;
    // _AOS_ is global and would point at a dead local after the test, so the old stream is kept
    // and put back before the checks.
    std::ostream* saved = _AOS_;
    _AOS_ = &scratch;
    E.error(WARNING, "scan()", 210);
    _AOS_ = saved;
    EXPECT_EQ(log.text(),
              "   1 #[WARNING # 1] from function \"scan()\" : Too many mutations during simulations\n");
    EXPECT_EQ(scratch.str(), "");
}

TEST(MessageTable, HoldsTheTexts) {
    EXPECT_EQ(E.messages.count, Errors::number_of_messages);
    struct Case {
        int number;
        const char* text;
    };
    const Case cases[] = {
        {0, "not enough memory"},
        {14, "no value assigned to \"MatrixSize\""},
        {74, "invalid value assigned to \"GenotypicData: setting to default\""},
        {99, "unable to open Qelevand ini file"},
        {103, "unable to open Qelevand input file"},
        {110, "sum of haplotype frequencies do not Add up to specified number"},
        {141, "sum of haplotype frequencies do not match specified sample size : adjusting sample size"},
        {185, "Roundoff problem in lnsrch."},
        {195, "External definition of the \"Genetic Structure\" is not supported anymore in ver 3"},
        {209, "Attempting to read a too long string "},
        {210, "Too many mutations during simulations"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(E.message(c.number).c_str(), c.text) << c.number;

    // Pairs that share a text, and the only texts that end with a blank.
    const int same[][2] = {{13, 24}, {46, 56}, {48, 57}, {145, 159}};
    for (auto& pair : same)
        EXPECT_STREQ(E.message(pair[0]).c_str(), E.message(pair[1]).c_str());
    std::set<int> trailing;
    std::set<std::string> distinct;
    for (int k = 0; k < Errors::number_of_messages; ++k) {
        std::string text = E.message(k).c_str();
        // The test for an empty text must come first, since back() is undefined on an empty
        // string.
        if (!text.empty() && text.back() == ' ') trailing.insert(k);
        distinct.insert(text);
    }
    EXPECT_EQ(trailing, (std::set<int>{164, 177, 178, 179, 180, 181, 209}));
    EXPECT_EQ(distinct.size(), static_cast<std::size_t>(Errors::number_of_messages - 4));
}

// Reports made while a HoldReports lives are kept, on whichever thread, and
// reach the log in the order made when replayed; a memory report is still
// thrown, when made and when replayed.
TEST(ErrorReporter, HeldReportsReachTheLogWhenReplayed) {
    LogCapture log;
    E.error(WARNING, "before()", 188);
    HeldReports held;
    // The thread is joined before anything else happens, so held is filled by one thread and
    // replayed by the other without overlap, and hold has ended by then.
    std::thread([&] {
        HoldReports hold(held);
        E.error(ERROR, "first()", 100);
        E.error(WARNING, "second()", 190);
        EXPECT_THROW(E.error(MEMORY, "third()", 0), ExceptionType);
    }).join();
    EXPECT_EQ(lines_of(log.text()).size(), 1u);
    E.error(WARNING, "between()", 188);
    // Numbers are given at replay, not when the report was made: before() and between() have taken
    // 1 and 2, so first() gets 3, second() gets 4 as WARNING # 3, and third() gets 5. The memory
    // report throws again, yet the held list ends up empty.
    EXPECT_THROW(held.replay(), ExceptionType);
    EXPECT_TRUE(held.empty());
    const auto lines = lines_of(log.text());
    ASSERT_EQ(lines.size(), 5u) << log.text();
    EXPECT_EQ(lines[2].substr(0, 38), "   3 #[ERROR # 1] from function \"first");
    EXPECT_EQ(lines[3].substr(0, 41), "   4 #[WARNING # 3] from function \"second");
    EXPECT_NE(lines[4].find("#[MEMORY # 1] from function \"third()\""), std::string::npos);
    // Reports of the thread itself are not held.
    E.error(WARNING, "after()", 188);
    EXPECT_EQ(lines_of(log.text()).size(), 6u);
}
