#include "public.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <istream>
#include <limits>
#include <ostream>
#include <sys/time.h>

#include "../settings/settings_reporter.h"
#include "containers.h"
#include "platform.h"

const my_string Identifiers[number_of_identifiers] = {
    "recessiveallele",    "datatype",      "distmat",
    "distmatlabel",       "exthaplfile",   "frequency",
    "genotypicdata",      "group",         "gameticphase",
    "hapllabels",         "hapllistname",  "hapllist",
    "individuallevel",    "interleave",    "labelposition",
    "locilabels",         "locuslisting",  "locusseparator",
    "matrixname",         "matrixsize",    "matrixdata",
    "missingdata",        "nbgroups",      "nbloci",
    "nbsamples",          "sampledata",    "samplename",
    "samplesize",         "structurename", "title",
    "usedhapllist",       "recessivedata", "compdistmatrix",
    "frequencythreshold", "epsilonvalue",  "distmatmantel",
    "usedymatrixlabels",  "matrixnumber",  "ymatrix",
    "ymatrixlabels",
};

const my_string SubSections[number_of_subsections] = {
    "distancematrix", "haplotypedefinition", "samples", "structure", "mantel",
};

namespace {
// Character classes of the C locale; bytes above 127 belong to none.
bool is_printable(char c) {
    return c >= 32 && c < 127;
}
bool is_graphic(char c) {
    return c > 32 && c < 127;
}
bool is_digit(char c) {
    return c >= '0' && c <= '9';
}
bool is_alnum(char c) {
    return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_byte_255(char c) {
    return static_cast<unsigned char>(c) == 255;
}

// Discards the rest of the current line and its line end, whatever its length.
void skip_rest_of_line(std::istream& in) {
    in.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
}

// Cuts text before the first occurrence of c.
void cut_at(my_string& text, char c) {
    int at = text.find_first_of(c);
    if (at >= 0) text.remove(at, text.length() - at);
}
} // namespace

// ---------------------------------------------------------------------------
// Token lexer

int skip_comments(std::istream& in) {
    if (in.eof() || in.fail()) return 1;
    char c;
    for (;;) {
        if (!in.get(c)) return 0;
        if (!is_graphic(c)) continue;
        if (c == '#') {
            if (!in.get(c)) return 0;
            if (c != '\n') {
                in.putback(c);
                skip_rest_of_line(in);
            }
            continue;
        }
        if (c == '[' || is_alnum(c) || c == '}' || c == '"' || c == '\'') {
            in.putback(c);
            return 1;
        }
        aos() << " ** a_public::skip_comments_l_253:the character is not the expected one c:" << c
              << std::endl;
        my_string where("skip_comments(ifstream& ifs) (\"");
        where += c;
        where += "\")";
        E.error(ERROR, where, 100);
        return 0;
    }
}

int test_end_of_line(std::istream& in) {
    char c;
    for (;;) {
        if (!in.get(c)) return 1;
        if (c == '\n') return 1;
        if (!is_graphic(c)) continue;
        if (c == '#') {
            my_string rest;
            rest.read_to_delim(in, '\n');
            return 1;
        }
        in.putback(c);
        return 0;
    }
}

int get_next_ident(std::istream& in, my_string& keyword) {
    for (;;) {
        if (in.fail()) return 0;
        if (!skip_comments(in)) {
            keyword = "*";
            return 0;
        }
        char c;
        if (!in.get(c)) continue;
        if (c == '[') {
            in.putback(c);
            return 0;
        }
        if (!is_alnum(c)) continue;
        in.putback(c);
        keyword.read_to_delim(in, '=');
        if (in.fail()) {
            keyword = "*";
            return 0;
        }
        cut_at(keyword, ' ');
        keyword.Lower();
        return 1;
    }
}

int is_identifier(my_string& text) {
    for (const my_string& id : Identifiers)
        if (id == text) return 1;
    return 0;
}

int get_qstring(std::istream& in, my_string& value) {
    char c;
    for (;;) {
        if (!in.get(c)) return 0;
        if (is_byte_255(c)) break;
        if (c == '#') {
            skip_rest_of_line(in);
            continue;
        }
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f') continue;
        break;
    }
    if (c == '"') {
        my_string text;
        text.read_to_delim(in, '"');
        if (in.fail()) return 0;
        value = text;
        return 1;
    }
    if (c == '\'') {
        value.read_to_delim(in, '\'');
        if (in.fail()) return 0;
        if (value.length() >= 2) {
            E.error(ERROR, "get_qstring(ifstream& ifs, my_string& s)", 101);
            return 0;
        }
        return 1;
    }
    if (is_alnum(c)) {
        in.putback(c);
        in >> value;
        if (in.fail()) return 0;
        if (value.contains('}')) {
            // The brace closes a data block: the caller must see it.
            in.putback('}');
            cut_at(value, '}');
        }
        cut_at(value, '/');
        return 1;
    }
    in.putback(c);
    return 0;
}

int get_qchar(std::istream& in, char& result) {
    char c;
    for (;;) {
        if (!in.get(c)) return 0;
        if (c == '\n') return 0;
        if (is_printable(c) && c != ' ') break;
    }
    if (c != '\'' && c != '"') {
        // Not a quoted character: leave it for the caller's next read.
        in.putback(c);
        return 0;
    }
    char inner, closing;
    if (!in.get(inner)) return 0;
    if (!in.get(closing)) {
        in.clear();
        in.putback(inner);
        return 0;
    }
    if (closing == '\'' || closing == '"') {
        result = inner;
        return 1;
    }
    in.putback(closing);
    in.putback(inner);
    return 0;
}

int get_int(std::istream& in, int& value) {
    char c;
    for (;;) {
        if (!in.get(c)) return 0;
        if (c == '\n') return 0;
        if (is_printable(c)) break;
    }
    // The number must follow the "=" directly: a blank or a sign is refused.
    if (!is_digit(c)) return 0;
    in.putback(c);
    in >> value;
    return in.fail() ? 0 : 1;
}

int get_word(std::istream& in, my_string& word) {
    char c;
    for (;;) {
        if (in.fail() || !in.get(c)) return 0;
        if (is_alnum(c)) {
            in.putback(c);
            word.read_token(in);
            word.Lower();
            return 1;
        }
        if (c == '\n') {
            in.putback(c);
            return 0;
        }
        // A comment runs to the end of its line; the line end goes with it.
        if (c == '#') skip_rest_of_line(in);
    }
}

int position_after(std::istream& in, my_string section, my_string sub_section, my_string keyword) {
    section.Lower();
    sub_section.Lower();
    keyword.Lower();
    my_string name;
    for (;;) {
        if (in.fail()) {
            in.clear();
            E.error(ERROR, "position_after() (5)", 102);
            return 0;
        }
        char c = 0; // the last character read
        if (!section.is_null()) {
            for (;;) {
                if (in.fail()) {
                    in.clear();
                    E.error(ERROR, "position_after() (1)", 102);
                    return 0;
                }
                if (c == '[') break;
                if (!skip_comments(in)) return 0;
                in.get(c);
                if (is_alnum(c)) skip_rest_of_line(in);
            }
            name.read_to_delim(in, ']');
            name.Lower();
            if (!(name == section)) {
                skip_rest_of_line(in);
                continue;
            }
        }
        while (!in.fail()) {
            if (!sub_section.is_null()) {
                name = "";
                c = 0;
                while (c != '[' && !in.fail()) {
                    if (!skip_comments(in)) return 0;
                    in.get(c);
                    if (is_alnum(c)) {
                        skip_rest_of_line(in);
                        in.get(c);
                    }
                }
                if (!in.get(c)) {
                    in.clear();
                    E.error(ERROR, "position_after() (2)", 102);
                    return 0;
                }
                if (c != '[') {
                    in.clear();
                    E.error(ERROR, "position_after() (3)", 102);
                    return 0;
                }
                name.read_to_delim(in, ']');
                name.Lower();
            }
            if (sub_section.is_null() || name == sub_section) {
                if (keyword.is_null()) return 1;
                while (!in.fail()) {
                    if (!skip_comments(in)) return 0;
                    if (in.fail()) {
                        in.clear();
                        E.error(ERROR, "position_after() (4)", 102);
                        return 0;
                    }
                    name.read_to_delim(in, '=');
                    cut_at(name, ' ');
                    name.Lower();
                    if (name == keyword) return 1;
                    skip_rest_of_line(in);
                }
            }
            skip_rest_of_line(in);
        }
    }
}

int go_to_section(std::istream& in, my_string section) {
    return position_after(in, section, "", "");
}

int go_to_sub_section(std::istream& in, my_string sub_section) {
    return position_after(in, "", sub_section, "");
}

int get_next_subsection(std::istream& in, my_string& name) {
    char c;
    for (;;) {
        if (!in.get(c)) break;
        if (c == ' ' || c == '\t' || c == '\r') continue;
        // A header or a comment is left for the scan below, so that a "[" in a
        // comment is never taken for a header.
        if (c == '[' || c == '#') in.putback(c);
        break;
    }
    for (;;) {
        if (!in.get(c)) {
            in.clear();
            return 0;
        }
        if (c == '#') {
            skip_rest_of_line(in);
            if (!in.get(c)) {
                in.clear();
                return 0;
            }
        }
        if (c == '[') break;
    }
    if (in.get(c) && c == '[') {
        name.read_to_delim(in, ']');
        skip_rest_of_line(in);
        name.Lower();
    }
    if (in.fail()) {
        E.error(ERROR, "get_next_subsection()", 104);
        return 0;
    }
    for (int k = 0; k < number_of_subsections; ++k)
        if (name == SubSections[k]) return k + 1;
    my_string where("get_next_subsection() (\"");
    where += name;
    where += "\"";
    E.error(ERROR, where, 104);
    return 0;
}

// ---------------------------------------------------------------------------
// Line numbers of the readers

int line_counter::line() const {
    if (!user_lines_ || count_ <= 0 || user_lines_->count == 0) return count_;
    if (count_ <= user_lines_->count) return (*user_lines_)[count_ - 1];
    // Lines past the end of the list (the empty line that closes a copy).
    return (*user_lines_)[user_lines_->count - 1] + count_ - user_lines_->count;
}

std::ostream& operator<<(std::ostream& out, const line_counter& line) {
    out << line.line();
    if (!line.file_name().is_null()) out << " of external file \"" << line.file_name() << "\"";
    return out;
}

// ---------------------------------------------------------------------------
// Keyword-value line helpers

namespace {
// The detail line that points the user at the project line.
void write_detail(int line_number, const char* detail, const char* keyword, const char* ending) {
    aos() << "\tProject file, Line #" << line_number << detail << keyword << ending << std::endl;
}

// Sets value to the text after the opening quote, cut at the closing one.
int read_between(const my_string& line, my_string& value, char quote, const char* keyword, int line_number) {
    value = line.extract_after(quote);
    int closing = value.find_first_of(quote);
    if (closing < 0) {
        E.error(WARNING, "readStringContent(...)", 190);
        write_detail(line_number, " : Opened quote not closed after keyword '", keyword,
                     "'. Unable to assign value to key...");
        return 0;
    }
    value.remove(closing, value.length() - closing);
    return 1;
}
} // namespace

int checkForPresenceOfEqualSign(const my_string& line, const char* keyword, int line_number) {
    int at = line.find_first_of('=');
    if (at >= 0) return at;
    E.error(WARNING, "checkForPresenceOfEqualSign(...)", 188);
    write_detail(line_number, " : Missing equal sign after keyword '", keyword, "'");
    return 0;
}

void clearLineAfterPoundSign(my_string& line) {
    int at = line.find_first_of('#');
    if (at >= 0) line.remove(at, line.length() - at);
}

int getQuotedString(const my_string& line, my_string& value, const char* keyword, int line_number) {
    value = line.extract_after('=');
    if (value.contains('"')) return read_between(line, value, '"', keyword, line_number);
    if (value.contains('\'')) return read_between(line, value, '\'', keyword, line_number);
    E.error(WARNING, "readStringContent(...)", 190);
    write_detail(line_number, " : No open quote after keyword '", keyword, "'");
    return 0;
}

int getUnQuotedString(const my_string& line, my_string& value, const char*, int) {
    value = line.extract_after('=');
    return 1;
}

bool getValue(const my_string& line, double& value, const char* keyword, int line_number) {
    my_string text = line.extract_after('=');
    char* end = nullptr;
    value = c_strtod(text.c_str(), &end);
    // A value that overflows (or reads as infinity or not-a-number) is refused.
    if (*end != '\0' || !std::isfinite(value)) {
        E.error(WARNING, "readStringContent(...)", 190);
        write_detail(line_number, " : Bad value after keyword '", keyword, "'");
        return false;
    }
    return true;
}

bool getIntValue(const my_string& line, int32_t& value, const char* keyword, int line_number) {
    double read = 0.0;
    const bool ok = getValue(line, read, keyword, line_number);
    if (truncates_to_int(read)) {
        value = static_cast<int32_t>(read);
        return ok;
    }
    value = 0;
    // Infinities and not-a-number have been reported by getValue already.
    if (ok) {
        E.error(WARNING, "readStringContent(...)", 190);
        write_detail(line_number, " : Value out of range after keyword '", keyword, "'");
    }
    return false;
}

void refuse_keyword_value(const char* keyword, int line_number, const char* place, int number) {
    write_detail(line_number, " : Invalid value assigned to keyword '", keyword,
                 "'. Aborting reading project.");
    E.error(ERROR, place, number);
}

bool detectFullPathInFileName(const my_string& file_name) {
    return file_name[0] == '/';
}

bool external_file_is_regular(const my_string& path, const char* place) {
    if (platform_leads_to_regular_file(path.c_str()) || !platform_path_exists(path.c_str())) return true;
    aos() << "\tThe external file \"" << path
          << "\" is not a regular file (a device, a pipe or a folder) and is not read. Aborting reading "
             "project"
          << std::endl;
    E.error(ERROR, place, 192);
    return false;
}

bool holds_in_any_case(const my_string& line, const char* needle) {
    auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    const std::size_t m = std::strlen(needle);
    const std::size_t n = static_cast<std::size_t>(line.length());
    if (m == 0) return n > 0;
    if (m > n) return false;
    const char* const text = line.c_str();
    const char* const last = text + (n - m); // the last place a match may begin
    auto matches_at = [&](const char* p) {
        for (std::size_t j = 1; j < m; ++j)
            if (upper(p[j]) != needle[j]) return false;
        return true;
    };
    // Only the places of the first character are compared: memchr finds them
    // at memory speed in lines of a million characters.
    const char firsts[2] = {needle[0], lower(needle[0])};
    for (int k = 0; k < (firsts[1] == firsts[0] ? 1 : 2); ++k) {
        for (const char* p = text; p <= last; ++p) {
            p = static_cast<const char*>(std::memchr(p, firsts[k], static_cast<std::size_t>(last - p) + 1));
            if (!p) break;
            if (matches_at(p)) return true;
        }
    }
    return false;
}

void report_too_many_lines(const char* place) {
    aos() << "\tThe project file has more than " << max_project_file_lines
          << " lines: it cannot be read whole. Aborting reading project." << std::endl;
    E.error(ERROR, place, 203);
}

// ---------------------------------------------------------------------------
// Number conversion, text and file utilities

bool SIMPLE_QELRUN_NAME = true;

namespace {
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

// ---------------------------------------------------------------------------
// Random numbers and deviates

namespace {
constexpr int32_t MBIG = 1000000000;
constexpr int32_t MSEED = 161803398;
constexpr double FAC = 1.0e-9;

// The first value of the C library's rand() after srand(1), modulo 1000, on
// the platform the engine's clock seeds were first drawn on; it enters the
// clock seed as a fixed constant.
constexpr int first_rand_mod_1000 = 41;

// A seed variable holding 1: draws through it continue the one sequence.
double next_uniform() {
    int32_t one = 1;
    return ran3(&one);
}

// A uniform draw in (0, 1) for the deviates that take its logarithm: ran3
// returns exactly 0 about once in 10^9 draws, and ln 0 would make the deviate
// infinite, so that draw is replaced by the next one.
double positive_uniform() {
    double u;
    do {
        u = next_uniform();
    } while (u <= 0.0);
    return u;
}

// The clock seed, a positive number below 2,000,000 - 41 (never 0), made of
// the process clock and the wall clock's seconds and microseconds.
int32_t clock_seed_magnitude() {
    const int r = first_rand_mod_1000;
    const int t = get_sys_clock();
    struct timeval now;
    gettimeofday(&now, nullptr);
    const int s = static_cast<int>(now.tv_sec % 1000);
    const int u = static_cast<int>(now.tv_usec);
    const double v = static_cast<double>(r) * (static_cast<double>(t) - r) + static_cast<double>(s * u);
    const int64_t modulus = 2000000 - r;
    int64_t m = static_cast<int64_t>(std::fabs(v)) % modulus;
    return static_cast<int32_t>(m == 0 ? modulus : m);
}
} // namespace

// Knuth's subtractive generator as published in Numerical Recipes (ran3),
// in 32-bit integer arithmetic.
double ran3(int32_t* seed) {
    static int inext, inextp;
    static int32_t ma[56];
    static int iff = 0;

    if (*seed < 0 || iff == 0) {
        iff = 1;
        int32_t mj = (MSEED - (*seed < 0 ? -*seed : *seed)) % MBIG;
        ma[55] = mj;
        int32_t mk = 1;
        for (int i = 1; i <= 54; ++i) {
            int ii = (21 * i) % 55;
            ma[ii] = mk;
            mk = mj - mk;
            if (mk < 0) mk += MBIG;
            mj = ma[ii];
        }
        for (int k = 1; k <= 4; ++k)
            for (int i = 1; i <= 55; ++i) {
                ma[i] -= ma[1 + (i + 30) % 55];
                if (ma[i] < 0) ma[i] += MBIG;
            }
        inext = 0;
        inextp = 31;
        *seed = 1;
    }
    if (++inext == 56) inext = 1;
    if (++inextp == 56) inextp = 1;
    int32_t mj = ma[inext] - ma[inextp];
    if (mj < 0) mj += MBIG;
    ma[inext] = mj;
    double value = mj * FAC;
    if (value >= 1.0) aos() << " ** strange ran3:" << value << std::endl;
    return value;
}

void initialize_ran3(const int32_t& seed) {
    if (seed >= 0) {
        // Always a strictly negative seed, so that the generator is re-seeded
        // with exactly the seed that the log and randseed.txt show.
        int32_t drawn = -clock_seed_magnitude();
        aos() << "Random number generator initialized with lidum=" << drawn << std::endl;
        {
            output_file note("randseed.txt", output_mode::replace);
            note << "Random number generator initialized with lidum=" << drawn << std::endl;
        }
        ran3(&drawn);
    } else if (seed >= -MSEED) {
        int32_t given = seed;
        ran3(&given);
        aos() << "Random generator initialized with seed=" << seed << std::endl;
    } else {
        E.error(WARNING, "initialize_ran3(const int seed) ", 181);
        int32_t drawn = -clock_seed_magnitude();
        ran3(&drawn);
    }
}

int my_rand() {
    return clock_seed_magnitude();
}

int32_t project_seed() {
    const char* text = std::getenv("QELEVAND_SEED");
    if (!text || !*text) return 1;
    char* end = nullptr;
    long value = std::strtol(text, &end, 10);
    if (*end == '\0' && value >= -MSEED && value <= -1) return static_cast<int32_t>(value);
    // A seed that is asked for and not taken would pass the run off as
    // reproducible.
    const auto report = [&](std::ostream& out) {
        out << "The seed \"" << text << "\" of QELEVAND_SEED is not a whole number from " << -MSEED
            << " to -1; the random number generator is seeded from the clock" << std::endl;
    };
    report(std::cout);
    report(aos());
    return 1;
}

int rand_long(int32_t n) {
    int k = static_cast<int>(n * next_uniform());
    return k == n ? n - 1 : k;
}

void bootstrap_index(int* out, const int& n) {
    for (int i = 0; i < n; ++i)
        out[i] = static_cast<int>(n * next_uniform());
}

int geometric(const double& x) {
    if (x < 1e-10 || x == 1.0) return 0;
    return static_cast<int>(std::floor(std::log(positive_uniform()) / std::log(x)));
}

int expdev(const double& p) {
    return static_cast<int>(std::log(1.0 - next_uniform()) / std::log(1.0 - p));
}

// Poisson deviate as published in Numerical Recipes (poidev), in single
// precision: the product of uniforms below a mean of 12, rejection from a
// Lorentzian above. The constants of the last mean are cached.
int poidev(float mean, int32_t* seed) {
    static float sq, alxm, g, oldm = -1.0f;
    float em, t, y;
    if (mean < 12.0f) {
        if (mean != oldm) {
            oldm = mean;
            g = std::exp(-mean);
        }
        em = -1.0f;
        t = 1.0f;
        do {
            em += 1.0f;
            t = static_cast<float>(t * ran3(seed));
        } while (t > g);
    } else {
        if (mean != oldm) {
            oldm = mean;
            sq = std::sqrt(2.0f * mean);
            alxm = std::log(mean);
            g = static_cast<float>(mean * alxm - gammln(mean + 1.0));
        }
        do {
            do {
                y = static_cast<float>(std::tan(3.141592654 * ran3(seed)));
                em = sq * y + mean;
            } while (em < 0.0f);
            em = std::floor(em);
            t = static_cast<float>(0.9 * (1.0 + y * y) * std::exp(em * alxm - gammln(em + 1.0) - g));
        } while (ran3(seed) > t);
    }
    return static_cast<int>(em);
}

// Gamma deviate of integer order (Numerical Recipes gamdev): the sum of
// exponentials for small orders, rejection from a Lorentzian from order 6.
double igamma_dev(int order) {
    if (order < 1) return 0.0;
    if (order < 6) {
        double x = 1.0;
        for (int j = 1; j <= order; ++j)
            x *= positive_uniform();
        return -std::log(x);
    }
    double x, y, am, s, e;
    do {
        do {
            // A point in the unit disc gives the tangent of a uniform angle.
            // r1 = 0 (a draw of exactly 0.5) would make that tangent and the
            // deviate infinite: it is rejected like a point outside the disc.
            double r1, r2;
            do {
                r1 = 2.0 * next_uniform() - 1.0;
                r2 = 2.0 * next_uniform() - 1.0;
            } while (r1 == 0.0 || r1 * r1 + r2 * r2 > 1.0);
            y = r2 / r1;
            am = order - 1;
            s = std::sqrt(2.0 * am + 1.0);
            x = s * y + am;
        } while (x <= 0.0);
        e = (1.0 + y * y) * std::exp(am * std::log(x / am) - s * y);
    } while (next_uniform() > e);
    return x;
}

// Gamma deviate of real shape: the integer part by igamma_dev, the fraction
// by the rejection method of Ahrens and Dieter for shapes below 1.
double gamma_dev(double shape) {
    if (shape <= 0.0) return 0.0;
    const int ia = static_cast<int>(std::floor(shape));
    const double f = shape - ia;
    const double b = ia >= 1 ? igamma_dev(ia) : 0.0;
    if (f == 0.0) return b;
    const double e = 2.718281828459;
    const double c = (f + e) / e;
    for (;;) {
        double p = c * next_uniform();
        if (p > 1.0) {
            double x = -std::log((c - p) / f);
            if (next_uniform() <= std::pow(x, f - 1.0)) return x + b;
        } else {
            double x = std::pow(p, 1.0 / f);
            if (next_uniform() <= std::exp(-x)) return x + b;
        }
    }
}

// ---------------------------------------------------------------------------
// Special functions

namespace {
const double lanczos[6] = {76.18009172947146,  -86.50532032941677,    24.01409824083091,
                           -1.231739572450155, 0.1208650973866179e-2, -0.5395239384953e-5};
} // namespace

// ln Gamma(x) for x > 0 by the Lanczos series (Numerical Recipes gammln).
double gammln(double x) {
    double y = x;
    double tmp = x + 5.5;
    tmp -= (x + 0.5) * std::log(tmp);
    double ser = 1.000000000190015;
    for (double c : lanczos)
        ser += c / ++y;
    return -tmp + std::log(2.5066282746310005 * ser / x);
}

long double gammlnl(long double x) {
    long double y = x;
    long double tmp = x + 5.5L;
    tmp -= (x + 0.5L) * static_cast<long double>(std::log(static_cast<double>(tmp)));
    long double ser = 1.000000000190015L;
    for (double c : lanczos)
        ser += c / ++y;
    return -tmp + static_cast<long double>(std::log(static_cast<double>(2.5066282746310005L * ser / x)));
}

double factln(int n) {
    static double cache[101];
    if (n < 0) {
        E.error(ERROR, "factln(int n) negative factorial: setting it to zero", 105);
        return 0.0;
    }
    if (n <= 1) return 0.0;
    if (n > 100) return gammln(n + 1.0);
    if (cache[n] == 0.0) cache[n] = gammln(n + 1.0);
    return cache[n];
}

long double factlnl(int n) {
    static long double cache[101];
    if (n < 0) {
        aos() << "factlnl(int n) negative factorial: setting it to zero" << std::endl;
        return 0.0L;
    }
    if (n <= 1) return 0.0L;
    if (n > 100) return gammlnl(n + 1.0L);
    if (cache[n] == 0.0L) cache[n] = gammlnl(n + 1.0L);
    return cache[n];
}

double factorial(const float& x) {
    double sum = 0.0;
    const int top = static_cast<int>(x + 0.1f);
    for (int i = 2; i <= top; ++i)
        sum += std::log(static_cast<double>(i));
    return sum;
}

// Regularised lower incomplete gamma P(a, x) by its series (Numerical
// Recipes gser), in single precision.
void gser(float* result, float a, float x, float* gln) {
    *gln = static_cast<float>(gammln(a));
    if (x <= 0.0f) {
        if (x < 0.0f) E.error(ERROR, "gser() x less than 0", 105);
        *result = 0.0f;
        return;
    }
    // The series needs about sqrt(a) terms more when x is close to a: a fixed
    // limit of 100 fails for many degrees of freedom.
    const int max_terms = 100 + static_cast<int>(10.0 * std::sqrt(static_cast<double>(a)));
    float ap = a;
    float del = 1.0f / a;
    float sum = del;
    for (int n = 1; n <= max_terms; ++n) {
        ap += 1.0f;
        del *= x / ap;
        sum += del;
        if (std::fabs(del) < std::fabs(sum) * 3.0e-7f) {
            *result = static_cast<float>(sum * std::exp(-x + a * std::log(x) - *gln));
            return;
        }
    }
    E.error(ERROR, "gser() a too large, ITMAX too small ", 105);
    *result = static_cast<float>(sum * std::exp(-x + a * std::log(x) - *gln));
}

// Regularised upper incomplete gamma Q(a, x) by its continued fraction,
// evaluated with the modified Lentz method (Numerical Recipes gcf).
void gcf(float* result, float a, float x, float* gln) {
    const float FPMIN = 1.0e-30f;
    *gln = static_cast<float>(gammln(a));
    float b = x + 1.0f - a;
    float c = 1.0f / FPMIN;
    float d = 1.0f / b;
    float h = d;
    int i;
    for (i = 1; i <= 100; ++i) {
        float an = -i * (i - a);
        b += 2.0f;
        d = an * d + b;
        if (std::fabs(d) < FPMIN) d = FPMIN;
        c = b + an / c;
        if (std::fabs(c) < FPMIN) c = FPMIN;
        d = 1.0f / d;
        float del = d * c;
        h *= del;
        if (std::fabs(del - 1.0f) < 3.0e-7f) break;
    }
    if (i > 100) E.error(ERROR, "gcf() a too large, ITMAX too small in gcf", 105);
    *result = static_cast<float>(std::exp(-x + a * std::log(x) - *gln) * h);
}

float Prob_of_chi_sq(float df, float chi2) {
    const float x = chi2 / 2.0f;
    if (x < 0.0f) {
        E.error(ERROR, "Prob_of_chi_sq()  invalid arguments", 105);
        return -1.0f;
    }
    const float a = df / 2.0f;
    if (a <= 0.0f) return -1.0f;
    float value, gln;
    if (x < a + 1.0f) {
        gser(&value, a, x, &gln);
        return 1.0f - value;
    }
    gcf(&value, a, x, &gln);
    return value;
}

// Brent's root finder (as published in Numerical Recipes zbrent), in single
// precision.
float zbrent(float (*f)(float), float x1, float x2, float tol) {
    const float EPS = 3.0e-8f;
    float a = x1, b = x2, c = x2, d = 0.0f, e = 0.0f;
    float fa = f(a), fb = f(b);
    if ((fa > 0.0f && fb > 0.0f) || (fa < 0.0f && fb < 0.0f)) {
        E.error(ERROR, "zbrent() root must be bracketed in zbrent", 105);
        return 0.0f;
    }
    float fc = fb;
    for (int iter = 1; iter <= 100; ++iter) {
        if ((fb > 0.0f && fc > 0.0f) || (fb < 0.0f && fc < 0.0f)) {
            c = a;
            fc = fa;
            e = d = b - a;
        }
        if (std::fabs(fc) < std::fabs(fb)) {
            a = b;
            b = c;
            c = a;
            fa = fb;
            fb = fc;
            fc = fa;
        }
        const float tol1 = 2.0f * EPS * std::fabs(b) + 0.5f * tol;
        const float xm = 0.5f * (c - b);
        if (std::fabs(xm) <= tol1 || fb == 0.0f) return b;
        if (std::fabs(e) >= tol1 && std::fabs(fa) > std::fabs(fb)) {
            float p, q, r;
            const float s = fb / fa;
            if (a == c) {
                p = 2.0f * xm * s;
                q = 1.0f - s;
            } else {
                q = fa / fc;
                r = fb / fc;
                p = s * (2.0f * xm * q * (q - r) - (b - a) * (r - 1.0f));
                q = (q - 1.0f) * (r - 1.0f) * (s - 1.0f);
            }
            if (p > 0.0f) q = -q;
            p = std::fabs(p);
            const float min1 = 3.0f * xm * q - std::fabs(tol1 * q);
            const float min2 = std::fabs(e * q);
            if (2.0f * p < (min1 < min2 ? min1 : min2)) {
                e = d;
                d = p / q;
            } else {
                d = xm;
                e = d;
            }
        } else {
            d = xm;
            e = d;
        }
        a = b;
        fa = fb;
        b += std::fabs(d) > tol1 ? d : (xm >= 0.0f ? std::fabs(tol1) : -std::fabs(tol1));
        fb = f(b);
    }
    E.error(ERROR, "zbrent() maximum number of iterations exceeded in zbrent", 105);
    return 0.0f;
}
