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
#include <variant>
#include <vector>

#include "run/qelestart.h"
#include "settings/settings.h"
#include "settings/settings_file.h"
#include "support/optimised_build_only.h"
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

// The run of `project` in the case directory k with `settings_text`: every
// file of its results folder but the log, masked.
std::map<std::string, std::string> results(int k, const std::string& project,
                                           const std::string& settings_text) {
    CaseDirectory dir(k);
    run_batch(project, settings_text);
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

// `text` with each key line of `lines` in the place of the line of the same
// key (which must be there).
std::string with_lines(std::string text, const std::string& lines) {
    const std::regex key_line("([A-Za-z0-9]+)=.*\n");
    for (std::sregex_iterator m(lines.begin(), lines.end(), key_line), end; m != end; ++m) {
        const std::string line = "\n" + (*m)[1].str() + "=";
        const std::size_t at = text.find(line);
        EXPECT_NE(at, std::string::npos) << line;
        if (at != std::string::npos) text.replace(at + 1, text.find('\n', at + 1) - at, (*m)[0].str());
    }
    return text;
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
    QEL_OPTIMISED_BUILD_ONLY();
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
        const std::string complete_text = with_lines(every_key_at_its_default(c.example, c.task), c.switches);
        const std::string project = example_project(c.example.name);
        const auto complete = results(k++, project, complete_text);
        const auto alone = results(k++, project, only_the_task_number(c.task) + c.switches);
        ASSERT_FALSE(complete.empty());
        EXPECT_EQ(alone.size(), complete.size());
        for (const auto& [name, text] : complete) {
            const auto other = alone.find(name);
            ASSERT_NE(other, alone.end()) << name;
            EXPECT_EQ(first_difference(text, other->second), "") << name;
        }
    }
}

namespace {
// Values of the key of `binding` other than the one s holds, within what the
// key allows: a switch turned over, a count halved or a number moved by a
// factor that changes what it governs, and 0 (which a weight, a level or a
// count may be, and which turns off what it governs).
std::vector<std::string> other_values(const settings& s, const KeyBinding& binding) {
    std::vector<std::string> values;
    if (auto m = std::get_if<int settings::*>(&binding.member)) {
        const int v = s.*(*m);
        // The spatial expansion fits: none below 2.
        if (binding.key == std::string("MismatchSpatialExpNumParams")) return {v == 3 ? "4" : "3"};
        values.push_back(std::to_string(v == 0 ? 1 : v == 1 ? 0 : v / 2));
        if (v > 1) values.push_back("0");
    } else if (auto m = std::get_if<double settings::*>(&binding.member)) {
        const double v = s.*(*m);
        std::ostringstream text;
        text.precision(17);
        text << (v == 0.0 ? 0.5 : v < 0.1 ? 10.0 * v : v / 2.0);
        values.push_back(text.str());
        if (v != 0.0) values.push_back("0");
    } else if (auto m = std::get_if<bool settings::*>(&binding.member)) {
        values.push_back(s.*(*m) ? "0" : "1");
    } else {
        values.push_back("no_such_file.txt");
    }
    return values;
}

// `text` with the key line `key`=`value` in the place of that key's line, or
// added at its end when it has none.
std::string with_value(std::string text, const std::string& key, const std::string& value) {
    const std::string line = key + "=" + value + "\n";
    const std::size_t at = text.find("\n" + key + "=");
    if (at == std::string::npos) return text + line;
    return text.replace(at + 1, text.find('\n', at + 1) - at, line);
}

// The DNA example with a deletion, and a site missing in one of the ten
// copies of a sample where that site is polymorphic, so that the weight of
// deletions and the level of missing data a site may have change what is
// computed; and a Mantel test of its pairwise FST against the distances
// between the four shores.
std::string dna_with_gaps() {
    std::string project = example_project("dna");
    project = replaced(project, "H6  ACGTCAGCATTGGATCCGTGCAGT", "H6  ACGTCAGCATTGGATC-GTGCAGT");
    project =
        replaced(project, "            H6  ACGTCAGCATTGGATC-GTGCAGT\n",
                 "            H6  ACGTCAGCATTGGATC-GTGCAGT\n            H7  ACGT?AGCCTAGGATCCATGCAGT\n");
    project =
        replaced(project, "H2  3\n            H3  2\n", "H2  3\n            H3  1\n            H7  1\n");
    return project + R"(
    [[Mantel]]
        MatrixSize=4
        MatrixNumber=2
        YMatrix="fst"
        YMatrixLabels={"North bay" "North cape" "South bay" "South cape"}
        DistMatMantel={
            0
            12 0
            40 35 0
            46 38 9 0
        }
        UsedYMatrixLabels={"North bay" "North cape" "South bay" "South cape"}
)";
}

// The results of a run without the summary of its settings, which names
// every setting of the analyses asked whether a section reads it or not.
std::map<std::string, std::string> analysis_results(int k, const std::string& project,
                                                    const std::string& settings_text) {
    auto files = results(k, project, settings_text);
    for (auto& [name, text] : files) {
        const std::size_t begin = text.find("\n General settings:\n");
        if (begin == std::string::npos) continue;
        text.erase(begin, text.find("\n=====", begin) - begin);
    }
    return files;
}
} // namespace

TEST(LeftOutKeys, TheTableOfAskedKeysNamesEveryKeyTheAskedAnalysesRead) {
    QEL_OPTIMISED_BUILD_ONLY();
    // The console names the keys that the asked analyses read and a file
    // lacks from the table of asked keys. Each bit of the task mask with every
    // switch of its sections on, on data of each kind that it reads
    // differently: every key that the table neither names for these analyses
    // nor has as their switch takes other values, and the results stay the
    // same (the summary of the settings aside). When they do not, the keys
    // that change them on their own are named.

    // A project with the flags of its example, which give the defaults.
    struct Data {
        Example example;
        std::string project;
    };
    struct Case {
        int task;
        const Data& data;
        std::string lines; // key lines of both files
    };
    const Data gaps = {dna, dna_with_gaps()};
    ASSERT_NE(gaps.project.find("H7  ACGT?AG"), std::string::npos);
    ASSERT_NE(gaps.project.find("H7  1\n"), std::string::npos);
    const Data rflp = {{"rflp", 0, 0}, example_project("rflp")};
    const Data frequency = {{"frequency", 0, 0}, example_project("frequency")};
    const Data microsats = {microsat, example_project("microsat")};
    const Data standards = {standard, example_project("standard")};
    const Data unphased = {dna_unphased, example_project("dna_unphased")};
    // The older name of PrintHaplDistMat, read after it, gives it its value.
    const std::string print_per_sample = "PrintHaplDistMat=1\nPrintPopDistMat=1\nPrintMinSpannNetworkPop=1\n";
    const std::string mismatch = "MismatchDemogExp=1\nMismatchSpatialExp=1\nMismatchSpatialExpNumParams=2\n"
                                 "NumBootExpDem=10\n";
    const std::string em =
        "ComputeAllHaplotypesEM=1\nComputeAllSubHaplotypesEM=1\nNumBootstrapReplicatesEM=2\n"
        "EMCheckPhenRedundancy=1\n";
    const std::string gibbs = "GibbsInferGamPhase=1\nGibbsBurnIn=100\nGibbsSamplingInterval=5\n"
                              "GibbsNumSamples=10\nGibbsOutputGamPhase=1\n";
    const std::string linkage = "MakeExactTestLD=1\nPrintFlagHistogramLD=1\nComputeDvalues=1\n";
    const std::string amova = "HaplAMOVA=1\nLocByLocAMOVA=1\nPopSpecificFST=1\nPrintDistanceMatrix=1\n"
                              "PrintMinSpannNetworkGlob=1\n";
    const std::string pairwise = "ComputePairwiseFST=1\nPrintFstVals=1\nPrintConcestryCoeff=1\n"
                                 "PrintSlatkinsDist=1\nPrintMissIntermatchs=1\nUnequalPopSizeDiv=1\n";
    const Case cases[] = {
        {1, gaps, ""},
        {1, rflp, ""},
        {1, standards, ""},
        {2, gaps, print_per_sample},
        {2, rflp, print_per_sample},
        {2, microsats, print_per_sample},
        {2, frequency, print_per_sample},
        {4, gaps, mismatch},
        {4, microsats, mismatch},
        {8, gaps, ""},
        {8, unphased, em},
        {8, unphased, gibbs},
        {8, standards, em},
        {8, standards,
         "ComputeAllHaplotypesEM=1\nEMEstimateInbreedingCoeff=1\nEMUseZipper=1\nEMLociRandOrder=1\n"},
        {16, gaps, linkage},
        {16, unphased, linkage},
        {16, standards, linkage},
        {32, microsats, "MakeHWExactTest=1\n"},
        {32, unphased, "MakeHWExactTest=1\n"},
        {64, gaps, ""},
        {64, rflp, ""},
        {128, gaps, ""},
        {128, standards, ""},
        {256, gaps, ""},
        {256, standards, ""},
        {512, gaps, amova},
        {512, microsats, amova + "IncludeIndividualLevel=1\nPopSpecificFIS=1\n"},
        {1024, gaps, pairwise},
        {1024, microsats, pairwise + "ComputeDeltaMuSqr=1\n"},
        {2048, gaps, ""},
        {4096, gaps, ""},
        {8192, gaps, ""},
        {8192, standards, ""},
        {16384, gaps, ""},
        {16384, rflp, ""},
        {32768, microsats, ""},
        // The assignment's estimates draw from the generator that the exact
        // test draws from after them.
        {32768 | 8192, unphased, ""},
        {65536, gaps, ""},
        {65536, microsats, ""},
        {1024 | 65536, microsats, "ComputePairwiseFST=1\n"},
    };
    FixedSeed seed;
    int k = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.data.example.name) + " TaskNumber=" + std::to_string(c.task) + " " +
                     c.lines);
        // Short chains and few permutations and replicates keep the runs quick.
        const std::string quick = "MarkovChainStepsHW=20000\nMarkovChainDememorisationStepsHW=2000\n"
                                  "MarkovChainStepsLD=200\nNumPermutationsAMOVA=100\nNumPermutationsFST=100\n"
                                  "NumPermMantel=100\nNumPermutPopDiff=5000\nNumDememoPopDiff=500\n"
                                  "NumSimulFuTest=100\nNumIterationsNeutralityTests=100\n";
        const std::string asked =
            with_lines(every_key_at_its_default(c.data.example, c.task), quick + c.lines);
        settings s;
        {
            CaseDirectory dir(k++);
            write_file("asked.qes", asked);
            my_string path("asked.qes");
            ASSERT_EQ(s.read_settings(path), 1);
        }
        // The keys to move, with their other values.
        std::vector<std::pair<std::string, std::vector<std::string>>> others;
        for (const KeyBinding& binding : settings_keys)
            if (!read_by_an_asked_analysis(s, binding.key) && !switches_an_asked_analysis(s, binding.key))
                others.push_back({binding.key, other_values(s, binding)});
        const auto expected = analysis_results(k++, c.data.project, asked);
        // Every key moved at once, to its first other value, then to its
        // last.
        bool same = true;
        for (const bool last : {false, true}) {
            std::string moved = asked;
            for (const auto& [key, values] : others)
                moved = with_value(moved, key, last ? values.back() : values.front());
            same = same && analysis_results(k++, c.data.project, moved) == expected;
        }
        if (same) continue;
        std::string read;
        for (const auto& [key, values] : others)
            for (const std::string& value : values)
                if (analysis_results(k++, c.data.project, with_value(asked, key, value)) != expected)
                    read += " " + key + "=" + value;
        ADD_FAILURE() << "the analyses read keys the table of asked keys does not name:" << read;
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
