// Mega sequence files: a "#mega" line, a title, sequences introduced by "#"
// and their name, comments between double quotes, and maybe a
// lower-triangular distance matrix after the sequences.
#include "imp_exp_shared.h"

#include <algorithm>
#include <fstream>
#include <iomanip>

using namespace translator;

namespace {
// Mega's comments: text between double quotes, which may run on over
// several lines.
class MegaComments {
  public:
    // The text of a line outside the comments.
    std::string outside(const std::string& line, int number) {
        std::string kept;
        for (char c : line) {
            if (c == '"') {
                open_ = !open_;
                if (open_) opened_at_ = number;
            } else if (!open_) {
                kept += c;
            }
        }
        return kept;
    }
    // Whether a comment runs on past the last line read, and where it began.
    bool open() const { return open_; }
    int opened_at() const { return opened_at_; }

  private:
    bool open_ = false;
    int opened_at_ = 0;
};

// The identity symbol that the commands before the sequences declare
// ("!Format ... Identical=.;"), '.' when they declare none: at a site of a
// later sequence it stands for the state of the first sequence there.
char identity_symbol(const std::string& commands) {
    const std::string lower = upper(commands);
    for (std::size_t at = lower.find("IDENTICAL"); at != npos; at = lower.find("IDENTICAL", at + 1)) {
        std::size_t k = lower.find_first_not_of(" \t", at + 9);
        if (k == npos || lower[k] != '=') continue;
        k = lower.find_first_not_of(" \t", k + 1);
        if (k != npos && commands[k] != ';') return commands[k];
    }
    return '.';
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
    // second line.
    bool more = source.next(line);
    std::string title;
    if (more && !names_a_sequence(line)) {
        title = character_line(line).field(5, npos);
        more = source.next(line);
    }
    o << "\t Title= \" " << without(title, '"') << " \"\n";

    // Commands and comments before the first sequence.
    MegaComments comments;
    std::string commands = title;
    for (; more; more = source.next(line)) {
        if (!comments.open() && names_a_sequence(line)) break;
        if (!line.empty()) o << '#' << line << '\n';
        commands += ' ' + comments.outside(line, source.number());
    }
    const char identical = identity_symbol(commands);

    std::vector<std::string> names, data;
    // The line that first names each sequence.
    std::vector<int> first_lines;
    std::size_t last = 0;
    const auto add = [&](const std::string& name, const std::string& text) {
        const auto at = std::find(names.begin(), names.end(), name);
        last = static_cast<std::size_t>(at - names.begin());
        if (at == names.end()) {
            names.push_back(name);
            data.push_back(text);
            first_lines.push_back(source.number());
        } else {
            data[last] += text;
        }
    };
    // Blocks of sequences, the later ones after empty lines (an interleaved
    // file); the sequences end at a line after an empty one that names none.
    bool after_empty = false;
    std::string stop;
    for (; more; more = source.next(line)) {
        const bool in_comment = comments.open();
        if (!in_comment && blank(line)) {
            after_empty = true;
            continue;
        }
        if (!in_comment && names_a_sequence(line)) {
            const std::size_t end = line.find_first_of(" \t\"", 1);
            const std::string name = line.substr(1, end == npos ? npos : end - 1);
            add(name, without_blanks(comments.outside(end == npos ? "" : line.substr(end), source.number())));
        } else if (after_empty && !in_comment) {
            stop = line;
            break;
        } else if (!names.empty()) {
            data[last] += without_blanks(comments.outside(line, source.number()));
        }
        after_empty = false;
    }
    if (comments.open())
        return refuse(comments.opened_at(),
                      "the comment that a double quote opens on this line is not closed");
    if (names.empty())
        return refuse(std::max(1, source.number()), "the file names no sequence (\"#\" and a name)");
    for (std::size_t k = 1; k < names.size(); ++k)
        if (data[k].size() != data[0].size())
            return refuse(first_lines[k], "the sequence \"" + names[k] + "\" holds " +
                                              std::to_string(data[k].size()) + " sites where \"" + names[0] +
                                              "\" holds " + std::to_string(data[0].size()));
    // The identity symbol repeats the first sequence's state.
    const std::size_t repeated = data[0].find(identical);
    if (repeated != npos)
        return refuse(first_lines[0], "the first sequence holds the identity symbol \"" +
                                          std::string(1, identical) + "\" at site " +
                                          std::to_string(repeated + 1) +
                                          ", where no sequence before it gives a state");
    for (std::size_t k = 1; k < names.size(); ++k)
        for (std::size_t site = 0; site < data[k].size(); ++site)
            if (data[k][site] == identical) data[k][site] = data[0][site];

    project_names held;
    for (const std::string& name : names)
        held.reserve(name);
    for (std::string& name : names)
        name = held(name);

    o << "\t NbSamples=1\n\t GenotypicData=0\n\t DataType=STANDARD\n\t MissingData=\"?\"\n"
      << "\t LocusSeparator=NONE\n\n[Data]\n";

    // A lower-triangular distance matrix may follow the sequences. Its
    // section stands before the samples, where the reader of a run reads it.
    // After a single empty line, the line that ended the sequences is its
    // first row, not a name: taken as a name, that row would be lost.
    const bool rows = !stop.empty();
    line = stop;
    if (rows) {
        o << "\t\t[[DistanceMatrix]] \n\t\t     MatrixName=\"Generic Distmat\"\n"
          << "\t\t     MatrixSize=" << names.size() << "\n\t\t     LabelPosition=LINE \n"
          << "\t\t     MatrixData={ \n";
        for (const std::string& n : names)
            o << n << ' ';
        o << "\n0.0\n";
        do {
            if (!blank(line)) o << line << " 0.0\n";
        } while (source.next(line));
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
    if (!one_character_sites(p, o, "MEGA") || !within_written_lines(p, o, "MEGA", 2)) return 0;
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
