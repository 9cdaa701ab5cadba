// Number conversion, text and file utilities of the public unit.
#include "public.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <ostream>

#include "platform.h"

bool SIMPLE_QELRUN_NAME = true;

bool (*reading_stop)() = nullptr;

namespace {
bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// Reads text[begin, end) from right to left: digits accumulate with their
// place value, a "-" negates what stands to its right, anything else is
// skipped. Num is uint32_t for the 32-bit integer conversions (which wrap, as
// 32-bit arithmetic does) and double for the parts of a decimal number, so
// that a long fraction such as 0.333333333333 keeps its value.
template <class Num> Num lenient_number(const char* text, std::size_t begin, std::size_t end) {
    Num value = 0;
    Num place = 1;
    for (std::size_t i = end; i > begin; --i) {
        char c = text[i - 1];
        if (is_digit(c)) {
            // A zero digit adds nothing; skipping it also keeps 0 times an
            // overflowed place value from turning a long text into NaN.
            if (c != '0') value += static_cast<Num>(c - '0') * place;
            place *= 10;
        } else if (c == '-') {
            value = Num(0) - value;
        }
    }
    return value;
}

bool is_exponent_letter(char c) {
    return c == 'e' || c == 'E' || c == 'd' || c == 'D';
}
bool is_white(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

} // namespace

int my_atoi(const char* text) {
    return text ? static_cast<int32_t>(lenient_number<uint32_t>(text, 0, std::strlen(text))) : 0;
}

int32_t my_atol(const char* text) {
    return my_atoi(text);
}

bool my_atol_in_range(const char* text, int32_t& value) {
    // The same digits and signs read in double, which holds every integer
    // below 2^53 exactly and anything longer as a value far out of range (or
    // infinite, or not-a-number after an infinite place value is negated).
    const double whole = text ? lenient_number<double>(text, 0, std::strlen(text)) : 0.0;
    if (!truncates_to_int(whole)) return false;
    value = static_cast<int32_t>(whole);
    return true;
}

bool truncates_to_int(double value) {
    // Truncation keeps every value strictly between INT_MIN - 1 and
    // INT_MAX + 1 in range; both bounds are exact in double.
    return value > static_cast<double>(INT32_MIN) - 1.0 && value < static_cast<double>(INT32_MAX) + 1.0;
}

// Lenient decimal conversion: a leading "-", an integer text up to ".", "e",
// "E", "d" or "D", a fraction up to the exponent letter and an exponent, each
// read by the lenient integer rule. The scale of the fraction is the number of
// its characters (white space excepted). The number is assembled as decimal
// text and converted once, so that the result is the double nearest to the
// decimal value (0.05 reads as 0.05, not a neighbour, and an integer of any
// length or above 2^53 keeps every digit): settings such as significance
// levels are compared with P values that can equal them.
double my_atof(const char* text) {
    if (!text || !*text) return 0.0;
    const std::size_t n = std::strlen(text);
    std::size_t pos = 0;
    bool negative = false;
    if (text[0] == '-') {
        negative = true;
        pos = 1;
    }
    std::size_t int_end = pos;
    bool odd_whole = false;
    while (int_end < n && text[int_end] != '.' && !is_exponent_letter(text[int_end])) {
        if (text[int_end] == '-') odd_whole = true;
        ++int_end;
    }
    my_string whole_text;
    if (odd_whole) {
        // A "-" inside the integer text negates the part to its right ("1-2"
        // reads as 8): no decimal text stands for that, so take the value by
        // arithmetic and print it whole (a double has at most 309 integer
        // digits).
        char head[330];
        c_snprintf(head, sizeof head, "%.0f", lenient_number<double>(text, pos, int_end));
        whole_text = head;
    } else {
        for (std::size_t i = pos; i < int_end; ++i)
            if (is_digit(text[i])) whole_text += text[i];
        if (whole_text.length() == 0) whole_text = "0";
    }

    my_string fraction; // the fraction's digits, zero-padded on the left to its scale
    std::size_t exp_start = int_end;
    if (int_end < n && text[int_end] == '.') {
        std::size_t frac_end = int_end + 1;
        while (frac_end < n && !is_exponent_letter(text[frac_end]))
            ++frac_end;
        int places = 0;
        bool odd_fraction = false;
        my_string digits;
        for (std::size_t i = int_end + 1; i < frac_end; ++i) {
            if (is_white(text[i])) continue;
            ++places;
            if (is_digit(text[i])) digits += text[i];
            if (text[i] == '-') odd_fraction = true;
        }
        if (odd_fraction) {
            // A "-" inside the fraction negates part of it: no decimal text
            // stands for that, so take the value by arithmetic.
            const double whole = c_strtod(whole_text.c_str(), nullptr);
            double f = lenient_number<double>(text, int_end + 1, frac_end) * std::pow(10.0, -places);
            double value = whole >= 0 ? whole + f : whole - f;
            if (frac_end < n) value *= std::pow(10.0, lenient_number<double>(text, frac_end + 1, n));
            return negative ? -value : value;
        }
        for (int i = digits.length(); i < places; ++i)
            fraction += '0';
        fraction += digits;
        exp_start = frac_end;
    }
    // The exponent is bounded far beyond the digits a text can hold, so the
    // bound never changes a value and the exponent always fits the int below.
    double exponent = exp_start < n ? lenient_number<double>(text, exp_start + 1, n) : 0.0;
    exponent = std::max(-1.0e8, std::min(1.0e8, exponent));

    char tail[16];
    c_snprintf(tail, sizeof tail, "e%d", static_cast<int>(exponent));
    my_string number(whole_text);
    number += '.';
    number += fraction;
    number += tail;
    const double value = c_strtod(number.c_str(), nullptr);
    return negative ? -value : value;
}

char* my_itoa(int value, char* buffer, std::size_t buffer_size, int base) {
    if (buffer_size == 0) return nullptr;
    buffer[0] = '\0';
    if (base != 10) return nullptr;
    c_snprintf(buffer, buffer_size, "%d", value);
    return buffer;
}

const char* my_ftoa(float value, char* buffer, std::size_t buffer_size, float base) {
    if (buffer_size == 0) return nullptr;
    buffer[0] = '\0';
    if (base != 10.0f) return nullptr;
    c_snprintf(buffer, buffer_size, "%f", static_cast<double>(value));
    return buffer;
}

int nonzero_positions(const int* values, int n, int* positions) {
    // A block of zeros is told by one OR over it, which the compiler keeps
    // branch-free; only blocks with a non-zero value are looked into.
    constexpr int block = 16;
    int count = 0, i = 0;
    for (; i + block <= n; i += block) {
        int any = 0;
        for (int j = 0; j < block; ++j)
            any |= values[i + j];
        if (any == 0) continue;
        for (int j = 0; j < block; ++j)
            if (values[i + j] != 0) positions[count++] = i + j;
    }
    for (; i < n; ++i)
        if (values[i] != 0) positions[count++] = i;
    return count;
}

void my_strrev(char* text) {
    std::size_t n = std::strlen(text);
    if (n == 0 || n > 3000) return;
    for (std::size_t i = 0, j = n - 1; i < j; ++i, --j) {
        char c = text[i];
        text[i] = text[j];
        text[j] = c;
    }
}

int rm_in_zero(char* text) {
    std::size_t n = std::strlen(text);
    if (n == 0) return 0;
    while (n > 1 && text[n - 1] == '0')
        text[--n] = '\0';
    return 1;
}

void convert_to_slash(char* path) {
    for (; *path; ++path)
        if (*path == '\\') *path = '/';
}

int MY_CreateDirectory(const char* path) {
    platform_make_directory(path);
    return 1;
}

int MY_DeleteFile(const char* path) {
    // The name alone goes: opening it first would empty the target of a link.
    platform_delete_file(path);
    return 1;
}

bool MY_CopyFile(const char* target, const char* source) {
    std::ifstream in(source, std::ios::in | std::ios::binary);
    if (!in.is_open()) return false;
    std::ofstream out(target, std::ios::out | std::ios::trunc | std::ios::binary);
    if (!out.is_open()) return false;
    // Lines of any length are copied whole. Every line of the source is
    // followed by a line end in the copy, and the copy ends with one more
    // line end than the source, as the engine's working copies always have.
    my_string line;
    while (!in.fail()) {
        line.read_line(in);
        if (in.fail() && !in.eof()) {
            // A line longer than the shared buffer: go on with its rest.
            in.clear();
            out << line;
            continue;
        }
        out << line << '\n';
    }
    out.flush();
    return !out.fail() && in.eof();
}

my_string getQelRunString() {
    if (SIMPLE_QELRUN_NAME) return my_string("qel_run.txt");
    char name[32];
    c_snprintf(name, sizeof name, "qel_run_%i.txt", platform_process_id());
    return my_string(name);
}

int get_sys_clock() {
    return platform_clock_ms();
}

std::ostream& real_8w_4p(std::ostream& out) {
    out.precision(4);
    out.setf(std::ios::fixed, std::ios::floatfield);
    out.setf(std::ios::right, std::ios::adjustfield);
    out.fill(' ');
    out.width(10);
    return out;
}

std::ostream& time_date(std::ostream& out) {
    return out;
}
