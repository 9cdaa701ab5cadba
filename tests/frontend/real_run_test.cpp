// Whole runs of examples/dna started from the window: in-process on the
// worker thread, compared with qelecore64 on the same files, and by the
// external engine; Stop during a long run.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <regex>

#include "frontend_fixture.h"
#include "settings/settings.h"
#include "support/result_masks.h"
#include "support/test_files.h"

using fronttest::run_events_until;
using fronttest::side;

namespace {

const std::string example = std::string(QEL_SOURCE_DIR) + "/examples/dna/";

// The example's settings as the engine writes a settings file. The front
// end's own writer replaces this once the window saves its settings.
void write_example_settings(const QString& path, int extra_tasks = 0, int fu_simulations = 0, bool xml = false) {
    settings s;
    my_string source((example + "dna.qes").c_str());
    ASSERT_TRUE(s.read_settings(source));
    s.TaskNumber |= extra_tasks;
    if (fu_simulations) s.NumSimulFuTest = fu_simulations;
    if (xml) s.XMLOutput = 1;
    my_string target(path.toLocal8Bit().constData());
    ASSERT_EQ(s.print_settings(target), 1);
}

// The state letter of a process in /proc (R running, S sleeping, T stopped).
char process_state(qint64 pid) {
    const std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
    const auto close = stat.rfind(')');
    return close == std::string::npos || close + 2 >= stat.size() ? '?' : stat[close + 2];
}

// The end of a single project's run that wrote its result, in the status line.
QString ended(const QString& how, const QString& results) {
    return how + "; the results are in " + results;
}

// A window with the example open in the side directory and settings that
// keep the engine busy for minutes (Fu's test on ten million simulations),
// run by qelecore64 or in the window, with HTML or XML results.
std::unique_ptr<TMainFormQelevand> long_run_window(bool external, bool xml = false) {
    fronttest::write_file(side() + "dna.qep", read_file(example + "dna.qep"));
    auto w = fronttest::start_window();
    EXPECT_TRUE(w->OpenFileByName(side() + "dna.qep"));
    // Loaded once the project is open: without one, the sequence tests'
    // boxes are off and opening saves them so.
    write_example_settings(side() + "long.qes", TASK_FU_FS, 10000000, xml);
    w->LoadSettingsFile(side() + "long.qes");
    EXPECT_TRUE(w->control<QCheckBox>("CheckBoxFuFS")->isChecked());
    w->control<QCheckBox>("CheckBox64bitComputation")->setChecked(external);
    return w;
}

// What a stopped run leaves: a log that says so, a document that says where
// the run was stopped and is closed as every run's is, no working copy.
void expect_stopped_run_files(const std::string& results) {
    const std::string log = read_file(results + "Qelevand_log.txt");
    EXPECT_NE(log.find("stopped by user"), std::string::npos) << log;
    const std::string document = read_file(results + "dna.htm");
    const auto stop = document.find("STOPPED BY THE USER HERE");
    EXPECT_NE(stop, std::string::npos);
    EXPECT_NE(document.find("END OF RUN NUMBER", stop), std::string::npos);
    EXPECT_FALSE(file_exists(results + "dna.qep"));
}

class RealRun : public testing::Test {
  protected:
    void SetUp() override {
        setenv("QELEVAND_SEED", "-20261", 1);
        setenv("QELEVAND_LAUNCH_LOG", (working_dir() + "launches.txt").c_str(), 1);
    }
    void TearDown() override {
        unsetenv("QELEVAND_SEED");
        unsetenv("QELEVAND_LAUNCH_LOG");
    }
};

struct Variant {
    const char* name;
    bool associated, batch;
};

} // namespace

TEST_F(RealRun, InProcessRunsGiveTheResultsOfTheConsoleEngine) {
    const Variant variants[] = {
        {"interface", false, false}, {"associated", true, false}, {"batch", false, true}};
    for (const Variant& v : variants) {
        SCOPED_TRACE(v.name);
        std::filesystem::remove_all(side().toStdString() + "dna.res");
        fronttest::write_file(side() + "dna.qep", read_file(example + "dna.qep"));
        write_example_settings(side() + (v.associated ? "dna.qes" : "qel_run.qes"));
        fronttest::write_file(side() + "list.qeb", "dna.qep\n");
        auto w = fronttest::start_window();
        fronttest::RecordingShell shell;
        w->control<QCheckBox>("CheckBoxUseAssociatedSettings")->setChecked(v.associated);
        ASSERT_TRUE(w->OpenFileByName(side() + (v.batch ? "list.qeb" : "dna.qep")));
        w->control<QCheckBox>("CheckBox64bitComputation")->setChecked(false);
        w->control<QToolButton>("ToolButtonStart")->click();
        ASSERT_NE(w->WorkerThread, nullptr) << shell.messages.join(QLatin1Char('\n')).toStdString();
        ASSERT_TRUE(run_events_until([&] { return w->WorkerThread == nullptr; }, 300000));
        EXPECT_EQ(w->StatusBarQelevand->currentMessage(),
                  v.batch ? QStringLiteral("Computations are over")
                          : ended("Computations are over", side() + "dna.res/"));

        // The console engine on the same project, settings and run file.
        const std::string con = working_dir() + "con_" + v.name + "/";
        std::filesystem::create_directories(con);
        for (const char* name : {"dna.qep", "qel_run.qes", "dna.qes", "list.qeb"})
            if (file_exists(side().toStdString() + name))
                write_file(con + name, read_file(side().toStdString() + name));
        QString side_dir = side();
        side_dir.chop(1);
        write_file(con + "qel_run.txt", replaced(fronttest::read_file(side() + "qel_run.txt"),
                                                 side_dir.toStdString(), con.substr(0, con.size() - 1)));
        const std::filesystem::path kept = std::filesystem::current_path();
        std::filesystem::current_path(con);
        const int status = run_program({QELECORE64_PATH, "run_silent"}, con + "out.txt", con + "err.txt");
        std::filesystem::current_path(kept);
        ASSERT_EQ(status, 0) << read_file(con + "out.txt");

        const auto mine = masked_tree("side/dna.res", side().toStdString());
        auto console = masked_tree("con_" + std::string(v.name) + "/dna.res", con);
        // The console engine's result pages load their scripts from its own
        // directory, the front end's from its side directory.
        for (auto& [name, text] : console)
            text = replaced(text, directory_of(QELECORE64_PATH), "PROGRAM/");
        ASSERT_FALSE(mine.empty());
        EXPECT_TRUE(mine.count("dna.htm"));
        for (const auto& [name, text] : console) {
            auto found = mine.find(name);
            ASSERT_NE(found, mine.end()) << name;
            EXPECT_EQ(found->second, text) << name;
        }
        EXPECT_EQ(mine.size(), console.size());
    }
}

// A first start: no settings, no configuration, the project has no settings
// file of its own. The default settings choose the external engine, which
// the window finds beside itself; Reset keeps that choice.
TEST_F(RealRun, StartWithTheDefaultOptionsRunsTheEngineBesideTheProgram) {
    fronttest::write_file("dna.qep", read_file(example + "dna.qep"));
    fronttest::RecordingShell shell;
    auto w = fronttest::start_window();
    ASSERT_TRUE(w->OpenFileByName(QDir::currentPath() + "/dna.qep"));
    ASSERT_TRUE(w->control<QCheckBox>("CheckBox64bitComputation")->isChecked());
    for (const char* round : {"defaults", "after Reset"}) {
        SCOPED_TRACE(round);
        std::filesystem::remove_all("dna.res");
        w->control<QToolButton>("ToolButtonStart")->click();
        ASSERT_NE(w->ExternalRun, nullptr) << shell.messages.join(QLatin1Char('\n')).toStdString();
        ASSERT_TRUE(run_events_until([&] { return w->ExternalRun == nullptr; }, 300000));
        // The default settings ask for XML results.
        EXPECT_TRUE(w->StatusBarQelevand->currentMessage().startsWith(
            ended("Computations are over", QDir::currentPath() + "/dna.res/")))
            << w->StatusBarQelevand->currentMessage().toStdString();
        const std::string log = read_file("dna.res/Qelevand_log.txt");
        EXPECT_NE(log.find("Successful run of"), std::string::npos) << log;
        // The note on XML results in browsers, once.
        EXPECT_EQ(shell.messages.size(), 1) << shell.messages.join(QLatin1Char('\n')).toStdString();
        w->control<QPushButton>("ButtonResetSettings")->click();
        ASSERT_TRUE(w->control<QCheckBox>("CheckBox64bitComputation")->isChecked());
    }
}

// While qelecore64 runs, Start is disabled and Pause and Stop act on it,
// and the progress bar shows no progress, which the window cannot know; at
// its end the result document opens, and the status line names the results
// folder and keeps it.
TEST_F(RealRun, AQelecore64RunKeepsStartDisabledUntilItEndsAndOpensItsResult) {
    fronttest::write_file(side() + "dna.qep", read_file(example + "dna.qep"));
    write_example_settings(side() + "qel_run.qes");
    auto w = fronttest::start_window();
    EXPECT_FALSE(w->ProgressBarComputations->isTextVisible());
    ASSERT_TRUE(w->OpenFileByName(side() + "dna.qep"));
    w->control<QCheckBox>("CheckBox64bitComputation")->setChecked(true);
    // What a run in the window showed last.
    w->ProgressBarComputations->setTextVisible(true);
    w->ProgressBarComputations->setValue(37);
    w->control<QToolButton>("ToolButtonStart")->click();
    EXPECT_FALSE(w->ProgressBarComputations->isTextVisible());
    EXPECT_EQ(w->ProgressBarComputations->value(), 0);
    const std::string configuration = fronttest::read_file(w->ConfigurationPath);
    ASSERT_NE(w->ExternalRun, nullptr);
    ASSERT_FALSE(configuration.empty());
    EXPECT_FALSE(qelui::ownEnabled(w->control("ToolButtonStart")));
    EXPECT_TRUE(qelui::ownEnabled(w->control("ToolButtonPause")));
    EXPECT_TRUE(qelui::ownEnabled(w->control("ToolButtonStop")));
    // A second click while it runs starts nothing more.
    QProcess* first = w->ExternalRun;
    w->StartComputations();
    EXPECT_EQ(w->ExternalRun, first);
    ASSERT_TRUE(run_events_until([&] { return w->ExternalRun == nullptr; }, 300000));
    const QString over = ended("Computations are over", side() + "dna.res/");
    EXPECT_EQ(w->StatusBarQelevand->currentMessage(), over);
    EXPECT_TRUE(qelui::ownEnabled(w->control("ToolButtonStart")));
    EXPECT_FALSE(qelui::ownEnabled(w->control("ToolButtonPause")));
    EXPECT_FALSE(qelui::ownEnabled(w->control("ToolButtonStop")));
    EXPECT_TRUE(file_exists(side().toStdString() + "dna.res/dna.htm"));
    EXPECT_EQ(fronttest::read_file(w->ConfigurationPath), configuration);
    EXPECT_EQ(read_file(working_dir() + "launches.txt"), "document\t" + w->ResultFileName.toStdString() + "\n");
    // Idle for longer than the 50 ticks (5 s) after which the status line
    // is cleared.
    for (int tick = 0; tick < 60; ++tick)
        w->TimerQelevandTimer();
    EXPECT_EQ(w->StatusBarQelevand->currentMessage(), over);

    // A missing engine is reported with where it was looked for and how to
    // run in the window instead; nothing starts and Start stays.
    fronttest::RecordingShell shell;
    w->QelecorePath = side() + "no-such-engine";
    w->StartComputations();
    EXPECT_EQ(w->ExternalRun, nullptr);
    ASSERT_EQ(shell.messages.size(), 1);
    EXPECT_TRUE(shell.messages[0].contains(w->QelecorePath)) << shell.messages[0].toStdString();
    EXPECT_TRUE(shell.messages[0].contains("uncheck \"Use 64bit external qelecore program for computations\""))
        << shell.messages[0].toStdString();
    EXPECT_TRUE(qelui::ownEnabled(w->control("ToolButtonStart")));
}

// A qelecore64 run pauses and goes on, and stops as a run in the window
// does: the engine ends its project its own way, closing the document with
// the place of the stop, and the window opens it.
TEST_F(RealRun, AQelecore64RunPausesAndStops) {
    fronttest::RecordingShell shell;
    auto w = long_run_window(true);
    w->control<QToolButton>("ToolButtonStart")->click();
    ASSERT_NE(w->ExternalRun, nullptr) << shell.messages.join('\n').toStdString();
    const qint64 pid = w->ExternalRun->processId();
    run_events_until([] { return false; }, 1500);
    ASSERT_NE(w->ExternalRun, nullptr) << "the run ended before it could be paused";

    ASSERT_TRUE(qelui::ownEnabled(w->control("ToolButtonPause")));
    w->control<QToolButton>("ToolButtonPause")->click();
    EXPECT_TRUE(run_events_until([&] { return process_state(pid) == 'T'; }, 5000)) << process_state(pid);
    EXPECT_TRUE(qelui::ownEnabled(w->control("ToolButtonStart")));
    EXPECT_FALSE(qelui::ownEnabled(w->control("ToolButtonStop")));
    EXPECT_EQ(w->control<QToolButton>("ToolButtonStart")->text(), QStringLiteral("Resume"));
    EXPECT_EQ(w->StatusBarQelevand->currentMessage(), QStringLiteral("Computations are paused: Resume goes on"));
    run_events_until([] { return false; }, 500);
    EXPECT_EQ(process_state(pid), 'T');

    w->control<QToolButton>("ToolButtonStart")->click();
    EXPECT_TRUE(run_events_until([&] { return process_state(pid) != 'T'; }, 5000));
    EXPECT_TRUE(qelui::ownEnabled(w->control("ToolButtonStop")));
    run_events_until([] { return false; }, 1000);

    QElapsedTimer clock;
    clock.start();
    w->control<QToolButton>("ToolButtonStop")->click();
    EXPECT_FALSE(qelui::ownEnabled(w->control("ToolButtonStart")));
    ASSERT_TRUE(run_events_until([&] { return w->ExternalRun == nullptr; }, 20000));
    EXPECT_LT(clock.elapsed(), 10000);
    EXPECT_EQ(w->StatusBarQelevand->currentMessage(),
              ended("Computations have been terminated", side() + "dna.res/"));
    expect_stopped_run_files(side().toStdString() + "dna.res/");
    EXPECT_EQ(read_file(working_dir() + "launches.txt"), "document\t" + w->ResultFileName.toStdString() + "\n");
    EXPECT_TRUE(shell.messages.isEmpty()) << shell.messages.join('\n').toStdString();
}

// Exit while qelecore64 runs asks first, then stops the run as Stop does
// and closes the window once the engine has ended.
TEST_F(RealRun, ExitDuringAQelecore64RunAsksAndStopsIt) {
    fronttest::RecordingShell shell;
    auto w = long_run_window(true);
    w->show();
    w->control<QToolButton>("ToolButtonStart")->click();
    ASSERT_NE(w->ExternalRun, nullptr) << shell.messages.join('\n').toStdString();
    run_events_until([] { return false; }, 1500);
    ASSERT_NE(w->ExternalRun, nullptr) << "the run ended before it could be stopped";
    shell.replies << true;
    w->menuItem("MenuExit")->trigger();
    ASSERT_EQ(shell.questions.size(), 1);
    ASSERT_TRUE(run_events_until([&] { return !w->isVisible(); }, 20000));
    EXPECT_EQ(w->ExternalRun, nullptr);
    expect_stopped_run_files(side().toStdString() + "dna.res/");
    EXPECT_TRUE(shell.messages.isEmpty()) << shell.messages.join('\n').toStdString();
}

// An engine that cannot close its run itself, ended by the window after the
// grace time of a Stop it does not heed, or killed from outside (kill -9):
// the log and the status line say how it ended, the working copy of the
// project is removed, and the result document that the engine was writing
// is closed where it was cut, with the stop marker, before it opens.
TEST_F(RealRun, AnEngineEndedBeforeItCouldCloseItsRunHasItClosedByTheWindow) {
    struct Way {
        const char* name;
        bool from_outside;
        const char* status, *log;
    };
    const Way ways[] = {
        {"not stopping", false, "Computations have been terminated: qelecore64 did not stop",
         "ended by the window: qelecore64 did not stop within 0.5 s of the stop request. "},
        {"killed from outside", true, "qelecore64 ended abnormally (signal 9",
         "ended from outside the window: qelecore64 ended abnormally (signal 9). "},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        const QString folder = QDir::currentPath() + "/" + way.name + "/";
        fronttest::write_file(folder + "dna.qep", read_file(example + "dna.qep"));
        const std::string results = folder.toStdString() + "dna.res/";
        const QString engine = side() + "stubborn";
        // Heeding no terminate signal, it makes what qelecore64 makes when it
        // starts a project (the working copy, the page to open, the start of
        // the document), then waits.
        const std::string cut = "<?xml version=\"1.0\"?>\n<Qelevand>\n<data>\nRUN NUMBER 1\n</data> <run";
        fronttest::write_file(engine, "#!/bin/sh\ntrap '' TERM\nmkdir -p '" + results + "'\ncp '" +
                                          folder.toStdString() + "dna.qep' '" + results +
                                          "dna.qep'\necho '<html></html>' > '" + results +
                                          "dna_main.htm'\nprintf '%s' '" + cut + "' > '" + results +
                                          "dna.xml'\necho 'Opening next project...' >> '" + results +
                                          "Qelevand_log.txt'\nexec sleep 600\n");
        QFile::setPermissions(engine, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        std::filesystem::remove(working_dir() + "launches.txt");
        fronttest::RecordingShell shell;
        auto w = fronttest::start_window();
        ASSERT_TRUE(w->OpenFileByName(folder + "dna.qep"));
        w->control<QCheckBox>("CheckBox64bitComputation")->setChecked(true);
        w->QelecorePath = engine;
        w->ExternalStopGraceMs = 500;
        w->control<QToolButton>("ToolButtonStart")->click();
        ASSERT_NE(w->ExternalRun, nullptr) << shell.messages.join('\n').toStdString();
        ASSERT_TRUE(run_events_until([&] { return file_exists(results + "Qelevand_log.txt"); }, 10000));
        if (way.from_outside)
            ASSERT_EQ(::kill(static_cast<pid_t>(w->ExternalRun->processId()), SIGKILL), 0);
        else
            w->control<QToolButton>("ToolButtonStop")->click();
        ASSERT_TRUE(run_events_until([&] { return w->ExternalRun == nullptr; }, 10000));
        const QString status = w->StatusBarQelevand->currentMessage();
        EXPECT_TRUE(status.startsWith(way.status)) << status.toStdString();
        const std::string log = read_file(results + "Qelevand_log.txt");
        EXPECT_NE(log.find("Opening next project...\n"), std::string::npos) << log;
        EXPECT_NE(log.find(way.log), std::string::npos) << log;
        EXPECT_NE(log.find("its result document is closed there, with the stop marker"), std::string::npos) << log;
        EXPECT_EQ(read_file(results + "dna.xml"), cut.substr(0, cut.size() - 4) + settings::stop_marker +
                                                      "</Qelevand>\n");
        EXPECT_FALSE(file_exists(results + "dna.qep"));
        EXPECT_TRUE(file_exists(folder.toStdString() + "dna.qep"));
        // The document opened is the closed one.
        EXPECT_EQ(read_file(working_dir() + "launches.txt"), "document\t" + w->ResultFileName.toStdString() + "\n");
        EXPECT_TRUE(shell.messages.isEmpty()) << shell.messages.join('\n').toStdString();
    }
}

// qelecore64 killed from outside in the middle of a long run, its results
// in XML: the window closes the run the engine could not close. The document
// is well-formed XML again and says where the run was cut, the log says how
// the run ended, and the working copy is gone.
TEST_F(RealRun, AQelecore64KilledFromOutsideLeavesItsRunClosed) {
    fronttest::RecordingShell shell;
    auto w = long_run_window(true, true);
    w->control<QToolButton>("ToolButtonStart")->click();
    ASSERT_NE(w->ExternalRun, nullptr) << shell.messages.join('\n').toStdString();
    const std::string results = side().toStdString() + "dna.res/";
    // Killed within Fu's simulations, once it has begun its document.
    ASSERT_TRUE(run_events_until(
        [&] { return read_file(results + "dna.xml").find("RUN NUMBER 1") != std::string::npos; }, 60000));
    run_events_until([] { return false; }, 1000);
    ASSERT_NE(w->ExternalRun, nullptr) << "the run ended before it could be killed";
    ASSERT_EQ(::kill(static_cast<pid_t>(w->ExternalRun->processId()), SIGKILL), 0);
    ASSERT_TRUE(run_events_until([&] { return w->ExternalRun == nullptr; }, 20000));
    EXPECT_TRUE(w->StatusBarQelevand->currentMessage().startsWith("qelecore64 ended abnormally (signal 9"))
        << w->StatusBarQelevand->currentMessage().toStdString();
    const std::string document = read_file(results + "dna.xml");
    EXPECT_NE(document.find("STOPPED BY THE USER HERE"), std::string::npos);
    EXPECT_EQ(document.find("END OF RUN NUMBER 1"), std::string::npos);
    EXPECT_EQ(well_formed(results + "dna.xml"), 1) << read_file("xml_err.txt");
    const std::string log = read_file(results + "Qelevand_log.txt");
    EXPECT_NE(log.find("ended from outside the window: qelecore64 ended abnormally (signal 9). This log ends "
                       "where it was ended; its result document is closed there, with the stop marker."),
              std::string::npos)
        << log;
    EXPECT_FALSE(file_exists(results + "dna.qep"));
    EXPECT_EQ(read_file(working_dir() + "launches.txt"), "document\t" + w->ResultFileName.toStdString() + "\n");
}

// qelecore64 tells the window nothing while it runs a batch; the logs it
// opens for each project tell which project it is at and how many are
// done. A log left by an earlier run is not taken for a start.
TEST_F(RealRun, AQelecore64BatchShowsTheProjectItIsAtAndTheProjectsDone) {
    const QString data = QDir::currentPath() + "/batch/";
    const char* const names[] = {"a", "b", "c"};
    for (const char* name : names)
        fronttest::write_file(data + name + ".qep", read_file(example + "dna.qep"));
    fronttest::write_file(data + "list.qeb", "a.qep\nb.qep\nc.qep\n");
    fronttest::write_file(data + "b.res/Qelevand_log.txt", "an earlier run\n");
    // Opens each project's log as qelecore64 does, then waits for the test.
    const QString engine = side() + "batch_engine";
    fronttest::write_file(engine, "#!/bin/sh\nfor p in a b c; do\n  mkdir -p '" + data.toStdString() +
                                      "'$p.res\n  echo 'Log file path' > '" + data.toStdString() +
                                      "'$p.res/Qelevand_log.txt\n  while [ ! -e '" + data.toStdString() +
                                      "'go_$p ]; do sleep 0.05; done\ndone\n");
    QFile::setPermissions(engine, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    fronttest::RecordingShell shell;
    auto w = fronttest::start_window();
    ASSERT_TRUE(w->OpenFileByName(data + "list.qeb"));
    w->control<QCheckBox>("CheckBox64bitComputation")->setChecked(true);
    w->QelecorePath = engine;
    w->control<QToolButton>("ToolButtonStart")->click();
    ASSERT_NE(w->ExternalRun, nullptr) << shell.messages.join('\n').toStdString();
    auto* current = w->control<QLabel>("LabelCurProjInBatch");
    auto* done = w->control<QLabel>("LabelNumProcessedFilesOutput");
    auto* tree = w->control<qelui::TreeView>("TreeViewBatch");
    for (int k = 0; k < 3; ++k) {
        const QString project = data + names[k] + ".qep";
        ASSERT_TRUE(run_events_until([&] { return current->text() == project; }, 20000))
            << current->text().toStdString() << " instead of " << project.toStdString();
        EXPECT_EQ(done->text(), QString::number(k));
        EXPECT_EQ(tree->indexOf(tree->currentItem()), k + 1);
        fronttest::write_file(data + "go_" + names[k], "");
    }
    ASSERT_TRUE(run_events_until([&] { return w->ExternalRun == nullptr; }, 20000));
    EXPECT_EQ(current->text(), QString());
    EXPECT_EQ(done->text(), QStringLiteral("3"));
    EXPECT_EQ(w->StatusBarQelevand->currentMessage(), QStringLiteral("Computations are over"));
    EXPECT_TRUE(shell.messages.isEmpty()) << shell.messages.join('\n').toStdString();
}

TEST_F(RealRun, StopEndsALongRunWhileTheTimerTicksAndPauseIsHandled) {
    auto w = long_run_window(false);
    int ticks = 0;
    QObject::connect(w->TimerQelevand, &QTimer::timeout, [&ticks] { ++ticks; });
    w->control<QToolButton>("ToolButtonStart")->click();
    ASSERT_NE(w->WorkerThread, nullptr);
    run_events_until([] { return false; }, 1500);
    w->control<QToolButton>("ToolButtonPause")->click();
    EXPECT_TRUE(qelui::ownEnabled(w->control("ToolButtonStart")));
    EXPECT_FALSE(qelui::ownEnabled(w->control("ToolButtonStop")));
    run_events_until([] { return false; }, 1000);
    w->control<QToolButton>("ToolButtonStart")->click();
    EXPECT_TRUE(qelui::ownEnabled(w->control("ToolButtonStop")));
    run_events_until([] { return false; }, 2500);
    EXPECT_GE(ticks, 20);
    ASSERT_NE(w->WorkerThread, nullptr) << "the run ended before it could be stopped";

    QElapsedTimer clock;
    clock.start();
    w->control<QToolButton>("ToolButtonStop")->click();
    ASSERT_TRUE(run_events_until([&] { return w->WorkerThread == nullptr; }, 10000));
    EXPECT_LT(clock.elapsed(), 10000);
    EXPECT_EQ(w->StatusBarQelevand->currentMessage(),
              ended("Computations have been terminated", side() + "dna.res/"));
    expect_stopped_run_files(side().toStdString() + "dna.res/");
}

// The batch summaries go beside the batch in an in-process run and into the
// side directory, qelecore64's working directory, in an external one; never
// into the folder the program was started from. The status line says where.
TEST_F(RealRun, BatchSummariesGoWhereTheStatusLineSays) {
    for (bool external : {false, true}) {
        SCOPED_TRACE(external ? "qelecore64" : "in the window");
        const QString data = QDir::currentPath() + (external ? "/external/" : "/inside/");
        fronttest::write_file(data + "dna.qep", read_file(example + "dna.qep"));
        fronttest::write_file(data + "list.qeb", "dna.qep\n");
        write_example_settings(side() + "qel_run.qes");
        fronttest::RecordingShell shell;
        auto w = fronttest::start_window();
        ASSERT_TRUE(w->OpenFileByName(data + "list.qeb"));
        w->control<QCheckBox>("CheckBox64bitComputation")->setChecked(external);
        auto* gene_diversity = w->control<QCheckBox>("CheckBoxGeneDiversity");
        ASSERT_TRUE(qelui::ownEnabled(gene_diversity));
        gene_diversity->setChecked(true);
        w->control<QToolButton>("ToolButtonStart")->click();
        ASSERT_TRUE(w->WorkerThread || w->ExternalRun) << shell.messages.join('\n').toStdString();
        ASSERT_TRUE(
            run_events_until([&] { return w->WorkerThread == nullptr && w->ExternalRun == nullptr; }, 300000));

        const QString folder = external ? side() : data;
        EXPECT_EQ(w->StatusBarQelevand->currentMessage(),
                  "Computations are over; the batch summaries (*.sum) are in " + folder);
        const std::string rows = fronttest::read_file(folder + "gen_div.sum");
        EXPECT_NE(rows.find("dna.qep"), std::string::npos) << rows;
        EXPECT_FALSE(file_exists("gen_div.sum"));
        EXPECT_TRUE(shell.messages.isEmpty()) << shell.messages.join('\n').toStdString();
    }
}

// Each run writes the batch summaries its own settings ask for: after a
// batch run with a summary chosen, a single project's run and a translation
// write none, and their status lines name no folder of summaries. The
// batch's choice stays for the next batch.
TEST_F(RealRun, BatchSummaryChoicesStayWithTheBatch) {
    const QString batch = QDir::currentPath() + "/batch/";
    const QString solo = QDir::currentPath() + "/solo/";
    for (const QString& folder : {batch, solo})
        fronttest::write_file(folder + "dna.qep", read_file(example + "dna.qep"));
    fronttest::write_file(batch + "list.qeb", "dna.qep\n");
    write_example_settings(side() + "qel_run.qes");
    fronttest::RecordingShell shell;
    auto w = fronttest::start_window();
    auto run = [&] {
        w->control<QCheckBox>("CheckBox64bitComputation")->setChecked(false);
        w->control<QToolButton>("ToolButtonStart")->click();
        ASSERT_NE(w->WorkerThread, nullptr) << shell.messages.join('\n').toStdString();
        ASSERT_TRUE(run_events_until([&] { return w->WorkerThread == nullptr; }, 300000));
    };
    ASSERT_TRUE(w->OpenFileByName(batch + "list.qeb"));
    w->control<QCheckBox>("CheckBoxGeneDiversity")->setChecked(true);
    run();
    EXPECT_TRUE(file_exists((batch + "gen_div.sum").toStdString()));

    ASSERT_TRUE(w->OpenFileByName(solo + "dna.qep"));
    run();
    EXPECT_EQ(w->StatusBarQelevand->currentMessage(), ended("Computations are over", solo + "dna.res/"));
    EXPECT_EQ(QDir(solo).entryList({"*.sum"}), QStringList());

    // A translation of the open project.
    w->control<QComboBox>("ComboBoxFormatSourceFile")->setCurrentIndex(0);
    w->control<QComboBox>("ComboBoxFormatTargetFile")->setCurrentIndex(2);
    w->control<QLabel>("LabelSourceInputFile")->setText(solo + "dna.qep");
    w->control<QLabel>("LabelTargetFileName")->setText(solo + "dna.phy");
    w->control<QPushButton>("BitBtnTranslate")->click();
    ASSERT_NE(w->WorkerThread, nullptr) << shell.messages.join('\n').toStdString();
    ASSERT_TRUE(run_events_until([&] { return w->WorkerThread == nullptr; }, 300000));
    EXPECT_TRUE(file_exists((solo + "dna.phy").toStdString()));
    EXPECT_EQ(QDir(solo).entryList({"*.sum"}), QStringList());
    EXPECT_FALSE(w->StatusBarQelevand->currentMessage().contains("summaries"))
        << w->StatusBarQelevand->currentMessage().toStdString();

    // The batch again: its choice is there still.
    ASSERT_TRUE(w->OpenFileByName(batch + "list.qeb"));
    EXPECT_TRUE(w->control<QCheckBox>("CheckBoxGeneDiversity")->isChecked());
    EXPECT_TRUE(shell.messages.isEmpty()) << shell.messages.join('\n').toStdString();
}

// Three projects of three kinds of data, each with the settings file it
// comes with, run one after another in one window: every result folder is
// the console engine's on the same project and settings file, apart from
// stamps. The window writes the settings file whole before it runs, so the
// console's note on keys the file lacks is the one line its log has more.
TEST_F(RealRun, RepeatedRunsInOneWindowGiveTheResultsOfTheConsoleEngine) {
    const char* const names[] = {"microsat", "dna", "frequency"};
    fronttest::RecordingShell shell;
    auto w = fronttest::start_window();
    w->control<QCheckBox>("CheckBoxUseAssociatedSettings")->setChecked(true);
    QString side_dir = side();
    side_dir.chop(1);
    for (const char* name : names) {
        SCOPED_TRACE(name);
        const std::string source = std::string(QEL_SOURCE_DIR) + "/examples/" + name + "/" + name;
        fronttest::write_file(side() + name + ".qep", read_file(source + ".qep"));
        fronttest::write_file(side() + name + ".qes", read_file(source + ".qes"));
        ASSERT_TRUE(w->OpenFileByName(side() + name + ".qep"));
        w->control<QCheckBox>("CheckBox64bitComputation")->setChecked(false);
        w->control<QToolButton>("ToolButtonStart")->click();
        ASSERT_NE(w->WorkerThread, nullptr) << shell.messages.join(QLatin1Char('\n')).toStdString();
        ASSERT_TRUE(run_events_until([&] { return w->WorkerThread == nullptr; }, 300000));
        EXPECT_TRUE(w->StatusBarQelevand->currentMessage().startsWith(
            ended("Computations are over", side() + name + ".res/")))
            << w->StatusBarQelevand->currentMessage().toStdString();
        // The console engine's folder: the project and its settings file as
        // they came, and the run file the window wrote.
        const std::string con = working_dir() + "con_" + name + "/";
        std::filesystem::create_directories(con);
        for (const char* extension : {".qep", ".qes"})
            write_file(con + name + extension, read_file(source + extension));
        write_file(con + "qel_run.txt", replaced(fronttest::read_file(w->RunFilePath), side_dir.toStdString(),
                                                 con.substr(0, con.size() - 1)));
    }
    // The microsatellite example asks for XML results: the note on browsers, once.
    ASSERT_EQ(shell.messages.size(), 1) << shell.messages.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(shell.messages[0].contains("XMLOutput=0")) << shell.messages[0].toStdString();

    const std::regex absent_keys(
        "\tSettings file \"[^\"]*\": keys absent or empty, read as their defaults: [^\n]*\n");
    for (const char* name : names) {
        SCOPED_TRACE(name);
        const std::string con = working_dir() + "con_" + name + "/";
        const std::filesystem::path kept = std::filesystem::current_path();
        std::filesystem::current_path(con);
        const int status = run_program({QELECORE64_PATH, "run_silent"}, con + "out.txt", con + "err.txt");
        std::filesystem::current_path(kept);
        ASSERT_EQ(status, 0) << read_file(con + "out.txt");

        const auto mine = masked_tree("side/" + std::string(name) + ".res", side().toStdString());
        auto console = masked_tree("con_" + std::string(name) + "/" + name + ".res", con);
        for (auto& [file, text] : console)
            text = std::regex_replace(replaced(text, directory_of(QELECORE64_PATH), "PROGRAM/"), absent_keys, "");
        ASSERT_TRUE(mine.count(std::string(name) + ".htm") || mine.count(std::string(name) + ".xml"));
        for (const auto& [file, text] : console) {
            auto found = mine.find(file);
            ASSERT_NE(found, mine.end()) << file;
            EXPECT_EQ(found->second, text) << file;
        }
        EXPECT_EQ(mine.size(), console.size());
    }
}

// A file of simulated loci named without a folder (SimFileNameForFDist2=
// pre.txt) lies beside the project: qelecore64, which runs in the side
// directory, and a run in the window, whose working folder is another,
// both read it rather than simulate, and rather than a file of that name
// in their working folder; the log names the path read.
TEST_F(RealRun, TheFileOfSimulatedLociIsFoundBesideTheProject) {
    // Three haploid samples of 10 gene copies at 12 microsatellite loci, in
    // one group, each sample's sizes a step above the one before.
    std::string project = "[Profile]\nTitle=\"beside\"\nNbSamples=3\nDataType=MICROSAT\nGenotypicData=0\n"
                          "LocusSeparator=WHITESPACE\nMissingData='?'\n[Data]\n[[Samples]]\n";
    for (int p = 0; p < 3; ++p) {
        project += "SampleName=\"s" + std::to_string(p) + "\"\nSampleSize=10\nSampleData={\n";
        for (int i = 0; i < 10; ++i) {
            project += "h" + std::to_string(p) + "_" + std::to_string(i) + " 1";
            for (int l = 0; l < 12; ++l)
                project += " " + std::to_string(100 + 2 * ((i * 3 + l * 5) % 4 + p));
            project += "\n";
        }
        project += "}\n";
    }
    project += "[[Structure]]\nStructureName=\"one\"\nNbGroups=1\nGroup={\n\"s0\"\n\"s1\"\n\"s2\"\n}\n";
    const std::string pairs = "FST\tx\tHetBP\n0.05 1 0.5\n0.02 1 0.55\n0.08 1 0.6\n0.1 1 0.65\n0.04 1 0.7\n";
    for (bool external : {true, false}) {
        SCOPED_TRACE(external ? "qelecore64" : "in the window");
        const QString data = QDir::currentPath() + (external ? "/external/" : "/inside/");
        fronttest::write_file(data + "beside.qep", project);
        fronttest::write_file(data + "pre.txt", pairs);
        // Another file of the name where each engine runs.
        for (const QString& folder : {side(), QDir::currentPath() + "/"})
            fronttest::write_file(folder + "pre.txt", "FST\tx\tHetBP\n0.05 1 0.5\n");
        settings s;
        s.TaskNumber = 0;
        s.XMLOutput = 0;
        s.DetectSelectedLoci = 1;
        s.NumberOfSimsForFDist2 = 500;
        s.NumberOfDemesForFDist2 = 10;
        s.UseSimFileForFDist2 = 1;
        s.SimFileNameForFDist2 = "pre.txt";
        my_string path((side() + "scan.qes").toLocal8Bit().constData());
        ASSERT_EQ(s.print_settings(path), 1);

        fronttest::RecordingShell shell;
        auto w = fronttest::start_window();
        ASSERT_TRUE(w->OpenFileByName(data + "beside.qep"));
        w->LoadSettingsFile(side() + "scan.qes");
        ASSERT_TRUE(w->control<QCheckBox>("CheckBoxDetectSelectedLoci")->isChecked());
        ASSERT_EQ(w->control<QLabel>("LabelSimFileName")->text(), QStringLiteral("pre.txt"));
        w->control<QCheckBox>("CheckBox64bitComputation")->setChecked(external);
        w->control<QToolButton>("ToolButtonStart")->click();
        ASSERT_TRUE(w->WorkerThread || w->ExternalRun) << shell.messages.join('\n').toStdString();
        ASSERT_TRUE(run_events_until([&] { return w->WorkerThread == nullptr && w->ExternalRun == nullptr; },
                                     300000));
        const std::string log = fronttest::read_file(data + "beside.res/Qelevand_log.txt");
        EXPECT_NE(log.find("\t5 simulated loci read from the file \"" + (data + "pre.txt").toStdString() +
                           "\" (SimFileNameForFDist2): no simulation is made\n"),
                  std::string::npos)
            << log;
        EXPECT_NE(fronttest::read_file(data + "beside.res/beside.htm").find("No. of simulated loci read:"),
                  std::string::npos);
    }
}
