#include "qelecore_thread.h"

#include <QDir>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "run/qelestart.h"
#include "settings/settings.h"
#include "sumstats/sumstat.h"

TQelecore::Engine TQelecore::engine = qelestart;

namespace {
// The worker whose engine is running; the engine's progress call, made on
// that worker, consults it.
std::atomic<TQelecore*> running_worker{nullptr};

// The folder of a file, up to and including its last separator.
QString folder_of(const QString& path) {
    const int slash = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return path.left(slash + 1);
}
} // namespace

TQelecore::TQelecore(const QString& core_dir, const QString& current_file)
    : core_dir_(QString(core_dir).replace(QLatin1Char('\\'), QLatin1Char('/'))), current_file_(current_file) {
}

TQelecore::~TQelecore() {
    Terminate();
    WaitFor();
}

void TQelecore::Resume() {
    {
        const std::lock_guard<std::mutex> hold(gate_);
        paused_ = false;
        if (!started_) {
            started_ = true;
            start();
            return;
        }
    }
    resumed_.notify_all();
}

void TQelecore::Suspend() {
    const std::lock_guard<std::mutex> hold(gate_);
    paused_ = true;
}

bool TQelecore::Suspended() const {
    const std::lock_guard<std::mutex> hold(gate_);
    return paused_;
}

void TQelecore::Terminate() {
    terminated_ = true;
    {
        const std::lock_guard<std::mutex> hold(gate_);
        paused_ = false;
    }
    resumed_.notify_all();
}

void TQelecore::WaitFor() {
    bool started;
    {
        const std::lock_guard<std::mutex> hold(gate_);
        started = started_;
    }
    if (started) wait();
}

void TQelecore::SetLowerPriority(bool lower) {
    // Relative to the window thread's nice value: a program started under
    // nice must not ask for a raise it may not have.
    base_nice_ = getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)));
    lower_priority_ = lower;
    priority_chosen_ = true;
    applyPriority();
}

// Linux gives each thread its own nice value, addressed by its thread id.
void TQelecore::applyPriority() {
    const long id = thread_id_;
    if (id && priority_chosen_)
        setpriority(PRIO_PROCESS, static_cast<id_t>(id), base_nice_ + (lower_priority_ ? 1 : 0));
}

bool TQelecore::TerminateRequested() {
    TQelecore* w = running_worker;
    return w && w->terminated_;
}

void TQelecore::PauseGate() {
    TQelecore* w = running_worker;
    if (!w || QThread::currentThread() != w) return;
    std::unique_lock<std::mutex> hold(w->gate_);
    w->resumed_.wait(hold, [w] { return !w->paused_; });
}

void TQelecore::run() {
    Finished = false;
    thread_id_ = static_cast<long>(syscall(SYS_gettid));
    applyPriority();
    running_worker = this;
    const QByteArray core = core_dir_.toLocal8Bit();
    // The engine writes its batch summaries (and the seed note) into the
    // working directory of the process, which for the front end is wherever
    // it was started from: the run puts them beside the open file instead.
    // The window thread keeps every path absolute, whatever the working
    // directory is meanwhile.
    const QString folder = folder_of(current_file_);
    const QString kept = QDir::currentPath();
    const bool moved = !folder.isEmpty() && QDir::setCurrent(folder);
    if (SumStat.in_use) {
        const QByteArray folder = folder_of(current_file_).toLocal8Bit();
        SumStat.readDefSSFile(my_string((folder + "ssdefs.txt").constData()));
        SumStat.output_path = my_string((folder + "ssOutput.txt").constData());
    }
    Outcome = engine(core.constData());
    if (moved) QDir::setCurrent(kept);
    if (SumStat.in_use) {
        SumStat.append = true;
        SumStat.writeToFile(1);
    }
    running_worker = nullptr;
    Finished = true;
}
