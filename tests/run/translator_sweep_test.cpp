// A generated sweep over the translator's six writers. Projects of every data
// type the writers take (DNA, RFLP, microsatellites, standard sites and
// alleles of several characters, haplotype frequencies), haplotypic and
// genotypic, with names and alleles of every printable character and beyond
// ASCII, counts above 10, a missing-data character other than '?' and
// distances of 7 significant digits, are translated by the console program
// into GenePop, Phylip, Mega, Biosys and Tolmerix; every file written is
// translated back into the project format (the sixth writer) and read as a
// run reads it, and the Phylip and GenePop files are read by Biopython too.
// What reads back is compared with the test's own model of the source: only
// the changes that docs/project-files.md states may show, with their notes. A
// translation refused with status 2 leaves nothing but its log (and, where a
// writer refuses a whole kind of data, its reason in the output file).
//
// Outside the suite: QEL_TRANSLATOR_SWEEP_SEEDS and QEL_TRANSLATOR_SWEEP_FIRST
// set how many projects are made and the seed of the first (44 from 1 in the
// suite: every kind of data four times, every character twice; 11 in the
// sanitized build), and
// QEL_TRANSLATOR_SWEEP_REPORT names a file that receives every difference
// found; a sweep of one project shows it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "datamodel/popbase.h"
#include "project/project.h"
#include "project/struct.h"
#include "run/imp_exp.h"
#include "support/test_files.h"
#include "translator_files.h"

using namespace translator_files;

namespace {

// ---------------------------------------------------------------------------
// The source: the test's own model of a generated project.

enum class Kind { dna, rflp, microsat, standard_sites, standard_alleles, frequency };

const char* data_type(Kind k) {
    switch (k) {
    case Kind::dna:
        return "DNA";
    case Kind::rflp:
        return "RFLP";
    case Kind::microsat:
        return "MICROSAT";
    case Kind::frequency:
        return "FREQUENCY";
    default:
        return "STANDARD";
    }
}

// A haplotype with its count, or an individual with its count and its two
// gene copies: an allele a locus.
struct Entry {
    std::string id;
    int count = 1;
    std::vector<std::string> first, second;
};

struct SourceSample {
    std::string name;
    std::vector<Entry> entries;
};

struct Source {
    unsigned seed = 0;
    Kind kind = Kind::dna;
    bool genotypic = false;
    char missing = '?';
    std::string title;
    int loci = 0;
    std::vector<SourceSample> samples;
    // The distance matrix between the haplotypes (no labels: none), its
    // values below the diagonal as written, row by row.
    std::vector<std::string> labels;
    std::vector<std::vector<std::string>> distances;
    // The groups of the structure, by sample (none: no structure).
    std::vector<std::vector<int>> groups;
    // Haplotypes defined in a haplotype list rather than where first met.
    bool haplotype_list = false;

    bool sites() const { return kind == Kind::dna || kind == Kind::rflp || kind == Kind::standard_sites; }
    std::string missing_allele() const { return std::string(1, missing); }

    // Calls visit(alleles) for every gene copy, once per entry.
    template <class F> void each_gene_copy(F visit) const {
        for (const SourceSample& s : samples)
            for (const Entry& e : s.entries) {
                visit(e.first);
                if (genotypic) visit(e.second);
            }
    }
};

// The project file of a source.
std::string project_text(const Source& s) {
    const auto data = [&](const std::vector<std::string>& alleles) {
        std::string text;
        for (const std::string& a : alleles)
            text += (s.sites() || text.empty() ? "" : " ") + a;
        return text;
    };
    std::ostringstream p;
    p << "[Profile]\nTitle=\"" << s.title << "\"\nNbSamples=" << s.samples.size()
      << "\nGenotypicData=" << (s.genotypic ? "1\nGameticPhase=0" : "0") << "\nDataType=" << data_type(s.kind)
      << "\nLocusSeparator=" << (s.sites() || s.kind == Kind::frequency ? "NONE" : "WHITESPACE")
      << "\nMissingData='" << s.missing << "'\n[Data]\n";
    if (!s.labels.empty()) {
        p << "[[DistanceMatrix]]\nMatrixName=\"m\"\nMatrixSize=" << s.labels.size() << "\nMatrixData={\n";
        for (const std::string& l : s.labels)
            p << l << ' ';
        p << '\n';
        for (const auto& row : s.distances) {
            for (const std::string& d : row)
                p << d << ' ';
            p << "0\n";
        }
        p << "}\n";
    }
    std::set<std::string> defined;
    if (s.haplotype_list) {
        p << "[[HaplotypeDefinition]]\nHaplListName=\"list\"\nHaplList={\n";
        for (const SourceSample& sample : s.samples)
            for (const Entry& e : sample.entries)
                if (defined.insert(e.id).second) p << e.id << ' ' << data(e.first) << '\n';
        p << "}\n";
    }
    p << "[[Samples]]\n";
    for (const SourceSample& sample : s.samples) {
        int size = 0;
        for (const Entry& e : sample.entries)
            size += e.count;
        p << "SampleName=\"" << sample.name << "\"\nSampleSize=" << size << "\nSampleData={\n";
        for (const Entry& e : sample.entries) {
            p << e.id << ' ' << e.count;
            // A haplotype's alleles stand where it is first met.
            if (s.kind != Kind::frequency && (s.genotypic || defined.insert(e.id).second))
                p << ' ' << data(e.first);
            p << '\n';
            if (s.genotypic) p << "   " << data(e.second) << '\n';
        }
        p << "}\n";
    }
    if (!s.groups.empty()) {
        p << "[[Structure]]\nStructureName=\"groups\"\nNbGroups=" << s.groups.size() << '\n';
        for (const auto& group : s.groups) {
            p << "Group={\n";
            for (int k : group)
                p << '"' << s.samples[static_cast<std::size_t>(k)].name << "\"\n";
            p << "}\n";
        }
    }
    return p.str();
}

// ---------------------------------------------------------------------------
// The generator. Each seed gives one kind of data (the kinds in turn) and
// five characters of its own, taken in turn from every printable character
// and letters beyond ASCII, which its names and alleles hold.

struct Combination {
    Kind kind;
    bool genotypic;
};
const Combination combinations[] = {
    {Kind::dna, false},
    {Kind::dna, true},
    {Kind::rflp, false},
    {Kind::rflp, true},
    {Kind::microsat, false},
    {Kind::microsat, true},
    {Kind::standard_sites, false},
    {Kind::standard_sites, true},
    {Kind::standard_alleles, false},
    {Kind::standard_alleles, true},
    {Kind::frequency, false},
};
constexpr int combination_count = sizeof combinations / sizeof combinations[0];

std::vector<std::string> odd_characters() {
    std::vector<std::string> pool = characters_of_a_project();
    // 101 of them, so that every seed's five go through them all in turn,
    // and meet every kind of data.
    for (const char* letter :
         {"\xc3\x85", "\xc3\xb1", "\xc3\xbc", "\xd0\x96", "\xe5\x8c\x97", "\xf0\x9f\x90\x9f"})
        pool.emplace_back(letter);
    return pool;
}

class Generator {
  public:
    explicit Generator(unsigned seed) : rng_(seed), seed_(seed) {
        const std::vector<std::string> pool = odd_characters();
        for (std::size_t j = 0; j < 5; ++j)
            odd_.push_back(pool[(5 * seed + j) % pool.size()]);
    }

    Source make() {
        Source s;
        s.seed = seed_;
        const Combination& c = combinations[seed_ % combination_count];
        s.kind = c.kind;
        s.genotypic = c.genotypic;
        s.missing = chance(50) ? '?' : one_of(other_missing(c.kind));
        s.title = std::string(chance(30) ? "2020 beech stands" : "Sweep") + " " + std::to_string(seed_) +
                  (chance(40) ? " [river]" : "");
        const std::string odd = chance(50) ? odd_for_names("\"") : "";
        if (!odd.empty()) s.title += " " + odd;
        s.loci = s.kind == Kind::frequency ? 0 : s.sites() ? 4 + below(6) : 2 + below(4);
        alphabets(s);
        const int sample_count = 2 + below(3);
        std::vector<std::string> names = {"north", "south",    "Loch Ard north shore", "Beech stand 7",
                                          "a{b",   "east c}d", "\xc3\x85land"};
        shuffle(names);
        names.resize(static_cast<std::size_t>(sample_count));
        names[static_cast<std::size_t>(below(sample_count))] += odd_for_names("\"");
        if (s.genotypic)
            individuals(s, names);
        else
            haplotypes(s, names);
        if (s.kind == Kind::frequency || chance(80)) structure(s);
        return s;
    }

  private:
    int below(int n) { return static_cast<int>(rng_() % static_cast<unsigned>(n)); }
    bool chance(int percent) { return below(100) < percent; }
    template <class T> const T& one_of(const std::vector<T>& list) {
        return list[static_cast<std::size_t>(below(static_cast<int>(list.size())))];
    }
    template <class T> void shuffle(std::vector<T>& list) {
        for (std::size_t k = list.size(); k > 1; --k)
            std::swap(list[k - 1], list[static_cast<std::size_t>(below(static_cast<int>(k)))]);
    }

    static std::vector<char> other_missing(Kind k) {
        switch (k) {
        case Kind::dna:
            return {'X', '.', '*'};
        case Kind::rflp:
            return {'N', '2'};
        case Kind::microsat:
            return {'1', 'N'};
        case Kind::standard_sites:
            return {'*', 'X', '0'};
        default:
            return {'X', '*', '-'};
        }
    }

    // One of the seed's characters that `refused` does not hold, or "".
    std::string odd_for_names(const char* refused) {
        const std::string c = one_of(odd_);
        return c.find_first_of(refused) == std::string::npos ? c : "";
    }

    // The states each locus may take.
    void alphabets(const Source& s) {
        std::vector<std::string> letters;
        switch (s.kind) {
        case Kind::dna:
            letters = {"A", "C", "G", "T", "A", "C", "G", "T", "N", "-"};
            break;
        case Kind::rflp:
            letters = {"0", "1", "0", "1", "-"};
            break;
        case Kind::microsat:
            for (int size = 80; size <= 260; size += 6)
                letters.push_back(std::to_string(size));
            break;
        case Kind::standard_sites:
            letters = {"A", "B", "C", "a", "b", "1", "2"};
            // '?' is a state of its own where another character is missing.
            if (s.missing != '?' && chance(50)) letters.push_back("?");
            for (const std::string& c : odd_)
                if (c.size() == 1 && c[0] != s.missing) letters.push_back(c);
            break;
        case Kind::standard_alleles:
            letters = {"A", "Bb", "ab1", "12", "null", s.missing_allele() + "hA", s.missing_allele() + "1"};
            if (s.missing != '?' && chance(50)) letters.push_back("?");
            for (const std::string& c : odd_) {
                letters.push_back("z" + c);
                if (c != s.missing_allele()) letters.push_back(c);
                letters.push_back(c + "7" + c);
            }
            break;
        case Kind::frequency:
            break;
        }
        states_.assign(static_cast<std::size_t>(s.loci), {});
        for (auto& states : states_) {
            const int n = 2 + below(3);
            for (int k = 0; k < n; ++k)
                states.push_back(one_of(letters));
        }
    }

    // A gene copy's alleles; `missing` marks the loci it lacks.
    std::vector<std::string> gene_copy(const Source& s, const std::vector<bool>& missing) {
        std::vector<std::string> alleles;
        for (std::size_t l = 0; l < states_.size(); ++l)
            alleles.push_back(missing[l] ? s.missing_allele() : one_of(states_[l]));
        // A letter of several bytes takes as many sites.
        if (s.kind == Kind::standard_sites && chance(20)) {
            const std::string& c = one_of(odd_);
            if (c.size() > 1 && c.size() <= alleles.size()) {
                const std::size_t at =
                    static_cast<std::size_t>(below(static_cast<int>(alleles.size() - c.size() + 1)));
                for (std::size_t b = 0; b < c.size(); ++b)
                    alleles[at + b] = std::string(1, c[b]);
            }
        }
        return alleles;
    }
    std::vector<bool> missing_loci() {
        std::vector<bool> missing;
        for (std::size_t l = 0; l < states_.size(); ++l)
            missing.push_back(chance(10));
        return missing;
    }

    // Identifiers: H1, H11 and the like (whose Mega names may meet), a long
    // one, and one holding a character of the seed.
    std::vector<std::string> identifiers(const char* stem, int n) {
        std::vector<int> numbers;
        for (int k = 1; k <= 25; ++k)
            numbers.push_back(k);
        shuffle(numbers);
        std::vector<std::string> ids;
        for (int k = 0; k < n; ++k)
            ids.push_back(stem + std::to_string(numbers[static_cast<std::size_t>(k)]));
        if (chance(50)) ids[0] = "trout_ard_0" + std::to_string(numbers[0]);
        // GenePop begins a sample at a line whose first word is "Pop".
        if (n > 2 && chance(20)) ids[1] = one_of(std::vector<std::string>{"Pop", "pop", "POP", "Pop1"});
        std::string odd = ids[static_cast<std::size_t>(below(n))];
        odd.insert(static_cast<std::size_t>(below(static_cast<int>(odd.size()))), odd_for_names(""));
        if (std::find(ids.begin(), ids.end(), odd) == ids.end())
            ids[static_cast<std::size_t>(below(n))] = odd;
        return ids;
    }

    void haplotypes(Source& s, const std::vector<std::string>& names) {
        const int n = 4 + below(7);
        const std::vector<std::string> ids = identifiers("H", n);
        std::vector<std::vector<std::string>> alleles;
        for (int k = 0; k < n; ++k)
            alleles.push_back(gene_copy(s, missing_loci()));
        std::vector<int> order(static_cast<std::size_t>(n));
        for (int k = 0; k < n; ++k)
            order[static_cast<std::size_t>(k)] = k;
        for (const std::string& name : names) {
            SourceSample sample{name, {}};
            shuffle(order);
            for (int k = 0, entries = 2 + below(3); k < entries; ++k) {
                const std::size_t h = static_cast<std::size_t>(order[static_cast<std::size_t>(k)]);
                sample.entries.push_back({ids[h], 1 + below(15), alleles[h], {}});
            }
            s.samples.push_back(sample);
        }
        s.haplotype_list = s.kind != Kind::frequency && chance(20);
        if (s.kind != Kind::frequency && chance(20)) return;
        s.labels = ids;
        const bool wide = chance(25);
        for (int i = 0; i < n; ++i) {
            s.distances.emplace_back();
            for (int j = 0; j < i; ++j)
                s.distances.back().push_back(seven_digits(wide));
        }
    }

    void individuals(Source& s, const std::vector<std::string>& names) {
        const std::vector<std::string> ids = identifiers("ind", 4 * static_cast<int>(names.size()));
        std::size_t next = 0;
        for (const std::string& name : names) {
            SourceSample sample{name, {}};
            for (int k = 0, n = 2 + below(3); k < n; ++k) {
                const std::vector<bool> missing = missing_loci();
                sample.entries.push_back({ids[next++], chance(70) ? 1 : 2 + below(11), gene_copy(s, missing),
                                          gene_copy(s, missing)});
            }
            s.samples.push_back(sample);
        }
    }

    void structure(Source& s) {
        const int n = static_cast<int>(s.samples.size());
        const int first = 1 + below(n - 1);
        s.groups = {{}, {}};
        for (int k = 0; k < n; ++k)
            s.groups[k < first ? 0 : 1].push_back(k);
    }

    // A distance of 7 significant digits, from 1e-7 to 999.9999, or to
    // 99999.99 in a `wide` matrix.
    std::string seven_digits(bool wide) {
        std::string digits = std::to_string(1000000 + below(9000000));
        const int whole = below(wide ? 12 : 10) - 6; // digits before the point; below 1 when <= 0
        if (whole > 0) return digits.insert(static_cast<std::size_t>(whole), ".");
        return "0." + std::string(static_cast<std::size_t>(-whole), '0') + digits;
    }

    std::mt19937 rng_;
    unsigned seed_;
    std::vector<std::string> odd_;
    std::vector<std::vector<std::string>> states_;
};

// ---------------------------------------------------------------------------
// What a project holds, as the comparisons read it: the source's, and a
// project read back.

const std::string missing_mark = "<missing>";

struct Copy {
    std::string name;
    std::vector<std::string> first, second;
};

struct Sample {
    std::string name;
    // Each gene copy (or individual) once for each of its count.
    std::vector<Copy> copies;
};

struct View {
    std::string title;
    std::vector<Sample> samples;
    std::vector<std::string> labels;
    // Below the diagonal, row by row.
    std::vector<double> distances;
    std::vector<std::vector<int>> groups;
};

std::vector<std::string> marked(const std::vector<std::string>& alleles, const std::string& missing) {
    std::vector<std::string> out;
    for (const std::string& a : alleles)
        out.push_back(a == missing ? missing_mark : a);
    return out;
}

View view_of(const Source& s) {
    View v;
    v.title = s.title;
    for (const SourceSample& sample : s.samples) {
        v.samples.push_back({sample.name, {}});
        for (const Entry& e : sample.entries)
            for (int r = 0; r < e.count; ++r)
                v.samples.back().copies.push_back(
                    {e.id, marked(e.first, s.missing_allele()), marked(e.second, s.missing_allele())});
    }
    v.labels = s.labels;
    for (const auto& row : s.distances)
        for (const std::string& d : row)
            v.distances.push_back(std::strtod(d.c_str(), nullptr));
    v.groups = s.groups;
    return v;
}

// A project read back by the run's reader: its alleles one a character
// (`sites`) or separated by blanks.
View view_of(const Project& p, bool sites) {
    View v;
    v.title = p.profile.Title.c_str();
    const std::string missing(1, p.profile.MissingData);
    std::map<const Population*, int> index;
    for (int i = 0; i < p.samples->samples.count; ++i) {
        const Population& s = *p.samples->samples.table[i];
        index[&s] = i;
        v.samples.push_back({s.name.c_str(), {}});
        std::vector<Copy>& copies = v.samples.back().copies;
        if (p.profile.GenotypicData) {
            for (int k = 0; k < s.phenotypes.count; ++k) {
                const TPhenotype& ind = *s.phenotypes.table[k];
                const Copy c{ind.id.c_str(), marked(loci_of(ind.text1.c_str(), sites), missing),
                             marked(loci_of(ind.text2.c_str(), sites), missing)};
                copies.insert(copies.end(), static_cast<std::size_t>(ind.count + 0.1), c);
            }
        } else {
            for (int k = 0; k < s.haplotypes.count; ++k) {
                const PHaploDef& h = *s.haplotypes.table[k];
                const Copy c{h.def->id.c_str(), marked(loci_of(h.def->content.c_str(), sites), missing), {}};
                copies.insert(copies.end(), static_cast<std::size_t>(h.count), c);
            }
        }
    }
    const DistMat& d = p.distance_matrix;
    for (int i = 0; i < d.size && d.labels; ++i) {
        v.labels.push_back(d.labels[i].c_str());
        for (int j = 0; j < i; ++j)
            v.distances.push_back(d(i, j));
    }
    const Structure* g = p.structure;
    for (int k = 0; g && k < g->NbGroups; ++k) {
        v.groups.emplace_back();
        for (int m = 0; m < g->member_counts[k]; ++m)
            v.groups.back().push_back(index[g->groups[k]->table[m]]);
    }
    return v;
}

// Phylip and Mega files hold one sample of sequences: each gene copy, an
// individual's two. Each sequence's identifier and the number of its copy
// (numbered on over the samples, an individual's two copies ending in 0 and
// 1), which make its name.
struct Sequence {
    std::string id, copy;
    std::vector<std::string> sites;
};

std::vector<Sequence> sequences_of(const Source& s) {
    std::vector<Sequence> list;
    std::map<std::string, int> repetitions;
    for (const SourceSample& sample : s.samples)
        for (const Entry& e : sample.entries)
            for (int r = 0; r < e.count; ++r) {
                const std::string copy = std::to_string(repetitions[e.id]++);
                if (!s.genotypic) {
                    list.push_back({e.id, copy, marked(e.first, s.missing_allele())});
                    continue;
                }
                list.push_back({e.id, copy + "0", marked(e.first, s.missing_allele())});
                list.push_back({e.id, copy + "1", marked(e.second, s.missing_allele())});
            }
    return list;
}

// The source's sequences as one sample.
std::vector<Copy> sequence_copies(const Source& s) {
    std::vector<Copy> all;
    for (const Sequence& q : sequences_of(s))
        all.push_back({q.id + q.copy, q.sites, {}});
    return all;
}

std::string joined(const std::vector<std::string>& alleles, const char* between = " ") {
    std::string text;
    for (const std::string& a : alleles)
        text += (text.empty() ? "" : between) + a;
    return text;
}

// The first `n` characters of a UTF-8 text.
std::string first_characters(const std::string& text, std::size_t n) {
    std::size_t at = 0;
    for (std::size_t k = 0; k < n && at < text.size(); ++k)
        do
            ++at;
        while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80);
    return text.substr(0, at);
}

// A Phylip name as the docs state it: the first 6 characters of the
// identifier and the number of the copy, in 10 characters; where that name
// is taken, cut further and numbered ("Hap_nu0_1").
bool is_phylip_name(const std::string& name, const Sequence& s) {
    const std::string whole = first_characters(s.id, 6) + s.copy;
    if (name == first_characters(whole, 10)) return true;
    const std::size_t tail = name.rfind('_');
    return tail != std::string::npos && tail + 1 < name.size() &&
           name.find_first_not_of("0123456789", tail + 1) == std::string::npos &&
           whole.compare(0, tail, name, 0, tail) == 0;
}

// ---------------------------------------------------------------------------
// The writers, and what each does with a source.

struct Writer {
    const char* name;
    const char* extension;
};
const Writer genepop{"Genepop", "gen"}, phylip{"Phylip", "phy"}, mega{"Mega", "meg"}, biosys{"Biosys", "bio"},
    tolmerix{"Tolmerix", "tol"};
const Writer* const writers[] = {&genepop, &phylip, &mega, &biosys, &tolmerix};

// Written; refused by the writer for a kind of data, its reason written
// instead; refused by the writer for a name or an allele, nothing written;
// refused by the translator's reader of a project, nothing written.
enum class Outcome { written, refused_whole, refused, unreadable };

bool any_id(const Source& s, const char* marks) {
    for (const SourceSample& sample : s.samples)
        for (const Entry& e : sample.entries)
            if (e.id.find_first_of(marks) != std::string::npos) return true;
    return false;
}

// Whether every site is a state of `others` or missing data (which Phylip
// and Mega write as their own '?').
bool every_site(const Source& s, const std::string& others) {
    bool held = true;
    s.each_gene_copy([&](const std::vector<std::string>& alleles) {
        held = held && holds_sites(joined(alleles, ""), others + s.missing);
    });
    return held;
}

// An allele "?" where another character marks missing data: Phylip, Mega and
// Biosys read "?" as missing, so they refuse it.
bool question_mark_allele(const Source& s) {
    if (s.missing == '?') return false;
    bool found = false;
    s.each_gene_copy([&](const std::vector<std::string>& alleles) {
        found = found || std::find(alleles.begin(), alleles.end(), "?") != alleles.end();
    });
    return found;
}

// The translator's reader of a project takes no byte beyond ASCII as the
// first character of a haplotype's alleles in a sample (a haplotype list
// holds them): the project is refused whole.
bool alleles_begin_beyond_ascii(const Source& s) {
    if (s.genotypic || s.kind == Kind::frequency || s.haplotype_list) return false;
    bool found = false;
    s.each_gene_copy([&](const std::vector<std::string>& alleles) {
        found = found || static_cast<unsigned char>(alleles.at(0)[0]) >= 128;
    });
    return found;
}

// What each writer does with a source, from the formats' grammars and the
// docs (the test's own table).
Outcome expected(const Source& s, const Writer& w) {
    if (alleles_begin_beyond_ascii(s)) return Outcome::unreadable;
    if (&w == &genepop) {
        if (s.kind == Kind::frequency) return Outcome::refused_whole;
        return any_id(s, ",") ? Outcome::refused : Outcome::written;
    }
    if (&w == &phylip || &w == &mega) {
        if (!s.sites()) return Outcome::refused_whole;
        if (!every_site(s, &w == &mega ? mega_states : phylip_states) || question_mark_allele(s))
            return Outcome::refused;
        return &w == &mega && any_id(s, "\"[") ? Outcome::refused : Outcome::written;
    }
    if (&w == &biosys) {
        if (!s.genotypic) return Outcome::refused_whole;
        bool continuation = false;
        s.each_gene_copy([&](const std::vector<std::string>& alleles) {
            for (const std::string& a : alleles)
                continuation =
                    continuation || (s.sites() && (static_cast<unsigned char>(a[0]) & 0xC0) == 0x80);
        });
        return continuation || question_mark_allele(s) ? Outcome::refused : Outcome::written;
    }
    // Tolmerix
    if (s.groups.empty() || s.genotypic || s.labels.empty()) return Outcome::refused_whole;
    return Outcome::written;
}

// ---------------------------------------------------------------------------
// The differences found.

// What is compared, and may be found to differ.
enum class Aspect {
    status,    // the exit status and the files the translation leaves
    read_back, // the file written translates back into a project that reads
    data,      // the samples and their gene copies
    alleles,   // every allele that the source holds
    missing,   // every allele that the source lacks
    names,     // the names of the samples and of the gene copies
    distances, // the distance matrix
    groups,    // the groups of the structure
    title,     // the title
    notes,     // the log lines (or Mega comments) that say what changed
};
const char* aspect_name(Aspect a) {
    static const char* const names[] = {"status", "read back", "data",   "alleles", "missing data",
                                        "names",  "distances", "groups", "title",   "notes"};
    return names[static_cast<int>(a)];
}

// What a difference looks like, where it shows one of the faults that the
// writers had (its mark, named in the failure to tell a return of the fault
// from a new one).
enum class Symptom {
    none,
    names_cut,                  // read back cut to 7 (identifier) or 16 (sample) characters
    allele_coded_missing,       // an allele beginning with the missing-data character reads back missing
    missing_written_as_a_state, // a missing allele reads back as the source's missing-data character
    joined_names_meet,          // two sequences of the source get one name
    rounded,                    // a distance reads back rounded to the writer's decimals
    title_in_blanks,            // the title reads back with a blank at each end
    title_after_group_count,    // the title reads back after the number of groups
    matrix_dropped_silently,    // the distance matrix is not written, and the log does not say so
    state_read_as_missing,      // a state '?' (where another character is missing) reads back missing
    distances_run_together,     // distances of 1000 or more fill their field and join the one before
};
const char* symptom_name(Symptom s) {
    static const char* const names[] = {"",
                                        "names cut to the Biosys fields of 7 and 16 characters",
                                        "an allele beginning with the missing-data character coded missing",
                                        "missing data written as a state",
                                        "two sequences under one joined name",
                                        "distances rounded to the writer's decimals",
                                        "the title in blanks",
                                        "the number of groups read into the title",
                                        "the distance matrix left out without a line in the log",
                                        "a state \"?\" read back as missing data",
                                        "distances of 1000 or more run together"};
    return names[static_cast<int>(s)];
}

struct Findings {
    const Source* source = nullptr;
    const Writer* writer = nullptr;
    // Who read the file back: this translator, or Biopython.
    const char* reader = "the translator";
    std::ostream* report = nullptr;

    void operator()(Aspect a, const std::string& detail, Symptom symptom = Symptom::none) {
        const std::string mark =
            symptom == Symptom::none ? "" : std::string(" (") + symptom_name(symptom) + ")";
        if (report) {
            std::string line = detail;
            std::replace(line.begin(), line.end(), '\n', '|');
            std::replace(line.begin(), line.end(), '\t', ' ');
            *report << source->seed << '\t' << writer->name << '\t' << reader << '\t' << aspect_name(a)
                    << mark << '\t' << line << '\n';
        }
        ADD_FAILURE() << "seed " << source->seed
                      << " (rerun alone with QEL_TRANSLATOR_SWEEP_FIRST=" << source->seed
                      << " QEL_TRANSLATOR_SWEEP_SEEDS=1), " << writer->name << ", read by " << reader << ", "
                      << aspect_name(a) << mark << ": " << detail << "\nsource project:\n"
                      << project_text(*source);
    }
};

// The gene copies read back against the source's, allele by allele: an
// allele that the source lacks must read back missing, any other as itself,
// or where the format numbers the alleles (GenePop), as the one number of
// that allele at its locus. The first difference of each kind is reported.
class AlleleComparison {
  public:
    AlleleComparison(const Source& s, Findings& found, bool numbered)
        : source_(s), found_(found), numbered_(numbered) {}

    void copies(const std::vector<Copy>& back, const std::vector<Copy>& source, const std::string& where) {
        if (back.size() != source.size())
            report(Aspect::data,
                   where + ": " + std::to_string(back.size()) +
                       " gene copies (or individuals) read back where " + std::to_string(source.size()) +
                       " are written",
                   Symptom::none);
        for (std::size_t k = 0; k < back.size() && k < source.size(); ++k) {
            const std::string copy =
                where + ", gene copy " + std::to_string(k + 1) + " (\"" + source[k].name + "\")";
            alleles(back[k].first, source[k].first, copy);
            alleles(back[k].second, source[k].second, copy + ", second");
        }
    }

  private:
    void alleles(const std::vector<std::string>& back, const std::vector<std::string>& source,
                 const std::string& where) {
        if (back.size() != source.size())
            report(Aspect::alleles,
                   where + ": " + std::to_string(back.size()) + " loci read back where the source has " +
                       std::to_string(source.size()),
                   Symptom::none);
        for (std::size_t l = 0; l < back.size() && l < source.size(); ++l)
            allele(l, back[l], source[l], where + ", locus " + std::to_string(l + 1));
    }

    void allele(std::size_t locus, const std::string& got, const std::string& want,
                const std::string& where) {
        const std::string detail =
            where + ": read back \"" + got + "\" where the source holds \"" + want + "\"";
        if (want == missing_mark) {
            if (got != missing_mark)
                report(Aspect::missing, detail,
                       got == source_.missing_allele() ? Symptom::missing_written_as_a_state : Symptom::none);
            return;
        }
        if (got == missing_mark) {
            Symptom symptom = Symptom::none;
            if (want.size() > 1 && want[0] == source_.missing) symptom = Symptom::allele_coded_missing;
            if (want == "?") symptom = Symptom::state_read_as_missing;
            report(Aspect::alleles, detail, symptom);
            return;
        }
        if (!numbered_) {
            if (got != want) report(Aspect::alleles, detail, Symptom::none);
            return;
        }
        if (to_back_.size() <= locus) to_back_.resize(locus + 1), to_source_.resize(locus + 1);
        const auto number = to_back_[locus].emplace(want, got).first;
        const auto allele = to_source_[locus].emplace(got, want).first;
        if (number->second != got || allele->second != want)
            report(Aspect::alleles, detail + " (numbered " + number->second + " before)", Symptom::none);
    }

    void report(Aspect a, const std::string& detail, Symptom symptom) {
        if (reported_.insert({a, symptom}).second) found_(a, detail, symptom);
    }

    const Source& source_;
    Findings& found_;
    bool numbered_;
    std::vector<std::map<std::string, std::string>> to_back_, to_source_;
    std::set<std::pair<Aspect, Symptom>> reported_;
};

// Samples compared one by one, their gene copies through `compare`.
void compare_samples(AlleleComparison& compare, Findings& found, const View& back, const View& source) {
    if (back.samples.size() != source.samples.size()) {
        found(Aspect::data, std::to_string(back.samples.size()) + " samples read back where the source has " +
                                std::to_string(source.samples.size()));
        return;
    }
    for (std::size_t i = 0; i < back.samples.size(); ++i)
        compare.copies(back.samples[i].copies, source.samples[i].copies, "sample " + std::to_string(i + 1));
}

// A distance read back as written with `decimals` decimals.
bool rounded_to(double got, double want, int decimals) {
    const double unit = std::pow(10.0, -decimals);
    return std::fabs(got - want) <= 0.5 * unit * (1 + 1e-9) &&
           std::fabs(got / unit - std::round(got / unit)) < 1e-6;
}

// A distance read back differs from the source's beyond the precision of
// the matrix of a project (single precision).
bool differs(double got, double want) {
    return std::fabs(got - want) > 1e-6 * std::fabs(want) + 1e-15;
}

std::string distance_detail(const std::string& which, double got, double want) {
    std::ostringstream d;
    d.precision(10);
    d << which << " reads back " << got << " for " << want;
    return d.str();
}

// ---------------------------------------------------------------------------
// The translations, run by the console program, several at once.

struct Job {
    std::string folder, source, target, input, output;
    std::vector<std::string> extra;
    int status = -1;
};

void run_all(std::vector<Job*>& jobs) {
    const std::filesystem::path home = std::filesystem::current_path();
    constexpr std::size_t at_once = 4;
    std::vector<std::pair<Job*, int>> running;
    const auto wait_first = [&]() {
        running.front().first->status = wait_program(running.front().second, std::chrono::seconds(120));
        running.erase(running.begin());
    };
    for (Job* job : jobs) {
        if (running.size() == at_once) wait_first();
        std::filesystem::current_path(job->folder);
        const int pid = start_translation(job->source, job->target, job->input, job->output, job->extra);
        std::filesystem::current_path(home);
        running.emplace_back(job, pid);
    }
    while (!running.empty())
        wait_first();
}

// The files every translation leaves beside its input.
const std::set<std::string> every_run_leaves = {"p.qep",           "qel_run.txt", "qelevand.ini",
                                                "randseed.txt",    "console.txt", "console_errors.txt",
                                                "Qelevand_log.txt"};

std::set<std::string> left_in(const std::string& folder) {
    std::set<std::string> left;
    for (const std::string& f : files_in(folder))
        if (!every_run_leaves.count(f) && std::filesystem::is_regular_file(folder + "/" + f)) left.insert(f);
    return left;
}

// One source through one writer: the forward translation and, once written,
// the translation back into the project format.
struct Translation {
    const Source* source;
    const Writer* writer;
    std::string folder;
    Job forward, back;
    Outcome outcome = Outcome::written;

    std::string output() const { return std::string("out.") + writer->extension; }
    std::string log() const { return read_file(folder + "/Qelevand_log.txt"); }
    std::string back_log() const { return read_file(back.folder + "/Qelevand_log.txt"); }
    // Whether a line that the writer or the reader of its format logged
    // names `from` and `to` between double quotes: a change that the log
    // records.
    bool logs_change(const std::string& from, const std::string& to) const;
};

// The Tolmerix set written beside the group file is copied with it; the
// prefix of its population files is the name of the one numbered 1 less its
// number.
std::string copy_written(const Translation& t, const std::string& into) {
    std::string prefix;
    for (const std::string& f : left_in(t.folder)) {
        std::filesystem::copy_file(t.folder + "/" + f, into + "/" + f);
        if (f.size() > 5 && f.compare(f.size() - 5, 5, "1.pop") == 0) prefix = f.substr(0, f.size() - 5);
    }
    return prefix;
}

// Whether the forward translation ended and left what its outcome says.
bool check_status(Translation& t, Findings& found) {
    const int status = t.forward.status;
    const std::set<std::string> left = left_in(t.folder);
    const std::string out = t.output();
    if (t.outcome == Outcome::written) {
        if (status != 0 || !left.count(out))
            found(Aspect::status,
                  "status " + std::to_string(status) + " where the data can be written; log:\n" + t.log());
        return status == 0 && left.count(out);
    }
    if (status != 2) {
        found(Aspect::status,
              "status " + std::to_string(status) + " where the data are refused; log:\n" + t.log());
        return false;
    }
    // Refused: nothing is written, but for the writers' refusal of a whole
    // kind of data, whose reason stands in the output.
    std::set<std::string> allowed;
    if (t.outcome == Outcome::refused_whole) allowed.insert(out);
    for (const std::string& f : left)
        if (!allowed.count(f)) found(Aspect::status, "a refused translation leaves \"" + f + "\"");
    if (left.count(out) && !refusal(read_file(t.folder + "/" + out)))
        found(Aspect::status, "the output of a refused translation holds more than the reason:\n" +
                                  read_file(t.folder + "/" + out));
    const std::string log = t.log();
    if (t.outcome == Outcome::refused &&
        !(holds(log, "Impossible to write this data into ") && holds(log, ": nothing is written")))
        found(Aspect::status, "the refusal does not say what cannot be written; log:\n" + log);
    if (t.outcome == Outcome::unreadable && !holds(log, "\tThe alleles of haplotype \""))
        found(Aspect::status, "the refusal does not name the haplotype; log:\n" + log);
    return false;
}

// What the writer logged: the log after the last line of the reading of the
// project that it writes (the readers' own lines name the distance matrix
// too).
std::string writer_lines(const std::string& log) {
    const std::size_t read = log.rfind("\ndone ! (");
    return read == std::string::npos ? log : log.substr(read);
}

bool Translation::logs_change(const std::string& from, const std::string& to) const {
    std::istringstream lines(writer_lines(log()) + "\n" + back_log());
    for (std::string line; std::getline(lines, line);)
        if (holds(line, "\"" + from + "\"") && holds(line, "\"" + to + "\"")) return true;
    return false;
}

// The notes a writer gives of what it changed: in the log, or for Mega
// between double quotes in the file itself.
void check_notes(const Translation& t, Findings& found) {
    const Source& s = *t.source;
    const std::string logged = writer_lines(t.log());
    std::string notes = logged;
    if (t.writer == &mega) notes += read_file(t.folder + "/" + t.output());
    if (t.writer == &phylip || t.writer == &mega) {
        if (s.samples.size() > 1 && !holds(notes, "original population samples have been merged"))
            found(Aspect::notes, "the samples are merged into one without a note");
        if (s.genotypic && !holds(notes, "two dummy haplotypes"))
            found(Aspect::notes, "the individuals are split into gene copies without a note");
    }
    const bool matrix_kept = t.writer == &tolmerix || (t.writer == &mega && !s.genotypic);
    if (!s.labels.empty() && !matrix_kept && !holds(logged, "distance matrix"))
        found(Aspect::notes, "the distance matrix is dropped without a line in the log",
              Symptom::matrix_dropped_silently);
    if (t.writer == &mega && s.title.find_first_of("[]") != std::string::npos && !holds(logged, "The title"))
        found(Aspect::notes, "the title's brackets are changed without a line in the log");
    // Phylip, Mega and Biosys write missing data as their own '?'.
    bool missing = false;
    s.each_gene_copy([&](const std::vector<std::string>& alleles) {
        missing = missing || std::find(alleles.begin(), alleles.end(), s.missing_allele()) != alleles.end();
    });
    const bool rewritten = t.writer == &phylip || t.writer == &mega || t.writer == &biosys;
    if (rewritten && missing && s.missing != '?' &&
        !holds(logged, "The missing data \"" + s.missing_allele() + "\" are written \"?\""))
        found(Aspect::notes, "the missing data are written \"?\" without a line in the log");
}

// The title as the docs state each format reads it back.
void check_title(const Translation& t, const View& back, Findings& found) {
    std::string want = t.source->title;
    if (t.writer == &phylip) return; // a Phylip file holds no title
    if (t.writer == &genepop) want = "Title line: " + want + " ";
    if (t.writer == &mega) {
        std::replace(want.begin(), want.end(), '[', '(');
        std::replace(want.begin(), want.end(), ']', ')');
    }
    if (back.title == want || t.logs_change(t.source->title, back.title)) return;
    Symptom symptom = Symptom::none;
    if (back.title == " " + want + " ") symptom = Symptom::title_in_blanks;
    if (back.title == std::to_string(t.source->groups.size()) + " " + want)
        symptom = Symptom::title_after_group_count;
    found(Aspect::title, "\"" + back.title + "\" read back for \"" + want + "\"", symptom);
}

// Sequences of Phylip and Mega files: names as the docs state them.
void check_sequence_names(const Translation& t, const std::vector<Copy>& back, Findings& found) {
    const std::vector<Sequence> sequences = sequences_of(*t.source);
    for (std::size_t k = 0; k < back.size() && k < sequences.size(); ++k) {
        const Sequence& q = sequences[k];
        const bool named =
            t.writer == &mega ? back[k].name == q.id + q.copy : is_phylip_name(back[k].name, q);
        if (!named && !t.logs_change(q.id, back[k].name) && !t.logs_change(q.id + q.copy, back[k].name)) {
            found(Aspect::names, "sequence " + std::to_string(k + 1) + " of \"" + q.id +
                                     "\" read back as \"" + back[k].name + "\"");
            return;
        }
    }
}

// Samples and gene copies of the other formats: names as the docs state
// them. `read_by` is "the translator" (GenePop names individuals by their
// place, samples by their number) or Biopython (the names in the file).
void check_names(const Translation& t, const View& back, const View& source, Findings& found,
                 bool as_in_the_file = false) {
    for (std::size_t i = 0; i < back.samples.size() && i < source.samples.size(); ++i) {
        const std::string want = source.samples[i].name;
        std::string got = back.samples[i].name;
        const std::string number = std::to_string(i + 1);
        // GenePop names no sample; a Tolmerix set names its population files
        // by a prefix and their number; Biosys writes a sample's number
        // before its name.
        if ((t.writer == &genepop && (as_in_the_file || got == "Population" + number)) ||
            (t.writer == &tolmerix && got.size() > number.size() &&
             got.compare(got.size() - number.size(), std::string::npos, number) == 0))
            got = want;
        if (t.writer == &biosys) {
            const std::size_t name = got.find_first_not_of("0123456789 ");
            got = got.substr(name == std::string::npos ? got.size() : name);
            got.erase(got.find_last_not_of(' ') + 1);
        }
        if (got != want && !t.logs_change(want, back.samples[i].name)) {
            std::string cut = first_characters(want, 16);
            cut.erase(cut.find_last_not_of(' ') + 1);
            found(Aspect::names,
                  "sample " + number + " \"" + want + "\" read back as \"" + back.samples[i].name + "\"",
                  t.writer == &biosys && got == cut ? Symptom::names_cut : Symptom::none);
        }
        const std::vector<Copy>& copies = back.samples[i].copies;
        for (std::size_t k = 0; k < copies.size() && k < source.samples[i].copies.size(); ++k) {
            const std::string id = source.samples[i].copies[k].name;
            // GenePop names an individual by its place in the sample, and
            // numbers on a haploid one whose name is taken.
            const std::string place = id + "_" + std::to_string(k + 1);
            const bool named = t.writer == &genepop && !as_in_the_file
                                   ? copies[k].name == place || copies[k].name.rfind(place + "_", 0) == 0
                                   : copies[k].name == id;
            if (!named && !t.logs_change(id, copies[k].name)) {
                found(Aspect::names,
                      "sample " + number + ", \"" + id + "\" read back as \"" + copies[k].name + "\"",
                      t.writer == &biosys && copies[k].name == first_characters(id, 7) ? Symptom::names_cut
                                                                                       : Symptom::none);
                break;
            }
        }
    }
}

void check_distances(const Translation& t, const View& back, const View& source, Findings& found) {
    if (source.labels.empty()) return;
    const int decimals = t.writer == &mega ? 3 : 5;
    const auto compare = [&](const std::string& which, double got, double want) {
        if (!differs(got, want)) return true;
        found(Aspect::distances, distance_detail(which, got, want),
              rounded_to(got, want, decimals) ? Symptom::rounded : Symptom::none);
        return false;
    };
    if (t.writer == &tolmerix) {
        if (back.labels != source.labels) {
            found(Aspect::distances, "the labels of the matrix read back as " + joined(back.labels));
            return;
        }
        for (std::size_t k = 0; k < back.distances.size(); ++k)
            if (!compare("the distance " + std::to_string(k + 1) + " below the diagonal", back.distances[k],
                         source.distances[k]))
                return;
        return;
    }
    if (t.writer != &mega || t.source->genotypic) return;
    // Each sequence takes its haplotype's row.
    const std::vector<Sequence> sequences = sequences_of(*t.source);
    std::map<std::string, std::size_t> row;
    for (std::size_t k = 0; k < source.labels.size(); ++k)
        row[source.labels[k]] = k;
    const auto distance = [&](std::size_t a, std::size_t b) {
        if (a == b) return 0.0;
        if (a < b) std::swap(a, b);
        return source.distances[a * (a - 1) / 2 + b];
    };
    if (back.labels.size() != sequences.size()) {
        found(Aspect::distances, "a matrix of " + std::to_string(back.labels.size()) + " rows for " +
                                     std::to_string(sequences.size()) + " sequences");
        return;
    }
    for (std::size_t i = 1, k = 0; i < sequences.size(); ++i)
        for (std::size_t j = 0; j < i; ++j, ++k)
            if (!compare("the distance between sequences " + std::to_string(i + 1) + " and " +
                             std::to_string(j + 1),
                         back.distances[k], distance(row[sequences[i].id], row[sequences[j].id])))
                return;
}

// What the project written back holds against the source, as the writer's
// format holds it.
void check_read_back(const Translation& t, const Project& p, Findings& found) {
    const Source& s = *t.source;
    const View source = view_of(s);
    const bool sites = t.writer == &phylip || t.writer == &mega;
    const View back = view_of(p, sites);
    check_title(t, back, found);
    check_distances(t, back, source, found);
    if (sites) {
        // One sample of every gene copy's sequence.
        if (back.samples.size() != 1) {
            found(Aspect::data,
                  std::to_string(back.samples.size()) + " samples read back where one is written");
            return;
        }
        AlleleComparison compare(s, found, false);
        compare.copies(back.samples[0].copies, sequence_copies(s), "the sample");
        check_sequence_names(t, back.samples[0].copies, found);
        return;
    }
    if (t.writer == &tolmerix) {
        // Haplotype names and counts: a Tolmerix set holds no allele.
        if (back.samples.size() != source.samples.size())
            found(Aspect::data, std::to_string(back.samples.size()) + " samples read back");
        for (std::size_t i = 0; i < back.samples.size() && i < source.samples.size(); ++i)
            if (back.samples[i].copies.size() != source.samples[i].copies.size())
                found(Aspect::data, "sample " + std::to_string(i + 1) + ": " +
                                        std::to_string(back.samples[i].copies.size()) +
                                        " gene copies read back for " +
                                        std::to_string(source.samples[i].copies.size()));
        if (back.groups != source.groups) found(Aspect::groups, "the groups differ");
    } else {
        AlleleComparison compare(s, found, t.writer == &genepop);
        compare_samples(compare, found, back, source);
    }
    check_names(t, back, source, found);
}

// Why the file written does not translate back, where a fault the writers had says.
Symptom unread_symptom(const Translation& t, const std::string& back_log) {
    const Source& s = *t.source;
    std::set<std::string> names;
    for (const Sequence& q : sequences_of(s))
        if (t.writer == &mega && !names.insert(q.id + q.copy).second) return Symptom::joined_names_meet;
    bool coded_missing = false;
    s.each_gene_copy([&](const std::vector<std::string>& alleles) {
        for (const std::string& a : alleles)
            coded_missing = coded_missing || (a.size() > 1 && a[0] == s.missing);
    });
    if (t.writer == &genepop && coded_missing && holds(back_log, "has no usable data"))
        return Symptom::allele_coded_missing;
    const View v = view_of(s);
    const bool wide = std::any_of(v.distances.begin(), v.distances.end(), [](double d) { return d >= 1000; });
    if (t.writer == &tolmerix && wide && holds(back_log, "Bad value ("))
        return Symptom::distances_run_together;
    return Symptom::none;
}

// ---------------------------------------------------------------------------
// Biopython's readings of the Phylip and GenePop files, in one run.

const char* const biopython_readings = R"(import sys
try:
    from Bio import AlignIO
    from Bio.PopGen import GenePop
except ImportError:
    sys.exit(3)
for line in open(sys.argv[1], encoding='utf-8'):
    kind, path = line.rstrip('\n').split('\t')
    print('FILE\t' + path)
    try:
        if kind == 'phylip':
            for rec in AlignIO.read(path, 'phylip'):
                print(rec.id + '\t' + str(rec.seq))
        else:
            with open(path, encoding='utf-8') as h:
                r = GenePop.read(h)
            for pop in r.populations:
                print('POP')
                for name, alleles in pop:
                    print(name.strip() + '\t' + ' '.join('/'.join('0' if a is None else str(a) for a in g)
                                                          for g in alleles))
    except Exception as e:
        print('ERROR\t' + type(e).__name__ + ': ' + str(e).replace('\n', ' '))
)";

// What Biopython read of each file: its lines, by path.
std::map<std::string, std::vector<std::string>> biopython_read(const std::vector<Translation*>& files) {
    std::map<std::string, std::vector<std::string>> read;
    if (biopython().empty() || files.empty()) return read;
    std::string list;
    for (const Translation* t : files)
        list += std::string(t->writer == &phylip ? "phylip" : "genepop") + "\t" + t->folder + "/" +
                t->output() + "\n";
    write_file("biopython_files.txt", list);
    write_file("biopython_readings.py", biopython_readings);
    const int status = run_program({"/usr/bin/python3", "biopython_readings.py", "biopython_files.txt"},
                                   "biopython_out.txt", "biopython_err.txt");
    if (status == 3) return read;
    EXPECT_EQ(status, 0) << read_file("biopython_err.txt");
    std::vector<std::string>* lines = nullptr;
    for (const std::string& line : read_lines("biopython_out.txt")) {
        if (line.rfind("FILE\t", 0) == 0)
            lines = &read[line.substr(5)];
        else if (lines)
            lines->push_back(line);
    }
    return read;
}

// Biopython's reading as a view: Phylip sequences of one character a site
// ('?' missing), GenePop individuals with their allele numbers (0 missing).
View view_of_biopython(const Translation& t, const std::vector<std::string>& lines) {
    View v;
    if (t.writer == &phylip) v.samples.push_back({"", {}});
    for (const std::string& line : lines) {
        if (line == "POP") {
            v.samples.push_back({"", {}});
            continue;
        }
        if (v.samples.empty()) break;
        const std::size_t tab = line.find('\t');
        Copy c{line.substr(0, tab), {}, {}};
        const std::string rest = tab == std::string::npos ? "" : line.substr(tab + 1);
        if (t.writer == &phylip) {
            for (char site : rest)
                c.first.push_back(site == '?' ? missing_mark : std::string(1, site));
        } else {
            std::istringstream genotypes(rest);
            const auto allele = [](const std::string& code) { return code == "0" ? missing_mark : code; };
            for (std::string g; genotypes >> g;) {
                const std::size_t slash = g.find('/');
                c.first.push_back(allele(g.substr(0, slash)));
                if (slash != std::string::npos) c.second.push_back(allele(g.substr(slash + 1)));
            }
        }
        v.samples.back().copies.push_back(c);
    }
    return v;
}

void check_biopython(const Translation& t, const std::vector<std::string>& lines, Findings& found) {
    const Source& s = *t.source;
    if (!lines.empty() && lines[0].rfind("ERROR\t", 0) == 0) {
        found(Aspect::read_back, "Biopython cannot read the file: " + lines[0].substr(6));
        return;
    }
    const View read = view_of_biopython(t, lines);
    if (t.writer == &phylip) {
        AlleleComparison compare(s, found, false);
        compare.copies(read.samples[0].copies, sequence_copies(s), "the sample");
        check_sequence_names(t, read.samples[0].copies, found);
        return;
    }
    const View source = view_of(s);
    AlleleComparison compare(s, found, true);
    compare_samples(compare, found, read, source);
    check_names(t, read, source, found, true);
}

int from_environment(const char* name, int otherwise) {
    const char* value = std::getenv(name);
    return value && *value ? std::atoi(value) : otherwise;
}

} // namespace

TEST(TranslatorSweep, GeneratedProjectsReadBackThroughEveryWriterAsTheDocsState) {
    const int first = from_environment("QEL_TRANSLATOR_SWEEP_FIRST", 1);
#ifdef QEL_SANITIZED_BUILD
    // A translation takes ten times as long there: every kind of data once.
    const int seeds = combination_count;
#else
    const int seeds = 4 * combination_count;
#endif
    const int count = from_environment("QEL_TRANSLATOR_SWEEP_SEEDS", seeds);
    const char* report_path = std::getenv("QEL_TRANSLATOR_SWEEP_REPORT");
    std::ofstream report;
    if (report_path) report.open(report_path);
    const auto findings = [&](const Translation& t, const char* reader = "the translator") {
        return Findings{t.source, t.writer, reader, report_path ? &report : nullptr};
    };

    std::vector<Source> sources;
    for (int seed = first; seed < first + count; ++seed)
        sources.push_back(Generator(static_cast<unsigned>(seed)).make());

    // Every source reads as a run reads it, and goes through every writer.
    std::vector<Translation> translations;
    translations.reserve(sources.size() * std::size(writers));
    for (const Source& s : sources) {
        const std::string folder = "seed" + std::to_string(s.seed);
        std::filesystem::create_directory(folder);
        write_file(folder + "/p.qep", project_text(s));
        // A sweep of one project shows it.
        if (count == 1) std::cout << project_text(s);
        {
            ReadBack source(folder + "/p.qep");
            ASSERT_EQ(source.result, 1) << "the generated project does not read:\n" << project_text(s);
        }
        for (const Writer* w : writers) {
            Translation t{&s, w, folder + "/" + w->name, {}, {}, expected(s, *w)};
            std::filesystem::create_directory(t.folder);
            std::filesystem::copy_file(folder + "/p.qep", t.folder + "/p.qep");
            t.forward = {t.folder, "Qelevand", w->name, "p.qep", t.output(), {}};
            translations.push_back(t);
        }
    }
    std::vector<Job*> jobs;
    for (Translation& t : translations)
        jobs.push_back(&t.forward);
    run_all(jobs);

    // Every file written is translated back into the project format.
    std::vector<Translation*> written;
    jobs.clear();
    for (Translation& t : translations) {
        Findings found = findings(t);
        if (!check_status(t, found)) continue;
        check_notes(t, found);
        const std::string back = t.folder + "/back";
        std::filesystem::create_directory(back);
        const std::string prefix = copy_written(t, back);
        std::vector<std::string> extra;
        if (t.writer == &tolmerix) extra = {"out.dis", prefix};
        t.back = {back, t.writer->name, "Qelevand", t.output(), "back.qep", extra};
        jobs.push_back(&t.back);
        written.push_back(&t);
    }
    run_all(jobs);

    const auto read_by_biopython = [&]() {
        std::vector<Translation*> files;
        for (Translation* t : written)
            if (t->writer == &phylip || t->writer == &genepop) files.push_back(t);
        return biopython_read(files);
    }();
    for (Translation* t : written) {
        const auto biopython_lines = read_by_biopython.find(t->folder + "/" + t->output());
        if (biopython_lines != read_by_biopython.end()) {
            Findings found = findings(*t, "Biopython");
            check_biopython(*t, biopython_lines->second, found);
        }
        Findings found = findings(*t);
        const std::string back_log = read_file(t->back.folder + "/Qelevand_log.txt");
        if (t->back.status != 0) {
            found(Aspect::read_back,
                  "the file does not translate back (status " + std::to_string(t->back.status) + "); log:\n" +
                      back_log,
                  unread_symptom(*t, back_log));
            continue;
        }
        ReadBack back(t->back.folder + "/back.qep");
        if (back.result != 1)
            found(Aspect::read_back,
                  "the project written back does not read:\n" + read_file(t->back.folder + "/back.qep"));
        else
            check_read_back(*t, back.project, found);
    }

    std::map<std::string, std::map<std::string, int>> outcomes;
    for (const Translation& t : translations)
        ++outcomes[t.writer->name][t.outcome == Outcome::written         ? "written"
                                   : t.outcome == Outcome::refused_whole ? "refused as a kind of data"
                                   : t.outcome == Outcome::refused       ? "refused for a name or an allele"
                                                                         : "refused by the project reader"];
    for (const auto& [writer, counts] : outcomes) {
        std::cout << writer << ':';
        for (const auto& [outcome, n] : counts)
            std::cout << ' ' << n << ' ' << outcome << ';';
        std::cout << '\n';
    }
}
