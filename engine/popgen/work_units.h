// The work units of the neutrality tests of a sample in the progress total of
// a run (settings::global_work_to_do); 0 when none of them runs. The run's
// estimate sums it with the terms of the other analyses.
#pragma once

class settings;

// The simulations of the Ewens-Watterson test, Tajima's D and Fu's Fs.
double neutrality_tests_work_units(const settings& s);
