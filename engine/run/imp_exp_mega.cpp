// Mega sequence files: a "#mega" line, a title, sequences introduced by "#"
// and their name, comments between double quotes, and maybe a
// lower-triangular distance matrix after the sequences.
#include "imp_exp_shared.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iomanip>
#include <unordered_map>

using namespace translator;

namespace {
// Mega's comments: text between double quotes or between square brackets,
// wherever it stands, which may run on over several lines. Inside one kind
// of comment the other's marks are text.
class MegaComments {
  public:
    // The characters of a line outside the comments, with the byte of the
    // line each stands at.
    struct Outside {
        std::string text;
        std::vector<std::size_t> at;
    };
    Outside outside(const std::string& line, int number) {
        Outside kept;
        for (std::size_t k = 0; k < line.size(); ++k) {
            const char c = line[k];
            if (close_) {
                if (c == close_) close_ = 0;
            } else if (c == '"' || c == '[') {
                close_ = c == '"' ? '"' : ']';
                opened_at_ = number;
            } else {
                kept.text += c;
                kept.at.push_back(k);
            }
        }
        return kept;
    }
    // Whether a comment runs on past the last line read, and where it began.
    bool open() const { return close_ != 0; }
    int opened_at() const { return opened_at_; }
    // What the open comment is opened by, to tell the user.
    const char* opener() const { return close_ == '"' ? "a double quote" : "a square bracket"; }

  private:
    // The character that closes the open comment, 0 outside comments.
    char close_ = 0;
    int opened_at_ = 0;
};

// The symbol that the commands declare for `key` ("!Format ...
// Identical=.;"), 0 when they declare none.
char declared_symbol(const std::string& commands, const char* key) {
    const std::string upper_commands = upper(commands);
    const std::size_t length = std::string(key).size();
    for (std::size_t at = upper_commands.find(key); at != npos; at = upper_commands.find(key, at + 1)) {
        std::size_t k = upper_commands.find_first_not_of(" \t", at + length);
        if (k == npos || upper_commands[k] != '=') continue;
        k = upper_commands.find_first_not_of(" \t", k + 1);
        if (k != npos && commands[k] != ';') return commands[k];
    }
    return 0;
}

// The identity symbol: at a site of a later sequence it stands for the
// state of the first sequence there; '.' unless the commands declare
// another.
char identity_symbol(const std::string& commands) {
    const char declared = declared_symbol(commands, "IDENTICAL");
    return declared ? declared : '.';
}

// Whether the symbols that the commands declare for identical, missing and
// gap states may stand at a site, beside the states of every sequence.
bool declared_site_symbol(const std::string& commands, char c) {
    for (const char* key : {"IDENTICAL", "MISSING", "INDEL", "GAP"})
        if (declared_symbol(commands, key) == c) return true;
    return false;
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

bool names_a_sequence(const std::string& line) {
    return !line.empty() && line[0] == '#';
}
} // namespace

int imp_exp::read_mega() {
    std::ifstream in(input_file);
    numbered_lines source(in);
    std::ostream& o = *out_;
    std::string line;
    source.next(line);
    o << "# A data file tranlated from " << line << '\n' << "[Profile]\n";
    // The title line; a file without one names its first sequence on the
    // second line. Mega's own title command gives the text up to its ';'.
    bool more = source.next(line);
    std::string title;
    std::string commands;
    if (more && !names_a_sequence(line)) {
        const std::string command = trimmed_left(line);
        if (upper(command.substr(0, 6)) == "!TITLE")
            title = trimmed(command.substr(6, command.find(';') == npos ? npos : command.find(';') - 6));
        else
            title = character_line(line).field(5, npos);
        commands = line;
        more = source.next(line);
    }
    o << "\t Title= \" " << without(title, '"') << " \"\n";

    // Commands and comments before the first sequence.
    MegaComments comments;
    for (; more; more = source.next(line)) {
        if (!comments.open() && names_a_sequence(line)) break;
        if (!line.empty()) o << '#' << line << '\n';
        commands += ' ' + comments.outside(line, source.number()).text;
    }

    std::vector<std::string> names, data;
    // Where each name stands in `names`: a file of many sequences names each
    // once per block.
    std::unordered_map<std::string, std::size_t> index;
    // The line that first names each sequence.
    std::vector<int> first_lines;
    std::size_t last = 0;
    // The sites of a line from its character `from` on (outside comments),
    // appended to the sequence named last; false, with the refusal logged,
    // at a character that is no site.
    const auto sites = [&](const MegaComments::Outside& kept, std::size_t from) {
        std::string& text = data[last];
        for (std::size_t k = from; k < kept.text.size(); ++k) {
            const char c = kept.text[k];
            if (c == ' ' || c == '\t') continue;
            if (!is_site_state(c) && !declared_site_symbol(commands, c))
                return refuse(source.number(), not_a_state(line, kept.at[k])) != 0;
            text += c;
        }
        return true;
    };
    // Blocks of sequences, the later ones after empty lines (an interleaved
    // file), then maybe the rows of a lower-triangular distance matrix after
    // an empty line. Comments and commands may stand anywhere.
    bool after_empty = false;
    bool command_open = false;
    std::vector<std::pair<int, std::string>> rows;
    for (; more; more = source.next(line)) {
        const bool in_comment = comments.open();
        const MegaComments::Outside kept = comments.outside(line, source.number());
        const std::string rest = trimmed(kept.text);
        if (command_open || (!rest.empty() && rest[0] == '!')) {
            commands += ' ' + kept.text;
            command_open = rest.find(';') == npos;
            continue;
        }
        if (rest.empty()) {
            if (!in_comment && blank(line)) after_empty = true;
            continue;
        }
        if (!in_comment && names_a_sequence(line)) {
            if (!rows.empty())
                return refuse(source.number(), "a sequence is named after the rows of the distance matrix, "
                                               "which begin on line " +
                                                   std::to_string(rows.front().first));
            // The name runs up to a blank or a comment.
            std::size_t end = 1;
            while (end < kept.text.size() && kept.at[end] == end && kept.text[end] != ' ' &&
                   kept.text[end] != '\t')
                ++end;
            const std::string name = kept.text.substr(1, end - 1);
            if (name.empty()) return refuse(source.number(), "the sequence of this line has no name");
            const auto [at, fresh] = index.emplace(name, names.size());
            last = at->second;
            if (fresh) {
                names.push_back(name);
                data.emplace_back();
                first_lines.push_back(source.number());
            }
            if (!sites(kept, end)) return 0;
        } else if (after_empty || !rows.empty()) {
            if (!row_of_numbers(kept.text))
                return refuse(source.number(),
                              rows.empty() ? "the line follows an empty line, which ends a block of "
                                             "sequences, but is neither a sequence (\"#\" and a name) nor "
                                             "a row of numbers of a distance matrix"
                                           : "the line is not a row of numbers of the distance matrix, "
                                             "which begins on line " +
                                                 std::to_string(rows.front().first));
            rows.emplace_back(source.number(), rest);
        } else if (!names.empty()) {
            if (!sites(kept, 0)) return 0;
        }
        after_empty = false;
    }
    if (comments.open())
        return refuse(comments.opened_at(), std::string("the comment that ") + comments.opener() +
                                                " opens on this line is not closed");
    if (names.empty())
        return refuse(std::max(1, source.number()), "the file names no sequence (\"#\" and a name)");
    for (std::size_t k = 1; k < names.size(); ++k)
        if (data[k].size() != data[0].size())
            return refuse(first_lines[k], "the sequence \"" + names[k] + "\" holds " +
                                              std::to_string(data[k].size()) + " sites where \"" + names[0] +
                                              "\" holds " + std::to_string(data[0].size()));
    // The identity symbol repeats the first sequence's state.
    const char identical = identity_symbol(commands);
    const std::size_t repeated = data[0].find(identical);
    if (repeated != npos)
        return refuse(first_lines[0], "the first sequence holds the identity symbol \"" +
                                          std::string(1, identical) + "\" at site " +
                                          std::to_string(repeated + 1) +
                                          ", where no sequence before it gives a state");
    for (std::size_t k = 1; k < names.size(); ++k)
        for (std::size_t site = 0; site < data[k].size(); ++site)
            if (data[k][site] == identical) data[k][site] = data[0][site];
    // The lower triangle holds a row for each sequence but the first, the
    // row of the k-th sequence k - 1 distances.
    if (!rows.empty() && rows.size() != names.size() - 1)
        return refuse(rows.front().first,
                      "the distance matrix that begins on this line has " + std::to_string(rows.size()) +
                          " rows where the " + std::to_string(names.size()) + " sequences need " +
                          std::to_string(names.size() - 1) + " (one for each sequence but the first)");
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const std::size_t values = words(rows[r].second).size();
        if (values != r + 1)
            return refuse(rows[r].first, "the row of the sequence \"" + names[r + 1] + "\" holds " +
                                             std::to_string(values) + " distances where it needs " +
                                             std::to_string(r + 1));
    }

    project_names held;
    for (const std::string& name : names)
        held.reserve(name);
    for (std::string& name : names)
        name = held(name);

    o << "\t NbSamples=1\n\t GenotypicData=0\n\t DataType=STANDARD\n\t MissingData=\"?\"\n"
      << "\t LocusSeparator=NONE\n\n[Data]\n";

    // The section of the distance matrix stands before the samples, where
    // the reader of a run reads it.
    if (!rows.empty()) {
        o << "\t\t[[DistanceMatrix]] \n\t\t     MatrixName=\"Generic Distmat\"\n"
          << "\t\t     MatrixSize=" << names.size() << "\n\t\t     LabelPosition=LINE \n"
          << "\t\t     MatrixData={ \n";
        for (const std::string& n : names)
            o << n << ' ';
        o << "\n0.0\n";
        for (const auto& row : rows)
            o << row.second << " 0.0\n";
        o << "}\n";
    }

    o << "\t [[Samples]]\n"
      << "\t\t SampleName=\"\"\n"
      << "\t\t SampleSize=" << names.size() << "\n\t\t SampleData={\n";
    for (std::size_t k = 0; k < names.size(); ++k)
        o << names[k] << " 1 " << data[k] << '\n';
    o << "       }\n\n";
    return 1;
}

int imp_exp::write_mega() {
    Project& p = *project;
    std::ostream& o = *out_;
    if (!one_character_sites(p, o, "MEGA")) return 0;
    if (!within_written_lines(p, "MEGA", 2)) return -1;
    o << "#mega\nTITLE:" << p.profile.Title << '\n';
    // A '.' of the data would read as Mega's identity symbol: another,
    // which the data do not hold, is declared then.
    const std::vector<bool> held = characters_held(p);
    if (held['.'])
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
    // The matrix of a Mega file is between its sequences: each sequence
    // written takes the row of its haplotype.
    const DistMat& d = p.distance_matrix;
    std::vector<int> rows;
    bool matrix = d.size >= 1 && d.labels && !genotypic(p);
    each_sequence(p, o, [&](const std::string& id, const std::string& suffix, const std::string& text) {
        o << '#' << id << suffix << "  " << text << '\n';
        int row = -1;
        for (int i = 0; matrix && i < d.size && row < 0; ++i)
            if (id == d.labels[i].c_str()) row = i;
        if (row < 0) matrix = false;
        rows.push_back(row);
    });
    o << "\n\n";
    if (d.size >= 1 && !matrix)
        aos() << "\t\tThe distance matrix is not written: its labels are not the haplotypes of the samples"
              << std::endl;
    if (matrix) {
        o << '\n' << std::fixed << std::showpoint << std::setprecision(3);
        for (std::size_t i = 1; i < rows.size(); ++i) {
            for (std::size_t j = 0; j < i; ++j)
                o << std::setw(5) << d(rows[i], rows[j]) << "  ";
            o << '\n';
        }
    }
    return 1;
}
