// The haplotype list of a project: it owns every haplotype definition, whether
// the [[HaplotypeDefinition]] section lists it or a sample's data define it,
// reads and writes that section and associates the definitions with the rows
// of a distance matrix.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "../foundation/containers.h"
#include "../foundation/cstring.h"
#include "../project/profile.h"
#include "bulk_memory.h"
#include "hapdef.h"

class DistMat;
class line_counter;

class Haplo_DB {
  public:
    // The list as the project holds it: profile at its defaults, named
    // "no_name", no definitions.
    Haplo_DB();
    ~Haplo_DB();
    Haplo_DB(const Haplo_DB&) = delete;
    Haplo_DB& operator=(const Haplo_DB&) = delete;

    // Reads the body of the section (after the "HaplList" line, or a whole
    // external file) and appends its definitions, one "identifier alleles..."
    // line each; `line` counts the lines read. 1 read, 0 refused (reported).
    int NewReadHaplotypeList(std::istream& in, ProfileSettings& profile, bool external, line_counter& line);

    // The first definition whose allele text is exactly `content`; null when none.
    HaploDef* find(const my_string& content);

    // Row indices from the matrix labels: definition "h" gets the row whose
    // label is "h". 0 when the matrix has no labels or a definition matches
    // no label.
    int associate_with1(const DistMat& m);
    // Row indices by position: definition i gets row i. 0 when the list and
    // the matrix differ in size (unless the matrix is in constant mode).
    int associate_with2(const DistMat& m);

    // Deletes every definition; the list is named "no_name" again.
    void reset();
    // Removes every c from every allele text.
    void rm_separators(char c);

    // The older token-based reader of the section: `open` takes the section
    // after its header and reads its keyword lines up to the next section.
    int open(std::istream& in, const ProfileSettings& project_profile);
    int get_settings(std::istream& in);
    // Handles one keyword whose "=" has been read: the list's name, the list
    // itself (between braces or EXTERN and a file name) or a profile keyword.
    int read_id_content(std::istream& in, my_string keyword);
    // Reads "identifier alleles" lines until the next token is not a value.
    int read_haplotype(std::istream& in);
    // The path of an external list file: a bare file name lies in the project
    // directory; a name with a path is taken as it stands.
    my_string& build_ext_name(my_string& path, const char* file_name);

    // The list's own copy of the project profile.
    ProfileSettings profile;
    // The value of HaplListName.
    my_string name;
    // The definitions in the order they were added; owned.
    MY_TIArrayAsVector<HaploDef> definitions;
};

// The definitions of a haplotype list by identifier, so that the readers
// that look every line's identifier up stay linear in the number of lines.
// The index borrows the definitions and their identifiers: it must not
// outlive a flush of the list, and an indexed identifier must not change.
// Where an identifier occurs more than once, the first definition wins.
// Open addressing, a definition per slot. A block of hundreds of thousands
// of new identifiers touches its slots at random, and a look at a slot that
// is not in the cache waits longer than the rest of the line's reading: a
// small filter, two bits per identifier, tells almost every new identifier
// without a look at a slot, and new definitions are placed a few at a time,
// their slots fetched ahead while the next lines are read. A slot holds no
// hash: identifiers are compared only for those the filter lets through.
class HaploIndex {
  public:
    // `expected`: the identifiers the caller expects to add (a declared
    // sample size, at most a bound), so that a long block is indexed without
    // growing the table. The slots are zeroed as they are touched: the
    // pages of a table made larger than the block needs cost nothing.
    explicit HaploIndex(const Haplo_DB& list, double expected = 0.0);
    ~HaploIndex();
    HaploIndex(const HaploIndex&) = delete;
    HaploIndex& operator=(const HaploIndex&) = delete;

    // Where the look-up of an identifier ended: its hash and the slot that
    // would hold it (no_slot when the filter alone told it was new).
    struct Place {
        uint64_t hash;
        std::size_t slot;
    };
    static constexpr std::size_t no_slot = ~std::size_t{0};
    // The definition with exactly this identifier; null when none.
    HaploDef* find(const my_string& id);
    // The same, keeping where the look-up ended for add_at.
    HaploDef* find(const my_string& id, Place& place);
    // The first half of a look-up: hashes the identifier into place and
    // fetches what find will look at, so that the caller may read the rest
    // of its line meanwhile; find_hashed(id, place) then ends the look-up.
    void hash(const my_string& id, Place& place) const;
    HaploDef* find_hashed(const my_string& id, Place& place);
    void add(HaploDef* def);
    // Adds def, whose identifier find(id, place) has just not found, without
    // hashing it again.
    void add_at(const Place& place, HaploDef* def);

  private:
    struct Pending {
        uint64_t hash;
        HaploDef* def;
    };
    // The slot holding this identifier, or the empty slot where it would go.
    std::size_t position(uint64_t hash, const char* id, int length) const;
    // Empty slots, at least twice `entries` of them (a power of two), and
    // their empty filter.
    void make_slots(std::size_t entries);
    // Twice the slots, every definition placed again.
    void grow();
    // The filter's word for a hash and its two bits there.
    uint64_t& filter_word(uint64_t hash) const { return filter_[(hash >> 32) & filter_mask_]; }
    static uint64_t filter_bits(uint64_t hash) {
        return (uint64_t{1} << (hash & 63)) | (uint64_t{1} << ((hash >> 6) & 63));
    }
    // Places the definitions added since the last placing.
    void place_pending();

    ZeroedTable table_;
    HaploDef** slots_ = nullptr; // null: an empty slot
    std::size_t size_ = 0;
    // Every definition added, placed or pending.
    std::size_t used_ = 0;
    ZeroedTable filter_table_;
    uint64_t* filter_ = nullptr;
    std::size_t filter_mask_ = 0;
    // Definitions added, not yet in a slot: their slots are being fetched.
    static constexpr int pending_capacity = 16;
    Pending pending_[pending_capacity];
    int pending_count_ = 0;
};

// The whole [[HaplotypeDefinition]] section of a project file, texts as they
// are; nothing for an empty list.
std::ostream& operator<<(std::ostream& out, Haplo_DB& list);

// Writes d and a line end to the std::ostream that `stream` points to.
std::ostream& Print(HaploDef& d, void* stream);
