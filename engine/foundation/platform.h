// Operating-system services the engine needs, in one place: a millisecond
// clock, directories and files, the process id, and number conversions that
// always use the C numeric locale (a front end may switch the process locale
// to one whose decimal mark is a comma; result files must not change with it).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <istream>
#include <limits>
#include <streambuf>
#include <string>
#include <vector>

// Milliseconds of wall time from a monotonic clock; the engine measures
// elapsed times as differences of two readings.
int32_t platform_clock_ms();

// Creates one directory level; an existing directory counts as success.
bool platform_make_directory(const char* path);
bool platform_is_directory(const char* path);
// Whether path names a directory itself, not a symbolic link to one (trailing
// separators are ignored: "d/" is examined as "d").
bool platform_is_plain_directory(const char* path);
// Whether path names a regular file itself, not a symbolic link to one.
bool platform_is_regular_file(const char* path);
// Whether path leads to a regular file, a symbolic link being followed (an
// input may be reached through a link). Devices, pipes and folders do not:
// reading a device such as /dev/zero never ends, and opening a pipe blocks
// until something writes into it, so check before opening.
bool platform_leads_to_regular_file(const char* path);
// Whether anything at all lies at path (a symbolic link being followed).
bool platform_path_exists(const char* path);
// Whether the process may create and remove files in the directory path.
bool platform_can_write_directory(const char* path);
// Removes the name itself: a symbolic link is removed, not its target, and
// nothing is truncated.
bool platform_delete_file(const char* path);
// Whether path names a symbolic link (the link itself is examined).
bool platform_is_symlink(const char* path);

// How a file is opened for writing. A symbolic link at the name is never
// followed, so that what is written cannot reach a file elsewhere (a results
// folder received in an archive may hold links to the user's files).
enum class output_mode {
    // The file is made anew: whatever held the name before (a file, a hard
    // link, a symbolic link) is removed first.
    replace,
    // Writes go to the end of the regular file of that name, made when
    // missing; a link, a folder, a FIFO or a device there is refused.
    append,
    // The file is made only when nothing holds the name yet.
    create_new,
};

// Opens path for writing as `mode` says: a descriptor, or -1 when the file
// cannot be made or opened.
int platform_open_output(const char* path, output_mode mode);
// Creates the file at path anew (output_mode::replace) and opens it for
// writing in binary mode. Null when the file cannot be made.
std::FILE* platform_create_file(const char* path);
// Copies the regular file at source byte for byte to target, through a
// temporary file beside target (target + ".part") that takes target's name
// only once the whole copy is written: a failed copy leaves target as it was,
// and a link at target is replaced, not followed. False when the copy could
// not be made.
bool platform_copy_file(const char* source, const char* target);
// Whether a and b both lead to regular files holding the same bytes.
bool platform_same_content(const char* a, const char* b);

// A file that could not be written whole: its name and why (the system's
// reason for the failed opening, write or closing: a full disk, a file-size
// limit, a folder in the way).
struct lost_file {
    std::string path;
    std::string reason;
};
// The files whose opening, writing or closing failed since the last call,
// each once, in the order met, and the list emptied. Every output_file
// reports its failure here, so that a run can tell at its end whether all
// it wrote is whole, whatever wrote it.
std::vector<lost_file> platform_take_lost_files();

// A file being written, opened through platform_open_output: the engine's
// stream for every file a run writes. It is an iostream so that it can stand
// where the engine keeps its result document (settings::ResultFile), but it
// is never read. A failure to open it, or a write or a closing that loses
// anything, is reported once to the list of lost files.
class output_file : public std::iostream {
  public:
    output_file();
    output_file(const char* path, output_mode mode);
    ~output_file() override;
    output_file(const output_file&) = delete;
    output_file& operator=(const output_file&) = delete;

    // Opens path (closing any file open before); false and failbit when it
    // cannot be opened.
    bool open(const char* path, output_mode mode);
    bool is_open() const;
    // Writes out what is buffered and closes the file; false and failbit when
    // anything written was lost (a full disk) or nothing was open.
    bool close();
    // Cuts the open file to `size` bytes; writes go on at its new end.
    bool truncate(std::int64_t size);
    // Writes `text` where the line in progress ends: at once when the file
    // stands at the start of a line, else just after the next line end
    // written to it, or when it is closed. A note inserted into a document
    // then never splits one of its lines (a row of a table).
    void write_after_line(const std::string& text);

  protected:
    // Opens path as open does, but a failure is left to the caller to report.
    bool try_open(const char* path, output_mode mode);
    // The name under which a failure of the open file is reported (a file
    // written under a temporary name reports its target's).
    void report_as(const std::string& name) { buffer_.name = name; }
    static void report_lost_as(const std::string& name, const std::string& reason);

  private:
    // Buffers writes and hands them to the descriptor.
    class descriptor_buffer : public std::streambuf {
      public:
        ~descriptor_buffer() override;
        void attach(int fd, const char* path);
        bool is_open() const { return fd_ >= 0; }
        bool close();
        bool truncate(std::int64_t size);
        void write_after_line(const std::string& text);
        // Reports the file lost, with the reason errno gives, unless it was
        // reported already since it was opened.
        void lost();
        std::string name;

      protected:
        int_type overflow(int_type c) override;
        int sync() override;

      private:
        // Writes out the buffered characters; false once a write has failed.
        bool drain();
        // While a text waits for the end of the line in progress, the put
        // area ends where the characters buffered end, so that every
        // character comes through overflow, which looks for the line end.
        void hold_back_for_line_end();
        void put_waiting_text();
        int fd_ = -1;
        bool failed_ = false;
        bool reported_ = false;
        // The last character written out, and the text waiting for a line end.
        char last_ = '\n';
        std::string after_line_;
        char area_[8192];
    };
    descriptor_buffer buffer_;
};
// A file written under a temporary name beside its target, which takes the
// target's name only once it has been written whole (commit): a failed or
// short write never leaves a cut file under the target's name, and a file
// that held the name before stays as it was. A symbolic link at the name is
// replaced, not followed; a name held by anything but a file or a link (a
// folder, a device such as /dev/full) is refused.
class replacing_file : public output_file {
  public:
    // Makes the temporary file ("<target>.part", or "<target>.part<k>" when
    // that name is taken); not open when the target's name is held by
    // anything but a file or a link, or when no file can be made in its folder.
    explicit replacing_file(const char* target);
    // Removes the temporary file unless it was committed.
    ~replacing_file() override;
    // Whether the target's name is held by something that is not a file
    // (what made the constructor refuse it).
    bool target_refused() const { return target_refused_; }
    // Writes out and closes the temporary file and gives it the target's
    // name. False, the temporary file removed and the target as it was, when
    // a write failed (badbit), anything written was lost, or the name cannot
    // be given.
    bool commit();
    // Writes out and closes the temporary file, which commit names later (a
    // set of files that take their names together, once all are written).
    // False, as commit, when a write failed or anything written was lost.
    bool finish();

  private:
    std::string target_;
    std::string temporary_;
    bool target_refused_ = false;
    bool finished_ = false;
};

// Files written under temporary names (a replacing_file's "<target>.part",
// a translation's intermediate files), noted while they exist, so that a
// program ending at once leaves none of them behind.
//
// Notes the file at path, made under a temporary name.
void platform_note_temporary_file(const std::string& path);
// Removes a noted file and forgets it.
void platform_remove_temporary_file(const std::string& path);
// Removes every noted file, and keeps any from being noted, named, or
// removed afterwards (those calls then wait for the program's end): the
// last call of a program about to end itself at once (a second terminate
// signal), from whichever thread ends it.
void platform_remove_temporary_files();

// The bytes a file written in `folder` may still take: the space its file
// system leaves to the process (its free blocks less those kept for the
// administrator), and no more than the largest file the process may write
// (its file-size limit, which a test sets to make the room small).
// Unlimited when neither figure can be read.
double platform_disk_room(const char* folder);

// A number of bytes as a message gives it (1 KB being 1000 bytes): whole
// bytes below a kilobyte, whole kilobytes below a megabyte, whole megabytes
// below a gigabyte, else gigabytes with two decimals ("8.59 GB"); rounded
// up, or down.
enum class rounding { up, down };
std::string memory_text(double bytes, rounding direction = rounding::up);

int platform_process_id();
// The bytes this process may still take: the machine's physical memory less
// what the process holds in it, and no more than the process can still map
// wherever it runs: within its limits of address space and of data, the
// commit limit of a kernel that does not overcommit, the limit of its
// memory control group (a container's), and its address space
// (4 GB for the 32-bit program, natively or under an emulator). A list of
// values kept for a long run of replicates is measured against it before the
// first replicate, rather than failing, or being killed, after hours of them.
// The check reads the figures the system keeps and maps no memory, so that
// it takes none of the room from other threads of the process, or from the
// emulator that runs it, while it looks: the 32-bit program only asks for a
// few pages of no access, one at a time, to find the top of its addresses.
double platform_memory_room();
// Two parts of that check, on the texts the system gives them. What a kernel
// that never overcommits will still charge, from /proc/meminfo's CommitLimit
// and Committed_AS, less the administrator's reserve and the process's share
// of the user's reserve (a 32nd of its address space, at most the reserve).
double strict_commit_room(std::istream& meminfo, double admin_reserve, double user_reserve,
                          double address_used);
// The addresses from low up to top that no mapping of /proc/self/maps (lines
// "begin-end ..." in hexadecimal, in increasing order) holds.
double free_address_space(std::istream& maps, double low, double top);
// The top of the 32-bit program's address space: 4 GB natively (less the
// pages the kernel keeps), or what an emulator gives it (qemu-i386's -R, or
// the room its host leaves), which no figure of the system shows. It lies
// above every mapping of /proc/self/maps; above the highest, the pages that
// can_be_mapped(address) admits are searched for the first that cannot be
// mapped (pages of `page` bytes, each looked at once, about 20 of them).
std::uint64_t address_space_top(std::istream& maps, std::uint64_t page,
                                const std::function<bool(std::uint64_t)>& can_be_mapped);
// What the memory control groups of the process leave it, from the lines of
// /proc/self/cgroup ("0::/path" of version 2, "4:memory:/path" of version 1)
// and the groups' files under `mount` (/sys/fs/cgroup): over its own group
// and each group above it, the least of the group's limit less what its
// members hold, the file cache that the kernel drops before it reaches the
// limit set aside. Where the group's path is not under the mount (a
// container shows its own group as the mount's root), the root stands for
// it. Unlimited where no group limits memory.
double cgroup_memory_room(std::istream& self_cgroup, const std::string& mount);
// Whether the process's standard input is a terminal, where someone can answer
// a question; a pipe, a file or /dev/null is not.
bool platform_stdin_is_terminal();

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
// The keys of the "key=value" lines of `section`, as the two functions above
// see them, each with its line number in the file (from 1); none when the file
// or the section is missing.
struct ProfileKeyLine {
    int line;
    std::string key;
};
std::vector<ProfileKeyLine> profile_section_keys(const char* section, const char* file_name);
