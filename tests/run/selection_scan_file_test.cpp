// The scan for loci under selection reading its simulated loci from a file
// (UseSimFileForFDist2, SimFileNameForFDist2), through whole runs of the
// console programs: a scan's own "fdist2_simOut.txt" read back gives the
// writing scan's P values under both models and for every kind of data, and
// a file that holds no simulated locus, or a line that holds none, is said.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>

#include "console_programs.h"
#include "settings/settings.h"
#include "support/fixture_draws.h"
#include "support/test_files.h"

namespace {

enum class Data { standard, microsat, dna, rflp };

// Two groups of three haploid samples of 10 gene copies at 12 loci, three
// alleles a locus (two for DNA and RFLP sites), the frequencies moving with
// the group and, less, with the sample, so that FST, FCT and FSC are above 0.
std::string two_groups_project(Data data) {
    const bool sites = data == Data::dna || data == Data::rflp;
    const char* const type = data == Data::standard   ? "STANDARD"
                             : data == Data::microsat ? "MICROSAT"
                             : data == Data::dna      ? "DNA"
                                                      : "RFLP";
    std::string text = std::string("[Profile]\nTitle=\"file\"\nNbSamples=6\nDataType=") + type +
                       "\nGenotypicData=0\nLocusSeparator=" + (sites ? "NONE" : "WHITESPACE") +
                       "\nMissingData='?'\n[Data]\n[[Samples]]\n";
    Draws next(2027u);
    for (int g = 0; g < 2; ++g) {
        for (int j = 0; j < 3; ++j) {
            text += "SampleName=\"p" + std::to_string(g) + std::to_string(j) +
                    "\"\nSampleSize=10\nSampleData={\n";
            for (int i = 0; i < 10; ++i) {
                std::string alleles;
                for (int l = 0; l < 12; ++l) {
                    const double u = next() / 1000.0;
                    const double t = 0.2 + 0.3 * g + 0.1 * j + 0.05 * (l % 3);
                    const int a = u < t ? 0 : (sites || u < t + (1 - t) / 2) ? 1 : 2;
                    if (data == Data::standard) alleles += std::string(" ") + static_cast<char>('A' + a);
                    if (data == Data::microsat) alleles += " " + std::to_string(100 + 2 * a);
                    if (data == Data::dna) alleles += "CT"[a];
                    if (data == Data::rflp) alleles += "01"[a];
                }
                text += "c" + std::to_string(g) + std::to_string(j) + "_" + std::to_string(i) + " 1 " +
                        (sites ? alleles : alleles.substr(1)) + "\n";
            }
            text += "}\n";
        }
    }
    return text + "[[Structure]]\nStructureName=\"two\"\nNbGroups=2\nGroup={\n\"p00\"\n\"p01\"\n\"p02\"\n}\n"
                  "Group={\n\"p10\"\n\"p11\"\n\"p12\"\n}\n";
}

struct Scan {
    bool hierarchical = false;
    int simulations = 200;
    // DistanceMethodAMOVA: 0 compares alleles by identity, 1 microsatellites
    // by their squared size differences.
    int distance = 0;
    // The file of simulated loci to read, "" for none.
    std::string file;
    // UseSimFileForFDist2=1 with no name.
    bool empty_name = false;
};

// The settings of a scan alone, written beside the project.
void write_settings(const std::string& path, const Scan& scan) {
    settings s;
    s.TaskNumber = 0;
    s.XMLOutput = 0;
    s.DetectSelectedLoci = 1;
    s.UseHierarchicalIslandModel = scan.hierarchical ? 1 : 0;
    s.NumberOfSimsForFDist2 = scan.simulations;
    s.NumberOfDemesForFDist2 = 10;
    s.NumberOfGroupsForFDist2 = 2;
    s.DistanceMethodAMOVA = scan.distance;
    s.UseSimFileForFDist2 = scan.file.empty() && !scan.empty_name ? 0 : 1;
    s.SimFileNameForFDist2 = scan.file.c_str();
    my_string name(path.c_str());
    ASSERT_EQ(s.print_settings(name), 1);
}

struct Finished {
    int status;
    std::string out, document, log;
};

// Runs the project dir/name.qep with the settings of `scan`, from the
// folder `from` (the working folder when empty); the results are read from
// dir/name.res.
Finished run_scan(const std::vector<std::string>& prefix, const std::string& program, const std::string& dir,
                  const std::string& name, const std::string& project, const Scan& scan, bool silent = true,
                  const std::string& from = "") {
    std::filesystem::create_directories(dir);
    const std::string base = working_dir() + dir + "/" + name;
    write_file(base + ".qep", project);
    write_settings(base + ".qes", scan);
    std::vector<std::string> command = prefix;
    command.insert(command.end(), {program, base + ".qep", base + ".qes"});
    if (silent) command.push_back("run_silent");
    // A scan that reads a file simulates nothing: one that simulated all
    // the same would give other loci at another seed.
    setenv("QELEVAND_SEED", scan.file.empty() ? "-4141" : "-5252", 1);
    const std::filesystem::path kept = std::filesystem::current_path();
    if (!from.empty()) std::filesystem::current_path(from);
    const int status = run_program(command, base + "_out.txt", base + "_err.txt");
    std::filesystem::current_path(kept);
    unsetenv("QELEVAND_SEED");
    return {status, read_file(base + "_out.txt"), read_file(base + ".res/" + name + ".htm"),
            read_file(base + ".res/Qelevand_log.txt")};
}

// The P values of "fdist2_ObsOut.txt", one a locus, read line by line.
std::vector<double> p_values(const std::string& path) {
    std::istringstream in(read_file(path));
    std::string line;
    std::getline(in, line);
    std::vector<double> p;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        double locus = 0, het = 0, fst = 0, value = 0;
        if (fields >> locus >> het >> fst >> value) p.push_back(value);
    }
    return p;
}

// The lines of a scan's own file rewritten in another layout: its FST and
// HetBP (first and third fields) placed as `fields` says, the other places
// filled with numbers of no meaning.
std::string relaid(const std::string& own, int fields, int het_place) {
    std::istringstream in(own);
    std::string line, out = "FST and HetBP in another layout\n";
    std::getline(in, line);
    while (std::getline(in, line)) {
        std::istringstream cells(line);
        std::string fst, target, het;
        cells >> fst >> target >> het;
        for (int f = 1; f <= fields; ++f)
            out += (f == 1           ? fst
                    : f == het_place ? het
                                     : std::to_string(0.125 * f)) +
                   (f < fields ? "\t" : "\n");
    }
    return out;
}

const char* const performed_line = "No. of coalescent simulations performed:";

class ScanFileConsole : public testing::TestWithParam<ConsoleProgramRun> {
  protected:
    void SetUp() override {
        std::string skip;
        prefix_ = command_prefix(GetParam(), skip);
        if (!skip.empty()) GTEST_SKIP() << skip;
    }
    Finished run(const std::string& dir, const std::string& name, const std::string& project,
                 const Scan& scan, bool silent = true, const std::string& from = "") {
        return run_scan(prefix_, GetParam().path, dir, name, project, scan, silent, from);
    }
    std::vector<std::string> prefix_;
};

// P values of a scan and of the scan that read its simulated loci back: the
// file keeps 6 significant digits, which move a kernel estimate by far less
// than 1e-4 of itself; the marks (1e-07, 2, -1) are the same.
void expect_same_p_values(const std::vector<double>& written, const std::vector<double>& read) {
    ASSERT_EQ(read.size(), written.size());
    ASSERT_GE(written.size(), 10u);
    int probabilities = 0;
    for (std::size_t l = 0; l < written.size(); ++l) {
        SCOPED_TRACE("locus " + std::to_string(l + 1));
        EXPECT_NEAR(read[l], written[l], 1e-4 * std::fabs(written[l]) + 1e-9);
        probabilities += written[l] > 1e-7 && written[l] < 1.0;
    }
    // Most loci have a P value of their own, no mark.
    EXPECT_GE(probabilities, static_cast<int>(written.size()) / 2);
}

} // namespace

TEST_P(ScanFileConsole, AScansOwnFileReadBackGivesItsPValues) {
    struct Design {
        const char* name;
        Data data;
        bool hierarchical;
        int distance;
    };
    std::vector<Design> designs = {
        {"standard_island", Data::standard, false, 0}, {"standard_groups", Data::standard, true, 0},
        {"microsat_island", Data::microsat, false, 0}, {"microsat_groups", Data::microsat, true, 0},
        {"squared_island", Data::microsat, false, 1},  {"squared_groups", Data::microsat, true, 1},
        {"dna_island", Data::dna, false, 0},           {"dna_groups", Data::dna, true, 0},
        {"rflp_island", Data::rflp, false, 0},         {"rflp_groups", Data::rflp, true, 0},
    };
    // Under the emulator, whose runs take some twenty times longer, and in
    // the sanitized build, which checks the reading rather than the values,
    // the two designs that the file's two faults showed in: the
    // hierarchical scan that read five numbers a line as seven, and the DNA
    // scan that could not read NA.
    bool light = GetParam().emulated;
#ifdef QEL_SANITIZED_BUILD
    light = true;
#endif
    if (light) designs = {{"standard_groups", Data::standard, true, 0}, {"dna_island", Data::dna, false, 0}};
    for (const Design& d : designs) {
        SCOPED_TRACE(d.name);
        const std::string project = two_groups_project(d.data);
        Scan scan;
        scan.hierarchical = d.hierarchical;
        scan.distance = d.distance;
        const Finished a = run(d.name, "a", project, scan);
        ASSERT_EQ(a.status, 0) << a.out;
        ASSERT_NE(a.document.find(std::string(performed_line) + "      200\n"), std::string::npos)
            << a.document;
        const std::string own = std::string(d.name) + "/a.res/fdist2_simOut.txt";
        const std::vector<double> written = p_values(std::string(d.name) + "/a.res/fdist2_ObsOut.txt");

        scan.file = working_dir() + own;
        const Finished b = run(d.name, "b", project, scan);
        ASSERT_EQ(b.status, 0) << b.out;
        expect_same_p_values(written, p_values(std::string(d.name) + "/b.res/fdist2_ObsOut.txt"));
        // The section and the log say where the null came from, and count
        // no simulation.
        EXPECT_NE(b.document.find("Simulated loci read from the file \"" + scan.file +
                                  "\"\nNo. of simulated loci read:                   200\n\n"),
                  std::string::npos)
            << b.document;
        EXPECT_EQ(b.document.find(performed_line), std::string::npos);
        // The closing lines name the file that holds the simulated values:
        // the one read, not this run's "fdist2_simOut.txt" of a header alone.
        const std::string holds = "\" contains all simulated heterozygosities and F-statistics\n";
        EXPECT_NE(a.document.find("File \"fdist2_simOut.txt" + holds), std::string::npos) << a.document;
        EXPECT_NE(b.document.find("Additional results can be found in files \"fdist2_ObsOut.txt\" and  \"" +
                                  scan.file + "\"\n"),
                  std::string::npos)
            << b.document;
        EXPECT_NE(b.document.find("File \"" + scan.file + holds), std::string::npos) << b.document;
        EXPECT_EQ(b.document.find("\"fdist2_simOut.txt\""), std::string::npos) << b.document;
        EXPECT_NE(b.log.find("\t200 simulated loci read from the file \"" + scan.file +
                             "\" (SimFileNameForFDist2): no simulation is made\n"),
                  std::string::npos)
            << b.log;
        EXPECT_EQ(b.log.find("WARNING"), std::string::npos) << b.log;

        // The layouts of other programs' files: FST first and HetBP third
        // under the island model, fifth of seven under the hierarchical one.
        if (d.data == Data::standard || d.data == Data::dna) {
            write_file(std::string(d.name) + "/other.txt",
                       d.hierarchical ? relaid(read_file(own), 7, 5) : relaid(read_file(own), 3, 3));
            scan.file = working_dir() + d.name + "/other.txt";
            const Finished c = run(d.name, "c", project, scan);
            ASSERT_EQ(c.status, 0) << c.out;
            expect_same_p_values(written, p_values(std::string(d.name) + "/c.res/fdist2_ObsOut.txt"));
        }
    }
}

// A scan that reads the file its own results folder holds: the file is
// read, and kept as it stands, not replaced by a header alone that the next
// run would find empty.
TEST_P(ScanFileConsole, AScanReadingItsOwnFolderFileKeepsIt) {
    const std::string project = two_groups_project(Data::microsat);
    Scan scan;
    scan.hierarchical = true;
    scan.simulations = 100;
    ASSERT_EQ(run("own", "a", project, scan).status, 0);
    const std::string own = "own/a.res/fdist2_simOut.txt";
    const std::string simulated = read_file(own);
    const std::vector<double> written = p_values("own/a.res/fdist2_ObsOut.txt");
    scan.file = working_dir() + own;
    for (int again = 0; again < 2; ++again) {
        SCOPED_TRACE(again);
        const Finished b = run("own", "a", project, scan);
        ASSERT_EQ(b.status, 0) << b.out;
        EXPECT_EQ(read_file(own), simulated);
        expect_same_p_values(written, p_values("own/a.res/fdist2_ObsOut.txt"));
        EXPECT_NE(b.log.find("\tThe file read is this scan's \"" + working_dir() + own +
                             "\": it is kept as it is\n"),
                  std::string::npos)
            << b.log;
    }
}

// A line that holds no simulated locus of the layout refuses the file: the
// section and the log name the file, the line and what it should hold, and
// the log has the warning of a scan that cannot be made; no locus is
// tested. Under the island model that is also the first line whose count of
// numbers differs from the first locus's (lines of 3 numbers, then the
// hierarchical model's 7, whose third number is no HetBP). A file that
// cannot be opened, a folder, a file that holds no locus below its first
// line, or no name at all leaves the scan to simulate, and the log says so.
TEST_P(ScanFileConsole, AFileWithoutLociOfItsLayoutIsSaid) {
    const std::string project = two_groups_project(Data::standard);
    std::string long_file = "FST\tTarget Het.\tMeanHetBP\tMeanHetWP\tNumMutsOnTree\tTarget Mean FST = 0.1\n";
    for (int k = 1; k <= 2000; ++k) {
        char line[80];
        std::snprintf(line, sizeof line, "%.6f\t%.6f\t%.6f\t%.6f\t%d\n", 0.01 + 0.0001 * k, 0.3, 0.0004 * k,
                      0.0003 * k, k % 7);
        long_file += k == 1000 ? std::string("0.1\t0.3\n") : std::string(line);
    }
    write_file("long.txt", long_file);
    // A name that the document must escape.
    write_file("two & <more>.txt", "FST\tHetBP\n0.05\t0.7\n0.02\t0.8\n0.08\t0.75\n");
    write_file("header.txt",
               "FST\tTarget Het.\tMeanHetBP\tMeanHetWP\tNumMutsOnTree\tTarget Mean FST = 0.1\n\n");
    write_file("three then seven.txt", "FST\tx\tHetBP\n0.05 1 0.7\n0.02 1 0.8\n0.08 1 0.75 words\n"
                                       "0.05 0.1 0 0.3 0.7 0.4 1\n0.02 0.1 0 0.3 0.8 0.4 1\n");
    std::filesystem::create_directories("a folder.txt");
    struct Case {
        const char* name;
        const char* file;
        bool hierarchical;
        // The refused line and what it should hold; 0 where the scan
        // simulates, `reason` then being the log's.
        int line;
        const char* reason;
    };
    const Case cases[] = {
        {"bad_line", "long.txt", false, 1001,
         "5 numbers, FST first and HetBP third (the second may be NA), as the file's first locus does"},
        {"two_columns", "two & <more>.txt", false, 2,
         "3 numbers or more: FST first and HetBP third (the second may be NA)"},
        {"two_columns_groups", "two & <more>.txt", true, 2,
         "7 numbers or more, FST first and HetBP fifth (the second may be NA), or the 5 of the scan's own "
         "\"fdist2_simOut.txt\": FST, target heterozygosity (or NA), HetBP, HetWP and the number of "
         "mutations"},
        {"three_then_seven", "three then seven.txt", false, 5,
         "3 numbers, FST first and HetBP third (the second may be NA), as the file's first locus does"},
        {"header_only", "header.txt", false, 0, "holds no simulated locus below its first line"},
        {"missing", "none.txt", true, 0, "cannot be opened"},
        {"folder", "a folder.txt", false, 0, "is a folder, not a file"},
        {"no_name", "", false, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scan scan;
        scan.hierarchical = c.hierarchical;
        scan.simulations = 50;
        scan.file = *c.file ? working_dir() + c.file : "";
        scan.empty_name = !*c.file;
        const Finished r = run(c.name, "s", project, scan);
        ASSERT_EQ(r.status, 0) << r.out;
        const std::string head = "\tThe file of simulated loci \"";
        const std::string named =
            *c.file
                ? head + scan.file + "\" (SimFileNameForFDist2) " + c.reason
                : "\tUseSimFileForFDist2=1 names no file of simulated loci (SimFileNameForFDist2 is empty)";
        if (c.line > 0) {
            const std::string tail = "\" (SimFileNameForFDist2) cannot be read: its line " +
                                     std::to_string(c.line) + " holds no simulated locus; under the " +
                                     (c.hierarchical ? "hierarchical" : "finite") +
                                     " island model a line holds " + c.reason + ". No locus is tested.\n";
            // The document escapes the name; the log keeps it as it is.
            std::string shown = scan.file;
            const std::size_t special = shown.find(" & <more>");
            if (special != std::string::npos) shown.replace(special, 9, " &amp; &lt;more&gt;");
            EXPECT_NE(r.document.find(head + shown + tail), std::string::npos) << r.document;
            EXPECT_NE(r.log.find(head + scan.file + tail), std::string::npos) << r.log;
            EXPECT_NE(
                r.log.find("] from function \"Project::detectSelectedLociFromFSTHetComparison()\" : invalid "
                           "data or output\n"),
                std::string::npos)
                << r.log;
            EXPECT_EQ(r.document.find("FST P-value"), std::string::npos);
            EXPECT_FALSE(file_exists(std::string(c.name) + "/s.res/fdist2_ObsOut.txt"));
        } else {
            EXPECT_NE(r.log.find(named + ": the simulations are made\n"), std::string::npos) << r.log;
            EXPECT_NE(r.document.find(std::string(performed_line) + "       50\n"), std::string::npos)
                << r.document;
            EXPECT_EQ(p_values(std::string(c.name) + "/s.res/fdist2_ObsOut.txt").size(), 12u);
            EXPECT_EQ(r.log.find("WARNING"), std::string::npos) << r.log;
        }
    }
}

// The progress of a scan that reads its simulated loci moves with the loci
// tested: the run plans no simulations for it, and reaches 100 % at the
// last locus.
TEST_P(ScanFileConsole, TheProgressMovesWithTheLociFromAFile) {
    const std::string project = two_groups_project(Data::microsat);
    Scan scan;
    scan.simulations = 20000;
    write_file("pairs.txt", "FST\tx\tHetBP\n0.05 1 0.3\n0.02 1 0.4\n0.08 1 0.5\n0.1 NA 0.6\n");
    scan.file = working_dir() + "pairs.txt";
    const Finished r = run("progress", "p", project, scan, false);
    ASSERT_EQ(r.status, 0) << r.out;
    const std::regex row(R"((\d+)% : Detecting loci under selection: Calculating pValue of (\d+)/12 locus)");
    std::vector<int> percent;
    for (std::sregex_iterator i(r.out.begin(), r.out.end(), row), end; i != end; ++i)
        percent.push_back(std::stoi((*i)[1]));
    ASSERT_GE(percent.size(), 12u) << r.out;
    EXPECT_TRUE(std::is_sorted(percent.begin(), percent.end())) << r.out;
    EXPECT_LT(percent.front(), 80) << r.out;
    EXPECT_EQ(percent.back(), 100) << r.out;
}

// A relative SimFileNameForFDist2 names a file beside the project first,
// then one in the folder the program runs from: a run from another folder
// reads the project's, and the log names the path read. With no file in
// either place the log names both.
TEST_P(ScanFileConsole, ARelativeNameIsLookedForBesideTheProjectFirst) {
    const std::string project = two_groups_project(Data::standard);
    std::filesystem::create_directories("elsewhere");
    const std::string beside = working_dir() + "proj/pre.txt",
                      elsewhere = working_dir() + "elsewhere/pre.txt";
    std::filesystem::create_directories("proj");
    write_file(beside, "FST\tx\tHetBP\n0.05 1 0.5\n0.02 1 0.55\n0.08 1 0.6\n0.1 NA 0.65\n");
    write_file(elsewhere, "FST\tx\tHetBP\n0.05 1 0.5\n0.02 1 0.55\n0.08 1 0.6\n");
    Scan scan;
    scan.file = "pre.txt";
    struct Round {
        const char* name;
        std::string read;
        int loci;
    };
    for (const Round& round : {Round{"beside the project", beside, 4},
                               Round{"in the working folder", elsewhere, 3}, Round{"nowhere", "", 0}}) {
        SCOPED_TRACE(round.name);
        const Finished r = run("proj", "s", project, scan, true, working_dir() + "elsewhere");
        ASSERT_EQ(r.status, 0) << r.out;
        if (round.loci > 0) {
            EXPECT_NE(r.log.find("\t" + std::to_string(round.loci) + " simulated loci read from the file \"" +
                                 round.read + "\" (SimFileNameForFDist2): no simulation is made\n"),
                      std::string::npos)
                << r.log;
            EXPECT_NE(r.document.find("Simulated loci read from the file \"" + round.read + "\"\n"),
                      std::string::npos)
                << r.document;
            EXPECT_EQ(p_values("proj/s.res/fdist2_ObsOut.txt").size(), 12u);
        } else {
            EXPECT_NE(r.log.find("\tThe file of simulated loci \"pre.txt\" (SimFileNameForFDist2) cannot be "
                                 "opened (looked for as \"" +
                                 beside + "\" and \"" + elsewhere + "\"): the simulations are made\n"),
                      std::string::npos)
                << r.log;
            EXPECT_NE(r.document.find(std::string(performed_line) + "      200\n"), std::string::npos);
        }
        if (!round.read.empty()) std::filesystem::remove(round.read);
    }
}

// Under the island model a file of the hierarchical model's 7 numbers a
// line reads its third number, 0 there, as HetBP: every polymorphic locus
// lies above the simulated heterozygosities, and the line that says that no
// locus could be tested says that the file's third column holds no
// heterozygosity, naming the file read.
TEST_P(ScanFileConsole, AThirdColumnWithoutHeterozygosityIsSaid) {
    const std::string project = two_groups_project(Data::standard);
    std::string seven = "FST\tTarget Het.\tHetWP\tHetWB\tHetBP\tFSC\tFCT\n";
    for (int k = 0; k < 200; ++k)
        seven += std::to_string(0.01 + 0.001 * k) + "\t0.5\t0\t0.4\t" + std::to_string(0.3 + 0.002 * k) +
                 "\t0.02\t0.01\n";
    write_file("seven.txt", seven);
    Scan scan;
    scan.file = working_dir() + "seven.txt";
    const Finished r = run("seven", "s", project, scan);
    ASSERT_EQ(r.status, 0) << r.out;
    const std::string said =
        "\tNo locus could be tested: none of the 12 polymorphic loci has a P value: 12 whose heterozygosity "
        "between samples lies above that of every simulated locus (that of the simulated loci lies from "
        "0.00000 "
        "to 0.00000, see \"" +
        scan.file +
        "\"). The file's third column, read as the simulated loci's heterozygosity between samples, holds no "
        "heterozygosity: none of its values is above 0.\n";
    EXPECT_NE(r.document.find(said), std::string::npos) << r.document;
    EXPECT_NE(r.log.find(said), std::string::npos) << r.log;
    EXPECT_NE(
        r.log.find("] from function \"Project::detectSelectedLociFromFSTHetComparison()\" : invalid data "
                   "or output\n"),
        std::string::npos)
        << r.log;
}

// A file of five million simulated loci takes seconds to read (under the
// emulator far longer): the reading looks at the stop every few thousand
// lines, so that the terminate signal sent while it reads ends the run
// within half a second, with the stop said in the document and the log. The
// signal goes 0.3 s after the document appeared, and later until one
// reaches the reading (the console's last progress line then says it); each
// ends the run within half a second, wherever it lands.
TEST_P(ScanFileConsole, AStopWhileAFileIsReadEndsTheRunWithinHalfASecond) {
    std::string lines = "FST\tx\tHetBP\n";
    const std::string line = "0.1 0 0.5\n";
    lines.reserve(lines.size() + 5000000 * line.size());
    for (int k = 0; k < 5000000; ++k)
        lines += line;
    write_file("many.txt", lines);
    lines = std::string();
    write_file("scan.qep", two_groups_project(Data::standard));
    Scan scan;
    scan.file = working_dir() + "many.txt";
    write_settings("scan.qes", scan);
    std::vector<std::string> command = prefix_;
    command.insert(command.end(), {GetParam().path, "scan.qep", "scan.qes"});
    const char* const reading = "Detecting loci under selection: reading the file of simulated loci ...";
    bool reached = false;
    for (int point = 0; point < 6 && !reached; ++point) {
        const auto delay = std::chrono::milliseconds(300 << point);
        SCOPED_TRACE("terminate signal " + std::to_string(delay.count()) + " ms after the document appeared");
        std::filesystem::remove_all("scan.res");
        const int pid = start_program(command, -1, "out.txt", "err.txt");
        ASSERT_GT(pid, 0);
        ReapProgram reap{pid};
        ASSERT_TRUE(wait_for_file("scan.res/scan.htm"));
        std::this_thread::sleep_for(delay);
        ASSERT_EQ(kill(pid, SIGTERM), 0);
        const auto asked = std::chrono::steady_clock::now();
        const int status = wait_program(pid, std::chrono::seconds(60));
        reap.pid = 0;
        const auto took =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - asked);
        ASSERT_EQ(status, 0) << read_file("out.txt");
        const std::string out = read_file("out.txt");
        const std::size_t last = out.rfind("Detecting loci under selection");
        reached = last != std::string::npos && out.compare(last, std::strlen(reading), reading) == 0;
        // Wherever it lands, a stop ends the run that soon.
        EXPECT_LT(took.count(), 500) << "the run ended " << took.count() << " ms after the terminate signal";
        const std::string document = read_file("scan.res/scan.htm");
        EXPECT_NE(document.find(settings::stop_marker), std::string::npos) << document;
        const std::string log = read_file("scan.res/Qelevand_log.txt");
        EXPECT_NE(log.find("stopped by user"), std::string::npos) << log;
        // A file whose reading was stopped stands for nothing.
        if (reached) {
            EXPECT_EQ(document.find("Simulated loci read from the file"), std::string::npos);
            EXPECT_EQ(log.find("simulated loci read from the file"), std::string::npos) << log;
        }
    }
    EXPECT_TRUE(reached) << "no terminate signal reached the reading of the file";
}

INSTANTIATE_TEST_SUITE_P(Programs, ScanFileConsole, testing::ValuesIn(console_programs()),
                         [](const testing::TestParamInfo<ConsoleProgramRun>& info) {
                             return instance_name(info.param);
                         });
