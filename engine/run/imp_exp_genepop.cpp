// GenePop files: co-dominant genotypes coded by numbers of two or three
// digits an allele, samples introduced by a "Pop" line.
#include "imp_exp_shared.h"

#include <algorithm>
#include <fstream>
#include <iomanip>
#include <map>
#include <sstream>

using namespace translator;

namespace {

// Whether the first word of the line (up to a blank, tab or comma) is "Pop"
// in any case: the line that starts a GenePop sample.
bool is_pop_line(const std::string& line) {
    const std::size_t b = line.find_first_not_of(" \t");
    if (b == npos) return false;
    const std::size_t e = line.find_first_of(" \t,", b);
    return upper(line.substr(b, e == npos ? npos : e - b)) == "POP";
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

// GenePop codes of the states of each locus: the alleles of the project's
// allele base numbered from 1 in their order, then the states that the base
// names otherwise, in the order of the data (a one-character state that the
// base's look-up took for the recessive-allele placeholder at position 0,
// such as 'n' beside "null"). The project's missing-data character has no
// code (0): one rule for every state.
class AlleleCodes {
  public:
    explicit AlleleCodes(Project& p)
        : missing_(p.profile.MissingData), sites_(ProfileSettings::LocusSeparator == 0),
          codes_(static_cast<std::size_t>(p.alleles.loci.count)) {
        for (int l = 0; l < p.alleles.loci.count; ++l) {
            const TLocus& locus = *p.alleles.loci.table[l];
            for (int k = 1; k < locus.alleles.count; ++k)
                add(l, locus.alleles.table[k]->name.c_str());
        }
        for (int i = 0; i < sample_count(p); ++i) {
            Population& pop = sample(p, i);
            for (int k = 0; k < pop.phenotypes.count; ++k) {
                const TPhenotype& ind = *pop.phenotypes.table[k];
                for (int l = 0; l < p.alleles.loci.count; ++l) {
                    add(l, state(allele(ind.gamete1, l), ind.text1, l));
                    add(l, state(allele(ind.gamete2, l), ind.text2, l));
                }
            }
            for (int k = 0; k < pop.haplotypes.count && !genotypic(p); ++k) {
                const HaploDef* h = pop.haplotypes.table[k]->def;
                for (int l = 0; h && l < p.alleles.loci.count; ++l)
                    add(l, state(allele(*h, l), h->content, l));
            }
        }
        // Readers take the width of the codes from the tokens: three digits
        // for the whole file once a locus needs them.
        for (const auto& locus : codes_)
            if (locus.size() >= 100) width = 3;
    }
    // The code of a gene copy's allele `a` at `locus`, its data text `text`.
    int operator()(const TAllele* a, const my_string& text, int locus) const {
        const auto& codes = codes_[static_cast<std::size_t>(locus)];
        const auto at = codes.find(state(a, text, locus));
        return at == codes.end() ? 0 : at->second;
    }
    static const TAllele* allele(const TPopHaplotype* g, int locus) {
        return g && locus < g->alleles.count ? g->alleles.table[locus] : nullptr;
    }
    static const TAllele* allele(const HaploDef& h, int locus) {
        return locus < h.alleles.count ? h.alleles.table[locus] : nullptr;
    }
    int width = 2;

  private:
    // The state of a gene copy at a locus: a site is read from the data
    // text itself, an allele of several characters by its name.
    std::string state(const TAllele* a, const my_string& text, int locus) const {
        if (sites_ && locus < text.length()) return std::string(1, text[locus]);
        return a ? std::string(a->name.c_str()) : std::string();
    }
    void add(int locus, const std::string& state) {
        if (state.empty() || state[0] == missing_) return;
        auto& codes = codes_[static_cast<std::size_t>(locus)];
        codes.emplace(state, static_cast<int>(codes.size()) + 1);
    }
    char missing_;
    bool sites_;
    std::vector<std::map<std::string, int>> codes_;
};

std::string code_text(int code, int width) {
    std::ostringstream s;
    s << std::setw(width) << std::setfill('0') << code;
    return s.str();
}

} // namespace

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
    project_names held;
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
        label << std::setw(35) << held(name) + "_" + std::to_string(number) + "   1  ";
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
                    line += code_text(code(AlleleCodes::allele(ind.gamete1, l), ind.text1, l), width);
                    line += code_text(code(AlleleCodes::allele(ind.gamete2, l), ind.text2, l), width);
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
                    line += code_text(code(AlleleCodes::allele(*h.def, l), h.def->content, l), width) +
                            missing + ' ';
                }
                for (int r = 0; r < h.count && o; ++r)
                    o << line << '\n';
            }
        }
    }
    return 1;
}
