// The project format itself: a project file is imported as its cleaned
// working copy, and the intermediate project is exported line for line.
#include "imp_exp_shared.h"

#include <filesystem>
#include <fstream>

#include "../popgen/popgen.h"
#include "../project/profile.h"
#include "../project/proj_prep.h"
#include "../settings/settings.h"

using namespace translator;

namespace {
// The working copy of a project as a run makes it, in the project's results
// folder; the copies go at the end, and the folder too when the copy made it.
class working_copy {
  public:
    explicit working_copy(const my_string& project)
        : results_(results_folder_of(project)),
          folder_existed_(std::filesystem::exists(results_.c_str(), ec_)) {
        // A stop while the copy is made leaves nothing behind either.
        try {
            copy_.execute(project_locus_separator(project), project);
        } catch (...) {
            remove();
            throw;
        }
    }
    ~working_copy() { remove(); }
    working_copy(const working_copy&) = delete;
    working_copy& operator=(const working_copy&) = delete;
    // The copy, or null when none could be made.
    const char* path() const { return copy_.get_clean_proj(); }
    const cleaner& made() const { return copy_; }

  private:
    void remove() {
        copy_.rm_clean_files();
        if (!folder_existed_) std::filesystem::remove(results_.c_str(), ec_);
    }
    std::error_code ec_;
    const my_string results_;
    const bool folder_existed_;
    cleaner copy_;
};
} // namespace

int imp_exp::read_qelevand() {
    const working_copy copy(input_file.c_str());
    std::ifstream in(copy.path() ? copy.path() : "");
    if (!in.is_open()) {
        aos() << "\nAn error has occurred while cleaning-up the project...\n" << input_file << '\n';
        return 0;
    }
    std::string line;
    while (next_line(in, line))
        *out_ << line << '\n';
    return 1;
}

int imp_exp::read_back(const my_string& input, const my_string& scratch) {
    Project& p = *project;
    const project_scope scope(p, scratch);
    bool read = false;
    {
        const working_copy copy(input);
        if (copy.path()) {
            settings::input_file = copy.path();
            // The files the project names lie beside it, as in a run.
            p.Settings.ProjectDirectory = directory_of(input.c_str()).c_str();
            p.profile.initialize();
            p.profile.RunSettings = &p.Settings;
            PopGenetics::globalAllelicDB.destroy();
            read = p.newOpen(&copy.made());
            // The samples the export reads are those the run's reader found.
            samples_read_back_ = read && p.samples ? p.samples->samples.count : -1;
            read = read && prepare();
        }
        const cleaner& made = copy.made();
        for (int k = 0; k < made.sources.count; ++k)
            if (made.kinds[k] == cleaner::external_file && !made.sources[k].is_null())
                files_read_.push_back(project_file_path(made.proj_folder, made.sources[k]).c_str());
    }
    if (!read)
        aos()
            << (format_code == FORMAT_QELEVAND ? "\t\tThe project \"" : "\t\tThe project made of \"")
            << source_file
            << "\" cannot be read as a run reads it (see the messages above)\n\t\tThe file is not translated."
            << std::endl;
    return read ? 1 : 0;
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
