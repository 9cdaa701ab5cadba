#include "platform.h"

#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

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

bool platform_delete_file(const char* path) {
    return ::unlink(path) == 0;
}

int platform_process_id() {
    return static_cast<int>(::getpid());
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
    return strtod_l(text, end, c_numeric_locale());
}
