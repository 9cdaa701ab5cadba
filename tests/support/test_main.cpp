// Runs the tests of one process inside a temporary folder of its own,
// removed afterwards; every test works in a directory of its own there.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "folder_per_test.h"
#include "project/profile.h"
#include "settings/settings.h"
#include "settings/settings_reporter.h"
#include "settings/xml.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    std::string dir = (std::filesystem::temp_directory_path() / "qeltest.XXXXXX").string();
    if (!mkdtemp(dir.data()) || chdir(dir.c_str()) != 0) {
        std::perror("cannot make the temporary working directory");
        return 2;
    }
    // Each test meets the engine's process-wide state as a process of its own
    // would: no log open, every report counter at 1, the shared data type and
    // locus separator of a fresh profile, no run time yet.
    ::testing::UnitTest::GetInstance()->listeners().Append(new FolderPerTest(dir, [](const std::string&) {
        delete E.log_stream;
        E.log_stream = nullptr;
        E.log_open = 0;
        _AOS_ = nullptr;
        E.error(WARNING, "", -1);
        ProfileSettings::DataType = DataTypeDefault;
        ProfileSettings::LocusSeparator = 0;
        TXmlTag::time = "not set yet";
        settings::work_counted = false;
    }));
    int result = RUN_ALL_TESTS();
    if (chdir("/") == 0) std::filesystem::remove_all(dir);
    return result;
}
