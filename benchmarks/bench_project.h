// A project of a benchmark, written into a folder of its own and read as a
// run reads it: the working copy is made, the project read, and both go
// with the folder when the benchmark ends.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "project/proj_prep.h"
#include "project/project.h"
#include "support/working_copy.h"

struct BenchProject {
    explicit BenchProject(const char* folder) : dir(std::filesystem::temp_directory_path() / folder) {}
    ~BenchProject() {
        prep.rm_clean_files();
        std::filesystem::remove_all(dir);
    }
    BenchProject(const BenchProject&) = delete;
    BenchProject& operator=(const BenchProject&) = delete;

    // Writes `text` as dir/name and reads it; whether the reader took it.
    bool open(const std::string& name, const std::string& text) {
        std::filesystem::create_directories(dir);
        const std::string path = dir + "/" + name;
        std::ofstream(path) << text;
        return open_as_run(project, prep, path) == 1;
    }

    const std::string dir;
    Project project;
    cleaner prep;
    std::stringstream document;
    bool read = false;
};
