#include "work_units.h"

#include <cmath>

#include "../settings/settings.h"

// Products of counts with the loci can overflow 64 bits and are formed in
// double (a progress total needs no exact units there); the integer parts
// that cannot overflow are formed in 64 bits.

double em_work_units(const settings& s, int64_t loci, bool unphased) {
    if (!(s.TaskNumber & TASK_HAPLOTYPE_FREQUENCIES) || !unphased) return 0.0;
    double W = 0.0;
    if (s.ComputeAllHaplotypesEM) {
        if (s.EMUseZipper == 0) {
            W += 100.0 * s.InitialConditionsEM;
        } else if (s.EMUseZipper == 1) {
            // A window of 0 loci counts as one locus.
            const int64_t window = s.EMWinSize > 0 ? s.EMWinSize : 1;
            double zipper = static_cast<double>((loci / window) * 100 * int64_t{s.InitialConditionsEM});
            if (s.EMLociRandOrder) zipper *= s.EMNumZipRandOrders;
            W += zipper;
        }
    }
    W += 100.0 * static_cast<double>(loci) * s.NumBootstrapReplicatesEM * s.NumInitCondBootstrapEM;
    if (s.ComputeAllSubHaplotypesEM) {
        const double e = 2.718281828459045;
        const double e2 = 7.38905609893065;
        const double a = loci * (loci - 1) / 2 * e2;
        const double b = loci * e;
        const double boot = static_cast<double>(s.NumBootstrapReplicatesEM) * s.NumInitCondBootstrapEM;
        W += a * s.InitialConditionsEM + a * boot + b * boot + b * s.InitialConditionsEM;
    }
    return W;
}

double gibbs_work_units(const settings& s, bool unphased) {
    if (!(s.TaskNumber & TASK_HAPLOTYPE_FREQUENCIES) || !unphased || !s.GibbsInferGamPhase) return 0.0;
    return static_cast<double>(s.GibbsBurnIn / 5 + int64_t{30} * s.GibbsNumSamples);
}

int64_t steps_in_classes(int64_t steps) {
    if (steps < 1) return 0;
    const auto classes = static_cast<int64_t>(std::sqrt(static_cast<double>(steps)));
    return classes * (steps / classes + 1);
}

// The counts of the tests are those of the steps they run, so that the
// progress never reaches its end while a test still runs.
double linkage_test_work_units(const settings& s, int64_t loci, bool unphased) {
    if (!(s.TaskNumber & TASK_LINKAGE_DISEQUILIBRIUM) || !s.MakeExactTestLD) return 0.0;
    const int64_t L = loci;
    if (unphased)
        return (L - 1) * static_cast<double>(100 * L) * 0.5 * s.InitialCondEMLD *
               (static_cast<double>(steps_in_classes(s.MarkovChainStepsLD)) + 1.0);
    return static_cast<double>(s.MarkovChainStepsLD) * static_cast<double>((L - 1) * L) * 0.5 / 1000;
}

// A chain's steps count a thousandth each. The haplotypes are tested with a
// known phase only; the loci unless the haplotypes alone are asked for.
double hardy_weinberg_work_units(const settings& s, int64_t loci, bool unphased) {
    if (!(s.TaskNumber & TASK_HARDY_WEINBERG) || !s.MakeHWExactTest) return 0.0;
    const double chain = static_cast<double>(steps_in_classes(s.MarkovChainStepsHW)) / 1000.0;
    const bool haplotypes = !unphased && (s.TypeOfTestHW == 1 || s.TypeOfTestHW == 2);
    const bool locus_by_locus = unphased || s.TypeOfTestHW != 1;
    return (haplotypes ? chain : 0.0) + (locus_by_locus ? chain * static_cast<double>(loci) : 0.0);
}
