// The project's properties: the panes and controls each profile allows, the
// project and structure trees, the structure list and the batch tree.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>

#include <string>

#include "frontend_fixture.h"

namespace {

// Checks what the main window shows after a project or a batch has been read. Most tests build a
// small project as text, and show() writes it to disk, reads it, puts chosen controls into known
// states and then lets the window apply the project. The tests then compare control states, tree
// texts and list rows with expected values. The batch test goes through OpenFileByName instead and
// moves between projects by selecting tree nodes. A data type is passed as an index into
// type_names, so the order here must match the columns of the by_type strings and the literal
// indices in the tests.
const char* const type_names[5] = {"DNA", "RFLP", "MICROSAT", "STANDARD", "FREQUENCY"};

// One combination of the profile flags that project_text writes as GenotypicData, GameticPhase and
// RecessiveData. The tests fill it by position, so reordering the members would silently change
// their cases.
struct Profile {
    bool genotypic, known, recessive;
    // Joined to a std::string in failure messages, so it must not be null; tests that don't print
    // it pass "".
    const char* label;
};

// Builds the text of a project whose samples have size 1 and no data lines. The structure text is
// appended as it stands after the samples, so it must bring its own [[Structure]] heading.
QString project_text(int type, const Profile& p, int samples, const std::string& structure = "") {
    std::string text = "[Profile]\nTitle=\"t\"\nDataType=" + std::string(type_names[type]) +
                       "\nGenotypicData=" + (p.genotypic ? "1" : "0") + "\nGameticPhase=" + (p.known ? "1" : "0") +
                       "\nRecessiveData=" + (p.recessive ? "1" : "0") + "\n[Data]\n[[Samples]]\n";
    // Samples are numbered from 1: a count of 2 gives s1 and s2, the names the Group lines refer
    // to.
    for (int i = 0; i < samples; ++i)
        text += "SampleName=\"s" + std::to_string(i + 1) + "\"\nSampleSize=1\nSampleData={\n}\n";
    return QString::fromStdString(text + structure);
}

// Opens the project's properties with known states in every control that a
// profile may leave unchanged.
void show(TMainFormQelevand& w, const QString& text) {
    // Each call reuses the same file name, so a later project replaces the earlier one.
    // ReadProjectFile takes no path, hence CurrentFile is set first.
    w.CurrentFile = fronttest::write_project("p.qep", text.toStdString());
    // A failed ASSERT leaves show() but not the test that called it, which then goes on to its own
    // expectations.
    ASSERT_TRUE(w.ReadProjectFile());
    // Ticked beforehand, so that the 0 expected for MICROSAT, STANDARD and FREQUENCY proves the
    // boxes were cleared, while '-' for DNA and RFLP expects them still ticked.
    w.control<QCheckBox>("CheckBoxFuFS")->setChecked(true);
    w.control<QCheckBox>("CheckBoxTajimaD")->setChecked(true);
    // Disabled beforehand: '-' in an 'e' row of the table expects 0, so a control enabled by
    // mistake for that type is noticed.
    qelui::setOwnEnabled(w.control("GroupBoxNeutrTestInfiniteAlleleModel"), false);
    qelui::setOwnEnabled(w.control("GroupBoxNeutrTestInfiniteSiteModel"), false);
    qelui::setOwnEnabled(w.control("RadioButtonWholeHaploHWE"), false);
    qelui::setOwnEnabled(w.control("RadioButtonBothHWE"), false);
    // Starts enabled, unlike the controls above, because genotypic codominant data of unknown
    // phase must leave this panel as it was.
    qelui::setOwnEnabled(w.control("PanelPopDiffExactTest"), true);
    // Index 0 differs from the 2 expected for frequency data, so both a needed change and an
    // unwanted one show up.
    w.control<QComboBox>("ComboBoxDistChoiceAMOVA")->setCurrentIndex(0);
    w.control<QComboBox>("ComboBoxDistChoicePopComp")->setCurrentIndex(0);
    // Has to come after the presets; applied earlier, its results would be overwritten by them.
    w.ShowProjectProperties();
}

} // namespace

TEST(ProjectProperties, DataTypeAndProfileDecideThePanes) {
    // One row per control state; the values per data type (DNA, RFLP,
    // MICROSAT, STANDARD, FREQUENCY): '1' on, '0' off, 'K' when the phase is
    // known or the data haplotypic, 'k' when not, 'G' for genotypic data,
    // '-' unchanged (the state set before: see show()).
    struct Row {
        const char* control;
        char what; // e enabled, v visible, c checked, i item index
        // Five characters, one per data type, indexed by type. "KK0K1" reads: DNA, RFLP and
        // STANDARD follow the phase, MICROSAT is off, FREQUENCY is on.
        const char* by_type;
    };
    const Row rows[] = {
        {"GroupBoxMolDiversity", 'e', "1111" "0"},
        {"GroupBoxSFS", 'e', "11000"},
        {"PanelGenotypeAssignment", 'e', "GGGG0"},
        {"CheckBoxIncludeIndividualLevel", 'v', "GGGG0"},
        {"CheckBoxPopSpecificFIS", 'v', "GGGG0"},
        {"CheckBoxThetaHom", 'e', "11111"},
        {"CheckBoxThetaK", 'e', "KKKKK"},
        {"CheckBoxThetaS", 'e', "11000"},
        {"CheckBoxThetaPi", 'e', "11000"},
        {"CheckBoxPrintDistMatrixMolDiv", 'e', "11000"},
        {"GroupBoxNeutrTestInfiniteAlleleModel", 'e', "11-11"},
        {"GroupBoxNeutrTestInfiniteSiteModel", 'e', "11-00"},
        {"PanelNeutralityTests", 'e', "KK0K1"},
        {"CheckBoxFuFS", 'c', "--000"},
        {"CheckBoxTajimaD", 'c', "--000"},
        {"PanelMismatchDistribution", 'e', "KK000"},
        {"RadioButtonWholeHaploHWE", 'e', "KKKK-"},
        {"RadioButtonBothHWE", 'e', "KKKK-"},
        {"PanelLinkageDisequilibriumHaplotypic", 'e', "KKKK0"},
        {"PanelHaplFreqHaplotypic", 'e', "KKKK0"},
        {"PanelLinkageDisequilibriumGenotypic", 'e', "kkkk0"},
        {"PanelHaplFreqGenotypic", 'e', "kkkk0"},
        {"CheckBoxCompMSTMolDiv", 'e', "KKKK0"},
        {"CheckBoxComputeMSN", 'e', "KKKK0"},
        {"PanelDNAMutWeights", 'v', "10000"},
        {"PanelCompDistAMOVA", 'v', "11110"},
        {"PanelCompDistPopComp", 'v', "11110"},
        {"CheckBoxDeltaMuSqr", 'v', "00100"},
        {"PanelMinDAFFreq", 'v', "11000"},
        {"ComboBoxDistChoiceAMOVA", 'i', "----2"},
        {"ComboBoxDistChoicePopComp", 'i', "----2"},
        {"CheckBoxLocusByLocusAMOVA", 'e', "11110"},
        {"ComboBoxDNADistAMOVA", 'v', "10000"},
        {"ComboBoxMicrosatDistPopComp", 'v', "00100"},
        {"ComboBoxFrequencyMolDiv", 'v', "00001"},
    };
    // K is true for the first two profiles and false for the last two; those two differ only in
    // the recessive flag, which isolates its effect.
    const Profile profiles[] = {{false, true, false, "haplotypic"},
                                {true, true, false, "genotypic, phase known"},
                                {true, false, false, "genotypic, phase unknown"},
                                {true, false, true, "genotypic, phase unknown, recessive"}};
    // One window serves all 20 combinations, so states carry over from one pass to the next unless
    // show() or the window sets them again.
    auto w = fronttest::start_window();
    for (int type = 0; type < 5; ++type) {
        for (const Profile& p : profiles) {
            // Two samples in one group: with a single sample or no structure, the comparison
            // panels would be disabled for reasons other than the type and profile.
            show(*w, project_text(type, p, 2, "[[Structure]]\nStructureName=\"s\"\nGroup={\"s1\" \"s2\"}\n"));
            // Haplotypic data count as known phase whatever the flag says. Genotypic data with
            // known false give false || false, so K is false.
            const bool K = p.known || !p.genotypic;
            const std::string where = std::string(type_names[type]) + ", " + p.label;
            for (const Row& r : rows) {
                QWidget* c = w->control(r.control);
                char code = r.by_type[type];
                // The state becomes an int, so that flags and item indices share one comparison
                // below.
                int state = r.what == 'e'   ? qelui::ownEnabled(c)
                            : r.what == 'v' ? qelui::ownVisible(c)
                            : r.what == 'c' ? qobject_cast<QAbstractButton*>(c)->isChecked()
                                            : qobject_cast<QComboBox*>(c)->currentIndex();
                int expected;
                switch (code) {
                case 'K': expected = K; break;
                case 'k': expected = !K; break;
                case 'G': expected = p.genotypic; break;
                case '-': // the state set before
                    // Mirrors the presets of show(): ticked boxes give 1, disabled controls and
                    // combo indices give 0. A new '-' row needs a matching preset there.
                    expected = r.what == 'c' ? 1 : r.what == 'i' ? 0 : 0;
                    break;
                // Digits stand for their value: '2' - '0' is 2, the item index expected for
                // frequency data.
                default: expected = code - '0';
                }
                EXPECT_EQ(state, expected) << r.control << " for " << where;
            }
            // The exact test: enabled when K (two samples), for frequency
            // data always; otherwise disabled for recessive data and left
            // as it was (enabled) for codominant data.
            EXPECT_EQ(qelui::ownEnabled(w->control("PanelPopDiffExactTest")), K || type == 4 || !p.recessive)
                << where;
            EXPECT_EQ(w->Settings.ProjectGenotypicData, p.genotypic ? 1 : 0) << where;
            EXPECT_EQ(w->Settings.ProjectGameticPhase, K ? 1 : 0) << where;
            EXPECT_EQ(w->control<QRadioButton>("RadioButtonKnownGamPhase")->isChecked(), K) << where;
            EXPECT_EQ(w->control<QRadioButton>("RadioButtonRecessiveData")->isChecked(), p.recessive) << where;
            EXPECT_EQ(w->control<QCheckBox>("CheckBoxRecessiveDataEM")->isChecked(), p.recessive) << where;
            EXPECT_TRUE(qelui::ownEnabled(w->control("PanelAMOVA"))) << where;
            // A list hides with the caption beside it.
            EXPECT_EQ(qelui::ownVisible(w->control("ComboBoxDNADistAMOVA")->parentWidget()), type == 0) << where;
        }
    }
}

TEST(ProjectProperties, AnEmptyProjectShowsEmptyTrees) {
    auto w = fronttest::start_window();
    // Ticked first, so that the unticked state expected below must come from showing the project.
    w->control<QCheckBox>("CheckBoxAMOVA")->setChecked(true);
    // No profile, samples or structure, yet the read must still succeed for show() to get as far
    // as the properties.
    show(*w, "Title=\"nothing\"\n");
    auto* tree = w->control<qelui::TreeView>("TreeViewProject");
    // In toText each node ends with CR LF and each level below the root adds a tab; here both
    // lines are top-level nodes.
    EXPECT_EQ(tree->toText(), QStringLiteral("no samples\r\nno groups\r\n"));
    EXPECT_EQ(w->control<qelui::TreeView>("TreeViewResultingStructure")->toText(),
              QStringLiteral("No genetic structure has been defined\r\n"));
    EXPECT_EQ(w->control<QTreeWidget>("ListViewStructureEditor")->topLevelItemCount(), 0);
    EXPECT_FALSE(qelui::ownEnabled(w->control("PanelAMOVA")));
    EXPECT_FALSE(w->control<QCheckBox>("CheckBoxAMOVA")->isChecked());
    EXPECT_EQ(w->control<QLabel>("LabelProjectTitleOutput")->text(), QStringLiteral("nothing"));
    EXPECT_EQ(w->control<QLabel>("LabelMissingDataOutput")->text(), QStringLiteral("?  "));
}

TEST(ProjectProperties, TreesAndTheStructureList) {
    auto w = fronttest::start_window();
    const Profile haplotypic{false, true, false, ""};
    // Four samples of type 3, STANDARD. The groups leave out s4, name s1 twice and list s3 before
    // s1, so that membership and order can be told apart.
    QString text = project_text(3, haplotypic, 4) +
                   "[[Structure]]\nStructureName=\"s\"\nGroup={\"s2\"}\nGroup={\"s3\" \"s1\"}\nGroup={\"s1\"}\n";
    show(*w, text);
    EXPECT_EQ(w->control<qelui::TreeView>("TreeViewProject")->toText(),
              QStringLiteral("Samples\r\n\ts1\r\n\ts2\r\n\ts3\r\n\ts4\r\nGroups\r\n\tGroup 1\r\n\t\ts2\r\n"
                             "\tGroup 2\r\n\t\ts3\r\n\t\ts1\r\n\tGroup 3\r\n\t\ts1\r\n"));
    // Holds the groups alone, so s4, which is in none of them, does not appear.
    EXPECT_EQ(w->control<qelui::TreeView>("TreeViewResultingStructure")->toText(),
              QStringLiteral("Genetic Structure\r\n\tGroup 1\r\n\t\ts2\r\n\tGroup 2\r\n\t\ts3\r\n\t\ts1\r\n"
                             "\tGroup 3\r\n\t\ts1\r\n"));
    // Sorted by the group number: s4 in no group, s1 in groups 2 and 3.
    auto* list = w->control<QTreeWidget>("ListViewStructureEditor");
    // One row per sample, not per membership: s1 is in two groups but has one row. The ASSERT also
    // keeps the loop from asking for items that don't exist.
    ASSERT_EQ(list->topLevelItemCount(), 4);
    QStringList rows;
    for (int i = 0; i < 4; ++i)
        rows << list->topLevelItem(i)->text(0) + ":" + list->topLevelItem(i)->text(1);
    // s1 is listed under group 2, the first group that names it. Within group 2 it precedes s3,
    // although the Group line has them the other way round.
    EXPECT_EQ(rows.join(' '), QStringLiteral("0:s4 1:s2 2:s1 2:s3"));
    EXPECT_EQ(list->headerItem()->text(0), QStringLiteral("Group"));
    EXPECT_EQ(list->headerItem()->text(1), QStringLiteral("Population samples"));
}

TEST(ProjectProperties, OneSampleDisablesTheComparisons) {
    auto w = fronttest::start_window();
    w->control<QCheckBox>("CheckBoxExactTestPopDiff")->setChecked(true);
    w->control<QCheckBox>("CheckBoxPairwiseFST")->setChecked(true);
    // Haplotypic DNA has a known phase, which enables the exact test panel when there are two
    // samples; the single sample is what disables it here.
    show(*w, project_text(0, {false, true, false, ""}, 1));
    EXPECT_FALSE(w->control<QCheckBox>("CheckBoxExactTestPopDiff")->isChecked());
    EXPECT_FALSE(w->control<QCheckBox>("CheckBoxPairwiseFST")->isChecked());
    EXPECT_FALSE(qelui::ownEnabled(w->control("PanelPopDiffExactTest")));
    EXPECT_FALSE(qelui::ownEnabled(w->control("PanelPopComp")));
}

TEST(ProjectProperties, ABatchListsItsProjectsAndShowsTheSelectedOne) {
    // The three members differ in data type, so the ticked type button tells which one is being
    // shown.
    fronttest::write_file("batch/one.qep", project_text(0, {false, true, false, ""}, 2).toStdString());
    fronttest::write_file("batch/sub/two.qep", project_text(2, {true, false, false, ""}, 3).toStdString());
    fronttest::write_file("batch/three.qep", project_text(4, {false, true, false, ""}, 1).toStdString());
    // The blank line must be neither counted nor numbered: sub/two.qep is expected as number 2 of
    // 3.
    fronttest::write_file("batch/list.qeb", "one.qep\n\nsub/two.qep\nthree.qep\n");
    auto w = fronttest::start_window();
    ASSERT_TRUE(w->OpenFileByName(QDir::currentPath() + "/batch/list.qeb"));
    EXPECT_EQ(w->control<QLabel>("LabelNumFilesOutput")->text(), QStringLiteral("3"));
    const QString listing = QStringLiteral("Project list\r\n\t1 : one.qep\r\n\t2 : sub/two.qep\r\n\t3 : three.qep\r\n");
    auto* tree = w->control<qelui::TreeView>("TreeViewProject");
    EXPECT_EQ(tree->toText(), listing);
    EXPECT_EQ(w->control<qelui::TreeView>("TreeViewBatch")->toText(), listing);
    // The first project's properties are shown: DNA.
    EXPECT_TRUE(w->control<QRadioButton>("RadioButtonDNA")->isChecked());
    EXPECT_TRUE(w->tabShown(w->control("TabSheetBatch")));
    // The second node reads the second line, relative to the batch's folder.
    tree->selectNode(tree->nodeAt(2));
    // Node 0 is the root, so node 2 is sub/two.qep, the MICROSAT project with genotypic data of
    // unknown phase.
    EXPECT_TRUE(w->control<QRadioButton>("RadioButtonMicrosat")->isChecked());
    EXPECT_TRUE(w->control<QRadioButton>("RadioButtonUnknownGamPhase")->isChecked());
    EXPECT_EQ(tree->toText(), listing); // no tree rebuilt
    // Showing a member must leave the batch as the current file, and the flag checked next must be
    // off again once the member has been read.
    EXPECT_EQ(w->CurrentFile, QDir::currentPath() + "/batch/list.qeb");
    EXPECT_FALSE(w->ReadingBatchMember);
    // Selecting the root does nothing.
    tree->selectNode(tree->nodeAt(0));
    EXPECT_TRUE(w->control<QRadioButton>("RadioButtonMicrosat")->isChecked());

    // An empty list still opens successfully, and its tree carries a placeholder node under the
    // root.
    fronttest::write_file("empty.qeb", "");
    auto e = fronttest::start_window();
    ASSERT_TRUE(e->OpenFileByName(QDir::currentPath() + "/empty.qeb"));
    EXPECT_EQ(e->control<qelui::TreeView>("TreeViewBatch")->toText(),
              QStringLiteral("Project list\r\n\tempty batch file\r\n"));
}
