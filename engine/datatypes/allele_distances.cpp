/*
 * Sorts out which alleles of a sample's haplotypes can be compared, then looks after the distance
 * matrix and the diversity values computed from it. One walk over haplotypes and loci serves both
 * microsatellite and standard data: it records typed flags, passes each allele to a callback and
 * finally summarises the gaps. The walk reads the usable-locus flags, so these must be settled
 * beforehand; without them every locus counts as usable. The matrix helpers keep the matrix, its
 * entry count and its largest distance in step.
 */
#include "allele_distances.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>
#include <iomanip>

#include "../foundation/public.h"
#include "pair_distances.h"

int evaluate_loci(PopGenetics& p, const settings& s) {
    p.allowed_missing_level = s.AllowedLevelOfMissingData;
    // Phenotypes are compared only if the data are genotypic, the phase is unknown and no
    // conversion took place; otherwise haplotypes are.
    if (!p.profile.GenotypicData || p.profile.GameticPhase || p.phenotypes_converted)
        p.compare_haplotypes();
    else
        p.compare_phenotypes();
    return 1;
}

namespace {
// Fills the typed flags of every haplotype (row) at every locus of the
// sample; `each` sees the cells in that order, the allele or null where it
// is missing or the locus unusable, and returns false to stop the walk
// (which then returns false).
template <class Each> bool fill_typed_loci(const PopGenetics& p, TypedLoci& typed, Each each) {
    const int H = p.haplotypes.count;
    // The first haplotype sets the row width; a shorter one is padded with null alleles, so cell
    // (i, l) stays at i * loci + l.
    const int loci = H > 0 ? p.haplotypes.table[0]->def->alleles.count : 0;
    const char missing_text[2] = {p.profile.MissingData, '\0'};
    typed.loci = loci;
    typed.typed.Reallocate(H * loci);
    for (int i = 0; i < H; ++i) {
        const HaploDef* def = p.haplotypes.table[i]->def;
        for (int l = 0; l < loci; ++l) {
            const TAllele* a = l < def->alleles.count ? def->alleles.table[l] : nullptr;
            const bool usable = !p.usable_loci || p.usable_loci[l];
            // The whole name must match: with '?' as the missing character, "?" is missing but
            // "?1" is an allele.
            if (!usable || (a && a->name == missing_text)) a = nullptr;
            typed.typed.Add(a ? 1 : 0);
            // Stopping here leaves the flags partly filled, and the gap summary and typed_rows not
            // updated.
            if (!each(a)) return false;
        }
    }
    typed.count_gaps(p, H);
    if (p.typed_rows) {
        // Cleared first so that no earlier rows linger; empty rows then mean that there are no
        // gaps.
        p.typed_rows->clear();
        if (typed.gaps) {
            p.typed_rows->make(H, loci);
            for (int i = 0; i < H; ++i)
                for (int l = 0; l < loci; ++l)
                    if (typed.typed.block[static_cast<std::size_t>(i) * loci + l]) p.typed_rows->set(i, l);
        }
    }
    return true;
}
} // namespace

bool microsat_sizes(const PopGenetics& p, MicrosatSizes& sizes, const char* place) {
    sizes.value.Reallocate(
        p.haplotypes.count > 0 ? p.haplotypes.count * p.haplotypes.table[0]->def->alleles.count : 0);
    return fill_typed_loci(p, sizes, [&](const TAllele* a) {
        if (!a) {
            // The placeholder keeps sizes and typed flags at the same index; only the flag tells
            // it from a real size of 0.
            sizes.value.Add(0.0);
            return true;
        }
        const char* name = a->name.c_str();
        char* end = nullptr;
        const double x = c_strtod(name, &end);
        // Written as a negated test so that NaN is refused along with infinity. Trailing text is
        // accepted: "12a" reads as 12.
        if (end == name || !(std::fabs(x) <= DBL_MAX)) {
            E.error(ERROR, place, 121);
            return false;
        }
        sizes.value.Add(x);
        return true;
    });
}

void standard_typed_loci(const PopGenetics& p, TypedLoci& typed) {
    fill_typed_loci(p, typed, [](const TAllele*) { return true; });
}

void TypedLoci::count_gaps(const PopGenetics& p, int H) {
    usable = 0;
    for (int l = 0; l < loci; ++l)
        if (!p.usable_loci || p.usable_loci[l]) ++usable;
    gaps = false;
    for (int i = 0; i < H && !gaps; ++i) {
        int present = 0;
        for (int l = 0; l < loci; ++l)
            present += typed.block[static_cast<std::size_t>(i) * loci + l];
        // Unusable loci hold 0, so the row sum compares directly with usable: 2 typed of 3 usable
        // is a gap, and the search ends there.
        gaps = present < usable;
    }
}

    MY_TArrayAsVector<char> typed{1, 10};
void drop_lower_matrix(PopGenetics& p) {
    delete p.distance_matrix;
    p.distance_matrix = nullptr;
    p.largest_distance = 0;
}

bool fresh_lower_matrix(PopGenetics& p, const char* where) {
    const int H = p.haplotypes.count;
    p.number_of_entries = H;
    // The old matrix goes before the new one is requested, so the two never take up memory
    // together.
    drop_lower_matrix(p);
    if (renew_square_matrix(p.distance_matrix, H)) return true;
    E.error(MEMORY, where, 0);
    return false;
}

bool row_done(settings* s) {
    if (!s) return true;
    s->print_message();
    // Read after print_message, so a stop raised during that call already counts for this row.
    return !s->StopFlag;
}

void list_lower_matrix(PopGenetics& p, std::ofstream& out) {
    aos() << "\t\tWriting matrix to file ...\n";
    const int start = get_sys_clock();
    write_distance_matrix(out, *p.distance_matrix, p.haplotypes.count);
    aos() << "\t\tdone ! (" << get_sys_clock() - start << " ms)\n";
}

int allelic_molecular_diversity(PopGenetics& p, settings& s, bool add_pairs, const char* empty_place,
                                const char* missing_place, const AlleleDiversity& result) {
    if (!p.distance_matrix) {
        p.compute_distance_matrix(nullptr, &s, 0);
        // A stop ends the computation: no fault of the data.
        if (!p.distance_matrix && s.StopFlag) return 0;
        if (p.haplotypes.count == 0) {
            E.error(ERROR, empty_place, 108);
            return 0;
        }
        if (!p.distance_matrix) {
            E.error(ERROR, missing_place, 122);
            return 1;
        }
    }
    if (p.haplotypes.count == 0) {
        E.error(ERROR, empty_place, 108);
        return 0;
    }
    // Counts as success, though the four results keep their previous values.
    if (p.haplotypes.table[0]->def->content.is_null()) return 1;
    const double sum = add_pairs ? sum_over_copy_pairs(p, *p.distance_matrix) : 0.0;
    const PairwiseDiversity d = pairwise_diversity(sum, p.sample_size, p.num_usable_loci);
    result.pi = d.k;
    result.sd_pi = d.sd_k;
    result.g = d.per_site;
    result.sd_g = d.sd_per_site;
    return 1;
}
