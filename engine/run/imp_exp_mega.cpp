// Mega sequence files, read by their grammar rather than by their lines: the
// keyword "#mega", commands from '!' to ';' (the title, the symbols of the
// sites), sequences introduced by '#' and their name, comments between double
// quotes or square brackets wherever they stand, and maybe a lower-triangular
// distance matrix after the sequences.
#include "imp_exp_shared.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iomanip>
#include <map>
#include <unordered_map>
#include <vector>

#include "../foundation/platform.h"

using namespace translator;

namespace {
// The text of a Mega file read once, with a cursor over its characters
// outside the comments. Comments are text between double quotes or between
// square brackets, wherever they stand and over as many lines as they run;
// inside one kind of comment the other's marks are text. A line end outside
// comments is '\n'; the end of the text is 0 (a source holding a control
// character is refused before it is read).
class MegaText {
  public:
    explicit MegaText(std::istream& in) {
        std::string line;
        while (next_line(in, line)) {
            starts_.push_back(text_.size());
            text_ += line;
            text_ += '\n';
        }
        // A byte-order mark is no part of the keyword.
        if (text_.compare(0, 3, "\xEF\xBB\xBF") == 0) at_ = 3;
    }

    // Where the first comment that is never closed opens, or npos.
    std::size_t unclosed_comment() const {
        for (std::size_t k = 0; k < text_.size(); ++k) {
            const std::size_t close = closing(k);
            if (close == npos) return k;
            k = close;
        }
        return npos;
    }

    // The character at the cursor, past any comments.
    char peek() {
        while (at_ < text_.size()) {
            const std::size_t close = closing(at_);
            if (close == at_) return text_[at_];
            at_ = close == npos ? text_.size() : close + 1;
            after_comment_ = true;
        }
        return 0;
    }
    void take() {
        ++at_;
        after_comment_ = false;
    }
    // Whether a comment stands just before the character at the cursor: it
    // ends a name or a keyword.
    bool after_comment() const { return after_comment_; }
    std::size_t at() const { return at_; }
    char byte(std::size_t at) const { return text_[at]; }
    void move_to(std::size_t at) {
        at_ = at;
        after_comment_ = false;
    }

    // The line of the text's byte `at`, counted from 1, and the line itself.
    int line(std::size_t at) const {
        return static_cast<int>(std::upper_bound(starts_.begin(), starts_.end(), at) - starts_.begin());
    }
    int lines() const { return static_cast<int>(starts_.size()); }
    std::string line_text(std::size_t at) const {
        const std::size_t from = starts_[static_cast<std::size_t>(line(at) - 1)];
        return text_.substr(from, text_.find('\n', from) - from);
    }
    std::size_t in_line(std::size_t at) const { return at - starts_[static_cast<std::size_t>(line(at) - 1)]; }
    // Whether the line end at `at` ends a line of blanks and tabs only.
    bool ends_blank_line(std::size_t at) const {
        const std::size_t from = starts_[static_cast<std::size_t>(line(at) - 1)];
        return text_.find_first_not_of(" \t", from) >= at;
    }
    // "column N holds " and the word at `at` (up to a blank): what stands
    // where the grammar wants something else.
    std::string holds_word(std::size_t at) const {
        const std::string text = line_text(at);
        const std::size_t from = in_line(at);
        const std::size_t end = text.find_first_of(" \t", from);
        return "column " + std::to_string(characters(text.substr(0, from)) + 1) + " holds \"" +
               first_characters(text.substr(from, end == npos ? npos : end - from), 20) + "\"";
    }

  private:
    // The byte that closes a comment opening at `k` (npos when none does),
    // or `k` itself when no comment opens there.
    std::size_t closing(std::size_t k) const {
        if (text_[k] == '"') return text_.find('"', k + 1);
        if (text_[k] == '[') return text_.find(']', k + 1);
        return k;
    }

    std::string text_;
    std::vector<std::size_t> starts_;
    std::size_t at_ = 0;
    bool after_comment_ = false;
};

// The words of a text joined by single blanks: a title or a command, which
// may run over several lines.
std::string joined_words(const std::string& text) {
    std::string joined;
    for (const std::string& w : words(text, " \t\n"))
        joined += (joined.empty() ? "" : " ") + w;
    return joined;
}

// A meaning that a format command may give a symbol of the sites, and the
// symbol that the project holds for it (0 for the identity symbol, which
// stands for the first sequence's state).
struct Meaning {
    const char* key;
    char held;
    const char* what;
};
const Meaning meanings[] = {{"IDENTICAL", 0, "the identity symbol"},
                            {"MISSING", '?', "the missing-data symbol"},
                            {"INDEL", '-', "the indel symbol"},
                            {"GAP", '-', "the gap symbol"}};

// Whether a key ("Missing", then '=') begins at `at`.
bool begins_key(const std::string& text, std::size_t at) {
    std::size_t end = at;
    while (end < text.size() && std::isalpha(static_cast<unsigned char>(text[end])))
        ++end;
    if (end == at) return false;
    end = text.find_first_not_of(" \t\n", end);
    return end != npos && text[end] == '=';
}

// What a format command declares for one meaning: where its key stands in
// the command's text, and the value, up to the next blank (empty: nothing
// after '=', or the next key, as in "Indel= Missing=?").
struct Declaration {
    std::size_t at;
    std::string value;
};

std::vector<Declaration> declarations(const std::string& format, const char* key) {
    const std::string upper_format = upper(format);
    const std::size_t length = std::string(key).size();
    std::vector<Declaration> found;
    for (std::size_t at = upper_format.find(key); at != npos; at = upper_format.find(key, at + 1)) {
        if (at > 0 && std::isalpha(static_cast<unsigned char>(upper_format[at - 1]))) continue;
        std::size_t k = upper_format.find_first_not_of(" \t\n", at + length);
        if (k == npos || upper_format[k] != '=') continue;
        k = upper_format.find_first_not_of(" \t\n", k + 1);
        if (k == npos || begins_key(upper_format, k)) {
            found.push_back({at, ""});
            continue;
        }
        found.push_back({at, format.substr(k, format.find_first_of(" \t\n", k) - k)});
    }
    return found;
}

// Whether the text is a row of a distance matrix: numbers separated by
// blanks.
bool row_of_numbers(const std::string& text) {
    const std::vector<std::string> values = words(text);
    if (values.empty()) return false;
    for (const std::string& v : values) {
        char* end = nullptr;
        const double d = std::strtod(v.c_str(), &end);
        if (end != v.c_str() + v.size() || !std::isfinite(d)) return false;
    }
    return true;
}

// A Mega file read into its parts, or the line and the reason of the first
// fault of its grammar:
//
//   file       = "#mega" { title-line | command } sequence { sequence | command } [ matrix ]
//   title-line = the word "TITLE" (or "TITLE:") and the rest of its line
//   command    = "!" text ";"          (!Title, !Format, any other)
//   sequence   = "#" name { site }     (a name ends at a blank or a comment)
//   matrix     = after an empty line, a row of numbers a line
//
// Blanks, tabs and line ends separate the parts, wherever they stand on a
// line; commands may stand anywhere after the keyword. An empty line ends a
// block of sequences, and a further block begins with "#" again.
struct MegaFile : source_fault {
    std::string keyword;
    std::string title;
    // The commands before the first sequence, kept as comments.
    std::vector<std::string> head_commands;
    // The symbols that "!Format" declares: the identity symbol ('.' unless
    // declared otherwise, none when '.' is declared for another meaning), and
    // the symbols that the project holds as its missing data ('?') and
    // indels ('-').
    char identical = '.';
    bool identical_declared = false;
    std::string declared;
    std::map<char, char> held_as;
    // Per meaning declared, its symbol and the line that declares it; per
    // symbol declared, its meaning.
    std::map<const Meaning*, std::pair<char, int>> declared_as;
    std::map<char, const Meaning*> meaning_of;
    // The declarations of no symbol ("Indel= Missing=?"): their lines and
    // keys as the file writes them.
    std::vector<std::pair<int, std::string>> empty_declarations;
    std::vector<std::string> names, data;
    // The line that first names each sequence.
    std::vector<int> first_lines;
    std::vector<std::pair<int, std::string>> rows;
    // The lines of the commands that no ';' closes.
    std::vector<int> unclosed_commands;

    bool site(char c) const { return is_site_state(c) || declared.find(c) != npos; }
};

class MegaReader {
  public:
    MegaReader(std::istream& in, MegaFile& f) : t_(in), f_(f) {}

    bool read() {
        const std::size_t open = t_.unclosed_comment();
        if (open != npos)
            return f_.refuse(t_.line(open),
                             std::string("the comment that ") +
                                 (t_.byte(open) == '"' ? "a double quote" : "a square bracket") +
                                 " opens on this line is not closed");
        if (!keyword()) return false;
        return head() && sequences();
    }

  private:
    char skip_blanks() {
        char c = t_.peek();
        while (c == ' ' || c == '\t' || c == '\n') {
            t_.take();
            c = t_.peek();
        }
        return c;
    }
    // The characters from the cursor up to a blank, a line end or a
    // comment.
    std::string word() {
        std::string w;
        for (char c = t_.peek(); c && c != ' ' && c != '\t' && c != '\n' && !t_.after_comment();
             c = t_.peek()) {
            w += c;
            t_.take();
        }
        return w;
    }
    // The characters from the cursor up to the end of the line.
    std::string rest_of_line() {
        std::string text;
        for (char c = t_.peek(); c && c != '\n'; c = t_.peek()) {
            text += c;
            t_.take();
        }
        return text;
    }
    int line() { return t_.line(t_.at()); }

    bool keyword() {
        const char c = skip_blanks();
        const std::size_t at = t_.at();
        if (c) {
            t_.take();
            f_.keyword = c + word();
        }
        if (upper(f_.keyword) == "#MEGA") return true;
        return f_.refuse(c ? t_.line(at) : 1,
                         (c ? t_.holds_word(at) + ", but a" : "the file is empty; a") +
                             std::string(" Mega file begins with the keyword \"#mega\""));
    }

    // From '!' to ';'. A command that no ';' closes ends with its line.
    // False when the command is refused.
    bool command(bool in_head) {
        const std::size_t start = t_.at();
        t_.take();
        std::string text;
        // Where each character of the text stands in the file.
        std::vector<std::size_t> where;
        std::size_t line_end = npos, text_at_line_end = 0;
        for (char c = t_.peek(); c != ';'; c = t_.peek()) {
            if (!c || (c == '\n' && start >= unclosed_from_)) {
                // No ';' follows: once known, later commands are not
                // searched to the end again.
                unclosed_from_ = std::min(unclosed_from_, start);
                if (line_end != npos) {
                    t_.move_to(line_end);
                    text.resize(text_at_line_end);
                    where.resize(text_at_line_end);
                }
                break;
            }
            if (c == '\n' && line_end == npos) {
                line_end = t_.at();
                text_at_line_end = text.size();
            }
            text += c;
            where.push_back(t_.at());
            t_.take();
        }
        if (t_.peek() == ';')
            t_.take();
        else
            f_.unclosed_commands.push_back(t_.line(start));
        const std::string joined = joined_words(text);
        std::size_t name_end = 0;
        while (name_end < joined.size() && std::isalpha(static_cast<unsigned char>(joined[name_end])))
            ++name_end;
        const std::string name = upper(joined.substr(0, name_end));
        if (name == "TITLE" && f_.title.empty()) f_.title = trimmed(joined.substr(name_end));
        if (in_head) f_.head_commands.push_back("!" + joined + ";");
        // Only the format command declares symbols of the sites.
        return name != "FORMAT" || format(text, where, t_.line(start));
    }

    // The symbols that a format command declares, `where` giving the place
    // in the file of each character of its text. False (refused) when the
    // file declares one symbol for two meanings, or one meaning twice with
    // two symbols; an empty value declares nothing, and the log says so.
    bool format(const std::string& command, const std::vector<std::size_t>& where, int line) {
        for (const Meaning& m : meanings)
            for (const Declaration& d : declarations(command, m.key)) {
                const int declared_on = t_.line(where[d.at]);
                if (d.value.empty()) {
                    f_.empty_declarations.emplace_back(declared_on,
                                                       command.substr(d.at, std::string(m.key).size()));
                    continue;
                }
                if (d.value.size() > 1)
                    return f_.refuse(declared_on, "the format command declares " + std::string(m.what) + " " +
                                                      shown(d.value) + ", which is not one character");
                const char c = d.value[0];
                const auto [earlier, first] = f_.declared_as.emplace(&m, std::pair{c, declared_on});
                if (!first && earlier->second.first != c)
                    return f_.refuse(declared_on, "the format command declares " + std::string(m.what) +
                                                      " \"" + std::string(1, c) + "\", which line " +
                                                      std::to_string(earlier->second.second) +
                                                      " declares \"" + std::string(1, earlier->second.first) +
                                                      "\"");
                const auto [other, fresh] = f_.meaning_of.emplace(c, &m);
                if (!fresh && other->second->held != m.held)
                    return f_.refuse(line, "the format command declares \"" + std::string(1, c) +
                                               "\" both as " + other->second->what + " and as " + m.what);
                f_.declared += c;
                if (m.held)
                    f_.held_as[c] = m.held;
                else {
                    f_.identical = c;
                    f_.identical_declared = true;
                }
            }
        // A '.' declared for another meaning is no identity symbol unless it
        // is declared so.
        if (!f_.identical_declared && f_.held_as.count('.')) f_.identical = 0;
        return true;
    }

    // Before the first sequence: commands, and the title line of older
    // files ("TITLE: wood mice").
    bool head() {
        for (;;) {
            const char c = skip_blanks();
            const std::size_t at = t_.at();
            if (!c) return f_.refuse(t_.lines(), "the file names no sequence (\"#\" and a name)");
            if (c == '#') return true;
            if (c == '!') {
                if (!command(true)) return false;
                continue;
            }
            const std::string w = word();
            if (f_.title.empty() && upper(w.substr(0, 5)) == "TITLE" && (w.size() == 5 || w[5] == ':')) {
                std::string title = trimmed_left(w.substr(5) + rest_of_line());
                if (!title.empty() && title[0] == ':') title.erase(0, 1);
                f_.title = joined_words(title);
                continue;
            }
            return f_.refuse(t_.line(at), t_.holds_word(at) +
                                              ", which is none of the parts of a Mega file before its "
                                              "sequences: a command (\"!\" to \";\"), a sequence (\"#\" "
                                              "and its name) or the title line (\"TITLE:\")");
        }
    }

    // The sequences, in blocks, then maybe the rows of the distance matrix.
    bool sequences() {
        // Where each name stands in `names` (its number): a file of many
        // sequences names each once per block.
        text_numbers index;
        std::size_t last = 0;
        bool after_empty = false;
        for (char c = t_.peek(); c; c = t_.peek()) {
            const std::size_t at = t_.at();
            if (c == ' ' || c == '\t') {
                t_.take();
            } else if (c == '\n') {
                stop_point();
                if (t_.ends_blank_line(at)) after_empty = true;
                t_.take();
            } else if (c == '!') {
                if (!command(false)) return false;
            } else if (c == '#') {
                if (!f_.rows.empty())
                    return f_.refuse(line(), "a sequence is named after the rows of the distance matrix, "
                                             "which begin on line " +
                                                 std::to_string(f_.rows.front().first));
                t_.take();
                const std::string name = word();
                if (name.empty()) return f_.refuse(t_.line(at), "the sequence of this line has no name");
                bool fresh = false;
                last = static_cast<std::size_t>(index.number(name, &fresh));
                if (fresh) {
                    f_.names.push_back(name);
                    f_.data.emplace_back();
                    f_.first_lines.push_back(t_.line(at));
                }
                after_empty = false;
            } else if (after_empty || !f_.rows.empty()) {
                const std::string row = rest_of_line();
                if (!row_of_numbers(row))
                    return f_.refuse(
                        t_.line(at),
                        f_.rows.empty() ? "the line follows an empty line, which ends a block of sequences, "
                                          "but is neither a sequence (\"#\" and a name) nor a row of numbers "
                                          "of a distance matrix"
                                        : "the line is not a row of numbers of the distance matrix, which "
                                          "begins on line " +
                                              std::to_string(f_.rows.front().first));
                f_.rows.emplace_back(t_.line(at), trimmed(row));
                after_empty = false;
            } else {
                if (!f_.site(c)) return f_.refuse(t_.line(at), not_a_state(t_.line_text(at), t_.in_line(at)));
                f_.data[last] += c;
                t_.take();
            }
        }
        return true;
    }

    MegaText t_;
    MegaFile& f_;
    // Where the first command begins that no ';' closes.
    std::size_t unclosed_from_ = npos;
};

// The characters that the sequences of the project hold.
std::vector<bool> characters_held(Project& p) {
    std::vector<bool> held(256, false);
    const auto add = [&held](const my_string& text) {
        for (int k = 0; k < text.length(); ++k)
            held[static_cast<unsigned char>(text[k])] = true;
    };
    for (int i = 0; i < sample_count(p); ++i) {
        Population& pop = sample(p, i);
        for (int k = 0; k < pop.phenotypes.count; ++k) {
            add(pop.phenotypes.table[k]->text1);
            add(pop.phenotypes.table[k]->text2);
        }
        for (int k = 0; k < pop.haplotypes.count; ++k)
            if (pop.haplotypes.table[k]->def) add(pop.haplotypes.table[k]->def->content);
    }
    return held;
}

} // namespace

int imp_exp::read_mega() {
    std::ifstream in(input_file);
    MegaFile f;
    if (!MegaReader(in, f).read()) return refuse(f.fault_line, f.fault);
    // Names without sites are those of a file of distances alone, which no
    // project holds as sequences.
    if (std::all_of(f.data.begin(), f.data.end(), [](const std::string& d) { return d.empty(); }))
        return refuse(f.first_lines[0], "the sequence \"" + f.names[0] +
                                            "\" holds no site (a Mega file of distances without sequences "
                                            "cannot be translated)");
    for (std::size_t k = 1; k < f.names.size(); ++k) {
        stop_point();
        if (f.data[k].size() != f.data[0].size())
            return refuse(f.first_lines[k], "the sequence \"" + f.names[k] + "\" holds " +
                                                std::to_string(f.data[k].size()) + " sites where \"" +
                                                f.names[0] + "\" holds " + std::to_string(f.data[0].size()));
    }
    // The identity symbol repeats the first sequence's state.
    const std::size_t repeated = f.identical ? f.data[0].find(f.identical) : npos;
    if (repeated != npos)
        return refuse(f.first_lines[0], "the first sequence holds the identity symbol \"" +
                                            std::string(1, f.identical) + "\" at site " +
                                            std::to_string(repeated + 1) +
                                            ", where no sequence before it gives a state");
    for (std::size_t k = 1; k < f.names.size() && f.identical; ++k) {
        stop_point();
        for (std::size_t site = 0; site < f.data[k].size(); ++site)
            if (f.data[k][site] == f.identical) f.data[k][site] = f.data[0][site];
    }
    // The declared missing-data, indel and gap symbols are the project's
    // own: '?' (its missing-data character) and '-'.
    if (!f.held_as.empty())
        for (std::string& sites : f.data) {
            stop_point();
            for (char& c : sites) {
                const auto held = f.held_as.find(c);
                if (held != f.held_as.end()) c = held->second;
            }
        }
    // The lower triangle holds a row for each sequence but the first, the
    // row of the k-th sequence k - 1 distances.
    const auto& rows = f.rows;
    if (!rows.empty() && rows.size() != f.names.size() - 1)
        return refuse(rows.front().first,
                      "the distance matrix that begins on this line has " + std::to_string(rows.size()) +
                          " rows where the " + std::to_string(f.names.size()) + " sequences need " +
                          std::to_string(f.names.size() - 1) + " (one for each sequence but the first)");
    for (std::size_t r = 0; r < rows.size(); ++r) {
        stop_point();
        const std::size_t values = words(rows[r].second).size();
        if (values != r + 1)
            return refuse(rows[r].first, "the row of the sequence \"" + f.names[r + 1] + "\" holds " +
                                             std::to_string(values) + " distances where it needs " +
                                             std::to_string(r + 1));
    }

    project_names held;
    // A command that no ';' closes is read as ending with its line, which
    // may hold what was meant as a sequence ("!b" for "#b").
    for (const int line : f.unclosed_commands)
        held.log_change("Warning: Mega file \"" + input_file + "\", line " + std::to_string(line) +
                        ": no \";\" closes the command that \"!\" begins on this line; it is read as ending "
                        "with its line");
    for (const auto& [line, key] : f.empty_declarations)
        held.log_change("Warning: Mega file \"" + input_file + "\", line " + std::to_string(line) + ": \"" +
                        key + "=\" declares no symbol: it is read as declaring none");
    for (const std::string& name : f.names) {
        stop_point();
        held.reserve(name);
    }
    std::ostream& o = *out_;
    o << "# A data file tranlated from " << f.keyword << "\n[Profile]\n"
      << "\t Title=\"" << held.title(f.title) << "\"\n";
    for (const std::string& command : f.head_commands)
        o << '#' << command << '\n';
    for (std::string& name : f.names) {
        stop_point();
        name = held(name);
    }

    o << "\t NbSamples=1\n\t GenotypicData=0\n\t DataType=STANDARD\n\t MissingData=\"?\"\n"
      << "\t LocusSeparator=NONE\n\n[Data]\n";

    // The section of the distance matrix stands before the samples, where
    // the reader of a run reads it.
    if (!rows.empty()) {
        o << "\t\t[[DistanceMatrix]] \n\t\t     MatrixName=\"Generic Distmat\"\n"
          << "\t\t     MatrixSize=" << f.names.size() << "\n\t\t     LabelPosition=LINE \n"
          << "\t\t     MatrixData={ \n";
        for (const std::string& n : f.names)
            o << n << ' ';
        o << "\n0.0\n";
        for (const auto& row : rows) {
            stop_point();
            o << row.second << " 0.0\n";
        }
        o << "}\n";
    }

    o << "\t [[Samples]]\n"
      << "\t\t SampleName=\"\"\n"
      << "\t\t SampleSize=" << f.names.size() << "\n\t\t SampleData={\n";
    for (std::size_t k = 0; k < f.names.size(); ++k) {
        stop_point();
        o << f.names[k] << " 1 " << f.data[k] << '\n';
    }
    o << "       }\n\n";
    return 1;
}

namespace {
// The rows of the project's distance matrix that the sequences of a Mega
// file take, in the order written (each copy of a haplotype its
// haplotype's row); none when the matrix is not written: genotypic data, or
// a matrix that does not name every haplotype written.
std::vector<int> matrix_rows_written(Project& p) {
    const DistMat& d = p.distance_matrix;
    std::vector<int> rows;
    if (d.size < 1 || !d.labels || genotypic(p)) return rows;
    std::unordered_map<std::string, int> row_of;
    for (int i = d.size - 1; i >= 0; --i)
        row_of[d.labels[i].c_str()] = i;
    for (int i = 0; i < sample_count(p); ++i) {
        const Population& pop = sample(p, i);
        for (int k = 0; k < pop.haplotypes.count; ++k) {
            const PHaploDef& h = *pop.haplotypes.table[k];
            if (!h.def || h.count <= 0) continue;
            const auto row = row_of.find(h.def->id.c_str());
            if (row == row_of.end()) return {};
            rows.insert(rows.end(), static_cast<std::size_t>(h.count), row->second);
        }
    }
    return rows;
}

// A distance as the matrix of a Mega file holds it, in a field of 5.
std::string mega_distance(double value) {
    return distance_text(value, 3);
}

// The bytes that the matrix of a Mega file takes: row i holds the
// distances to the rows before it, each in a field of at least 5 and two
// blanks, and ends its line. A pair of rows takes the same whatever their
// order, so that the sum runs over the pairs of the matrix's rows that the
// sequences take, counted by how many pairs of sequences take them (a stop
// ends it: the matrix of many haplotypes takes time).
double mega_matrix_bytes(const DistMat& d, const std::vector<int>& rows) {
    std::map<int, double> copies;
    for (int r : rows)
        copies[r] += 1.0;
    double bytes = rows.size() > 1 ? static_cast<double>(rows.size() - 1) : 0.0;
    for (auto a = copies.begin(); a != copies.end(); ++a) {
        stop_point();
        for (auto b = copies.begin(); b != std::next(a); ++b) {
            const double pairs = a == b ? a->second * (a->second - 1) / 2 : a->second * b->second;
            const std::size_t field = std::max<std::size_t>(mega_distance(d(a->first, b->first)).size(), 5);
            bytes += pairs * static_cast<double>(field + 2);
        }
    }
    return bytes;
}
} // namespace

int imp_exp::write_mega() {
    Project& p = *project;
    std::ostream& o = *out_;
    if (!one_character_sites(p, o, "MEGA")) return 0;
    // Read back, the sequences make one sample of a project, a line each
    // beside the 13 lines of the profile, the sample's head and its brace;
    // the matrix a row each, beside its 7 lines of head, labels, first row
    // and brace.
    const std::vector<int> rows = matrix_rows_written(p);
    const bool matrix = rows.size() > 1;
    const long long sequences = sequence_count(p);
    const long long lines = sequences + 13 + (matrix ? sequences + 7 : 0);
    // Mega reads text between double quotes or square brackets as a
    // comment, the name of a sequence ending there. Missing sites are
    // written as Mega's own missing-data symbol.
    if (!whole_individuals(p, "MEGA") || !reads_back_whole("MEGA", lines, sequences, "sequences") ||
        !sites_writable(p, "MEGA", "-?.*~+", '?') ||
        !names_writable(p, "MEGA", "\"[", "begins a comment in such a file"))
        return -1;
    const DistMat& d = p.distance_matrix;
    if (matrix) {
        // The matrix grows as the square of the sequences: a file that its
        // folder cannot hold is refused before a byte of it is written.
        // The sequences take at least their names and sites.
        double need = mega_matrix_bytes(d, rows);
        each_sequence(p, o,
                      [&need](const std::string& id, const std::string& suffix, const std::string& text) {
                          need += static_cast<double>(id.size() + suffix.size() + text.size() + 4);
                      });
        stop_point();
        const std::string folder = directory_of(output_file);
        const double room = platform_disk_room(folder.c_str());
        if (need > room)
            return refuse_to_write("MEGA", "the file with its distance matrix would take at least " +
                                               memory_text(need, rounding::up) + ", where its folder has " +
                                               memory_text(room, rounding::down) + " left");
    }
    // On the title's line too: its marks are written as a single quote and
    // parentheses. A Mega file's title is its words, set apart by single
    // blanks: it is written so.
    const std::string given = p.profile.Title.c_str();
    std::string marked = given;
    std::replace(marked.begin(), marked.end(), '"', '\'');
    std::replace(marked.begin(), marked.end(), '[', '(');
    std::replace(marked.begin(), marked.end(), ']', ')');
    const std::string title = joined_words(marked);
    if (title != given)
        aos() << "\t\tThe title \"" << given << "\" is written \"" << title << "\": a MEGA file "
              << (marked != given ? "reads text between double quotes or square brackets as a comment" : "")
              << (marked != given && title != marked ? ", and " : "")
              << (title != marked ? "holds the words of a title set apart by single blanks" : "")
              << std::endl;
    o << "#mega\nTITLE:" << title << '\n';
    const std::vector<bool> held = characters_held(p);
    const char missing = p.profile.MissingData;
    const bool missing_rewritten = missing != '?' && held[static_cast<unsigned char>(missing)];
    note_missing_written_as(p, "MEGA", '?');
    // A '.' of the data would read as Mega's identity symbol: another,
    // which the data do not hold, is declared then.
    if (held['.'] && missing != '.')
        for (char symbol : std::string("~=^@&%"))
            if (!held[static_cast<unsigned char>(symbol)]) {
                o << "!Format Identical=" << symbol << ";\n";
                break;
            }
    // Mega reads text between double quotes as a comment.
    const auto note_line = [&o](const std::string& s) { o << '"' << s << "\"\n"; };
    if (sample_count(p) > 1) each_note_line(merged_note, "MEGA", note_line);
    if (genotypic(p)) each_note_line(genotypic_note, "MEGA", note_line);
    o << '\n';
    // A name is the identifier and the number of the copy joined, which may
    // be the name of another copy ("H1" and 11, "H11" and 1): those met
    // again are numbered on.
    distinct_names names(0, sequences);
    each_sequence(p, o, [&names](const std::string& id, const std::string& suffix, const std::string&) {
        names.reserve(id + suffix);
    });
    rename_notes renamed("MEGA");
    each_sequence(p, o, [&](const std::string& id, const std::string& suffix, const std::string& text) {
        const std::string joined = id + suffix;
        const std::string name = names(joined);
        if (name != joined)
            renamed("sequence \"" + joined + "\" (the identifier \"" + id + "\" and \"" + suffix +
                        "\" joined)",
                    name, "the name is that of another sequence of the file");
        o << '#' << name << "  ";
        if (missing_rewritten) {
            std::string sites = text;
            std::replace(sites.begin(), sites.end(), missing, '?');
            o << sites << '\n';
        } else {
            o << text << '\n';
        }
    });
    o << "\n\n";
    if (d.size >= 1 && rows.empty())
        aos() << "\t\tThe distance matrix is not written: its labels are not the haplotypes of the samples"
              << std::endl;
    if (!rows.empty()) {
        o << '\n';
        for (std::size_t i = 1; i < rows.size() && writing(o); ++i) {
            for (std::size_t j = 0; j < i; ++j)
                o << std::setw(5) << mega_distance(d(rows[i], rows[j])) << "  ";
            o << '\n';
        }
    }
    return 1;
}
