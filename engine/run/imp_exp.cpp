#include "imp_exp.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <new>
#include <set>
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

// Every individual takes two lines of the intermediate project, which is read
// up to max_project_file_lines lines: counts that would make more individuals
// than that are refused before any is made.
constexpr int max_translated_individuals = max_project_file_lines / 2;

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

// The text without its blanks and tabs: the names of individuals and
// sequences, which the project format separates by blanks, and the sites of a
// sequence, which other programs group by blanks.
std::string without_blanks(std::string text) {
    text.erase(std::remove_if(text.begin(), text.end(), [](char c) { return c == ' ' || c == '\t'; }),
               text.end());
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

// A GenePop genotype token: digits only, two alleles of two or three digits
// each, or (haploid data) one allele of two or three digits, the second copy
// then missing. The reason the token is refused otherwise.
std::string genepop_alleles(const std::string& token, bool diploid, int& first, int& second) {
    first = second = 0;
    if (token.find_first_not_of("0123456789") != npos)
        return "\"" + token + "\" is not a genotype: GenePop genotypes are made of digits";
    switch (token.size()) {
    case 2:
    case 3:
        if (diploid) break;
        first = to_int(token);
        return "";
    case 4:
    case 6: {
        const std::size_t half = token.size() / 2;
        first = to_int(token.substr(0, half));
        second = to_int(token.substr(half));
        return "";
    }
    default:
        break;
    }
    return "the genotype \"" + token + "\" does not hold " +
           (diploid ? "two alleles of two or three digits (the file is read as diploid)"
                    : "alleles of two or three digits");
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

// Data of haplotype frequencies only have no locus: nothing a format of
// alleles or sites could hold. False, with the reason written into the
// target, for such data.
bool has_loci(Project& p, std::ostream& o, const char* format) {
    if (sample_count(p) == 0 || p.alleles.loci.count > 0) return true;
    o << "  Impossible to write this data into " << format << " format, because the\n"
      << "  samples hold haplotype frequencies only, without alleles.\n";
    return false;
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

// Calls emit(id, suffix, text) for every sequence of the project: each
// haplotype entry as many times as its count, the suffix numbering the
// repetitions; each individual twice (its two gene copies) as many times as
// its count. The repetitions of an identifier are numbered on across the
// samples, so that a haplotype or an individual met in several samples never
// gives one name twice. It stops once `out` has failed: the target is then
// refused whole, and a count of a billion must not go on being written.
template <class F> void each_sequence(Project& p, const std::ostream& out, F emit) {
    std::unordered_map<std::string, int> repetitions;
    for (int i = 0; i < sample_count(p); ++i) {
        Population& pop = sample(p, i);
        if (genotypic(p)) {
            for (int k = 0; k < pop.phenotypes.count; ++k) {
                const TPhenotype& ind = *pop.phenotypes.table[k];
                const std::string id = ind.id.c_str();
                int& r = repetitions[id];
                for (int c = 0; c < copies(ind.count) && out; ++c, ++r) {
                    emit(id, std::to_string(r) + "0", std::string(ind.text1.c_str()));
                    emit(id, std::to_string(r) + "1", std::string(ind.text2.c_str()));
                }
            }
        } else {
            for (int k = 0; k < pop.haplotypes.count; ++k) {
                const PHaploDef& h = *pop.haplotypes.table[k];
                if (!h.def) continue;
                const std::string id = h.def->id.c_str();
                int& r = repetitions[id];
                for (int c = 0; c < h.count && out; ++c, ++r)
                    emit(id, std::to_string(r), std::string(h.def->content.c_str()));
            }
        }
    }
}

// The number of sequences each_sequence gives.
long long sequence_count(Project& p) {
    long long n = 0;
    for (int i = 0; i < sample_count(p); ++i) {
        Population& pop = sample(p, i);
        if (genotypic(p)) {
            for (int k = 0; k < pop.phenotypes.count; ++k)
                n += 2LL * copies(pop.phenotypes.table[k]->count);
        } else {
            for (int k = 0; k < pop.haplotypes.count; ++k)
                if (pop.haplotypes.table[k]->def) n += pop.haplotypes.table[k]->count;
        }
    }
    return n;
}

// Phylip and Mega files hold one character a site: data whose loci are
// separated, or that hold no locus (haplotype frequencies only), are refused
// with the reason written into the target. True when the data can be written.
bool one_character_sites(Project& p, std::ostream& o, const char* format) {
    if (ProfileSettings::LocusSeparator != 0) {
        o << "  Impossible to write this data into " << format << " format, because each\n"
          << "  character is supposed to be a single allele.\n";
        return false;
    }
    return has_loci(p, o, format);
}

} // namespace

// The lines of a source file with their numbers counted from 1, which the
// messages of a refused file name.
class imp_exp::numbered_lines {
  public:
    explicit numbered_lines(std::istream& in) : in_(in) {}
    bool next(std::string& line) {
        if (!next_line(in_, line)) return false;
        ++number_;
        return true;
    }
    // The number of the last line read (0 before the first).
    int number() const { return number_; }

  private:
    std::istream& in_;
    int number_ = 0;
};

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

int imp_exp::refuse(int line, const std::string& why) {
    aos() << "\n\t\t" << format_name(format_code) << " file \"" << input_file << "\", line " << line << ": "
          << why;
    return 0;
}

int imp_exp::import_data(int format, const my_string& input, const my_string& output, std::ostream& out) {
    input_file = input.c_str();
    output_file = output.c_str();
    // Files the source names are found beside it, as in a run.
    source_folder = directory_of(input_file);
    source_read = true;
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
    int read = 0;
    try {
        read = step ? (this->*step->read)() : 0;
    } catch (const std::bad_alloc&) {
        const std::string place = std::string("Haplo_DB::imp_exp::read_") + format_name(format) + "()";
        aos() << std::endl;
        E.error(MEMORY, place.c_str(), 0);
    }
    if (read)
        aos() << "\tdone." << std::endl;
    else
        aos() << "\n\t\tThe file is not translated." << std::endl;
    return read;
}

namespace {
// The project of an export is emptied, and the settings it borrowed are
// given back, on every way out of the export, a memory failure included.
class ExportScope {
  public:
    explicit ExportScope(Project& p)
        : p_(p), s_(p.Settings), result_(s_.ResultFile), tasks_(s_.TaskNumber),
          starts_(s_.InitialConditionsEM), replicates_(s_.NumBootstrapReplicatesEM) {}
    ~ExportScope() {
        s_.ResultFile = result_;
        s_.TaskNumber = tasks_;
        s_.InitialConditionsEM = starts_;
        s_.NumBootstrapReplicatesEM = replicates_;
        p_.clean();
    }
    ExportScope(const ExportScope&) = delete;
    ExportScope& operator=(const ExportScope&) = delete;

  private:
    Project& p_;
    settings& s_;
    std::iostream* result_;
    int tasks_, starts_, replicates_;
};
} // namespace

int imp_exp::export_data(int format, const my_string& input, const my_string& output, std::ostream& out,
                         const my_string& scratch) {
    input_file = input.c_str();
    output_file = output.c_str();
    out_ = &out;
    Project& p = *project;
    settings& s = p.Settings;
    settings::input_file = input;
    p.build_res_bac_names();
    // The intermediate project lies in the core directory, but the files
    // that the source names after EXTERN lie beside the source.
    if (source_read) s.ProjectDirectory = source_folder.c_str();

    // Whatever the preparation writes into a result document lands in the
    // scratch file, which the caller removes.
    std::fstream analysis_output(scratch.c_str(), std::ios::out | std::ios::trunc);
    const ExportScope scope(p);
    s.ResultFile = &analysis_output;

    if (!p.open()) {
        aos() << "\t\tTranslator is unable to open the Qelevand File" << std::endl;
        return -1;
    }
    bool prepared;
    if (genotypic(p)) {
        // Only the allele vectors are made; the run's tasks come back with
        // the scope.
        p.profile.GameticPhase = 0;
        s.TaskNumber = TASK_ALLELE_VECTORS_ONLY;
        s.InitialConditionsEM = 0;
        s.NumBootstrapReplicatesEM = 0;
        prepared = p.make_run_possible() != 0 && p.samples->compute_stuff(&p, s) != 0;
    } else {
        prepared = p.make_run_possible() != 0;
        if (prepared) p.build_all_vectors(p.alleles);
    }
    if (!prepared) {
        aos() << "\t\tTranslator is unable to prepare the data of the Qelevand File" << std::endl;
        return -1;
    }
    format_code = format;
    const Step* step = step_of(format);
    return step ? (this->*step->write)() : 0;
}

// ---------------------------------------------------------------------------
// GenePop

int imp_exp::read_gen_pop() {
    std::ifstream in(input_file);
    numbered_lines source(in);
    std::string line, title;
    while (source.next(line))
        if (!is_line_blank_rm(line)) {
            title = line;
            break;
        }
    std::replace(title.begin(), title.end(), '"', ' ');

    // The loci up to the first "Pop" line: one name a line, or names
    // separated by commas.
    std::ostringstream loci;
    std::size_t locus_count = 0;
    bool samples_begin = false;
    while (source.next(line)) {
        if (is_pop_line(line)) {
            samples_begin = true;
            break;
        }
        loci << "# " << line << '\n';
        for (const std::string& name : words(line, ","))
            if (!trimmed(name).empty()) ++locus_count;
    }
    if (!samples_begin) return refuse(source.number(), "the file holds no \"Pop\" line");

    // The samples as written, with the number of their individuals.
    std::vector<std::string> bodies(1);
    std::vector<int> sizes(1, 0);
    // The individual being read: its name, the line it begins on and its
    // alleles.
    bool open_individual = false;
    std::string name;
    int first_line = 0;
    std::vector<int> first, second;
    const auto alleles = [](const std::vector<int>& copies) {
        std::string text;
        for (int a : copies)
            text += a ? std::to_string(a) + " " : std::string("? ");
        return text;
    };
    // Writes the individual read; false (refused) when its genotypes are
    // not one for each locus.
    const auto close_individual = [&]() {
        if (!open_individual) return true;
        open_individual = false;
        if (locus_count > 0 && first.size() != locus_count)
            return refuse(first_line, "the individual \"" + name + "\" has " + std::to_string(first.size()) +
                                          " genotypes where the file names " + std::to_string(locus_count) +
                                          " loci") != 0;
        const int number = ++sizes.back();
        std::ostringstream label;
        label << std::setw(35) << name + "_" + std::to_string(number) + "   1  ";
        bodies.back() += label.str() + alleles(first) + '\n';
        if (genepop_diploid) bodies.back() += std::string(35, ' ') + alleles(second) + '\n';
        return true;
    };
    // Blanks, tabs and commas separate the genotypes.
    const auto add_genotypes = [&](const std::string& text) {
        for (const std::string& token : words(text, " \t,")) {
            int a = 0, b = 0;
            const std::string fault = genepop_alleles(token, genepop_diploid != 0, a, b);
            if (!fault.empty()) return refuse(source.number(), fault) != 0;
            first.push_back(a);
            second.push_back(b);
        }
        return true;
    };

    while (source.next(line)) {
        if (is_line_blank_rm(line)) continue;
        if (is_pop_line(line)) {
            if (!close_individual()) return 0;
            bodies.emplace_back();
            sizes.push_back(0);
            continue;
        }
        const std::size_t comma = line.find(',');
        if (comma == npos) {
            // The genotypes of an individual may go on over further lines.
            if (!open_individual || (locus_count > 0 && first.size() >= locus_count))
                return refuse(source.number(), "the line has no comma after the name of an individual");
            if (!add_genotypes(line)) return 0;
            continue;
        }
        if (!close_individual()) return 0;
        open_individual = true;
        first_line = source.number();
        name = without_blanks(line.substr(0, comma));
        first.clear();
        second.clear();
        if (!add_genotypes(line.substr(comma + 1))) return 0;
    }
    if (!close_individual()) return 0;

    std::ostream& o = *out_;
    o << "[Profile]\n\n"
      << "\t Title=\"" << title << "\"\n"
      << "\t NbSamples=" << bodies.size() << '\n'
      << "\t GenotypicData=" << (genepop_diploid ? 1 : 0) << '\n'
      << "\t GameticPhase=0\n\t DataType=STANDARD\n\t LocusSeparator=WHITESPACE\n\t MissingData=\"?\"\n"
      << "# The names of the loci taken from the GenePop file are listed below as comments\n"
      << loci.str() << "\n\n[Data]\n\t [[Samples]]\n";
    for (std::size_t k = 0; k < bodies.size(); ++k)
        o << "\t\t SampleName= \"Population" << k + 1 << "\"\n"
          << "\t\t SampleSize=" << sizes[k] << "\n"
          << "\t\t SampleData={\n"
          << bodies[k] << "     }\n\n";
    return 1;
}

int imp_exp::write_gen_pop() {
    Project& p = *project;
    std::ostream& o = *out_;
    if (!has_loci(p, o, "GENEPOP")) return 0;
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
                for (int r = 0; r < copies(ind.count) && o; ++r)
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
                for (int r = 0; r < h.count && o; ++r)
                    o << line << '\n';
            }
        }
    }
    return 1;
}

// ---------------------------------------------------------------------------
// Phylip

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
bool begin_sequence(const std::string& line, NameEnd end, std::string& name, std::string& sites) {
    if (line.empty() || line[0] == ' ' || line[0] == '\t') return false;
    std::size_t cut = 10;
    if (end == NameEnd::first_blank) {
        cut = line.find_first_of(" \t");
        if (cut == npos) cut = line.size();
    }
    name = without_blanks(line.substr(0, std::min(cut, line.size())));
    sites = without_blanks(field(line, cut, npos));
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
        if (at >= lines.size()) {
            r.fault_line = lines.empty() ? header_line : lines.back().number;
            r.fault = "the file ends after " + std::to_string(k) + " of the " + std::to_string(n) +
                      " sequences the header gives";
            return r;
        }
        bool read = false;
        for (NameEnd end : ends) {
            std::string name, sites;
            if (!begin_sequence(lines[at].text, end, name, sites)) continue;
            std::size_t next = at + 1;
            while (sites.size() < want && next < lines.size())
                sites += without_blanks(lines[next++].text);
            if (sites.size() != want) continue;
            r.sequences.emplace_back(name, sites);
            at = next;
            read = true;
            break;
        }
        if (!read) {
            // Told as the line shows it: the name up to its first blank, the
            // sites of its line and of the indented lines that follow it.
            std::string name, sites;
            r.fault_line = lines[at].number;
            if (!begin_sequence(lines[at].text, NameEnd::first_blank, name, sites)) {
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
    for (int k = 0; k < n; ++k) {
        std::string further;
        for (std::size_t b = 1; b < blocks; ++b)
            further += without_blanks(lines[b * n + k].text);
        bool read = false;
        for (NameEnd end : {NameEnd::ten_columns, NameEnd::first_blank}) {
            std::string name, sites;
            if (!begin_sequence(lines[k].text, end, name, sites)) continue;
            if (sites.size() + further.size() != static_cast<std::size_t>(s)) continue;
            r.sequences.emplace_back(name, sites + further);
            read = true;
            break;
        }
        if (!read) {
            std::string name, sites;
            r.fault_line = lines[k].number;
            r.fault = begin_sequence(lines[k].text, NameEnd::first_blank, name, sites)
                          ? sites_fault(name, sites.size() + further.size(), s, "interleaved")
                          : "a sequence begins with a blank instead of its name (interleaved layout)";
            return r;
        }
        ++r.good;
    }
    r.whole = true;
    return r;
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
    if (!reading.whole && lines.size() > static_cast<std::size_t>(n)) {
        PhylipReading blocks = read_interleaved(lines, n, s);
        if (blocks.whole || blocks.good > reading.good) reading = std::move(blocks);
    }
    if (!reading.whole) return refuse(reading.fault_line, reading.fault);

    // One character a site: the project's loci have no separator.
    std::ostream& o = *out_;
    o << "[Profile]\n"
      << "\t Title=\"File translated from  PHYLIP\"\n"
      << "\t NbSamples=1\n\t GenotypicData=0\n\t MissingData=\"?\"\n\t DataType=STANDARD\n"
      << "\t LocusSeparator=NONE\n\n"
      << "[Data]\n\t [[Samples]]\n\t\t SampleName= \"Population1\"\n"
      << "\t\t SampleSize= " << n << "\n\t\t SampleData={\n";
    for (const auto& [name, sites] : reading.sequences)
        o << name << " 1 " << sites << '\n';
    o << "}\n";
    return 1;
}

namespace {
// Names of exactly 10 characters, no two alike: the identifier cut to 6
// characters and the repetition, or, where that name is taken already
// (identifiers alike in their first characters), cut further before a
// running number.
class PhylipNames {
  public:
    std::string operator()(const std::string& id, const std::string& suffix) {
        std::string name = (id.substr(0, 6) + suffix).substr(0, 10);
        for (int k = 1; !used_.insert(name).second; ++k) {
            const std::string tail = "_" + std::to_string(k);
            name = (id.substr(0, 6) + suffix).substr(0, 10 - tail.size()) + tail;
        }
        return fitted(name, 10);
    }

  private:
    std::set<std::string> used_;
};
} // namespace

int imp_exp::write_phylip() {
    Project& p = *project;
    std::ostream& o = *out_;
    if (!one_character_sites(p, o, "PHYLIP")) return 0;
    // Phylip files hold no comment: the notes go to the log.
    const auto log_line = [](const std::string& s) { aos() << s << '\n'; };
    if (sample_count(p) > 1) each_note_line(merged_note, "PHYLIP", log_line);
    if (genotypic(p)) each_note_line(genotypic_note, "PHYLIP", log_line);
    o << sequence_count(p) << "     " << (sample_count(p) ? p.alleles.loci.count : 0) << '\n';
    PhylipNames name;
    each_sequence(p, o, [&](const std::string& id, const std::string& suffix, const std::string& text) {
        o << name(id, suffix) << text << '\n';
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
    std::ifstream file(input_file);
    numbered_lines in(file);
    std::ostream& o = *out_;
    std::string line, title;
    while (in.next(line))
        if (!line.empty()) {
            title = line;
            break;
        }
    o << "[Profile]\n\t Title= \" " << without(title, '"') << " \"\n";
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
    std::string line;
    for (int k = 0; k < populations && in.next(line); ++k) {
        o << "\t\t SampleName=\"" << without(line, '"') << "\"\n";
        std::ostringstream individuals;
        int size = 0;
        while (in.next(line) && line != "NEXT") {
            if (blank(line)) continue;
            // The project format separates names by blanks.
            const std::string name = without_blanks(field(line, 0, f.name_width));
            std::string first, second;
            // Each line of the statement reads one physical line of the
            // record, from column 0 on (the first after the name and skip).
            for (std::size_t r = 0; r < f.lines.size(); ++r) {
                if (r > 0 && !in.next(line)) break;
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
            if (++size > max_translated_individuals)
                return refuse(in.number(), "the population holds more individuals than a project can hold (" +
                                               std::to_string(max_translated_individuals) + ")");
            individuals << (name.empty() ? std::string("ind") : name) << " 1 " << first << '\n';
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
            const std::string given = trimmed(field(line, 8, npos));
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
                std::size_t at = f.skip;
                while (at < line.size()) {
                    at += l.blanks;
                    const std::string a = allele_field(line, at, l.width1);
                    at += l.width1;
                    const std::string b = allele_field(line, at, l.width2);
                    at += l.width2 + 1;
                    const std::string value = field(line, at, l.value_width);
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
        for (std::size_t i = 0; i < first.size(); ++i)
            o << "ind" << i + 1 << "   1   " << first[i] << '\n' << std::string(13, ' ') << second[i] << '\n';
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
            for (int r = 0; r < copies(ind.count) && o; ++r)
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
    // A set without its distance matrix could not be read back.
    if (p.distance_matrix.size < 1 || !p.distance_matrix.labels) {
        o << "    Tolmerix needs a distance matrix between the haplotypes, and the\n"
          << "    source data file gives none\n";
        return 0;
    }
    // The population files and the distance matrix lie beside the group file.
    const std::string folder = directory_of(output_file);
    const std::string base =
        file_safe(sample_count(p) ? std::string(sample(p, 0).name.c_str()).substr(0, 5) : std::string());
    // Each file is written whole or not at all; a failure fails the group
    // file too.
    const auto side_file = [&o](const std::string& name, const auto& write) {
        replacing_file f(name.c_str());
        if (f.is_open()) write(f);
        if (!f.commit()) {
            aos() << "\t\tThe file \"" << name << "\" could not be written" << std::endl;
            o.setstate(std::ios::badbit);
        }
    };
    for (int i = 0; i < sample_count(p) && o; ++i) {
        Population& pop = sample(p, i);
        side_file(folder + base + std::to_string(i + 1) + ".pop", [&](std::ostream& f) {
            f << copies(pop.sample_size) << ' ' << pop.name << '\n';
            for (int k = 0; k < pop.haplotypes.count; ++k) {
                const PHaploDef& h = *pop.haplotypes.table[k];
                if (h.def) f << h.def->id << "  " << h.count << '\n';
            }
        });
    }
    std::string matrix = output_file;
    const std::size_t slash = matrix.find_last_of("/\\");
    const std::size_t dot = matrix.find_last_of('.');
    if (dot != npos && (slash == npos || dot > slash)) matrix.erase(dot);
    matrix += ".dis";
    if (o) {
        side_file(matrix, [&](std::ostream& f) {
            const DistMat& d = p.distance_matrix;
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
        });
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
