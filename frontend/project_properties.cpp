// The open project's profile on the Project tab, its samples and groups as
// trees, the batch tree, and the panes and controls that its data type,
// ploidy, phase and dominance allow.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QRadioButton>

#include <cstring>

#include "form_layout.h"
#include "mainform.h"
#include "settings/html_out.h"

namespace {

// Project strings are UTF-8 bytes; ReadProjectFile encodes the path the same way on its way in.
QString text_of(const my_string& s) { return QString::fromUtf8(s.c_str()); }

} // namespace

// Scans CurrentFile into Summary, which ShowProjectProperties then reads, so this has to succeed
// first. False means the scan failed, and the labels and the settings are left as they were.
bool TMainFormQelevand::ReadProjectFile() {
    // In batch mode CurrentFile stands for the batch list until TreeViewProjectGetSelectedIndex
    // points it at a member. Until then there is no project to scan, and true lets the caller go
    // on.
    if (BatchMode && !ReadingBatchMember) return true;
    my_string path(CurrentFile.toUtf8().constData());
    // The scan works on a copy of the phase, so a failed one does not alter the setting.
    int phase = Settings.ProjectGameticPhase;
    if (!scan_project_file(path, Summary, phase)) return false;
    Settings.ProjectGameticPhase = phase;
    control<QLabel>(QStringLiteral("LabelProjectFileOutput"))->setText(CurrentFile);
    control<QLabel>(QStringLiteral("LabelResultFileOutput"))
        ->setText(text_of(buildQelevandResultFileName(path)));
    qelui::setOwnEnabled(control(QStringLiteral("PanelMantelTest")), Summary.mantel);
    return true;
}

// Turns Summary into control states in passes: ploidy and phase, then data type, then groups and
// sample count. Several controls are set in more than one pass and the last one wins, so moving a
// block changes the result. Some settings are written as well.
void TMainFormQelevand::ShowProjectProperties() {
    if (BatchMode && !ReadingBatchMember) {
        BuildBatchTree();
        bringToFront(control(QStringLiteral("TabSheetBatch")));
        return;
    }
    // For a batch member the tree keeps the batch list, from which the user is still choosing.
    if (!BatchMode) BuildProjectTree();
    auto enable = [this](const char* name, bool on) { qelui::setOwnEnabled(control(QString::fromLatin1(name)), on); };
    auto show = [this](const char* name, bool on) { qelui::setFieldVisible(control(QString::fromLatin1(name)), on); };
    auto check = [this](const char* name, bool on) { control<QAbstractButton>(QString::fromLatin1(name))->setChecked(on); };

    const bool G = Summary.genotypic;
    // Haplotypic data count as having known phase whatever the summary says: G false with
    // phase_known false still gives K true.
    const bool K = Summary.phase_known || !G;
    const bool R = Summary.recessive;
    const int type = Summary.data_type;

    control<QLabel>(QStringLiteral("LabelProjectTitleOutput"))->setText(text_of(Summary.title));
    control<QLabel>(QStringLiteral("LabelProjectFileNameInfo"))->setText(CurrentFile);

    Settings.ProjectGenotypicData = G ? 1 : 0;
    check(G ? "RadioButtonGenotypicData" : "RadioButtonHaplotypicData", true);
    enable("PanelGenotypeAssignment", G);
    enable("PanelHardyWeinberg", G);

    Settings.ProjectGameticPhase = K ? 1 : 0;
    check(K ? "RadioButtonKnownGamPhase" : "RadioButtonUnknownGamPhase", true);
    enable("PanelLinkageDisequilibriumHaplotypic", K);
    enable("PanelHaplFreqHaplotypic", K);
    enable("PanelLinkageDisequilibriumGenotypic", !K);
    enable("PanelHaplFreqGenotypic", !K);
    // With unknown phase and codominant data neither branch runs, and the panel keeps its present
    // state. The same holds for the later test that adds frequency data.
    if (K)
        enable("PanelPopDiffExactTest", true);
    else if (R)
        enable("PanelPopDiffExactTest", false);
    enable("PanelMismatchDistribution", K);
    show("CheckBoxComputeMSN", K);
    show("CheckBoxCompMSTMolDiv", K);
    // Every theta estimator but theta(k), which needs the gametic phase, is
    // computed whatever the phase: for genotypes of unknown phase the boxes
    // show what the settings ask.
    static const char* const thetas[4] = {"CheckBoxThetaHom", "CheckBoxThetaS", "CheckBoxThetaK", "CheckBoxThetaPi"};
    for (int b = 0; b < 4; ++b) {
        const bool computed = K || b != 2;
        enable(thetas[b], computed);
        // Bit b of ComputeTheta belongs to thetas[b]. With K false and a value of 5 (bits 0 and
        // 2), CheckBoxThetaHom is checked, CheckBoxThetaS and CheckBoxThetaPi are not, and
        // CheckBoxThetaK is cleared despite its bit. With K true each box is checked whatever the
        // bits are.
        check(thetas[b], K || (computed && (Settings.ComputeTheta & (1 << b)) != 0));
    }

    check("CheckBoxRecessiveDataEM", R);
    check(R ? "RadioButtonRecessiveData" : "RadioButtonCodominantData", true);

    control<QLabel>(QStringLiteral("LabelRecessiveAlleleOutput"))->setText(text_of(Summary.recessive_allele) + QStringLiteral("  "));
    control<QLabel>(QStringLiteral("LabelLocusSeparatorOutput"))->setText(text_of(Summary.locus_separator) + QStringLiteral("  "));
    control<QLabel>(QStringLiteral("LabelMissingDataOutput"))->setText(text_of(Summary.missing_data) + QStringLiteral("  "));

    enable("CheckBoxLocusByLocusAMOVA", true);
    show("CheckBoxDeltaMuSqr", type == FRONT_MICROSAT);

    // By data type.
    const bool dna = type == FRONT_DNA, rflp = type == FRONT_RFLP, micro = type == FRONT_MICROSAT;
    const bool freq = type == FRONT_FREQUENCY, sequence_like = dna || rflp;
    // A type outside 0 to 4 borrows the standard row for its distance list and radio button, and
    // keeps the index inside the arrays. The flags above compare the raw type, so for such a value
    // they are false.
    const int type_row = type >= 0 && type <= 4 ? type : FRONT_STANDARD;
    // Goes through every type's list, so the controls of a previously shown project are hidden as
    // well as the present ones shown.
    for (int t = 0; t < 5; ++t)
        for (const char* list : form_layout::distance_lists[t])
            show(list, t == type_row);
    // Indexed by the data type, so the order must follow the FRONT_ values.
    static const char* const type_radios[5] = {"RadioButtonDNA", "RadioButtonRFLP", "RadioButtonMicrosat",
                                               "RadioButtonStandard", "RadioButtonFrequency"};
    check(type_radios[type_row], true);
    enable("GroupBoxMolDiversity", !freq);
    enable("GroupBoxSFS", sequence_like);
    // Narrows the earlier setting by ploidy: genotypic frequency data had the panel enabled there
    // and lose it here.
    enable("PanelGenotypeAssignment", G && !freq);
    show("CheckBoxIncludeIndividualLevel", G && !freq);
    show("CheckBoxPopSpecificFIS", G && !freq);
    // Overrules the enabling done in the theta loop for two of its boxes; their check marks stay
    // as that loop left them.
    for (const char* name : {"CheckBoxThetaS", "CheckBoxThetaPi", "CheckBoxPrintDistMatrixMolDiv"})
        enable(name, sequence_like);
    // Microsatellite data leave both boxes untouched; PanelNeutralityTests is disabled for them
    // just below.
    if (!micro) {
        enable("GroupBoxNeutrTestInfiniteAlleleModel", true);
        enable("GroupBoxNeutrTestInfiniteSiteModel", sequence_like);
    }
    // Frequency data get the panel whatever the phase; other types need a known phase and must not
    // be microsatellites.
    enable("PanelNeutralityTests", freq || (K && !micro));
    if (!sequence_like) {
        check("CheckBoxFuFS", false);
        check("CheckBoxTajimaD", false);
    }
    if (freq || K)
        enable("PanelPopDiffExactTest", true);
    else if (R)
        enable("PanelPopDiffExactTest", false);
    // Stricter than the first pass: standard data of known phase had the panel enabled there and
    // lose it here.
    enable("PanelMismatchDistribution", sequence_like && K);
    if (!freq) {
        enable("RadioButtonWholeHaploHWE", K);
        enable("RadioButtonBothHWE", K);
    }
    enable("PanelLinkageDisequilibriumHaplotypic", !freq && K);
    enable("PanelHaplFreqHaplotypic", !freq && K);
    enable("PanelLinkageDisequilibriumGenotypic", !freq && !K);
    enable("PanelHaplFreqGenotypic", !freq && !K);
    enable("CheckBoxCompMSTMolDiv", !freq && K);
    enable("CheckBoxComputeMSN", !freq && K);
    for (const char* gamma : {"PanelGammaMolDiv", "PanelGammaAMOVA", "PanelGammaPopComp", "PanelGammaDetSel"})
        show(gamma, dna);
    show("PanelDNAMutWeights", dna);
    show("PanelCompDistAMOVA", !freq);
    show("PanelCompDistPopComp", !freq);
    show("CheckBoxDeltaMuSqr", micro);
    show("PanelMinDAFFreq", sequence_like);
    if (freq) {
        // Frequency data have no sequences to compute distances from:
        // conventional F-statistics stand in for computed distances, and for
        // the project's distance matrix when it gives none. A matrix it gives
        // stays chosen, as the settings chose it and the engine uses it.
        auto* amova = control<QComboBox>(QStringLiteral("ComboBoxDistChoiceAMOVA"));
        // Entry 1 moves to 2 in any case; another entry stays only if the project has a matrix. So
        // 0 with a matrix stays 0, and 0 without one becomes 2.
        if (amova->currentIndex() == 1 || !Summary.distance_matrix) amova->setCurrentIndex(2);
        // Setting the index from code does not raise the drop-down's activated event, so the
        // dependent controls are updated by hand.
        showDistanceChoice(amova->currentIndex());
        check("CheckBoxLocusByLocusAMOVA", false);
    }
    enable("CheckBoxLocusByLocusAMOVA", !freq);

    // Structure and samples.
    if (Summary.groups.count > 0) {
        enable("PanelAMOVA", true);
    } else {
        enable("PanelAMOVA", false);
        check("CheckBoxAMOVA", false);
        check("CheckBoxLocusByLocusAMOVA", false);
    }
    // A single sample has no other to be compared with. This has to follow the phase tests, which
    // may just have enabled the exact test panel.
    if (Summary.sample_names.count == 1) {
        check("CheckBoxExactTestPopDiff", false);
        check("CheckBoxPairwiseFST", false);
        enable("PanelPopDiffExactTest", false);
        enable("PanelPopComp", false);
    } else {
        // With unknown phase the panel keeps what the data type pass decided.
        if (K) enable("PanelPopDiffExactTest", true);
        enable("PanelPopComp", true);
    }
}

// Fills three views from Summary: the project tree, the resulting structure and the structure
// editor's list. Each is emptied first, so a repeated call does not duplicate entries, but node
// pointers kept from an earlier call become invalid.
void TMainFormQelevand::BuildProjectTree() {
    auto* tree = control<qelui::TreeView>(QStringLiteral("TreeViewProject"));
    tree->clearNodes();
    // Stays off afterwards, so samples and groups keep the order of the summary; sorted as text,
    // "Group 10" would come before "Group 2".
    tree->setSortingEnabled(false);
    const StringVector& names = Summary.sample_names;
    const GroupVector& groups = Summary.groups;
    QTreeWidgetItem* samples_root = tree->addNode(nullptr, QString::fromLatin1(names.count ? "Samples" : "no samples"));
    QTreeWidgetItem* groups_root = tree->addNode(nullptr, QString::fromLatin1(groups.count ? "Groups" : "no groups"));
    samples_root->setData(0, Qt::UserRole, 4);
    for (int i = 0; i < names.count; ++i)
        tree->addNode(samples_root, text_of(names[i]));
    for (int g = 0; g < groups.count; ++g) {
        QTreeWidgetItem* group = tree->addNode(groups_root, QStringLiteral("Group %1").arg(g + 1));
        for (int i = 0; i < groups[g].names.count; ++i)
            tree->addNode(group, text_of(groups[g].names[i]));
    }
    // Unlike clearNodes, this can reach onSelected; TreeViewProjectGetSelectedIndex returns at
    // once outside batch mode.
    tree->setCurrentItem(samples_root);
    tree->expandAll();

    setTabShown(control(QStringLiteral("TabSheetGroupMaker")), true);
    auto* structure = control<qelui::TreeView>(QStringLiteral("TreeViewResultingStructure"));
    structure->clearNodes();
    structure->setSortingEnabled(false);
    QTreeWidgetItem* root = structure->addNode(
        nullptr, QString::fromLatin1(groups.count ? "Genetic Structure" : "No genetic structure has been defined"));
    for (int g = 0; g < groups.count; ++g) {
        QTreeWidgetItem* group = structure->addNode(root, QStringLiteral("Group %1").arg(g + 1));
        for (int i = 0; i < groups[g].names.count; ++i)
            structure->addNode(group, text_of(groups[g].names[i]));
    }
    structure->setCurrentItem(root);
    structure->expandAll();

    auto* list = control<qelui::ListView>(QStringLiteral("ListViewStructureEditor"));
    list->clear();
    list->setHeaderLabels({QStringLiteral("Group"), QStringLiteral("Population samples")});
    list->setColumnWidth(0, 40);
    list->setColumnWidth(1, 200);
    for (int i = 0; i < names.count; ++i) {
        // 0 stands for a sample in no group; groups count from 1. The outer condition stops at the
        // first group that holds the name, so a sample listed in groups 2 and 3 gets 2. Names must
        // match byte for byte.
        int member_of = 0;
        for (int g = 0; g < groups.count && !member_of; ++g)
            for (int k = 0; k < groups[g].names.count; ++k)
                if (std::strcmp(groups[g].names[k].c_str(), names[i].c_str()) == 0) {
                    member_of = g + 1;
                    break;
                }
        // The list sorts by the group number as text, so "10" stands before "2", and its rows need
        // not follow the order of names.
        list->addItem(QString::number(member_of), text_of(names[i]));
    }
}

void TMainFormQelevand::BuildBatchTree() {
    control<QLabel>(QStringLiteral("LabelNumFilesOutput"))->setText(QString::number(BatchProjects.count));
    auto* project_tree = control<qelui::TreeView>(QStringLiteral("TreeViewProject"));
    auto* batch_tree = control<qelui::TreeView>(QStringLiteral("TreeViewBatch"));
    // Index 0 belongs to the project tree and 1 to the batch tree, in the order of the loop below
    // and of the one that selects the roots.
    QTreeWidgetItem* roots[2];
    int k = 0;
    for (qelui::TreeView* tree : {project_tree, batch_tree}) {
        tree->clearNodes();
        // The order of the nodes must stay that of BatchProjects, because a selected node is
        // traced back to its entry by position alone.
        tree->setSortingEnabled(false);
        roots[k] = tree->addNode(nullptr, QStringLiteral("Project list"));
        // The placeholder takes position 1, as a first project would; with a count of 0 the range
        // test in TreeViewProjectGetSelectedIndex turns it away.
        if (BatchProjects.count == 0) tree->addNode(roots[k], QStringLiteral("empty batch file"));
        ++k;
    }
    for (int i = 0; i < BatchProjects.count; ++i) {
        QString caption = QStringLiteral("%1 : ").arg(i + 1) + text_of(BatchProjects[i]);
        QTreeWidgetItem* first = project_tree->addNode(roots[0], caption);
        batch_tree->addNode(roots[1], caption);
        // selectNode runs the selection hook, through which the first project can be loaded while
        // the rest of the list is still being added. Its position is already final, since later
        // entries go after it.
        if (i == 0) project_tree->selectNode(first);
    }
    for (int t = 0; t < 2; ++t) {
        qelui::TreeView* tree = t ? batch_tree : project_tree;
        // Moving to the root is for display only; with signals blocked the selection hook does not
        // run a second time.
        tree->blockSignals(true);
        tree->setCurrentItem(roots[t]);
        tree->blockSignals(false);
        tree->expandAll();
    }
    ReadBatchSummarySelection();
}

// Ignores its argument and asks the tree for its current node. For a batch entry it lends
// CurrentFile and ReadingBatchMember to the two project methods, then puts both back.
void TMainFormQelevand::TreeViewProjectGetSelectedIndex(QTreeWidgetItem*) {
    auto* tree = control<qelui::TreeView>(QStringLiteral("TreeViewProject"));
    QTreeWidgetItem* selected = tree->selectedNode();
    if (!BatchMode || !selected || selected == tree->firstNode()) return;
    int n = tree->indexOf(selected);
    // The node's position counts the root, and the batch list from 0: the
    // n-th line is the entry before the node's position.
    if (n - 1 < 0 || n - 1 >= BatchProjects.count) return;
    QString kept = CurrentFile;
    // Entries are taken relative to the batch file's folder: "/data/list.txt" with entry "one.txt"
    // gives "/data/one.txt". Without a slash lastIndexOf gives -1, and the folder comes out empty.
    QString dir = CurrentFile.left(CurrentFile.lastIndexOf(QLatin1Char('/')) + 1);
    CurrentFile = dir + text_of(BatchProjects[n - 1]);
    // Must be raised before the calls: without it ReadProjectFile would skip the scan, and
    // ShowProjectProperties would rebuild the batch tree from inside its own selection event.
    ReadingBatchMember = true;
    if (ReadProjectFile()) ShowProjectProperties();
    // Restored whether or not the read succeeded, so that the next selection again takes its
    // folder from the batch file.
    CurrentFile = kept;
    ReadingBatchMember = false;
}
