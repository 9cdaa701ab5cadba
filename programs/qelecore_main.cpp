// The console engines qelecore64 and qelecore.
//
// A terminate signal (what the front end's Stop sends) stops the run as the
// front end's own Stop does: at the engine's next progress report once its
// work is counted, with the result document closed and the working copies
// removed. A second signal ends the program at once.
#include <csignal>

#include "run/qelecore35.h"
#include "settings/settings.h"

namespace {
volatile std::sig_atomic_t stop_signalled = 0;

extern "C" void on_terminate_signal(int) { stop_signalled = 1; }

bool stop_asked() { return stop_signalled != 0; }
} // namespace

int main(int argc, char* argv[]) {
    struct sigaction action = {};
    action.sa_handler = on_terminate_signal;
    sigemptyset(&action.sa_mask);
    // The first signal asks; the handler then gives way to the default.
    action.sa_flags = SA_RESETHAND | SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    settings::terminate_requested = stop_asked;
    return qelecore_main(argc, argv);
}
