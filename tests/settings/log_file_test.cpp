/*
 * Checks how create_log_dir turns a project path into a results folder and how the shared object E
 * opens, redirects and closes its log. The folder tests read back three things: the return value,
 * the path handed out through the last argument, and what is on disk. The log tests write through
 * aos() and E.error, then compare the files' contents; as they all work on the same E, the log one
 * test opens is state the next one meets.
 */
#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>

#include "foundation/platform.h"
#include "settings/settings.h"
#include "support/test_files.h"

TEST(ResultsFolder, MadeNextToTheProject) {
    platform_make_directory("data");
    write_file("data/run1.qep", "[Profile]\n");
    // The starting value shows whether the call assigned the argument: success overwrites it,
    // while the failure tests expect it untouched.
    my_string folder("unchanged");
    EXPECT_EQ(create_log_dir("", "data/run1.qep", folder), 1);
    EXPECT_STREQ(folder.c_str(), "data/run1.res/");
    EXPECT_TRUE(platform_is_directory("data/run1.res"));
    // A folder left by an earlier run is reused.
    EXPECT_EQ(create_log_dir("", "data/run1.qep", folder), 1);

    // The file name is appended directly, so working_dir() has to end with a separator.
    std::string absolute = working_dir() + "data/run1.qep";
    EXPECT_EQ(create_log_dir("", absolute.c_str(), folder), 1);
    EXPECT_EQ(std::string(folder.c_str()), working_dir() + "data/run1.res/");
}

TEST(ResultsFolder, MissingProjectLeavesTheFailureNote) {
    platform_make_directory("core");
    // Two old lines make it visible that the note replaces the file's content instead of being
    // appended to it.
    write_file("core/qel_pro.txt", "old content\nmore\n");
    my_string folder("unchanged");
    EXPECT_EQ(create_log_dir("core/", "nothing.qep", folder), 0);
    EXPECT_STREQ(folder.c_str(), "unchanged");
    EXPECT_EQ(read_file("core/qel_pro.txt"), "error\n");
    EXPECT_FALSE(file_exists("nothing.res"));
}

TEST(ResultsFolder, FolderThatCannotBeMadeIsAFailure) {
    // A plain file where the results folder should go.
    write_file("blocked.qep", "[Profile]\n");
    write_file("blocked.res", "not a folder");
    my_string folder("unchanged");
    EXPECT_EQ(create_log_dir("", "blocked.qep", folder), 0);
    EXPECT_STREQ(folder.c_str(), "unchanged");
    // With an empty first argument the note lands in the working directory; with "core/" it lands
    // in core/qel_pro.txt.
    EXPECT_EQ(read_file("qel_pro.txt"), "error\n");
}

TEST(LogFile, AppendOrStartAnew) {
    write_file("log.txt", "earlier\n");
    E.init_log_file("log.txt", true);
    EXPECT_EQ(E.log_open, 1);
    aos() << "added" << std::endl;
    E.CloseLog_file();
    EXPECT_EQ(read_file("log.txt"), "earlier\nadded\n");

    // Passing false empties the existing file on opening, even though nothing is written before
    // the close.
    E.init_log_file("log.txt", false);
    E.CloseLog_file();
    EXPECT_EQ(read_file("log.txt"), "");
    EXPECT_STREQ(E.log_path.c_str(), "log.txt");
}

TEST(LogFile, PlainMessagesFollowTheLatestLog) {
    E.init_log_file("a.txt", false);
    // The second opening comes without closing a.txt first, so _AOS_ has to move to the new
    // stream.
    E.init_log_file("b.txt", false);
    EXPECT_EQ(_AOS_, E.log_stream);
    aos() << "to b" << std::endl;
    E.CloseLog_file();
    // After closing, writes go nowhere and raise nothing.
    aos() << "lost" << std::endl;
    E.error(WARNING, "after()", 1);
    EXPECT_EQ(read_file("a.txt"), "");
    EXPECT_EQ(read_file("b.txt"), "to b\n");
}

TEST(LogFile, UnopenableLogDropsReports) {
    E.init_log_file("no_such_folder/log.txt", false);
    EXPECT_EQ(E.log_open, 0);
    E.error(MEMORY, "x()", 0); // dropped, not raised
    aos() << "nowhere" << std::endl;
    SUCCEED();
}

TEST(LogFile, NoLogBeforeTheFirstOpening) {
    EXPECT_EQ(_AOS_, nullptr);
    aos() << "dropped" << std::endl;
    E.error(WARNING, "x()", 1);
    EXPECT_EQ(E.log_open, 0);
}
