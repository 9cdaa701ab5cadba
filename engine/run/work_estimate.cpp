// The work total of a run for the progress display (settings::
// global_work_to_do): the sum of the terms each analysis gives for the
// samples and for the genetic structure. An analysis adds its term next to
// its own code and one line here.
#include "../amova/work_units.h"
#include "../comparisons/work_units.h"
#include "../demography/work_units.h"
#include "../haplotypes/work_units.h"
#include "../popgen/work_units.h"
#include "../project/sample.h"
#include "../settings/settings.h"

void Population::evaluate_work(settings* s) {
    recessive_EM = s->RecessiveAllelesEM;
    const int64_t loci = evaluate_nb_loci();
    const bool unphased = profile.GenotypicData != 0 && profile.GameticPhase == 0;
    double W = em_work_units(*s, loci, unphased);
    W += gibbs_work_units(*s, unphased);
    W += expansion_fits_work_units(*s, unphased);
    W += linkage_test_work_units(*s, loci, unphased);
    W += hardy_weinberg_work_units(*s, loci, unphased);
    W += pairwise_distances_sample_work_units(*s);
    W += neutrality_tests_work_units(*s);
    settings::global_work_to_do += W;
}

void Samples::evaluate_work(settings& s) {
    settings::global_work_done = 0.0;
    settings::global_work_to_do = 0.0;
    for (int i = 0; i < samples.count; ++i)
        samples.table[i]->evaluate_work(&s);

    const double n = samples.count;
    const Population* first = samples.count > 0 ? samples.table[0] : nullptr;
    const double loci = first ? first->evaluate_nb_loci() : 0;
    const double db_loci = first && first->allele_db ? first->allele_db->loci.count : 0;
    double W = amova_work_units(s, loci);
    W += pairwise_distances_work_units(s, n);
    W += differentiation_test_work_units(s, n);
    W += selection_scan_work_units(s, db_loci);
    settings::global_work_to_do += W;
    settings::work_counted = true;
}
