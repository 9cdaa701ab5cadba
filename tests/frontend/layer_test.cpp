// The platform layer: own flags, events from code, edit limits, the tree's
// text form, the list's edit hook, C-locale numbers, the launcher.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLocale>
#include <QMenu>
#include <QRadioButton>
#include <QTest>
#include <QVBoxLayout>

#include "form_layout.h"
#include "frontend_fixture.h"
#include "platform/qel_shell.h"
#include "platform/qel_widgets.h"

using namespace qelui;

// Qt's isEnabled and isVisible mix a widget's own state with that of its ancestors. The own flags
// must keep the two apart, so that code can ask what was set on a control inside a hidden or
// disabled panel.
TEST(Layer, ABoxInADisabledHiddenPanelKeepsItsOwnFlags) {
    QWidget window;
    auto* panel = new QWidget(&window);
    auto* box = new QCheckBox(QStringLiteral("b"), panel);
    auto* off = new QCheckBox(QStringLiteral("c"), panel);
    setOwnEnabled(off, false);
    setOwnVisible(off, false);
    // isVisible is true only inside a window that is shown, so without this the final check on the
    // box could not pass.
    window.show();
    setOwnEnabled(panel, false);
    setOwnVisible(panel, false);
    EXPECT_FALSE(box->isEnabled());
    EXPECT_FALSE(box->isVisible());
    EXPECT_TRUE(ownEnabled(box));
    EXPECT_TRUE(ownVisible(box));
    EXPECT_FALSE(ownEnabled(panel));
    EXPECT_FALSE(ownVisible(panel));
    // Flags set while the ancestors hide and disable it stay its own.
    setOwnEnabled(panel, true);
    setOwnVisible(panel, true);
    EXPECT_FALSE(ownEnabled(off));
    EXPECT_FALSE(ownVisible(off));
    EXPECT_FALSE(off->isVisible());
    EXPECT_TRUE(box->isVisible());
}

TEST(Layer, NeverShownWindowLeavesOwnFlagsSet) {
    QWidget window; // never shown
    auto* box = new QCheckBox(&window);
    // isVisible would be false here because the window is not on screen. Tests that read flags
    // from a window they never show rely on this difference.
    EXPECT_TRUE(ownVisible(box));
    EXPECT_TRUE(ownEnabled(box));
}

TEST(Layer, CodeChangesRaiseBoxEventsButNotDropDownOrMenuEvents) {
    QCheckBox box;
    int box_events = 0;
    QObject::connect(&box, &QCheckBox::toggled, [&] { ++box_events; });
    box.setChecked(true);
    box.setChecked(true); // no change, no event
    box.setChecked(false);
    // Three calls but two events: to true, then to false. The repeated true changes nothing.
    EXPECT_EQ(box_events, 2);

    QWidget holder;
    auto* a = new QRadioButton(&holder);
    auto* b = new QRadioButton(&holder);
    int became_checked = 0;
    // Adding the bool counts only changes to checked. Checking b adds 1; checking a unchecks b, as
    // buttons of one parent exclude each other, and adds 0.
    QObject::connect(b, &QRadioButton::toggled, [&](bool on) { became_checked += on; });
    b->setChecked(true);
    a->setChecked(true); // b unchecked: no "checked" event
    EXPECT_EQ(became_checked, 1);

    QComboBox list;
    list.addItems({QStringLiteral("x"), QStringLiteral("y")});
    int list_events = 0;
    // Qt sends activated only for a choice by the user, so code can set the index without running
    // the handler connected to it.
    QObject::connect(&list, &QComboBox::activated, [&] { ++list_events; });
    list.setCurrentIndex(1);
    EXPECT_EQ(list_events, 0);

    QMenu menu;
    QAction* item = menu.addAction(QStringLiteral("i"));
    item->setCheckable(true);
    int item_events = 0;
    // setChecked on an action sends toggled but not triggered, so a handler on triggered does not
    // run when code sets the mark.
    QObject::connect(item, &QAction::triggered, [&] { ++item_events; });
    item->setChecked(true);
    EXPECT_EQ(item_events, 0);
}

TEST(Layer, EditLimitStopsTypingOnly) {
    LimitedEdit edit;
    edit.setEditLimit(5);
    // Eight characters against a limit of 5 stay whole. QLineEdit's own maximum length would cut
    // them, and a long value set by code would be lost.
    edit.setText(QStringLiteral("10000000"));
    EXPECT_EQ(edit.text(), QStringLiteral("10000000"));
    // Emptied first, because an edit already past its limit would take no typed character. Of the
    // seven keys typed next, the first five stay.
    edit.clear();
    edit.show();
    QTest::keyClicks(&edit, QStringLiteral("1234567"));
    EXPECT_EQ(edit.text(), QStringLiteral("12345"));
}

TEST(Layer, TreeTextFormRoundTripsAndShallowerLinesClimb) {
    TreeView tree;
    // Dropping three levels at once: "d" is a sibling of the top node.
    tree.fromText(QStringLiteral("a\r\n\tb\r\n\t\tc\r\n\t\t\tleaf\r\nd\r\n\tz\r\n\ty\r\n"));
    EXPECT_EQ(tree.topLevelItemCount(), 2);
    // The nodes are a, b, c, leaf, d, z and y, with a and d at the top.
    EXPECT_EQ(tree.nodeCount(), 7);
    // Each level sorted: y before z.
    const QString expected = QStringLiteral("a\r\n\tb\r\n\t\tc\r\n\t\t\tleaf\r\nd\r\n\ty\r\n\tz\r\n");
    EXPECT_EQ(tree.toText(), expected);
    TreeView again;
    again.fromText(tree.toText());
    EXPECT_EQ(again.toText(), expected);
    // Pre-order positions.
    EXPECT_EQ(tree.nodeAt(3)->text(0), QStringLiteral("leaf"));
    EXPECT_EQ(tree.indexOf(tree.nodeAt(5)), 5);
    EXPECT_EQ(tree.nodeAt(5)->text(0), QStringLiteral("y"));
    EXPECT_EQ(tree.imageOf(tree.nodeAt(0)), IMAGE_NONE);
    // A shallower line climbs to the ancestor at its own level.
    tree.fromText(QStringLiteral("r\n\tp\n\t\tq\n\ts\n"));
    EXPECT_EQ(tree.nodeAt(3)->text(0), QStringLiteral("s"));
    EXPECT_EQ(tree.nodeAt(3)->parent(), tree.nodeAt(0));
}

TEST(Layer, TreeSelectionEventRepeatsForTheSameNode) {
    TreeView tree;
    QTreeWidgetItem* node = tree.addNode(nullptr, QStringLiteral("n"));
    int events = 0;
    // Adds 1 only when the event carries the very node selected. Qt reports no change when the
    // current item is chosen again, so the second count must come from selectNode itself.
    tree.onSelected = [&](QTreeWidgetItem* n) { events += n == node; };
    tree.selectNode(node);
    tree.selectNode(node);
    EXPECT_EQ(events, 2);
    tree.setImage(node, IMAGE_MARKED);
    EXPECT_EQ(tree.imageOf(node), IMAGE_MARKED);
}

TEST(Layer, ListKeepsCaptionOrderAndItsHookMayUndoAnEdit) {
    ListView list;
    list.addItem(QStringLiteral("2"), QStringLiteral("b"));
    list.addItem(QStringLiteral("0"), QStringLiteral("a"));
    list.addItem(QStringLiteral("1"), QStringLiteral("c"));
    // The rows sort by caption and not by order of entry: 0 a, 1 c, 2 b.
    EXPECT_EQ(list.topLevelItem(0)->text(1), QStringLiteral("a"));
    EXPECT_EQ(list.topLevelItem(2)->text(1), QStringLiteral("b"));
    // Returning false rejects the edit and the old caption comes back, so "x" turns into "0"
    // again. Returning true keeps it, and "3" moves its row to the end.
    list.onEdited = [](QTreeWidgetItem*, const QString& typed) { return typed != QStringLiteral("x"); };
    QTreeWidgetItem* item = list.topLevelItem(0);
    item->setText(0, QStringLiteral("x"));
    EXPECT_EQ(item->text(0), QStringLiteral("0"));
    item->setText(0, QStringLiteral("3"));
    EXPECT_EQ(list.topLevelItem(2)->text(0), QStringLiteral("3"));
}

TEST(Layer, NumbersUseTheCLocaleAndFailuresReachAMessageBox) {
    // German writes a decimal comma, so a conversion that followed the default locale would accept
    // "0,05" and refuse "0.05". The default is set back below for the tests that follow.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_DOUBLE_EQ(toDouble(QStringLiteral("0.05")), 0.05);
    EXPECT_EQ(toInt(QStringLiteral(" 1000 ")), 1000);
    EXPECT_THROW(toDouble(QStringLiteral("0,05")), ConversionError);
    EXPECT_THROW(toInt(QStringLiteral("1e3")), ConversionError);
    EXPECT_EQ(fromDouble(0.1), QStringLiteral("0.1"));
    EXPECT_EQ(fromDouble(1e-7), QStringLiteral("1e-07"));
    // Real numbers are written with at most 15 significant digits.
    EXPECT_EQ(fromDouble(2.0 / 3.0), QStringLiteral("0.666666666666667"));
    QLocale::setDefault(QLocale::c());

    fronttest::RecordingShell shell;
    bool finished = false;
    // guarded turns the conversion error into a message box naming the bad text. The rest of the
    // block is skipped, so finished stays false.
    guarded(nullptr, [&] {
        toInt(QStringLiteral("12a"));
        finished = true;
    });
    EXPECT_FALSE(finished);
    ASSERT_EQ(shell.messages.size(), 1);
    EXPECT_TRUE(shell.messages[0].contains(QStringLiteral("12a")));
}

TEST(Layer, LaunchesAreLoggedInsteadOfMadeWhenAsked) {
    const QString log = QStringLiteral("launch.log");
    qputenv("QELEVAND_LAUNCH_LOG", log.toUtf8());
    EXPECT_TRUE(shell().launchDocument(QStringLiteral("/data/run 1.htm")));
    EXPECT_TRUE(shell().launchProgram(QStringLiteral("/usr/bin/R"),
                                      {QStringLiteral("CMD"), QStringLiteral("BATCH"), QStringLiteral("a b.r")}));
    qunsetenv("QELEVAND_LAUNCH_LOG");
    // One line for each launch, fields separated by tabs. "a b.r" stays one field despite its
    // blank.
    EXPECT_EQ(fronttest::read_file(log),
              "document\t/data/run 1.htm\nprogram\t/usr/bin/R\tCMD\tBATCH\ta b.r\n");
}

TEST(Layer, SideDirectoryIsMadePrivate) {
    QString dir = sideDirectory();
    EXPECT_TRUE(dir.endsWith(QLatin1Char('/')));
    // The mask keeps the three tested permissions; a result of 0 means none of them is granted.
    EXPECT_EQ(QFile::permissions(dir) & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteOther), 0);
}

TEST(Layer, LayoutTextMakesNamedControls) {
    QWidget root;
    QHash<QString, QWidget*> named;
    // Two spaces of indentation make a control the child of the one above. A backslash protects a
    // quote inside a caption, and "|" separates list items, so "a|b c" gives "a" and "b c".
    buildControls(&root,
                  "Group G \"Title\"\n  Check C \"A \\\"quoted\\\" caption\" hint=\"Some hint\"\n"
                  "  Edit E \"Edit:\" limit=3\n  Combo L \"List\" items=\"a|b c\"\n",
                  named);
    ASSERT_EQ(named.size(), 4);
    EXPECT_EQ(qobject_cast<QCheckBox*>(named["C"])->text(), QStringLiteral("A \"quoted\" caption"));
    EXPECT_EQ(named["C"]->toolTip(), QStringLiteral("Some hint"));
    EXPECT_TRUE(named["G"]->isAncestorOf(named["E"]));
    EXPECT_EQ(qobject_cast<LimitedEdit*>(named["E"])->editLimit(), 3);
    EXPECT_EQ(qobject_cast<QComboBox*>(named["L"])->itemText(1), QStringLiteral("b c"));
}
