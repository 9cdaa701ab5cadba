// Runs the front end's tests of one process with Qt's offscreen platform, or
// with the platform QT_QPA_PLATFORM names (xcb under Xvfb, for the window's
// tests on a display server).
// Every test gets a fresh working directory of its own under a temporary
// folder, whose "side" folder is its side directory, so that a test sees no
// file of the tests before it, whether the process runs one test or all.
// The temporary folder is removed afterwards.
#include <gtest/gtest.h>

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "support/folder_per_test.h"
#include "unscripted_shell.h"


int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    std::string dir = (std::filesystem::temp_directory_path() / "qelfront.XXXXXX").string();
    if (!mkdtemp(dir.data()) || chdir(dir.c_str()) != 0) {
        std::perror("cannot make the temporary working directory");
        return 2;
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::testing::UnitTest::GetInstance()->listeners().Append(new FolderPerTest(dir, [](const std::string& test_dir) {
        setenv("QELEVAND_SIDE_DIR", (test_dir + "/side").c_str(), 1);
        unsetenv("QELEVAND_LAUNCH_LOG");
    }));
    int result;
    {
        QApplication app(argc, argv);
        // Nobody clicks in a test: a box or dialog that no test scripted
        // fails the test instead of waiting forever.
        fronttest::UnscriptedShell unscripted;
        fronttest::ModalWatch watch;
        result = RUN_ALL_TESTS();
    }
    if (chdir("/") == 0) std::filesystem::remove_all(dir);
    return result;
}
