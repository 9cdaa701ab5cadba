/*
 * Adds up the bootstrap replicates the enabled mismatch expansion fits will run, giving 0 when the
 * task or data type excludes them.
 */
#include "work_units.h"

#include "../project/profile.h"
#include "../settings/settings.h"

double expansion_fits_work_units(const settings& s, bool unphased) {
    const TDataType type = ProfileSettings::DataType;
    if (!(s.TaskNumber & TASK_MISMATCH) || unphased || (type != DNA && type != RFLP)) return 0.0;
    double W = 0.0;
    if (s.MismatchDemogExp) W += s.NumBootExpDem;
    if (s.MismatchSpatialExp) W += s.NumBootExpDem;
    return W;
}
