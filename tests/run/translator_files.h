// What the translator tests share: a translation run by the console program
// on a run file in "translate" mode (in the test's working directory, with no
// standard input), an import read in the test's process, and projects read
// back as a run reads them.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "datamodel/popbase.h"
#include "project/proj_prep.h"
#include "project/project.h"
#include "project/sample.h"
#include "run/imp_exp.h"
#include "settings/settings.h"
#include "support/test_files.h"

namespace translator_files {

// Starts the console program on a translation of `input` in `source` format
// into `output` in `target` format, with the further run-file lines `extra`,
// in the working directory; its process id.
inline int start_translation(const std::string& source, const std::string& target, const std::string& input,
                             const std::string& output, const std::vector<std::string>& extra = {}) {
    std::string run = "\ntranslate\n" + source + "\n" + target + "\n" + input + "\n" + output + "\n";
    for (const std::string& line : extra)
        run += line + "\n";
    write_file("qel_run.txt", run);
    return start_program({QELECORE64_PATH}, -1, "console.txt", "console_errors.txt");
}

// The same translation, waited for: its exit status.
inline int translate(const std::string& source, const std::string& target, const std::string& input,
                     const std::string& output, const std::vector<std::string>& extra = {}) {
    return wait_program(start_translation(source, target, input, output, extra), std::chrono::seconds(60));
}

inline bool holds(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The text without its first `n` lines.
inline std::string after_lines(const std::string& text, int n) {
    std::size_t at = 0;
    for (int k = 0; k < n && at != std::string::npos; ++k)
        at = text.find('\n', at) + 1;
    return at == std::string::npos ? "" : text.substr(at);
}

// The names of the files of a folder.
inline std::set<std::string> files_in(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        names.insert(e.path().filename().string());
    return names;
}

// The files of the working directory other than those every run leaves.
inline std::set<std::string> left_files() {
    std::set<std::string> names = files_in(".");
    for (const char* own :
         {"qel_run.txt", "qelevand.ini", "randseed.txt", "console.txt", "console_errors.txt"})
        names.erase(own);
    return names;
}

// A project file read back with the run's reader, through its working copy.
struct ReadBack {
    explicit ReadBack(const std::string& path) {
        settings::input_file = (working_dir() + path).c_str();
        project.build_res_bac_names();
        project.profile.initialize();
        project.profile.RunSettings = &project.Settings;
        prep.execute(project_locus_separator(settings::input_file), settings::input_file);
        if (!prep.get_clean_proj()) return;
        settings::input_file = prep.get_clean_proj();
        result = project.newOpen(&prep);
    }
    ~ReadBack() { prep.rm_clean_files(); }
    cleaner prep;
    Project project;
    int result = 0;
};

// The intermediate project that the reader of `format` makes of the file
// `path`, read in this process.
inline std::string imported(int format, const std::string& path,
                            const std::function<void(imp_exp&)>& set = nullptr) {
    LogCapture log;
    imp_exp translator;
    if (set) set(translator);
    std::ostringstream out;
    EXPECT_EQ(translator.import_data(format, path.c_str(), "intermediate.qep", out), 1) << log.text();
    return out.str();
}

// Every sequence of a haplotypic project with its count over all samples.
inline std::map<std::string, int> sequence_counts(const Project& p) {
    std::map<std::string, int> counts;
    for (int i = 0; i < p.samples->samples.count; ++i) {
        const Population& s = *p.samples->samples.table[i];
        for (int k = 0; k < s.haplotypes.count; ++k)
            counts[s.haplotypes.table[k]->def->content.c_str()] += s.haplotypes.table[k]->count;
    }
    return counts;
}

// The count of each haplotype identifier, sample by sample.
inline std::vector<std::map<std::string, int>> haplotype_counts(const Project& p) {
    std::vector<std::map<std::string, int>> counts;
    for (int i = 0; i < p.samples->samples.count; ++i) {
        const Population& s = *p.samples->samples.table[i];
        counts.emplace_back();
        for (int k = 0; k < s.haplotypes.count; ++k)
            counts.back()[s.haplotypes.table[k]->def->id.c_str()] += s.haplotypes.table[k]->count;
    }
    return counts;
}

// Per sample of the project, the lines that `lines` makes of it.
template <class Lines> std::vector<std::vector<std::string>> per_sample(const Project& p, Lines lines) {
    std::vector<std::vector<std::string>> result;
    for (int i = 0; i < p.samples->samples.count; ++i) {
        result.emplace_back();
        lines(*p.samples->samples.table[i], result.back());
    }
    return result;
}

// The haplotypes of a project, sample by sample: identifier, sequence and
// count.
inline std::vector<std::vector<std::string>> haplotype_entries(const Project& p) {
    return per_sample(p, [](const Population& s, std::vector<std::string>& lines) {
        for (int k = 0; k < s.haplotypes.count; ++k) {
            const PHaploDef& h = *s.haplotypes.table[k];
            lines.push_back(std::string(h.def->id.c_str()) + " " + h.def->content.c_str() + " " +
                            std::to_string(h.count));
        }
    });
}

// The words of a text joined by single blanks.
inline std::string words_of(const std::string& text) {
    std::istringstream in(text);
    std::string joined, word;
    while (in >> word)
        joined += (joined.empty() ? "" : " ") + word;
    return joined;
}

// The individuals of a genotypic project, sample by sample: identifier,
// count and the alleles of the two gene copies.
inline std::vector<std::vector<std::string>> individuals(const Project& p) {
    return per_sample(p, [](const Population& s, std::vector<std::string>& lines) {
        for (int k = 0; k < s.phenotypes.count; ++k) {
            const TPhenotype& ind = *s.phenotypes.table[k];
            std::ostringstream line;
            line << ind.id.c_str() << " " << ind.count << " | " << words_of(ind.text1.c_str()) << " | "
                 << words_of(ind.text2.c_str());
            lines.push_back(line.str());
        }
    });
}

// The loci of a data text: its characters (`sites`: one character a
// locus, no separator), or its blank-separated words.
inline std::vector<std::string> loci_of(const std::string& text, bool sites) {
    std::vector<std::string> loci;
    if (sites) {
        for (char c : text)
            if (c != ' ' && c != '\t') loci.emplace_back(1, c);
    } else {
        std::istringstream in(text);
        for (std::string w; in >> w;)
            loci.push_back(w);
    }
    return loci;
}

// Alleles renamed 1, 2, ... locus by locus in their order of appearance,
// the missing allele "?" kept: equal for data that differ only by the names
// of their alleles.
class AlleleNames {
  public:
    std::string operator()(std::size_t locus, const std::string& allele) {
        if (allele == "?") return allele;
        if (names_.size() <= locus) names_.resize(locus + 1);
        auto at = names_[locus].find(allele);
        if (at == names_[locus].end())
            at = names_[locus].emplace(allele, std::to_string(names_[locus].size() + 1)).first;
        return at->second;
    }

  private:
    std::vector<std::map<std::string, std::string>> names_;
};

// The genotypes of each sample, one per individual repeated by its count,
// each allele as name(locus, allele) gives it.
template <class Name>
std::vector<std::vector<std::string>> genotypes_named(const Project& p, bool sites, Name name) {
    return per_sample(p, [&](const Population& s, std::vector<std::string>& lines) {
        for (int k = 0; k < s.phenotypes.count; ++k) {
            const TPhenotype& ind = *s.phenotypes.table[k];
            const std::vector<std::string> first = loci_of(ind.text1.c_str(), sites);
            const std::vector<std::string> second = loci_of(ind.text2.c_str(), sites);
            std::string genotype;
            for (std::size_t l = 0; l < first.size() && l < second.size(); ++l) {
                genotype += name(l, first[l]) + " ";
                genotype += name(l, second[l]) + " | ";
            }
            for (int r = 0; r < static_cast<int>(ind.count + 0.1); ++r)
                lines.push_back(genotype);
        }
    });
}

// The same, the alleles renamed.
inline std::vector<std::vector<std::string>> renamed_genotypes(const Project& p, bool sites = false) {
    AlleleNames names;
    return genotypes_named(p, sites, [&](std::size_t l, const std::string& a) { return names(l, a); });
}

// Per sample, the haplotypes of each gene copy as vectors of renamed
// alleles, in any order.
inline std::vector<std::multiset<std::string>> renamed_haplotypes(const Project& p, bool sites) {
    AlleleNames names;
    std::vector<std::multiset<std::string>> result;
    for (const auto& sample : per_sample(p, [&](const Population&s, std::vector<std::string>&lines) {
             for (int k = 0; k < s.haplotypes.count; ++k) {
                 const std::vector<std::string> loci =
                     loci_of(s.haplotypes.table[k]->def->content.c_str(), sites);
                 std::string vector;
                 for (std::size_t l = 0; l < loci.size(); ++l)
                     vector += names(l, loci[l]) + " ";
                 lines.insert(lines.end(), s.haplotypes.table[k]->count, vector);
             }
         }))
        result.emplace_back(sample.begin(), sample.end());
    return result;
}

// Every gene copy of a genotypic project as a sequence, with its count over
// all samples.
inline std::map<std::string, int> gene_copies(const Project& p) {
    std::map<std::string, int> counts;
    for (int i = 0; i < p.samples->samples.count; ++i) {
        const Population& s = *p.samples->samples.table[i];
        for (int k = 0; k < s.phenotypes.count; ++k) {
            const TPhenotype& ind = *s.phenotypes.table[k];
            const int copies = static_cast<int>(ind.count + 0.1);
            counts[ind.text1.c_str()] += copies;
            counts[ind.text2.c_str()] += copies;
        }
    }
    return counts;
}

// Every printable character but '#' (a comment) and '}' (the end of the
// data), which a project cannot hold, and a letter of two bytes in UTF-8.
inline std::vector<std::string> characters_of_a_project() {
    std::vector<std::string> list;
    for (char c = 33; c < 127; ++c)
        if (c != '#' && c != '}') list.emplace_back(1, c);
    list.emplace_back("\xc3\xa9");
    return list;
}

// The sites each format holds, from the formats' grammars: letters, digits
// and these (Phylip no longer allows '.').
inline const char* const phylip_states = "-?*~+";
inline const char* const mega_states = "-?.*~+";

// Whether every byte of the text is a site that a format of `others` holds.
inline bool holds_sites(const std::string& text, const std::string& others) {
    for (char c : text)
        if (!(static_cast<unsigned char>(c) < 128 && std::isalnum(static_cast<unsigned char>(c))) &&
            others.find(c) == std::string::npos)
            return false;
    return true;
}

// The text of the writer's refusals begins with these.
inline bool refusal(const std::string& text) {
    for (const char* start :
         {"  Impossible to write this data into ", "  It is not possible to translate ",
          "    Tolmerix accepts only Haplotypic data", "\tNo genetic structure has been defined",
          "    Tolmerix needs a distance matrix"})
        if (text.rfind(start, 0) == 0) return true;
    return false;
}
// A source that the reader of `format` refuses: the translation fails, the
// log names the line and the reason, and nothing but the log is written.
struct Refusal {
    std::string file;
    std::string logged;
};

inline void expect_refused(const char* format, const char* file_name, const std::vector<Refusal>& cases,
                           const std::vector<std::string>& extra = {}) {
    int k = 0;
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.file);
        CaseDirectory dir(k++);
        write_file(file_name, c.file);
        EXPECT_EQ(translate(format, "Qelevand", file_name, "out.qep", extra), 2);
        const std::string log = read_file("Qelevand_log.txt");
        EXPECT_TRUE(holds(log, c.logged + "\n\t\tThe file is not translated.\n")) << log;
        EXPECT_FALSE(holds(log, "Writing")) << log;
        EXPECT_EQ(left_files(), (std::set<std::string>{file_name, "Qelevand_log.txt"}));
        EXPECT_TRUE(
            holds(read_file("console.txt"), std::string("The translation of '") + file_name + "' failed"));
    }
}
// The same refusals by the reader alone, in this process: the import
// fails and the log names the line and the reason. The whole translation's
// failure (status, nothing written) is the same for every refusal of a
// reader, which expect_refused checks.
inline void expect_import_refused(int format, const char* file_name, const std::vector<Refusal>& cases,
                                  const std::function<void(imp_exp&)>& set = nullptr) {
    int k = 0;
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.file);
        CaseDirectory dir(k++);
        write_file(file_name, c.file);
        LogCapture log;
        imp_exp translator;
        if (set) set(translator);
        std::ostringstream out;
        EXPECT_EQ(translator.import_data(format, file_name, "intermediate.qep", out), 0);
        EXPECT_TRUE(holds(log.text(), c.logged + "\n\t\tThe file is not translated.\n")) << log.text();
    }
}

// Biopython, for files written and read by another program's own code:
// /usr/bin/python3 with the Bio package, or "" when it is not at hand.
inline std::string biopython() {
    if (!file_exists("/usr/bin/python3")) return "";
    return run_program({"/usr/bin/python3", "-c", "import Bio"}, "bio_out.txt", "bio_err.txt") == 0
               ? "/usr/bin/python3"
               : "";
}

// Biopython's reader `script` (reading sys.argv[1], printing what it read)
// run on the file gives `expected`; skipped with a note when /usr/bin/python3
// or the module is absent.
inline void expect_biopython_reads(const char* script, const std::string& file, const std::string& expected) {
    const char* const note =
        "note: Biopython is not at hand for /usr/bin/python3, the outside reader check is "
        "skipped\n";
    if (!file_exists("/usr/bin/python3")) {
        std::cout << note;
        return;
    }
    write_file("reader.py", script);
    const int status =
        run_program({"/usr/bin/python3", "reader.py", file}, "reader_out.txt", "reader_err.txt");
    if (status == 3) {
        std::cout << note;
        return;
    }
    EXPECT_EQ(status, 0) << read_file("reader_err.txt");
    EXPECT_EQ(read_file("reader_out.txt"), expected);
}

inline const char* const genepop_reader =
    "import sys\n"
    "try:\n    from Bio.PopGen import GenePop\n"
    "except ImportError:\n    sys.exit(3)\n"
    "with open(sys.argv[1]) as h:\n    r = GenePop.read(h)\n"
    "print(len(r.loci_list))\n"
    "for pop in r.populations:\n    print('POP')\n"
    "    for name, alleles in pop:\n"
    "        print(name.strip(), ' '.join('/'.join('0' if a is None else str(a) "
    "for a in g) for g in alleles))\n";

inline const char* const phylip_reader = "import sys\n"
                                         "try:\n    from Bio import AlignIO\n"
                                         "except ImportError:\n    sys.exit(3)\n"
                                         "for rec in AlignIO.read(sys.argv[1], 'phylip'):\n"
                                         "    print(rec.id, str(rec.seq))\n";
} // namespace translator_files
