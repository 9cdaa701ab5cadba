// What the translator's formats share: the line and name helpers of the
// readers, the numbered lines of a source file, and what the writers read of
// the prepared project. Each format's reader and writer live in a file of
// their own (imp_exp_genepop.cpp, imp_exp_phylip.cpp, ...); imp_exp.cpp holds
// the table of steps and the two steps themselves.
#pragma once

#include <fstream>
#include <initializer_list>
#include <istream>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "../datamodel/popbase.h"
#include "../foundation/public.h"
#include "../project/project.h"
#include "../project/sample.h"
#include "../settings/settings.h"
#include "imp_exp.h"

namespace translator {

constexpr auto npos = std::string::npos;

// A translation stops when asked to, as a run does (the terminate signal of
// a console engine, the front end's Stop): its readers ask before each line
// and its writers before each line they write, and a stopped translation
// writes nothing. A request stays asked.
inline bool stop_asked() {
    return settings::terminate_requested();
}

// Whether a writer goes on writing to `out`: `out` has not failed and no
// stop was asked. A stop fails `out`, so that every loop of the writer ends
// there.
inline bool writing(std::ostream& out) {
    if (out && stop_asked()) out.setstate(std::ios::badbit);
    return static_cast<bool>(out);
}

// One line without its line end; a carriage return before the line feed is
// not part of the line. False when no line is left, or once a stop was
// asked.
bool next_line(std::istream& in, std::string& line);

bool blank(const std::string& line);
std::string upper(std::string text);
std::string without(std::string text, char c);
// The text without its blanks and tabs: the names of individuals and
// sequences, which the project format separates by blanks, and the sites of a
// sequence, which other programs group by blanks.
std::string without_blanks(std::string text);
std::string trimmed_left(const std::string& text);
std::string trimmed_right(std::string text);
std::string trimmed(const std::string& text);
// The number of characters of a UTF-8 text: every byte but those that
// continue a character (a byte of another encoding counts as a character).
std::size_t characters(const std::string& text);
std::vector<std::string> words(const std::string& text, const char* separators = " \t");
// Names and fields count characters, not bytes: a UTF-8 name keeps its
// letters whole, and a file padded by characters keeps its columns.
//
// The first `n` characters of the text (all of it when shorter).
std::string first_characters(const std::string& text, std::size_t n);
// Left-aligned in exactly `width` characters, padded with blanks or cut.
std::string fitted(const std::string& text, std::size_t width);

// A line of fixed-width fields, counted in characters.
class character_line {
  public:
    explicit character_line(const std::string& text);
    // Its number of characters.
    std::size_t size() const { return starts_.size() - 1; }
    // Characters [from, from + n); none beyond its end.
    std::string field(std::size_t from, std::size_t n) const;

  private:
    std::string text_;
    // The byte at which each character begins, and the end of the text.
    std::vector<std::size_t> starts_;
};

int to_int(const std::string& text);

bool opens(const std::string& path);
std::string directory_of(const std::string& path);
// The first of the candidate paths that can be opened; "" when none.
std::string first_readable(std::initializer_list<std::string> candidates);

// Texts, each numbered in the order first met: kept end to end in one
// string and found through an open-addressing table of their numbers. The
// names of a file of a million sequences are so made, and freed, in a few
// large blocks; a table of a node each took a second to free, which a stop
// of the translation waited for.
class text_numbers {
  public:
    explicit text_numbers(std::size_t expected = 0);
    // The number of `text`, which it is given when new (`fresh` then set).
    int number(std::string_view text, bool* fresh = nullptr);
    // The number of `text`, or -1 when it is not held.
    int find(std::string_view text) const;
    bool holds(std::string_view text) const { return find(text) >= 0; }
    std::string_view text(int number) const {
        const std::size_t n = static_cast<std::size_t>(number);
        return std::string_view(chars_).substr(starts_[n], starts_[n + 1] - starts_[n]);
    }
    std::size_t size() const { return starts_.size() - 1; }

  private:
    // The slot of `text` in slots_: its number's, or the empty one where it
    // would go.
    std::size_t slot(std::string_view text) const;
    std::string chars_;
    std::vector<std::size_t> starts_{0};
    // A number a slot, -1 for an empty one; a power of two of them, at most
    // half taken.
    std::vector<int> slots_;
};

// The names of the sequences or individuals of a source as a project can
// hold them: '#' would begin a comment there and '}' end the block of data,
// so each becomes '_'. A name so changed that meets another name of the
// source is numbered on ("_2", "_3", ...); each change is logged.
class project_names {
  public:
    // A name of the source, which no changed name may take.
    void reserve(const std::string& name) { taken_.number(name); }
    // The name as the project holds it; one name asked again is held alike.
    std::string operator()(const std::string& name);
    // The title as the project holds it, each change logged: '#' would
    // begin a comment there and lose the rest of the title, so each becomes
    // '_'; a double quote would end the title, so each becomes `quote` (the
    // format reader's own choice, a blank or nothing).
    std::string title(const std::string& text, const std::string& quote = "");
    // Logs a name the reader changed, the first change ending the line that
    // tells the reading.
    void log_change(const std::string& what);

  private:
    text_numbers taken_;
    std::map<std::string, std::string> changed_;
    // Per changed name, the number its next namesake tries first: those
    // below it are taken, and a name taken stays so.
    std::unordered_map<std::string, int> next_number_;
    bool logged_ = false;
};

// The first fault of a source read into its parts: the line it stands on and
// why the source cannot be translated (empty while there is none).
struct source_fault {
    int fault_line = 0;
    std::string fault;
    // Records the fault; false, for the reader to return.
    bool refuse(int line, const std::string& why) {
        fault_line = line;
        fault = why;
        return false;
    }
};

// The first control character of a line (a byte below 32 but the tab, or
// 127: a carriage return alone, a NUL), which no format holds and which
// would shift every field after it; npos when there is none.
std::size_t control_character(const std::string& line);
// "column N holds " and what the line's byte at `at` is: the refusal of a
// character, to be completed with why it cannot stand there.
std::string column_holds(const std::string& line, std::size_t at);

// Whether a character may stand for a site of a sequence: a letter, a digit
// (discrete characters, restriction sites), a gap, a missing or unknown
// state.
bool is_site_state(char c);
// Why the line's byte at `at` cannot be read as a site.
std::string not_a_state(const std::string& line, std::size_t at);

// The name the log and the header give the format of a code ("" for the
// project format).
const char* format_name(int code);

// A character of the data as the log shows it: between double quotes when
// it is printable ASCII, by its code otherwise (a byte of a UTF-8 letter,
// which a site of one character holds alone).
std::string shown(char c);
// An allele as the log shows it: a single character as above, a longer one
// between double quotes.
std::string shown(const std::string& allele);

// ---------------------------------------------------------------------------
// What the writers read of the prepared project.

inline int sample_count(Project& p) {
    return p.samples ? p.samples->samples.count : 0;
}

inline Population& sample(Project& p, int i) {
    return *p.samples->samples.table[i];
}

inline int copies(double count) {
    return static_cast<int>(count + 0.1);
}

inline bool genotypic(Project& p) {
    return p.profile.GenotypicData != 0;
}

// Data of haplotype frequencies only have no locus: nothing a format of
// alleles or sites could hold. False, with the reason written into the
// target, for such data.
bool has_loci(Project& p, std::ostream& o, const char* format);

// Phylip and Mega files hold one character a site: data whose loci are
// separated, or that hold no locus (haplotype frequencies only), are refused
// with the reason written into the target. True when the data can be written.
bool one_character_sites(Project& p, std::ostream& o, const char* format);

// The notes a writer gives when it merges samples or splits individuals.
extern const char* const merged_note[3];
extern const char* const genotypic_note[3];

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
// gives one name twice. It stops once `out` has failed or a stop was asked
// (writing): the target is then refused whole, and a count of a billion must
// not go on being written.
template <class F> void each_sequence(Project& p, std::ostream& out, F emit) {
    std::unordered_map<std::string, int> repetitions;
    for (int i = 0; i < sample_count(p); ++i) {
        Population& pop = sample(p, i);
        if (genotypic(p)) {
            for (int k = 0; k < pop.phenotypes.count && writing(out); ++k) {
                const TPhenotype& ind = *pop.phenotypes.table[k];
                const std::string id = ind.id.c_str();
                int& r = repetitions[id];
                for (int c = 0; c < copies(ind.count) && writing(out); ++c, ++r) {
                    emit(id, std::to_string(r) + "0", std::string(ind.text1.c_str()));
                    emit(id, std::to_string(r) + "1", std::string(ind.text2.c_str()));
                }
            }
        } else {
            for (int k = 0; k < pop.haplotypes.count && writing(out); ++k) {
                const PHaploDef& h = *pop.haplotypes.table[k];
                if (!h.def) continue;
                const std::string id = h.def->id.c_str();
                int& r = repetitions[id];
                for (int c = 0; c < h.count && writing(out); ++c, ++r)
                    emit(id, std::to_string(r), std::string(h.def->content.c_str()));
            }
        }
    }
}

// The number of sequences each_sequence gives.
long long sequence_count(Project& p);

// Names of the sequences of a file, no two alike: each name as given (cut
// to `width` characters, when a width is given) where no earlier name took
// it, else cut further before a running number ("_1", "_2", ...) that makes
// it a name no other took or was promised.
//
// The time is linear in the names: a million copies of one identifier whose
// numbers no longer fit the width are each numbered at once, not tried
// against every name taken before them.
class distinct_names {
  public:
    // `expected`: how many names will be asked for (and reserved), so that
    // the tables of names are made once at their size.
    explicit distinct_names(std::size_t width = 0, long long expected = 0)
        : width_(width), used_(static_cast<std::size_t>(expected)), reserved_(0),
          expected_(static_cast<std::size_t>(expected)) {}
    // A name that a sequence will ask for: no changed name takes it, so that
    // the names given as they stand stay so wherever they do not collide.
    void reserve(const std::string& name) {
        if (reserved_.size() == 0) reserved_ = text_numbers(expected_);
        reserved_.number(cut(name, width_));
    }
    std::string operator()(const std::string& name);

  private:
    std::string cut(const std::string& name, std::size_t width) const;

    std::size_t width_;
    text_numbers used_, reserved_;
    std::size_t expected_;
    // The running numbers of one length share the stem they follow (the
    // name cut to leave room for them): per stem and length, the first
    // number not known to be taken. Every number below it is taken, and a
    // name taken stays so, so a scan goes on from there.
    std::unordered_map<std::string, long long> next_;
};

// The log lines of the sequences a writer renames: one a sequence for the
// first `shown` of them, then a line with how many more (a file of a million
// copies renames most of them, and its log would be as long as the file).
class rename_notes {
  public:
    static constexpr long long shown = 1000;
    explicit rename_notes(const char* format) : format_(format) {}
    rename_notes(const rename_notes&) = delete;
    rename_notes& operator=(const rename_notes&) = delete;
    ~rename_notes();
    // `sequence` ("the sequence \"H110\" (...)"), written `name`; `why`
    // ends the line.
    void operator()(const std::string& sequence, const std::string& name, const std::string& why);

  private:
    const char* format_;
    long long count_ = 0;
    std::string last_, last_name_;
};

// A distance as a file holds it: in fixed notation with `decimals` decimals
// where that reads back as the same value, else with the decimals it needs
// to (the fewest that read back the same).
std::string distance_text(double value, int decimals);

// A writer's refusal of data that it cannot write, before anything is
// written: "Impossible to write this data into <format> format, because
// <why>: nothing is written" in the log. -1, for the writer to return.
int refuse_to_write(const char* format, const std::string& why);

// A gene copy of the project's data as the writers read it: each haplotype
// of haplotypic data, each of the two gene copies of an individual of
// genotypic data.
struct gene_copy {
    const Population& sample;
    // The haplotype's or the individual's identifier.
    const my_string& id;
    const my_string& text;
    // Its alleles, one a locus (null when it has none).
    const MY_TIArrayAsVector<TAllele>* alleles;

    // A haplotype, and the first or second gene copy of an individual.
    static gene_copy of(const Population& pop, const HaploDef& h) {
        return {pop, h.id, h.content, &h.alleles};
    }
    static gene_copy of(const Population& pop, const TPhenotype& ind, bool second) {
        const TPopHaplotype* g = second ? ind.gamete2 : ind.gamete1;
        return {pop, ind.id, second ? ind.text2 : ind.text1, g ? &g->alleles : nullptr};
    }

    const TAllele* allele(int locus) const {
        return alleles && locus < alleles->count ? alleles->table[locus] : nullptr;
    }
    // Its state at a locus as its data give it: a site of data without
    // locus separator is its character (the allele base finds a character
    // by its first letter, so that 'n' is found as the recessive allele's
    // placeholder "null"), an allele of several characters its name; ""
    // when it has none.
    std::string state(int locus) const;
    // "of "h1" in the sample "s"": how a refusal names it.
    std::string named() const;
};

// Calls visit(gene_copy) for every gene copy, sample by sample; stops,
// returning false, at the first call that returns false. A stop ends it
// (stop_point).
template <class F> bool each_gene_copy(Project& p, F visit) {
    for (int i = 0; i < sample_count(p); ++i) {
        Population& pop = sample(p, i);
        if (genotypic(p)) {
            for (int k = 0; k < pop.phenotypes.count; ++k) {
                stop_point();
                const TPhenotype& ind = *pop.phenotypes.table[k];
                if (!visit(gene_copy::of(pop, ind, false)) || !visit(gene_copy::of(pop, ind, true)))
                    return false;
            }
        } else {
            for (int k = 0; k < pop.haplotypes.count; ++k) {
                stop_point();
                const HaploDef* h = pop.haplotypes.table[k]->def;
                if (h && !visit(gene_copy::of(pop, *h))) return false;
            }
        }
    }
    return true;
}

// Phylip and Mega files hold sequence states alone: a letter, a digit, or
// one of `others`. Any other site is refused, naming it, its gene copy and
// its sample, before anything is written. True when every site can be
// written. A format that writes the project's missing data as a symbol of
// its own (`missing`) takes every missing site, and refuses that symbol
// where the data hold it as a state: it would read back as missing.
bool sites_writable(Project& p, const char* format, const std::string& others, char missing = 0);

// Missing data, as the analyses read it: a state that is the project's
// missing-data character alone ("?hA" is an allele like any other).
inline bool is_missing(const std::string& state, char missing) {
    return state.size() == 1 && state[0] == missing;
}

// A format that reads `symbol` as missing data (Biosys' '?') gets the
// project's missing data as that symbol: an allele that is the symbol
// without being missing data in the project would read back as missing.
// Such an allele is refused, naming it, its locus, its gene copy and its
// sample, before anything is written. True when no allele is.
bool missing_symbol_free(Project& p, const char* format, const std::string& symbol);

// A format that writes the project's missing data as its own `symbol` says
// so in the log, where the data hold missing data of another character.
void note_missing_written_as(Project& p, const char* format, char symbol);

// A format without a place for a distance matrix says in the log that it
// leaves out the project's.
void note_matrix_left_out(Project& p, const char* format);

// A name that holds one of `marks`, which the format reads otherwise
// (`meaning`: "begins a comment"), is refused before anything is written.
// True when every name of a gene copy can be written.
bool names_writable(Project& p, const char* format, const char* marks, const char* meaning);

// A writer gives a line to each gene copy, or to each individual, as many
// times as its count: an individual of genotypic data whose count is no
// whole number is refused, naming it, before anything is written. True
// when every count is whole.
bool whole_individuals(Project& p, const char* format);

// The lines that the gene copies of the project take in a target: one for
// each gene copy of haplotypic data, `per_individual` for each individual
// of genotypic data, as many times as its count.
long long gene_copy_lines(Project& p, int per_individual);

// Every file written reads back through the translator: the project that
// its reader makes of it must hold at most the lines a project holds
// (max_project_file_lines). `lines`: the lines of that project but its
// empty and comment lines, which its working copy leaves out (and ends with
// an empty line that a run counts), made by `count` of `what` ("499986
// sequences"). True when it does; otherwise the reason, naming the count
// and the bound, is logged, and nothing is to be written (an existing target
// stays as it was).
bool reads_back_whole(const char* format, long long lines, long long count, const char* what);

// The batch's project lent to a step of the translator: whatever its
// preparation writes into a result document lands in the scratch file, and
// on every way out, a memory failure included, the project is emptied and
// the settings it borrowed and the project path are given back.
class project_scope {
  public:
    project_scope(Project& p, const my_string& scratch);
    ~project_scope();
    project_scope(const project_scope&) = delete;
    project_scope& operator=(const project_scope&) = delete;

  private:
    Project& p_;
    settings& s_;
    std::fstream output_;
    std::iostream* result_;
    int tasks_, starts_, replicates_;
    my_string input_file_;
};

} // namespace translator

// The lines of a source file with their numbers counted from 1, which the
// messages of a refused file name.
class imp_exp::numbered_lines {
  public:
    explicit numbered_lines(std::istream& in) : in_(in) {}
    bool next(std::string& line) {
        if (!translator::next_line(in_, line)) return false;
        ++number_;
        return true;
    }
    // The number of the last line read (0 before the first).
    int number() const { return number_; }

  private:
    std::istream& in_;
    int number_ = 0;
};
