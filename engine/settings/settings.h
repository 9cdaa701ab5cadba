// Settings and output services: the settings of a run with their file, the
// progress state and the results folder of a project; the numbered-message
// reporter with its log file and the plain-message stream come with it from
// settings_reporter.h. The settings unit's sources, by concern:
//   settings.cpp          the object: defaults, copying, file names, progress state
//   settings_members.def  the list of members that the object, the reader and
//                         the writer are made from
//   settings_reader.cpp   reading a settings file
//   settings_writer.cpp   writing a settings file
//   settings_summary.cpp  the settings in the result document
//   settings_build.cpp    progress, stop and the key lookup: the one source that
//                         differs between the console engines and the front end
//   settings_results.cpp  the results folder of a project
//   settings_reporter.cpp the reporter and the plain-message stream
#pragma once

#include <atomic>
#include <cstdint>
#include <fstream>
#include <iosfwd>
#include <mutex>
#include <string>
#include <vector>

#include "../foundation/containers.h"
#include "../foundation/cstring.h"
#include "../foundation/platform.h"
#include "settings_reporter.h"

class Samples;
class Structure;
class DistMat;
class Haplo_DB;
class TAlleleDB;
class TriMat;

// The results folder of a project: its path without the extension of its
// file name, followed by ".res/".
my_string results_folder_of(const my_string& project_path);

// Makes the results folder of a project and stores that folder in
// results_dir. Returns 1 on success. When the project cannot be read, or the
// folder cannot be made or written or its name is held by a file or a link
// (reported on the console), it writes the failure note (write_failure_note)
// and returns 0, leaving results_dir as it was.
int create_log_dir(const char* core_dir, const char* project_path, my_string& results_dir);

// Writes the line "error" into "qel_pro.txt" in core_dir (which ends with a
// separator): the note by which a front end learns that a project failed.
void write_failure_note(const char* core_dir);

// A value that the front end's window thread reads while the engine's worker
// thread writes it, without locks: relaxed atomic loads and stores.
template <class T> class Relaxed {
  public:
    Relaxed(T value = T()) : value_(value) {}
    Relaxed(const Relaxed& other) : value_(other.load()) {}
    Relaxed& operator=(const Relaxed& other) {
        store(other.load());
        return *this;
    }
    Relaxed& operator=(T value) {
        store(value);
        return *this;
    }
    Relaxed& operator+=(T amount) {
        value_.fetch_add(amount, std::memory_order_relaxed);
        return *this;
    }
    Relaxed& operator++() { return *this += T(1); }
    T operator++(int) { return value_.fetch_add(T(1), std::memory_order_relaxed); }
    operator T() const { return load(); }
    T load() const { return value_.load(std::memory_order_relaxed); }
    void store(T value) { value_.store(value, std::memory_order_relaxed); }

  private:
    std::atomic<T> value_;
};

// Bits of the task mask TaskNumber: which analyses a run performs.
enum TaskBit {
    TASK_STANDARD_INDICES = 1,
    TASK_MOLECULAR_DIVERSITY = 2,
    TASK_MISMATCH = 4,
    TASK_HAPLOTYPE_FREQUENCIES = 8,
    TASK_LINKAGE_DISEQUILIBRIUM = 16,
    TASK_HARDY_WEINBERG = 32,
    TASK_TAJIMA = 64,
    TASK_EWENS_WATTERSON = 128,
    TASK_CHAKRABORTY = 256,
    TASK_AMOVA = 512,
    TASK_PAIRWISE_FST = 1024,
    TASK_PAIRWISE_DISTANCES = 2048,
    TASK_ALLELE_VECTORS_ONLY = 4096,
    TASK_EXACT_TEST_DIFFERENTIATION = 8192,
    TASK_FU_FS = 16384,
    TASK_GENOTYPE_ASSIGNMENT = 32768,
    TASK_MANTEL = 65536,
};
// Any per-sample analysis.
constexpr int TASKS_PER_SAMPLE = TASK_STANDARD_INDICES | TASK_MOLECULAR_DIVERSITY | TASK_MISMATCH |
                                 TASK_HAPLOTYPE_FREQUENCIES | TASK_LINKAGE_DISEQUILIBRIUM | TASK_HARDY_WEINBERG |
                                 TASK_TAJIMA | TASK_EWENS_WATTERSON | TASK_CHAKRABORTY | TASK_FU_FS;
// Any genetic-structure analysis (AMOVA, pairwise differentiation, exact test, Mantel).
constexpr int TASKS_STRUCTURE =
    TASK_AMOVA | TASK_PAIRWISE_FST | TASK_EXACT_TEST_DIFFERENTIATION | TASK_MANTEL;
// AMOVA, pairwise differentiation or Mantel.
constexpr int TASKS_AMOVA_DISTANCES_MANTEL = TASK_AMOVA | TASK_PAIRWISE_FST | TASK_MANTEL;

// Every parameter of the computations of one run, read from the settings file,
// and the run-time members the run driver fills for each project. One object
// lives in the batch's project and is passed by reference to every analysis;
// the static members hold the process-wide progress state.
class settings {
  public:
    settings();
    ~settings();
    settings(const settings&) = delete;
    // Copies every setting and run-time member except StopFlag, ResultFile,
    // RunDocument and SelectionScanRunning. The phase-output names are
    // copied; the target gets phase-output streams of its own, not opened (a
    // file stream cannot be shared or duplicated).
    settings& operator=(const settings& other);

    // Sets every member to its default (the front end's "restore defaults"),
    // but for the members the list of members marks KEPT.
    void reset_initial_values();
    // The four file names of the AMOVA null distributions, from ResultFileName.
    void build_sigm_histo_f_name();
    void buildFilenamesFromCurrentProjectName(const char* project_path);

    // Reads the settings file; 1 on success, 0 (reported) when it cannot be
    // read or when it holds a value the run cannot hold: an integer beyond the
    // int range, a count (of steps, permutations, replicates, samples) that
    // is not a whole number within its limits, or a real number that reads
    // as infinite or not-a-number. Every refused value is
    // reported with message 55 and a log line naming its key, the value and
    // the range allowed; its member is left as it was. A key that the file
    // lacks, or gives no value (nothing or blanks after "="), takes its
    // default. One log line lists the number keys that the file lacks, one
    // those of them that the asked analyses read (kept in MissingAskedKeys),
    // one the lines whose key is none of the reader's (kept in UnknownKeys).
    int read_settings(my_string& path);
    // Sets the current project's flags ProjectGenotypicData and
    // ProjectGameticPhase; when the settings file left MarkovChainStepsLD out,
    // it takes the default of these flags.
    void set_project_flags(int genotypic_data, int gametic_phase);
    // Writes every setting, with the comments that document each key, into
    // the settings file `path` (replacing it); 1 on success, 0 (reported) when
    // the file cannot be written.
    int print_settings(my_string& path);

    // The block "Settings used for Calculations" of the result document: the
    // general settings and every active task with its parameters.
    void print_pretty_settings(std::ostream& out);
    // The name of distance method `method` for the current data type and a
    // line end; nothing for a method the data type does not have.
    std::ostream& print_distance_method(std::ostream& out, int method);
    // The table of linkage disequilibrium between the n loci (numbers
    // locus_numbers, in table order) into ResultFile: P values or "+"/"-"
    // marks by PrintFlagHistogramLD. Always 1.
    int print_diseq_table(const TriMat& p_values, int n, const int* locus_numbers);

    // Reports progress: the console build prints the percentage done and the
    // status text when the line changes. Once the work is counted, a
    // terminate request (of the front end's worker thread, or made to a
    // console engine) stops the run (stop_run).
    void print_message();
    // Whether the run is stopped: what a long loop asks between its batches
    // or replicates where it reports no progress. A terminate request stops
    // the run here as in print_message (the front end's build first holds a
    // paused computation). As cheap as a few loads: ask it between batches,
    // not at every draw. The calling thread of the run asks it, never a
    // worker of a parallel loop.
    bool stop_asked();
    // Whether the run is stopped, asked by the writer of a long file before
    // its line `line` (from 0): every lines_between_stop_looks lines, so
    // that a Stop ends a file of a billion lines, each flushed, within a
    // fraction of a second even on a slow disk.
    static constexpr int lines_between_stop_looks = 64;
    bool stop_asked_at_line(int64_t line) { return line % lines_between_stop_looks == 0 && stop_asked(); }
    // The most steps of a Markov chain, burn-in included, between two looks
    // at the stop, whatever the chain's length: a step of the slowest chain
    // (extended-precision sums, emulated in the 32-bit program under
    // qemu-i386) takes some 10 microseconds, so that a stop ends a chain of
    // two billion steps within a twentieth of a second.
    static constexpr int64_t chain_steps_between_stop_looks = 4096;
    // Makes n steps of a chain by calling step(), looking at the stop before
    // the first and then every chain_steps_between_stop_looks steps; false,
    // with the steps left unmade, once the run is stopped.
    template <class Step> bool chain_steps(int64_t n, Step&& step) {
        for (int64_t done = 0; done < n;) {
            if (stop_asked()) return false;
            const int64_t end =
                n - done < chain_steps_between_stop_looks ? n : done + chain_steps_between_stop_looks;
            for (; done < end; ++done)
                step();
        }
        return true;
    }
    // Sets StopFlag, and writes stop_marker into the result document where
    // it has got to, after the line in progress.
    void stop_run();
    // What the result document says where the run was stopped; a cut
    // document is closed with it too.
    static constexpr const char* stop_marker =
        "\n\n*** STOPPED BY THE USER HERE: the computations that follow were not done; what this run writes "
        "below is not a result. ***\n\n";
    void print_info(const char* text);
    // Copies text into the status line `message` (cut to its size).
    static void set_message(const char* text);
    // Replaces input_file; the front end's window thread reads it while a
    // run goes on, so every write goes through here.
    static void set_input_file(const my_string& path);
    // Copies of message and input_file made under the lock their writers take
    // (the front end's timer shows them while the worker changes them).
    static std::string message_copy();
    static std::string input_file_copy();

    // The most replicates whose results go to files or folders of their own:
    // the sampled-phase projects of the Gibbs sampler (GibbsNumSamples, one
    // file each besides the file of modal phases) and the bootstrap folders of
    // the site-frequency spectra (NumBootSFS). Six digits, as many as the
    // front end's field for the number of phase files takes.
    static constexpr int max_replicate_outputs = 999999;

    // The files of the Gibbs sampler's phase output: n streams and their names.
    void create_phase_outputs(int n);
    void release_phase_outputs();

    // Set to 1 when the user stops the computation; every long loop tests it
    // after its progress call and returns.
    Relaxed<int> StopFlag;
    // The open result document of the current project; not owned.
    std::iostream* ResultFile;
    // The run's result document itself, where the stop marker goes whatever
    // ResultFile stands for meanwhile (the selection scan's own analyses
    // write into a silent stream); not owned, null outside a run.
    output_file* RunDocument;

    // Every parameter of the run and every run-time member that the run
    // driver fills for each project, declared from the one list that also
    // gives their defaults, their copying and their settings-file keys.
#define QEL_SETTING(type, name, value, reset, key) type name;
#include "settings_members.def"
#undef QEL_SETTING

    // Set while the scan for loci under selection runs its own structure
    // analyses; the genetic-structure pass and the locus-by-locus AMOVA test it.
    bool SelectionScanRunning;
    // What the last read_settings found wanting in its file, for the batch
    // driver's console lines: the keys that the asked analyses read and the
    // file lacks (they read as their defaults), and the key lines whose key
    // the reader does not know, each as the key, its line and the known keys
    // near it.
    std::vector<std::string> MissingAskedKeys;
    std::vector<std::string> UnknownKeys;
    // The last read_settings found no value for MarkovChainStepsLD, whose
    // default depends on the project's flags (set_project_flags).
    bool MarkovChainStepsLDLeftOut = false;
    // The phase files of the Gibbs sampler's output (GibbsNumSamples + 1 of
    // each), owned; created by the per-sample loop when GibbsOutputGamPhase is set.
    std::ofstream* PhaseOutputStreams;
    my_string* PhaseOutputFileNames;
    int NumPhaseOutputs;

    // Path of the current project file; the run replaces it with the working copy.
    static my_string input_file;
    // The current progress text, read by the front end's window thread.
    static constexpr int message_size = 400;
    static char message[message_size];
    // The last progress line printed by the console build.
    static my_string old_message;
    static Relaxed<double> global_work_done;
    static Relaxed<double> global_work_to_do;
    // Set from the count of the run's work to its end: a stop asked for
    // before the count waits for it, and one asked for after it is seen
    // even where the analyses that run count no work.
    static Relaxed<bool> work_counted;
    static Relaxed<int> num_proj_done;
    // Batch file listing the phase files written by the Gibbs output.
    static my_string gibbs_BatchFilename;
    // Asked by print_message whether the user asked for the run to stop: the
    // front end registers its worker thread's terminate request, a console
    // program the terminate signal it received. The default answers no.
    static bool (*terminate_requested)();
    // Called by the front end's build of print_message before it asks for a
    // terminate request: the front end holds a paused computation there, at a
    // point where the engine's state is whole. The default returns at once.
    static void (*pause_gate)();

  private:
    static std::mutex status_mutex;
};

// A side file of many values (a null distribution, the scan's simulated or
// observed loci) that a stop of the run cut short after `held` ("3000 of its
// 1023000 values"): its lines would read as a whole result, so it is
// removed (where it cannot be, a last line says it was cut), and a line on
// `log` names the file and says which. A stop is no fault: no numbered
// message goes with it.
void remove_cut_file(output_file& file, const my_string& name, const std::string& held, std::ostream& log);

// The null-distribution files of the run of a project, for the account its
// log gives at its end: each as the run last left it, written whole with its
// `values`, or not (cut by a stop, or lost).
void note_null_distribution_file(const my_string& name, long long values, bool whole);
// That account, so that a file left in the results folder by an earlier run
// is told from this run's: a line on `log` for each null-distribution file
// (the names settings::build_sigm_histo_f_name gives) that the run wrote
// whole, with its values, and one for each file of those names in the folder
// that the run did not write. A file the run cut and could not remove has its
// own line already. The notes are then forgotten, for the next project.
void log_null_distribution_files(const settings& s, std::ostream& log);

// The data type of the current project (ProfileSettings::DataType) as its
// code: 0 DNA, 1 RFLP, 2 MICROSAT, 3 STANDARD, 4 FREQUENCY. The project
// profile that keeps it belongs to the project input, a higher subsystem,
// which defines this function with the profile; the settings summary names
// the distance methods by it.
int current_data_type();

// A hook for listening to the outside world during a computation; it does
// nothing and nothing calls it.
void Listen2World();

// The engine's own lookup of a key in a settings file (the console builds):
// the value of the first non-comment line whose key, before its "=", is
// exactly `key`, cut to the first `size` characters of the line. 1 when found,
// 0 with `returned` emptied otherwise. The section and the default are not used.
int GetPrivateProfileString(const char* section, const char* key, const char* default_text, char* returned,
                            int& size, const char* file_name);
// Writes one "key=value" line to `out` and flushes it; always 0.
int aWritePrivateProfileString(const char* key, const char* value, std::ostream& out);
// Reads nothing and answers 1; kept for the front end's signature.
int GetPrivateProfileSection(const char* section, char* returned, int& size, const char* file_name);
