// What the four data-type samples share in checking their read data and in
// building the reference haplotype of sequence-like data (DNA, RFLP).
#pragma once

#include <new>

#include "../popgen/popgen.h"
#include "../project/profile.h"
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

// The site statistics of a sequence-like sample: genotypes of unknown phase
// give only their polymorphic loci; otherwise the sites are compared
// against the reference haplotype (made first; 0 when it cannot be).
template <class Sample, class Compare> int evaluate_sites(Sample& p, const settings& s, Compare compare) {
    p.allowed_missing_level = s.AllowedLevelOfMissingData;
    if (p.profile.GenotypicData && !p.profile.GameticPhase && !p.phenotypes_converted) {
        p.compare_phenotypes();
        return 1;
    }
    if (!p.build_arbitrary_haplotype()) return 0;
    compare();
    return 1;
}

// The site-by-site pass of a sequence-like sample against its reference: a
// site whose reference is missing or the locus separator is not usable (its
// missing fraction the sample size; a separator also leaves `sites` one
// less); at the others every entry's character unlike the reference and not
// missing goes to differ(j, r, h, site_start) (site_start true for the
// first of the site), and the site is unusable when the fraction of missing
// copies is above the allowed level. The per-site arrays are made.
template <class Differ>
void scan_sites(PopGenetics& p, const my_string& reference, int& sites, Differ differ) {
    const char missing = p.profile.MissingData;
    const char separator = ProfileSettings::LocusSeparator;
    const double n = p.sample_size;
    for (int j = 0; j < reference.length(); ++j) {
        const char r = reference[j];
        if (r == missing || r == separator) {
            p.missing_data_fractions[j] = n;
            p.usable_loci[j] = 0;
            if (r == separator) --sites;
            continue;
        }
        double missing_count = 0.0;
        bool site_start = true;
        for (int e = 0; e < p.haplotypes.count; ++e) {
            const char h = text_char(p, e, j);
            if (h == missing) {
                missing_count += p.haplotypes.table[e]->count;
                continue;
            }
            if (h == r) continue;
            differ(j, r, h, site_start);
            site_start = false;
        }
        if (n != 0) {
            p.missing_data_fractions[j] = missing_count / n;
            if (p.missing_data_fractions[j] > p.allowed_missing_level) p.usable_loci[j] = 0;
        }
    }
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
