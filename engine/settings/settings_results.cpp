// The results folder of a project and the failure note of a batch.
#include <fstream>
#include <iostream>

#include "../foundation/platform.h"
#include "../foundation/public.h"
#include "settings.h"

void write_failure_note(const char* core_dir) {
    my_string note(core_dir);
    note += "qel_pro.txt";
    output_file out(note.c_str(), output_mode::replace);
    out << "error" << '\n';
}

my_string results_folder_of(const my_string& project_path) {
    my_string folder = project_path;
    folder.remove_extension();
    folder += ".res/";
    return folder;
}

int create_log_dir(const char* core_dir, const char* project_path, my_string& results_dir) {
    {
        std::ifstream project(project_path);
        if (!project.is_open()) {
            // No log can be opened beside a project that is not there.
            std::cout << "The project file '" << project_path << "' cannot be opened, the batch stops here"
                      << std::endl;
            write_failure_note(core_dir);
            return 0;
        }
    }
    const my_string folder = results_folder_of(project_path);
    MY_CreateDirectory(folder.c_str());
    // Every report and result of the project goes into this folder. One that
    // could not be made or written would silently drop them (or send them
    // beside the project), and a link in its place (a project received in an
    // archive may hold one) would send them wherever it points: the project is
    // refused instead, as for an unreadable project file. No log can be
    // written, so the console tells why.
    if (!platform_is_plain_directory(folder.c_str()) || !platform_can_write_directory(folder.c_str())) {
        std::cout << "The results folder '" << folder << "' of the project '" << project_path
                  << "' cannot be made or written (a file or a link may hold its name), the batch stops here"
                  << std::endl;
        write_failure_note(core_dir);
        return 0;
    }
    results_dir = folder;
    return 1;
}
