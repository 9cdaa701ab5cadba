#include "popmic.h"

#include <cmath>

#include "../settings/settings.h"
#include "allele_distances.h"
#include "sample_checks.h"

PopulMicrosat::PopulMicrosat()
    : average_gene_diversity(0.0), sd_average_gene_diversity(0.0), distance_mode(1) {
    mean_pairwise_diff = mean_pairwise_diff_sd = 0.0;
}

PopulMicrosat::PopulMicrosat(const Population& read) : PopulMicrosat() {
    if (&read != this) Population::operator=(read);
}

PopulMicrosat::PopulMicrosat(const PopulMicrosat& other) : PopulMicrosat() {
    *this = other;
}

PopulMicrosat& PopulMicrosat::operator=(const Population& read) {
    Population::operator=(read);
    return *this;
}

PopulMicrosat& PopulMicrosat::operator=(const PopulMicrosat& other) {
    if (this == &other) return *this;
    PopGenetics::operator=(other);
    average_gene_diversity = other.average_gene_diversity;
    sd_average_gene_diversity = other.sd_average_gene_diversity;
    distance_mode = other.distance_mode;
    mean_pairwise_diff = other.mean_pairwise_diff;
    mean_pairwise_diff_sd = other.mean_pairwise_diff_sd;
    return *this;
}

int PopulMicrosat::check_data() {
    return check_counts(*this, "PopulMicrosat::check_data()", "PopulMicrosat::check_data()", ERROR);
}

int PopulMicrosat::evaluate_polymorphism(const settings& s) {
    return evaluate_loci(*this, s);
}

int PopulMicrosat::compute_distance_matrix(std::ofstream* out, settings* s, int) {
    static const char* const place = "PopulMicrosat::compute_distance_matrix()";
    MicrosatSizes sizes;
    if (haplotypes.count > 0 && !microsat_sizes(*this, sizes, place)) {
        drop_lower_matrix(*this);
        return 0;
    }
    const bool squared = distance_mode != 0;
    const int L = sizes.loci;
    return lower_distance_matrix(*this, out, s, place, [&](int i, int k) {
        const double* a = sizes.value.block + static_cast<long>(i) * L;
        const double* b = sizes.value.block + static_cast<long>(k) * L;
        const char* a_typed = sizes.typed.block + static_cast<long>(i) * L;
        const char* b_typed = sizes.typed.block + static_cast<long>(k) * L;
        double d = 0.0;
        for (int l = 0; l < L; ++l) {
            if (!a_typed[l] || !b_typed[l]) continue;
            const double x = a[l] - b[l];
            d += squared ? x * x : (std::fabs(x) > 0 ? 1.0 : 0.0);
        }
        return d;
    });
}

int PopulMicrosat::compute_molecular_diversity(settings& s) {
    // Pairs are summed only as numbers of different alleles.
    return allelic_molecular_diversity(
        *this, s, distance_mode == 0, "PopulMicrosat::compute_molecular_diversity()",
        "PopulMicrosat::compute_molecular_diversity()",
        {mean_pairwise_diff, mean_pairwise_diff_sd, average_gene_diversity, sd_average_gene_diversity});
}
