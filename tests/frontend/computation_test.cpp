// Start, Pause, Stop and the timer around a stand-in engine that loops on
// the engine's progress call, as a long analysis does.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QMenu>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QProgressBar>
#include <QStatusBar>
#include <QTimer>
#include <QTest>
#include <QToolButton>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "frontend_fixture.h"
#include "scripted_shell.h"
#include "qelecore_thread.h"
#include "run/qelestart.h"
#include "settings/settings.h"

using fronttest::side;

namespace {

const char* const small_project = "[Profile]\nTitle=\"t\"\nNbSamples=1\nDataType=DNA\nGenotypicData=0\n"
                                  "[Data]\n[[Samples]]\nSampleName=\"s\"\nSampleSize=2\nSampleData={\n"
                                  "h1 1 ACGT\nh2 1 ACGA\n}\n";

// The stand-in engine: reports progress until released or stopped. It
// writes the frame page of the result, naming an HTML or an XML document,
// when the test asks (set before the run starts).
std::atomic<bool> release{false}, entered{false}, left{false}, saw_stop{false};
std::atomic<long> calls{0};
std::atomic<int> outcome{BATCH_SUCCEEDED};
enum Document { no_document, html_document, xml_document };
std::atomic<int> document{html_document};
std::string frame_page;

int looping_engine(const char*) {
    if (document != no_document)
        fronttest::write_file(QString::fromStdString(frame_page),
                              std::string("<html>\n<FRAMESET cols=\"200,*\">\n  <FRAME src=\"p_tree.htm\" "
                                          "name=\"treeframe\">\n  <FRAME SRC=\"p.") +
                                  (document == xml_document ? "xml" : "htm") +
                                  "\" name=\"basefrm\">\n</FRAMESET>\n</html>\n");
    entered = true;
    settings s;
    while (!release && !s.StopFlag) {
        s.print_message();
        ++calls;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    saw_stop = s.StopFlag != 0;
    left = true;
    return outcome;
}

template <class Predicate> bool wait_until(Predicate done, int limit_ms = 10000) {
    for (int waited = 0; waited < limit_ms; waited += 5) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
}

// A window with a project open, its own timer stopped so that the test ticks
// it, and the stand-in engine in place.
class Computation : public testing::Test {
  protected:
    void SetUp() override {
        release = false;
        entered = false;
        left = false;
        saw_stop = false;
        calls = 0;
        outcome = BATCH_SUCCEEDED;
        document = html_document;
        TQelecore::engine = looping_engine;
        settings::global_work_to_do = 200.0;
        settings::global_work_done = 0.0;
        settings::num_proj_done = 0;
        settings::set_message("");
        launches = QDir::currentPath() + "/launches.txt";
        setenv("QELEVAND_LAUNCH_LOG", launches.toLocal8Bit().constData(), 1);
        w = fronttest::start_window();
        w->TimerQelevand->stop();
    }
    void TearDown() override {
        release = true;
        w.reset();
        unsetenv("QELEVAND_LAUNCH_LOG");
        TQelecore::engine = qelestart;
    }
    void open(const char* name) {
        fronttest::write_file(name, small_project);
        ASSERT_TRUE(w->OpenFileByName(QDir::currentPath() + "/" + name));
        frame_page = w->ResultFileName.toStdString();
        in_process();
    }
    // The loaded settings choose the external engine by default.
    void in_process() { w->control<QCheckBox>("CheckBox64bitComputation")->setChecked(false); }
    QToolButton* button(const char* name) { return w->control<QToolButton>(name); }
    // Start, Pause, Stop enabled and the Start caption.
    std::string state() {
        std::string s;
        for (const char* name : {"ToolButtonStart", "ToolButtonPause", "ToolButtonStop"})
            s += qelui::ownEnabled(button(name)) ? "1" : "0";
        return s + " " + button("ToolButtonStart")->text().toStdString();
    }
    // Ticks until the run has ended.
    void tick_to_end() {
        ASSERT_TRUE(wait_until([] { return left.load(); }));
        for (int i = 0; i < 100 && w->WorkerThread; ++i) {
            w->TimerQelevandTimer();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_EQ(w->WorkerThread, nullptr);
    }
    QString status() { return w->StatusBarQelevand->currentMessage(); }
    // The end of a single project's run that wrote its result.
    QString ended(const char* how) {
        return QString::fromLatin1(how) + "; the results are in " + QDir::currentPath() + "/p.res/";
    }

    std::unique_ptr<TMainFormQelevand> w;
    QString launches;
};

} // namespace

TEST_F(Computation, ProgressFollowsTheCountersAndPauseHoldsTheEngineAtItsProgressCall) {
    open("p.qep");
    EXPECT_EQ(state(), "100 Start");
    button("ToolButtonStart")->click();
    EXPECT_EQ(state(), "011 Resume");
    ASSERT_TRUE(wait_until([] { return entered.load(); }));

    struct Row {
        double done, to_do;
        int position;
        const char* caption;
    } rows[] = {{0, 200, 0, "0 % done"},
                {150, 200, 75, "75 % done"},
                {99.9, 100, 99, "99 % done"},
                {250, 200, 100, "100 % done"},
                {5, 0, 0, ""},
                {0, 0, 0, "0 % done"}};
    settings::set_message("Computing things...");
    for (const Row& r : rows) {
        settings::global_work_done = r.done;
        settings::global_work_to_do = r.to_do;
        w->TimerQelevandTimer();
        EXPECT_EQ(w->ProgressBarComputations->value(), r.position) << r.done << "/" << r.to_do;
        EXPECT_EQ(w->ProgressBarComputations->format(), QString::fromLatin1(r.caption))
            << r.done << "/" << r.to_do;
        EXPECT_EQ(status(), QStringLiteral("Computing things..."));
    }
    // With no work planned the status shows the message even when empty.
    settings::set_message("");
    w->TimerQelevandTimer();
    EXPECT_EQ(status(), QString());
    settings::global_work_to_do = 200.0;

    button("ToolButtonPause")->click();
    EXPECT_EQ(state(), "100 Resume");
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const long held = calls;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(calls.load(), held);
    EXPECT_TRUE(w->WorkerThread->Suspended());

    button("ToolButtonStart")->click();
    EXPECT_EQ(state(), "011 Resume");
    EXPECT_TRUE(wait_until([held] { return calls.load() > held + 5; }));

    // Start waits for the stop to take effect.
    button("ToolButtonStop")->click();
    EXPECT_EQ(state(), "000 Start");
    tick_to_end();
    EXPECT_TRUE(saw_stop);
    EXPECT_EQ(status(), ended("Computations have been terminated"));
    EXPECT_EQ(state(), "100 Start");
    EXPECT_FALSE(w->ProgressBarComputations->isTextVisible());
    EXPECT_EQ(w->ProgressBarComputations->format(), QStringLiteral("0 % done"));
    // A stopped project's result document is still shown.
    EXPECT_EQ(fronttest::read_file(launches), "document\t" + w->ResultFileName.toStdString() + "\n");
}

TEST_F(Computation, TheEndTellsASuccessfulRunFromOneWithFailedProjects) {
    open("p.qep");
    struct Case {
        int outcome;
        const char* status;
    } cases[] = {{BATCH_SUCCEEDED, "Computations are over"},
                 {BATCH_PROJECT_FAILED, "Computations ended with errors: see the log"},
                 {BATCH_NOT_RUN, "Computations ended with errors: see the log"}};
    for (const Case& c : cases) {
        outcome = c.outcome;
        release = true;
        left = false;
        button("ToolButtonStart")->click();
        tick_to_end();
        EXPECT_EQ(status(), ended(c.status));
        EXPECT_EQ(state(), "100 Start");
    }
}

TEST_F(Computation, BatchLabelsFollowTheProjectsDoneAndNoDocumentOpens) {
    fronttest::write_file("a.qep", small_project);
    fronttest::write_file("b.qep", small_project);
    fronttest::write_file("list.qeb", "a.qep\nb.qep\n");
    ASSERT_TRUE(w->OpenFileByName(QDir::currentPath() + "/list.qeb"));
    in_process();
    button("ToolButtonStart")->click();
    ASSERT_TRUE(wait_until([] { return entered.load(); }));
    auto* tree = w->control<qelui::TreeView>("TreeViewBatch");
    for (int done = 0; done <= 2; ++done) {
        settings::num_proj_done = done;
        const QString current = QDir::currentPath() + QStringLiteral("/p%1.qep").arg(done);
        settings::set_input_file(my_string(current.toLocal8Bit().constData()));
        w->TimerQelevandTimer();
        EXPECT_EQ(w->control<QLabel>("LabelNumProcessedFilesOutput")->text(), QString::number(done));
        EXPECT_EQ(w->control<QLabel>("LabelCurProjInBatch")->text(), current);
        // Node 0 is the root; past the last project nothing is marked.
        EXPECT_EQ(tree->indexOf(tree->selectedItems().value(0)), done < 2 ? done + 1 : -1) << done;
    }
    release = true;
    tick_to_end();
    EXPECT_EQ(w->control<QLabel>("LabelNumProcessedFilesOutput")->text(), QStringLiteral("2"));
    EXPECT_EQ(w->control<QLabel>("LabelCurProjInBatch")->text(), QString());
    EXPECT_EQ(fronttest::read_file(launches), "");
}

TEST_F(Computation, FiftyIdleTicksClearTheStatusOnce) {
    w->StatusBarQelevand->showMessage("left over");
    for (int i = 1; i < 50; ++i)
        w->TimerQelevandTimer();
    EXPECT_EQ(status(), QStringLiteral("left over"));
    w->TimerQelevandTimer();
    EXPECT_EQ(status(), QString());
    EXPECT_EQ(w->IdleTickCount, 0);
    w->StatusBarQelevand->showMessage("again");
    for (int i = 1; i < 50; ++i)
        w->TimerQelevandTimer();
    EXPECT_EQ(status(), QStringLiteral("again"));
}

// Exit, or closing the window, while a run goes on (running or paused)
// asks first, saying which: No leaves the run going and the window open; Yes stops the run
// as Stop does (the engine ends its project its own way) and the window
// closes once the run has ended.
TEST_F(Computation, ExitDuringARunAsksThenStopsTheRunAsStopDoes) {
    for (bool paused : {false, true}) {
        SCOPED_TRACE(paused ? "paused" : "running");
        entered = false;
        left = false;
        saw_stop = false;
        if (!w) {
            w = fronttest::start_window();
            w->TimerQelevand->stop();
        }
        fronttest::RecordingShell shell;
        w->show();
        open("p.qep");
        button("ToolButtonStart")->click();
        ASSERT_TRUE(wait_until([] { return entered.load(); }));
        if (paused) button("ToolButtonPause")->click();

        shell.replies << false;
        w->menuItem("MenuExit")->trigger();
        ASSERT_EQ(shell.questions.size(), 1);
        // A paused run is said to be paused.
        EXPECT_EQ(shell.questions[0],
                  QStringLiteral("Qelevand 3.5.0.1|A computation is %1.\nStop it and exit? The "
                                 "window closes once the computation has stopped.")
                      .arg(paused ? "paused" : "running"));
        EXPECT_TRUE(w->isVisible());
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_FALSE(left);
        ASSERT_NE(w->WorkerThread, nullptr);
        EXPECT_EQ(w->WorkerThread->Suspended(), paused);

        // The window's own close button asks the same.
        shell.replies << true;
        w->close();
        EXPECT_EQ(shell.questions.size(), 2);
        tick_to_end();
        EXPECT_TRUE(saw_stop);
        EXPECT_FALSE(w->isVisible());
        EXPECT_TRUE(shell.messages.isEmpty()) << shell.messages.join('\n').toStdString();
        w.reset();
    }
}

// With no run going, Exit asks nothing.
TEST_F(Computation, ExitWithNoRunAsksNothing) {
    fronttest::RecordingShell shell;
    w->show();
    open("p.qep");
    w->menuItem("MenuExit")->trigger();
    EXPECT_TRUE(shell.questions.isEmpty());
    EXPECT_FALSE(w->isVisible());
}

// A run that wrote no result document opens none: the document an earlier
// run left is not this run's result. The window says that the run failed
// and offers the log of the run, which opens as View Log file opens it.
TEST_F(Computation, ARunThatWroteNoDocumentOffersItsLogInsteadOfAnOldDocument) {
    open("p.qep");
    const std::string old_document = "<html>an earlier run</html>\n";
    fronttest::write_file(w->ResultFileName, old_document);
    fronttest::write_file(w->LogFileName, "Skipping p.qep\n");
    w->control<QLabel>("LabelTextEditorLocation")->setText("/usr/bin/editor");
    fronttest::RecordingShell shell;
    document = no_document;
    outcome = BATCH_PROJECT_FAILED;
    for (bool view : {true, false}) {
        SCOPED_TRACE(view ? "log viewed" : "log not viewed");
        QFile::remove(launches);
        shell.questions.clear();
        shell.replies << view;
        release = true;
        left = false;
        button("ToolButtonStart")->click();
        tick_to_end();
        ASSERT_EQ(shell.questions.size(), 1);
        EXPECT_TRUE(shell.questions[0].contains("no result document")) << shell.questions[0].toStdString();
        EXPECT_TRUE(shell.questions[0].contains(w->LogFileName)) << shell.questions[0].toStdString();
        EXPECT_EQ(fronttest::read_file(launches),
                  view ? "program\t/usr/bin/editor\t" + w->LogFileName.toStdString() + "\n" : "");
        EXPECT_TRUE(status().startsWith("Computations ended with errors: see the log")) << status().toStdString();
        EXPECT_FALSE(status().contains("the results are in")) << status().toStdString();
        EXPECT_EQ(fronttest::read_file(w->ResultFileName), old_document);
    }
    // A run that wrote its document opens it, whatever came before.
    document = html_document;
    outcome = BATCH_SUCCEEDED;
    QFile::remove(launches);
    left = false;
    button("ToolButtonStart")->click();
    tick_to_end();
    EXPECT_EQ(fronttest::read_file(launches), "document\t" + w->ResultFileName.toStdString() + "\n");
    EXPECT_EQ(shell.questions.size(), 1);
}

// The end of a run says where its results are, and the status line keeps it
// until the next action: idle ticks leave it, opening a file clears it.
TEST_F(Computation, TheStatusLineKeepsWhereTheResultsAreUntilTheNextAction) {
    open("p.qep");
    release = true;
    button("ToolButtonStart")->click();
    tick_to_end();
    EXPECT_EQ(status(), ended("Computations are over"));
    for (int i = 0; i < 120; ++i)
        w->TimerQelevandTimer();
    EXPECT_EQ(status(), ended("Computations are over"));
    open("q.qep");
    EXPECT_EQ(status(), QString());
}

// An XML result opens with a word on Chromium, which shows XML results from
// local files as blank pages: in the status line every time, in a message
// once. An HTML result gets none.
TEST_F(Computation, AnXmlResultOpensWithANoteOnBrowsersBuiltOnChromium) {
    fronttest::RecordingShell shell;
    open("p.qep");
    document = xml_document;
    release = true;
    for (int run = 0; run < 2; ++run) {
        left = false;
        button("ToolButtonStart")->click();
        tick_to_end();
        EXPECT_TRUE(status().startsWith(ended("Computations are over"))) << status().toStdString();
        EXPECT_TRUE(status().contains("Chromium")) << status().toStdString();
        EXPECT_TRUE(status().contains("XMLOutput=0")) << status().toStdString();
    }
    ASSERT_EQ(shell.messages.size(), 1);
    EXPECT_TRUE(shell.messages[0].contains("Chromium")) << shell.messages[0].toStdString();
    EXPECT_TRUE(shell.messages[0].contains("XMLOutput=0")) << shell.messages[0].toStdString();
    EXPECT_TRUE(shell.messages[0].contains("HTML")) << shell.messages[0].toStdString();
    // View results says it again in the status line.
    w->StatusBarQelevand->clearMessage();
    button("ToolButtonResults")->click();
    EXPECT_TRUE(status().contains("XMLOutput=0")) << status().toStdString();
    EXPECT_EQ(shell.messages.size(), 1);

    document = html_document;
    left = false;
    button("ToolButtonStart")->click();
    tick_to_end();
    EXPECT_EQ(status(), ended("Computations are over"));
    EXPECT_EQ(shell.messages.size(), 1);
}

// A hand-over file that cannot be written is reported and nothing starts,
// in-process or external; the later files are not written.
TEST_F(Computation, AHandOverFileThatCannotBeWrittenStartsNothing) {
    struct Case {
        const char* name;
        bool external, configuration;
    };
    for (const Case c : {Case{"run file", false, false}, Case{"configuration", false, true},
                         Case{"configuration, external", true, true}}) {
        SCOPED_TRACE(c.name);
        w.reset();
        w = fronttest::start_window();
        w->TimerQelevand->stop();
        fronttest::RecordingShell shell;
        open("p.qep");
        w->control<QCheckBox>("CheckBox64bitComputation")->setChecked(c.external);
        QFile::remove(side() + "qel_run.txt");
        QString expected;
        if (c.configuration) {
            w->ConfigurationPath = side() + "missing/Qelevand.ini";
            expected = "Qelevand 3.5.0.1|Cannot write the configuration file " + w->ConfigurationPath + ": ";
        } else {
            w->RunFilePath = side() + "missing/qel_run.txt";
            expected = "Qelevand 3.5.0.1|Cannot write the run file " + w->RunFilePath;
        }
        button("ToolButtonStart")->click();
        ASSERT_EQ(shell.messages.size(), 1);
        EXPECT_TRUE(shell.messages[0].startsWith(expected)) << shell.messages[0].toStdString();
        EXPECT_EQ(w->WorkerThread, nullptr);
        EXPECT_EQ(w->ExternalRun, nullptr);
        EXPECT_EQ(state(), "100 Start");
        EXPECT_FALSE(QFile::exists(side() + "qel_run.txt"));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_FALSE(entered);
    }
}

// While a run goes on, running or paused, Close, Open and the recent list
// are refused with a message: the run keeps its Pause and Stop, the open
// project stays, and at the end the result of the project that ran opens.
TEST_F(Computation, CloseAndOpenAreRefusedWhileARunGoesOn) {
    fronttest::write_file("q.qep", small_project);
    ASSERT_TRUE(w->OpenFileByName(QDir::currentPath() + "/q.qep"));
    open("p.qep");
    const QString ran = w->CurrentFile;
    const QString result = w->ResultFileName;
    fronttest::ScriptedShell shell;
    button("ToolButtonStart")->click();
    ASSERT_TRUE(wait_until([] { return entered.load(); }));
    for (bool paused : {false, true}) {
        SCOPED_TRACE(paused ? "paused" : "running");
        if (paused) button("ToolButtonPause")->click();
        const std::string before = state();
        struct Attempt {
            const char* name;
            std::function<void()> act;
        } attempts[] = {
            {"Close button", [&] { button("ToolButtonClose")->click(); }},
            {"Close menu", [&] { w->menuItem("MenuCloseProject")->trigger(); }},
            {"Open button", [&] {
                 shell.answers << QDir::currentPath() + "/q.qep";
                 button("ToolButtonOpen")->click();
             }},
            {"recent list", [&] { w->MenuRecentProjects->actions().value(1)->trigger(); }},
        };
        for (const Attempt& a : attempts) {
            SCOPED_TRACE(a.name);
            shell.messages.clear();
            shell.answers.clear();
            a.act();
            ASSERT_EQ(shell.messages.size(), 1);
            EXPECT_TRUE(shell.messages[0].contains("running")) << shell.messages[0].toStdString();
            EXPECT_EQ(w->CurrentFile, ran);
            EXPECT_EQ(state(), before);
            EXPECT_TRUE(w->tabShown(w->control("TabSheetProject")));
        }
    }
    button("ToolButtonStart")->click();
    button("ToolButtonStop")->click();
    tick_to_end();
    EXPECT_EQ(fronttest::read_file(launches), "document\t" + result.toStdString() + "\n");
    // Once the run has ended, Close works again.
    shell.messages.clear();
    button("ToolButtonClose")->click();
    EXPECT_TRUE(shell.messages.isEmpty()) << shell.messages.join('\n').toStdString();
    EXPECT_FALSE(w->tabShown(w->control("TabSheetProject")));
}

// Start is enabled exactly when a file is open and no run goes on (a paused
// run is resumed by it): after a translation with a project open, not after
// a refused Open, not while a stop is pending, not after Close.
TEST_F(Computation, StartIsEnabledExactlyWhenAFileIsOpenAndNoRunGoesOn) {
    fronttest::ScriptedShell shell;
    EXPECT_EQ(state(), "000 Start");
    open("p.qep");
    EXPECT_EQ(state(), "100 Start");

    // A translation with the project open.
    w->control<QLabel>("LabelSourceInputFile")->setText(QDir::currentPath() + "/a.gen");
    w->control<QLabel>("LabelTargetFileName")->setText(QDir::currentPath() + "/a.qep");
    w->control<QPushButton>("BitBtnTranslate")->click();
    ASSERT_NE(w->WorkerThread, nullptr);
    EXPECT_EQ(state(), "000 Start");
    release = true;
    tick_to_end();
    EXPECT_EQ(state(), "100 Start");

    // A stop that the engine has not yet seen.
    release = false;
    left = false;
    button("ToolButtonStart")->click();
    ASSERT_TRUE(wait_until([] { return entered.load(); }));
    button("ToolButtonStop")->click();
    EXPECT_EQ(state(), "000 Start");
    tick_to_end();
    EXPECT_EQ(state(), "100 Start");

    // An Open that is refused leaves no file open: nothing can be started.
    shell.answers << QDir::currentPath() + "/missing.qep";
    button("ToolButtonOpen")->click();
    ASSERT_EQ(shell.messages.size(), 1);
    EXPECT_TRUE(w->CurrentFile.isEmpty());
    EXPECT_EQ(state(), "000 Start");
    const std::string run_file = fronttest::read_file(w->RunFilePath);
    entered = false;
    w->StartComputations();
    EXPECT_EQ(w->WorkerThread, nullptr);
    EXPECT_EQ(w->ExternalRun, nullptr);
    EXPECT_EQ(fronttest::read_file(w->RunFilePath), run_file);

    open("p.qep");
    EXPECT_EQ(state(), "100 Start");
    button("ToolButtonClose")->click();
    EXPECT_EQ(state(), "000 Start");
    EXPECT_EQ(shell.messages.size(), 1) << shell.messages.join('\n').toStdString();
}

// A paused run shows so: the Pause button stays down and the status line
// says it, tick after tick, until Resume.
TEST_F(Computation, PauseShowsThatTheRunIsPaused) {
    open("p.qep");
    button("ToolButtonStart")->click();
    ASSERT_TRUE(wait_until([] { return entered.load(); }));
    settings::set_message("Computing things...");
    w->TimerQelevandTimer();
    EXPECT_FALSE(button("ToolButtonPause")->isChecked());
    button("ToolButtonPause")->click();
    for (int tick = 0; tick < 3; ++tick) {
        w->TimerQelevandTimer();
        EXPECT_TRUE(button("ToolButtonPause")->isChecked());
        EXPECT_EQ(status(), QStringLiteral("Computations are paused: Resume goes on"));
    }
    button("ToolButtonStart")->click();
    w->TimerQelevandTimer();
    EXPECT_FALSE(button("ToolButtonPause")->isChecked());
    EXPECT_EQ(status(), QStringLiteral("Computing things..."));
    release = true;
    tick_to_end();
}

// Start has a menu entry with a shortcut, so that a run can be started from
// the keyboard; the entry is enabled exactly when the Start button is.
TEST_F(Computation, StartHasAMenuEntryWithAShortcut) {
    QAction* start = w->menuItem("MenuStartComputations");
    ASSERT_FALSE(start->shortcut().isEmpty());
    EXPECT_FALSE(start->isEnabled());
    open("p.qep");
    EXPECT_TRUE(start->isEnabled());
    w->show();
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    QTest::keySequence(w.get(), start->shortcut());
    ASSERT_TRUE(wait_until([] { return entered.load(); }));
    EXPECT_EQ(state(), "011 Resume");
    EXPECT_FALSE(start->isEnabled());
    release = true;
    tick_to_end();
    EXPECT_TRUE(start->isEnabled());
}
