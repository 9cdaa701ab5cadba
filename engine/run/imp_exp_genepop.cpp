// GenePop files: co-dominant genotypes coded by numbers of two or three
// digits an allele, samples introduced by a "Pop" line.
#include "imp_exp_shared.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iomanip>
#include <map>
#include <sstream>
#include <unordered_map>

using namespace translator;

namespace {

// Whether the first word of the line (up to a blank, tab or comma) is "Pop"
// in any case: the line that starts a GenePop sample. A comma after that
// word makes the line an individual named "pop", as GenePop writers write
// one ("pop, 0601 0806").
bool is_pop_line(const std::string& line) {
    const std::size_t b = line.find_first_not_of(" \t");
    if (b == npos) return false;
    const std::size_t e = line.find_first_of(" \t,", b);
    if (upper(line.substr(b, e == npos ? npos : e - b)) != "POP") return false;
    const std::size_t after = e == npos ? npos : line.find_first_not_of(" \t", e);
    return after == npos || line[after] != ',';
}

const char* const pop_line_with_genotypes =
    "the line begins with the word \"Pop\", which begins a sample, and goes on with a comma and "
    "genotypes, as an individual does: the name of an individual cannot begin with the word \"Pop\"";

// Whether the text after the first comma of a "Pop" line reads as the
// genotypes of an individual: words of digits only. The line would then be
// an individual whose name begins with the word "Pop" ("Pop 2, 0101 0202"),
// whose genotypes a "Pop" line would drop.
bool pop_line_holds_genotypes(const std::string& line) {
    const std::size_t comma = line.find(',');
    if (comma == npos) return false;
    const std::vector<std::string> tokens = words(line.substr(comma + 1), " \t,");
    return !tokens.empty() && std::all_of(tokens.begin(), tokens.end(), [](const std::string& t) {
        return t.find_first_not_of("0123456789") == npos;
    });
}

// GenePop codes of the states of each locus: the alleles of the project's
// allele base numbered from 1 in their order, then the states that the base
// names otherwise, in the order of the data (a one-character state that the
// base's look-up took for the recessive-allele placeholder at position 0,
// such as 'n' beside "null"). The project's missing-data character alone
// has no code (0): one rule for every state, an allele that begins with
// that character ("?hA", "114" beside '1') numbered as any other.
class AlleleCodes {
  public:
    explicit AlleleCodes(Project& p)
        : missing_(p.profile.MissingData), codes_(static_cast<std::size_t>(p.alleles.loci.count)) {
        for (int l = 0; l < p.alleles.loci.count; ++l) {
            const TLocus& locus = *p.alleles.loci.table[l];
            for (int k = 1; k < locus.alleles.count; ++k)
                add(l, locus.alleles.table[k]->name.c_str());
        }
        each_gene_copy(p, [&](const gene_copy& g) {
            for (int l = 0; l < p.alleles.loci.count; ++l)
                add(l, g.state(l));
            return true;
        });
        // Readers take the width of the codes from the tokens: three digits
        // for the whole file once a locus needs them.
        for (const auto& locus : codes_)
            if (locus.size() >= 100) width = 3;
    }
    // The largest code of three digits.
    static constexpr int max_code = 999;
    // The first locus with a state past max_code, and that state; -1 when
    // every state has a code of at most three digits.
    int locus_past_codes(std::string& state) const {
        for (std::size_t l = 0; l < codes_.size(); ++l)
            for (const auto& [s, code] : codes_[l])
                if (code == max_code + 1) {
                    state = s;
                    return static_cast<int>(l);
                }
        return -1;
    }
    // The code of a gene copy at a locus, as `width` digits.
    std::string operator()(const gene_copy& g, int locus) const {
        const auto& codes = codes_[static_cast<std::size_t>(locus)];
        const auto at = codes.find(g.state(locus));
        std::ostringstream s;
        s << std::setw(width) << std::setfill('0') << (at == codes.end() ? 0 : at->second);
        return s.str();
    }
    int width = 2;

  private:
    void add(int locus, const std::string& state) {
        if (state.empty() || is_missing(state, missing_)) return;
        auto& codes = codes_[static_cast<std::size_t>(locus)];
        codes.emplace(state, static_cast<int>(codes.size()) + 1);
    }
    char missing_;
    std::vector<std::map<std::string, int>> codes_;
};

// GenePop numbers the alleles of a locus with three digits at most: a state
// past them is refused, naming the first gene copy that holds it. True when
// every state has its code.
bool codes_suffice(Project& p, const AlleleCodes& codes) {
    std::string state;
    const int locus = codes.locus_past_codes(state);
    if (locus < 0) return true;
    std::string holder;
    each_gene_copy(p, [&](const gene_copy& g) {
        if (g.state(locus) == state) holder = " " + g.named();
        return holder.empty();
    });
    refuse_to_write("GENEPOP", "the allele " + shown(state) + " at locus " + std::to_string(locus + 1) +
                                   holder + " is the " + std::to_string(AlleleCodes::max_code + 1) +
                                   "th allele of its locus, past the " +
                                   std::to_string(AlleleCodes::max_code) + " that three digits number");
    return false;
}

} // namespace

namespace {
// A genotype of a GenePop file as written, and the line it stands on.
struct GenepopGenotype {
    std::string token;
    int line;
    // Two alleles (four or six digits) or one (two or three).
    bool two() const { return token.size() >= 4; }
};

struct GenepopIndividual {
    std::string name;
    int line;
    std::vector<GenepopGenotype> genotypes;
};

// A GenePop file read into its parts, or the line and the reason of the
// first fault of its layout.
struct GenepopFile : source_fault {
    std::string title;
    // The lines between the title and the first "Pop" line, as comments.
    std::string loci;
    std::vector<std::vector<GenepopIndividual>> samples;
    // The "Pop" line of each sample.
    std::vector<int> pop_lines;
};

// The title, the loci, then the samples, each introduced by a "Pop" line;
// an individual is its name, a comma and one genotype per locus, which may
// go on over further lines. Blanks, tabs and commas separate genotypes; a
// genotype is digits, one allele or two of two or three digits each.
GenepopFile read_genepop_file(std::istream& in) {
    GenepopFile f;
    int number = 0;
    std::string line;
    const auto next = [&]() {
        if (!next_line(in, line)) return false;
        ++number;
        return true;
    };
    while (next())
        if (!imp_exp::is_line_blank_rm(line)) {
            f.title = line;
            break;
        }

    // The loci up to the first "Pop" line: one name a line, or names
    // separated by commas.
    std::ostringstream loci;
    std::size_t locus_count = 0;
    bool samples_begin = false;
    while (next()) {
        if (is_pop_line(line)) {
            samples_begin = true;
            break;
        }
        loci << "# " << line << '\n';
        for (const std::string& name : words(line, ","))
            if (!trimmed(name).empty()) ++locus_count;
    }
    f.loci = loci.str();
    if (!samples_begin) {
        f.refuse(number, "the file holds no \"Pop\" line");
        return f;
    }
    if (pop_line_holds_genotypes(line)) {
        f.refuse(number, pop_line_with_genotypes);
        return f;
    }
    f.samples.emplace_back();
    f.pop_lines.push_back(number);

    // The individual being read is the last of its sample; false (refused)
    // when its genotypes are not one for each locus.
    bool open_individual = false;
    const auto close_individual = [&]() {
        if (!open_individual) return true;
        open_individual = false;
        const GenepopIndividual& ind = f.samples.back().back();
        if (locus_count > 0 && ind.genotypes.size() != locus_count)
            return f.refuse(
                ind.line, "the individual \"" + ind.name + "\" has " + std::to_string(ind.genotypes.size()) +
                              " genotypes where the file names " + std::to_string(locus_count) + " loci");
        return true;
    };
    const auto add_genotypes = [&](const std::string& text) {
        for (const std::string& token : words(text, " \t,")) {
            if (token.find_first_not_of("0123456789") != npos)
                return f.refuse(number,
                                "\"" + token + "\" is not a genotype: GenePop genotypes are made of digits");
            if (token.size() < 2 || token.size() == 5 || token.size() > 6)
                return f.refuse(number, "the genotype \"" + token +
                                            "\" does not hold alleles of two or three digits");
            f.samples.back().back().genotypes.push_back({token, number});
        }
        return true;
    };

    // The "Pop" line of the sample being read: a sample holds one
    // individual or more.
    int pop_line = number;
    const auto sample_empty = [&](int line_number, const std::string& why) {
        f.refuse(line_number, "the sample that the \"Pop\" line " + std::to_string(pop_line) +
                                  " begins holds no individual" + why);
    };
    while (next()) {
        if (imp_exp::is_line_blank_rm(line)) continue;
        if (is_pop_line(line)) {
            if (!close_individual()) return f;
            if (pop_line_holds_genotypes(line)) {
                f.refuse(number, pop_line_with_genotypes);
                return f;
            }
            if (f.samples.back().empty()) {
                sample_empty(number, ": this line begins the next one");
                return f;
            }
            f.samples.emplace_back();
            f.pop_lines.push_back(number);
            pop_line = number;
            continue;
        }
        const std::size_t comma = line.find(',');
        if (comma == npos) {
            // The genotypes of an individual may go on over further lines.
            const bool complete =
                locus_count > 0 && open_individual && f.samples.back().back().genotypes.size() >= locus_count;
            if (!open_individual || complete) {
                f.refuse(number, "the line has no comma after the name of an individual");
                return f;
            }
            if (!add_genotypes(line)) return f;
            continue;
        }
        if (!close_individual()) return f;
        open_individual = true;
        f.samples.back().push_back({without_blanks(line.substr(0, comma)), number, {}});
        if (!add_genotypes(line.substr(comma + 1))) return f;
    }
    if (!close_individual()) return f;
    if (f.samples.back().empty()) sample_empty(pop_line, "");
    return f;
}

const char* alleles_held(const GenepopGenotype& g) {
    return g.two() ? "two alleles" : "one allele";
}

// The ploidy that the genotypes show, one rule for the whole file: 2 when
// they hold two alleles (four or six digits), 1 when they hold one (two or
// three), 0 without genotype or when they differ (the line and the reason
// then in `line` and `why`).
int ploidy_shown(const GenepopFile& f, int& line, std::string& why) {
    const GenepopGenotype* first = nullptr;
    for (const auto& sample : f.samples)
        for (const GenepopIndividual& ind : sample) {
            stop_point();
            for (const GenepopGenotype& g : ind.genotypes) {
                if (!first) first = &g;
                if (g.two() == first->two()) continue;
                line = g.line;
                why = "the genotype \"" + g.token + "\" holds " + alleles_held(g) + " where the genotype \"" +
                      first->token + "\" of line " + std::to_string(first->line) + " holds " +
                      alleles_held(*first) + ": a GenePop file is diploid or haploid throughout";
                return 0;
            }
        }
    return first ? (first->two() ? 2 : 1) : 0;
}

// The first genotype of the file, or null.
const GenepopGenotype* first_genotype(const GenepopFile& f) {
    for (const auto& sample : f.samples)
        for (const GenepopIndividual& ind : sample)
            if (!ind.genotypes.empty()) return &ind.genotypes.front();
    return nullptr;
}

// Whether every gene copy of every individual of the sample is missing at
// every locus (every allele 0).
bool every_allele_missing(const std::vector<GenepopIndividual>& sample) {
    for (const GenepopIndividual& ind : sample) {
        stop_point();
        for (const GenepopGenotype& g : ind.genotypes)
            if (g.token.find_first_not_of('0') != npos) return false;
    }
    return true;
}

// The names of haploid individuals, each a haplotype: the label of an
// individual (its name and its number in its sample) takes the first of
// label, label_2, label_3, ... that is free or names the same alleles. Per
// label, every number below its next one is known to be taken, and the first
// of them naming each allele list is kept: a label met again in each of
// thousands of samples costs no scan of its earlier numbers. Texts are
// numbered in flat tables (text_numbers), which 10^5 individuals fill and
// free in a few blocks.
class HaplotypeNames {
  public:
    explicit HaplotypeNames(std::size_t individuals)
        : lists_(individuals), names_(individuals), labels_(individuals), firsts_(individuals) {}
    std::string operator()(const std::string& label, const std::string& alleles) {
        const int list = lists_.number(alleles);
        bool fresh = false;
        const int l = labels_.number(label, &fresh);
        if (fresh) next_.push_back(1);
        const int kept = firsts_.find(pair(l, list));
        if (kept >= 0) return std::string(names_.text(first_name_[static_cast<std::size_t>(kept)]));
        for (long long& next = next_[static_cast<std::size_t>(l)];; ++next) {
            std::string name = next == 1 ? label : label + "_" + std::to_string(next);
            const int n = names_.number(name, &fresh);
            if (fresh) list_of_.push_back(list);
            const int held = list_of_[static_cast<std::size_t>(n)];
            firsts_.number(pair(l, held), &fresh);
            if (fresh) first_name_.push_back(n);
            if (held == list) {
                ++next;
                return name;
            }
        }
    }

  private:
    // A label and an allele list, by their numbers, as a text of 8 bytes.
    static std::string pair(int label, int list) {
        std::string key(sizeof label + sizeof list, '\0');
        std::memcpy(key.data(), &label, sizeof label);
        std::memcpy(key.data() + sizeof label, &list, sizeof list);
        return key;
    }
    // The allele lists, the names given and the list each holds, the labels
    // and the next number of each, and per label and list the first name of
    // the label holding the list.
    text_numbers lists_, names_, labels_, firsts_;
    std::vector<int> list_of_;
    std::vector<long long> next_;
    std::vector<int> first_name_;
};

// The allele of two or three digits at `from` in a genotype, "?" for a
// missing one (0).
std::string allele_at(const std::string& token, std::size_t from, std::size_t digits) {
    const int allele = to_int(token.substr(from, digits));
    return allele ? std::to_string(allele) + " " : std::string("? ");
}
} // namespace

int genepop_ploidy(const std::string& path, std::string* why) {
    std::ifstream in(path);
    if (!in.is_open()) {
        if (why) *why = "the file cannot be read";
        return 0;
    }
    const GenepopFile f = read_genepop_file(in);
    int line = f.fault_line;
    std::string fault = f.fault;
    const int ploidy = fault.empty() ? ploidy_shown(f, line, fault) : 0;
    if (why && !fault.empty()) *why = "line " + std::to_string(line) + ": " + fault;
    return ploidy;
}

int imp_exp::read_gen_pop() {
    std::ifstream in(input_file);
    const GenepopFile f = read_genepop_file(in);
    if (!f.fault.empty()) return refuse(f.fault_line, f.fault);
    int line = 0;
    std::string why;
    const int shown = ploidy_shown(f, line, why);
    if (!why.empty()) return refuse(line, why);
    // The ploidy the run file asks for must be the one the genotypes show:
    // no allele is ever dropped. Without it, the genotypes tell.
    bool diploid = shown == 2;
    if (genepop_diploid >= 0) {
        diploid = genepop_diploid != 0;
        const GenepopGenotype* g = first_genotype(f);
        if (g && g->two() != diploid)
            return refuse(g->line, "the genotype \"" + g->token + "\" holds " + alleles_held(*g) + " where " +
                                       (diploid ? "diploid" : "haploid") + " data were asked for");
    }

    // A run refuses a sample without one allele beside samples that have
    // some: the file is refused by the sample's "Pop" line.
    const auto missing = std::find_if(f.samples.begin(), f.samples.end(), every_allele_missing);
    if (missing != f.samples.end() &&
        std::find_if_not(f.samples.begin(), f.samples.end(), every_allele_missing) != f.samples.end()) {
        const int pop_line = f.pop_lines[static_cast<std::size_t>(missing - f.samples.begin())];
        return refuse(pop_line, "the sample that the \"Pop\" line " + std::to_string(pop_line) +
                                    " begins has no usable data: every gene copy is missing at every locus");
    }

    project_names held;
    std::ostream& o = *out_;
    o << "[Profile]\n\n"
      << "\t Title=\"" << held.title(f.title, " ") << "\"\n"
      << "\t NbSamples=" << f.samples.size() << '\n'
      << "\t GenotypicData=" << (diploid ? 1 : 0) << '\n'
      << "\t GameticPhase=0\n\t DataType=STANDARD\n\t LocusSeparator=WHITESPACE\n\t MissingData=\"?\"\n"
      << "# The names of the loci taken from the GenePop file are listed below as comments\n"
      << f.loci << "\n\n[Data]\n\t [[Samples]]\n";
    // A haploid individual is a haplotype, whose name the project gives one
    // list of alleles: a name met in an earlier sample with other alleles
    // ("a_1" first in two samples) is numbered on.
    std::size_t individuals = 0;
    for (const auto& sample : f.samples)
        individuals += sample.size();
    HaplotypeNames haplotype_name(diploid ? 0 : individuals);
    for (std::size_t k = 0; k < f.samples.size(); ++k) {
        o << "\t\t SampleName= \"Population" << k + 1 << "\"\n"
          << "\t\t SampleSize=" << f.samples[k].size() << "\n"
          << "\t\t SampleData={\n";
        int number = 0;
        for (const GenepopIndividual& ind : f.samples[k]) {
            stop_point();
            std::string first, second;
            for (const GenepopGenotype& g : ind.genotypes) {
                const std::size_t digits = diploid ? g.token.size() / 2 : g.token.size();
                first += allele_at(g.token, 0, digits);
                if (diploid) second += allele_at(g.token, digits, digits);
            }
            const std::string label = held(ind.name) + "_" + std::to_string(++number);
            const std::string name = diploid ? label : haplotype_name(label, first);
            if (name != label)
                held.log_change("The haploid individual \"" + ind.name + "\" of line " +
                                std::to_string(ind.line) + " is written \"" + name + "\": \"" + label +
                                "\" names an individual of other alleles in an earlier sample");
            o << std::setw(35) << name + "   1  " << first << '\n';
            if (diploid) o << std::string(35, ' ') << second << '\n';
        }
        o << "     }\n\n";
    }
    return 1;
}

int imp_exp::write_gen_pop() {
    Project& p = *project;
    std::ostream& o = *out_;
    if (!has_loci(p, o, "GENEPOP")) return 0;
    const AlleleCodes code(p);
    // Read back, an individual takes a line of a project (two when
    // diploid), each sample 4 lines of its own, beside the profile's 10.
    const long long individuals = gene_copy_lines(p, 1);
    const long long lines = 10 + 4LL * sample_count(p) + individuals * (genotypic(p) ? 2 : 1);
    // The name of an individual ends at its first comma.
    if (!whole_individuals(p, "GENEPOP") || !reads_back_whole("GENEPOP", lines, individuals, "individuals") ||
        !codes_suffice(p, code) ||
        !names_writable(p, "GENEPOP", ",", "ends the name of an individual in such a file"))
        return -1;
    note_matrix_left_out(p, "GENEPOP");
    o << "Title line:\"" << p.profile.Title << "\"\n";
    if (sample_count(p) == 0) return 1;
    const int loci = p.alleles.loci.count;
    for (int l = 0; l < loci; ++l)
        o << "Locus_" << l + 1 << '\n';
    for (int i = 0; i < sample_count(p); ++i) {
        Population& pop = sample(p, i);
        o << "POP\n";
        if (genotypic(p)) {
            for (int k = 0; k < pop.phenotypes.count; ++k) {
                const TPhenotype& ind = *pop.phenotypes.table[k];
                const gene_copy first = gene_copy::of(pop, ind, false),
                                second = gene_copy::of(pop, ind, true);
                std::string line = std::string(ind.id.c_str()) + ", ";
                for (int l = 0; l < loci; ++l)
                    line += code(first, l) + code(second, l) + ' ';
                for (int r = 0; r < copies(ind.count) && writing(o); ++r)
                    o << line << '\n';
            }
        } else {
            for (int k = 0; k < pop.haplotypes.count; ++k) {
                const PHaploDef& h = *pop.haplotypes.table[k];
                if (!h.def) continue;
                // A gene copy is haploid: one allele a genotype, as GenePop
                // writes haploid data.
                const gene_copy copy = gene_copy::of(pop, *h.def);
                std::string line = std::string(h.def->id.c_str()) + " , ";
                for (int l = 0; l < loci; ++l)
                    line += code(copy, l) + ' ';
                for (int r = 0; r < h.count && writing(o); ++r)
                    o << line << '\n';
            }
        }
    }
    return 1;
}
