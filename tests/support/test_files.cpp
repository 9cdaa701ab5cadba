/*
 * Reads and writes test files, captures the log, and starts and waits for child processes. A
 * process id from start_program goes to one of the waiting functions, which poll waitpid without
 * blocking so that a time limit can be kept, and which collect the child so that its id is not
 * waited for twice. run_unprivileged and within_more_memory instead fork the test itself, run a
 * function in the copy and carry its result back as an exit status. Relative paths follow the
 * working directory of the whole process, which CaseDirectory changes and puts back.
 */
#include "test_files.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

// A file that cannot be opened reads as "", the same as an empty one; check file_exists where the
// difference matters.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void write_file(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

// A last newline adds no empty line: "a\n\nb\n" gives "a", "" and "b". A carriage return stays at
// the end of its line.
std::vector<std::string> read_lines(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

int well_formed(const std::string& path) {
    if (access("/usr/bin/xmllint", X_OK) == 0)
        return std::system(("/usr/bin/xmllint --noout '" + path + "' 2>xml_err.txt").c_str()) == 0 ? 1 : 0;
    // The import is tried alone first, so that a missing Python gives -1 and is not mistaken for a
    // malformed file.
    if (std::system("python3 -c 'import xml.dom.minidom' >/dev/null 2>&1") == 0)
        return std::system(("python3 -c 'import xml.dom.minidom,sys; xml.dom.minidom.parse(sys.argv[1])' '" +
                            path + "' 2>xml_err.txt")
                               .c_str()) == 0
                   ? 1
                   : 0;
    return -1;
}

bool file_exists(const std::string& path) {
    return std::filesystem::exists(path);
}

std::string working_dir() {
    return std::filesystem::current_path().string() + "/";
}

#include "settings/settings.h"

LogCapture::LogCapture(const std::string& path) : path_(path) {
    E.init_log_file(path.c_str(), false);
}

std::string LogCapture::text() const {
    // Reports still in the stream's buffer must reach the file before it is read back; the pointer
    // is null while no log is open.
    if (_AOS_) _AOS_->flush();
    return read_file(path_);
}

#include <csignal>
#include <exception>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <grp.h>
#include <iostream>
#include <malloc.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

int start_program(const std::vector<std::string>& argv, int input, const std::string& out_file,
                  const std::string& err_file, int* start_error) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (input < 0)
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    else
        posix_spawn_file_actions_adddup2(&actions, input, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // The pointers borrow the strings of argv, which outlive the spawn call; the list must end
    // with a null pointer. argv needs at least the program's name.
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid;
    // A bare name is looked for on the search path; a path is taken as it is.
    const int started = argv[0].find('/') == std::string::npos
                            ? posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ)
                            : posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns the error number itself and leaves errno out of it, so start_error
    // becomes 0 on success.
    if (start_error) *start_error = started;
    return started == 0 ? static_cast<int>(pid) : -1;
}

void watch_runs_end(std::vector<StartedRun>& runs, std::size_t first, std::size_t last,
                    std::chrono::steady_clock::time_point asked, std::chrono::seconds limit) {
    // A positive pid marks a run not yet collected. Runs still going at the limit keep theirs, so
    // that ReapRuns can end them.
    auto going = [&] {
        for (std::size_t k = first; k < last; ++k)
            if (runs[k].pid > 0) return true;
        return false;
    };
    while (going() && std::chrono::steady_clock::now() - asked < limit) {
        for (std::size_t k = first; k < last; ++k) {
            StartedRun& r = runs[k];
            int status = 0;
            // The test on pid comes first because waitpid takes 0 or -1 to mean other children
            // than one given run.
            if (r.pid > 0 && waitpid(r.pid, &status, WNOHANG) == r.pid) {
                // Clearing the pid keeps a later pass, or ReapRuns, from waiting for or killing an
                // id the system may have given to another process.
                r.pid = 0;
                r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                r.took = std::chrono::steady_clock::now() - asked;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

int wait_status(int pid, std::chrono::milliseconds limit) {
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // The first poll comes before the deadline is looked at, so even with a limit of 0 a program
    // that has already ended is collected with its own status.
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            // This wait may block, since SIGKILL cannot be caught; it removes the dead child from
            // the process table.
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return status;
}

// Tells only that the file exists, not that its writer has finished it.
bool wait_for_file(const std::string& path, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!file_exists(path)) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

std::string wait_for_stop(int pid, std::chrono::steady_clock::time_point asked, std::chrono::milliseconds bound,
                          int& status) {
    while (waitpid(pid, &status, WNOHANG) == 0) {
        // The bound counts from `asked`, not from this call. With a bound of 2000 ms and an end at
        // 3500 ms the report reads "still running 2000 ms after the terminate signal; ended after
        // 3500 ms".
        if (std::chrono::steady_clock::now() - asked > bound) {
            // The late wait status stays in `late`; `status` is meaningful only when "" is
            // returned.
            const int late = wait_status(pid, std::chrono::seconds(30));
            const auto took =
                std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - asked);
            return "still running " + std::to_string(bound.count()) + " ms after the terminate signal; " +
                   (late == -1 ? std::string("killed after 30 s more")
                               : "ended after " + std::to_string(took.count()) + " ms");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return "";
}

int wait_program(int pid, std::chrono::milliseconds limit) {
    const int status = wait_status(pid, limit);
    if (status == -1) return -2;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -3;
}

int run_program(const std::vector<std::string>& argv, const std::string& out_file,
                const std::string& err_file) {
    const int pid = start_program(argv, -1, out_file, err_file);
    if (pid < 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) < 0) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string find_program(const std::string& name) {
    const char* path = std::getenv("PATH");
    if (!path) return "";
    std::string dirs = path;
    std::size_t start = 0;
    // For "/usr/bin:/bin" (13 characters) the entries start at 0 and 9; after the last one start
    // becomes 14, past the size, and the loop ends.
    while (start <= dirs.size()) {
        std::size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        const std::string candidate = dirs.substr(start, end - start) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return "";
}

// The folder is kept as an absolute path, so the destructor finds it wherever the case has moved
// to. create_directory accepts an existing directory, so k must differ between cases that need an
// empty one.
CaseDirectory::CaseDirectory(int k) : kept_(std::filesystem::current_path().string()) {
    const std::string name = "case" + std::to_string(k);
    std::filesystem::create_directory(name);
    std::filesystem::current_path(name);
}

CaseDirectory::~CaseDirectory() {
    std::filesystem::current_path(kept_);
}

void give_to_unprivileged(const std::string& path) {
    if (geteuid() == 0 && chown(path.c_str(), unprivileged_id, unprivileged_id) != 0)
        std::perror(path.c_str());
}

int run_unprivileged(const std::function<int()>& body, const std::string& out_file) {
    // Just above the results left to body (0 to 125) and below the 128 + signal range, so the
    // three cannot be confused.
    constexpr int could_not_drop = 126;
    // Text still buffered at the fork would be copied into the child and written twice, once to
    // out_file.
    std::cout.flush();
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child < 0) return -1;
    if (child == 0) {
        // Opened before the privileges are dropped, so out_file may lie where the unprivileged
        // user could not create it.
        const int out = open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        if (out < 0 || dup2(out, 1) < 0) _exit(could_not_drop);
        // The user id goes last: once it is given up, the process may no longer change its groups.
        if (geteuid() == 0 &&
            (setgroups(0, nullptr) != 0 || setgid(unprivileged_id) != 0 || setuid(unprivileged_id) != 0))
            _exit(could_not_drop);
        const int result = body();
        // _exit does not flush the buffers, so body's output would be lost without this.
        std::cout.flush();
        std::fflush(nullptr);
        _exit(result);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child) return -1;
    // A child ended by SIGSEGV (11) gives 139.
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return WEXITSTATUS(status) == could_not_drop ? -1 : WEXITSTATUS(status);
}

bool within_more_memory(std::size_t bytes, const std::function<bool()>& body) {
    const pid_t child = fork();
    if (child < 0) return false;
    if (child == 0) {
#ifndef QEL_SANITIZED_BUILD
        // The heap's free memory at its top, which the child could give
        // back later and have as room beyond the limit, is given back first.
        malloc_trim(0);
        // The first number in statm is the size of the address space in pages, the same quantity
        // that RLIMIT_AS bounds.
        std::size_t pages = 0;
        if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(statm, "%zu", &pages) != 1) pages = 0;
            std::fclose(statm);
        }
        // With 50000 pages of 4096 bytes in use and 100000000 bytes allowed, the limit is
        // 304800000.
        const rlim_t limit = pages * static_cast<std::size_t>(sysconf(_SC_PAGESIZE)) + bytes;
        const rlimit space{limit, limit};
        setrlimit(RLIMIT_AS, &space);
#else
        static_cast<void>(bytes);
#endif
        bool passed = false;
        // An exception, such as bad_alloc at the limit, must end here: passing further up, it
        // would unwind into the child's copy of the test runner.
        try {
            passed = body();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "within_more_memory: %s\n", e.what());
        } catch (...) {
            std::fprintf(stderr, "within_more_memory: an exception\n");
        }
        _exit(passed ? 0 : 1);
    }
    int status = 0;
    // A child ended by a signal counts as failed, like a false result or an exception.
    return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
