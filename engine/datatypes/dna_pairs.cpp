#include "dna_pairs.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <new>

namespace {
// Character codes of the classification: 0 any other character, 1 to 15 the
// IUPAC letters as sets of bases (A 1, C 2, G 4, T 8), 16 to 19 the digits 0
// to 3, 20 the gap.
constexpr int other_code = 0;
constexpr int first_digit_code = 16;
constexpr int gap_code = 20;
constexpr int number_of_codes = 21;

constexpr int base_A = 1, base_C = 2, base_G = 4, base_T = 8;

// The index of a character in a table of 256 entries (plain char may be
// signed).
constexpr unsigned char slot(char c) {
    return static_cast<unsigned char>(c);
}

struct CharCodes {
    unsigned char code[256] = {};
    constexpr CharCodes() {
        const char letters[] = "ACGTRYMKSWHBVDN";
        const unsigned char sets[] = {base_A,
                                      base_C,
                                      base_G,
                                      base_T,
                                      base_A | base_G,
                                      base_C | base_T,
                                      base_A | base_C,
                                      base_G | base_T,
                                      base_C | base_G,
                                      base_A | base_T,
                                      base_A | base_C | base_T,
                                      base_C | base_G | base_T,
                                      base_A | base_C | base_G,
                                      base_A | base_G | base_T,
                                      base_A | base_C | base_G | base_T};
        for (int i = 0; i < 15; ++i)
            code[slot(letters[i])] = sets[i];
        for (int d = 0; d < 4; ++d)
            code['0' + d] = static_cast<unsigned char>(first_digit_code + d);
        code[slot('-')] = gap_code;
    }
};

// Class of two disjoint non-empty base sets: 1 when every pair across them is
// a transition (A-G, C-T), 2 when every pair is a transversion, 4 when both
// occur.
constexpr int disjoint_sets_class(int a, int b) {
    bool transition = false, transversion = false;
    for (int x = 1; x <= 8; x <<= 1)
        for (int y = 1; y <= 8; y <<= 1)
            if ((a & x) && (b & y)) {
                const int pair = x | y;
                if (pair == (base_A | base_G) || pair == (base_C | base_T))
                    transition = true;
                else
                    transversion = true;
            }
    return transition && transversion ? 4 : transition ? 1 : 2;
}

struct ClassTable {
    unsigned char cls[number_of_codes][number_of_codes] = {};
    constexpr ClassTable() {
        for (int a = 0; a < number_of_codes; ++a)
            for (int b = 0; b < number_of_codes; ++b) {
                const bool letter_a = a >= 1 && a <= 15, letter_b = b >= 1 && b <= 15;
                const bool digit_a = a >= first_digit_code && a < gap_code;
                const bool digit_b = b >= first_digit_code && b < gap_code;
                int c = 0;
                if (letter_a && letter_b)
                    c = (a & b) ? 0 : disjoint_sets_class(a, b);
                else if ((a == gap_code && (letter_b || digit_b)) || (b == gap_code && (letter_a || digit_a)))
                    c = 3;
                else if (digit_a && digit_b && a != b)
                    c = 4;
                cls[a][b] = static_cast<unsigned char>(c);
            }
    }
};

constexpr CharCodes char_codes;
constexpr ClassTable class_table;

int code_of(char c) {
    return char_codes.code[slot(c)];
}

bool is_base(char c) {
    return c == 'A' || c == 'C' || c == 'G' || c == 'T';
}

// Plane indices of a packed sequence.
enum Plane { LOW_BIT, HIGH_BIT, BASE, GAP, MISSING, OTHER, RANK, NUMBER_OF_PLANES };

// The character of a packed sequence at bit b of word w.
[[gnu::always_inline]] inline char packed_char(const uint64_t* planes, int W, const char* others,
                                               char missing, int w, int b) {
    const uint64_t bit = uint64_t(1) << b;
    const uint64_t other = planes[OTHER * W + w];
    if (other & bit) return others[planes[RANK * W + w] + std::popcount(other & (bit - 1))];
    if (planes[BASE * W + w] & bit) {
        const int code =
            ((planes[LOW_BIT * W + w] & bit) ? 1 : 0) | ((planes[HIGH_BIT * W + w] & bit) ? 2 : 0);
        return "AGCT"[code];
    }
    return (planes[GAP * W + w] & bit) ? '-' : missing;
}

// The tally of one pair from its planes. Inlined into both kernels below, so
// that the population counts compile to the processor's instruction where the
// kernel is built for it.
[[gnu::always_inline]] inline void tally_words(const DnaBitPlanes::Pair& pr, SiteTally& t) {
    const int W = pr.words;
    int both = 0, transversions = 0, transitions = 0, purine = 0, ac = 0, odd_transversions = 0, at = 0;
    int gap_base = 0, gap_gap = 0, missing_missing = 0, other = 0;
    for (int w = 0; w < W; ++w) {
        const uint64_t low1 = pr.p[w], high1 = pr.p[W + w], base1 = pr.p[2 * W + w];
        const uint64_t low2 = pr.q[w], high2 = pr.q[W + w], base2 = pr.q[2 * W + w];
        const uint64_t bb = base1 & base2;
        const uint64_t low_differs = low1 ^ low2;
        const uint64_t tv = bb & (high1 ^ high2);
        const uint64_t ts = bb & low_differs & ~(high1 ^ high2);
        both += std::popcount(bb);
        transversions += std::popcount(tv);
        transitions += std::popcount(ts);
        purine += std::popcount(ts & ~high1);
        // Transversions keeping the low bit are A-C or G-T (A and C have it
        // clear); those changing it are A-T or C-G (A and T have equal bits).
        ac += std::popcount(tv & ~low_differs & ~low1);
        odd_transversions += std::popcount(tv & low_differs);
        at += std::popcount(tv & low_differs & ~(low1 ^ high1));

        // Without a branch: words holding a gap or missing data are common
        // enough that a test would be mispredicted often.
        const uint64_t gap1 = pr.p[3 * W + w], missing1 = pr.p[4 * W + w];
        const uint64_t gap2 = pr.q[3 * W + w], missing2 = pr.q[4 * W + w];
        gap_base += std::popcount((gap1 & base2) | (base1 & gap2));
        gap_gap += std::popcount(gap1 & gap2);
        missing_missing += std::popcount(missing1 & missing2);
        uint64_t odd = pr.p[5 * W + w] | pr.q[5 * W + w];
        if (odd) {
            other += std::popcount(odd);
            for (; odd; odd &= odd - 1) {
                const int b = std::countr_zero(odd);
                const char x = packed_char(pr.p, W, pr.other1, pr.missing, w, b);
                const char y = packed_char(pr.q, W, pr.other2, pr.missing, w, b);
                ++t.n[site_kind(x, y, pr.missing)];
            }
        }
    }
    t.n[PAIR_AG] += purine;
    t.n[PAIR_CT] += transitions - purine;
    t.n[PAIR_AC] += ac;
    t.n[PAIR_GT] += transversions - odd_transversions - ac;
    t.n[PAIR_AT] += at;
    t.n[PAIR_CG] += odd_transversions - at;
    t.n[SAME_BASE] += both - transitions - transversions;
    t.n[INDEL] += gap_base;
    t.n[SAME_GAP] += gap_gap;
    t.n[SAME_MISSING] += missing_missing;
    // What is left of the sites without another character: missing data
    // against a base or a gap.
    t.n[UNDETERMINED_GAP_OR_MISSING] += pr.usable_sites - other - both - gap_base - gap_gap - missing_missing;
}

// The sites of a pair where either sequence holds the missing-data
// character, by the kind the tally gives them. A character of its own plane
// is undetermined against anything but itself; one that the classification
// knows is packed with the other characters, whose pairs are classified one
// by one.
[[gnu::always_inline]] inline void missing_words(const DnaBitPlanes::Pair& pr, MissingTally& m) {
    const int W = pr.words;
    const bool own_plane = code_of(pr.missing) == other_code;
    int both = 0, one = 0;
    for (int w = 0; w < W; ++w) {
        if (own_plane) {
            const uint64_t missing1 = pr.p[MISSING * W + w], missing2 = pr.q[MISSING * W + w];
            both += std::popcount(missing1 & missing2);
            one += std::popcount(missing1 ^ missing2);
            continue;
        }
        for (uint64_t odd = pr.p[OTHER * W + w] | pr.q[OTHER * W + w]; odd; odd &= odd - 1) {
            const int b = std::countr_zero(odd);
            const char x = packed_char(pr.p, W, pr.other1, pr.missing, w, b);
            const char y = packed_char(pr.q, W, pr.other2, pr.missing, w, b);
            if (x == pr.missing || y == pr.missing) ++m.n[site_kind(x, y, pr.missing)];
        }
    }
    m.n[SAME_MISSING] += both;
    m.n[UNDETERMINED_GAP_OR_MISSING] += one;
}

void tally_portable(const DnaBitPlanes::Pair& pr, SiteTally& t) {
    tally_words(pr, t);
}
void missing_portable(const DnaBitPlanes::Pair& pr, MissingTally& m) {
    missing_words(pr, m);
}

#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("popcnt"))) void tally_popcnt(const DnaBitPlanes::Pair& pr, SiteTally& t) {
    tally_words(pr, t);
}
__attribute__((target("popcnt"))) void missing_popcnt(const DnaBitPlanes::Pair& pr, MissingTally& m) {
    missing_words(pr, m);
}
#endif
} // namespace

int nucleotide_pair_class(char x, char y) {
    if (x == y) return 0;
    return class_table.cls[code_of(x)][code_of(y)];
}

SiteKind site_kind(char x, char y, char missing) {
    if (x == y) {
        if (x == missing) return SAME_MISSING;
        if (x == '-') return SAME_GAP;
        return is_base(x) ? SAME_BASE : SAME_OTHER;
    }
    switch (class_table.cls[code_of(x)][code_of(y)]) {
    case 1:
        return x == 'A' || x == 'G' ? PAIR_AG : PAIR_CT;
    case 2:
        if (!is_base(x) || !is_base(y)) return TRANSVERSION_CODE;
        switch (code_of(x) | code_of(y)) {
        case base_A | base_C:
            return PAIR_AC;
        case base_A | base_T:
            return PAIR_AT;
        case base_C | base_G:
            return PAIR_CG;
        default:
            return PAIR_GT;
        }
    case 3:
        return INDEL;
    case 4:
        return UNKNOWN_KIND;
    default:
        return x == '-' || y == '-' || x == missing || y == missing ? UNDETERMINED_GAP_OR_MISSING
                                                                    : UNDETERMINED_FREE;
    }
}

void tally_texts(const char* s1, const char* s2, const int* usable, int sites, char missing, SiteTally& t) {
    if (!usable) return;
    // Each text is read up to its terminating character and no further.
    bool ended1 = false, ended2 = false;
    auto next = [missing](const char* s, int j, bool& ended) {
        if (!ended && s[j] == '\0') ended = true;
        return ended ? missing : s[j];
    };
    for (int j = 0; j < sites; ++j) {
        const char x = next(s1, j, ended1);
        const char y = next(s2, j, ended2);
        if (usable[j] == 1) ++t.n[site_kind(x, y, missing)];
    }
}

void DnaBitPlanes::pack(const char* const* texts, int n, const int* usable, int sites, char missing) {
    missing_ = missing;
    words_per_plane = (sites + 63) / 64;
    const int W = words_per_plane;
    const int64_t total = static_cast<int64_t>(n) * NUMBER_OF_PLANES * W + 1;
    if (total > INT_MAX) throw std::bad_alloc();
    words.Reallocate(static_cast<int>(total));
    first_other.Reallocate(n + 1);
    others.Reallocate(16);
    usable_sites = 0;
    if (usable)
        for (int j = 0; j < sites; ++j)
            usable_sites += usable[j] == 1;

    // The plane of every character. A missing-data character that the
    // classification knows (a letter, a digit, the gap) goes with the other
    // characters: the kinds of its pairs then come from the characters.
    unsigned char plane[256];
    for (int c = 0; c < 256; ++c)
        plane[c] = OTHER;
    plane[slot('A')] = plane[slot('C')] = plane[slot('G')] = plane[slot('T')] = BASE;
    plane[slot('-')] = GAP;
    plane[slot(missing)] = code_of(missing) == other_code ? MISSING : OTHER;
    // The two bits of the base code: A 00, G 01, C 10, T 11.
    uint64_t code_low[256] = {}, code_high[256] = {};
    code_low[slot('G')] = code_low[slot('T')] = 1;
    code_high[slot('C')] = code_high[slot('T')] = 1;

    for (int k = 0; k < n; ++k) {
        uint64_t* planes = words.block + static_cast<int64_t>(k) * NUMBER_OF_PLANES * W;
        first_other[k] = others.count;
        if (!usable) continue;
        // Room for every site of this sequence, grown geometrically: data in
        // lower case make every character another one.
        if (others.capacity - others.count < sites) {
            const int64_t room =
                std::max<int64_t>(2 * static_cast<int64_t>(others.capacity), others.count + sites + 1);
            if (room > INT_MAX || !others.Resize(static_cast<int>(room))) throw std::bad_alloc();
        }
        // A text that ends early reads as missing data from its end on.
        const char* s = texts[k];
        bool ended = false;
        for (int j = 0; j < sites; ++j) {
            if (!ended && s[j] == '\0') ended = true;
            if (usable[j] != 1) continue;
            const unsigned char c = static_cast<unsigned char>(ended ? missing : s[j]);
            const int w = j / 64;
            const uint64_t bit = uint64_t(1) << (j % 64);
            planes[plane[c] * W + w] |= bit;
            if (plane[c] == BASE) {
                planes[LOW_BIT * W + w] |= code_low[c] * bit;
                planes[HIGH_BIT * W + w] |= code_high[c] * bit;
            } else if (plane[c] == OTHER) {
                others.Add(static_cast<char>(c));
            }
        }
        for (int w = 1; w < W; ++w)
            planes[RANK * W + w] = planes[RANK * W + w - 1] + std::popcount(planes[OTHER * W + w - 1]);
    }
#if defined(__x86_64__) || defined(__i386__)
    const bool popcnt = __builtin_cpu_supports("popcnt");
    kernel_ = popcnt ? tally_popcnt : tally_portable;
    missing_kernel_ = popcnt ? missing_popcnt : missing_portable;
#else
    kernel_ = tally_portable;
    missing_kernel_ = missing_portable;
#endif
}

DnaBitPlanes::Pair DnaBitPlanes::pair(int i, int j) const {
    const int64_t stride = static_cast<int64_t>(NUMBER_OF_PLANES) * words_per_plane;
    return Pair{words.block + i * stride,
                words.block + j * stride,
                words_per_plane,
                others.block + first_other[i],
                others.block + first_other[j],
                missing_,
                usable_sites};
}

void DnaBitPlanes::tally(int i, int j, SiteTally& t) const {
    kernel_(pair(i, j), t);
}

void DnaBitPlanes::tally_missing(int i, int j, MissingTally& m) const {
    missing_kernel_(pair(i, j), m);
}
