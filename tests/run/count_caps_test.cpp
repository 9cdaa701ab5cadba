// Counts at the caps of the program that runs them: every console program,
// the 32-bit one natively and under qemu-i386 included, takes a count of
// replicates, permutations or chain steps at the most its settings file may
// ask for as asked. Such a run would take days: it is stopped by the
// terminate signal a second after its document appears, and must then still
// be at work (a count wrapped around in 32 bits made none, or ended at
// once), end soon (a burn-in or an interval of the cap's steps looks at the
// stop), and leave a whole document that says where it stopped and nothing
// made of replicates it skipped.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <functional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>

#include "run/console_programs.h"
#include "settings/settings.h"
#include "support/test_files.h"

namespace {

const std::string source = std::string(QEL_SOURCE_DIR) + "/";
const char* const marker = "STOPPED BY THE USER HERE";

// The caps of the settings file (docs/settings.md): replicates whose values
// are kept, in the 64-bit program and in the 32-bit one, and steps of the
// Markov chains in both.
constexpr int kept_replicates_cap_64 = 1073741823;
constexpr int kept_replicates_cap_32 = 268435455;
constexpr int steps_cap = 2147483646;

struct CapRun {
    const char* what;
    const char* project;
    // Asks for the count at its cap; `kept_cap` is the program's cap of
    // replicates whose values are kept.
    std::function<void(settings&, int kept_cap)> ask;
    // What a run that made none of the count, or a wrapped-around part of
    // it, writes (a regular expression).
    const char* never;
};

const std::vector<CapRun> cap_runs = {
    {"demographic expansion bootstrap", "examples/dna/dna",
     [](settings& s, int cap) {
         s.TaskNumber = TASK_MISMATCH;
         s.MismatchDemogExp = true;
         s.NumBootExpDem = cap;
     },
     "could be fitted in -?\\d+ attempts"},
    {"spatial expansion bootstrap", "examples/dna/dna",
     [](settings& s, int cap) {
         s.TaskNumber = TASK_MISMATCH;
         s.MismatchSpatialExp = true;
         s.MismatchSpatialExpNumParams = 3;
         s.NumBootExpDem = cap;
     },
     "could be fitted in -?\\d+ attempts"},
    {"permutations of the linkage test of unphased genotypes", "examples/standard/standard",
     [](settings& s, int) {
         s.TaskNumber = TASK_LINKAGE_DISEQUILIBRIUM;
         s.MakeExactTestLD = 1;
         s.MarkovChainStepsLD = steps_cap;
     },
     "\\(-?\\d+ permutations done\\)"},
    {"burn-in of the Hardy-Weinberg chain", "examples/microsat/microsat",
     [](settings& s, int) {
         s.TaskNumber = TASK_HARDY_WEINBERG;
         s.MakeHWExactTest = 1;
         s.MarkovChainStepsHW = steps_cap;
         s.MarkovChainDememorisationStepsHW = steps_cap;
     },
     "\\d\\.\\d{5} +\\d\\.\\d{5} +\\d\\.\\d{5} +\\d\\.\\d{5} +-?\\d+\\n"},
    {"burn-in of the linkage chain", "examples/dna/dna",
     [](settings& s, int) {
         s.TaskNumber = TASK_LINKAGE_DISEQUILIBRIUM;
         s.MakeExactTestLD = 1;
         s.MarkovChainStepsLD = steps_cap;
         s.MarkovChainDememorisationStepsLD = steps_cap;
     },
     "Exact P="},
    {"burn-in of the differentiation chain", "examples/standard/standard",
     [](settings& s, int) {
         s.TaskNumber = TASK_EXACT_TEST_DIFFERENTIATION;
         s.NumPermutPopDiff = steps_cap;
         s.NumDememoPopDiff = steps_cap;
     },
     "Table of significant differences"},
    {"sampling interval of the Gibbs sampler", "examples/dna_unphased/dna_unphased",
     [](settings& s, int) {
         s.TaskNumber = TASK_HAPLOTYPE_FREQUENCIES;
         s.GibbsInferGamPhase = 1;
         s.GibbsBurnIn = 1000;
         s.GibbsSamplingInterval = steps_cap;
     },
     nullptr},
};

class CountAtItsCap : public testing::TestWithParam<ConsoleProgramRun> {};

} // namespace

TEST_P(CountAtItsCap, IsTakenAsAskedAndTheRunAnswersTheStop) {
    std::string skip;
    const std::vector<std::string> prefix = command_prefix(GetParam(), skip);
    if (!skip.empty()) GTEST_SKIP() << skip;
    const bool wide = GetParam().path == QELECORE64_PATH;
    const int kept_cap = wide ? kept_replicates_cap_64 : kept_replicates_cap_32;

    // The runs go side by side, each in a folder of its own, half of them
    // writing XML and half HTML.
    std::vector<StartedRun> started(cap_runs.size());
    std::vector<char> ended_early(cap_runs.size(), 0);
    ReapRuns reap{started};
    for (std::size_t k = 0; k < cap_runs.size(); ++k) {
        const CapRun& c = cap_runs[k];
        const bool xml = k % 2 == 0;
        CaseDirectory dir(static_cast<int>(k));
        const std::string project = std::string(c.project).substr(std::string(c.project).rfind('/') + 1);
        write_file(project + ".qep", read_file(source + c.project + ".qep"));
        settings s;
        my_string from((source + c.project + ".qes").c_str());
        ASSERT_TRUE(s.read_settings(from));
        c.ask(s, kept_cap);
        s.XMLOutput = xml;
        my_string target("cap.qes");
        ASSERT_EQ(s.print_settings(target), 1);
        std::vector<std::string> command = prefix;
        command.insert(command.end(), {GetParam().path, project + ".qep", "cap.qes"});
        started[k].pid = start_program(command, -1, "out.txt", "err.txt");
        ASSERT_GT(started[k].pid, 0);
        started[k].folder = "case" + std::to_string(k) + "/";
        started[k].document = started[k].folder + project + ".res/" + project + (xml ? ".xml" : ".htm");
    }
    // Each run is signalled a second after its document appears (a slow
    // start on a loaded machine or under the emulator is no part of it).
    const auto begun = std::chrono::steady_clock::now();
    for (const StartedRun& r : started)
        while (!file_exists(r.document) &&
               std::chrono::steady_clock::now() - begun < std::chrono::seconds(60))
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::seconds(1));
    for (std::size_t k = 0; k < started.size(); ++k) {
        StartedRun& r = started[k];
        int status = 0;
        if (waitpid(r.pid, &status, WNOHANG) == r.pid) {
            ended_early[k] = 1;
            r.pid = 0;
            r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        } else {
            ASSERT_EQ(kill(r.pid, SIGTERM), 0);
        }
    }
    watch_runs_end(started, 0, started.size(), std::chrono::steady_clock::now(), std::chrono::seconds(30));

    for (std::size_t k = 0; k < cap_runs.size(); ++k) {
        const CapRun& c = cap_runs[k];
        const StartedRun& r = started[k];
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(ended_early[k]) << "the run had ended before the stop:\n" << read_file(r.document);
        EXPECT_EQ(r.pid, 0) << "still running 30 seconds after the terminate signal";
        EXPECT_LT(r.took, std::chrono::seconds(10));
        EXPECT_EQ(r.status, 0) << read_file(r.folder + "out.txt");
        const std::string document = read_file(r.document);
        EXPECT_NE(document.find(marker), std::string::npos) << document;
        if (c.never) {
            std::smatch found;
            EXPECT_FALSE(std::regex_search(document, found, std::regex(c.never)))
                << "\"" << found.str() << "\"";
        }
        if (k % 2 == 0)
            EXPECT_EQ(well_formed(r.document), 1) << read_file("xml_err.txt");
        else
            EXPECT_EQ(document.rfind("\n</html>\n\n"), document.size() - 10);
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, CountAtItsCap, testing::ValuesIn(console_programs()),
                         [](const testing::TestParamInfo<ConsoleProgramRun>& info) {
                             return instance_name(info.param);
                         });
