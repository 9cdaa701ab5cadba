#include "public.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iomanip>
#include <istream>
#include <limits>
#include <ostream>

#include "../settings/settings.h"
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

bool detectFullPathInFileName(const my_string& file_name) {
    return file_name[0] == '/';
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
            value += static_cast<Num>(c - '0') * place;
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

constexpr double ln10 = 2.302585092994046;
} // namespace

int my_atoi(const char* text) {
    return text ? static_cast<int32_t>(lenient_number<uint32_t>(text, 0, std::strlen(text))) : 0;
}

int32_t my_atol(const char* text) {
    return my_atoi(text);
}

double my_atof(const char* text) {
    if (!text || !*text) return 0.0;
    std::size_t n = std::strlen(text);
    std::size_t pos = 0;
    bool negative = false;
    if (text[0] == '-') {
        negative = true;
        pos = 1;
    }
    std::size_t int_end = pos;
    while (int_end < n && text[int_end] != '.' && !is_exponent_letter(text[int_end]))
        ++int_end;
    const double whole = lenient_number<double>(text, pos, int_end);
    double value = whole;
    std::size_t exp_start = int_end;
    if (int_end < n && text[int_end] == '.') {
        std::size_t frac_end = int_end + 1;
        while (frac_end < n && !is_exponent_letter(text[frac_end]))
            ++frac_end;
        // The scale counts the characters of the fraction; white space (a
        // trailing blank or the carriage return of a Windows line end) is not
        // part of the number and does not count.
        int places = 0;
        for (std::size_t i = int_end + 1; i < frac_end; ++i)
            if (!is_white(text[i])) ++places;
        if (frac_end > int_end + 1) {
            double fraction = lenient_number<double>(text, int_end + 1, frac_end) * std::exp(-places * ln10);
            value = whole >= 0 ? whole + fraction : whole - fraction;
        }
        exp_start = frac_end;
    }
    if (exp_start < n) {
        double exponent = lenient_number<double>(text, exp_start + 1, n);
        if (exponent != 0) value *= std::exp(exponent * ln10);
    }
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
    std::ofstream probe(path, std::ios::out | std::ios::trunc);
    if (probe.is_open()) {
        probe.close();
        platform_delete_file(path);
    }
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
