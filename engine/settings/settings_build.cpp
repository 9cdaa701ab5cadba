// What differs between the console engines and the front end's build of the
// engine: the progress report with the stop request, and the lookup of a key
// in a settings file. This is the one source compiled once for each build
// (QEL_FRONTEND_BUILD for the front end's).
#include <algorithm>
#include <cctype>
#include <cstring>
#include <iostream>

#include "glbobj.h"
#include "settings.h"
#include "settings_file.h"

// A request made before the work is counted waits for the count (Stop at
// the very start of a run stops it at its first look after the count).
bool settings::stop_asked() {
#ifdef QEL_FRONTEND_BUILD
    pause_gate();
#endif
    if (!StopFlag && (work_counted || global_work_to_do > 0) && terminate_requested()) stop_run();
    return StopFlag != 0;
}

void settings::print_message() {
#ifdef QEL_FRONTEND_BUILD
    if (silentQelevand) return;
    // The front end shows the status text and the counters itself.
    stop_asked();
#else
    // A console engine is stopped from outside (the front end's Stop) as the
    // front end's build is, whatever its console shows.
    stop_asked();
    if (silentQelevand) return;
    // "p% : " followed by the status text, p the percentage of the planned
    // work done (whole, at most 100); the status text alone while no work is
    // planned. Long loops call this at every step, so the line is built on the
    // stack and old_message is only rewritten when the line has changed.
    char line[message_size + 16];
    const double to_do = global_work_to_do;
    if (to_do > 0) {
        const double p = 100.0 * global_work_done / to_do;
        const int percent = p > 100.0 ? 100 : static_cast<int>(p);
        c_snprintf(line, sizeof line, "%d%% : %s", percent, message);
    } else {
        c_snprintf(line, sizeof line, "%s", message);
    }
    if (old_message == line) return;
    std::cout << line << '\n';
    old_message = line;
#endif
}

namespace settings_lookup {

namespace {
const char* const section_name = "Setting for Calculations";
} // namespace

bool value_of(const char* key, char* value, int size, const char* file_name) {
#ifdef QEL_FRONTEND_BUILD
    return GetPrivateProfileStringA(section_name, key, "", value, static_cast<unsigned>(size), file_name) !=
           0;
#else
    return GetPrivateProfileString(section_name, key, "", value, size, file_name) != 0;
#endif
}

bool names(const std::string& line_key, const char* key) {
#ifdef QEL_FRONTEND_BUILD
    // The profile-string service compares keys without regard to case.
    return line_key.size() == std::strlen(key) &&
           std::equal(line_key.begin(), line_key.end(), key, [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) ==
                      std::tolower(static_cast<unsigned char>(b));
           });
#else
    return line_key == key;
#endif
}

std::vector<ProfileKeyLine> key_lines(const char* file_name) {
#ifdef QEL_FRONTEND_BUILD
    return profile_section_keys(section_name, file_name);
#else
    return settings_file_key_lines(file_name);
#endif
}

void after_unreadable_file([[maybe_unused]] settings& s) {
#ifdef QEL_FRONTEND_BUILD
    s.reset_initial_values();
#endif
}

bool defaults_for_missing_section([[maybe_unused]] settings& s, [[maybe_unused]] const char* file_name) {
#ifdef QEL_FRONTEND_BUILD
    char section[100];
    if (GetPrivateProfileSectionA(section_name, section, sizeof section, file_name) == 0) {
        s.reset_initial_values();
        return true;
    }
#endif
    return false;
}

} // namespace settings_lookup
