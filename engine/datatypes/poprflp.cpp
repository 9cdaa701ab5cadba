#include "poprflp.h"

#include "../settings/settings.h"
#include "sample_checks.h"
#include "sample_driver.h"

PopulRFLP::PopulRFLP() : substitution_flags(nullptr), indel_flags(nullptr) {
    initialize_RFLP();
}

PopulRFLP::PopulRFLP(const Population& read) : PopulRFLP() {
    if (&read != this) Population::operator=(read);
}

PopulRFLP::PopulRFLP(const PopulRFLP& other) : PopulRFLP() {
    *this = other;
}

PopulRFLP::~PopulRFLP() {
    release_site_flags();
}

void PopulRFLP::initialize_RFLP() {
    PopGenetics::initialize();
    site_diversity = sd_site_diversity = 0.0;
    mean_pairwise_diff = 0.0;
    deletion_weight = 1.0;
    substitution_flags = indel_flags = nullptr;
    number_of_sites = number_indel_sites = number_substitution_sites = 0;
    last_differences = last_compared_sites = 0;
    last_distance = last_variance = 0.0;
    distance_method = 0;
    distance_routine = nullptr;
}

void PopulRFLP::release_site_flags() {
    delete[] substitution_flags;
    delete[] indel_flags;
    substitution_flags = indel_flags = nullptr;
}

PopulRFLP& PopulRFLP::operator=(const Population& read) {
    Population::operator=(read);
    return *this;
}

PopulRFLP& PopulRFLP::operator=(const PopulRFLP& other) {
    if (this == &other) return *this;
    PopGenetics::operator=(other);
    site_diversity = other.site_diversity;
    sd_site_diversity = other.sd_site_diversity;
    deletion_weight = other.deletion_weight;
    number_of_sites = other.number_of_sites;
    number_indel_sites = other.number_indel_sites;
    number_substitution_sites = other.number_substitution_sites;
    last_differences = other.last_differences;
    last_compared_sites = other.last_compared_sites;
    last_distance = other.last_distance;
    last_variance = other.last_variance;
    distance_method = other.distance_method;
    distance_routine = other.distance_routine;
    mean_pairwise_diff = other.mean_pairwise_diff;
    mean_pairwise_diff_sd = other.mean_pairwise_diff_sd;
    if (!duplicate_array(substitution_flags, other.substitution_flags, number_of_sites) ||
        !duplicate_array(indel_flags, other.indel_flags, number_of_sites)) {
        release_site_flags();
        E.error(MEMORY, "PopulRFLP::operator=()", 0);
    }
    return *this;
}

int PopulRFLP::check_data() {
    // This class reports a wrong number of haplotypes from a place without
    // parentheses.
    const int counts = check_counts(*this, "PopulRFLP::check_data()", "PopulRFLP::check_data", WARNING);
    if (!check_text_lengths(*this, 139, "PopulRFLP::check_data()")) return 0;
    return counts;
}

int PopulRFLP::build_arbitrary_haplotype() {
    const int last = haplotypes.count - 1;
    const char missing = profile.MissingData;
    return build_reference(*this, "PopulRFLP::build_arbitrary_haplotype()", [&](int i) {
        const char first = text_char(*this, 0, i);
        if (last == 0 || first != missing) return first;
        for (int e = 1; e <= last; ++e) {
            const char c = text_char(*this, e, i);
            if (c != missing) return c;
        }
        return text_char(*this, last, i);
    });
}

int PopulRFLP::est_demog_mis(settings* s, std::ostream& result) {
    return ::est_demog_mis(*this, s, result);
}

int PopulRFLP::est_spatial_mis(settings* s, std::ostream& result) {
    return ::est_spatial_mis(*this, s, result);
}
