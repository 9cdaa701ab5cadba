// The console entry run in-process: usage, the hand-over files it writes, its
// stops before the batch and the exit status.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "run/qelecore35.h"
#include "support/test_files.h"
#include "usage_text.h"

namespace {
struct Outcome {
    int status;
    std::string out;
};

// Runs the entry with the given arguments after the program name, standard
// input at its end (as from /dev/null) and standard output captured.
Outcome entry(std::vector<std::string> args, const std::string& program = "qelecore64") {
    args.insert(args.begin(), program);
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::istringstream no_input;
    std::streambuf* kept = std::cin.rdbuf(no_input.rdbuf());
    testing::internal::CaptureStdout();
    const int status = qelecore_main(static_cast<int>(args.size()), argv.data());
    std::string out = testing::internal::GetCapturedStdout();
    std::cin.rdbuf(kept);
    std::cin.clear();
    return {status, out};
}

// The working directory as the run file names it: no trailing separator.
std::string here() {
    std::string dir = working_dir();
    dir.pop_back();
    return dir;
}

// qelecore64 started with no run file, its input a terminal: it stops with
// the usage and asks for a key.
struct WaitingAtATerminal {
    int terminal = -1;
    int pid = 0;
    WaitingAtATerminal() {
        terminal = posix_openpt(O_RDWR | O_NOCTTY);
        if (terminal < 0 || grantpt(terminal) != 0 || unlockpt(terminal) != 0) return;
        const int input = open(ptsname(terminal), O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (input < 0) return;
        pid = start_program({QELECORE64_PATH}, input, "terminal_out.txt", "terminal_err.txt");
        close(input);
    }
    ~WaitingAtATerminal() {
        if (pid > 0) wait_program(pid, std::chrono::milliseconds(0));
        if (terminal >= 0) close(terminal);
    }
    WaitingAtATerminal(const WaitingAtATerminal&) = delete;
    WaitingAtATerminal& operator=(const WaitingAtATerminal&) = delete;

    // Whether the question was asked and the program waits for its answer.
    bool waiting() const {
        if (pid <= 0) return false;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!ends_with_question(read_file("terminal_out.txt")) &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        int status = 0;
        return waitpid(pid, &status, WNOHANG) == 0;
    }
    static bool ends_with_question(const std::string& out) {
        const std::string question = "Press a key to terminate program \n";
        return out.size() >= question.size() &&
               out.compare(out.size() - question.size(), question.size(), question) == 0;
    }
};

std::vector<std::string> directory_listing() {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator("."))
        names.push_back(e.path().filename().string());
    return names;
}
} // namespace

TEST(ConsoleEntry, HelpPrintsTheUsageAndWritesNothing) {
    write_file("x.qep", "[Profile]\n");
    const Outcome r = entry({"x.qep", "-HELP"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, usage_text);
    EXPECT_EQ(directory_listing(), std::vector<std::string>{"x.qep"});
}

TEST(ConsoleEntry, AMissingFileStopsBeforeTheBatchWithoutWaitingAtTheEndOfInput) {
    const std::string tail = std::string(usage_text) + "Press a key to terminate program \n";
    struct Case {
        std::vector<std::string> args;
        const char* run_file; // null: none
        const char* expected_head;
    };
    const std::string crlf_run = here() + "\r\nuse_interf_settings\r\ngone.qep\r\n0\r\n0\r\nend\r\n";
    const Case cases[] = {
        {{}, nullptr, "The necessary file qel_run.txt does not exist, aborting qelecore\n\n"},
        // The first test that matches an argument wins: "run_silent" before "-help".
        {{"run_silent-help"},
         nullptr,
         "Running qelecore in silent mode ...\n"
         "The necessary file qel_run.txt does not exist, aborting qelecore\n\n"},
        {{"missing.qep"}, nullptr, "Project file 'missing.qep' does not exist, aborting qelecore\n\n"},
        // The carriage return of the project line is not part of the name.
        {{},
         crlf_run.c_str(),
         "Project file 'gone.qep' listed in qel_run.txt does not exist, aborting qelecore\n\n"},
        {{"p.qep", "nope.qes"}, nullptr, "The setting file 'nope.qes' does not exist, aborting qelecore\n\n"},
    };
    int k = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(k);
        CaseDirectory dir(k++);
        write_file("p.qep", "[Profile]\n");
        if (c.run_file) write_file("qel_run.txt", c.run_file);
        const Outcome r = entry(c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, c.expected_head + tail);
        EXPECT_FALSE(file_exists("qelevand.ini"));
        EXPECT_FALSE(file_exists("p.res"));
    }
}

TEST(ConsoleEntry, AnArgumentThatIsNoneOfTheFourIsRefused) {
    // A project named without its extension left the batch to the project of
    // an older run file, run with the new settings, and the exit status was 0.
    const std::string stale_run = here() + "\nuse_interf_settings\nstale.qep\n0\n0\nend\n";
    const std::string tail = std::string(usage_text) + "Press a key to terminate program \n";
    struct Case {
        std::vector<std::string> args;
        const char* refused;
    };
    const Case cases[] = {
        {{"p", "s.qes"}, "p"},
        {{"p.qep", "p"}, "p"},
        {{"p.qep.bak"}, "p.qep.bak"},
        {{"s.qes", ""}, ""},
        {{"-x", "y"}, "-x"},
        // Asking for the usage does not hide a mistyped argument.
        {{"-help", "P.QEP.txt"}, "P.QEP.txt"},
    };
    int k = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.refused);
        CaseDirectory dir(k++);
        write_file("stale.qep", "[Profile]\n");
        write_file("p.qep", "[Profile]\n");
        write_file("qel_run.txt", stale_run);
        write_file("qel_run.qes", "[Setting for Calculations]\nTaskNumber=1\n");
        write_file("s.qes", "[Setting for Calculations]\nTaskNumber=2\n");
        const Outcome r = entry(c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, std::string("The argument '") + c.refused +
                             "' is neither a project file (*.qep), a settings file (*.qes), run_silent nor "
                             "-help, aborting qelecore\n\n" +
                             tail);
        EXPECT_EQ(read_file("qel_run.txt"), stale_run);
        EXPECT_EQ(read_file("qel_run.qes"), "[Setting for Calculations]\nTaskNumber=1\n");
        EXPECT_FALSE(file_exists("qelevand.ini"));
        EXPECT_FALSE(file_exists("stale.res"));
    }

    // Every form the entry takes stays taken: the words anywhere in an
    // argument, the extensions in any case.
    const std::string silent = "Running qelecore in silent mode ...\n";
    struct Taken {
        std::vector<std::string> args;
        std::string out;
    };
    const Taken taken[] = {
        {{"--help"}, usage_text},
        {{"/Run_Silent", "-HELP"}, silent + usage_text},
        {{"p.QEP", "d.qep.dir/S.Qes", "-help"}, usage_text},
    };
    for (const Taken& c : taken) {
        SCOPED_TRACE(c.args.front());
        CaseDirectory dir(k++);
        const Outcome r = entry(c.args);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, c.out);
    }
}

TEST(ConsoleEntry, CommandLineProjectGivesTheRunFileAndTheConfiguration) {
    // Not a project: the batch runs it, and its failure sets the exit status.
    write_file("Data.QEP", "nothing to read\n");
    write_file("qel_run.qes", "[Setting for Calculations]\nTaskNumber=1\n");
    const Outcome r = entry({"a.qep", "Data.QEP"}, "C:\\Programs\\Qelevand\\qelecore64.exe");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(read_file("qel_run.txt"), here() + "\nuse_interf_settings\nData.QEP\n0\n0\nend\n");
    std::string ini =
        "false\ntrue\nfalse\nfalse\nWeb browser\nText editor\nC:/Programs/Qelevand/qelecore64.exe\n"
        "Rcmd\n" +
        here() + "\n";
    for (int k = 0; k < 13; ++k)
        ini += "false\n";
    EXPECT_EQ(read_file("qelevand.ini"), ini + "\n");
    EXPECT_NE(read_file("Data.res/Qelevand_log.txt").find("Error during run of Data.QEP\n"),
              std::string::npos);
    EXPECT_FALSE(file_exists("a.res"));
    const std::string last = "Qelecore terminated gracefully\n";
    ASSERT_GE(r.out.size(), last.size());
    EXPECT_EQ(r.out.substr(r.out.size() - last.size()), last);
}

TEST(ConsoleEntry, SettingsArgumentIsCopiedUnlessItIsTheCopyItself) {
    const std::string kept = "[Setting for Calculations]\r\nTaskNumber=1";
    const std::string other = "[Setting for Calculations]\nTaskNumber=2\n\n\x01\xff";
    const std::string absolute = working_dir() + "case3/qel_run.qes";
    struct Case {
        const char* argument;
        const std::string* expected;
    };
    const Case cases[] = {
        {"other.qes", &other},     {"qel_run.qes", &kept}, {"./qel_run.qes", &kept},
        {absolute.c_str(), &kept}, {"link.qes", &kept},
    };
    int k = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument);
        CaseDirectory dir(k++);
        write_file("qel_run.txt", here() + "\nuse_interf_settings\nend\n");
        write_file("qel_run.qes", kept);
        write_file("other.qes", other);
        std::filesystem::create_symlink("qel_run.qes", "link.qes");
        const Outcome r = entry({c.argument});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(read_file("qel_run.qes"), *c.expected);
        EXPECT_EQ(read_file("other.qes"), other);
        EXPECT_FALSE(file_exists("qel_run.qes.part"));
    }
}

TEST(ConsoleEntry, ASettingsFileThatCannotBeCopiedIsRefusedWithTheReason) {
    // A folder holds the name of the copy: the console gives the reason, and
    // not the usage, since the arguments were right.
    write_file("p.qep", "[Profile]\n");
    write_file("s.qes", "[Setting for Calculations]\nTaskNumber=1\n");
    std::filesystem::create_directory("qel_run.qes");
    const Outcome r = entry({"p.qep", "s.qes"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "The setting file 's.qes' could not be copied to qel_run.qes (the name is not a file), "
                     "aborting qelecore\n\nPress a key to terminate program \n");
    EXPECT_FALSE(file_exists("qelevand.ini"));
    EXPECT_FALSE(file_exists("p.res"));
}

TEST(ConsoleEntry, AWorkingDirectoryNamedLikeAProjectIsNotTakenForOne) {
    // Line 1 of the run file is the working directory; only project lines
    // are checked for a project that exists.
    std::filesystem::create_directory("old.qep.d");
    std::filesystem::current_path("old.qep.d");
    write_file("dna.qep", read_file(std::string(QEL_SOURCE_DIR) + "/examples/dna/dna.qep"));
    write_file("dna.qes", read_file(std::string(QEL_SOURCE_DIR) + "/examples/dna/dna.qes"));
    const Outcome r = entry({"dna.qep", "dna.qes"});
    std::filesystem::current_path("..");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(file_exists("old.qep.d/dna.res/dna.htm"));
}

TEST(ConsoleEntry, TheFilesOfTheWorkingDirectoryAreNeverWrittenThroughALink) {
    // A project that cannot be opened leaves the failure note; an unset seed
    // leaves randseed.txt; a settings argument is copied through a ".part" file.
    unsetenv("QELEVAND_SEED");
    write_file("p.qep", "[Profile]\nTitle=\"no samples\"\n");
    write_file("s.qes", "[Setting for Calculations]\nTaskNumber=1\n");
    std::filesystem::create_directory("user");
    const std::vector<std::string> names = {"qel_run.txt", "qel_run.qes.part", "qelevand.ini", "randseed.txt",
                                            "qel_pro.txt"};
    for (const std::string& name : names) {
        write_file("user/" + name, "the user's file");
        std::filesystem::create_symlink("user/" + name, name);
    }
    const Outcome r = entry({"p.qep", "s.qes"});
    EXPECT_EQ(r.status, 2);
    for (const std::string& name : names)
        EXPECT_EQ(read_file("user/" + name), "the user's file") << name;
    EXPECT_EQ(read_file("qel_run.txt"), here() + "\nuse_interf_settings\np.qep\n0\n0\nend\n");
    EXPECT_EQ(read_file("qel_run.qes"), read_file("s.qes"));
    EXPECT_EQ(read_file("qel_pro.txt"), "error\n");
    EXPECT_EQ(read_file("randseed.txt").find("Random number generator initialized with lidum=-"), 0u);
    EXPECT_EQ(read_file("qelevand.ini").find("false\ntrue\n"), 0u);
}

TEST(ConsoleEntry, OnlyTheLastExtensionOfAFileNameTellsWhatItIs) {
    // A settings file in a folder whose name holds ".qep" is no project.
    std::filesystem::create_directory("d.qep.dir");
    write_file("p.qep", read_file(std::string(QEL_SOURCE_DIR) + "/examples/dna/dna.qep"));
    write_file("d.qep.dir/s.qes", read_file(std::string(QEL_SOURCE_DIR) + "/examples/dna/dna.qes"));
    const Outcome r = entry({"p.qep", "d.qep.dir/s.qes"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(read_file("qel_run.txt"), here() + "\nuse_interf_settings\np.qep\n0\n0\nend\n");
    EXPECT_EQ(read_file("qel_run.qes"), read_file("d.qep.dir/s.qes"));
    EXPECT_TRUE(file_exists("p.res/p.htm"));
}

TEST(ConsoleEntry, TheUsageWaitsForAKeyOnlyAtATerminal) {
    // Started with no run file in its working directory, the program stops
    // with the usage. Only a terminal has someone to press the key: an input
    // that stays open without a word (a remote command, a job) must not hold
    // the program, and the console gets the same texts either way.
    const std::string expected = "The necessary file qel_run.txt does not exist, aborting qelecore\n\n" +
                                 std::string(usage_text) + "Press a key to terminate program \n";
    const std::chrono::seconds limit(20);
    {
        SCOPED_TRACE("an open pipe nobody writes to");
        int pipe_ends[2];
        ASSERT_EQ(pipe2(pipe_ends, O_CLOEXEC), 0);
        const int pid = start_program({QELECORE64_PATH}, pipe_ends[0], "pipe_out.txt", "pipe_err.txt");
        close(pipe_ends[0]);
        ASSERT_GT(pid, 0);
        const int status = wait_program(pid, limit);
        close(pipe_ends[1]);
        EXPECT_EQ(status, 1) << "-2: still waiting after " << limit.count() << " s";
        EXPECT_EQ(read_file("pipe_out.txt"), expected);
    }
    {
        SCOPED_TRACE("a terminal");
        WaitingAtATerminal program;
        ASSERT_TRUE(program.waiting()) << "ended without waiting for the key";
        ASSERT_EQ(write(program.terminal, "x\n", 2), 2);
        EXPECT_EQ(wait_program(program.pid, limit), 1);
        program.pid = 0;
        EXPECT_EQ(read_file("terminal_out.txt"), expected);
    }
}

// Ctrl-C, the terminal closed or the terminate signal, at the question: with
// no run left to stop, the signal ends the program at once.
TEST(ConsoleEntry, AStopSignalEndsTheWaitForAKey) {
    for (const int signal : {SIGINT, SIGHUP, SIGTERM}) {
        SCOPED_TRACE(strsignal(signal));
        WaitingAtATerminal program;
        ASSERT_TRUE(program.waiting());
        ASSERT_EQ(kill(program.pid, signal), 0);
        const int status = wait_status(program.pid, std::chrono::seconds(10));
        program.pid = 0;
        ASSERT_NE(status, -1) << "still waiting 10 s after the signal";
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal)
            << "exit status " << WEXITSTATUS(status);
    }
}
