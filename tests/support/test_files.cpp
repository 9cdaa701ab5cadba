#include "test_files.h"

#include <filesystem>
#include <fstream>
#include <sstream>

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

std::vector<std::string> read_lines(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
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
    if (_AOS_) _AOS_->flush();
    return read_file(path_);
}
