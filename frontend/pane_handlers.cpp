// The handlers of the settings panes and of the configuration tab: a box
// enables the sub-panel of its parameters and marks its tree node, controls
// that show one choice on several panes follow each other, and each option
// of the configuration tab mirrors its item of the Options menu. None of
// them touches the settings object (but the phase-output box); the values
// reach it when the settings are saved.
#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTabWidget>

#include "form_layout.h"
#include "mainform.h"
#include "platform/qel_shell.h"

namespace {

// The group marks recomputed after a handler, in this order.
enum Groups { NO_GROUPS = 0, LD = 1, GS = 2, CALC = 4 };

} // namespace

// The lookup is by object name and goes through QAbstractButton, so it serves check boxes and
// radio buttons alike. The result is used at once, so the name must be that of a button on the
// form: a misspelt name compiles and only shows up at run time.
bool TMainFormQelevand::isChecked(const char* name) const {
    return control<QAbstractButton>(QString::fromLatin1(name))->isChecked();
}

// Changes only whether the control can be used; a tick or value in it is left for the caller to
// deal with.
void TMainFormQelevand::enableControl(const char* name, bool on) {
    qelui::setOwnEnabled(control(QString::fromLatin1(name)), on);
}

// Qt emits toggled only when setChecked really changes the state, and it does so before setChecked
// returns. The handler connected to the button therefore runs nested inside this call, and setting
// a button to the state it already has runs nothing. The handlers that copy a choice to each other
// rely on this to come to an end.
void TMainFormQelevand::checkControl(const char* name, bool on) {
    control<QAbstractButton>(QString::fromLatin1(name))->setChecked(on);
}

// The argument is a sum of bits: LD | CALC is 1 | 4 = 5, which runs the first and the third
// refresh and skips the second. NO_GROUPS runs none, for callers that refresh the groups
// themselves later.
void TMainFormQelevand::markGroups(int groups) {
    if (groups & LD) MarkLinkageDisequilibriumNode();
    if (groups & GS) MarkGeneticStructureNode();
    if (groups & CALC) MarkCalculationSettingsNode();
}

// A box that marks its node while it or a partner is checked.
void TMainFormQelevand::markWithPartner(const char* node, bool on, const char* partner, int groups) {
    // A null partner ends the test before isChecked is reached, so nullptr stands for a node that
    // depends on the given state alone. With a partner, unchecking one box leaves the mark while
    // the other is still checked.
    markNode(QString::fromLatin1(node), on || (partner && isChecked(partner)));
    markGroups(groups);
}

// Handles the box that shares its tree node with CheckBoxMolDivIndices. The spectrum group needs
// both the box and a suitable data type, so with the box checked and data other than DNA or RFLP
// the three controls of the loop are enabled and GroupBoxSFS stays disabled.
void TMainFormQelevand::CheckBoxStandardDivIndicesClick() {
    const bool on = isChecked("CheckBoxStandardDivIndices");
    for (const char* name : {"GroupBoxCalcAllFreqs", "CheckBoxEstAllFreqs", "CheckBoxCalcMissDataFreq"})
        enableControl(name, on);
    // Site-frequency spectra need sequences.
    enableControl("GroupBoxSFS", on && (Summary.data_type == FRONT_DNA || Summary.data_type == FRONT_RFLP));
    // The partner here and in the next handler name each other, so the node loses its mark only
    // when the second of the two boxes is unchecked, whichever that is.
    markWithPartner("Molecular diversity indices", on, "CheckBoxMolDivIndices", CALC);
}

void TMainFormQelevand::CheckBoxMolDivIndicesClick() {
    const bool on = isChecked("CheckBoxMolDivIndices");
    enableControl("PanelMolDivIndices", on);
    markWithPartner("Molecular diversity indices", on, "CheckBoxStandardDivIndices", CALC);
}

// Serves both expansion boxes. It reads the two states afresh instead of asking which box changed,
// so the shared panel and the mark go off only when neither is checked.
void TMainFormQelevand::CheckBoxMismatchDistributionClick() {
    const bool on = isChecked("CheckBoxDemogExpansion") || isChecked("CheckBoxSpatialExpansion");
    enableControl("PanelSubMismatchDistribution", on);
    markWithPartner("Mismatch distribution", on, nullptr, CALC);
}

void TMainFormQelevand::CheckBoxSpatialExpansionClick() { CheckBoxMismatchDistributionClick(); }

// The allele-frequency box is enabled by this box alone, while the node's mark also depends on the
// shared-haplotype search.
void TMainFormQelevand::CheckBoxEstHaplFreqHaplDataClick() {
    const bool on = isChecked("CheckBoxEstHaplFreqHaplData");
    enableControl("CheckBoxEstAllFreqsHaplData", on);
    markWithPartner("Haplotype inference", on, "CheckBoxSearchSharedHapl", CALC);
}

// This search has no sub-panel to enable, so only the mark and the calculation group are brought
// up to date.
void TMainFormQelevand::CheckBoxSearchSharedHaplClick() {
    markWithPartner("Haplotype inference", isChecked("CheckBoxSearchSharedHapl"), "CheckBoxEstHaplFreqHaplData", CALC);
}

// Two nodes depend on this box: its own, which follows it directly, and the haplotype inference
// node, which stays marked while the ZWB box is checked.
void TMainFormQelevand::CheckBoxUseEMAlgorithmClick() {
    const bool on = isChecked("CheckBoxUseEMAlgorithm");
    enableControl("GroupBoxEstHaplFreqGenotData", on);
    markNode(QStringLiteral("EM algorithm"), on);
    // NO_GROUPS puts off the group refresh to the last line of the handler, so that it is done
    // once, after the nodes and panels are set.
    markWithPartner("Haplotype inference", on, "CheckBoxUseZWBAlgorithm", NO_GROUPS);
    // The zipper panel follows its own box and not the EM box, so switching EM on does not open
    // the zipper parameters while the zipper is unchecked.
    enableControl("PanelZipperEM", isChecked("CheckBoxEMZipper"));
    markGroups(CALC);
}

// Mirror of the EM handler: each names the other as partner, so changing from one algorithm to the
// other keeps the haplotype inference node marked as long as one of them is checked.
void TMainFormQelevand::CheckBoxUseZWBAlgorithmClick() {
    const bool on = isChecked("CheckBoxUseZWBAlgorithm");
    enableControl("GroupBoxZWBBayesianAlgorithm", on);
    markNode(QStringLiteral("ZWB algorithm"), on);
    markWithPartner("Haplotype inference", on, "CheckBoxUseEMAlgorithm", CALC);
}

// Looks at its own box only. While the zipper is on, CheckBoxEMZipperClick has disabled this box,
// so the user cannot open the bootstrap panel from here.
void TMainFormQelevand::CheckBoxEstSDWithBootstrapClick() {
    enableControl("PanelEstSDBootstrap", isChecked("CheckBoxEstSDWithBootstrap"));
}

// The zipper version of EM gives no bootstrap standard deviations.
void TMainFormQelevand::CheckBoxEMZipperClick() {
    const bool on = isChecked("CheckBoxEMZipper");
    enableControl("PanelZipperEM", on);
    enableControl("CheckBoxEstSDWithBootstrap", !on);
    // The bootstrap box keeps its tick while it is disabled, and the panel is worked out from both
    // boxes. With bootstrap checked, turning the zipper on gives !true && true = false and closes
    // the panel; turning it off gives true && true and opens it again, without a new click on the
    // bootstrap box.
    enableControl("PanelEstSDBootstrap", !on && isChecked("CheckBoxEstSDWithBootstrap"));
}

void TMainFormQelevand::CheckBoxCompMantelTestClick() {
    const bool on = isChecked("CheckBoxCompMantelTest");
    enableControl("PanelSubMantelTest", on);
    markWithPartner("Mantel test", on, nullptr, CALC);
}

void TMainFormQelevand::CheckBoxLinkageDiseqHaplotClick() {
    const bool on = isChecked("CheckBoxLinkageDiseqHaplot");
    enableControl("PanelSubLinkageDiseqHaplot", on);
    // The two group bits are needed because a linkage test counts in the linkage disequilibrium
    // group as well as in the calculation settings; the same holds for the genotype and
    // Hardy-Weinberg handlers.
    markWithPartner("Pairwise linkage", on, nullptr, LD | CALC);
}

void TMainFormQelevand::CheckBoxLinkageDiseqGenotClick() {
    const bool on = isChecked("CheckBoxLinkageDiseqGenot");
    enableControl("PanelSubLinkageDiseqGenot", on);
    markWithPartner("Pairwise linkage", on, nullptr, LD | CALC);
}

// A detail of a test and not a test of its own, so it opens its panel and leaves the tree marks
// alone. The two histogram boxes below work in the same way.
void TMainFormQelevand::CheckBoxComputeDPrimeClick() {
    enableControl("PanelComputeDPrime", isChecked("CheckBoxComputeDPrime"));
}

void TMainFormQelevand::CheckBoxWriteLDHistFileHaplotClick() {
    enableControl("PanelGenerateHistogramDPrime", isChecked("CheckBoxWriteLDHistFileHaplot"));
}

void TMainFormQelevand::CheckBoxWriteLDHistFileGenotClick() {
    enableControl("PanelGenerateHistoGenot", isChecked("CheckBoxWriteLDHistFileGenot"));
}

// Opens the Markov chain parameters of the test. The node has no partner box, so its mark follows
// this box exactly.
void TMainFormQelevand::CheckBoxHWTestClick() {
    const bool on = isChecked("CheckBoxHWTest");
    enableControl("PanelMKVChainParamsHW", on);
    markWithPartner("Hardy-Weinberg", on, nullptr, LD | CALC);
}

// Tajima's D and Fu's Fs share their panel of parameters.
void TMainFormQelevand::tajimaOrFuClick(const char* box, const char* other) {
    if (isChecked(box)) {
        enableControl("PanelTajimaDParams", true);
        markNode(QStringLiteral("Neutrality tests"), true);
    } else if (!isChecked(other)) {
        enableControl("PanelTajimaDParams", false);
        markNode(QStringLiteral("Neutrality tests"), false);
    }
    // Run in all three cases, also when panel and node were left alone.
    markGroups(CALC);
}

// The argument order matters: first the box that was toggled, then the one that can keep the
// shared panel open.
void TMainFormQelevand::CheckBoxTajimaDClick() { tajimaOrFuClick("CheckBoxTajimaD", "CheckBoxFuFS"); }
void TMainFormQelevand::CheckBoxFuFSClick() { tajimaOrFuClick("CheckBoxFuFS", "CheckBoxTajimaD"); }

// The panel belongs to this test alone, whereas the mark is kept while the Chakraborty test is
// checked.
void TMainFormQelevand::CheckBoxEwensWattersonClick() {
    const bool on = isChecked("CheckBoxEwensWatterson");
    enableControl("PanelEwensTest", on);
    markWithPartner("Neutrality tests", on, "CheckBoxChakrabortyTest", CALC);
}

// Has no parameters of its own, so the handler leaves PanelEwensTest untouched and sees only to
// the shared mark.
void TMainFormQelevand::CheckBoxChakrabortyTestClick() {
    markWithPartner("Neutrality tests", isChecked("CheckBoxChakrabortyTest"), "CheckBoxEwensWatterson", CALC);
}

// Also runs for the locus-by-locus box. The panel is shared, so both states are read and either
// one is enough to keep it open and the node marked.
void TMainFormQelevand::CheckBoxAMOVAClick() {
    const bool on = isChecked("CheckBoxAMOVA") || isChecked("CheckBoxLocusByLocusAMOVA");
    enableControl("PanelSubAMOVA", on);
    markWithPartner("AMOVA", on, nullptr, GS | CALC);
}

void TMainFormQelevand::CheckBoxLocusByLocusAMOVAClick() { CheckBoxAMOVAClick(); }

// Population-specific FIS needs the individual level, FST its absence.
void TMainFormQelevand::CheckBoxIncludeIndividualLevelClick() {
    // One state drives two boxes in opposite directions, so exactly one of them is enabled after
    // each run. No tick is cleared here: the box that becomes disabled can still be checked.
    const bool on = isChecked("CheckBoxIncludeIndividualLevel");
    enableControl("CheckBoxPopSpecificFIS", on);
    enableControl("CheckBoxPopSpecificFST", !on);
}

// Pairwise differences and pairwise FST share the panel of their settings.
void TMainFormQelevand::pairwiseClick(const char* box, const char* other, std::initializer_list<const char*> own) {
    const bool on = isChecked(box);
    for (const char* name : own)
        enableControl(name, on);
    if (on) {
        enableControl("PanelPairwiseDiffSettings", true);
        markNode(QStringLiteral("Population comparisons"), true);
    } else if (!isChecked(other)) {
        enableControl("PanelPairwiseDiffSettings", false);
        markNode(QStringLiteral("Population comparisons"), false);
    }
    markGroups(GS | CALC);
}

void TMainFormQelevand::CheckBoxCompPairwiseDiffsClick() {
    pairwiseClick("CheckBoxCompPairwiseDiffs", "CheckBoxPairwiseFST", {"CheckBoxCompRelSizes"});
}

void TMainFormQelevand::CheckBoxPairwiseFSTClick() {
    pairwiseClick("CheckBoxPairwiseFST", "CheckBoxCompPairwiseDiffs", {"CheckBoxSlatkinDist", "CheckBoxReynoldDist"});
}

// Three boxes bear on this node but markWithPartner takes one partner, so the second box is joined
// to the state passed in. With this box and pairwise FST unchecked and pairwise differences
// checked, the state is true and the mark stays.
void TMainFormQelevand::CheckBoxDeltaMuSqrClick() {
    markWithPartner("Population comparisons",
                    isChecked("CheckBoxDeltaMuSqr") || isChecked("CheckBoxCompPairwiseDiffs"), "CheckBoxPairwiseFST",
                    GS | CALC);
}

void TMainFormQelevand::CheckBoxExactTestPopDiffClick() {
    const bool on = isChecked("CheckBoxExactTestPopDiff");
    enableControl("PanelExactTestPopDiff", on);
    markWithPartner("Population differentiation", on, nullptr, GS | CALC);
}

// The histogram is an option within the exact test, so it opens its own panel and changes no mark.
void TMainFormQelevand::CheckBoxHistoPopDiffClick() {
    enableControl("PanelHistoPopDiff", isChecked("CheckBoxHistoPopDiff"));
}

// There is no sub-panel for this method; the mark is the one visible effect.
void TMainFormQelevand::CheckBoxGenotypeAssignmentClick() {
    markWithPartner("Genotype assignment", isChecked("CheckBoxGenotypeAssignment"), nullptr, CALC);
}

// The group nodes wait for the next full refresh of the marks.
void TMainFormQelevand::CheckBoxDetectSelectedLociClick() {
    const bool on = isChecked("CheckBoxDetectSelectedLoci");
    enableControl("PanelDetectSelLoci", on);
    markNode(QStringLiteral("Detecting loci under selection"), on);
}

// This panel and that of the simulation file are shown or hidden, unlike the others, which stay in
// view and are disabled.
void TMainFormQelevand::CheckBoxUseHierarchicalIslandModelClick() {
    qelui::setOwnVisible(control(QStringLiteral("PanelDefineNumGroups")), isChecked("CheckBoxUseHierarchicalIslandModel"));
}

void TMainFormQelevand::CheckBoxUseSimFileClick() {
    qelui::setOwnVisible(control(QStringLiteral("PanelUseSimFile")), isChecked("CheckBoxUseSimFile"));
}

// Written to the settings object at the moment of the click, as 1 or 0, without waiting for a
// save.
void TMainFormQelevand::CheckBoxOutputFilesClick() { Settings.GibbsOutputGamPhase = isChecked("CheckBoxOutputFiles") ? 1 : 0; }

// The haplotype definition: the general, phase-known haplotype and
// neutrality panes show one choice; the general pane's is the one saved.
void TMainFormQelevand::RadioButtonHaplDefOriginalPolymControlClick() {
    for (const char* r : {"RadioButtonHaplDefOriginalPolymControl", "RadioButtonHaplDefOriginalHaplFreq",
                          "RadioButtonUseOrigDefNeutrTest"})
        checkControl(r, true);
}

void TMainFormQelevand::RadioButtonHaplDefDistMatPolymControlClick() {
    for (const char* r : {"RadioButtonHaplDefDistMatPolymControl", "RadioButtonHaplDefDistMatHaplFreql",
                          "RadioButtonInfDistMatNeutrTest"})
        checkControl(r, true);
}

void TMainFormQelevand::RadioButtonHaplDefDistMatHaplFreqlClick() {
    // If the general pane's button was not yet checked, its event runs
    // RadioButtonHaplDefDistMatPolymControlClick, which already sets the neutrality pane. The next
    // line then changes nothing; it has an effect when the general button was checked beforehand
    // and raised no event.
    checkControl("RadioButtonHaplDefDistMatPolymControl", true);
    checkControl("RadioButtonInfDistMatNeutrTest", true);
}

// Only the general pane is set directly. The neutrality pane follows through the event of that
// button, which runs RadioButtonHaplDefOriginalPolymControlClick.
void TMainFormQelevand::RadioButtonHaplDefOriginalHaplFreqClick() {
    checkControl("RadioButtonHaplDefOriginalPolymControl", true);
}

// Whole-haplotype tests need a known gametic phase.
void TMainFormQelevand::RadioButtonWholeHaploHWEClick() {
    if (Settings.ProjectGameticPhase != 1) checkControl("RadioButtonLocusByLocusHWE", true);
}

// Doing both tests includes the whole-haplotype one, so the same condition applies.
void TMainFormQelevand::RadioButtonBothHWEClick() { RadioButtonWholeHaploHWEClick(); }

// The distance choice of the AMOVA and population-comparison panes.
// Frequency data have no distances: only conventional F-statistics remain.
void TMainFormQelevand::distanceChoiceChange(const char* changed, bool compute_allowed) {
    auto* list = control<QComboBox>(QString::fromLatin1(changed));
    if (Summary.data_type == FRONT_FREQUENCY && (!compute_allowed || list->currentIndex() == 1)) list->setCurrentIndex(2);
    // The index is read again because the line above may have replaced it. Setting an index from
    // code does not emit activated, so the replacement would not reach the other pane or the
    // panels without this call.
    showDistanceChoice(list->currentIndex());
}

// Brings both lists and both panels to one item, so it can be called with any source of the
// choice. The distance parameters are usable for item 1 alone; items 0 and 2 disable them on both
// panes.
void TMainFormQelevand::showDistanceChoice(int item) {
    for (const char* list : {"ComboBoxDistChoiceAMOVA", "ComboBoxDistChoicePopComp"})
        control<QComboBox>(QString::fromLatin1(list))->setCurrentIndex(item);
    enableControl("PanelCompDistAMOVA", item == 1);
    enableControl("PanelCompDistPopComp", item == 1);
}

void TMainFormQelevand::ComboBoxDistChoiceAMOVAChange() { distanceChoiceChange("ComboBoxDistChoiceAMOVA", true); }

void TMainFormQelevand::ComboBoxDistChoicePopCompChange() { distanceChoiceChange("ComboBoxDistChoicePopComp", false); }

// A distance chosen on one of the AMOVA, population-comparison and
// selection-detection panes is shown on the two others.
void TMainFormQelevand::distanceListChange(int data_type, int pane) {
    const int item = control<QComboBox>(QString::fromLatin1(form_layout::distance_lists[data_type][pane]))->currentIndex();
    for (int other = 1; other < 4; ++other)
        if (other != pane)
            control<QComboBox>(QString::fromLatin1(form_layout::distance_lists[data_type][other]))->setCurrentIndex(item);
}

// A copied text raises the other edits' change events, which copy the same
// text back and stop there since it is already theirs.
void TMainFormQelevand::gammaEditChange(const char* changed) {
    // A copy of the text, taken before the loop: the nested change events raised below cannot
    // alter what this call hands out.
    const QString text = control<QLineEdit>(QString::fromLatin1(changed))->text();
    for (const char* edit : {"EditGammaAValAMOVA", "EditGammaAValPopComp", "EditGammaAValDetSel"}) {
        auto* e = control<QLineEdit>(QString::fromLatin1(edit));
        // The comparison also spares the edit being typed in: QLineEdit::setText moves the cursor
        // to the end and clears the undo history, even when the text is the same.
        if (e->text() != text) e->setText(text);
    }
}

void TMainFormQelevand::ButtonBrowseSimFileClick() {
    const QString chosen = qelui::shell().openFileName(this, QStringLiteral("Select a simulation file..."),
                                                       QStringLiteral("All files (*)"));
    // An empty name means that the dialog was cancelled; the file chosen before and its label are
    // then kept.
    if (chosen.isEmpty()) return;
    SimFileName = chosen;
    control<QLabel>(QStringLiteral("LabelSimFileName"))->setText(chosen);
}

// An option box and its Options menu item show one state.
void TMainFormQelevand::optionBoxClick(const char* box, const char* item) {
    menuItem(QString::fromLatin1(item))->setChecked(isChecked(box));
}

// The menu item has toggled its own check mark when this runs.
void TMainFormQelevand::optionMenuClick(const char* box, const char* item) {
    checkControl(box, menuItem(QString::fromLatin1(item))->isChecked());
}

// Besides mirroring the menu item, the box decides whether the R button and its separator appear
// on the toolbar. A click on the menu item gets here too, through the box.
void TMainFormQelevand::CheckBoxXMLOutputClick() {
    optionBoxClick("CheckBoxXMLOutput", "MenuXMLOutput");
    const bool on = isChecked("CheckBoxXMLOutput");
    qelui::setOwnVisible(control(QStringLiteral("ToolButtonRprocess")), on);
    qelui::setOwnVisible(control(QStringLiteral("ToolButtonSeparator2")), on);
}

void TMainFormQelevand::CheckBoxUseAssociatedSettingsClick() {
    optionBoxClick("CheckBoxUseAssociatedSettings", "MenuUseAssociatedSettings");
    const bool on = isChecked("CheckBoxUseAssociatedSettings");
    // The matching radio button is set in both directions. If its state changes, its own handler
    // runs here, before any file is loaded below.
    checkControl(on ? "RadioButtonUseAssociatedSettings" : "RadioButtonUseInterfaceSettings", true);
    // Before any project is open there is no associated file to load.
    if (on && !AssociatedSettingsFile.isEmpty()) {
        // The associated file becomes the current one before it is loaded. Unchecking the box
        // loads nothing here and leaves CurrentSettingsFile as it was.
        CurrentSettingsFile = AssociatedSettingsFile;
        LoadSettingsFile(CurrentSettingsFile);
    }
}

// The prompt's menu item and box invert each other: the box's own event
// inverts the item back after the item's click inverted the box.
void TMainFormQelevand::CheckBoxHandlingUnknownGamPhaseClick() {
    QAction* item = menuItem(QStringLiteral("MenuPromptForHandlingUnphasedData"));
    item->setChecked(!item->isChecked());
}

void TMainFormQelevand::MenuHandlingUnknownGamPhaseClick() {
    QAction* item = menuItem(QStringLiteral("MenuPromptForHandlingUnphasedData"));
    item->setChecked(!item->isChecked()); // undo the action's own toggle
    // Trace with the item on: the click turns it off, the line above turns it on again, and this
    // line inverts the box, whose event turns the item off. Item and box have then each changed
    // once. Without the undo the item would be flipped twice and end where it began.
    checkControl("CheckBoxHandlingUnknownGamPhase", !isChecked("CheckBoxHandlingUnknownGamPhase"));
}

void TMainFormQelevand::ButtonBrowseTextEditorClick() {
    const QString chosen = qelui::shell().openFileName(this, QStringLiteral("Select a text editor..."),
                                                       QStringLiteral("All files (*)"));
    // Cancelling the dialog gives an empty name and keeps the present editor.
    if (chosen.isEmpty()) return;
    TextEditorPath = chosen;
    control<QLabel>(QStringLiteral("LabelTextEditorLocation"))->setText(chosen);
}

// The browser chosen shows the results (file_commands.cpp) and is kept in
// the configuration file.
void TMainFormQelevand::ButtonBrowseWebBrowserClick() {
    const QString chosen =
        qelui::shell().openFileName(this, QStringLiteral("Select a web browser..."), QStringLiteral("All files (*)"));
    if (chosen.isEmpty()) return;
    // Backslashes become slashes, so C:\dir\app.exe is stored as C:/dir/app.exe, and the label
    // shows the stored form. The replacement works on a copy because QString::replace changes the
    // string it is called on.
    WebBrowserPath = QString(chosen).replace(QLatin1Char('\\'), QLatin1Char('/'));
    control<QLabel>(QStringLiteral("LabelWebBrowserLocation"))->setText(WebBrowserPath);
}

// Ties control names to handlers, one table for each kind of signal. The controls, the menu items
// and the page control must exist before the call. It must run once only: a second run would
// connect each handler twice, and handlers that invert a state, like that of the unknown-phase
// box, would then cancel themselves out.
void TMainFormQelevand::connectPaneHandlers() {
    using Handler = void (TMainFormQelevand::*)();
    const std::pair<const char*, Handler> boxes[] = {
        {"CheckBoxStandardDivIndices", &TMainFormQelevand::CheckBoxStandardDivIndicesClick},
        {"CheckBoxMolDivIndices", &TMainFormQelevand::CheckBoxMolDivIndicesClick},
        {"CheckBoxDemogExpansion", &TMainFormQelevand::CheckBoxMismatchDistributionClick},
        {"CheckBoxSpatialExpansion", &TMainFormQelevand::CheckBoxSpatialExpansionClick},
        {"CheckBoxEstHaplFreqHaplData", &TMainFormQelevand::CheckBoxEstHaplFreqHaplDataClick},
        {"CheckBoxSearchSharedHapl", &TMainFormQelevand::CheckBoxSearchSharedHaplClick},
        {"CheckBoxUseEMAlgorithm", &TMainFormQelevand::CheckBoxUseEMAlgorithmClick},
        {"CheckBoxUseZWBAlgorithm", &TMainFormQelevand::CheckBoxUseZWBAlgorithmClick},
        {"CheckBoxEstSDWithBootstrap", &TMainFormQelevand::CheckBoxEstSDWithBootstrapClick},
        {"CheckBoxEMZipper", &TMainFormQelevand::CheckBoxEMZipperClick},
        {"CheckBoxCompMantelTest", &TMainFormQelevand::CheckBoxCompMantelTestClick},
        {"CheckBoxLinkageDiseqHaplot", &TMainFormQelevand::CheckBoxLinkageDiseqHaplotClick},
        {"CheckBoxLinkageDiseqGenot", &TMainFormQelevand::CheckBoxLinkageDiseqGenotClick},
        {"CheckBoxComputeDPrime", &TMainFormQelevand::CheckBoxComputeDPrimeClick},
        {"CheckBoxWriteLDHistFileHaplot", &TMainFormQelevand::CheckBoxWriteLDHistFileHaplotClick},
        {"CheckBoxWriteLDHistFileGenot", &TMainFormQelevand::CheckBoxWriteLDHistFileGenotClick},
        {"CheckBoxHWTest", &TMainFormQelevand::CheckBoxHWTestClick},
        {"CheckBoxTajimaD", &TMainFormQelevand::CheckBoxTajimaDClick},
        {"CheckBoxFuFS", &TMainFormQelevand::CheckBoxFuFSClick},
        {"CheckBoxEwensWatterson", &TMainFormQelevand::CheckBoxEwensWattersonClick},
        {"CheckBoxChakrabortyTest", &TMainFormQelevand::CheckBoxChakrabortyTestClick},
        {"CheckBoxAMOVA", &TMainFormQelevand::CheckBoxAMOVAClick},
        {"CheckBoxLocusByLocusAMOVA", &TMainFormQelevand::CheckBoxLocusByLocusAMOVAClick},
        {"CheckBoxIncludeIndividualLevel", &TMainFormQelevand::CheckBoxIncludeIndividualLevelClick},
        {"CheckBoxCompPairwiseDiffs", &TMainFormQelevand::CheckBoxCompPairwiseDiffsClick},
        {"CheckBoxPairwiseFST", &TMainFormQelevand::CheckBoxPairwiseFSTClick},
        {"CheckBoxDeltaMuSqr", &TMainFormQelevand::CheckBoxDeltaMuSqrClick},
        {"CheckBoxExactTestPopDiff", &TMainFormQelevand::CheckBoxExactTestPopDiffClick},
        {"CheckBoxHistoPopDiff", &TMainFormQelevand::CheckBoxHistoPopDiffClick},
        {"CheckBoxGenotypeAssignment", &TMainFormQelevand::CheckBoxGenotypeAssignmentClick},
        {"CheckBoxDetectSelectedLoci", &TMainFormQelevand::CheckBoxDetectSelectedLociClick},
        {"CheckBoxUseHierarchicalIslandModel", &TMainFormQelevand::CheckBoxUseHierarchicalIslandModelClick},
        {"CheckBoxUseSimFile", &TMainFormQelevand::CheckBoxUseSimFileClick},
        {"CheckBoxOutputFiles", &TMainFormQelevand::CheckBoxOutputFilesClick},
        {"CheckBoxAppendResults", &TMainFormQelevand::CheckBoxAppendResultsClick},
        {"CheckBoxKeepAMOVANullDistrib", &TMainFormQelevand::CheckBoxKeepAMOVANullDistribClick},
        {"CheckBoxSumStatGroupLevel", &TMainFormQelevand::CheckBoxSumStatGroupLevelClick},
        {"CheckBox64bitComputation", &TMainFormQelevand::CheckBox64bitComputationCheck},
        {"CheckBoxXMLOutput", &TMainFormQelevand::CheckBoxXMLOutputClick},
        {"CheckBoxUseAssociatedSettings", &TMainFormQelevand::CheckBoxUseAssociatedSettingsClick},
        {"CheckBoxHandlingUnknownGamPhase", &TMainFormQelevand::CheckBoxHandlingUnknownGamPhaseClick},
    };
    // Boxes use toggled and not clicked, so a box set from code also updates its panel, its mark
    // and its menu item. The handler is captured by an explicit copy, since a structured binding
    // cannot be captured by name before C++20; the copy also outlives the local table.
    for (auto [name, handler] : boxes)
        connect(control<QAbstractButton>(QString::fromLatin1(name)), &QAbstractButton::toggled, this,
                [this, handler = handler] { (this->*handler)(); });

    // The general and the neutrality button of each definition share a handler, while the
    // haplotype-frequency buttons have their own, which pass the choice on through the general
    // pane.
    const std::pair<const char*, Handler> radios[] = {
        {"RadioButtonHaplDefOriginalPolymControl", &TMainFormQelevand::RadioButtonHaplDefOriginalPolymControlClick},
        {"RadioButtonUseOrigDefNeutrTest", &TMainFormQelevand::RadioButtonHaplDefOriginalPolymControlClick},
        {"RadioButtonHaplDefDistMatPolymControl", &TMainFormQelevand::RadioButtonHaplDefDistMatPolymControlClick},
        {"RadioButtonInfDistMatNeutrTest", &TMainFormQelevand::RadioButtonHaplDefDistMatPolymControlClick},
        {"RadioButtonHaplDefDistMatHaplFreql", &TMainFormQelevand::RadioButtonHaplDefDistMatHaplFreqlClick},
        {"RadioButtonHaplDefOriginalHaplFreq", &TMainFormQelevand::RadioButtonHaplDefOriginalHaplFreqClick},
        {"RadioButtonWholeHaploHWE", &TMainFormQelevand::RadioButtonWholeHaploHWEClick},
        {"RadioButtonBothHWE", &TMainFormQelevand::RadioButtonBothHWEClick},
        {"RadioButtonUseInterfaceSettings", &TMainFormQelevand::RadioButtonUseInterfaceSettingsClick},
        {"RadioButtonUseAssociatedSettings", &TMainFormQelevand::RadioButtonUseAssociatedSettingsClick},
    };
    for (auto [name, handler] : radios)
        connect(control<QAbstractButton>(QString::fromLatin1(name)), &QAbstractButton::toggled, this,
                [this, handler = handler](bool on) {
                    // Within a group one click toggles two buttons, one off and one on. Only the
                    // one switched on may act; otherwise the old choice would be copied back over
                    // the new one.
                    if (on) (this->*handler)();
                });

    const std::pair<const char*, Handler> menus[] = {
        {"MenuAppendResults", &TMainFormQelevand::MenuAppendResultsClick},
        {"MenuKeepAmovaNullDistributions", &TMainFormQelevand::MenuKeepAmovaNullDistributionsClick},
        {"MenuComputeStatisticsAtGroupLevel", &TMainFormQelevand::MenuComputeStatisticsAtGroupLevelClick},
        {"MenuRun64bitQelecore", &TMainFormQelevand::Menu64bitClick},
        {"MenuXMLOutput", &TMainFormQelevand::MenuXMLOutputClick},
        {"MenuUseAssociatedSettings", &TMainFormQelevand::MenuUseAssociatedSettingsClick},
        {"MenuPromptForHandlingUnphasedData", &TMainFormQelevand::MenuHandlingUnknownGamPhaseClick},
        {"MenuSaveSettings", &TMainFormQelevand::MenuSaveSettingsClick},
        {"MenuSaveSettingsAs", &TMainFormQelevand::MenuSaveSettingsAsClick},
        {"MenuLoadSettings", &TMainFormQelevand::MenuLoadSettingsClick},
    };
    // The triggered signal comes from the user choosing the item and not from setChecked, which
    // keeps the mirroring of box and item from running in a circle.
    for (auto [name, handler] : menus)
        connect(menuItem(QString::fromLatin1(name)), &QAction::triggered, this, [this, handler = handler] { (this->*handler)(); });

    const std::pair<const char*, Handler> buttons[] = {
        {"ButtonSaveSettings", &TMainFormQelevand::BitBtnSaveSettingsClick},
        {"ButtonLoadSettings", &TMainFormQelevand::BitBtnLoadSetingsClick},
        {"ButtonResetSettings", &TMainFormQelevand::BitBtnResetSettingsClick},
        {"ButtonBrowseSimFile", &TMainFormQelevand::ButtonBrowseSimFileClick},
        {"ButtonBrowseTextEditor", &TMainFormQelevand::ButtonBrowseTextEditorClick},
        {"ButtonBrowseWebBrowser", &TMainFormQelevand::ButtonBrowseWebBrowserClick},
        {"ButtonTestWriteBatchSettings", &TMainFormQelevand::ButtonTestWriteBatchSettingsClick},
    };
    // Plain push buttons hold no state, so clicked is the signal to use here.
    for (auto [name, handler] : buttons)
        connect(control<QAbstractButton>(QString::fromLatin1(name)), &QAbstractButton::clicked, this,
                [this, handler = handler] { (this->*handler)(); });

    // Lists report only what the user chose.
    // Lists report only what the user chose; the frequency lists have one
    // item and nothing to copy.
    const std::pair<const char*, Handler> lists[] = {
        {"ComboBoxDistChoiceAMOVA", &TMainFormQelevand::ComboBoxDistChoiceAMOVAChange},
        {"ComboBoxDistChoicePopComp", &TMainFormQelevand::ComboBoxDistChoicePopCompChange},
        {"ComboBoxStandardDistAMOVA", &TMainFormQelevand::ComboBoxStandardDistAMOVAChange},
        {"ComboBoxDNADistAMOVA", &TMainFormQelevand::ComboBoxDNADistAMOVAChange},
        {"ComboBoxRFLPDistAMOVA", &TMainFormQelevand::ComboBoxRFLPDistAMOVAChange},
        {"ComboBoxMIcrosatDistAMOVA", &TMainFormQelevand::ComboBoxMIcrosatDistAMOVAChange},
        {"ComboBoxStandardDistPopComp", &TMainFormQelevand::ComboBoxStandardDistPopCompChange},
        {"ComboBoxDNADistPopComp", &TMainFormQelevand::ComboBoxDNADistPopCompChange},
        {"ComboBoxRFLPDistPopComp", &TMainFormQelevand::ComboBoxRFLPDistPopCompChange},
        {"ComboBoxMicrosatDistPopComp", &TMainFormQelevand::ComboBoxMicrosatDistPopCompChange},
        {"ComboBoxStandardDistDetSel", &TMainFormQelevand::ComboBoxStandardDistPopDetSelChange},
        {"ComboBoxDNADistDetSel", &TMainFormQelevand::ComboBoxDNADistPopDetSelChange},
        {"ComboBoxRFLPDistDetSel", &TMainFormQelevand::ComboBoxRFLPDistPopDetSelChange},
        {"ComboBoxMicrosatDistDetSel", &TMainFormQelevand::ComboBoxMicrosatDistPopDetSelChange},
    };
    // QComboBox::activated is not emitted by setCurrentIndex. The handlers can therefore copy an
    // index to other lists without being called back, but code that sets a list itself must also
    // update what depends on it, as showDistanceChoice does for the panels.
    for (auto [name, handler] : lists)
        connect(control<QComboBox>(QString::fromLatin1(name)), &QComboBox::activated, this,
                [this, handler = handler] { (this->*handler)(); });
    const std::pair<const char*, Handler> edits[] = {
        {"EditGammaAValAMOVA", &TMainFormQelevand::EditGammaAValAMOVAChange},
        {"EditGammaAValPopComp", &TMainFormQelevand::EditGammaAValPopCompChange},
        {"EditGammaAValDetSel", &TMainFormQelevand::EditGammaAValPopDetSelChange},
    };
    // The textChanged signal also reports a text set from code, so a loaded value spreads to the
    // other panes like a typed one. That is why gammaEditChange has to compare before it copies.
    for (auto [name, handler] : edits)
        connect(control<QLineEdit>(QString::fromLatin1(name)), &QLineEdit::textChanged, this,
                [this, handler = handler] { (this->*handler)(); });

    // The signal comes for each change of page; the batch page is recognised by comparing widgets
    // and not by its position, so the tabs can be reordered without touching this.
    connect(PageControlQelevand, &QTabWidget::currentChanged, this, [this] {
        if (PageControlQelevand->currentWidget() == control(QStringLiteral("TabSheetBatch"))) TabSheetBatchShow();
    });
}

// For this and the following pairs the box is the master: a click on it sets the item and ends
// there, while a click on the item sets the box, whose handler then confirms the item. Both
// handlers of a pair must name the same box and item, or the two drift apart.
void TMainFormQelevand::CheckBoxAppendResultsClick() { optionBoxClick("CheckBoxAppendResults", "MenuAppendResults"); }
void TMainFormQelevand::MenuAppendResultsClick() { optionMenuClick("CheckBoxAppendResults", "MenuAppendResults"); }
void TMainFormQelevand::CheckBoxKeepAMOVANullDistribClick() {
    optionBoxClick("CheckBoxKeepAMOVANullDistrib", "MenuKeepAmovaNullDistributions");
}
void TMainFormQelevand::MenuKeepAmovaNullDistributionsClick() {
    optionMenuClick("CheckBoxKeepAMOVANullDistrib", "MenuKeepAmovaNullDistributions");
}
void TMainFormQelevand::CheckBoxSumStatGroupLevelClick() {
    optionBoxClick("CheckBoxSumStatGroupLevel", "MenuComputeStatisticsAtGroupLevel");
}
void TMainFormQelevand::MenuComputeStatisticsAtGroupLevelClick() {
    optionMenuClick("CheckBoxSumStatGroupLevel", "MenuComputeStatisticsAtGroupLevel");
}
void TMainFormQelevand::CheckBox64bitComputationCheck() { optionBoxClick("CheckBox64bitComputation", "MenuRun64bitQelecore"); }
void TMainFormQelevand::Menu64bitClick() { optionMenuClick("CheckBox64bitComputation", "MenuRun64bitQelecore"); }
// Sets the box only; the toolbar buttons follow from CheckBoxXMLOutputClick, which the box's event
// runs.
void TMainFormQelevand::MenuXMLOutputClick() { optionMenuClick("CheckBoxXMLOutput", "MenuXMLOutput"); }
// The radio buttons and the loading of the associated file come from the box's handler, so
// choosing the menu item has the same effect as clicking the box.
void TMainFormQelevand::MenuUseAssociatedSettingsClick() {
    optionMenuClick("CheckBoxUseAssociatedSettings", "MenuUseAssociatedSettings");
}
