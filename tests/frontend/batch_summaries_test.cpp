// The batch results to summarize and glbstreams.txt.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDir>
#include <QFile>

#include <string>
#include <vector>

#include "frontend_fixture.h"
#include "scripted_shell.h"

using namespace fronttest;

namespace {

// The order matters: it is the order of the keys in the written file, and enabled_boxes() returns
// its names in it too.
const char* const boxes[15] = {
    "CheckBoxGeneDiversity", "CheckBoxNucleotideComposition", "CheckBoxMolDiv",       "CheckBoxMismatch",
    "CheckBoxThetaValues",   "CheckBoxLD",                    "CheckBoxHWE",          "CheckBoxTajima",
    "CheckBoxFusFS",         "CheckBoxEwensTest",             "CheckBoxChakraborty",  "CheckBoxPopComp",
    "CheckBoxAMOVABatchOutput", "CheckBoxAlleFreq",           "CheckBoxDetectLociUnderSelectionBatch"};

// A batch of one project of the given data type in `folder` of the working
// directory, opened.
std::unique_ptr<TMainFormQelevand> batch(const char* type, const QString& folder = QString()) {
    // Without a folder the files go straight into the working directory. A named folder becomes
    // part of the path, and so of the directory line in the written file.
    const QString dir = QDir::currentPath() + QLatin1Char('/') + (folder.isEmpty() ? QString() : folder + "/");
    // The project is written before the batch that names it, so it is there when the window opens
    // the batch.
    write_file(dir + "p.qep", project_text(type, false, true));
    write_file(dir + "b.qeb", "p.qep\n");
    auto w = start_window();
    EXPECT_TRUE(w->OpenFileByName(dir + "b.qeb"));
    return w;
}

QAbstractButton* button(TMainFormQelevand& w, const char* name) { return w.control<QAbstractButton>(name); }
bool enabled(TMainFormQelevand& w, const char* name) { return qelui::ownEnabled(w.control(name)); }

// The names come back in table order, so a list compared with the result must be in that order
// too.
QStringList enabled_boxes(TMainFormQelevand& w) {
    QStringList on;
    for (const char* b : boxes)
        if (enabled(w, b)) on << b;
    return on;
}

std::string written(TMainFormQelevand& w) {
    // A failed write is recorded but does not stop the helper, which then still reads whatever the
    // path holds.
    EXPECT_TRUE(w.WriteBatchSummarySelection());
    return read_file(w.BatchStreamsPath);
}

// The first line of the written file: the batch's directory with a closing slash. It stands there
// even when no key follows.
std::string dir_line() { return (QDir::currentPath() + "/\n").toStdString(); }

} // namespace

TEST(BatchSummaries, StandardIndicesAloneOfferGeneDiversityOnly) {
    auto w = batch("DNA");
    // Settings are reset before any option is chosen; a later reset could undo the choices under
    // test.
    w->ResetSettings();
    button(*w, "RadioButtonUseInterfaceSettings")->setChecked(true);
    button(*w, "CheckBoxStandardDivIndices")->setChecked(true);
    // All the boxes are checked on purpose: the single key in the file then shows that a box which
    // is not offered adds none, even if it was checked before.
    for (const char* b : boxes)
        button(*w, b)->setChecked(true);
    w->EnableBatchSummaryBoxes();
    EXPECT_EQ(enabled_boxes(*w), QStringList{"CheckBoxGeneDiversity"});
    EXPECT_EQ(written(*w), dir_line() + "_GENE_DIVERSITY_\n");
}

// Under associated settings every box is offered and keeps its state; the
// file lists the checked boxes in the order of the table.
TEST(BatchSummaries, AssociatedSettingsOfferEveryBox) {
    auto w = batch("DNA");
    w->ResetSettings();
    // Checked before the switch, so the test can tell a kept state from one that the switch sets.
    button(*w, "CheckBoxMismatch")->setChecked(true);
    button(*w, "RadioButtonUseAssociatedSettings")->setChecked(true);
    EXPECT_EQ(enabled_boxes(*w).size(), 15);
    EXPECT_TRUE(button(*w, "CheckBoxMismatch")->isChecked());
    EXPECT_FALSE(button(*w, "CheckBoxGeneDiversity")->isChecked());
    // The radio button, the menu item and the check box show one option, and setting the radio
    // button must carry the other two along.
    EXPECT_TRUE(w->menuItem("MenuUseAssociatedSettings")->isChecked());
    EXPECT_TRUE(button(*w, "CheckBoxUseAssociatedSettings")->isChecked());
    for (const char* b : boxes)
        button(*w, b)->setChecked(true);
    EXPECT_EQ(written(*w), dir_line() +
                               "_GENE_DIVERSITY_\n_NUCLEOTIDE_COMPOSITION_\n_MOLECULAR_DIVERSITY_\n_MISMATCH_\n"
                               "_THETA_\n_LINKAGE_DISEQUILIBRIUM_\n_HARDY_WEINBERG_\n_TAJIMA_\n_FU_FS_\n"
                               "_EWENS_WATTERSON_\n_CHAKRABORTY_\n_PAIRWISE_DIST_\n_AMOVA_RES_\n_ALLELE_FREQS_\n"
                               "_DETECT_SELECTION_\n");
    // Back to the interface settings: both options are off and the rules apply.
    button(*w, "RadioButtonUseInterfaceSettings")->setChecked(true);
    EXPECT_FALSE(w->menuItem("MenuUseAssociatedSettings")->isChecked());
    EXPECT_FALSE(button(*w, "CheckBoxUseAssociatedSettings")->isChecked());
    // The reset left no analysis selected, so the rules offer nothing. Although all the boxes were
    // checked a moment ago, the file shrinks to its directory line.
    EXPECT_TRUE(enabled_boxes(*w).isEmpty());
    EXPECT_EQ(written(*w), dir_line());
}

// Each analysis offers its box under the interface settings.
TEST(BatchSummaries, EnablingRules) {
    // checks are the analyses to switch on, and offered the summary boxes that must then be
    // enabled, in table order. The first two cases differ only in data type: RFLP data do not get
    // the nucleotide composition box that DNA data get.
    struct Case {
        const char* type;
        std::vector<const char*> checks;
        QStringList offered;
    };
    const std::vector<Case> cases = {
        {"DNA", {"CheckBoxMolDivIndices"}, {"CheckBoxNucleotideComposition", "CheckBoxMolDiv"}},
        {"RFLP", {"CheckBoxMolDivIndices"}, {"CheckBoxMolDiv"}},
        {"DNA", {"CheckBoxMolDivIndices", "CheckBoxThetaK"},
         {"CheckBoxNucleotideComposition", "CheckBoxMolDiv", "CheckBoxThetaValues"}},
        {"DNA", {"CheckBoxSpatialExpansion"}, {"CheckBoxMismatch"}},
        {"DNA", {"CheckBoxCompPairwiseDiffs"}, {"CheckBoxPopComp"}},
        {"DNA", {"CheckBoxLocusByLocusAMOVA"}, {"CheckBoxAMOVABatchOutput"}},
        {"DNA", {"CheckBoxDetectSelectedLoci"}, {"CheckBoxDetectLociUnderSelectionBatch"}},
    };
    for (const Case& c : cases) {
        // Each case opens its own window, so no box checked for one case can affect the next.
        auto w = batch(c.type);
        w->ResetSettings();
        button(*w, "RadioButtonUseInterfaceSettings")->setChecked(true);
        for (const char* b : c.checks)
            button(*w, b)->setChecked(true);
        // The rules are applied explicitly once all the checks of the case are set, so the result
        // does not depend on the order of the clicks.
        w->EnableBatchSummaryBoxes();
        EXPECT_EQ(enabled_boxes(*w), c.offered) << c.type << " " << c.checks[0];
    }
}

TEST(BatchSummaries, AlleleFrequenciesAndSelectionEndTheFile) {
    auto w = batch("DNA");
    w->ResetSettings();
    button(*w, "RadioButtonUseInterfaceSettings")->setChecked(true);
    button(*w, "CheckBoxDetectSelectedLoci")->setChecked(true);
    button(*w, "CheckBoxEstHaplFreqHaplData")->setChecked(true);
    button(*w, "CheckBoxEstAllFreqsHaplData")->setChecked(true);
    button(*w, "CheckBoxPairwiseFST")->setChecked(true);
    // The group is enabled by hand before the rules run, so the allele frequency box does not
    // depend on the state in which opening the project left the group.
    qelui::setOwnEnabled(w->control("GroupBoxEstHaplotypeFrequencyHaploData"), true);
    w->EnableBatchSummaryBoxes();
    // Checked in a different order from the table; the file below still lists the keys in table
    // order.
    for (const char* b : {"CheckBoxAlleFreq", "CheckBoxDetectLociUnderSelectionBatch", "CheckBoxPopComp"})
        button(*w, b)->setChecked(true);
    EXPECT_EQ(written(*w), dir_line() + "_PAIRWISE_DIST_\n_ALLELE_FREQS_\n_DETECT_SELECTION_\n");
}

// Reading back checks each box whose key some line holds, the directory
// line included; a missing file leaves the boxes alone.
TEST(BatchSummaries, ReadBackChecksTheBoxesOfTheKeys) {
    // The folder is named like a key, so the directory line of the file contains _THETA_ although
    // the theta box is never checked for writing.
    auto w = batch("DNA", "_THETA_");
    w->ResetSettings();
    // Associated settings offer all the boxes, so the two checked below reach the file without any
    // analysis being selected.
    button(*w, "RadioButtonUseAssociatedSettings")->setChecked(true);
    for (const char* b : boxes)
        button(*w, b)->setChecked(false);
    button(*w, "CheckBoxTajima")->setChecked(true);
    button(*w, "CheckBoxAMOVABatchOutput")->setChecked(true);
    ASSERT_TRUE(w->WriteBatchSummarySelection());
    EXPECT_EQ(read_file(w->BatchStreamsPath),
              (QDir::currentPath() + "/_THETA_/\n_TAJIMA_\n_AMOVA_RES_\n").toStdString());
    for (const char* b : boxes)
        button(*w, b)->setChecked(false);
    // Its key is not in the file, so reading back has to clear this box as well as check the
    // others.
    button(*w, "CheckBoxMolDiv")->setChecked(true);
    w->ReadBatchSummarySelection();
    for (const char* b : boxes) {
        // Made a std::string so that the comparisons below look at the text and not at pointers.
        const std::string name = b;
        EXPECT_EQ(button(*w, b)->isChecked(),
                  name == "CheckBoxTajima" || name == "CheckBoxAMOVABatchOutput" || name == "CheckBoxThetaValues")
            << b;
    }
    // Opening a batch reads the file too.
    auto again = batch("DNA", "_THETA_");
    EXPECT_TRUE(button(*again, "CheckBoxTajima")->isChecked());
    // Removed only after the second window has read it; the first window now meets a missing file.
    QFile::remove(w->BatchStreamsPath);
    // The earlier reading cleared this box, so it is checked again to show that a missing file
    // clears nothing.
    button(*w, "CheckBoxMolDiv")->setChecked(true);
    w->ReadBatchSummarySelection();
    EXPECT_TRUE(button(*w, "CheckBoxMolDiv")->isChecked());
    EXPECT_TRUE(button(*w, "CheckBoxTajima")->isChecked());
}

TEST(BatchSummaries, FileContainsText) {
    const QString path = QDir::currentPath() + "/t.txt";
    // Mixes a Windows line end, a plain one and a last line without any, so a match must not
    // depend on how a line ends.
    write_file(path, "first line\r\nsecond _KEY_ here\nlast without end");
    const std::string p = path.toStdString();
    struct Case {
        const char* text;
        bool found;
    };
    // Case counts, and the last line is searched although it has no end. The text with a line
    // break is not found, since a carriage return also stands at that place in the file. An empty
    // text counts as not found, unlike in an ordinary substring search.
    for (const Case& c : {Case{"_KEY_", true}, Case{"_key_", false}, Case{"first line", true},
                          Case{"without end", true}, Case{"line\nsecond", false}, Case{"", false}})
        EXPECT_EQ(TMainFormQelevand::FileContainsText(p.c_str(), c.text), c.found) << c.text;
    // A file that does not exist gives false, the same answer as a text that is not there.
    EXPECT_FALSE(TMainFormQelevand::FileContainsText((p + ".absent").c_str(), "first"));
}

TEST(BatchSummaries, TheHiddenButtonWritesTheFile) {
    auto w = batch("DNA");
    // Any file left from before is removed first, so its existence afterwards can only come from
    // the handler.
    QFile::remove(w->BatchStreamsPath);
    w->ButtonTestWriteBatchSettingsClick();
    EXPECT_TRUE(QFile::exists(w->BatchStreamsPath));
}
