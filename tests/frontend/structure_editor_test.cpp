// The Structure Editor: group numbers edited in the list, the resulting
// tree, and Update rewriting only the project's structure section.
#include <gtest/gtest.h>

#include <QAbstractItemDelegate>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>

#include "frontend_fixture.h"
#include "project_fixture.h"
#include "project/struct.h"

namespace {

// Four samples of standard data, one of them named like a group, a distance
// matrix after the structure, and a Mantel section at the end.
const std::string head = "[Profile]\n"
                         "Title=\"regrouping\"\n"
                         "NbSamples=4\n"
                         "DataType=STANDARD\n"
                         "GenotypicData=0\n"
                         "LocusSeparator=WHITESPACE\n"
                         "[Data]\n"
                         "[[Samples]]\n"
                         "SampleName=\"north\"\nSampleSize=2\nSampleData={\nh1 1 1\nh2 1 2\n}\n"
                         "SampleName=\"south\"\nSampleSize=2\nSampleData={\nh1 1 1\nh3 1 3\n}\n"
                         "SampleName=\"east\"\nSampleSize=2\nSampleData={\nh2 2 2\n}\n"
                         "SampleName=\"Group 1\"\nSampleSize=2\nSampleData={\nh3 2 3\n}\n";
// The header takes the first 13 characters, which a later test replaces by position. The comment
// between the groups shows whether the whole section is replaced, and the blank line at the end
// matters to the exact file comparisons.
const std::string old_structure = "[[Structure]]\n"
                                  "StructureName=\"old\"\n"
                                  "NbGroups=2\n"
                                  "Group={\n\"north\"\n\"south\"\n}\n"
                                  "# a comment of the old section\n"
                                  "Group={\n\"east\"\n\"Group 1\"\n}\n"
                                  "\n";
// Both sections must come through an update byte for byte, and the Mantel labels repeat the sample
// names. The closing line feed is the one a later test strips off to get a file without a line
// end.
const std::string tail = "[[DistanceMatrix]]\n"
                         "MatrixSize=3\n"
                         "LabelPosition=LINE\n"
                         "MatrixData={\n"
                         "h1 h2 h3\n"
                         "0\n"
                         "1 0\n"
                         "2 1 0\n"
                         "}\n"
                         "[[Mantel]]\n"
                         "MatrixSize=4\n"
                         "MatrixNumber=2\n"
                         "YMatrix=\"fst\"\n"
                         "YMatrixLabels={\"north\" \"south\" \"east\" \"Group 1\"}\n"
                         "DistMatMantel={\n0\n1 0\n2 3 0\n4 5 6 0\n}\n"
                         "UsedYMatrixLabels={\"north\" \"south\" \"east\" \"Group 1\"}\n";

// Column 1 holds the sample's name and column 0 its group number. The result is null for an
// unknown name; the tests that use it without a check rely on the four names of the head.
QTreeWidgetItem* item_of(TMainFormQelevand& w, const QString& sample) {
    auto* list = w.control<qelui::ListView>("ListViewStructureEditor");
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        if (list->topLevelItem(i)->text(1) == sample) return list->topLevelItem(i);
    return nullptr;
}

// Gives the tree as one string, with a tab for each level and CR LF after each node, so that a
// single comparison covers names, nesting and order.
QString tree_text(TMainFormQelevand& w) { return w.control<qelui::TreeView>("TreeViewResultingStructure")->toText(); }

// Ownership of the window goes to the caller. A failed open is recorded but does not end the test,
// since a function with a return value cannot hold an ASSERT.
std::unique_ptr<TMainFormQelevand> opened(const std::string& text) {
    auto w = fronttest::start_window();
    EXPECT_TRUE(w->OpenFileByName(fronttest::write_project("groups.qep", text)));
    return w;
}

} // namespace

TEST(StructureEditor, EditsOfGroupNumbersRebuildTheTree) {
    auto w = opened(head + old_structure + tail);
    // The file gives the groups no numbers; they follow from the order of the Group blocks, so
    // north and south are in 1, east and the sample called Group 1 in 2.
    ASSERT_EQ(tree_text(*w), "Genetic Structure\r\n\tGroup 1\r\n\t\tnorth\r\n\t\tsouth\r\n"
                             "\tGroup 2\r\n\t\teast\r\n\t\tGroup 1\r\n");
    // One step of a running sequence: the number typed for a sample, what its cell shows then, and
    // the whole tree expected after it.
    struct Edit {
        const char* sample;
        const char* typed;
        const char* shown; // the list's caption afterwards
        const char* tree;
    };
    // The rows build on each other and cannot be reordered. South, for instance, leaves the tree
    // with 0 in the second row and returns with 3 in the last, where it comes after the sample
    // Group 1: a group keeps the order in which samples joined, not that of the list.
    const Edit edits[] = {
        // The sample named "Group 1" is a sample: the group node of that
        // name stays with its samples.
        {"Group 1", "3", "3",
         "Genetic Structure\r\n\tGroup 1\r\n\t\tnorth\r\n\t\tsouth\r\n\tGroup 2\r\n\t\teast\r\n"
         "\tGroup 3\r\n\t\tGroup 1\r\n"},
        {"south", "0", "0",
         "Genetic Structure\r\n\tGroup 1\r\n\t\tnorth\r\n\tGroup 2\r\n\t\teast\r\n\tGroup 3\r\n\t\tGroup 1\r\n"},
        // Its last sample gone, group 2 goes too; group 5 comes last.
        {"east", "5", "5",
         "Genetic Structure\r\n\tGroup 1\r\n\t\tnorth\r\n\tGroup 3\r\n\t\tGroup 1\r\n\tGroup 5\r\n\t\teast\r\n"},
        // An empty edit is undone.
        {"north", "", "1",
         "Genetic Structure\r\n\tGroup 1\r\n\t\tnorth\r\n\tGroup 3\r\n\t\tGroup 1\r\n\tGroup 5\r\n\t\teast\r\n"},
        {"south", "3", "3",
         "Genetic Structure\r\n\tGroup 1\r\n\t\tnorth\r\n\tGroup 3\r\n\t\tGroup 1\r\n\t\tsouth\r\n"
         "\tGroup 5\r\n\t\teast\r\n"},
    };
    for (const Edit& e : edits) {
        // The quotes make the row with the empty edit recognisable in a failure message.
        SCOPED_TRACE(std::string(e.sample) + " -> '" + e.typed + "'");
        QTreeWidgetItem* item = item_of(*w, QString::fromLatin1(e.sample));
        ASSERT_NE(item, nullptr);
        // Setting the text from code stands in for typing. The cell and the tree are read straight
        // afterwards, so the window has to handle the change within this call, including putting
        // back the old number for an empty edit.
        item->setText(0, QString::fromLatin1(e.typed));
        EXPECT_EQ(item->text(0), QString::fromLatin1(e.shown));
        EXPECT_EQ(tree_text(*w), QString::fromLatin1(e.tree));
    }
}

TEST(StructureEditor, UpdateReplacesOnlyTheStructureSection) {
    const std::string before = head + old_structure + tail;
    {
        // Shows first that the engine accepts the starting text, so that a failure further down
        // points to the update and not to the test data.
        project_fixture::ReadProject valid(before);
        ASSERT_EQ(valid.result, 1) << valid.log.text();
    }
    fronttest::RecordingShell shell;
    auto w = opened(before);
    // These two edits leave north in 1, east in 2 and Group 1 in 3. South, in group 0, appears in
    // no Group block of the new section but keeps its entry under [[Samples]].
    item_of(*w, "Group 1")->setText(0, "3");
    item_of(*w, "south")->setText(0, "0");
    w->control<QPushButton>("ButtonUpdateProject")->click();
    EXPECT_TRUE(shell.messages.isEmpty()) << shell.messages.join('\n').toStdString();

    // The exact bytes Update has to write: a fixed structure name, the count of groups in use, and
    // one block for each group in rising order. The group numbers themselves are not written.
    const std::string section = "\t[[Structure]]\n"
                                "\n"
                                "\t\tStructureName=\"New Edited Structure\"\n"
                                "\t\tNbGroups=3\n"
                                "\n"
                                "\t\tGroup={\n"
                                "\t\t\t\"north\"\n"
                                "\t\t}\n"
                                "\n"
                                "\t\tGroup={\n"
                                "\t\t\t\"east\"\n"
                                "\t\t}\n"
                                "\n"
                                "\t\tGroup={\n"
                                "\t\t\t\"Group 1\"\n"
                                "\t\t}\n"
                                "\n";
    const std::string after = head + section + "\n" + tail;
    EXPECT_EQ(fronttest::read_file(w->CurrentFile), after);
    // The backup holds the bytes from before the update, and no temporary file is left beside the
    // project.
    EXPECT_EQ(fronttest::read_file(w->CurrentFile + ".bak"), before);
    EXPECT_FALSE(QFile::exists(w->CurrentFile + ".tmp"));

    // The engine reads the new groups, and the window shows them.
    project_fixture::ReadProject engine(after);
    ASSERT_EQ(engine.result, 1) << engine.log.text();
    const Structure& s = *engine.project.structure;
    ASSERT_EQ(s.NbGroups, 3);
    // The window's own summary has to follow the rewritten file too, not just the engine's reading
    // of it.
    EXPECT_EQ(w->Summary.groups.count, 3);
    EXPECT_EQ(tree_text(*w), "Genetic Structure\r\n\tGroup 1\r\n\t\tnorth\r\n\tGroup 2\r\n\t\teast\r\n"
                             "\tGroup 3\r\n\t\tGroup 1\r\n");
}

TEST(StructureEditor, UpdateDropsAnEmptyStructureAndAppendsAMissingOne) {
    // Every sample in group 0: the section goes and none is written; the
    // lower-case header is found.
    std::string lower = old_structure;
    // Both spellings of the header are 13 characters long, so only the case changes and the rest
    // of the section keeps its place.
    lower.replace(0, 13, "[[structure]]");
    auto w = opened(head + lower + tail);
    for (const char* sample : {"north", "south", "east", "Group 1"})
        item_of(*w, sample)->setText(0, "0");
    // With no group left, the tree is down to its root line.
    EXPECT_EQ(tree_text(*w), "Genetic Structure\r\n");
    w->control<QPushButton>("ButtonUpdateProject")->click();
    // Only a blank line remains between the two parts; neither a header nor a section with
    // NbGroups=0 is written.
    EXPECT_EQ(fronttest::read_file(w->CurrentFile), head + "\n" + tail);

    // No structure section: the new one is appended after the last line,
    // which keeps its line feed even when the file had none.
    std::string no_end = head + tail;
    no_end.pop_back();
    auto v = opened(no_end);
    // Only east gets a number, so one group is written. The 2 typed here leaves no trace in the
    // file: NbGroups is 1, and on the next reading the group would count as the first.
    item_of(*v, "east")->setText(0, "2");
    v->control<QPushButton>("ButtonUpdateProject")->click();
    EXPECT_EQ(fronttest::read_file(v->CurrentFile),
              head + tail +
                  "\t[[Structure]]\n\n\t\tStructureName=\"New Edited Structure\"\n\t\tNbGroups=1\n\n"
                  "\t\tGroup={\n\t\t\t\"east\"\n\t\t}\n\n");
}

TEST(StructureEditor, AnUnwritableProjectIsReportedAndLeftAsItWas) {
    const std::string before = head + old_structure + tail;
    fronttest::RecordingShell shell;
    auto w = opened(before);
    // Without an edit the file could stay the same simply because there was nothing to change.
    item_of(*w, "north")->setText(0, "0");
    // The ".bak" name is taken by a folder: the copy fails before the
    // project is touched.
    QDir().mkpath(w->CurrentFile + ".bak");
    w->control<QPushButton>("ButtonUpdateProject")->click();
    // This has to be an ASSERT, because the next line reads the first message and there must be
    // one.
    ASSERT_EQ(shell.messages.size(), 1);
    EXPECT_TRUE(shell.messages[0].contains("unchanged")) << shell.messages[0].toStdString();
    EXPECT_EQ(fronttest::read_file(w->CurrentFile), before);
}

// A user who double-clicks a sample's name cannot rename it: only the group
// column is edited, so that Update writes a structure of the project's own
// samples, which the engine reads back from the file.
TEST(StructureEditor, OnlyTheGroupColumnIsEditedAndTheUpdatedFileReadsBack) {
    fronttest::RecordingShell shell;
    auto w = opened(head + old_structure + tail);
    // This test works through the view's real cell editor instead of setText, so the window is
    // shown first.
    w->show();
    auto* list = w->control<qelui::ListView>("ListViewStructureEditor");
    // The name column comes first, so an edit of the name would already be in place when the group
    // number is changed and the file is written.
    for (int column : {1, 0}) {
        SCOPED_TRACE(column);
        QTreeWidgetItem* item = item_of(*w, "south");
        ASSERT_NE(item, nullptr);
        list->editItem(item, column);
        // The view creates its line edit as a descendant of the list, so a null result means that
        // no editor was opened for the cell.
        auto* editor = list->findChild<QLineEdit*>();
        if (column == 1) {
            EXPECT_EQ(editor, nullptr) << "the sample name is open for editing";
            // A refused editor is the expected outcome for the name. If one does open, the failure
            // is recorded and the loop still types into it, so that the checks on the written file
            // show where the new name ends up.
            if (!editor) continue;
        }
        ASSERT_NE(editor, nullptr);
        editor->setText(column == 1 ? "renamed" : "2");
        // The same two signals a delegate sends when the user finishes typing. The commit has to
        // come first, since it carries the text into the item while the editor still exists.
        emit list->itemDelegate()->commitData(editor);
        emit list->itemDelegate()->closeEditor(editor);
        QApplication::processEvents();
    }
    // Looked up again by name, which also proves that the sample is still called south.
    QTreeWidgetItem* south = item_of(*w, "south");
    ASSERT_NE(south, nullptr);
    EXPECT_EQ(south->text(0), "2");
    w->control<QPushButton>("ButtonUpdateProject")->click();
    EXPECT_TRUE(shell.messages.isEmpty()) << shell.messages.join('\n').toStdString();

    const std::string written = fronttest::read_file(w->CurrentFile);
    EXPECT_EQ(written.find("renamed"), std::string::npos) << written;
    project_fixture::ReadProject engine(written);
    ASSERT_EQ(engine.result, 1) << engine.log.text();
    // South moved from group 1 to 2, which leaves north alone in 1. Both groups still have
    // samples, so the count stays 2, and the tree below lists south last in its new group.
    ASSERT_EQ(engine.project.structure->NbGroups, 2);
    EXPECT_EQ(tree_text(*w), "Genetic Structure\r\n\tGroup 1\r\n\t\tnorth\r\n"
                             "\tGroup 2\r\n\t\teast\r\n\t\tGroup 1\r\n\t\tsouth\r\n");
}
