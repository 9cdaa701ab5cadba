// The console engine asked for the largest number of AMOVA permutations
// (1,073,741,823) within an address space of 4 GB, as a machine with strict
// overcommit or a limit of the process gives it. The permutations take no
// memory ahead: a run without null-distribution files counts its permuted
// values and is stopped at once by the terminate signal; a run that keeps
// them (its run file's second flag) is refused those tests alone, each with
// its count and a message, and goes on with its other analyses.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <regex>
#include <string>
#include <thread>

#include "settings/settings.h"
#include "support/optimised_build_only.h"
#include "support/test_files.h"

namespace {

const std::string examples = std::string(QEL_SOURCE_DIR) + "/examples/";
const int largest_count = 1073741823;

// The microsatellite example (individuals in two groups) with the largest
// count of AMOVA permutations and the tasks given.
void write_project(const std::string& settings_path, int tasks) {
    write_file("p.qep", read_file(examples + "microsat/microsat.qep"));
    settings s;
    my_string source((examples + "microsat/microsat.qes").c_str());
    ASSERT_TRUE(s.read_settings(source));
    s.TaskNumber = tasks;
    s.XMLOutput = 0;
    s.HaplAMOVA = 1;
    s.LocByLocAMOVA = 0;
    s.IncludeIndividualLevel = 1;
    s.NumPermutationsAMOVA = largest_count;
    s.ComputePairwiseFST = 1;
    s.NumPermutationsFST = 100;
    s.NumPermutPopDiff = 10000;
    my_string target(settings_path.c_str());
    ASSERT_EQ(s.print_settings(target), 1);
}

// qelecore64 with its arguments in an address space of at most 4 GB.
int start_limited(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv = {"/bin/sh", "-c", "ulimit -v 4194304 && exec \"$0\" \"$@\"", QELECORE64_PATH};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return start_program(argv, -1, "out.txt", "err.txt");
}

// The largest address space the process had, in kB (VmPeak); -1 when it
// cannot be read.
long peak_kb(int pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmPeak:", 0) == 0) return std::stol(line.substr(7));
    return -1;
}

} // namespace

TEST(AmovaAddressLimit, TheLargestCountTakesNoMemoryAheadAndStopsAtOnce) {
    QEL_ADDRESS_LIMITS_ONLY();
    write_project("long.qes", TASK_AMOVA);
    const int pid = start_limited({"p.qep", "long.qes"});
    ASSERT_GT(pid, 0);
    ReapProgram reap{pid};
    // Two seconds once the document is begun: the project is read in a
    // few milliseconds, and the permutations begin.
    for (int waited = 0; waited < 60000 && !file_exists("p.res/p.htm"); waited += 20)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::this_thread::sleep_for(std::chrono::milliseconds(2000));
    const long peak = peak_kb(pid);
    const auto asked = std::chrono::steady_clock::now();
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    EXPECT_EQ(wait_program(pid, std::chrono::seconds(60)), 0) << read_file("out.txt");
    reap.pid = 0;
    EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(20));
    // The process's whole address space, threads' stacks included, stays
    // far below the 8.6 GB that one list of the values would take.
    EXPECT_GT(peak, 0);
    EXPECT_LT(peak, 1024 * 1024) << "kB";
    const std::string doc = read_file("p.res/p.htm");
    const std::string log = read_file("p.res/Qelevand_log.txt");
    EXPECT_NE(doc.find("AMOVA design and results :"), std::string::npos) << doc;
    EXPECT_NE(doc.find("STOPPED BY THE USER HERE"), std::string::npos) << doc;
    EXPECT_EQ(doc.find("Significance tests ("), std::string::npos);
    EXPECT_EQ(log.find("not enough memory"), std::string::npos) << log;
    EXPECT_NE(log.find("stopped by user"), std::string::npos) << log;
}

TEST(AmovaAddressLimit, KeptNullDistributionsThatCannotFitAreRefusedAndTheRunGoesOn) {
    QEL_ADDRESS_LIMITS_ONLY();
    write_project("qel_run.qes", TASK_AMOVA | TASK_PAIRWISE_FST | TASK_EXACT_TEST_DIFFERENTIATION);
    // The run file's second flag keeps the null distributions.
    write_file("qel_run.txt", working_dir() + "\nuse_interf_settings\np.qep\n0\n1\nend\n");
    const int pid = start_limited({});
    ASSERT_GT(pid, 0);
    ReapProgram reap{pid};
    EXPECT_EQ(wait_program(pid, std::chrono::seconds(300)), 0) << read_file("out.txt");
    reap.pid = 0;
    const std::string doc = read_file("p.res/p.htm");
    const std::string log = read_file("p.res/Qelevand_log.txt");
    // Each test of the design, refused before its first permutation (the
    // count asked runs 32768 blocks of 32768): 16 bytes a permutation with
    // the room of the list's growth, more with the groupings of whole
    // populations.
    for (const char* test : {"Vd and FIT", "Vc and FIS", "Vb and FSC", "Va and FCT"}) {
        const std::string refusal = std::string("No permutation test of ") + test +
                                    ": its 1073741824 permutations would keep 1073741824 values for the "
                                    "null-distribution file and histogram (KeepNullDistrib), ";
        EXPECT_NE(doc.find("\n" + refusal), std::string::npos) << test << "\n" << doc;
        EXPECT_NE(log.find("\t" + refusal), std::string::npos) << test << "\n" << log;
    }
    EXPECT_TRUE(std::regex_search(doc, std::regex("\\(KeepNullDistrib\\), 17\\.18 GB, where this run has "
                                                  "[0-4]\\.\\d\\d GB left\\.\n")))
        << doc;
    const std::regex error(" #\\[ERROR # *\\d+\\] from function \"AMOVA::\\.\\.__PERMUTE\" : not enough memory\n");
    EXPECT_EQ(std::distance(std::sregex_iterator(log.begin(), log.end(), error), std::sregex_iterator()), 4)
        << log;
    EXPECT_EQ(doc.find("Significance tests ("), std::string::npos);
    EXPECT_EQ(doc.find("Histogram of variance components null distributions"), std::string::npos);
    for (const char* file : {"p.res/p.va", "p.res/p.vb", "p.res/p.vc", "p.res/p.vd"})
        EXPECT_FALSE(file_exists(file)) << file;
    // The analyses after the AMOVA ran to their end, and so did the run.
    EXPECT_NE(doc.find("FST P values"), std::string::npos) << doc;
    EXPECT_NE(doc.find("Exact Test of Sample Differentiation"), std::string::npos) << doc;
    EXPECT_NE(doc.find("\nEND OF RUN NUMBER 1 ("), std::string::npos) << doc;
    EXPECT_EQ(log.find("STOPPED"), std::string::npos);
}
