// The signals that end a console program from outside: the terminate signal,
// Ctrl-C's interrupt and a closed terminal's hang-up. The first stops the run
// as the front end's Stop does, with its document whole and marked; signals
// that come within a second of it are the same request (GNU timeout sends its
// signal to the program and then to its whole process group); one that comes
// later ends the program at once.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "console_programs.h"
#include "settings/settings.h"
#include "support/test_files.h"

extern char** environ;

namespace {

const std::string examples = std::string(QEL_SOURCE_DIR) + "/examples/";
const char* const document = "microsat.res/microsat.xml";

// The microsatellite example with its Hardy-Weinberg test on a chain of two
// billion steps, which keeps every program busy for minutes, writing XML.
void write_long_run() {
    write_file("microsat.qep", read_file(examples + "microsat/microsat.qep"));
    settings s;
    my_string from((examples + "microsat/microsat.qes").c_str());
    ASSERT_TRUE(s.read_settings(from));
    s.XMLOutput = 1;
    s.TaskNumber = TASK_STANDARD_INDICES | TASK_HARDY_WEINBERG;
    s.MakeHWExactTest = 1;
    s.MarkovChainStepsHW = 2000000000;
    my_string target("long.qes");
    ASSERT_EQ(s.print_settings(target), 1);
}

// The document of a run that a signal stopped: whole, well-formed, marked
// where the run stopped, and the log says so.
void expect_stopped_whole() {
    const std::string text = read_file(document);
    const auto stop = text.find(settings::stop_marker);
    EXPECT_NE(stop, std::string::npos) << text;
    EXPECT_NE(text.find("END OF RUN NUMBER 1", stop), std::string::npos);
    EXPECT_EQ(well_formed(document), 1) << read_file("xml_err.txt");
    EXPECT_NE(read_file("microsat.res/Qelevand_log.txt").find("Run of microsat.qep stopped by user"),
              std::string::npos);
}

std::string how_it_ended(int status) {
    if (status == -1) return "still running";
    if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return std::string("ended by ") + strsignal(WTERMSIG(status));
    return "?";
}

class StopSignals : public testing::TestWithParam<ConsoleProgramRun> {};

} // namespace

// Ctrl-C, a closed terminal and GNU timeout's pair of signals, each sent once
// while the Hardy-Weinberg chain runs: the run stops there, the program ends
// normally, and the XML document is whole with its marker. Each of them used
// to end the program at once (timeout's in 2 of 3 tries, its second signal
// coming after the first had been taken), the document cut inside an element.
// A hang-up that the program was started to ignore (nohup) changes nothing:
// the run goes on until a terminate signal stops it.
TEST_P(StopSignals, CtrlCAClosedTerminalAndTimeoutStopTheRunWithItsDocumentWhole) {
    std::string skip;
    const std::vector<std::string> prefix = command_prefix(GetParam(), skip);
    if (!skip.empty()) GTEST_SKIP() << skip;
    struct Case {
        const char* how;
        // What the program is started through: timeout passes on what it
        // receives to the program and its process group, as it passes on
        // its own time-out.
        std::vector<std::string> through;
        int signal;
        // The signal ignored: a terminate signal stops the run after it.
        bool ignored;
    };
    const Case cases[] = {
        {"Ctrl-C", {}, SIGINT, false},
        {"the terminal closed", {}, SIGHUP, false},
        {"timeout's terminate signal, to the program and to its process group",
         {"timeout", "600"},
         SIGTERM,
         false},
        {"the terminal closed under nohup", {"nohup"}, SIGHUP, true},
    };
    int k = 0;
    // Each case to its end, whatever the one before it did.
    const auto run_case = [&](const Case& c) {
        SCOPED_TRACE(c.how);
        CaseDirectory dir(k++);
        std::vector<std::string> command = c.through;
        if (!command.empty()) {
            command[0] = find_program(command[0]);
            if (command[0].empty()) {
                ADD_FAILURE() << c.through[0] << " is not installed";
                return;
            }
        }
        write_long_run();
        command.insert(command.end(), prefix.begin(), prefix.end());
        command.insert(command.end(), {GetParam().path, "microsat.qep", "long.qes"});
        const int pid = start_program(command, -1, "out.txt", "err.txt");
        ASSERT_GT(pid, 0);
        ReapProgram reap{pid};
        const auto started = std::chrono::steady_clock::now();
        while (read_file(document).find("Hardy-Weinberg") == std::string::npos &&
               std::chrono::steady_clock::now() - started < std::chrono::seconds(60))
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_NE(read_file(document).find("Hardy-Weinberg"), std::string::npos) << read_file("out.txt");
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ASSERT_EQ(kill(pid, c.signal), 0);
        if (c.ignored) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            int status = 0;
            ASSERT_EQ(waitpid(pid, &status, WNOHANG), 0) << how_it_ended(status);
            EXPECT_EQ(read_file(document).find(settings::stop_marker), std::string::npos);
            ASSERT_EQ(kill(pid, SIGTERM), 0);
        }
        const int status = wait_status(pid, std::chrono::seconds(30));
        reap.pid = 0;
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << how_it_ended(status);
        expect_stopped_whole();
    };
    for (const Case& c : cases)
        run_case(c);
}

namespace {

// A console program started in a process group of its own, as GNU timeout
// starts it, whose standard output is a pipe left full: its first line (the
// argument run_silent prints one at once) holds its main thread until the
// test reads the pipe, so that signals meet a program whose run cannot
// answer them.
class HeldProgram {
  public:
    explicit HeldProgram(const std::vector<std::string>& argv) {
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) != 0) return;
        read_end_ = ends[0];
        // As small as the system lets it be, and full.
        fcntl(ends[1], F_SETPIPE_SZ, 4096);
        fcntl(ends[1], F_SETFL, O_NONBLOCK);
        const std::string filler(4096, 'x');
        while (write(ends[1], filler.data(), filler.size()) > 0) {
        }
        while (write(ends[1], filler.data(), 1) > 0) {
        }
        fcntl(ends[1], F_SETFL, 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, ends[1], 1);
        posix_spawn_file_actions_addopen(&actions, 2, "err.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attributes, 0);
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        pid_t pid = 0;
        if (posix_spawn(&pid, args[0], &actions, &attributes, args.data(), environ) == 0) pid_ = pid;
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
        close(ends[1]);
    }
    ~HeldProgram() {
        ended(std::chrono::milliseconds(0));
        if (read_end_ >= 0) close(read_end_);
    }
    HeldProgram(const HeldProgram&) = delete;
    HeldProgram& operator=(const HeldProgram&) = delete;

    int pid() const { return pid_; }

    // Whether the program's main thread is held writing its first line. A
    // system that never says where a thread waits (its wchan always "0")
    // gives it ten seconds to get there.
    bool held() const {
        const auto started = std::chrono::steady_clock::now();
        bool told = false;
        while (std::chrono::steady_clock::now() - started < std::chrono::seconds(60)) {
            const std::string where = read_file("/proc/" + std::to_string(pid_) + "/wchan");
            if (where.find("pipe_write") != std::string::npos) return true;
            told = told || !(where.empty() || where == "0");
            if (!told && std::chrono::steady_clock::now() - started > std::chrono::seconds(10)) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    // Whether the program still runs; once it has ended, its wait status.
    bool running() {
        if (pid_ > 0 && waitpid(pid_, &status_, WNOHANG) != 0) pid_ = 0;
        return pid_ > 0;
    }
    int status() const { return status_; }

    // Lets the program go on, reading what it writes, until it ends within
    // `limit`: its wait status, or -1 when it had not ended and was killed.
    int release(std::chrono::seconds limit) {
        fcntl(read_end_, F_SETFL, O_NONBLOCK);
        const auto deadline = std::chrono::steady_clock::now() + limit;
        char buffer[4096];
        while (running()) {
            if (std::chrono::steady_clock::now() > deadline) return ended(std::chrono::milliseconds(0));
            while (read(read_end_, buffer, sizeof buffer) > 0) {
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return status_;
    }

    // Its wait status once it has ended, still held, within `limit`; -1 when
    // it had not and was killed.
    int ended(std::chrono::milliseconds limit) {
        if (pid_ > 0) status_ = wait_status(pid_, limit);
        pid_ = 0;
        return status_;
    }

  private:
    int pid_ = 0;
    int status_ = -1;
    int read_end_ = -1;
};

} // namespace

// Signals sent while the run cannot answer them. Those that come within a
// second of the first are that one request: the program goes on, and its run
// stops at its first look with its document whole. A signal that comes
// later ends the program at once, by that signal.
TEST_P(StopSignals, SignalsWithinASecondOfTheFirstAreOneRequestAndALaterOneEndsTheProgram) {
    std::string skip;
    const std::vector<std::string> prefix = command_prefix(GetParam(), skip);
    if (!skip.empty()) GTEST_SKIP() << skip;
    using std::chrono::milliseconds;
    struct Sent {
        int signal;
        // To the program's whole process group rather than to the program.
        bool group;
        // After the first signal.
        milliseconds after;
    };
    struct Case {
        const char* what;
        std::vector<Sent> signals;
        // The signal that ends the program at once; 0 when its run stops.
        int ends_by;
    };
    const Case cases[] = {
        {"timeout's pair", {{SIGTERM, false, milliseconds(0)}, {SIGTERM, true, milliseconds(0)}}, 0},
        {"Ctrl-C and a terminate signal half a second later",
         {{SIGINT, true, milliseconds(0)}, {SIGTERM, false, milliseconds(500)}},
         0},
        {"a hang-up, then Ctrl-C a second and a half later",
         {{SIGHUP, false, milliseconds(0)}, {SIGINT, true, milliseconds(1500)}},
         SIGINT},
        {"timeout's pair, then a terminate signal two seconds later",
         {{SIGTERM, false, milliseconds(0)},
          {SIGTERM, true, milliseconds(0)},
          {SIGTERM, false, milliseconds(2000)}},
         SIGTERM},
    };
    int k = 0;
    const auto run_case = [&](const Case& c) {
        SCOPED_TRACE(c.what);
        CaseDirectory dir(k++);
        write_long_run();
        std::vector<std::string> command = prefix;
        command.insert(command.end(), {GetParam().path, "run_silent", "microsat.qep", "long.qes"});
        HeldProgram program(command);
        ASSERT_GT(program.pid(), 0);
        ASSERT_TRUE(program.held()) << "the program never wrote its first line";
        const auto first = std::chrono::steady_clock::now();
        for (const Sent& s : c.signals) {
            std::this_thread::sleep_until(first + s.after);
            ASSERT_TRUE(program.running())
                << "ended by an earlier signal: " << how_it_ended(program.status());
            ASSERT_EQ(kill(s.group ? -program.pid() : program.pid(), s.signal), 0);
        }
        if (c.ends_by) {
            const int status = program.ended(milliseconds(3000));
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.ends_by) << how_it_ended(status);
            // Held before its batch: no document begun.
            EXPECT_FALSE(file_exists(document));
            return;
        }
        std::this_thread::sleep_until(first + c.signals.back().after + milliseconds(700));
        ASSERT_TRUE(program.running())
            << "the signals within a second ended the program: " << how_it_ended(program.status());
        const int status = program.release(std::chrono::seconds(60));
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << how_it_ended(status);
        expect_stopped_whole();
    };
    for (const Case& c : cases)
        run_case(c);
}

INSTANTIATE_TEST_SUITE_P(Programs, StopSignals, testing::ValuesIn(console_programs()),
                         [](const testing::TestParamInfo<ConsoleProgramRun>& info) {
                             return instance_name(info.param);
                         });
