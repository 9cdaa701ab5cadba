// What the four data-type samples share in checking their read data and in
// building the reference haplotype of sequence-like data (DNA, RFLP).
#pragma once

#include <new>

#include "../popgen/popgen.h"
#include "../settings/settings.h"

// The checks every class makes: the sample size becomes the sum of the
// entries' counts (message 110 from `place` when a declared size differed),
// and a number of haplotypes of 0 becomes the number of entries, as does any
// other number for genotypic data of known phase; a disagreement otherwise is
// reported as message 111 with the class's own place and severity. Returns 1
// when nothing was reported, else 0. A sample without entries passes.
int check_counts(PopGenetics& p, const char* place, const char* count_place, ErrorType count_severity);

// Every entry's text must be as long as the first one's: the first that is
// not is reported with `message` (a warning from `place`) and gives 0.
int check_text_lengths(const PopGenetics& p, int message, const char* place);

// The character of entry e at position i, or the missing-data character past
// the end of its text (a text shorter than the first entry's is read no
// further than its end).
inline char text_char(const PopGenetics& p, int e, int i) {
    const my_string& text = p.haplotypes.table[e]->def->content;
    return i < text.length() ? text[i] : p.profile.MissingData;
}

// The reference haplotype, made once per sample from the first entry's text,
// position by position: choose(i) gives its character at i. 0 when the
// sample has no entry or memory ran out (reported from `place`), else 1; an
// existing reference is kept.
template <class Choose> int build_reference(PopGenetics& p, const char* place, Choose choose) {
    if (p.haplotypes.count == 0) return 0;
    HaploDef& reference = p.arbitrary_haplotype;
    if (!reference.content.is_null()) return 1;
    const my_string& first = p.haplotypes.table[0]->def->content;
    reference.id = "Arbitrary reference haplotype";
    reference.content = first;
    if (reference.content.length() != first.length()) {
        E.error(MEMORY, place, 0);
        return 0;
    }
    for (int i = 0; i < first.length(); ++i)
        reference.content[i] = choose(i);
    return 1;
}

// Replaces `to` by a copy of the n entries of `from` (none when from is
// none); false when memory ran out, leaving `to` none.
template <class T> bool duplicate_array(T*& to, const T* from, int n) {
    delete[] to;
    to = nullptr;
    if (!from) return true;
    to = new (std::nothrow) T[n > 0 ? n : 1]();
    if (!to) return false;
    for (int i = 0; i < n; ++i)
        to[i] = from[i];
    return true;
}
