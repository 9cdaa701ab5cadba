#include "struct.h"

#include <cstdint>
#include <istream>
#include <new>
#include <ostream>
#include <streambuf>
#include <string>

#include "../datamodel/hashpos.h"
#include "../foundation/public.h"
#include "../settings/settings.h"
#include "../settings/xml.h"
#include "sample.h"

int NbGroupsRead = 0;

namespace {

const char* const reader_place = "Structure::NewReadStructure";

// Lines read outside group blocks before the reader gives up on a section.
constexpr int max_section_lines = 9999;

// A read-only stream buffer over a piece of text, so that the project lexer's
// name reader can take the names of one line.
class TextBuffer : public std::streambuf {
  public:
    TextBuffer(const char* text, int length) {
        char* begin = const_cast<char*>(text);
        setg(begin, begin, begin + length);
    }
};

uint64_t hash_name(const my_string& s) {
    // FNV-1a over the bytes, then spread over all 64 bits.
    uint64_t h = 1469598103934665603ULL;
    for (int i = 0; i < s.length(); ++i) {
        h ^= static_cast<unsigned char>(s[i]);
        h *= 1099511628211ULL;
    }
    return mix_bits(h);
}

// Reads the next line into text and counts it; false, with the text emptied
// and the counter unchanged, when the stream holds no further line.
bool next_line(std::istream& in, my_string& text, line_counter& line) {
    if (!in.good()) {
        text = "";
        return false;
    }
    text.read_line(in);
    if (in.fail() && text.is_null()) return false;
    ++line;
    return true;
}

void skip_leading_blanks(std::istream& in) {
    while (in.peek() == ' ' || in.peek() == '\t')
        in.get();
}

int refuse_group_count(int expected, int found) {
    aos() << "\tInvalid number of groups defined. " << expected << "were expected, while " << found
          << " have been found!\n"
          << "\tCheck your [[Structure]] section, for missing group or unquoted sample names\n"
          << "\tAborting reading project." << std::endl;
    E.error(ERROR, reader_place, 47);
    return 0;
}

// A member text without a double quote gives no names, so an unquoted or
// single-quoted sample name there would leave its group without a word (and
// the analyses of the structure with fewer samples than the user listed).
void report_unquoted_entry(const char* text, int length, int group, int line) {
    std::string entry;
    for (int k = 0; k < length; ++k)
        if (text[k] != '{' && text[k] != '}') entry += text[k];
    const std::size_t first = entry.find_first_not_of(" \t\r");
    if (first == std::string::npos) return;
    entry = entry.substr(first, entry.find_last_not_of(" \t\r") - first + 1);
    aos() << "\tWarning: Entry \"" << entry << "\" of Group #" << group + 1 << " on line " << line
          << " is ignored: sample names must be put within double quotes" << std::endl;
    E.error(WARNING, reader_place, 51);
}

std::ostream& rule(std::ostream& out, char c, int n) {
    for (int k = 0; k < n; ++k)
        out << c;
    return out;
}

// Appends a member, growing a full array by its own size rather than by the
// growth step, so that a group of many thousand samples fills in linear time;
// the growth step stays as it was.
int append_member(MY_TIArrayAsVector<Population>& group, Population* p) {
    const int step = group.delta;
    if (group.count == group.capacity && group.capacity > step) group.delta = group.capacity;
    const int added = group.Add(p);
    group.delta = step;
    return added;
}

MY_TIArrayAsVector<Population>* copy_of_group(const MY_TIArrayAsVector<Population>& src) {
    auto* a = new MY_TIArrayAsVector<Population>(src.capacity - 1, src.delta);
    a->owns_elements = 0;
    for (int k = 0; k < src.count; ++k)
        a->table[k] = src.table[k];
    a->count = src.count;
    return a;
}

} // namespace

// Positions of the samples of a set by name, the first sample of each name
// winning, and the group each sample was placed in; built on first use so
// that placing every member of a structure costs one pass over the set.
class Structure::SampleIndex {
  public:
    explicit SampleIndex(Samples& set) : set_(set) {}

    // Position of the first sample named name; -1 when there is none.
    int find(const my_string& name) {
        build();
        return positions_.find(hash_name(name),
                               [&](int32_t k) { return set_.samples.table[k]->name == name; });
    }
    Population* sample(int k) { return set_.samples.table[k]; }
    // The group holding sample k, -1 while it is in none.
    int& group_of(int k) { return group_of_[k]; }

  private:
    void build() {
        if (built_) return;
        built_ = true;
        const int n = set_.samples.count;
        positions_.clear(n);
        group_of_.Reallocate(n + 1);
        for (int k = 0; k < n; ++k) {
            group_of_[k] = -1;
            Population* p = set_.samples.table[k];
            if (!p) continue;
            const uint64_t h = hash_name(p->name);
            if (positions_.find(h, [&](int32_t j) { return set_.samples.table[j]->name == p->name; }) < 0)
                positions_.add(h, k);
        }
    }

    Samples& set_;
    HashedPositions positions_;
    MY_TArrayAsVector<int> group_of_;
    bool built_ = false;
};

Structure::Structure() {}

Structure::Structure(const ProfileSettings& p) {
    initialize(&p);
}

Structure::~Structure() {
    reset();
}

void Structure::initialize(const ProfileSettings* p) {
    // Nothing to free on a fresh object; a used one gives its groups back
    // instead of losing them.
    reset();
    if (p) profile = *p;
    NbGroups = p ? p->NbGroups : 0;
}

void Structure::reset() {
    if (groups) {
        for (int g = 0; g < NbGroups; ++g)
            delete groups[g];
    }
    delete[] groups;
    delete[] member_counts;
    groups = nullptr;
    member_counts = nullptr;
    total_members = 0;
    NbGroups = 0;
}

int Structure::members_held(int g) const {
    if (g >= NbGroups || !groups || !member_counts || !groups[g]) return 0;
    const int n = member_counts[g];
    return n < groups[g]->count ? n : groups[g]->count;
}

MY_TIArrayAsVector<Population>* Structure::new_group_array() {
    auto* a = new MY_TIArrayAsVector<Population>(10, 10);
    a->owns_elements = 0;
    return a;
}

bool Structure::make_group_tables() {
    member_counts = new (std::nothrow) int[NbGroups]();
    groups = new (std::nothrow) MY_TIArrayAsVector<Population>*[NbGroups]();
    if (member_counts && groups) return true;
    delete[] member_counts;
    delete[] groups;
    member_counts = nullptr;
    groups = nullptr;
    return false;
}

Structure& Structure::operator=(const Structure& other) {
    if (this == &other) return *this;
    reset();
    profile = other.profile;
    name = other.name;
    total_members = other.total_members;
    NbGroups = other.NbGroups;
    if (NbGroups <= 0 || !other.groups || !other.member_counts) return *this;
    if (!make_group_tables()) {
        reset();
        E.error(MEMORY, "Structure::operator=()", 0);
        return *this;
    }
    for (int g = 0; g < NbGroups; ++g) {
        member_counts[g] = other.member_counts[g];
        if (other.groups[g]) groups[g] = copy_of_group(*other.groups[g]);
    }
    return *this;
}

int Structure::has_population(const Population* p) const {
    for (int g = 0; g < NbGroups; ++g) {
        const int n = members_held(g);
        for (int k = 0; k < n; ++k)
            if (groups[g]->table[k] == p) return 1;
    }
    return 0;
}

int Structure::build_one_loci_str(Samples* one_locus, Structure* source) {
    reset();
    profile = one_locus->profile;
    name = source->name;
    total_members = source->total_members;
    NbGroups = source->NbGroups;
    if (NbGroups <= 0) return 1;
    if (!make_group_tables()) {
        reset();
        E.error(MEMORY, "Structure::build_one_loci_str()", 0);
        return 0;
    }
    for (int g = 0; g < NbGroups; ++g) {
        groups[g] = new_group_array();
        member_counts[g] = source->member_counts ? source->member_counts[g] : 0;
    }
    SampleIndex index(*one_locus);
    for (int g = 0; g < NbGroups; ++g) {
        const int n = source->members_held(g);
        for (int k = 0; k < n; ++k) {
            const Population* member = source->groups[g]->table[k];
            const int at = one_locus->samples.count > 0 && member ? index.find(member->name) : -1;
            if (at >= 0 && append_member(*groups[g], index.sample(at))) continue;
            aos() << "\tStructure::build_one_loci_str(): impossible to reproduce structure" << std::endl;
            // The counts describe what was built, so that a caller that goes
            // on with the incomplete structure never reads past a group.
            total_members = 0;
            for (int h = 0; h < NbGroups; ++h) {
                member_counts[h] = groups[h]->count;
                total_members += member_counts[h];
            }
            return 0;
        }
    }
    return 1;
}

int Structure::place_sample(SampleIndex& index, const my_string& sample_name, int i, int line) {
    const int k = index.find(sample_name);
    if (k >= 0) {
        const int g = index.group_of(k);
        if (g >= 0) {
            aos() << "\tError: Sample \"" << sample_name << "\" defined in Group #" << i + 1 << " on line "
                  << line << " has been alredy included in group #" << g + 1 << ".\n"
                  << "\tAborting reading project." << std::endl;
            E.error(ERROR, reader_place, 206);
            return 0;
        }
        if (append_member(*groups[i], index.sample(k))) {
            index.group_of(k) = i;
            ++member_counts[i];
            ++total_members;
            return 1;
        }
    }
    aos() << "\tError: Sample \"" << sample_name << "\" defined in Group #" << i + 1 << " on line " << line
          << " has not been defined in the [Samples] section.\n"
          << "\tAborting reading project." << std::endl;
    E.error(ERROR, reader_place, 51);
    return 0;
}

int Structure::place_names(SampleIndex& index, const char* text, int length, bool pass_braces, int i,
                           int line) {
    TextBuffer buffer(text, length);
    std::istream in(&buffer);
    my_string sample_name;
    for (;;) {
        if (pass_braces) {
            // The group's closing brace stands between names of the same line.
            while (in.peek() == ' ' || in.peek() == '\t' || in.peek() == '\r')
                in.get();
            if (in.peek() == '}') {
                in.get();
                continue;
            }
        }
        if (!get_qstring(in, sample_name)) return 1;
        if (!place_sample(index, sample_name, i, line)) return 0;
    }
}

int Structure::take_member_text(SampleIndex& index, const my_string& line_text, int from, bool pass_braces,
                                int i, int line) {
    if (line_text.contains('"'))
        return place_names(index, line_text.c_str() + from, line_text.length() - from, pass_braces, i, line);
    report_unquoted_entry(line_text.c_str() + from, line_text.length() - from, i, line);
    return 1;
}

int Structure::read_group(std::ifstream& in, SampleIndex& index, int i, line_counter& line,
                          my_string& current) {
    member_counts[i] = 0;
    if (!groups[i]) groups[i] = new_group_array();
    const int equal_sign = current.find_first_of('=');
    if (equal_sign < 0) {
        checkForPresenceOfEqualSign(current, "Group", line);
    } else {
        // Braces inside a name between double quotes are part of the name.
        const int brace = find_unquoted(current, '{');
        bool opened = brace >= 0;
        // Without a brace the names follow the "=": the keyword is no name.
        const int from = opened ? brace + 1 : equal_sign + 1;
        if (!take_member_text(index, current, from, false, i, line)) return 0;
        if (find_unquoted(current, '}') < 0) {
            my_string upper;
            while (next_line(in, current, line)) {
                clearLineAfterPoundSign(current);
                upper = current;
                upper.to_upper();
                if (upper.contains("[MANTEL]")) return 2;
                const int open_at = find_unquoted(current, '{');
                const bool closes = find_unquoted(current, '}') >= 0;
                int start = 0;
                if (open_at >= 0) {
                    start = open_at + 1;
                } else if (!opened) {
                    if (!closes) continue;
                    aos() << "\tError: Missing opening brace in Group #" << i + 1
                          << ". Aborting reading project" << std::endl;
                    E.error(ERROR, reader_place, 50);
                    return 0;
                }
                if (!take_member_text(index, current, start, open_at < 0 && closes, i, line)) return 0;
                opened = true;
                if (closes) break;
            }
        }
    }
    if (member_counts[i] == 0) {
        aos() << "\t\tError while exploring structure of Group # " << i + 1
              << ". It does not contain any population sample\n"
              << "\t\t\tCheck your [[Structure]] section, for unquoted sample names\n"
              << "\t\tAborting reading project." << std::endl;
        E.error(ERROR, reader_place, 205);
        return 0;
    }
    return 1;
}

int Structure::NewReadStructure(std::ifstream& in, ProfileSettings& project_profile, Samples& samples,
                                line_counter& line, my_string& current, bool& name_seen, bool& nbgroups_seen,
                                bool& individual_level_seen, bool& group_seen) {
    reset();
    profile = project_profile;
    NbGroupsRead = 0;
    SampleIndex index(samples);
    int groups_read = 0;
    int section_lines = 0;
    my_string upper;
    while (in.good() && section_lines < max_section_lines) {
        if (!next_line(in, current, line)) break;
        ++section_lines;
        if (current.is_null()) continue;
        skip_leading_blanks(in);
        clearLineAfterPoundSign(current);
        upper = current;
        upper.to_upper();

        if (upper.contains("[MANTEL]")) break;

        if (upper.contains("STRUCTURENAME")) {
            name_seen = true;
            if (!checkForPresenceOfEqualSign(current, "StructureName", line)) continue;
            if (current.contains("EXTERN")) {
                E.error(ERROR, "Structure::NewReadStructure()", 195);
                aos()
                    << "\tWarning: External definition of the GENETIC STRUCTURE is not possible anymore.\n"
                    << "\tPlease incorporate it into the project. Skipping reading of the Genetic structure."
                    << std::endl;
                break;
            }
            my_string value;
            if (!getQuotedString(current, value, "StructureName", line)) {
                aos() << "\tWarning: Bad value assigned to StructureName on line " << line << std::endl;
                refuse_keyword_value("StructureName", line, reader_place, 46);
                return 0;
            }
            name = value;
            continue;
        }

        if (upper.contains("NBGROUPS")) {
            nbgroups_seen = true;
            if (!checkForPresenceOfEqualSign(current, "NbGroups", line)) continue;
            double value = 0.0;
            // A count that cannot be read would leave the groups that follow
            // unread: the project is refused.
            if (!getValue(current, value, "NbGroups", line) || !truncates_to_int(value)) {
                refuse_keyword_value("NbGroups", line, reader_place, 47);
                return 0;
            }
            const int count = static_cast<int>(value);
            // The groups are made for the count they are read against; a new
            // count can no longer be met.
            if (groups && count != NbGroups) return refuse_group_count(count, groups_read);
            NbGroups = count;
            continue;
        }

        if (upper.contains("DISTMATLABEL")) {
            aos() << "\tWarning: Keyword \"DistMatLabel\" is obsolete. Skipping keyword." << std::endl;
            continue;
        }

        if (upper.contains("INDIVIDUALLEVEL")) {
            individual_level_seen = true;
            aos() << "\tWarning: Keyword \"IndividualLevel\" defined on line " << line
                  << " is obsolete. Activation of this option is now made through the interface."
                  << std::endl;
            continue;
        }

        if (!upper.contains("GROUP")) continue;

        group_seen = true;
        if (NbGroups == 0) {
            aos() << "\tError: Unexpected \"Group\" section found on line " << line
                  << ". Expected number of group is zero. Check that \"NbGroups\" has "
                  << "been previously defined. Aborting reading project." << std::endl;
            E.error(ERROR, reader_place, 49);
            return 0;
        }
        // A negative count can never be met: the section is refused as for a
        // missing group.
        if (NbGroups < 0) break;
        // Every group holds samples of its own: more groups than samples can
        // never be met, and the tables are not made for such a count.
        if (!groups && NbGroups > samples.samples.count) {
            aos() << "\tInvalid number of groups defined. " << NbGroups
                  << " groups were declared, while only " << samples.samples.count
                  << " samples are defined.\n"
                  << "\tAborting reading project." << std::endl;
            E.error(ERROR, reader_place, 47);
            return 0;
        }
        if (!groups && !make_group_tables()) {
            reset();
            E.error(MEMORY, reader_place, 0);
            return 0;
        }
        if (groups_read == NbGroups) return 1;
        const int outcome = read_group(in, index, groups_read, line, current);
        if (outcome == 0) return 0;
        if (outcome == 2) break;
        ++groups_read;
    }

    if (groups_read == NbGroups) return 1;
    return refuse_group_count(NbGroups, groups_read);
}

std::ostream& Structure::write_section(std::ostream& out, bool document) const {
    if (NbGroups <= 0) return out;
    out << "\n\t[[Structure]]\n\n";
    out << "\t\tStructureName = \"";
    put_project_text(out, name, document) << "\"\n";
    out << "\t\tNbGroups = " << NbGroups << "\n";
    for (int g = 0; g < NbGroups; ++g) {
        out << "\t#Group" << g + 1 << "\n";
        out << "\t\tGroup={\n\t\t";
        const int n = members_held(g);
        for (int k = 0; k < n; ++k) {
            const Population* p = groups[g]->table[k];
            if (!p) continue;
            out << "\"";
            put_project_text(out, p->name, document) << "\"\n\t\t";
        }
        out << "}\n" << std::endl;
    }
    return out;
}

std::ostream& operator<<(std::ostream& out, const Structure& s) {
    return s.write_section(out, false);
}

std::ostream& Structure::print_in_document(std::ostream& document) const {
    return write_section(document, true);
}

std::ostream& Structure::print_structure(std::ostream& out) const {
    out << "\n";
    rule(out, '=', 65) << "\n  AMOVA ANALYSIS";
    out << "\n";
    rule(out, '=', 65) << "\n\n";
    out << "\n";
    rule(out, '-', 27) << "\n";
    out << "Genetic structure to test :\n";
    rule(out, '-', 27) << "\n\n";
    out << "No. of Groups = " << NbGroups << "\n\n";
    print_in_document(out);
    rule(out, '-', 27) << "\n";
    out << std::endl;
    return out;
}
