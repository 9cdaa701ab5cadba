// A run whose files cannot be written whole (a full disk, here a file-size
// limit with its signal ignored, as a disk that is full refuses writes)
// fails: every file cut short is named on the console and in the log while
// the log can be written, and the program ends with status 2, never with a
// "Successful run" and status 0.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/test_files.h"

namespace {
namespace fs = std::filesystem;

struct Ended {
    int status = -1;
    std::string console;
};

// The console program run in the working directory on its run file (or on
// the project and settings files given), its files limited to `limit`
// bytes. The console goes through a pipe, which the limit does not cut.
Ended run_limited(rlim_t limit, const char* project = nullptr, const char* settings = nullptr) {
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0) return {};
    const pid_t child = fork();
    if (child < 0) return {};
    if (child == 0) {
        dup2(pipe_ends[1], STDOUT_FILENO);
        dup2(pipe_ends[1], STDERR_FILENO);
        close(pipe_ends[0]);
        close(pipe_ends[1]);
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit size{limit, limit};
        setrlimit(RLIMIT_FSIZE, &size);
        if (project)
            execl(QELECORE64_PATH, QELECORE64_PATH, "run_silent", project, settings,
                  static_cast<char*>(nullptr));
        else
            execl(QELECORE64_PATH, QELECORE64_PATH, "run_silent", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(pipe_ends[1]);
    Ended ended;
    char buffer[4096];
    for (ssize_t n; (n = read(pipe_ends[0], buffer, sizeof buffer)) > 0;)
        ended.console.append(buffer, static_cast<std::size_t>(n));
    close(pipe_ends[0]);
    int status = 0;
    if (waitpid(child, &status, 0) == child && WIFEXITED(status)) ended.status = WEXITSTATUS(status);
    return ended;
}

// The DNA example with its settings, run from a run file, and three batch
// summary files beside it.
void write_inputs() {
    const std::string example = std::string(QEL_SOURCE_DIR) + "/examples/dna/";
    fs::copy_file(example + "dna.qep", "dna.qep");
    fs::copy_file(example + "dna.qes", "dna.qes");
    write_file("glbstreams.txt", "first line\n_GENE_DIVERSITY_ _MOLECULAR_DIVERSITY_ _AMOVA_RES_\n");
    write_file("qel_run.txt", working_dir() + "\nuse_spe_settings\ndna.qes\ndna.qep\n0\n0\nend\n");
}

// The files the run wrote (the inputs left out) and their sizes.
std::map<std::string, std::uintmax_t> written_files() {
    std::map<std::string, std::uintmax_t> sizes;
    for (const auto& entry : fs::recursive_directory_iterator(".")) {
        if (!entry.is_regular_file()) continue;
        const std::string name = entry.path().lexically_relative(".").string();
        if (name == "dna.qep" || name == "dna.qes" || name == "glbstreams.txt" || name == "qel_run.txt")
            continue;
        sizes[name] = entry.file_size();
    }
    return sizes;
}

// The files the console names as not written whole, with their reasons.
std::map<std::string, std::string> named_files(const std::string& console) {
    std::map<std::string, std::string> named;
    const std::regex line("The file '([^']*)' could not be written whole: ([^\n]*)\n");
    for (std::sregex_iterator m(console.begin(), console.end(), line), end; m != end; ++m)
        named[(*m)[1].str()] = (*m)[2].str();
    return named;
}

bool holds(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}
} // namespace

TEST(FullDisk, EveryFileCutShortIsNamedAndTheRunFails) {
    std::map<std::string, std::uintmax_t> whole;
    {
        CaseDirectory dir(0);
        write_inputs();
        const Ended ended = run_limited(RLIM_INFINITY);
        ASSERT_EQ(ended.status, 0) << ended.console;
        EXPECT_FALSE(holds(ended.console, "could not be written")) << ended.console;
        whole = written_files();
        // The working copy of the project, gone at the end of the run, is
        // the project cleaned, with one more line end at most.
        whole["dna.res/dna.qep"] = fs::file_size("dna.qep") + 1;
        ASSERT_GT(whole["dna.res/dna.htm"], 20000u);
        ASSERT_GT(whole["mold_div.sum"], 500u);
    }
    // From a limit that cuts the working copy and every summary file to one
    // that cuts the result document alone.
    int k = 1;
    for (const rlim_t limit : {120, 600, 1000, 2000, 5000, 9000, 26000}) {
        SCOPED_TRACE(limit);
        CaseDirectory dir(k++);
        write_inputs();
        const Ended ended = run_limited(limit);
        EXPECT_EQ(ended.status, 2) << ended.console;
        const std::map<std::string, std::string> named = named_files(ended.console);
        EXPECT_FALSE(named.empty()) << ended.console;
        for (const auto& [name, reason] : named) {
            // Only a file longer than the limit is cut.
            ASSERT_TRUE(whole.count(name)) << name;
            EXPECT_GT(whole[name], limit) << name;
            EXPECT_EQ(reason, "File too large") << name;
        }
        // A file left at the limit was cut there: it is named.
        for (const auto& [name, size] : written_files()) {
            if (size < limit) continue;
            EXPECT_EQ(named.count(name), 1u) << name << "\n" << ended.console;
        }
        EXPECT_TRUE(holds(ended.console, "The project 'dna.qep' failed")) << ended.console;
        // The log says which, unless it was cut itself.
        if (whole["dna.res/Qelevand_log.txt"] < limit && !named.count("dna.res/Qelevand_log.txt")) {
            const std::string log = read_file("dna.res/Qelevand_log.txt");
            for (const auto& [name, reason] : named)
                EXPECT_TRUE(holds(log, "Writing " + name + " failed: File too large\n")) << log;
            EXPECT_TRUE(holds(log, "The results of dna.qep could not be written whole\n")) << log;
        }
        if (fs::exists("dna.res/Qelevand_log.txt")) {
            EXPECT_FALSE(holds(read_file("dna.res/Qelevand_log.txt"), "Successful run"));
        }
    }
}

TEST(FullDisk, ASummaryFileThatCannotBeMadeFailsTheBatch) {
    // A folder, or a link, holding the name of a summary file: every row of
    // the batch is lost there. The console names the file once, and each
    // project fails as it would for a file of its results folder: its log
    // names the file, says the results could not be written whole, and the
    // console says the project failed.
    struct Case {
        const char* what;
        const char* reason;
    };
    const Case cases[] = {{"folder", "it could not be opened (Is a directory)"},
                          {"link", "it could not be opened (Too many levels of symbolic links)"}};
    int k = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CaseDirectory dir(k++);
        write_inputs();
        if (std::string(c.what) == "folder") {
            fs::create_directory("gen_div.sum");
        } else {
            write_file("elsewhere.txt", "");
            fs::create_symlink("elsewhere.txt", "gen_div.sum");
        }
        const Ended ended = run_limited(RLIM_INFINITY);
        EXPECT_EQ(ended.status, 2) << ended.console;
        const std::map<std::string, std::string> named = named_files(ended.console);
        ASSERT_EQ(named.size(), 1u) << ended.console;
        EXPECT_EQ(named.begin()->first, "gen_div.sum");
        EXPECT_EQ(named.begin()->second, c.reason);
        EXPECT_TRUE(holds(ended.console, "The project 'dna.qep' failed")) << ended.console;
        const std::string log = read_file("dna.res/Qelevand_log.txt");
        EXPECT_TRUE(holds(log, std::string("Writing gen_div.sum failed: ") + c.reason + "\n")) << log;
        EXPECT_TRUE(holds(log, "The results of dna.qep could not be written whole\n")) << log;
        EXPECT_FALSE(holds(log, "Successful run")) << log;
        // The project's own results are whole.
        EXPECT_TRUE(holds(read_file("dna.res/dna.htm"), "END OF RUN NUMBER 1"));
    }
}

TEST(FullDisk, ASettingsFileThatCannotBeCopiedIsRefusedWithTheReason) {
    // The copy of the settings for the run is cut by a full disk: nothing
    // runs, the console says why, and the usage, which has nothing to do with
    // it, is not shown.
    write_inputs();
    write_file("qel_run.qes", "the settings of an earlier run\n");
    const Ended ended = run_limited(300, "dna.qep", "dna.qes");
    EXPECT_EQ(ended.status, 1) << ended.console;
    EXPECT_EQ(ended.console,
              "Running qelecore in silent mode ...\n"
              "The setting file 'dna.qes' could not be copied to qel_run.qes (File too large), "
              "aborting qelecore\n\nPress a key to terminate program \n");
    EXPECT_EQ(read_file("qel_run.qes"), "the settings of an earlier run\n");
    EXPECT_FALSE(fs::exists("dna.res"));
}
