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
