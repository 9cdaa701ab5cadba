/*
 * Turns a sample's haplotype strings into site classes, pairwise distances and molecular
 * diversity. Comparing the strings with a reference leaves the usable-site flags and counts; the
 * pair routines then walk two strings over those flags, and the matrix feeds the diversity
 * figures. A pair routine hands its distance and variance back through the last_ members, its
 * return value only saying whether there was a usable site. The sites must therefore be evaluated
 * before distances are asked for. In both steps deletion_weight is a switch: 0.5 acts as 1.
 */
#include "poprflp.h"

#include <climits>
#include <cmath>
#include <fstream>

#include "../foundation/public.h"
#include "../settings/settings.h"
#include "allele_distances.h"
#include "pair_distances.h"
#include "sample_checks.h"
#include "sample_driver.h"

PopulRFLP::PopulRFLP() : substitution_flags(nullptr), indel_flags(nullptr) {
    initialize_RFLP();
}

PopulRFLP::PopulRFLP(const Population& read) : PopulRFLP() {
    if (&read != this) Population::operator=(read);
}

// Delegating first leaves both flag pointers null, so the assignment below finds no stray pointers
// to replace.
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
    site_count = 0;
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
    // The count has to be set before the copies, which take it as their length. If either array
    // cannot be copied, both are freed and the count goes back to 0, so no half-copied pair is
    // left.
    site_count = other.site_count;
    if (!duplicate_array(substitution_flags, other.substitution_flags, site_count) ||
        !duplicate_array(indel_flags, other.indel_flags, site_count)) {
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
        // A sample of one haplotype keeps its own character, missing or not. With ? as the missing
        // character, the entries 1?0 and ?10 give the reference 110; a site missing in every entry
        // stays missing.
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

// ---------------------------------------------------------------------------
// Site-by-site comparison

int PopulRFLP::evaluate_polymorphism(const settings& s) {
    return evaluate_sites(*this, s, [this] { compare_RFLP_haplotypes(); });
}

int PopulRFLP::compare_RFLP_haplotypes() {
    const my_string& reference = arbitrary_haplotype.content;
    const int S = reference.length();
    if (S == 0) return 0;
    if (site_count != S) release_site_flags();
    if (!substitution_flags) substitution_flags = new (std::nothrow) int[S];
    if (!indel_flags) indel_flags = new (std::nothrow) int[S];
    site_count = S;
    if (!make_locus_arrays(S) || !substitution_flags || !indel_flags) {
        release_site_flags();
        release_locus_arrays();
        E.error(MEMORY, "PopulRFLP::compare_RFLP_haplotypes()", 0);
        return 0;
    }
    for (int j = 0; j < S; ++j) {
        substitution_flags[j] = indel_flags[j] = 0;
        missing_data_fractions[j] = 0.0;
        usable_loci[j] = 1;
        locus_markers[j] = 0;
    }
    number_of_sites = S;

    const bool deletions = deletion_weight > 0;
    // The characters are not compared here, so this must be called only where they differ. A site
    // can get both flags: with 1 in the reference, a haplotype with 0 marks a substitution and
    // another with - marks an indel, if deletions count.
    scan_sites(*this, reference, number_of_sites, [&](int j, char r, char h, bool) {
        if (r != '-' && h != '-')
            substitution_flags[j] = 1;
        else if (deletions)
            indel_flags[j] = 1;
    });

    number_indel_sites = number_substitution_sites = num_polymorphic_loci = num_usable_loci = 0;
    MY_TArrayAsVector<char>& global = substitution_sites_of_pass(S);
    for (int j = 0; j < S; ++j) {
        locus_markers[j] = 0;
        if (!usable_loci[j]) continue;
        ++num_usable_loci;
        if (indel_flags[j]) ++number_indel_sites;
        if (substitution_flags[j]) {
            ++number_substitution_sites;
            global[j] = 1;
        }
        // A site with both flags adds to each of the two counts but only once to the polymorphic
        // ones, so indel and substitution sites can sum to more than num_polymorphic_loci.
        if (indel_flags[j] || substitution_flags[j]) {
            locus_markers[j] = 1;
            ++num_polymorphic_loci;
        }
        // A deleted site of the reference counts only where it is an indel
        // site.
        if (reference[j] == '-' && !indel_flags[j]) {
            // No polymorphic count has to be taken back: a - in the reference rules out a
            // substitution flag, and the indel flag was just found to be 0.
            usable_loci[j] = 0;
            --num_usable_loci;
            --number_of_sites;
        }
    }
    return 1;
}

// ---------------------------------------------------------------------------
// Distances

void PopulRFLP::count_differences(const char* a, const char* b) {
    const char missing = profile.MissingData;
    const bool deletions = deletion_weight > 0;
    int D = 0, N = 0;
    bool a_ended = false, b_ended = false;
    for (int j = 0; j < site_count; ++j) {
        if (!a_ended && a[j] == '\0') a_ended = true;
        if (!b_ended && b[j] == '\0') b_ended = true;
        // This skip has to come after the two end tests: a string may end at a site that is not
        // usable, and missing that terminator would let later reads run past it.
        if (!usable_loci[j]) continue;
        const char x = a_ended ? missing : a[j];
        const char y = b_ended ? missing : b[j];
        const bool absent = x == missing || y == missing;
        // Outside the structure pass a missing character still counts as a compared site without a
        // difference. Of 5 usable sites with one missing and 2 differing, N is 5 there and 4 in
        // the structure pass, with D 2 in both.
        if (!absent || !compare_present_sites) ++N;
        if (x == y || absent) continue;
        if (deletions || (x != '-' && y != '-')) ++D;
    }
    last_differences = D;
    last_compared_sites = N;
}

int PopulRFLP::pair_distance(const char* a, const char* b, bool proportion) {
    if (num_usable_loci == 0) {
        last_distance = last_variance = 0.0;
        return 0;
    }
    count_differences(a, b);
    const double N = last_compared_sites;
    const double p = N > 0 ? last_differences / N : 0.0;
    // With 2 differences in 5 sites p is 0.4: the proportion has variance 0.4 * 0.6 / 5 = 0.048,
    // the count 5 * 0.4 * 0.6 = 1.2. With no site compared, distance and variance are 0 and the
    // pair still succeeds.
    if (proportion) {
        last_distance = p;
        last_variance = N > 0 ? p * (1 - p) / N : 0.0;
    } else {
        // Binomial variance of a count of differences.
        last_distance = last_differences;
        last_variance = N > 0 ? N * p * (1 - p) : 0.0;
    }
    return 1;
}

int PopulRFLP::diff_no_weight(const char* a, const char* b) {
    return pair_distance(a, b, false);
}

int PopulRFLP::p_diff(const char* a, const char* b) {
    return pair_distance(a, b, true);
}

void PopulRFLP::drop_distance_matrix() {
    delete distance_matrix;
    distance_matrix = nullptr;
    largest_distance = 0;
}

int PopulRFLP::compute_distance_matrix(std::ofstream* out, settings* s, int difference_scale) {
    const int H = haplotypes.count;
    const double e = difference_scale != 0 && distance_method != 0 ? num_usable_loci : 1.0;
    // With the difference scale a proportion becomes a number of differing
    // sites: the proportion times L.
    distance_routine = distance_method == 1 ? &PopulRFLP::p_diff : &PopulRFLP::diff_no_weight;
    if (H == 0) {
        E.error(ERROR, "PopulRFLP::compute_distance_matrix()", 108);
        return 0;
    }
    number_of_entries = H;
    // A matrix kept from a sample of another number of haplotypes is made
    // anew.
    DistanceCells M;
    if (!M.make(*this, H, out != nullptr)) {
        drop_distance_matrix();
        E.error(MEMORY, "PopulRFLP::compute_distance_matrix()", 0);
        return 0;
    }
    largest_distance = 0;
    // The genetic-structure pass compares two haplotypes over the usable
    // sites present in both, scaled to all usable sites (see PopulDNA).
    compare_present_sites = M.for_structure_pass();
    if (compare_present_sites) record_typed_sites(*this);
    // Clears the flag on each way out, the failed pair and the stop included; left set, it would
    // make a later direct call of a pair routine drop missing sites from its count.
    struct Restore {
        bool& flag;
        ~Restore() { flag = false; }
    } restore{compare_present_sites};
    const int L = num_usable_loci;
    if (!haplotypes.table[0]->def->content.is_null()) {
        for (int w = 0; w < H; ++w) {
            const char* a = haplotypes.table[w]->def->content.c_str();
            for (int i = 0; i < w; ++i) {
                if (!(this->*distance_routine)(a, haplotypes.table[i]->def->content.c_str())) {
                    // The sections that ignore this result read the matrix:
                    // leave them none rather than a partial one.
                    M.drop();
                    drop_distance_matrix();
                    E.error(ERROR, "PopulRFLP::compute_distance_matrix(ofstream)", 136);
                    return 0;
                }
                // A proportion is not rescaled below, since it is already taken over the sites
                // present in both: 2 differences in 4 compared sites of 5 usable give 0.5, and e =
                // 5 makes that 2.5 differing sites.
                double d = last_distance * e;
                if (compare_present_sites && distance_method != 1)
                    d = over_usable_loci(d, last_compared_sites, L);
                // Keeps the whole part only: 2.7 is stored as 2, and a proportion below 1 leaves
                // 0. The cap is there because converting a double too large for int is undefined.
                if (d > largest_distance) largest_distance = d < INT_MAX ? static_cast<int>(d) : INT_MAX;
                M.put(w, i, d, std::sqrt(last_variance) * e);
            }
            if (s) {
                s->print_message();
                if (s->StopFlag) return 0;
            }
            M.put_diagonal(w);
        }
    }
    if (out) {
        write_distance_matrix(*out, *M.square(), H);
        *out << std::endl;
    }
    return 1;
}

int PopulRFLP::compute_molecular_diversity(settings& s) {
    // A matrix already there is used as it stands, so a caller that changes distance_method or
    // deletion_weight has to compute the matrix again first.
    if (!distance_matrix) {
        deletion_weight = s.DeletionWeight;
        compute_distance_matrix(nullptr, &s, 0);
        // A stop ends the computation: no fault of the data.
        if (!distance_matrix && s.StopFlag) return 0;
        if (haplotypes.count == 0) {
            E.error(ERROR, "PopulRFLP::compute_molecular_diversity(settings& www)", 108);
            return 0;
        }
        if (!distance_matrix) {
            E.error(ERROR, "PopulRFLP::compute_molecular_diversity()", 122);
            return 1;
        }
    }
    if (haplotypes.count == 0) {
        E.error(ERROR, "PopulRFLP::compute_molecular_diversity(settings& www)", 108);
        return 0;
    }
    if (haplotypes.table[0]->def->content.is_null()) return 1;
    const int L = num_usable_loci;
    double sum = sum_over_copy_pairs(*this, *distance_matrix);
    // Turns summed proportions into differing sites, 0.4 with 5 usable sites into 2. This needs a
    // matrix made with a difference scale of 0; with any other scale the factor would already be
    // in it.
    if (distance_method != 0) sum *= L;
    const PairwiseDiversity d = pairwise_diversity(sum, sample_size, L);
    mean_pairwise_diff = d.k;
    mean_pairwise_diff_sd = d.sd_k;
    site_diversity = d.per_site;
    sd_site_diversity = d.sd_per_site;
    return 1;
}
