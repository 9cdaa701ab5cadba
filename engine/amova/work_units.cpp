/*
 * Turns permutation counts into progress units, one per hundred permutations, scaled by levels and
 * loci for AMOVA and by sample pairs for the distances.
 */
#include "work_units.h"

#include "../settings/settings.h"

double amova_work_units(const settings& s, double loci) {
    if (!(s.TaskNumber & TASK_AMOVA)) return 0.0;
    // Variance components of three levels, four with the individuals.
    const double levels = s.IncludeIndividualLevel ? 4 : 3;
    double W = 0.0;
    if (s.HaplAMOVA) W += s.NumPermutationsAMOVA * levels / 100;
    // With 5 loci, 3 levels and 1000 permutations this adds 150.
    if (s.LocByLocAMOVA) W += loci * levels * s.NumPermutationsAMOVA / 100;
    return W;
}

double pairwise_distances_work_units(const settings& s, double samples) {
    if (!(s.TaskNumber & TASK_PAIRWISE_FST)) return 0.0;
    const double pairs = samples * (samples - 1) / 2;
    return pairs * s.NumPermutationsFST / 100;
}

double pairwise_distances_sample_work_units(const settings& s) {
    if (!(s.TaskNumber & TASK_PAIRWISE_FST)) return 0.0;
    // Dividing by 100.0 keeps fractions: 50 permutations give 0.5.
    return s.NumPermutationsFST / 100.0;
}
