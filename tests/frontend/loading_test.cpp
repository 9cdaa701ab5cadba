// Loading a settings file into the controls.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <regex>
#include <sstream>
#include <string>

#include "frontend_fixture.h"
#include "support/distinct_settings.h"
#include "support/test_files.h"

namespace {

// Two samples in one group, with haplotypes: a project whose gametic phase counts as known. The
// samples carry no data, as these tests look only at the controls.
const char* const dna_haplotypic = "[Profile]\nDataType=DNA\nGenotypicData=0\n[Data]\n[[Samples]]\n"
                                   "SampleName=\"a\"\nSampleName=\"b\"\n[[Structure]]\nStructureName=\"s\"\n"
                                   "Group={\"a\" \"b\"}\n";
// Differs from the project above only in holding genotypes of unknown phase, so a difference
// between the two windows comes from the phase.
const char* const dna_unphased = "[Profile]\nDataType=DNA\nGenotypicData=1\nGameticPhase=0\n[Data]\n[[Samples]]\n"
                                 "SampleName=\"a\"\nSampleName=\"b\"\n[[Structure]]\nStructureName=\"s\"\n"
                                 "Group={\"a\" \"b\"}\n";
const char* const microsat_haplotypic = "[Profile]\nDataType=MICROSAT\nGenotypicData=0\n[Data]\n[[Samples]]\n"
                                        "SampleName=\"a\"\nSampleName=\"b\"\n";

// A window with the project open and the settings file loaded.
std::unique_ptr<TMainFormQelevand> loaded(const char* project, const std::string& settings_text) {
    // The project is opened before the settings are loaded, because what a box shows depends on
    // the project's data as well as on the file: the Tajima box, for one, stays unchecked for
    // microsatellites.
    auto w = fronttest::start_window();
    EXPECT_TRUE(w->OpenFileByName(fronttest::write_project("p.qep", project)));
    write_file("s.qes", settings_text);
    w->LoadSettingsFile(QDir::currentPath() + "/s.qes");
    return w;
}

// Puts the keys under the section heading of a settings file. Keys that are not passed are absent
// from the file, which several tests rely on.
std::string settings_with(const std::string& keys) {
    return "[Setting for Calculations]\n" + keys;
}

bool checked(TMainFormQelevand& w, const char* name) { return w.control<QAbstractButton>(name)->isChecked(); }
QString item(TMainFormQelevand& w, const char* name) { return w.control<QComboBox>(name)->currentText(); }

// The engine's file of defaults with every value replaced by a distinct one
// of the same form within its key's domain.
std::string distinct_settings(std::map<std::string, std::string>& values) {
    // Distinct values make a mix-up visible: if a control were filled from a neighbouring key, it
    // would show a wrong number. The map returns the value given to each key, and the tests
    // compute what they expect from it.
    return with_distinct_values(read_file(QEL_SOURCE_DIR "/tests/settings/golden/default_settings.qes"),
                                {{"GameticPhaseIsKnown", "0"}, {"PrintPopDistMat", "0"}}, &values);
}

// The text an edit shows for a value of the file: whole numbers as they
// are, real numbers with 15 significant digits.
QString shown(const std::string& value, double factor = 1) {
    // Text without a point or exponent is kept as written. Anything else, or a value to be scaled,
    // goes through a double and is printed again.
    if (value.find_first_of(".e") == std::string::npos && factor == 1) return QString::fromStdString(value);
    char text[40];
    // Fifteen digits hide the noise of binary fractions: 0.07 times 100 is 7.000000000000001 as a
    // double but prints as "7".
    std::snprintf(text, sizeof text, "%.15g", std::strtod(value.c_str(), nullptr) * factor);
    return QString::fromLatin1(text);
}

} // namespace

TEST(LoadingSettings, MismatchBoxesNeedTheirTaskBit) {
    // Bit 4 of the task mask turns on the mismatch analysis, and the two keys choose the expansion
    // models. With the bit set, each box follows its own key.
    auto w = loaded(dna_haplotypic, settings_with("TaskNumber=4\nMismatchDemogExp=1\nMismatchSpatialExp=0\n"));
    EXPECT_TRUE(checked(*w, "CheckBoxDemogExpansion"));
    EXPECT_FALSE(checked(*w, "CheckBoxSpatialExpansion"));
    // Loaded into the same window, where the demographic box is checked. With the bit gone both
    // boxes must be cleared, although both keys are 1.
    write_file("s.qes", settings_with("TaskNumber=0\nMismatchDemogExp=1\nMismatchSpatialExp=1\n"));
    w->LoadSettingsFile(QDir::currentPath() + "/s.qes");
    EXPECT_FALSE(checked(*w, "CheckBoxDemogExpansion"));
    EXPECT_FALSE(checked(*w, "CheckBoxSpatialExpansion"));
}

// A settings file chooses the engine only when it names it: one without the
// key "qelecore64" (the examples' files, or files other programs write)
// leaves the window's choice as it was.
TEST(LoadingSettings, TheEngineChoiceStaysWhenTheFileDoesNotNameIt) {
    auto w = loaded(dna_haplotypic, settings_with("TaskNumber=1\n"));
    auto* box = w->control<QCheckBox>("CheckBox64bitComputation");
    QAction* item = w->menuItem("MenuRun64bitQelecore");
    // Both starting choices are tried, since a loader that reset the engine to a fixed one would
    // pass with one of them.
    for (bool chosen : {false, true}) {
        SCOPED_TRACE(chosen ? "qelecore64 chosen" : "the window chosen");
        // external is the choice expected after the load. A key with an empty value counts as not
        // naming the engine, so the first two cases keep the window's choice, while 0 and 1
        // replace it.
        const struct {
            const char* keys;
            bool external;
        } cases[] = {{"TaskNumber=1\n", chosen}, {"TaskNumber=1\nqelecore64=\n", chosen},
                     {"TaskNumber=1\nqelecore64=0\n", false}, {"TaskNumber=1\nqelecore64=1\n", true}};
        for (const auto& c : cases) {
            SCOPED_TRACE(c.keys);
            // Set again for each case, because the load before may have changed the box.
            box->setChecked(chosen);
            write_file("s.qes", settings_with(c.keys));
            w->LoadSettingsFile(QDir::currentPath() + "/s.qes");
            // The box, the menu item and the stored setting hold the same choice and must agree
            // after a load.
            EXPECT_EQ(box->isChecked(), c.external);
            EXPECT_EQ(item->isChecked(), c.external);
            EXPECT_EQ(w->Settings.qelecore64 != 0, c.external);
        }
    }
}

// The AMOVA and population-comparison panes offer one choice of distances:
// after a load both show the file's, with the panels of computed distances
// enabled exactly for computed distances.
TEST(LoadingSettings, BothStructurePanesShowTheLoadedDistanceChoice) {
    auto w = fronttest::start_window();
    ASSERT_TRUE(w->OpenFileByName(fronttest::write_project("p.qep", dna_haplotypic)));
    // Item 2 stands for conventional FST, item 1 for computed distances and item 0 for neither.
    // The last case repeats the first, to show that the lists and panels also come back from item
    // 2.
    const struct {
        const char* keys;
        int item;
    } cases[] = {{"ComputeDistanceMatrixAMOVA=1\nComputeConventionalFST=0\n", 1},
                 {"ComputeDistanceMatrixAMOVA=0\nComputeConventionalFST=0\n", 0},
                 {"ComputeDistanceMatrixAMOVA=0\nComputeConventionalFST=1\n", 2},
                 {"ComputeDistanceMatrixAMOVA=1\nComputeConventionalFST=0\n", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        write_file("s.qes", settings_with(std::string("TaskNumber=512\n") + c.keys));
        w->LoadSettingsFile(QDir::currentPath() + "/s.qes");
        EXPECT_EQ(w->control<QComboBox>("ComboBoxDistChoiceAMOVA")->currentIndex(), c.item);
        EXPECT_EQ(w->control<QComboBox>("ComboBoxDistChoicePopComp")->currentIndex(), c.item);
        // The panel's own flag is read, so a disabled pane around it does not affect the answer.
        EXPECT_EQ(qelui::ownEnabled(w->control("PanelCompDistAMOVA")), c.item == 1);
        EXPECT_EQ(qelui::ownEnabled(w->control("PanelCompDistPopComp")), c.item == 1);
    }
}

TEST(LoadingSettings, ListsOfTheEMPane) {
    struct Case {
        const char* keys;
        const char* epsilon;
        const char* digits;
    };
    // The digits are shown as a plain count: 1e-5 gives 5 and 0.01 gives 2. A value between the
    // items still selects one: an epsilon of 3e-7 shows as 1e-7, and 1.0000000000004e-12 as 1e-12.
    const Case cases[] = {
        {"EpsilonValue=1e-9\nFrequencyThreshold=1e-5\n", "1e-9", "5"},
        {"EpsilonValue=3e-7\nFrequencyThreshold=0.01\n", "1e-7", "2"},
        {"EpsilonValue=1e-5\nFrequencyThreshold=1e-7\n", "1e-5", "7"},
        {"EpsilonValue=1.0000000000004e-12\nFrequencyThreshold=0.003\n", "1e-12", "4"},
        {"EpsilonValue=1e-12\nFrequencyThreshold=0.0001\n", "1e-12", "4"},
    };
    for (const Case& c : cases) {
        // Each case gets a new window, because a list may keep its earlier item when nothing
        // matches, and that item could hide a failure.
        auto w = loaded(dna_unphased, settings_with(std::string("TaskNumber=0\n") + c.keys));
        EXPECT_EQ(item(*w, "ComboBoxEpsilonValueEM"), QString::fromLatin1(c.epsilon)) << c.keys;
        EXPECT_EQ(item(*w, "ComboBoxSignifDigitsEM"), QString::fromLatin1(c.digits)) << c.keys;
    }
    // A threshold of 0 has no item: the list keeps what it showed.
    auto w = loaded(dna_unphased, settings_with("FrequencyThreshold=1e-6\n"));
    write_file("s.qes", settings_with("FrequencyThreshold=0\n"));
    w->LoadSettingsFile(QDir::currentPath() + "/s.qes");
    EXPECT_EQ(item(*w, "ComboBoxSignifDigitsEM"), QStringLiteral("6"));
}

TEST(LoadingSettings, MicrosatellitesNeverCheckTajimaOrFu) {
    // 16448 is 16384 + 64, the bits of Fu's and Tajima's tests. The same mask goes to three
    // projects, and only DNA of known phase may show the boxes checked.
    auto w = loaded(microsat_haplotypic, settings_with("TaskNumber=16448\n"));
    EXPECT_FALSE(checked(*w, "CheckBoxTajimaD"));
    EXPECT_FALSE(checked(*w, "CheckBoxFuFS"));
    auto d = loaded(dna_haplotypic, settings_with("TaskNumber=16448\n"));
    EXPECT_TRUE(checked(*d, "CheckBoxTajimaD"));
    EXPECT_TRUE(checked(*d, "CheckBoxFuFS"));
    // DNA alone is not enough: with genotypes of unknown phase both boxes stay unchecked too.
    auto u = loaded(dna_unphased, settings_with("TaskNumber=16448\n"));
    EXPECT_FALSE(checked(*u, "CheckBoxTajimaD"));
    EXPECT_FALSE(checked(*u, "CheckBoxFuFS"));
}

TEST(LoadingSettings, AMissingFileShowsTheDefaultsSilently) {
    fronttest::RecordingShell shell;
    // Starts from values that differ from the defaults: 77 permutations, a deletion weight of 0.5
    // and bit 2 for the diversity box. Otherwise a load that did nothing would look like a load of
    // defaults.
    auto w = loaded(dna_haplotypic, settings_with("TaskNumber=2\nNumPermMantel=77\nDeletionWeight=0.5\n"));
    EXPECT_EQ(w->control<QLineEdit>("EditNumPermMantel")->text(), QStringLiteral("77"));
    w->LoadSettingsFile(QDir::currentPath() + "/absent.qes");
    // The engine's defaults, as its file of defaults writes them.
    const std::string defaults = read_file(QEL_SOURCE_DIR "/tests/settings/golden/default_settings.qes");
    std::smatch m;
    // The expected number is taken from the file of defaults instead of being typed here. The
    // leading line break ties the match to the whole key, and the ASSERT guards the use of the
    // captured digits below.
    ASSERT_TRUE(std::regex_search(defaults, m, std::regex("\nNumPermMantel=(\\d+)\n")));
    EXPECT_EQ(w->control<QLineEdit>("EditNumPermMantel")->text().toStdString(), m[1].str());
    EXPECT_EQ(w->control<QLineEdit>("EditDelWeight")->text(), QStringLiteral("1"));
    EXPECT_FALSE(checked(*w, "CheckBoxMolDivIndices"));
    // The absent file brings the defaults without a message box; loading a path that does not
    // exist is no error here.
    EXPECT_TRUE(shell.messages.isEmpty());
}

TEST(LoadingSettings, EveryKeyShowsByItsRuleInBothPhaseStates) {
    std::map<std::string, std::string> v;
    const std::string file = distinct_settings(v);
    // How a value is compared: N as the text of an edit, C as a box checked for anything but 0, P
    // as an edit showing the value times 100.
    enum Rule { N, C, P };
    // When a row applies: A in both phase states, K only when the phase is known, U only when it
    // is unknown.
    enum Phase { A, K, U };
    struct Row {
        const char* key;
        const char* control;
        Rule rule;
        Phase phase;
    };
    // A key may appear more than once. MakeExactTestLD has one box for each phase state,
    // GammaAValueAMOVA fills an edit on two panes, and NumBootstrapReplicatesEM both checks a box
    // and fills the edit with its count. A new key with a plain control belongs here; combined
    // rules are checked after the loop.
    const Row rows[] = {
        {"DeletionWeight", "EditDelWeight", N, A},
        {"TransitionWeight", "EditTransitionWeight", N, A},
        {"TranversionWeight", "EditTransversionWeight", N, A},
        {"AllowedLevelOfMissingData", "EditMissingLevel", N, A},
        {"XMLOutput", "CheckBoxXMLOutput", C, A},
        {"qelecore64", "CheckBox64bitComputation", C, A},
        {"ComputeSumStatsWithinGroups", "CheckBoxSumStatGroupLevel", C, A},
        {"KeepNullDistrib", "CheckBoxKeepAMOVANullDistrib", C, A},
        {"MakeHWExactTest", "CheckBoxHWTest", C, A},
        {"MarkovChainStepsHW", "EditNumStepsMKVChainHW", N, A},
        {"MarkovChainDememorisationStepsHW", "EditNumBurninStepsHWTest", N, A},
        {"MakeExactTestLD", "CheckBoxLinkageDiseqHaplot", C, K},
        {"MakeExactTestLD", "CheckBoxLinkageDiseqGenot", C, U},
        {"MarkovChainStepsLD", "EditNumStepsMKChainLDHaplot", N, K},
        {"MarkovChainStepsLD", "EditNumPermutLDGenot", N, U},
        {"MarkovChainDememorisationStepsLD", "EditNumDememoStepsMkChainLDHaplot", N, K},
        {"ComputeDvalues", "CheckBoxComputeDPrime", C, K},
        {"InitialCondEMLD", "EditNumInitCondEMLDGenot", N, U},
        {"PrintFlagHistogramLD", "CheckBoxWriteLDHistFileHaplot", C, K},
        {"PrintFlagHistogramLD", "CheckBoxWriteLDHistFileGenot", C, U},
        {"SignificanceLevelLD", "EditDPrimeSignifLevel", N, K},
        {"SignificanceLevelLD", "EditLDGenotSignifLevel", N, U},
        {"ComputeStandardDiversityIndices", "CheckBoxStandardDivIndices", C, A},
        {"PrintMinSpannNetworkPop", "CheckBoxCompMSTMolDiv", C, A},
        {"GammaAValue", "EditGammaAMolDiv", N, A},
        {"ComputeAllAlleleFreqs", "CheckBoxEstAllFreqs", C, A},
        {"ComputeMissDataFreq", "CheckBoxCalcMissDataFreq", C, A},
        {"ComputePopSFS", "CheckBoxPopSFS", C, A},
        {"ComputeJointSFS", "CheckBoxJointSFS", C, A},
        {"ComputeMultiSFS", "CheckBoxMultiSFS", C, A},
        {"NumBootSFS", "EditNumBootSFS", N, A},
        {"NumBootExpDem", "EditNumBootstrapMismatch", N, A},
        {"ComputeAllAllelesEM", "CheckBoxEstAllFreqsHaplData", C, K},
        {"EliminateRedondHaplodefs", "CheckBoxSearchSharedHapl", C, K},
        {"InitialConditionsEM", "EditNumStartingPointsEM", N, U},
        {"MaximumNumOfIterationsEM", "EditMaxNumIterEM", N, U},
        {"EMUseZipper", "CheckBoxEMZipper", C, U},
        {"RecessiveAllelesEM", "CheckBoxRecessiveDataEM", C, U},
        {"NumBootstrapReplicatesEM", "CheckBoxEstSDWithBootstrap", C, U},
        {"NumBootstrapReplicatesEM", "EditNumBootstrapsEM", N, U},
        {"NumInitCondBootstrapEM", "EditNumStartPointsBootstrapEM", N, U},
        {"GibbsInferGamPhase", "CheckBoxUseZWBAlgorithm", C, U},
        {"GibbsAlphaInitValue", "EditDirichletAlphaPrior", N, U},
        {"GibbsEpsilonValue", "EditEpsilonPrior", N, U},
        {"GibbsBurnIn", "EditBurninSteps", N, U},
        {"GibbsGamma", "EditGammaValue", N, U},
        {"GibbsSamplingInterval", "EditSamplingInterval", N, U},
        {"GibbsNumSamples", "EditGibbsSamples", N, U},
        {"GibbsHetSiteInfluenceZone", "EditHetSiteInfluenceZone", N, U},
        {"GibbsPercentageOfRecSteps", "EditPercentRecStepsZWB", P, U},
        {"GibbsOutputGamPhase", "CheckBoxOutputFiles", C, U},
        {"PopSpecificFST", "CheckBoxPopSpecificFST", C, A},
        {"PopSpecificFIS", "CheckBoxPopSpecificFIS", C, A},
        {"NumPermutationsAMOVA", "EditNumPermAMOVA", N, A},
        {"GammaAValueAMOVA", "EditGammaAValAMOVA", N, A},
        {"GammaAValueAMOVA", "EditGammaAValPopComp", N, A},
        {"PrintDistanceMatrix", "CheckBoxPrintDistMatrixAMOVA", C, A},
        {"ComputePairwiseFST", "CheckBoxPairwiseFST", C, A},
        {"ComputeDeltaMuSqr", "CheckBoxDeltaMuSqr", C, A},
        {"PrintMissIntermatchs", "CheckBoxCompPairwiseDiffs", C, A},
        {"UnequalPopSizeDiv", "CheckBoxCompRelSizes", C, A},
        {"PrintSlatkinsDist", "CheckBoxSlatkinDist", C, A},
        {"PrintConcestryCoeff", "CheckBoxReynoldDist", C, A},
        {"NumPermutationsFST", "EditNumPermPopComp", N, A},
        {"FSTSignifLevel", "EditSignifLevelPopComp", N, A},
        {"NumPermutPopDiff", "EditNumStepsMKVChainPopDiff", N, A},
        {"NumDememoPopDiff", "EditNumDememoStepsPopDiff", N, A},
        {"PrintHistoPopDiff", "CheckBoxHistoPopDiff", C, A},
        {"SignLevelPopDiff", "EditSignifLevelPopDiff", N, A},
        {"DetectSelectedLoci", "CheckBoxDetectSelectedLoci", C, A},
        {"UseHierarchicalIslandModel", "CheckBoxUseHierarchicalIslandModel", C, A},
        {"NumberOfGroupsForFDist2", "EditNumGroupsToSimulate", N, A},
        {"NumberOfDemesForFDist2", "EditNumDemesPerGroupToSimulate", N, A},
        {"NumberOfSimsForFDist2", "EditNumSimsFDist2", N, A},
        {"UseSimFileForFDist2", "CheckBoxUseSimFile", C, A},
        {"TargetHetLowBound", "EditMinTargetHet", N, A},
        {"TargetHetHighBound", "EditMaxTargetHet", N, A},
        {"MinDafFreq", "EditMinDAFFreq", N, A},
        {"NumIterationsNeutralityTests", "EditNumSamplesEwensTest", N, A},
        {"NumSimulFuTest", "EditNumSamplesTajimaDTest", N, A},
        {"NumPermMantel", "EditNumPermMantel", N, A},
    };
    for (const char* project : {dna_haplotypic, dna_unphased}) {
        auto w = loaded(project, file);
        // Compares pointers, not texts. That works because the loop takes its values from these
        // same two constants.
        const bool known = project == dna_haplotypic;
        const std::string where = known ? "phase known" : "phase unknown";
        for (const Row& r : rows) {
            if ((r.phase == K && !known) || (r.phase == U && known)) continue;
            // Checked before the lookup, because operator[] would add an absent key with an empty
            // value and the row would then be compared with that.
            ASSERT_TRUE(v.count(r.key)) << r.key;
            const std::string& value = v[r.key];
            // The flag is read as a number, so any value other than 0 counts as checked.
            if (r.rule == C)
                EXPECT_EQ(checked(*w, r.control), std::strtod(value.c_str(), nullptr) != 0) << r.key << ", " << where;
            else
                EXPECT_EQ(w->control<QLineEdit>(r.control)->text(), shown(value, r.rule == P ? 100 : 1))
                    << r.key << ", " << where;
        }
        const int task = std::atoi(v["TaskNumber"].c_str());
        // Tests one bit of the mask. The numbers passed are the bits themselves, not their
        // positions: bit(8192) looks at 1 << 13.
        auto bit = [task](int b) { return (task & b) != 0; };
        EXPECT_EQ(checked(*w, "CheckBoxMolDivIndices"), bit(2)) << where;
        EXPECT_EQ(checked(*w, "CheckBoxExactTestPopDiff"), bit(8192)) << where;
        EXPECT_EQ(checked(*w, "CheckBoxChakrabortyTest"), bit(256)) << where;
        EXPECT_EQ(checked(*w, "CheckBoxCompMantelTest"), bit(65536)) << where;
        EXPECT_EQ(checked(*w, "CheckBoxGenotypeAssignment"), bit(32768)) << where;
        EXPECT_EQ(checked(*w, "CheckBoxDemogExpansion"), bit(4)) << where; // the flag is 1
        // Both conditions are needed: the AMOVA bit in the task mask and the haplotype key other
        // than 0.
        EXPECT_EQ(checked(*w, "CheckBoxAMOVA"), bit(512) && std::atoi(v["HaplAMOVA"].c_str()) != 0) << where;
        // Here either one is enough, unlike the AMOVA box: the task bit or the key of its own.
        EXPECT_EQ(checked(*w, "CheckBoxEwensWatterson"),
                  bit(128) || std::atoi(v["EwensWattersonHomozygosityTest"].c_str()) != 0)
            << where;
        // The bit counts only when the phase is known, so for the second project the box must be
        // unchecked whatever the mask holds.
        EXPECT_EQ(checked(*w, "CheckBoxTajimaD"), bit(64) && known) << where;
        EXPECT_EQ(checked(*w, "CheckBoxFuFS"), bit(16384) && known) << where;
        if (known) {
            EXPECT_EQ(checked(*w, "CheckBoxEstHaplFreqHaplData"), bit(8));
        }
        // ComputeTheta is a mask of its own whose bits follow the order of the names below: 1 Hom,
        // 2 S, 4 K, 8 Pi. A value of 5, for example, would check the first and the third.
        const int theta = std::atoi(v["ComputeTheta"].c_str());
        const char* const thetas[4] = {"CheckBoxThetaHom", "CheckBoxThetaS", "CheckBoxThetaK", "CheckBoxThetaPi"};
        // Genotypes of unknown phase get every estimator but theta(k), which
        // needs the phase.
        for (int b = 0; b < 4; ++b) {
            // Index 2 is the K box. For unknown phase it has to be unchecked and disabled even if
            // its bit is set, which the two checks below test together.
            const bool computed = known || b != 2;
            EXPECT_EQ(checked(*w, thetas[b]), computed && (theta & (1 << b)) != 0) << thetas[b] << ", " << where;
            EXPECT_EQ(qelui::ownEnabled(w->control(thetas[b])), computed) << thetas[b] << ", " << where;
        }
        // The key's number is the position in the list, so reordering the items would change what
        // existing files mean.
        EXPECT_EQ(w->control<QComboBox>("ComboBoxDistDNAMolDiv")->currentIndex(),
                  std::atoi(v["DistanceMethod"].c_str()));
        // Three panes offer this distance and share one key, so a single load has to move all
        // three lists.
        for (const char* list : {"ComboBoxDNADistAMOVA", "ComboBoxDNADistPopComp", "ComboBoxDNADistDetSel"})
            EXPECT_EQ(w->control<QComboBox>(list)->currentIndex(), std::atoi(v["DistanceMethodAMOVA"].c_str()))
                << list;
        EXPECT_EQ(w->control<QLabel>("LabelSimFileName")->text().toStdString(), v["SimFileNameForFDist2"]);
        const bool infer = std::atoi(v["InferHaplotypeDefinitionFromDistanceMatrix"].c_str()) != 0;
        // One key drives a radio button on three panes, and all of them must agree with it.
        for (const char* radio : {"RadioButtonHaplDefDistMatHaplFreql", "RadioButtonHaplDefDistMatPolymControl",
                                  "RadioButtonInfDistMatNeutrTest"})
            EXPECT_EQ(checked(*w, radio), infer) << radio;
        const int hw = std::atoi(v["TypeOfTestHW"].c_str());
        // Unknown phase leaves only the locus-by-locus test, whatever the key says. With known
        // phase 1 means the whole haplotype and 2 means both, while any other value falls back to
        // locus by locus.
        const char* hw_radio = known && hw == 1   ? "RadioButtonWholeHaploHWE"
                               : known && hw == 2 ? "RadioButtonBothHWE"
                                                  : "RadioButtonLocusByLocusHWE";
        EXPECT_TRUE(checked(*w, hw_radio)) << where;
        const int spatial = std::atoi(v["MismatchSpatialExpNumParams"].c_str());
        // Values below 2 have no button of their own, so nothing is expected for them. Otherwise 2
        // selects the shared button for 3 and 4 parameters, 3 the one for 3, and larger values the
        // one for 4.
        if (spatial >= 2) {
            EXPECT_TRUE(checked(*w, spatial == 2 ? "RadioButtonSpExp3And4Param"
                                                 : spatial == 3 ? "RadioButtonSpExp3Param" : "RadioButtonSpExp4Param"));
        }
    }
}

TEST(LoadingSettings, KeysLeftOutShowTheirDefaults) {
    // A file that holds only its task mask, loaded over one where every key
    // has another value, shows what a file holding every key at its default
    // shows: the keys left out take their defaults (for this project's data,
    // 1000 permutations of the linkage test of genotypes of unknown phase).
    std::map<std::string, std::string> v;
    const std::string distinct = distinct_settings(v);
    // The mask is 2 + 16 + 512 = 530. Both files carry it, so the two windows can differ only
    // through the keys that were left out.
    const int task = 2 | 16 | 512;
    // This window first takes a value other than the default for as many keys as possible. A key
    // that the second load skipped would keep that value and show up in the comparison.
    auto over = loaded(dna_unphased, distinct);
    write_file("s.qes", settings_with("TaskNumber=" + std::to_string(task) + "\n"));
    over->LoadSettingsFile(QDir::currentPath() + "/s.qes");

    settings s;
    // The project's kind of data is set before the reset, because some defaults depend on it; the
    // number of linkage permutations checked below is one.
    s.ProjectGenotypicData = 1;
    s.ProjectGameticPhase = 0;
    s.reset_initial_values();
    // Set after the reset, so that the reset cannot replace the mask.
    s.TaskNumber = task;
    my_string path("defaults.qes");
    // An ASSERT, since the next step reads the file written here and a failed write would turn the
    // comparison into nonsense.
    ASSERT_EQ(s.print_settings(path), 1);
    auto complete = loaded(dna_unphased, read_file("defaults.qes"));

    // Two fixed values are checked first. The loops below only compare window with window, and two
    // windows wrong in the same way would still agree.
    EXPECT_EQ(over->control<QLineEdit>("EditNumPermutLDGenot")->text(), QStringLiteral("1000"));
    EXPECT_EQ(over->control<QLineEdit>("EditDelWeight")->text(), QStringLiteral("1"));
    for (QLineEdit* edit : complete->findChildren<QLineEdit*>()) {
        const QString name = edit->objectName();
        // Qt gives inner widgets, such as the edit inside a spin box, a name starting with "qt_"
        // or no name. They are no controls of the form and cannot be looked up by name in the
        // other window.
        if (name.isEmpty() || name.startsWith(QLatin1String("qt_"))) continue;
        // Matched by name and not by position, so the order in which findChildren returns the
        // controls does not matter.
        EXPECT_EQ(over->control<QLineEdit>(name)->text(), edit->text()) << name.toStdString();
    }
    // Radio buttons are left out: a group whose value has no button of its
    // own (a spatial expansion of 0 parameters) keeps the button it showed.
    for (QCheckBox* box : complete->findChildren<QCheckBox*>()) {
        const QString name = box->objectName();
        if (name.isEmpty() || name.startsWith(QLatin1String("qt_"))) continue;
        EXPECT_EQ(checked(*over, name.toLatin1().constData()), box->isChecked()) << name.toStdString();
    }
    for (QComboBox* list : complete->findChildren<QComboBox*>()) {
        const QString name = list->objectName();
        if (name.isEmpty() || name.startsWith(QLatin1String("qt_"))) continue;
        // The index is compared because the items are the same in both windows, and a list with
        // nothing selected then shows as -1.
        EXPECT_EQ(over->control<QComboBox>(name)->currentIndex(), list->currentIndex()) << name.toStdString();
    }
}
