#include "qelestart.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "../foundation/platform.h"
#include "../foundation/public.h"
#include "../popgen/popgen.h"
#include "../project/project.h"
#include "imp_exp.h"

bool silentQelevand = false;
bool xmlOutput = true;
bool htmlOutput = true;

Project* PPP = nullptr;
my_string run_file;
my_string set_file;
my_string proj_file;

bool translation_changed_data = false;

namespace {
enum RunMode { DEFAULT_MODE, TRANSLATE_MODE, SPECIFIC_SETTINGS_MODE, ASSOCIATED_SETTINGS_MODE, EXPLORE_MODE };

RunMode mode_of(const my_string& word) {
    if (word == "translate") return TRANSLATE_MODE;
    if (word == "use_spe_settings") return SPECIFIC_SETTINGS_MODE;
    if (word == "use_ass_settings") return ASSOCIATED_SETTINGS_MODE;
    if (word == "explore") return EXPLORE_MODE;
    return DEFAULT_MODE;
}

// Reads the next line of the run file into line, without its line end (a
// carriage return before the line feed is not part of the line). False, with
// line empty, once the file has failed.
bool read_run_line(std::istream& in, my_string& line) {
    if (in.fail()) {
        line = "";
        return false;
    }
    line.read_line(in);
    if (line.length() > 0 && line[line.length() - 1] == '\r') line.remove(line.length() - 1, 1);
    return !in.fail();
}

// The shared line buffer lives for one batch and is released on every way out
// of it.
class LineBuffer {
  public:
    LineBuffer() { my_string::make_line_buffer(); }
    ~LineBuffer() { my_string::release_line_buffer(); }
    LineBuffer(const LineBuffer&) = delete;
    LineBuffer& operator=(const LineBuffer&) = delete;
};

// The reason of a failure is written only into a log, which the console does
// not name otherwise; a batch that ends in "terminated gracefully" would look
// like a success.
void tell_failure(const char* what, const my_string& name, const my_string& log_path) {
    std::cout << "The " << what << " '" << name << "' failed, see its log file '" << log_path << "'"
              << std::endl;
}

// A list of names on the console: the first ten, then how many more.
void name_the_first_ten(const char* what, const std::vector<std::string>& names) {
    if (names.empty()) return;
    constexpr std::size_t shown = 10;
    std::cout << "  " << what << ": ";
    for (std::size_t k = 0; k < names.size() && k < shown; ++k)
        std::cout << (k ? ", " : "") << names[k];
    if (names.size() > shown) std::cout << " and " << names.size() - shown << " more";
    std::cout << "\n";
}

// Keys that the asked analyses read but the settings file lacks read as
// their defaults, and keys the engine does not know are not read: the log
// lists them, the console says so and names them (the first ten of each,
// an unknown key with the known keys near it). A warning: run_silent, which
// hides the progress lines, does not hide it.
void tell_settings_gaps(const settings& s, const my_string& log_path) {
    const int missing = static_cast<int>(s.MissingAskedKeys.size());
    const int unknown = static_cast<int>(s.UnknownKeys.size());
    if (!missing && !unknown) return;
    const auto keys = [](int n) { return n == 1 ? " key" : " keys"; };
    std::cout << "The settings file";
    if (missing)
        std::cout << " lacks " << missing << keys(missing) << " that the asked analyses read ("
                  << (missing == 1 ? "read as its default)" : "read as their defaults)");
    if (missing && unknown) std::cout << " and";
    if (unknown) std::cout << " holds " << unknown << keys(unknown) << " the engine does not know";
    std::cout << ", see the log file '" << log_path << "'\n";
    name_the_first_ten("left out", s.MissingAskedKeys);
    name_the_first_ten("not known", s.UnknownKeys);
    std::cout.flush();
}

// Format codes of the translator, by name; 0 for an unknown name.
int format_code(const my_string& name) {
    static const struct {
        const char* name;
        int code;
    } formats[] = {{"Genepop", 1}, {"Phylip", 2},   {"Mega", 3},
                   {"Biosys", 4},  {"Tolmerix", 5}, {"Qelevand", 7}};
    for (const auto& f : formats)
        if (name == f.name) return f.code;
    return 0;
}

// A new empty file in dir whose name begins with stem, made here so that no
// file of the user's is taken; "" when none can be made.
my_string fresh_temporary(const my_string& dir, const char* stem, const char* extension) {
    for (int k = 0; k < 1000; ++k) {
        const my_string name = dir + stem + "_" + my_string(std::to_string(k).c_str()) + extension;
        if (std::FILE* f = std::fopen(name.c_str(), "wx")) {
            std::fclose(f);
            platform_note_temporary_file(name.c_str());
            return name;
        }
    }
    return "";
}

// Exports the intermediate project as the target `output`, written beside
// it under a temporary name that takes the target's name only once the
// whole target is written: a failed translation, a full disk, a stop, leaves
// no cut target and an existing target as it was. The outcome of the batch;
// `stopped` set when the translation was stopped before the target took its
// name.
int write_target(imp_exp& translator, int to, const my_string& intermediate, const my_string& output,
                 const my_string& scratch, bool& stopped) {
    const auto failed = [&](const char* why) {
        aos() << "    Writing  " << output << "... failed: " << why << std::endl;
        return BATCH_PROJECT_FAILED;
    };
    replacing_file target(output.c_str());
    if (target.target_refused()) return failed("the name is not a file");
    if (!target.is_open()) return failed("no file can be made in its folder");
    const int written = translator.export_data(to, intermediate, output, target, scratch);
    // Stopped: the target is not written (its temporary file goes).
    stopped = translator.stopped();
    if (stopped) return BATCH_SUCCEEDED;
    // Nothing written: the reason is in the log.
    if (written < 0) return BATCH_PROJECT_FAILED;
    if (!target.commit()) return failed("the file could not be written whole (is the disk full?)");
    aos() << "    Writing  " << output << "... done." << std::endl;
    if (written > 0) return BATCH_SUCCEEDED;
    aos() << "\t\tThe data cannot be written in this format, see " << output << std::endl;
    return BATCH_PROJECT_FAILED;
}

// While it lives, every reading of the translation, and the preparation
// of the project read, ends at a stop wherever it is (reading_stop).
class stoppable_reading {
  public:
    stoppable_reading() : kept_(reading_stop) {
        reading_stop = [] { return settings::terminate_requested(); };
    }
    ~stoppable_reading() { reading_stop = kept_; }
    stoppable_reading(const stoppable_reading&) = delete;
    stoppable_reading& operator=(const stoppable_reading&) = delete;

  private:
    bool (*const kept_)();
};

// Imports input into an intermediate project and exports that as output;
// the two temporaries of the translation are removed on every way out.
int translate_file(imp_exp& translator, int from, int to, const my_string& input, const my_string& output,
                   const my_string& core_dir) {
    const stoppable_reading stoppable;
    const my_string intermediate = fresh_temporary(core_dir, "qel_translation", ".qep");
    const my_string scratch =
        intermediate.is_null() ? my_string() : fresh_temporary(core_dir, "qel_translation_output", ".txt");
    int outcome = BATCH_PROJECT_FAILED;
    bool stopped = false;
    if (scratch.is_null()) {
        aos() << "The translator cannot write its temporary files in \"" << core_dir << "\"" << std::endl;
    } else {
        try {
            bool imported;
            {
                output_file project_out(intermediate.c_str(), output_mode::replace);
                imported = translator.import_data(from, input, intermediate, project_out) != 0;
                if (!project_out.close() && imported) {
                    aos() << "The translator cannot write its intermediate project \"" << intermediate
                          << "\" whole (is the disk full?)" << std::endl;
                    imported = false;
                }
            }
            // The project made of another program's file, or the project
            // that is the source, must read as a run reads it: a translation
            // succeeds only with a project that runs.
            if (imported)
                imported = translator.read_back(from == FORMAT_QELEVAND ? input : intermediate, scratch) != 0;
            // No file that the source reads is written over.
            if (imported && !translator.read_file_named(output.c_str()).empty()) {
                aos() << "The output file \"" << output << "\" is a file that \"" << input
                      << "\" reads: nothing is translated" << std::endl;
                imported = false;
            }
            stopped = settings::terminate_requested();
            if (imported && !stopped)
                outcome = write_target(translator, to, intermediate, output, scratch, stopped);
        } catch (ExceptionType) {
            // The reporter has logged the memory failure.
            aos() << "The translation ends: not enough memory." << std::endl;
        } catch (const reading_stopped&) {
            stopped = true;
        }
    }
    if (!intermediate.is_null()) platform_remove_temporary_file(intermediate.c_str());
    if (!scratch.is_null()) platform_remove_temporary_file(scratch.c_str());
    // A translation is stopped as a run is (the terminate signal, the front
    // end's Stop), at its next line read or written: nothing is written, and
    // like a stopped run it is no failure.
    if (stopped) {
        aos() << "\nTranslation of " << input << " stopped by user: nothing is written" << std::endl;
        return BATCH_SUCCEEDED;
    }
    return outcome;
}

// Translate mode: lines 3 to 6 name the source and target formats and the
// input and output files; Genepop and Tolmerix sources take further lines.
int translate(std::istream& run, const my_string& core_dir) {
    my_string source, target, input, output;
    read_run_line(run, source);
    read_run_line(run, target);
    read_run_line(run, input);
    read_run_line(run, output);

    const my_string log_path = translation_log_name(input);
    translation_changed_data = false;
    E.init_log_file(log_path, false);
    aos() << "Log file path: " << log_path << "\n";
    aos() << "Core Program Directory: " << core_dir << "\n";
    initialize_ran3(project_seed());

    imp_exp translator;
    translator.project = PPP;
    translator.core_directory = core_dir;
    my_string extra;
    if (source == "Genepop") {
        // Without its ploidy line the genotypes of the file tell.
        if (read_run_line(run, extra) && extra.length() > 0)
            translator.genepop_diploid = my_atoi(extra.c_str()) != 0;
    } else if (source == "Tolmerix") {
        read_run_line(run, translator.tolmerix_matrix_file);
        read_run_line(run, translator.tolmerix_population_name);
    }

    const int from = format_code(source);
    // An unknown target name writes Mega files.
    const bool known_target = format_code(target) != 0;
    const int to = known_target ? format_code(target) : FORMAT_MEGA;
    const my_string unknown_target =
        my_string("The target format \"") + target +
        "\" is none of Genepop, Phylip, Mega, Biosys, Tolmerix and Qelevand (written so)";
    int outcome = BATCH_PROJECT_FAILED;
    std::error_code ec;
    if (!from) {
        aos() << "Unknown source format \"" << source << "\": nothing is translated" << std::endl;
    } else if (std::filesystem::equivalent(input.c_str(), output.c_str(), ec)) {
        // The translation would replace its own source.
        aos() << "The output file \"" << output << "\" is the input file: nothing is translated" << std::endl;
    } else if (from == to) {
        // A file is already in its own format.
        if (known_target)
            aos() << "The target format \"" << target << "\" is the source format: nothing is translated"
                  << std::endl;
        else
            aos() << unknown_target
                  << ": the output file would be written in Mega format, the source "
                     "format: nothing is translated"
                  << std::endl;
    } else {
        outcome = translate_file(translator, from, to, input, output, core_dir);
        if (!known_target && outcome == BATCH_SUCCEEDED)
            aos() << unknown_target << ": the output file is written in Mega format" << std::endl;
        translation_changed_data =
            outcome == BATCH_SUCCEEDED && (translator.changes_logged() || !known_target);
    }
    E.CloseLog_file();
    // The translator checks its own writes and names the file that failed.
    platform_take_lost_files();
    if (outcome != BATCH_SUCCEEDED) tell_failure("translation of", input, log_path);
    return outcome;
}
} // namespace

namespace {
// The batch of the run file, once its summary files are open.
int run_batch();

// The batch summary files that could not be opened when the batch began
// (a folder or a link holding a name): every project of the batch loses its
// rows there, as it would lose a file of its results folder.
std::vector<lost_file> summaries_lost;

bool tell_lost(const std::vector<lost_file>& lost, bool log_open) {
    constexpr std::size_t shown = 10;
    for (std::size_t k = 0; k < lost.size(); ++k) {
        if (k < shown)
            std::cout << "The file '" << lost[k].path << "' could not be written whole: " << lost[k].reason
                      << std::endl;
        if (log_open) aos() << "Writing " << lost[k].path << " failed: " << lost[k].reason << std::endl;
    }
    if (lost.size() > shown)
        std::cout << "and " << lost.size() - shown << " more files could not be written whole" << std::endl;
    return !lost.empty();
}

// The log lines of the summary files lost for the whole batch; whether
// there are any.
bool log_summaries_lost() {
    for (const lost_file& f : summaries_lost)
        aos() << "Writing " << f.path << " failed: " << f.reason << std::endl;
    return !summaries_lost.empty();
}
} // namespace

bool tell_lost_files(bool log_open) {
    return tell_lost(platform_take_lost_files(), log_open);
}

my_string translation_log_name(const my_string& input) {
    my_string log_path = input;
    log_path.extract_path();
    log_path += "Qelevand_log.txt";
    return log_path;
}

bool file_readable(const my_string& path) {
    std::ifstream probe(path.c_str());
    return probe.is_open();
}

int qelestart(const char* core_dir) {
    LineBuffer line_buffer;
    // A project left by an earlier batch of the same process is replaced.
    delete PPP;
    PPP = new Project;
    PopGenetics::globalAllelicDB.destroy();
    // Only the batch's own files are its concern.
    platform_take_lost_files();

    QelevandExeDirectory = core_dir ? core_dir : "";
    read_global_flags(QelevandExeDirectory.c_str());
    int outcome;
    {
        initialize_qelevand_global_objects();
        BatchSummaryFiles summary_files;
        // A batch summary file that cannot be opened loses every row of the
        // batch: named here, and in the log of every project, which fails.
        summaries_lost = platform_take_lost_files();
        tell_lost(summaries_lost, false);
        outcome = run_batch();
        if (!summaries_lost.empty() && outcome == BATCH_SUCCEEDED) outcome = BATCH_PROJECT_FAILED;
        summaries_lost.clear();
    }
    // The summary files are closed: a row still buffered may be lost there.
    if (tell_lost_files(false) && outcome == BATCH_SUCCEEDED) outcome = BATCH_PROJECT_FAILED;
    return outcome;
}

namespace {
int run_batch() {
    proj_file = "";
    set_file = "";
    run_file = QelevandExeDirectory + getQelRunString();
    std::ifstream run(run_file.c_str());
    if (!run.is_open()) {
        std::cout << "Unable to read the run file " << run_file << std::endl;
        return BATCH_NOT_RUN;
    }

    my_string line;
    read_run_line(run, line);
    if (line.length() > 0 && line[line.length() - 1] != '/' && line[line.length() - 1] != '\\') line += '/';
    QelevandExeDirectory = line;
    const my_string& core = QelevandExeDirectory;
    settings::num_proj_done = 0;

    my_string mode_word;
    read_run_line(run, mode_word);
    const RunMode mode = mode_of(mode_word);
    if (mode == TRANSLATE_MODE) return translate(run, core);

    if (mode == SPECIFIC_SETTINGS_MODE)
        read_run_line(run, set_file);
    else
        set_file = core + "qel_run.qes";
    settings& s = PPP->Settings;
    s.SettingsFileName = set_file;

    int outcome = BATCH_SUCCEEDED;
    read_run_line(run, proj_file);
    while (!(proj_file == "end") && !(proj_file == "END") && !run.fail()) {
        settings::set_input_file(proj_file);
        PPP->build_res_bac_names();
        my_string results_dir;
        if (!create_log_dir(core.c_str(), proj_file.c_str(), results_dir)) {
            // "error" is in qel_pro.txt; the remaining projects are not run.
            outcome = BATCH_PROJECT_FAILED;
            break;
        }
        const my_string log_path = results_dir + "Qelevand_log.txt";
        E.init_log_file(log_path, false);
        if (!E.log_open) {
            // The folder can be written but the log cannot be made there (a
            // folder holds its name): nothing of the project could be reported.
            // This line names the log.
            platform_take_lost_files();
            std::cout << "The log file '" << log_path << "' of the project '" << proj_file
                      << "' cannot be written, the batch stops here" << std::endl;
            Project::print_error_message();
            outcome = BATCH_PROJECT_FAILED;
            break;
        }
        aos() << "Log file path: " << log_path << "\n";
        aos() << "Core Program Directory: " << core << "\n";

        // A project whose settings cannot be read is not run: without them
        // every analysis parameter would be 0. The batch goes on with the next
        // project. Exploring needs no settings, and a project with associated
        // settings needs only its own file.
        bool settings_found = true;
        if (mode != EXPLORE_MODE && mode != ASSOCIATED_SETTINGS_MODE && !file_readable(set_file)) {
            aos() << "Core Routine did not find its settings in:\n    " << set_file << "\n";
            settings_found = false;
        }
        if (settings_found) {
            initialize_ran3(project_seed());
            aos() << "Reading project profile section...\n"
                  << "done !\n";
            if (mode == ASSOCIATED_SETTINGS_MODE) {
                set_file = settings::input_file;
                set_file.remove_extension();
                set_file += ".qes";
                s.SettingsFileName = set_file;
                if (!file_readable(set_file)) {
                    aos() << "The Core Routine did not find the associated settings:\n    " << set_file
                          << "\n";
                    settings_found = false;
                }
            }
        }
        if (settings_found) {
            const bool read = s.read_settings(set_file) != 0;
            // Exploring asks no analysis.
            if (mode != EXPLORE_MODE) tell_settings_gaps(s, log_path);
            if (!read && mode != EXPLORE_MODE) settings_found = false;
        }

        // The run file's flags override the settings file.
        my_string flag;
        if (read_run_line(run, flag)) {
            const int append = my_atoi(flag.c_str());
            if (read_run_line(run, flag) && settings_found) s.KeepNullDistrib = my_atoi(flag.c_str());
            if (settings_found) s.AppendResults = append;
        }

        settings::set_input_file(proj_file);
        PPP->build_res_bac_names();
        bool failed = false;
        if (!settings_found) {
            aos() << "Skipping " << proj_file << std::endl;
            failed = true;
        } else if (mode == EXPLORE_MODE) {
            aos() << "Exploring  " << proj_file << " ...\n";
            if (!PPP->explore(QelevandExeDirectory.c_str())) {
                Project::print_error_message();
                failed = true;
            }
            aos() << "done!\n";
        } else {
            PPP->project_valid = 1;
            aos() << "Opening next project...\n" << proj_file << "\n";
            const int ran = PPP->run();
            log_null_distribution_files(s, aos());
            // Written out first: the log may be among the files lost.
            aos().flush();
            const bool files_lost = tell_lost_files(true);
            const bool lost = log_summaries_lost() || files_lost;
            if (s.StopFlag) {
                // A stopped run ends its own way; its results may be partial.
                aos() << "Run of " << proj_file << " stopped by user\n";
                failed = lost;
            } else if (lost) {
                aos() << "The results of " << proj_file << " could not be written whole\n";
                failed = true;
            } else if (ran) {
                aos() << "Successful run of " << proj_file << "\n";
            } else {
                aos() << "Error during run of " << proj_file << "\n";
                failed = true;
            }
        }
        aos().flush();
        if (tell_lost_files(true)) failed = true;
        if (failed) {
            outcome = BATCH_PROJECT_FAILED;
            tell_failure("project", proj_file, log_path);
        }

        read_run_line(run, proj_file);
        E.CloseLog_file();
        if (tell_lost_files(false)) outcome = BATCH_PROJECT_FAILED;
        if (s.StopFlag) proj_file = "end";
        if (settings_found) settings::num_proj_done += 1;
    }
    return outcome;
}
} // namespace
