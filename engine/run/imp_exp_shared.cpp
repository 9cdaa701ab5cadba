/*
 * These helpers carry a translation between its source text and the prepared project. Readers take
 * lines through next_line, cut them into words or character-counted fields, and pass names through
 * project_names, while writers draw unique names from distinct_names; both of those rest on the
 * text_numbers table. Before it writes, a writer can run the checks, which walk the gene copies
 * and log the first obstacle through refuse_to_write. Names should be reserved before the first
 * one is asked for, because a reservation binds only the names made after it. A project_scope must
 * outlive the work on the project it borrows.
 */
#include "imp_exp_shared.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "../foundation/platform.h"
#include "../foundation/public.h"
#include "../settings/settings_reporter.h"

namespace translator {

// A stopped read looks to the caller like the end of the input, so a reader that must tell the two
// apart asks stop_asked itself. An empty line still returns true. Only one carriage return is
// dropped: of "a\r\r" the line keeps "a\r", which control_character then finds at byte 1.
bool next_line(std::istream& in, std::string& line) {
    if (stop_asked() || !std::getline(in, line)) return false;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
}

// An empty line is blank too. Only blanks and tabs count, so a line holding a lone carriage return
// is not blank.
bool blank(const std::string& line) {
    return line.find_first_not_of(" \t") == npos;
}

// The cast to unsigned char matters because toupper is undefined for negative values other than
// EOF, and the bytes of a UTF-8 letter are negative where char is signed.
std::string upper(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

std::string without(std::string text, char c) {
    text.erase(std::remove(text.begin(), text.end(), c), text.end());
    return text;
}

std::string without_blanks(std::string text) {
    text.erase(std::remove_if(text.begin(), text.end(), [](char c) { return c == ' ' || c == '\t'; }),
               text.end());
    return text;
}

std::string trimmed_left(const std::string& text) {
    const std::size_t b = text.find_first_not_of(" \t");
    return b == npos ? std::string() : text.substr(b);
}

std::string trimmed_right(std::string text) {
    // For a text of blanks alone the search gives npos, and npos + 1 wraps to 0, so the whole text
    // is erased.
    text.erase(text.find_last_not_of(" \t") + 1);
    return text;
}

std::string trimmed(const std::string& text) {
    return trimmed_right(trimmed_left(text));
}

// A run of separators counts as one and those at either end are skipped, so no empty word is ever
// returned: "  a \t b " gives "a" and "b", and a blank text gives an empty list.
std::vector<std::string> words(const std::string& text, const char* separators) {
    std::vector<std::string> list;
    std::size_t at = text.find_first_not_of(separators);
    while (at != npos) {
        const std::size_t end = text.find_first_of(separators, at);
        list.push_back(text.substr(at, end == npos ? npos : end - at));
        at = end == npos ? npos : text.find_first_not_of(separators, end);
    }
    return list;
}

namespace {
// A UTF-8 continuation byte has the bits 10xxxxxx. In "é", stored as C3 A9, C3 masked gives C0 and
// begins the character, while A9 masked gives 80 and continues it.
bool continues_a_character(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}
} // namespace

std::size_t characters(const std::string& text) {
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return !continues_a_character(c); }));
}

// Each outer step takes one byte and then the continuation bytes behind it, so the cut never falls
// inside a character: for "éa" and n = 1, `at` moves to 1, then to 2, and both bytes of "é" are
// returned.
std::string first_characters(const std::string& text, std::size_t n) {
    std::size_t at = 0;
    for (std::size_t k = 0; k < n && at < text.size(); ++k)
        for (++at; at < text.size() && continues_a_character(text[at]);)
            ++at;
    return text.substr(0, at);
}

// The cut holds at most `width` characters, so the subtraction for the padding cannot wrap below
// zero.
std::string fitted(const std::string& text, std::size_t width) {
    std::string cut = first_characters(text, width);
    return cut + std::string(width - characters(cut), ' ');
}

// "éa" gives the starts 0 and 2 and the end 3. The entry for the end lets field() find where the
// last character stops, and makes size() 0 for an empty text.
character_line::character_line(const std::string& text) : text_(text) {
    starts_.reserve(text.size() + 1);
    for (std::size_t at = 0; at < text.size(); ++at)
        if (!continues_a_character(text[at])) starts_.push_back(at);
    starts_.push_back(text.size());
}

std::string character_line::field(std::size_t from, std::size_t n) const {
    if (from >= size()) return std::string();
    // `n` is compared with what is left, not `from + n` with the size, because that sum could
    // overflow when a caller passes npos for "to the end". With 10 characters, from 8 and n 5, 5
    // >= 2 sets the end at 10.
    const std::size_t to = n >= size() - from ? size() : from + n;
    return text_.substr(starts_[from], starts_[to] - starts_[from]);
}

int to_int(const std::string& text) {
    return my_atoi(text.c_str());
}

bool opens(const std::string& path) {
    return !path.empty() && std::ifstream(path).is_open();
}

// The last slash is kept, so a file name can be appended directly: "data/a.txt" gives "data/". A
// bare file name gives "", which leaves the appended name relative to the current directory.
std::string directory_of(const std::string& path) {
    const std::size_t slash = path.find_last_of("/\\");
    return slash == npos ? std::string() : path.substr(0, slash + 1);
}

std::string first_readable(std::initializer_list<std::string> candidates) {
    for (const std::string& c : candidates)
        if (opens(c)) return c;
    return "";
}

// Doubling from 16 keeps the slot count a power of two, which the mask in slot() needs. For 100
// expected texts it stops at 256, the first power not below 200, so that many texts fit without
// growing the table.
text_numbers::text_numbers(std::size_t expected) {
    std::size_t slots = 16;
    while (slots < 2 * expected)
        slots *= 2;
    slots_.assign(slots, -1);
    starts_.reserve(expected + 1);
}

// Linear probing: a slot taken by another text sends the search to the next one, and the mask
// wraps it to the start. The loop has no other end than a match or an empty slot, so it relies on
// the table never being full.
std::size_t text_numbers::slot(std::string_view text) const {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = std::hash<std::string_view>()(text) & mask;; at = (at + 1) & mask)
        if (slots_[at] < 0 || this->text(slots_[at]) == text) return at;
}

int text_numbers::find(std::string_view text) const {
    return slots_[slot(text)];
}

// A view returned by text(int) points into chars_, and adding a new text may move that storage, so
// such a view must not be kept across this call.
int text_numbers::number(std::string_view text, bool* fresh) {
    std::size_t at = slot(text);
    if (fresh) *fresh = slots_[at] < 0;
    if (slots_[at] >= 0) return slots_[at];
    // The number is read before the text is added, since size() grows with starts_. The text must
    // be stored before any slot is given its number, because slot() compares texts through those
    // numbers.
    const int n = static_cast<int>(size());
    chars_.append(text);
    starts_.push_back(chars_.size());
    // size() already counts the new text here. With 16 slots the eighth text still fits, as 16 <=
    // 16, and the ninth gives 18 and doubles the table.
    if (2 * size() <= slots_.size()) {
        slots_[at] = n;
        return n;
    }
    // Twice the slots, every number placed again.
    slots_.assign(2 * slots_.size(), -1);
    // The loop includes n itself: the slot found for it at the top belonged to the smaller table
    // and its mask, and no longer holds.
    for (int k = 0; k <= n; ++k)
        slots_[slot(this->text(k))] = k;
    return n;
}

std::string project_names::operator()(const std::string& name) {
    // Such a name is returned without being recorded as taken. Only reserve() protects it from a
    // changed name, so the reader reserves its names before asking for them.
    if (name.find_first_of("#}") == npos) return name;
    // The earlier answer is reused, so a name met again gets the same replacement and is logged
    // once.
    const auto known = changed_.find(name);
    if (known != changed_.end()) return known->second;
    std::string held = name;
    std::replace(held.begin(), held.end(), '#', '_');
    std::replace(held.begin(), held.end(), '}', '_');
    // With "a_1" reserved, "a#1" becomes "a_1", which is taken, and so is written "a_1_2"; a later
    // "a}1" shares the stem "a_1" and goes on with "a_1_3". The counter is a reference into
    // next_number_, so each try moves it on for good.
    if (taken_.holds(held)) {
        const std::string stem = held;
        int& k = next_number_.try_emplace(stem, 2).first->second;
        do
            held = stem + "_" + std::to_string(k++);
        while (taken_.holds(held));
    }
    // The replacement is recorded as taken, so that a later name changing to the same text is
    // numbered on.
    taken_.number(held);
    changed_.emplace(name, held);
    log_change("The name \"" + name + "\" is written \"" + held +
               "\": a project cannot hold \"#\" or \"}\" in a name");
    return held;
}

std::string project_names::title(const std::string& text, const std::string& quote) {
    const bool hash = text.find('#') != npos, quoted = text.find('"') != npos;
    if (!hash && !quoted) return text;
    std::string held;
    // The title is rebuilt rather than edited in place because `quote` may have any length, none
    // included: with an empty one, A "b" #2 becomes A b _2.
    for (char c : text)
        held += c == '#' ? std::string(1, '_') : c == '"' ? quote : std::string(1, c);
    log_change("The title \"" + text + "\" is written \"" + held + "\": a project cannot hold " +
               (hash ? "\"#\"" : "") + (hash && quoted ? " or " : "") + (quoted ? "a double quote" : "") +
               " in a title");
    return held;
}

void project_names::log_change(const std::string& what) {
    aos() << (logged_ ? "" : "\n") << "\t\t" << what << '\n';
    logged_ = true;
}

std::size_t control_character(const std::string& line) {
    for (std::size_t at = 0; at < line.size(); ++at) {
        // Without the cast, bytes of 128 and above would be negative where char is signed, and
        // every UTF-8 letter would pass for a control character.
        const unsigned char c = static_cast<unsigned char>(line[at]);
        if ((c < 32 && c != '\t') || c == 127) return at;
    }
    return npos;
}

// `at` is a byte index but the column is counted in characters from 1: after "é", the byte at
// index 2 stands in column 2. `at` must lie inside the line.
std::string column_holds(const std::string& line, std::size_t at) {
    const std::string column = "column " + std::to_string(characters(line.substr(0, at)) + 1) + " holds ";
    const unsigned char c = static_cast<unsigned char>(line[at]);
    if (c == '\r') return column + "a carriage return";
    if (c < 32 || c == 127) {
        char code[8];
        std::snprintf(code, sizeof code, "0x%02X", c);
        return column + "the control character " + code;
    }
    // The whole character is quoted, not just its first byte, so a UTF-8 letter stays readable in
    // the message.
    return column + "\"" + first_characters(line.substr(at), 1) + "\"";
}

// The ranges are spelled out so that the locale has no say, and bytes of 128 and above are
// refused. Searching a std::string also refuses a NUL, which strchr would match with its
// terminator.
bool is_site_state(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           std::string("-?.*~+").find(c) != npos;
}

std::string not_a_state(const std::string& line, std::size_t at) {
    return column_holds(line, at) +
           ", which is not a sequence state (a letter, a digit, or one of - ? . * ~ +)";
}

const char* format_name(int code) {
    switch (code) {
    case FORMAT_GENEPOP:
        return "GenePop";
    case FORMAT_PHYLIP:
        return "Phylip";
    case FORMAT_MEGA:
        return "Mega";
    case FORMAT_BIOSYS:
        return "Biosys";
    case FORMAT_TOLMERIX:
        return "Tolmerix";
    default:
        return "";
    }
}

std::string shown(char c) {
    const unsigned char u = static_cast<unsigned char>(c);
    // The bound excludes the blank as well, so a blank is shown as 0x20.
    if (u > 32 && u < 127) return "\"" + std::string(1, c) + "\"";
    char code[8];
    std::snprintf(code, sizeof code, "0x%02X", u);
    return code;
}

std::string shown(const std::string& allele) {
    return allele.size() == 1 ? shown(allele[0]) : "\"" + allele + "\"";
}

bool has_loci(Project& p, std::ostream& o, const char* format) {
    // A project without samples passes; only one that has samples and no locus is refused.
    if (sample_count(p) == 0 || p.alleles.loci.count > 0) return true;
    o << "  Impossible to write this data into " << format << " format, because the\n"
      << "  samples hold haplotype frequencies only, without alleles.\n";
    return false;
}

// The %s is filled by each_note_line, which replaces the first one in a line; these are not printf
// formats.
const char* const merged_note[3] = {
    "  As it is not possible to convert files containing more than one population",
    "  into %s format, original population samples have been merged into ",
    "  a single population.",
};
const char* const genotypic_note[3] = {
    "  The original data was of genotypic type and %s accepts only",
    "  haplotypic data. We have therefore made two dummy haplotypes with each",
    "  genotype.",
};

namespace {
// The lines a sample takes in a target.
long long written_lines(Project& p, Population& pop, int lines_per_individual) {
    // The total is 64-bit, and the product is widened before it is taken, because counts can be
    // very large. Entries without a definition are left out, as each_sequence leaves them out, so
    // that the two agree.
    long long n = 0;
    if (genotypic(p)) {
        for (int k = 0; k < pop.phenotypes.count; ++k)
            n += static_cast<long long>(lines_per_individual) * copies(pop.phenotypes.table[k]->count);
    } else {
        for (int k = 0; k < pop.haplotypes.count; ++k)
            if (pop.haplotypes.table[k]->def) n += pop.haplotypes.table[k]->count;
    }
    return n;
}
} // namespace

// The 2 stands for the two gene copies of an individual, so 3 individuals counted once each give
// 6. Haplotypic data ignore it.
long long sequence_count(Project& p) {
    return gene_copy_lines(p, 2);
}

std::string distinct_names::cut(const std::string& name, std::size_t width) const {
    // The test is on width_, not on the argument: a width_ of 0 means no limit at all, whereas an
    // argument of 0 under a set limit gives an empty stem.
    return width_ ? first_characters(name, width) : name;
}

std::string distinct_names::operator()(const std::string& name) {
    // The reservations are not consulted here, since a name that fits unchanged is the very one
    // that reserve() kept free.
    std::string held = cut(name, width_);
    bool fresh = false;
    used_.number(held, &fresh);
    if (fresh) return held;
    // The numbers of `digits` digits, [first, end), follow the name cut to
    // leave room for "_" and them; the first number not taken, tried in
    // that order, names the sequence.
    long long first = 1, end = 10;
    // At width 10, "Homo_sapiens" is first written "Homo_sapie", then "Homo_sap_1" to
    // "Homo_sap_9", then "Homo_sa_10": each further digit takes one character from the stem. The
    // loop ends only by returning a name.
    for (std::size_t digits = 1;; ++digits, first = end, end *= 10) {
        const std::size_t tail = digits + 1;
        const std::string stem = cut(name, width_ > tail ? width_ - tail : 0);
        // The digit count is part of the key because one stem can serve several lengths, as it
        // does when no width is set, and each length scans its own range. As a reference, k keeps
        // its progress for the next call.
        long long& k = next_.try_emplace(std::to_string(digits) + ':' + stem, first).first->second;
        for (; k < end; ++k) {
            held = stem + "_" + std::to_string(k);
            if (reserved_.holds(held)) continue;
            used_.number(held, &fresh);
            if (fresh) {
                // The return skips the loop's own increment, so the number just used is passed
                // here; otherwise the next call would try it again first.
                ++k;
                return held;
            }
        }
    }
}

// The closing line is written when the object dies, so it should live until the last name is
// written, and the text behind format_ must live as long. 1003 renamed sequences give "And 3
// more"; a stopped translation gives no such line.
rename_notes::~rename_notes() {
    if (count_ > shown && !stop_asked())
        aos() << "\t\tAnd " << count_ - shown << " more sequences of the " << format_
              << " file are written under other names likewise, the last " << last_ << " written \""
              << last_name_ << "\"" << std::endl;
}

void rename_notes::operator()(const std::string& sequence, const std::string& name, const std::string& why) {
    if (++count_ <= shown) {
        aos() << "\t\tThe " << sequence << " is written \"" << name << "\": " << why << '\n';
        return;
    }
    last_ = sequence;
    last_name_ = name;
}

// With 5 decimals, 0.5 is written "0.50000", which reads back the same. One third as "0.33333"
// does not, so it is written again with as many digits as it needs.
std::string distance_text(double value, int decimals) {
    // A double in fixed notation: at most 309 digits before the point, and
    // in its shortest form that reads back at most 327 after it.
    char text[400];
    // to_chars writes no terminator, so one byte of the buffer is held back for it.
    auto written = std::to_chars(text, text + sizeof text - 1, value, std::chars_format::fixed, decimals);
    *written.ptr = '\0';
    if (c_strtod(text, nullptr) != value) {
        // Without a precision, the fewest digits that read back as the value.
        written = std::to_chars(text, text + sizeof text - 1, value, std::chars_format::fixed);
        *written.ptr = '\0';
    }
    return text;
}

// The result suits writers that return an int; the checks below that return bool call this for its
// log line and return false themselves.
int refuse_to_write(const char* format, const std::string& why) {
    aos() << "\t\tImpossible to write this data into " << format << " format, because " << why
          << ": nothing is written" << std::endl;
    return -1;
}

bool whole_individuals(Project& p, const char* format) {
    // With the genotypic test in the loop condition, haplotypic data pass at once.
    for (int i = 0; genotypic(p) && i < sample_count(p); ++i) {
        Population& pop = sample(p, i);
        // A line for each individual: a count of a part of one has none.
        for (int k = 0; k < pop.phenotypes.count; ++k) {
            const TPhenotype& ind = *pop.phenotypes.table[k];
            // The comparison is exact: 2 passes, while 1.5 is refused because its floor is 1.
            if (ind.count == std::floor(ind.count)) continue;
            // A stream prints the count briefly, "1.5", where std::to_string would give
            // "1.500000".
            std::ostringstream count;
            count << ind.count;
            refuse_to_write(
                format, "the count " + count.str() + " of \"" + std::string(ind.id.c_str()) +
                            "\" in the sample \"" + pop.name.c_str() +
                            "\" is no whole number of individuals, and such a file writes each individual on "
                            "lines of its own");
            return false;
        }
    }
    return true;
}

long long gene_copy_lines(Project& p, int per_individual) {
    long long n = 0;
    for (int i = 0; i < sample_count(p); ++i)
        n += written_lines(p, sample(p, i), per_individual);
    return n;
}

bool reads_back_whole(const char* format, long long lines, long long count, const char* what) {
    // The working copy that a run reads ends with an empty line of its own.
    ++lines;
    // A project of exactly the maximum passes, so with the line added above, the caller's own
    // lines may number at most one less.
    if (lines <= max_project_file_lines) return true;
    refuse_to_write(format, "its " + std::to_string(count) + " " + what +
                                " would read back as a project of " + std::to_string(lines) +
                                " lines, past the " + std::to_string(max_project_file_lines) +
                                " lines that a project holds");
    return false;
}

std::string gene_copy::state(int locus) const {
    // Loci count from 0 here. An index past the end of the text falls through to the alleles, and
    // gives "" if there is none.
    if (ProfileSettings::LocusSeparator == 0 && locus < text.length()) return std::string(1, text[locus]);
    const TAllele* a = allele(locus);
    return a ? std::string(a->name.c_str()) : std::string();
}

std::string gene_copy::named() const {
    return "of \"" + std::string(id.c_str()) + "\" in the sample \"" + sample.name.c_str() + "\"";
}

namespace {
// A state that is the format's missing-data symbol without being the
// project's missing data would read back as missing.
void refuse_missing_symbol(const char* format, const std::string& symbol, const std::string& where,
                           const gene_copy& g, char project_missing) {
    refuse_to_write(format, "the allele " + shown(symbol) + " at " + where + " " + g.named() +
                                " is no missing data (the project's missing-data character is " +
                                shown(project_missing) + "), but such a file reads " + shown(symbol) +
                                " as missing data");
}
} // namespace

bool sites_writable(Project& p, const char* format, const std::string& others, char missing) {
    std::vector<bool> state(256, false);
    // The bound of 128 keeps the table to ASCII letters and digits, whatever isalnum says of
    // higher bytes in the current locale.
    for (int c = 0; c < 256; ++c)
        state[static_cast<std::size_t>(c)] = std::isalnum(c) && c < 128;
    if (missing) state[static_cast<unsigned char>(missing)] = true;
    std::string listed;
    for (char c : others) {
        state[static_cast<unsigned char>(c)] = true;
        listed += std::string(listed.empty() ? "" : " ") + c;
    }
    const char project_missing = p.profile.MissingData;
    // Returning false ends the walk over the gene copies, so only the first site that cannot be
    // written is logged.
    return each_gene_copy(p, [&](const gene_copy& g) {
        for (int k = 0; k < g.text.length(); ++k) {
            // This test must come before the next one: when the project and the format share the
            // symbol, its sites are plain missing data and must pass. If the project uses '-' and
            // the format '?', a '-' passes here and a '?' is refused below.
            if (missing && g.text[k] == project_missing) continue;
            if (missing && g.text[k] == missing) {
                refuse_missing_symbol(format, std::string(1, missing), "site " + std::to_string(k + 1), g,
                                      project_missing);
                return false;
            }
            if (state[static_cast<unsigned char>(g.text[k])]) continue;
            refuse_to_write(format,
                            "the allele " + shown(g.text[k]) + " at site " + std::to_string(k + 1) + " " +
                                g.named() +
                                " is not one of the sequence states that such a file holds (a letter, "
                                "a digit, or one of " +
                                listed + ")");
            return false;
        }
        return true;
    });
}

bool missing_symbol_free(Project& p, const char* format, const std::string& symbol) {
    const char missing = p.profile.MissingData;
    // When the symbol is already the project's own missing data, reading it back as missing
    // changes nothing, and no allele needs checking.
    if (is_missing(symbol, missing)) return true;
    const int loci = p.alleles.loci.count;
    return each_gene_copy(p, [&](const gene_copy& g) {
        for (int l = 0; l < loci; ++l) {
            // The whole state is compared, so for the symbol "?" an allele "?A" passes.
            if (g.state(l) != symbol) continue;
            refuse_missing_symbol(format, symbol, "locus " + std::to_string(l + 1), g, missing);
            return false;
        }
        return true;
    });
}

void note_missing_written_as(Project& p, const char* format, char symbol) {
    const char missing = p.profile.MissingData;
    if (missing == symbol) return;
    const int loci = p.alleles.loci.count;
    // The visitor returns false on the first missing state, which ends the walk early; a false
    // result therefore means that missing data were found, hence the negation.
    const bool held = !each_gene_copy(p, [&](const gene_copy& g) {
        for (int l = 0; l < loci; ++l)
            if (is_missing(g.state(l), missing)) return false;
        return true;
    });
    if (held)
        aos() << "\t\tThe missing data " << shown(missing) << " are written " << shown(symbol)
              << ", the missing-data symbol of a " << format << " file" << std::endl;
}

void note_matrix_left_out(Project& p, const char* format) {
    if (p.distance_matrix.size >= 1)
        aos() << "\t\tThe distance matrix is not written: a " << format << " file holds none" << std::endl;
}

bool names_writable(Project& p, const char* format, const char* marks, const char* meaning) {
    return each_gene_copy(p, [&](const gene_copy& g) {
        const std::string name = g.id.c_str();
        // `marks` is a set of single characters, not a text to be found whole, and the message
        // shows whichever comes first in the name.
        const std::size_t at = name.find_first_of(marks);
        if (at == npos) return true;
        refuse_to_write(format, "the name \"" + name + "\" in the sample \"" + g.sample.name.c_str() +
                                    "\" holds " + shown(name[at]) + ", which " + meaning);
        return false;
    });
}

bool one_character_sites(Project& p, std::ostream& o, const char* format) {
    // The separator is tested first, so data failing both tests get one reason. Unlike
    // refuse_to_write, the reason goes into the target `o`, not the log.
    if (ProfileSettings::LocusSeparator != 0) {
        o << "  Impossible to write this data into " << format << " format, because each\n"
          << "  character is supposed to be a single allele.\n";
        return false;
    }
    return has_loci(p, o, format);
}

// The old values are saved in the initializers, before the body redirects ResultFile. p_ and s_
// are declared first, and so are set before the members that read through s_. Opening the scratch
// file empties what it held.
project_scope::project_scope(Project& p, const my_string& scratch)
    : p_(p), s_(p.Settings), output_(scratch.c_str(), std::ios::out | std::ios::trunc),
      result_(s_.ResultFile), tasks_(s_.TaskNumber), starts_(s_.InitialConditionsEM),
      replicates_(s_.NumBootstrapReplicatesEM), input_file_(settings::input_file) {
    s_.ResultFile = &output_;
}

project_scope::~project_scope() {
    // output_ closes only after this body, so the settings stop pointing to it while it is still
    // alive.
    s_.ResultFile = result_;
    s_.TaskNumber = tasks_;
    s_.InitialConditionsEM = starts_;
    s_.NumBootstrapReplicatesEM = replicates_;
    // read_back points this path at a working copy that is already deleted by the time the scope
    // ends, so it must not be left there.
    settings::input_file = input_file_;
    p_.clean();
}

} // namespace translator
