// Mega sequence files: a "#mega" line, a title, sequences introduced by "#"
// and their name, comments between double quotes, and maybe a
// lower-triangular distance matrix after the sequences.
#include "imp_exp_shared.h"

#include <algorithm>
#include <fstream>
#include <iomanip>

using namespace translator;

namespace {
// The text without its parts between double quotes (Mega's comments).
std::string without_comments(const std::string& text) {
    std::string kept;
    bool quoted = false;
    for (char c : text) {
        if (c == '"')
            quoted = !quoted;
        else if (!quoted)
            kept += c;
    }
    return kept;
}
} // namespace

int imp_exp::read_mega() {
    std::ifstream in(input_file);
    std::ostream& o = *out_;
    std::string line;
    next_line(in, line);
    o << "# A data file tranlated from " << line << '\n' << "[Profile]\n";
    next_line(in, line);
    o << "\t Title= \" " << without(field(line, 5, npos), '"') << " \"\n";

    bool more = false;
    while ((more = next_line(in, line))) {
        if (!line.empty() && line[0] == '#') break;
        if (!line.empty()) o << '#' << line << '\n';
    }

    std::vector<std::string> names, data;
    std::string last;
    const auto add = [&](const std::string& name, const std::string& text) {
        last = name;
        const auto at = std::find(names.begin(), names.end(), name);
        if (at == names.end()) {
            names.push_back(name);
            data.push_back(text);
        } else {
            data[at - names.begin()] += text;
        }
    };
    std::string stop;
    while (more) {
        if (!line.empty() && line[0] == '#') {
            const std::size_t end = line.find_first_of(" \t", 1);
            const std::string name = line.substr(1, end == npos ? npos : end - 1);
            add(name, without(without(without_comments(end == npos ? "" : line.substr(end)), ' '), '\t'));
        } else {
            add(last, without(without(without_comments(line), ' '), '\t'));
        }
        more = next_line(in, line);
        if (more && blank(line)) {
            more = next_line(in, line);
            if (more && (line.empty() || line[0] != '#')) {
                stop = line;
                break;
            }
        }
    }

    o << "\t NbSamples=1\n\t GenotypicData=0\n\t DataType=STANDARD\n\t MissingData=\"?\"\n"
      << "\t LocusSeparator=NONE\n\n[Data]\n";

    // A lower-triangular distance matrix may follow the sequences. Its
    // section stands before the samples, where the reader of a run reads it.
    // After a single empty line, the line that ended the sequences is its
    // first row, not a name: taken as a name, that row would be lost.
    bool rows;
    if (!stop.empty()) {
        line = stop;
        stop.clear();
        rows = true;
    } else {
        rows = more && next_line(in, line);
        if (rows && blank(line)) rows = next_line(in, line);
    }
    if (rows) {
        o << "\t\t[[DistanceMatrix]] \n\t\t     MatrixName=\"Generic Distmat\"\n"
          << "\t\t     MatrixSize=" << names.size() << "\n\t\t     LabelPosition=LINE \n"
          << "\t\t     MatrixData={ \n";
        for (const std::string& n : names)
            o << n << ' ';
        o << "\n0.0\n";
        do {
            if (!blank(line)) o << line << " 0.0\n";
        } while (next_line(in, line));
        o << "}\n";
    }

    o << "\t [[Samples]]\n"
      << "\t\t SampleName=\"" << without(stop, '"') << "\"\n"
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
    o << "#mega\nTITLE:" << p.profile.Title << '\n';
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
