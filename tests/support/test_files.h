// Small file helpers for tests that run in their own working directory.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& content);
std::vector<std::string> read_lines(const std::string& path);
bool file_exists(const std::string& path);
// 1 when the file is well-formed XML, 0 when it is not (the parser's
// messages in "xml_err.txt"), -1 when neither xmllint nor Python's XML parser
// is at hand.
int well_formed(const std::string& path);
// The absolute path of the test's working directory, ending with "/".
std::string working_dir();

// Makes the subdirectory "case<k>" of the working directory the working
// directory for its lifetime, so that every case of a table runs in a fresh
// directory of its own.
class CaseDirectory {
  public:
    explicit CaseDirectory(int k);
    ~CaseDirectory();
    CaseDirectory(const CaseDirectory&) = delete;
    CaseDirectory& operator=(const CaseDirectory&) = delete;

  private:
    std::string kept_;
};

// Opens the reporter's log in the working directory for the duration of a
// test, so that reports can be read back.
class LogCapture {
  public:
    explicit LogCapture(const std::string& path = "Qelevand_log.txt");
    // Everything written to the log so far.
    std::string text() const;

  private:
    std::string path_;
};

// Runs a program with its arguments (no shell), standard input from
// /dev/null and its output and errors written to the given files; returns its
// exit status, or -1 when it could not be started.
int run_program(const std::vector<std::string>& argv, const std::string& out_file,
                const std::string& err_file);
// Starts a program with its arguments (no shell) in the working directory,
// its standard input read from the open descriptor `input` (/dev/null when
// -1) and its output and errors written to the given files. Returns the
// process id, or -1 with the reason (an errno value) in start_error when it
// could not be started.
int start_program(const std::vector<std::string>& argv, int input, const std::string& out_file,
                  const std::string& err_file, int* start_error = nullptr);
// Waits at most `limit` for a started program to end: its exit status, -2
// when it was still running and has been killed, -3 when a signal ended it.
int wait_program(int pid, std::chrono::milliseconds limit);
// The same, giving the program's wait status as waitpid gives it (which
// signal ended it), or -1 when it was still running and has been killed.
int wait_status(int pid, std::chrono::milliseconds limit);
// Waits at most `limit` for the file `path` to appear (a started run's result
// document, say); whether it did.
bool wait_for_file(const std::string& path, std::chrono::seconds limit = std::chrono::seconds(60));
// Waits for a started program, asked to stop at `asked`, to end within
// `bound`: "" and its wait status in `status` when it did. When it is still
// running then, it is given up to 30 s more (and then killed) so that the
// report can say how long it went on: that report is returned. Either way
// the program has been waited for.
std::string wait_for_stop(int pid, std::chrono::steady_clock::time_point asked, std::chrono::milliseconds bound,
                          int& status);
// Ends a started program that a failed check left running, when it goes out
// of scope; a pid of 0 (set once the program was waited for) is left alone.
struct ReapProgram {
    int pid;
    ~ReapProgram() {
        if (pid > 0) wait_program(pid, std::chrono::milliseconds(0));
    }
};
// A console run that a test started and stops: its process id (0 once it
// ended), its folder and result document, its exit status (-1 for a signal)
// and how long it took to end after the stop was asked.
struct StartedRun {
    int pid = -1;
    std::string folder;
    std::string document;
    int status = -1;
    std::chrono::steady_clock::duration took{};
};
// Ends every run that a failed check left going, when it goes out of scope.
struct ReapRuns {
    std::vector<StartedRun>& runs;
    ~ReapRuns() {
        for (StartedRun& r : runs)
            if (r.pid > 0) wait_program(r.pid, std::chrono::milliseconds(0));
    }
};
// Watches the runs [first, last) end together, asked to stop at `asked`,
// for at most `limit`: each that ends gets its status and the time it took.
void watch_runs_end(std::vector<StartedRun>& runs, std::size_t first, std::size_t last,
                    std::chrono::steady_clock::time_point asked, std::chrono::seconds limit);
// The full path of a program found on the PATH, or "" when there is none.
std::string find_program(const std::string& name);

// Whether body returns true in a child process whose address space may grow
// by no more than `bytes` beyond what it has (in the sanitized build, whose
// shadow memory takes more than any such limit, without the limit). Threads
// of this process are not in the child.
bool within_more_memory(std::size_t bytes, const std::function<bool()>& body);

// The tests run as root, whose override of file permissions would hide what a
// user meets. The id of the unprivileged user ("nobody") that a test drops to.
constexpr int unprivileged_id = 65534;
// Hands path to the unprivileged user when the tests run as root (else the
// path is the user's already).
void give_to_unprivileged(const std::string& path);
// Runs body in a child process, as the unprivileged user when the tests run
// as root, with its standard output written to out_file; returns body's
// result (0 to 125), 128 + the number of a signal that ended it, or -1 when
// the child could not drop root's privileges.
// Paths the body uses must be reachable by that user.
int run_unprivileged(const std::function<int()>& body, const std::string& out_file);

// x = x through a reference, which compilers do not flag as a mistaken
// self-assignment: the tests check that an object survives it.
template <class T> void assign_to_itself(T& x) {
    T& same = x;
    x = same;
}
