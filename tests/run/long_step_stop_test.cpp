// Steps of a run that may each take minutes answer the stop within
// themselves: the zipper EM's random locus orders (billions of them, each
// shuffled and its windows' tables built), one simulated locus of the scan
// for loci under selection among tens of thousands of demes (every thread
// inside the coalescent of its locus), and the Gibbs sampler asked for its
// most samples (whose record of the samples was once made, and torn down,
// whole before the first update). Each console program, the 32-bit one
// natively and under qemu-i386 too, is sent the terminate signal in the
// middle of such a step and must end within half a second (a second under
// the emulator, with a margin for a loaded machine), with a whole document
// that says where it stopped and nothing of the stopped step's results.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <functional>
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

const std::string source = std::string(QEL_SOURCE_DIR) + "/";

// The most demes per group, and groups, the settings take.
constexpr int most_demes = 46340;

struct LongStep {
    const char* what;
    // The project, a file of the source tree or (when empty) the scan's
    // project of two groups, and the settings file the case's settings
    // start from.
    const char* project;
    const char* settings_file;
    std::function<void(settings&)> ask;
    // What the step writes once complete: nowhere in the stopped document.
    const char* complete_only;
};

void scan(settings& s, bool hierarchical, int demes, int groups) {
    s.TaskNumber = TASK_STANDARD_INDICES;
    s.DetectSelectedLoci = 1;
    s.UseHierarchicalIslandModel = hierarchical ? 1 : 0;
    s.NumberOfDemesForFDist2 = demes;
    s.NumberOfGroupsForFDist2 = groups;
    s.NumberOfSimsForFDist2 = 20000;
}

const std::vector<LongStep> long_steps = {
    {"random locus orders of the zipper EM", "examples/microsat/microsat", "examples/microsat/microsat.qes",
     [](settings& s) {
         s.TaskNumber = TASK_HAPLOTYPE_FREQUENCIES;
         s.ComputeAllHaplotypesEM = 1;
         s.ComputeAllAllelesEM = 0;
         s.EMUseZipper = 1;
         s.EMWinSize = 2;
         s.EMLociRandOrder = 1;
         s.EMNumZipRandOrders = 2147483646;
     },
     "Zipper version of the EM algorithm"},
    {"scan under the island model of the most demes", "", "examples/microsat/microsat.qes",
     [](settings& s) { scan(s, false, most_demes, 10); }, "No. of coalescent simulations performed"},
    {"scan under the hierarchical model of the most groups", "", "examples/microsat/microsat.qes",
     [](settings& s) { scan(s, true, 20, most_demes); }, "No. of coalescent simulations performed"},
    {"scan under the hierarchical model of the most demes per group", "", "examples/microsat/microsat.qes",
     [](settings& s) { scan(s, true, most_demes, 5); }, "No. of coalescent simulations performed"},
    {"Gibbs sampler of the most samples", "examples/dna_unphased/dna_unphased",
     "examples/dna_unphased/dna_unphased.qes",
     [](settings& s) {
         s.TaskNumber = TASK_HAPLOTYPE_FREQUENCIES;
         s.ComputeAllHaplotypesEM = 0;
         s.ComputeAllAllelesEM = 0;
         s.GibbsInferGamPhase = 1;
         s.GibbsNumSamples = settings::max_replicate_outputs;
     },
     "Estimated gametic phase of all individuals"},
};

class LongStepStop : public testing::TestWithParam<ConsoleProgramRun> {};

} // namespace

TEST_P(LongStepStop, EndsWithinASecondOfTheTerminateSignal) {
    std::string skip;
    const std::vector<std::string> prefix = command_prefix(GetParam(), skip);
    if (!skip.empty()) GTEST_SKIP() << skip;
    const bool emulated = GetParam().emulated;
    // Half a second natively and a second under the emulator or in the
    // sanitized build, each with half as much again for a loaded machine of
    // two cores.
    const auto bound = std::chrono::milliseconds(emulated || sanitized_build ? 1500 : 750);
    for (std::size_t k = 0; k < long_steps.size(); ++k) {
        const LongStep& c = long_steps[k];
        SCOPED_TRACE(c.what);
        CaseDirectory dir(static_cast<int>(k));
        const bool xml = k % 2 == 0;
        const std::string project =
            *c.project ? std::string(c.project).substr(std::string(c.project).rfind('/') + 1) : "scan";
        write_file(project + ".qep", *c.project ? read_file(source + c.project + ".qep") : two_groups_scan_project());
        settings s;
        my_string from((source + c.settings_file).c_str());
        ASSERT_TRUE(s.read_settings(from));
        c.ask(s);
        s.XMLOutput = xml;
        my_string settings_file("long.qes");
        ASSERT_EQ(s.print_settings(settings_file), 1);
        std::vector<std::string> command = prefix;
        command.insert(command.end(), {GetParam().path, project + ".qep", "long.qes"});
        const int pid = start_program(command, -1, "out.txt", "err.txt");
        ASSERT_GT(pid, 0);
        ReapProgram reap{pid};
        const std::string document = project + ".res/" + project + (xml ? ".xml" : ".htm");
        ASSERT_TRUE(wait_for_file(document));
        // Well into the long step: the scan's observed loci and the model's
        // targets take a good part of a second under the emulator.
        std::this_thread::sleep_for(std::chrono::milliseconds(emulated ? 3000 : 1500));
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, WNOHANG), 0) << "the run ended before the stop\n" << read_file("out.txt");
        ASSERT_EQ(kill(pid, SIGTERM), 0);
        const std::string late = wait_for_stop(pid, std::chrono::steady_clock::now(), bound, status);
        reap.pid = 0;
        if (!late.empty()) {
            ADD_FAILURE() << late;
            continue;
        }
        ASSERT_TRUE(WIFEXITED(status)) << read_file("out.txt");
        EXPECT_EQ(WEXITSTATUS(status), 0) << read_file("out.txt");
        const std::string text = read_file(document);
        const auto marker = text.find(settings::stop_marker);
        ASSERT_NE(marker, std::string::npos) << text;
        EXPECT_EQ(text.find(settings::stop_marker, marker + 1), std::string::npos);
        EXPECT_EQ(text.find(c.complete_only), std::string::npos) << text.substr(marker);
        if (xml)
            EXPECT_EQ(well_formed(document), 1) << read_file("xml_err.txt");
        else
            EXPECT_EQ(text.rfind("\n</html>\n\n"), text.size() - 10) << text.substr(marker);
        EXPECT_NE(read_file(project + ".res/Qelevand_log.txt").find("stopped by user"), std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, LongStepStop, testing::ValuesIn(console_programs()),
                         [](const testing::TestParamInfo<ConsoleProgramRun>& info) {
                             return instance_name(info.param);
                         });
