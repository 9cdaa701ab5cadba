// The settings object of a run: its members' defaults, its copying, the file
// names it derives from a project, its phase-output files and the progress
// state it shares with the front end. The settings file is read in
// settings_reader.cpp and written in settings_writer.cpp, the summary of the
// result document is written in settings_summary.cpp, and progress is
// printed by settings_build.cpp, the one source that differs between the
// console engines and the front end's build.
#include "settings.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "glbobj.h"

my_string settings::input_file;
char settings::message[settings::message_size];
my_string settings::old_message;
Relaxed<double> settings::global_work_done(0.0);
Relaxed<double> settings::global_work_to_do(0.0);
Relaxed<bool> settings::work_counted(false);
Relaxed<int> settings::num_proj_done(0);
my_string settings::gibbs_BatchFilename("none");

namespace {
bool never_terminated() {
    return false;
}

void never_paused() {}
} // namespace

bool (*settings::terminate_requested)() = never_terminated;

// The analyses that follow the stop still write their sections, with the
// values they had when they returned: the reader is told where they start.
// The marker waits for the end of the line in progress (a table row whose
// test was stopped), and is written out at once, so that a run ended soon
// after still shows it.
void settings::stop_run() {
    StopFlag = 1;
    if (RunDocument) {
        RunDocument->write_after_line(stop_marker);
        RunDocument->flush();
    } else if (ResultFile) {
        *ResultFile << stop_marker << std::flush;
    }
}

void remove_cut_file(output_file& file, const my_string& name, const std::string& held, std::ostream& log) {
    file.close();
    const bool removed = platform_delete_file(name.c_str());
    if (!removed) {
        // The file then says itself that it was cut.
        output_file note(name.c_str(), output_mode::append);
        note << "\n*** STOPPED BY THE USER HERE: this file holds only " << held << " ***\n";
    }
    log << "The run was stopped while \"" << name << "\" was written, after " << held << ": "
        << (removed ? "the file was removed" : "it could not be removed, and its last line says it was cut")
        << "\n";
    log.flush();
}

namespace {
struct null_distribution_file {
    std::string name;
    long long values;
    bool whole;
};
// The notes of the project being run.
std::vector<null_distribution_file> null_distribution_files;

const char* const null_distribution_extensions[] = {".va", ".vb", ".vc", ".vd"};

// The result document's path without its extension, which the names of the
// null-distribution files begin with.
my_string null_distribution_base(const my_string& result_file) {
    my_string base = result_file;
    const int dot = base.find_last_of('.');
    if (dot < base.length()) base.remove(dot, base.length() - dot);
    return base;
}
} // namespace

void note_null_distribution_file(const my_string& name, long long values, bool whole) {
    for (null_distribution_file& file : null_distribution_files)
        if (file.name == name.c_str()) {
            file = {file.name, values, whole};
            return;
        }
    null_distribution_files.push_back({name.c_str(), values, whole});
}

void log_null_distribution_files(const settings& s, std::ostream& log) {
    const my_string base = null_distribution_base(s.ResultFileName);
    for (const char* extension : null_distribution_extensions) {
        const std::string name = std::string(base.c_str()) + extension;
        const auto noted = std::find_if(null_distribution_files.begin(), null_distribution_files.end(),
                                        [&name](const null_distribution_file& f) { return f.name == name; });
        if (noted != null_distribution_files.end()) {
            if (noted->whole)
                log << "The run wrote \"" << name << "\" whole: " << noted->values << " values\n";
        } else if (platform_path_exists(name.c_str())) {
            log << "The run did not write \"" << name << "\": the file is an earlier run's\n";
        }
    }
    log.flush();
    null_distribution_files.clear();
}

void (*settings::pause_gate)() = never_paused;
std::mutex settings::status_mutex;

// The list's members are built in their declaration order; the constructor
// then gives each its default.
settings::settings()
    : ResultFile(nullptr), RunDocument(nullptr), SelectionScanRunning(false), PhaseOutputStreams(nullptr),
      PhaseOutputFileNames(nullptr), NumPhaseOutputs(0) {
#define QEL_SETTING(type, name, value, reset, key) QEL_CONSTRUCT_##reset(name, value)
#define QEL_CONSTRUCT_RESET(name, value)
#define QEL_CONSTRUCT_KEPT(name, value) name = value;
#include "settings_members.def"
#undef QEL_CONSTRUCT_KEPT
#undef QEL_CONSTRUCT_RESET
#undef QEL_SETTING
    reset_initial_values();
}

settings::~settings() {
    release_phase_outputs();
}

// The members the list marks KEPT (the project's flags, the paths of the
// result pages: the run driver or the reader always sets them before use)
// keep their values. The default of MarkovChainStepsLD depends on the
// project's flags, which are such members.
void settings::reset_initial_values() {
    StopFlag = 0;
    ResultFile = nullptr;
    RunDocument = nullptr;
    SelectionScanRunning = false;
#define QEL_SETTING(type, name, value, reset, key) QEL_RESET_##reset(name, value)
#define QEL_RESET_RESET(name, value) name = value;
#define QEL_RESET_KEPT(name, value)
#include "settings_members.def"
#undef QEL_RESET_KEPT
#undef QEL_RESET_RESET
#undef QEL_SETTING
}

void settings::set_project_flags(int genotypic_data, int gametic_phase) {
    ProjectGenotypicData = genotypic_data;
    ProjectGameticPhase = gametic_phase;
    if (!MarkovChainStepsLDLeftOut) return;
    settings defaults;
    defaults.ProjectGenotypicData = genotypic_data;
    defaults.ProjectGameticPhase = gametic_phase;
    defaults.reset_initial_values();
    MarkovChainStepsLD = defaults.MarkovChainStepsLD;
}

settings& settings::operator=(const settings& other) {
    if (this == &other) return *this;
#define QEL_SETTING(type, name, value, reset, key) name = other.name;
#include "settings_members.def"
#undef QEL_SETTING
    MissingAskedKeys = other.MissingAskedKeys;
    UnknownKeys = other.UnknownKeys;
    MarkovChainStepsLDLeftOut = other.MarkovChainStepsLDLeftOut;
    release_phase_outputs();
    if (other.NumPhaseOutputs > 0) {
        create_phase_outputs(other.NumPhaseOutputs);
        for (int i = 0; i < NumPhaseOutputs; ++i)
            PhaseOutputFileNames[i] = other.PhaseOutputFileNames[i];
    }
    return *this;
}

void settings::create_phase_outputs(int n) {
    release_phase_outputs();
    if (n <= 0) return;
    PhaseOutputStreams = new std::ofstream[n];
    PhaseOutputFileNames = new my_string[n];
    NumPhaseOutputs = n;
}

void settings::release_phase_outputs() {
    delete[] PhaseOutputStreams;
    delete[] PhaseOutputFileNames;
    PhaseOutputStreams = nullptr;
    PhaseOutputFileNames = nullptr;
    NumPhaseOutputs = 0;
}

void settings::build_sigm_histo_f_name() {
    const my_string base = null_distribution_base(ResultFileName);
    SigmHistoFileA = base + null_distribution_extensions[0];
    SigmHistoFileB = base + null_distribution_extensions[1];
    SigmHistoFileC = base + null_distribution_extensions[2];
    SigmHistoFileD = base + null_distribution_extensions[3];
}

void settings::buildFilenamesFromCurrentProjectName(const char* project_path) {
    my_string dir(project_path);
    dir.extract_path();
    my_string name(project_path);
    name.rm_path();
    my_string base = name;
    base.remove_extension();
    my_string res = dir + base + ".res/";
    set_input_file(res + name);
    ResultDirectory = res;
    ProjectDirectory = dir;
    ResultFileName = res + base + (xmlOutput ? ".xml" : ".htm");
    ResultFileNameCopy = ResultFileName;
    TreePageFileName = res + base + "_tree.htm";
    TreeScriptFileName = res + base + ".js";
    FramePageFileName = res + base + "_main.htm";
    GraphicsDirectory = res + "Graphics/";
}

void settings::set_message(const char* text) {
    const std::lock_guard<std::mutex> hold(status_mutex);
    std::size_t n = std::min(std::strlen(text), static_cast<std::size_t>(message_size - 1));
    std::memcpy(message, text, n);
    message[n] = '\0';
}

void settings::set_input_file(const my_string& path) {
    const std::lock_guard<std::mutex> hold(status_mutex);
    input_file = path;
}

std::string settings::message_copy() {
    const std::lock_guard<std::mutex> hold(status_mutex);
    return std::string(message);
}

std::string settings::input_file_copy() {
    const std::lock_guard<std::mutex> hold(status_mutex);
    return std::string(input_file.c_str());
}

void settings::print_info(const char* text) {
    aos() << text << std::endl;
}

void Listen2World() {}
