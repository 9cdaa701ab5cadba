// Keys left out of a settings file take their defaults: whole runs of the
// batch driver with a file that holds only TaskNumber give the results of a
// file that holds every key at its default.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "run/qelestart.h"
#include "settings/settings.h"
#include "support/result_masks.h"
#include "support/test_files.h"

namespace {

struct Example {
    const char* name;
    int genotypic;
    int phase;
};

const Example dna = {"dna", 0, 0};
const Example dna_unphased = {"dna_unphased", 1, 0};
const Example microsat = {"microsat", 1, 0};
const Example standard = {"standard", 1, 0};

// Sets a fixed seed for the lifetime of the object.
struct FixedSeed {
    FixedSeed() { setenv("QELEVAND_SEED", "-2718", 1); }
    ~FixedSeed() { unsetenv("QELEVAND_SEED"); }
};

std::string example_project(const char* name) {
    return read_file(std::string(QEL_SOURCE_DIR) + "/examples/" + name + "/" + name + ".qep");
}

// Runs `project` as "p.qep" with `settings_text` as the settings file, in the
// working directory, as the only project of a batch; its results folder is
// made afresh (a result document already there would be appended to).
void run_batch(const std::string& project, const std::string& settings_text) {
    std::filesystem::remove_all("p.res");
    write_file("p.qep", project);
    write_file("qel_run.qes", settings_text);
    write_file("qel_run.txt", working_dir() + "\nuse_interf_settings\np.qep\n0\n0\nend\n");
    EXPECT_EQ(qelestart(working_dir().c_str()), BATCH_SUCCEEDED) << read_file("p.res/Qelevand_log.txt");
}

// The example run in the case directory k with `settings_text`: every file of
// its results folder but the log, masked.
std::map<std::string, std::string> results(int k, const Example& example, const std::string& settings_text) {
    CaseDirectory dir(k);
    run_batch(example_project(example.name), settings_text);
    auto files = masked_tree("p.res", working_dir());
    files.erase("Qelevand_log.txt");
    // The reporter numbers its reports across the process.
    static const std::regex report_number(R"((#\[(?:ERROR|WARNING|INFO|MEMORY|DEBUG) # )\d+)");
    for (auto& [name, text] : files)
        text = std::regex_replace(text, report_number, "$1N");
    return files;
}

// The settings file of a new project of these flags, as the writer writes
// it: every key at its default, the task mask aside.
std::string every_key_at_its_default(const Example& example, int task_number) {
    settings s;
    s.ProjectGenotypicData = example.genotypic;
    s.ProjectGameticPhase = example.phase;
    s.reset_initial_values();
    s.TaskNumber = task_number;
    my_string path("defaults.qes");
    EXPECT_EQ(s.print_settings(path), 1);
    return read_file("defaults.qes");
}

std::string only_the_task_number(int task_number) {
    return "[Setting for Calculations]\nTaskNumber=" + std::to_string(task_number) + "\n";
}

// The first line where two texts differ, with its number, or "" when they
// are equal.
std::string first_difference(const std::string& a, const std::string& b) {
    if (a == b) return "";
    std::size_t line = 1, start = 0, at = 0;
    for (; at < a.size() && at < b.size() && a[at] == b[at]; ++at)
        if (a[at] == '\n') {
            ++line;
            start = at + 1;
        }
    const auto line_of = [start](const std::string& text) {
        return text.substr(start, text.find('\n', start) - start);
    };
    return "line " + std::to_string(line) + ":\n  " + line_of(a) + "\n  " + line_of(b);
}

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

} // namespace

TEST(LeftOutKeys, ATaskNumberAloneGivesTheResultsOfEveryKeyAtItsDefault) {
    // Each bit of the task mask on the examples whose data it applies to
    // (an analysis the data do not allow is removed with the same notice
    // from both runs), and the switches that analyses need besides their bit:
    // a switch left out is off, as at its default, and what it turns on reads
    // the other keys at their defaults.
    struct Case {
        int task;
        Example example;
        std::string switches; // key lines, in both files
    };
    const Case cases[] = {
        {1, standard, ""},
        {2, dna, ""},
        {2, microsat, ""},
        {4, dna, ""},
        {4, dna, "MismatchDemogExp=1\n"},
        {8, dna, ""},
        {8, dna_unphased, ""},
        {8, dna_unphased, "ComputeAllHaplotypesEM=1\n"},
        {16, dna_unphased, ""},
        {16, dna_unphased, "MakeExactTestLD=1\n"},
        {16, standard, ""},
        {32, microsat, ""},
        {32, microsat, "MakeHWExactTest=1\n"},
        {64, dna, ""},
        {128, standard, ""},
        {256, standard, ""},
        {512, dna, ""},
        {512, dna, "HaplAMOVA=1\n"},
        {512, microsat, "LocByLocAMOVA=1\n"},
        {1024, dna, ""},
        {1024, dna, "ComputePairwiseFST=1\nPrintFstVals=1\n"},
        {1024, microsat, ""},
        {2048, dna, ""},
        {4096, dna, ""},
        {8192, dna, ""},
        {8192, standard, ""},
        {16384, dna, ""},
        {32768, microsat, ""},
        {65536, microsat, ""},
        {1024 | 65536, microsat, "ComputePairwiseFST=1\n"},
    };
    FixedSeed seed;
    int k = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.example.name) + " TaskNumber=" + std::to_string(c.task) + " " +
                     c.switches);
        std::string complete_text = every_key_at_its_default(c.example, c.task);
        const std::regex key_line("([A-Za-z]+)=.*\n");
        for (std::sregex_iterator m(c.switches.begin(), c.switches.end(), key_line), end; m != end; ++m) {
            const std::string line = "\n" + (*m)[1].str() + "=";
            const std::size_t at = complete_text.find(line);
            ASSERT_NE(at, std::string::npos) << line;
            complete_text.replace(at + 1, complete_text.find('\n', at + 1) - at, (*m)[0].str());
        }
        const auto complete = results(k++, c.example, complete_text);
        const auto alone = results(k++, c.example, only_the_task_number(c.task) + c.switches);
        ASSERT_FALSE(complete.empty());
        EXPECT_EQ(alone.size(), complete.size());
        for (const auto& [name, text] : complete) {
            const auto other = alone.find(name);
            ASSERT_NE(other, alone.end()) << name;
            EXPECT_EQ(first_difference(text, other->second), "") << name;
        }
    }
}

TEST(LeftOutKeys, DnaWithoutTheWeightsCountsItsPolymorphicSites) {
    // Molecular diversity of a DNA sample of differing sequences, from a file
    // without the three weights of kinds of differences: the sites where the
    // haplotypes of a sample differ, counted here, are polymorphic.
    const std::string project = example_project("dna");
    std::map<std::string, std::string> haplotypes;
    const std::regex definition(R"((H\d)\s+([ACGT]{24}))");
    for (std::sregex_iterator m(project.begin(), project.end(), definition), end; m != end; ++m)
        haplotypes[(*m)[1]] = (*m)[2];
    ASSERT_EQ(haplotypes.size(), 6u);
    // The haplotypes of each sample, in the order of the project.
    const std::vector<std::pair<std::string, std::set<std::string>>> samples = {
        {"North bay", {"H1", "H2", "H3"}},
        {"North cape", {"H1", "H2", "H4"}},
        {"South bay", {"H3", "H4", "H5"}},
        {"South cape", {"H4", "H5", "H6"}},
    };
    FixedSeed seed;
    run_batch(project, "[Setting for Calculations]\nTaskNumber=3\nXMLOutput=0\n");
    const std::string document = read_file("p.res/p.htm");
    for (const auto& [name, members] : samples) {
        SCOPED_TRACE(name);
        int polymorphic = 0;
        const std::string& first = haplotypes[*members.begin()];
        for (std::size_t site = 0; site < first.size(); ++site)
            for (const std::string& h : members)
                if (haplotypes[h][site] != first[site]) {
                    ++polymorphic;
                    break;
                }
        ASSERT_GT(polymorphic, 0);
        const std::size_t at = document.find("== Sample : \t" + name);
        ASSERT_NE(at, std::string::npos) << document;
        std::smatch m;
        const std::string rest = document.substr(at);
        ASSERT_TRUE(std::regex_search(rest, m, std::regex(R"(No\. of polymorphic sites\s*:\s*(\d+))")));
        EXPECT_EQ(std::stoi(m[1]), polymorphic);
    }
}

TEST(LeftOutKeys, AnAmovaWithoutItsPermutationsIsTested) {
    // The AMOVA of a file without NumPermutationsAMOVA is tested with the
    // default number of permutations.
    FixedSeed seed;
    run_batch(example_project("dna"),
              "[Setting for Calculations]\nTaskNumber=512\nXMLOutput=0\nHaplAMOVA=1\n");
    const std::string document = read_file("p.res/p.htm");
    EXPECT_TRUE(contains(document, "No. of Permutations = 1000\n")) << document;
    EXPECT_TRUE(contains(document, "Significance tests (")) << document;
}

TEST(LeftOutKeys, AnAssignmentWithoutTheEMKeysPrintsLogLikelihoods) {
    // The assignment test of a file without the EM keys estimates each
    // sample's frequencies with the default EM: every value of its tables is
    // the logarithm of a probability, at most 0.
    FixedSeed seed;
    run_batch(example_project("microsat"), "[Setting for Calculations]\nTaskNumber=32768\nXMLOutput=0\n");
    const std::string document = read_file("p.res/p.htm");
    // The rows of the tables: an individual's label, then one value per sample.
    const std::regex row(R"(\n {6}[A-Z]{2}\d\d\t((?: +-?\d+\.\d+){4})(?=\n))");
    int rows = 0;
    for (std::sregex_iterator m(document.begin(), document.end(), row), end; m != end; ++m) {
        std::istringstream values((*m)[1].str());
        for (double v; values >> v;)
            EXPECT_LE(v, 0.0) << (*m)[0].str();
        ++rows;
    }
    EXPECT_EQ(rows, 48) << document;
}
