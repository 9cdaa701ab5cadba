#include "hapdef.h"

#include <algorithm>
#include <istream>
#include <ostream>

#include "../foundation/public.h"
#include "../project/profile.h"
#include "../settings/settings.h"
#include "alldb.h"

namespace {
// Whether c may stand in an allele text of the data type (DNA, RFLP and
// MICROSAT only): the data type's own characters, the locus separator and the
// missing-data character.
bool accepted(char c, TDataType type, char missing, char separator) {
    if (separator != 0 && c == separator) return true;
    if (c == missing) return true;
    switch (type) {
    case DNA:
        // Any letter, so that IUPAC ambiguity codes and U pass; 0 to 3 are the
        // numeric nucleotide codes.
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-' || (c >= '0' && c <= '3');
    case RFLP:
        return c == '0' || c == '1' || c == '-';
    case MICROSAT:
        return c >= '0' && c <= '9';
    default:
        return false;
    }
}

int invalid_data_message(TDataType type) {
    switch (type) {
    case RFLP:
        return 25;
    case MICROSAT:
        return 27;
    default:
        return 26;
    }
}

bool checked_type(TDataType type) {
    return type == DNA || type == RFLP || type == MICROSAT;
}

// Removes trailing blanks and tabs, but only when the text ends in a blank,
// and never its first character.
void trim(my_string& text) {
    int n = text.length();
    if (n == 0 || text[n - 1] != ' ') return;
    int keep = n;
    while (keep > 1 && (text[keep - 1] == ' ' || text[keep - 1] == '\t'))
        --keep;
    text.remove(keep, n - keep);
}

enum class Scan { keep, skip, invalid };

void report_invalid(TDataType type) {
    E.error(ERROR, "HaploDef::read_data()", invalid_data_message(type));
}

// The scan of an allele text, character by character: what it does with c is
// keep it, skip it (a blank, or anything after a '#', which starts a comment)
// or stop at an invalid character (reported). The data type, missing-data
// character and locus separator are taken once per text, which keeps the
// scan of a sequence of a million characters a tight loop.
class AlleleScan {
  public:
    AlleleScan(TDataType type, char missing)
        : type_(type), missing_(missing), separator_(ProfileSettings::LocusSeparator) {}
    Scan operator()(char c) {
        if (accepted(c, type_, missing_, separator_)) return comment_ ? Scan::skip : Scan::keep;
        if (c == '#') {
            comment_ = true;
            return Scan::skip;
        }
        if (c == ' ') return Scan::skip;
        report_invalid(type_);
        return Scan::invalid;
    }

  private:
    TDataType type_;
    char missing_;
    char separator_;
    bool comment_ = false;
};

// Whether allele[0, n) is a whole number from 0 to max_microsat_size in
// plain decimal digits (no sign, point, exponent or base prefix).
bool whole_size(const char* allele, int n) {
    if (n == 0) return false;
    int64_t value = 0;
    for (int i = 0; i < n; ++i) {
        if (allele[i] < '0' || allele[i] > '9') return false;
        value = 10 * value + (allele[i] - '0');
        if (value > max_microsat_size) return false;
    }
    return true;
}

// The scanned content of a microsatellite definition holds digits, the
// missing-data character and separators only; its sizes must also fit.
bool microsat_sizes_fit(const my_string& content, char missing) {
    my_string bad;
    if (microsat_alleles_whole(content, ProfileSettings::LocusSeparator, missing, nullptr, bad)) return true;
    aos() << "\tMicrosatellite allele \"" << bad << "\" is not a whole number from 0 to " << max_microsat_size
          << std::endl;
    E.error(ERROR, "HaploDef::read_data()", 121);
    return false;
}

// With a locus separator, the scan has passed each character of an RFLP
// definition; each token must also be one restriction site ("110" is none).
bool rflp_sites_single(const my_string& content, char missing) {
    my_string bad;
    if (rflp_states_valid(content, ProfileSettings::LocusSeparator, missing, nullptr, bad)) return true;
    aos() << "\tRFLP state \"" << bad << "\" is not a restriction-site state (0, 1, - or the missing-data character)"
          << std::endl;
    report_invalid(RFLP);
    return false;
}

TAllele* allele_at(const TAlleleDB* db, int i, int k) {
    if (i < 0 || i >= db->loci.count) return nullptr;
    const TLocus* locus = db->loci.table[i];
    if (k < 0 || k >= locus->alleles.count) return nullptr;
    return locus->alleles.table[k];
}
// The characters `accepted` takes for one data type, missing-data character
// and locus separator, in a table: the usual allele text is then checked by
// one look-up per character. Kept per thread and made again only when the
// profile differs from the last text's.
class AcceptedChars {
  public:
    static const AcceptedChars& of(TDataType type, char missing, char separator) {
        thread_local AcceptedChars table;
        if (!table.made_ || table.type_ != type || table.missing_ != missing || table.separator_ != separator)
            table.make(type, missing, separator);
        return table;
    }
    bool operator()(char c) const { return accepts_[static_cast<unsigned char>(c)]; }

  private:
    void make(TDataType type, char missing, char separator) {
        for (int c = 0; c < 256; ++c)
            accepts_[c] = accepted(static_cast<char>(c), type, missing, separator);
        type_ = type;
        missing_ = missing;
        separator_ = separator;
        made_ = true;
    }
    bool accepts_[256] = {};
    TDataType type_ = DNA;
    char missing_ = 0;
    char separator_ = 0;
    bool made_ = false;
};

// Keeps the accepted characters of text[0, n) as the content; false at an
// invalid character (reported).
bool scan_alleles(my_string& content, const char* text, int n, TDataType type, char missing) {
    // A sequence may run to a million characters: the text is copied once
    // and the kept characters moved down in place.
    content.assign(text, n);
    const AcceptedChars& accepted_char = AcceptedChars::of(type, missing, ProfileSettings::LocusSeparator);
    int i = 0;
    while (i < n && accepted_char(text[i]))
        ++i;
    if (i == n) return true; // the usual text: no blank, comment or invalid character
    char* kept_text = content.data();
    int kept = i;
    AlleleScan scan_of(type, missing);
    for (; i < n; ++i) {
        const Scan scan = scan_of(text[i]);
        if (scan == Scan::invalid) {
            content.remove(kept, content.length() - kept);
            return false;
        }
        if (scan == Scan::keep) kept_text[kept++] = text[i];
    }
    content.remove(kept, content.length() - kept);
    return true;
}
} // namespace

namespace {
// Whether every allele of text passes valid(start, length): with a separator
// the non-empty pieces between separators, blanks and tabs, without one the
// single characters. The first allele that does not pass, nor is the
// missing-data character alone or `also`, goes into bad.
template <class Valid>
bool every_allele(const my_string& text, char separator, char missing, const my_string* also, my_string& bad,
                  Valid valid) {
    const char* t = text.c_str();
    const int n = text.length();
    auto allowed = [&](int start, int length) {
        if (length == 1 && t[start] == missing) return true;
        if (also && also->length() == length && std::equal(t + start, t + start + length, also->c_str()))
            return true;
        if (valid(t + start, length)) return true;
        bad.assign(t + start, length);
        return false;
    };
    if (separator == 0) {
        for (int i = 0; i < n; ++i)
            if (!allowed(i, 1)) return false;
        return true;
    }
    int start = 0;
    for (int i = 0; i <= n; ++i) {
        if (i < n && t[i] != separator && t[i] != ' ' && t[i] != '\t') continue;
        if (i > start && !allowed(start, i - start)) return false;
        start = i + 1;
    }
    return true;
}
} // namespace

bool microsat_alleles_whole(const my_string& text, char separator, char missing, const my_string* also,
                            my_string& bad) {
    return every_allele(text, separator, missing, also, bad, whole_size);
}

bool rflp_states_valid(const my_string& text, char separator, char missing, const my_string* also,
                       my_string& bad) {
    return every_allele(text, separator, missing, also, bad, [](const char* allele, int n) {
        return n == 1 && (allele[0] == '0' || allele[0] == '1' || allele[0] == '-');
    });
}

HaploDef::HaploDef()
    : alleles(MY_TIArrayAsVector<TAllele>::no_table, 10), dist_mat_index(-1), total_count(0) {
    alleles.owns_elements = 0;
}

HaploDef::HaploDef(const char* id_text, const char* text)
    : alleles(MY_TIArrayAsVector<TAllele>::no_table, 10), dist_mat_index(-1), id(id_text), content(text),
      total_count(0) {
    alleles.owns_elements = 0;
}

HaploDef::HaploDef(const HaploDef& other) : HaploDef() {
    *this = other;
}

HaploDef::~HaploDef() = default;

HaploDef& HaploDef::operator=(const HaploDef& other) {
    if (this == &other) return *this;
    id = other.id;
    dist_mat_index = other.dist_mat_index;
    content = other.content;
    total_count = other.total_count;
    alleles.Reallocate(other.alleles.count);
    for (int i = 0; i < other.alleles.count; ++i)
        alleles.Add(other.alleles.table[i]);
    return *this;
}

// DNA, RFLP and microsatellite definitions are scanned character by
// character; STANDARD definitions are taken as they are and FREQUENCY data
// have none. Both readers take one line: a text to its first line end, a
// stream to its line end, a 255 byte or its end.

int HaploDef::read_data(my_string& text, ProfileSettings& profile) {
    const TDataType type = ProfileSettings::DataType;
    if (type == STANDARD) {
        content = text;
        trim(content);
        return 1;
    }
    if (type == FREQUENCY) {
        content = "";
        return 1;
    }
    if (!checked_type(type)) {
        trim(content);
        return 1;
    }
    int end = 0;
    while (end < text.length() && text[end] != '\n')
        ++end;
    if (!scan_alleles(content, text.c_str(), end, type, profile.MissingData) || content.is_null()) return 0;
    if (type == MICROSAT && !microsat_sizes_fit(content, profile.MissingData)) return 0;
    if (type == RFLP && !rflp_sites_single(content, profile.MissingData)) return 0;
    trim(content);
    return 1;
}

int HaploDef::read_data(std::istream& in, ProfileSettings& profile) {
    const TDataType type = ProfileSettings::DataType;
    if (type == STANDARD) {
        content.read_line(in);
        int n = content.length();
        if (n > 0 && content[n - 1] == '\r') content.remove(n - 1, 1);
        trim(content);
        return 1;
    }
    if (type == FREQUENCY) {
        content = "";
        skip_comments(in);
        return 1;
    }
    if (!checked_type(type)) {
        trim(content);
        return 1;
    }
    enum { line_end, stop_byte, file_end } ending = file_end;
    my_string line;
    for (char c; in.get(c);) {
        if (static_cast<unsigned char>(c) == 255) {
            ending = stop_byte;
            break;
        }
        if (c == '\n') {
            ending = line_end;
            break;
        }
        line += c;
    }
    // A carriage return before the line feed belongs to the line end of
    // files written with CR LF line ends.
    if (ending == line_end && line.length() > 0 && line[line.length() - 1] == '\r')
        line.remove(line.length() - 1, 1);
    if (!scan_alleles(content, line.c_str(), line.length(), type, profile.MissingData)) return 0;
    if (ending == file_end) {
        if (type == MICROSAT) E.error(ERROR, "HaploDef::read_data()", 27);
        return 0;
    }
    if (content.is_null()) return 0;
    if (type == MICROSAT && !microsat_sizes_fit(content, profile.MissingData)) return 0;
    if (type == RFLP && !rflp_sites_single(content, profile.MissingData)) return 0;
    // The text before a stop byte is kept as it is.
    if (ending == line_end) trim(content);
    return 1;
}

void HaploDef::build_haplovect(TAlleleDB* db, const char& separator, int pop, double weight) {
    alleles.Reallocate(separator == 0 ? content.length() : db->loci.count);
    if (separator == 0) {
        for (int i = 0; i < content.length(); ++i) {
            int k = db->InsertAllPos(i, content[i], weight, pop);
            alleles.Add(allele_at(db, i, k));
        }
        return;
    }
    int locus = 0;
    my_string token;
    for (int i = 0; i <= content.length(); ++i) {
        if (i < content.length() && content[i] != separator) {
            token += content[i];
            continue;
        }
        if (token.is_null()) continue;
        int k = db->InsertAllPos(locus, token, weight, pop);
        alleles.Add(allele_at(db, locus, k));
        ++locus;
        token = "";
    }
}

int HaploDef::hasSameAllelicContent(const HaploDef& d) const {
    int n = alleles.count;
    if (n == 0) return 1;
    if (d.alleles.count != n) return 0;
    for (int i = 0; i < n; ++i)
        if (d.alleles.table[i] != alleles.table[i]) return 0;
    return 1;
}

bool operator==(const HaploDef& a, const HaploDef& b) {
    return a.id == b.id;
}

std::ostream& operator<<(std::ostream& out, HaploDef& d) {
    if (d.content.is_null()) return out << ' ' << d.id;
    return out << d.id << '\t' << d.content;
}

int* put_gene_copy_rows(const MY_TIArrayAsVector<PHaploDef>& list, int* rows) {
    for (int e = 0; e < list.count; ++e) {
        const PHaploDef& entry = *list.table[e];
        const int row = entry.def->dist_mat_index;
        if (entry.pairs_with_next && e + 1 < list.count) {
            const int second = list.table[++e]->def->dist_mat_index;
            for (int32_t c = 0; c < entry.count; ++c) {
                *rows++ = row;
                *rows++ = second;
            }
        } else {
            rows = std::fill_n(rows, entry.count > 0 ? entry.count : 0, row);
        }
    }
    return rows;
}
