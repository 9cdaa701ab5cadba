/*
 * Reads the list of distinct haplotypes, indexes it by identifier, ties it to the rows of a
 * distance matrix and writes it out. Two readers fill the definitions: NewReadHaplotypeList goes
 * line by line and compares locus counts, while open goes keyword by keyword through get_settings
 * and read_id_content to read_haplotype. Both look an identifier up in a HaploIndex before adding
 * it, so a repeated one is refused, and both leave the checking of the alleles to
 * HaploDef::read_data. The index borrows its pointers from the list, so it must not be used once
 * the list has been emptied.
 */
#include "hapldb.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <istream>
#include <limits>
#include <memory>
#include <new>
#include <ostream>
#include <utility>

#include "../foundation/public.h"
#include "../project/dmat.h"
#include "../settings/settings.h"
#include "hashpos.h"

namespace {
// Plain ASCII ranges keep the answer independent of the locale. Bytes above 127 fail whether char
// is signed (they are negative) or unsigned (they are too large).
bool is_graphic(char c) {
    return c > ' ' && c < 127;
}

bool is_alnum(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Ends of identifiers and allele tokens on a list line.
bool is_delimiter(char c) {
    // Without the cast, byte 255 would compare as -1 where char is signed and would never match.
    return c == ' ' || c == '\t' || static_cast<unsigned char>(c) == 255;
}

// Cuts the text at its first c.
void cut_at(my_string& text, char c) {
    int at = text.find_first_of(c);
    if (at >= 0) text.remove(at, text.length() - at);
}

// The identifier that begins the next line of a list, past blanks, line
// ends and comments: a word, which may begin with any character but the
// list's closing brace ("~H7", "\"H23", "\xc3\x85land1"), as the reader of a
// run reads it. False at the closing brace (left in the stream) or at the
// end of the stream.
bool read_identifier(std::istream& in, my_string& id) {
    char c;
    while (in.get(c)) {
        if (c == '#') {
            in.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
            continue;
        }
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
        // The character goes back so that the extraction below reads the whole word, and so that a
        // closing brace is still there for read_id_content to consume.
        in.putback(c);
        if (c == '}') return false;
        in >> id;
        return !id.is_null();
    }
    return false;
}
} // namespace

Haplo_DB::Haplo_DB() : name("no_name"), definitions(9, 100) {}

Haplo_DB::~Haplo_DB() = default;

namespace {
// Eight bytes of the identifier at a time: identifiers are short, and a
// block of a million lines hashes a million of them.
uint64_t id_hash(const char* id, int length) {
    // Starting from the length keeps identifiers apart that differ only in zero bytes at the end,
    // since the last word is padded with zeros.
    uint64_t h = static_cast<uint64_t>(length);
    int i = 0;
    for (; i + 8 <= length; i += 8) {
        uint64_t word;
        std::memcpy(&word, id + i, 8);
        h = hash_step(h, word);
    }
    if (i < length) {
        // Must start at zero: an identifier of 11 characters fills one whole word and only 3 bytes
        // of this one, and stray values in the other 5 would give equal identifiers different
        // hashes.
        uint64_t word = 0;
        std::memcpy(&word, id + i, static_cast<std::size_t>(length - i));
        h = hash_step(h, word);
    }
    return h;
}

// The most identifiers a table is made for before any is added: a sample
// may declare far more gene copies than it has lines, and the 32-bit
// program has little address space to spare (the 64-bit one only maps the
// pages it touches).
constexpr double max_expected_ids = sizeof(void*) >= 8 ? 1048576.0 : 262144.0;
} // namespace

// `expected` is only a hint of how many identifiers will be added; zero or less adds no room, and
// add_at enlarges the table whenever the hint was too low. With an empty list and 3000000
// expected, a 64-bit program makes room for 1048576 entries, hence 2097152 slots. Of definitions
// sharing an identifier, the first in the list is indexed.
HaploIndex::HaploIndex(const Haplo_DB& list, double expected) {
    const std::size_t extra =
        expected > 0.0 ? static_cast<std::size_t>(std::min(expected, max_expected_ids)) : 0;
    make_slots(static_cast<std::size_t>(list.definitions.count) + extra);
    for (int i = 0; i < list.definitions.count; ++i)
        if (list.definitions.table[i]) add(list.definitions.table[i]);
}

HaploIndex::~HaploIndex() = default;

void HaploIndex::make_slots(std::size_t entries) {
    // Kept at most half full, so that probes stay short.
    std::size_t capacity = 16;
    // Doubling from 16 keeps the capacity a power of two, which the masks `size_ - 1` and
    // `filter_mask_` depend on. For 100 entries it stops at 256 slots, with 32 filter words.
    while (capacity < 2 * entries)
        capacity *= 2;
    table_ = ZeroedTable(capacity * sizeof(HaploDef*));
    slots_ = static_cast<HaploDef**>(table_.data());
    size_ = capacity;
    // A word of 64 bits per 8 slots, at most 4 identifiers a word on
    // average: with two bits each, about one new identifier in 70 is taken
    // for a known one and looked for in its slot.
    const std::size_t words = capacity / 8;
    filter_table_ = ZeroedTable(words * sizeof(uint64_t));
    filter_ = static_cast<uint64_t*>(filter_table_.data());
    filter_mask_ = words - 1;
}

// Linear probing: returns the slot holding the identifier or, if it is not in the table, the empty
// slot where it would go. The loop has no other exit, so the table must always keep an empty slot;
// the half-full limit in add_at guarantees it. Pending definitions are not seen here.
std::size_t HaploIndex::position(uint64_t hash, const char* id, int length) const {
    const std::size_t mask = size_ - 1;
    for (std::size_t k = static_cast<std::size_t>(hash) & mask;; k = (k + 1) & mask) {
        const HaploDef* def = slots_[k];
        if (!def) return k;
        if (def->id.length() == length && std::memcmp(def->id.c_str(), id, static_cast<std::size_t>(length)) == 0)
            return k;
    }
}

HaploDef* HaploIndex::find(const my_string& id) {
    Place place;
    return find(id, place);
}

HaploDef* HaploIndex::find(const my_string& id, Place& place) {
    place.hash = id_hash(id.c_str(), id.length());
    return find_hashed(id, place);
}

// The first half of a look-up. A caller can hash several identifiers in a row and then call
// find_hashed on each, while the filter words are already on their way to the cache.
void HaploIndex::hash(const my_string& id, Place& place) const {
    place.hash = id_hash(id.c_str(), id.length());
    __builtin_prefetch(&filter_word(place.hash));
}

// Needs place.hash to be set for this same identifier. On a null return, place is ready for
// add_at: its slot is either the empty one found or no_slot when the filter alone gave the answer.
HaploDef* HaploIndex::find_hashed(const my_string& id, Place& place) {
    const uint64_t bits = filter_bits(place.hash);
    // add_at sets the bits even for a definition still pending, so one missing bit proves the
    // identifier new without touching the slots. Both bits set proves nothing, as other
    // identifiers may have set them.
    if ((filter_word(place.hash) & bits) != bits) {
        place.slot = no_slot;
        return nullptr;
    }
    // Perhaps known: the pending definitions may hold it.
    place_pending();
    place.slot = position(place.hash, id.c_str(), id.length());
    return slots_[place.slot];
}

void HaploIndex::add(HaploDef* def) {
    Place place;
    if (find(def->id, place)) return; // the first definition of an identifier wins
    add_at(place, def);
}

// Does not look for duplicates: place must come from a look-up of this identifier that returned
// null. Its slot number holds only for the table it was found in, so no other addition that could
// enlarge the table may come in between.
void HaploIndex::add_at(const Place& place, HaploDef* def) {
    std::size_t slot = place.slot;
    // With 16 slots the ninth definition triggers the growth (2 * 9 > 16). The slot found earlier
    // belongs to the old table and is dropped, while the hash stays valid.
    if (2 * (used_ + 1) > size_) {
        grow();
        slot = no_slot;
    }
    filter_word(place.hash) |= filter_bits(place.hash);
    ++used_;
    if (slot != no_slot && pending_count_ == 0 && !slots_[slot]) {
        // Looked at just now: the slot is known and in the cache.
        slots_[slot] = def;
        return;
    }
    // The slot has not been looked at yet and is probably not in the cache. It is requested now
    // and written later with the rest of the batch, so that the waits for memory overlap.
    __builtin_prefetch(&slots_[place.hash & (size_ - 1)], 1);
    pending_[pending_count_++] = Pending{place.hash, def};
    if (pending_count_ == pending_capacity) place_pending();
}

// Identifiers are not compared, because each pending definition was found to be new before it was
// queued; the first empty slot from its hash on is the right one.
void HaploIndex::place_pending() {
    const std::size_t mask = size_ - 1;
    for (int i = 0; i < pending_count_; ++i) {
        std::size_t k = static_cast<std::size_t>(pending_[i].hash) & mask;
        while (slots_[k])
            k = (k + 1) & mask;
        slots_[k] = pending_[i].def;
    }
    pending_count_ = 0;
}

void HaploIndex::grow() {
    // Pending definitions must reach the old slots first. The new filter is filled only from those
    // slots, so a definition still pending would lose its bits and its identifier would later pass
    // for new.
    place_pending();
    // Keeps the old slots alive while they are read below, since make_slots replaces table_.
    ZeroedTable old_table = std::move(table_);
    HaploDef* const* old = slots_;
    const std::size_t old_size = size_;
    // Asking for as many entries as there are slots exactly doubles the capacity: 16 entries need
    // 32 slots.
    make_slots(size_);
    const std::size_t mask = size_ - 1;
    for (std::size_t i = 0; i < old_size; ++i) {
        if (!old[i]) continue;
        const uint64_t hash = id_hash(old[i]->id.c_str(), old[i]->id.length());
        std::size_t k = static_cast<std::size_t>(hash) & mask;
        while (slots_[k])
            k = (k + 1) & mask;
        slots_[k] = old[i];
        filter_word(hash) |= filter_bits(hash);
    }
}

// Returns 1 once the list is closed, 0 after a reported error. A list inside the project file
// needs its closing brace; an external one may simply end. `line` advances once per line read,
// blank and comment lines included, so that messages can name the line.
int Haplo_DB::NewReadHaplotypeList(std::istream& in, ProfileSettings& list_profile, bool external,
                                   line_counter& line) {
    const char* const place = "Haplo_DB::NewReadHaplotypeList()";
    if (!in.good()) {
        aos() << "\tUnable to read haplotype list, aborting reading procedure" << std::endl;
        E.error(ERROR, place, 40);
        return 0;
    }
    const char separator = ProfileSettings::LocusSeparator;
    HaploIndex by_id(*this);
    int expected_loci = -1;
    bool closed = false;
    my_string text;
    while (in.good()) {
        if (closed) return 1;
        char c;
        while (in.get(c) && (c == ' ' || c == '\t')) {
        }
        // On a blank line c is the line feed itself; if it were not put back, read_line would run
        // on into the next line.
        if (in) in.putback(c);
        ++line;
        text.read_line(in);
        // Lists written with CR LF line ends.
        if (text.length() > 0 && text[text.length() - 1] == '\r') text.remove(text.length() - 1, 1);
        cut_at(text, '#');

        my_string upper(text);
        upper.Upper();
        // Another section begins, so the closing brace was forgotten; stopping here keeps the rest
        // of the project from being read as haplotypes. The whole line is searched, so an
        // identifier containing one of these words ends the list too.
        if (upper.contains("DISTANCEMATRIX") || upper.contains("[SAMPLES]") ||
            upper.contains("[STRUCTURE]") || upper.contains("[MANTEL]"))
            break;
        if (text.contains('}')) {
            closed = true;
            // Indentation is already skipped, so an indented brace also stands at position 0. With
            // a brace further on, the line still goes through the parsing below.
            if (text[0] == '}') continue;
        }

        // "identifier allele allele ..."
        int pos = 0;
        const int length = text.length();
        while (pos < length && (text[pos] == ' ' || text[pos] == '\t'))
            ++pos;
        if (pos == length) continue;
        my_string id;
        while (pos < length && !is_delimiter(text[pos]))
            id += text[pos++];
        if (pos < length) ++pos; // the delimiter

        HaploIndex::Place at;
        if (by_id.find(id, at)) {
            definitions.Flush();
            aos() << "\tHaplotype \"" << id << "\" listed on line " << line
                  << " is already defined previously, aborting reading procedure..." << std::endl;
            E.error(ERROR, place, 31);
            return 0;
        }

        // The alleles, each token preceded by the separator; an empty token
        // (two delimiters in a row, a trailing one) after the first allele
        // leaves the separator alone.
        my_string alleles;
        int tokens = 0;
        my_string token;
        for (; pos <= length; ++pos) {
            if (pos < length && !is_delimiter(text[pos])) {
                token += text[pos];
                continue;
            }
            // With ',' as separator, "A  C" (two blanks) becomes ",A,,C" with 2 tokens. The empty
            // piece does no harm, as build_haplovect skips empty pieces and also finds 2 loci.
            if (!token.is_null()) {
                if (separator != 0) alleles += separator;
                alleles += token;
                ++tokens;
                token = "";
            } else if (tokens > 0 && separator != 0) {
                alleles += separator;
            }
        }
        // Without a separator each character is a locus, so "AC GT" and "ACGT" both have 4.
        int loci = separator != 0 ? tokens : alleles.length();

        if (expected_loci >= 0 && loci != expected_loci) {
            aos() << "\tNumber of loci for haplotype \"" << id << "\" is different (" << loci
                  << ") from that previously defined (" << expected_loci << ") on line " << line << std::endl;
            E.error(ERROR, place, 69);
            return 0;
        }

        // Held by the unique_ptr until read_data accepts it, so that a refused definition is freed
        // on the return.
        auto definition = std::make_unique<HaploDef>(id.c_str(), alleles.c_str());
        if (!definition->read_data(alleles, list_profile)) {
            definitions.Flush();
            aos() << "\tUnable to read haplotype definition on line " << line
                  << ", aborting reading procedure" << std::endl;
            E.error(ERROR, place, 33);
            return 0;
        }
        HaploDef* added = definition.release();
        definitions.Add(added);
        by_id.add_at(at, added);
        expected_loci = loci;
    }
    if (!external && !closed) {
        aos() << "\tMissing closing brace in Haplotype definition list, aborting reading procedure"
              << std::endl;
        E.error(ERROR, place, 40);
        return 0;
    }
    return 1;
}

HaploDef* Haplo_DB::find(const my_string& content) {
    for (int i = 0; i < definitions.count; ++i)
        if (definitions.table[i]->content == content) return definitions.table[i];
    return nullptr;
}

// Matches by identifier: each definition gets the row whose label equals its id. The two
// directions differ in weight: a label without a haplotype only gives a warning, a haplotype
// without a label fails. With labels H1, H2, H3 and definitions H1 and H3, the rows are 0 and 2,
// H2 is warned about and the result is 1.
int Haplo_DB::associate_with1(const DistMat& m) {
    const char* const place = "Haplo_DB::associate_with1()";
    // Clears rows from an earlier matrix; otherwise the search for -1 below would miss a haplotype
    // the present labels lack.
    for (int i = 0; i < definitions.count; ++i)
        definitions.table[i]->dist_mat_index = -1;
    if (!m.labels) {
        E.error(WARNING, place, 29);
        return 0;
    }
    int unmatched = 0;
    for (int row = 0; row < m.size; ++row) {
        bool found = false;
        for (int i = 0; i < definitions.count; ++i) {
            if (definitions.table[i]->id == m.labels[row]) {
                definitions.table[i]->dist_mat_index = row;
                found = true;
                break;
            }
        }
        if (!found) {
            E.error(WARNING, place, 28);
            aos() << "\tHaplotype \"" << m.labels[row] << "\" defined in the labels of the user-defined\n"
                  << "\tdistance matrix was not found in any population sample\n";
            ++unmatched;
        }
    }
    for (int i = 0; i < definitions.count; ++i) {
        if (definitions.table[i]->dist_mat_index == -1) {
            E.error(ERROR, place, 173);
            return 0;
        }
    }
    if (unmatched > 0) {
        aos() << "      During the association of the Distance matrix LABELS and \n"
              << "      the haplotype list, " << unmatched << " LABELS where found\n"
              << "      that did not correspond to any haplotype defined in the samples.\n"
              << "      To be sure that there is no error in the data input file\n"
              << "      check if all LABELS or Haplotype names are valid." << std::endl;
    }
    return 1;
}

// Matches by order alone: definition i takes row i, so the list must stand in the order of the
// matrix. In constant_mode the sizes may differ, and a row given here is then not bounded by
// m.size.
int Haplo_DB::associate_with2(const DistMat& m) {
    if (definitions.count != m.size && !m.constant_mode) {
        E.error(ERROR, "Haplo_DB::associate_with2()", 30);
        return 0;
    }
    for (int i = 0; i < definitions.count; ++i)
        definitions.table[i]->dist_mat_index = i;
    return 1;
}

void Haplo_DB::reset() {
    name = "no_name";
    definitions.Flush();
}

// Changes only the texts, not the allele pointers. Locus borders are lost ("10,12" becomes
// "1012"), so build_haplovect must have split the contents by this separator beforehand.
void Haplo_DB::rm_separators(char c) {
    for (int i = 0; i < definitions.count; ++i) {
        my_string& content = definitions.table[i]->content;
        my_string kept;
        for (int k = 0; k < content.length(); ++k)
            if (content[k] != c) kept += content[k];
        content = kept;
    }
}

// An empty list writes nothing at all, not even an empty block.
std::ostream& operator<<(std::ostream& out, Haplo_DB& list) {
    if (list.definitions.count == 0) return out;
    out << "\n\t[[HaplotypeDefinition]]\n\n";
    out << "\t\tHaplListName=";
    if (list.name == "UNKNOWN")
        out << "\"generated by qelevand\"\n";
    else
        out << '"' << list.name << "\"\n";
    out << "\t\tHaplList={\n";
    for (int i = 0; i < list.definitions.count; ++i)
        out << *list.definitions.table[i] << std::endl;
    out << "\t\t}\n";
    out << std::endl;
    return out;
}

std::ostream& Print(HaploDef& d, void* stream) {
    // The void pointer must have been made from a std::ostream*. A pointer to a derived stream has
    // to be converted to that type first, as its address may differ.
    std::ostream& out = *static_cast<std::ostream*>(stream);
    return out << d << std::endl;
}

// ---------------------------------------------------------------------------
// The older token-based reader

int Haplo_DB::open(std::istream& in, const ProfileSettings& project_profile) {
    // Copied before anything is read, because read_haplotype checks alleles with this profile and
    // build_ext_name resolves file names through it.
    profile = project_profile;
    definitions.Flush();
    return get_settings(in);
}

int Haplo_DB::get_settings(std::istream& in) {
    const char* const place = "Haplo_DB::get_settings(ifstream& ifs)";
    for (;;) {
        my_string keyword;
        if (!get_next_ident(in, keyword)) return 1;
        if (!is_identifier(keyword)) {
            E.error(WARNING, place, 41);
            return 0;
        }
        if (!read_id_content(in, keyword)) {
            E.error(WARNING, place, 41);
            definitions.Flush();
            return 0;
        }
    }
}

// Handles one keyword: the list's name, the list itself (in braces, or EXTERN and a file name), or
// else a setting passed on to the profile. The list is read with the profile as it stands at that
// moment, so the order of the keywords matters. On 0, get_settings empties the list.
int Haplo_DB::read_id_content(std::istream& in, my_string keyword) {
    const char* const place = "Haplo_DB::read_id_content()";
    if (keyword == "hapllistname") {
        if (!get_qstring(in, name)) {
            E.error(ERROR, place, 34);
            return 0;
        }
        return 1;
    }
    if (!(keyword == "hapllist")) {
        if (!profile.read_profile_id_content(in, keyword)) {
            E.error(WARNING, place, 41);
            return 0;
        }
        return 1;
    }

    char c;
    for (;;) {
        if (!in.get(c)) return 0;
        if (c == '#') {
            in.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
            continue;
        }
        if (is_graphic(c)) break;
    }
    if (c == '{') {
        if (!read_haplotype(in)) {
            E.error(ERROR, place, 40);
            return 0;
        }
        // read_identifier left the brace in the stream; it is taken here so that get_settings
        // finds the next keyword after it.
        in.get(c); // the closing brace
        return 1;
    }
    if (!is_alnum(c)) {
        E.error(ERROR, place, 39);
        return 0;
    }
    in.putback(c);
    my_string value;
    if (!get_qstring(in, value)) {
        E.error(ERROR, place, 38);
        return 0;
    }
    value.Upper();
    if (!(value == "EXTERN")) {
        E.error(ERROR, place, 38);
        return 0;
    }
    my_string file_name;
    if (!get_qstring(in, file_name)) return 1;
    E.error(INFO, place, 35);
    my_string path;
    build_ext_name(path, file_name.c_str());
    if (!external_file_is_regular(path, place)) return 0;
    std::ifstream external(path.c_str());
    if (!external) {
        E.error(ERROR, place, 36);
        return 0;
    }
    // The external file needs no braces, since read_identifier also ends the list at the end of
    // the stream.
    int ok = read_haplotype(external);
    external.close();
    if (!ok) {
        E.error(ERROR, place, 37);
        return 0;
    }
    return 1;
}

// Reads pairs of an identifier and the allele text on the rest of its line. The index starts from
// the definitions already present, so an identifier repeated from an earlier list is refused as
// well.
int Haplo_DB::read_haplotype(std::istream& in) {
    HaploIndex by_id(*this);
    for (;;) {
        my_string id;
        if (!read_identifier(in, id)) return 1;
        my_string place("Haplo_DB::read_haplotype() (\"");
        place += id;
        place += "\")";
        if (by_id.find(id)) {
            definitions.Flush();
            E.error(ERROR, place, 31);
            return 0;
        }
        // Checked before read_data, which would otherwise take an empty text for a STANDARD
        // haplotype and accept it.
        if (test_end_of_line(in)) {
            E.error(ERROR, place, 32);
            return 0;
        }
        HaploDef definition;
        definition.id = id;
        // Consumes the line end too, so the next identifier starts on a fresh line. For DNA, RFLP
        // and MICROSAT the last line also needs its line end, since read_data returns 0 when the
        // stream stops first.
        if (!definition.read_data(in, profile)) {
            E.error(ERROR, "Haplo_DB::read_haplotype()", 33);
            definitions.Flush();
            return 0;
        }
        HaploDef* added = new HaploDef(definition);
        definitions.Add(added);
        by_id.add(added);
    }
}

my_string& Haplo_DB::build_ext_name(my_string& path, const char* file_name) {
    return profile.external_file_path(path, my_string(file_name));
}
