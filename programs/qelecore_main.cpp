// The console engines qelecore64 and qelecore.
//
// A terminate signal (what the front end's Stop sends) stops the run as the
// front end's own Stop does: at the engine's next progress report once its
// work is counted, with the result document closed and the working copies
// removed. A second signal ends the program at once.
//
// No thread of the run is interrupted by the signal: every thread blocks it
// (the engine's threads inherit the mask of the one that starts them), and
// a thread of its own waits for it and raises the stop. A handler run in
// the middle of a computation is harmless on a kernel that saves and
// restores the thread's registers, but not under qemu-i386 (7.2), which
// gives the interrupted thread back wrong x87 registers (the 32-bit
// program's floating-point results of every call, -mfpmath=sse or not):
// threads making the simulated loci of the scan for loci under selection
// then went on computing without end (a coalescent drawn from a rate that
// is no number never ends), and the stop waited for them.
#include <pthread.h>

#include <atomic>
#include <csignal>
#include <system_error>
#include <thread>

#include "run/qelecore35.h"
#include "settings/settings.h"

namespace {
std::atomic<bool> stop_signalled{false};

bool stop_asked() {
    return stop_signalled.load(std::memory_order_acquire);
}

// Where the watching thread cannot be started: the handler, on whichever
// thread the signal finds.
volatile std::sig_atomic_t stop_handled = 0;
extern "C" void on_terminate_signal(int) {
    stop_handled = 1;
}
bool stop_asked_by_handler() {
    return stop_handled != 0;
}

void watch_terminate_signal(sigset_t terminate) {
    int signal = 0;
    while (sigwait(&terminate, &signal) != 0) {
    }
    stop_signalled.store(true, std::memory_order_release);
    while (sigwait(&terminate, &signal) != 0) {
    }
    // The second signal takes its default action, on this thread alone
    // unblocked: the program ends.
    std::signal(SIGTERM, SIG_DFL);
    pthread_sigmask(SIG_UNBLOCK, &terminate, nullptr);
    std::raise(SIGTERM);
}

void take_terminate_signal() {
    sigset_t terminate;
    sigemptyset(&terminate);
    sigaddset(&terminate, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &terminate, nullptr);
    try {
        std::thread(watch_terminate_signal, terminate).detach();
        settings::terminate_requested = stop_asked;
        return;
    } catch (const std::system_error&) {
        pthread_sigmask(SIG_UNBLOCK, &terminate, nullptr);
    }
    struct sigaction action = {};
    action.sa_handler = on_terminate_signal;
    sigemptyset(&action.sa_mask);
    // The first signal asks; the handler then gives way to the default.
    action.sa_flags = SA_RESETHAND | SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    settings::terminate_requested = stop_asked_by_handler;
}
} // namespace

int main(int argc, char* argv[]) {
    // Before any other thread is started.
    take_terminate_signal();
    return qelecore_main(argc, argv);
}
