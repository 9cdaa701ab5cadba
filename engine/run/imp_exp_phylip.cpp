// Phylip files: a header with the numbers of sequences and sites, then the
// sequences, sequential or interleaved, each named in its first 10 columns
// or up to its first blank.
#include "imp_exp_shared.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <utility>

using namespace translator;

namespace {
// A line of a Phylip file after its header, with its number in the file.
struct PhylipLine {
    int number;
    std::string text;
};

// Where the name of a sequence ends on the line that begins it: after the
// first 10 columns, as Phylip defines the name, or at the first blank, as
// writers that pad names to the longest one plus a blank lay it out.
enum class NameEnd { ten_columns, first_blank };

// The name and the sites of the line that begins a sequence; false when the
// line cannot begin one: a line that begins with a blank continues a
// sequence, and a name is never empty. Blanks inside a ten-column name are
// dropped, as the project format separates names by blanks.
bool begin_sequence(const std::string& line, NameEnd end, std::string& name, std::string& sites,
                    std::size_t& cut) {
    if (line.empty() || line[0] == ' ' || line[0] == '\t') return false;
    // Ten columns are ten characters, however many bytes they take.
    cut = first_characters(line, 10).size();
    if (end == NameEnd::first_blank) {
        cut = line.find_first_of(" \t");
        if (cut == npos) cut = line.size();
    }
    name = without_blanks(line.substr(0, cut));
    sites = without_blanks(line.substr(cut));
    return !name.empty();
}

// A reading of the sequences of a Phylip file in one layout: the sequences
// read, or the line and the reason of the first fault.
struct PhylipReading {
    std::vector<std::pair<std::string, std::string>> sequences;
    bool whole = false;
    int fault_line = 0;
    std::string fault;
    // Sequences read before the fault: the reading that went further tells
    // the user more.
    std::size_t good = 0;
    // Per line of a whole reading, the sequence it belongs to and whether it
    // begins that sequence.
    std::vector<std::size_t> owner;
    std::vector<bool> begins;
    // Per line of a whole reading, the byte where its sites begin.
    std::vector<std::size_t> sites_from;
};

std::string sites_fault(const std::string& name, std::size_t sites, int s, const char* layout) {
    return "the sequence \"" + name + "\" holds " + std::to_string(sites) + " sites where the header gives " +
           std::to_string(s) + " (" + layout + " layout)";
}

// Sequential layout: each sequence whole before the next, its first line
// holding the name and maybe sites, further lines holding only sites. A
// sequence ends once it holds s sites, so a line end may fall anywhere. The
// name ends as `ends` allows, tried in that order for every sequence.
PhylipReading read_sequential(const std::vector<PhylipLine>& lines, int n, int s, int header_line,
                              std::initializer_list<NameEnd> ends) {
    PhylipReading r;
    const std::size_t want = static_cast<std::size_t>(s);
    std::size_t at = 0;
    for (int k = 0; k < n; ++k) {
        stop_point();
        if (at >= lines.size()) {
            r.fault_line = lines.empty() ? header_line : lines.back().number;
            r.fault = "the file ends after " + std::to_string(k) + " of the " + std::to_string(n) +
                      " sequences the header gives";
            return r;
        }
        bool read = false;
        for (NameEnd end : ends) {
            std::string name, sites;
            std::size_t cut = 0;
            if (!begin_sequence(lines[at].text, end, name, sites, cut)) continue;
            std::size_t next = at + 1;
            while (sites.size() < want && next < lines.size())
                sites += without_blanks(lines[next++].text);
            if (sites.size() != want) continue;
            for (std::size_t line = at; line < next; ++line) {
                r.owner.push_back(static_cast<std::size_t>(k));
                r.begins.push_back(line == at);
                r.sites_from.push_back(line == at ? cut : 0);
            }
            r.sequences.emplace_back(name, sites);
            at = next;
            read = true;
            break;
        }
        if (!read) {
            // Told as the line shows it: the name up to its first blank, the
            // sites of its line and of the indented lines that follow it.
            std::string name, sites;
            std::size_t cut = 0;
            r.fault_line = lines[at].number;
            if (!begin_sequence(lines[at].text, NameEnd::first_blank, name, sites, cut)) {
                r.fault = "a sequence begins with a blank instead of its name (sequential layout)";
                return r;
            }
            std::size_t count = sites.size();
            for (std::size_t next = at + 1; next < lines.size(); ++next) {
                const std::string& t = lines[next].text;
                if (t[0] != ' ' && t[0] != '\t') break;
                count += without_blanks(t).size();
            }
            r.fault = sites_fault(name, count, s, "sequential");
            return r;
        }
        ++r.good;
    }
    if (at < lines.size()) {
        r.fault_line = lines[at].number;
        r.fault = "the " + std::to_string(n) +
                  " sequences the header gives end before this line (sequential layout)";
        return r;
    }
    r.whole = true;
    return r;
}

// Interleaved layout: a first block of n lines, each a name and the first
// sites of its sequence, then blocks of n lines of further sites, the k-th
// line of a block continuing the k-th sequence. The name of each sequence
// ends where its sites then number s.
PhylipReading read_interleaved(const std::vector<PhylipLine>& lines, int n, int s) {
    PhylipReading r;
    const std::size_t blocks = lines.size() / static_cast<std::size_t>(n);
    if (lines.size() % static_cast<std::size_t>(n) != 0) {
        r.fault_line = lines.back().number;
        r.fault = "the last block holds " + std::to_string(lines.size() % n) +
                  " lines, not one for each of the " + std::to_string(n) + " sequences (interleaved layout)";
        return r;
    }
    std::vector<std::size_t> cuts;
    for (int k = 0; k < n; ++k) {
        stop_point();
        std::string further;
        for (std::size_t b = 1; b < blocks; ++b)
            further += without_blanks(lines[b * n + k].text);
        bool read = false;
        for (NameEnd end : {NameEnd::ten_columns, NameEnd::first_blank}) {
            std::string name, sites;
            std::size_t cut = 0;
            if (!begin_sequence(lines[k].text, end, name, sites, cut)) continue;
            if (sites.size() + further.size() != static_cast<std::size_t>(s)) continue;
            cuts.push_back(cut);
            r.sequences.emplace_back(name, sites + further);
            read = true;
            break;
        }
        if (!read) {
            std::string name, sites;
            std::size_t cut = 0;
            r.fault_line = lines[k].number;
            r.fault = begin_sequence(lines[k].text, NameEnd::first_blank, name, sites, cut)
                          ? sites_fault(name, sites.size() + further.size(), s, "interleaved")
                          : "a sequence begins with a blank instead of its name (interleaved layout)";
            return r;
        }
        ++r.good;
    }
    for (std::size_t line = 0; line < lines.size(); ++line) {
        stop_point();
        r.owner.push_back(line % static_cast<std::size_t>(n));
        r.begins.push_back(line < static_cast<std::size_t>(n));
        r.sites_from.push_back(line < static_cast<std::size_t>(n) ? cuts[line] : 0);
    }
    r.whole = true;
    return r;
}

// The first byte from `from` on that is neither a blank nor a site; npos
// when there is none.
std::size_t first_non_site(const std::string& line, std::size_t from) {
    for (std::size_t at = from; at < line.size(); ++at)
        if (line[at] != ' ' && line[at] != '\t' && !is_site_state(line[at])) return at;
    return npos;
}

// A character other than a site where every reading reads sites: past the
// first 10 columns and the first blank, or anywhere on an indented line.
// npos when there is none.
std::size_t surely_not_a_site(const std::string& line) {
    if (line[0] == ' ' || line[0] == '\t') return first_non_site(line, 0);
    return first_non_site(
        line, std::max(first_characters(line, 10).size(), std::min(line.find_first_of(" \t"), line.size())));
}

// The characters that stand for sites in the file, as two whole readings
// agree: the lines that both continue a sequence, every word but the first
// of the others (writers group the sites of a line by blanks, and the name,
// when a line holds one, is its first word), and the gap and missing-data
// symbols.
std::vector<bool> site_characters(const std::vector<PhylipLine>& lines, const PhylipReading& a,
                                  const PhylipReading& b) {
    std::vector<bool> sites(256, false);
    for (char c : std::string("-?.~*"))
        sites[static_cast<unsigned char>(c)] = true;
    for (std::size_t line = 0; line < lines.size(); ++line) {
        stop_point();
        const std::vector<std::string> list = words(lines[line].text);
        const std::size_t from = a.begins[line] || b.begins[line] ? 1 : 0;
        for (std::size_t w = from; w < list.size(); ++w)
            for (char c : list[w])
                sites[static_cast<unsigned char>(c)] = true;
    }
    return sites;
}

// Whether the line begins with a word that cannot be sites: a name.
bool starts_a_name(const std::string& line, const std::vector<bool>& sites) {
    if (line.empty() || line[0] == ' ' || line[0] == '\t') return false;
    for (char c : line.substr(0, line.find_first_of(" \t")))
        if (!sites[static_cast<unsigned char>(c)]) return true;
    return false;
}

// Whether the lines of a whole reading agree with its layout. A sequence
// read sequentially never continues on a line that begins with a name; the
// blocks of an interleaved file hold n lines of one length (counted in
// characters, as writers pad names), and its later blocks hold no name.
bool fits_layout(const PhylipReading& r, const std::vector<PhylipLine>& lines, const std::vector<bool>& sites,
                 bool interleaved, std::size_t n) {
    for (std::size_t line = 0; line < lines.size(); ++line) {
        stop_point();
        if (!r.begins[line] && starts_a_name(lines[line].text, sites)) return false;
        if (interleaved && line % n != 0 &&
            characters(trimmed_right(lines[line].text)) != characters(trimmed_right(lines[line - 1].text)))
            return false;
    }
    return true;
}

// Where two whole readings of the file part: the first line that belongs to
// another sequence, or begins one in one reading only, told for both.
std::string readings_part(const PhylipReading& sequential, const PhylipReading& interleaved,
                          const std::vector<PhylipLine>& lines, int& line_number) {
    std::size_t line = 0;
    while (line + 1 < lines.size() && sequential.owner[line] == interleaved.owner[line] &&
           sequential.begins[line] == interleaved.begins[line])
        ++line;
    line_number = lines[line].number;
    const auto role = [&](const PhylipReading& r) {
        return std::string(r.begins[line] ? "begins" : "continues") + " the sequence \"" +
               r.sequences[r.owner[line]].first + "\"";
    };
    return "read as sequential, this line " + role(sequential) + "; read as interleaved, it " +
           role(interleaved) + "; the layout of the lines does not tell which reading is meant";
}
} // namespace

int imp_exp::read_phylip() {
    std::ifstream in(input_file);
    numbered_lines source(in);
    std::string line, header;
    int header_line = 0;
    while (source.next(line))
        if (!blank(line)) {
            header = line;
            header_line = source.number();
            break;
        }
    if (header_line == 0) return refuse(std::max(1, source.number()), "the file holds no header line");
    // The header: the numbers of sequences and of sites (options may follow).
    const std::vector<std::string> numbers = words(header);
    const auto positive = [](const std::string& w) {
        return !w.empty() && w.size() < 10 && w.find_first_not_of("0123456789") == npos && to_int(w) > 0;
    };
    if (numbers.size() < 2 || !positive(numbers[0]) || !positive(numbers[1]))
        return refuse(header_line, "the header does not give the numbers of sequences and of sites");
    const int n = to_int(numbers[0]);
    const int s = to_int(numbers[1]);

    // Empty lines may stand between sequences or blocks and at the end.
    std::vector<PhylipLine> lines;
    while (source.next(line))
        if (!blank(line)) lines.push_back({source.number(), line});
    // A stray byte would count as a site and shift the sites into names.
    for (const PhylipLine& l : lines) {
        stop_point();
        const std::size_t junk = surely_not_a_site(l.text);
        if (junk != npos) return refuse(l.number, not_a_state(l.text, junk));
    }

    // The sequential layout is tried with each way of ending the names for
    // the whole file, then with the way that fits each sequence; then the
    // interleaved layout.
    PhylipReading reading;
    for (const auto ends : {std::initializer_list<NameEnd>{NameEnd::ten_columns},
                            std::initializer_list<NameEnd>{NameEnd::first_blank},
                            std::initializer_list<NameEnd>{NameEnd::ten_columns, NameEnd::first_blank}}) {
        reading = read_sequential(lines, n, s, header_line, ends);
        if (reading.whole) break;
    }
    if (lines.size() > static_cast<std::size_t>(n)) {
        PhylipReading blocks = read_interleaved(lines, n, s);
        if (reading.whole && blocks.whole && reading.sequences != blocks.sequences) {
            // Both add up to other data (both giving the same data, as every
            // file of one sequence does, leave nothing to choose): the layout
            // of the lines tells which is meant.
            const std::vector<bool> sites = site_characters(lines, reading, blocks);
            const bool sequential_fits =
                fits_layout(reading, lines, sites, false, static_cast<std::size_t>(n));
            const bool interleaved_fits =
                fits_layout(blocks, lines, sites, true, static_cast<std::size_t>(n));
            if (sequential_fits == interleaved_fits) {
                int line_number = 0;
                const std::string why = readings_part(reading, blocks, lines, line_number);
                return refuse(line_number, why);
            }
            if (interleaved_fits) reading = std::move(blocks);
        } else if (!reading.whole && (blocks.whole || blocks.good > reading.good)) {
            reading = std::move(blocks);
        }
    }
    if (!reading.whole) return refuse(reading.fault_line, reading.fault);
    for (std::size_t k = 0; k < lines.size(); ++k) {
        stop_point();
        const std::size_t junk = first_non_site(lines[k].text, reading.sites_from[k]);
        if (junk != npos) return refuse(lines[k].number, not_a_state(lines[k].text, junk));
    }

    // A project separates names by blanks: names that differ only by their
    // blanks would become one, and one name of two sequences of other sites
    // two definitions of one haplotype.
    text_numbers names(reading.sequences.size());
    std::vector<std::size_t> first_of;
    std::vector<std::size_t> begin_line(reading.sequences.size());
    for (std::size_t k = 0; k < lines.size(); ++k)
        if (reading.begins[k]) begin_line[reading.owner[k]] = k;
    const auto raw_name = [&](std::size_t sequence) {
        const std::size_t line = begin_line[sequence];
        return trimmed(lines[line].text.substr(0, reading.sites_from[line]));
    };
    for (std::size_t k = 0; k < reading.sequences.size(); ++k) {
        stop_point();
        bool fresh = false;
        const int known = names.number(reading.sequences[k].first, &fresh);
        if (fresh) {
            first_of.push_back(k);
            continue;
        }
        const std::size_t earlier = first_of[static_cast<std::size_t>(known)];
        const std::string name = raw_name(k), other = raw_name(earlier);
        const std::string where = std::to_string(lines[begin_line[earlier]].number);
        if (name != other)
            return refuse(lines[begin_line[k]].number,
                          "the name \"" + name + "\" and the name \"" + other + "\" of line " + where +
                              " are the same name \"" + reading.sequences[k].first +
                              "\" once their blanks are dropped (a project separates names by blanks)");
        if (reading.sequences[k].second != reading.sequences[earlier].second)
            return refuse(lines[begin_line[k]].number, "the name \"" + name +
                                                           "\" is also that of the sequence of line " +
                                                           where + ", which holds other sites");
    }

    // One character a site: the project's loci have no separator.
    std::ostream& o = *out_;
    o << "[Profile]\n"
      << "\t Title=\"File translated from  PHYLIP\"\n"
      << "\t NbSamples=1\n\t GenotypicData=0\n\t MissingData=\"?\"\n\t DataType=STANDARD\n"
      << "\t LocusSeparator=NONE\n\n"
      << "[Data]\n\t [[Samples]]\n\t\t SampleName= \"Population1\"\n"
      << "\t\t SampleSize= " << n << "\n\t\t SampleData={\n";
    project_names held;
    for (const auto& sequence : reading.sequences)
        held.reserve(sequence.first);
    for (const auto& [name, sites] : reading.sequences) {
        stop_point();
        o << held(name) << " 1 " << sites << '\n';
    }
    o << "}\n";
    return 1;
}

int imp_exp::write_phylip() {
    Project& p = *project;
    std::ostream& o = *out_;
    if (!one_character_sites(p, o, "PHYLIP")) return 0;
    // A Phylip file holds no '.': its readers refuse it, or read it as the
    // first sequence's state. Its missing data are '?', whatever character
    // the project gives them.
    const char missing = p.profile.MissingData;
    // Read back, the sequences make one sample of a project: a line each,
    // beside the 13 lines of the profile, the sample's head and its brace.
    const long long sequences = sequence_count(p);
    if (!whole_individuals(p, "PHYLIP") ||
        !reads_back_whole("PHYLIP", sequences + 13, sequences, "sequences") ||
        !sites_writable(p, "PHYLIP", "-?*~+", '?'))
        return -1;
    // Phylip files hold no comment: the notes go to the log.
    const auto log_line = [](const std::string& s) { aos() << s << '\n'; };
    if (sample_count(p) > 1) each_note_line(merged_note, "PHYLIP", log_line);
    if (genotypic(p)) each_note_line(genotypic_note, "PHYLIP", log_line);
    note_missing_written_as(p, "PHYLIP", '?');
    note_matrix_left_out(p, "PHYLIP");
    o << sequences << "     " << (sample_count(p) ? p.alleles.loci.count : 0) << '\n';
    // Names of exactly 10 characters, no two alike: the identifier cut to 6
    // characters and the repetition, or, where that name is taken already
    // (identifiers alike in their first characters), cut further before a
    // running number.
    distinct_names name(10, sequences);
    rename_notes renamed("PHYLIP");
    std::string sites;
    each_sequence(p, o, [&](const std::string& id, const std::string& suffix, const std::string& text) {
        sites = text;
        std::replace(sites.begin(), sites.end(), missing, '?');
        const std::string given = first_characters(first_characters(id, 6) + suffix, 10);
        const std::string held = name(given);
        if (held != given)
            renamed("sequence \"" + given + "\" (the identifier \"" + id + "\" cut to 6 characters and \"" +
                        suffix + "\" joined, in 10 characters)",
                    held, "the name is that of another sequence of the file");
        o << fitted(held, 10) << sites << '\n';
    });
    return 1;
}
