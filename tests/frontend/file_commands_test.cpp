// The file commands: Close, the View commands, help documents and pages, the
// tool bar's captions, and the checks before R is started.
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>

#include "frontend_fixture.h"
#include "launch_log.h"
#include "settings/glbobj.h"

namespace {

// The smallest project these tests need: one sample of size 1 holding the single haplotype h1, and
// no structure section, so no group is defined.
const std::string project_text = "[Profile]\nTitle=\"commands\"\nNbSamples=1\nDataType=STANDARD\nGenotypicData=0\n"
                                 "LocusSeparator=WHITESPACE\n[Data]\n[[Samples]]\n"
                                 "SampleName=\"one\"\nSampleSize=1\nSampleData={\nh1 1 1\n}\n";

// RecordingShell stores a message box as caption, "|" and text. The tests compare the joined
// string as a whole, so a changed word, quote or line break fails them.
const QString no_editor_text = QStringLiteral(
    "Helper application not found|Qelevand does not know which Text Editor to use.\n"
    "Please choose one in the \"Qelevand Configuration\" pane.");

// A project in a folder whose name holds a blank, "#" and "%".
std::unique_ptr<TMainFormQelevand> opened_project() {
    auto w = fronttest::start_window();
    // write_project makes the odd folder on the way, because write_file creates the directories of
    // its path before it opens the file.
    const QString path = fronttest::write_project("odd #1 100%/my project.qep", project_text);
    // An EXPECT and not an ASSERT, because ASSERT macros return without a value and so cannot
    // stand in a function that returns one. A failed opening is reported and the test goes on with
    // the window.
    EXPECT_TRUE(w->OpenFileByName(path));
    return w;
}

// An executable file (mode 0755) or a plain one.
QString program_file(const QString& path, bool executable) {
    fronttest::write_file(path, "#!/bin/sh\nexit 0\n");
    // The permissions are set after the write and replace the whole mode, so the result does not
    // depend on the umask under which the file was made.
    QFile::setPermissions(path, executable ? QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                 QFile::ReadOther | QFile::ExeOther
                                           : QFile::ReadOwner | QFile::WriteOwner);
    return path;
}

} // namespace

// Closing must undo what opening changed in the window (title, labels, tree, tabs, buttons, menu
// items), yet CurrentFile still holds the closed project's path afterwards.
TEST(FileCommands, CloseReturnsToTheStartStateAndKeepsTheFile) {
    auto w = opened_project();
    // Copied before the command runs, since the check further down compares the member after
    // closing with its value before.
    const QString file = w->CurrentFile;
    w->menuItem("MenuCloseProject")->trigger();
    EXPECT_EQ(w->windowTitle(), "Qelevand 3.5.0.1");
    EXPECT_EQ(w->control<QLabel>("LabelProjectTitleOutput")->text(), "none");
    EXPECT_EQ(w->control<QLabel>("LabelProjectFileNameInfo")->text(), "no file opened yet");
    // The tree is compared in its text form, where each node is a line ended by "\r\n" and a child
    // would start with a tab. The two placeholder lines are thus top nodes without children.
    EXPECT_EQ(w->control<qelui::TreeView>("TreeViewProject")->toText(), "no samples\r\nno groups\r\n");
    for (const char* hidden : {"TabSheetProject", "TabSheetGroupMaker", "TabSheetBatch", "TabSheetSettings"})
        EXPECT_FALSE(w->tabShown(w->control(hidden))) << hidden;
    EXPECT_TRUE(w->tabShown(w->control("TabSheetAbout")));
    EXPECT_EQ(w->PageControlQelevand->currentWidget(), w->control("TabSheetAbout"));
    // ownEnabled reads the control's own flag. With isEnabled a button would also count as off
    // when only its parent is disabled, and the check would prove less.
    for (const char* off : {"ToolButtonClose", "ToolButtonViewProject", "ToolButtonViewLogFile", "ToolButtonResults",
                            "ToolButtonRprocess", "ToolButtonStart", "ToolButtonPause", "ToolButtonStop"})
        EXPECT_FALSE(qelui::ownEnabled(w->control(off))) << off;
    for (const char* off : {"MenuCloseProject", "MenuViewProject", "MenuViewLogFile", "MenuViewResults"})
        EXPECT_FALSE(w->menuItem(off)->isEnabled()) << off;
    EXPECT_EQ(w->CurrentFile, file);
    // The settings path falls back to the default one, so the next project does not start with the
    // settings file of the closed one.
    EXPECT_EQ(w->CurrentSettingsFile, w->DefaultSettingsPath);
    EXPECT_FALSE(w->BatchMode);
    EXPECT_TRUE(QFile::exists(w->ConfigurationPath));
}

// A path with a blank, "#" or "%" breaks if it is split like a command line or read as an address.
// The launch log separates fields by tabs, so a split path would show up as an extra field.
TEST(FileCommands, PathsGoToTheEditorAsOneArgumentAndDocumentsOpenWhole) {
    // The shell and the log are made before the window and so destroyed after it: whatever the
    // window reports or launches during its life is recorded.
    fronttest::RecordingShell shell;
    fronttest::LaunchLog log;
    auto w = opened_project();
    const QString editor = QStringLiteral("/opt/my editor/edit");
    w->TextEditorPath = editor;
    w->LogFileName = QDir::currentPath() + "/odd #1 100%/my project.res/Qelevand_log.txt";
    // ViewLogFile reports a missing log instead of opening it, so the file has to exist before the
    // menu command is triggered.
    fronttest::write_file(w->LogFileName, "log\n");
    // Only the label is set and no such file is written: the button passes the label's path to the
    // editor without asking for the file to exist.
    w->control<QLabel>("LabelNewOutlineProjectName")->setText(QDir::currentPath() + "/new #2 50%.qep");

    w->control<QToolButton>("ToolButtonViewProject")->click();
    w->menuItem("MenuViewLogFile")->trigger();
    // click() does nothing on a disabled button, so the button is enabled by hand to reach its
    // handler.
    w->control<QPushButton>("ButtonEditProject")->setEnabled(true);
    w->control<QPushButton>("ButtonEditProject")->click();
    w->menuItem("MenuViewResults")->trigger();
    // Four launches in the order of the clicks. The first three are the editor with exactly one
    // argument; the results are a document, opened without the editor even though one is set.
    const QList<QStringList> expected = {
        {"program", editor, QDir::currentPath() + "/odd #1 100%/my project.qep"},
        {"program", editor, w->LogFileName},
        {"program", editor, QDir::currentPath() + "/new #2 50%.qep"},
        {"document", QDir::currentPath() + "/odd #1 100%/my project.res/my project_main.htm"},
    };
    EXPECT_EQ(log.launches(), expected);
    EXPECT_TRUE(shell.messages.isEmpty()) << shell.messages.join('\n').toStdString();
}

TEST(FileCommands, HelpersThatAreMissingOrCannotStartAreReported) {
    fronttest::RecordingShell shell;
    auto w = opened_project();
    {
        // The log lives only in this block. Its destructor unsets the variable, and from then on
        // the launcher starts programs for real, which the last case needs.
        fronttest::LaunchLog log;
        // No editor chosen (the label's design text counts as none).
        for (const QString& none : {QString(), QStringLiteral("No text editor selected")}) {
            w->TextEditorPath = none;
            w->ToolButtonViewProjectClick();
        }
        // The log exists but no editor; then no log at all.
        w->LogFileName = QDir::currentPath() + "/there.txt";
        // An empty file is enough, since only its existence counts here. TextEditorPath still
        // holds the design text from the loop, so the missing editor is what gets reported, for
        // the third time.
        fronttest::write_file(w->LogFileName, "");
        w->ViewLogFile();
        w->TextEditorPath = "/usr/bin/true";
        // A path with backslashes: the message is expected to show it with forward slashes, as
        // "C:/runs/gone.txt".
        w->LogFileName = "C:\\runs\\gone.txt";
        w->ViewLogFile();
        EXPECT_TRUE(log.launches().isEmpty());
    }
    // Without the launch log the program is really started, and fails.
    w->TextEditorPath = QDir::currentPath() + "/no such editor";
    w->ToolButtonViewProjectClick();
    const QStringList expected = {
        no_editor_text, no_editor_text, no_editor_text,
        "Log File not found|File\"C:/runs/gone.txt\" not found",
        "Helper application not found|The program \"" + w->TextEditorPath + "\" could not be started."};
    // Comparing the whole list checks the number and the order of the messages as well as their
    // text: one for each failed attempt and no second box for any of them.
    EXPECT_EQ(shell.messages, expected);
}

TEST(FileCommands, HelpDocumentsAndWebPages) {
    fronttest::RecordingShell shell;
    fronttest::LaunchLog log;
    auto w = fronttest::start_window();
    // Ends with a slash because file names are appended to it directly. Pointing it at a folder of
    // the test makes the manual missing at first and lets the test supply it later.
    w->ExecutableDir = QDir::currentPath() + "/program dir/";
    w->MenuPDFHelpClick();
    // An ASSERT, because the lines below index the first message and would read past the end of an
    // empty list.
    ASSERT_EQ(shell.messages.size(), 1);
    EXPECT_TRUE(shell.messages[0].contains(w->ExecutableDir + "Qelevand35.pdf")) << shell.messages[0].toStdString();
    // The missing manual's message says where the documentation is.
    EXPECT_TRUE(shell.messages[0].contains("docs/")) << shell.messages[0].toStdString();
    EXPECT_TRUE(shell.messages[0].contains("README")) << shell.messages[0].toStdString();
    fronttest::write_file(w->ExecutableDir + "Qelevand35.pdf", "%PDF-1.4\n%%EOF\n");
    w->menuItem("MenuPDFHelp")->trigger();
    w->menuItem("MenuQelevandWebSite")->trigger();
    w->LabelQelevandWebSiteKSTLClick();
    w->menuItem("QelevandDiscussionForum1")->trigger();
    w->menuItem("MenuRprojectwebsite")->trigger();
    const QList<QStringList> launches = log.launches();
    ASSERT_EQ(launches.size(), 5);
    EXPECT_EQ(launches[0], (QStringList{"document", w->ExecutableDir + "Qelevand35.pdf"}));
    for (int i = 1; i < 5; ++i) {
        EXPECT_EQ(launches[i][0], "address");
        EXPECT_TRUE(launches[i][1].startsWith("https://")) << launches[i][1].toStdString();
    }
    // The menu item and the label on the page lead to the same address, while the forum has one of
    // its own.
    EXPECT_EQ(launches[1], launches[2]);
    EXPECT_NE(launches[1], launches[3]);
    EXPECT_EQ(launches[4][1], "https://www.r-project.org/");
}

TEST(FileCommands, ShowButtonTextTogglesTheCaptions) {
    auto w = fronttest::start_window();
    auto* open = w->control<QToolButton>("ToolButtonOpen");
    EXPECT_TRUE(w->menuItem("MenuButtonText")->isChecked());
    EXPECT_EQ(open->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
    w->menuItem("MenuButtonText")->trigger();
    EXPECT_FALSE(w->menuItem("MenuButtonText")->isChecked());
    EXPECT_EQ(open->toolButtonStyle(), Qt::ToolButtonIconOnly);
    EXPECT_EQ(w->control<QToolButton>("ToolButtonRprocess")->toolButtonStyle(), Qt::ToolButtonIconOnly);
    // Called directly, the handler must flip the check mark itself and set the captions to match,
    // as it did through the menu. Two runs lead back to the starting state.
    w->MenuButtonTextClick();
    EXPECT_TRUE(w->menuItem("MenuButtonText")->isChecked());
    EXPECT_EQ(open->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
}

TEST(FileCommands, TheRProgramAndTheResultAreCheckedBeforeRStarts) {
    fronttest::ScriptedShell shell;
    fronttest::LaunchLog log;
    auto w = opened_project();
    // The %1 is filled with the refused path by arg(), so one template serves every bad path
    // below.
    const QString invalid = QStringLiteral(
        "Helper application not found|Path to Rcmd.exe is invalid\n(%1)\nPlease select it in the "
        "\"Qelevand Configuration\" pane");

    // Chosen through the configuration page's dialog.
    const QString plain = program_file(QDir::currentPath() + "/bin/Rcmd", false);
    // The queued answer is what the file dialog returns. The page takes the file although it is
    // not executable; that is checked only when R is to be started.
    shell.answers << plain;
    w->control<QPushButton>("ButtonRPackage")->click();
    EXPECT_EQ(shell.titles, QStringList{"Open"});
    EXPECT_EQ(w->control<QLabel>("LabelRPackageLocation")->text(), plain);
    EXPECT_EQ(w->RcmdPath, plain);

    // Missing, not executable, a folder: refused whatever the name says.
    for (const QString& bad : {QDir::currentPath() + "/bin/missing/Rcmd", plain, QDir::currentPath() + "/bin"}) {
        w->RcmdPath = bad;
        w->ToolButtonRprocessClick();
        // takeFirst empties the record again, so the size checks that follow count only the
        // messages of the latest click.
        EXPECT_EQ(shell.messages.takeFirst(), invalid.arg(bad));
    }
    // An executable named otherwise is accepted; the result must exist...
    w->RcmdPath = program_file(QDir::currentPath() + "/bin/Rscript", true);
    const QString res = QDir::currentPath() + "/odd #1 100%/my project.res/";
    w->ToolButtonRprocessClick();
    ASSERT_EQ(shell.messages.size(), 1);
    EXPECT_TRUE(shell.messages.takeFirst().startsWith("XML result not found|The result \"" + res + "my project.xml\""));
    // ... and be an XML document,
    fronttest::write_file(res + "my project.xml", "<html>not a result</html>\n");
    w->ToolButtonRprocessClick();
    ASSERT_EQ(shell.messages.size(), 1);
    EXPECT_TRUE(shell.messages.takeFirst().contains("is not an XML document"));
    // ... named as an XML result (HTML output names the ".htm" document).
    xmlOutput = false;
    // This file does begin with an XML declaration and is refused all the same: with HTML output
    // the ".htm" name decides, not the content.
    fronttest::write_file(res + "my project.htm", "<?xml version=\"1.0\"?><a/>\n");
    w->ToolButtonRprocessClick();
    ASSERT_EQ(shell.messages.size(), 1);
    EXPECT_TRUE(shell.messages.takeFirst().contains("my project.htm\" is not an XML document"));
    xmlOutput = true;
    EXPECT_TRUE(log.launches().isEmpty());

    fronttest::write_file(res + "my project.xml", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<Qelevand/>\n");
    w->ToolButtonRprocessClick();
    EXPECT_TRUE(shell.messages.isEmpty()) << shell.messages.join('\n').toStdString();
    const QString scripts = w->ExecutableDir + "Rfunctions/";
    // One launch after all the refusals. The result, the graphics folder and the script folder go
    // to the script as separate arguments, so the blanks in them need no quoting.
    EXPECT_EQ(log.launches(), (QList<QStringList>{{"program", w->RcmdPath, "--vanilla", scripts + "parseQelevand.r",
                                                   res + "my project.xml", res + "Graphics/", scripts}}));
    // The test never makes this folder, so the click did. No settings script is left beside the R
    // functions, since the paths travel as arguments.
    EXPECT_TRUE(QFileInfo(res + "Graphics").isDir());
    EXPECT_FALSE(QFile::exists(scripts + "rParsingSettings.r"));
}
