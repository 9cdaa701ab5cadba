// A sample's data lines (Population): the readers of a sample's data block,
// line by line for the project reader and token by token for the format
// translator, and the writer of the block into a project file.
#include "popbase.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iomanip>
#include <istream>
#include <limits>
#include <memory>
#include <ostream>
#include <streambuf>

#include "../foundation/platform.h"
#include "../foundation/public.h"
#include "../settings/glbobj.h"
#include "../settings/settings.h"

// ---------------------------------------------------------------------------
// The sample block writer: project files only, so names and data go out as
// they are (the result document takes project text through project_text).

std::ostream& operator<<(std::ostream& os, const Population& p) {
    os << "\t\tSampleName=\"" << p.name << "\"\n";
    os << "\t\tSampleSize=" << p.declared_sample_size() << "\n";
    os << "\t\tSampleData={\n";
    os.setf(std::ios::right, std::ios::adjustfield);
    os.fill(' ');
    if (p.phenotypes.count == 0) {
        for (int i = 0; i < p.haplotypes.count; ++i) {
            const PHaploDef* e = p.haplotypes.table[i];
            os << std::setw(16) << e->def->id << std::setw(10) << e->count;
            if (!e->def->content.is_null()) os << "\t" << e->def->content;
            os << "\n";
        }
    } else if (p.profile.GenotypicData) {
        os.setf(std::ios::fixed, std::ios::floatfield);
        os.precision(2);
        for (int i = 0; i < p.phenotypes.count; ++i) {
            const TPhenotype* ph = p.phenotypes.table[i];
            os << std::setw(16) << ph->id << std::setw(10) << ph->count << "\t" << ph->text1 << "\n";
            os << "                          \t" << ph->text2 << "\n";
        }
    } else {
        // Haploid individuals held as phenotypes: one line per gene copy.
        os.setf(std::ios::fixed, std::ios::floatfield);
        os.precision(2);
        my_string base = p.name.convert_blank_to_underline();
        int k = 1;
        for (int i = 0; i < p.phenotypes.count; ++i) {
            const TPhenotype* ph = p.phenotypes.table[i];
            for (const my_string* text : {&ph->text1, &ph->text2}) {
                if (text->is_null()) continue;
                char suffix[24];
                c_snprintf(suffix, sizeof suffix, "_%i", k++);
                os << std::setw(30) << (base + suffix) << std::setw(10) << ph->count << "\t" << *text << "\n";
            }
        }
    }
    os << "\t\t}" << std::endl;
    return os;
}

// ---------------------------------------------------------------------------
// Data-line readers

namespace {
bool is_blank_or_tab(char c) {
    return c == ' ' || c == '\t';
}

// The tokens of one data line. Blanks and tabs are skipped where the caller
// asks (before the identifier, the frequency and the first allele); elsewhere
// every blank or tab ends a token, so two in a row give an empty token.
class LineTokens {
  public:
    explicit LineTokens(const my_string& line) : text_(line.c_str()), length_(line.length()) {}

    void skip_blanks() {
        while (pos_ < length_ && is_blank_or_tab(text_[pos_]))
            ++pos_;
    }
    bool at_end() const { return pos_ >= length_; }
    // At the end, and the line ended right after the last token: no
    // delimiter followed it (at_end() alone is also true after "ID ", whose
    // blank the token consumed).
    bool line_ended() const { return at_end() && !delimited_; }
    // The text after the tokens read so far; taking it ends the line.
    const char* take_rest(int& n) {
        n = length_ - pos_;
        const char* rest = text_ + pos_;
        pos_ = length_;
        return rest;
    }
    // The next token; false at the end of the line.
    bool next(my_string& token) {
        if (at_end()) {
            token = "";
            return false;
        }
        const int start = pos_;
        while (pos_ < length_ && !is_blank_or_tab(text_[pos_]))
            ++pos_;
        token.assign(text_ + start, pos_ - start);
        delimited_ = pos_ < length_;
        if (delimited_) ++pos_; // the delimiter is consumed
        return true;
    }

  private:
    const char* text_;
    int length_;
    int pos_ = 0;
    bool delimited_ = false;
};

// The allele text of the remaining tokens of a line: DNA tokens are joined as
// they are, other data put the locus separator before each token (so that two
// blanks in a row, an empty token, leave a separator alone). The tokens are
// not taken one by one: the rest of the line is copied once and its blanks
// and tabs replaced or removed in place. Returns the number of loci of the
// line.
int join_alleles(LineTokens& tokens, my_string& text) {
    const char separator = ProfileSettings::DataType == DNA ? 0 : ProfileSettings::LocusSeparator;
    int n;
    const char* rest = tokens.take_rest(n);
    if (n == 0) {
        text = "";
        return 0;
    }
    // The blank or tab after the last token ends it and stands for no token.
    if (is_blank_or_tab(rest[n - 1])) --n;
    if (separator) {
        text.reserve(n + 1);
        text.assign(&separator, 1);
        text.append(rest, n);
    } else {
        text.assign(rest, n);
    }
    const int start = separator ? 1 : 0;
    char* joined = text.data();
    int kept = start;
    int non_empty = 0;
    bool in_token = false;
    for (int i = start; i < text.length(); ++i) {
        const char c = joined[i];
        if (is_blank_or_tab(c)) {
            if (separator) joined[kept++] = separator;
            in_token = false;
            continue;
        }
        if (!in_token) ++non_empty;
        in_token = true;
        joined[kept++] = c;
    }
    text.remove(kept, text.length() - kept);
    return separator ? non_empty : text.length();
}

// A frequency token converted as a count: nothing may follow the number, and
// a negative, infinite or not-a-number value is refused.
bool read_frequency(const my_string& token, double& value) {
    char* end = nullptr;
    value = c_strtod(token.c_str(), &end);
    return *end == '\0' && std::isfinite(value) && value >= 0.0;
}

// The count a frequency stands for: with relative frequencies (mode 1)
// int(value x declared + 0.5) gene copies or individuals, else the value
// itself. False when the count is not a number from 0 to the largest 32-bit
// count, the most a sample's entries and totals can hold (the product is
// checked as a double, before any conversion to an integer).
bool frequency_to_count(double value, int frequency_mode, int declared, double& count) {
    count = frequency_mode == 1 ? std::trunc(value * declared + 0.5) : value;
    return std::isfinite(count) && count >= 0.0 && count <= static_cast<double>(INT_MAX);
}

// Reads the next data line into buffer and counts it: blanks and tabs
// skipped first when asked, a Windows carriage return dropped, the comment cut.
void read_data_line(std::istream& in, my_string& buffer, line_counter& line, bool skip_leading_blanks) {
    // The blanks are passed in the stream's buffer: a get and a putback per
    // line cost two sentries. At the stream's end the getline below sets
    // the flags a get would have set.
    if (skip_leading_blanks && in.good()) {
        std::streambuf* source = in.rdbuf();
        for (int c = source->sgetc(); c == ' ' || c == '\t'; c = source->snextc()) {
        }
    }
    // As my_string::read_line reads a line, but into the caller's buffer as it
    // stands: a block of hundreds of thousands of lines allocates no buffer
    // per line.
    std::size_t n = static_cast<std::size_t>(my_string::read_into_line_buffer(in));
    ++line;
    // Only the kept part is copied: the line up to its comment, without the
    // carriage return of a Windows line end.
    const char* text = my_string::_buf;
    if (n > 0 && text[n - 1] == '\r') --n;
    if (const void* comment = std::memchr(text, '#', n))
        n = static_cast<std::size_t>(static_cast<const char*>(comment) - text);
    buffer.assign(text, static_cast<int>(n));
}

// A line that opens another sample or section before this block was closed.
bool opens_new_section(const my_string& line) {
    // Data lines seldom hold an S or a bracket: one pass over the line
    // settles most of them.
    if (!std::strpbrk(line.c_str(), "[sS")) return false;
    return holds_in_any_case(line, "SAMPLENAME") || holds_in_any_case(line, "[STRUCTURE]") ||
           holds_in_any_case(line, "[MANTEL]");
}

void report_new_section(const my_string& sample_name, const line_counter& line, const char* place) {
    aos() << "\tMissing closing brace for sample \"" << sample_name << "\". New section found on line "
          << line << " before finding closing brace.  Aborting reading procedure" << std::endl;
    E.error(ERROR, place, 194);
}

// Cuts the line at a closing brace; true when one was found.
bool cut_at_brace(my_string& line) {
    int at = line.find_first_of('}');
    if (at < 0) return false;
    line.remove(at, line.length() - at);
    return true;
}
// The first character of the line that is not a blank or a tab; 0 when none.
char first_non_blank(const my_string& line) {
    for (int i = 0; i < line.length(); ++i)
        if (line[i] != ' ' && line[i] != '\t') return line[i];
    return '\0';
}

bool is_printable_char(char c) {
    return c >= 32 && c < 127;
}

// Passes over blanks, control characters and comments; true at the first
// character of a data line (left in the stream), false at a closing brace
// (consumed) or at the end of the stream. A byte above 127 begins a data
// line: the first letter of a UTF-8 name (Åland1) belongs to it.
bool next_data_line(std::istream& in) {
    char c;
    while (in.get(c)) {
        if (c == '#') {
            in.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
            continue;
        }
        if (c == '}') return false;
        if ((!is_printable_char(c) && static_cast<unsigned char>(c) < 128) || c == ' ') continue;
        in.putback(c);
        return true;
    }
    return false;
}

void report_sizes(const char* place, int message, int declared, double sum, int frequency_mode,
                  double relative_sum, const char* relative_place) {
    if (frequency_mode != 1 && sum != declared) {
        my_string where(place);
        // The readers bound the sum at max_gene_copies.
        char detail[96];
        c_snprintf(detail, sizeof detail, " (SampleSize=%d; Sum. Freq.=%lld)", declared,
                   static_cast<long long>(sum));
        where += detail;
        E.error(WARNING, where, message);
    }
    if (frequency_mode == 1 && std::fabs(1.0 - relative_sum) > 0.001) {
        char where[128];
        c_snprintf(where, sizeof where, "%s sum of Relative frequencies=%f", relative_place, relative_sum);
        E.error(WARNING, where, 174);
    }
}

// Names the line in a reader's explanation: " on line" and its number, or
// nothing for the older readers, which count no lines.
std::ostream& on_line(std::ostream& out, const line_counter* line) {
    if (line) out << " on line" << *line;
    return out;
}

// What the readers of a sample's data block sum while they read: the
// frequencies as counts, and as read when they are relative ones.
struct BlockSums {
    // copies: gene copies per counted entry (2 for an individual).
    BlockSums(const Population& p, double copies_per_count)
        : declared(static_cast<int>(p.sample_size)), mode(p.profile.Frequency), copies(copies_per_count),
          name(p.name) {}
    // The count a frequency as read stands for (frequency_to_count), a
    // relative frequency summed as read; false when the count is refused.
    bool count(double frequency, double& count) {
        if (mode == 1) relative_sum += frequency;
        return frequency_to_count(frequency, mode, declared, count);
    }
    // Adds an entry's count to the sum; false, with nothing added, when the
    // sample would hold more than max_gene_copies gene copies (explained
    // naming the sample and the line, message 179).
    bool add(double count, const line_counter* line, const char* place) {
        if (copies * (sum + count) <= max_gene_copies) {
            sum += count;
            return true;
        }
        on_line(aos() << "\tThe counts of sample \"" << name << "\" pass "
                      << static_cast<int64_t>(max_gene_copies) << " gene copies",
                line)
            << ", the most a sample can hold. Aborting reading procedure" << std::endl;
        E.error(ERROR, place, 179);
        return false;
    }
    // The sample size the project declares.
    const int declared;
    // The project's frequency mode (1: relative frequencies).
    const int mode;
    const double copies;
    const my_string& name;
    double sum = 0.0;
    double relative_sum = 0.0;
};

// The gene copies a haplotype's count gives: its whole part. A haplotype
// entry holds whole gene copies, and the sample size is their sum, so that
// the estimators never see more haplotypes than gene copies; a fractional
// count is reported (warning 106) and one below 1 makes no entry.
int whole_copies(double count, const my_string& id, const line_counter* line, const char* place) {
    const double whole = std::trunc(count);
    if (whole != count) {
        on_line(aos() << "\tThe count " << count << " of haplotype \"" << id << "\"", line)
            << " is not a whole number of gene copies: it is taken as " << whole
            << (whole == 0.0 ? " and the line makes no entry" : "") << std::endl;
        E.error(WARNING, place, 106);
    }
    return static_cast<int>(whole);
}

// An individual counted below 1 stays for the estimations, which weigh it by
// its count, but holds no whole gene copy for the haplotypes the phenotypes
// become (phen_to_gam): reported (warning 106), naming the line.
void report_below_one(double count, const my_string& id, const line_counter* line, const char* place) {
    if (!(count > 0.0 && count < 1.0)) return;
    on_line(aos() << "\tThe count " << count << " of genotype \"" << id << "\"", line)
        << " is below one individual: its gene copies make no haplotype entry" << std::endl;
    E.error(WARNING, place, 106);
}

// Whether a gene copy of an individual holds alleles of its data type: whole
// sizes for microsatellite data (microsat_alleles_whole, else message 121),
// restriction-site states for RFLP data (rflp_states_valid, else message 25,
// as the haplotypic reader reports them); else explained, naming the allele,
// the individual and the line. Other data types are not checked here.
bool alleles_valid(const Population& p, const my_string& id, const my_string& copy, const line_counter* line,
                   const char* place) {
    const TDataType type = ProfileSettings::DataType;
    if (type != MICROSAT && type != RFLP) return true;
    const my_string* recessive = p.profile.RecessiveData ? &p.profile.RecessiveAllele : nullptr;
    my_string bad;
    if (type == MICROSAT) {
        if (microsat_alleles_whole(copy, ProfileSettings::LocusSeparator, p.profile.MissingData, recessive, bad))
            return true;
        on_line(aos() << "\tMicrosatellite allele \"" << bad << "\" of genotype \"" << id << "\"", line)
            << " is not a whole number from 0 to " << max_microsat_size << ". Aborting reading project"
            << std::endl;
        E.error(ERROR, place, 121);
        return false;
    }
    if (rflp_states_valid(copy, ProfileSettings::LocusSeparator, p.profile.MissingData, recessive, bad))
        return true;
    on_line(aos() << "\tRFLP state \"" << bad << "\" of genotype \"" << id << "\"", line)
        << " is not a restriction-site state (0, 1, - or the missing-data character). Aborting reading project"
        << std::endl;
    E.error(ERROR, place, 25);
    return false;
}

// The end of a block: a sum that differs from the declared size is reported
// (message 141 for haplotypes, 148 for genotypes) and the sample size becomes
// the gene copies read.
void close_block(Population& p, const BlockSums& sums, const char* place, int message,
                 const char* relative_place) {
    report_sizes(place, message, sums.declared, sums.sum, sums.mode, sums.relative_sum, relative_place);
    p.sample_size = sums.copies * sums.sum;
    p.inverse_size = p.sample_size != 0.0 ? 1.0 / p.sample_size : 1.0;
}

// Reads one sample's data block line by line, up to its closing brace.
class SampleBlock {
  public:
    SampleBlock(std::istream& in, int external, line_counter& line, my_string& buffer, const my_string& name,
                const char* place)
        : in_(in), external_(external), line_(line), buffer_(buffer), name_(name), place_(place) {}

    // Reads up to the next line that begins with an identifier: id holds it
    // and tokens stand after it. False after the closing brace (or at the end
    // of an external file), and when the block ends without its brace or a
    // new section begins inside it (aborted(), reported).
    bool next_entry(my_string& id, LineTokens& tokens) {
        for (;;) {
            if (in_.eof() || in_.fail()) {
                if (!brace_seen_ && !external_) {
                    aos() << "\tMissing closing brace for sample \"" << name_
                          << "\", aborting reading procedure" << std::endl;
                    E.error(ERROR, place_, 194);
                    return abort();
                }
                return false;
            }
            if (brace_seen_) return false;
            if (!read_line(true)) return abort();
            if (in_.fail() && buffer_.is_null()) continue;
            const int brace = buffer_.find_first_of('}');
            if (brace >= 0) {
                brace_seen_ = true;
                if (brace == 0) continue;
                cut_at_brace(buffer_);
            }
            if (opens_new_section(buffer_)) {
                report_new_section(name_, line_, place_);
                return abort();
            }
            tokens = LineTokens(buffer_);
            tokens.skip_blanks();
            if (tokens.next(id) && !id.is_null()) return true;
        }
    }
    // The block ended without its brace or a new section began inside it.
    bool aborted() const { return aborted_; }
    // Reads the next line of the block into the buffer (read_data_line).
    // False, reported, when a line of the project file passes the line limit.
    bool read_line(bool skip_leading_blanks) {
        read_data_line(in_, buffer_, line_, skip_leading_blanks);
        const bool read = !(in_.fail() && buffer_.is_null());
        if (external_ || !read || line_.count() <= max_project_file_lines) return true;
        report_too_many_lines(place_);
        return false;
    }
    // A brace found by the caller (on an entry's second line) ends the block
    // after that entry.
    void close() { brace_seen_ = true; }
    // True once the closing brace has been read.
    bool closed() const { return brace_seen_; }

  private:
    std::istream& in_;
    const int external_;
    line_counter& line_;
    my_string& buffer_;
    const my_string& name_;
    const char* const place_;
    bool brace_seen_ = false;
    bool aborted_ = false;

    bool abort() {
        aborted_ = true;
        return false;
    }
};

// How the frequency after an entry's identifier was read.
enum class Frequency { missing, refused, read };

// Reads the frequency token after an entry's identifier and the count it
// stands for (refused: not a frequency, or a count out of range).
Frequency read_count(LineTokens& tokens, my_string& token, BlockSums& sums, double& count) {
    tokens.skip_blanks();
    if (!tokens.next(token) || token.is_null()) return Frequency::missing;
    double frequency;
    if (!read_frequency(token, frequency) || !sums.count(frequency, count)) return Frequency::refused;
    return Frequency::read;
}

// Checks an entry's number of loci against the first entry's (taken as the
// reference when there is none yet); error 69 when they differ.
bool same_loci(int n, int& reference, const char* kind, const my_string& id, const line_counter& line,
               const char* place) {
    if (reference == -1) reference = n;
    if (n == reference) return true;
    aos() << "\tNumber of loci for " << kind << " \"" << id << "\" is different (" << n
          << ") from that previously defined (" << reference << ") on line" << line << std::endl;
    E.error(ERROR, place, 69);
    return false;
}

// Adds `count` copies of def to the sample as one entry (no entry for a
// count of 0). False, with nothing added, when the definition's total over
// the project would pass the 32-bit range.
bool add_entry(Population& sample, HaploDef* def, int count) {
    if (count == 0) return true;
    if (static_cast<int64_t>(def->total_count) + count > INT_MAX) return false;
    sample.haplotypes.Add(new PHaploDef{def, count});
    def->total_count += count;
    ++sample.number_of_entries;
    return true;
}
} // namespace

int Population::New_read_gametic_data(std::istream& in, Haplo_DB& list, int external, line_counter& line,
                                      my_string& buffer) {
    static const char* const place = "Population::New_read_gametic_data()";
    BlockSums sums(*this, 1.0);
    number_of_entries = 0;
    int reference_loci = -1;

    HaploIndex by_id(list, sample_size);

    // The allele text of a line, kept from line to line: its buffer is made
    // once for lines of up to a million characters.
    my_string text;
    SampleBlock block(in, external, line, buffer, name, place);
    my_string id, token;
    LineTokens tokens(buffer);
    HaploIndex::Place at;
    HaploDef* def = nullptr;
    // A haplotype new to the list is entered once its allele text is joined,
    // so that its content is made at its size.
    auto enter = [&](const char* content) -> HaploDef* {
        auto* fresh = new HaploDef(id.c_str(), content);
        if (list.definitions.Add(fresh) == 0) {
            delete fresh;
            aos() << "\tHaplotype defined on line" << line
                  << " could not be entered into Haplotype data base, aborting reading procedure"
                  << std::endl;
            E.error(ERROR, place, 63);
            return nullptr;
        }
        by_id.add_at(at, fresh);
        return fresh;
    };
    while (block.next_entry(id, tokens)) {
        // The identifier is looked up once the rest of its line is read.
        by_id.hash(id, at);

        double frequency;
        const Frequency read = read_count(tokens, token, sums, frequency);
        if (read == Frequency::missing) {
            aos() << "\tUnable to read haplotype \"" << id << "\" frequency on line" << line
                  << ", aborting reading procedure" << std::endl;
            E.error(ERROR, place, 144);
            return 0;
        }
        if (read == Frequency::refused) {
            aos() << "\tProblem reading haplotype frequency (\"" << token << "\") on line" << line
                  << " . Aborting reading file" << std::endl;
            E.error(ERROR, place, 144);
            return 0;
        }

        if (ProfileSettings::DataType == FREQUENCY) {
            def = by_id.find_hashed(id, at);
        } else {
            tokens.skip_blanks();
            const bool defined_here = !tokens.at_end();
            const int n = join_alleles(tokens, text);
            def = by_id.find_hashed(id, at);
            const bool known = def != nullptr;
            if (!defined_here && !known) {
                aos() << "\tHaplotype \"" << id << "\" listed on line" << line
                      << " is undefined. Aborting reading project." << std::endl;
                E.error(ERROR, place, 63);
                return 0;
            }
            if (!known || def->content.is_null()) {
                if (!same_loci(n, reference_loci, "haplotype", id, line, place)) return 0;
                if (!known && !(def = enter(text.c_str()))) return 0;
                if (!def->read_data(text, profile)) {
                    haplotypes.Flush();
                    aos() << "\tUnable to read haplotype definition on line" << line
                          << ", aborting reading procedure" << std::endl;
                    E.error(ERROR, place, 63);
                    return 0;
                }
            } else if (defined_here) {
                if (defined_again_notes::note(id, name)) {
                    E.error(WARNING, my_string(place) + ",  " + id + " : ", 146);
                    aos() << "\tHaplotype " << id << " defined on line " << line
                          << " has already been defined previously..." << std::endl;
                }
                if (!same_loci(n, reference_loci, "haplotype", id, line, place)) return 0;
                HaploDef again;
                if (!again.read_data(text, profile)) {
                    haplotypes.Flush();
                    aos() << "\tUnable to read haplotype definition on line" << line
                          << ". Aborting reading project." << std::endl;
                    E.error(ERROR, place, 33);
                    return 0;
                }
                if (!(again.content == def->content)) {
                    haplotypes.Flush();
                    aos() << "\tDefinition of haplotype " << id << " defined on line " << line
                          << " does not match its previous definition, aborting reading project."
                          << std::endl;
                    E.error(ERROR, place, 31);
                    return 0;
                }
            }
        }

        if (!def && !(def = enter(""))) return 0;
        const int copies = whole_copies(frequency, id, &line, place);
        if (!sums.add(copies, &line, place)) return 0;
        if (!add_entry(*this, def, copies)) {
            // The haplotype's total over the project would pass the 32-bit range.
            aos() << "\tProblem reading haplotype frequency (\"" << token << "\") on line" << line
                  << " . Aborting reading file" << std::endl;
            E.error(ERROR, place, 144);
            return 0;
        }
    }
    if (block.aborted()) return 0;

    close_block(*this, sums, place, 141, place);
    return 1;
}

int Population::New_read_genotypic_data(std::istream& in, int external, line_counter& line,
                                        my_string& buffer) {
    static const char* const place = "Population::New_read_genotypic_data()";
    BlockSums sums(*this, 2.0);
    number_of_entries = 0;
    int reference_loci = -1;

    SampleBlock block(in, external, line, buffer, name, place);
    my_string id, token;
    LineTokens tokens(buffer);
    while (block.next_entry(id, tokens)) {
        if (tokens.line_ended()) {
            aos() << "\tUnable to read genotype ID on line" << line << ", aborting reading procedure"
                  << std::endl;
            return 0;
        }
        double count = 0.0;
        const Frequency read = read_count(tokens, token, sums, count);
        if (read == Frequency::missing) {
            aos() << "\tUnable to read read genotype frequency on line" << line
                  << ". Aborting reading project" << std::endl;
            E.error(ERROR, "New_read_genotypic_data()", 149);
            return 0;
        }
        if (read == Frequency::refused) {
            aos() << "\tProblem reading genotype frequency (\"" << token << "\") on line" << line
                  << " . Aborting reading project" << std::endl;
            E.error(ERROR, place, 149);
            return 0;
        }
        if (!sums.add(count, &line, place)) return 0;
        report_below_one(count, id, &line, place);
        if (tokens.line_ended()) {
            aos() << "\tUnable to read genotype \"" << id << "\" definition on line" << line
                  << ". Aborting reading project" << std::endl;
            E.error(ERROR, place, 149);
            return 0;
        }
        tokens.skip_blanks();
        if (tokens.at_end()) {
            aos() << "\tUnable to read phenotype \"" << id << "\" definition on line" << line
                  << ". Aborting reading project" << std::endl;
            E.error(ERROR, place, 150);
            return 0;
        }
        // The gene copies are joined straight into the individual: a line
        // of a million characters is not copied once more.
        auto individual = std::make_unique<TPhenotype>();
        if (!same_loci(join_alleles(tokens, individual->text1), reference_loci, "genotype", id, line,
                       place) ||
            !alleles_valid(*this, id, individual->text1, &line, place))
            return 0;

        // The block closed on the individual's first line: its second gene
        // copy would be taken from the line after the block. The individual
        // is incomplete and the sample is refused.
        if (block.closed()) {
            aos() << "\tUnable to read genotype \"" << id << "\" definition on line" << line
                  << ", aborting reading procedure" << std::endl;
            E.error(ERROR, place, 150);
            return 0;
        }

        // The second gene copy: the whole next line, blanks included.
        if (!block.read_line(false)) return 0;
        if (first_non_blank(buffer) == '}') {
            // The block closes where this individual's second gene copy should
            // stand: the individual is incomplete and the sample is refused.
            aos() << "\tUnable to read genotype \"" << id << "\" definition on line" << line
                  << ", aborting reading procedure" << std::endl;
            E.error(ERROR, place, 150);
            return 0;
        }
        if (cut_at_brace(buffer)) block.close();
        if (opens_new_section(buffer)) {
            report_new_section(name, line, place);
            return 0;
        }
        if (in.fail() && buffer.is_null()) {
            aos() << "\tUnable to read genotype \"" << id << "\" definition on line" << line
                  << ", aborting reading procedure" << std::endl;
            E.error(ERROR, place, 150);
            return 0;
        }
        LineTokens second_tokens(buffer);
        if (!same_loci(join_alleles(second_tokens, individual->text2), reference_loci, "genotype", id, line,
                       place) ||
            !alleles_valid(*this, id, individual->text2, &line, place))
            return 0;
        // No individual, no entry: as a haplotype of frequency 0, it is
        // read and checked, and left out.
        if (count == 0.0) continue;
        number_of_entries += 2;
        individual->id = id;
        individual->count = count;
        phenotypes.Add(individual.release());
    }
    if (block.aborted()) return 0;

    close_block(*this, sums, place, 148, place);
    return 1;
}

// ---------------------------------------------------------------------------
// The older token-based readers (the format translator's project reader)

// Where the older reader stops at a haplotype whose alleles begin with a byte
// it does not take (a letter beyond ASCII, a control character): the
// haplotype, its sample and its line, for the message alone says nothing of
// where.
namespace {
void report_unreadable_start(std::istream& in, const my_string& id, const my_string& sample, int external) {
    char code[8];
    std::snprintf(code, sizeof code, "0x%02X", static_cast<unsigned>(in.peek()) & 0xFFu);
    const bool beyond_ascii = in.peek() >= 128;
    aos() << "\tThe alleles of haplotype \"" << id << "\" in the sample \"" << sample << "\" on line "
          << lines_before(in) + 1 << (external ? " of its external data file" : "") << " begin with the byte "
          << code << (beyond_ascii ? ", a character beyond ASCII" : ", a control character")
          << ", which the translator's reader of a project cannot take as the first character of the "
             "alleles. Aborting reading project."
          << std::endl;
}
} // namespace

int Population::read_gametic_data(std::istream& in, Haplo_DB& list, int external) {
    static const char* const place = "Population::read_gametic_data()";
    BlockSums sums(*this, 1.0);
    number_of_entries = 0;
    HaploIndex by_id(list);
    for (;;) {
        if (!next_data_line(in)) {
            if (in.eof() || in.fail()) {
                // An external file needs no closing brace; its sizes are
                // settled as after one.
                if (external) break;
                in.clear();
                aos() << " ** read gametic data1_l_172:the character is not the expected one c:" << std::endl;
                E.error(ERROR, place, 100);
                return 0;
            }
            break; // closing brace
        }
        my_string id;
        in >> id;
        if (in.fail() || id.is_null()) {
            E.error(ERROR, place, 142);
            return 0;
        }
        // The frequency starts at the first digit of the line.
        char c;
        bool digit = false;
        while (in.get(c)) {
            if (c == '\n' || c == '#') break;
            if (c >= '0' && c <= '9') {
                in.putback(c);
                digit = true;
                break;
            }
        }
        my_string token;
        if (!digit || !token.read_token(in)) {
            E.error(ERROR, place, 144);
            return 0;
        }
        // read_token consumed the blank, tab or line end after the frequency:
        // put it back, so that a line ending here is seen as ending (the
        // stream's end, when it stopped the token, has nothing to put back).
        if (!in.eof()) in.unget();
        double frequency;
        if (!sums.count(my_atof(token.c_str()), frequency)) {
            E.error(ERROR, place, 144);
            return 0;
        }
        HaploDef* def = by_id.find(id);
        if (!def) {
            def = new HaploDef;
            def->id = id;
            if (!list.definitions.Add(def)) {
                delete def;
                E.error(ERROR, place, 143);
                return 0;
            }
            by_id.add(def);
        }
        // Whatever follows the frequency on its line: the alleles, or nothing.
        while (in.peek() == ' ' || in.peek() == '\t' || in.peek() == '\r')
            in.get();
        const bool line_ends = in.peek() == '\n' || in.peek() == EOF || in.peek() == '#';
        if (ProfileSettings::DataType != FREQUENCY) {
            if (def->content.is_null()) {
                if (line_ends) {
                    E.error(ERROR, place, 145);
                    return 0;
                }
                if (!is_printable_char(static_cast<char>(in.peek()))) {
                    aos() << " ** read gametic data2_l_285:the character is not the expected one c:"
                          << static_cast<char>(in.peek()) << std::endl;
                    report_unreadable_start(in, id, name, external);
                    E.error(ERROR, place, 100);
                    return 0;
                }
                if (!def->read_data(in, profile)) return 0;
            } else if (!line_ends) {
                if (defined_again_notes::note(id, name))
                    E.error(WARNING, my_string(place) + ",  " + id + " : ", 146);
                HaploDef again;
                if (!again.read_data(in, profile) || !(again.content == def->content)) {
                    E.error(ERROR, place, 31);
                    return 0;
                }
            }
        }
        const int copies = whole_copies(frequency, id, nullptr, place);
        if (!sums.add(copies, nullptr, place)) return 0;
        if (!add_entry(*this, def, copies)) {
            // The haplotype's total over the project would pass the 32-bit range.
            E.error(ERROR, place, 144);
            return 0;
        }
        if (in.eof()) {
            E.error(ERROR, place, 147);
            return 0;
        }
    }
    close_block(*this, sums, place, 141, "Population::read_gametic_data()");
    return 1;
}

int Population::read_genotypic_data(std::istream& in, int external) {
    static const char* const place = "Population::read_genotypic_data()";
    // The block's size counts whole individuals.
    BlockSums sums(*this, 2.0);
    int individuals = 0;
    for (;;) {
        if (!next_data_line(in)) {
            if (in.eof() || in.fail()) {
                // An external file needs no closing brace; its sizes are
                // settled as after one (gene copies, not individuals).
                if (external) break;
                E.error(ERROR, place, 64);
                return 0;
            }
            break;
        }
        my_string id, token;
        id.read_token(in);
        token.read_token(in);
        // Put back the delimiter read_token consumed after the frequency, so
        // that a line ending there gives an empty first gene copy instead of
        // the next line.
        if (!in.eof()) in.unget();
        double frequency;
        if (!sums.count(my_atof(token.c_str()), frequency)) {
            E.error(ERROR, place, 149);
            return 0;
        }
        my_string first, second;
        first.read_line(in);
        if (first.length() > 0 && first[first.length() - 1] == '\r') first.remove(first.length() - 1, 1);
        rm_blanks_at_end(first);
        while (first.length() > 0 && (first[0] == ' ' || first[0] == '\t'))
            first.remove(0, 1);
        if (first.is_null()) {
            E.error(ERROR, place, 150);
            return 0;
        }
        second.read_line(in);
        if (second.length() > 0 && second[second.length() - 1] == '\r') second.remove(second.length() - 1, 1);
        rm_blanks_at_end(second);
        while (second.length() > 0 && (second[0] == ' ' || second[0] == '\t'))
            second.remove(0, 1);
        if (!alleles_valid(*this, id, first, nullptr, place) || !alleles_valid(*this, id, second, nullptr, place))
            return 0;
        if (!sums.add(std::trunc(frequency), nullptr, place)) return 0;
        report_below_one(frequency, id, nullptr, place);
        // No individual, no entry (as a haplotype of frequency 0).
        if (frequency != 0.0) {
            auto* phenotype = new TPhenotype;
            phenotype->id = id;
            phenotype->count = frequency;
            phenotype->text1 = first;
            phenotype->text2 = second;
            phenotypes.Add(phenotype);
            ++individuals;
        }
        if (in.eof()) {
            E.error(ERROR, place, 151);
            return 0;
        }
    }
    number_of_entries = individuals;
    close_block(*this, sums, place, 148, "Population::read_genotypic_data()");
    return 1;
}

// ---------------------------------------------------------------------------
// Haplotypes defined again

bool defined_again_notes::open_ = false;
long long defined_again_notes::count_ = 0;
my_string defined_again_notes::last_id_;
my_string defined_again_notes::last_sample_;

defined_again_notes::defined_again_notes() {
    open_ = true;
    count_ = 0;
}

defined_again_notes::~defined_again_notes() {
    if (count_ > shown)
        aos() << "\tAnd " << count_ - shown
              << " more haplotypes are defined again likewise (data already defined), the last \"" << last_id_
              << "\" in the sample \"" << last_sample_ << "\"" << std::endl;
    open_ = false;
    count_ = 0;
}

bool defined_again_notes::note(const my_string& id, const my_string& sample) {
    if (!open_ || ++count_ <= shown) return true;
    last_id_ = id;
    last_sample_ = sample;
    return false;
}
