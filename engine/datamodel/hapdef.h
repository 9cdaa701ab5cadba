// One distinct haplotype of a project: its identifier, its allele text and,
// once the allele vectors are built, one allele pointer per locus into the
// project's allele data base. Two definitions are the same haplotype when they
// point to the same allele at every locus.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>

#include "../foundation/containers.h"
#include "../foundation/cstring.h"
#include "alldb.h"
#include "bulk_memory.h"

class ProfileSettings;

class HaploDef {
  public:
    HaploDef();
    // A definition of this identifier whose content starts as `text`, to be
    // checked by read_data: each text then costs one allocation of its own
    // size, where a default definition's are made small and made again.
    HaploDef(const char* id_text, const char* text);
    HaploDef(const HaploDef& other);
    ~HaploDef();
    // Copies identifier, row index, content and total count; the allele
    // pointers are shared, not copied.
    HaploDef& operator=(const HaploDef& other);

    // A sample block makes one definition per new identifier.
    static void* operator new(std::size_t size) { return pooled_new<HaploDef>(size); }
    static void operator delete(void* p, std::size_t size) { pooled_delete<HaploDef>(p, size); }

    // Checks an allele text against the current data type and keeps its
    // accepted characters as the content (normalised). 1 accepted, 0 refused
    // (an invalid character is reported; an empty content is not).
    int read_data(my_string& text, ProfileSettings& profile);
    // The same from a stream, up to the end of the line (consumed).
    int read_data(std::istream& in, ProfileSettings& profile);

    // Fills the allele vector from the content, inserting each allele with
    // `weight` into db: one character per locus without separator, else the
    // non-empty pieces between separators.
    void build_haplovect(TAlleleDB* db, const char& separator, int pop, double weight);

    // 1 when d points to the same allele at every locus. A definition without
    // alleles equals every other; definitions holding different numbers of
    // alleles differ.
    int hasSameAllelicContent(const HaploDef& d) const;

    // One allele pointer per locus, borrowed from the allele data base.
    MY_TIArrayAsVector<TAllele> alleles;
    // Row of this haplotype in the project's distance matrix; -1 when none.
    int32_t dist_mat_index;
    my_string id;
    // The allele text; empty for frequency data.
    my_string content;
    // Gene copies of this haplotype over all samples of the project.
    int32_t total_count;
};

// Microsatellite alleles are sizes or repeat counts: whole numbers from 0 to
// the largest 32-bit int. The Gibbs sampler and the allele-size tables read
// them as ints, and their squared differences, summed over loci and pairs of
// gene copies, stay finite.
constexpr int64_t max_microsat_size = 2147483647;

// Whether every allele of a microsatellite allele text is a whole number from
// 0 to max_microsat_size, the missing-data character alone, or `also` (the
// recessive allele's name, when not null). With a separator the alleles are
// the non-empty pieces between separators, blanks and tabs; without one,
// single characters. The first allele that is none of these goes into bad.
bool microsat_alleles_whole(const my_string& text, char separator, char missing, const my_string* also,
                            my_string& bad);

// Whether every allele of an RFLP allele text is a restriction-site state:
// 1 (present), 0 (absent), '-' (a deletion), the missing-data character, or
// `also` (the recessive allele's name, when not null). Alleles and bad as for
// microsat_alleles_whole: with a separator an allele of several characters
// ("10", "110") is no state.
bool rflp_states_valid(const my_string& text, char separator, char missing, const my_string* also,
                       my_string& bad);

// Equality of identifiers: what the haplotype list's Find looks for.
bool operator==(const HaploDef& a, const HaploDef& b);

// The definition on one line, without a line end: the identifier, a tab and
// the content, or a blank and the identifier when there is no content. Texts
// as they are, for the project-file writers.
std::ostream& operator<<(std::ostream& out, HaploDef& d);

// A sample's entry for one haplotype: the definition (owned by the project's
// haplotype list) and its number of gene copies in the sample.
struct PHaploDef {
    HaploDef* def = nullptr;
    int32_t count = 0;
    // In a sample's per-gene-copy list: set on the first gene copies of a
    // class of `count` identical individuals, whose second gene copies are
    // the next entry (of the same count).
    bool pairs_with_next = false;

    // A sample block makes one entry per line.
    static void* operator new(std::size_t size) { return pooled_new<PHaploDef>(size); }
    static void operator delete(void* p, std::size_t size) { pooled_delete<PHaploDef>(p, size); }
};

// The distance-matrix rows of the gene copies of a sample's entries, one per
// gene copy in the order of the list, written from `rows` on; returns the
// end. An entry gives `count` copies of its row; a class of individuals
// gives, `count` times, its two rows side by side: the individuals as they
// would stand one by one.
int* put_gene_copy_rows(const MY_TIArrayAsVector<PHaploDef>& list, int* rows);
