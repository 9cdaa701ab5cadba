// AMOVA of one group of populations at the level of the gene copy: variance
// among populations (Va) and within them (Vb), the fixation index
// FST = Va / (Va + Vb) as the analysis of molecular variance's PhiST, optional
// population-specific FSTs, and the permutation test of Va.
#include <algorithm>
#include <iomanip>
#include <ostream>

#include "../datamodel/popbase.h"
#include "../foundation/platform.h"
#include "../foundation/public.h"
#include "../project/dmat.h"
#include "../settings/glbobj.h"
#include "../settings/settings.h"
#include "../settings/xml.h"
#include "../sumstats/sumstat.h"
#include "amova.h"
#include "amova_tests.h"

// Haplotypic data, and phased genotypes without the individual level: the
// test moves gene copies among the populations.
int Amova::AMOVA_1G_P_H() {
    return one_group_design("Amova::AMOVA_1G_P_H()", &Amova::PHAPWG);
}

// Unphased genotypes without the individual level: the test moves whole
// individuals, whose two gene copies are not independent.
int Amova::AMOVA_1G_P_IH() {
    return one_group_design("Amova::AMOVA_1G_P_IH()", &Amova::PIAPWG);
}

int Amova::one_group_design(const char* place, void (Amova::*shuffle)()) {
    settings& s = *settingsRef;
    const int P = population_count();
    const int G = group_count();
    const double N = numUnits;

    if (!set_degrees_of_freedom(place, {P - G, static_cast<int64_t>(N) - P})) return 0;

    // T: the sum over all pairs of gene copies of the structure.
    double Q = 0.0, T = 0.0;
    SSDWP = 0.0;
    for (int p = 0; p < P; ++p) {
        Population& pop = *pops[p];
        T += *pop.ComputeSSDWP(*distMat);
        SSDWP += pop.SSD_within_per_copy;
        Q += pop.sample_size * pop.sample_size;
        for (int q = p + 1; q < P; ++q)
            T += pop.ComputeSSDAP(pops[q], *distMat);
    }
    SSDAP = T / N - SSDWP;
    SSDTotal = SSDAP + SSDWP;

    MSa = SSDAP / dfA;
    MSb = SSDWP / dfB;
    Vb = MSb;
    nCoef1 = (N - Q / N) / dfA;
    Va = (MSa - MSb) / nCoef1;
    VTotal = Va + Vb;
    if (VTotal == 0.0) {
        // Percentages of 0 rather than of nothing.
        FST = 0.0;
        VTotal = 1e-18;
        for (int p = 0; p < P; ++p)
            popFST[p] = 0.0;
    } else {
        FST = Va / VTotal;
        for (int p = 0; p < P; ++p) {
            const Population& pop = *pops[p];
            popFST[p] = s.PopSpecificFST
                            ? (MSa - N * pop.SSD_within_per_copy / (dfB * pop.sample_size)) / (nCoef1 * VTotal)
                            : 0.0;
        }
    }
    if (!statistics_are_sound(place, {{"SSD among populations", SSDAP},
                                      {"SSD within populations", SSDWP},
                                      {"Va", Va},
                                      {"Vb", Vb},
                                      {"FST", FST}}))
        return 0;
    for (int p = 0; p < P; ++p)
        if (!statistics_are_sound(place, {{"a population-specific FST", popFST[p]}})) return 0;

    output_file* row = summary_stream(_AMOVA_RES_, ofs_amova_res);
    if (printResults) {
        std::ostream& out = *s.ResultFile;
        print_amova_table(out,
                          {{" Among\n populations", 7, dfA, SSDAP, Va, "Va", "\n\n"},
                           {" Within\n populations", 7, dfB, SSDWP, Vb, "Vb", "\n"}},
                          static_cast<int>(N - 1), SSDTotal, VTotal);
        rule70(out) << "\n Fixation Index      FST : ";
        table_number(out, 12, 5, FST) << "\n";
        rule70(out) << std::endl;
        if (SumStat.GLOBAL_FSTAT) SumStat.FST.set(FST);
        if (row && summaryRowOpen)
            *row << dfA << "\t" << dfB << "\t0\t0\t" << Va << "\t" << Vb << "\t0\t0\t" << FST << "\t0\t0\t0";
        if (s.PopSpecificFST) print_population_indices(out, "FST", pops, popFST, P, nullptr, 0, false);
    }

    results->set_amova_results(dfA, SSDAG, Va, dfB, SSDAP, Vb, dfC, SSDWP, Vc, dfD, SSDWI, Vd,
                               static_cast<int>(N - 1), SSDTotal, VTotal, FST, FSC, FCT, FIT, FIS, 0, 0, 0, 0, 0,
                               popFST, nullptr, nullptr, P);

    if (numPermutations == 0) {
        end_summary_row();
        return 1;
    }

    if (!can_permute(place)) return 0;
    PermutationTest test(numPermutations);
    const int K = numPermutations = test.total;
    NullHistogram histogram(K);
    bool heading = false;
    const TestPlan plan{place, shuffle, &Amova::distribute_HaplotypeIndexVector, Va, false,
                        &results->nullVa, &s.SigmHistoFileA, 4, "Va", &histogram,
                        "Va and FST : P(rand. value > obs. value)  = ", 3, &heading};
    // The total sum is invariant under any shuffle of gene copies among
    // populations: only the within sums move.
    auto among_populations = [&](const int* copies, RecountScratch& scratch, double*) {
        const double S = within_SSD_of(copies, scratch);
        return (SSDTotal - S) / (dfA * nCoef1) - S / (dfB * nCoef1);
    };
    auto values_with_populations = [&](std::ostream& file) {
        print_popvect(&file);
        return write_sorted_values(test, file, s);
    };
    if (!permutation_test(test, plan, among_populations, values_with_populations)) return 0;
    const double P_value = test.p_value();
    results->pFST = P_value;
    if (row && summaryRowOpen) *row << "\t" << K << "\t" << P_value << "\t0\t0\t0";
    end_summary_row();

    print_kept_histograms(s, {{"Va", &histogram, Va}});
    return 1;
}
