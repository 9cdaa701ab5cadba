// The controls into the settings object and settings files.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>

#include <map>
#include <regex>
#include <sstream>
#include <string>

#include "frontend_fixture.h"
#include "scripted_shell.h"
#include "support/distinct_settings.h"

using namespace fronttest;

namespace {

QString here(const char* name) { return QDir::currentPath() + QLatin1Char('/') + QLatin1String(name); }

void load(TMainFormQelevand& w, const std::string& text) {
    write_file(here("in.qes"), text);
    w.LoadSettingsFile(here("in.qes"));
}

// key → value of a settings file's key lines.
std::map<std::string, std::string> keys_of(const std::string& file) {
    std::map<std::string, std::string> keys;
    std::istringstream in(file);
    std::string line;
    const std::regex key_line("^(\\w+)=(.*)$");
    while (std::getline(in, line)) {
        std::smatch m;
        if (std::regex_match(line, m, key_line)) keys[m[1]] = m[2];
    }
    return keys;
}

std::map<std::string, std::string> saved_keys(TMainFormQelevand& w) {
    EXPECT_TRUE(w.SaveSettingsFile(here("out.qes")));
    return keys_of(read_file(here("out.qes")));
}

QAbstractButton* box(TMainFormQelevand& w, const char* name) { return w.control<QAbstractButton>(name); }
void set_text(TMainFormQelevand& w, const char* edit, const char* text) { w.control<QLineEdit>(edit)->setText(text); }

const std::string defaults_file() { return read_file(QEL_SOURCE_DIR "/tests/settings/golden/default_settings.qes"); }

struct Kind {
    const char* type;
    bool genotypic, known;
};
const Kind kinds[] = {
    {"DNA", false, true},       {"DNA", true, false},      {"RFLP", false, true},     {"RFLP", true, false},
    {"MICROSAT", true, true},   {"MICROSAT", true, false}, {"STANDARD", false, true}, {"STANDARD", true, false},
    {"FREQUENCY", false, true}, {"FREQUENCY", true, false},
};

} // namespace

// A file the front end wrote comes back byte for byte through a load and a
// save, for every data type in both phase states.
TEST(SavingSettings, AFileOfTheFrontEndMakesARoundTrip) {
    const std::string distinct = with_distinct_values(defaults_file(), {{"GameticPhaseIsKnown", "0"}});
    for (const Kind& k : kinds) {
        const std::string where = std::string(k.type) + (k.known ? " known" : " unknown");
        auto w = open_project(k.type, k.genotypic, k.known);
        load(*w, distinct);
        ASSERT_TRUE(w->SaveSettingsFile(here("first.qes"))) << where;
        w->LoadSettingsFile(here("first.qes"));
        ASSERT_TRUE(w->SaveSettingsFile(here("second.qes"))) << where;
        const std::string first = read_file(here("first.qes"));
        EXPECT_GT(first.size(), 1000u);
        EXPECT_EQ(first, read_file(here("second.qes"))) << where;
    }
}

// The engine's own file of defaults comes back changed only in the keys
// whose value the transfer fixes: the significance flags follow the
// permutation counts, the phase is the project's, and the phase-unknown
// linkage test is the genotypic one.
TEST(SavingSettings, TheEnginesDefaultsChangeOnlyInTheFixedKeys) {
    const std::map<std::string, std::string> original = keys_of(defaults_file());
    struct Case {
        Kind kind;
        std::map<std::string, std::string> changed;
    };
    const Case cases[] = {
        {{"DNA", false, true},
         {{"TestSignificanceAMOVA", "1"}, {"TestSignificancePairewiseFST", "1"}, {"GameticPhaseIsKnown", "1"}}},
        {{"DNA", true, false},
         {{"TestSignificanceAMOVA", "1"}, {"TestSignificancePairewiseFST", "1"}, {"LinkageDisequilibriumTestType", "1"}}},
    };
    for (const Case& c : cases) {
        auto w = open_project(c.kind.type, c.kind.genotypic, c.kind.known);
        load(*w, defaults_file());
        const auto saved = saved_keys(*w);
        EXPECT_EQ(saved.size(), original.size());
        for (const auto& [key, value] : original) {
            auto fixed = c.changed.find(key);
            EXPECT_EQ(saved.at(key), fixed == c.changed.end() ? value : fixed->second)
                << key << (c.kind.known ? ", phase known" : ", phase unknown");
        }
    }
}

TEST(SavingSettings, NumbersConvertByTheirRowsKind) {
    struct Case {
        const char* edit;
        const char* text;
        const char* key;
        const char* value;
        bool known;
    };
    const Case cases[] = {
        {"EditNumStepsMKVChainHW", "1e5", "MarkovChainStepsHW", "100000", true},
        {"EditBurninSteps", "99.9", "GibbsBurnIn", "99", false},
        {"EditNumBurninStepsHWTest", "-7.9", "MarkovChainDememorisationStepsHW", "-7", true},
        {"EditPercentRecStepsZWB", "25", "GibbsPercentageOfRecSteps", "0.250000", false},
        {"EditDelWeight", " 2.5 ", "DeletionWeight", "2.500000", true},
    };
    for (const Case& c : cases) {
        auto w = open_project("DNA", true, c.known);
        set_text(*w, c.edit, c.text);
        EXPECT_EQ(saved_keys(*w).at(c.key), c.value) << c.edit << " '" << c.text << "'";
    }
    // Zero permutations ask for no test.
    auto w = open_project("DNA", false, true);
    set_text(*w, "EditNumPermAMOVA", "0");
    set_text(*w, "EditNumPermPopComp", "0");
    auto k = saved_keys(*w);
    for (const char* key :
         {"NumPermutationsAMOVA", "TestSignificanceAMOVA", "NumPermutationsFST", "TestSignificancePairewiseFST"})
        EXPECT_EQ(k.at(key), "0") << key;
    // The significant digits of EM give a power of ten.
    w->control<QComboBox>("ComboBoxSignifDigitsEM")->setCurrentIndex(w->control<QComboBox>("ComboBoxSignifDigitsEM")->findText("7"));
    EXPECT_EQ(saved_keys(*w).at("FrequencyThreshold"), "1.000000e-07");
    w->ControlsToSettings();
    EXPECT_DOUBLE_EQ(w->Settings.FrequencyThreshold, 1e-7);
}

// A bad number anywhere stops the transfer before anything changes: the
// message names the pane and the label the user sees, the settings object
// is as it was and no file is written.
TEST(SavingSettings, ABadNumberChangesNothing) {
    struct Case {
        const char* edit;
        const char* text;
        bool known;
        const char* named;
    };
    const Case cases[] = {
        // a decimal integer is asked
        {"EditNumPermAMOVA", "1e5", true, "'1e5' in AMOVA: Number of permutations is not a valid number"},
        // the last row
        {"EditNumPermMantel", "", true, "'' in Mantel test: Number of permutations is not a valid number"},
        // a row of the unknown phase
        {"EditGammaValue", "abc", false, "'abc' in ZWB algorithm: Gamma value is not a valid number"},
        // beyond an int
        {"EditNumStepsMKVChainHW", "1e12", true,
         "'1e12' in Hardy-Weinberg: Number of steps in Markov chain is not a valid number"},
        {"EditMissingLevel", "inf", true, "'inf' in General settings: Allowed level of missing data is not a valid"},
        {"EditNumBootSFS", "x", true,
         "'x' in Molecular diversity indices: Number of bootstrap replicates is not a valid number"},
    };
    for (const Case& c : cases) {
        RecordingShell shell;
        auto w = open_project("DNA", true, c.known);
        w->Settings.DeletionWeight = 0.25; // a row before every case's
        w->Settings.TaskNumber = 12345;
        set_text(*w, "EditDelWeight", "3");
        box(*w, "CheckBoxAMOVA")->setChecked(true);
        set_text(*w, c.edit, c.text);
        const QString before = w->CurrentSettingsFile;
        EXPECT_FALSE(w->SaveSettingsFile(here("bad.qes"))) << c.edit;
        EXPECT_FALSE(QFile::exists(here("bad.qes"))) << c.edit;
        EXPECT_EQ(w->CurrentSettingsFile, before);
        EXPECT_EQ(w->Settings.DeletionWeight, 0.25) << c.edit;
        EXPECT_EQ(w->Settings.TaskNumber, 12345) << c.edit;
        ASSERT_EQ(shell.messages.size(), 1) << c.edit;
        EXPECT_TRUE(shell.messages[0].contains(QLatin1String(c.named))) << shell.messages[0].toStdString();
        EXPECT_FALSE(w->ControlsToSettings());
    }
}

// Each box alone gives its bit of the task mask; the empty choice gives 0.
// The edits of the phase state not shown by the last load hold the
// engine's defaults, so a save after the phase changed (a batch after an
// unphased project, the Known radio clicked) takes their values.
TEST(SavingSettings, TheOtherPhaseStatesEditsHoldTheDefaults) {
    settings defaults;
    defaults.reset_initial_values();
    for (const bool known : {false, true}) {
        RecordingShell shell;
        auto w = open_project("DNA", true, known);
        box(*w, known ? "RadioButtonUnknownGamPhase" : "RadioButtonKnownGamPhase")->setChecked(true);
        ASSERT_TRUE(w->ControlsToSettings()) << (known ? "known" : "unknown");
        EXPECT_TRUE(shell.messages.isEmpty());
        if (!known) {
            EXPECT_EQ(w->Settings.MarkovChainStepsLD, defaults.MarkovChainStepsLD);
            EXPECT_EQ(w->Settings.MarkovChainDememorisationStepsLD, defaults.MarkovChainDememorisationStepsLD);
        } else {
            EXPECT_EQ(w->Settings.GibbsBurnIn, defaults.GibbsBurnIn);
            EXPECT_EQ(w->Settings.InitialConditionsEM, defaults.InitialConditionsEM);
        }
    }
}

TEST(SavingSettings, EachBoxAloneAddsItsBit) {
    struct Case {
        const char* box;
        int bit;
        const char* type;
        bool known;
    };
    const Case cases[] = {
        {nullptr, 0, "DNA", true},
        {"CheckBoxStandardDivIndices", 1, "DNA", true},
        {"CheckBoxMolDivIndices", 2, "DNA", true},
        {"CheckBoxDemogExpansion", 4, "DNA", true},
        {"CheckBoxSpatialExpansion", 4, "DNA", true},
        {"CheckBoxEstHaplFreqHaplData", 8, "DNA", true},
        {"CheckBoxUseEMAlgorithm", 8, "DNA", false},
        {"CheckBoxUseZWBAlgorithm", 8, "DNA", false},
        {"CheckBoxLinkageDiseqHaplot", 16, "DNA", true},
        {"CheckBoxLinkageDiseqGenot", 16, "DNA", false},
        {"CheckBoxHWTest", 32, "DNA", true},
        {"CheckBoxTajimaD", 64, "DNA", true},
        {"CheckBoxEwensWatterson", 128, "DNA", true},
        {"CheckBoxChakrabortyTest", 256, "DNA", true},
        {"CheckBoxAMOVA", 512, "DNA", true},
        {"CheckBoxLocusByLocusAMOVA", 512, "DNA", true},
        {"CheckBoxPairwiseFST", 1024, "DNA", true},
        {"CheckBoxCompPairwiseDiffs", 1024, "DNA", true},
        {"CheckBoxDeltaMuSqr", 1024, "MICROSAT", true},
        {"RadioButtonHaplDefDistMatPolymControl", 2048, "DNA", true},
        {"CheckBoxExactTestPopDiff", 8192, "DNA", true},
        {"CheckBoxFuFS", 16384, "DNA", true},
        {"CheckBoxGenotypeAssignment", 32768, "DNA", true},
        {"CheckBoxCompMantelTest", 65536, "DNA", true},
        // The other phase's boxes and a hidden (delta mu)^2 count not.
        {"CheckBoxEstHaplFreqHaplData", 0, "DNA", false},
        {"CheckBoxUseEMAlgorithm", 0, "DNA", true},
        {"CheckBoxDeltaMuSqr", 0, "DNA", true},
    };
    for (const Case& c : cases) {
        auto w = open_project(c.type, true, c.known);
        w->ResetSettings();
        ASSERT_TRUE(w->ControlsToSettings());
        ASSERT_EQ(w->Settings.TaskNumber, 0) << "after Reset";
        if (c.box) box(*w, c.box)->setChecked(true);
        ASSERT_TRUE(w->ControlsToSettings());
        EXPECT_EQ(w->Settings.TaskNumber, c.bit) << (c.box ? c.box : "none") << " " << c.type;
    }
}

// The mismatch bit counts once for both fits, and only while the mismatch
// pane is enabled; with the pane disabled neither fit is asked.
TEST(SavingSettings, MismatchBitRules) {
    auto w = open_project("DNA", false, true);
    box(*w, "CheckBoxDemogExpansion")->setChecked(true);
    box(*w, "CheckBoxSpatialExpansion")->setChecked(true);
    ASSERT_TRUE(w->ControlsToSettings());
    EXPECT_EQ(w->Settings.TaskNumber, 4);
    EXPECT_TRUE(w->Settings.MismatchDemogExp);
    EXPECT_TRUE(w->Settings.MismatchSpatialExp);
    qelui::setOwnEnabled(w->control("PanelMismatchDistribution"), false);
    ASSERT_TRUE(w->ControlsToSettings());
    EXPECT_EQ(w->Settings.TaskNumber & 4, 0);
    EXPECT_FALSE(w->Settings.MismatchDemogExp);
    EXPECT_FALSE(w->Settings.MismatchSpatialExp);
}

// Keys the rows leave alone keep what was loaded: the spatial-expansion
// parameters, the AMOVA distance of frequency data, the missing-data
// frequencies without standard indices, and the other phase's keys.
TEST(SavingSettings, KeysTheRowsLeaveAloneKeepTheirValues) {
    const std::string file = "[Setting for Calculations]\nMismatchSpatialExpNumParams=4\nDistanceMethodAMOVA=5\n"
                             "ComputeMissDataFreq=1\nComputeAllAlleleFreqs=1\nComputeStandardDiversityIndices=1\n"
                             "InitialCondEMLD=7\nComputeDvalues=1\nIterativeProcForFDist2=1\nEMCheckPhenRedundancy=1\n";
    auto w = open_project("FREQUENCY", false, true);
    load(*w, file);
    box(*w, "CheckBoxStandardDivIndices")->setChecked(false);
    auto k = saved_keys(*w);
    EXPECT_EQ(k.at("MismatchSpatialExpNumParams"), "4");
    EXPECT_EQ(k.at("DistanceMethodAMOVA"), "5");
    EXPECT_EQ(k.at("DistanceMethod"), "0"); // the frequency list's one item
    EXPECT_EQ(k.at("ComputeAllAlleleFreqs"), "0");
    EXPECT_EQ(k.at("ComputeMissDataFreq"), "1");
    EXPECT_EQ(k.at("InitialCondEMLD"), "7"); // a phase-unknown key
    EXPECT_EQ(k.at("IterativeProcForFDist2"), "1");
    EXPECT_EQ(k.at("EMCheckPhenRedundancy"), "1");

    auto u = open_project("DNA", true, false);
    load(*u, file);
    EXPECT_EQ(saved_keys(*u).at("ComputeDvalues"), "1"); // a phase-known key
    // Whole-haplotype tests need the phase: the type written is 0.
    u->control<QAbstractButton>("RadioButtonLocusByLocusHWE")->setChecked(false);
    u->control<QAbstractButton>("RadioButtonWholeHaploHWE")->blockSignals(true);
    u->control<QAbstractButton>("RadioButtonWholeHaploHWE")->setChecked(true);
    u->control<QAbstractButton>("RadioButtonWholeHaploHWE")->blockSignals(false);
    EXPECT_EQ(saved_keys(*u).at("TypeOfTestHW"), "0");
}

// Save, Save as, Load through their dialogs, and the default and associated
// settings files as targets.
TEST(SavingSettings, FileCommandsChooseTheirFiles) {
    ScriptedShell shell;
    auto w = open_project("DNA", false, true);
    EXPECT_EQ(w->AssociatedSettingsFile, here("p.qes"));
    set_text(*w, "EditNumPermMantel", "77");

    w->menuItem("MenuSaveSettings")->trigger();
    EXPECT_NE(read_file(w->DefaultSettingsPath).find("\nNumPermMantel=77\n"), std::string::npos);
    box(*w, "CheckBoxUseAssociatedSettings")->setChecked(true);
    set_text(*w, "EditNumPermMantel", "78");
    w->menuItem("MenuSaveSettings")->trigger();
    EXPECT_NE(read_file(here("p.qes")).find("\nNumPermMantel=78\n"), std::string::npos);
    EXPECT_EQ(w->CurrentSettingsFile, here("p.qes"));

    // Save as: a name without extension gets ".qes"; afterwards the current
    // settings file is the associated one again. A cancelled dialog writes nothing.
    shell.answers << here("mine") << QString();
    set_text(*w, "EditNumPermMantel", "79");
    w->control<QAbstractButton>("ButtonSaveSettings")->click();
    EXPECT_NE(read_file(here("mine.qes")).find("\nNumPermMantel=79\n"), std::string::npos);
    EXPECT_EQ(w->CurrentSettingsFile, here("p.qes"));
    QFile::remove(here("mine.qes"));
    w->menuItem("MenuSaveSettingsAs")->trigger();
    EXPECT_FALSE(QFile::exists(here("mine.qes")));
    EXPECT_EQ(shell.titles, QStringList({"Save current settings as ...", "Save current settings as ..."}));

    // Load: the chosen file becomes the current settings file.
    write_file(here("other.qes"), "[Setting for Calculations]\nNumPermMantel=55\n");
    shell.answers << here("other.qes");
    w->control<QAbstractButton>("ButtonLoadSettings")->click();
    EXPECT_EQ(w->control<QLineEdit>("EditNumPermMantel")->text(), QStringLiteral("55"));
    EXPECT_EQ(w->CurrentSettingsFile, here("other.qes"));
    EXPECT_EQ(shell.titles.last(), QStringLiteral("Open Qelevand settings file ..."));
    w->menuItem("MenuLoadSettings")->trigger(); // cancelled
    EXPECT_EQ(w->CurrentSettingsFile, here("other.qes"));
}

// Save as proposes the name of the file that Save would write, in the open
// project's folder (never the side directory, which is hidden); a cancelled
// dialog writes nothing and leaves the proposed file current.
TEST(SavingSettings, SaveAsProposesTheFileSaveWouldWrite) {
    ScriptedShell shell;
    QDir().mkpath(here("d"));
    auto w = start_window();
    ASSERT_TRUE(w->OpenFileByName(write_project("d/p.qep", project_text("DNA", false, true))));
    QFile::remove(w->DefaultSettingsPath);
    for (bool associated : {false, true}) {
        SCOPED_TRACE(associated ? "associated" : "default");
        box(*w, "CheckBoxUseAssociatedSettings")->setChecked(associated);
        shell.folders.clear();
        shell.names.clear();
        w->CurrentSettingsFile = here("elsewhere.qes");
        w->menuItem("MenuSaveSettingsAs")->trigger(); // cancelled
        const QString proposed = associated ? here("d/p.qes") : w->DefaultSettingsPath;
        EXPECT_EQ(shell.folders, QStringList{here("d")});
        EXPECT_EQ(shell.names, QStringList{proposed});
        EXPECT_EQ(w->CurrentSettingsFile, proposed);
        EXPECT_FALSE(QFile::exists(here("d/p.qes")));
        EXPECT_FALSE(QFile::exists(w->DefaultSettingsPath));
    }
    EXPECT_TRUE(shell.messages.isEmpty()) << shell.messages.join('\n').toStdString();
}

TEST(SavingSettings, AssociatedNameReplacesOnlyTheFilesOwnSuffix) {
    auto w = start_window();
    const std::pair<const char*, const char*> cases[] = {
        {"/d/p.qep", "/d/p.qes"},
        {"/d/a.qep.x/p.qep", "/d/a.qep.x/p.qes"},
        {"/d/a.b/p", "/d/a.b/p.qes"},
        {"/d/p.tar.qeb", "/d/p.tar.qes"},
    };
    for (auto [file, associated] : cases) {
        w->CurrentFile = file;
        w->AssociatedSettingsName();
        EXPECT_EQ(w->AssociatedSettingsFile.toStdString(), associated);
    }
}

// Closing the window saves the settings where the option says, writes the
// configuration and deletes the tree snapshots.
TEST(SavingSettings, ClosingSavesAndCleansUp) {
    for (bool associated : {false, true}) {
        auto w = open_project("DNA", false, true);
        box(*w, "CheckBoxUseAssociatedSettings")->setChecked(associated);
        QFile::remove(w->DefaultSettingsPath);
        QFile::remove(here("p.qes"));
        QFile::remove(w->ConfigurationPath);
        ASSERT_TRUE(QFile::exists(w->TreeSnapshotPath));
        ASSERT_TRUE(QFile::exists(w->TempTreeSnapshotPath));
        w->close();
        EXPECT_EQ(QFile::exists(here("p.qes")), associated);
        EXPECT_EQ(QFile::exists(w->DefaultSettingsPath), !associated);
        EXPECT_TRUE(QFile::exists(w->ConfigurationPath));
        EXPECT_FALSE(QFile::exists(w->TreeSnapshotPath));
        EXPECT_FALSE(QFile::exists(w->TempTreeSnapshotPath));
    }
}

TEST(SavingSettings, ResetRestoresTheDefaultsAndClearsTheMarks) {
    auto w = open_project("DNA", false, true);
    for (const char* b : {"CheckBoxAMOVA", "CheckBoxHWTest", "CheckBoxTajimaD", "CheckBoxStandardDivIndices",
                          "CheckBoxExactTestPopDiff", "CheckBoxDemogExpansion"})
        box(*w, b)->setChecked(true);
    set_text(*w, "EditNumPermMantel", "5");
    w->RefreshSettingsMarks();
    ASSERT_TRUE(w->nodeMarked("AMOVA"));
    w->control<QAbstractButton>("ButtonResetSettings")->click();
    for (const char* b : {"CheckBoxAMOVA", "CheckBoxHWTest", "CheckBoxTajimaD", "CheckBoxStandardDivIndices",
                          "CheckBoxExactTestPopDiff", "CheckBoxDemogExpansion"})
        EXPECT_FALSE(box(*w, b)->isChecked()) << b;
    for (const char* p : {"PanelSubAMOVA", "PanelMKVChainParamsHW", "PanelTajimaDParams", "PanelExactTestPopDiff",
                          "PanelSubMismatchDistribution", "GroupBoxSFS"})
        EXPECT_FALSE(qelui::ownEnabled(w->control(p))) << p;
    for (const char* n : {"AMOVA", "Genetic structure", "Calculation settings", "Hardy-Weinberg", "Neutrality tests"})
        EXPECT_FALSE(w->nodeMarked(n)) << n;
    EXPECT_EQ(w->control<QLineEdit>("EditNumPermMantel")->text(), QStringLiteral("1000"));
    // The engine's defaults, as its file of defaults holds them, come back
    // but for the phase, which is the project's.
    auto saved = saved_keys(*w);
    auto original = keys_of(defaults_file());
    original["GameticPhaseIsKnown"] = "1";
    original["TestSignificanceAMOVA"] = "1";
    original["TestSignificancePairewiseFST"] = "1";
    EXPECT_EQ(saved, original);
}

// A settings file written by hand leaves out keys the panes show their
// choices by: what the engine would run from the file, the window runs too
// and saves again.
TEST(SavingSettings, WhatTheEngineRunsFromAFileTheWindowKeeps) {
    const std::string head = "[Setting for Calculations]\n";
    const std::string matrix = "[[DistanceMatrix]]\nMatrixSize=2\nMatrixData={\nh1 h2\n0\n1 0\n}\n";
    struct Case {
        const char* name;
        const char* type;
        bool genotypic, known, with_matrix;
        std::string settings;
        std::map<std::string, std::string> saved;
        int bits_on, bits_off;
    };
    const Case cases[] = {
        // The engine computes the standard indices by bit 1 of TaskNumber alone.
        {"standard indices by their bit", "DNA", false, true, false, head + "TaskNumber=1\n",
         {{"ComputeStandardDiversityIndices", "1"}}, 1, 0},
        {"the key without the bit", "DNA", false, true, false, head + "TaskNumber=0\nComputeStandardDiversityIndices=1\n",
         {{"ComputeStandardDiversityIndices", "0"}}, 0, 1},
        // No theta box is offered for genotypes of unknown phase.
        {"theta of unphased genotypes", "MICROSAT", true, false, false, head + "TaskNumber=2\nComputeTheta=1\n",
         {{"ComputeTheta", "1"}}, 2, 0},
        // The distance matrix a frequency project gives stays chosen;
        // without one, conventional F-statistics stand in.
        {"frequencies with a matrix", "FREQUENCY", false, true, true,
         head + "TaskNumber=512\nHaplAMOVA=1\nComputeDistanceMatrixAMOVA=0\n",
         {{"ComputeDistanceMatrixAMOVA", "0"}, {"ComputeConventionalFST", "0"}}, 512, 0},
        {"frequencies without a matrix", "FREQUENCY", false, true, false,
         head + "TaskNumber=512\nHaplAMOVA=1\nComputeDistanceMatrixAMOVA=0\n",
         {{"ComputeDistanceMatrixAMOVA", "0"}, {"ComputeConventionalFST", "1"}}, 512, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_file(side() + "qel_run.qes", c.settings);
        auto w = start_window();
        ASSERT_TRUE(w->OpenFileByName(write_project(
            "p.qep", project_text(c.type, c.genotypic, c.known) + (c.with_matrix ? matrix : std::string()))));
        auto keys = saved_keys(*w);
        for (const auto& [key, value] : c.saved)
            EXPECT_EQ(keys[key], value) << key;
        const int task = std::atoi(keys["TaskNumber"].c_str());
        EXPECT_EQ(task & c.bits_on, c.bits_on) << task;
        EXPECT_EQ(task & c.bits_off, 0) << task;
    }
}
