#include "imp_exp.h"

#include <algorithm>
#include <cctype>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <sstream>
#include <unordered_map>

#include "../datamodel/popbase.h"
#include "../foundation/public.h"
#include "../project/proj_prep.h"
#include "../project/project.h"
#include "../project/sample.h"
#include "../project/struct.h"
#include "../settings/glbobj.h"

namespace {

constexpr auto npos = std::string::npos;

// One line without its line end; a carriage return before the line feed is
// not part of the line. False when no line is left.
bool next_line(std::istream& in, std::string& line) {
    if (!std::getline(in, line)) return false;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
}

bool blank(const std::string& line) {
    return line.find_first_not_of(" \t") == npos;
}

std::string upper(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

std::string without(std::string text, char c) {
    text.erase(std::remove(text.begin(), text.end(), c), text.end());
    return text;
}

std::string trimmed_left(const std::string& text) {
    const std::size_t b = text.find_first_not_of(" \t");
    return b == npos ? std::string() : text.substr(b);
}

std::string trimmed(const std::string& text) {
    std::string t = trimmed_left(text);
    t.erase(t.find_last_not_of(" \t") + 1);
    return t;
}

std::vector<std::string> words(const std::string& text, const char* separators = " \t") {
    std::vector<std::string> list;
    std::size_t at = text.find_first_not_of(separators);
    while (at != npos) {
        const std::size_t end = text.find_first_of(separators, at);
        list.push_back(text.substr(at, end == npos ? npos : end - at));
        at = end == npos ? npos : text.find_first_not_of(separators, end);
    }
    return list;
}

// Left-aligned in exactly `width` characters, padded with blanks or cut.
std::string fitted(std::string text, std::size_t width) {
    text.resize(width, ' ');
    return text;
}

// Characters [from, from + n) of a record; blanks beyond its end.
std::string field(const std::string& line, std::size_t from, std::size_t n) {
    return from >= line.size() ? std::string() : line.substr(from, n);
}

int to_int(const std::string& text) {
    return my_atoi(text.c_str());
}

bool opens(const std::string& path) {
    return !path.empty() && std::ifstream(path).is_open();
}

std::string directory_of(const std::string& path) {
    const std::size_t slash = path.find_last_of("/\\");
    return slash == npos ? std::string() : path.substr(0, slash + 1);
}

// The first of the candidate paths that can be opened; "" when none.
std::string first_readable(std::initializer_list<std::string> candidates) {
    for (const std::string& c : candidates)
        if (opens(c)) return c;
    return "";
}

// A file name kept to letters, digits, '_' and '-' (others dropped), so that
// a sample name cannot place a file elsewhere.
std::string file_safe(const std::string& name) {
    std::string safe;
    for (char c : name)
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-') safe += c;
    return safe.empty() ? std::string("pop") : safe;
}

// Whether the first word of the line (up to a blank, tab or comma) is "Pop"
// in any case: the line that starts a GenePop sample.
bool is_pop_line(const std::string& line) {
    const std::size_t b = line.find_first_not_of(" \t");
    if (b == npos) return false;
    const std::size_t e = line.find_first_of(" \t,", b);
    return upper(line.substr(b, e == npos ? npos : e - b)) == "POP";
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

// A GenePop genotype token: two alleles of two or three digits, or one
// allele of two or three digits (haploid data, the second copy missing).
// False for a token of any other length.
bool genepop_alleles(const std::string& token, int& first, int& second) {
    first = second = 0;
    switch (token.size()) {
    case 2:
    case 3:
        first = to_int(token);
        return true;
    case 4:
    case 6: {
        const std::size_t half = token.size() / 2;
        first = to_int(token.substr(0, half));
        second = to_int(token.substr(half));
        return true;
    }
    default:
        return false;
    }
}

// ---------------------------------------------------------------------------
// What the writers read of the prepared project.

int sample_count(Project& p) {
    return p.samples ? p.samples->samples.count : 0;
}

Population& sample(Project& p, int i) {
    return *p.samples->samples.table[i];
}

int copies(double count) {
    return static_cast<int>(count + 0.1);
}

bool genotypic(Project& p) {
    return p.profile.GenotypicData != 0;
}

// GenePop codes of the alleles of the project's allele base: in each locus
// the real alleles numbered from 1 in their order. Position 0 of a locus holds
// the recessive-allele placeholder, and a missing allele has no code (0).
struct AlleleCodes {
    explicit AlleleCodes(Project& p) {
        for (int l = 0; l < p.alleles.loci.count; ++l) {
            const TLocus& locus = *p.alleles.loci.table[l];
            int code = 0;
            for (int k = 1; k < locus.alleles.count; ++k) {
                const TAllele* a = locus.alleles.table[k];
                if (a->name.length() > 0 && a->name[0] == p.profile.MissingData) continue;
                codes[a] = ++code;
            }
            // Readers take the width of the codes from the tokens: three
            // digits for the whole file once a locus needs them.
            if (code >= 100) width = 3;
        }
    }
    int operator()(const TAllele* a) const {
        const auto at = codes.find(a);
        return at == codes.end() ? 0 : at->second;
    }
    std::unordered_map<const TAllele*, int> codes;
    int width = 2;
};

std::string code_text(int code, int width) {
    std::ostringstream s;
    s << std::setw(width) << std::setfill('0') << code;
    return s.str();
}

// The notes a writer gives when it merges samples or splits individuals.
const char* const merged_note[] = {
    "  As it is not possible to convert files containing more than one population",
    "  into %s format, original population samples have been merged into ",
    "  a single population.",
};
const char* const genotypic_note[] = {
    "  The original data was of genotypic type and %s accepts only",
    "  haplotypic data. We have therefore made two dummy haplotypes with each",
    "  genotype.",
};

// The note lines for `format`, each through `line`.
template <class F> void each_note_line(const char* const (&note)[3], const char* format, F line) {
    for (const char* text : note) {
        std::string s = text;
        const std::size_t at = s.find("%s");
        if (at != npos) s.replace(at, 2, format);
        line(s);
    }
}

// Calls emit(name, text) for every sequence of the project: each haplotype
// entry as many times as its count, named by the repetition; each individual
// twice (its two gene copies) as many times as its count.
template <class F> void each_sequence(Project& p, F emit) {
    for (int i = 0; i < sample_count(p); ++i) {
        Population& pop = sample(p, i);
        if (genotypic(p)) {
            for (int k = 0; k < pop.phenotypes.count; ++k) {
                const TPhenotype& ind = *pop.phenotypes.table[k];
                for (int r = 0; r < copies(ind.count); ++r) {
                    emit(std::string(ind.id.c_str()), std::to_string(r) + "0",
                         std::string(ind.text1.c_str()));
                    emit(std::string(ind.id.c_str()), std::to_string(r) + "1",
                         std::string(ind.text2.c_str()));
                }
            }
        } else {
            for (int k = 0; k < pop.haplotypes.count; ++k) {
                const PHaploDef& h = *pop.haplotypes.table[k];
                if (!h.def) continue;
                for (int r = 0; r < h.count; ++r)
                    emit(std::string(h.def->id.c_str()), std::to_string(r),
                         std::string(h.def->content.c_str()));
            }
        }
    }
}

} // namespace

const imp_exp::Step* imp_exp::step_of(int code) {
    static const Step steps[] = {
        {FORMAT_GENEPOP, &imp_exp::read_gen_pop, &imp_exp::write_gen_pop},
        {FORMAT_PHYLIP, &imp_exp::read_phylip, &imp_exp::write_phylip},
        {FORMAT_MEGA, &imp_exp::read_mega, &imp_exp::write_mega},
        {FORMAT_BIOSYS, &imp_exp::read_biosys, &imp_exp::write_biosys},
        {FORMAT_TOLMERIX, &imp_exp::read_tolmerix, &imp_exp::write_tolmerix},
        {FORMAT_QELEVAND, &imp_exp::read_qelevand, &imp_exp::write_qelevand},
    };
    for (const Step& step : steps)
        if (step.code == code) return &step;
    return nullptr;
}

int imp_exp::is_line_blank_rm(std::string& line) {
    if (blank(line)) return 1;
    line.erase(line.find_last_not_of(" \t") + 1);
    return 0;
}

void imp_exp::create_header() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[64];
    std::strftime(stamp, sizeof stamp, "%d/%m/%Y at %H:%M:%S", &local);
    *out_ << "#File created by Qelevand translator on " << stamp << ")\n";
    *out_ << "#The input file was \"" << input_file << "\"  with format \"" << format_name(format_code)
          << "\" \n\n";
}

int imp_exp::import_data(int format, const my_string& input, const my_string& output, std::ostream& out) {
    input_file = input.c_str();
    output_file = output.c_str();
    aos() << "\tReading  " << input_file << " ...";
    out_ = &out;
    format_code = format;
    if (!opens(input_file)) {
        aos() << "\n\t\tTranslator is unable to read " << input_file << std::endl;
        return 0;
    }
    const Step* step = step_of(format);
    // A file imported from the project format is the project itself.
    if (format != FORMAT_QELEVAND) create_header();
    const int read = step ? (this->*step->read)() : 0;
    aos() << "\tdone." << std::endl;
    return read;
}

int imp_exp::export_data(int format, const my_string& input, const my_string& output, std::ostream& out,
                         const my_string& scratch) {
    input_file = input.c_str();
    output_file = output.c_str();
    out_ = &out;
    Project& p = *project;
    settings& s = p.Settings;
    settings::input_file = input;
    p.build_res_bac_names();

    // Whatever the preparation writes into a result document lands in the
    // scratch file, which the caller removes.
    std::fstream analysis_output(scratch.c_str(), std::ios::out | std::ios::trunc);
    std::iostream* kept_result = s.ResultFile;
    s.ResultFile = &analysis_output;

    int written = -1;
    if (!p.open()) {
        aos() << "\t\tTranslator is unable to open the Qelevand File" << std::endl;
    } else {
        bool prepared;
        if (genotypic(p)) {
            p.profile.GameticPhase = 0;
            const int tasks = s.TaskNumber;
            const int starts = s.InitialConditionsEM;
            const int replicates = s.NumBootstrapReplicatesEM;
            s.TaskNumber = TASK_ALLELE_VECTORS_ONLY;
            s.InitialConditionsEM = 0;
            s.NumBootstrapReplicatesEM = 0;
            prepared = p.make_run_possible() != 0 && p.samples->compute_stuff(&p, s) != 0;
            s.TaskNumber = tasks;
            s.InitialConditionsEM = starts;
            s.NumBootstrapReplicatesEM = replicates;
        } else {
            prepared = p.make_run_possible() != 0;
            if (prepared) p.build_all_vectors(p.alleles);
        }
        if (!prepared) {
            aos() << "\t\tTranslator is unable to prepare the data of the Qelevand File" << std::endl;
        } else {
            format_code = format;
            const Step* step = step_of(format);
            written = step ? (this->*step->write)() : 0;
            aos() << "    Writing  " << output_file << "... done." << std::endl;
            if (!written)
                aos() << "\t\tThe data cannot be written in this format, see " << output_file << std::endl;
        }
    }
    s.ResultFile = kept_result;
    analysis_output.close();
    p.clean();
    return written;
}

// ---------------------------------------------------------------------------
// GenePop

int imp_exp::read_gen_pop() {
    std::ifstream in(input_file);
    std::string line, title;
    while (next_line(in, line))
        if (!is_line_blank_rm(line)) {
            title = line;
            break;
        }
    std::replace(title.begin(), title.end(), '"', ' ');

    std::ostringstream loci, body;
    int samples = 0;
    // The individual being read: its name, number in the sample and alleles.
    bool open_individual = false;
    std::string name;
    int number = 0;
    std::vector<int> first, second;
    const auto close_individual = [&]() {
        if (!open_individual) return;
        open_individual = false;
        const std::string label = name + "_" + std::to_string(number) + "   1  ";
        body << std::setw(35) << label;
        for (int a : first)
            body << (a ? std::to_string(a) + " " : std::string("? "));
        body << '\n';
        if (genepop_diploid) {
            body << std::string(35, ' ');
            for (int a : second)
                body << (a ? std::to_string(a) + " " : std::string("? "));
            body << '\n';
        }
    };
    const auto add_genotypes = [&](const std::string& text) {
        std::size_t at = 0;
        while (true) {
            at = text.find_first_not_of(", \t", at);
            if (at == npos) break;
            const std::size_t end = text.find(' ', at);
            const std::string token = text.substr(at, end == npos ? npos : end - at);
            int a = 0, b = 0;
            // A malformed token is a locus with both copies missing.
            if (!genepop_alleles(token, a, b)) body << "# error in definition of allele " << token << '\n';
            first.push_back(a);
            second.push_back(b);
            if (end == npos) break;
            at = end;
        }
    };

    bool in_samples = false;
    while (next_line(in, line)) {
        if (!in_samples) {
            if (is_pop_line(line)) {
                in_samples = true;
                ++samples;
            } else {
                loci << "# " << line << '\n';
            }
            continue;
        }
        if (is_line_blank_rm(line)) continue;
        if (is_pop_line(line)) {
            close_individual();
            ++samples;
            number = 0;
            body << "     }\n\n"
                 << "\t\t SampleName= \"Population" << samples << "\"\n"
                 << "\t\t SampleSize=100  #Wrong on purpose, but it does not matter here\n"
                 << "\t\t SampleData={\n";
            continue;
        }
        const std::size_t comma = line.find(',');
        if (comma == npos && open_individual) {
            add_genotypes(line);
            continue;
        }
        close_individual();
        open_individual = true;
        ++number;
        name = without(without(line.substr(0, comma), ' '), '\t');
        first.clear();
        second.clear();
        if (comma != npos) add_genotypes(line.substr(comma + 1));
    }
    close_individual();

    std::ostream& o = *out_;
    o << "[Profile]\n\n"
      << "\t Title=\"" << title << "\"\n"
      << "\t NbSamples=" << samples << '\n'
      << "\t GenotypicData=" << (genepop_diploid ? 1 : 0) << '\n'
      << "\t GameticPhase=0\n\t DataType=STANDARD\n\t LocusSeparator=WHITESPACE\n\t MissingData=\"?\"\n"
      << "# The names of the loci taken from the GenePop file are listed below as comments\n"
      << loci.str() << "\n\n[Data]\n\t [[Samples]]\n"
      << "\t\t SampleName= \"Population1\"\n"
      << "\t\t SampleSize=100  #Wrong on purpose,  but it does not matter here \n"
      << "\t\t SampleData={\n"
      << body.str() << "     }\n\n";
    return 1;
}

int imp_exp::write_gen_pop() {
    Project& p = *project;
    std::ostream& o = *out_;
    o << "Title line:\"" << p.profile.Title << "\"\n";
    if (sample_count(p) == 0) return 1;
    const int loci = p.alleles.loci.count;
    for (int l = 0; l < loci; ++l)
        o << "Locus_" << l + 1 << '\n';
    const AlleleCodes code(p);
    const int width = code.width;
    const std::string missing(width, '0');
    for (int i = 0; i < sample_count(p); ++i) {
        Population& pop = sample(p, i);
        o << "POP\n";
        if (genotypic(p)) {
            for (int k = 0; k < pop.phenotypes.count; ++k) {
                const TPhenotype& ind = *pop.phenotypes.table[k];
                std::string line = std::string(ind.id.c_str()) + ", ";
                for (int l = 0; l < loci; ++l) {
                    for (const TPopHaplotype* g : {ind.gamete1, ind.gamete2}) {
                        const TAllele* a = g && l < g->alleles.count ? g->alleles.table[l] : nullptr;
                        line += code_text(code(a), width);
                    }
                    line += ' ';
                }
                for (int r = 0; r < copies(ind.count); ++r)
                    o << line << '\n';
            }
        } else {
            for (int k = 0; k < pop.haplotypes.count; ++k) {
                const PHaploDef& h = *pop.haplotypes.table[k];
                if (!h.def) continue;
                std::string line = std::string(h.def->id.c_str()) + " , ";
                for (int l = 0; l < loci; ++l) {
                    const TAllele* a = l < h.def->alleles.count ? h.def->alleles.table[l] : nullptr;
                    line += code_text(code(a), width) + missing + ' ';
                }
                for (int r = 0; r < h.count; ++r)
                    o << line << '\n';
            }
        }
    }
    return 1;
}

// ---------------------------------------------------------------------------
// Phylip

int imp_exp::read_phylip() {
    std::ifstream in(input_file);
    std::string line, header;
    while (next_line(in, line))
        if (!line.empty()) {
            header = line;
            break;
        }
    const std::vector<std::string> numbers = words(header);
    const int n = numbers.size() > 0 ? to_int(numbers[0]) : 0;
    const int s = numbers.size() > 1 ? to_int(numbers[1]) : 0;

    std::vector<std::string> lines;
    while (next_line(in, line))
        lines.push_back(line);
    const std::string first = lines.empty() ? std::string() : lines[0];
    const std::string first_data = first.size() > 10 ? first.substr(10) : std::string();
    const int first_sites = static_cast<int>(without(without(first_data, ' '), '\t').size());
    const int first_tokens = static_cast<int>(words(first_data).size());

    // One character per site when the first line holds the name and the s
    // sites exactly. A line holding fewer sites than s opens an interleaved
    // file: the first block of n lines names the sequences, and each further
    // block of n lines (without names) continues them in order.
    bool whitespace = static_cast<int>(first.size()) != s + 10;
    const bool interleaved = whitespace && !lines.empty() && first_tokens != s && first_sites < s;
    std::vector<std::pair<std::string, std::string>> sequences;
    if (interleaved) {
        whitespace = false;
        int k = 0;
        for (const std::string& l : lines) {
            if (blank(l)) continue;
            if (k < n) {
                sequences.emplace_back(l.substr(0, 10), without(without(field(l, 10, npos), ' '), '\t'));
            } else if (n > 0) {
                sequences[k % n].second += without(without(l, ' '), '\t');
            }
            ++k;
        }
    } else {
        // A sequence whose sites are grouped by blanks has them all on its line.
        const bool grouped = whitespace && first_tokens != s && first_sites == s;
        if (grouped) whitespace = false;
        for (const std::string& l : lines) {
            std::string data = field(l, 10, npos);
            if (grouped) data = without(without(data, ' '), '\t');
            sequences.emplace_back(l.substr(0, std::min<std::size_t>(10, l.size())), data);
        }
    }

    std::ostream& o = *out_;
    o << "[Profile]\n"
      << "\t Title=\"File translated from  PHYLIP\"\n"
      << "\t NbSamples=1\n\t GenotypicData=0\n\t MissingData=\"?\"\n\t DataType=STANDARD\n"
      << "\t LocusSeparator=" << (whitespace ? "WHITESPACE" : "NONE") << "\n\n"
      << "[Data]\n\t [[Samples]]\n\t\t SampleName= \"Population1\"\n"
      << "\t\t SampleSize= " << n << "\n\t\t SampleData={\n";
    for (const auto& [name, data] : sequences)
        o << name << " 1 " << data << '\n';
    o << "}\n";
    return 1;
}

int imp_exp::write_phylip() {
    Project& p = *project;
    std::ostream& o = *out_;
    // Phylip files hold no comment: the notes go to the log.
    const auto log_line = [](const std::string& s) { aos() << s << '\n'; };
    if (sample_count(p) > 1) each_note_line(merged_note, "PHYLIP", log_line);
    if (genotypic(p)) each_note_line(genotypic_note, "PHYLIP", log_line);
    long long lines = 0;
    each_sequence(p, [&](const std::string&, const std::string&, const std::string&) { ++lines; });
    o << lines << "     " << (sample_count(p) ? p.alleles.loci.count : 0) << '\n';
    each_sequence(p, [&](const std::string& id, const std::string& suffix, const std::string& text) {
        o << fitted(id.substr(0, 6) + suffix, 10) << text << '\n';
    });
    return 1;
}

// ---------------------------------------------------------------------------
// Mega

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
      << "\t LocusSeparator=NONE\n\n[Data]\n\t [[Samples]]\n"
      << "\t\t SampleName=\"" << without(stop, '"') << "\"\n"
      << "\t\t SampleSize=" << names.size() << "\n\t\t SampleData={\n";
    for (std::size_t k = 0; k < names.size(); ++k)
        o << names[k] << " 1 " << data[k] << '\n';
    o << "       }\n\n";

    // A lower-triangular distance matrix may follow the sequences.
    bool rows = more && next_line(in, line);
    if (rows && blank(line)) rows = next_line(in, line);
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
    return 1;
}

int imp_exp::write_mega() {
    Project& p = *project;
    std::ostream& o = *out_;
    if (ProfileSettings::LocusSeparator != 0) {
        o << "  Impossible to write this data into MEGA format, because each\n"
          << "  character is supposed to be a single allele.\n";
        return 0;
    }
    o << "#mega\nTITLE:" << p.profile.Title << '\n';
    // Mega reads text between double quotes as a comment.
    const auto note_line = [&o](const std::string& s) { o << '"' << s << "\"\n"; };
    if (sample_count(p) > 1) each_note_line(merged_note, "MEGA", note_line);
    if (genotypic(p)) each_note_line(genotypic_note, "MEGA", note_line);
    o << '\n';
    each_sequence(p, [&](const std::string& id, const std::string& suffix, const std::string& text) {
        o << '#' << id << suffix << "  " << text << '\n';
    });
    o << "\n\n";
    const DistMat& d = p.distance_matrix;
    if (d.size >= 1) {
        o << '\n' << std::fixed << std::showpoint << std::setprecision(3);
        for (int i = 1; i < d.size; ++i) {
            for (int j = 0; j < i; ++j)
                o << std::setw(5) << d(i, j) << "  ";
            o << '\n';
        }
    }
    return 1;
}

// ---------------------------------------------------------------------------
// Biosys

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

// An allele field of a record: its blanks dropped, "?" when it holds none.
std::string allele_field(const std::string& record, std::size_t from, std::size_t width) {
    const std::string value = trimmed(field(record, from, width));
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
    std::ifstream in(input_file);
    std::ostream& o = *out_;
    std::string line, title;
    while (next_line(in, line))
        if (!line.empty()) {
            title = line;
            break;
        }
    o << "[Profile]\n\t Title= \" " << without(title, '"') << " \"\n";
    next_line(in, line);
    const int populations = std::max(0, statement_value(line, "NOTU"));
    const int loci = std::max(0, statement_value(line, "NLOC"));
    o << "\t NbSamples=" << populations << "\n\t GenotypicData=1\n\t GameticPhase=0\n\t DataType=STANDARD\n"
      << "\t MissingData=\"?\"\n\t LocusSeparator=WHITESPACE\n\n"
      << "#The locus listing of Mega has been commented out\n";
    while (next_line(in, line)) {
        o << '#' << line << '\n';
        if (upper(line).find("STEP DATA") != npos) break;
    }
    o << "#\n#\n";
    next_line(in, line);
    const int type = statement_value(line, "DATYP");
    std::string statement;
    next_line(in, statement);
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

    if (type == 1)
        read_biosys_individuals(in, populations, f);
    else if (type == 2 || type == 3)
        read_biosys_counts(in, populations, loci, f, type == 3);
    return 1;
}

void imp_exp::read_biosys_individuals(std::istream& in, int populations, const BiosysFormat& f) {
    std::ostream& o = *out_;
    std::string line;
    for (int k = 0; k < populations && next_line(in, line); ++k) {
        o << "\t\t SampleName=\"" << without(line, '"') << "\"\n"
          << "\t\t SampleSize= 100  #Wrong on purpose,  but it does not matter here \n"
          << "\t\t SampleData={\n";
        while (next_line(in, line) && line != "NEXT") {
            if (blank(line)) continue;
            const std::string name = field(line, 0, f.name_width);
            std::string first, second;
            // Each line of the statement reads one physical line of the
            // record, from column 0 on (the first after the name and skip).
            for (std::size_t r = 0; r < f.lines.size(); ++r) {
                if (r > 0 && !next_line(in, line)) break;
                std::size_t at = r == 0 ? static_cast<std::size_t>(f.name_width + f.skip) : 0;
                const BiosysFormat::Line& l = f.lines[r];
                for (int locus = 0; locus < l.loci; ++locus) {
                    at += l.blanks;
                    first += allele_field(line, at, l.width1) + ' ';
                    at += l.width1;
                    if (l.width2) second += allele_field(line, at, l.width2) + ' ';
                    at += l.width2;
                }
            }
            o << (trimmed(name).empty() ? std::string("ind") : name) << " 1 " << first << '\n';
            if (!f.lines.empty() && f.lines[0].width2) o << "\t\t " << second << '\n';
        }
        o << "}\n";
    }
}

void imp_exp::read_biosys_counts(std::istream& in, int populations, int loci, const BiosysFormat& f,
                                 bool frequencies) {
    std::ostream& o = *out_;
    std::string line;
    for (int k = 0; k < populations; ++k) {
        if (!next_line(in, line)) break;
        if (line == "NEXT" && !next_line(in, line)) break;
        o << "\t\t SampleName=\"" << without(line, '"') << "\"\n";
        int size = 0;
        if (frequencies) {
            next_line(in, line);
            size = to_int(field(line, 8, npos));
        }
        std::vector<std::string> first, second;
        for (int locus = 0; locus < std::max(loci, 1); ++locus) {
            std::size_t individual = 0;
            for (std::size_t r = 0; r < f.lines.size(); ++r) {
                if (!next_line(in, line)) break;
                const BiosysFormat::Line& l = f.lines[r];
                std::size_t at = f.skip;
                while (at < line.size()) {
                    at += l.blanks;
                    const std::string a = allele_field(line, at, l.width1);
                    at += l.width1;
                    const std::string b = allele_field(line, at, l.width2);
                    at += l.width2 + 1;
                    const std::string value = field(line, at, l.value_width);
                    at += l.value_width;
                    int count;
                    if (frequencies) {
                        std::string digits = value;
                        std::replace(digits.begin(), digits.end(), ' ', '0');
                        const std::string number =
                            digits.empty() ? "0" : digits.substr(0, 1) + "." + digits.substr(1);
                        count = static_cast<int>(my_atof(number.c_str()) * size);
                    } else {
                        count = to_int(trimmed(value));
                    }
                    for (int c = 0; c < count; ++c, ++individual) {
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
        for (std::size_t i = 0; i < first.size(); ++i)
            o << "ind" << i + 1 << "   1   " << first[i] << '\n' << std::string(13, ' ') << second[i] << '\n';
        o << "}\n\n";
    }
}

int imp_exp::write_biosys() {
    Project& p = *project;
    std::ostream& o = *out_;
    if (!genotypic(p)) {
        o << "  It is not possible to translate Haplotypic data into the\n  BIOSYS format.\n";
        return 0;
    }
    const int notu = sample_count(p);
    const int nloc = p.alleles.loci.count;
    long long nall = 0;
    std::size_t m = 1;
    for (int l = 0; l < nloc; ++l) {
        const TLocus& locus = *p.alleles.loci.table[l];
        // Position 0 holds the recessive-allele placeholder.
        for (int a = 1; a < locus.alleles.count; ++a)
            m = std::max<std::size_t>(m, locus.alleles.table[a]->name.length());
        if (locus.alleles.count >= 2) nall += locus.alleles.count - 1;
    }
    nall *= notu;
    o << p.profile.Title << '\n'
      << "NOTU=" << notu << ", NLOC=" << nloc << ", NALL=" << nall << ", CRT;\n"
      << '(' << nloc << "(1X,A7))\n";
    for (int l = 0; l < nloc; ++l)
        o << (l < 10 ? "LOCI0" : "LOCI") << l << ' ';
    o << "\n\nSTEP DATA:\nDATYP=1,ALPHA\n"
      << "(A7,3X," << nloc << "(1X,A" << m << ",A" << m << "))\n";
    const auto name_of = [](const TPopHaplotype* g, int l) {
        return g && l < g->alleles.count && g->alleles.table[l]
                   ? std::string(g->alleles.table[l]->name.c_str())
                   : std::string("?");
    };
    for (int i = 0; i < notu; ++i) {
        Population& pop = sample(p, i);
        o << fitted(std::to_string(i), 4) << fitted(pop.name.c_str(), 16) << '\n';
        for (int k = 0; k < pop.phenotypes.count; ++k) {
            const TPhenotype& ind = *pop.phenotypes.table[k];
            std::string line = fitted(ind.id.c_str(), 7) + "   ";
            for (int l = 0; l < nloc; ++l)
                line += ' ' + fitted(name_of(ind.gamete1, l), m) + fitted(name_of(ind.gamete2, l), m);
            for (int r = 0; r < copies(ind.count); ++r)
                o << line << '\n';
        }
        o << "NEXT\n";
    }
    o << "END;\n";
    return 1;
}

// ---------------------------------------------------------------------------
// Tolmerix

int imp_exp::read_tolmerix() {
    std::ifstream in(input_file);
    std::ostream& o = *out_;
    const std::string folder = directory_of(input_file);
    const std::string core = core_directory.c_str();
    const std::string matrix_name = tolmerix_matrix_file.c_str();
    std::string matrix = first_readable({matrix_name, folder + matrix_name, core + matrix_name});
    int matrix_size = 1;
    if (!matrix.empty()) {
        std::ifstream m(matrix);
        std::string labels;
        next_line(m, labels);
        matrix_size = static_cast<int>(words(labels).size());
        // A blank after the last label counts as one more.
        if (!labels.empty() && (labels.back() == ' ' || labels.back() == '\t')) ++matrix_size;
        if (matrix_size == 0) matrix_size = 1;
        std::error_code ec;
        const auto absolute = std::filesystem::absolute(matrix, ec);
        if (!ec) matrix = absolute.string();
    } else {
        matrix = matrix_name;
    }

    std::string line;
    next_line(in, line);
    const int groups = to_int(line.substr(0, line.find_first_of(" \t")));
    const std::string title = without(line, '"');
    std::vector<std::string> names;
    int populations = 0;
    while (next_line(in, line) && !line.empty()) {
        for (const std::string& w : words(line)) {
            names.push_back(w);
            ++populations;
        }
        names.push_back("+++");
    }

    o << "[Profile]\n\t Title=\"" << title << "\"\n\t NbSamples=" << populations << '\n'
      << "\t GenotypicData=0\n\t DataType=FREQUENCY\n\t LocusSeparator=NONE\n\n\n[Data]\n\n"
      << "\t\t[[DistanceMatrix]] \n\t\t     MatrixName=\"Generic Distmat\"\n"
      << "\t\t     MatrixSize=" << matrix_size << "\n\t\t     LabelPosition=LINE \n"
      << "\t\t     MatrixData=EXTERN \"" << matrix << "\"\n\n\t [[Samples]]\n";
    const std::string prefix = tolmerix_population_name.c_str();
    for (const std::string& name : names) {
        if (name == "+++") continue;
        const std::string file = prefix + name + ".pop";
        const std::string found = first_readable({file, folder + file, core + file});
        if (found.empty()) {
            o << "****ERROR**** Population " << file << " not found\n}\n\n";
            continue;
        }
        std::ifstream pop(found);
        std::string head;
        next_line(pop, head);
        o << "# " << head << '\n'
          << "\t\t SampleName=\"" << prefix << name << "\"\n"
          << "\t\t SampleSize=" << to_int(words(head).empty() ? "" : words(head)[0])
          << "\n\t\t SampleData={\n";
        while (next_line(pop, line))
            o << line << '\n';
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
    // The population files and the distance matrix lie beside the group file.
    const std::string folder = directory_of(output_file);
    const std::string base =
        file_safe(sample_count(p) ? std::string(sample(p, 0).name.c_str()).substr(0, 5) : std::string());
    for (int i = 0; i < sample_count(p); ++i) {
        Population& pop = sample(p, i);
        std::ofstream f(folder + base + std::to_string(i + 1) + ".pop", std::ios::trunc);
        f << copies(pop.sample_size) << ' ' << pop.name << '\n';
        for (int k = 0; k < pop.haplotypes.count; ++k) {
            const PHaploDef& h = *pop.haplotypes.table[k];
            if (h.def) f << h.def->id << "  " << h.count << '\n';
        }
    }
    std::string matrix = output_file;
    const std::size_t slash = matrix.find_last_of("/\\");
    const std::size_t dot = matrix.find_last_of('.');
    if (dot != npos && (slash == npos || dot > slash)) matrix.erase(dot);
    matrix += ".dis";
    {
        const DistMat& d = p.distance_matrix;
        std::ofstream f(matrix, std::ios::trunc);
        // No blank after the last label: the reader counts one more label
        // for it.
        for (int i = 0; i < d.size; ++i)
            f << (i ? " " : "") << (d.labels ? d.labels[i] : my_string(""));
        f << '\n' << std::fixed << std::setprecision(5);
        for (int i = 0; i < d.size; ++i) {
            if (i) f << '\n';
            for (int j = 0; j <= i; ++j)
                f << std::setw(10) << d(i, j);
        }
    }
    o << g->NbGroups << ' ' << p.profile.Title << '\n';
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

// ---------------------------------------------------------------------------
// Project format

int imp_exp::read_qelevand() {
    const my_string source(input_file.c_str());
    std::error_code ec;
    const my_string results = results_folder_of(source);
    const bool folder_existed = std::filesystem::exists(results.c_str(), ec);
    int read = 1;
    {
        cleaner copy;
        copy.execute(project_locus_separator(source), source);
        const char* cleaned = copy.get_clean_proj();
        std::ifstream in(cleaned ? cleaned : "");
        if (!cleaned || !in.is_open()) {
            aos() << "\nAn error has occurred while cleaning-up the project...\n" << input_file << '\n';
            read = 0;
        } else {
            std::string line;
            while (next_line(in, line))
                *out_ << line << '\n';
        }
        in.close();
        copy.rm_clean_files();
    }
    // The working copies' folder goes too when this reading made it.
    if (!folder_existed) std::filesystem::remove(results.c_str(), ec);
    return read;
}

int imp_exp::write_qelevand() {
    std::ifstream in(input_file);
    if (!in.is_open()) return 0;
    std::string line;
    while (next_line(in, line))
        *out_ << line << '\n';
    // The file ends with one empty line more than the intermediate project.
    *out_ << '\n';
    return 1;
}
