// Tolmerix sets: a group file, one population file of haplotype counts per
// population and a distance-matrix file between the haplotypes.
#include "imp_exp_shared.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>

#include "../foundation/platform.h"
#include "../project/struct.h"

using namespace translator;

namespace {

// A file name kept to letters, digits, '_' and '-' (others dropped), so that
// a sample name cannot place a file elsewhere.
std::string file_safe(const std::string& name) {
    std::string safe;
    for (char c : name)
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-') safe += c;
    return safe.empty() ? std::string("pop") : safe;
}

// The number of words of a line, without making them.
std::size_t word_count(const std::string& line) {
    std::size_t count = 0;
    bool in_word = false;
    for (char c : line) {
        const bool blank = c == ' ' || c == '\t';
        if (!blank && !in_word) ++count;
        in_word = !blank;
    }
    return count;
}

// The labels of the distance-matrix file at `path`, the words of its first
// line (blanks or tabs before the first or after the last make no label),
// when its rows are those they ask for: after the labels, row k holds k
// distances, those to the rows before it and its own 0, and there are as
// many rows as labels. Lines of blanks, and what follows a '#' on a line,
// are nothing, as a run reads the file. 0, the line and what it holds
// against what the labels ask in `fault`, otherwise.
int matrix_rows_match_labels(const std::string& path, source_fault& fault) {
    std::ifstream in(path);
    std::string line;
    const auto data = [&line]() { return line.substr(0, line.find('#')); };
    int number = 0;
    std::size_t labels = 0, rows = 0;
    if (next_line(in, line)) {
        ++number;
        labels = word_count(data());
    }
    if (labels == 0)
        return fault.refuse(1,
                            "the line holds no label: the first line of the distance-matrix file names the "
                            "haplotypes of its rows");
    const std::string asked = "the " + std::to_string(labels) + " label" + (labels == 1 ? "" : "s") +
                              " of line 1 ask" + (labels == 1 ? "s" : "") + " for " + std::to_string(labels) +
                              " row" + (labels == 1 ? "" : "s");
    while (next_line(in, line)) {
        ++number;
        const std::size_t distances = word_count(data());
        if (distances == 0) continue;
        if (++rows > labels)
            return fault.refuse(number, "the line holds row " + std::to_string(rows) +
                                            " of the matrix, where " + asked);
        if (distances != rows)
            return fault.refuse(number, "the line holds " + std::to_string(distances) + " distance" +
                                            (distances == 1 ? "" : "s") + " where row " +
                                            std::to_string(rows) + " of the matrix asks for " +
                                            std::to_string(rows) +
                                            " (its distances to the rows before it and its own 0)");
    }
    if (rows < labels)
        return fault.refuse(1, "the file holds " + std::to_string(rows) + " row" + (rows == 1 ? "" : "s") +
                                   " of the matrix after this line, where " + asked);
    return static_cast<int>(labels);
}

} // namespace

int imp_exp::read_tolmerix() {
    std::ifstream file(input_file);
    numbered_lines in(file);
    std::ostream& o = *out_;
    const std::string folder = directory_of(input_file);
    const std::string core = core_directory.c_str();
    const std::string matrix_name = tolmerix_matrix_file.c_str();
    std::string matrix = first_readable({matrix_name, folder + matrix_name, core + matrix_name});
    int matrix_size = 1;
    if (!matrix.empty()) {
        // A control character (a carriage return alone, a NUL) of any file of
        // the set would shift, or end, what follows it on its line.
        if (!without_control_characters(matrix)) return 0;
        files_read_.push_back(matrix);
        // A run reads as many rows as there are labels: rows beyond them, or
        // missing, are refused here, where the file and its line are known.
        source_fault fault;
        matrix_size = matrix_rows_match_labels(matrix, fault);
        if (!matrix_size) return refuse(matrix, fault.fault_line, fault.fault);
        std::error_code ec;
        const auto absolute = std::filesystem::absolute(matrix, ec);
        if (!ec) matrix = absolute.string();
    } else {
        matrix = matrix_name;
    }

    // A population file of the set's own folder comes before one of the
    // same name elsewhere.
    const std::string prefix = tolmerix_population_name.c_str();
    const auto population_file = [&](const std::string& name) {
        const std::string pop = prefix + name + ".pop";
        const bool absolute = std::filesystem::path(pop).is_absolute();
        return first_readable({absolute ? pop : folder + pop, pop, core + pop});
    };

    // Line 1: the number of groups, then the title, as the writer writes
    // them. The number is a whole number above 0 of at most 9 digits that
    // ends at a blank, a tab or the end of the line: "0.2", "2x", "2.0" or
    // "2Beech" give no number of groups.
    std::string line;
    in.next(line);
    const std::size_t count_end = std::min(line.find_first_of(" \t"), line.size());
    const std::string count = line.substr(0, count_end);
    const bool digits = !count.empty() && count.size() < 10 && count.find_first_not_of("0123456789") == npos;
    const int groups = digits ? std::stoi(count) : 0;
    if (groups <= 0)
        return refuse(1, "the line does not begin with the number of groups (a whole number above 0)");
    const std::string title = trimmed_left(line.substr(count_end));
    // A line of its own for each group, up to an empty line or the end of
    // the file.
    std::vector<std::string> names;
    int populations = 0, group_lines = 0;
    while (in.next(line) && !blank(line)) {
        if (++group_lines > groups)
            return refuse(in.number(),
                          "line 1 gives " + std::to_string(groups) + " group" + (groups == 1 ? "" : "s") +
                              ", and this line would be one more (an empty line ends the groups)");
        for (const std::string& w : words(line)) {
            // Every population file is there, or the set is refused with
            // the line that names it.
            const std::string found = population_file(w);
            if (found.empty())
                return refuse(in.number(),
                              "the population file \"" + prefix + w + ".pop" +
                                  "\" is neither beside the group file nor in the core directory");
            if (!without_control_characters(found)) return 0;
            files_read_.push_back(found);
            names.push_back(w);
            ++populations;
        }
        names.push_back("+++");
    }
    if (group_lines < groups) {
        const bool empty_line = in.number() > group_lines + 1;
        return refuse(std::max(in.number(), 1),
                      std::string(empty_line ? "the line is empty, which ends the groups,"
                                             : "the file ends after this line,") +
                          " with " + std::to_string(group_lines) + " group line" +
                          (group_lines == 1 ? "" : "s") + (empty_line ? " before it" : "") +
                          " where line 1 gives " + std::to_string(groups) + " groups");
    }

    o << "[Profile]\n\t Title=\"" << project_names().title(title) << "\"\n\t NbSamples=" << populations
      << '\n'
      << "\t GenotypicData=0\n\t DataType=FREQUENCY\n\t LocusSeparator=NONE\n\n\n[Data]\n\n"
      << "\t\t[[DistanceMatrix]] \n\t\t     MatrixName=\"Generic Distmat\"\n"
      << "\t\t     MatrixSize=" << matrix_size << "\n\t\t     LabelPosition=LINE \n"
      << "\t\t     MatrixData=EXTERN \"" << matrix << "\"\n\n\t [[Samples]]\n";
    for (const std::string& name : names) {
        if (name == "+++") continue;
        std::ifstream pop(population_file(name));
        std::string head;
        next_line(pop, head);
        o << "# " << head << '\n'
          << "\t\t SampleName=\"" << prefix << name << "\"\n"
          << "\t\t SampleSize=" << to_int(words(head).empty() ? "" : words(head)[0])
          << "\n\t\t SampleData={\n";
        // A tab separates a haplotype from its count as a blank does.
        while (next_line(pop, line)) {
            std::replace(line.begin(), line.end(), '\t', ' ');
            o << line << '\n';
        }
        o << "}\n\n";
    }
    o << "     [[Structure]]\n     \tStructureName=\"Generic structure\"\n"
      << "     \tNbGroups=" << groups << "\n     \tIndividualLevel=0\n\t\tGroup={\n";
    for (std::size_t k = 0; k + 1 < names.size(); ++k) {
        if (names[k] == "+++")
            o << "}\n \t\tGroup={\n";
        else
            o << '"' << prefix << names[k] << "\"\n";
    }
    o << "}\n\n";
    return 1;
}

int imp_exp::write_tolmerix() {
    Project& p = *project;
    std::ostream& o = *out_;
    Structure* g = p.structure;
    if (!g || g->NbGroups == 0) {
        o << "\tNo genetic structure has been defined, it makes therefore no sense to\n"
          << " build a Tolmerix file.\n";
        return 0;
    }
    if (genotypic(p)) {
        o << "    Tolmerix accepts only Haplotypic data format, the\n"
          << "    source data file contained Genoytypic data\n";
        return 0;
    }
    // A set without its distance matrix could not be read back.
    if (p.distance_matrix.size < 1 || !p.distance_matrix.labels) {
        o << "    Tolmerix needs a distance matrix between the haplotypes, and the\n"
          << "    source data file gives none\n";
        return 0;
    }
    // Read back, each member of a group is a sample of a project, its head
    // and brace taking 4 lines and its name a line of the structure, and
    // each line of haplotype counts of its population file a line; beside
    // them, the 17 lines of the profile, the matrix and the structure's
    // head, and two lines a group.
    long long counts = 0, lines = 17 + 2LL * g->NbGroups;
    for (int k = 0; k < g->NbGroups; ++k) {
        const MY_TIArrayAsVector<Population>* members = g->groups[k];
        for (int m = 0; members && m < members->count; ++m) {
            const Population& pop = *members->table[m];
            long long entries = 0;
            for (int h = 0; h < pop.haplotypes.count; ++h)
                if (pop.haplotypes.table[h]->def) ++entries;
            counts += entries;
            lines += 5 + entries;
        }
    }
    if (!reads_back_whole("TOLMERIX", lines, counts, "lines of haplotype counts")) return -1;
    // The population files and the distance matrix lie beside the group file.
    const std::string folder = directory_of(output_file);
    const std::string base =
        file_safe(sample_count(p) ? std::string(sample(p, 0).name.c_str()).substr(0, 5) : std::string());
    std::string matrix = output_file;
    const std::size_t slash = matrix.find_last_of("/\\");
    const std::size_t dot = matrix.find_last_of('.');
    if (dot != npos && (slash == npos || dot > slash)) matrix.erase(dot);
    matrix += ".dis";
    std::vector<std::string> side_files;
    for (int i = 0; i < sample_count(p); ++i)
        side_files.push_back(folder + base + std::to_string(i + 1) + ".pop");
    side_files.push_back(matrix);
    // Two files of the set on one name would write one over the other (an
    // output named "x.dis", or "Gene1.pop" beside the population files of
    // "Geneva"): nothing is written then. They all lie in the output's
    // folder, named by one path to it.
    std::map<std::string, std::string> set_files{{output_file, "the group file \"" + output_file + "\""}};
    for (std::size_t k = 0; k < side_files.size(); ++k) {
        const std::string file = k + 1 < side_files.size()
                                     ? "the population file \"" + side_files[k] + "\" of the sample \"" +
                                           sample(p, static_cast<int>(k)).name.c_str() + "\""
                                     : "the distance-matrix file \"" + side_files[k] + "\"";
        const auto [other, fresh] = set_files.emplace(side_files[k], file);
        if (!fresh) {
            aos() << "\t\tTwo files of the Tolmerix set would be one file, " << other->second << " and "
                  << file << ": nothing is written" << std::endl;
            return -1;
        }
    }
    // No file of the set may be a file that the source reads: nothing is
    // written then.
    for (const std::string& name : side_files)
        if (!read_file_named(name).empty()) {
            aos() << "\t\tThe file \"" << name << "\" of the Tolmerix set is a file that \"" << source_file
                  << "\" reads: nothing is written" << std::endl;
            return -1;
        }
    // The reader takes the title after the number of groups and the blanks
    // that follow it.
    const std::string given = p.profile.Title.c_str();
    const std::string title = trimmed_left(given);
    if (title != given)
        aos() << "\t\tThe title \"" << given << "\" is written \"" << title
              << "\": a Tolmerix group file separates the title from the number of groups by blanks"
              << std::endl;
    // Each file is written whole or not at all; a failure fails the group
    // file too. They take their names with the group file (each closed
    // meanwhile), so that a translation stopped on the way leaves none.
    const auto side_file = [this, &o](const std::string& name, const auto& write) {
        beside_.emplace_back(name, std::make_unique<replacing_file>(name.c_str()));
        replacing_file& f = *beside_.back().second;
        if (f.is_open()) write(f);
        if (f.is_open() && f.finish()) return;
        aos() << "\t\tThe file \"" << name << "\" could not be written" << std::endl;
        o.setstate(std::ios::badbit);
    };
    for (int i = 0; i < sample_count(p) && writing(o); ++i) {
        Population& pop = sample(p, i);
        side_file(side_files[static_cast<std::size_t>(i)], [&](std::ostream& f) {
            f << copies(pop.sample_size) << ' ' << pop.name << '\n';
            for (int k = 0; k < pop.haplotypes.count; ++k) {
                const PHaploDef& h = *pop.haplotypes.table[k];
                if (h.def) f << h.def->id << "  " << h.count << '\n';
            }
        });
    }
    if (writing(o)) {
        side_file(matrix, [&](std::ostream& f) {
            const DistMat& d = p.distance_matrix;
            // The labels separated by single blanks, as the reader reads
            // them.
            for (int i = 0; i < d.size; ++i)
                f << (i ? " " : "") << (d.labels ? d.labels[i] : my_string(""));
            // Fields of 10 characters; a value that fills its field is
            // set apart from the one before it by a blank.
            f << '\n';
            for (int i = 0; i < d.size && writing(o); ++i) {
                if (i) f << '\n';
                for (int j = 0; j <= i; ++j) {
                    const std::string value = distance_text(d(i, j), 5);
                    f << std::string(value.size() < 10 ? 10 - value.size() : 1, ' ') << value;
                }
            }
        });
    }
    o << g->NbGroups << ' ' << title << '\n';
    for (int k = 0; k < g->NbGroups; ++k) {
        const MY_TIArrayAsVector<Population>* members = g->groups[k];
        for (int m = 0; members && m < members->count; ++m) {
            int position = 0;
            for (int i = 0; i < sample_count(p); ++i)
                if (&sample(p, i) == members->table[m]) position = i + 1;
            o << position << ' ';
        }
        o << '\n';
    }
    return 1;
}
