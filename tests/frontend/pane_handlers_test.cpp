// The handlers of the settings panes, driven through the real controls.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>

#include "frontend_fixture.h"
#include "scripted_shell.h"

using namespace fronttest;

namespace {

// Check boxes, radio buttons and push buttons all derive from QAbstractButton, so one lookup
// serves them all.
QAbstractButton* button(TMainFormQelevand& w, const char* name) { return w.control<QAbstractButton>(name); }
bool checked(TMainFormQelevand& w, const char* name) { return button(w, name)->isChecked(); }
// A click toggles a box whatever the state of its panel.
void click(TMainFormQelevand& w, const char* name) { button(w, name)->toggle(); }
bool enabled(TMainFormQelevand& w, const char* name) { return qelui::ownEnabled(w.control(name)); }

// What the user's choice in a drop-down list does: the item changes and the
// list reports the choice.
void choose(TMainFormQelevand& w, const char* list, int item) {
    // setCurrentIndex does not emit activated, which Qt keeps for a choice by the user, so it is
    // emitted by hand. A handler may move the list on to another item, so read the result back
    // with item() instead of assuming the one passed.
    auto* combo = w.control<QComboBox>(list);
    combo->setCurrentIndex(item);
    emit combo->activated(item);
}
int item(TMainFormQelevand& w, const char* list) { return w.control<QComboBox>(list)->currentIndex(); }

} // namespace

TEST(PaneHandlers, NeutralityTestsShareTheirPanelAndMark) {
    auto w = open_project("DNA", false, true);
    // Two boxes share one panel. After on, on and off again, Fu's Fs alone must hold the panel and
    // the mark; the next click releases both, up to the top node.
    click(*w, "CheckBoxTajimaD");
    click(*w, "CheckBoxFuFS");
    click(*w, "CheckBoxTajimaD"); // off while Fu's Fs stays on
    EXPECT_TRUE(enabled(*w, "PanelTajimaDParams"));
    EXPECT_TRUE(w->nodeMarked("Neutrality tests"));
    click(*w, "CheckBoxFuFS");
    EXPECT_FALSE(enabled(*w, "PanelTajimaDParams"));
    EXPECT_FALSE(w->nodeMarked("Neutrality tests"));
    EXPECT_FALSE(w->nodeMarked("Calculation settings"));

    // Ewens-Watterson off with Tajima's D on and Chakraborty off unmarks.
    click(*w, "CheckBoxTajimaD");
    click(*w, "CheckBoxEwensWatterson");
    EXPECT_TRUE(enabled(*w, "PanelEwensTest"));
    click(*w, "CheckBoxEwensWatterson");
    EXPECT_FALSE(enabled(*w, "PanelEwensTest"));
    EXPECT_FALSE(w->nodeMarked("Neutrality tests"));
    // With Chakraborty's test on, the same two clicks on Ewens-Watterson leave the mark in place,
    // unlike the round before.
    click(*w, "CheckBoxChakrabortyTest");
    click(*w, "CheckBoxEwensWatterson");
    click(*w, "CheckBoxEwensWatterson");
    EXPECT_TRUE(w->nodeMarked("Neutrality tests"));
}

// Each box enables its sub-panel and marks its node and its groups.
TEST(PaneHandlers, BoxesEnableTheirPanelsAndMarkTheirNodes) {
    struct Case {
        const char* box;
        // Null when the box has no sub-panel, as for CheckBoxGenotypeAssignment; the panel checks
        // are then skipped. It may also name a plain control, such as CheckBoxEstAllFreqsHaplData.
        const char* panel;
        const char* node;
        // The node one level above. Where no group lies between, this is the top node,
        // "Calculation settings", itself.
        const char* group;
        // Passed to open_project as its last argument; false for the boxes tested on data of
        // unknown phase.
        bool known;
    };
    // Some rows share a panel and a node, such as the two mismatch boxes and the two AMOVA boxes.
    // Each of them must be able to switch both on its own.
    const Case cases[] = {
        {"CheckBoxMolDivIndices", "PanelMolDivIndices", "Molecular diversity indices", "Calculation settings", true},
        {"CheckBoxDemogExpansion", "PanelSubMismatchDistribution", "Mismatch distribution", "Calculation settings", true},
        {"CheckBoxSpatialExpansion", "PanelSubMismatchDistribution", "Mismatch distribution", "Calculation settings", true},
        {"CheckBoxCompMantelTest", "PanelSubMantelTest", "Mantel test", "Calculation settings", true},
        {"CheckBoxHWTest", "PanelMKVChainParamsHW", "Hardy-Weinberg", "Linkage disequilibrium", true},
        {"CheckBoxLinkageDiseqHaplot", "PanelSubLinkageDiseqHaplot", "Pairwise linkage", "Linkage disequilibrium", true},
        {"CheckBoxLinkageDiseqGenot", "PanelSubLinkageDiseqGenot", "Pairwise linkage", "Linkage disequilibrium", false},
        {"CheckBoxAMOVA", "PanelSubAMOVA", "AMOVA", "Genetic structure", true},
        {"CheckBoxLocusByLocusAMOVA", "PanelSubAMOVA", "AMOVA", "Genetic structure", true},
        {"CheckBoxExactTestPopDiff", "PanelExactTestPopDiff", "Population differentiation", "Genetic structure", true},
        {"CheckBoxCompPairwiseDiffs", "PanelPairwiseDiffSettings", "Population comparisons", "Genetic structure", true},
        {"CheckBoxPairwiseFST", "PanelPairwiseDiffSettings", "Population comparisons", "Genetic structure", true},
        {"CheckBoxUseEMAlgorithm", "GroupBoxEstHaplFreqGenotData", "EM algorithm", "Haplotype inference", false},
        {"CheckBoxUseZWBAlgorithm", "GroupBoxZWBBayesianAlgorithm", "ZWB algorithm", "Haplotype inference", false},
        {"CheckBoxEstHaplFreqHaplData", "CheckBoxEstAllFreqsHaplData", "Haplotype inference", "Calculation settings", true},
        {"CheckBoxGenotypeAssignment", nullptr, "Genotype assignment", "Calculation settings", true},
    };
    for (const Case& c : cases) {
        // Each row gets a fresh window and reset settings, so the clicked box is the one thing
        // that can hold a panel or a mark. A box left on from another row could keep a shared
        // panel enabled and fail the checks after the second click.
        auto w = open_project("DNA", true, c.known);
        w->ResetSettings();
        click(*w, c.box);
        if (c.panel) {
            EXPECT_TRUE(enabled(*w, c.panel)) << c.box;
        }
        EXPECT_TRUE(w->nodeMarked(c.node)) << c.box;
        EXPECT_TRUE(w->nodeMarked(c.group)) << c.box;
        EXPECT_TRUE(w->nodeMarked("Calculation settings")) << c.box;
        click(*w, c.box);
        if (c.panel) {
            EXPECT_FALSE(enabled(*w, c.panel)) << c.box;
        }
        // After switching off, the node and the top node are checked; a group in between is not.
        EXPECT_FALSE(w->nodeMarked(c.node)) << c.box;
        EXPECT_FALSE(w->nodeMarked("Calculation settings")) << c.box;
    }
}

TEST(PaneHandlers, SubPanelsOfParameters) {
    auto w = open_project("DNA", true, false);
    struct Case {
        const char* box;
        const char* panel;
    };
    for (const Case& c : {Case{"CheckBoxEstSDWithBootstrap", "PanelEstSDBootstrap"},
                          Case{"CheckBoxComputeDPrime", "PanelComputeDPrime"},
                          Case{"CheckBoxWriteLDHistFileHaplot", "PanelGenerateHistogramDPrime"},
                          Case{"CheckBoxWriteLDHistFileGenot", "PanelGenerateHistoGenot"},
                          Case{"CheckBoxHistoPopDiff", "PanelHistoPopDiff"},
                          Case{"CheckBoxDetectSelectedLoci", "PanelDetectSelLoci"}}) {
        // setChecked signals just when the state changes. On followed by off guarantees at least
        // one change, so the handler runs and the box ends off whatever the project loaded.
        button(*w, c.box)->setChecked(true);
        button(*w, c.box)->setChecked(false);
        EXPECT_FALSE(enabled(*w, c.panel)) << c.box;
        click(*w, c.box);
        EXPECT_TRUE(enabled(*w, c.panel)) << c.box;
    }
    // The zipper version of EM has no bootstrap.
    button(*w, "CheckBoxEstSDWithBootstrap")->setChecked(true);
    // The bootstrap box stays checked while it is disabled. That is why its panel comes back by
    // itself once the zipper is switched off again.
    click(*w, "CheckBoxEMZipper");
    EXPECT_TRUE(enabled(*w, "PanelZipperEM"));
    EXPECT_FALSE(enabled(*w, "CheckBoxEstSDWithBootstrap"));
    EXPECT_FALSE(enabled(*w, "PanelEstSDBootstrap"));
    click(*w, "CheckBoxEMZipper");
    EXPECT_FALSE(enabled(*w, "PanelZipperEM"));
    EXPECT_TRUE(enabled(*w, "CheckBoxEstSDWithBootstrap"));
    EXPECT_TRUE(enabled(*w, "PanelEstSDBootstrap"));
    // The individual level switches population-specific FIS for FST.
    click(*w, "CheckBoxIncludeIndividualLevel");
    // The start state of this box is not assumed: FIS must be enabled exactly when the box is
    // checked, and FST exactly when it is not.
    EXPECT_EQ(enabled(*w, "CheckBoxPopSpecificFIS"), checked(*w, "CheckBoxIncludeIndividualLevel"));
    EXPECT_NE(enabled(*w, "CheckBoxPopSpecificFST"), checked(*w, "CheckBoxIncludeIndividualLevel"));
    // Hidden panels follow their boxes' visibility rules.
    click(*w, "CheckBoxUseHierarchicalIslandModel");
    // These two panels are shown and hidden rather than enabled, so the check asks for visibility,
    // again against the state the box now has.
    EXPECT_EQ(qelui::ownVisible(w->control("PanelDefineNumGroups")), checked(*w, "CheckBoxUseHierarchicalIslandModel"));
    click(*w, "CheckBoxUseSimFile");
    EXPECT_EQ(qelui::ownVisible(w->control("PanelUseSimFile")), checked(*w, "CheckBoxUseSimFile"));
    // The one handler that writes the settings object.
    button(*w, "CheckBoxOutputFiles")->setChecked(true);
    // The setting follows the box as a number: 1 when checked, and 0 after the click below.
    EXPECT_EQ(w->Settings.GibbsOutputGamPhase, 1);
    click(*w, "CheckBoxOutputFiles");
    EXPECT_EQ(w->Settings.GibbsOutputGamPhase, 0);
}

// The node of the selection scan is marked at once; its groups wait for
// the next full refresh.
TEST(PaneHandlers, DetectingLociMarksOnlyItsNode) {
    auto w = open_project("DNA", false, true);
    w->ResetSettings();
    click(*w, "CheckBoxDetectSelectedLoci");
    EXPECT_TRUE(w->nodeMarked("Detecting loci under selection"));
    // Other boxes mark their groups within the click, as BoxesEnableTheirPanelsAndMarkTheirNodes
    // checks. Here both levels above stay unmarked until RefreshSettingsMarks is called.
    EXPECT_FALSE(w->nodeMarked("Genetic structure"));
    EXPECT_FALSE(w->nodeMarked("Calculation settings"));
    w->RefreshSettingsMarks();
    EXPECT_TRUE(w->nodeMarked("Genetic structure"));
}

TEST(PaneHandlers, StandardIndicesEnableSpectraForSequencesOnly) {
    // Each pair is a data type and whether the spectrum box must become enabled. std::pair turns
    // the literals into const char*, so names of different lengths still give the one element type
    // the list needs.
    for (auto [type, sfs] : {std::pair{"DNA", true}, std::pair{"RFLP", true}, std::pair{"MICROSAT", false},
                             std::pair{"STANDARD", false}}) {
        auto w = open_project(type, false, true);
        w->ResetSettings();
        click(*w, "CheckBoxStandardDivIndices");
        EXPECT_EQ(enabled(*w, "GroupBoxSFS"), sfs) << type;
        // Unlike the spectra, this box is enabled for all four data types.
        EXPECT_TRUE(enabled(*w, "CheckBoxEstAllFreqs")) << type;
        EXPECT_TRUE(w->nodeMarked("Molecular diversity indices"));
        click(*w, "CheckBoxStandardDivIndices");
        EXPECT_FALSE(enabled(*w, "GroupBoxSFS"));
        EXPECT_FALSE(enabled(*w, "CheckBoxCalcMissDataFreq"));
    }
}

TEST(PaneHandlers, PairwiseBoxesShareTheirPanel) {
    auto w = open_project("MICROSAT", false, true);
    w->ResetSettings();
    // Both boxes are on before the checks: the FST box brings the Slatkin distance and the other
    // one the relative sizes, inside one common panel.
    click(*w, "CheckBoxPairwiseFST");
    click(*w, "CheckBoxCompPairwiseDiffs");
    EXPECT_TRUE(enabled(*w, "CheckBoxSlatkinDist"));
    EXPECT_TRUE(enabled(*w, "CheckBoxCompRelSizes"));
    // Switching FST off disables its own distances, but the panel and the mark stay because the
    // pairwise differences are still on.
    click(*w, "CheckBoxPairwiseFST");
    EXPECT_FALSE(enabled(*w, "CheckBoxSlatkinDist"));
    EXPECT_FALSE(enabled(*w, "CheckBoxReynoldDist"));
    EXPECT_TRUE(enabled(*w, "PanelPairwiseDiffSettings"));
    EXPECT_TRUE(w->nodeMarked("Population comparisons"));
    // Checked while the panel is enabled, and it stays checked when the panel goes off. The mark
    // disappears all the same.
    click(*w, "CheckBoxDeltaMuSqr");
    click(*w, "CheckBoxCompPairwiseDiffs");
    EXPECT_FALSE(enabled(*w, "PanelPairwiseDiffSettings"));
    EXPECT_FALSE(enabled(*w, "CheckBoxCompRelSizes"));
    EXPECT_FALSE(w->nodeMarked("Population comparisons")); // until (delta mu)^2 is clicked again
    // Two clicks take the box off and on again, so it ends checked as before, but its handler has
    // now run and sets the marks.
    click(*w, "CheckBoxDeltaMuSqr");
    click(*w, "CheckBoxDeltaMuSqr");
    EXPECT_TRUE(w->nodeMarked("Population comparisons"));
    EXPECT_TRUE(w->nodeMarked("Genetic structure"));
}

// The three panes' haplotype-definition radios show one choice, whichever
// of the six is clicked.
TEST(PaneHandlers, HaplotypeDefinitionRadiosFollowEachOther) {
    // The same index in both arrays means the same pane, so original[i] and infer[i] are the two
    // choices of one pane.
    const char* const original[] = {"RadioButtonHaplDefOriginalPolymControl", "RadioButtonHaplDefOriginalHaplFreq",
                                    "RadioButtonUseOrigDefNeutrTest"};
    // Controls are looked up by these strings, so a name must stay exactly as the form has it,
    // including the final l of RadioButtonHaplDefDistMatHaplFreql.
    const char* const infer[] = {"RadioButtonHaplDefDistMatPolymControl", "RadioButtonHaplDefDistMatHaplFreql",
                                 "RadioButtonInfDistMatNeutrTest"};
    auto w = open_project("DNA", false, true);
    // Each round ends on the original definition, so the next one starts from the opposite choice
    // and its first setChecked is a real change. Three rounds let each pane lead once in both
    // directions.
    for (int i = 0; i < 3; ++i) {
        button(*w, infer[i])->setChecked(true);
        for (const char* r : infer)
            EXPECT_TRUE(checked(*w, r)) << "after " << infer[i] << ": " << r;
        button(*w, original[i])->setChecked(true);
        for (const char* r : original)
            EXPECT_TRUE(checked(*w, r)) << "after " << original[i] << ": " << r;
    }
}

TEST(PaneHandlers, WholeHaplotypeTestsNeedAKnownPhase) {
    for (bool known : {false, true}) {
        auto w = open_project("DNA", true, known);
        button(*w, "CheckBoxHWTest")->setChecked(true);
        for (const char* r : {"RadioButtonWholeHaploHWE", "RadioButtonBothHWE"}) {
            // Selected first so that checking r is a change in both rounds, and so that a refused
            // choice has a known one to return to.
            button(*w, "RadioButtonLocusByLocusHWE")->setChecked(true);
            button(*w, r)->setChecked(true); // disabled for the unknown phase, but loading may check it
            // With a known phase r stays checked and the locus-by-locus radio goes off. With an
            // unknown phase the choice is undone: r is off and locus by locus is on again.
            EXPECT_EQ(checked(*w, r), known) << r;
            EXPECT_EQ(checked(*w, "RadioButtonLocusByLocusHWE"), !known) << r;
        }
    }
}

TEST(PaneHandlers, DistanceChoiceOfFrequencyData) {
    auto w = open_project("FREQUENCY", false, true);
    // Item 1 does not hold for frequency data: both lists end at 2, and the panels for computing
    // distances stay disabled.
    choose(*w, "ComboBoxDistChoiceAMOVA", 1); // "Compute distance matrix"
    EXPECT_EQ(item(*w, "ComboBoxDistChoiceAMOVA"), 2);
    EXPECT_EQ(item(*w, "ComboBoxDistChoicePopComp"), 2);
    EXPECT_FALSE(enabled(*w, "PanelCompDistAMOVA"));
    EXPECT_FALSE(enabled(*w, "PanelCompDistPopComp"));
    // The other pane behaves alike: choosing 0 there also brings both lists back to 2.
    choose(*w, "ComboBoxDistChoicePopComp", 0);
    EXPECT_EQ(item(*w, "ComboBoxDistChoicePopComp"), 2);
    EXPECT_EQ(item(*w, "ComboBoxDistChoiceAMOVA"), 2);

    // For DNA the choice is kept and copied to the other pane: 1 enables both distance panels, and
    // 0 chosen on the other list disables them.
    auto d = open_project("DNA", false, true);
    choose(*d, "ComboBoxDistChoicePopComp", 1);
    EXPECT_EQ(item(*d, "ComboBoxDistChoiceAMOVA"), 1);
    EXPECT_TRUE(enabled(*d, "PanelCompDistAMOVA"));
    EXPECT_TRUE(enabled(*d, "PanelCompDistPopComp"));
    choose(*d, "ComboBoxDistChoiceAMOVA", 0);
    EXPECT_EQ(item(*d, "ComboBoxDistChoicePopComp"), 0);
    EXPECT_FALSE(enabled(*d, "PanelCompDistPopComp"));
}

// A distance chosen on any of the three structure panes shows on the other
// two; so does the gamma value.
TEST(PaneHandlers, DistanceListsOfTheThreePanes) {
    struct Case {
        // The first list is the one the user changes; the other two have to follow it.
        const char* lists[3];
        int item;
    };
    // The three DNA rows use items 2, 6 and 4, so each is a real change for lists the row before
    // has already set. The spelling MIcrosat is the control's own name.
    const Case cases[] = {
        {{"ComboBoxDNADistDetSel", "ComboBoxDNADistAMOVA", "ComboBoxDNADistPopComp"}, 2},
        {{"ComboBoxDNADistAMOVA", "ComboBoxDNADistPopComp", "ComboBoxDNADistDetSel"}, 6},
        {{"ComboBoxDNADistPopComp", "ComboBoxDNADistAMOVA", "ComboBoxDNADistDetSel"}, 4},
        {{"ComboBoxRFLPDistPopComp", "ComboBoxRFLPDistAMOVA", "ComboBoxRFLPDistDetSel"}, 1},
        {{"ComboBoxMicrosatDistDetSel", "ComboBoxMIcrosatDistAMOVA", "ComboBoxMicrosatDistPopComp"}, 1},
        {{"ComboBoxStandardDistAMOVA", "ComboBoxStandardDistPopComp", "ComboBoxStandardDistDetSel"}, 0},
    };
    auto w = open_project("DNA", false, true);
    // One DNA window serves every row, so the lists of the other data types have to follow each
    // other there too.
    for (const Case& c : cases) {
        choose(*w, c.lists[0], c.item);
        for (const char* other : {c.lists[1], c.lists[2]})
            EXPECT_EQ(item(*w, other), c.item) << c.lists[0] << " → " << other;
    }
    // The last DNA row left item 4, so 2 is a change. This time the text is compared, which shows
    // that the followers hold the same distance and not just the same index.
    choose(*w, "ComboBoxDNADistDetSel", 2);
    for (const char* list : {"ComboBoxDNADistAMOVA", "ComboBoxDNADistPopComp"})
        EXPECT_EQ(w->control<QComboBox>(list)->currentText(), QStringLiteral("Kimura 2P"));
    // setText emits textChanged but not textEdited, so the copying to the other two fields must
    // not depend on typed input.
    w->control<QLineEdit>("EditGammaAValDetSel")->setText("0.75");
    EXPECT_EQ(w->control<QLineEdit>("EditGammaAValAMOVA")->text(), QStringLiteral("0.75"));
    EXPECT_EQ(w->control<QLineEdit>("EditGammaAValPopComp")->text(), QStringLiteral("0.75"));
}

// Each option's box and Options menu item show one state, whichever is clicked.
TEST(PaneHandlers, OptionMirrors) {
    const std::pair<const char*, const char*> options[] = {
        {"CheckBoxAppendResults", "MenuAppendResults"},
        {"CheckBoxKeepAMOVANullDistrib", "MenuKeepAmovaNullDistributions"},
        {"CheckBoxSumStatGroupLevel", "MenuComputeStatisticsAtGroupLevel"},
        {"CheckBox64bitComputation", "MenuRun64bitQelecore"},
        {"CheckBoxXMLOutput", "MenuXMLOutput"},
        {"CheckBoxUseAssociatedSettings", "MenuUseAssociatedSettings"},
    };
    auto w = start_window();
    for (auto [box, menu] : options) {
        QAction* item = w->menuItem(menu);
        // Each round flips the option three times, so it ends in the opposite state and the second
        // round tries the other directions. From off: on, off, on; then off, on, off.
        for (int i = 0; i < 2; ++i) {
            click(*w, box);
            EXPECT_EQ(item->isChecked(), checked(*w, box)) << box;
            item->trigger();
            EXPECT_EQ(checked(*w, box), item->isChecked()) << menu;
            // Without this extra flip both rounds would start from the same state and test the
            // same thing twice.
            item->trigger();
        }
    }
    for (bool on : {false, true}) {
        button(*w, "CheckBoxXMLOutput")->setChecked(on);
        // The XML option also shows or hides the R button together with the separator beside it.
        EXPECT_EQ(qelui::ownVisible(w->control("ToolButtonRprocess")), on);
        EXPECT_EQ(qelui::ownVisible(w->control("ToolButtonSeparator2")), on);
        button(*w, "CheckBoxUseAssociatedSettings")->setChecked(on);
        // One of the two radios must be checked for either state of the box, so the pair keeps
        // showing which settings apply.
        EXPECT_TRUE(checked(*w, on ? "RadioButtonUseAssociatedSettings" : "RadioButtonUseInterfaceSettings"));
    }
    // The prompt's pair inverts each other: two clicks bring both back.
    QAction* prompt = w->menuItem("MenuPromptForHandlingUnphasedData");
    // Both states are recorded instead of assumed. Menu item and box need not agree at the start;
    // what counts is that one click changes both and the second restores them.
    const bool menu_before = prompt->isChecked(), box_before = checked(*w, "CheckBoxHandlingUnknownGamPhase");
    prompt->trigger();
    EXPECT_NE(checked(*w, "CheckBoxHandlingUnknownGamPhase"), box_before);
    EXPECT_NE(prompt->isChecked(), menu_before);
    prompt->trigger();
    EXPECT_EQ(checked(*w, "CheckBoxHandlingUnknownGamPhase"), box_before);
    EXPECT_EQ(prompt->isChecked(), menu_before);
}

// Switching the associated settings on loads the project's settings file.
TEST(PaneHandlers, AssociatedSettingsAreLoadedWhenChosen) {
    auto w = open_project("DNA", false, true);
    // Written after the project is open and before the box is checked, so 321 can reach the field
    // just through the switch. p.qes is the project's own name with the settings suffix.
    write_file(QDir::currentPath() + "/p.qes", "[Setting for Calculations]\nNumPermMantel=321\n");
    button(*w, "CheckBoxUseAssociatedSettings")->setChecked(true);
    EXPECT_EQ(w->control<QLineEdit>("EditNumPermMantel")->text(), QStringLiteral("321"));
    EXPECT_EQ(w->CurrentSettingsFile, QDir::currentPath() + "/p.qes");
    EXPECT_TRUE(w->menuItem("MenuUseAssociatedSettings")->isChecked());
}

TEST(PaneHandlers, HelperProgramsAreChosenThroughDialogs) {
    ScriptedShell shell;
    auto w = start_window();
    // The answers are queued for all three dialogs at once: a path, a cancel, and a path for the
    // simulation file. Their order must match the order of the calls below.
    shell.answers << "/usr/bin/myeditor" << QString() << "/d/sims.txt";
    button(*w, "ButtonBrowseTextEditor")->click();
    EXPECT_EQ(w->TextEditorPath, QStringLiteral("/usr/bin/myeditor"));
    EXPECT_EQ(w->control<QLabel>("LabelTextEditorLocation")->text(), QStringLiteral("/usr/bin/myeditor"));
    button(*w, "ButtonBrowseTextEditor")->click(); // cancelled
    // The null answer leaves the earlier choice alone instead of emptying the path.
    EXPECT_EQ(w->TextEditorPath, QStringLiteral("/usr/bin/myeditor"));
    w->ButtonBrowseSimFileClick();
    // The chosen file goes to two places, the label the user sees and the SimFileName field, and
    // both are checked.
    EXPECT_EQ(w->control<QLabel>("LabelSimFileName")->text(), QStringLiteral("/d/sims.txt"));
    EXPECT_EQ(w->SimFileName, QStringLiteral("/d/sims.txt"));
    // The editor title appears twice because the cancelled dialog was shown too. The parentheses
    // keep the commas of the list from splitting the macro's arguments.
    EXPECT_EQ(shell.titles, QStringList({"Select a text editor...", "Select a text editor...",
                                         "Select a simulation file..."}));
}
