// The built console programs started as processes in a temporary directory,
// with no standard input.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <elf.h>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

#include "console_programs.h"
#include "support/optimised_build_only.h"
#include "support/result_masks.h"
#include "support/test_files.h"
#include "usage_text.h"

namespace {
struct Finished {
    // Exit status; -1 when the program could not be started, -2 when it
    // had to be killed after the time limit, -3 when a signal ended it.
    int status;
    int start_error;
    std::string out;
};

// Starts command (the program's path, then its arguments; no shell) in the
// directory `dir`, standard input from /dev/null, output and errors into files
// beside dir; kills it after the time limit.
Finished start(std::vector<std::string> command, const std::string& dir,
               std::chrono::seconds limit = std::chrono::seconds(60)) {
    const std::string out_path = working_dir() + "program_output.txt";
    const std::string err_path = working_dir() + "program_errors.txt";
    const std::filesystem::path kept = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    int start_error = 0;
    const int pid = start_program(command, -1, out_path, err_path, &start_error);
    std::filesystem::current_path(kept);
    if (pid < 0) return {-1, start_error, ""};
    return {wait_program(pid, limit), 0, read_file(out_path)};
}

// The program interpreter (dynamic loader) an ELF program names; "" when it
// names none or the file is not one.
template <class Header, class ProgramHeader> std::string interpreter_of(const std::string& image) {
    if (image.size() < sizeof(Header)) return "";
    Header header;
    std::memcpy(&header, image.data(), sizeof header);
    for (unsigned k = 0; k < header.e_phnum; ++k) {
        const std::size_t at = header.e_phoff + std::size_t{k} * header.e_phentsize;
        if (at + sizeof(ProgramHeader) > image.size()) return "";
        ProgramHeader entry;
        std::memcpy(&entry, image.data() + at, sizeof entry);
        if (entry.p_type == PT_INTERP && entry.p_offset + entry.p_filesz <= image.size())
            return std::string(image.c_str() + entry.p_offset);
    }
    return "";
}

std::string interpreter_of(const std::string& program) {
    const std::string image = read_file(program);
    if (image.size() < EI_NIDENT || image.compare(0, SELFMAG, ELFMAG) != 0) return "";
    return image[EI_CLASS] == ELFCLASS32 ? interpreter_of<Elf32_Ehdr, Elf32_Phdr>(image)
                                         : interpreter_of<Elf64_Ehdr, Elf64_Phdr>(image);
}

std::vector<std::string> listing(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The files the result pages load, which a run puts into the results folder.
const std::string page_resources[] = {"ftiens4.js", "ua.js", "ftie4style.css", "QelevandStyleSheet.xsl"};

bool ends_with(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// A test of kept null distributions refused before its first permutation,
// as a document says it: the test, what its values need and what the run had
// left, in bytes (the figures being written in bytes, KB, MB or GB).
struct Refusal {
    std::string test;
    double needed, left;
};

std::vector<Refusal> refusals_in(const std::string& doc, const std::string& permutations) {
    const std::string figure = "(\\d+(?:\\.\\d\\d)?) (bytes|KB|MB|GB)";
    const std::regex refusal("\nNo permutation test of (V. and F..): its " + permutations +
                             " permutations would keep " + permutations +
                             " values for the null-distribution file and histogram \\(KeepNullDistrib\\), " +
                             figure + ", where this run has " + figure + " left\\.\n");
    const auto bytes = [](const std::string& number, const std::string& unit) {
        const double scale = unit == "GB" ? 1e9 : unit == "MB" ? 1e6 : unit == "KB" ? 1e3 : 1;
        return std::stod(number) * scale;
    };
    std::vector<Refusal> found;
    for (std::sregex_iterator i(doc.begin(), doc.end(), refusal), end; i != end; ++i) {
        const std::smatch& m = *i;
        found.push_back({m[1], bytes(m[2], m[3]), bytes(m[4], m[5])});
    }
    return found;
}

class ConsoleProgram : public testing::TestWithParam<ConsoleProgramRun> {
  protected:
    void SetUp() override {
        std::string skip;
        emulator_ = command_prefix(GetParam(), skip);
        if (!skip.empty()) GTEST_SKIP() << skip;
        std::filesystem::create_directory("work");
    }
    const std::string& program() const { return GetParam().path; }
    // The program started with args in "work", through the emulator in the
    // emulated instance, and through `loader` when one is given.
    Finished run(const std::vector<std::string>& args, const std::string& loader = "") {
        return run_in("work", args, std::chrono::seconds(60), loader);
    }
    // The same in the directory dir, killed after the time limit.
    Finished run_in(const std::string& dir, const std::vector<std::string>& args, std::chrono::seconds limit,
                    const std::string& loader = "") {
        std::vector<std::string> command = emulator_;
        if (!loader.empty()) command.push_back(loader);
        command.push_back(program());
        command.insert(command.end(), args.begin(), args.end());
        return start(command, dir, limit);
    }
    static void copy_example(const std::string& name) {
        const std::string example = std::string(QEL_SOURCE_DIR) + "/examples/dna/";
        write_file("work/" + name + ".qep", read_file(example + "dna.qep"));
        write_file("work/" + name + ".qes", read_file(example + "dna.qes"));
    }

    std::vector<std::string> emulator_;
};
} // namespace

TEST_P(ConsoleProgram, HelpPrintsTheUsageAndWritesNothing) {
    const Finished r = run({"-help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, usage_text);
    EXPECT_TRUE(listing("work").empty());
}

TEST_P(ConsoleProgram, ExampleProjectRuns) {
    copy_example("dna");
    // The permutation tests of the example draw their numbers from this seed.
    setenv("QELEVAND_SEED", "-20240611", 1);
    const Finished r = run({"dna.qep", "dna.qes"});
    unsetenv("QELEVAND_SEED");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(ends_with(r.out, "Qelecore terminated gracefully\n")) << r.out;
    // The missing data per locus of the AMOVA's distances, the result
    // document, frame page, tree page, navigation script, log and the files
    // the pages load; no working copy is left.
    EXPECT_EQ(
        listing("work/dna.res"),
        (std::vector<std::string>{"MissDataPerLocus.txt", "Qelevand_log.txt", "dna.htm", "dna.js",
                                  "dna_main.htm", "dna_tree.htm", "ftie4style.css", "ftiens4.js", "ua.js"}));
    const std::string document = read_file("work/dna.res/dna.htm");
    EXPECT_NE(document.find("\nRUN NUMBER 1 ("), std::string::npos);
    EXPECT_NE(document.find("\nEND OF RUN NUMBER 1 ("), std::string::npos);
    EXPECT_NE(document.find("\tNbSamples      =  4\n\tDataType       =  DNA\n"), std::string::npos);
    EXPECT_NE(read_file("work/dna.res/dna_main.htm").find("dna_tree.htm"), std::string::npos);
    EXPECT_NE(read_file("work/dna.res/Qelevand_log.txt").find("Successful run of dna.qep\n"),
              std::string::npos);
    EXPECT_EQ(read_file("work/qel_run.qes"), read_file("work/dna.qes"));

    // Every file of the folder, as the run writes it; the page resources as
    // they lie beside the program.
    const std::string golden = std::string(QEL_SOURCE_DIR) + "/tests/run/golden/dna_run/";
    for (const std::string& name : listing("work/dna.res")) {
        SCOPED_TRACE(name);
        if (std::find(std::begin(page_resources), std::end(page_resources), name) !=
            std::end(page_resources)) {
            EXPECT_EQ(read_file("work/dna.res/" + name), read_file(directory_of(program()) + name));
            continue;
        }
        const std::string got =
            masked(read_file("work/dna.res/" + name), working_dir() + "work/", directory_of(program()));
        if (std::getenv("QEL_WRITE_GOLDEN")) write_file(golden + name, got);
        EXPECT_EQ(got, read_file(golden + name));
    }
}


TEST_P(ConsoleProgram, PermutationTestsGiveTheSameFilesWithAnyNumberOfThreads) {
    // The example's AMOVA of groups of gene copies, and individuals of
    // unknown phase in groups, with the null distributions kept and the
    // batch row of each project; OMP_NUM_THREADS sets the threads.
    std::string genotypes =
        "[Profile]\nTitle=\"g\"\nNbSamples=4\nDataType=MICROSAT\nGenotypicData=1\n"
        "GameticPhase=0\nLocusSeparator=WHITESPACE\nMissingData='?'\n[Data]\n[[Samples]]\n";
    for (int p = 0; p < 4; ++p) {
        genotypes += "SampleName=\"p" + std::to_string(p) + "\"\nSampleSize=8\nSampleData={\n";
        for (int i = 0; i < 8; ++i)
            genotypes += "i" + std::to_string(p) + std::to_string(i) + " 1 " +
                         std::to_string(10 + (i * 7 + p) % 5) + " " + std::to_string(20 + (i * 3) % 4) +
                         "\n " + std::to_string(10 + (i + p) % 3) + " " +
                         std::to_string(20 + (i * 5 + p) % 6) + "\n";
        genotypes += "}\n";
    }
    genotypes += "[[Structure]]\nStructureName=\"two\"\nNbGroups=2\nGroup={\n\"p0\"\n\"p1\"\n}\n"
                 "Group={\n\"p2\"\n\"p3\"\n}\n";
    const std::string example = std::string(QEL_SOURCE_DIR) + "/examples/dna/";
    const std::string settings = read_file(example + "dna.qes");
    const std::string program_dir = directory_of(program());
    std::vector<std::map<std::string, std::string>> runs;
    for (const char* threads : {"1", "2", "8"}) {
        const std::string dir = std::string("threads") + threads;
        std::filesystem::create_directory(dir);
        write_file(dir + "/dna.qep", read_file(example + "dna.qep"));
        write_file(dir + "/dna.qes", settings);
        write_file(dir + "/g.qep", genotypes);
        write_file(dir + "/g.qes", settings + "IncludeIndividualLevel=1\nPopSpecificFIS=1\n");
        write_file(dir + "/glbstreams.txt", "front end\n_AMOVA_RES_\n");
        // A batch of the two projects, each with its own settings and its
        // null distributions kept.
        write_file(dir + "/qel_run.txt",
                   working_dir() + dir + "\nuse_ass_settings\ndna.qep\n0\n1\ng.qep\n0\n1\nend\n");
        setenv("QELEVAND_SEED", "-777", 1);
        setenv("OMP_NUM_THREADS", threads, 1);
        const Finished r = run_in(dir, {"run_silent"}, std::chrono::seconds(300));
        unsetenv("OMP_NUM_THREADS");
        unsetenv("QELEVAND_SEED");
        ASSERT_EQ(r.status, 0) << r.out;
        runs.push_back(masked_tree(dir, program_dir));
    }
    const auto& one = runs[0];
    // Both designs ran their tests and kept their null distributions.
    ASSERT_TRUE(one.count("dna.res/dna.va") && one.count("dna.res/dna.vb") && one.count("dna.res/dna.vc"));
    ASSERT_TRUE(one.count("g.res/g.va") && one.count("g.res/g.vd"));
    EXPECT_NE(one.at("g.res/g.htm").find("Vd and FIT : P(rand. value &lt; obs. value)"), std::string::npos);
    ASSERT_TRUE(one.count("amovares.sum"));
    EXPECT_NE(one.at("amovares.sum").find("\t1023\t"), std::string::npos) << one.at("amovares.sum");
    for (std::size_t t = 1; t < runs.size(); ++t) {
        SCOPED_TRACE(t == 1 ? "2 threads" : "8 threads");
        EXPECT_EQ(runs[t].size(), one.size());
        for (const auto& [name, text] : one) {
            SCOPED_TRACE(name);
            ASSERT_TRUE(runs[t].count(name));
            EXPECT_EQ(runs[t].at(name), text);
        }
    }
}

TEST_P(ConsoleProgram, KeptNullDistributionsAreRefusedOnlyWhereTheyCannotFit) {
    // A batch of two copies of the example, both keeping their null
    // distributions (the run file's second flag). The first asks for the
    // most AMOVA permutations the 32-bit program takes: the values of one
    // test alone (8 bytes a permutation, as much again while their list
    // grows) need more than the whole address space of 4 GB that the 32-bit
    // program has, natively or emulated, and that the 64-bit one is given
    // here. Each test is refused, with what it needs against what is left,
    // and the run goes on: the pairwise FSTs after the AMOVA, then the
    // second project, whose tests of 1023 permutations fit and write their
    // files.
    QEL_ADDRESS_LIMITS_ONLY();
    const std::string example = std::string(QEL_SOURCE_DIR) + "/examples/dna/";
    std::string beyond =
        replaced(read_file(example + "dna.qes"), "\nTaskNumber=515\n", "\nTaskNumber=1539\n");
    beyond = replaced(beyond, "\nNumPermutationsAMOVA=1000\n", "\nNumPermutationsAMOVA=268435455\n") +
             "ComputePairwiseFST=1\nPrintFstVals=1\nNumPermutationsFST=100\nFSTSignifLevel=0.05\n";
    write_file("work/beyond.qep", read_file(example + "dna.qep"));
    write_file("work/beyond.qes", beyond);
    write_file("work/fits.qep", read_file(example + "dna.qep"));
    write_file("work/fits.qes", read_file(example + "dna.qes"));
    write_file("work/qel_run.txt",
               working_dir() + "work\nuse_ass_settings\nbeyond.qep\n0\n1\nfits.qep\n0\n1\nend\n");
    // The emulator itself needs more than 4 GB of address space: it runs
    // without the limit, and gives the program its 4 GB.
    std::vector<std::string> command = emulator_;
    if (emulator_.empty()) command = {"/bin/sh", "-c", "ulimit -v 4194304 && exec \"$0\" \"$@\""};
    command.insert(command.end(), {program(), "run_silent"});
    const Finished r = start(command, "work", std::chrono::seconds(120));
    ASSERT_EQ(r.status, 0) << r.out;

    const std::string doc = read_file("work/beyond.res/beyond.htm");
    const std::string log = read_file("work/beyond.res/Qelevand_log.txt");
    // 2^28 - 1 asked is 2^28 as a float: 16,384 blocks of 16,384
    // permutations, in every build.
    std::set<std::string> refused;
    for (const Refusal& r : refusals_in(doc, "268435456")) {
        SCOPED_TRACE(r.test);
        refused.insert(r.test);
        // At least 16 bytes a permutation (FCT's file lists each grouping
        // besides), in GB rounded up to hundredths.
        const double needed = std::ceil(16.0 * 268435456 / 1e7) * 1e7;
        EXPECT_GE(r.needed, needed);
        // Left: most of the 4 GB (4.29 GB), of which the run holds a few
        // megabytes, below what is needed.
        EXPECT_GT(r.left, 0.5e9);
        EXPECT_LT(r.left, std::min(needed, 4.3e9));
    }
    EXPECT_EQ(refused, (std::set<std::string>{"Vc and FST", "Vb and FSC", "Va and FCT"})) << doc;
    const std::regex error(
        " #\\[ERROR # *\\d+\\] from function \"AMOVA::\\.\\.__PERMUTE\" : not enough memory\n");
    EXPECT_EQ(std::distance(std::sregex_iterator(log.begin(), log.end(), error), std::sregex_iterator()), 3)
        << log;
    for (const char* file :
         {"work/beyond.res/beyond.va", "work/beyond.res/beyond.vb", "work/beyond.res/beyond.vc"})
        EXPECT_FALSE(file_exists(file)) << file;
    EXPECT_NE(doc.find("\nPopulation pairwise FSTs\n"), std::string::npos) << doc;
    EXPECT_NE(doc.find("\nEND OF RUN NUMBER 1 ("), std::string::npos) << doc;

    const std::string fits = read_file("work/fits.res/fits.htm");
    EXPECT_EQ(fits.find("No permutation test"), std::string::npos) << fits;
    EXPECT_EQ(read_file("work/fits.res/Qelevand_log.txt").find("not enough memory"), std::string::npos);
    for (const char* component : {"a", "b", "c"}) {
        const std::string file = std::string("work/fits.res/fits.v") + component;
        SCOPED_TRACE(file);
        ASSERT_TRUE(file_exists(file));
        EXPECT_NE(read_file(file).find("\nNumber of permutations : 1023\n"), std::string::npos);
        if (std::string(component) == "a") continue;
        std::size_t values = 0;
        for (const std::string& line : read_lines(file))
            values += !line.empty() && (line[0] == '+' || line[0] == '-');
        EXPECT_EQ(values, 1023u);
    }
}

TEST_P(ConsoleProgram, KeptNullDistributionsBeyondALimitOfDataAreRefusedAndTheRunStillAnswersTheStop) {
    // The example with its null distributions kept and 10^8 AMOVA
    // permutations (100,010,000 run: 10,000 blocks of 10,001), whose values
    // need 1.61 GB a test, under a limit of 1 GB of data: each test is
    // refused with what it needs against what is left, the run goes on to
    // the pairwise FSTs (asked for far more permutations than anyone would
    // wait for) and ends at the terminate signal with its document whole.
    // Under the emulator, measuring the room must leave the emulator its own
    // share of the limit.
    QEL_ADDRESS_LIMITS_ONLY();
    const std::string example = std::string(QEL_SOURCE_DIR) + "/examples/dna/";
    std::string settings =
        replaced(read_file(example + "dna.qes"), "\nTaskNumber=515\n", "\nTaskNumber=1539\n");
    settings = replaced(settings, "\nNumPermutationsAMOVA=1000\n", "\nNumPermutationsAMOVA=100000000\n");
    settings = replaced(settings, "\nXMLOutput=0\n", "\nXMLOutput=1\n") +
               "ComputePairwiseFST=1\nNumPermutationsFST=100000000\nFSTSignifLevel=0.05\n";
    write_file("work/beyond.qep", read_file(example + "dna.qep"));
    write_file("work/beyond.qes", settings);
    write_file("work/qel_run.txt", working_dir() + "work\nuse_ass_settings\nbeyond.qep\n0\n1\nend\n");
    std::vector<std::string> command = {"/bin/sh", "-c", "ulimit -d 1048576 && exec \"$0\" \"$@\""};
    command.insert(command.end(), emulator_.begin(), emulator_.end());
    command.push_back(program());
    const std::string out = working_dir() + "out.txt", err = working_dir() + "err.txt";
    const std::filesystem::path kept = std::filesystem::current_path();
    std::filesystem::current_path("work");
    const int pid = start_program(command, -1, out, err);
    std::filesystem::current_path(kept);
    ASSERT_GT(pid, 0);
    ReapProgram reap{pid};
    // Signalled once the third test is refused (each error is written out
    // to the log at once), while the pairwise tests run.
    const auto refusals = [] {
        const std::string log = read_file("work/beyond.res/Qelevand_log.txt");
        int n = 0;
        for (auto at = log.find("\"AMOVA::..__PERMUTE\""); at != std::string::npos;
             at = log.find("\"AMOVA::..__PERMUTE\"", at + 1))
            ++n;
        return n;
    };
    const auto started = std::chrono::steady_clock::now();
    while (refusals() < 3 && std::chrono::steady_clock::now() - started < std::chrono::seconds(120))
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_EQ(refusals(), 3) << read_file("work/beyond.res/Qelevand_log.txt") << read_file("err.txt");
    std::this_thread::sleep_for(std::chrono::seconds(2));
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    const auto asked = std::chrono::steady_clock::now();
    EXPECT_EQ(wait_program(pid, std::chrono::seconds(60)), 0) << read_file("err.txt");
    reap.pid = 0;
    EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(20));
    EXPECT_EQ(read_file("err.txt"), "");

    const std::string doc = read_file("work/beyond.res/beyond.xml");
    const std::string log = read_file("work/beyond.res/Qelevand_log.txt");
    std::set<std::string> refused;
    for (const Refusal& r : refusals_in(doc, "100010000")) {
        SCOPED_TRACE(r.test);
        refused.insert(r.test);
        // 16 bytes a permutation at least; left, the limit (1.07 GB) less
        // what the run (and the emulator) hold of it.
        EXPECT_GE(r.needed, 1.61e9);
        EXPECT_GT(r.left, 0.5e9);
        EXPECT_LE(r.left, 1073741824.0);
    }
    EXPECT_EQ(refused, (std::set<std::string>{"Vc and FST", "Vb and FSC", "Va and FCT"})) << doc;
    const std::regex error(
        " #\\[ERROR # *\\d+\\] from function \"AMOVA::\\.\\.__PERMUTE\" : not enough memory\n");
    EXPECT_EQ(std::distance(std::sregex_iterator(log.begin(), log.end(), error), std::sregex_iterator()), 3)
        << log;
    EXPECT_NE(log.find("Computing pairwise Fst's"), std::string::npos) << log;
    EXPECT_NE(log.find("Run of beyond.qep stopped by user\n"), std::string::npos) << log;
    EXPECT_NE(doc.find("STOPPED BY THE USER HERE"), std::string::npos);
    EXPECT_NE(doc.find("\nEND OF RUN NUMBER 1 ("), std::string::npos) << doc;
    const int formed = well_formed("work/beyond.res/beyond.xml");
    if (formed >= 0) {
        EXPECT_EQ(formed, 1) << read_file("xml_err.txt");
    }
}

TEST_P(ConsoleProgram, KeptNullDistributionsAreMeasuredAgainstLimitsOfTwoGigabytesAndMore) {
    // The example keeping its null distributions (the run file's second
    // flag), under a limit of 2 GB of data or of address space, or in the
    // 256 MB of addresses that qemu-i386 -R 256M gives the program: what is
    // left is read within the limit, and each test that needs more is
    // refused before its first permutation, in seconds. A limit read as
    // none (the 32-bit figure of 2 GB is a negative number to the emulator)
    // or the 4 GB of addresses counted where the emulator gives fewer
    // admitted tests that ran out of memory after minutes of permutations.
    QEL_ADDRESS_LIMITS_ONLY();
    const std::string example = std::string(QEL_SOURCE_DIR) + "/examples/dna/";
    const bool emulated = !emulator_.empty();
    struct Case {
        const char* limit;
        // What goes before the program: a shell that sets the limit, and
        // the size of the emulator's space (its option -R).
        const char* shell_limit;
        const char* emulator_space;
        bool native, under_emulator;
        const char* permutations_asked;
        const char* permutations_run;
        double needed, limit_bytes;
    };
    // 2*10^8 asked run 200,010,306 (14,142 blocks of 14,143); 3*10^7 run
    // 30,003,006 (5,478 blocks of 5,477). 16 bytes a permutation at least.
    const Case cases[] = {
        {"2 GB of data", "ulimit -d 2097152", nullptr, true, true, "200000000", "200010306", 3.2e9,
         2147483648.0},
        // The emulator itself needs more than 2 GB of address space.
        {"2 GB of address space", "ulimit -v 2097152", nullptr, true, false, "200000000", "200010306", 3.2e9,
         2147483648.0},
        {"the emulator's 256 MB of addresses", nullptr, "256M", false, true, "30000000", "30003006", 4.8e8,
         268435456.0},
    };
    int k = 0;
    for (const Case& c : cases) {
        if (emulated ? !c.under_emulator : !c.native) continue;
        SCOPED_TRACE(c.limit);
        const std::string dir = "work/case" + std::to_string(k++);
        std::filesystem::create_directory(dir);
        std::string settings = replaced(read_file(example + "dna.qes"), "\nNumPermutationsAMOVA=1000\n",
                                        std::string("\nNumPermutationsAMOVA=") + c.permutations_asked + "\n");
        write_file(dir + "/p.qep", read_file(example + "dna.qep"));
        write_file(dir + "/p.qes", settings);
        write_file(dir + "/qel_run.txt", working_dir() + dir + "\nuse_ass_settings\np.qep\n0\n1\nend\n");
        std::vector<std::string> command;
        if (c.shell_limit) command = {"/bin/sh", "-c", std::string(c.shell_limit) + " && exec \"$0\" \"$@\""};
        command.insert(command.end(), emulator_.begin(), emulator_.end());
        if (emulated && c.emulator_space) command.insert(command.end(), {"-R", c.emulator_space});
        command.insert(command.end(), {program(), "run_silent"});
        const Finished r = start(command, dir, std::chrono::seconds(20));
        ASSERT_EQ(r.status, 0) << "the tests were not refused at once\n" << r.out;
        const std::string doc = read_file(dir + "/p.res/p.htm");
        std::set<std::string> refused;
        for (const Refusal& refusal : refusals_in(doc, c.permutations_run)) {
            SCOPED_TRACE(refusal.test);
            refused.insert(refusal.test);
            EXPECT_GE(refusal.needed, c.needed);
            // The limit less what the run (and the emulator) hold of it.
            EXPECT_LE(refusal.left, c.limit_bytes);
            EXPECT_GT(refusal.left, c.limit_bytes / 4);
        }
        EXPECT_EQ(refused, (std::set<std::string>{"Vc and FST", "Vb and FSC", "Va and FCT"})) << doc;
        EXPECT_NE(doc.find("\nEND OF RUN NUMBER 1 ("), std::string::npos) << doc;
        for (const char* component : {"a", "b", "c"})
            EXPECT_FALSE(file_exists(dir + "/p.res/p.v" + component)) << component;
    }
}

namespace {
// What the pages of the results folder "work/dna.res" name their resources
// by, as one line per resource in the order of page_resources: the source of
// the tree page's scripts and of its credit link, the navigation script's
// folder of the tree's style sheet, and the XML document's style sheet.
std::string resource_names() {
    const std::string tree = read_file("work/dna.res/dna_tree.htm");
    const std::string script = read_file("work/dna.res/dna.js");
    const std::string xml = read_file("work/dna.res/dna.xml");
    const auto between = [](const std::string& text, const std::string& before, const std::string& after) {
        const std::size_t at = text.find(before);
        if (at == std::string::npos) return std::string("(none)");
        return text.substr(at + before.size(), text.find(after, at + before.size()) - at - before.size());
    };
    return between(tree, "<!-- Infrastructure code for the tree -->\n<script src=\"", "\"") + " " +
           between(tree, "color:silver\" href=\"", "\"") + "\n" +
           between(tree, "<!-- Code for browser detection -->\n<script src=\"", "\"") + "\n" +
           between(script, "\nICONPATH = '", "'") + "\n" +
           between(xml, "<?xml-stylesheet type=\"text/xsl\" href=\"", "\"") + "\n";
}
} // namespace

TEST_P(ConsoleProgram, ResultsFolderHoldsThePageResourcesAndNamesThemRelatively) {
    // The run copies the files its pages load into the results folder, each
    // from the core directory (here the working directory) when it holds it,
    // else from beside the program; the pages name the copies by their bare
    // names, so that the folder opens wherever it is copied.
    struct Case {
        const char* what;
        std::vector<std::string> in_core;
        bool through_loader;
    };
    const Case cases[] = {
        {"every file in the core directory",
         {"ftiens4.js", "ua.js", "ftie4style.css", "QelevandStyleSheet.xsl"},
         false},
        {"one file there", {"ua.js"}, false},
        // The process image is then the loader's, and /proc/self/exe names it.
        {"none there, started through the dynamic loader", {}, true},
    };
    const std::string loader = interpreter_of(program());
    ASSERT_FALSE(loader.empty());
    const std::string program_dir = directory_of(program());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all("work");
        std::filesystem::create_directory("work");
        copy_example("dna");
        write_file("work/dna.qes", replaced(read_file("work/dna.qes"), "XMLOutput=0", "XMLOutput=1"));
        // The core directory's copies differ from the program's.
        for (const std::string& name : c.in_core)
            write_file("work/" + name, read_file(program_dir + name) + "\n<!-- the core directory's -->\n");

        const Finished r = run({"dna.qep", "dna.qes"}, c.through_loader ? loader : "");
        ASSERT_EQ(r.status, 0) << r.out;
        for (const std::string& name : page_resources) {
            SCOPED_TRACE(name);
            const bool in_core = std::find(c.in_core.begin(), c.in_core.end(), name) != c.in_core.end();
            EXPECT_EQ(read_file("work/dna.res/" + name), read_file((in_core ? "work/" : program_dir) + name));
        }
        EXPECT_EQ(resource_names(), "ftiens4.js ftiens4.js\nua.js\n./\nQelevandStyleSheet.xsl\n");
        EXPECT_EQ(read_file("work/dna.res/Qelevand_log.txt").find("result pages"), std::string::npos);
    }
}

TEST_P(ConsoleProgram, ARepeatedRunRenewsOnlyTheFolderCopiesThatDiffer) {
    copy_example("dna");
    const std::string program_dir = directory_of(program());
    ASSERT_EQ(run({"dna.qep", "dna.qes"}).status, 0);
    struct stat kept {};
    ASSERT_EQ(stat("work/dna.res/ftiens4.js", &kept), 0);
    // An old detection script, and a link in place of the style sheet that
    // leads out of the folder: the next run must replace the link, not write
    // through it.
    write_file("work/dna.res/ua.js", "// an older copy\n");
    write_file("outside.css", "a user's file\n");
    std::filesystem::remove("work/dna.res/ftie4style.css");
    std::filesystem::create_symlink(working_dir() + "outside.css", "work/dna.res/ftie4style.css");

    // Appended to the results of the first run, as the run file asks.
    write_file("work/qel_run.txt", working_dir() + "work\nuse_ass_settings\ndna.qep\n1\n0\nend\n");
    const Finished r = run({"run_silent"});
    ASSERT_EQ(r.status, 0) << r.out;
    // Both runs in the document (each process numbers its runs from 1).
    const std::string document = read_file("work/dna.res/dna.htm");
    const std::size_t first = document.find("\nEND OF RUN NUMBER 1 (");
    ASSERT_NE(first, std::string::npos);
    EXPECT_NE(document.find("\nEND OF RUN NUMBER 1 (", first + 1), std::string::npos);
    struct stat now {};
    ASSERT_EQ(stat("work/dna.res/ftiens4.js", &now), 0);
    EXPECT_EQ(now.st_ino, kept.st_ino) << "an identical copy was written again";
    EXPECT_EQ(read_file("work/dna.res/ua.js"), read_file(program_dir + "ua.js"));
    EXPECT_FALSE(std::filesystem::is_symlink("work/dna.res/ftie4style.css"));
    EXPECT_EQ(read_file("work/dna.res/ftie4style.css"), read_file(program_dir + "ftie4style.css"));
    EXPECT_EQ(read_file("outside.css"), "a user's file\n");
    // An HTML result needs no XSL style sheet.
    EXPECT_FALSE(file_exists("work/dna.res/QelevandStyleSheet.xsl"));
    for (const auto& entry : std::filesystem::directory_iterator("work/dna.res"))
        EXPECT_FALSE(ends_with(entry.path().string(), ".part")) << entry.path();
}

TEST_P(ConsoleProgram, WithoutTheProgramsResourcesThePagesAreWrittenAndTheLogNamesWhatIsMissing) {
    // A copy of the program in a folder without the page resources, started
    // in a folder without them either.
    std::filesystem::create_directory("lonely");
    std::filesystem::copy_file(program(), "lonely/qelecore");
    copy_example("dna");
    write_file("work/dna.qes", replaced(read_file("work/dna.qes"), "XMLOutput=0", "XMLOutput=1"));
    std::vector<std::string> command = emulator_;
    command.insert(command.end(), {working_dir() + "lonely/qelecore", "dna.qep", "dna.qes"});
    const Finished r = start(command, "work");
    ASSERT_EQ(r.status, 0) << r.out;
    // The result is complete, and its pages name the files where the folder
    // will hold them once they are put there.
    EXPECT_NE(read_file("work/dna.res/dna.xml").find("END OF RUN NUMBER 1"), std::string::npos);
    EXPECT_EQ(resource_names(), "ftiens4.js ftiens4.js\nua.js\n./\nQelevandStyleSheet.xsl\n");
    const std::string log = read_file("work/dna.res/Qelevand_log.txt");
    for (const std::string& name : page_resources) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(file_exists("work/dna.res/" + name));
        const std::string line = "\tThe result pages load \"" + name +
                                 "\", found neither in the directory the engine ran in (" + working_dir() +
                                 "work/) nor beside the program (" + working_dir() +
                                 "lonely/): the results folder has no copy of it.\n";
        EXPECT_NE(log.find(line), std::string::npos) << log;
    }

    // A copy the user put into the folder stays there through the next run.
    write_file("work/dna.res/ftiens4.js", "// put here by hand\n");
    ASSERT_EQ(start(command, "work").status, 0);
    EXPECT_EQ(read_file("work/dna.res/ftiens4.js"), "// put here by hand\n");
    EXPECT_NE(
        read_file("work/dna.res/Qelevand_log.txt")
            .find(
                "\tThe result pages load \"ftiens4.js\", found neither in the directory the engine ran in (" +
                working_dir() + "work/) nor beside the program (" + working_dir() +
                "lonely/): the results folder keeps the copy it has.\n"),
        std::string::npos);
}

TEST_P(ConsoleProgram, RunFileOfTwoProjects) {
    copy_example("one");
    copy_example("two");
    std::filesystem::rename("work/one.qes", "work/qel_run.qes");
    write_file("work/qel_run.txt",
               working_dir() + "work\nuse_interf_settings\none.qep\n0\n0\ntwo.qep\n0\n0\nend\n");
    const Finished r = run({"run_silent"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out, "Running qelecore in silent mode ...\nQelecore terminated gracefully\n");
    EXPECT_NE(read_file("work/one.res/one.htm").find("\nRUN NUMBER 1 ("), std::string::npos);
    EXPECT_NE(read_file("work/two.res/two.htm").find("\nRUN NUMBER 2 ("), std::string::npos);
}

TEST_P(ConsoleProgram, ExitStatusAndNoWaitWithoutInput) {
    // A missing file stops the program before the batch; with no input it
    // does not wait for the key it asks for.
    const Finished missing = run({"missing.qep"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.out.find("Project file 'missing.qep' does not exist, aborting qelecore\n\n"), 0u);
    EXPECT_TRUE(ends_with(missing.out, "Press a key to terminate program \n"));
    EXPECT_FALSE(file_exists("work/qelevand.ini"));

    // A project named without its extension does not leave the batch to the
    // project of the run file already there.
    copy_example("dna");
    write_file("work/qel_run.txt", working_dir() + "work\nuse_interf_settings\ndna.qep\n0\n0\nend\n");
    const Finished unknown = run({"fresh", "dna.qes"});
    EXPECT_EQ(unknown.status, 1);
    EXPECT_EQ(unknown.out.find("The argument 'fresh' is neither a project file (*.qep), a settings file "
                               "(*.qes), run_silent nor -help, aborting qelecore\n\n"),
              0u)
        << unknown.out;
    EXPECT_FALSE(file_exists("work/dna.res"));

    // A project of the batch that fails.
    write_file("work/broken.qep", "not a project\n");
    const Finished failed = run({"broken.qep", "dna.qes"});
    EXPECT_EQ(failed.status, 2);
    EXPECT_TRUE(ends_with(failed.out, "The project 'broken.qep' failed, see its log file "
                                      "'broken.res/Qelevand_log.txt'\nQelecore terminated gracefully\n"))
        << failed.out;
}

TEST_P(ConsoleProgram, FailedProjectsAreNamedOnTheConsole) {
    // A project that fails to run, one whose settings are refused, one that
    // runs, and one that is missing, which ends the batch.
    copy_example("good");
    copy_example("refused");
    std::filesystem::rename("work/good.qes", "work/qel_run.qes");
    write_file("work/broken.qep", "not a project\n");
    write_file("work/qel_run.txt", working_dir() +
                                       "work\nuse_ass_settings\nbroken.qep\n0\n0\nrefused.qep\n0\n0\n"
                                       "good.qep\n0\n0\nmissing.qep\n0\n0\ngood.qep\n0\n0\nend\n");
    write_file("work/broken.qes", read_file("work/qel_run.qes"));
    write_file("work/good.qes", read_file("work/qel_run.qes"));
    write_file("work/refused.qes", read_file("work/qel_run.qes") + "NumPermMantel=-1\n");
    const Finished r = run({"run_silent"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "Running qelecore in silent mode ...\n"
                     "The project 'broken.qep' failed, see its log file 'broken.res/Qelevand_log.txt'\n"
                     "The project 'refused.qep' failed, see its log file 'refused.res/Qelevand_log.txt'\n"
                     "The project file 'missing.qep' cannot be opened, the batch stops here\n"
                     "Qelecore terminated gracefully\n");
    EXPECT_NE(read_file("work/broken.res/Qelevand_log.txt").find("Error during run of broken.qep\n"),
              std::string::npos);
    EXPECT_NE(read_file("work/refused.res/Qelevand_log.txt").find("Skipping refused.qep\n"),
              std::string::npos);
    EXPECT_TRUE(file_exists("work/good.res/good.htm"));
}

TEST_P(ConsoleProgram, AnInvalidSeedIsReportedBeforeTheClockSeedsTheRun) {
    // 17 is not negative; -9999999999 does not fit the seed (nor a 32-bit long).
    for (const std::string seed : {"17", "-9999999999", "-5x"}) {
        SCOPED_TRACE(seed);
        std::filesystem::remove_all("work/dna.res");
        copy_example("dna");
        setenv("QELEVAND_SEED", seed.c_str(), 1);
        const Finished r = run({"dna.qep", "dna.qes", "run_silent"});
        unsetenv("QELEVAND_SEED");
        const std::string report =
            "The seed \"" + seed +
            "\" of QELEVAND_SEED is not a whole number from -161803398 to -1; the random "
            "number generator is seeded from the clock\n";
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out,
                  "Running qelecore in silent mode ...\n" + report + "Qelecore terminated gracefully\n");
        const std::string log = read_file("work/dna.res/Qelevand_log.txt");
        EXPECT_NE(log.find(report + "Random number generator initialized with lidum=-"), std::string::npos)
            << log;
    }
}

TEST_P(ConsoleProgram, SettingsThatLackAskedKeysOrHoldUnknownOnesAreNamedOnTheConsole) {
    // The example asks for diversity indices and an AMOVA. A key that these
    // read and the file lacks reads as its default, a misspelt key is not
    // read: the console says so, names the first ten keys of each kind (an
    // unknown one with the known keys near it), and the log names them all.
    // A silenced run hides its progress, not this.
    struct Case {
        std::vector<std::pair<std::string, std::string>> edits;
        std::vector<std::string> args;
        std::string console;
        std::vector<std::string> logged;
    };
    const std::string log_name = ", see the log file 'dna.res/Qelevand_log.txt'\n";
    const std::string asked = "\tSettings file \"WORK/qel_run.qes\": keys the asked analyses read, absent or "
                              "empty, read as their defaults: ";
    const std::string unknown = "\tSettings file \"WORK/qel_run.qes\": unknown keys, not read: ";
    const std::string silent = "Running qelecore in silent mode ...\n";
    // Every key line of the example that its analyses read.
    const std::vector<std::string> example_keys = {"XMLOutput",
                                                   "DeletionWeight",
                                                   "TransitionWeight",
                                                   "TranversionWeight",
                                                   "AllowedLevelOfMissingData",
                                                   "DistanceMethod",
                                                   "GammaAValue",
                                                   "ComputeTheta",
                                                   "NumPermutationsAMOVA",
                                                   "ComputeDistanceMatrixAMOVA",
                                                   "DistanceMethodAMOVA",
                                                   "GammaAValueAMOVA"};
    std::vector<std::pair<std::string, std::string>> without_them;
    for (const std::string& key : example_keys)
        without_them.push_back({"\n" + key + "=", "\nleft_out_" + key + "_="});
    const Case cases[] = {
        {{{"NumPermutationsAMOVA=1000\n", "NumPermutationAMOVA=100\n"}},
         {"dna.qep", "dna.qes"},
         "The settings file lacks 1 key that the asked analyses read (read as its default) and holds 1 key "
         "the engine does not know" +
             log_name +
             "  left out: NumPermutationsAMOVA\n"
             "  not known: \"NumPermutationAMOVA\" on line 20 (did you mean NumPermutationsAMOVA?)\n",
         {asked + "NumPermutationsAMOVA\n",
          unknown + "\"NumPermutationAMOVA\" on line 20 (did you mean NumPermutationsAMOVA?)\n"}},
        {{{"DistanceMethod=0\n", ""}, {"ComputeTheta=15\n", ""}},
         {"dna.qep", "dna.qes"},
         "The settings file lacks 2 keys that the asked analyses read (read as their defaults)" + log_name +
             "  left out: DistanceMethod, ComputeTheta\n",
         {asked + "DistanceMethod, ComputeTheta\n"}},
        {{{"HaplAMOVA=1\n", "HaplAMOVA=1\nComment=kept\nOld key=1\n"}},
         {"dna.qep", "dna.qes"},
         "The settings file holds 2 keys the engine does not know" + log_name +
             "  not known: \"Comment\" on line 20, \"Old key\" on line 21\n",
         {unknown + "\"Comment\" on line 20, \"Old key\" on line 21\n"}},
        // A misspelt switch leaves its analysis off, with no key missed.
        {{{"TaskNumber=515\n", "TaskNumber=547\n"}, {"HaplAMOVA=1\n", "HaplAMOVA=1\nMakeHWExactTets=1\n"}},
         {"dna.qep", "dna.qes", "run_silent"},
         silent + "The settings file holds 1 key the engine does not know" + log_name +
             "  not known: \"MakeHWExactTets\" on line 20 (did you mean MakeHWExactTest?)\n",
         {unknown + "\"MakeHWExactTets\" on line 20 (did you mean MakeHWExactTest?)\n"}},
        {{{"NumPermutationsAMOVA=1000\n", "NumPermutationAMOVA=100\n"}},
         {"dna.qep", "dna.qes", "run_silent"},
         silent +
             "The settings file lacks 1 key that the asked analyses read (read as its default) and holds 1 "
             "key the engine does not know" +
             log_name +
             "  left out: NumPermutationsAMOVA\n"
             "  not known: \"NumPermutationAMOVA\" on line 20 (did you mean NumPermutationsAMOVA?)\n",
         {asked + "NumPermutationsAMOVA\n"}},
        // Twelve keys left out, each on a line the engine does not know.
        {without_them,
         {"dna.qep", "dna.qes"},
         "The settings file lacks 12 keys that the asked analyses read (read as their defaults) and holds 12 "
         "keys the engine does not know" +
             log_name +
             "  left out: XMLOutput, DeletionWeight, TransitionWeight, TranversionWeight, "
             "AllowedLevelOfMissingData, DistanceMethod, GammaAValue, ComputeTheta, "
             "ComputeDistanceMatrixAMOVA, "
             "DistanceMethodAMOVA and 2 more\n"
             "  not known: \"left_out_XMLOutput_\" on line 6, \"left_out_DeletionWeight_\" on line 7, "
             "\"left_out_TransitionWeight_\" on line 8, \"left_out_TranversionWeight_\" on line 9, "
             "\"left_out_AllowedLevelOfMissingData_\" on line 10, \"left_out_DistanceMethod_\" on line 14, "
             "\"left_out_GammaAValue_\" on line 15, \"left_out_ComputeTheta_\" on line 16, "
             "\"left_out_NumPermutationsAMOVA_\" on line 20, \"left_out_ComputeDistanceMatrixAMOVA_\" on "
             "line 21 "
             "and 2 more\n",
         {asked +
          "XMLOutput, DeletionWeight, TransitionWeight, TranversionWeight, AllowedLevelOfMissingData, "
          "DistanceMethod, GammaAValue, ComputeTheta, ComputeDistanceMatrixAMOVA, DistanceMethodAMOVA, "
          "GammaAValueAMOVA, NumPermutationsAMOVA\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.console);
        std::filesystem::remove_all("work");
        std::filesystem::create_directory("work");
        copy_example("dna");
        std::string settings = read_file("work/dna.qes");
        for (const auto& [from, to] : c.edits) {
            ASSERT_NE(settings.find(from), std::string::npos) << from;
            settings.replace(settings.find(from), from.size(), to);
        }
        write_file("work/dna.qes", settings);
        const Finished r = run(c.args);
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_EQ(r.out.substr(0, c.console.size()), c.console);
        EXPECT_EQ(r.out.find("The settings file", c.console.size()), std::string::npos) << r.out;
        const std::string log = masked(read_file("work/dna.res/Qelevand_log.txt"), working_dir() + "work/",
                                       directory_of(program()));
        for (const std::string& line : c.logged)
            EXPECT_NE(log.find(line), std::string::npos) << line << log;
    }
}

TEST_P(ConsoleProgram, ATaskBitWhoseKeysAskForNothingSaysSo) {
    // Bit 512 runs an AMOVA only with HaplAMOVA or LocByLocAMOVA, bit 1024
    // compares pairs only for the keys that ask what to compare: without
    // them the console and the log say that nothing is made, silenced or
    // not.
    const std::string amova =
        "TaskNumber bit 512 (AMOVA) is set, but neither HaplAMOVA nor LocByLocAMOVA is: no "
        "AMOVA is computed.\n";
    const std::string pairs =
        "TaskNumber bit 1024 (pairwise comparisons) is set, but none of ComputePairwiseFST, "
        "PrintFstVals, PrintMissIntermatchs and ComputeDeltaMuSqr is: no pairwise comparison "
        "is made.\n";
    struct Case {
        std::string task, more;
        std::vector<std::string> said;
    };
    const Case cases[] = {
        {"515", "HaplAMOVA=0\n", {amova}},
        {"515", "HaplAMOVA=0\nLocByLocAMOVA=1\n", {}},
        {"1027",
         "ComputePairwiseFST=0\nPrintFstVals=0\nPrintMissIntermatchs=0\nComputeDeltaMuSqr=0\n",
         {pairs}},
        {"1027", "ComputePairwiseFST=0\nPrintFstVals=0\nPrintMissIntermatchs=1\nComputeDeltaMuSqr=0\n", {}},
        {"1539",
         "HaplAMOVA=0\nComputePairwiseFST=0\nPrintFstVals=0\nPrintMissIntermatchs=0\n"
         "ComputeDeltaMuSqr=0\n",
         {amova, pairs}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.task + " " + c.more);
        for (const bool silenced : {false, true}) {
            std::filesystem::remove_all("work");
            std::filesystem::create_directory("work");
            copy_example("dna");
            std::string settings = read_file("work/dna.qes");
            settings.replace(settings.find("TaskNumber=515\n"), 15, "TaskNumber=" + c.task + "\n");
            settings.replace(settings.find("HaplAMOVA=1\n"), 12, "");
            write_file("work/dna.qes", settings + c.more);
            std::vector<std::string> args = {"dna.qep", "dna.qes"};
            if (silenced) args.push_back("run_silent");
            const Finished r = run(args);
            EXPECT_EQ(r.status, 0) << r.out;
            const std::string log = read_file("work/dna.res/Qelevand_log.txt");
            for (const std::string& line : {amova, pairs}) {
                const bool said = std::find(c.said.begin(), c.said.end(), line) != c.said.end();
                EXPECT_EQ(r.out.find(line) != std::string::npos, said) << r.out;
                EXPECT_EQ(log.find("\t" + line) != std::string::npos, said) << log;
            }
        }
    }
}

TEST_P(ConsoleProgram, SettingsTheRunCannotHoldSkipTheProject) {
    // 2147483647 samples of the Gibbs chain, each a project file of its own.
    copy_example("dna");
    write_file("work/dna.qes",
               read_file("work/dna.qes") + "GibbsOutputGamPhase=1\nGibbsNumSamples=2147483647\n");
    const Finished r = run({"dna.qep", "dna.qes"});
    EXPECT_EQ(r.status, 2) << r.out;
    EXPECT_TRUE(ends_with(r.out, "The project 'dna.qep' failed, see its log file 'dna.res/Qelevand_log.txt'\n"
                                 "Qelecore terminated gracefully\n"))
        << r.out;
    // Refused before anything is written: the results folder holds the log alone.
    EXPECT_EQ(listing("work/dna.res"), (std::vector<std::string>{"Qelevand_log.txt"}));
    const std::string log = read_file("work/dna.res/Qelevand_log.txt");
    EXPECT_NE(log.find("\tSettings file: the value \"2147483647\" of key \"GibbsNumSamples\" is refused, it "
                       "must be a whole number from 0 to 999999\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("\"settings::read_settings()\" : invalid value assigned to keyword"),
              std::string::npos);
    EXPECT_NE(log.find("Skipping dna.qep\n"), std::string::npos) << log;
}

TEST_P(ConsoleProgram, ExternalFilesThatAreNotRegularFilesFailTheProject) {
    // A pipe blocks its reader until something writes into it; a device never
    // ends. Either is refused at once; a run that hangs or copies without end
    // is killed after a few seconds.
    const std::string example = read_file(std::string(QEL_SOURCE_DIR) + "/examples/dna/dna.qep");
    const std::string list =
        example.substr(example.find("        HaplList={"),
                       example.find("    [[Samples]]") - example.find("        HaplList={"));
    const std::string first_data =
        "SampleData={\n            H1  5\n            H2  3\n            H3  2\n        }";
    struct Case {
        std::string from, to, file;
    };
    const Case cases[] = {
        {first_data, "SampleData= EXTERN \"pipe\"", "pipe"},
        {first_data, "SampleData= EXTERN \"/dev/zero\"", "/dev/zero"},
        {list, "        HaplList= EXTERN \"/dev/urandom\"\n\n", "/dev/urandom"},
        {list, "        HaplList= EXTERN \"pipe\"\n\n", "pipe"},
        {"    [[Samples]]",
         "    [[DistanceMatrix]]\n        MatrixSize=6\n        MatrixData= EXTERN \"pipe\"\n\n"
         "    [[Samples]]",
         "pipe"},
    };
    int k = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.to);
        const std::string dir = "work/c" + std::to_string(k++);
        std::filesystem::create_directory(dir);
        std::string project = example;
        ASSERT_NE(project.find(c.from), std::string::npos);
        project.replace(project.find(c.from), c.from.size(), c.to);
        write_file(dir + "/p.qep", project);
        write_file(dir + "/p.qes", read_file(std::string(QEL_SOURCE_DIR) + "/examples/dna/dna.qes"));
        ASSERT_EQ(mkfifo((dir + "/pipe").c_str(), 0644), 0);
        const Finished r = run_in(dir, {"p.qep", "p.qes"}, std::chrono::seconds(5));
        ASSERT_NE(r.status, -2) << "killed after 5 s";
        EXPECT_EQ(r.status, 2) << r.out;
        const std::string log = read_file(dir + "/p.res/Qelevand_log.txt");
        EXPECT_NE(
            log.find("\tThe external file \"" + c.file +
                     "\" is not a regular file (a device, a pipe or a folder) and is not read. Aborting "
                     "reading project\n"),
            std::string::npos)
            << log;
        EXPECT_NE(log.find(" : unable to open external sample data file\n"), std::string::npos) << log;
        EXPECT_NE(log.find("Error during run of p.qep\n"), std::string::npos) << log;
        // Nothing was copied from it, and the working copies are gone; the
        // pages and the files they load stay.
        EXPECT_EQ(listing(dir + "/p.res"),
                  (std::vector<std::string>{"Qelevand_log.txt", "ftie4style.css", "ftiens4.js", "p.htm",
                                            "p.js", "p_main.htm", "p_tree.htm", "ua.js"}));
    }
}

namespace {
// The headings of a result document's sections, in order.
std::string section_headings(const std::string& text) {
    static const std::regex heading(R"(\n== [^\n]*)");
    std::string list;
    for (std::sregex_iterator i(text.begin(), text.end(), heading), end; i != end; ++i)
        list += i->str();
    return list;
}
} // namespace

TEST_P(ConsoleProgram, NeutralityProjectMatchesItsGolden) {
    // Two samples, one of them with every gene copy different, through every
    // per-sample section of this data type with both expansion fits, their
    // bootstraps and the coalescent simulations; a fixed seed gives one
    // document.
    const std::string golden = std::string(QEL_SOURCE_DIR) + "/tests/run/golden/dna_neutrality/";
    write_file("work/two_samples.qep", read_file(golden + "two_samples.qep"));
    write_file("work/two_samples.qes", read_file(golden + "two_samples.qes"));
    if (!emulator_.empty()) {
        // Emulated, the 32-bit program takes 40 seconds for one run, three
        // quarters of them in the bootstraps of the expansion fits: one run
        // with 10 bootstraps, whose sections are compared as below.
        write_file("work/two_samples.qes", replaced(read_file(golden + "two_samples.qes"),
                                                    "\nNumBootExpDem=100\n", "\nNumBootExpDem=10\n"));
        setenv("QELEVAND_SEED", "-42", 1);
        const Finished emulated =
            run_in("work", {"two_samples.qep", "two_samples.qes"}, std::chrono::seconds(600));
        unsetenv("QELEVAND_SEED");
        ASSERT_EQ(emulated.status, 0) << emulated.out;
        EXPECT_EQ(section_headings(read_file("work/two_samples.res/two_samples.htm")),
                  section_headings(read_file(golden + "two_samples.htm")));
        return;
    }
    write_file("work/glbstreams.txt",
               "front end\n_GENE_DIVERSITY_ _MOLECULAR_DIVERSITY_ _NUCLEOTIDE_COMPOSITION_\n"
               "_THETA_ _MISMATCH_ _TAJIMA_ _FU_FS_\n");
    struct File {
        std::string golden_name, text;
    };
    std::vector<File> files = {
        {"two_samples.htm", ""},  {"gen_div.sum", ""},      {"mold_div.sum", ""},
        {"nucl_comp.sum", ""},    {"theta.sum", ""},        {"mismatch.sum", ""},
        {"mismatch_sp3.sum", ""}, {"mismatch_sp4.sum", ""}, {"only_mismatch_sp.txt", ""},
        {"tajima.sum", ""},       {"fu_fs.sum", ""}};
    setenv("QELEVAND_SEED", "-42", 1);
    const Finished first = run({"two_samples.qep", "two_samples.qes"});
    const std::string document = read_file("work/two_samples.res/two_samples.htm");
    // The batch summary files of this run (a second run appends to them).
    for (std::size_t i = 1; i < files.size(); ++i)
        files[i].text = read_file("work/" + files[i].golden_name);
    const Finished again = run({"two_samples.qep", "two_samples.qes"});
    unsetenv("QELEVAND_SEED");
    EXPECT_EQ(first.status, 0) << first.out;
    EXPECT_EQ(again.status, 0) << again.out;
    const std::string program_dir = directory_of(program());
    const std::string work = working_dir() + "work/";
    // The second run appends its run to the document: the same text again.
    const std::string second = read_file("work/two_samples.res/two_samples.htm");
    const std::string mark =
        "\n////////////////////////////////////////////////////////////////////\nRUN NUMBER 1";
    ASSERT_NE(document.find(mark), std::string::npos);
    const std::string first_run = masked(document.substr(document.find(mark)), work, program_dir);
    EXPECT_EQ(masked(second.substr(second.rfind(mark)), work, program_dir), first_run);

    files[0].text = first_run;
    // The 64-bit program is the reference; the 32-bit one computes with
    // other floating-point code, whose last digits can steer a search
    // elsewhere: it must write the same sections.
    const bool reference = program() == std::string(QELECORE64_PATH);
    for (const File& f : files) {
        SCOPED_TRACE(f.golden_name);
        const std::string got = masked(f.text, work, program_dir);
        if (reference && std::getenv("QEL_WRITE_GOLDEN")) write_file(golden + f.golden_name, got);
        const std::string expected = read_file(golden + f.golden_name);
        if (reference) {
            EXPECT_EQ(got, expected);
        } else if (f.golden_name == "two_samples.htm") {
            EXPECT_EQ(section_headings(got), section_headings(expected));
        }
    }

    // The same project as XML is a well-formed document.
    std::filesystem::remove_all("work/two_samples.res");
    write_file("work/two_samples.qes",
               replaced(read_file(golden + "two_samples.qes"), "XMLOutput=0", "XMLOutput=1"));
    setenv("QELEVAND_SEED", "-42", 1);
    const Finished xml = run({"two_samples.qep", "two_samples.qes"});
    unsetenv("QELEVAND_SEED");
    EXPECT_EQ(xml.status, 0) << xml.out;
    const std::string xml_document = read_file("work/two_samples.res/two_samples.xml");
    EXPECT_NE(xml_document.find("<mismatchDemogExpCI_0.050000 pop=\"Harbour &lt;east&gt;\""),
              std::string::npos);
    const int formed = well_formed("work/two_samples.res/two_samples.xml");
    if (formed < 0) GTEST_SKIP() << "no XML parser at hand";
    EXPECT_EQ(formed, 1) << read_file("xml_err.txt");
}

TEST_P(ConsoleProgram, ExpansionBootstrapsOfManyCopiesMatchTheirGolden) {
    // Samples of 400 and 168 gene copies through both expansion fits with 30
    // bootstrap replicates each, so that every simulated sample repeats its
    // sequences many times. A fixed seed gives one document, written when
    // the mismatch of a simulated sample was counted over every pair of its
    // gene copies.
    const std::string golden = std::string(QEL_SOURCE_DIR) + "/tests/run/golden/expansion_bootstrap/";
    write_file("work/many_copies.qep", read_file(golden + "many_copies.qep"));
    // Emulated, the 32-bit program takes 12 seconds for 30 replicates, 2
    // for 5; its sections are compared alone.
    const std::string replicates = emulator_.empty() ? "30" : "5";
    write_file("work/many_copies.qes", replaced(read_file(golden + "many_copies.qes"), "\nNumBootExpDem=30\n",
                                                "\nNumBootExpDem=" + replicates + "\n"));
    setenv("QELEVAND_SEED", "-55", 1);
    const Finished done = run_in("work", {"many_copies.qep", "many_copies.qes"}, std::chrono::seconds(600));
    unsetenv("QELEVAND_SEED");
    ASSERT_EQ(done.status, 0) << done.out;
    const std::string document = read_file("work/many_copies.res/many_copies.htm");
    const std::string mark =
        "\n////////////////////////////////////////////////////////////////////\nRUN NUMBER 1";
    ASSERT_NE(document.find(mark), std::string::npos);
    const std::string got =
        masked(document.substr(document.find(mark)), working_dir() + "work/", directory_of(program()));
    // The 64-bit program is the reference; the 32-bit one may steer a search
    // elsewhere in the last digits, but writes the same sections.
    const bool reference = program() == std::string(QELECORE64_PATH);
    if (reference && std::getenv("QEL_WRITE_GOLDEN")) write_file(golden + "many_copies.htm", got);
    const std::string expected = read_file(golden + "many_copies.htm");
    if (reference)
        EXPECT_EQ(got, expected);
    else
        EXPECT_EQ(section_headings(got), section_headings(expected));
    EXPECT_NE(got.find("Based on " + replicates + " replicates"), std::string::npos);
}

TEST_P(ConsoleProgram, EveryDataTypeRunsItsDriverInItsOrder) {
    // One small project per data type through every per-sample section:
    // each driver's sections in its own order, and the XML document well
    // formed.
    struct Case {
        const char* name;
        std::string profile, samples;
        std::vector<std::string> headings;
    };
    const std::string header = "[Profile]\nTitle=\"t\"\nNbSamples=1\nMissingData='?'\n";
    const std::string genotypes = "SampleSize=3\nSampleData={\ni1 1 10 20\n 12 21\ni2 1 10 20\n 10 22\n"
                                  "i3 1 12 21\n 14 20\n}\n";
    auto sections = [](std::vector<const char*> titles) {
        std::vector<std::string> list = {"\n== ANALYSES AT THE INTRA-POPULATION LEVEL",
                                         "\n== Sample : \tpop1"};
        for (const char* title : titles)
            list.push_back(std::string("\n== ") + title + " : (pop1)");
        return list;
    };
    const char* const standard = "Standard diversity indices";
    const char* const molecular = "Molecular diversity indices";
    const char* const mismatch = "Mismatch distribution";
    const char* const frequencies = "Haplotypes frequency estimation";
    const char* const linkage = "Pairwise linkage disequilibrium";
    const char* const hardy_weinberg = "Hardy-Weinberg equilibrium";
    const char* const tajima = "Tajima's test of selective neutrality";
    const char* const fu = "Fu's Fs test of selective neutrality";
    const char* const ewens_watterson = "Ewens-Watterson tests of selective neutrality";
    const char* const chakraborty = "Chakraborty's test of selective neutrality";
    // Haplotypic data lose the Hardy-Weinberg test and microsatellite data
    // the tests of the haplotype classes before the run; genotypes of
    // unknown phase get notices without headings in the mismatch and class
    // sections. The 32-bit program has no Ewens-Watterson section for RFLP
    // data.
    const bool earlier_state = program() != std::string(QELECORE64_PATH);
    std::vector<const char*> rflp = {standard, molecular, mismatch, frequencies, linkage, tajima,
                                     ewens_watterson, chakraborty, fu};
    if (earlier_state) rflp.erase(rflp.begin() + 6);
    const Case cases[] = {
        {"rflp", "DataType=RFLP\nGenotypicData=0\nLocusSeparator=NONE\n",
         "SampleSize=8\nSampleData={\na1 3 0110101\na2 2 01-0101\na3 2 1110111\na4 1 011110?\n}\n",
         sections(rflp)},
        {"microsat_phased", "DataType=MICROSAT\nGenotypicData=1\nGameticPhase=1\nLocusSeparator=WHITESPACE\n",
         genotypes,
         sections({standard, molecular, mismatch, frequencies, linkage, hardy_weinberg, tajima, fu})},
        {"microsat", "DataType=MICROSAT\nGenotypicData=1\nGameticPhase=0\nLocusSeparator=WHITESPACE\n",
         genotypes, sections({standard, molecular, frequencies, linkage, hardy_weinberg, tajima, fu})},
        {"standard", "DataType=STANDARD\nGenotypicData=1\nGameticPhase=0\nLocusSeparator=WHITESPACE\n",
         genotypes, sections({standard, molecular, frequencies, linkage, hardy_weinberg, tajima, fu})},
        {"frequency", "DataType=FREQUENCY\nGenotypicData=0\n",
         "SampleSize=6\nSampleData={\nh1 3\nh2 2\nh3 1\n}\n",
         sections({standard, molecular, mismatch, frequencies, linkage, tajima, fu, ewens_watterson,
                   chakraborty})},
    };
    const std::string settings =
        "[Setting for Calculations]\nTaskNumber=18943\nXMLOutput=0\nNumSimulFuTest=20\n"
        "MarkovChainStepsLD=200\nMarkovChainStepsHW=200\nMakeHWExactTest=1\nMakeExactTestLD=1\n"
        "NumBootExpDem=5\nComputeTheta=15\nMismatchDemogExp=1\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = c.name;
        write_file("work/" + name + ".qep",
                   header + c.profile + "[Data]\n[[Samples]]\nSampleName=\"pop1\"\n" + c.samples);
        for (int xml : {0, 1}) {
            write_file("work/" + name + ".qes",
                       replaced(settings, "XMLOutput=0", xml ? "XMLOutput=1" : "XMLOutput=0"));
            std::filesystem::remove_all("work/" + name + ".res");
            const Finished r = run({name + ".qep", name + ".qes"});
            ASSERT_EQ(r.status, 0) << r.out;
            const std::string document = "work/" + name + ".res/" + name + (xml ? ".xml" : ".htm");
            if (xml) {
                const int formed = well_formed(document);
                if (formed >= 0) {
                    EXPECT_EQ(formed, 1) << read_file("xml_err.txt");
                }
                continue;
            }
            std::string expected;
            for (const std::string& h : c.headings)
                expected += h;
            // The tables across the samples close the pass.
            expected += "\n== Summary of computations done within populations";
            EXPECT_EQ(section_headings(read_file(document)), expected);
        }
    }
}

TEST_P(ConsoleProgram, AllelicProjectsMatchTheirGoldens) {
    // One small project per data type other than DNA, each through every
    // per-sample section with the batch summary files on; the five runs
    // append their rows to the same summary files. A fixed seed gives one
    // text; the figures of these texts are checked in Goldens below.
    const std::string golden = std::string(QEL_SOURCE_DIR) + "/tests/run/golden/allelic/";
    const char* const projects[] = {"rflp", "microsat_phased", "microsat", "standard", "frequency"};
    write_file("work/allelic.qes", read_file(golden + "allelic.qes"));
    write_file("work/glbstreams.txt", "front end\n_GENE_DIVERSITY_ _MOLECULAR_DIVERSITY_ _MISMATCH_ _TAJIMA_ "
                                      "_FU_FS_ _EWENS_WATTERSON_ _CHAKRABORTY_\n");
    const std::string mark =
        "\n////////////////////////////////////////////////////////////////////\nRUN NUMBER 1";
    // The 64-bit program writes the reference texts. The 32-bit one lacks
    // the Ewens-Watterson section of RFLP samples, whose draws the later
    // Fu simulations of the sample then do not follow: its RFLP text is the
    // same up to that section and has the same sections after it, and
    // the two summary files of those sections are not compared.
    const bool reference = program() == std::string(QELECORE64_PATH);
    const std::string ewens_watterson =
        "\n==================================================\n== Ewens-Watterson";
    const std::string work = working_dir() + "work/";
    const std::string program_dir = directory_of(program());
    auto compare = [&](const std::string& name, const std::string& text) {
        SCOPED_TRACE(name);
        const std::string got = masked(text, work, program_dir);
        if (reference && std::getenv("QEL_WRITE_GOLDEN")) write_file(golden + name, got);
        const std::string expected = read_file(golden + name);
        if (reference || name != "rflp.htm") {
            EXPECT_EQ(got, expected);
            return;
        }
        const std::size_t at = expected.find(ewens_watterson);
        ASSERT_NE(at, std::string::npos);
        EXPECT_EQ(got.substr(0, at), expected.substr(0, at));
        EXPECT_EQ(section_headings(got),
                  replaced(section_headings(expected),
                           "\n== Ewens-Watterson tests of selective neutrality : (pop1)", ""));
    };
    for (const std::string name : projects) {
        write_file("work/" + name + ".qep", read_file(golden + name + ".qep"));
        setenv("QELEVAND_SEED", "-42", 1);
        const Finished r = run({name + ".qep", "allelic.qes"});
        unsetenv("QELEVAND_SEED");
        ASSERT_EQ(r.status, 0) << name << "\n" << r.out;
        const std::string document = read_file("work/" + name + ".res/" + name + ".htm");
        ASSERT_NE(document.find(mark), std::string::npos) << name;
        compare(name + ".htm", document.substr(document.find(mark)));
    }
    for (const std::string summary :
         {"gen_div.sum", "mold_div.sum", "mismatch.sum", "mismatch_sp3.sum", "mismatch_sp4.sum",
          "only_mismatch_sp.txt", "tajima.sum", "fu_fs.sum", "ewens.sum", "chakra.sum"})
        if (reference || (summary != "fu_fs.sum" && summary != "ewens.sum"))
            compare(summary, read_file("work/" + summary));
}

// Gibbs sampling with its phase output: the modal phases and three sampled
// phases of every individual go to projects of known phase, which the program
// runs in turn.
TEST_P(ConsoleProgram, GibbsPhaseFilesRunAsProjectsOfKnownPhase) {
    write_file("work/unphased.qep",
               "[Profile]\nTitle=\"unphased\"\nNbSamples=2\nDataType=DNA\nGenotypicData=1\nGameticPhase=0\n"
               "LocusSeparator=NONE\nMissingData='?'\n[Data]\n[[Samples]]\n"
               "SampleName=\"north\"\nSampleSize=3\nSampleData={\n"
               "n1 1 ACGTA\n     TCGAA\nn2 1 ACGTA\n     ACGTA\nn3 1 TCGAC\n     ACGTA\n}\n"
               "SampleName=\"south\"\nSampleSize=2\nSampleData={\n"
               "s1 1 ACGAA\n     TCGTC\ns2 1 TCGAA\n     TCGAA\n}\n");
    write_file("work/unphased.qes",
               "[Setting for Calculations]\nTaskNumber=8\nXMLOutput=0\nGibbsInferGamPhase=1\n"
               "GibbsOutputGamPhase=1\nGibbsNumSamples=3\nGibbsBurnIn=500\n"
               "GibbsSamplingInterval=5\n");
    const Finished r = run({"unphased.qep", "unphased.qes"});
    ASSERT_EQ(r.status, 0) << r.out;
    const std::string document = read_file("work/unphased.res/unphased.htm");
    EXPECT_NE(document.find("\nEstimation of gametic phase from multi-locus diploid data"),
              std::string::npos);
    const std::string folder = "work/unphased.res/PhaseDistribution/";
    EXPECT_EQ(listing(folder),
              (std::vector<std::string>{"ZWB_Best_Phases.qep", "ZWB_EstimatedPhase#0.qep",
                                        "ZWB_EstimatedPhase#1.qep", "ZWB_EstimatedPhase#2.qep",
                                        "ZWB_PhaseDistribution.qeb"}));
    write_file(folder + "known.qes", "[Setting for Calculations]\nTaskNumber=8\nXMLOutput=0\n");
    for (const char* name : {"ZWB_Best_Phases", "ZWB_EstimatedPhase#0", "ZWB_EstimatedPhase#2"}) {
        SCOPED_TRACE(name);
        const Finished phased =
            run_in(folder, {std::string(name) + ".qep", "known.qes"}, std::chrono::seconds(60));
        EXPECT_EQ(phased.status, 0) << phased.out;
        const std::string log = read_file(folder + name + ".res/Qelevand_log.txt");
        EXPECT_NE(log.find(std::string("Successful run of ") + name + ".qep"), std::string::npos) << log;
        const std::string result = read_file(folder + name + ".res/" + name + ".htm");
        EXPECT_NE(result.find("== Haplotypes frequency estimation : (north)"), std::string::npos);
        EXPECT_NE(result.find("== Haplotypes frequency estimation : (south)"), std::string::npos);
    }
}

TEST_P(ConsoleProgram, ExploreModeWritesTheProjectDescription) {
    // No settings file anywhere; the program's standard input is empty.
    write_file("work/two.qep", "[Profile]\nTitle=\"Two pops\"\nNbSamples=2\nDataType=STANDARD\n"
                               "GenotypicData=0\nLocusSeparator=WHITESPACE\n[Data]\n[[Samples]]\n"
                               "SampleName=\"Pop1\"\nSampleSize=1\nSampleData={\nh1 1 A\n}\n"
                               "SampleName=\"Pop2\"\nSampleSize=1\nSampleData={\nh2 1 B\n}\n");
    write_file("work/qel_run.txt", working_dir() + "work\nexplore\ntwo.qep\n0\n0\nend\n");
    const Finished r = run({"run_silent"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(read_file("work/groups.txt"), "0\n");
    EXPECT_EQ(read_file("work/samples.txt"), "2\npop1\npop2\n");
    EXPECT_EQ(read_file("work/qel_pro.txt"),
              "Two pops=Title;\n2=NbSamples;\n0=NbGroups; \n0=GenotypicData;\n1=GameticPhase;\n"
              "STANDARD=DataType;\nWHITESPACE=LocusSeparator;\n?=MissingData;\n=DistMatLabel;\n"
              "NONE=UsedHaplList; \n=ExtHaplFile; \n0=Interleave; \n0=IndividualLevel;\n0=Frequency; \n"
              "0=RecessiveData; \nnull=RecessiveAllele;\n1=GivenDistMat; \n1e-07=EpsilonValue;\n"
              "1e-05=FrequencyThreshold;\n");
    EXPECT_FALSE(file_exists("work/two.res/two.htm"));
    EXPECT_NE(read_file("work/two.res/Qelevand_log.txt").find("Exploring  two.qep ...\n"), std::string::npos);

    // A structure that announces more groups than it holds.
    write_file("work/two.qep", read_file("work/two.qep") +
                                   "[[Structure]]\nNbGroups=3\nGroup={ Pop1 }\nGroup={ Pop2 }\n");
    const Finished failed = run({"run_silent"});
    EXPECT_EQ(failed.status, 2) << failed.out;
    EXPECT_EQ(read_file("work/qel_pro.txt"), "error\n");
    EXPECT_EQ(read_file("work/groups.txt"), "3\n{\nPop1\n}\n{\nPop2\n}\n");
    EXPECT_NE(read_file("work/two.res/Qelevand_log.txt")
                  .find("from function \"Structure::explore_content()\" : invalid value assigned to \"NbGroups\""),
              std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Programs, ConsoleProgram, testing::ValuesIn(console_programs()),
                         [](const testing::TestParamInfo<ConsoleProgramRun>& info) {
                             return instance_name(info.param);
                         });

namespace {
// The gene copies of each sample of a haplotypic DNA project (haplotype
// list or sequences in the sample lines), as text and count.
std::vector<std::vector<std::pair<std::string, int>>> dna_samples(const std::string& project) {
    std::map<std::string, std::string> listed;
    std::vector<std::vector<std::pair<std::string, int>>> samples;
    std::istringstream in(project);
    std::string line;
    enum { outside, list, sample } where = outside;
    while (std::getline(in, line)) {
        if (line.find("HaplList={") != std::string::npos) {
            where = list;
        } else if (line.find("SampleData={") != std::string::npos) {
            where = sample;
            samples.emplace_back();
        } else if (line.find('}') != std::string::npos) {
            where = outside;
        } else if (where != outside) {
            std::istringstream fields(line);
            std::string id, second, third;
            fields >> id >> second >> third;
            if (where == list)
                listed[id] = second;
            else
                samples.back().emplace_back(third.empty() ? listed[id] : third, std::stoi(second));
        }
    }
    return samples;
}

// The rows and the Mean and s.d. lines of a sample's per-site table, worked
// from its gene copies: per polymorphic site its copies, alleles and Nei's
// unbiased heterozygosity n/(n-1)(1 - sum p^2); mean and s.d. over those
// sites.
std::string naive_site_table(const std::vector<std::pair<std::string, int>>& copies) {
    char line[100];
    std::string rows;
    std::vector<double> het;
    int n = 0;
    for (std::size_t l = 0; l < copies[0].first.size(); ++l) {
        std::map<char, int> count;
        n = 0;
        for (const auto& [text, c] : copies) {
            count[text[l]] += c;
            n += c;
        }
        if (count.size() < 2) continue;
        double sum_p2 = 0;
        for (const auto& [base, c] : count)
            sum_p2 += static_cast<double>(c) * c / (static_cast<double>(n) * n);
        het.push_back(n / (n - 1.0) * (1 - sum_p2));
        std::snprintf(line, sizeof line, "%6d%10d%10d%10.5f\n", static_cast<int>(l + 1), n,
                      static_cast<int>(count.size()), het.back());
        rows += line;
    }
    double mean = 0, ss = 0;
    for (double h : het)
        mean += h / static_cast<double>(het.size());
    for (double h : het)
        ss += (h - mean) * (h - mean);
    const double sd = std::sqrt(ss / static_cast<double>(het.size() - 1));
    std::snprintf(line, sizeof line, "%6s%10.3f%10.3f%10.5f\n%6s%10.3f%10.3f%10.5f\n", "Mean",
                  static_cast<double>(n), 2.0, mean, "s.d.", 0.0, 0.0, sd);
    return rows + "-------------------------------------------------\n" + line;
}
} // namespace

TEST(Goldens, PerSiteTablesFollowTheSequences) {
    // Every site of these projects holds at most two bases, hence the
    // allele columns.
    const std::string root = std::string(QEL_SOURCE_DIR);
    const std::pair<std::string, std::string> runs[] = {
        {root + "/examples/dna/dna.qep", root + "/tests/run/golden/dna_run/dna.htm"},
        {root + "/tests/run/golden/dna_neutrality/two_samples.qep",
         root + "/tests/run/golden/dna_neutrality/two_samples.htm"}};
    for (const auto& [project, golden] : runs) {
        SCOPED_TRACE(golden);
        const std::string document = read_file(golden);
        std::size_t at = 0;
        for (const auto& copies : dna_samples(read_file(project))) {
            at = document.find("Locus#    copies   alleles       Het\n---", at);
            ASSERT_NE(at, std::string::npos);
            at = document.find('\n', document.find('\n', at) + 1) + 1;
            const std::string table = naive_site_table(copies);
            EXPECT_EQ(document.substr(at, table.size()), table);
        }
    }
}

TEST_P(ConsoleProgram, PermutationTestsWriteTheSameBytesOnAnyNumberOfThreads) {
    // The pairwise FST and pairwise-difference tests, moving whole
    // individuals of unknown phase (the microsatellite project) and gene
    // copies (the DNA project), the partial Mantel test of the FSTs and the
    // linkage test by permutations with EM starts: the result document and
    // every batch-summary file, with one thread, two and eight. A fixed
    // seed gives one text, written by the 64-bit program before its
    // permutations were shared among threads.
    const std::string golden = std::string(QEL_SOURCE_DIR) + "/tests/run/golden/parallel/";
    const bool reference = program() == std::string(QELECORE64_PATH);
    // Emulated, the 32-bit program takes seconds a run: one and two threads.
    const std::vector<std::string> thread_counts =
        emulator_.empty() ? std::vector<std::string>{"1", "2", "8"} : std::vector<std::string>{"1", "2"};
    const std::string mark =
        "\n////////////////////////////////////////////////////////////////////\nRUN NUMBER 1";
    const std::string program_dir = directory_of(program());
    for (const std::string name : {"coast", "reef"}) {
        SCOPED_TRACE(name);
        // File name -> masked text, per thread count.
        std::vector<std::map<std::string, std::string>> outputs;
        for (const std::string& threads : thread_counts) {
            const std::string dir = "work/" + name + threads;
            std::filesystem::create_directories(dir);
            write_file(dir + "/" + name + ".qep", read_file(golden + name + ".qep"));
            write_file(dir + "/run.qes", read_file(golden + "coast.qes"));
            write_file(dir + "/glbstreams.txt", "front end\n_PAIRWISE_DIST_ _LINKAGE_DISEQUILIBRIUM_\n");
            setenv("QELEVAND_SEED", "-7", 1);
            setenv("OMP_NUM_THREADS", threads.c_str(), 1);
            const Finished r = run_in(dir, {name + ".qep", "run.qes"}, std::chrono::seconds(600));
            unsetenv("OMP_NUM_THREADS");
            unsetenv("QELEVAND_SEED");
            ASSERT_EQ(r.status, 0) << threads << " threads\n" << r.out;
            const std::string work = working_dir() + dir + "/";
            std::map<std::string, std::string> texts;
            const std::string document = read_file(dir + "/" + name + ".res/" + name + ".htm");
            ASSERT_NE(document.find(mark), std::string::npos);
            texts[name + ".htm"] = masked(document.substr(document.find(mark)), work, program_dir);
            for (const std::string& file : listing(dir))
                if (ends_with(file, ".sum")) texts[file] = masked(read_file(dir + "/" + file), work, program_dir);
            outputs.push_back(texts);
        }
        for (std::size_t k = 1; k < outputs.size(); ++k) {
            SCOPED_TRACE(thread_counts[k] + " threads");
            ASSERT_EQ(outputs[k].size(), outputs[0].size());
            for (const auto& [file, text] : outputs[0]) {
                SCOPED_TRACE(file);
                EXPECT_EQ(outputs[k][file], text);
            }
        }
        if (!reference) continue;
        for (const auto& [file, text] : outputs[0]) {
            SCOPED_TRACE(file);
            const std::string kept = golden + name + "_" + file;
            if (std::getenv("QEL_WRITE_GOLDEN")) write_file(kept, text);
            EXPECT_EQ(text, read_file(kept));
        }
    }
}
