// The Import data page: the names it proposes, the controls that follow the
// formats, TRANSLATE's refusals and its run on the worker, and a real
// translation of a GenePop file loaded as the current project.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>

#include <atomic>

#include "frontend_fixture.h"
#include "launch_log.h"
#include "platform/qel_widgets.h"
#include "qelecore_thread.h"
#include "run/qelestart.h"

using fronttest::run_events_until;
using fronttest::side;

namespace {

// File dialogs answer from a queue (an empty answer is a cancel) and record
// their title and filter.
class PageShell : public fronttest::RecordingShell {
  public:
    QStringList answers, dialogs;
    QString openFileName(QWidget*, const QString& title, const QString& filter) override {
        dialogs << title + QLatin1Char('|') + filter;
        return answers.isEmpty() ? QString() : answers.takeFirst();
    }
};

QLabel* label(TMainFormQelevand& w, const char* name) {
    return w.control<QLabel>(QString::fromLatin1(name));
}

// A format chosen as the user chooses it: the list reports the activation.
void choose(TMainFormQelevand& w, const char* list, int item) {
    auto* combo = w.control<QComboBox>(QString::fromLatin1(list));
    combo->setCurrentIndex(item);
    emit combo->activated(item);
}

void browse_source(TMainFormQelevand& w, PageShell& shell, const QString& answer) {
    shell.answers << answer;
    w.control<QPushButton>("ButtonBrowseSourceFileName")->click();
}

bool shown(TMainFormQelevand& w, const char* name) {
    return qelui::ownVisible(w.control(QString::fromLatin1(name)));
}

// A stand-in translator that holds the worker until released.
std::atomic<bool> release{false};
std::atomic<int> engine_runs{0};
int holding_engine(const char*) {
    ++engine_runs;
    while (!release && !TQelecore::TerminateRequested())
        QThread::msleep(2);
    return BATCH_SUCCEEDED;
}

// A GenePop source translated by the real engine into a project to be
// loaded; the window's own timer ends the run.
void translate_genepop_and_load(TMainFormQelevand& w, PageShell& shell, const QString& source) {
    choose(w, "ComboBoxFormatSourceFile", 1);
    choose(w, "ComboBoxFormatTargetFile", 0);
    browse_source(w, shell, source);
    w.control<QCheckBox>("CheckBoxLoadInQelevand")->setChecked(true);
    w.control<QPushButton>("BitBtnTranslate")->click();
    ASSERT_NE(w.WorkerThread, nullptr);
    ASSERT_TRUE(run_events_until([&] { return w.WorkerThread == nullptr; }, 60000));
}

class TranslationPage : public testing::Test {
  protected:
    void TearDown() override {
        release = true;
        TQelecore::engine = qelestart;
    }
};

} // namespace

TEST_F(TranslationPage, TheTargetNameFollowsTheSourceAndTheTargetFormat) {
    auto w = fronttest::start_window();
    PageShell shell;
    choose(*w, "ComboBoxFormatSourceFile", 1);
    choose(*w, "ComboBoxFormatTargetFile", 1);
    browse_source(*w, shell, "d/a.txt");
    EXPECT_EQ(shell.dialogs, QStringList{"Select a file for translation|Genepop files (*.*)"});
    EXPECT_EQ(label(*w, "LabelSourceInputFile")->text(), "d/a.txt");
    EXPECT_EQ(label(*w, "LabelTargetFileName")->text(), "d/a.gpp");
    choose(*w, "ComboBoxFormatTargetFile", 2);
    EXPECT_EQ(label(*w, "LabelTargetFileName")->text(), "d/a.phy");

    // Only the file name's own extension is replaced, or appended when it
    // has none.
    const struct {
        const char* source;
        int target;
        const char* proposed;
    } cases[] = {
        {"d/a", 1, "d/a.gpp"},         {"README", 3, "README.bio"},
        {"d.x/a", 4, "d.x/a.meg"},     {"C:\\d.x\\a", 5, "C:\\d.x\\a.grp"},
        {"d/a.b.txt", 0, "d/a.b.qep"}, {"/d/a.gen", 2, "/d/a.phy"},
    };
    for (const auto& c : cases) {
        choose(*w, "ComboBoxFormatTargetFile", c.target);
        browse_source(*w, shell, QString::fromLatin1(c.source));
        EXPECT_EQ(label(*w, "LabelTargetFileName")->text(), QString::fromLatin1(c.proposed)) << c.source;
    }

    // Each source format has its own filter.
    const char* const filters[] = {"Qelevand project files (*.qep)",
                                   "Genepop files (*.*)",
                                   "Phylip files (*.*)",
                                   "Biosys files (*.*)",
                                   "Mega files (*.meg)",
                                   "Tolmerix group files (*.grp)"};
    for (int code = 0; code < 6; ++code) {
        choose(*w, "ComboBoxFormatSourceFile", code);
        shell.dialogs.clear();
        browse_source(*w, shell, "x");
        EXPECT_EQ(shell.dialogs,
                  QStringList{QStringLiteral("Select a file for translation|") + filters[code]});
    }
}

TEST_F(TranslationPage, ACancelledDialogNamesNoFileAndIsNeverTranslated) {
    auto w = fronttest::start_window();
    PageShell shell;
    // The page's first captions name no file either.
    choose(*w, "ComboBoxFormatTargetFile", 2);
    EXPECT_EQ(label(*w, "LabelTargetFileName")->text(), "none selected");

    browse_source(*w, shell, "d/a.txt");
    browse_source(*w, shell, QString());
    EXPECT_EQ(label(*w, "LabelSourceInputFile")->text(), " (none selected)");
    EXPECT_EQ(label(*w, "LabelTargetFileName")->text(), " (none selected)");
    choose(*w, "ComboBoxFormatTargetFile", 1);
    EXPECT_EQ(label(*w, "LabelTargetFileName")->text(), " (none selected)");

    // The Tolmerix distance matrix: chosen, then cancelled.
    shell.dialogs.clear();
    shell.answers << "d/m.dis";
    w->control<QPushButton>("ButtonBrowseAMOVADistMatrix")->click();
    EXPECT_EQ(label(*w, "LabelTolmerixDistanceMatrix")->text(), "d/m.dis");
    w->control<QPushButton>("ButtonBrowseAMOVADistMatrix")->click();
    EXPECT_EQ(label(*w, "LabelTolmerixDistanceMatrix")->text(), " (none selected)");
    EXPECT_EQ(shell.dialogs,
              QStringList(2, "Select an AMOVA distance matrix file|Tolmerix distance matrix (*.dis)"));
    EXPECT_EQ(w->control<QLineEdit>("EditGenericPopName")->text(), "none");
}

TEST_F(TranslationPage, TheTolmerixPanelAndTheDiploidBoxFollowTheSource) {
    auto w = fronttest::start_window();
    EXPECT_FALSE(shown(*w, "PanelTolmerix"));
    EXPECT_FALSE(shown(*w, "CheckBoxDiploidData"));
    EXPECT_TRUE(shown(*w, "CheckBoxLoadInQelevand"));
    // Source code, then whether the panel and the diploid box show: a
    // Tolmerix source keeps the diploid box as it was.
    const struct {
        int source;
        bool panel, diploid;
    } steps[] = {{5, true, false}, {1, false, true},  {5, true, true},   {0, false, false},
                 {1, false, true}, {2, false, false}, {3, false, false}, {4, false, false}};
    for (const auto& s : steps) {
        choose(*w, "ComboBoxFormatSourceFile", s.source);
        EXPECT_EQ(shown(*w, "PanelTolmerix"), s.panel) << s.source;
        EXPECT_EQ(shown(*w, "CheckBoxDiploidData"), s.diploid) << s.source;
    }
    for (int target : {1, 2, 3, 4, 5, 0}) {
        choose(*w, "ComboBoxFormatTargetFile", target);
        EXPECT_EQ(shown(*w, "CheckBoxLoadInQelevand"), target == 0) << target;
    }
}

TEST_F(TranslationPage, TranslateRefusesUntilASourceAndATargetAreChosen) {
    TQelecore::engine = holding_engine;
    engine_runs = 0;
    auto w = fronttest::start_window();
    w->TimerQelevand->stop();
    PageShell shell;
    const std::string run_file = fronttest::read_file(w->RunFilePath);
    const QString source_first =
        "Qelevand 3.5.0.1|Choose the file to translate first (Browse... beside the source format)";

    w->control<QPushButton>("BitBtnTranslate")->click();
    browse_source(*w, shell, QString());
    w->control<QPushButton>("BitBtnTranslate")->click();
    // A source without a target: only code can leave the page so.
    browse_source(*w, shell, "d/a.gen");
    label(*w, "LabelTargetFileName")->setText(" (none selected)");
    w->control<QPushButton>("BitBtnTranslate")->click();
    EXPECT_EQ(
        shell.messages,
        (QStringList{source_first, source_first,
                     "Qelevand 3.5.0.1|The target file has no name: choose the file to translate again"}));
    EXPECT_EQ(w->WorkerThread, nullptr);
    EXPECT_EQ(w->RunMode, TMainFormQelevand::run_interface_settings);
    EXPECT_EQ(fronttest::read_file(w->RunFilePath), run_file);
    EXPECT_EQ(engine_runs, 0);
}

TEST_F(TranslationPage, TranslateRunsOnTheWorkerAndDoesNothingWhileOneExists) {
    TQelecore::engine = holding_engine;
    release = false;
    engine_runs = 0;
    auto w = fronttest::start_window();
    w->TimerQelevand->stop();
    PageShell shell;
    w->control<QCheckBox>("CheckBox64bitComputation")->setChecked(true);
    choose(*w, "ComboBoxFormatSourceFile", 1);
    browse_source(*w, shell, "/d/a.gen");
    w->control<QPushButton>("BitBtnTranslate")->click();
    // In-process even with the external engine chosen.
    TQelecore* worker = w->WorkerThread;
    ASSERT_NE(worker, nullptr);
    EXPECT_EQ(w->ExternalRun, nullptr);
    for (const char* button : {"ToolButtonStart", "ToolButtonPause", "ToolButtonStop"})
        EXPECT_FALSE(qelui::ownEnabled(w->control(QString::fromLatin1(button)))) << button;
    std::string core = side().toStdString();
    core.pop_back();
    EXPECT_EQ(fronttest::read_file(w->RunFilePath),
              core + "\ntranslate\nGenepop\nQelevand\n/d/a.gen\n/d/a.qep\n0\n");
    ASSERT_TRUE(run_events_until([] { return engine_runs == 1; }, 10000));

    // A second request while the worker exists changes nothing.
    const std::string run_file = fronttest::read_file(w->RunFilePath);
    browse_source(*w, shell, "/d/b.gen");
    w->control<QPushButton>("BitBtnTranslate")->click();
    EXPECT_EQ(w->WorkerThread, worker);
    EXPECT_EQ(fronttest::read_file(w->RunFilePath), run_file);
    EXPECT_TRUE(shell.messages.isEmpty()) << shell.messages.join('\n').toStdString();

    release = true;
    ASSERT_TRUE(run_events_until([&] { return worker->Finished.load(); }, 10000));
    w->TimerQelevandTimer();
    EXPECT_EQ(w->WorkerThread, nullptr);
    // The file chosen when TRANSLATE was pressed, not the one browsed since.
    EXPECT_EQ(w->StatusBarQelevand->currentMessage(),
              "Computations are over; the translation is in /d/a.qep");
    // Start stays as the translation left it; nothing was asked to be loaded.
    EXPECT_FALSE(qelui::ownEnabled(w->control("ToolButtonStart")));
    EXPECT_TRUE(w->CurrentFile.isEmpty());
    EXPECT_EQ(engine_runs, 1);
}

TEST_F(TranslationPage, AGenePopFileTranslatedAndLoadedBecomesTheCurrentProject) {
    const QString dir = QDir::currentPath() + QStringLiteral("/gp/");
    // Two samples typed at two loci, haploid: two-digit alleles.
    fronttest::write_file(dir + "two.txt",
                          "Two small samples\nloc1\nloc2\nPOP\nind1, 01 02\nind2, 02 02\nPOP\nind3, 01 03\n");
    auto w = fronttest::start_window();
    PageShell shell;
    ASSERT_NO_FATAL_FAILURE(translate_genepop_and_load(*w, shell, dir + "two.txt"));

    EXPECT_EQ(w->StatusBarQelevand->currentMessage(),
              "Computations are over; the translation is in " + dir + "two.qep");
    EXPECT_EQ(w->CurrentFile, dir + "two.qep");
    ASSERT_EQ(w->Summary.sample_names.count, 2);
    EXPECT_STREQ(w->Summary.sample_names[0].c_str(), "Population1");
    EXPECT_STREQ(w->Summary.sample_names[1].c_str(), "Population2");
    EXPECT_EQ(w->Summary.data_type, FRONT_STANDARD);
    EXPECT_FALSE(w->Summary.genotypic);
    // The engine writes the character between quotes, which are the file's.
    EXPECT_EQ(label(*w, "LabelMissingDataOutput")->text(), "?  ");
    EXPECT_TRUE(shell.messages.isEmpty()) << shell.messages.join('\n').toStdString();

    // Each individual is one copy with its two alleles, in its own sample.
    QString project = QString::fromStdString(fronttest::read_file(dir + "two.qep"));
    project.replace(QRegularExpression(QStringLiteral("[ \t]+")), QStringLiteral(" "));
    project.replace(QStringLiteral(" \n"), QStringLiteral("\n"));
    const qsizetype first = project.indexOf("\"Population1\"");
    const qsizetype second = project.indexOf("\"Population2\"");
    ASSERT_GE(first, 0);
    ASSERT_GT(second, first);
    const qsizetype ind1 = project.indexOf("ind1_1 1 1 2\n"), ind2 = project.indexOf("ind2_2 1 2 2\n"),
                    ind3 = project.indexOf("ind3_1 1 1 3\n");
    EXPECT_GT(ind1, first);
    EXPECT_GT(ind2, ind1);
    EXPECT_LT(ind2, second);
    EXPECT_GT(ind3, second);
}

// The "Diploid data" box follows the genotypes of the chosen GenePop file
// (four or six digits: diploid; two or three: haploid); a box set against
// the file makes the translation refuse it with the line, and no allele is
// ever dropped (0101 0102 0303 read as haploid used to give 1 1 3).
TEST_F(TranslationPage, TheDiploidBoxFollowsTheGenotypesOfTheFile) {
    const QString dir = QDir::currentPath() + QStringLiteral("/gp/");
    fronttest::write_file(dir + "diploid.txt", "Diploid\nloc1\nloc2\nloc3\nPOP\nind1, 0101 0102 0303\n"
                                               "ind2, 0202 0101 0304\n");
    fronttest::write_file(dir + "haploid.txt", "Haploid\nloc1\nloc2\nPOP\nind1, 01 02\nind2, 02 02\n");
    fronttest::write_file(dir + "none.txt", "No genotypes\nloc1\nPOP\n");
    auto w = fronttest::start_window();
    PageShell shell;
    auto* diploid = w->control<QCheckBox>("CheckBoxDiploidData");
    choose(*w, "ComboBoxFormatSourceFile", 1);
    ASSERT_FALSE(diploid->isChecked());
    // File, then the box afterwards: a file that does not tell leaves it.
    const std::pair<const char*, bool> files[] = {{"diploid.txt", true},
                                                  {"none.txt", true},
                                                  {"haploid.txt", false},
                                                  {"none.txt", false},
                                                  {"diploid.txt", true}};
    for (const auto& [file, ticked] : files) {
        browse_source(*w, shell, dir + file);
        EXPECT_EQ(diploid->isChecked(), ticked) << file;
    }
    // The format chosen after the file: the box follows it then.
    diploid->setChecked(false);
    choose(*w, "ComboBoxFormatSourceFile", 2);
    choose(*w, "ComboBoxFormatSourceFile", 1);
    EXPECT_TRUE(diploid->isChecked());

    // Ticked as the file says: every allele reaches the project.
    choose(*w, "ComboBoxFormatTargetFile", 0);
    w->control<QPushButton>("BitBtnTranslate")->click();
    ASSERT_NE(w->WorkerThread, nullptr);
    ASSERT_TRUE(run_events_until([&] { return w->WorkerThread == nullptr; }, 60000));
    QString project = QString::fromStdString(fronttest::read_file(dir + "diploid.qep"));
    project.replace(QRegularExpression(QStringLiteral("[ \t]+")), QStringLiteral(" "));
    EXPECT_TRUE(project.contains("ind1_1 1 1 1 3 \n 1 2 3 \n")) << project.toStdString();
    EXPECT_TRUE(project.contains("ind2_2 1 2 1 3 \n 2 1 4 \n")) << project.toStdString();

    // The box cleared against the file: refused with the line, nothing
    // written.
    diploid->setChecked(false);
    label(*w, "LabelTargetFileName")->setText(dir + "refused.qep");
    w->control<QPushButton>("BitBtnTranslate")->click();
    ASSERT_NE(w->WorkerThread, nullptr);
    ASSERT_TRUE(run_events_until([&] { return w->WorkerThread == nullptr; }, 60000));
    EXPECT_EQ(w->StatusBarQelevand->currentMessage(),
              "Computations ended with errors: see the log " + dir + "Qelevand_log.txt");
    EXPECT_FALSE(QFileInfo::exists(dir + "refused.qep"));
    const std::string log = fronttest::read_file(dir + "Qelevand_log.txt");
    EXPECT_NE(
        log.find("GenePop file \"" + (dir + "diploid.txt").toStdString() +
                 "\", line 6: the genotype \"0101\" holds two alleles where haploid data were asked for"),
        std::string::npos)
        << log;
}

TEST_F(TranslationPage, AFailedTranslationLoadsNothing) {
    const QString dir = QDir::currentPath() + QStringLiteral("/gp/");
    // An older target stays in place when the source cannot be read.
    fronttest::write_file(dir + "gone.qep",
                          "[Profile]\nDataType=DNA\n[Data]\n[[Samples]]\nSampleName=\"old\"\n");
    auto w = fronttest::start_window();
    PageShell shell;
    ASSERT_NO_FATAL_FAILURE(translate_genepop_and_load(*w, shell, dir + "gone.txt"));
    EXPECT_EQ(w->StatusBarQelevand->currentMessage(),
              "Computations ended with errors: see the log " + dir + "Qelevand_log.txt");
    EXPECT_TRUE(w->CurrentFile.isEmpty());
    EXPECT_TRUE(shell.messages.isEmpty()) << shell.messages.join('\n').toStdString();
}

// A refused translation names its log, the one beside the file translated,
// and View Log file opens that log rather than the open project's, until
// the next action; with no project open, View Log file serves it too.
TEST_F(TranslationPage, ARefusedTranslationNamesItsLogAndViewLogFileOpensIt) {
    const QString dir = QDir::currentPath() + QStringLiteral("/gp/");
    const QString log = dir + "Qelevand_log.txt";
    // The source is missing, its folder is there.
    QDir().mkpath(dir);
    const QString project = fronttest::write_project(
        "open/p.qep", "[Profile]\nTitle=\"p\"\nNbSamples=1\nDataType=DNA\n[Data]\n[[Samples]]\n"
                      "SampleName=\"s\"\nSampleSize=1\nSampleData={\nh 1 ACGT\n}\n");
    for (bool project_open : {false, true}) {
        SCOPED_TRACE(project_open ? "a project open" : "no project open");
        fronttest::LaunchLog launches;
        auto w = fronttest::start_window();
        PageShell shell;
        w->control<QLabel>("LabelTextEditorLocation")->setText(QStringLiteral("/opt/editor"));
        if (project_open) {
            ASSERT_TRUE(w->OpenFileByName(project));
        }
        ASSERT_NO_FATAL_FAILURE(translate_genepop_and_load(*w, shell, dir + "gone.txt"));
        EXPECT_EQ(w->StatusBarQelevand->currentMessage(),
                  "Computations ended with errors: see the log " + log);
        // The log says why.
        const std::string text = fronttest::read_file(log);
        EXPECT_NE(text.find((dir + "gone.txt").toStdString()), std::string::npos) << text;

        auto* view_log = w->control<QToolButton>("ToolButtonViewLogFile");
        ASSERT_TRUE(qelui::ownEnabled(view_log));
        ASSERT_TRUE(w->menuItem("MenuViewLogFile")->isEnabled());
        view_log->click();
        w->menuItem("MenuViewLogFile")->trigger();
        EXPECT_EQ(launches.launches(), (QList<QStringList>(2, {"program", "/opt/editor", log})));
        EXPECT_TRUE(shell.messages.isEmpty()) << shell.messages.join('\n').toStdString();

        // Opening a file ends it: View Log file is the project's again.
        ASSERT_TRUE(w->OpenFileByName(project));
        fronttest::write_file(w->LogFileName, "run\n");
        view_log->click();
        EXPECT_EQ(launches.launches().value(2), (QStringList{"program", "/opt/editor", w->LogFileName}));
        w->ToolButtonCloseClick();
        EXPECT_FALSE(qelui::ownEnabled(view_log));
        EXPECT_FALSE(w->menuItem("MenuViewLogFile")->isEnabled());
    }
}

// A translation whose log notes what it changed in the data (two samples
// merged into the one sample of a Phylip file, the missing data "-" written
// "?") says so in the status line, and View Log file opens that log rather
// than the open project's; a translation that changed nothing names only
// the file written.
TEST_F(TranslationPage, ATranslationThatChangedTheDataPointsToItsLog) {
    const QString dir = QDir::currentPath() + QStringLiteral("/ph/");
    const QString log = dir + "Qelevand_log.txt";
    const std::string profile = "[Profile]\nTitle=\"t\"\nDataType=DNA\nGenotypicData=0\nLocusSeparator=NONE\n"
                                "MissingData='-'\n";
    const std::string first = "[[Samples]]\nSampleName=\"a\"\nSampleSize=2\nSampleData={\nh1 1 ACGT\n";
    fronttest::write_file(dir + "two.qep", profile + "NbSamples=2\n[Data]\n" + first +
                                               "h2 1 AC-T\n}\nSampleName=\"b\"\nSampleSize=1\n"
                                               "SampleData={\nh3 1 TCGA\n}\n");
    fronttest::write_file(dir + "one.qep", profile + "NbSamples=1\n[Data]\n" + first + "h2 1 ACTT\n}\n");
    const QString project = fronttest::write_project(
        "open/p.qep", "[Profile]\nTitle=\"p\"\nNbSamples=1\nDataType=DNA\n[Data]\n[[Samples]]\n"
                      "SampleName=\"s\"\nSampleSize=1\nSampleData={\nh 1 ACGT\n}\n");
    fronttest::LaunchLog launches;
    auto w = fronttest::start_window();
    PageShell shell;
    w->control<QLabel>("LabelTextEditorLocation")->setText(QStringLiteral("/opt/editor"));
    ASSERT_TRUE(w->OpenFileByName(project));
    fronttest::write_file(w->LogFileName, "run\n");
    auto* view_log = w->control<QToolButton>("ToolButtonViewLogFile");
    const auto translate_to_phylip = [&](const QString& source) {
        choose(*w, "ComboBoxFormatSourceFile", 0);
        choose(*w, "ComboBoxFormatTargetFile", 2);
        browse_source(*w, shell, source);
        w->control<QPushButton>("BitBtnTranslate")->click();
        ASSERT_NE(w->WorkerThread, nullptr);
        ASSERT_TRUE(run_events_until([&] { return w->WorkerThread == nullptr; }, 60000));
    };

    ASSERT_NO_FATAL_FAILURE(translate_to_phylip(dir + "two.qep"));
    EXPECT_EQ(w->StatusBarQelevand->currentMessage(),
              "Computations are over; the translation is in " + dir +
                  "two.phy; its log lists what the translation changed: " + log);
    const std::string text = fronttest::read_file(log);
    EXPECT_NE(text.find("original population samples have been merged"), std::string::npos) << text;
    EXPECT_NE(text.find("The missing data \"-\" are written \"?\""), std::string::npos) << text;
    view_log->click();
    EXPECT_EQ(launches.launches(), (QList<QStringList>{{"program", "/opt/editor", log}}));

    ASSERT_NO_FATAL_FAILURE(translate_to_phylip(dir + "one.qep"));
    EXPECT_EQ(w->StatusBarQelevand->currentMessage(),
              "Computations are over; the translation is in " + dir + "one.phy");
    view_log->click();
    EXPECT_EQ(launches.launches().value(1), (QStringList{"program", "/opt/editor", w->LogFileName}));
    EXPECT_TRUE(shell.messages.isEmpty()) << shell.messages.join('\n').toStdString();
}

// A GenePop file made from a project and translated back proposes a name
// beside the project, never the project itself; a target that exists by the
// time TRANSLATE is pressed is replaced only when the user says so.
TEST_F(TranslationPage, NoFileIsReplacedWithoutAsking) {
    const QString dir = QDir::currentPath() + QStringLiteral("/gp/");
    const std::string original = "[Profile]\nTitle=\"kept\"\nNbSamples=1\nDataType=STANDARD\n[Data]\n[[Samples]]\n"
                                 "SampleName=\"s\"\nSampleSize=1\nSampleData={\nh1 1 1\n}\n";
    fronttest::write_file(dir + "two.qep", original);
    fronttest::write_file(dir + "two.gpp",
                          "Two small samples\nloc1\nloc2\nPOP\nind1, 01 02\nind2, 02 02\nPOP\nind3, 01 03\n");
    auto w = fronttest::start_window();
    PageShell shell;
    ASSERT_NO_FATAL_FAILURE(translate_genepop_and_load(*w, shell, dir + "two.gpp"));
    EXPECT_TRUE(shell.questions.isEmpty()) << shell.questions.join('\n').toStdString();
    EXPECT_EQ(fronttest::read_file(dir + "two.qep"), original);
    EXPECT_EQ(w->CurrentFile, dir + "two_1.qep");
    EXPECT_EQ(w->Summary.sample_names.count, 2);

    // two_1.qep exists now: TRANSLATE asks. No: nothing runs, and a free name
    // is proposed; Yes: the file is replaced.
    fronttest::write_file(dir + "two_1.qep", original);
    auto* translate = w->control<QPushButton>("BitBtnTranslate");
    translate->click();
    ASSERT_EQ(shell.questions.size(), 1);
    EXPECT_TRUE(shell.questions[0].contains(dir + "two_1.qep")) << shell.questions[0].toStdString();
    EXPECT_EQ(w->WorkerThread, nullptr);
    EXPECT_EQ(fronttest::read_file(dir + "two_1.qep"), original);
    EXPECT_EQ(label(*w, "LabelTargetFileName")->text(), dir + "two_2.qep");

    label(*w, "LabelTargetFileName")->setText(dir + "two_1.qep");
    shell.replies << true;
    translate->click();
    ASSERT_NE(w->WorkerThread, nullptr);
    ASSERT_TRUE(run_events_until([&] { return w->WorkerThread == nullptr; }, 60000));
    EXPECT_EQ(shell.questions.size(), 2);
    EXPECT_NE(fronttest::read_file(dir + "two_1.qep"), original);
    EXPECT_EQ(fronttest::read_file(dir + "two.qep"), original);
    EXPECT_TRUE(shell.messages.isEmpty()) << shell.messages.join('\n').toStdString();
}
