/*
 * Turns run settings into progress units by arithmetic alone. The scan's total calls the
 * simulation total, which in turn sums both pilot rounds, so a change to the pilot sizes also
 * moves the progress estimate.
 */
#include "work_units.h"

#include <algorithm>

#include "../project/profile.h"
#include "../settings/settings.h"

double differentiation_test_work_units(const settings& s, double samples) {
    if (!(s.TaskNumber & TASK_EXACT_TEST_DIFFERENTIATION)) return 0.0;
    const double pairs = samples * (samples - 1) / 2;
    // Five samples give 10 pairs plus one test over all, so 10000 steps make 110000 in total and
    // 220 units.
    const double steps = s.NumPermutPopDiff * (pairs + 1);
    return s.NumPermutPopDiff < 20000 ? steps / 500 : steps / 1000;
}

double selection_scan_work_units(const settings& s, double loci) {
    if (!s.DetectSelectedLoci) return 0.0;
    const bool from_file = s.UseSimFileForFDist2 != 0 && s.SimFileNameForFDist2.length() > 0;
    return (from_file ? 0.0 : selection_scan_simulation_work_units(s)) + 3 * loci;
}

double selection_scan_simulation_work_units(const settings& s) {
    return 10.0 *
           (s.NumberOfSimsForFDist2 + selection_scan_pilot_loci(s, 0) + selection_scan_pilot_loci(s, 1));
}

int selection_scan_pilot_loci(const settings& s, int round) {
    const int simulations = s.NumberOfSimsForFDist2;
    if (ProfileSettings::DataType != MICROSAT || s.DistanceMethodAMOVA == 0 || simulations <= 0) return 0;
    return round == 0 ? std::max(simulations / 4, 1000) : std::max(simulations, 2000);
}
