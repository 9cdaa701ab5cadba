// A project file that a test writes into its working directory and reads as
// a run reads it, with the log of the reading kept.
#pragma once

#include <string>

#include "support/test_files.h"
#include "support/working_copy.h"

struct WrittenProject {
    explicit WrittenProject(const std::string& text, const std::string& name = "p.qep") {
        write_file(name, text);
        result = open_as_run(project, prep, working_dir() + name);
    }

    LogCapture log;
    Project project;
    cleaner prep;
    int result = 0;
};
