// The project-file token lexer of the public unit and its keyword tables.
#include "public.h"

#include <cstring>
#include <istream>
#include <limits>
#include <ostream>

#include "../settings/settings_reporter.h"

// Splits a project file into tokens for readers that pull one piece at a time from a stream. The
// only state kept between calls is the stream itself, its position and its status bits, so calls
// must follow the order of the text. A caller can find a header with position_after or
// get_next_subsection, take a keyword up to its "=" with get_next_ident, then call the value
// reader that suits that keyword. Names are lowered before they are compared, which is why both
// tables hold lower case only. Malformed text is reported to E under numbers from 100 to 104,
// while a token that is simply absent mostly gives a quiet 0.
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

// The order matters: get_next_subsection returns the index plus one, so moving an entry changes
// the number its callers receive.
const my_string SubSections[number_of_subsections] = {
    "distancematrix", "haplotypedefinition", "samples", "structure", "mantel",
};

namespace {
// Character classes of the C locale; bytes above 127 belong to none.
bool is_printable(char c) {
    // Holds whether char is signed or not: a byte above 127 reads either as negative or as 128 and
    // more, and fails both ways.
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
bool beyond_ascii(char c) {
    // Without the cast, a signed char would hold such a byte as a negative number and the test
    // would never be true.
    return static_cast<unsigned char>(c) >= 128;
}
bool is_byte_255(char c) {
    return static_cast<unsigned char>(c) == 255;
}

// Discards the rest of the current line and its line end, whatever its length.
void skip_rest_of_line(std::istream& in) {
    // If the text ends before a line end, ignore sets eofbit but not failbit, so the caller sees a
    // failure only at its next read.
    in.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
}

// Cuts text before the first occurrence of c.
void cut_at(my_string& text, char c) {
    int at = text.find_first_of(c);
    if (at >= 0) text.remove(at, text.length() - at);
}
} // namespace

int skip_comments(std::istream& in) {
    // A stream that has already ended gives 1 as well, so 1 does not promise a character: the
    // caller must still test its next read.
    if (in.eof() || in.fail()) return 1;
    char c;
    for (;;) {
        if (!in.get(c)) return 0;
        if (!is_graphic(c) && !beyond_ascii(c)) continue;
        if (c == '#') {
            // The character after "#" is looked at first because a bare "#" has its line end right
            // there; skipping the rest of the line after reading it would swallow the next line.
            if (!in.get(c)) return 0;
            if (c != '\n') {
                in.putback(c);
                skip_rest_of_line(in);
            }
            continue;
        }
        // A byte beyond ASCII begins a letter of another alphabet (UTF-8).
        if (c == '[' || is_alnum(c) || beyond_ascii(c) || c == '}' || c == '"' || c == '\'') {
            in.putback(c);
            return 1;
        }
        aos() << " ** a_public::skip_comments_l_253:the character is not the expected one c:" << c
              << std::endl;
        my_string where("skip_comments(ifstream& ifs) (\"");
        where += c;
        where += "\")";
        // Reached by characters such as "=" or "{" where a token should begin. The character has
        // been consumed and is not put back.
        E.error(ERROR, where, 100);
        return 0;
    }
}

// Gives 1 for a line end, the end of the stream or a trailing comment, all of which are consumed.
// Gives 0 when something else stands on the line, and puts that character back for the value
// reader.
int test_end_of_line(std::istream& in) {
    char c;
    for (;;) {
        if (!in.get(c)) return 1;
        if (c == '\n') return 1;
        // A byte beyond ASCII begins a letter of a name or an allele (UTF-8),
        // which stays in the stream with the rest of the line.
        if (!is_graphic(c) && !beyond_ascii(c)) continue;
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
        // The header stays in the stream and keyword is left untouched, which tells this 0 apart
        // from the failures that set keyword to "*".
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
        // "NbSamples = 3" is read as "NbSamples " up to the sign; the cut and the lowering give
        // "nbsamples".
        cut_at(keyword, ' ');
        keyword.Lower();
        return 1;
    }
}

// The comparison is exact, so text must already be lower case, as get_next_ident leaves it.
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
        // Read into a local string first, so that value keeps its old content when the closing
        // quote is missing.
        my_string text;
        text.read_to_delim(in, '"');
        if (in.fail()) return 0;
        value = text;
        return 1;
    }
    if (c == '\'') {
        value.read_to_delim(in, '\'');
        if (in.fail()) return 0;
        // Single quotes may hold one character at most: 'a' and '' pass, 'ab' is error 101.
        if (value.length() >= 2) {
            E.error(ERROR, "get_qstring(ifstream& ifs, my_string& s)", 101);
            return 0;
        }
        return 1;
    }
    if (is_alnum(c) || beyond_ascii(c)) {
        in.putback(c);
        in >> value;
        if (in.fail()) return 0;
        if (value.contains('}')) {
            // The brace closes a data block: the caller must see it.
            in.putback('}');
            cut_at(value, '}');
        }
        // Of "12/34" only "12" is kept; the part from the slash on has been read with the token
        // and is dropped.
        cut_at(value, '/');
        return 1;
    }
    // A character that cannot begin a value, such as "}" or "-", is left for the caller to judge.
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
        // The failed read set the status bits, and putback would fail while they are set.
        in.clear();
        in.putback(inner);
        return 0;
    }
    if (closing == '\'' || closing == '"') {
        result = inner;
        return 1;
    }
    // Put back last read first, so that the next reads give inner and then closing again. The
    // opening quote stays consumed.
    in.putback(closing);
    in.putback(inner);
    return 0;
}

int get_int(std::istream& in, int& value) {
    char c;
    for (;;) {
        if (!in.get(c)) return 0;
        if (c == '\n') return 0;
        // A blank counts as printable here, so "= 5" stops on the blank and is refused below,
        // while a tab is passed over.
        if (is_printable(c)) break;
    }
    // The number must follow the "=" directly: a blank or a sign is refused.
    if (!is_digit(c)) return 0;
    in.putback(c);
    in >> value;
    return in.fail() ? 0 : 1;
}

int get_whole_number(std::istream& in, int& value) {
    // Nothing before the end of the line (or its comment) is 0, as a run
    // reads an empty value, not the number of a line further on.
    while (in.peek() == ' ' || in.peek() == '\t' || in.peek() == '\r')
        in.get();
    // Only peeked at, so a line end or a "#" stays in the stream for whatever reads the rest of
    // the line.
    const int next = in.peek();
    if (next == '\n' || next == '#' || next == std::char_traits<char>::eof()) {
        value = 0;
        return 1;
    }
    // An integer alone would stop at a point and leave ".5" to be read as
    // what follows.
    double read;
    // The range is tested before the conversion, and value is untouched on failure. 3.9 gives 3
    // and -0.5 gives 0.
    if (!(in >> read) || !truncates_to_int(read)) return 0;
    value = static_cast<int>(read);
    return 1;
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
        // The line end is put back, so a repeated call stops here again instead of taking a word
        // from the next line.
        if (c == '\n') {
            in.putback(c);
            return 0;
        }
        // A comment runs to the end of its line; the line end goes with it.
        if (c == '#') skip_rest_of_line(in);
    }
}

// Searches forward in up to three levels: section header, "[[...]]" header, keyword; a level whose
// name is null is left out. On success the stream stands just after the "]" of the last header
// asked for, or after the "=" of the keyword. The numbered errors clear the stream before
// returning, but a 0 from skip_comments is passed on with the stream as it stands.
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
        // Starts afresh on each turn, or the "[" of a header just refused would end the search for
        // the next one at once.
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
            // A header "[[Samples]]" yields the name "[samples" here, so it is not mistaken for a
            // section called "samples".
            if (!(name == section)) {
                skip_rest_of_line(in);
                continue;
            }
        }
        while (!in.fail()) {
            if (!sub_section.is_null()) {
                name = "";
                // c may still hold the "[" of the section header, which would keep the loop below
                // from running at all.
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
                // A single "[" opens a new section, so the sub-section was not found in the
                // present one.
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

// The search never goes back: a section that lies before the stream's position is not found unless
// the caller rewinds first.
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
            // Running out of text is the normal end of a scan: the stream is made usable again and
            // no error is raised, unlike the other ways to 0.
            in.clear();
            return 0;
        }
        if (c == '#') {
            skip_rest_of_line(in);
            // The first character after the comment line goes on to the test below, as it may be
            // the "[" of the next header.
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
    // "[[Samples]]" arrives as "samples", matches index 2 and gives 3.
    for (int k = 0; k < number_of_subsections; ++k)
        if (name == SubSections[k]) return k + 1;
    my_string where("get_next_subsection() (\"");
    where += name;
    where += "\"";
    E.error(ERROR, where, 104);
    return 0;
}

// Counts line ends from the start of the stream at each call, so its cost grows with the position.
// Two line ends before the position give 2, which means the stream stands on the third line.
int lines_before(std::istream& in) {
    const std::streampos here = in.tellg();
    if (here == std::streampos(-1)) return 0;
    in.seekg(0);
    int lines = 0;
    char c;
    for (std::streamoff k = 0; k < here - std::streampos(0) && in.get(c); ++k)
        if (c == '\n') ++lines;
    // A failed read would make the seek back do nothing, so the status bits are cleared first.
    in.clear();
    in.seekg(here);
    return lines;
}
