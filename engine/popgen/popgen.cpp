#include "popgen.h"

#include <new>
#include <type_traits>

#include "../settings/settings.h"

TAlleleDB PopGenetics::globalAllelicDB;
MY_TArrayAsVector<char> PopGenetics::globalSubstPolymSites(0, 100);

PopGenetics::PopGenetics() : missing_fractions(nullptr), usable_loci(nullptr), distance_matrix(nullptr) {
    initialize();
}

PopGenetics::~PopGenetics() {
    release_owned();
    if (tree.num_tips > 0) TNode::hits.count = 0;
}

void PopGenetics::initialize() {
    Population::initialize();
    number_polymorphic_loci = 0;
    missing_fractions = nullptr;
    allowed_missing_level = 0.0;
    usable_loci = nullptr;
    number_usable_loci = 0;
    number_of_loci = 0;
    largest_distance = 0;
    distance_matrix = nullptr;
    mean_pairwise_differences = 0.0;
    sd_mean_pairwise_differences = 0.0;
}

void PopGenetics::release_owned() {
    delete[] missing_fractions;
    missing_fractions = nullptr;
    delete[] usable_loci;
    usable_loci = nullptr;
    delete distance_matrix;
    distance_matrix = nullptr;
}

PopGenetics& PopGenetics::operator=(const PopGenetics& P) {
    if (this == &P) return *this;
    Population::operator=(P);
    number_polymorphic_loci = P.number_polymorphic_loci;
    allowed_missing_level = P.allowed_missing_level;
    number_usable_loci = P.number_usable_loci;
    number_of_loci = P.number_of_loci;
    largest_distance = P.largest_distance;
    mean_pairwise_differences = P.mean_pairwise_differences;
    sd_mean_pairwise_differences = P.sd_mean_pairwise_differences;
    release_owned();

    // One entry per locus of the source's first haplotype definition.
    const int loci = P.haplotypes.count > 0 ? P.haplotypes.table[0]->def->alleles.count : 0;
    auto duplicate = [loci](auto*& to, const auto* from) {
        if (!from) return true;
        to = new (std::nothrow)
            std::remove_const_t<std::remove_pointer_t<decltype(from)>>[loci > 0 ? loci : 1]();
        if (to)
            for (int i = 0; i < loci; ++i)
                to[i] = from[i];
        return to != nullptr;
    };
    bool failed =
        !duplicate(missing_fractions, P.missing_fractions) || !duplicate(usable_loci, P.usable_loci);
    if (P.distance_matrix && !failed) {
        const RectMat& from = *P.distance_matrix;
        distance_matrix = new (std::nothrow) RectMat(from.rows(), from.cols());
        if (distance_matrix && distance_matrix->rows() == from.rows()) {
            for (int i = 0; i < from.rows(); ++i)
                for (int j = 0; j < from.cols(); ++j)
                    (*distance_matrix)(i, j) = from(i, j);
            distance_matrix->constant_mode = from.constant_mode;
            distance_matrix->diagonal_constant = from.diagonal_constant;
            distance_matrix->off_diagonal_constant = from.off_diagonal_constant;
            distance_matrix->file_name = from.file_name;
        } else {
            failed = true;
        }
    }
    if (failed) {
        release_owned();
        E.error(MEMORY, "PopGenetics::operator=(const PopGenetics& P)", 0);
    }
    return *this;
}

int PopGenetics::compare_phenotypes() {
    const int loci = allele_db ? allele_db->loci.count : 0;
    if (!locus_markers) {
        locus_markers = new (std::nothrow) int[loci > 0 ? loci : 1]();
        if (!locus_markers) {
            E.error(MEMORY, "PopGenetics::compare_phenotypes", 0);
            return 1;
        }
    }
    const char missing = profile.MissingData;
    auto is_missing = [missing](const TAllele* a) {
        return !a || (a->name.length() > 0 && a->name[0] == missing);
    };
    number_polymorphic_loci = 0;
    for (int l = 0; l < loci; ++l) {
        locus_markers[l] = 0;
        const TAllele* reference = nullptr;
        for (int i = 0; i < phenotypes.count && !locus_markers[l]; ++i) {
            const TPhenotype* ph = phenotypes.table[i];
            for (const TPopHaplotype* copy : {ph->gamete1, ph->gamete2}) {
                if (!copy || l >= copy->alleles.count) continue;
                const TAllele* a = copy->alleles.table[l];
                if (!reference) {
                    reference = a;
                    continue;
                }
                if (is_missing(a) || a->name == reference->name) continue;
                if (is_missing(reference)) {
                    reference = a;
                    continue;
                }
                locus_markers[l] = 1;
                ++number_polymorphic_loci;
                break;
            }
        }
    }
    return 1;
}
