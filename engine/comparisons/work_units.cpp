#include "work_units.h"

#include "../settings/settings.h"

double differentiation_test_work_units(const settings& s, double samples) {
    if (!(s.TaskNumber & TASK_EXACT_TEST_DIFFERENTIATION)) return 0.0;
    const double pairs = samples * (samples - 1) / 2;
    const double steps = s.NumPermutPopDiff * (pairs + 1);
    return s.NumPermutPopDiff < 20000 ? steps / 500 : steps / 1000;
}

double selection_scan_work_units(const settings& s, double loci) {
    if (!s.DetectSelectedLoci) return 0.0;
    return 10.0 * s.NumberOfSimsForFDist2 + 3 * loci;
}
