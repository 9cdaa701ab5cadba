// The console programs the build made, for the tests that start them: the
// 64-bit program, and the 32-bit one where a 32-bit compiler was at hand,
// started by the kernel and, wherever qemu-i386 is installed, under that
// user-mode emulator as well. The emulator gives the program an address
// space of its own inside the emulator's, which the program must take as it
// finds it; a machine whose kernel runs 32-bit programs would otherwise
// never test that way, and one whose kernel cannot would test no other.
#pragma once

#include <cerrno>
#include <chrono>
#include <ostream>
#include <string>
#include <vector>

#include "support/test_files.h"

struct ConsoleProgramRun {
    std::string path;
    // Started under qemu-i386 rather than by the kernel.
    bool emulated = false;
};

// The name of a test instance: the program's file name, with "_qemu" when
// it runs under the emulator.
inline std::string instance_name(const ConsoleProgramRun& run) {
    return run.path.substr(run.path.find_last_of('/') + 1) + (run.emulated ? "_qemu" : "");
}

inline void PrintTo(const ConsoleProgramRun& run, std::ostream* out) {
    *out << instance_name(run);
}

inline std::vector<ConsoleProgramRun> console_programs() {
    std::vector<ConsoleProgramRun> list = {{QELECORE64_PATH, false}};
#ifdef QELECORE_PATH
    list.push_back({QELECORE_PATH, false});
    list.push_back({QELECORE_PATH, true});
#endif
    return list;
}

// What comes before the program's path in the command that starts `run`:
// nothing, or the emulator. `skip` tells why this machine cannot make the
// run ("" when it can): the emulator is not installed, or the kernel cannot
// execute the program (its emulated instance runs it then).
inline std::vector<std::string> command_prefix(const ConsoleProgramRun& run, std::string& skip) {
    skip.clear();
    if (run.emulated) {
        const std::string emulator = find_program("qemu-i386");
        if (emulator.empty()) skip = "qemu-i386 is not installed";
        return {emulator};
    }
    int start_error = 0;
    const int pid = start_program({run.path, "-help"}, -1, "/dev/null", "/dev/null", &start_error);
    if (pid >= 0)
        wait_program(pid, std::chrono::seconds(60));
    else if (start_error == ENOEXEC)
        skip = "the kernel cannot execute " + run.path + "; the instance " + instance_name({run.path, true}) +
               " runs it under qemu-i386";
    return {};
}
