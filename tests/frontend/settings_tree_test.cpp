// The settings tree: its rebuild per project, the pane of each node, the
// navigation commands and the marks.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QStackedWidget>
#include <QTabWidget>

#include "form_layout.h"
#include "frontend_fixture.h"

using fronttest::side;

namespace {

// The samples have names but no sizes or data, which is enough for the opening these tests need.
// GenotypicData=0 makes this the known-phase case, and its one group takes in both samples.
const char* const haplotypic_dna = "[Profile]\nTitle=\"h\"\nDataType=DNA\nGenotypicData=0\n[Data]\n[[Samples]]\n"
                                   "SampleName=\"a\"\nSampleName=\"b\"\n[[Structure]]\nStructureName=\"s\"\n"
                                   "Group={\"a\" \"b\"}\n";
// GenotypicData=1 together with GameticPhase=0 is the unknown-phase case. With neither a
// [[Structure]] nor a [[Mantel]] section, this project also serves the checks of the disabled
// AMOVA and Mantel panes.
const char* const unphased_standard = "[Profile]\nTitle=\"u\"\nDataType=STANDARD\nGenotypicData=1\n"
                                      "GameticPhase=0\n[Data]\n[[Samples]]\nSampleName=\"a\"\nSampleName=\"b\"\n";

// The caller owns the window. The check is an EXPECT because an ASSERT needs a function that
// returns void, so after a failed open the test goes on with the window.
std::unique_ptr<TMainFormQelevand> opened(const char* text) {
    auto w = fronttest::start_window();
    EXPECT_TRUE(w->OpenFileByName(fronttest::write_project("p.qep", text)));
    return w;
}

// Selects the first node with exactly this caption and reads the pane that this brings up. The
// selection stays on that node, so a call can also be used just to show a pane, as
// MarksFollowTheRules does.
QString pane_for(TMainFormQelevand& w, const char* node) {
    auto* tree = w.control<qelui::TreeView>("TreeViewSettings");
    for (int i = 0; i < tree->nodeCount(); ++i)
        if (tree->nodeAt(i)->text(0) == QLatin1String(node)) {
            // The pane is read right after this call without running the event loop, so the switch
            // has to happen within the selection itself.
            tree->selectNode(tree->nodeAt(i));
            return w.currentPane()->objectName();
        }
    // A missing caption comes back as text that matches no pane name, so the caller's comparison
    // fails with a readable value.
    return QStringLiteral("(no node)");
}

} // namespace

TEST(SettingsTree, KnownPhaseHasNoPhaseInferenceNodes) {
    auto w = opened(haplotypic_dna);
    auto* tree = w->control<qelui::TreeView>("TreeViewSettings");
    const QString text = tree->toText();
    EXPECT_FALSE(text.contains("EM algorithm"));
    EXPECT_FALSE(text.contains("ZWB algorithm"));
    // One string covers both lines: the line after haplotype inference begins with a single tab,
    // so no child node can stand between the two.
    EXPECT_TRUE(text.contains("\tHaplotype inference\r\n\tLinkage disequilibrium"));
    // The snapshot must equal the tree's text byte for byte, tabs and CR LF line ends included.
    EXPECT_EQ(QString::fromStdString(fronttest::read_file(side() + "temptree.tmp")), text);
    // The first node is selected and its pane shown.
    EXPECT_EQ(tree->selectedNode(), tree->nodeAt(0));
    EXPECT_EQ(w->currentPane()->objectName(), QStringLiteral("PanelCalculationSettings"));
    EXPECT_EQ(pane_for(*w, "Haplotype inference"), QStringLiteral("PanelHaplFreqHaplotypic"));
}

TEST(SettingsTree, EachNodeShowsItsPane) {
    // These 15 captions lead to the same pane whether or not the phase is known, so both projects
    // below run through the whole table. The first four share PanelCalculationSettings.
    const std::pair<const char*, const char*> common[] = {
        {"QELEVAND SETTINGS", "PanelCalculationSettings"},
        {"Calculation settings", "PanelCalculationSettings"},
        {"Genetic structure", "PanelCalculationSettings"},
        {"Linkage disequilibrium", "PanelCalculationSettings"},
        {"General settings", "PanelGeneralSettings"},
        {"Molecular diversity indices", "PanelDiversityIndices"},
        {"Mismatch distribution", "PanelMismatchDistribution"},
        {"Genotype assignment", "PanelGenotypeAssignment"},
        {"Mantel test", "PanelMantelTest"},
        {"Hardy-Weinberg", "PanelHardyWeinberg"},
        {"Neutrality tests", "PanelNeutralityTests"},
        {"AMOVA", "PanelAMOVA"},
        {"Population comparisons", "PanelPopComp"},
        {"Population differentiation", "PanelPopDiffExactTest"},
        {"Detecting loci under selection", "PanelDetectSelectedLoci"},
    };
    auto known = opened(haplotypic_dna);
    for (auto [node, pane] : common)
        EXPECT_EQ(pane_for(*known, node), QString::fromLatin1(pane)) << node;
    // Pairwise linkage stands outside the table because its pane depends on the phase: the
    // Haplotypic one here, the Genotypic one for the unphased project.
    EXPECT_EQ(pane_for(*known, "Pairwise linkage"), QStringLiteral("PanelLinkageDisequilibriumHaplotypic"));

    auto unknown = opened(unphased_standard);
    for (auto [node, pane] : common)
        EXPECT_EQ(pane_for(*unknown, node), QString::fromLatin1(pane)) << node;
    EXPECT_EQ(pane_for(*unknown, "Pairwise linkage"), QStringLiteral("PanelLinkageDisequilibriumGenotypic"));
    EXPECT_EQ(pane_for(*unknown, "Haplotype inference"), QStringLiteral("PanelHaplFreqGenotypic"));
    EXPECT_EQ(pane_for(*unknown, "EM algorithm"), QStringLiteral("PanelEMAlgorithm"));
    EXPECT_EQ(pane_for(*unknown, "ZWB algorithm"), QStringLiteral("PanelZWBAlgorithm"));
    // Unphased data: the infinite-allele tests are off when the pane shows.
    EXPECT_FALSE(qelui::ownEnabled(unknown->control("GroupBoxNeutrTestInfiniteAlleleModel")));
    // The link labels of the phase-unknown pane select their node.
    unknown->control<qelui::ClickLabel>("LabelZWBAlgorithmPane")->onClick();
    EXPECT_EQ(unknown->currentPane()->objectName(), QStringLiteral("PanelZWBAlgorithm"));
    EXPECT_EQ(unknown->control<qelui::TreeView>("TreeViewSettings")->selectedNode()->text(0),
              QStringLiteral("ZWB algorithm"));
}

TEST(SettingsTree, NavigationNeedsAnOpenProject) {
    auto w = fronttest::start_window();
    // The pointer is kept to show that, with no project open, the three commands leave the pane as
    // well as the tab alone.
    QWidget* before = w->currentPane();
    w->MenuAMOVAClick();
    w->MenuMantelTestClick();
    w->MenuProjectInformationClick();
    EXPECT_EQ(w->PageControlQelevand->currentWidget()->objectName(), QStringLiteral("TabSheetAbout"));
    EXPECT_EQ(w->currentPane(), before);

    auto p = opened(unphased_standard);
    // With the About page in front, the menu command has to change the tab as well as the pane and
    // the selected node.
    p->bringToFront(p->control("TabSheetAbout"));
    p->menuItem("MenuLDTest")->trigger();
    EXPECT_EQ(p->PageControlQelevand->currentWidget()->objectName(), QStringLiteral("TabSheetSettings"));
    EXPECT_EQ(p->currentPane()->objectName(), QStringLiteral("PanelLinkageDisequilibriumGenotypic"));
    EXPECT_EQ(p->control<qelui::TreeView>("TreeViewSettings")->selectedNode()->text(0),
              QStringLiteral("Pairwise linkage"));
    // This project has no groups and so a disabled AMOVA pane, yet the link still leads to it.
    p->control<qelui::ClickLabel>("LabelLinkAMOVA")->onClick();
    EXPECT_EQ(p->currentPane()->objectName(), QStringLiteral("PanelAMOVA"));
    // No Mantel section: the pane shows disabled.
    p->MenuMantelTestClick();
    EXPECT_EQ(p->currentPane()->objectName(), QStringLiteral("PanelMantelTest"));
    EXPECT_FALSE(qelui::ownEnabled(p->control("PanelMantelTest")));
}

TEST(SettingsTree, MarksFollowTheRules) {
    // Unphased project without groups: PanelAMOVA disabled.
    auto w = opened(unphased_standard);
    EXPECT_FALSE(qelui::ownEnabled(w->control("PanelAMOVA")));
    // The box is set while its pane is disabled, and the AMOVA mark is expected all the same. The
    // neutrality tests further down differ: their mark goes when their pane is disabled.
    w->control<QCheckBox>("CheckBoxLocusByLocusAMOVA")->setChecked(true);
    w->RefreshSettingsMarks();
    auto* tree = w->control<qelui::TreeView>("TreeViewSettings");
    QStringList marked, unmarked, none;
    for (int i = 0; i < tree->nodeCount(); ++i) {
        QTreeWidgetItem* n = tree->nodeAt(i);
        int image = tree->imageOf(n);
        (image == qelui::IMAGE_MARKED ? marked : image == qelui::IMAGE_UNMARKED ? unmarked : none) << n->text(0);
    }
    // AMOVA's mark climbs to the two nodes above it. QStringList compares in order, so the names
    // must stand as nodeAt delivers them; this is also why QELEVAND SETTINGS comes after General
    // settings in the next list.
    EXPECT_EQ(marked, (QStringList{"Calculation settings", "Genetic structure", "AMOVA"}));
    EXPECT_EQ(none, (QStringList{"General settings", "QELEVAND SETTINGS"}));
    // The unphased tree has 19 nodes: 3 are marked and 2 carry neither image, which leaves 14.
    EXPECT_EQ(unmarked.size(), 14);

    // A checked Ewens-Watterson box marks the neutrality tests while their
    // pane is enabled, even with the infinite-allele group disabled.
    w->control<QCheckBox>("CheckBoxLocusByLocusAMOVA")->setChecked(false);
    w->control<QCheckBox>("CheckBoxEwensWatterson")->setChecked(true);
    qelui::setOwnEnabled(w->control("PanelNeutralityTests"), true);
    pane_for(*w, "Neutrality tests");
    EXPECT_FALSE(qelui::ownEnabled(w->control("GroupBoxNeutrTestInfiniteAlleleModel")));
    w->RefreshSettingsMarks();
    EXPECT_TRUE(w->nodeMarked("Neutrality tests"));
    EXPECT_TRUE(w->nodeMarked("Calculation settings"));
    // The mark climbs only along the branch of the neutrality tests, and Genetic structure is not
    // on it.
    EXPECT_FALSE(w->nodeMarked("Genetic structure"));
    // The box stays checked, so disabling the pane alone has to take away both marks.
    qelui::setOwnEnabled(w->control("PanelNeutralityTests"), false);
    w->RefreshSettingsMarks();
    EXPECT_FALSE(w->nodeMarked("Neutrality tests"));
    EXPECT_FALSE(w->nodeMarked("Calculation settings"));

    // Phase unknown: the EM node and haplotype inference mark together.
    w->control<QCheckBox>("CheckBoxUseEMAlgorithm")->setChecked(true);
    w->control<QCheckBox>("CheckBoxHWTest")->setChecked(true);
    w->RefreshSettingsMarks();
    // The four nodes expected to be marked here were among the 14 unmarked ones at the start, so
    // their marks come from the two boxes just checked. Linkage disequilibrium is marked although
    // the test touches no pairwise linkage box.
    EXPECT_TRUE(w->nodeMarked("EM algorithm"));
    EXPECT_FALSE(w->nodeMarked("ZWB algorithm"));
    EXPECT_TRUE(w->nodeMarked("Haplotype inference"));
    EXPECT_TRUE(w->nodeMarked("Hardy-Weinberg"));
    EXPECT_TRUE(w->nodeMarked("Linkage disequilibrium"));
}

TEST(SettingsTree, UnwritableSnapshotsDoNotStopAnOpen) {
    // Created before the window, so that messages raised during the opening are recorded too.
    fronttest::RecordingShell shell;
    auto w = fronttest::start_window();
    // Directories now hold both snapshot names: neither file can be written.
    QFile::remove(side() + "tree.tmp");
    QDir().mkpath(side() + "tree.tmp");
    QDir().mkpath(side() + "temptree.tmp");
    ASSERT_TRUE(w->OpenFileByName(fronttest::write_project("p.qep", unphased_standard)));
    auto* tree = w->control<qelui::TreeView>("TreeViewSettings");
    // The tree is complete in spite of the failed writes: the 15 nodes common to both phases, plus
    // Pairwise linkage, Haplotype inference, EM algorithm and ZWB algorithm.
    EXPECT_EQ(tree->nodeCount(), 19);
    EXPECT_TRUE(w->tabShown(w->control("TabSheetSettings")));
    w->MenuHaplotypeInferenceClick();
    EXPECT_EQ(w->currentPane()->objectName(), QStringLiteral("PanelHaplFreqGenotypic"));
    EXPECT_TRUE(shell.messages.isEmpty());
}
