// The settings writer, and the round trip of its files through the reader of
// the build under test (both builds read the same files).
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <sstream>
#include <string>

#include "project/project.h"
#include "settings/settings.h"
#include "support/distinct_settings.h"
#include "support/test_files.h"

#ifndef QEL_SOURCE_DIR
#error "QEL_SOURCE_DIR must name the source tree"
#endif

namespace {
std::string golden(const std::string& name) {
    return read_file(std::string(QEL_SOURCE_DIR) + "/tests/settings/golden/" + name);
}

// Passes on the writer's result: 1 when the file was written, 0 when it could not be opened.
int write(settings& s, const char* name) {
    my_string path(name);
    return s.print_settings(path);
}

// The distinct values of a settings file; PrintPopDistMat carries the
// value of PrintHaplDistMat.
std::string with_distinct_values(const std::string& file) {
    // GameticPhaseIsKnown is written from the project's own flag, which the
    // reader does not set.
    std::string out = ::with_distinct_values(file, {{"GameticPhaseIsKnown", "0"}, {"PrintPopDistMat", "__PRINT__"}});
    // The match refers to characters inside out, so out must stay unchanged until the digits are
    // taken from it. If PrintHaplDistMat were given 41, the placeholder of PrintPopDistMat would
    // become 41 too. The line ends around the pattern keep it to that exact key.
    std::smatch m;
    std::regex_search(out, m, std::regex("\nPrintHaplDistMat=(\\d+)\n"));
    return std::regex_replace(out, std::regex("__PRINT__"), m[1].str());
}
} // namespace

TEST(SettingsWriter, FreshObjectWritesTheDocumentedFile) {
    settings s;
    ASSERT_EQ(write(s, "fresh.qes"), 1);
    EXPECT_EQ(read_file("fresh.qes"), golden("default_settings.qes"));
}

// Reads a file in which the keys carry different values and writes it again. A key that is
// skipped, or stored in another key's field, changes the second file.
TEST(SettingsWriter, EveryWrittenKeyReadsBack) {
    const std::string distinct = with_distinct_values(golden("default_settings.qes"));
    write_file("distinct.qes", distinct);
    settings s;
    my_string path("distinct.qes");
    ASSERT_EQ(s.read_settings(path), 1);
    ASSERT_EQ(write(s, "again.qes"), 1);
    EXPECT_EQ(read_file("again.qes"), distinct);
}

TEST(SettingsWriter, SpecialKeys) {
    settings s;
    // Each pair of fields gets opposite values to show which one the writer uses. Both keys of the
    // distance matrices come out as 1, from PrintHaplDistMat, and the phase key comes out as 1,
    // from ProjectGameticPhase.
    s.PrintHaplDistMat = 1;
    s.PrintPopDistMat = 0;
    s.ProjectGameticPhase = 1;
    s.GameticPhaseIsKnown = 0;
    write(s, "special.qes");
    const std::string text = read_file("special.qes");
    EXPECT_NE(text.find("\nPrintHaplDistMat=1\n"), std::string::npos);
    EXPECT_NE(text.find("\nPrintPopDistMat=1\n"), std::string::npos);
    EXPECT_NE(text.find("\nGameticPhaseIsKnown=1\n"), std::string::npos);

    settings back;
    my_string path("special.qes");
    back.read_settings(path);
    EXPECT_EQ(back.GameticPhaseIsKnown, 1);
    // The reader fills GameticPhaseIsKnown only, so the project's flag keeps its initial 0
    // although the file says 1.
    EXPECT_EQ(back.ProjectGameticPhase, 0);
    EXPECT_EQ(back.PrintHaplDistMat, 1);
    EXPECT_EQ(back.PrintPopDistMat, 1);
}

TEST(SettingsWriter, UnwritableFileIsReported) {
    // Has to exist before the write, so that the message is captured.
    LogCapture log;
    settings s;
    EXPECT_EQ(write(s, "no_such_folder/x.qes"), 0);
    EXPECT_NE(log.text().find("\"settings::print_settings()\" : unable to open Qelevand ini file"),
              std::string::npos);
}

TEST(SettingsWriter, ProjectWritesItsAssociatedSettings) {
    // The writer fails when the folder is missing, so it is made first; an existing one is no
    // error.
    std::filesystem::create_directory("data");
    settings::input_file = (working_dir() + "data/test.qep").c_str();
    Project project;
    project.Settings.TaskNumber = 512;
    project.save_associated_set();
    // The settings file takes the project's path with the extension changed from qep to qes.
    EXPECT_EQ(std::string(project.Settings.SettingsFileName.c_str()), working_dir() + "data/test.qes");
    EXPECT_NE(read_file("data/test.qes").find("\nTaskNumber=512\n"), std::string::npos);
}
