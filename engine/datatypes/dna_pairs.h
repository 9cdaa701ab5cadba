// Pairs of aligned nucleotide characters: the class of a pair (transition,
// transversion, indel, difference of unknown kind), the kind of a site in a
// pair of sequences, and the tally of those kinds over the usable sites of two
// sequences, either by walking both texts or from bit planes packed once for
// every sequence of a sample.
//
// The tally is all that the distance methods need: each method decides from
// the kinds which sites it compares and which differences it counts.
#pragma once

#include <cstdint>

#include "../foundation/containers.h"

// Class of a pair of nucleotide characters, read as IUPAC sets of bases:
// 0 same or undetermined (the sets share a base, or a character outside the
// code), 1 transition, 2 transversion, 3 indel (a gap against a letter or one
// of the digits 0 to 3), 4 a difference of unknown kind (both kinds possible,
// or two different digits). Upper-case letters only: a lower-case letter, '?'
// or any other character is undetermined. Symmetric.
int nucleotide_pair_class(char x, char y);

// What a pair of characters at one site is to the distance methods.
enum SiteKind {
    SAME_BASE,    // x = y, one of A, C, G, T
    SAME_OTHER,   // x = y, neither a base nor '-' nor the missing-data character
    SAME_GAP,     // both '-'
    SAME_MISSING, // both the missing-data character
    PAIR_AG,      // the two transitions
    PAIR_CT,
    PAIR_AC, // the four transversions between bases
    PAIR_AT,
    PAIR_CG,
    PAIR_GT,
    TRANSVERSION_CODE,           // a transversion involving an ambiguity code
    UNKNOWN_KIND,                // class 4
    INDEL,                       // class 3
    UNDETERMINED_FREE,           // class 0 of different characters, neither '-' nor missing
    UNDETERMINED_GAP_OR_MISSING, // class 0 of different characters, one '-' or missing
    NUMBER_OF_SITE_KINDS
};

SiteKind site_kind(char x, char y, char missing);

// Numbers of usable sites of each kind in a pair of sequences.
struct SiteTally {
    int n[NUMBER_OF_SITE_KINDS] = {};

    int transitions() const { return n[PAIR_AG] + n[PAIR_CT]; }
    int base_transversions() const { return n[PAIR_AC] + n[PAIR_AT] + n[PAIR_CG] + n[PAIR_GT]; }
    int transversions() const { return base_transversions() + n[TRANSVERSION_CODE]; }
    // Sites where both characters are bases (the same or not).
    int base_pairs() const { return n[SAME_BASE] + transitions() + base_transversions(); }
};

// Of the sites of a tally, those where either sequence holds the
// missing-data character, by kind.
struct MissingTally {
    int n[NUMBER_OF_SITE_KINDS] = {};

    int sites() const {
        int m = 0;
        for (const int k : n)
            m += k;
        return m;
    }
    // Leaves in the tally `t` the sites present in both sequences alone.
    // In place: a tally written count by count and read back as a whole
    // would wait on its stores, once a pair.
    void keep_present(SiteTally& t) const {
        for (int k = 0; k < NUMBER_OF_SITE_KINDS; ++k)
            t.n[k] -= n[k];
    }
};

// The tally of two texts over `sites` positions, counting the positions whose
// usable flag is 1. A text that ends before the last position reads as the
// missing-data character from its end on.
void tally_texts(const char* s1, const char* s2, const int* usable, int sites, char missing, SiteTally& t);

// Every sequence of a sample packed once into bit planes, so that the tally of
// a pair costs a few word operations and population counts per 64 sites. Each
// sequence has six planes over the usable sites: two bits coding the base
// (A 00, G 01, C 10, T 11, so that a transition changes the low bit only),
// one plane each for base, gap, missing data and any other character, and a
// seventh plane holding, per word, how many other characters the words before
// it hold. The other characters themselves (ambiguity codes, digits, lower
// case) are kept in order in one small array, where the rank finds them; the
// sites where either sequence holds one are tallied one by one. A
// missing-data character that is itself a nucleotide letter, a digit or '-'
// is packed as another character, so that its pairs are classified as they
// stand.
class DnaBitPlanes {
  public:
    DnaBitPlanes() = default;
    DnaBitPlanes(const DnaBitPlanes&) = delete;
    DnaBitPlanes& operator=(const DnaBitPlanes&) = delete;

    // Packs texts[0 .. n-1] over `sites` positions.
    void pack(const char* const* texts, int n, const int* usable, int sites, char missing);
    // The tally of sequences i and j; the same as tally_texts on their texts.
    void tally(int i, int j, SiteTally& t) const;
    // The sites of that tally where either holds the missing-data character.
    void tally_missing(int i, int j, MissingTally& m) const;

    // Two packed sequences, as the pair kernels read them.
    struct Pair {
        const uint64_t* p;
        const uint64_t* q;
        int words;
        // The other characters of each sequence, from the first on.
        const char* other1;
        const char* other2;
        char missing;
        int usable_sites;
    };

  private:
    MY_TArrayAsVector<uint64_t> words;
    MY_TArrayAsVector<char> others;
    // Where each sequence's other characters start in `others`.
    MY_TArrayAsVector<int> first_other;
    int words_per_plane = 0;
    int usable_sites = 0;
    char missing_ = '?';
    // The pair kernels, with or without the processor's population count.
    void (*kernel_)(const Pair&, SiteTally&) = nullptr;
    void (*missing_kernel_)(const Pair&, MissingTally&) = nullptr;
    Pair pair(int i, int j) const;
};
