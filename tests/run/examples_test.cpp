// Every example project of examples/ run by both console programs, as a user
// runs it: its result document is well formed and holds a section for every
// analysis its settings ask for, once per sample for the per-sample analyses.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <tuple>
#include <vector>

#include "console_programs.h"
#include "settings/settings.h"
#include "support/test_files.h"

namespace {
const std::vector<std::string> example_names = {"dna",      "microsat",  "rflp",
                                                "standard", "frequency", "dna_unphased"};

// The heading each task writes into the result document, and whether it
// writes it once per sample.
struct TaskSection {
    int bit;
    const char* heading;
    bool per_sample;
};

const TaskSection task_sections[] = {
    {TASK_STANDARD_INDICES, "== Standard diversity indices : (", true},
    {TASK_MOLECULAR_DIVERSITY, "== Molecular diversity indices : (", true},
    {TASK_MISMATCH, "== Mismatch distribution : (", true},
    {TASK_HAPLOTYPE_FREQUENCIES, "== Haplotypes frequency estimation : (", true},
    {TASK_LINKAGE_DISEQUILIBRIUM, "== Pairwise linkage disequilibrium : (", true},
    {TASK_HARDY_WEINBERG, "== Hardy-Weinberg equilibrium : (", true},
    {TASK_TAJIMA, "== Tajima's test of selective neutrality : (", true},
    {TASK_FU_FS, "== Fu's Fs test of selective neutrality : (", true},
    {TASK_AMOVA, "\n  AMOVA ANALYSIS\n", false},
    {TASK_PAIRWISE_FST, "\nPopulation pairwise FSTs\n", false},
    {TASK_EXACT_TEST_DIFFERENTIATION, "== Exact Test of Sample Differentiation Based on", false},
    {TASK_GENOTYPE_ASSIGNMENT, "== LIKELIHOOD OF INDIVIDUAL GENOTYPES IN ALL POPULATIONS ==", false},
    {TASK_MANTEL, "== MATRIX CORRELATION ANALYSIS (MANTEL TESTS)", false},
};

// Texts that a switch of the settings adds to its analysis's section.
const std::pair<const char*, const char*> switch_texts[] = {
    {"GibbsInferGamPhase", "based on a Gibbs sampling strategy"},
    {"ComputeAllHaplotypesEM", "EM algorithm"},
    {"IncludeIndividualLevel", " Within\n individuals "},
    {"MismatchDemogExp", "Estimated parameters from the sudden expansion model"},
};

// The number after "key=" on a line of text; -1 when there is none.
long value_of(const std::string& text, const std::string& key) {
    const std::regex line("(^|\n)\\s*" + key + "=\\s*(-?\\d+)");
    std::smatch m;
    return std::regex_search(text, m, line) ? std::stol(m[2].str()) : -1;
}

std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

class Example : public testing::TestWithParam<std::tuple<ConsoleProgramRun, std::string>> {
  protected:
    const ConsoleProgramRun& program() const { return std::get<0>(GetParam()); }
    const std::string& name() const { return std::get<1>(GetParam()); }

    // The program with its arguments started in the working directory,
    // through the user-mode emulator in the emulated instance; its exit
    // status, or -1 when it could not be started at all.
    int run(const std::vector<std::string>& args) {
        std::vector<std::string> command = emulator_;
        command.push_back(program().path);
        command.insert(command.end(), args.begin(), args.end());
        const int pid = start_program(command, -1, "console.txt", "errors.txt");
        return pid < 0 ? -1 : wait_program(pid, std::chrono::seconds(300));
    }

    void SetUp() override {
        std::string skip;
        emulator_ = command_prefix(program(), skip);
        if (!skip.empty()) GTEST_SKIP() << skip;
    }

    std::vector<std::string> emulator_;
};
} // namespace

TEST_P(Example, RunsAndItsDocumentHoldsTheSectionsItsSettingsAskFor) {
    const std::string folder = std::string(QEL_SOURCE_DIR) + "/examples/" + name() + "/";
    const std::string project = read_file(folder + name() + ".qep");
    const std::string settings_text = read_file(folder + name() + ".qes");
    write_file(name() + ".qep", project);
    write_file(name() + ".qes", settings_text);
    // The examples' permutation tests and simulations draw from this seed.
    setenv("QELEVAND_SEED", "-4343", 1);
    const int status = run({name() + ".qep", name() + ".qes"});
    unsetenv("QELEVAND_SEED");
    const std::string console = read_file("console.txt");
    ASSERT_EQ(status, 0) << console;
    EXPECT_NE(console.find("Qelecore terminated gracefully\n"), std::string::npos) << console;
    // The settings give every key the asked analyses read, and no other.
    EXPECT_EQ(console.find("The settings file"), std::string::npos) << console;

    const std::string results = name() + ".res/";
    const std::string log = read_file(results + "Qelevand_log.txt");
    EXPECT_NE(log.find("Successful run of " + name() + ".qep\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("#[ERROR"), std::string::npos) << log;
    EXPECT_EQ(log.find("#[WARNING"), std::string::npos) << log;

    const bool xml = value_of(settings_text, "XMLOutput") == 1;
    const std::string document_path = results + name() + (xml ? ".xml" : ".htm");
    ASSERT_TRUE(file_exists(document_path));
    const std::string document = read_file(document_path);
    if (xml) {
        const int formed = well_formed(document_path);
        if (formed < 0)
            std::cout << "[ NOTE     ] neither xmllint nor Python's XML parser is at hand: " << document_path
                      << " is not checked" << std::endl;
        else
            EXPECT_EQ(formed, 1) << read_file("xml_err.txt");
    } else {
        EXPECT_EQ(document.rfind("\n<html>", 0), 0u);
        EXPECT_NE(document.find("</html>"), std::string::npos);
    }
    EXPECT_EQ(occurrences(document, "\nRUN NUMBER 1 ("), 1u);
    EXPECT_EQ(occurrences(document, "\nEND OF RUN NUMBER 1 ("), 1u);

    const long tasks = value_of(settings_text, "TaskNumber");
    const long samples = value_of(project, "NbSamples");
    ASSERT_GT(samples, 0);
    long covered = 0;
    for (const TaskSection& section : task_sections) {
        covered |= section.bit;
        if (!(tasks & section.bit)) continue;
        SCOPED_TRACE(section.heading);
        const std::size_t expected = section.per_sample ? static_cast<std::size_t>(samples) : 1u;
        EXPECT_EQ(occurrences(document, section.heading), expected);
    }
    // A new example asking for another analysis needs its heading above.
    EXPECT_EQ(tasks & ~covered, 0) << "a task of " << name() << ".qes has no heading in the table";
    for (const auto& [key, text] : switch_texts) {
        if (value_of(settings_text, key) > 0) {
            EXPECT_NE(document.find(text), std::string::npos) << key;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Examples, Example,
                         testing::Combine(testing::ValuesIn(console_programs()),
                                          testing::ValuesIn(example_names)),
                         [](const testing::TestParamInfo<Example::ParamType>& info) {
                             return instance_name(std::get<0>(info.param)) + "_" + std::get<1>(info.param);
                         });
