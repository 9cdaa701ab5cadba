#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "fuzz_support.h"
#include "settings/settings_reporter.h"
#include "support/test_files.h"

// Every input that once made a fuzz target fail lies in tests/fuzz_inputs/,
// named after its target ("<target>-<what>"). Each is read here exactly as its
// target reads it, and its log must hold the numbered message that now
// refuses it, so that the fault stays mended without the fuzzer.
namespace {
struct Case {
    const char* file;
    // The log the message goes to: the working folder's, or the results
    // folder's of the run target's project.
    const char* log;
    const char* message;
};

const Case cases[] = {
#include "../fuzz_inputs/expected.inc"
};

const std::string inputs = QEL_SOURCE_DIR "/tests/fuzz_inputs/";

void read_as_its_target(const std::string& file, const std::string& bytes) {
    const std::string target = file.substr(0, file.find('-'));
    if (target == "project")
        fuzz_project_input(bytes);
    else if (target == "sample")
        fuzz_sample_input(bytes);
    else if (target == "settings")
        fuzz_settings_input(bytes);
    else if (target == "run")
        fuzz_run_input(bytes);
    else if (target == "analyses")
        fuzz_analyses_input(bytes);
    else
        ADD_FAILURE() << file << " names no fuzz target";
}
} // namespace

TEST(FuzzInputs, EachFormerFailureEndsWithItsMessage) {
    int k = 0;
    for (const Case& c : cases) {
        CaseDirectory dir(++k);
        reset_engine_globals();
        read_as_its_target(c.file, read_file(inputs + c.file));
        E.CloseLog_file();
        const std::string log = read_file(c.log);
        EXPECT_NE(log.find(c.message), std::string::npos) << c.file << "\n" << log;
        reset_engine_globals();
    }
}

TEST(FuzzInputs, EveryFileHasItsExpectedMessage) {
    std::set<std::string> listed;
    for (const Case& c : cases)
        listed.insert(c.file);
    for (const auto& entry : std::filesystem::directory_iterator(inputs)) {
        const std::string name = entry.path().filename().string();
        if (name == "expected.inc") continue;
        EXPECT_EQ(listed.count(name), 1u) << name << " has no expected message";
    }
}
