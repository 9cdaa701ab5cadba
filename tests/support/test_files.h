// Small file helpers for tests that run in their own working directory.
#pragma once

#include <string>
#include <vector>

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& content);
std::vector<std::string> read_lines(const std::string& path);
bool file_exists(const std::string& path);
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
// The full path of a program found on the PATH, or "" when there is none.
std::string find_program(const std::string& name);
