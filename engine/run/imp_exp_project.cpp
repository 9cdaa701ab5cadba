// The project format itself: a project file is imported as its cleaned
// working copy, and the intermediate project is exported line for line.
#include "imp_exp_shared.h"

#include <filesystem>
#include <fstream>

#include "../project/proj_prep.h"
#include "../settings/settings.h"

using namespace translator;

int imp_exp::read_qelevand() {
    const my_string source(input_file.c_str());
    std::error_code ec;
    const my_string results = results_folder_of(source);
    const bool folder_existed = std::filesystem::exists(results.c_str(), ec);
    int read = 1;
    {
        cleaner copy;
        copy.execute(project_locus_separator(source), source);
        const char* cleaned = copy.get_clean_proj();
        std::ifstream in(cleaned ? cleaned : "");
        if (!cleaned || !in.is_open()) {
            aos() << "\nAn error has occurred while cleaning-up the project...\n" << input_file << '\n';
            read = 0;
        } else {
            std::string line;
            while (next_line(in, line))
                *out_ << line << '\n';
        }
        in.close();
        copy.rm_clean_files();
    }
    // The working copies' folder goes too when this reading made it.
    if (!folder_existed) std::filesystem::remove(results.c_str(), ec);
    return read;
}

int imp_exp::write_qelevand() {
    std::ifstream in(input_file);
    if (!in.is_open()) return 0;
    std::string line;
    while (next_line(in, line))
        *out_ << line << '\n';
    // The file ends with one empty line more than the intermediate project.
    *out_ << '\n';
    return 1;
}
