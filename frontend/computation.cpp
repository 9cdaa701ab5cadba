// Computations: Start, Pause and Stop, the hand-over files, the external
// engine's process, and the 100 ms timer that follows and ends a run.
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QProgressBar>
#include <QStatusBar>
#include <QToolButton>

#include <algorithm>

#include "mainform.h"
#include "platform/qel_shell.h"
#include "platform/qel_widgets.h"
#include "qelecore_thread.h"
#include "run/qelestart.h"
#include "settings/settings.h"
#include "sumstats/sumstat.h"

namespace {
const char* const run_over = "Computations are over";
const char* const run_failed = "Computations ended with errors: see the log";
const char* const run_terminated = "Computations have been terminated";
const char* const run_paused = "Computations are paused: Resume goes on";
} // namespace

// Start, Pause and Stop follow the state of the window alone: Start starts
// a run exactly when a file is open and no run goes on, and resumes a paused
// run; Pause and Stop act on a run of the worker that is going. A
// translation can be neither paused nor stopped, a stop asked for is
// waited for, and qelecore64 is not watched closely enough to pause it.
void TMainFormQelevand::showComputationState() {
    const bool worker = WorkerThread != nullptr;
    const bool stopping = worker && WorkerThread->Terminated();
    const bool paused = worker && !stopping && WorkerThread->Suspended();
    const bool running = worker && !stopping && !paused && RunMode != run_translate;
    auto* start = control<QToolButton>(QStringLiteral("ToolButtonStart"));
    auto* pause = control<QToolButton>(QStringLiteral("ToolButtonPause"));
    qelui::setOwnEnabled(start, paused || (!worker && !ExternalRun && FileOpen));
    qelui::setOwnEnabled(pause, running);
    qelui::setOwnEnabled(control(QStringLiteral("ToolButtonStop")), running);
    start->setText(paused || running ? ResumeCaption : StartCaption);
    // The Pause button stays down while the run is paused.
    pause->setChecked(paused);
}

// The settings file, Qelevand.ini, qel_run.txt and for a batch glbstreams.txt,
// all before anything runs: a run must never start on a file that failed.
// The engine writes the batch summaries into its working directory: for
// qelecore64 the side directory, where its run file lies, for a run in the
// window the folder of the open file (the worker's).
bool TMainFormQelevand::writeHandOverFiles(bool external) {
    const bool associated = control<QCheckBox>(QStringLiteral("CheckBoxUseAssociatedSettings"))->isChecked();
    CurrentSettingsFile = associated ? AssociatedSettingsFile : DefaultSettingsPath;
    RunMode = run_interface_settings;
    // A batch with associated settings brings a settings file per project.
    if (!(BatchMode && associated) && !SaveSettingsFile(QString())) return false;
    if (!WriteConfiguration()) return false;
    if (!WriteRunFile()) return false;
    if (BatchMode && !WriteBatchSummarySelection()) {
        qelui::shell().message(this, QString::fromLatin1(application_title),
                               QStringLiteral("Cannot write the batch summary selection ") +
                                   BatchStreamsPath);
        return false;
    }
    SummaryFolder.clear();
    if (BatchMode && !chosenBatchSummaries().empty())
        SummaryFolder = external ? ProgramDir : QFileInfo(CurrentFile).absolutePath() + QLatin1Char('/');
    return true;
}

void TMainFormQelevand::StartComputations() {
    // A paused run goes on whatever engine is chosen now.
    if (WorkerThread) {
        if (!WorkerThread->Suspended() || WorkerThread->Terminated()) return;
        WorkerThread->Resume();
        StatusBarQelevand->clearMessage();
        showComputationState();
        return;
    }
    if (ExternalRun || !FileOpen) return;
    if (control<QCheckBox>(QStringLiteral("CheckBox64bitComputation"))->isChecked()) {
        startExternalRun();
        return;
    }
    const bool summary_statistics = control<QCheckBox>(QStringLiteral("CheckBoxSumStat"))->isChecked() &&
                                    tabShown(control(QStringLiteral("TabSheetSumStats")));
    if (summary_statistics && !WriteSumStatDefinitions()) {
        qelui::shell().message(this, QString::fromLatin1(application_title),
                               QStringLiteral("Cannot write the summary-statistics definitions beside ") +
                                   CurrentFile);
        return;
    }
    if (!writeHandOverFiles(false)) return;
    // The worker alone touches the table from here on.
    SumStat.in_use = summary_statistics;
    startWorker(false);
}

// A new worker on the hand-over files just written. The phase-file
// generation runs for long: one step below the window thread's priority, it
// leaves the window responsive.
void TMainFormQelevand::startWorker(bool lower_priority) {
    RunFlag = SumStat.in_use;
    ProgressBarComputations->setTextVisible(true);
    WorkerThread = new TQelecore(ProgramDir, CurrentFile);
    if (lower_priority) WorkerThread->SetLowerPriority(true);
    WorkerThread->Resume();
    showComputationState();
}

// The external engine is looked for beside the program only; the message
// says where, and how to run in the window instead.
void TMainFormQelevand::tellEngineCannotStart(const QString& why) {
    qelui::shell().message(
        this, QString::fromLatin1(application_title),
        QStringLiteral("Cannot start the external engine %1: %2.\n"
                       "Install qelecore64 beside WinQel35, or uncheck \"Use 64bit external qelecore program for "
                       "computations\" (Qelevand Configuration tab or Options menu) to run the computations in "
                       "the window.")
            .arg(QelecorePath, why));
}

void TMainFormQelevand::startExternalRun() {
    if (ExternalRun) return;
    const QFileInfo engine(QelecorePath);
    if (!engine.isFile() || !engine.isExecutable()) {
        tellEngineCannotStart(engine.exists() ? QStringLiteral("it is not an executable program")
                                              : QStringLiteral("there is no such file"));
        return;
    }
    if (!writeHandOverFiles(true)) return;
    ExternalRun = new QProcess(this);
    ExternalRun->setProgram(QelecorePath);
    ExternalRun->setWorkingDirectory(ProgramDir);
    ExternalRun->setStandardInputFile(QProcess::nullDevice());
    ExternalRun->setProcessChannelMode(QProcess::ForwardedChannels);
    QProcess* process = ExternalRun;
    auto ended = [this, process](const QString& status) {
        if (ExternalRun != process) return;
        ExternalRun = nullptr;
        process->deleteLater();
        StatusBarQelevand->showMessage(status.isEmpty() ? status : withSummaryFolder(status));
        IdleTickCount = 0;
        showComputationState();
    };
    connect(process, &QProcess::finished, this, [process, ended](int code, QProcess::ExitStatus how) {
        if (how == QProcess::CrashExit)
            ended(QStringLiteral("qelecore64 ended abnormally"));
        else if (code == BATCH_SUCCEEDED)
            ended(QString::fromLatin1(run_over));
        else
            ended(QString::fromLatin1(run_failed) + QStringLiteral(" (qelecore64 exit status %1)").arg(code));
        (void)process;
    });
    connect(process, &QProcess::errorOccurred, this, [this, process, ended](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart) return;
        ended(QString());
        tellEngineCannotStart(process->errorString());
    });
    // One run at a time: the engines share the side directory's files.
    showComputationState();
    StatusBarQelevand->showMessage(QStringLiteral("Computations run in qelecore64"));
    IdleTickCount = 0;
    process->start();
}

void TMainFormQelevand::PauseComputations() {
    if (!WorkerThread || WorkerThread->Terminated() || RunMode == run_translate) return;
    WorkerThread->Suspend();
    StatusBarQelevand->showMessage(QString::fromLatin1(run_paused));
    showComputationState();
}

void TMainFormQelevand::StopComputations() {
    if (!WorkerThread || RunMode == run_translate) return;
    WorkerThread->Terminate();
    showComputationState();
}

void TMainFormQelevand::EndComputations() {
    if (WorkerThread) {
        WorkerThread->Terminate();
        WorkerThread->WaitFor();
        delete WorkerThread;
        WorkerThread = nullptr;
        RunFlag = false;
    }
    if (ExternalRun) {
        QProcess* process = ExternalRun;
        ExternalRun = nullptr;
        process->disconnect(this);
        process->kill();
        process->waitForFinished(3000);
        delete process;
    }
}

void TMainFormQelevand::TimerQelevandTimer() {
    if (!WorkerThread) {
        if (++IdleTickCount >= 50) {
            IdleTickCount = 0;
            StatusBarQelevand->clearMessage();
        }
        return;
    }
    if (WorkerThread->Finished)
        endOfRun();
    else if (WorkerThread->Suspended())
        StatusBarQelevand->showMessage(QString::fromLatin1(run_paused));
    else
        showProgress();
}

void TMainFormQelevand::showProgress() {
    const QString message = QString::fromLocal8Bit(settings::message_copy().c_str());
    if (!message.isEmpty()) StatusBarQelevand->showMessage(message);
    const double done = settings::global_work_done;
    const double to_do = settings::global_work_to_do;
    if (done == 0) {
        ProgressBarComputations->setValue(0);
        ProgressBarComputations->setFormat(QStringLiteral("0 % done"));
    }
    if (to_do > 0) {
        const double ratio = 100.0 * done / to_do;
        const int percent = ratio >= 100.0 ? 100 : ratio <= 0.0 ? 0 : static_cast<int>(ratio);
        if (ProgressBarComputations->value() != percent) ProgressBarComputations->setValue(percent);
        ProgressBarComputations->setFormat(QStringLiteral("%1 % done").arg(percent));
    } else {
        ProgressBarComputations->setValue(0);
        if (done != 0) ProgressBarComputations->setFormat(QString());
        StatusBarQelevand->showMessage(message);
    }
    if (BatchMode) {
        control<QLabel>(QStringLiteral("LabelCurProjInBatch"))
            ->setText(QString::fromLocal8Bit(settings::input_file_copy().c_str()));
        const int done_projects = settings::num_proj_done;
        control<QLabel>(QStringLiteral("LabelNumProcessedFilesOutput"))
            ->setText(QString::number(done_projects));
        auto* batch_tree = control<qelui::TreeView>(QStringLiteral("TreeViewBatch"));
        QTreeWidgetItem* node = batch_tree->nodeAt(done_projects + 1);
        if (node) {
            if (batch_tree->currentItem() != node) batch_tree->setCurrentItem(node);
        } else {
            batch_tree->clearSelection();
        }
    }
}

QString TMainFormQelevand::withSummaryFolder(const QString& status) const {
    if (SummaryFolder.isEmpty()) return status;
    return status + QStringLiteral("; the batch summaries (*.sum) are in ") + SummaryFolder;
}

void TMainFormQelevand::endOfRun() {
    const bool terminated = WorkerThread->Terminated();
    const int outcome = WorkerThread->Outcome;
    StatusBarQelevand->showMessage(withSummaryFolder(QString::fromLatin1(terminated                   ? run_terminated
                                                                         : outcome == BATCH_SUCCEEDED ? run_over
                                                                                                      : run_failed)));
    ProgressBarComputations->setTextVisible(false);
    ProgressBarComputations->setFormat(QStringLiteral("0 % done"));
    IdleTickCount = 0;
    WorkerThread->WaitFor();
    delete WorkerThread;
    WorkerThread = nullptr;
    RunFlag = false;

    showComputationState();
    ProgressBarComputations->setValue(0);

    if (BatchMode || RunMode == run_translate) {
        control<QLabel>(QStringLiteral("LabelCurProjInBatch"))->clear();
        control<QLabel>(QStringLiteral("LabelNumProcessedFilesOutput"))
            ->setText(control<QLabel>(QStringLiteral("LabelNumFilesOutput"))->text());
    } else if (!PhaseFileGeneration) {
        qelui::shell().launchDocument(ResultFileName);
    } else {
        PhaseFileGeneration = false;
        BatchMode = true;
        ReadingBatchMember = false;
        OpenFileByName(QString::fromLocal8Bit(settings::gibbs_BatchFilename.c_str()));
    }
    // A failed translation may leave an older target in place: only a
    // translation that succeeded is opened.
    if (RunMode == run_translate && outcome == BATCH_SUCCEEDED &&
        control<QComboBox>(QStringLiteral("ComboBoxFormatTargetFile"))->currentIndex() == 0 &&
        control<QCheckBox>(QStringLiteral("CheckBoxLoadInQelevand"))->isChecked()) {
        ReadingBatchMember = false;
        OpenFileByName(control<QLabel>(QStringLiteral("LabelTargetFileName"))->text());
    }
}
