// The settings file as its reader and its writer share it: the keys of the
// settings members, made from the list of members, and the few services of
// the reader whose build differs between the console engines and the front
// end (settings_build.cpp). Used by the settings sources only.
#pragma once

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "../foundation/platform.h"
#include "settings.h"

// The member a key stores into.
using MemberRef = std::variant<int settings::*, double settings::*, bool settings::*, my_string settings::*>;

// One key of the settings file and its member. A key that the file lacks,
// or gives no value, takes the member's default.
struct KeyBinding {
    const char* key;
    MemberRef member;
};

// Every key of the list of members, in its order (the order in which the
// reader reads them).
inline constexpr KeyBinding settings_keys[] = {
#define QEL_SETTING(type, name, value, reset, key) QEL_KEY_##key(name)
#define QEL_KEY_KEY_ALWAYS(name) {#name, &settings::name},
#define QEL_KEY_KEY_PRESENT(name) {#name, &settings::name},
#define QEL_KEY_NO_KEY(name)
#include "settings_members.def"
#undef QEL_KEY_NO_KEY
#undef QEL_KEY_KEY_PRESENT
#undef QEL_KEY_KEY_ALWAYS
#undef QEL_SETTING
};

// The older name of ComputeAllHaplotypesEM, read when present after every
// other key, so that it wins when both names are given.
inline constexpr KeyBinding older_key = {"EMEstimHaplFreqs", &settings::ComputeAllHaplotypesEM};

// The key of a line of a settings file as the engine's lookup sees it: the
// whole text before the first "=" of a line that is not a comment, without the
// blanks around it, so that a key never matches inside a longer key
// (GammaAValue in MismatchGammaAValue) or a comment. A carriage return ending
// the line is not part of it. False for comment lines and lines without "=".
bool key_of_settings_line(const char* text, int length, int& begin, int& end, int& equals);
// The key lines of a settings file as the engine's own lookup reads them,
// with their line numbers (from 1).
std::vector<ProfileKeyLine> settings_file_key_lines(const char* file_name);

// Whether the writer writes `key`: the keys it leaves out are not missed by
// the reader's log.
bool written_by_the_writer(std::string_view key);

// The table of asked keys: the keys that the analyses of a task bit, or a
// switch of them, read. The reader names the keys of it that a file lacks.
// Whether an analysis that s asks for (by its task bits and its switches)
// reads `key`.
bool read_by_an_asked_analysis(const settings& s, std::string_view key);
// Whether `key` switches on an analysis, or a part of one, of a task bit that
// s asks for (or of no bit: what every run may do).
bool switches_an_asked_analysis(const settings& s, std::string_view key);
// Every key that the sections of task bit `bit` read, their switches
// included, in the table's order: the keys the user's guide gives the bit.
std::vector<std::string> keys_read_by_task_bit(int bit);

// The services of the build (settings_build.cpp): the console engines look
// keys up with the engine's own reader of the file, the front end with the
// profile-string functions, which compare keys without regard to case and
// read a file without the settings section as the defaults.
namespace settings_lookup {
// The value of `key` in the section "Setting for Calculations", cut to size
// characters; false when the file does not give it.
bool value_of(const char* key, char* value, int size, const char* file_name);
// Whether the key of a line names `key` for the build's lookup.
bool names(const std::string& line_key, const char* key);
// The key lines of the section, with their line numbers.
std::vector<ProfileKeyLine> key_lines(const char* file_name);
// The front end's build restores the defaults of `s` when its settings file
// cannot be read; the console engines keep what they have.
void after_unreadable_file(settings& s);
// True, with the defaults of `s` restored, when the front end's build finds
// no settings section in the file; always false in the console engines.
bool defaults_for_missing_section(settings& s, const char* file_name);
} // namespace settings_lookup
