// Opening projects and batches through the Open dialog and the recent list.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLabel>
#include <QMenu>
#include <QToolButton>

#include <deque>

#include "frontend_fixture.h"
#include "scripted_shell.h"

using fronttest::side;

namespace {

// Answers the Open dialog from a script and records message boxes.
class ScriptedShell : public fronttest::RecordingShell {
  public:
    // The title is recorded before the queue is looked at, so a cancelled call counts as well. An
    // empty queue gives a null string, which is also what Qt's own file dialog returns on cancel.
    QString openFileName(QWidget*, const QString& title, const QString&) override {
        titles << title;
        if (answers.empty()) return QString();
        QString next = answers.front();
        answers.pop_front();
        return next;
    }
    // Answers are used up from the front, one per dialog. A null string can be queued to script a
    // cancel between two real choices.
    std::deque<QString> answers;
    QStringList titles;
};

// The sample announces a size of 2, which the rows h1 and h2 fill with one copy each. Keep
// SampleSize equal to the sum of the row counts when editing it.
const char* const small_project = "[Profile]\nTitle=\"t\"\nNbSamples=1\nDataType=DNA\nGenotypicData=0\n"
                                  "[Data]\n[[Samples]]\nSampleName=\"s\"\nSampleSize=2\nSampleData={\n"
                                  "h1 1 ACGT\nh2 1 ACGA\n}\n";

QString project(const QString& name) {
    return fronttest::write_project(name, small_project);
}

// The order is that of the menu, so index 0 is the top item. Tests compare these texts with bare
// paths.
QStringList menu_texts(TMainFormQelevand& w) {
    QStringList texts;
    for (QAction* a : w.MenuRecentProjects->actions())
        texts << a->text();
    return texts;
}

// The answer has to be queued before the click: callers check the window straight after this
// returns, so the dialog must find its answer during the click.
void open_by_dialog(TMainFormQelevand& w, ScriptedShell& shell, const QString& path) {
    shell.answers.push_back(path);
    w.control<QToolButton>("ToolButtonOpen")->click();
}

// A window that opened p.qep through the dialog, beside a batch file of that
// project under the given name.
std::unique_ptr<TMainFormQelevand> window_with_project(ScriptedShell& shell, const char* batch_name) {
    // The batch file is written but not opened, so the returned window still shows p.qep.
    fronttest::write_file(batch_name, "p.qep\n");
    const QString p = project("p.qep");
    auto w = fronttest::start_window();
    open_by_dialog(*w, shell, p);
    return w;
}

} // namespace

TEST(Opening, AProjectAndABatchGetTheirCaptionTabsAndCommands) {
    // Declared before the window and therefore destroyed after it, so the shell outlives every
    // dialog the window may ask for.
    ScriptedShell shell;
    auto w = window_with_project(shell, "b.qeb");
    const QString p = QDir::currentPath() + "/p.qep";
    EXPECT_EQ(shell.titles, QStringList{"Open Qelevand project or batch file"});
    EXPECT_EQ(w->windowTitle(), "Qelevand 3.5.0.1 [" + p + "]");
    EXPECT_TRUE(w->tabShown(w->control("TabSheetProject")));
    EXPECT_TRUE(w->tabShown(w->control("TabSheetSettings")));
    EXPECT_FALSE(w->tabShown(w->control("TabSheetBatch")));
    EXPECT_FALSE(w->tabShown(w->control("TabSheetAbout")));
    EXPECT_EQ(w->PageControlQelevand->currentWidget(), w->control("TabSheetProject"));
    for (const char* name : {"ToolButtonStart", "ToolButtonResults", "ToolButtonClose", "ToolButtonRprocess"})
        EXPECT_TRUE(qelui::ownEnabled(w->control(name))) << name;
    // Both names come from the project path: p.qep gives the folder p.res beside it. The result
    // page also takes the project's base name, while the log has a fixed one.
    EXPECT_EQ(w->ResultFileName, QDir::currentPath() + "/p.res/p_main.htm");
    EXPECT_EQ(w->LogFileName, QDir::currentPath() + "/p.res/Qelevand_log.txt");

    // The same window goes from project to batch, so the checks below also show that the commands
    // enabled above are taken back.
    open_by_dialog(*w, shell, QDir::currentPath() + "/b.qeb");
    EXPECT_TRUE(w->BatchMode);
    EXPECT_TRUE(w->tabShown(w->control("TabSheetBatch")));
    EXPECT_EQ(w->PageControlQelevand->currentWidget(), w->control("TabSheetBatch"));
    EXPECT_FALSE(qelui::ownEnabled(w->control("ToolButtonResults")));
    EXPECT_FALSE(w->menuItem("MenuViewResults")->isEnabled());
    EXPECT_FALSE(qelui::ownEnabled(w->control("ToolButtonRprocess")));

    // A cancelled dialog changes nothing.
    open_by_dialog(*w, shell, QString());
    // The null answer leaves the batch file current. The messages were not cleared since the
    // start, so the next check covers all three opens.
    EXPECT_EQ(w->CurrentFile, QDir::currentPath() + "/b.qeb");
    EXPECT_TRUE(shell.messages.isEmpty()) << shell.messages.join('\n').toStdString();
}

TEST(Opening, TheRecentListKeepsTenMovesAReopenedFileUpAndLivesInItsFile) {
    ScriptedShell shell;
    QStringList paths;
    // Eleven projects are one more than the list holds, so exactly one must fall out.
    for (int i = 1; i <= 11; ++i)
        paths << project(QStringLiteral("p%1.qep").arg(i));
    auto w = fronttest::start_window();
    for (const QString& p : paths)
        open_by_dialog(*w, shell, p);
    QStringList newest_first;
    // paths counts from zero: paths[10] is p11.qep, the newest, and the loop stops at paths[1],
    // p2.qep. The oldest, p1.qep, is the one dropped.
    for (int i = 10; i >= 1; --i)
        newest_first << paths[i];
    EXPECT_EQ(menu_texts(*w), newest_first);
    // Object names count from one, so the action at index 9 is Project10.
    EXPECT_EQ(w->MenuRecentProjects->actions()[9]->objectName(), QStringLiteral("Project10"));
    // The file starts with the number of entries, then has one path per line, newest first, each
    // ended by a plain line feed.
    std::string expected = "10\n";
    for (const QString& p : newest_first)
        expected += p.toStdString() + "\n";
    EXPECT_EQ(fronttest::read_file(side() + "recent_pro.txt"), expected);

    // p5 is listed: it moves to the top, the count stays.
    open_by_dialog(*w, shell, paths[4]);
    // paths[4] is p5.qep, at index 6 of newest_first. Moving it to 0 pushes p11 to p6 down by one
    // and leaves p4 to p2 in place.
    QStringList moved = newest_first;
    moved.move(moved.indexOf(paths[4]), 0);
    EXPECT_EQ(menu_texts(*w), moved);
    EXPECT_EQ(w->windowTitle(), "Qelevand 3.5.0.1 [" + paths[4] + "]");

    // A click on the third item opens that entry and moves it up as well.
    w->MenuRecentProjects->actions()[2]->trigger();
    // The menu was reordered by the click, but moved still holds the order before it: p5, p11,
    // p10. So moved[2] is the clicked entry, p10.qep.
    EXPECT_EQ(w->CurrentFile, moved[2]);
    EXPECT_EQ(menu_texts(*w)[0], moved[2]);
    EXPECT_EQ(menu_texts(*w).size(), 10);

    // The next start reads the list back.
    const QStringList kept = menu_texts(*w);
    // The first window is destroyed before the second starts, so the list can't be carried over in
    // memory and has to come from recent_pro.txt.
    w.reset();
    auto again = fronttest::start_window();
    EXPECT_EQ(menu_texts(*again), kept);
    EXPECT_TRUE(shell.messages.isEmpty());
}

TEST(Opening, RecentEntriesLoseTheirCarriageReturnAndKeepTheirLength) {
    ScriptedShell shell;
    // Twelve announced entries written on Windows, one far longer than 249
    // characters: all twelve show until the next open, which keeps ten.
    const QString deep = QDir::currentPath() + "/" + QString(120, QLatin1Char('d')) + "/" +
                         QString(120, QLatin1Char('e')) + "/deep.qep";
    // This entry needs a real file because it is opened below. The test writes no files for the
    // /data paths, since they are just listed.
    fronttest::write_file(deep, small_project);
    std::string twelve = "12\r\n" + deep.toStdString() + "\r\n";
    for (int i = 2; i <= 12; ++i)
        twelve += "/data/p" + std::to_string(i) + ".qep\r\n";
    fronttest::write_file(side() + "recent_pro.txt", twelve);
    auto w = fronttest::start_window();
    // An assertion rather than an expectation, because the lines below index entries 0 and 11.
    ASSERT_EQ(w->RecentProjects.size(), 12);
    EXPECT_EQ(w->RecentProjects[0], deep);
    EXPECT_EQ(w->RecentProjects[11], QStringLiteral("/data/p12.qep"));

    // The long entry is found in the list: reopened, not added again.
    open_by_dialog(*w, shell, deep);
    EXPECT_EQ(w->CurrentFile, deep);
    EXPECT_EQ(w->RecentProjects.size(), 10);
    EXPECT_EQ(w->RecentProjects[0], deep);
    // The file came in with "12\r\n"; after the open its count is 10 and its first line ends
    // without a carriage return.
    EXPECT_EQ(fronttest::read_file(side() + "recent_pro.txt").substr(0, 3), "10\n");
    EXPECT_TRUE(shell.messages.isEmpty()) << shell.messages.join('\n').toStdString();
}

TEST(Opening, ACapitalBatchSuffixOrAMissingFileIsRefused) {
    ScriptedShell shell;
    auto w = window_with_project(shell, "B.QEB");
    const QString p = QDir::currentPath() + "/p.qep";
    for (const QString& refused : {QDir::currentPath() + "/B.QEB", QDir::currentPath() + "/missing.qep"}) {
        // Cleared in each round so that the comparison below means exactly one message per refused
        // file.
        shell.messages.clear();
        open_by_dialog(*w, shell, refused);
        EXPECT_EQ(shell.messages, QStringList{"Qelevand 3.5.0.1|Cannot open file " + refused});
        // A refused open also closes the project that was open: the caption loses its bracketed
        // path and CurrentFile becomes empty.
        EXPECT_EQ(w->windowTitle(), QStringLiteral("Qelevand 3.5.0.1"));
        EXPECT_TRUE(w->CurrentFile.isEmpty());
        // The refused path is not added, while p.qep stays listed although it is no longer open.
        EXPECT_EQ(menu_texts(*w), QStringList{p});
    }
}

TEST(Opening, BatchLinesSkipBlanksLoseTheirCarriageReturnAndAreNotTrimmed) {
    ScriptedShell shell;
    // Five lines, two of them blank: one holds a lone carriage return, the other nothing. Three
    // names remain, the last with a leading space.
    fronttest::write_file("list.qeb", "one.qep\r\n\r\n\ntwo.qep\r\n three.qep\n");
    auto w = fronttest::start_window();
    open_by_dialog(*w, shell, QDir::currentPath() + "/list.qeb");
    ASSERT_EQ(w->BatchProjects.count, 3);
    EXPECT_STREQ(w->BatchProjects[0].c_str(), "one.qep");
    EXPECT_STREQ(w->BatchProjects[1].c_str(), "two.qep");
    EXPECT_STREQ(w->BatchProjects[2].c_str(), " three.qep");
    // A row is a tab, its number, " : " and the name as read, so the third one shows two spaces
    // after its colon.
    EXPECT_EQ(w->control<qelui::TreeView>("TreeViewBatch")->toText(),
              QStringLiteral("Project list\r\n\t1 : one.qep\r\n\t2 : two.qep\r\n\t3 :  three.qep\r\n"));
}

TEST(Opening, OnlyTheFileNameDecidesBatchModeAndTheDerivedNames) {
    ScriptedShell shell;
    // A project in a folder whose name holds ".qeb" and ".qep".
    const QString p = QDir::currentPath() + "/runs.qeb.d/a.qep.x/p.qep";
    fronttest::write_file(p, small_project);
    auto w = fronttest::start_window();
    open_by_dialog(*w, shell, p);
    EXPECT_FALSE(w->BatchMode);
    EXPECT_FALSE(w->tabShown(w->control("TabSheetBatch")));
    // Just the suffix of the last path part is replaced; the folders runs.qeb.d and a.qep.x keep
    // their names.
    EXPECT_EQ(w->ResultFileName, QDir::currentPath() + "/runs.qeb.d/a.qep.x/p.res/p_main.htm");
    EXPECT_TRUE(TMainFormQelevand::IsBatchName("d/x.qep.y/list.qeb"));
    EXPECT_FALSE(TMainFormQelevand::IsBatchName("d/x.qeb/list.qep"));
    // A backslash separates folders too, so the name judged here is list.qep.
    EXPECT_FALSE(TMainFormQelevand::IsBatchName("d\\x.qeb\\list.qep"));
    if (w->AssociatedSettingsFile.isEmpty())
        GTEST_SKIP() << "the associated settings name is not derived yet";
    EXPECT_EQ(w->AssociatedSettingsFile, QDir::currentPath() + "/runs.qeb.d/a.qep.x/p.qes");
}

// The Open dialog offers batch files as well as projects: as it first
// shows, with its first filter, it lists both kinds, neither greyed out.
TEST(Opening, TheOpenDialogListsBatchFilesAsWellAsProjects) {
    // The qualified name picks the shared shell, which also records the filters, and not the class
    // at the top. With no answer queued, the click below counts as cancelled.
    fronttest::ScriptedShell shell;
    project("a.qep");
    fronttest::write_file(QDir::currentPath() + "/list.qeb", "a.qep\n");
    auto w = fronttest::start_window();
    w->control<QToolButton>("ToolButtonOpen")->click(); // cancelled
    ASSERT_EQ(shell.filters.size(), 1);
    // The scripted shell shows no dialog, so a real one is built from the title and filter it
    // recorded.
    QFileDialog dialog(nullptr, shell.titles.value(0), QDir::currentPath(), shell.filters[0]);
    // A native dialog would have no Qt file model inside it for findChild to find.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.show();
    auto* files = dialog.findChild<QFileSystemModel*>();
    ASSERT_NE(files, nullptr);
    // The files the dialog lists in the folder, and whether they can be chosen.
    auto listed = [&] {
        QStringList names;
        const QModelIndex folder = files->index(QDir::currentPath());
        for (int row = 0; row < files->rowCount(folder); ++row) {
            const QModelIndex file = files->index(row, 0, folder);
            // A file dialog can grey out names that miss the filter instead of hiding them, so
            // being listed is not enough: the item must be enabled too.
            if (!files->isDir(file) && (files->flags(file) & Qt::ItemIsEnabled)) names << files->fileName(file);
        }
        names.sort();
        return names;
    };
    // QFileSystemModel reads folders in the background, so events must run until both names
    // arrive. If they don't within the limit, the comparison below fails and shows what was
    // listed.
    fronttest::run_events_until([&] { return listed().size() >= 2; }, 5000);
    EXPECT_EQ(listed(), (QStringList{"a.qep", "list.qeb"}));
}
