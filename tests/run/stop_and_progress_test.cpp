// A console engine stopped from outside ends its run as the front end's
// Stop ends it, and the progress of a run reaches its end only with the
// work of its tests.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>

#include "run/qelestart.h"
#include "settings/settings.h"
#include "support/test_files.h"

namespace {

const std::string examples = std::string(QEL_SOURCE_DIR) + "/examples/";

// The example's settings with other tasks and counts, as the engine writes a
// settings file.
void write_settings(const std::string& example, const std::string& path, int tasks, int fu_simulations = 0) {
    settings s;
    my_string source((examples + example).c_str());
    ASSERT_TRUE(s.read_settings(source));
    s.TaskNumber = tasks;
    if (fu_simulations) s.NumSimulFuTest = fu_simulations;
    my_string target(path.c_str());
    ASSERT_EQ(s.print_settings(target), 1);
}

} // namespace

// The terminate signal (what the front end's Stop sends to qelecore64)
// stops the run at its next progress report: the document says where it
// was stopped and ends as every run's ends, the log says it was stopped,
// the working copy is removed, and the program ends normally.
TEST(ConsoleStop, ATerminateSignalStopsTheRunAsTheFrontEndsStopDoes) {
    write_file("dna.qep", read_file(examples + "dna/dna.qep"));
    // Fu's test on ten million simulations keeps the engine busy for minutes.
    write_settings("dna/dna.qes", "long.qes", 1 | TASK_FU_FS, 10000000);
    const int pid = start_program({QELECORE64_PATH, "dna.qep", "long.qes"}, -1, "out.txt", "err.txt");
    ASSERT_GT(pid, 0);
    // A program left running by a failed check is ended.
    ReapProgram reap{pid};
    // Until the simulations run: the log is written as the run goes.
    for (int waited = 0; waited < 30000 && read_file("dna.res/Qelevand_log.txt").find("distance computations") ==
                                               std::string::npos;
         waited += 20)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    const auto asked = std::chrono::steady_clock::now();
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    EXPECT_EQ(wait_program(pid, std::chrono::seconds(60)), 0) << read_file("out.txt");
    reap.pid = 0;
    EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(10));

    const std::string log = read_file("dna.res/Qelevand_log.txt");
    EXPECT_NE(log.find("Run of dna.qep stopped by user"), std::string::npos) << log;
    const std::string document = read_file("dna.res/dna.htm");
    const auto stop = document.find("STOPPED BY THE USER HERE: the computations that follow were not done");
    ASSERT_NE(stop, std::string::npos);
    // Within Fu's test, after the sections computed before it.
    EXPECT_LT(document.find("Fu's Fs test of selective neutrality"), stop);
    EXPECT_NE(document.find("END OF RUN NUMBER 1", stop), std::string::npos);
    EXPECT_FALSE(file_exists("dna.res/dna.qep"));
    EXPECT_NE(read_file("out.txt").find("Qelecore terminated gracefully"), std::string::npos);
}

// A console engine killed in the middle of a run (as the front end ends one
// that does not stop in time) leaves its document cut. The next run appended
// to the same results closes the cut run first, where it was cut, with the
// stop marker, says so in the log, and goes after it.
TEST(ConsoleStop, ARunIsAppendedToTheDocumentOfAKilledRun) {
    for (int xml : {1, 0}) {
        SCOPED_TRACE(xml);
        CaseDirectory dir(xml);
        write_file("microsat.qep", read_file(examples + "microsat/microsat.qep"));
        {
            settings s;
            my_string from((examples + "microsat/microsat.qes").c_str());
            ASSERT_TRUE(s.read_settings(from));
            s.XMLOutput = xml;
            s.TaskNumber = TASK_STANDARD_INDICES | TASK_HARDY_WEINBERG;
            s.MakeHWExactTest = 1;
            s.MarkovChainStepsHW = 2000000000;
            my_string long_run("long.qes");
            ASSERT_EQ(s.print_settings(long_run), 1);
            s.TaskNumber = TASK_STANDARD_INDICES;
            my_string short_run("short.qes");
            ASSERT_EQ(s.print_settings(short_run), 1);
        }
        const std::string document = std::string("microsat.res/microsat.") + (xml ? "xml" : "htm");
        const int pid =
            start_program({QELECORE64_PATH, "microsat.qep", "long.qes"}, -1, "out.txt", "err.txt");
        ASSERT_GT(pid, 0);
        for (int waited = 0;
             waited < 30000 && read_file(document).find("Hardy-Weinberg") == std::string::npos; waited += 20)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        ASSERT_EQ(kill(pid, SIGKILL), 0);
        EXPECT_EQ(wait_program(pid, std::chrono::seconds(20)), -3);
        const std::string cut = read_file(document);
        ASSERT_NE(cut.find("RUN NUMBER 1 ("), std::string::npos);
        ASSERT_EQ(cut.find("END OF RUN NUMBER 1"), std::string::npos);

        // The run file and settings file of the front end (the killed run
        // wrote its own): the project's results are appended to.
        write_file("qel_run.txt", working_dir() + "\nuse_interf_settings\nmicrosat.qep\n1\n0\nend\n");
        write_file("qel_run.qes", read_file("short.qes"));
        EXPECT_EQ(run_program({QELECORE64_PATH}, "out2.txt", "err2.txt"), 0) << read_file("out2.txt");
        const std::string both = read_file(document);
        const auto stop = both.find("STOPPED BY THE USER HERE: the computations that follow were not done");
        ASSERT_NE(stop, std::string::npos) << both;
        EXPECT_LT(both.find("RUN NUMBER 1 ("), stop);
        EXPECT_LT(stop, both.find("\nRUN NUMBER 1 (", stop));
        EXPECT_NE(both.find("END OF RUN NUMBER 1 (", stop), std::string::npos);
        if (xml) {
            EXPECT_EQ(well_formed(document), 1) << read_file("xml_err.txt");
        } else {
            EXPECT_EQ(both.rfind("\n</html>\n\n"), both.size() - 10);
            EXPECT_LT(both.find("</html>"), both.find("\nRUN NUMBER 1 (", stop));
        }
        EXPECT_NE(read_file("microsat.res/Qelevand_log.txt").find("was cut in its last run"),
                  std::string::npos);
    }
}

// The work total counts the steps the Hardy-Weinberg and linkage tests run
// (classes of steps hold one step more than the chain length asks), so that
// the progress is below its end while a test runs, and at its end once the
// tests are done.
TEST(ProgressTotal, TheChainTestsReachTheEndOfTheWorkOnlyWithTheirLastStep) {
    struct Restore {
        ~Restore() { settings::terminate_requested = kept; }
        bool (*kept)() = settings::terminate_requested;
    } restore;
    write_file("microsat.qep", read_file(examples + "microsat/microsat.qep"));
    write_settings("microsat/microsat.qes", "qel_run.qes",
                   TASK_STANDARD_INDICES | TASK_LINKAGE_DISEQUILIBRIUM | TASK_HARDY_WEINBERG);
    write_file("qel_run.txt", working_dir() + "\nuse_interf_settings\nmicrosat.qep\n0\n0\nend\n");
    // Every progress report of the run asks whether to stop: the share of
    // the work done is read there.
    static double highest;
    static double last;
    static int at_end;
    static std::string where;
    highest = last = 0.0;
    at_end = 0;
    settings::terminate_requested = [] {
        last = settings::global_work_done / settings::global_work_to_do;
        if (last >= 1.0 - 1e-9) ++at_end;
        if (last > highest) {
            highest = last;
            where = settings::message_copy();
        }
        return false;
    };
    ASSERT_EQ(qelestart(working_dir().c_str()), BATCH_SUCCEEDED) << read_file("microsat.res/Qelevand_log.txt");
    // The end is reached at the last step of the last test only.
    EXPECT_LE(highest, 1.0 + 1e-9) << where;
    EXPECT_LE(at_end, 1) << where;
    EXPECT_GT(last, 0.99);
}
