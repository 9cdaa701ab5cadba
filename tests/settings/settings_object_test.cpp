/*
 * Checks the settings object in memory and as text: its defaults, a reset, the file names derived
 * from a result or project name, and assignment between objects. The assignment tests give members
 * values unlike the defaults, assign, then compare members, the written settings file and the
 * printed summary. The global xmlOutput and the static members of settings outlive each test, so
 * tests that depend on xmlOutput set it first.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "run/qelestart.h"
#include "settings/settings.h"
#include "support/test_files.h"

namespace {
std::string str(const my_string& s) {
    return s.c_str();
}

// Splits at newlines and drops them: "a=1\n\nb=2\n" gives three entries, the middle one empty, and
// the final newline adds none.
std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}
} // namespace

TEST(SettingsObject, Defaults) {
    settings s;
    EXPECT_EQ(s.StopFlag, 0);
    EXPECT_EQ(s.TaskNumber, 0);
    EXPECT_EQ(s.XMLOutput, 1);
    EXPECT_EQ(s.qelecore64, 1);
    EXPECT_EQ(s.AppendResults, 1);
    EXPECT_EQ(s.EpsilonValue, 1e-7);
    EXPECT_EQ(s.FrequencyThreshold, 1e-5);
    EXPECT_EQ(s.MarkovChainStepsHW, 1000000);
    EXPECT_EQ(s.MarkovChainStepsLD, 100000);
    EXPECT_EQ(s.GibbsBurnIn, 100000);
    EXPECT_EQ(s.SignificanceLevelLD, 0.05);
    EXPECT_EQ(s.NumPermutPopDiff, 100000);
    EXPECT_EQ(s.DiffusionMode, 2);
    EXPECT_EQ(s.OutputResults, 1);
    EXPECT_EQ(str(s.LDDistanceFile), "ld_dis.xl");
    EXPECT_EQ(str(s.SimFileNameForFDist2), "");
    // A static member, so this holds only while no earlier test in the process has changed it.
    EXPECT_EQ(str(settings::gibbs_BatchFilename), "none");
    EXPECT_EQ(s.ResultFile, nullptr);
    EXPECT_EQ(s.CurrentSamples, nullptr);
    EXPECT_FALSE(s.SelectionScanRunning);
}

TEST(SettingsObject, ResetChoosesLinkageStepsByPhase) {
    settings s;
    s.TaskNumber = 512;
    s.ProjectGenotypicData = 1;
    s.ProjectGameticPhase = 0;
    // The reset reads the two project flags to choose the step count, so they must be set before
    // it; genotypes of unknown phase get 1000.
    s.reset_initial_values();
    EXPECT_EQ(s.MarkovChainStepsLD, 1000);
    EXPECT_EQ(s.TaskNumber, 0);
    s.ProjectGameticPhase = 1;
    s.reset_initial_values();
    EXPECT_EQ(s.MarkovChainStepsLD, 100000);
}

TEST(SettingsObject, NullDistributionFileNames) {
    settings s;
    // The dots in the directory names must survive: only the last extension, ".htm", is replaced.
    s.ResultFileName = "C:/a.b/run.res/run.htm";
    s.build_sigm_histo_f_name();
    EXPECT_EQ(str(s.SigmHistoFileA), "C:/a.b/run.res/run.va");
    EXPECT_EQ(str(s.SigmHistoFileB), "C:/a.b/run.res/run.vb");
    EXPECT_EQ(str(s.SigmHistoFileC), "C:/a.b/run.res/run.vc");
    EXPECT_EQ(str(s.SigmHistoFileD), "C:/a.b/run.res/run.vd");
    // With no extension to replace, the suffix is appended.
    s.ResultFileName = "noext";
    s.build_sigm_histo_f_name();
    EXPECT_EQ(str(s.SigmHistoFileD), "noext.vd");
}

TEST(SettingsObject, FileNamesFromTheProjectName) {
    settings s;
    xmlOutput = false;
    s.buildFilenamesFromCurrentProjectName("D:/data/test.qep");
    // input_file is static, so the call changes it for every settings object, not just for s.
    EXPECT_EQ(str(settings::input_file), "D:/data/test.res/test.qep");
    EXPECT_EQ(str(s.ResultDirectory), "D:/data/test.res/");
    EXPECT_EQ(str(s.ProjectDirectory), "D:/data/");
    EXPECT_EQ(str(s.ResultFileName), "D:/data/test.res/test.htm");
    EXPECT_EQ(str(s.ResultFileNameCopy), "D:/data/test.res/test.htm");
    EXPECT_EQ(str(s.TreePageFileName), "D:/data/test.res/test_tree.htm");
    EXPECT_EQ(str(s.FramePageFileName), "D:/data/test.res/test_main.htm");
    EXPECT_EQ(str(s.TreeScriptFileName), "D:/data/test.res/test.js");
    EXPECT_EQ(str(s.GraphicsDirectory), "D:/data/test.res/Graphics/");
    xmlOutput = true;
    s.buildFilenamesFromCurrentProjectName("/home/u/my data/p.qep");
    EXPECT_EQ(str(s.ResultFileName), "/home/u/my data/p.res/p.xml");
}

TEST(SettingsObject, CopyKeepsRunStateAndOwnsItsPhaseOutputs) {
    settings a, b;
    a.TaskNumber = 8 + 16;
    a.GammaAValue = 0.3;
    a.SimFileNameForFDist2 = "sims.txt";
    a.StopFlag = 1;
    a.SelectionScanRunning = true;
    a.create_phase_outputs(3);
    a.PhaseOutputFileNames[2] = "phase_2.qep";
    std::stringstream document_a, document_b;
    a.ResultFile = &document_a;
    b.ResultFile = &document_b;
    // Assignment carries parameters over, such as the mask 8 + 16 = 24, but leaves the target its
    // own result stream, stop flag and scan flag.
    b = a;
    EXPECT_EQ(b.ResultFile, &document_b);
    EXPECT_EQ(b.TaskNumber, 24);
    EXPECT_EQ(b.GammaAValue, 0.3);
    EXPECT_EQ(str(b.SimFileNameForFDist2), "sims.txt");
    EXPECT_EQ(b.StopFlag, 0);
    EXPECT_FALSE(b.SelectionScanRunning);
    ASSERT_EQ(b.NumPhaseOutputs, 3);
    // The pointers must differ, since a shared array would be released twice.
    EXPECT_NE(b.PhaseOutputFileNames, a.PhaseOutputFileNames);
    EXPECT_EQ(str(b.PhaseOutputFileNames[2]), "phase_2.qep");
    // Both objects release their own arrays (the sanitizer build checks it).
}

namespace {
// A value of each member's type that no default takes, distinct for every
// entry k of the list of members.
void set_distinct(int& member, int k) {
    member = 7000 + k;
}
// Halves are exact in binary, so the copies can be compared with == without rounding.
void set_distinct(double& member, int k) {
    member = k + 0.5;
}
// A bool has no third value, so it is flipped; this differs from the default only if the member
// still holds it.
void set_distinct(bool& member, int) {
    member = !member;
}
void set_distinct(my_string& member, int k) {
    member = ("text_" + std::to_string(k)).c_str();
}
// The address belongs to no object and serves for comparison only; k = 1 gives 0x10040.
template <class T> void set_distinct(T*& member, int k) {
    member = reinterpret_cast<T*>(static_cast<std::uintptr_t>(0x10000 + 64 * k));
}

std::string written(settings& s, const char* name) {
    my_string path(name);
    // EXPECT rather than ASSERT, because a fatal assertion can only be used in a function
    // returning void.
    EXPECT_EQ(s.print_settings(path), 1);
    return read_file(name);
}

std::string summary(settings& s) {
    std::ostringstream out;
    s.print_pretty_settings(out);
    return out.str();
}
} // namespace

// Every member of the list gets a value of its own; the copy must carry each
// of them, into the settings file it writes and into the summary of the
// result document as well.
TEST(SettingsObject, CopyCarriesEveryMember) {
    settings defaults, original;
    int k = 0;
// The list is expanded once per member, so k starts at 1 and gives each entry its own number.
#define QEL_SETTING(type, name, value, reset, key) set_distinct(original.name, ++k);
#include "settings/settings_members.def"
#undef QEL_SETTING
    settings copy;
    copy = original;
// The second check gives the first its force: a member still at its default would compare equal
// even if assignment skipped it.
#define QEL_SETTING(type, name, value, reset, key)                                                           \
    EXPECT_TRUE(copy.name == original.name) << #name;                                                        \
    EXPECT_FALSE(defaults.name == original.name) << #name;
#include "settings/settings_members.def"
#undef QEL_SETTING

    // Every key line of the original's file differs from the defaults' one.
    const std::vector<std::string> lines = split_lines(written(original, "original.qes"));
    const std::vector<std::string> default_lines = split_lines(written(defaults, "defaults.qes"));
    // Fatal, because the loop below indexes both vectors with the same i.
    ASSERT_EQ(lines.size(), default_lines.size());
    int keys = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].empty() || lines[i][0] == '#' || lines[i].find('=') == std::string::npos) continue;
        ++keys;
        EXPECT_NE(lines[i], default_lines[i]);
    }
    // Guards against a loop that skipped everything, and must be updated when a key is added to or
    // removed from the file.
    EXPECT_EQ(keys, 117);
    EXPECT_EQ(written(copy, "copy.qes"), written(original, "original.qes"));

    // The summary shows every task's block with its parameters.
    xmlOutput = false;
    // Sets bits 0 to 16, which is 131071.
    original.TaskNumber = copy.TaskNumber = (1 << 17) - 1;
    EXPECT_EQ(summary(copy), summary(original));
    // With equal masks, a difference between the summaries must come from the parameters.
    defaults.TaskNumber = original.TaskNumber;
    EXPECT_NE(summary(defaults), summary(original));
}
