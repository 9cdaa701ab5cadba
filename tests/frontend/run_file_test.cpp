// The run file qel_run.txt for every mode the front end starts.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>

#include "frontend_fixture.h"

using fronttest::side;

namespace {

// Sets up a main window, has it write its run file, and compares the whole text with what is
// expected, so an added, missing or reordered line fails. The expected text starts with the side
// directory, then the line that names the mode, then that mode's own lines. Windows are reused
// across cases, so each case sets the mode, boxes or lists it depends on before WriteRunFile, and
// the file is read only afterwards. The last test covers refusals, which must give one message.
const char* const small_project = "[Profile]\nTitle=\"t\"\nNbSamples=1\nDataType=DNA\nGenotypicData=0\n"
                                  "[Data]\n[[Samples]]\nSampleName=\"s\"\nSampleSize=2\nSampleData={\n"
                                  "h1 1 ACGT\nh2 1 ACGA\n}\n";

std::string run_file() {
    return fronttest::read_file(side() + "qel_run.txt");
}

// The side directory as line 1 shows it: no trailing slash.
std::string core() {
    QString dir = side();
    // Relies on side() ending in exactly one separator: "/x/side/" becomes "/x/side".
    dir.chop(1);
    return dir.toStdString();
}

// Goes through setChecked, so the window's toggle handlers run, but only when the state really
// changes; a box already in the wanted state triggers nothing.
void check(TMainFormQelevand& w, const char* name, bool on) {
    w.control<QCheckBox>(name)->setChecked(on);
}

} // namespace

// The associated box, not the mode, decides between the first two keywords: the associated mode
// with the box off still writes "use_interf_settings". The specified mode ignores the box and puts
// its settings file on a line before the project.
TEST(RunFile, AProjectWithInterfaceAssociatedOrSpecifiedSettings) {
    const QString p = fronttest::write_project("a.qep", small_project);
    auto w = fronttest::start_window();
    ASSERT_TRUE(w->OpenFileByName(p));
    const std::string project = p.toStdString();
    struct Case {
        int mode;
        // Append gives the first digit after the project and keep the second, so false and true
        // read "0" then "1".
        bool associated, append, keep;
        std::string lines;
    } cases[] = {
        {TMainFormQelevand::run_interface_settings, false, false, true,
         "use_interf_settings\n" + project + "\n0\n1\nend\n"},
        // The interface mode becomes the associated one when the box asks.
        {TMainFormQelevand::run_interface_settings, true, true, false,
         "use_ass_settings\n" + project + "\n1\n0\nend\n"},
        {TMainFormQelevand::run_associated_settings, false, true, true,
         "use_interf_settings\n" + project + "\n1\n1\nend\n"},
        {TMainFormQelevand::run_specified_settings, true, false, false,
         "use_spe_settings\n" + side().toStdString() + "tempSettings.qes\n" + project + "\n0\n0\nend\n"},
    };
    for (const Case& c : cases) {
        w->RunMode = c.mode;
        check(*w, "CheckBoxUseAssociatedSettings", c.associated);
        check(*w, "CheckBoxAppendResults", c.append);
        check(*w, "CheckBoxKeepAMOVANullDistrib", c.keep);
        // After the boxes: checking "use associated settings" loads (and so
        // names) the project's own settings file.
        w->CurrentSettingsFile = side() + "tempSettings.qes";
        // Must stop here on failure, since the file would still hold the text of the case before.
        ASSERT_TRUE(w->WriteRunFile());
        EXPECT_EQ(run_file(), core() + "\n" + c.lines) << c.mode;
    }
    // The last case ticks the associated box, yet the specified mode survives the write.
    EXPECT_EQ(w->RunMode, TMainFormQelevand::run_specified_settings);
}

// The blank line of the list yields no entry, and each entry carries its own pair of digits before
// the single "end". Only one.qep is created, so the listed projects need not exist.
TEST(RunFile, BatchEntriesAreJoinedToTheBatchFolderUnlessAbsolute) {
    fronttest::write_file("b/list.qeb", "one.qep\n\nsub/two.qep\n/data/abs.qep\n");
    fronttest::write_file("b/one.qep", small_project);
    fronttest::write_file("empty.qeb", "");
    auto w = fronttest::start_window();
    ASSERT_TRUE(w->OpenFileByName(QDir::currentPath() + "/b/list.qeb"));
    check(*w, "CheckBoxAppendResults", true);
    check(*w, "CheckBoxKeepAMOVANullDistrib", false);
    ASSERT_TRUE(w->WriteRunFile());
    const std::string dir = QDir::currentPath().toStdString() + "/b/";
    EXPECT_EQ(run_file(), core() + "\nuse_interf_settings\n" + dir + "one.qep\n1\n0\n" + dir +
                              "sub/two.qep\n1\n0\n/data/abs.qep\n1\n0\nend\n");

    // The same window takes the empty list, which shows that no entry of the former batch is
    // carried over.
    ASSERT_TRUE(w->OpenFileByName(QDir::currentPath() + "/empty.qeb"));
    ASSERT_TRUE(w->WriteRunFile());
    EXPECT_EQ(run_file(), core() + "\nuse_interf_settings\nend\n");
}

// Unlike the settings modes, a translation has no "end" line.
TEST(RunFile, TranslationsNameTheirFormatsFilesAndExtraLines) {
    auto w = fronttest::start_window();
    w->RunMode = TMainFormQelevand::run_translate;
    auto* source = w->control<QComboBox>("ComboBoxFormatSourceFile");
    auto* target = w->control<QComboBox>("ComboBoxFormatTargetFile");
    w->control<QLabel>("LabelSourceInputFile")->setText("/in/x.gen");
    w->control<QLabel>("LabelTargetFileName")->setText("/in/x.qep");
    w->control<QLabel>("LabelTolmerixDistanceMatrix")->setText("/in/m.dis");
    w->control<QLineEdit>("EditGenericPopName")->setText("pop");
    auto* diploid = w->control<QCheckBox>("CheckBoxDiploidData");
    diploid->setChecked(true);
    struct Case {
        // Indexes into two separate lists: 5 as source is Tolmerix, 4 as target is Mega.
        int source, target;
        bool diploid_shown;
        std::string lines;
    } cases[] = {
        // A hidden diploid box writes "0" though it is checked.
        {1, 0, false, "Genepop\nQelevand\n/in/x.gen\n/in/x.qep\n0\n"},
        {1, 0, true, "Genepop\nQelevand\n/in/x.gen\n/in/x.qep\n1\n"},
        {5, 4, false, "Tolmerix\nMega\n/in/x.gen\n/in/x.qep\n/in/m.dis\npop\n"},
        {0, 2, true, "Qelevand\nPhylip\n/in/x.gen\n/in/x.qep\n"},
        {3, 1, false, "Biosys\nGenepop\n/in/x.gen\n/in/x.qep\n"},
    };
    for (const Case& c : cases) {
        source->setCurrentIndex(c.source);
        target->setCurrentIndex(c.target);
        // Set after both formats, so the case's own visibility holds whatever a change of format
        // does to the box.
        qelui::setOwnVisible(diploid, c.diploid_shown);
        ASSERT_TRUE(w->WriteRunFile());
        EXPECT_EQ(run_file(), core() + "\ntranslate\n" + c.lines) << c.source;
    }
    EXPECT_EQ(w->RunMode, TMainFormQelevand::run_translate);
}

// The run file holds one item per line, so a path with a break would be read as two.
TEST(RunFile, ALineBreakInAPathOrAnUnwritableFileRefusesTheRun) {
    fronttest::RecordingShell shell;
    auto w = fronttest::start_window();
    const std::string before = run_file();
    for (const char* broken : {"/data/a\nb.qep", "/data/a\rb.qep"}) {
        w->CurrentFile = QString::fromLatin1(broken);
        shell.messages.clear();
        EXPECT_FALSE(w->WriteRunFile());
        ASSERT_EQ(shell.messages.size(), 1);
        EXPECT_TRUE(shell.messages[0].contains("line break")) << shell.messages[0].toStdString();
        EXPECT_EQ(run_file(), before);
    }
    // A valid path again, so that only the missing folder can cause the refusal.
    w->CurrentFile = QStringLiteral("/data/a.qep");
    w->RunFilePath = side() + "no/such/folder/qel_run.txt";
    shell.messages.clear();
    EXPECT_FALSE(w->WriteRunFile());
    EXPECT_EQ(shell.messages, QStringList{"Qelevand 3.5.0.1|Cannot write the run file " + w->RunFilePath});
}
