/*
 * Builds the distances between haplotypes that a comparison of populations needs, after checking
 * the sample and evaluating its polymorphism. Control then takes one of three routes: 0/1
 * distances made here, the DNA computation once its settings are copied into the sample, or the
 * sample's own computation. The 0/1 route owns the replacement of the sample's matrix and tells
 * alleles apart by pointer, not by name.
 */
#include "comparison_distances.h"

#include <new>

#include "../foundation/recmat.h"
#include "../settings/settings.h"
#include "popdna.h"

namespace {

bool is_missing(const TAllele* allele, char missing) {
    const my_string& name = allele->name;
    return name.length() == 1 && name[0] == missing;
}

// Conventional F-statistics see haplotypes only as equal or different.
int conventional_fst_distances(PopGenetics& sample, settings& s) {
    static const char* const place = "PopGenetics::compute_dist_mat_for_conventional_FST()";
    const int H = sample.haplotypes.count;
    // Cleared before any early return, so a failure leaves a null pointer and not a dangling one.
    delete sample.distance_matrix;
    sample.distance_matrix = nullptr;
    if (H == 0) {
        E.error(ERROR, place, 108);
        return 0;
    }
    if (ProfileSettings::DataType == FREQUENCY) {
        // Haplotypes of frequency data have no content to compare.
        sample.distance_matrix = new RectMat(2, 2);
        // renew_square_matrix does not reuse a matrix with this flag, even when its size fits.
        sample.distance_matrix->constant_mode = 1;
        return 1;
    }
    sample.distance_matrix = new (std::nothrow) RectMat(H, H);
    if (!sample.distance_matrix || sample.distance_matrix->rows() != H) {
        delete sample.distance_matrix;
        sample.distance_matrix = nullptr;
        E.error(MEMORY, place, 0);
        return 0;
    }
    RectMat& M = *sample.distance_matrix;
    const bool by_allele = ProfileSettings::DataType == MICROSAT || ProfileSettings::DataType == STANDARD;
    // H > 0 here, so entry 0 exists; alleles_differ copes with haplotypes that have fewer loci.
    const int loci = sample.haplotypes.table[0]->def->alleles.count;
    for (int i = 0; i < H; ++i) {
        for (int j = 0; j < i; ++j) {
            double d = 1.0;
            if (by_allele) {
                d = 0.0;
                // Stops at the first difference: alleles (a, b) against (a, c) give 0 at locus 0,
                // then 1 at locus 1.
                for (int l = 0; l < loci && d == 0.0; ++l)
                    if (alleles_differ(sample, i, j, l)) d = 1.0;
            }
            M(i, j) = d;
        }
        s.print_message();
        // A stop keeps the partly filled matrix, so the return value decides whether it may be
        // read.
        if (s.StopFlag) return 0;
        M(i, i) = 0.0;
    }
    return 1;
}

} // namespace

bool alleles_differ(const PopGenetics& sample, int a, int b, int locus) {
    // Without a usable_loci array every locus counts.
    if (sample.usable_loci && !sample.usable_loci[locus]) return false;
    const MY_TIArrayAsVector<TAllele>& first = sample.haplotypes.table[a]->def->alleles;
    const MY_TIArrayAsVector<TAllele>& second = sample.haplotypes.table[b]->def->alleles;
    if (locus >= first.count || locus >= second.count) return false;
    const TAllele* x = first.table[locus];
    const TAllele* y = second.table[locus];
    if (x == y) return false;
    const char missing = sample.profile.MissingData;
    return !is_missing(x, missing) && !is_missing(y, missing);
}

int compute_comparison_distances(PopGenetics& sample, settings& s) {
    if (s.StopFlag) return 0;
    sample.check_data();
    sample.evaluate_polymorphism(s);
    if (s.ComputeConventionalFST) return conventional_fst_distances(sample, s);
    // The method, gamma value and weights must be in the sample before its computation starts.
    if (PopulDNA* dna = dynamic_cast<PopulDNA*>(&sample)) {
        dna->distance_method = s.DistanceMethodAMOVA;
        dna->gamma_a = s.GammaAValueAMOVA;
        dna->transition_weight = s.TransitionWeight;
        dna->transversion_weight = s.TranversionWeight;
        dna->deletion_weight = s.DeletionWeight;
        // Per-site distances are scaled to numbers of sites for the AMOVA.
        return dna->compute_distance_matrix(nullptr, &s, s.DistanceMethodAMOVA != 0 ? 1 : 0);
    }
    return sample.compute_distance_matrix(nullptr, &s, 0);
}
