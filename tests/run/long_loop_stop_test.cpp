// Every long loop of the engine looks at the stop between its batches or
// replicates: a console engine asked for far more work than anyone could
// wait for, and sent the terminate signal (what the front end's Stop sends)
// after its first second, ends within seconds, with a whole document that
// says where the run stopped, no statistic of the stopped loop written as
// if it were complete nor any value made from none or part of its
// replicates, and no error in its log. A side file that the stop cuts short
// (the null distribution being written, the scan's simulated loci) is
// removed, and a line of the log says so.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>

#include "settings/settings.h"
#include "support/test_files.h"

namespace {

const std::string source = std::string(QEL_SOURCE_DIR) + "/";
const char* const marker = "STOPPED BY THE USER HERE: the computations that follow were not done";

// Twelve microsatellite loci in four samples of two groups, the samples
// apart by their allele sizes: the scan for loci under selection needs ten
// loci at least and F-statistics within ]0, 1[.
std::string twelve_loci_project() {
    std::string text = "[Profile]\nTitle=\"twelve loci\"\nNbSamples=4\nDataType=MICROSAT\nGenotypicData=1\n"
                       "GameticPhase=0\nLocusSeparator=WHITESPACE\nMissingData='?'\n[Data]\n[[Samples]]\n";
    for (int p = 0; p < 4; ++p) {
        text += "SampleName=\"s" + std::to_string(p) + "\"\nSampleSize=10\nSampleData={\n";
        for (int i = 0; i < 10; ++i) {
            std::string first, second;
            for (int l = 0; l < 12; ++l) {
                first += " " + std::to_string(100 + 2 * ((i * 3 + l * 5) % 4 + p));
                second += " " + std::to_string(100 + 2 * ((i * 7 + l * 3 + 1) % 4 + p));
            }
            text += "i" + std::to_string(p) + "_" + std::to_string(i) + " 1" + first + "\n  " + second + "\n";
        }
        text += "}\n";
    }
    return text + "[[Structure]]\nStructureName=\"two groups\"\nNbGroups=2\nGroup={\n\"s0\"\n\"s1\"\n}\n"
                  "Group={\n\"s2\"\n\"s3\"\n}\n";
}

struct LongRun {
    const char* analysis;
    // The project (a file of the source tree, or the generated one when
    // empty), the settings file its settings are taken from, and the change
    // that asks for the long work.
    const char* project;
    const char* settings_file;
    std::function<void(settings&)> ask;
    // Threads of the engine's parallel loops; 0 for the default.
    int threads;
    // What the stopped analysis would write with its complete results: it
    // must not follow the stop marker.
    const char* complete_only;
    // A row or value made from none or part of the stopped loop's
    // replicates, which must be nowhere in the document (a regular
    // expression); none when there is no such thing to look for.
    const char* never = nullptr;
    // What the console shows once the long loop runs, when it is not the
    // first loop of the run: the run is signalled after it.
    const char* begun = nullptr;
    // The one error that the asked work brings about before any stop, where
    // it may: a test refused for memory it would need on this machine.
    const char* refused = nullptr;
    // A file of the results folder that the stop cuts short: it must be gone,
    // and a line of the log must say so.
    const char* cut = nullptr;
};

constexpr int huge = 2000000000;
constexpr int many_permutations = 200000000;
// The most AMOVA permutations a settings file may ask for: none of them is
// given memory before it is made.
constexpr int most_amova_permutations = 1073741823;

const std::vector<LongRun> long_runs = {
    {"AMOVA with individuals, in groups", "examples/microsat/microsat.qep", "examples/microsat/microsat.qes",
     [](settings& s) {
         s.TaskNumber = TASK_AMOVA;
         s.HaplAMOVA = 1;
         s.LocByLocAMOVA = 0;
         s.IncludeIndividualLevel = 1;
         s.NumPermutationsAMOVA = most_amova_permutations;
     },
     0, "Significance tests ("},
    {"AMOVA of gene copies, in groups", "examples/microsat/microsat.qep", "examples/microsat/microsat.qes",
     [](settings& s) {
         s.TaskNumber = TASK_AMOVA;
         s.HaplAMOVA = 1;
         s.LocByLocAMOVA = 0;
         s.IncludeIndividualLevel = 0;
         s.NumPermutationsAMOVA = most_amova_permutations;
     },
     1, "Significance tests ("},
    {"AMOVA of haplotypes", "examples/dna/dna.qep", "examples/dna/dna.qes",
     [](settings& s) {
         s.TaskNumber = TASK_AMOVA;
         s.HaplAMOVA = 1;
         s.NumPermutationsAMOVA = most_amova_permutations;
     },
     0, "Significance tests ("},
    {"AMOVA locus by locus", "examples/microsat/microsat.qep", "examples/microsat/microsat.qes",
     [](settings& s) {
         s.TaskNumber = TASK_AMOVA;
         s.HaplAMOVA = 0;
         s.LocByLocAMOVA = 1;
         s.NumPermutationsAMOVA = most_amova_permutations;
     },
     1, "AMOVA Results for polymorphic loci only", nullptr, nullptr,
     // The test of the average over loci sums the loci's null distributions:
     // over the most permutations it may be refused on a machine with less
     // than 77 GB, before the stop.
     "No significance tests of the average over loci"},
    {"Mantel test", "examples/microsat/microsat.qep", "examples/microsat/microsat.qes",
     [](settings& s) {
         s.TaskNumber = TASK_PAIRWISE_FST | TASK_MANTEL;
         s.NumPermutationsFST = 0;
         s.NumPermMantel = many_permutations;
     },
     0, "Significance testing ("},
    {"partial Mantel test", "tests/run/golden/parallel/coast.qep", "tests/run/golden/parallel/coast.qes",
     [](settings& s) {
         s.TaskNumber = TASK_PAIRWISE_FST | TASK_MANTEL;
         s.NumPermutationsFST = 0;
         s.NumPermMantel = many_permutations;
     },
     1, "Significance testing ("},
    {"exact test of differentiation", "examples/standard/standard.qep", "examples/standard/standard.qes",
     [](settings& s) {
         s.TaskNumber = TASK_EXACT_TEST_DIFFERENTIATION;
         s.NumPermutPopDiff = huge;
         s.PrintHistoPopDiff = 1;
     },
     // Pairs left untested would read as not differing.
     0, "Table of significant differences"},
    {"Hardy-Weinberg chain", "examples/microsat/microsat.qep", "examples/microsat/microsat.qes",
     [](settings& s) {
         s.TaskNumber = TASK_HARDY_WEINBERG;
         s.MakeHWExactTest = 1;
         s.MarkovChainStepsHW = huge;
     },
     // Observed and expected heterozygosity, then a P value and its s.d.
     // after 0 steps.
     0, nullptr, R"(\d\.\d{5} +\d\.\d{5} +\d\.\d{5} +\d\.\d{5} +0\n)"},
    {"Hardy-Weinberg chains over haplotypes", "tests/run/golden/allelic/microsat_phased.qep",
     "tests/run/golden/allelic/allelic.qes",
     [](settings& s) {
         s.TaskNumber = TASK_HARDY_WEINBERG;
         s.MakeHWExactTest = 1;
         s.TypeOfTestHW = 1;
         s.PrecisionOnPValueHW = 0.0;
         s.MarkovChainStepsHW = huge;
     },
     0, nullptr, R"(\d +\(0 steps done)"},
    {"linkage chain", "examples/dna/dna.qep", "examples/dna/dna.qes",
     [](settings& s) {
         s.TaskNumber = TASK_LINKAGE_DISEQUILIBRIUM;
         s.MakeExactTestLD = 1;
         s.MarkovChainStepsLD = huge;
     },
     0, nullptr},
    {"linkage test of unphased genotypes", "examples/standard/standard.qep", "examples/standard/standard.qes",
     [](settings& s) {
         s.TaskNumber = TASK_LINKAGE_DISEQUILIBRIUM;
         s.MakeExactTestLD = 1;
         s.MarkovChainStepsLD = huge;
     },
     // The likelihood of a stopped estimate, a P value of no permutation;
     // pairs left untested would read as not linked.
     1, "Table of significant linkage disequilibrium", R"(-1000\.0|\(0 permutations done\))"},
    {"EM starts", "examples/microsat/microsat.qep", "examples/microsat/microsat.qes",
     [](settings& s) {
         s.TaskNumber = TASK_HAPLOTYPE_FREQUENCIES;
         s.ComputeAllHaplotypesEM = 1;
         s.InitialConditionsEM = 100000000;
     },
     // The likelihood and the frequencies of the starts made before the stop.
     0, "Maximum-likelihood haplotype frequencies", R"(LogLHood +: +-1000\.0)"},
    {"EM bootstrap", "examples/microsat/microsat.qep", "examples/microsat/microsat.qes",
     [](settings& s) {
         s.TaskNumber = TASK_HAPLOTYPE_FREQUENCIES;
         s.ComputeAllHaplotypesEM = 1;
         s.InitialConditionsEM = 10;
         s.NumBootstrapReplicatesEM = huge;
     },
     0, "Maximum-likelihood haplotype frequencies"},
    {"Gibbs sampler", "examples/dna_unphased/dna_unphased.qep", "examples/dna_unphased/dna_unphased.qes",
     [](settings& s) {
         s.TaskNumber = TASK_HAPLOTYPE_FREQUENCIES;
         s.GibbsInferGamPhase = 1;
         s.GibbsBurnIn = huge;
     },
     0, nullptr},
    {"simulations of Tajima's D", "examples/dna/dna.qep", "examples/dna/dna.qes",
     [](settings& s) {
         s.TaskNumber = TASK_STANDARD_INDICES | TASK_TAJIMA;
         s.NumSimulFuTest = many_permutations;
     },
     0, nullptr},
    {"simulations of Fu's Fs", "examples/dna/dna.qep", "examples/dna/dna.qes",
     [](settings& s) {
         s.TaskNumber = TASK_STANDARD_INDICES | TASK_FU_FS;
         s.NumSimulFuTest = many_permutations;
     },
     0, "Prob(sim_Fs"},
    {"Ewens-Watterson simulations", "examples/dna/dna.qep", "examples/dna/dna.qes",
     [](settings& s) {
         s.TaskNumber = TASK_STANDARD_INDICES | TASK_EWENS_WATTERSON;
         s.NumIterationsNeutralityTests = many_permutations;
     },
     0, nullptr},
    {"demographic expansion bootstrap", "examples/dna/dna.qep", "examples/dna/dna.qes",
     [](settings& s) {
         s.TaskNumber = TASK_MISMATCH;
         s.MismatchDemogExp = true;
         s.NumBootExpDem = many_permutations;
     },
     0, nullptr},
    {"spatial expansion bootstrap", "examples/dna/dna.qep", "examples/dna/dna.qes",
     [](settings& s) {
         s.TaskNumber = TASK_MISMATCH;
         s.MismatchSpatialExp = true;
         s.MismatchSpatialExpNumParams = 3;
         s.NumBootExpDem = many_permutations;
     },
     0, nullptr},
    {"simulations of the selection scan", "", "examples/microsat/microsat.qes",
     [](settings& s) {
         s.TaskNumber = TASK_STANDARD_INDICES;
         s.DetectSelectedLoci = 1;
         s.NumberOfSimsForFDist2 = many_permutations;
     },
     // Stopped in its simulations, after the observed loci's AMOVA, with
     // the simulated loci written so far.
     0, "No. of coalescent simulations performed", nullptr, "simulations done", nullptr, "fdist2_simOut.txt"},
    {"site-frequency spectra bootstraps", "examples/dna/dna.qep", "examples/dna/dna.qes",
     [](settings& s) {
         s.TaskNumber = TASK_STANDARD_INDICES;
         s.ComputePopSFS = 1;
         s.NumBootSFS = settings::max_replicate_outputs;
     },
     0, nullptr},
};

// The project file's name without its folder and extension.
std::string base_name(const std::string& project) {
    const std::string file = project.substr(project.rfind('/') + 1);
    return file.substr(0, file.rfind('.'));
}

// Writes the project of a case and its settings ("long.qes") into the
// working directory; the project's name without its extension.
std::string write_case(const LongRun& c, bool xml) {
    const std::string project = *c.project ? base_name(c.project) : std::string("loci");
    write_file(project + ".qep", *c.project ? read_file(source + c.project) : twelve_loci_project());
    settings s;
    my_string from((source + c.settings_file).c_str());
    EXPECT_TRUE(s.read_settings(from));
    c.ask(s);
    s.XMLOutput = xml;
    my_string target("long.qes");
    EXPECT_EQ(s.print_settings(target), 1);
    return project;
}

// What every stopped run leaves in its folder (ending with "/"): a whole
// document that says once where the run stopped, nothing after that of
// what the stopped analysis writes when complete, no value made from part
// of its replicates, the stop and no error in its log, and a side file that
// the stop cut gone, with a line of the log that says so.
void expect_stopped_run(const LongRun& c, const std::string& folder, const std::string& document_path,
                        bool xml) {
    const std::string document = read_file(folder + document_path);
    const auto stop = document.find(marker);
    if (stop == std::string::npos) {
        ADD_FAILURE() << document_path << " says nowhere that the run was stopped";
        return;
    }
    EXPECT_EQ(document.find(marker, stop + 1), std::string::npos);
    if (c.complete_only) {
        EXPECT_EQ(document.find(c.complete_only, stop), std::string::npos) << document.substr(stop);
    }
    if (c.never) {
        std::smatch found;
        EXPECT_FALSE(std::regex_search(document, found, std::regex(c.never)))
            << "\"" << found.str() << "\" at " << found.position() << " of " << document_path;
    }
    if (xml)
        EXPECT_EQ(well_formed(folder + document_path), 1) << read_file("xml_err.txt");
    else
        EXPECT_EQ(document.rfind("\n</html>\n\n"), document.size() - 10) << document.substr(stop);
    // A stop is no fault of the data: whatever the stop cut short reports no
    // error.
    const std::string results = base_name(document_path) + ".res/";
    const std::string log = read_file(folder + results + "Qelevand_log.txt");
    EXPECT_NE(log.find("stopped by user"), std::string::npos);
    for (auto error = log.find("#[ERROR"); error != std::string::npos;
         error = log.find("#[ERROR", error + 1)) {
        const std::string lines = log.substr(error, 400);
        EXPECT_TRUE(c.refused && lines.find(c.refused) != std::string::npos) << lines;
    }
    if (c.cut) {
        const std::string cut = results + c.cut;
        EXPECT_FALSE(file_exists(folder + cut)) << cut << " was cut short by the stop and is still there";
        // A line of its own names the file; a stop is no fault, so no
        // numbered message goes with it.
        const auto note = log.find("\nThe run was stopped while \"" + cut + "\" was written, after ");
        ASSERT_NE(note, std::string::npos) << log;
        const std::string line = log.substr(note + 1, log.find('\n', note + 1) - note - 1);
        const std::string removed = ": the file was removed";
        EXPECT_EQ(line.rfind(removed), line.size() - removed.size()) << line;
    }
}

} // namespace

TEST(LongLoopStop, EveryLongLoopEndsSoonAfterTheTerminateSignalWithItsDocumentWholeAndMarked) {
    std::vector<StartedRun> started(long_runs.size());
    // A run left going by a failed check is ended.
    ReapRuns reap{started};

    // The runs go side by side, each in a folder of its own, half of them
    // as XML documents and half as HTML, in waves of as many runs as the
    // machine has processors (two at least), so that a loaded machine with
    // two of them still gives each run its share.
    const char* const kept_threads = std::getenv("OMP_NUM_THREADS");
    const std::string threads_before = kept_threads ? kept_threads : "";
    auto start = [&](std::size_t k) {
        const LongRun& c = long_runs[k];
        SCOPED_TRACE(c.analysis);
        CaseDirectory dir(static_cast<int>(k));
        const std::string project = write_case(c, k % 2 == 0);
        if (c.threads > 0)
            setenv("OMP_NUM_THREADS", std::to_string(c.threads).c_str(), 1);
        else if (kept_threads)
            setenv("OMP_NUM_THREADS", threads_before.c_str(), 1);
        else
            unsetenv("OMP_NUM_THREADS");
        started[k].pid =
            start_program({QELECORE64_PATH, project + ".qep", "long.qes"}, -1, "out.txt", "err.txt");
        ASSERT_GT(started[k].pid, 0);
        started[k].folder = "case" + std::to_string(k) + "/";
        started[k].document =
            started[k].folder + project + ".res/" + project + (k % 2 == 0 ? ".xml" : ".htm");
    };
    const std::size_t wave = std::max(2u, std::thread::hardware_concurrency());
    for (std::size_t first = 0; first < long_runs.size(); first += wave) {
        const std::size_t last = std::min(first + wave, long_runs.size());
        for (std::size_t k = first; k < last; ++k)
            start(k);
        // Each run is signalled once it has begun its document (a slow
        // start on a loaded machine is no part of the stop), and its long
        // loop where an earlier one goes first, and had a second of its long
        // work.
        const auto begun = std::chrono::steady_clock::now();
        for (std::size_t k = first; k < last; ++k) {
            auto ready = [&] {
                if (!file_exists(started[k].document)) return false;
                return !long_runs[k].begun ||
                       read_file(started[k].folder + "out.txt").find(long_runs[k].begun) != std::string::npos;
            };
            while (!ready() && std::chrono::steady_clock::now() - begun < std::chrono::seconds(60))
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        std::this_thread::sleep_for(std::chrono::seconds(1));
        for (std::size_t k = first; k < last; ++k)
            ASSERT_EQ(kill(started[k].pid, SIGTERM), 0);
        // Each run's end, the wave's runs watched together: hours of work
        // asked for, seconds allowed on a loaded machine with sanitizers. A
        // run still going after the watch is ended.
        watch_runs_end(started, first, last, std::chrono::steady_clock::now(), std::chrono::seconds(60));
    }
    if (kept_threads)
        setenv("OMP_NUM_THREADS", threads_before.c_str(), 1);
    else
        unsetenv("OMP_NUM_THREADS");

    for (std::size_t k = 0; k < long_runs.size(); ++k) {
        const LongRun& c = long_runs[k];
        const StartedRun& r = started[k];
        SCOPED_TRACE(c.analysis);
        EXPECT_EQ(r.pid, 0) << "still running a minute after the terminate signal";
        EXPECT_LT(r.took, std::chrono::seconds(20));
        EXPECT_EQ(r.status, 0) << read_file(r.folder + "out.txt");
        expect_stopped_run(c, r.folder, r.document.substr(r.folder.size()), k % 2 == 0);
    }
}

// The null distributions kept as the window hands the run over (the run
// file's keep flag 1; the command line hands over 0), and the stop sent as
// soon as the first of them appears: its test is made, its values are being
// written. The run ends as soon as those above, the file is removed, a line
// of the log says so, and the document holds neither the test nor the histograms.
TEST(LongLoopStop, AStopWhileANullDistributionIsWrittenRemovesTheFile) {
    // The first case above, with seconds of permutations and of writing
    // (each value a flushed line of 14 bytes).
    const LongRun c{"AMOVA with individuals, in groups, keeping its null distributions",
                    "",
                    "examples/microsat/microsat.qes",
                    [](settings& s) {
                        long_runs[0].ask(s);
                        s.KeepNullDistrib = 0;
                        s.NumPermutationsAMOVA = 2000000;
                    },
                    0,
                    long_runs[0].complete_only,
                    nullptr,
                    nullptr,
                    nullptr,
                    "loci.vd"};
    const std::string project = write_case(c, true);
    // The settings and the run file under the names the window gives them.
    ASSERT_EQ(std::rename("long.qes", "qel_run.qes"), 0);
    write_file("qel_run.txt", working_dir() + "\nuse_interf_settings\n" + project + ".qep\n0\n1\nend\n");
    const int pid = start_program({QELECORE64_PATH}, -1, "out.txt", "err.txt");
    ASSERT_GT(pid, 0);
    ReapProgram reap{pid};
    const std::string cut = project + ".res/" + c.cut;
    const auto started = std::chrono::steady_clock::now();
    while (!file_exists(cut) && std::chrono::steady_clock::now() - started < std::chrono::seconds(300)) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, WNOHANG), 0) << "ended before writing " << cut << "\n"
                                                     << read_file(project + ".res/Qelevand_log.txt");
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(file_exists(cut));
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    const auto asked = std::chrono::steady_clock::now();
    const int status = wait_program(pid, std::chrono::seconds(60));
    const auto took = std::chrono::steady_clock::now() - asked;
    reap.pid = 0;
    EXPECT_EQ(status, 0) << read_file("out.txt");
    EXPECT_LT(took, std::chrono::seconds(20));
    expect_stopped_run(c, "", project + ".res/" + project + ".xml", true);
    // The tests after the stopped one made no file.
    for (const char* other : {".vc", ".vb", ".va"})
        EXPECT_FALSE(file_exists(project + ".res/" + project + other)) << other;
}

// The log's account of the null distributions: each file the run wrote
// whole, with its values, and each file of those names in the results folder
// that the run did not write. A run whose tests all end writes its three
// files whole (the AMOVA of haplotypes in groups tests Va, Vb and Vc, 1023
// permutations each) beside an earlier run's ".vd"; a run stopped in the
// permutations of its first test, before any file is begun, leaves an
// earlier run's ".va" and ".vb" as they were, and its log says that it did
// not write them.
TEST(LongLoopStop, TheLogNamesEachNullDistributionTheRunWroteWhole) {
    const std::string earlier = "an earlier run's values\n";
    struct Case {
        const char* what;
        LongRun run;
        std::vector<const char*> earlier_files;
        bool stopped;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"tests that end",
         {"AMOVA of haplotypes", "examples/dna/dna.qep", "examples/dna/dna.qes",
          [](settings& s) {
              s.TaskNumber = TASK_AMOVA;
              s.HaplAMOVA = 1;
              s.NumPermutationsAMOVA = 1000;
          },
          0, nullptr},
         {"vd"},
         false,
         {"The run wrote \"dna.res/dna.va\" whole: 1023 values",
          "The run wrote \"dna.res/dna.vb\" whole: 1023 values",
          "The run wrote \"dna.res/dna.vc\" whole: 1023 values",
          "The run did not write \"dna.res/dna.vd\": the file is an earlier run's"}},
        {"a stop before any file is begun",
         {"AMOVA with individuals, in groups", "examples/microsat/microsat.qep",
          "examples/microsat/microsat.qes",
          [](settings& s) {
              long_runs[0].ask(s);
              s.NumPermutationsAMOVA = 20000000;
          },
          0, long_runs[0].complete_only},
         {"va", "vb"},
         true,
         {"The run did not write \"microsat.res/microsat.va\": the file is an earlier run's",
          "The run did not write \"microsat.res/microsat.vb\": the file is an earlier run's"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CaseDirectory dir(&c - cases);
        const std::string project = write_case(c.run, false);
        const std::string results = project + ".res/";
        std::filesystem::create_directory(results);
        for (const char* component : c.earlier_files)
            write_file(results + project + "." + component, earlier);
        ASSERT_EQ(std::rename("long.qes", "qel_run.qes"), 0);
        // The run file's keep flag, as the window hands it.
        write_file("qel_run.txt", working_dir() + "\nuse_interf_settings\n" + project + ".qep\n0\n1\nend\n");
        const int pid = start_program({QELECORE64_PATH}, -1, "out.txt", "err.txt");
        ASSERT_GT(pid, 0);
        ReapProgram reap{pid};
        if (c.stopped) {
            wait_for_file(results + project + ".htm");
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            ASSERT_EQ(kill(pid, SIGTERM), 0);
        }
        EXPECT_EQ(wait_program(pid, std::chrono::seconds(120)), 0) << read_file("out.txt");
        reap.pid = 0;
        if (c.stopped) expect_stopped_run(c.run, "", results + project + ".htm", false);
        const std::string log = read_file(results + "Qelevand_log.txt");
        // The account, line by line, before the run's last word.
        std::string account;
        for (const std::string& line : c.lines)
            account += line + "\n";
        const std::string last = c.stopped ? "Run of " + project + ".qep stopped by user\n"
                                           : "Successful run of " + project + ".qep\n";
        EXPECT_NE(log.find("\n" + account + last), std::string::npos) << log;
        for (const char* component : c.earlier_files)
            EXPECT_EQ(read_file(results + project + "." + component), earlier) << component;
        if (c.stopped) {
            EXPECT_EQ(log.find("The run wrote \""), std::string::npos) << log;
            EXPECT_EQ(log.find("was written, after"), std::string::npos) << log;
            for (const char* component : {".vc", ".vd"})
                EXPECT_FALSE(file_exists(results + project + component)) << component;
        }
    }
}
