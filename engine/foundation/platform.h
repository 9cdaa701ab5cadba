// Operating-system services the engine needs, in one place: a millisecond
// clock, directories and files, the process id, and number conversions that
// always use the C numeric locale (a front end may switch the process locale
// to one whose decimal mark is a comma; result files must not change with it).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

// Milliseconds of wall time from a monotonic clock; the engine measures
// elapsed times as differences of two readings.
int32_t platform_clock_ms();

// Creates one directory level; an existing directory counts as success.
bool platform_make_directory(const char* path);
bool platform_is_directory(const char* path);
// Removes the name itself: a symbolic link is removed, not its target, and
// nothing is truncated.
bool platform_delete_file(const char* path);
// Whether path names a symbolic link (the link itself is examined).
bool platform_is_symlink(const char* path);
// Creates the file at path anew and opens it for writing in binary mode.
// Whatever held the name before (a file, a hard link or a symbolic link) is
// removed first and a symbolic link is never followed, so that what is
// written cannot reach a file elsewhere. Null when the file cannot be made.
std::FILE* platform_create_file(const char* path);
int platform_process_id();

// Records the name the program was started under (argv[0]), resolved now
// against the working directory, or against the search path when it is a bare
// name, for platform_program_directory.
void platform_set_program_argument(const char* argv0);
// The directory holding the running program: absolute, every link resolved,
// with '/' separators and a trailing '/'; "" when it cannot be found.
std::string platform_program_directory();

// snprintf and strtod in the C numeric locale.
int c_snprintf(char* buffer, std::size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));
double c_strtod(const char* text, char** end);

// The profile-string service of the front end's settings reader: a lookup in
// an ini-style file (sections "[name]", "key=value" lines, ";" or "#" comment
// lines), section names and keys compared without regard to case and values
// trimmed of surrounding blanks. Both answer the number of characters copied
// into `returned` (at most size - 1, NUL-terminated).
//
// The value of `key` in `section`; `default_text` when the file, the section or
// the key is missing.
unsigned GetPrivateProfileStringA(const char* section, const char* key, const char* default_text,
                                  char* returned, unsigned size, const char* file_name);
// The lines of `section`, each followed by a NUL, the whole ended by a second
// NUL; 0 when the section is missing or empty, size - 2 when cut.
unsigned GetPrivateProfileSectionA(const char* section, char* returned, unsigned size, const char* file_name);
