// The work units of the expansion fits of a sample's mismatch distribution in
// the progress total of a run (settings::global_work_to_do); 0 when they do
// not run. The run's estimate sums it with the terms of the other analyses.
#pragma once

class settings;

// The bootstrap replicates of the demographic and spatial expansion fits,
// made for phased DNA and RFLP samples (`unphased` tells genotypic data of
// unknown gametic phase).
double expansion_fits_work_units(const settings& s, bool unphased);
