#include "platform.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <limits>
#include <locale.h>
#include <mutex>
#include <sstream>
#include <string>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <utility>
#include <vector>

int32_t platform_clock_ms() {
    using namespace std::chrono;
    auto ms = duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    // Wraps after about 24 days of uptime like the 32-bit tick counter it replaces;
    // elapsed times are differences taken within one run.
    return static_cast<int32_t>(static_cast<uint32_t>(ms));
}

bool platform_make_directory(const char* path) {
    if (::mkdir(path, 0777) == 0) return true;
    return errno == EEXIST && platform_is_directory(path);
}

bool platform_is_directory(const char* path) {
    struct stat st;
    return ::stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

bool platform_is_plain_directory(const char* path) {
    // lstat of "d/" would follow a link named d: the name is examined without
    // its trailing separators.
    std::string name = path;
    while (name.size() > 1 && name.back() == '/')
        name.pop_back();
    struct stat st;
    return ::lstat(name.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool platform_is_regular_file(const char* path) {
    struct stat st;
    return ::lstat(path, &st) == 0 && S_ISREG(st.st_mode);
}

bool platform_can_write_directory(const char* path) {
    // The effective ids decide, as they do for the files made there.
    return ::faccessat(AT_FDCWD, path, W_OK | X_OK, AT_EACCESS) == 0;
}

bool platform_delete_file(const char* path) {
    return ::unlink(path) == 0;
}

bool platform_is_symlink(const char* path) {
    struct stat st;
    return ::lstat(path, &st) == 0 && S_ISLNK(st.st_mode);
}

int platform_open_output(const char* path, output_mode mode) {
    if (mode == output_mode::create_new)
        return ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (mode == output_mode::replace) {
        // A name that cannot be removed (a directory, no permission) makes the
        // exclusive creation below fail.
        ::unlink(path);
        return ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    }
    // O_NONBLOCK keeps the opening of a FIFO from waiting for a reader; the
    // descriptor blocks again once it is known to be a regular file.
    const int fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0666);
    if (fd < 0) return -1;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ::fcntl(fd, F_SETFL, O_APPEND) != 0) {
        ::close(fd);
        // Not a file to append to (a FIFO, a device).
        errno = ENOTSUP;
        return -1;
    }
    return fd;
}

bool platform_leads_to_regular_file(const char* path) {
    struct stat st;
    return ::stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

bool platform_path_exists(const char* path) {
    struct stat st;
    return ::stat(path, &st) == 0;
}

std::FILE* platform_create_file(const char* path) {
    const int fd = platform_open_output(path, output_mode::replace);
    if (fd < 0) return nullptr;
    std::FILE* file = ::fdopen(fd, "wb");
    if (!file) ::close(fd);
    return file;
}

bool platform_copy_file(const char* source, const char* target) {
    // A pipe or a device would block the copy or never end it.
    if (!platform_leads_to_regular_file(source)) return false;
    std::ifstream in(source, std::ios::in | std::ios::binary);
    replacing_file out(target);
    if (!in.is_open() || !out.is_open()) return false;
    // An empty source leaves failbit from the stream copy; only a bad read or
    // write is a failure, and so is a close that lost data.
    out << in.rdbuf();
    return !in.bad() && out.commit();
}

bool platform_same_content(const char* a, const char* b) {
    if (!platform_leads_to_regular_file(a) || !platform_leads_to_regular_file(b)) return false;
    std::ifstream first(a, std::ios::in | std::ios::binary);
    std::ifstream second(b, std::ios::in | std::ios::binary);
    if (!first.is_open() || !second.is_open()) return false;
    return std::equal(std::istreambuf_iterator<char>(first), std::istreambuf_iterator<char>(),
                      std::istreambuf_iterator<char>(second), std::istreambuf_iterator<char>()) &&
           !first.bad() && !second.bad();
}

// ---------------------------------------------------------------------------
// Output files

namespace {
// The files lost since the list was last taken. Made once and never
// destroyed: a file closed while the program ends may still report.
struct LostFiles {
    std::mutex lock;
    std::vector<lost_file> files;
};
LostFiles& lost_files() {
    static LostFiles* list = new LostFiles;
    return *list;
}

void report_lost(const std::string& path, const std::string& reason) {
    LostFiles& list = lost_files();
    std::lock_guard<std::mutex> hold(list.lock);
    for (const lost_file& f : list.files)
        if (f.path == path) return;
    list.files.push_back({path, reason});
}

std::string system_reason(int error) {
    return error ? std::strerror(error) : "nothing could be written";
}
} // namespace

std::vector<lost_file> platform_take_lost_files() {
    LostFiles& list = lost_files();
    std::lock_guard<std::mutex> hold(list.lock);
    return std::exchange(list.files, {});
}

output_file::descriptor_buffer::~descriptor_buffer() {
    close();
}

void output_file::descriptor_buffer::attach(int fd, const char* path) {
    fd_ = fd;
    failed_ = false;
    reported_ = false;
    last_ = '\n';
    after_line_.clear();
    name = path;
    setp(area_, area_ + sizeof area_);
}

void output_file::descriptor_buffer::lost() {
    const int error = errno;
    if (reported_) return;
    reported_ = true;
    report_lost(name, system_reason(error));
}

bool output_file::descriptor_buffer::drain() {
    const char* next = pbase();
    const char* end = pptr();
    if (end > next) last_ = end[-1];
    while (!failed_ && next < end) {
        errno = 0;
        const ssize_t n = ::write(fd_, next, static_cast<std::size_t>(end - next));
        if (n > 0) {
            next += n;
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            failed_ = true;
            lost();
        }
    }
    setp(area_, area_ + sizeof area_);
    if (!after_line_.empty()) hold_back_for_line_end();
    return !failed_;
}

void output_file::descriptor_buffer::hold_back_for_line_end() {
    const int used = static_cast<int>(pptr() - area_);
    setp(area_, area_ + used);
    pbump(used);
}

void output_file::descriptor_buffer::put_waiting_text() {
    std::string text;
    text.swap(after_line_);
    const int used = static_cast<int>(pptr() - area_);
    setp(area_, area_ + sizeof area_);
    pbump(used);
    sputn(text.data(), static_cast<std::streamsize>(text.size()));
}

output_file::descriptor_buffer::int_type output_file::descriptor_buffer::overflow(int_type c) {
    if (fd_ < 0) return traits_type::eof();
    if (pptr() == area_ + sizeof area_ && !drain()) return traits_type::eof();
    // The whole area again where it was held back for a line end.
    const int used = static_cast<int>(pptr() - area_);
    setp(area_, area_ + sizeof area_);
    pbump(used);
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
        const char ch = traits_type::to_char_type(c);
        *pptr() = ch;
        pbump(1);
        if (!after_line_.empty()) {
            if (ch == '\n')
                put_waiting_text();
            else
                hold_back_for_line_end();
        }
    }
    return traits_type::not_eof(c);
}

void output_file::descriptor_buffer::write_after_line(const std::string& text) {
    if (fd_ < 0 || text.empty()) return;
    const char last = pptr() > pbase() ? pptr()[-1] : last_;
    after_line_ += text;
    if (last == '\n')
        put_waiting_text();
    else
        hold_back_for_line_end();
}

int output_file::descriptor_buffer::sync() {
    return fd_ >= 0 && drain() ? 0 : -1;
}

bool output_file::descriptor_buffer::truncate(std::int64_t size) {
    if (fd_ < 0 || !drain()) return false;
    if (::ftruncate(fd_, static_cast<off_t>(size)) == 0) return true;
    lost();
    return false;
}

bool output_file::descriptor_buffer::close() {
    if (fd_ < 0) return false;
    if (!after_line_.empty()) put_waiting_text();
    bool written = drain();
    if (::close(fd_) != 0) {
        written = false;
        lost();
    }
    fd_ = -1;
    // Writes after closing reach overflow and fail there.
    setp(nullptr, nullptr);
    return written;
}

output_file::output_file() : std::iostream(nullptr) {
    init(&buffer_);
}

output_file::output_file(const char* path, output_mode mode) : output_file() {
    open(path, mode);
}

output_file::~output_file() = default;

bool output_file::open(const char* path, output_mode mode) {
    if (try_open(path, mode)) return true;
    report_lost(path, "it could not be opened (" + system_reason(errno) + ")");
    return false;
}

bool output_file::try_open(const char* path, output_mode mode) {
    if (buffer_.is_open()) buffer_.close();
    const int fd = platform_open_output(path, mode);
    if (fd < 0) {
        setstate(std::ios::failbit);
        return false;
    }
    buffer_.attach(fd, path);
    clear();
    return true;
}

void output_file::report_lost_as(const std::string& name, const std::string& reason) {
    report_lost(name, reason);
}

bool output_file::is_open() const {
    return buffer_.is_open();
}

bool output_file::close() {
    if (buffer_.close()) return true;
    setstate(std::ios::failbit);
    return false;
}

bool output_file::truncate(std::int64_t size) {
    if (buffer_.truncate(size)) return true;
    setstate(std::ios::badbit);
    return false;
}

void output_file::write_after_line(const std::string& text) {
    buffer_.write_after_line(text);
}

namespace {
// Whether something other than a regular file or a symbolic link holds the
// name (a folder, a device, a FIFO, a socket).
bool held_by_other_than_a_file(const char* path) {
    struct stat st;
    return ::lstat(path, &st) == 0 && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode);
}
} // namespace

namespace {
// The temporary files noted, and the lock that makes noting, naming and
// removing them one step each. Once every noted file has been removed for
// a program ending at once, the lock is kept.
std::mutex& temporaries_lock() {
    static std::mutex lock;
    return lock;
}
std::vector<std::string>& temporaries() {
    static std::vector<std::string> files;
    return files;
}
void forget_temporary(const std::string& path) {
    std::vector<std::string>& files = temporaries();
    const auto at = std::find(files.begin(), files.end(), path);
    if (at != files.end()) files.erase(at);
}
} // namespace

void platform_note_temporary_file(const std::string& path) {
    const std::lock_guard<std::mutex> hold(temporaries_lock());
    temporaries().push_back(path);
}

void platform_remove_temporary_file(const std::string& path) {
    const std::lock_guard<std::mutex> hold(temporaries_lock());
    ::unlink(path.c_str());
    forget_temporary(path);
}

void platform_remove_temporary_files() {
    temporaries_lock().lock();
    for (const std::string& path : temporaries())
        ::unlink(path.c_str());
    temporaries().clear();
}

std::string memory_text(double bytes, rounding direction) {
    const auto rounded = [direction](double x) {
        return direction == rounding::up ? std::ceil(x) : std::floor(x);
    };
    char text[64];
    if (bytes >= 1e9)
        c_snprintf(text, sizeof text, "%.2f GB", rounded(bytes / 1e7) / 100);
    else if (bytes >= 1e6)
        c_snprintf(text, sizeof text, "%.0f MB", rounded(bytes / 1e6));
    else if (bytes >= 1e3)
        c_snprintf(text, sizeof text, "%.0f KB", rounded(bytes / 1e3));
    else
        c_snprintf(text, sizeof text, "%.0f bytes", rounded(bytes > 0 ? bytes : 0));
    return text;
}

replacing_file::replacing_file(const char* target) : target_(target) {
    if (held_by_other_than_a_file(target)) {
        target_refused_ = true;
        setstate(std::ios::failbit);
        report_lost_as(target_, "the name is not a file");
        return;
    }
    for (int k = 0; k < 1000; ++k) {
        const std::string name = target_ + ".part" + (k ? std::to_string(k) : std::string());
        if (try_open(name.c_str(), output_mode::create_new)) {
            temporary_ = name;
            platform_note_temporary_file(temporary_);
            report_as(target_);
            return;
        }
        // Only a name already taken is worth another try.
        if (errno != EEXIST) break;
    }
    report_lost_as(target_, "no file could be made beside it (" + system_reason(errno) + ")");
}

replacing_file::~replacing_file() {
    if (temporary_.empty()) return;
    close();
    platform_remove_temporary_file(temporary_);
}

bool replacing_file::commit() {
    if (temporary_.empty()) return false;
    const bool written = finished_ || (!bad() && close());
    // The name is checked again: it may have been taken since the opening.
    if (written) {
        if (held_by_other_than_a_file(target_.c_str())) {
            report_lost_as(target_, "the name is not a file");
        } else {
            // Named, or removed, as one step: a program that ends at once
            // meanwhile leaves the whole file under its name, or nothing.
            std::unique_lock<std::mutex> hold(temporaries_lock());
            if (::rename(temporary_.c_str(), target_.c_str()) == 0) {
                forget_temporary(temporary_);
                temporary_.clear();
                return true;
            }
            const int reason = errno;
            hold.unlock();
            report_lost_as(target_, "it could not take its name (" + system_reason(reason) + ")");
        }
    }
    platform_remove_temporary_file(temporary_);
    temporary_.clear();
    setstate(std::ios::failbit);
    return false;
}

bool replacing_file::finish() {
    if (temporary_.empty()) return false;
    if (!finished_) finished_ = !bad() && close();
    if (!finished_) setstate(std::ios::failbit);
    return finished_;
}

int platform_process_id() {
    return static_cast<int>(::getpid());
}

namespace {
constexpr double unlimited = std::numeric_limits<double>::infinity();

// The figures of /proc/self/status this check reads, in bytes; -1 for one
// that cannot be read. Under a user-mode emulator they are the emulator's,
// the process that the kernel limits and charges, guest and emulator alike.
struct process_figures {
    double size = -1;     // VmSize: its address space, what RLIMIT_AS bounds
    double data = -1;     // VmData: its private writable memory, what RLIMIT_DATA bounds
    double resident = -1; // VmRSS: what it holds of the machine's memory
};

process_figures read_process_figures() {
    process_figures figures;
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        double* figure = line.rfind("VmSize:", 0) == 0   ? &figures.size
                         : line.rfind("VmData:", 0) == 0 ? &figures.data
                         : line.rfind("VmRSS:", 0) == 0  ? &figures.resident
                                                         : nullptr;
        if (figure) *figure = 1024.0 * std::strtod(line.c_str() + line.find(':') + 1, nullptr);
    }
    return figures;
}

// The first number of a file of /proc/sys; `absent` when it cannot be read.
double system_setting(const char* path, double absent) {
    std::ifstream file(path);
    double value = 0;
    return file >> value ? value : absent;
}

// What a limit of the process leaves of what it bounds, `used` being held.
// The limit is read in 64 bits: the 32-bit call gives a limit of 2 GB or
// more as none under an emulator, whose 32-bit figures are signed.
double limit_room(int resource, double used) {
    rlimit64 limit{};
    if (::getrlimit64(resource, &limit) != 0 || limit.rlim_cur == RLIM64_INFINITY) return unlimited;
    return std::max(static_cast<double>(limit.rlim_cur) - std::max(used, 0.0), 0.0);
}

// Whether the page at `address` can be mapped: one page of no access is
// asked for there (no memory, no charge against a commit limit) and given
// back at once.
bool page_can_be_mapped_at(std::uint64_t address, std::uint64_t page) {
    void* const wanted = reinterpret_cast<void*>(static_cast<std::uintptr_t>(address));
    void* const got = ::mmap(wanted, static_cast<std::size_t>(page), PROT_NONE,
                             MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (got == MAP_FAILED) return false;
    ::munmap(got, static_cast<std::size_t>(page));
    return got == wanted;
}
} // namespace

double strict_commit_room(std::istream& meminfo, double admin_reserve, double user_reserve,
                          double address_used) {
    double limit = -1, committed = -1;
    for (std::string line; std::getline(meminfo, line);) {
        if (line.rfind("CommitLimit:", 0) == 0) limit = 1024.0 * std::strtod(line.c_str() + 12, nullptr);
        if (line.rfind("Committed_AS:", 0) == 0) committed = 1024.0 * std::strtod(line.c_str() + 13, nullptr);
    }
    if (limit < 0 || committed < 0) return unlimited;
    // The kernel keeps the administrator's reserve from every process
    // without the capability to take it, and from each process a 32nd of its
    // address space, up to the user's reserve.
    const double kept = admin_reserve + std::min(std::max(address_used, 0.0) / 32, user_reserve);
    return std::max(limit - kept - committed, 0.0);
}

double free_address_space(std::istream& maps, double low, double top) {
    double free = 0, end_of_last = low;
    for (std::string line; std::getline(maps, line);) {
        char* dash = nullptr;
        const double begin = static_cast<double>(std::strtoull(line.c_str(), &dash, 16));
        if (!dash || *dash != '-') continue;
        const double end = static_cast<double>(std::strtoull(dash + 1, nullptr, 16));
        if (begin > end_of_last) free += std::min(begin, top) - end_of_last;
        end_of_last = std::min(std::max(end_of_last, end), top);
        if (end_of_last >= top) break;
    }
    return free + (top - end_of_last);
}

std::uint64_t address_space_top(std::istream& maps, std::uint64_t page,
                                const std::function<bool(std::uint64_t)>& can_be_mapped) {
    constexpr std::uint64_t four_gb = std::uint64_t{1} << 32;
    std::uint64_t highest = 0;
    for (std::string line; std::getline(maps, line);) {
        char* dash = nullptr;
        std::strtoull(line.c_str(), &dash, 16);
        if (!dash || *dash != '-') continue;
        highest = std::max<std::uint64_t>(highest, std::strtoull(dash + 1, nullptr, 16));
    }
    // The space reaches past every mapping; the first page beyond its top
    // cannot be mapped, and every free one below it can.
    std::uint64_t inside = (highest + page - 1) / page * page, beyond = four_gb;
    while (beyond - inside > page) {
        const std::uint64_t middle = inside + (beyond - inside) / 2 / page * page;
        if (can_be_mapped(middle))
            inside = middle + page;
        else
            beyond = middle;
    }
    return inside < beyond && can_be_mapped(inside) ? beyond : inside;
}

namespace {
// A figure of a control group's file: its first word, `unlimited` for
// "max"; -1 where the file cannot be read.
double group_figure(const std::string& path) {
    std::ifstream file(path);
    std::string word;
    if (!(file >> word)) return -1;
    if (word == "max") return unlimited;
    return std::strtod(word.c_str(), nullptr);
}

// The figure of `key` in a memory.stat file; 0 where it has none.
double group_statistic(const std::string& path, const std::string& key) {
    std::ifstream file(path);
    std::string name;
    double value = 0;
    while (file >> name >> value)
        if (name == key) return value;
    return 0;
}

// The room the groups from `base` + `path` up to `base` leave, read through
// the files of one version of the memory controller.
double groups_room(const std::string& base, std::string path, const char* limit_file, const char* usage_file,
                   const char* cache_key) {
    double room = unlimited;
    while (!path.empty() && path.back() == '/')
        path.pop_back();
    for (;;) {
        const std::string folder = base + path;
        const double limit = group_figure(folder + "/" + limit_file);
        const double usage = group_figure(folder + "/" + usage_file);
        if (limit >= 0 && usage >= 0 && limit < unlimited) {
            const double cache = group_statistic(folder + "/memory.stat", cache_key);
            room = std::min(room, std::max(limit - std::max(usage - cache, 0.0), 0.0));
        }
        if (path.empty()) break;
        path.erase(path.rfind('/'));
    }
    return room;
}
} // namespace

double cgroup_memory_room(std::istream& self_cgroup, const std::string& mount) {
    double room = unlimited;
    for (std::string line; std::getline(self_cgroup, line);) {
        const std::size_t first = line.find(':'), second = line.find(':', first + 1);
        if (first == std::string::npos || second == std::string::npos) continue;
        const std::string controllers = "," + line.substr(first + 1, second - first - 1) + ",";
        const std::string path = line.substr(second + 1);
        if (line.compare(0, first, "0") == 0 && controllers == ",,") {
            // Version 2: the unified hierarchy, at the mount or, beside the
            // groups of version 1, in its folder "unified".
            const bool beside = !std::ifstream(mount + "/cgroup.controllers") &&
                                std::ifstream(mount + "/unified/cgroup.controllers").good();
            const std::string base = beside ? mount + "/unified" : mount;
            room = std::min(room, groups_room(base, path, "memory.max", "memory.current", "inactive_file"));
        } else if (controllers.find(",memory,") != std::string::npos) {
            room = std::min(room, groups_room(mount + "/memory", path, "memory.limit_in_bytes",
                                              "memory.usage_in_bytes", "total_inactive_file"));
        }
    }
    return room;
}

// Nothing is mapped to find the room: a check that mapped it, even for a
// moment, would take it from whatever else runs in the process meanwhile
// (another thread, the window, the emulator of the 32-bit program), whose
// own allocation would then fail. Each bound is read as the kernel keeps it.
double platform_disk_room(const char* folder) {
    double room = std::numeric_limits<double>::infinity();
    struct statvfs64 space {};
    if (::statvfs64(*folder ? folder : ".", &space) == 0)
        room = static_cast<double>(space.f_bavail) * static_cast<double>(space.f_frsize);
    return std::min(room, limit_room(RLIMIT_FSIZE, 0.0));
}

double platform_memory_room() {
    const process_figures process = read_process_figures();
    const double page = static_cast<double>(::sysconf(_SC_PAGESIZE));
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    double room = pages > 0 ? static_cast<double>(pages) * page - std::max(process.resident, 0.0) : unlimited;
    room = std::min(room, limit_room(RLIMIT_AS, process.size));
    room = std::min(room, limit_room(RLIMIT_DATA, process.data));
    // A kernel that never overcommits charges every writable private page
    // mapped, touched or not, against its commit limit.
    if (system_setting("/proc/sys/vm/overcommit_memory", 0) == 2) {
        std::ifstream meminfo("/proc/meminfo");
        room = std::min(
            room,
            strict_commit_room(meminfo, 1024 * system_setting("/proc/sys/vm/admin_reserve_kbytes", 0),
                               1024 * system_setting("/proc/sys/vm/user_reserve_kbytes", 0), process.size));
    }
    // A container's memory is what its control group allows, whatever the
    // machine holds.
    std::ifstream groups("/proc/self/cgroup");
    room = std::min(room, cgroup_memory_room(groups, "/sys/fs/cgroup"));
    // The 32-bit program's 4 GB of addresses, natively or under an emulator,
    // which gives /proc/self/maps of the program's own addresses (the status
    // figures above describe the emulator and its reservation of them), and
    // may give it fewer (qemu-i386 -R 256M): free addresses count up to the
    // top found. The lowest addresses are the kernel's to refuse.
    if (sizeof(void*) < 8) {
        std::ifstream maps_file("/proc/self/maps");
        if (maps_file) {
            const std::string maps((std::istreambuf_iterator<char>(maps_file)),
                                   std::istreambuf_iterator<char>());
            const auto page_bytes = static_cast<std::uint64_t>(page);
            std::istringstream lines(maps);
            const double top =
                static_cast<double>(address_space_top(lines, page_bytes, [page_bytes](std::uint64_t at) {
                    return page_can_be_mapped_at(at, page_bytes);
                }));
            std::istringstream again(maps);
            room = std::min(
                room, free_address_space(again, system_setting("/proc/sys/vm/mmap_min_addr", 65536), top));
        }
    }
    return std::max(room, 0.0);
}

bool platform_stdin_is_terminal() {
    return ::isatty(STDIN_FILENO) == 1;
}

namespace {
// argv[0] as an absolute path with its links resolved; "" when not recorded.
std::string program_argument;

std::string resolved_path(const std::string& path) {
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved) return std::string();
    std::string text = resolved;
    std::free(resolved);
    return text;
}

std::string last_component(const std::string& path) {
    return path.substr(path.find_last_of('/') + 1);
}

bool is_executable_file(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}
} // namespace

void platform_set_program_argument(const char* argv0) {
    program_argument.clear();
    if (!argv0 || !*argv0) return;
    std::string name = argv0;
    if (name.find('/') == std::string::npos) {
        // A bare name is what a shell found on the search path.
        const char* search = std::getenv("PATH");
        const std::string dirs = search ? search : "";
        std::string found;
        for (std::size_t start = 0; found.empty() && start <= dirs.size();) {
            std::size_t end = dirs.find(':', start);
            if (end == std::string::npos) end = dirs.size();
            const std::string dir = end > start ? dirs.substr(start, end - start) : std::string(".");
            if (is_executable_file(dir + "/" + name)) found = dir + "/" + name;
            start = end + 1;
        }
        if (found.empty()) return;
        name = found;
    }
    program_argument = resolved_path(name);
}

std::string platform_program_directory() {
    std::string program = resolved_path("/proc/self/exe");
    // Started through the dynamic loader or an emulator, the process image
    // is theirs and /proc/self/exe names it, while argv[0] still names the
    // program. Both are resolved, so a link to the program under another name
    // still leads to the same file.
    if (!program_argument.empty() &&
        (program.empty() || last_component(program) != last_component(program_argument)))
        program = program_argument;
    if (program.empty()) return std::string();
    return program.substr(0, program.find_last_of('/') + 1);
}

namespace {
locale_t c_numeric_locale() {
    static locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return loc;
}

// Switches the calling thread to the C locale for the lifetime of the object.
class CLocaleScope {
  public:
    CLocaleScope() : previous_(uselocale(c_numeric_locale())) {}
    ~CLocaleScope() { uselocale(previous_); }
    CLocaleScope(const CLocaleScope&) = delete;
    CLocaleScope& operator=(const CLocaleScope&) = delete;

  private:
    locale_t previous_;
};
} // namespace

int c_snprintf(char* buffer, std::size_t size, const char* format, ...) {
    CLocaleScope scope;
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(buffer, size, format, args);
    va_end(args);
    return n;
}

double c_strtod(const char* text, char** end) {
    // Counts and allele sizes are mostly a few plain digits: they are read
    // here, to the value strtod gives them (a whole number below 10^15 is
    // exact in a double). Anything a digit run may continue into (a decimal
    // point, an exponent, a hexadecimal number) goes to strtod.
    const char* at = text;
    int64_t whole = 0;
    while (*at >= '0' && *at <= '9' && at - text < 15)
        whole = 10 * whole + (*at++ - '0');
    if (at > text && !(*at >= '0' && *at <= '9') && *at != '.' && *at != 'e' && *at != 'E' && *at != 'x' &&
        *at != 'X') {
        if (end) *end = const_cast<char*>(at);
        return static_cast<double>(whole);
    }
    return strtod_l(text, end, c_numeric_locale());
}

// ---------------------------------------------------------------------------
// Profile strings

namespace {
std::string trimmed(const std::string& text) {
    const char* blanks = " \t\r\n";
    std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos) return std::string();
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

bool same_ignoring_case(const std::string& a, const char* b) {
    std::size_t n = std::strlen(b);
    if (a.size() != n) return false;
    for (std::size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Calls visit(line, number) for every non-comment line of `section`, trimmed,
// with its line number in the file (from 1); stops early when visit returns
// true. Returns false when the file cannot be read.
template <class Visit> bool for_each_section_line(const char* file_name, const char* section, Visit visit) {
    std::ifstream in(file_name);
    if (!in.is_open()) return false;
    std::string line;
    bool inside = false;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        std::string text = trimmed(line);
        if (text.empty() || text[0] == ';' || text[0] == '#') continue;
        if (text[0] == '[') {
            std::size_t close = text.find(']');
            inside =
                close != std::string::npos && same_ignoring_case(trimmed(text.substr(1, close - 1)), section);
            continue;
        }
        if (inside && visit(text, number)) break;
    }
    return true;
}

unsigned copy_bounded(const std::string& text, char* returned, unsigned size) {
    if (size == 0) return 0;
    unsigned n = static_cast<unsigned>(std::min<std::size_t>(text.size(), size - 1));
    std::memcpy(returned, text.data(), n);
    returned[n] = '\0';
    return n;
}
} // namespace

unsigned GetPrivateProfileStringA(const char* section, const char* key, const char* default_text,
                                  char* returned, unsigned size, const char* file_name) {
    std::string value = default_text ? default_text : "";
    for_each_section_line(file_name, section, [&](const std::string& line, int) {
        std::size_t eq = line.find('=');
        if (eq == std::string::npos || !same_ignoring_case(trimmed(line.substr(0, eq)), key)) return false;
        value = trimmed(line.substr(eq + 1));
        return true;
    });
    return copy_bounded(value, returned, size);
}

unsigned GetPrivateProfileSectionA(const char* section, char* returned, unsigned size,
                                   const char* file_name) {
    if (size < 2) return 0;
    unsigned used = 0;
    bool cut = false;
    for_each_section_line(file_name, section, [&](const std::string& line, int) {
        if (used + line.size() + 2 > size) {
            cut = true;
            return true;
        }
        std::memcpy(returned + used, line.c_str(), line.size() + 1);
        used += static_cast<unsigned>(line.size()) + 1;
        return false;
    });
    if (cut) {
        returned[size - 2] = '\0';
        returned[size - 1] = '\0';
        return size - 2;
    }
    returned[used] = '\0';
    if (used == 0) returned[1] = '\0';
    return used;
}

std::vector<ProfileKeyLine> profile_section_keys(const char* section, const char* file_name) {
    std::vector<ProfileKeyLine> keys;
    for_each_section_line(file_name, section, [&](const std::string& line, int number) {
        const std::size_t eq = line.find('=');
        if (eq != std::string::npos) keys.push_back({number, trimmed(line.substr(0, eq))});
        return false;
    });
    return keys;
}
