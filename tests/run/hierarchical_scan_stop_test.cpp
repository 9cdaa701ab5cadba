// A console program asked for the most simulations of a scan for loci under
// selection under the hierarchical island model, and sent the terminate
// signal at points from the document's first appearance through the first
// second and a half of the run: its preparation, the observed loci's AMOVA
// and the simulated loci made on every thread. Each run ends within a
// second of the signal (two in the sanitized build, whose programs run
// several times slower), with a whole XML document that says where it was
// stopped. The 32-bit program is started by the kernel and under qemu-i386
// too, whose signal frames give a thread interrupted by a signal's handler
// wrong floating-point registers: the threads making simulated loci went
// on without end once the handler had interrupted them, and the run with
// them.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>

#include "console_programs.h"
#include "scan_projects.h"
#include "settings/settings.h"
#include "support/optimised_build_only.h"
#include "support/test_files.h"

namespace {

class HierarchicalScanStop : public testing::TestWithParam<ConsoleProgramRun> {};

} // namespace

TEST_P(HierarchicalScanStop, EveryStopInTheFirstSecondAndAHalfEndsTheRunWithinASecond) {
    std::string skip;
    std::vector<std::string> command = command_prefix(GetParam(), skip);
    if (!skip.empty()) GTEST_SKIP() << skip;
    command.insert(command.end(), {GetParam().path, "scan.qep", "scan.qes"});
    settings s;
    s.TaskNumber = TASK_STANDARD_INDICES;
    s.XMLOutput = 1;
    s.DetectSelectedLoci = 1;
    s.UseHierarchicalIslandModel = 1;
    s.NumberOfGroupsForFDist2 = 5;
    s.NumberOfDemesForFDist2 = 20;
    // The documented cap of the 32-bit program.
    s.NumberOfSimsForFDist2 = 268435455;
    const std::string project = two_groups_scan_project();

    // Stops every 150 ms from 0 to 1.5 s after the document appeared; on a
    // loaded machine (the emulator on two busy cores) the simulated loci may
    // begin later, and stops at 3, 6 and 12 s follow until one reaches them.
    std::string last_console;
    for (int point = 0; point <= 13; ++point) {
        if (point > 10 && last_console.find("simulations done") != std::string::npos) break;
        const auto delay = std::chrono::milliseconds(point <= 10 ? 150 * point : 1500 << (point - 10));
        SCOPED_TRACE("terminate signal " + std::to_string(delay.count()) + " ms after the document appeared");
        CaseDirectory dir(point);
        write_file("scan.qep", project);
        my_string settings_file("scan.qes");
        ASSERT_EQ(s.print_settings(settings_file), 1);
        const int pid = start_program(command, -1, "out.txt", "err.txt");
        ASSERT_GT(pid, 0);
        ReapProgram reap{pid};
        ASSERT_TRUE(wait_for_file("scan.res/scan.xml"));
        std::this_thread::sleep_for(delay);
        ASSERT_EQ(kill(pid, SIGTERM), 0);
        int status = 0;
        const std::string late =
            wait_for_stop(pid, std::chrono::steady_clock::now(), std::chrono::seconds(sanitized_build ? 2 : 1), status);
        reap.pid = 0;
        ASSERT_TRUE(late.empty()) << late;
        ASSERT_TRUE(WIFEXITED(status)) << read_file("out.txt");
        EXPECT_EQ(WEXITSTATUS(status), 0) << read_file("out.txt");
        const std::string document = read_file("scan.res/scan.xml");
        EXPECT_NE(document.find(settings::stop_marker), std::string::npos) << document;
        EXPECT_EQ(document.find("No. of coalescent simulations performed"), std::string::npos);
        EXPECT_EQ(well_formed("scan.res/scan.xml"), 1) << read_file("xml_err.txt");
        EXPECT_NE(read_file("scan.res/Qelevand_log.txt").find("stopped by user"), std::string::npos);
        last_console = read_file("out.txt");
    }
    // The stops reached the simulated loci.
    EXPECT_NE(last_console.find("simulations done"), std::string::npos) << last_console;
}

INSTANTIATE_TEST_SUITE_P(Programs, HierarchicalScanStop, testing::ValuesIn(console_programs()),
                         [](const testing::TestParamInfo<ConsoleProgramRun>& info) {
                             return instance_name(info.param);
                         });
