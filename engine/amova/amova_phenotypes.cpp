// The phenotypes of recessive data as the permutations of phenotypes move
// them (one entry per individual, population after population), and the
// haplotypes of the populations estimated anew from their phenotypes by EM,
// with the distances between them.
#include <cmath>
#include <new>
#include <ostream>

#include "../datamodel/hapldb.h"
#include "../datamodel/pheno.h"
#include "../datamodel/popbase.h"
#include "../datatypes/popsta.h"
#include "../foundation/recmat.h"
#include "../project/dmat.h"
#include "../project/sample.h"
#include "../settings/glbobj.h"
#include "../settings/settings.h"
#include "amova.h"

// Prepares recessive data for the permutations of phenotypes, then rebuilds what depends on them.
// One method flattens the populations' phenotype tables into phenVector. The other runs EM on a
// temporary sample per population, refills the shared hapList and the populations' lists from the
// results, and computes one distance matrix over all the new haplotypes. A scoped guard lends both
// kinds of run their own settings, and the permutation vectors are made last, when the number of
// haplotypes is known.
void Amova::Load_Phen_Vector() {
    phenVector.count = 0;
    for (int p = 0; p < population_count(); ++p) {
        const Population& pop = *pops[p];
        double individuals = 0.0;
        for (int f = 0; f < pop.phenotypes.count; ++f) {
            TPhenotype* phenotype = pop.phenotypes.table[f];
            // A count of 3 gives three entries pointing to the same TPhenotype; a count of zero or
            // less gives none.
            const double c = phenotype->count;
            // A fractional count takes a whole entry: ceil(c) of them.
            for (double appended = 0.0; appended < c; appended += 1.0)
                phenVector.Add(phenotype);
            if (c > 0) individuals += std::trunc(c);
        }
        // sample_size is in gene copies, two per individual: 10 individuals agree with 20. A
        // mismatch is only reported, and the loading goes on.
        if (std::fabs(2.0f * static_cast<float>(individuals) - pop.sample_size) > 0.5)
            aos() << "     Amova::Load_Phen_Vector() Population size incompatibility during the load\n"
                  << "            : " << individuals << "  ;;;  " << pop.sample_size << "\n";
    }
}

namespace {

// The settings an EM re-estimation changes, restored when it ends whichever
// way it ends; the output of the analyses comes back on.
struct QuietEstimation {
    // Must be constructed before the first setting is changed, since the values found here are the
    // ones put back.
    explicit QuietEstimation(settings& s_)
        : s(s_), tasks(s_.TaskNumber), initial_conditions(s_.InitialConditionsEM),
          bootstraps(s_.NumBootstrapReplicatesEM), sub_haplotypes(s_.ComputeAllSubHaplotypesEM),
          recessive(s_.RecessiveAllelesEM), all_haplotypes(s_.ComputeAllHaplotypesEM),
          estimate(s_.EstimateGameticPhase) {}
    ~QuietEstimation() {
        s.TaskNumber = tasks;
        s.InitialConditionsEM = initial_conditions;
        s.NumBootstrapReplicatesEM = bootstraps;
        s.ComputeAllSubHaplotypesEM = sub_haplotypes;
        s.RecessiveAllelesEM = recessive;
        s.ComputeAllHaplotypesEM = all_haplotypes;
        s.EstimateGameticPhase = estimate;
        // The constructor does not save this one, so a caller that had switched output off finds
        // it on afterwards.
        s.OutputResults = 1;
    }
    settings& s;
    int tasks, initial_conditions, bootstraps, sub_haplotypes, recessive, all_haplotypes, estimate;
};

} // namespace

// Replaces the haplotypes of every population by EM estimates from its current phenotypes, then
// the distances in distMat. Other data types than STANDARD return before anything is touched.
void Amova::Calc_new_EM_haplo() {
    static const char* const place = "Amova::Calc_new_EM_haplo()";
    if (ProfileSettings::DataType != STANDARD) return;
    settings& s = *settingsRef;
    const int P = population_count();
    // All lists are emptied before the loop below because hapList is shared: it collects the
    // haplotypes of one population after another.
    for (int p = 0; p < P; ++p)
        pops[p]->current_list->Flush();
    hapList->reset();

    for (int p = 0; p < P; ++p) {
        Population& pop = *pops[p];
        PopulStandard* estimate = new (std::nothrow) PopulStandard;
        if (!estimate) {
            E.error(MEMORY, place, 0);
            return;
        }
        estimate->allele_db = alleleDB;
        estimate->profile = samples->profile;
        for (int f = 0; f < pop.phenotypes.count; ++f) {
            const TPhenotype& source = *pop.phenotypes.table[f];
            // The estimate works on its own phenotype objects, so the population's table stays as
            // it is for later permutations.
            TPhenotype* copy = new (std::nothrow) TPhenotype;
            if (!copy) {
                delete estimate;
                E.error(MEMORY, place, 0);
                return;
            }
            copy->count = source.count;
            copy->rel_freq = source.rel_freq;
            copy->text1 = source.text1;
            copy->text2 = source.text2;
            estimate->phenotypes.Add(copy);
        }
        estimate->sample_size = pop.sample_size;
        // An empty population gets 0 rather than a division by zero.
        estimate->inverse_size = pop.sample_size > 0 ? 1.0 / pop.sample_size : 0.0;
        {
            // The inner block ends the guard's life right after the estimation, so the settings
            // are back before the results are transferred.
            QuietEstimation quiet(s);
            s.TaskNumber = TASK_HAPLOTYPE_FREQUENCIES;
            s.InitialConditionsEM = 5;
            s.NumBootstrapReplicatesEM = 0;
            s.ComputeAllSubHaplotypesEM = 0;
            s.RecessiveAllelesEM = 1;
            // The driver estimates the haplotypes only when both say so.
            s.ComputeAllHaplotypesEM = 1;
            s.EstimateGameticPhase = 1;
            s.OutputResults = 0;
            estimate->build_allele_vectors(ProfileSettings::LocusSeparator);
            estimate->test_methods(s);
        }
        estimate->h_pop_db_to_gam(hapList, pop.current_list);
        pop.number_of_entries = pop.current_list->count;
        estimate->clean();
        delete estimate;
    }

    // The distances between the new haplotypes, computed as a sample of
    // them all would compute them.
    PopulStandard* all = new (std::nothrow) PopulStandard;
    if (!all) {
        E.error(MEMORY, place, 0);
        return;
    }
    all->allele_db = alleleDB;
    all->profile = samples->profile;
    all->haplotype_transf(*hapList);
    // The entries are now single haplotypes rather than genotypes; only this sample's copy of the
    // profile changes.
    all->profile.GenotypicData = 0;
    {
        QuietEstimation quiet(s);
        s.TaskNumber = TASK_PAIRWISE_DISTANCES;
        s.OutputResults = 0;
        all->test_methods(s);
    }
    // Without a computed matrix, distMat keeps its former contents and the method stops with an
    // error.
    if (!all->distance_matrix) {
        all->clean();
        delete all;
        E.error(ERROR, place, 136);
        return;
    }
    const int n = all->haplotypes.count;
    distMat->create(n);
    distMat->size = n;
    // Only cells below the diagonal are copied: for n = 3, (1,0), (2,0) and (2,1).
    for (int k = 0; k < n; ++k)
        for (int l = 0; l < k; ++l)
            (*distMat)(k, l) = (*all->distance_matrix)(k, l);
    all->clean();
    delete all;
    // The vectors need the new n, as permutation counts are indexed by haplotype row.
    for (int p = 0; p < P; ++p)
        pops[p]->CreatePermutationVectors(n);
}
