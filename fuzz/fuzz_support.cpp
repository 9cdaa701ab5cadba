/*
 * Feeds raw input bytes to the engine as files in a private working folder and runs its readers or
 * its console entry on them within this process. fuzz_initialize must come first, once per
 * process. fuzz_start_input then comes before each input, because the folder's files and the
 * engine's globals outlive a run. The project, sample and settings functions write their files,
 * open the log and call the readers directly, while the run and analyses functions go through
 * qelecore_main. The folder path and the two cached settings texts are the state kept here between
 * inputs.
 */
#include "fuzz_support.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <streambuf>
#include <unistd.h>
#include <vector>

#include "foundation/platform.h"
#include "foundation/public.h"
#include "haplotypes/gp_gibbs.h"
#include "popgen/popgen.h"
#include "project/proj_prep.h"
#include "project/project.h"
#include "project/struct.h"
#include "run/qelecore35.h"
#include "run/qelestart.h"
#include "settings/glbobj.h"
#include "settings/settings.h"
#include "settings/settings_reporter.h"
#include "settings/xml.h"
#include "sumstats/sumstat.h"

#ifndef QEL_SOURCE_DIR
#error "QEL_SOURCE_DIR names the source tree, where the run target finds its example project"
#endif

namespace fs = std::filesystem;

namespace {
// Empty until fuzz_initialize has run, which is how that function and fuzz_path tell the two
// states apart. Once set it ends in a slash, so a file name can be appended directly.
std::string folder;

// Discards everything: the progress lines and usage texts would slow the
// fuzzer down and hide its own report.
class NullBuffer : public std::streambuf {
  protected:
    // Returning anything but end-of-file tells the stream that the character was written, so it
    // does not go into a failed state.
    int_type overflow(int_type c) override { return traits_type::not_eof(c); }
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};
NullBuffer null_buffer;
// The console entry waits for a key after a missing file; at the end of its
// input it does not.
std::istringstream no_keys;

// Steps out of the folder before deleting it, so that the process does not stand in a removed
// directory. Errors reported through ec are dropped, as nothing can act on them at exit.
void remove_folder() {
    std::error_code ec;
    fs::current_path(fs::temp_directory_path(), ec);
    fs::remove_all(folder, ec);
}

// Compares plain ASCII ranges, so the answer does not depend on the locale, and a blank, a quote
// or a byte above 127 is no name character.
bool name_character(uint8_t c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' ||
           c == '-' || c == '.';
}
} // namespace

void fuzz_initialize() {
    if (!folder.empty()) return;
    // The process id keeps fuzzers running side by side apart. A folder left by an earlier process
    // with the same id is removed before the new one is made.
    const fs::path base = fs::temp_directory_path() / ("qelfuzz." + std::to_string(getpid()));
    fs::remove_all(base);
    fs::create_directories(base);
    fs::current_path(base);
    folder = base.string() + "/";
    // Kept when the process dies on a fault: its files may help to see why.
    std::atexit(remove_folder);
    std::cout.rdbuf(&null_buffer);
    std::cin.rdbuf(no_keys.rdbuf());
    // A fixed seed: the clock would make a failing input fail only sometimes.
    setenv("QELEVAND_SEED", "-161803", 1);
}

void fuzz_start_input() {
    // The log of the last input is closed before its file goes.
    E.CloseLog_file();
    reset_engine_globals();
    std::error_code ec;
    // Empties whatever directory is current, not the one named by folder, so fuzz_initialize must
    // have moved the process into its own folder by then.
    for (const fs::directory_entry& entry : fs::directory_iterator(fs::current_path(), ec))
        fs::remove_all(entry.path(), ec);
}

void fuzz_write_file(const char* name, const std::string& text) {
    output_file out(fuzz_path(name).c_str(), output_mode::replace);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

std::string fuzz_path(const char* name) {
    if (folder.empty()) return (fs::current_path() / name).string();
    return folder + name;
}

bool fuzz_input_stays_inside(const uint8_t* data, size_t size) {
    for (size_t i = 0; i < size; ++i) {
        // Two dots are refused anywhere, even in a number such as "1..2", which costs a few
        // harmless inputs. The test on i + 1 keeps the look-ahead within the data.
        if (i + 1 < size && data[i] == '.' && data[i + 1] == '.') return false;
        // A slash passes only straight after a name character: "a/b" and "./a" pass, while "/a", "
        // /a" and "a//b" are refused.
        if ((data[i] == '/' || data[i] == '\\') && (i == 0 || !name_character(data[i - 1]))) return false;
    }
    return true;
}

void fuzz_open_log() {
    E.init_log_file(fuzz_path("Qelevand_log.txt").c_str(), false);
}

namespace {
void read_project(const char* name) {
    Project project;
    settings::input_file = fuzz_path(name).c_str();
    project.build_res_bac_names();
    cleaner prep;
    // The cleaner gets the original path, and only afterwards does input_file change to the
    // working copy that newOpen is to read.
    prep.execute(project_locus_separator(settings::input_file), settings::input_file);
    if (const char* copy = prep.get_clean_proj()) {
        settings::input_file = copy;
        project.profile.initialize();
        project.profile.RunSettings = &project.Settings;
        try {
            project.newOpen(&prep);
        } catch (ExceptionType) {
            // A memory report ends the reading, as it ends a run.
        }
        // Reached after a caught exception too, so a reading that broke off halfway still releases
        // its data.
        project.clean();
    }
    // Outside the condition, so the cleaner's files are removed even when it gave no project to
    // read.
    prep.rm_clean_files();
}

std::string sample_project(uint8_t choice) {
    static const char* const types[] = {"DNA", "RFLP", "MICROSAT", "STANDARD", "FREQUENCY"};
    static const char* const separators[] = {"NONE", "WHITESPACE", "','"};
    // Each divisor is the product of the numbers of choices before it (5, 10, 20, 40), so the
    // choices vary independently and repeat after 120 values. Byte 47 gives MICROSAT (47 % 5 = 2),
    // GenotypicData 1 (9 % 2), GameticPhase 0 (4 % 2), ABS (2 % 2 = 0) and WHITESPACE (47 / 40 =
    // 1).
    const auto flag = [&](int divisor) { return std::to_string((choice / divisor) % 2); };
    return std::string("[Profile]\nTitle=\"one sample\"\nNbSamples=1\nDataType=") + types[choice % 5] +
           "\nGenotypicData=" + flag(5) + "\nGameticPhase=" + flag(10) +
           "\nFrequency=" + ((choice / 20) % 2 ? "REL" : "ABS") +
           "\nLocusSeparator=" + separators[(choice / 40) % 3] +
           "\nMissingData='?'\n[Data]\n[[Samples]]\nSampleName=\"s\"\nSampleSize=10\n"
           "SampleData= EXTERN \"block.txt\"\n";
}

std::string file_text(const std::string& path) {
    // A file that cannot be opened yields an empty string, not an error.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The settings of the run target's projects: the defaults, no analysis.
const std::string& no_analysis_settings() {
    // Made on the first call and then kept in memory, so the text survives the emptying of the
    // folder between inputs. The file defaults.qes is only a way to get the text out of
    // print_settings.
    static const std::string text = [] {
        settings defaults;
        defaults.TaskNumber = 0;
        my_string path(fuzz_path("defaults.qes").c_str());
        defaults.print_settings(path);
        return file_text(path.c_str());
    }();
    return text;
}
// The settings of the analyses target: every analysis, each with the
// fewest permutations, replicates and steps that still run its code, so that
// a project of a few samples runs in well under the fuzzer's time-out.
const std::string& every_analysis_settings() {
    static const std::string text = [] {
        settings s;
        s.TaskNumber = 0x1FFFF;
        s.ComputeTheta = 15;
        s.ComputeSumStatsWithinGroups = 1;
        s.InferHaplotypeDefinitionFromDistanceMatrix = 1;
        s.PrintHaplDistMat = 1;
        s.PrintMinSpannNetworkPop = 1;
        s.MismatchDemogExp = 1;
        s.MismatchSpatialExp = 1;
        s.MismatchSpatialExpNumParams = 2;
        s.NumBootExpDem = 4;
        s.ComputeAllHaplotypesEM = 1;
        s.InitialConditionsEM = 2;
        s.MaximumNumOfIterationsEM = 20;
        s.NumBootstrapReplicatesEM = 2;
        s.NumInitCondBootstrapEM = 1;
        s.InitialCondEMLD = 2;
        s.GibbsInferGamPhase = 1;
        s.GibbsBurnIn = 50;
        s.GibbsNumSamples = 2;
        s.GibbsSamplingInterval = 5;
        s.MakeExactTestLD = 1;
        s.MarkovChainStepsLD = 200;
        s.MarkovChainDememorisationStepsLD = 20;
        s.MakeHWExactTest = 1;
        s.MarkovChainStepsHW = 200;
        s.MarkovChainDememorisationStepsHW = 1000;
        s.NumIterationsNeutralityTests = 16;
        s.NumSimulFuTest = 4;
        s.HaplAMOVA = 1;
        s.ComputeDistanceMatrixAMOVA = 1;
        s.NumPermutationsAMOVA = 16;
        s.ComputePairwiseFST = 1;
        s.NumPermutationsFST = 16;
        s.NumPermMantel = 16;
        // The shortest chain of the exact test of differentiation: 10
        // batches of 2000 steps.
        s.NumPermutPopDiff = 100;
        s.NumDememoPopDiff = 10;
        my_string path(fuzz_path("every.qes").c_str());
        s.print_settings(path);
        return file_text(path.c_str());
    }();
    return text;
}

// Runs the console entry in this process on its arguments.
void run_console_entry(std::vector<std::string> words) {
    // The pointers lead into the strings of words, which is this call's own copy, so they stay
    // valid and writable until qelecore_main returns.
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    // Ends the array as a C program expects. The count passed on is that of words and leaves this
    // entry out.
    argv.push_back(nullptr);
    qelecore_main(static_cast<int>(words.size()), argv.data());
}
} // namespace

void fuzz_project_input(const std::string& bytes) {
    fuzz_write_file("p.qep", bytes);
    fuzz_open_log();
    read_project("p.qep");
}

void fuzz_sample_input(const std::string& bytes) {
    // Without a first byte there is no profile to choose. One byte alone is enough and gives an
    // empty block.txt.
    if (bytes.empty()) return;
    fuzz_write_file("p.qep", sample_project(static_cast<uint8_t>(bytes[0])));
    fuzz_write_file("block.txt", bytes.substr(1));
    fuzz_open_log();
    read_project("p.qep");
}

void fuzz_settings_input(const std::string& bytes) {
    fuzz_write_file("s.qes", bytes);
    fuzz_open_log();
    settings s;
    my_string path(fuzz_path("s.qes").c_str());
    // Only settings that were read successfully are written out, and under another name, so the
    // input file stays as it was.
    if (s.read_settings(path)) {
        std::ostringstream summary;
        s.print_pretty_settings(summary);
        my_string written(fuzz_path("written.qes").c_str());
        s.print_settings(written);
    }
}

void fuzz_run_input(const std::string& bytes) {
    static const std::string example_project = file_text(QEL_SOURCE_DIR "/examples/dna/dna.qep");
    const std::string& no_analysis = no_analysis_settings();
    const size_t end_of_arguments = bytes.find('\n');
    fuzz_write_file("p.qep", example_project);
    for (const char* name : {"p.qes", "qel_run.qes", "s.qes"})
        fuzz_write_file(name, no_analysis);
    // Without a newline the whole input is arguments and no qel_run.txt exists. A newline at the
    // very end gives an empty one.
    if (end_of_arguments != std::string::npos)
        fuzz_write_file("qel_run.txt", bytes.substr(end_of_arguments + 1));

    std::vector<std::string> words{"qelecore64"};
    // With no newline found, end_of_arguments is npos and substr takes everything. "p.qep s.qes"
    // becomes two words after the program name, and runs of blanks never make an empty argument.
    std::istringstream split(bytes.substr(0, end_of_arguments));
    for (std::string word; split >> word;)
        words.push_back(word);
    run_console_entry(std::move(words));
}

void fuzz_analyses_input(const std::string& bytes) {
    fuzz_write_file("p.qep", bytes);
    fuzz_write_file("every.qes", every_analysis_settings());
    run_console_entry({"qelecore64", "p.qep", "every.qes", "run_silent"});
}

// A global that a reader or run changes has to be added here, or one input's result would depend
// on those before it. Not every start value is zero or false: xmlOutput begins as true.
void reset_engine_globals() {
    ProfileSettings::DataType = DataTypeDefault;
    ProfileSettings::LocusSeparator = 0;
    PopGenetics::globalAllelicDB.destroy();
    TAllele::numPop = 0;
    TAllele::numGroup = 0;
    TGamete::numLoci = 0;
    NbGroupsRead = 0;

    settings::input_file = "";
    settings::message[0] = '\0';
    settings::old_message = "";
    settings::global_work_done = 0;
    settings::global_work_to_do = 0;
    settings::num_proj_done = 0;
    settings::gibbs_BatchFilename = "";
    TXmlTag::time = "";
    SumStat.group_pass = false;

    silentQelevand = false;
    xmlOutput = true;
    QelevandExeDirectory = "";
    _batch_dir = "";
    run_file = "";
    set_file = "";
    proj_file = "";
    close_all_global_streams();
    delete PPP;
    // Deleting a null pointer does nothing, so clearing PPP makes a second reset harmless.
    PPP = nullptr;

    E.echo_stream = nullptr;
    E.error(INFO, "", -1);
    _AOS_ = nullptr;
}
