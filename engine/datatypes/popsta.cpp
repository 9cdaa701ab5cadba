#include "popsta.h"

#include "../settings/settings.h"
#include "allele_distances.h"
#include "sample_checks.h"

PopulStandard::PopulStandard(const Population& read) {
    if (&read != this) Population::operator=(read);
}

PopulStandard::PopulStandard(const PopulStandard& other) : PopulStandard() {
    *this = other;
}

PopulStandard& PopulStandard::operator=(const Population& read) {
    Population::operator=(read);
    return *this;
}

PopulStandard& PopulStandard::operator=(const PopulStandard& other) {
    if (this == &other) return *this;
    PopGenetics::operator=(other);
    average_gene_diversity = other.average_gene_diversity;
    sd_average_gene_diversity = other.sd_average_gene_diversity;
    mean_differences = other.mean_differences;
    sd_mean_differences = other.sd_mean_differences;
    return *this;
}

int PopulStandard::check_data() {
    return check_counts(*this, "PopulStandard::check_data()", "PopulStandard::check_data()", WARNING);
}

int PopulStandard::evaluate_polymorphism(const settings& s) {
    return evaluate_loci(*this, s);
}

int PopulStandard::compute_distance_matrix(std::ofstream* out, settings* s, int whole_differences) {
    // Where a haplotype lacks an allele at a usable locus, distances are
    // counted over the loci typed in both and scaled to the usable loci.
    TypedLoci typed;
    standard_typed_loci(*this, typed);
    const bool scaled = typed.gaps && !whole_differences;
    static const char* const place = "PopulStandard::compute_distance_matrix()";
    const int L = typed.loci;
    // Loci at which haplotypes i and k carry different alleles, both typed
    // (typed flags are 0 at unusable loci), and the loci typed in both.
    auto different = [&](int i, int k, int& compared) {
        const HaploDef* a = haplotypes.table[i]->def;
        const HaploDef* b = haplotypes.table[k]->def;
        const char* ta = typed.typed.block + static_cast<std::size_t>(i) * L;
        const char* tb = typed.typed.block + static_cast<std::size_t>(k) * L;
        int d = 0;
        compared = 0;
        for (int l = 0; l < L; ++l) {
            if (!(ta[l] & tb[l])) continue;
            ++compared;
            // Alleles are entries of the data base, one per name and locus.
            d += a->alleles.table[l] != b->alleles.table[l];
        }
        return d;
    };
    if (scaled) return scaled_distance_matrix(*this, out, s, place, different, typed.usable);
    return lower_distance_matrix(*this, out, s, place, [&](int i, int k) {
        int compared = 0;
        return static_cast<double>(different(i, k, compared));
    });
}

int PopulStandard::compute_molecular_diversity(settings& s) {
    return allelic_molecular_diversity(
        *this, s, true, "PopulStandard::compute_molecular_diversity(settings& www)",
        "PopulStandard::compute_molecular_diversity()",
        {mean_differences, sd_mean_differences, average_gene_diversity, sd_average_gene_diversity});
}
