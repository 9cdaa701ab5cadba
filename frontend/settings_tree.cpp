// The Settings tab: the tree of setting panes, the pane each node shows, the
// marks that tell whether an analysis below a node is chosen, and the
// commands that jump to a pane.
#include <QAbstractButton>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QRadioButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabWidget>

#include "form_layout.h"
#include "mainform.h"

namespace {

// Loads the settings tree, indexes its nodes by caption, and keeps panes, check boxes and node
// marks in step. BuildSettingsTree fills SettingsNodeIndex, which settingsNode, markNode and
// nodeMarked read, so it has to run before a node can be found or marked. Selecting a node runs
// TreeViewSettingsGetSelectedIndex, which updates the controls that depend on check boxes and
// passes one pane to showPane; menu commands and link labels get there through showNavigationPane.
// RefreshSettingsMarks works from the individual analyses up to their parent nodes. Captions are
// the shared key, so a renamed node must change in this list, in pane_nodes and in each comparison
// below.
const char* const named_nodes[] = {
    "Calculation settings", "Genetic structure",     "AMOVA",           "Population comparisons",
    "Population differentiation", "Genotype assignment", "Haplotype inference", "Linkage disequilibrium",
    "Hardy-Weinberg",       "Pairwise linkage",      "Mantel test",     "Mismatch distribution",
    "Molecular diversity indices", "Neutrality tests", "General settings", "EM algorithm",
    "ZWB algorithm",        "Detecting loci under selection"};

// Each settings pane by the tree node that shows it.
const std::pair<const char*, const char*> pane_nodes[] = {
    {"PanelGeneralSettings", "General settings"},
    {"PanelCalculationSettings", "Calculation settings"},
    {"PanelDiversityIndices", "Molecular diversity indices"},
    {"PanelMismatchDistribution", "Mismatch distribution"},
    {"PanelHaplFreqHaplotypic", "Haplotype inference"},
    {"PanelHaplFreqGenotypic", "Haplotype inference"},
    {"PanelEMAlgorithm", "EM algorithm"},
    {"PanelZWBAlgorithm", "ZWB algorithm"},
    {"PanelGenotypeAssignment", "Genotype assignment"},
    {"PanelMantelTest", "Mantel test"},
    {"PanelLinkageDisequilibriumHaplotypic", "Pairwise linkage"},
    {"PanelLinkageDisequilibriumGenotypic", "Pairwise linkage"},
    {"PanelHardyWeinberg", "Hardy-Weinberg"},
    {"PanelNeutralityTests", "Neutrality tests"},
    {"PanelAMOVA", "AMOVA"},
    {"PanelPopComp", "Population comparisons"},
    {"PanelPopDiffExactTest", "Population differentiation"},
    {"PanelDetectSelectedLoci", "Detecting loci under selection"},
};

// Truncates the old snapshot and writes the text as UTF-8. A file that cannot be opened is skipped
// silently, and the QFile destructor closes an opened one.
void write_snapshot(const QString& path, const QString& text) {
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) file.write(text.toUtf8());
}

} // namespace

// Turns a caption into a node through the position stored by BuildSettingsTree. Positions go stale
// as soon as nodes are added or removed, so the index must be rebuilt after such a change. Returns
// null for a caption that was not indexed, for instance a node pruned from the tree.
QTreeWidgetItem* TMainFormQelevand::settingsNode(const QString& text) const {
    auto it = SettingsNodeIndex.find(text);
    if (it == SettingsNodeIndex.end()) return nullptr;
    return control<qelui::TreeView>(QStringLiteral("TreeViewSettings"))->nodeAt(*it);
}

// A caption without a node is ignored, so callers can mark nodes that BuildSettingsTree may have
// removed without checking first.
void TMainFormQelevand::markNode(const QString& text, bool marked) {
    if (QTreeWidgetItem* node = settingsNode(text))
        control<qelui::TreeView>(QStringLiteral("TreeViewSettings"))
            ->setImage(node, marked ? qelui::IMAGE_MARKED : qelui::IMAGE_UNMARKED);
}

// Reads the mark back from the image in the tree, which is the only place it is kept here. Any
// image other than IMAGE_UNMARKED counts as marked; a missing node counts as unmarked.
bool TMainFormQelevand::nodeMarked(const QString& text) const {
    QTreeWidgetItem* node = settingsNode(text);
    return node && control<qelui::TreeView>(QStringLiteral("TreeViewSettings"))->imageOf(node) != qelui::IMAGE_UNMARKED;
}

// Loads the designed tree, prunes it for the current project, writes the snapshot, then reloads
// the tree from that same text and indexes it. The index comes last because it stores positions,
// which pruning shifts.
void TMainFormQelevand::BuildSettingsTree() {
    auto* tree = control<qelui::TreeView>(QStringLiteral("TreeViewSettings"));
    // The designed tree comes from memory: its snapshot file is written for
    // others to read, and a snapshot that cannot be written or read back must
    // not stop an open.
    tree->fromText(DesignedTreeText);
    // Haplotypic data passes whatever the phase setting is; genotypic data passes only with a
    // nonzero ProjectGameticPhase. So genotypic with phase 0 gives false, and genotypic with phase
    // 1 gives true.
    const bool haplotypic_or_known = !Summary.genotypic || Settings.ProjectGameticPhase != 0;
    if (control<QRadioButton>(QStringLiteral("RadioButtonKnownGamPhase"))->isChecked() && haplotypic_or_known) {
        // Goes backwards so that deleting node i leaves the positions still to be visited, 0 to i
        // - 1, unchanged. Only direct children of "Haplotype inference" are deleted; the node
        // itself stays.
        for (int i = tree->nodeCount() - 1; i >= 0; --i) {
            QTreeWidgetItem* node = tree->nodeAt(i);
            if (node->parent() && node->parent()->text(0) == QLatin1String("Haplotype inference")) delete node;
        }
    }
    // Taken after the pruning, so the snapshot and the reloaded tree both lack the removed nodes.
    QString text = tree->toText();
    write_snapshot(TempTreeSnapshotPath, text);
    tree->fromText(text);
    // Without this, captions pruned in this build would keep positions from an earlier one and
    // settingsNode would return some other node.
    SettingsNodeIndex.clear();
    for (int i = 0; i < tree->nodeCount(); ++i) {
        QString caption = tree->nodeAt(i)->text(0);
        // The caption may carry a leading space in the tree; it is indexed without it, so that
        // settingsNode finds it under the name the menu command uses.
        if (caption == QLatin1String(" General settings")) caption = QStringLiteral("General settings");
        for (const char* name : named_nodes)
            if (caption == QLatin1String(name)) SettingsNodeIndex.insert(caption, i);
    }
    tree->selectNode(tree->firstNode());
    tree->expandAll();
}

// Each pane lies in a scroll area of its own, a page of the stack.
QWidget* TMainFormQelevand::currentPane() const {
    // The cast is unchecked: the stack must have a current page, and that page must be a
    // QScrollArea.
    return static_cast<QScrollArea*>(SettingsPanes->currentWidget())->widget();
}

// Where a user finds a control: the settings pane by its tree node, or the
// tab, then the label beside the control (a box's own caption).
QString TMainFormQelevand::controlDescription(const QString& name) const {
    // The name must belong to an existing control, since the field is dereferenced below without a
    // null test.
    QWidget* field = control(name);
    QString place;
    // Climbs from the control through its parents and stops at the first one that gives a place.
    // The nearest settings pane therefore wins over the tab page that encloses it.
    for (QWidget* w = field; w && place.isEmpty(); w = w->parentWidget()) {
        for (const auto& [pane, node] : pane_nodes)
            if (w->objectName() == QLatin1String(pane)) place = QString::fromLatin1(node);
        // QTabWidget::indexOf gives -1 for a widget that is not a page, so ordinary containers on
        // the way up add nothing.
        const int tab = PageControlQelevand->indexOf(w);
        if (place.isEmpty() && tab >= 0) place = PageControlQelevand->tabText(tab).trimmed();
    }
    // The button text is a first choice that a sibling label with this control as its buddy
    // replaces. A button captioned "&Run" in PanelMantelTest, with no such label, yields "Mantel
    // test: Run".
    QString label;
    if (auto* button = qobject_cast<QAbstractButton*>(field)) label = button->text();
    if (field->parentWidget())
        for (QLabel* caption : field->parentWidget()->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly))
            if (caption->buddy() == field) label = caption->text();
    // Removes the mnemonic markers that Qt captions carry. If nothing is left, the control's
    // object name stands in, so the description is not blank.
    label.remove(QLatin1Char('&'));
    if (label.isEmpty()) label = name;
    return place.isEmpty() ? label : place + QStringLiteral(": ") + label;
}

// Searches the stack for the page whose scroll area holds the pane and makes it current. If no
// page holds it, the current page stays. The caption argument is not used.
void TMainFormQelevand::showPane(const QString&, QWidget* pane) {
    qelui::setOwnVisible(pane, true);
    for (int i = 0; i < SettingsPanes->count(); ++i)
        if (static_cast<QScrollArea*>(SettingsPanes->widget(i))->widget() == pane)
            SettingsPanes->setCurrentIndex(i);
}

// Brings the controls of the chosen pane in line with their check boxes before showing it, so they
// are right even if the boxes changed while another pane was in front. Some enabled flags set here
// are read again by RefreshSettingsMarks. A null node changes nothing.
void TMainFormQelevand::TreeViewSettingsGetSelectedIndex(QTreeWidgetItem* node) {
    if (!node) return;
    auto checked = [this](const char* name) {
        return control<QAbstractButton>(QString::fromLatin1(name))->isChecked();
    };
    auto enable = [this](const char* name, bool on) { qelui::setOwnEnabled(control(QString::fromLatin1(name)), on); };
    auto pane = [this](const char* name) { return control(QString::fromLatin1(name)); };
    const QString text = node->text(0);
    const bool known = Settings.ProjectGameticPhase != 0;
    const bool haplotypic_or_known = !Summary.genotypic || known;
    // Has no initial value, so each branch must assign it; the final else covers captions that no
    // branch names.
    QWidget* shown;
    if (text == QLatin1String("General settings")) {
        shown = pane("PanelGeneralSettings");
    } else if (text == QLatin1String("Molecular diversity indices")) {
        enable("PanelMolDivIndices", checked("CheckBoxMolDivIndices"));
        shown = pane("PanelDiversityIndices");
    } else if (text == QLatin1String("Mismatch distribution")) {
        // Both expansion models share these parameters, so either box is enough to enable them.
        enable("PanelSubMismatchDistribution", checked("CheckBoxDemogExpansion") || checked("CheckBoxSpatialExpansion"));
        shown = pane("PanelMismatchDistribution");
    } else if (text == QLatin1String("Haplotype inference") && haplotypic_or_known) {
        // This branch must precede the plain "Haplotype inference" test, which would otherwise
        // catch haplotypic and known-phase projects too.
        enable("CheckBoxEstAllFreqsHaplData", checked("CheckBoxEstHaplFreqHaplData"));
        shown = pane("PanelHaplFreqHaplotypic");
    } else if (text == QLatin1String("Haplotype inference")) {
        // RefreshSettingsMarks reads this panel's enabled flag before it counts
        // CheckBoxUseEMAlgorithm or CheckBoxSearchSharedHapl.
        enable("PanelHaplFreqGenotypic", true);
        shown = pane("PanelHaplFreqGenotypic");
    } else if (text == QLatin1String("ZWB algorithm")) {
        enable("GroupBoxZWBBayesianAlgorithm", checked("CheckBoxUseZWBAlgorithm"));
        enable("PanelZWBAlgorithm", true);
        shown = pane("PanelZWBAlgorithm");
    } else if (text == QLatin1String("EM algorithm")) {
        // PanelZipperEM is updated only while the EM box is checked; otherwise it keeps its last
        // state and just the enclosing choice, the group box, is disabled. The bootstrap panel
        // below follows its own box in both cases.
        if (checked("CheckBoxUseEMAlgorithm")) {
            enable("GroupBoxEstHaplFreqGenotData", true);
            enable("PanelZipperEM", checked("CheckBoxEMZipper"));
        } else {
            enable("GroupBoxEstHaplFreqGenotData", false);
        }
        enable("PanelEstSDBootstrap", checked("CheckBoxEstSDWithBootstrap"));
        enable("PanelEMAlgorithm", true);
        shown = pane("PanelEMAlgorithm");
    } else if (text == QLatin1String("Genotype assignment")) {
        shown = pane("PanelGenotypeAssignment");
    } else if (text == QLatin1String("Mantel test")) {
        enable("PanelSubMantelTest", checked("CheckBoxCompMantelTest"));
        // The whole panel depends on Summary.mantel, and its flag also decides whether
        // CheckBoxCompMantelTest can mark the node.
        enable("PanelMantelTest", Summary.mantel);
        shown = pane("PanelMantelTest");
    } else if (text == QLatin1String("Pairwise linkage") && known) {
        enable("PanelSubLinkageDiseqHaplot", checked("CheckBoxLinkageDiseqHaplot"));
        enable("PanelComputeDPrime", checked("CheckBoxComputeDPrime"));
        enable("PanelGenerateHistogramDPrime", checked("CheckBoxWriteLDHistFileHaplot"));
        shown = pane("PanelLinkageDisequilibriumHaplotypic");
    } else if (text == QLatin1String("Pairwise linkage")) {
        enable("PanelSubLinkageDiseqGenot", checked("CheckBoxLinkageDiseqGenot"));
        enable("PanelGenerateHistoGenot", checked("CheckBoxWriteLDHistFileGenot"));
        shown = pane("PanelLinkageDisequilibriumGenotypic");
    } else if (text == QLatin1String("Hardy-Weinberg")) {
        // Haplotypic projects leave the chain parameters as they were; only genotypic ones make
        // them follow the test box.
        if (Summary.genotypic) enable("PanelMKVChainParamsHW", checked("CheckBoxHWTest"));
        shown = pane("PanelHardyWeinberg");
    } else if (text == QLatin1String("Neutrality tests")) {
        if (haplotypic_or_known) {
            enable("PanelEwensTest", checked("CheckBoxEwensWatterson"));
            enable("PanelTajimaDParams", checked("CheckBoxTajimaD") || checked("CheckBoxFuFS"));
        } else {
            // Genotypic data of unknown phase loses the infinite-allele group, which also takes
            // CheckBoxChakrabortyTest out of the node's mark.
            enable("GroupBoxNeutrTestInfiniteAlleleModel", false);
        }
        shown = pane("PanelNeutralityTests");
    } else if (text == QLatin1String("AMOVA")) {
        enable("PanelSubAMOVA", checked("CheckBoxAMOVA") || checked("CheckBoxLocusByLocusAMOVA"));
        // These two boxes are shown only for genotypic data; they are hidden rather than disabled.
        qelui::setOwnVisible(control(QStringLiteral("CheckBoxIncludeIndividualLevel")), Summary.genotypic);
        qelui::setOwnVisible(control(QStringLiteral("CheckBoxPopSpecificFIS")), Summary.genotypic);
        // Index 1, the second entry, enables the distance settings. The same choice drives
        // PanelCompDistPopComp, so the two panels stay in agreement.
        const bool compute = control<QComboBox>(QStringLiteral("ComboBoxDistChoiceAMOVA"))->currentIndex() == 1;
        enable("PanelCompDistAMOVA", compute);
        enable("PanelCompDistPopComp", compute);
        shown = pane("PanelAMOVA");
    } else if (text == QLatin1String("Population comparisons")) {
        // Both distances follow the pairwise FST box, while the relative sizes follow the pairwise
        // differences box.
        enable("CheckBoxSlatkinDist", checked("CheckBoxPairwiseFST"));
        enable("CheckBoxReynoldDist", checked("CheckBoxPairwiseFST"));
        enable("CheckBoxCompRelSizes", checked("CheckBoxCompPairwiseDiffs"));
        shown = pane("PanelPopComp");
    } else if (text == QLatin1String("Population differentiation")) {
        enable("PanelExactTestPopDiff", checked("CheckBoxExactTestPopDiff"));
        enable("PanelHistoPopDiff", checked("CheckBoxHistoPopDiff"));
        shown = pane("PanelPopDiffExactTest");
    } else if (text == QLatin1String("Detecting loci under selection")) {
        if (checked("CheckBoxDetectSelectedLoci")) {
            enable("PanelDetectSelLoci", true);
            // The visibility of these two sub-panels is updated only while detection is switched
            // on; otherwise it keeps its last state inside the disabled panel.
            qelui::setOwnVisible(pane("PanelDefineNumGroups"), checked("CheckBoxUseHierarchicalIslandModel"));
            qelui::setOwnVisible(pane("PanelUseSimFile"), checked("CheckBoxUseSimFile"));
        } else {
            enable("PanelDetectSelLoci", false);
        }
        shown = pane("PanelDetectSelectedLoci");
    } else {
        // Also serves nodes without a branch of their own, such as "Genetic structure" and
        // "Linkage disequilibrium", which only group others.
        shown = pane("PanelCalculationSettings");
    }
    showPane(text, shown);
}

// Recomputes the marks of single analyses from check boxes and enabled flags, then those of the
// parent nodes from the marks just set. The order matters: a parent marked first would reflect the
// previous state.
void TMainFormQelevand::RefreshSettingsMarks() {
    auto checked = [this](const char* name) {
        return control<QAbstractButton>(QString::fromLatin1(name))->isChecked();
    };
    auto enabled = [this](const char* name) { return qelui::ownEnabled(control(QString::fromLatin1(name))); };
    auto mark = [this](const char* node, bool on) { markNode(QString::fromLatin1(node), on); };
    const bool known = Settings.ProjectGameticPhase != 0;

    // The enabled test covers only CheckBoxAMOVA; a checked CheckBoxLocusByLocusAMOVA marks the
    // node by itself.
    mark("AMOVA", (enabled("PanelAMOVA") && checked("CheckBoxAMOVA")) || checked("CheckBoxLocusByLocusAMOVA"));
    mark("Molecular diversity indices",
         checked("CheckBoxStandardDivIndices") || (enabled("GroupBoxMolDiversity") && checked("CheckBoxMolDivIndices")));
    mark("Genotype assignment", enabled("PanelGenotypeAssignment") && checked("CheckBoxGenotypeAssignment"));
    // With a known phase the marks of "EM algorithm" and "ZWB algorithm" are not touched, and
    // other boxes decide the "Haplotype inference" mark.
    if (known) {
        mark("Haplotype inference", (enabled("PanelHaplFreqGenotypic") && checked("CheckBoxSearchSharedHapl")) ||
                                        checked("CheckBoxEstAllFreqsHaplData") ||
                                        checked("CheckBoxEstHaplFreqHaplData"));
    } else {
        mark("Haplotype inference", (enabled("PanelHaplFreqGenotypic") && checked("CheckBoxUseEMAlgorithm")) ||
                                        checked("CheckBoxUseZWBAlgorithm"));
        mark("EM algorithm", enabled("PanelHaplFreqGenotypic") && checked("CheckBoxUseEMAlgorithm"));
        mark("ZWB algorithm", enabled("PanelHaplFreqGenotypic") && checked("CheckBoxUseZWBAlgorithm"));
    }
    mark("Hardy-Weinberg", enabled("PanelHardyWeinberg") && checked("CheckBoxHWTest"));
    // && binds tighter than ?:, so each arm is a complete test of one panel and its own box.
    mark("Pairwise linkage", known ? enabled("PanelLinkageDisequilibriumHaplotypic") && checked("CheckBoxLinkageDiseqHaplot")
                                   : enabled("PanelLinkageDisequilibriumGenotypic") && checked("CheckBoxLinkageDiseqGenot"));
    mark("Mantel test", enabled("PanelMantelTest") && checked("CheckBoxCompMantelTest"));
    mark("Mismatch distribution", enabled("PanelMismatchDistribution") &&
                                      (checked("CheckBoxDemogExpansion") || checked("CheckBoxSpatialExpansion")));
    // The groups count separately. With PanelNeutralityTests disabled, CheckBoxEwensWatterson adds
    // nothing, yet CheckBoxTajimaD still marks the node; CheckBoxChakrabortyTest needs both the
    // panel and its group box enabled.
    mark("Neutrality tests",
         (enabled("PanelNeutralityTests") &&
          ((enabled("GroupBoxNeutrTestInfiniteAlleleModel") && checked("CheckBoxChakrabortyTest")) ||
           checked("CheckBoxEwensWatterson"))) ||
             (enabled("GroupBoxNeutrTestInfiniteSiteModel") && checked("CheckBoxFuFS")) || checked("CheckBoxTajimaD"));
    // CheckBoxDeltaMuSqr counts only while it is visible, so a choice left in a hidden box does
    // not mark the node.
    mark("Population comparisons", (enabled("PanelPopComp") && checked("CheckBoxCompPairwiseDiffs")) ||
                                       checked("CheckBoxPairwiseFST") ||
                                       (checked("CheckBoxDeltaMuSqr") && qelui::ownVisible(control(QStringLiteral("CheckBoxDeltaMuSqr")))));
    mark("Population differentiation", enabled("PanelPopDiffExactTest") && checked("CheckBoxExactTestPopDiff"));
    mark("Detecting loci under selection", enabled("PanelDetectSelectedLoci") && checked("CheckBoxDetectSelectedLoci"));

    // The first two calls must precede MarkCalculationSettingsNode, which reads the marks they
    // set.
    MarkLinkageDisequilibriumNode();
    MarkGeneticStructureNode();
    MarkCalculationSettingsNode();
    EnableBatchSummaryBoxes();
    // The marks take room before the labels.
    control<qelui::TreeView>(QStringLiteral("TreeViewSettings"))->fitWidthToNodes();
}

// Valid only after both child marks are up to date, since it looks at the tree and not at the
// check boxes.
void TMainFormQelevand::MarkLinkageDisequilibriumNode() {
    markNode(QStringLiteral("Linkage disequilibrium"),
             nodeMarked(QStringLiteral("Hardy-Weinberg")) || nodeMarked(QStringLiteral("Pairwise linkage")));
}

// One marked child is enough; with none marked, or none found, the parent's mark is cleared.
void TMainFormQelevand::MarkGeneticStructureNode() {
    bool any = false;
    for (const char* n : {"AMOVA", "Population comparisons", "Population differentiation", "Detecting loci under selection"})
        any = any || nodeMarked(QString::fromLatin1(n));
    markNode(QStringLiteral("Genetic structure"), any);
}

// Reads the two grouping nodes in place of their children: a chosen Hardy-Weinberg test marks
// "Linkage disequilibrium" first and reaches this node through it.
void TMainFormQelevand::MarkCalculationSettingsNode() {
    bool any = false;
    for (const char* n : {"Genetic structure", "Linkage disequilibrium", "Neutrality tests", "Genotype assignment",
                          "Haplotype inference", "Mantel test", "Mismatch distribution", "Molecular diversity indices"})
        any = any || nodeMarked(QString::fromLatin1(n));
    markNode(QStringLiteral("Calculation settings"), any);
}

// Brings the Settings tab to the front, selects the node (whose event shows
// its pane) and shows the given pane. Nothing while no project is open.
void TMainFormQelevand::showNavigationPane(const QString& node_text, QWidget* pane) {
    QWidget* sheet = control(QStringLiteral("TabSheetSettings"));
    if (!tabShown(sheet)) return;
    bringToFront(sheet);
    if (QTreeWidgetItem* node = settingsNode(node_text))
        control<qelui::TreeView>(QStringLiteral("TreeViewSettings"))->selectNode(node);
    // Comes after the selection so that the caller's pane has the last word. It also shows the
    // pane when the node is not in the tree, as after pruning.
    showPane(node_text, pane);
}

// This and the commands below pair a node caption with a pane. The pair should match the branch in
// TreeViewSettingsGetSelectedIndex, because the selection shows that branch's pane before the one
// given here.
void TMainFormQelevand::MenuGeneralSettingsClick() {
    showNavigationPane(QStringLiteral("General settings"), control(QStringLiteral("PanelGeneralSettings")));
}
void TMainFormQelevand::MenuMolecularDiversityClick() {
    showNavigationPane(QStringLiteral("Molecular diversity indices"), control(QStringLiteral("PanelDiversityIndices")));
}
void TMainFormQelevand::MenuNeutralityTestsClick() {
    showNavigationPane(QStringLiteral("Neutrality tests"), control(QStringLiteral("PanelNeutralityTests")));
}
void TMainFormQelevand::MenuMismatchDistributionClick() {
    showNavigationPane(QStringLiteral("Mismatch distribution"), control(QStringLiteral("PanelMismatchDistribution")));
}
void TMainFormQelevand::MenuAMOVAClick() {
    showNavigationPane(QStringLiteral("AMOVA"), control(QStringLiteral("PanelAMOVA")));
}
void TMainFormQelevand::MenuPopulationComparisonsClick() {
    showNavigationPane(QStringLiteral("Population comparisons"), control(QStringLiteral("PanelPopComp")));
}
void TMainFormQelevand::MenuPopulationDifferentiationClick() {
    showNavigationPane(QStringLiteral("Population differentiation"), control(QStringLiteral("PanelPopDiffExactTest")));
}
void TMainFormQelevand::MenuSelectedLociDetectionClick() {
    showNavigationPane(QStringLiteral("Detecting loci under selection"),
                       control(QStringLiteral("PanelDetectSelectedLoci")));
}
void TMainFormQelevand::MenuHaplotypeInferenceClick() {
    // Two panes share this node, so the command makes the same choice as the node's selection
    // handler: genotypic data with phase 0 gets the genotypic pane, anything else the haplotypic
    // one.
    const bool haplotypic_or_known = !Summary.genotypic || Settings.ProjectGameticPhase != 0;
    showNavigationPane(QStringLiteral("Haplotype inference"),
                       control(QString::fromLatin1(haplotypic_or_known ? "PanelHaplFreqHaplotypic"
                                                                       : "PanelHaplFreqGenotypic")));
}
void TMainFormQelevand::MenuHWETestClick() {
    showNavigationPane(QStringLiteral("Hardy-Weinberg"), control(QStringLiteral("PanelHardyWeinberg")));
}
void TMainFormQelevand::MenuLDTestClick() {
    const bool haplotypic_or_known = !Summary.genotypic || Settings.ProjectGameticPhase != 0;
    showNavigationPane(QStringLiteral("Pairwise linkage"),
                       control(QString::fromLatin1(haplotypic_or_known ? "PanelLinkageDisequilibriumHaplotypic"
                                                                       : "PanelLinkageDisequilibriumGenotypic")));
}
void TMainFormQelevand::MenuMantelTestClick() {
    // Tested here as well as in showNavigationPane, so that the panel's enabled flag is not
    // changed while the Settings tab is not shown.
    if (!tabShown(control(QStringLiteral("TabSheetSettings")))) return;
    qelui::setOwnEnabled(control(QStringLiteral("PanelMantelTest")), Summary.mantel);
    showNavigationPane(QStringLiteral("Mantel test"), control(QStringLiteral("PanelMantelTest")));
}
void TMainFormQelevand::MenuGenotypeAssignementClick() {
    showNavigationPane(QStringLiteral("Genotype assignment"), control(QStringLiteral("PanelGenotypeAssignment")));
}
void TMainFormQelevand::LabelEMAlgorithmPaneClick() {
    showNavigationPane(QStringLiteral("EM algorithm"), control(QStringLiteral("PanelEMAlgorithm")));
}
void TMainFormQelevand::LabelZWBAlgorithmPaneClick() {
    showNavigationPane(QStringLiteral("ZWB algorithm"), control(QStringLiteral("PanelZWBAlgorithm")));
}

// Only switches tabs; no tree node is selected. Does nothing while the Project tab is not shown.
void TMainFormQelevand::MenuProjectInformationClick() {
    QWidget* sheet = control(QStringLiteral("TabSheetProject"));
    if (tabShown(sheet)) bringToFront(sheet);
}

// Until this has run, selecting a settings node or clicking a link label does not reach the
// handlers in this class. The callbacks capture this, so the form must outlive their use.
void TMainFormQelevand::connectNavigation() {
    control<qelui::TreeView>(QStringLiteral("TreeViewSettings"))->onSelected = [this](QTreeWidgetItem* node) {
        TreeViewSettingsGetSelectedIndex(node);
    };
    // These three trees share one handler, which gets only the node and not the tree it came from.
    for (const char* tree : {"TreeViewProject", "TreeViewResultingStructure", "TreeViewBatch"})
        control<qelui::TreeView>(QString::fromLatin1(tree))->onSelected = [this](QTreeWidgetItem* node) {
            TreeViewProjectGetSelectedIndex(node);
        };
    using Command = void (TMainFormQelevand::*)();
    const std::pair<const char*, Command> links[] = {
        {"LabelLinkGeneralSettings", &TMainFormQelevand::MenuGeneralSettingsClick},
        {"LabelLinkMolecularDiversity", &TMainFormQelevand::MenuMolecularDiversityClick},
        {"LabelLinkNeutralityTests", &TMainFormQelevand::MenuNeutralityTestsClick},
        {"LabelLinkMismatchDistribution", &TMainFormQelevand::MenuMismatchDistributionClick},
        {"LabelLinkHaplotypeInference", &TMainFormQelevand::MenuHaplotypeInferenceClick},
        {"LabelLinkGenotypeAssignment", &TMainFormQelevand::MenuGenotypeAssignementClick},
        {"LabelLinkMantelTest", &TMainFormQelevand::MenuMantelTestClick},
        {"LabelLinkAMOVA", &TMainFormQelevand::MenuAMOVAClick},
        {"LabelLinkPopulationComparisons", &TMainFormQelevand::MenuPopulationComparisonsClick},
        {"LabelLinkPopulationDifferentiation", &TMainFormQelevand::MenuPopulationDifferentiationClick},
        {"LabelLinkDetectSelectedLoci", &TMainFormQelevand::MenuSelectedLociDetectionClick},
        {"LabelLinkHardyWeinberg", &TMainFormQelevand::MenuHWETestClick},
        {"LabelLinkPairwiseLinkage", &TMainFormQelevand::MenuLDTestClick},
        {"LabelEMAlgorithmPane", &TMainFormQelevand::LabelEMAlgorithmPaneClick},
        {"LabelZWBAlgorithmPane", &TMainFormQelevand::LabelZWBAlgorithmPaneClick},
    };
    // The init-capture copies the member pointer, since C++17 does not let a lambda capture a
    // structured binding directly. The copy also keeps the callback independent of the local
    // table, which is gone when this method returns.
    for (auto [name, command] : links)
        control<qelui::ClickLabel>(QString::fromLatin1(name))->onClick = [this, command = command] { (this->*command)(); };
}
