// Runs the tests of one process inside a temporary working directory of its
// own, removed afterwards.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    std::string dir = (std::filesystem::temp_directory_path() / "qeltest.XXXXXX").string();
    if (!mkdtemp(dir.data()) || chdir(dir.c_str()) != 0) {
        std::perror("cannot make the temporary working directory");
        return 2;
    }
    int result = RUN_ALL_TESTS();
    if (chdir("/") == 0) std::filesystem::remove_all(dir);
    return result;
}
