// Biosys files: key=value statements, then populations of diploid
// individuals, genotype counts or genotype frequencies laid out by a
// FORTRAN-like format statement.
#include "imp_exp_shared.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <fstream>
#include <sstream>

#include "../foundation/public.h"

using namespace translator;

namespace {

// Every individual takes two lines of the intermediate project, which is read
// up to max_project_file_lines lines: counts that would make more individuals
// than that are refused before any is made.
constexpr int max_translated_individuals = max_project_file_lines / 2;

} // namespace

namespace {
// Splits text at the separator where it stands outside parentheses.
std::vector<std::string> split_outside(const std::string& text, char separator) {
    std::vector<std::string> parts(1);
    int depth = 0;
    for (char c : text) {
        if (c == '(') ++depth;
        if (c == ')') --depth;
        if (c == separator && depth == 0)
            parts.emplace_back();
        else
            parts.back() += c;
    }
    return parts;
}

// Digits at the start of text, as a number; `rest` gets what follows.
int leading_number(const std::string& text, std::string& rest) {
    std::size_t k = 0;
    while (k < text.size() && std::isdigit(static_cast<unsigned char>(text[k])))
        ++k;
    rest = text.substr(k);
    return k ? std::stoi(text.substr(0, std::min<std::size_t>(k, 9))) : -1;
}

constexpr int max_loci_per_line = 10000;

// One statement of data type `type` (1 individuals, 2 counts, 3
// frequencies).
BiosysFormat parse_biosys_format(const std::string& statement, int type) {
    BiosysFormat f;
    std::string text = without(without(statement, ' '), '\t');
    if (!text.empty() && text[0] == '(' && !text.empty() && text.back() == ')' &&
        split_outside(text.substr(1, text.size() - 2), ',').size() >= 1) {
        // The outer parentheses enclose the whole statement when they match.
        int depth = 0;
        bool whole = true;
        for (std::size_t k = 0; k + 1 < text.size(); ++k) {
            depth += text[k] == '(' ? 1 : text[k] == ')' ? -1 : 0;
            if (depth == 0) whole = false;
        }
        if (whole) text = text.substr(1, text.size() - 2);
    }
    const std::vector<std::string> record_lines = split_outside(text, '/');
    if (record_lines.size() > 9) f.error = true;
    for (std::size_t r = 0; r < record_lines.size(); ++r) {
        BiosysFormat::Line line;
        bool has_group = false;
        for (std::string item : split_outside(record_lines[r], ',')) {
            if (item.empty()) continue;
            std::string rest;
            if (item[0] == 'A' && r == 0 && !has_group && f.name_width == 0 && type == 1) {
                f.name_width = std::max(0, leading_number(item.substr(1), rest));
                continue;
            }
            const int count = leading_number(item, rest);
            if (!rest.empty() && rest[0] == 'X' && rest.size() == 1) {
                if (r == 0) f.skip = std::max(0, count);
                continue;
            }
            if (rest.empty() || rest[0] != '(' || rest.back() != ')') {
                f.error = true;
                continue;
            }
            has_group = true;
            line.loci = count < 0 ? 1 : count;
            // More loci than any record line holds is a fault of the statement.
            if (line.loci > max_loci_per_line) {
                f.error = true;
                line.loci = 0;
            }
            const std::vector<std::string> inner = split_outside(rest.substr(1, rest.size() - 2), ',');
            int widths = 0;
            bool one_x = false;
            for (std::size_t k = 0; k < inner.size(); ++k) {
                const std::string& d = inner[k];
                std::string after;
                if (d.empty()) continue;
                if (d[0] == 'A' || std::isdigit(static_cast<unsigned char>(d[0]))) {
                    const int n = leading_number(d[0] == 'A' ? d.substr(1) : d, after);
                    if (after == "X") {
                        if (widths == 0)
                            line.blanks = n;
                        else if (n == 1)
                            one_x = true;
                        else
                            f.error = true;
                    } else if (after.empty() && widths < 2) {
                        (widths++ == 0 ? line.width1 : line.width2) = std::max(0, n);
                    } else {
                        f.error = true;
                    }
                } else if ((d[0] == 'I' && type == 2) || (d[0] == 'F' && type == 3)) {
                    if (!one_x) f.error = true;
                    line.value_width = std::max(0, leading_number(d.substr(1), after));
                } else {
                    f.error = true;
                }
            }
            if (type != 1 && line.value_width == 0) f.error = true;
        }
        f.lines.push_back(line);
    }
    if (type == 1 && (text.empty() || text[0] != 'A')) f.error = true;
    return f;
}

// key=value statements separated by commas: the value of `key`, -1 when
// absent.
int statement_value(const std::string& line, const std::string& key) {
    for (const std::string& part : split_outside(line, ',')) {
        const std::size_t eq = part.find('=');
        if (eq == npos || trimmed(part.substr(0, eq)) != key) continue;
        std::string value = trimmed(part.substr(eq + 1));
        value.erase(std::remove(value.begin(), value.end(), ';'), value.end());
        return to_int(value);
    }
    return -1;
}

// The title as a Biosys file holds it: its first line that is not empty.
// An empty title is written as a blank, and the log says so.
std::string biosys_title(const std::string& title) {
    if (!title.empty()) return title;
    aos() << "\t\tThe title \"\" is written \" \": the title of a Biosys file is its first line that is "
             "not empty"
          << std::endl;
    return " ";
}

// The line of the sample numbered `number` (from 0): the number in 4
// columns and the name in 16, each wider where it needs more (a blank always
// after the number), so that no name is cut and no two samples share a
// line. The file names the sample by the whole line, as the log says.
std::string biosys_sample_line(int number, const std::string& name) {
    const std::string n = std::to_string(number);
    const std::string line = fitted(n, std::max<std::size_t>(4, n.size() + 1)) +
                             fitted(name, std::max<std::size_t>(16, characters(name)));
    aos() << "\t\tThe sample \"" << name << "\" is written \"" << line
          << "\": a Biosys file names a sample by a line that begins with its number" << std::endl;
    return line;
}

// An allele field of a record: its blanks dropped, "?" when it holds none.
std::string allele_field(const character_line& record, std::size_t from, std::size_t width) {
    const std::string value = trimmed(record.field(from, width));
    return value.empty() ? std::string("?") : value;
}
} // namespace

BiosysFormat imp_exp::read_format1(const std::string& statement) {
    return parse_biosys_format(statement, 1);
}
BiosysFormat imp_exp::read_format2(const std::string& statement) {
    return parse_biosys_format(statement, 2);
}
BiosysFormat imp_exp::read_format3(const std::string& statement) {
    return parse_biosys_format(statement, 3);
}

int imp_exp::read_biosys() {
    std::ifstream file(input_file);
    numbered_lines in(file);
    std::ostream& o = *out_;
    std::string line, title;
    while (in.next(line))
        if (!line.empty()) {
            title = line;
            break;
        }
    // The title reads back as written: no blank is added at either end.
    o << "[Profile]\n\t Title= \"" << project_names().title(title) << "\"\n";
    in.next(line);
    const int populations = std::max(0, statement_value(line, "NOTU"));
    const int loci = std::max(0, statement_value(line, "NLOC"));
    o << "\t NbSamples=" << populations << "\n\t GenotypicData=1\n\t GameticPhase=0\n\t DataType=STANDARD\n"
      << "\t MissingData=\"?\"\n\t LocusSeparator=WHITESPACE\n\n"
      << "#The locus listing of Mega has been commented out\n";
    while (in.next(line)) {
        o << '#' << line << '\n';
        if (upper(line).find("STEP DATA") != npos) break;
    }
    o << "#\n#\n";
    in.next(line);
    const int type = statement_value(line, "DATYP");
    std::string statement;
    in.next(statement);
    const BiosysFormat f = type == 1   ? read_format1(statement)
                           : type == 2 ? read_format2(statement)
                                       : read_format3(statement);
    if (f.error) o << " ***** ERROR *****\n";

    int sum = 0;
    for (const BiosysFormat::Line& l : f.lines)
        sum += l.loci;
    o << "#Number of lines=" << f.lines.size() << '\n';
    if (type == 1)
        o << "#Name field has length " << f.name_width << " followed by " << f.skip << " blanks\n"
          << "#There are " << loci << " loci, \n";
    else
        o << "#Name field has " << (type == 2 ? "length " : "lenght ") << f.name_width << " then " << f.skip
          << " blanks\n#We have " << loci << " loci, \n";
    for (std::size_t k = 0; k < f.lines.size(); ++k) {
        const BiosysFormat::Line& l = f.lines[k];
        o << "#\tformat of line number " << k << " : " << l.loci << " loci, (" << l.blanks << "X, A"
          << l.width1 << ", A" << l.width2;
        if (type != 1) o << ", 1X, I" << l.value_width;
        o << ")\n";
    }
    const bool compatible = sum == loci;
    if (type == 1)
        o << (compatible
                  ? "#The given number of loci is compatible with the actual number of loci\n"
                  : "#!!!#The given number of loci is not compatible with the actual number of loci!!!\n");
    else if (type == 2)
        o << (compatible ? "#Nb of Loci is compatible\n" : "#!!!!Nb of Loci is not compatible!!!\n");
    else
        o << (compatible ? "#Nb of Loci are compatible\n" : "#!!!!Nb of Loci are not compatible!!!\n");
    o << "\n\n[Data]\n\t [[Samples]]\n";

    if (type == 1) return read_biosys_individuals(in, populations, f);
    if (type == 2 || type == 3) return read_biosys_counts(in, populations, loci, f, type == 3);
    return 1;
}

int imp_exp::read_biosys_individuals(numbered_lines& in, int populations, const BiosysFormat& f) {
    std::ostream& o = *out_;
    project_names held;
    std::string line;
    for (int k = 0; k < populations && in.next(line); ++k) {
        o << "\t\t SampleName=\"" << without(line, '"') << "\"\n";
        std::ostringstream individuals;
        int size = 0;
        while (in.next(line) && line != "NEXT") {
            if (blank(line)) continue;
            // The project format separates names by blanks.
            const std::string name = without_blanks(character_line(line).field(0, f.name_width));
            std::string first, second;
            // Each line of the statement reads one physical line of the
            // record, from column 0 on (the first after the name and skip).
            for (std::size_t r = 0; r < f.lines.size(); ++r) {
                if (r > 0 && !in.next(line)) break;
                const character_line record(line);
                std::size_t at = r == 0 ? static_cast<std::size_t>(f.name_width + f.skip) : 0;
                const BiosysFormat::Line& l = f.lines[r];
                for (int locus = 0; locus < l.loci; ++locus) {
                    at += l.blanks;
                    first += allele_field(record, at, l.width1) + ' ';
                    at += l.width1;
                    if (l.width2) second += allele_field(record, at, l.width2) + ' ';
                    at += l.width2;
                }
            }
            if (++size > max_translated_individuals)
                return refuse(in.number(), "the population holds more individuals than a project can hold (" +
                                               std::to_string(max_translated_individuals) + ")");
            individuals << (name.empty() ? std::string("ind") : held(name)) << " 1 " << first << '\n';
            if (!f.lines.empty() && f.lines[0].width2) individuals << "\t\t " << second << '\n';
        }
        o << "\t\t SampleSize= " << size << "\n\t\t SampleData={\n" << individuals.str() << "}\n";
    }
    return 1;
}

int imp_exp::read_biosys_counts(numbered_lines& in, int populations, int loci, const BiosysFormat& f,
                                bool frequencies) {
    std::ostream& o = *out_;
    std::string line;
    for (int k = 0; k < populations; ++k) {
        if (!in.next(line)) break;
        if (line == "NEXT" && !in.next(line)) break;
        o << "\t\t SampleName=\"" << without(line, '"') << "\"\n";
        int size = 0;
        if (frequencies) {
            in.next(line);
            const std::string given = trimmed(character_line(line).field(8, npos));
            size = given.size() < 10 ? to_int(given) : max_translated_individuals + 1;
            if (size > max_translated_individuals)
                return refuse(in.number(), "the sample size \"" + given +
                                               "\" is larger than a project can hold (" +
                                               std::to_string(max_translated_individuals) + ")");
        }
        std::vector<std::string> first, second;
        for (int locus = 0; locus < std::max(loci, 1); ++locus) {
            std::size_t individual = 0;
            for (std::size_t r = 0; r < f.lines.size(); ++r) {
                if (!in.next(line)) break;
                const BiosysFormat::Line& l = f.lines[r];
                const character_line record(line);
                std::size_t at = f.skip;
                while (at < record.size()) {
                    at += l.blanks;
                    const std::string a = allele_field(record, at, l.width1);
                    at += l.width1;
                    const std::string b = allele_field(record, at, l.width2);
                    at += l.width2 + 1;
                    const std::string value = record.field(at, l.value_width);
                    at += l.value_width;
                    // Counts are bounded before any individual is made: a
                    // project holds at most so many.
                    double count;
                    if (frequencies) {
                        std::string digits = value;
                        std::replace(digits.begin(), digits.end(), ' ', '0');
                        const std::string number =
                            digits.empty() ? "0" : digits.substr(0, 1) + "." + digits.substr(1);
                        count = std::floor(my_atof(number.c_str()) * size);
                    } else {
                        const std::string digits = trimmed(value);
                        count = digits.size() < 10 ? to_int(digits) : 1e10;
                    }
                    if (count > static_cast<double>(max_translated_individuals - individual))
                        return refuse(in.number(), "the count \"" + trimmed(value) +
                                                       "\" takes the population past the " +
                                                       std::to_string(max_translated_individuals) +
                                                       " individuals a project can hold");
                    for (int c = 0; c < static_cast<int>(count); ++c, ++individual) {
                        if (locus == 0) {
                            first.push_back(a);
                            second.push_back(b);
                        } else if (individual < first.size()) {
                            first[individual] += " " + a;
                            second[individual] += " " + b;
                        }
                    }
                }
            }
        }
        o << "\t\t SampleSize=" << (frequencies ? size : static_cast<int>(first.size())) << '\n'
          << "\t\t SampleData={\n";
        for (std::size_t i = 0; i < first.size(); ++i) {
            stop_point();
            o << "ind" << i + 1 << "   1   " << first[i] << '\n' << std::string(13, ' ') << second[i] << '\n';
        }
        o << "}\n\n";
    }
    return 1;
}

int imp_exp::write_biosys() {
    Project& p = *project;
    std::ostream& o = *out_;
    if (!genotypic(p)) {
        o << "  It is not possible to translate Haplotypic data into the\n  BIOSYS format.\n";
        return 0;
    }
    // Read back, an individual takes two lines of a project, each sample 4
    // lines of its own, beside the profile's 10.
    const long long individuals = gene_copy_lines(p, 1);
    if (!whole_individuals(p, "BIOSYS") ||
        !reads_back_whole("BIOSYS", 10 + 4LL * sample_count(p) + 2 * individuals, individuals, "individuals"))
        return -1;
    const int notu = sample_count(p);
    const int nloc = p.alleles.loci.count;
    // A gene copy without allele at a locus is written missing, and so is
    // the project's missing data: the file reads '?' as missing data.
    const char missing = p.profile.MissingData;
    const auto name_of = [missing](const gene_copy& g, int l) {
        const std::string state = g.state(l);
        return state.empty() || is_missing(state, missing) ? std::string("?") : state;
    };
    long long nall = 0;
    std::size_t m = 1;
    for (int l = 0; l < nloc; ++l) {
        const TLocus& locus = *p.alleles.loci.table[l];
        // Position 0 holds the recessive-allele placeholder.
        for (int a = 1; a < locus.alleles.count; ++a)
            m = std::max(m, characters(locus.alleles.table[a]->name.c_str()));
        if (locus.alleles.count >= 2) nall += locus.alleles.count - 1;
    }
    nall *= notu;
    // The fields hold every allele written whole, the placeholder's name too
    // where a gene copy holds it (an allele "null"). Their widths count
    // characters, so an allele cannot begin with a byte that continues a
    // UTF-8 character (a site of standard data holds one byte of a letter):
    // it would join the field before it.
    const bool fit = each_gene_copy(p, [&](const gene_copy& g) {
        for (int l = 0; l < nloc; ++l) {
            const std::string name = name_of(g, l);
            m = std::max(m, characters(name));
            if ((static_cast<unsigned char>(name[0]) & 0xC0) != 0x80) continue;
            refuse_to_write("BIOSYS",
                            "the allele " + shown(name) + " at locus " + std::to_string(l + 1) + " " +
                                g.named() +
                                " begins with a byte that continues a UTF-8 character, which such a "
                                "file cannot hold in a field of its own");
            return false;
        }
        return true;
    });
    if (!fit || !missing_symbol_free(p, "BIOSYS", "?")) return -1;
    note_missing_written_as(p, "BIOSYS", '?');
    note_matrix_left_out(p, "BIOSYS");
    // Identifiers stand in 7 columns where every one fits, else in columns
    // as wide as the longest: none is cut, so no two come to share a name.
    std::size_t id_width = 7;
    for (int i = 0; i < notu; ++i) {
        const Population& pop = sample(p, i);
        for (int k = 0; k < pop.phenotypes.count; ++k)
            id_width = std::max(id_width, characters(pop.phenotypes.table[k]->id.c_str()));
    }
    o << biosys_title(p.profile.Title.c_str()) << '\n'
      << "NOTU=" << notu << ", NLOC=" << nloc << ", NALL=" << nall << ", CRT;\n"
      << '(' << nloc << "(1X,A7))\n";
    for (int l = 0; l < nloc; ++l)
        o << (l < 10 ? "LOCI0" : "LOCI") << l << ' ';
    o << "\n\nSTEP DATA:\nDATYP=1,ALPHA\n"
      << "(A" << id_width << ",3X," << nloc << "(1X,A" << m << ",A" << m << "))\n";
    for (int i = 0; i < notu && o; ++i) {
        Population& pop = sample(p, i);
        o << biosys_sample_line(i, pop.name.c_str()) << '\n';
        for (int k = 0; k < pop.phenotypes.count; ++k) {
            const TPhenotype& ind = *pop.phenotypes.table[k];
            const gene_copy first = gene_copy::of(pop, ind, false), second = gene_copy::of(pop, ind, true);
            std::string line = fitted(ind.id.c_str(), id_width) + "   ";
            for (int l = 0; l < nloc; ++l)
                line += ' ' + fitted(name_of(first, l), m) + fitted(name_of(second, l), m);
            for (int r = 0; r < copies(ind.count) && writing(o); ++r)
                o << line << '\n';
        }
        o << "NEXT\n";
    }
    o << "END;\n";
    return 1;
}
