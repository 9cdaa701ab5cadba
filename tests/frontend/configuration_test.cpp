// Qelevand.ini: what each layout of the file makes the configuration
// controls show, and the file the front end writes.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QUrl>

#include "frontend_fixture.h"
#include "launch_log.h"
#include "scripted_shell.h"
#include "run/qelecore35.h"
#include "settings/settings_reporter.h"

using fronttest::side;

namespace {

// What the labels of the helper programs show where none is chosen.
const std::string no_editor = "No text editor selected";
const std::string no_rcmd = "Path to program Rcmd not selected";

struct Shown {
    bool associated, append, keep_null, prompt;
    const char* editor;
    const char* rcmd;
};

Shown shown_by(TMainFormQelevand& w) {
    // Every option's menu item follows its box.
    EXPECT_EQ(w.menuItem("MenuUseAssociatedSettings")->isChecked(),
              w.control<QCheckBox>("CheckBoxUseAssociatedSettings")->isChecked());
    EXPECT_EQ(w.menuItem("MenuPromptForHandlingUnphasedData")->isChecked(),
              w.control<QCheckBox>("CheckBoxHandlingUnknownGamPhase")->isChecked());
    EXPECT_EQ(w.control<QRadioButton>("RadioButtonUseAssociatedSettings")->isChecked(),
              w.control<QCheckBox>("CheckBoxUseAssociatedSettings")->isChecked());
    EXPECT_NE(w.control<QRadioButton>("RadioButtonUseInterfaceSettings")->isChecked(),
              w.control<QCheckBox>("CheckBoxUseAssociatedSettings")->isChecked());
    static std::string editor, rcmd;
    editor = w.control<QLabel>("LabelTextEditorLocation")->text().toStdString();
    rcmd = w.control<QLabel>("LabelRPackageLocation")->text().toStdString();
    // A label shows its path, or its text for none where the path is empty.
    EXPECT_EQ(w.TextEditorPath.isEmpty() ? no_editor : w.TextEditorPath.toStdString(), editor);
    EXPECT_EQ(w.RcmdPath.isEmpty() ? no_rcmd : w.RcmdPath.toStdString(), rcmd);
    return {w.control<QCheckBox>("CheckBoxUseAssociatedSettings")->isChecked(),
            w.control<QCheckBox>("CheckBoxAppendResults")->isChecked(),
            w.control<QCheckBox>("CheckBoxKeepAMOVANullDistrib")->isChecked(),
            w.control<QCheckBox>("CheckBoxHandlingUnknownGamPhase")->isChecked(), editor.c_str(), rcmd.c_str()};
}

void expect_shown(TMainFormQelevand& w, const Shown& e, const std::string& label) {
    Shown s = shown_by(w);
    EXPECT_EQ(s.associated, e.associated) << label;
    EXPECT_EQ(s.append, e.append) << label;
    EXPECT_EQ(s.keep_null, e.keep_null) << label;
    EXPECT_EQ(s.prompt, e.prompt) << label;
    EXPECT_STREQ(s.editor, e.editor) << label;
    EXPECT_STREQ(s.rcmd, e.rcmd) << label;
}

std::string lines(std::initializer_list<const char*> first, int falses_after = 0) {
    std::string text;
    for (const char* l : first)
        text += std::string(l) + "\n";
    for (int i = 0; i < falses_after; ++i)
        text += "false\n";
    return text;
}

} // namespace

TEST(Configuration, EachLayoutShowsItsOptions) {
    struct Case {
        const char* label;
        const char* file; // nullptr: no file
        Shown shown;
    };
    const std::string engine_like = lines({"false", "true", "false", "false", "Web browser", "Text editor",
                                           "/opt/q/qelecore64", "Rcmd", "/opt/q", "false"},
                                          13) + "\n";
    const std::string capitals = lines({"TRUE", "FALSE", "x", "True", "", "", "", "", "", "TRUE"});
    const std::string exact_true = lines({"false", "false", "", "false", "", "", "", "", "", "true"});
    const std::string backslashes = lines({"false", "true", "", "false", "", "C:\\Tools\\edit.exe", "",
                                           "C:\\R\\bin\\Rcmd.exe", "", "false"});
    const std::string short_file = lines({"true", "false", "false"});
    // A file of an earlier version, which wrote the label's text for no text
    // editor as its path.
    const std::string placeholder = lines({"false", "true", "false", "false", "", "No text editor selected", "",
                                           "", "", "false"});
    const char* const editor = no_editor.c_str();
    const char* const rcmd = no_rcmd.c_str();
    const Case cases[] = {
        {"missing file", nullptr, {false, true, false, false, editor, rcmd}},
        {"console engine's layout", engine_like.c_str(), {false, true, false, false, "Text editor", "Rcmd"}},
        {"TRUE on line 1 counts, on line 10 not", capitals.c_str(), {true, false, true, false, editor, rcmd}},
        {"true on line 10", exact_true.c_str(), {false, false, false, true, editor, rcmd}},
        {"backslashes", backslashes.c_str(), {false, true, false, false, "C:/Tools/edit.exe", "C:/R/bin/Rcmd.exe"}},
        {"three lines", short_file.c_str(), {true, false, false, false, editor, rcmd}},
        {"the label's text as a path", placeholder.c_str(), {false, true, false, false, editor, rcmd}},
    };
    for (const Case& c : cases) {
        QFile::remove(side() + "Qelevand.ini");
        if (c.file) fronttest::write_file(side() + "Qelevand.ini", c.file);
        auto w = fronttest::start_window();
        expect_shown(*w, c.shown, c.label);
    }
}

TEST(Configuration, TheConsoleEnginesOwnFileReads) {
    // The console engine's writer makes the file of its working directory.
    const QString here = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(side()));
    make_qelevand_ini(my_string("/opt/q/qelecore64"));
    QDir::setCurrent(here);
    ASSERT_TRUE(QFile::rename(side() + "qelevand.ini", side() + "Qelevand.ini"));
    auto w = fronttest::start_window();
    expect_shown(*w, {false, true, false, false, "Text editor", "Rcmd"}, "make_qelevand_ini");
}

TEST(Configuration, WritesTwentyThreeLinesThatReadBackTheSame) {
    auto w = fronttest::start_window();
    w->control<QCheckBox>("CheckBoxUseAssociatedSettings")->setChecked(true);
    w->control<QCheckBox>("CheckBoxAppendResults")->setChecked(false);
    w->control<QCheckBox>("CheckBoxKeepAMOVANullDistrib")->setChecked(true);
    w->control<QCheckBox>("CheckBoxHandlingUnknownGamPhase")->setChecked(true);
    w->control<QLabel>("LabelTextEditorLocation")->setText("/usr/bin/editor");
    w->RcmdPath = "/usr/bin/R";
    w->WriteConfiguration();
    const std::string written = fronttest::read_file(side() + "Qelevand.ini");
    const std::string expected = "true\nfalse\nfalse\ntrue\n\n/usr/bin/editor\n" +
                                 w->QelecorePath.toStdString() + "\n/usr/bin/R\n" + side().toStdString() +
                                 "\ntrue\n" + lines({}, 13);
    EXPECT_EQ(written, expected);
    EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), 23);

    auto again = fronttest::start_window();
    expect_shown(*again, {true, false, true, true, "/usr/bin/editor", "/usr/bin/R"}, "read back");
    QFile::remove(side() + "Qelevand.ini");
    again->WriteConfiguration();
    EXPECT_EQ(fronttest::read_file(side() + "Qelevand.ini"), written);
}

// A configuration that cannot be written is reported in a box and in the
// log with the reporter's message on the ini file.
TEST(Configuration, AnUnwritableFileIsReported) {
    fronttest::RecordingShell shell;
    QDir().mkpath(side() + "Qelevand.ini"); // a directory holds the name
    auto w = fronttest::start_window();
    const QString log = QDir::currentPath() + "/front_log.txt";
    E.init_log_file(my_string(log.toLocal8Bit().constData()), false);
    EXPECT_FALSE(w->WriteConfiguration());
    E.CloseLog_file();
    ASSERT_EQ(shell.messages.size(), 1);
    EXPECT_TRUE(shell.messages[0].startsWith("Qelevand 3.5.0.1|Cannot write the configuration file " + side() +
                                             "Qelevand.ini: "))
        << shell.messages[0].toStdString();
    const std::string logged = fronttest::read_file(log);
    EXPECT_NE(logged.find(" #[ERROR #"), std::string::npos) << logged;
    EXPECT_NE(logged.find("] from function \"TMainFormQelevand::WriteConfiguration()\" : "
                          "unable to open Qelevand ini file"),
              std::string::npos)
        << logged;
    expect_shown(*w, {false, true, false, false, no_editor.c_str(), no_rcmd.c_str()}, "defaults");
}

// The web browser chosen with Browse... is kept: shown beside the button,
// written on line 5 and read back at the next start, and the results open
// in it. Without one, or with a path that names no program, they open in
// the desktop's program for them.
TEST(Configuration, TheChosenWebBrowserIsKeptAndShowsTheResults) {
    fronttest::ScriptedShell shell;
    fronttest::LaunchLog log;
    const QString browser = QDir::currentPath() + "/my browser";
    fronttest::write_file(browser, "#!/bin/sh\nexit 0\n");
    QFile::setPermissions(browser, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    {
        auto w = fronttest::start_window();
        EXPECT_EQ(w->control<QLabel>("LabelWebBrowserLocation")->text(), "No web browser selected");
        shell.answers << browser;
        w->control<QPushButton>("ButtonBrowseWebBrowser")->click();
        EXPECT_EQ(shell.titles, QStringList{"Select a web browser..."});
        EXPECT_EQ(w->control<QLabel>("LabelWebBrowserLocation")->text(), browser);
        // A cancelled dialog keeps the choice.
        w->control<QPushButton>("ButtonBrowseWebBrowser")->click();
        EXPECT_EQ(w->control<QLabel>("LabelWebBrowserLocation")->text(), browser);
        ASSERT_TRUE(w->WriteConfiguration());
    }
    QStringList written = QString::fromStdString(fronttest::read_file(side() + "Qelevand.ini")).split('\n');
    ASSERT_GE(written.size(), 23);
    EXPECT_EQ(written[4], browser);

    auto w = fronttest::start_window();
    EXPECT_EQ(w->control<QLabel>("LabelWebBrowserLocation")->text(), browser);
    ASSERT_TRUE(w->OpenFileByName(fronttest::write_project("p.qep", "[Profile]\nDataType=DNA\n[Data]\n")));
    w->menuItem("MenuViewResults")->trigger();
    // The console engine's placeholder names no program.
    w->control<QLabel>("LabelWebBrowserLocation")->setText("Web browser");
    w->menuItem("MenuViewResults")->trigger();
    const QList<QStringList> expected = {
        {"program", browser, QUrl::fromLocalFile(w->ResultFileName).toString()},
        {"document", w->ResultFileName},
    };
    EXPECT_EQ(log.launches(), expected);
    EXPECT_TRUE(shell.messages.isEmpty()) << shell.messages.join('\n').toStdString();
}

// Without a text editor or Rcmd chosen, the labels say so, the file keeps
// their lines empty (the labels' texts are no paths), and View project asks
// for an editor instead of starting one.
TEST(Configuration, HelperProgramsNotChosenAreShownAsSuch) {
    fronttest::RecordingShell shell;
    QFile::remove(side() + "Qelevand.ini");
    {
        auto w = fronttest::start_window();
        EXPECT_EQ(w->control<QLabel>("LabelTextEditorLocation")->text().toStdString(), no_editor);
        EXPECT_EQ(w->control<QLabel>("LabelRPackageLocation")->text().toStdString(), no_rcmd);
        ASSERT_TRUE(w->WriteConfiguration());
        const QStringList written =
            QString::fromStdString(fronttest::read_file(side() + "Qelevand.ini")).split('\n');
        ASSERT_GE(written.size(), 23);
        EXPECT_EQ(written[5], "");
        EXPECT_EQ(written[7], "");
        ASSERT_TRUE(w->OpenFileByName(fronttest::write_project("p.qep", "[Profile]\nDataType=DNA\n[Data]\n")));
        w->menuItem("MenuViewProject")->trigger();
        ASSERT_EQ(shell.messages.size(), 1);
        EXPECT_TRUE(shell.messages[0].startsWith("Helper application not found|")) << shell.messages[0].toStdString();
    }
    auto again = fronttest::start_window();
    expect_shown(*again, {false, true, false, false, no_editor.c_str(), no_rcmd.c_str()}, "read back");
    // A program chosen replaces the text.
    again->control<QLabel>("LabelTextEditorLocation")->setText("/usr/bin/editor");
    ASSERT_TRUE(again->WriteConfiguration());
    EXPECT_EQ(QString::fromStdString(fronttest::read_file(side() + "Qelevand.ini")).split('\n')[5], "/usr/bin/editor");
}
