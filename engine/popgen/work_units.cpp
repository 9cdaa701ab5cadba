/*
 * Adds up a share for each test set in the task mask: NumSimulFuTest of 1000 gives 20 for Fs, 40
 * with Tajima.
 */
#include "work_units.h"

#include "../settings/settings.h"

double neutrality_tests_work_units(const settings& s) {
    double W = 0.0;
    if (s.TaskNumber & TASK_EWENS_WATTERSON) W += s.NumIterationsNeutralityTests / 100.0;
    if (s.TaskNumber & TASK_FU_FS) W += s.NumSimulFuTest / 50.0;
    if (s.TaskNumber & TASK_TAJIMA) W += s.NumSimulFuTest / 50.0;
    return W;
}
