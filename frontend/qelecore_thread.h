// The worker thread of an in-process run: it calls the front end's build of
// the batch driver on the run file the window wrote, while the window thread
// shows its progress. Made idle; the first Resume starts it.
#pragma once

#include <QString>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <mutex>

class TQelecore : public QThread {
  public:
    // The batch driver the worker runs, given the core directory; its result
    // is the batch's outcome (0 when every project ran). qelestart unless a
    // test puts its own in.
    using Engine = int (*)(const char* core_dir);
    static Engine engine;

    // core_dir: the program directory (trailing slash); current_file: the
    // open project or batch, whose folder holds the summary-statistics files.
    TQelecore(const QString& core_dir, const QString& current_file);
    ~TQelecore() override;
    TQelecore(const TQelecore&) = delete;
    TQelecore& operator=(const TQelecore&) = delete;

    // Starts the idle worker or lets a paused one go on.
    void Resume();
    // The worker holds at its next progress call, where the engine's state is
    // whole, until Resume.
    void Suspend();
    // Asks the engine to stop at its next progress call; a paused worker is
    // let go so that it can.
    void Terminate();
    bool Terminated() const { return terminated_; }
    bool Suspended() const;
    // Waits for the worker to end.
    void WaitFor();
    // One step below the calling (window) thread's priority, for the long
    // phase-file generation; takes effect when the worker runs.
    void SetLowerPriority(bool lower);

    // On when the batch driver has returned.
    std::atomic<bool> Finished{false};
    // The batch driver's result, valid once Finished is on.
    std::atomic<int> Outcome{0};

    // The hooks of the engine's progress call (registered by the main
    // window): whether the running worker was told to stop, and the pause
    // gate, which holds the worker while it is suspended.
    static bool TerminateRequested();
    static void PauseGate();

  protected:
    void run() override;

  private:
    void applyPriority();

    QString core_dir_, current_file_;
    std::atomic<bool> terminated_{false};
    std::atomic<bool> lower_priority_{false};
    std::atomic<bool> priority_chosen_{false};
    std::atomic<int> base_nice_{0};
    std::atomic<long> thread_id_{0};
    mutable std::mutex gate_;
    std::condition_variable resumed_;
    bool paused_ = false;
    bool started_ = false;
};
