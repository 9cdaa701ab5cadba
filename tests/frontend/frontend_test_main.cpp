// Runs the front end's tests of one process with Qt's offscreen platform,
// inside a temporary working directory of their own whose "side" folder is
// the side directory; both are removed afterwards.
#include <gtest/gtest.h>

#include <QApplication>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "unscripted_shell.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    std::string dir = (std::filesystem::temp_directory_path() / "qelfront.XXXXXX").string();
    if (!mkdtemp(dir.data()) || chdir(dir.c_str()) != 0) {
        std::perror("cannot make the temporary working directory");
        return 2;
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("QELEVAND_SIDE_DIR", (dir + "/side").c_str(), 1);
    unsetenv("QELEVAND_LAUNCH_LOG");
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
