#include "project_reader.h"

#include <cstdlib>
#include <cstring>
#include <fstream>

#include "foundation/public.h"

void ProjectSummary::reset() {
    title = "";
    sample_names.count = 0;
    groups.count = 0;
    genotypic = false;
    phase_known = true;
    recessive = false;
    recessive_allele = "null";
    locus_separator = "NONE";
    missing_data = "?";
    data_type = FRONT_STANDARD;
    mantel = false;
    distance_matrix = false;
}

namespace {

// The sections of a line the scan reads; longer than any project needs and
// shorter than the engine's line limit.
constexpr int max_structure_lines = 100000;

// The text after the first "=" of the line (empty without one).
my_string value_of(const my_string& line) {
    int eq = line.find_first_of('=');
    return my_string(eq < 0 ? "" : line.c_str() + eq + 1);
}

// A flag value: "true" or "TRUE" anywhere, or a leading integer 1.
bool is_true(const my_string& value) {
    return value.contains("true") || value.contains("TRUE") || std::atoi(value.c_str()) == 1;
}

// The text from the first double quote to the next one or the end of the
// line; empty when the line has no quote.
my_string quoted_text(const my_string& line) {
    const char* open = std::strchr(line.c_str(), '"');
    if (!open) return my_string("");
    const char* close = std::strchr(open + 1, '"');
    my_string text;
    text.assign(open + 1, close ? int(close - open - 1) : int(std::strlen(open + 1)));
    return text;
}

void remove_char(my_string& s, char c) {
    int out = 0;
    for (int i = 0; i < s.length(); ++i)
        if (s[i] != c) s[out++] = s[i];
    my_string kept;
    kept.assign(s.c_str(), out);
    s = kept;
}

// A group whose names follow its "Group" line: read character by character up
// to the closing "}", skipping comments.
void read_group_body(std::istream& in, qel3::TVGroup& group) {
    int c;
    while ((c = in.get()) != EOF && c != '}') {
        if (c == '#') {
            while ((c = in.get()) != EOF && c != '\n') {
            }
            if (c == EOF) return;
        } else if (c == '"') {
            my_string name;
            while ((c = in.get()) != EOF && c != '"')
                name += char(c);
            group.names.Add(name);
            if (c == EOF) return;
        }
    }
}

// The names quoted on a "Group" line before its comment. True when the line
// also closes the group with its own "}": the group then ends here instead of
// swallowing the groups below it up to the next "}".
bool read_group_line(const my_string& line, qel3::TVGroup& group) {
    const char* p = line.c_str();
    const char* end = std::strchr(p, '#');
    if (!end) end = p + line.length();
    while (p < end) {
        if (*p == '}') return true;
        if (*p++ != '"') continue;
        const char* close = p;
        while (close < end && *close != '"')
            ++close;
        my_string name;
        name.assign(p, int(close - p));
        group.names.Add(name);
        p = close < end ? close + 1 : end;
    }
    return false;
}

void read_structure(std::istream& in, ProjectSummary& summary) {
    my_string line, upper;
    for (int n = 0; n < max_structure_lines && in; ++n) {
        line.read_line(in);
        if (!in && line.is_null()) break;
        upper = line;
        upper.Upper();
        if (upper.contains("[MANTEL]")) {
            summary.mantel = true;
            return;
        }
        if (upper.contains("[[DISTANCEMATRIX]]")) summary.distance_matrix = true;
        if (upper.contains("NBGROUPS")) continue;
        if (!upper.contains("GROUP")) continue;
        qel3::TVGroup group;
        if (!read_group_line(line, group)) read_group_body(in, group);
        summary.groups.Add(group);
    }
}

} // namespace

bool scan_project_file(const my_string& path, ProjectSummary& summary, int& phase_flag) {
    if (!path.contains(".qeb") && !path.contains(".qep")) return false;
    std::ifstream in(path.c_str(), std::ios::binary);
    if (!in) return false;
    summary.reset();
    my_string line, upper;
    while (in) {
        line.read_line(in);
        if (!in && line.is_null()) break;
        clearLineAfterPoundSign(line);
        upper = line;
        upper.Upper();
        if (upper.contains("SAMPLENAME")) {
            summary.sample_names.Add(quoted_text(line));
        } else if (upper.contains("SAMPLESIZE")) {
        } else if (upper.contains("STRUCTURENAME")) {
            read_structure(in, summary);
        } else if (upper.contains("[MANTEL]")) {
            summary.mantel = true;
        } else if (upper.contains("[[DISTANCEMATRIX]]")) {
            summary.distance_matrix = true;
        } else if (upper.contains("TITLE")) {
            summary.title = quoted_text(line);
        } else if (upper.contains("GENOTYPICDATA")) {
            summary.genotypic = is_true(value_of(line));
            if (!summary.genotypic) phase_flag = 1;
        } else if (upper.contains("GAMETICPHASE")) {
            summary.phase_known = is_true(value_of(line));
            phase_flag = summary.phase_known ? 1 : 0;
        } else if (upper.contains("RECESSIVEDATA")) {
            summary.recessive = is_true(value_of(line));
        } else if (upper.contains("RECESSIVEALLELE")) {
            summary.recessive_allele = value_of(line);
            summary.recessive_allele.remove_blanks();
        } else if (upper.contains("MISSINGDATA")) {
            summary.missing_data = value_of(line);
            summary.missing_data.remove_blanks();
            remove_char(summary.missing_data, '\'');
            // The engine writes the character between double quotes; those
            // are the file's, not the character's.
            const my_string& m = summary.missing_data;
            if (m.length() >= 2 && m[0] == '"' && m[m.length() - 1] == '"') {
                my_string inner;
                inner.assign(m.c_str() + 1, m.length() - 2);
                summary.missing_data = inner;
            }
        } else if (upper.contains("DATATYPE")) {
            my_string w = value_of(line);
            w.remove_blanks();
            w.Upper();
            if (w.contains("STANDARD"))
                summary.data_type = FRONT_STANDARD;
            else if (w.contains("RFLP"))
                summary.data_type = FRONT_RFLP;
            else if (w.contains("DNA"))
                summary.data_type = FRONT_DNA;
            else if (w.contains("MICROSAT"))
                summary.data_type = FRONT_MICROSAT;
            else if (w.contains("FREQUENCY"))
                summary.data_type = FRONT_FREQUENCY;
        } else if (upper.contains("LOCUSSEPARATOR")) {
            my_string w = value_of(line);
            w.remove_blanks();
            if (w.contains("\\0")) w = "NONE";
            summary.locus_separator = w;
        }
    }
    return true;
}
