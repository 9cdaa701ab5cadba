#include "qelecore35.h"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <system_error>

#include "../foundation/platform.h"
#include "../foundation/public.h"
#include "../project/project.h"
#include "../settings/settings.h"
#include "qelestart.h"

std::atomic<bool> waiting_for_key{false};

namespace {
const char* const settings_copy = "qel_run.qes";

// The working directory with '/' separators and no trailing separator.
my_string working_directory() {
    my_string dir = current_directory();
    dir.convert_to_slash();
    while (dir.length() > 1 && dir[dir.length() - 1] == '/')
        dir.remove(dir.length() - 1, 1);
    return dir;
}

// The program asks nothing while it runs; only after a missing file does it
// wait for a key, so that a console window opened for it stays readable. Only
// a terminal has someone to press it: a remote command or a job whose input
// is an open pipe nobody writes to would wait for ever.
void wait_for_key() {
    std::cout << "Press a key to terminate program " << std::endl;
    if (!platform_stdin_is_terminal()) return;
    waiting_for_key = true;
    // A stop asked before the wait ends it already.
    if (!settings::terminate_requested()) {
        char key;
        std::cin >> key;
    }
    waiting_for_key = false;
}

int stop_before_batch() {
    showHelp();
    wait_for_key();
    return BATCH_NOT_RUN;
}

// Why the settings file could not be copied onto the copy of the run: the
// system's reason for the copy (a full disk, a folder that cannot be
// written), or else the source's.
std::string copy_failure(const my_string& source) {
    for (const lost_file& f : platform_take_lost_files())
        if (f.path == settings_copy) return f.reason;
    if (!platform_leads_to_regular_file(source.c_str())) return "it is not a regular file";
    return "it could not be read";
}

bool same_file(const my_string& a, const char* b) {
    std::error_code ec;
    if (!std::filesystem::exists(a.c_str(), ec) || !std::filesystem::exists(b, ec)) return false;
    return std::filesystem::equivalent(a.c_str(), b, ec) && !ec;
}

// Whether the file name of path ends with the extension (".qep"), in any
// case; a folder name holding it ("d.qep.dir/s.qes") does not count.
bool has_extension(const my_string& path, const char* extension) {
    my_string own(path.c_str() + path.extension_position());
    own.to_lower();
    return own == extension;
}

// The project path of the first project line of the run file that names a
// ".qep" file, without the carriage return of a CRLF line. Line 1 (the core
// directory), the mode line and the settings line of the "use_spe_settings"
// mode are not project lines. False when no project line does.
bool first_listed_project(std::istream& in, my_string& path) {
    my_string line;
    int number = 0;
    bool settings_line = false;
    while (!in.fail()) {
        line.read_line(in);
        if (in.fail() && line.is_null()) break;
        ++number;
        if (number == 2) {
            // A translation names data files, not projects to run: its output
            // project need not exist yet.
            if (line.contains("translate")) return false;
            settings_line = line.contains("use_spe_settings");
        }
        if (number <= 2 || (number == 3 && settings_line)) continue;
        if (line.length() > 0 && line[line.length() - 1] == '\r') line.remove(line.length() - 1, 1);
        if (has_extension(line, ".qep")) {
            path = line;
            return true;
        }
    }
    return false;
}
} // namespace

my_string current_directory() {
    std::error_code ec;
    const std::filesystem::path dir = std::filesystem::current_path(ec);
    if (ec) return my_string();
    return my_string(dir.string().c_str());
}

void showHelp() {
    static const char* const usage[] = {
        "",
        "                             QELECORE v 3.5.0.1 (13.12.26)",
        "                             ========",
        "",
        "  QELECORE is the console version of Qelevand",
        "",
        "  Usage:",
        "  ------",
        "  qelecore <project file name (*.qep)> | <settings file (*.qes)>",
        "            | run_silent",
        "",
        "",
        "  The three arguments are optional. If no argument is provided",
        "  qelecore will look for the file qel_run.txt where the name of a",
        "  project file should be indicated. If it does not find the project",
        "  file defined in qel_run.txt, the present message is shown.",
        "",
        "  The argument <project file name> needs to be put",
        "  within quotes if it contains whitepaces",
        "",
        "  The argument <settings file (*.qes)> allows one to use",
        "  a specific setting file for the computations ",
        "  If no settings file is specified, it will use the default setting file",
        "  qel_run.qes.",
        "",
        "  run_silent: if present on the command line, qelecore will not output",
        "              computation progress in the console",
        "",
        "  Examples:",
        "    qelecore test.qep test.qes",
        "       This will analyse the file 'test.qep' using the settings defined in the",
        "       file 'test.qes'.",
        "",
        "    qelecore",
        "       This will read the file 'qel_run.txt' to see which project(s) need(s) to",
        "       be analysed, and which setting file to use (qel_run.qes) or <project name>.qes.",
    };
    for (const char* line : usage)
        std::cout << line << '\n';
    std::cout.flush();
}

void make_qel_run_txt(my_string project_path) {
    output_file out(getQelRunString().c_str(), output_mode::replace);
    out << working_directory() << '\n';
    out << "use_interf_settings\n";
    out << project_path << '\n';
    out << "0\n";
    out << "0\n";
    out << "end\n";
}

void make_qelevand_ini(my_string program_path) {
    program_path.convert_to_slash();
    output_file out("qelevand.ini", output_mode::replace);
    out << "false\ntrue\nfalse\nfalse\n";
    out << "Web browser\nText editor\n";
    out << program_path << '\n';
    out << "Rcmd\n";
    out << working_directory() << '\n';
    for (int k = 0; k < 13; ++k)
        out << "false\n";
    out << '\n';
}

int qelecore_main(int argc, char* argv[]) {
    platform_set_program_argument(argc > 0 ? argv[0] : nullptr);
    // Every entry starts as a new program would: an earlier call in the same
    // process (a test, a fuzz target) must not leave its run silent.
    silentQelevand = false;
    waiting_for_key = false;
    settings::message[0] = '\0';
    settings::old_message = "";
    proj_file = "";
    set_file = "";
    run_file = "";

    my_string project, settings_path;
    bool help = false;
    // The first argument that is none of the four: a project named without
    // its extension would otherwise leave the batch to the project of an
    // older run file.
    const char* unknown = nullptr;
    for (int i = 1; i < argc; ++i) {
        my_string argument(argv[i]);
        argument.to_lower();
        if (argument.contains("run_silent")) {
            silentQelevand = true;
            std::cout << "Running qelecore in silent mode ..." << std::endl;
        } else if (argument.contains("-help")) {
            help = true;
        } else if (has_extension(argument, ".qep")) {
            project = argv[i];
        } else if (has_extension(argument, ".qes")) {
            settings_path = argv[i];
        } else if (!unknown) {
            unknown = argv[i];
        }
    }
    if (unknown) {
        std::cout << "The argument '" << unknown
                  << "' is neither a project file (*.qep), a settings file (*.qes), run_silent nor -help, "
                     "aborting qelecore\n\n";
        return stop_before_batch();
    }
    if (help) {
        showHelp();
        return BATCH_SUCCEEDED;
    }

    const my_string run_name = getQelRunString();
    if (!project.is_null()) {
        make_qel_run_txt(project);
        // A run file cut short would run what its first lines say.
        if (tell_lost_files(false)) {
            std::cout << "The run file " << run_name << " could not be written, aborting qelecore\n\n";
            return stop_before_batch();
        }
    }
    {
        std::ifstream run(run_name.c_str());
        if (!run.is_open() && project.is_null()) {
            std::cout << "The necessary file " << run_name << " does not exist, aborting qelecore\n\n";
            return stop_before_batch();
        }
        my_string listed;
        if (run.is_open() && first_listed_project(run, listed)) {
            if (!file_readable(listed)) {
                std::cout << "Project file '" << listed << "'";
                if (project.is_null()) std::cout << " listed in " << run_name;
                std::cout << " does not exist, aborting qelecore\n\n";
                return stop_before_batch();
            }
        }
    }

    if (!settings_path.is_null()) {
        if (!file_readable(settings_path)) {
            std::cout << "The setting file '" << settings_path << "' does not exist, aborting qelecore\n\n";
            return stop_before_batch();
        }
        // The settings may already be the copy under another name ("./qel_run.qes",
        // an absolute path): copying a file onto itself would empty it.
        if (!(settings_path == settings_copy) && !same_file(settings_path, settings_copy) &&
            !platform_copy_file(settings_path.c_str(), settings_copy)) {
            // The usage would not help: the arguments were right.
            std::cout << "The setting file '" << settings_path << "' could not be copied to " << settings_copy
                      << " (" << copy_failure(settings_path) << "), aborting qelecore\n\n";
            wait_for_key();
            return BATCH_NOT_RUN;
        }
    }

    my_string program(argc > 0 && argv[0] ? argv[0] : "");
    program.convert_to_slash();
    make_qelevand_ini(program);
    const bool ini_lost = tell_lost_files(false);

    int outcome = qelestart("");
    if (ini_lost && outcome == BATCH_SUCCEEDED) outcome = BATCH_PROJECT_FAILED;
    std::cout << "Qelecore terminated gracefully" << std::endl;

    proj_file = "";
    set_file = "";
    run_file = "";
    QelevandExeDirectory = "";
    delete PPP;
    PPP = nullptr;
    return outcome;
}
