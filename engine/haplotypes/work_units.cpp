#include "work_units.h"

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

double linkage_test_work_units(const settings& s, int64_t loci, bool unphased) {
    if (!(s.TaskNumber & TASK_LINKAGE_DISEQUILIBRIUM) || !s.MakeExactTestLD) return 0.0;
    const int64_t L = loci;
    if (unphased)
        return (L - 1) * static_cast<double>(100 * L) * 0.5 * s.InitialCondEMLD *
               (s.MarkovChainStepsLD + 1.0);
    return static_cast<double>(s.MarkovChainStepsLD) * static_cast<double>((L - 1) * L) * 0.5 / 1000;
}

double hardy_weinberg_work_units(const settings& s, int64_t loci) {
    if (!(s.TaskNumber & TASK_HARDY_WEINBERG) || !s.MakeHWExactTest) return 0.0;
    const int64_t S = s.MarkovChainStepsHW;
    if (s.TypeOfTestHW == 0) return static_cast<double>(S * loci / 1000);
    if (s.TypeOfTestHW == 2) return static_cast<double>(S / 1000 + S * loci / 1000);
    return static_cast<double>(S / 1000);
}
