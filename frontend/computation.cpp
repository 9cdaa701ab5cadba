// Computations: Start, Pause and Stop, the hand-over files, the external
// engine's process, and the 100 ms timer that follows and ends a run.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QProgressBar>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <system_error>

#include <signal.h>

#include "mainform.h"
#include "platform/qel_shell.h"
#include "platform/qel_widgets.h"
#include "qelecore_thread.h"
#include "run/document_end.h"
#include "run/qelestart.h"
#include "settings/html_out.h"
#include "settings/settings.h"
#include "sumstats/sumstat.h"

namespace {
const char* const run_over = "Computations are over";
const char* const run_failed = "Computations ended with errors: see the log";
const char* const run_terminated = "Computations have been terminated";
const char* const run_paused = "Computations are paused: Resume goes on";
const char* const run_external = "Computations run in qelecore64";

// The size and time of a file, to the nanosecond; empty when there is none.
QString file_stamp(const QString& path) {
    std::error_code error;
    const std::filesystem::path p(path.toLocal8Bit().toStdString());
    const auto size = std::filesystem::file_size(p, error);
    if (error) return QString();
    const auto time = std::filesystem::last_write_time(p, error);
    if (error) return QString();
    return QStringLiteral("%1 %2").arg(size).arg(static_cast<qint64>(time.time_since_epoch().count()));
}

// Sends a signal to the process of a run; never to one not started, whose
// id 0 would name the window's own process group.
bool signal_process(const QProcess& process, int signal) {
    const qint64 pid = process.processId();
    return pid > 0 && ::kill(static_cast<pid_t>(pid), signal) == 0;
}

// How the window ended a run that did not stop in time, for its log.
QString ended_by_the_window(int grace_ms) {
    return QStringLiteral("ended by the window: qelecore64 did not stop within %1 s of the stop request")
        .arg(grace_ms / 1000.0);
}

// The folder of a file, with its trailing slash.
QString folder_of(const QString& path) { return path.left(path.lastIndexOf(QLatin1Char('/')) + 1); }
} // namespace

// Start, Pause and Stop follow the state of the window alone: Start starts
// a run exactly when a file is open and no run goes on, and resumes a paused
// run; Pause and Stop act on a run that is going, in the window or in
// qelecore64. A translation can be neither paused nor stopped, and a stop
// asked for is waited for.
void TMainFormQelevand::showComputationState() {
    const bool worker = WorkerThread != nullptr;
    const bool external = ExternalRun != nullptr;
    const bool stopping = (worker && WorkerThread->Terminated()) || (external && ExternalStopAsked);
    const bool paused = !stopping && ((worker && WorkerThread->Suspended()) || (external && ExternalPaused));
    const bool running = !stopping && !paused && (external || (worker && RunMode != run_translate));
    const bool can_start = paused || (!worker && !external && FileOpen);
    auto* start = control<QToolButton>(QStringLiteral("ToolButtonStart"));
    auto* pause = control<QToolButton>(QStringLiteral("ToolButtonPause"));
    qelui::setOwnEnabled(start, can_start);
    menuItem(QStringLiteral("MenuStartComputations"))->setEnabled(can_start);
    qelui::setOwnEnabled(pause, running);
    qelui::setOwnEnabled(control(QStringLiteral("ToolButtonStop")), running);
    start->setText(paused || running ? ResumeCaption : StartCaption);
    // The Pause button stays down while the run is paused.
    pause->setChecked(paused);
}

// The settings file, Qelevand.ini, qel_run.txt and glbstreams.txt, all
// before anything runs: a run must never start on a file that failed.
bool TMainFormQelevand::writeHandOverFiles(bool external) {
    const bool associated = control<QCheckBox>(QStringLiteral("CheckBoxUseAssociatedSettings"))->isChecked();
    CurrentSettingsFile = associated ? AssociatedSettingsFile : DefaultSettingsPath;
    RunMode = run_interface_settings;
    // A batch with associated settings brings a settings file per project.
    if (!(BatchMode && associated) && !SaveSettingsFile(QString())) return false;
    if (!WriteConfiguration()) return false;
    if (!WriteRunFile()) return false;
    if (!handOverBatchSummaries(BatchMode, external)) return false;
    DocumentBeforeRun = file_stamp(ResultFileName);
    return true;
}

// The engine reads glbstreams.txt at the start of every run, whatever it
// runs, and writes the batch summaries into its working directory: for
// qelecore64 the side directory, where its run file lies, for a run in the
// window the folder of the open file (the worker's).
bool TMainFormQelevand::handOverBatchSummaries(bool batch_run, bool external) {
    if (!WriteBatchSummarySelection(batch_run)) {
        qelui::shell().message(this, QString::fromLatin1(application_title),
                               QStringLiteral("Cannot write the batch summary selection ") + BatchStreamsPath);
        return false;
    }
    SummaryFolder.clear();
    if (batch_run && !chosenBatchSummaries().empty())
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
    if (ExternalRun) {
        if (ExternalPaused && !ExternalStopAsked) resumeExternalRun();
        return;
    }
    if (!FileOpen) return;
    dropKeptStatus();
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
    ExternalPaused = ExternalStopAsked = ExternalEnded = false;
    if (BatchMode) startFollowingExternalBatch();
    QProcess* process = ExternalRun;
    connect(process, &QProcess::finished, this, [this, process](int code, QProcess::ExitStatus how) {
        if (ExternalRun == process) endExternalRun(code, how == QProcess::CrashExit);
    });
    connect(process, &QProcess::errorOccurred, this, [this, process](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart || ExternalRun != process) return;
        ExternalRun = nullptr;
        process->deleteLater();
        StatusBarQelevand->clearMessage();
        showComputationState();
        tellEngineCannotStart(process->errorString());
    });
    // One run at a time: the engines share the side directory's files.
    showComputationState();
    // qelecore64 tells the window nothing of its progress: the bar shows
    // none, rather than a run that does not advance.
    ProgressBarComputations->setTextVisible(false);
    ProgressBarComputations->setValue(0);
    StatusBarQelevand->showMessage(QString::fromLatin1(run_external));
    IdleTickCount = 0;
    process->start();
}

// An engine that ended on a signal (the window's own kill after the grace
// time, or one from outside: kill -9, a crash) could not close its run: the
// window closes it, as the next run would.
void TMainFormQelevand::endExternalRun(int code, bool crashed) {
    QProcess* process = ExternalRun;
    ExternalRun = nullptr;
    process->deleteLater();
    QString status;
    if (ExternalEnded) {
        closeCutRun(ended_by_the_window(ExternalStopGraceMs));
        status = QString::fromLatin1(run_terminated) +
                 QStringLiteral(": qelecore64 did not stop within %1 s and was ended (see the log)")
                     .arg(ExternalStopGraceMs / 1000.0);
    } else if (crashed) {
        // For a crash exit the exit code is the number of the signal.
        closeCutRun(QStringLiteral("ended from outside the window: qelecore64 ended abnormally (signal %1)")
                        .arg(code));
        status = ExternalStopAsked
                     ? QString::fromLatin1(run_terminated)
                     : QStringLiteral("qelecore64 ended abnormally (signal %1, see the log)").arg(code);
    } else if (ExternalStopAsked) {
        status = QString::fromLatin1(run_terminated);
    } else if (code == BATCH_SUCCEEDED) {
        status = QString::fromLatin1(run_over);
    } else {
        status = QString::fromLatin1(run_failed) + QStringLiteral(" (qelecore64 exit status %1)").arg(code);
    }
    ExternalPaused = ExternalStopAsked = ExternalEnded = false;
    IdleTickCount = 0;
    showComputationState();
    if (BatchMode) {
        showBatchEnd();
        keepStatus(withSummaryFolder(status));
    } else {
        reportProjectRunEnd(status);
    }
    if (ExitAfterStop) close();
}

// qelecore64 is held where it is and let go again; it keeps its files open
// meanwhile, as a paused run in the window does.
void TMainFormQelevand::PauseComputations() {
    if (ExternalRun) {
        if (ExternalPaused || ExternalStopAsked || !signal_process(*ExternalRun, SIGSTOP)) return;
        ExternalPaused = true;
        StatusBarQelevand->showMessage(QString::fromLatin1(run_paused));
        showComputationState();
        return;
    }
    if (!WorkerThread || WorkerThread->Terminated() || RunMode == run_translate) return;
    WorkerThread->Suspend();
    StatusBarQelevand->showMessage(QString::fromLatin1(run_paused));
    showComputationState();
}

void TMainFormQelevand::resumeExternalRun() {
    if (!signal_process(*ExternalRun, SIGCONT)) return;
    ExternalPaused = false;
    StatusBarQelevand->showMessage(QString::fromLatin1(run_external));
    showComputationState();
}

void TMainFormQelevand::StopComputations() {
    if (ExternalRun) {
        stopExternalRun();
        return;
    }
    if (!WorkerThread || RunMode == run_translate) return;
    WorkerThread->Terminate();
    showComputationState();
}

// qelecore64 stops through its terminate signal as a run in the window
// stops: at its next progress report, closing its document and removing its
// working copies. One that has not ended after the grace time is ended.
void TMainFormQelevand::stopExternalRun() {
    QProcess* process = ExternalRun;
    if (!process || ExternalStopAsked) return;
    ExternalStopAsked = true;
    process->terminate();
    // A held process takes the signal once let go.
    if (ExternalPaused) {
        signal_process(*process, SIGCONT);
        ExternalPaused = false;
    }
    StatusBarQelevand->showMessage(QStringLiteral("Stopping the computations of qelecore64..."));
    QTimer::singleShot(ExternalStopGraceMs, process, [this, process] {
        if (ExternalRun != process || process->state() == QProcess::NotRunning) return;
        ExternalEnded = true;
        process->kill();
    });
    showComputationState();
}

// The project that qelecore64 was running when it was ended (`how`): its
// log says so, the working copy the engine would have removed goes, and its
// result document, cut where the engine was ended, is closed there.
void TMainFormQelevand::closeCutRun(const QString& how) {
    QStringList projects;
    if (BatchMode) {
        for (int i = 0; i < BatchProjects.count; ++i)
            projects << batchProject(i);
    } else {
        projects << CurrentFile;
    }
    for (const QString& project : projects) {
        const QString log = logOfProject(project);
        const QString copy = folder_of(log) + QFileInfo(project).fileName();
        const bool running = QFile::exists(copy);
        if (!running && BatchMode) continue;
        QFile::remove(copy);
        const bool closed = close_cut_documents_of(my_string(project.toLocal8Bit().constData())) > 0;
        QFile file(log);
        if (file.exists() && file.open(QIODevice::Append))
            file.write(QStringLiteral("\nRun of %1 %2. %3\n")
                           .arg(project, how,
                                closed ? QStringLiteral("This log ends where it was ended; its result document "
                                                        "is closed there, with the stop marker.")
                                       : QStringLiteral("The result document and this log end where it was "
                                                        "ended."))
                           .toLocal8Bit());
    }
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
        // Stopped as Stop stops it, and ended when it does not stop.
        QProcess* process = ExternalRun;
        ExternalRun = nullptr;
        process->disconnect(this);
        if (process->state() != QProcess::NotRunning) {
            process->terminate();
            signal_process(*process, SIGCONT);
            if (!process->waitForFinished(ExternalStopGraceMs)) {
                process->kill();
                process->waitForFinished(3000);
                closeCutRun(ended_by_the_window(ExternalStopGraceMs));
            }
        }
        delete process;
    }
}

// A project of the open batch, where the engines look for it: the entries
// are taken as relative to the batch file's folder.
QString TMainFormQelevand::batchProject(int i) const {
    return folder_of(CurrentFile) + QString::fromLocal8Bit(BatchProjects[i].c_str());
}

QString TMainFormQelevand::logOfProject(const QString& project) {
    return QString::fromLocal8Bit(
        buildQelevandLogFileName(my_string(project.toLocal8Bit().constData())).c_str());
}

// qelecore64 tells the window nothing while it runs; what it writes tells.
// It opens a project's log afresh when it starts the project, so the
// project it is at is the last one, in batch order, whose log has changed
// since the batch started. Only the next project's log is looked at on a
// tick.
void TMainFormQelevand::startFollowingExternalBatch() {
    BatchLogStamps.clear();
    for (int i = 0; i < BatchProjects.count; ++i)
        BatchLogStamps << file_stamp(logOfProject(batchProject(i)));
    ExternalBatchProject = -1;
    showBatchProgress(QString(), 0);
}

void TMainFormQelevand::followExternalBatch() {
    const int at = ExternalBatchProject;
    while (ExternalBatchProject + 1 < BatchLogStamps.size() &&
           file_stamp(logOfProject(batchProject(ExternalBatchProject + 1))) !=
               BatchLogStamps[ExternalBatchProject + 1])
        ++ExternalBatchProject;
    if (ExternalBatchProject != at)
        showBatchProgress(batchProject(ExternalBatchProject), ExternalBatchProject);
}

void TMainFormQelevand::TimerQelevandTimer() {
    if (!WorkerThread) {
        // qelecore64's run, and the end of the last run, keep their status.
        if (ExternalRun) {
            if (BatchMode) followExternalBatch();
            return;
        }
        if (++IdleTickCount >= 50) {
            IdleTickCount = 0;
            if (StatusBarQelevand->currentMessage() != KeptStatus) StatusBarQelevand->clearMessage();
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
    if (BatchMode)
        showBatchProgress(QString::fromLocal8Bit(settings::input_file_copy().c_str()),
                          settings::num_proj_done);
}

// The project a batch is at and the number done; the batch tree marks the
// project being computed (node 0 is the batch's root).
void TMainFormQelevand::showBatchProgress(const QString& current, int done_projects) {
    control<QLabel>(QStringLiteral("LabelCurProjInBatch"))->setText(current);
    control<QLabel>(QStringLiteral("LabelNumProcessedFilesOutput"))->setText(QString::number(done_projects));
    auto* batch_tree = control<qelui::TreeView>(QStringLiteral("TreeViewBatch"));
    QTreeWidgetItem* node = batch_tree->nodeAt(done_projects + 1);
    if (node) {
        if (batch_tree->currentItem() != node) batch_tree->setCurrentItem(node);
    } else {
        batch_tree->clearSelection();
    }
}

void TMainFormQelevand::showBatchEnd() {
    control<QLabel>(QStringLiteral("LabelCurProjInBatch"))->clear();
    control<QLabel>(QStringLiteral("LabelNumProcessedFilesOutput"))
        ->setText(control<QLabel>(QStringLiteral("LabelNumFilesOutput"))->text());
}

QString TMainFormQelevand::withSummaryFolder(const QString& status) const {
    if (SummaryFolder.isEmpty()) return status;
    return status + QStringLiteral("; the batch summaries (*.sum) are in ") + SummaryFolder;
}

void TMainFormQelevand::endOfRun() {
    const bool terminated = WorkerThread->Terminated();
    const int outcome = WorkerThread->Outcome;
    const QString status = QString::fromLatin1(terminated                   ? run_terminated
                                               : outcome == BATCH_SUCCEEDED ? run_over
                                                                            : run_failed);
    ProgressBarComputations->setTextVisible(false);
    ProgressBarComputations->setFormat(QStringLiteral("0 % done"));
    IdleTickCount = 0;
    WorkerThread->WaitFor();
    delete WorkerThread;
    WorkerThread = nullptr;
    RunFlag = false;

    showComputationState();
    ProgressBarComputations->setValue(0);

    // A translation names the file it wrote, and the log that lists what it
    // changed in the data, or the log that says why it wrote none: the
    // translator's log lies beside the file translated.
    QString kept = status, kept_log;
    if (RunMode == run_translate && !terminated) {
        if (outcome == BATCH_SUCCEEDED) {
            kept += QStringLiteral("; the translation is in ") + TranslationTarget;
            if (translation_changed_data) {
                kept += QStringLiteral("; its log lists what the translation changed: ") + TranslationLog;
                kept_log = TranslationLog;
            }
        } else {
            kept += QLatin1Char(' ') + TranslationLog;
            kept_log = TranslationLog;
        }
    }
    if (BatchMode || RunMode == run_translate) {
        showBatchEnd();
        keepStatus(withSummaryFolder(kept), kept_log);
    } else if (!PhaseFileGeneration) {
        reportProjectRunEnd(status);
    } else {
        PhaseFileGeneration = false;
        BatchMode = true;
        ReadingBatchMember = false;
        OpenFileByName(QString::fromLocal8Bit(settings::gibbs_BatchFilename.c_str()));
        keepStatus(status);
    }
    // A failed translation may leave an older target in place: only a
    // translation that succeeded is opened.
    if (RunMode == run_translate && outcome == BATCH_SUCCEEDED && !ExitAfterStop &&
        control<QComboBox>(QStringLiteral("ComboBoxFormatTargetFile"))->currentIndex() == 0 &&
        control<QCheckBox>(QStringLiteral("CheckBoxLoadInQelevand"))->isChecked()) {
        ReadingBatchMember = false;
        OpenFileByName(control<QLabel>(QStringLiteral("LabelTargetFileName"))->text());
        keepStatus(kept, kept_log);
    }
    if (ExitAfterStop) close();
}

// Exit, or closing the window, while a run goes on asks first; Yes stops
// the run as Stop does, and the window closes once the run has ended.
bool TMainFormQelevand::runGoesOnAtExit() {
    if (!WorkerThread && !ExternalRun) return false;
    if (ExitAfterStop) return true;
    const bool paused = (WorkerThread && WorkerThread->Suspended()) || (ExternalRun && ExternalPaused);
    if (!qelui::shell().question(this, QString::fromLatin1(application_title),
                                 QStringLiteral("A computation is %1.\nStop it and exit? The window closes "
                                                "once the computation has stopped.")
                                     .arg(paused ? QStringLiteral("paused") : QStringLiteral("running"))))
        return true;
    ExitAfterStop = true;
    if (ExternalRun)
        stopExternalRun();
    else
        WorkerThread->Terminate();
    showComputationState();
    StatusBarQelevand->showMessage(QStringLiteral("Stopping the computations before exiting..."));
    return true;
}

void TMainFormQelevand::keepStatus(const QString& status, const QString& log) {
    KeptStatus = status;
    KeptLog = log;
    StatusBarQelevand->showMessage(status);
    showViewLogState();
}

void TMainFormQelevand::dropKeptStatus() {
    if (!KeptStatus.isEmpty() && StatusBarQelevand->currentMessage() == KeptStatus) StatusBarQelevand->clearMessage();
    KeptStatus.clear();
    KeptLog.clear();
    showViewLogState();
}

// The result document is the run's only when the run wrote it: the one an
// earlier run left is not this run's result.
void TMainFormQelevand::reportProjectRunEnd(const QString& status) {
    const bool written = QFileInfo::exists(ResultFileName) && file_stamp(ResultFileName) != DocumentBeforeRun;
    if (!written) {
        keepStatus(status + QStringLiteral("; the run wrote no result document"));
        if (ExitAfterStop) return;
        if (qelui::shell().question(this, QString::fromLatin1(application_title),
                                    QStringLiteral("The run of %1 wrote no result document.\n"
                                                   "View its log (%2)?")
                                        .arg(CurrentFile, LogFileName)))
            ViewLogFile();
        return;
    }
    QString kept = status + QStringLiteral("; the results are in ") + folder_of(ResultFileName);
    if (ExitAfterStop) {
        keepStatus(kept);
        return;
    }
    const QString xml = xmlResultNote();
    if (!xml.isEmpty()) kept += QStringLiteral("; ") + xml;
    keepStatus(kept);
    openResult();
}
