/*
 * Finds the variable sites of a DNA sample, measures the distance between haplotypes by one of
 * seven methods and derives molecular diversity from the result. compare_DNA_sequences() sets
 * every entry against the reference haplotype, which must be built first, and marks the usable
 * sites and the kinds of difference. compute_distance_matrix() then packs the texts over those
 * sites, tallies each pair and hands the tally to the chosen formula. A formula leaves its result
 * in last_distance and last_variance and returns 0 when the correction does not apply. All these
 * steps share the per-site arrays, site_count and the three weights.
 */
#include "popdna.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iomanip>
#include <new>
#include <ostream>

#include "../foundation/public.h"
#include "../project/profile.h"
#include "../settings/settings.h"
#include "allele_distances.h"
#include "pair_distances.h"
#include "sample_checks.h"

namespace {
// Variance of a distance from its per-class sensitivities, as the K2P and
// Tamura formulas share it: (c1^2 P + c3^2 Q - (c1 P + c3 Q)^2) / N.
double two_class_variance(double c1, double c3, double P, double Q, int N) {
    // With both sensitivities 1 this is the binomial variance of P + Q: P = Q = 0.1 and N = 100
    // give (0.1 + 0.1 - 0.04) / 100 = 0.0016. N must not be 0; the callers return before that.
    const double m = c1 * P + c3 * Q;
    return (c1 * c1 * P + c3 * c3 * Q - m * m) / N;
}

// Frequency slots of the composition: C, T, A, G.
int composition_slot(char c) {
    // The slot numbers index nucl_freqs and both sides of pair_table, and gc_content adds slots 0
    // and 3, so the order cannot change in one place alone. Lower-case letters, gaps and ambiguity
    // codes get -1, which the callers skip.
    switch (c) {
    case 'C':
        return 0;
    case 'T':
        return 1;
    case 'A':
        return 2;
    case 'G':
        return 3;
    default:
        return -1;
    }
}

// Whether a method's distance is a proportion per site; DIFF (code 0, and any
// code outside 1 to 6, which computes DIFF) is a number of differences.
bool per_site_method(int method) {
    return method >= 1 && method <= 6;
}

// How a method reports a distance beyond the range of its correction: its
// own message where it has one, else message 136.
struct MethodFailure {
    ErrorType severity;
    const char* place;
    int message;
};
MethodFailure method_failure(int method) {
    switch (method) {
    case 1:
        return {WARNING, "PopulDNA::jk_dist()", 162};
    case 2:
        return {WARNING, "PopulDNA::kim2p_dist()", 163};
    case 3:
        return {WARNING, "PopulDNA::p_dist()", 136};
    case 4:
        return {WARNING, "PopulDNA::tajnei_dist(s1, s2)", 165};
    case 5:
        return {ERROR, "PopulDNA::tamura_dist(s1, s2)", 171};
    case 6:
        return {WARNING, "PopulDNA::tamnei_dist(s1,s2)", 176};
    default:
        return {WARNING, "PopulDNA::diff_dist()", 136};
    }
}

// A distance, or its standard deviation, beyond the largest single-precision
// value (the engine's infinity), infinite or not a number, lies beyond the
// range of its correction: a gamma shape near 0 or a pair near saturation.
// Every method refuses it as Tamura and Nei's gamma correction does, with
// its own message and message 136.
bool distance_in_range(double distance, double sd, int method) {
    // A comparison with a value that is not a number is false, so such a distance fails this test
    // just as an infinite one does. The s.d. needs no absolute value, being a square root or 0.
    if (std::fabs(distance) <= FLT_MAX && sd <= FLT_MAX) return true;
    const MethodFailure m = method_failure(method);
    E.error(m.severity, m.place, m.message);
    if (m.message != 136) E.error(WARNING, m.place, 136);
    return false;
}
} // namespace

// The pointers start as null here because initialize_DNA() overwrites them without freeing
// anything. On an object that already owns flag arrays, release_site_flags() has to run before it,
// or those arrays leak.
PopulDNA::PopulDNA()
    : transition_flags(nullptr), transversion_flags(nullptr), indel_flags(nullptr), unknown_flags(nullptr) {
    initialize_DNA();
}

PopulDNA::PopulDNA(const Population& read) : PopulDNA() {
    if (&read != this) Population::operator=(read);
}

// The delegated constructor puts every member in a defined state first, since the assignment works
// on an object that already exists and may release its flag arrays.
PopulDNA::PopulDNA(const PopulDNA& other) : PopulDNA() {
    *this = other;
}

PopulDNA::~PopulDNA() {
    release_site_flags();
}

void PopulDNA::initialize_DNA() {
    PopGenetics::initialize();
    nucl_diversity = sd_nucl_diversity = 0.0;
    mean_pairwise_diff = mean_pairwise_diff_sd = 0.0;
    deletion_weight = transition_weight = transversion_weight = 1.0;
    observed_transitions = observed_transversions = substitutions = observed_indels = 0;
    transition_sites = transversion_sites = substitution_sites = indel_sites = 0;
    observed_nucleotide_sites = 0;
    // The list is emptied before it is filled, so a second initialisation does not add the eleven
    // codes twice.
    ambiguity_codes.count = 0;
    for (char c : {'R', 'Y', 'M', 'K', 'S', 'W', 'H', 'B', 'V', 'D', 'N'})
        ambiguity_codes.Add(c);
    transition_flags = transversion_flags = indel_flags = unknown_flags = nullptr;
    site_count = 0;
    for (auto& row : pair_table)
        for (double& cell : row)
            cell = 0.0;
    for (double& f : nucl_freqs)
        f = 0.0;
    last_distance = last_variance = 0.0;
    last_compared_sites = last_differences = last_transitions = last_transversions = 0;
    gc_content = 0.0;
    gamma_a = 0.0;
    distance_routine = nullptr;
    distance_method = 0;
}

void PopulDNA::release_site_flags() {
    for (int** flags : {&transition_flags, &transversion_flags, &indel_flags, &unknown_flags}) {
        delete[] * flags;
        *flags = nullptr;
    }
}

// Assigns the base part alone: the weights, site flags, composition and distances of this object
// keep their values.
PopulDNA& PopulDNA::operator=(const Population& read) {
    Population::operator=(read);
    return *this;
}

// ambiguity_codes is left out on purpose of the list below: each constructor fills it with the
// same codes. A new data member has to be added here by hand, or copies lose it.
PopulDNA& PopulDNA::operator=(const PopulDNA& other) {
    if (this == &other) return *this;
    PopGenetics::operator=(other);
    nucl_diversity = other.nucl_diversity;
    sd_nucl_diversity = other.sd_nucl_diversity;
    deletion_weight = other.deletion_weight;
    transition_weight = other.transition_weight;
    transversion_weight = other.transversion_weight;
    observed_transitions = other.observed_transitions;
    observed_transversions = other.observed_transversions;
    substitutions = other.substitutions;
    observed_indels = other.observed_indels;
    transition_sites = other.transition_sites;
    transversion_sites = other.transversion_sites;
    substitution_sites = other.substitution_sites;
    indel_sites = other.indel_sites;
    observed_nucleotide_sites = other.observed_nucleotide_sites;
    for (int i = 0; i < 4; ++i) {
        nucl_freqs[i] = other.nucl_freqs[i];
        for (int j = 0; j < 4; ++j)
            pair_table[i][j] = other.pair_table[i][j];
    }
    last_distance = other.last_distance;
    last_variance = other.last_variance;
    last_compared_sites = other.last_compared_sites;
    last_differences = other.last_differences;
    last_transitions = other.last_transitions;
    last_transversions = other.last_transversions;
    gc_content = other.gc_content;
    gamma_a = other.gamma_a;
    distance_routine = other.distance_routine;
    distance_method = other.distance_method;
    mean_pairwise_diff = other.mean_pairwise_diff;
    mean_pairwise_diff_sd = other.mean_pairwise_diff_sd;

    // Every per-site array over the sites it was made for; the base's
    // arrays too, which its own copy sizes by loci, not by sites.
    site_count = other.site_count;
    const int n = site_count;
    // The chain stops at the first array that cannot be copied. The branch below then frees the
    // four flag arrays and sets site_count to 0, so that no loop over the sites runs on a partial
    // copy.
    bool copied = duplicate_array(transition_flags, other.transition_flags, n) &&
                  duplicate_array(transversion_flags, other.transversion_flags, n) &&
                  duplicate_array(indel_flags, other.indel_flags, n) &&
                  duplicate_array(unknown_flags, other.unknown_flags, n);
    copied = copied && duplicate_array(missing_data_fractions, other.missing_data_fractions, n) &&
             duplicate_array(usable_loci, other.usable_loci, n) &&
             duplicate_array(locus_markers, other.locus_markers, n);
    if (!copied) {
        release_site_flags();
        site_count = 0;
        E.error(MEMORY, "PopulDNA::operator=()", 0);
    }
    // A size of n is recorded only when the copy succeeded and both arrays exist; a source whose
    // sites were not yet compared leaves 0.
    locus_array_size = copied && missing_data_fractions && usable_loci ? n : 0;
    return *this;
}

// ---------------------------------------------------------------------------
// Data check and reference haplotype

int PopulDNA::check_data() {
    // The counts are checked first and their result is kept, so a sample with both kinds of fault
    // has both reported. A failed length check gives 0 whatever the counts gave.
    const int counts = check_counts(*this, "PopulDNA::check_data()", "PopulDNA::check_data()", WARNING);
    if (!check_text_lengths(*this, 161, "PopulDNA::check_data()")) return 0;
    return counts;
}

bool PopulDNA::is_ambiguity_code(char c) const {
    for (int i = 0; i < ambiguity_codes.count; ++i)
        if (ambiguity_codes[i] == c) return true;
    return false;
}

int PopulDNA::build_arbitrary_haplotype() {
    // Each site takes the first entry's character that is neither missing nor an ambiguity code: a
    // column of N, missing, G gives G. If no entry has one, the last entry's character stands. A
    // sole entry is copied as it is, and separators come from the first entry. A gap counts as a
    // determined character unless it is the missing-data character.
    const int last = haplotypes.count - 1;
    const char missing = profile.MissingData;
    return build_reference(*this, "PopulDNA::build_arbitrary_haplotype()", [&](int i) {
        const char first = text_char(*this, 0, i);
        if (first == ProfileSettings::LocusSeparator || last == 0) return first;
        for (int e = 0; e <= last; ++e) {
            const char c = text_char(*this, e, i);
            if (c != missing && !is_ambiguity_code(c)) return c;
        }
        return text_char(*this, last, i);
    });
}

// ---------------------------------------------------------------------------
// Site-by-site comparison

int PopulDNA::compare_nucleotides(const char& x, const char& y) const {
    // compare_DNA_sequences() reads the classes as 1 transition, 2 transversion, 3 insertion or
    // deletion and 4 a difference of unknown kind. Any other class leaves the site's flags alone.
    return nucleotide_pair_class(x, y);
}

int PopulDNA::evaluate_polymorphism(const settings& s) {
    return evaluate_sites(*this, s, [this] { compare_DNA_sequences(); });
}

// Works in two passes: the scan sets flags per site from all entries, then the loop over the sites
// turns the flags into counts. The weights must be set before, since they decide which kinds
// count. An empty reference returns 0 and leaves earlier arrays and counts as they were.
int PopulDNA::compare_DNA_sequences() {
    const my_string& reference = arbitrary_haplotype.content;
    const int S = reference.length();
    if (S == 0) return 0;

    // Arrays of the right length are used again. For another length they are freed here, which
    // makes the pointers null and lets the loop below allocate them anew.
    if (site_count != S) release_site_flags();
    site_count = S;
    for (int** flags : {&transition_flags, &transversion_flags, &indel_flags, &unknown_flags})
        if (!*flags) *flags = new (std::nothrow) int[S];
    // One failed allocation gives up all the arrays and sets site_count to 0, so the later tallies
    // find no sites rather than some arrays without the others.
    if (!make_locus_arrays(S) || !transition_flags || !transversion_flags || !indel_flags || !unknown_flags) {
        release_site_flags();
        site_count = 0;
        release_locus_arrays();
        E.error(MEMORY, "PopulDNA::compare_DNA_sequences()", 0);
        return 0;
    }
    for (int j = 0; j < S; ++j) {
        transition_flags[j] = transversion_flags[j] = indel_flags[j] = unknown_flags[j] = 0;
        missing_data_fractions[j] = 0.0;
        usable_loci[j] = 1;
        locus_markers[j] = 0;
    }
    observed_nucleotide_sites = S;

    // Holds the first transversion state met at the current site. One variable is enough only
    // because the scan finishes a site before it starts the next. With reference A, entries C and
    // C leave the flag at 1, while C and then T raise it to 2.
    char remembered = 0;
    scan_sites(*this, reference, observed_nucleotide_sites, [&](int j, char r, char h, bool site_start) {
        if (site_start) remembered = 0;
        switch (compare_nucleotides(r, h)) {
        case 1:
            transition_flags[j] = 1;
            break;
        case 3:
            indel_flags[j] = 1;
            break;
        case 4:
            unknown_flags[j] = 1;
            break;
        case 2:
            // An ambiguity code neither becomes the remembered state nor
            // shows a second one: it may stand for the first.
            if (transversion_flags[j] == 0) {
                transversion_flags[j] = 1;
                if (!is_ambiguity_code(h)) remembered = h;
            } else if (!is_ambiguity_code(h)) {
                if (!remembered)
                    remembered = h;
                else if (remembered != h)
                    transversion_flags[j] = 2;
            }
            break;
        default:
            break;
        }
    });

    observed_transitions = observed_transversions = substitutions = observed_indels = 0;
    transition_sites = transversion_sites = substitution_sites = indel_sites = 0;
    num_polymorphic_loci = 0;
    num_usable_loci = 0;
    // The pass's array of substitution sites grows to this sample's length,
    // keeping the sites earlier samples marked.
    MY_TArrayAsVector<char>& global = substitution_sites_of_pass(S);

    // Counts of sites and counts of changes are kept apart. With all weights on, a site with
    // reference A and entries G, C and T has transition flag 1 and transversion flag 2: it adds 2
    // observed transitions, 1 observed transversion and 3 substitutions, but only 1 to
    // substitution_sites and to the polymorphic sites.
    const bool ts_on = transition_weight > 0, tv_on = transversion_weight > 0, del_on = deletion_weight > 0;
    for (int j = 0; j < S; ++j) {
        locus_markers[j] = 0;
        // A site that is not usable keeps marker 0 and enters none of the counts, even if the scan
        // set flags on it.
        if (!usable_loci[j]) continue;
        int& polymorphic = locus_markers[j];
        if (del_on && indel_flags[j]) {
            ++indel_sites;
            ++observed_indels;
            polymorphic = 1;
        }
        if (ts_on && transition_flags[j]) {
            ++transition_sites;
            ++observed_transitions;
            ++substitution_sites;
            ++substitutions;
            polymorphic = 1;
            global[j] = 1;
        }
        if (tv_on && transversion_flags[j]) {
            ++transversion_sites;
            ++observed_transversions;
            ++substitutions;
            polymorphic = 1;
            // The two transversion states of a site differ from each other
            // by a transition.
            if (transversion_flags[j] == 2 && ts_on) {
                ++observed_transitions;
                ++substitutions;
            }
            // The transition branch has already counted this site when it ran, so the site is
            // added only when that branch did not.
            if (!transition_flags[j] || !ts_on) {
                ++substitution_sites;
                global[j] = 1;
            }
        }
        // A difference of unknown kind counts only where no entry shows a definite transition or
        // transversion, since it may be the same change as that one.
        if ((ts_on || tv_on) && unknown_flags[j] && !transition_flags[j] && !transversion_flags[j]) {
            ++substitution_sites;
            ++substitutions;
            polymorphic = 1;
            global[j] = 1;
        }
        if (polymorphic) ++num_polymorphic_loci;
        ++num_usable_loci;
        // A gap in the reference that no entry contradicts is not a site.
        if (reference[j] == '-' && !indel_flags[j]) {
            // The counters were raised just above, so they are taken back here. The cleared mark
            // also keeps the site out of the distance tallies, which run over usable_loci.
            usable_loci[j] = 0;
            --num_usable_loci;
            --observed_nucleotide_sites;
        }
    }
    return 1;
}

// ---------------------------------------------------------------------------
// Distances between two sequences

SiteTally PopulDNA::tally_of(const char* s1, const char* s2) const {
    // Needs the site arrays of compare_DNA_sequences(); before that call site_count is 0 and the
    // tally covers no sites.
    SiteTally t;
    tally_texts(s1, s2, usable_loci, site_count, profile.MissingData, t);
    return t;
}

// Each of these seven methods tallies two texts and passes the tally to its formula, the same one
// compute_distance_matrix() calls with tallies from the bit planes. A formula therefore changes in
// one place for both uses. The caller reads last_distance and last_variance before the next call
// overwrites them.
int PopulDNA::diff_dist(const char* s1, const char* s2) {
    return diff_from(tally_of(s1, s2));
}
int PopulDNA::p_dist(const char* s1, const char* s2) {
    return p_from(tally_of(s1, s2));
}
int PopulDNA::jk_dist(const char* s1, const char* s2) {
    return jk_from(tally_of(s1, s2));
}
int PopulDNA::kim2p_dist(const char* s1, const char* s2) {
    return kim2p_from(tally_of(s1, s2));
}
int PopulDNA::tamura_dist(const char* s1, const char* s2) {
    return tamura_from(tally_of(s1, s2));
}
int PopulDNA::tajnei_dist(const char* s1, const char* s2) {
    return tajnei_from(tally_of(s1, s2));
}
int PopulDNA::tamnei_dist(const char* s1, const char* s2) {
    return tamnei_from(tally_of(s1, s2));
}

void PopulDNA::weighted_counts(const SiteTally& t, double& differences, double& compared) const {
    // A weight above 0 enlarges both the differences and the sites compared, which keeps their
    // ratio at most 1. With 90 identical bases, 6 transitions of weight 1 and 4 transversions of
    // weight 2, the differences are 6 + 8 = 14 and the compared sites 90 + 6 + 8 = 104.
    const double wTs = transition_weight, wTv = transversion_weight, wDel = deletion_weight;
    // Identical characters (missing data excepted) and undetermined pairs
    // count once as compared sites without a difference.
    compared = t.n[SAME_BASE] + t.n[SAME_OTHER] + t.n[SAME_GAP] + t.n[UNDETERMINED_FREE] +
               t.n[UNDETERMINED_GAP_OR_MISSING];
    differences = 0.0;
    // A kind switched off (weight 0 or less) counts once as compared.
    auto weigh = [&](int sites, double w) {
        if (w > 0) {
            differences += sites * w;
            compared += sites * w;
        } else {
            compared += sites;
        }
    };
    weigh(t.transitions(), wTs);
    weigh(t.transversions(), wTv);
    weigh(t.n[INDEL], wDel);
    const int unknown = t.n[UNKNOWN_KIND];
    // With weights 1 for transitions and 0.5 for transversions, each such site adds 0.5 to both
    // sums. With transitions switched off it adds no difference, only compared sites.
    if (wTs > 0) {
        // A difference that may be either kind weighs as the lighter one.
        const double w = wTv < wTs ? wTv : wTs;
        differences += unknown * w;
        compared += unknown * w;
    } else {
        compared += unknown * (wTv > 0 ? wTv : 1.0);
    }
}

int PopulDNA::diff_from(const SiteTally& t) {
    double D, N;
    weighted_counts(t, D, N);
    last_distance = D;
    last_variance = 0.0;
    // For 10 differences over 100 sites of weight 1 the variance is 100 * 0.1 * 0.9 = 9, an s.d.
    // of 3. Without compared sites both results stay 0, and the pair still counts as a success.
    if (N > 0) {
        // Binomial variance of the number of differences.
        const double p = D / N;
        last_variance = N * p * (1 - p);
    }
    return 1;
}

int PopulDNA::p_from(const SiteTally& t) {
    double D, N;
    weighted_counts(t, D, N);
    last_distance = last_variance = 0.0;
    if (N > 0) {
        const double p = D / N;
        last_distance = p;
        last_variance = p * (1 - p) / N;
    }
    return 1;
}

int PopulDNA::unweighted_compared(const SiteTally& t, bool with_gaps_and_missing) const {
    // For 90 identical bases, 6 sites in INDEL and 4 in UNDETERMINED_GAP_OR_MISSING, the
    // Jukes-Cantor and Kimura formulas get N = 100 and Tamura's gets 90. If the gap is the
    // missing-data character, all three get 90. Two gaps at the same site are in neither count.
    int N = t.n[SAME_BASE] + t.n[SAME_OTHER] + t.transitions() + t.transversions() + t.n[UNKNOWN_KIND] +
            t.n[UNDETERMINED_FREE];
    // Jukes-Cantor and Kimura compare a base with a gap or with missing data,
    // unless the gap is itself the missing-data character.
    if (with_gaps_and_missing && profile.MissingData != '-')
        N += t.n[INDEL] + t.n[UNDETERMINED_GAP_OR_MISSING];
    return N;
}

int PopulDNA::jk_from(const SiteTally& t) {
    const int N = unweighted_compared(t, true);
    // A difference of unknown kind follows the transition weight here: with transitions off it
    // still adds to N but not to D.
    int D = 0;
    if (transition_weight > 0) D += t.transitions() + t.n[UNKNOWN_KIND];
    if (transversion_weight > 0) D += t.transversions();
    last_compared_sites = N;
    last_differences = D;
    last_distance = last_variance = 0.0;
    if (N == 0) return 1;
    // Jukes and Cantor (1969); with gamma-distributed rates among sites the
    // form of Jin and Nei (1990).
    const double p = static_cast<double>(D) / N;
    // At p = 0.75 the term B below reaches 0, where neither its logarithm nor its negative powers
    // are finite. The results stay 0 on refusal, so only the return value tells this pair from an
    // identical one.
    if (p >= 0.75) {
        E.error(WARNING, "PopulDNA::jk_dist()", 162);
        return 0;
    }
    const double B = 1 - (4.0 / 3.0) * p;
    // A shape of 0 stands for equal rates among sites and must be kept from the branch that
    // divides by it. For 10 differences in 100 sites, B = 0.8667 and the distance is 0.107; with
    // shape 1 it is 0.75 * (1 / 0.8667 - 1) = 0.115.
    if (gamma_a == 0) {
        last_distance = -0.75 * std::log(B);
        last_variance = p * (1 - p) / (B * B * N);
    } else {
        const double a = gamma_a;
        last_distance = 0.75 * a * (std::pow(B, -1 / a) - 1);
        last_variance = p * (1 - p) * std::pow(B, -2 * (1 / a + 1)) / N;
    }
    return 1;
}

int PopulDNA::kim2p_from(const SiteTally& t) {
    const int N = unweighted_compared(t, true);
    last_compared_sites = N;
    last_transitions = transition_weight > 0 ? t.transitions() : 0;
    last_transversions = transversion_weight > 0 ? t.transversions() : 0;
    last_distance = last_variance = 0.0;
    if (N == 0) return 1;
    // Kimura (1980) two-parameter distance.
    const double P = static_cast<double>(last_transitions) / N;
    const double Q = static_cast<double>(last_transversions) / N;
    const double w1 = 1 - 2 * P - Q, w2 = 1 - 2 * Q;
    if (w1 <= 0 || w2 <= 0) {
        E.error(WARNING, "PopulDNA::kim2p_dist()", 163);
        return 0;
    }
    double c1, c2;
    if (gamma_a == 0) {
        c1 = 1 / w1;
        c2 = 1 / w2;
        last_distance = 0.5 * std::log(c1) + 0.25 * std::log(c2);
    } else {
        const double a = gamma_a;
        last_distance = a / 2 * (std::pow(w1, -1 / a) + 0.5 * std::pow(w2, -1 / a) - 1.5);
        // The factors c1 and c2 are the slopes of the distance, which the variance needs; with
        // gamma rates they take the power -1/a - 1 in place of the plain reciprocals.
        c1 = std::pow(w1, -1 / a - 1);
        c2 = std::pow(w2, -1 / a - 1);
    }
    last_variance = two_class_variance(c1, (c1 + c2) / 2, P, Q, N);
    return 1;
}

int PopulDNA::tamura_from(const SiteTally& t) {
    const int N = unweighted_compared(t, false);
    last_compared_sites = N;
    last_transitions = transition_weight > 0 ? t.transitions() : 0;
    last_transversions = transversion_weight > 0 ? t.transversions() : 0;
    last_distance = last_variance = 0.0;
    if (N == 0) return 1;
    // Tamura (1992), with the sample's G+C content.
    const double G = gc_content;
    const double h = 2 * G * (1 - G);
    const double P = static_cast<double>(last_transitions) / N;
    const double Q = static_cast<double>(last_transversions) / N;
    const double w1 = 1 - P / h - Q, w2 = 1 - 2 * Q;
    // A G+C content of 0 or 1 makes h zero, and w1 has by then been divided by it. Testing h
    // itself refuses the pair even if w1 is not a number, for which the other comparisons would be
    // false.
    if (h <= 0 || w1 <= 0 || w2 <= 0) {
        E.error(ERROR, "PopulDNA::tamura_dist(s1, s2)", 171);
        return 0;
    }
    last_distance = -h * std::log(w1) - 0.5 * (1 - h) * std::log(w2);
    const double c1 = 1 / w1, c2 = 1 / w2;
    last_variance = two_class_variance(c1, h * (c1 - c2) + c2, P, Q, N);
    return 1;
}

int PopulDNA::tajnei_from(const SiteTally& t) {
    const int N = t.base_pairs();
    int D = 0;
    if (transition_weight > 0) D += t.transitions();
    if (transversion_weight > 0) D += t.base_transversions();
    last_compared_sites = N;
    last_differences = D;
    last_distance = last_variance = 0.0;
    // Pair counts of the two different bases, whatever the weights; slots C,
    // T, A, G as in the composition.
    for (auto& row : pair_table)
        for (double& cell : row)
            cell = 0.0;
    // Only cells with the row above the column are filled, so each unordered pair of bases has one
    // cell; row 3, column 2 is A with G. They hold counts until the loop below divides them by N.
    pair_table[1][0] = t.n[PAIR_CT];
    pair_table[2][0] = t.n[PAIR_AC];
    pair_table[2][1] = t.n[PAIR_AT];
    pair_table[3][0] = t.n[PAIR_CG];
    pair_table[3][1] = t.n[PAIR_GT];
    pair_table[3][2] = t.n[PAIR_AG];
    // Leaving here spares identical pairs the composition check and the divisions by N and h.
    if (D == 0) return 1;

    // Tajima and Nei (1984), with the sample's composition.
    const double* g = nucl_freqs;
    // Every frequency is a divisor below, so a sample that lacks one of the four bases is refused.
    // The negated test also refuses a value that is not a number.
    for (int i = 0; i < 4; ++i)
        if (!(g[i] > 0)) {
            E.error(ERROR, "PopulDNA::tajnei_dist(s1, s2)", 164);
            return 0;
        }
    double h = 0.0;
    for (int i = 1; i < 4; ++i)
        for (int j = 0; j < i; ++j) {
            pair_table[i][j] /= N;
            h += pair_table[i][j] * pair_table[i][j] / (g[i] * g[j]);
        }
    h *= 0.5;
    if (h == 0) {
        E.error(ERROR, "PopulDNA::tajnei_dist(s1, s2)", 164);
        return 0;
    }
    const double p = static_cast<double>(D) / N;
    // With equal frequencies and 10 A-G differences in 100 sites, h is 0.5 * 0.01 / 0.0625 = 0.08,
    // so B = 0.5 * (1 - 0.25 + 0.01 / 0.08) = 0.4375 and the distance is -0.4375 * ln(1 - 0.1 /
    // 0.4375) = 0.114.
    const double B = 0.5 * (1 - (g[0] * g[0] + g[1] * g[1] + g[2] * g[2] + g[3] * g[3]) + p * p / h);
    if (p / B >= 1) {
        E.error(WARNING, "PopulDNA::tajnei_dist(s1, s2)", 165);
        return 0;
    }
    const double x = 1 - p / B;
    last_distance = -B * std::log(x);
    last_variance = p * (1 - p) / (x * x * N);
    return 1;
}

int PopulDNA::tamnei_from(const SiteTally& t) {
    const char* const place = "PopulDNA::tamnei_dist(s1,s2)";
    const int N = t.base_pairs();
    const int purines = transition_weight > 0 ? t.n[PAIR_AG] : 0;
    const int pyrimidines = transition_weight > 0 ? t.n[PAIR_CT] : 0;
    const int transversions = transversion_weight > 0 ? t.base_transversions() : 0;
    const int D = purines + pyrimidines + transversions;
    last_compared_sites = N;
    last_differences = D;
    last_transitions = purines + pyrimidines;
    last_transversions = transversions;
    last_distance = last_variance = 0.0;
    if (D == 0 || N == 0) return 1;

    // Tamura and Nei (1993), with the sample's composition; with gamma rates
    // the form of Tamura and Nei's own gamma correction.
    const double P1 = static_cast<double>(purines) / N, P2 = static_cast<double>(pyrimidines) / N;
    const double Q = static_cast<double>(transversions) / N;
    const double gC = nucl_freqs[0], gT = nucl_freqs[1], gA = nucl_freqs[2], gG = nucl_freqs[3];
    // A missing base would make k1 or k2 zero, and w1 or w2 divides by them.
    if (gC == 0 || gT == 0 || gA == 0 || gG == 0) {
        E.error(WARNING, place, 176);
        return 0;
    }
    const double gR = gA + gG, gY = gC + gT;
    // With equal frequencies k1, k2 and K are all 0.25. Then P1 = P2 = Q = 0.05 gives w1 = w2 =
    // 0.75 and w3 = 0.9, a distance of 0.170 without gamma rates, the same as Kimura's for 10%
    // transitions and 5% transversions.
    const double k1 = 2 * gA * gG / gR, k2 = 2 * gC * gT / gY;
    const double w1 = 1 - P1 / k1 - Q / (2 * gR);
    const double w2 = 1 - P2 / k2 - Q / (2 * gY);
    const double w3 = 1 - Q / (2 * gR * gY);
    const double K = 2 * gR * gY - k1 * gY - k2 * gR;
    if (gamma_a == 0) {
        if (w1 <= 0 || w2 <= 0 || w3 <= 0) {
            E.error(WARNING, place, 176);
            return 0;
        }
        // e1 is w1 multiplied by 2 gA gG gR, and e2 matches w2 in the same way. So c1 and c2 are 1
        // / w1 and 1 / w2, and the checks above keep these divisors positive.
        const double e1 = 2 * gA * gG * gR - gR * gR * P1 - gA * gG * Q;
        const double e2 = 2 * gC * gT * gY - gY * gY * P2 - gC * gT * Q;
        const double c1 = 2 * gA * gG * gR / e1, c2 = 2 * gC * gT * gY / e2;
        const double c3 = 2 * gA * gA * gG * gG / (gR * e1) + 2 * gC * gC * gT * gT / (gY * e2) +
                          (gR * gR * (gC * gC + gT * gT) + gY * gY * (gA * gA + gG * gG)) /
                              (2 * gR * gR * gY * gY - gR * gY * Q);
        const double m = c1 * P1 + c2 * P2 + c3 * Q;
        last_distance = -k1 * std::log(w1) - k2 * std::log(w2) - K * std::log(w3);
        last_variance = (c1 * c1 * P1 + c2 * c2 * P2 + c3 * c3 * Q - m * m) / N;
        return 1;
    }
    const double a = gamma_a;
    // The subtracted term equals k1 + k2 + K, so the distance is 0 when all three w are 1, that
    // is, without differences.
    const double d = a * (k1 * std::pow(w1, -1 / a) + k2 * std::pow(w2, -1 / a) + K * std::pow(w3, -1 / a) -
                          2 * (gR * gY + gA * gG + gC * gT));
    // Outside the range of a single-precision value, and not a number (a
    // negative w raised to the power -1/a), the correction does not apply.
    if (!(d >= FLT_MIN && d <= FLT_MAX)) {
        E.error(WARNING, place, 176);
        E.error(WARNING, place, 136);
        return 0;
    }
    const double f = -(1 / a + 1);
    const double u1 = std::pow(w1, f), u2 = std::pow(w2, f), u3 = std::pow(w3, f);
    const double c3 = k1 / (2 * gR) * u1 + k2 / (2 * gY) * u2 +
                      u3 * ((gC * gC + gT * gT) / (2 * gY * gY) + (gA * gA + gG * gG) / (2 * gR * gR));
    const double m = u1 * P1 + u2 * P2 + c3 * Q;
    last_distance = d;
    last_variance = (u1 * u1 * P1 + u2 * u2 * P2 + c3 * c3 * Q - m * m) / N;
    return 1;
}

int PopulDNA::compute_pairwise_nucl_freq(const char* s1, const char* s2) {
    double counts[4] = {};
    const char missing = profile.MissingData;
    for (const char* s : {s1, s2}) {
        bool ended = false;
        for (int j = 0; j < site_count; ++j) {
            // Once the terminator is met, s is not read again for this text; its remaining sites
            // are taken as missing data. This allows texts shorter than site_count.
            if (!ended && s[j] == '\0') ended = true;
            const int slot = composition_slot(ended ? missing : s[j]);
            if (usable_loci[j] == 1 && slot >= 0) ++counts[slot];
        }
    }
    const double total = counts[0] + counts[1] + counts[2] + counts[3];
    for (int i = 0; i < 4; ++i)
        nucl_freqs[i] = total > 0 ? counts[i] / total : 0.0;
    return 1;
}

// ---------------------------------------------------------------------------
// Composition, distance matrix and molecular diversity

int PopulDNA::comp_nucl_freq() {
    // A positive frequency means the composition is already known and is kept, with gc_content.
    // After the sequences change, nucl_freqs must be zeroed for it to be counted again.
    if (nucl_freqs[0] > 0 || nucl_freqs[1] > 0 || nucl_freqs[2] > 0 || nucl_freqs[3] > 0) return 1;
    if (haplotypes.count == 0) {
        E.error(ERROR, "PopulDNA::comp_nucl_freq()", 108);
        return 0;
    }
    double counts[4] = {};
    int64_t total = 0;
    for (int e = 0; e < haplotypes.count; ++e) {
        const my_string& text = haplotypes.table[e]->def->content;
        // Each text counts once per gene copy. ACGT three times and AC-T once give 4 C, 4 T, 4 A
        // and 3 G among 16 characters, so G ends as 3 / 15 = 0.2 and the G+C content as 7 / 15.
        // All characters are read here, whether or not their site is usable.
        const int w = haplotypes.table[e]->count;
        total += static_cast<int64_t>(text.length()) * w;
        for (int i = 0; i < text.length(); ++i) {
            const int slot = composition_slot(text[i]);
            if (slot >= 0) counts[slot] += w;
        }
    }
    for (int i = 0; i < 4; ++i)
        nucl_freqs[i] = 0.0;
    if (total > 0) {
        // Each base's share among the bases: gaps, missing data and
        // ambiguity codes count in the total but in no frequency.
        double sum = 0.0;
        for (int i = 0; i < 4; ++i) {
            nucl_freqs[i] = counts[i] / static_cast<double>(total);
            sum += nucl_freqs[i];
        }
        if (sum > 0)
            for (double& f : nucl_freqs)
                f /= sum;
    }
    gc_content = nucl_freqs[0] + nucl_freqs[3];
    return 1;
}

void PopulDNA::drop_distance_matrix() {
    delete distance_matrix;
    distance_matrix = nullptr;
    largest_distance = 0;
}

int PopulDNA::compute_distance_matrix(std::ofstream* out, settings* s, int difference_scale) {
    const int H = haplotypes.count;
    if (H == 0) {
        E.error(ERROR, "PopulDNA::compute_distance_matrix()", 108);
        return 0;
    }
    // Turns a distance per site into a number of differences when the caller asks for it: 0.02
    // over 500 usable sites becomes 10. Differences counted as such keep the factor 1.
    const double f = difference_scale != 0 && per_site_method(distance_method) ? num_usable_loci : 1.0;
    switch (distance_method) {
    case 1:
        distance_routine = &PopulDNA::jk_from;
        break;
    case 2:
        distance_routine = &PopulDNA::kim2p_from;
        break;
    case 3:
        distance_routine = &PopulDNA::p_from;
        break;
    case 4:
        // The formulas of methods 4 to 6 read the composition, so it must be ready before the
        // first pair. Its result can be ignored, as it fails only for a sample without haplotypes,
        // already refused above.
        comp_nucl_freq();
        distance_routine = &PopulDNA::tajnei_from;
        break;
    case 5:
        comp_nucl_freq();
        distance_routine = &PopulDNA::tamura_from;
        break;
    case 6:
        comp_nucl_freq();
        distance_routine = &PopulDNA::tamnei_from;
        break;
    default:
        distance_routine = &PopulDNA::diff_from;
        break;
    }

    number_of_entries = H;
    largest_distance = 0;
    DistanceCells M;
    // A listing asks for the square matrix, which also has room for the s.d.'s; this is why
    // M.square() can be used without a test when out is set.
    if (!M.make(*this, H, out != nullptr)) {
        drop_distance_matrix();
        E.error(MEMORY, "PopulDNA::compute_distance_matrix()", 0);
        return 0;
    }
    // The sections that ignore a failed result read the matrix: leave them
    // none rather than a partial one.
    auto fail = [&](int message) {
        // Only one of the two stores is in use, and both calls are needed to cover either case.
        // Message 0 drops the cells without a report, for a stop by the user.
        M.drop();
        drop_distance_matrix();
        if (message) E.error(ERROR, "PopulDNA::compute_distance_matrix(ofstream)", message);
        return 0;
    };
    aos() << "\t\t\tBeginning distance computations ...\n";
    const int start = get_sys_clock();

    if (!haplotypes.table[0]->def->content.is_null()) {
        MY_TArrayAsVector<const char*> texts(H, 10);
        for (int e = 0; e < H; ++e)
            texts.Add(haplotypes.table[e]->def->content.c_str());
        DnaBitPlanes planes;
        // Packs all texts once so that each pair is tallied from the planes. It takes the sites
        // from usable_loci and site_count, so compare_DNA_sequences() has to come first.
        planes.pack(texts.block, H, usable_loci, site_count, profile.MissingData);
        // The genetic-structure pass compares two gene copies over the
        // usable sites present in both, scaled to all usable sites, as it
        // compares microsatellites: a site missing in either copy then
        // counts as differing as the sites compared do. Missing where the
        // copies of an individual are missing together, it would otherwise
        // shrink distances between individuals more than those within.
        const bool over_present = M.for_structure_pass();
        if (over_present) record_typed_sites(*this);
        const bool per_site = per_site_method(distance_method);
        const int L = num_usable_loci;
        for (int i = 0; i < H; ++i) {
            for (int j = 0; j < i; ++j) {
                SiteTally t;
                planes.tally(i, j, t);
                int compared = L;
                if (over_present) {
                    MissingTally missing;
                    planes.tally_missing(i, j, missing);
                    // Sites missing in either copy leave the count of compared sites, and
                    // keep_present() adjusts the tally to match before the formula sees it.
                    compared -= missing.sites();
                    if (compared < L) missing.keep_present(t);
                }
                if (!(this->*distance_routine)(t)) return fail(136);
                double d = last_distance * f;
                // A distance per site is already a ratio over the sites compared, so only a number
                // of differences is scaled up: 8 differences over 80 of 100 usable sites stand for
                // 10.
                if (over_present && !per_site) d = over_usable_loci(d, compared, L);
                // A negative variance, or one that is not a number, gives 0.
                const double sd = last_variance >= 0 ? std::sqrt(last_variance) * f : 0.0;
                if (!distance_in_range(d, sd, distance_method)) return fail(136);
                M.put(i, j, d, sd);
                // The fraction is cut off, so 7.9 is kept as 7, and distances below 1 leave 0. The
                // cap is needed because converting a double too large for an int is undefined.
                if (d > largest_distance) largest_distance = d < INT_MAX ? static_cast<int>(d) : INT_MAX;
            }
            // The stop flag is looked at once per row, so a stop takes effect after the current
            // row and discards the rows already done.
            if (s) {
                s->print_message();
                if (s->StopFlag) return fail(0);
            }
            // Written after the row's other cells because the triangle takes its cells in row
            // order, with the diagonal last.
            M.put_diagonal(i);
        }
    }
    aos() << "\t\t\tdone ! (" << get_sys_clock() - start << " ms)\n";

    if (out) {
        aos() << "\t\t\tWriting matrix to file ...\n";
        const int writing = get_sys_clock();
        write_distance_matrix(*out, *M.square(), H);
        aos() << "\t\t\tdone ! (" << get_sys_clock() - writing << " ms)\n";
    }
    return 1;
}

int PopulDNA::compute_molecular_diversity(settings& s) {
    // The weights are read from the settings only when the matrix is made here. A matrix that
    // already exists is used with the weights it was computed with; drop_distance_matrix() forces
    // a new one.
    if (!distance_matrix) {
        transition_weight = s.TransitionWeight;
        transversion_weight = s.TranversionWeight;
        deletion_weight = s.DeletionWeight;
        if (!compute_distance_matrix(nullptr, &s, 0)) {
            // A stop ends the computation: no fault of the data.
            if (!s.StopFlag) E.error(ERROR, "PopulDNA::compute_molecular_diversity()", 136);
            return 0;
        }
    }
    if (haplotypes.count == 0) {
        E.error(ERROR, "PopulDNA::compute_molecular_diversity()", 108);
        return 0;
    }
    if (haplotypes.table[0]->def->content.is_null()) return 1;
    // The genetic-structure pass's sample keeps its distances in the pass's
    // triangle.
    if (!distance_matrix) {
        E.error(ERROR, "PopulDNA::compute_molecular_diversity()", 122);
        return 1;
    }

    double sum = sum_over_copy_pairs(*this, *distance_matrix);
    const int L = num_usable_loci;
    // The sum must be in differences, so distances per site are multiplied by the usable sites: a
    // mean of 0.02 over 500 sites becomes 10. This expects a matrix computed with difference_scale
    // 0, as the call above does.
    if (per_site_method(distance_method)) sum *= L;
    const PairwiseDiversity d = pairwise_diversity(sum, sample_size, L);
    mean_pairwise_diff = d.k;
    mean_pairwise_diff_sd = d.sd_k;
    nucl_diversity = d.per_site;
    sd_nucl_diversity = d.sd_per_site;
    return 1;
}
