// Reading a project file as a run reads it: the cleaner makes the working
// copy in the results folder, and the project reads the copy. Used by the
// tests' fixtures and by the benchmarks, so it needs nothing of the test
// library.
#pragma once

#include <string>

#include "project/proj_prep.h"
#include "project/project.h"
#include "settings/settings.h"

// Makes the working copy of the project file that settings::input_file
// names, with the locus separator `separator`, and reads the copy into
// `project`; with `name_user_lines` the reader is handed the cleaner, so that
// its messages name the lines of the user's file. newOpen's answer, or 0 when
// no copy was made.
inline int read_working_copy(Project& project, cleaner& prep, char separator = '\0',
                             bool name_user_lines = false) {
    prep.execute(separator, settings::input_file);
    if (!prep.get_clean_proj()) return 0;
    settings::input_file = prep.get_clean_proj();
    return project.newOpen(name_user_lines ? &prep : nullptr);
}

// The project file at `path` read as a run reads it: the result names taken
// from the path, a fresh profile tied to the project's settings, then the
// working copy.
inline int open_as_run(Project& project, cleaner& prep, const std::string& path, char separator = '\0',
                       bool name_user_lines = false) {
    settings::input_file = path.c_str();
    project.build_res_bac_names();
    project.profile.initialize();
    project.profile.RunSettings = &project.Settings;
    return read_working_copy(project, prep, separator, name_user_lines);
}
