// The line numbers of the readers and the keyword-value line helpers of the
// line-by-line project reader.
#include "public.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <ostream>

#include "../settings/settings_reporter.h"
#include "containers.h"
#include "platform.h"

// Turns the count of lines read into the number shown to the user, and takes values out of keyword
// lines already held in memory. The value helpers work on the text after the "=" and keep no state
// of their own; the keyword and line number they receive go only into messages. A bad value raises
// a warning through E with a detail line from write_detail and a false result, leaving the
// decision to the caller. The refusals further down raise an error instead. getIntValue is built
// on getValue and relies on the number that getValue stores even for text it refuses.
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
    // The detail text ends with an opening quote and the ending begins with the closing one, so
    // the keyword is shown between quotes.
    aos() << "\tProject file, Line #" << line_number << detail << keyword << ending << std::endl;
}

// Sets value to the text after the opening quote, cut at the closing one.
int read_between(const my_string& line, my_string& value, char quote, const char* keyword, int line_number) {
    value = line.extract_after(quote);
    int closing = value.find_first_of(quote);
    // On this failure value still holds everything after the opening quote, so the caller must
    // heed the 0.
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

// Returns the position of the sign, with 0 for a missing one. A line that begins with "=" gives 0
// too, but without a warning.
int checkForPresenceOfEqualSign(const my_string& line, const char* keyword, int line_number) {
    int at = line.find_first_of('=');
    if (at >= 0) return at;
    E.error(WARNING, "checkForPresenceOfEqualSign(...)", 188);
    write_detail(line_number, " : Missing equal sign after keyword '", keyword, "'");
    return 0;
}

// Cuts at the first "#" wherever it stands; unlike find_unquoted, it takes no account of quotes.
void clearLineAfterPoundSign(my_string& line) {
    int at = line.find_first_of('#');
    if (at >= 0) line.remove(at, line.length() - at);
}

// Each double quote flips the state, so in "a{b" { the brace found is the one at position 6. A
// quote left open hides the rest of the line, and single quotes have no effect.
int find_unquoted(const my_string& line, char c) {
    bool quoted = false;
    for (int at = 0; at < line.length(); ++at) {
        if (line[at] == '"')
            quoted = !quoted;
        else if (line[at] == c && !quoted)
            return at;
    }
    return -1;
}

int getQuotedString(const my_string& line, my_string& value, const char* keyword, int line_number) {
    value = line.extract_after('=');
    // Double quotes are tried first, so that an apostrophe inside them, as in "d'or", stays part
    // of the name.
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
    // Stored before the check: "12x" is refused, yet value receives 12, which getIntValue passes
    // on.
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
    // "3.9" gives 3 and true, "12x" gives 12 and false. "3000000000" is a valid double but not an
    // int: it gives 0, a warning and false.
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
    // Only a leading slash counts; "data/pop.txt" is a relative name.
    return file_name[0] == '/';
}

bool external_file_is_regular(const my_string& path, const char* place) {
    // Must be asked before the file is opened, since opening a pipe can wait for a writer and
    // reading a device may never end.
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
    // Must come before the subtraction below, which is unsigned and would wrap round for a needle
    // longer than the line.
    if (m > n) return false;
    const char* const text = line.c_str();
    const char* const last = text + (n - m); // the last place a match may begin
    auto matches_at = [&](const char* p) {
        // Starts at 1 because memchr has already matched the first character. Only the line's
        // letters are raised, so a lower-case letter in needle would never match here.
        for (std::size_t j = 1; j < m; ++j)
            if (upper(p[j]) != needle[j]) return false;
        return true;
    };
    // Only the places of the first character are compared: memchr finds them
    // at memory speed in lines of a million characters.
    const char firsts[2] = {needle[0], lower(needle[0])};
    // Two passes for a letter, one for each case; a first character without case needs only one.
    for (int k = 0; k < (firsts[1] == firsts[0] ? 1 : 2); ++k) {
        for (const char* p = text; p <= last; ++p) {
            // The count includes the place at last: with a line of 10 and a needle of 3, the first
            // call covers 8 places. After a miss, ++p resumes just behind the hit.
            p = static_cast<const char*>(std::memchr(p, firsts[k], static_cast<std::size_t>(last - p) + 1));
            if (!p) break;
            if (matches_at(p)) return true;
        }
    }
    return false;
}

void report_too_many_lines(const char* place) {
    // The figure is taken from the constant, so the message follows when the limit is changed.
    aos() << "\tThe project file has more than " << max_project_file_lines
          << " lines: it cannot be read whole. Aborting reading project." << std::endl;
    E.error(ERROR, place, 203);
}
