// The console engines qelecore64 and qelecore.
//
// A terminate signal (what the front end's Stop sends), an interrupt (Ctrl-C)
// or a hang-up (the terminal closed) stops the run as the front end's own
// Stop does: at the engine's next progress report once its work is counted,
// with the result document closed and the working copies removed. Signals
// that come within a second of the first are that one request made again
// before the run could answer it (GNU timeout sends its signal to the program
// and then to the program's whole process group; Ctrl-C reaches every program
// of a job): they change nothing. A signal that comes later ends the program
// at once, by that signal.
//
// A signal that the program was started to ignore stays ignored: nohup's
// hang-up, the interrupt of a job that a script started in the background.
// While the program waits for a key after a missing file, a signal ends it
// at once: nothing runs that could answer it.
//
// No thread of the run is interrupted by the signals: every thread blocks
// them (the engine's threads inherit the mask of the one that starts them),
// and a thread of its own waits for them. A handler run in the middle of a
// computation is harmless on a kernel that saves and restores the thread's
// registers, but not under qemu-i386 (7.2), which gives the interrupted
// thread back wrong x87 registers (the 32-bit program's floating-point
// results of every call, -mfpmath=sse or not): threads making the simulated
// loci of the scan for loci under selection then went on computing without
// end (a coalescent drawn from a rate that is no number never ends), and the
// stop waited for them.
#include <pthread.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <system_error>
#include <thread>

#include "foundation/platform.h"
#include "run/qelecore35.h"
#include "settings/settings.h"

namespace {
constexpr int stop_signals[] = {SIGTERM, SIGINT, SIGHUP};

std::atomic<bool> stop_signalled{false};
// When the first stop signal came; written before stop_signalled is set.
timespec first_signal{};

bool stop_asked() {
    return stop_signalled.load(std::memory_order_acquire);
}

// Takes one stop signal (on the watching thread, or in the handler): the
// first asks the run to stop, one within a second of it is the same request.
// True for a signal that comes later, and for any signal while the program
// waits for a key, with no run to stop: it ends the program.
bool ends_the_program() {
    if (waiting_for_key) return true;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    if (!stop_asked()) {
        first_signal = now;
        stop_signalled.store(true, std::memory_order_release);
        return false;
    }
    return now.tv_sec - first_signal.tv_sec > 1 ||
           (now.tv_sec - first_signal.tv_sec == 1 && now.tv_nsec >= first_signal.tv_nsec);
}

// The one place where the program ends itself at once: the signal takes its
// default action, on this thread alone unblocked.
[[noreturn]] void end_at_once(int signal) {
    std::signal(signal, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    std::raise(signal);
    // Not reached: the default action of each of the signals ends the program.
    _exit(128 + signal);
}

void watch_stop_signals(sigset_t signals) {
    for (;;) {
        int signal = 0;
        if (sigwait(&signals, &signal) == 0 && ends_the_program()) {
            // A translation's unfinished target goes with the program.
            platform_remove_temporary_files();
            end_at_once(signal);
        }
    }
}

// Where the watching thread cannot be started: the handler, on whichever
// thread the signal finds.
extern "C" void on_stop_signal(int signal) {
    if (ends_the_program()) end_at_once(signal);
}

bool ignored(int signal) {
    struct sigaction current = {};
    return sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

void take_stop_signals() {
    sigset_t signals;
    sigemptyset(&signals);
    for (const int signal : stop_signals)
        if (!ignored(signal)) sigaddset(&signals, signal);
    settings::terminate_requested = stop_asked;
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    try {
        std::thread(watch_stop_signals, signals).detach();
        return;
    } catch (const std::system_error&) {
        pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);
    }
    struct sigaction action = {};
    action.sa_handler = on_stop_signal;
    // One stop signal's handler at a time on a thread.
    action.sa_mask = signals;
    action.sa_flags = SA_RESTART;
    for (const int signal : stop_signals)
        if (sigismember(&signals, signal)) sigaction(signal, &action, nullptr);
}
} // namespace

int main(int argc, char* argv[]) {
    // Before any other thread is started.
    take_stop_signals();
    return qelecore_main(argc, argv);
}
