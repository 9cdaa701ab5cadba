// AMOVA of several groups of populations at the level of the gene copy:
// variance among groups (Va), among populations within groups (Vb) and
// within populations (Vc), with the fixation indices FCT, FSC and FST as
// the Phi statistics of the analysis of molecular variance, each component
// tested by a permutation test of its own level. Haplotypes and unphased
// genotypes share it; the tests of the latter move whole individuals.
#include <ostream>

#include "../datamodel/popbase.h"
#include "../foundation/platform.h"
#include "../foundation/public.h"
#include "../project/dmat.h"
#include "../settings/glbobj.h"
#include "../settings/settings.h"
#include "../sumstats/sumstat.h"
#include "amova.h"
#include "amova_tests.h"

Amova::GroupSums Amova::group_sums() const {
    GroupSums sums;
    for (int g = 0; g < group_count(); ++g) {
        double genes = 0.0, squares = 0.0;
        for (int m = 0; m < members_of(g); ++m) {
            const double n = groupPops[g][m]->sample_size;
            genes += n;
            squares += n * n;
        }
        sums.Q2 += squares;
        sums.Q3 += genes * genes;
        if (genes > 0) {
            sums.Q4 += squares / genes;
            sums.W += group_pair_sum(g) / genes;
        }
    }
    return sums;
}

double Amova::among_groups_Va(const GroupSums& sums, double units, double total, double within, double ssd_below,
                              int df_below) const {
    const double n1 = (units - sums.Q4) / dfB;
    const double n3 = (units - sums.Q3 / units) / dfA;
    const double n2 = (sums.Q4 - sums.Q2 / units) / dfA;
    return (total - sums.W) / (n3 * dfA) - n2 * (sums.W - within) / (dfB * n1 * n3) +
           (n2 - n1) * ssd_below / (n1 * n3 * df_below);
}

// Haplotypic data, and phased genotypes without the individual level: the
// first two tests move gene copies.
int Amova::AMOVA_G_P_H() {
    return groups_design("Amova::AMOVA_G_P_H()", &Amova::PHAPAG, &Amova::PHAPWG, false);
}

// Unphased genotypes without the individual level: the first two tests move
// whole individuals, whose two gene copies are not independent.
int Amova::AMOVA_G_P_IH() {
    return groups_design("Amova::AMOVA_G_P_IH()", &Amova::PIAPAG, &Amova::PIAPWG, true);
}

int Amova::groups_design(const char* place, void (Amova::*among_all)(), void (Amova::*within_groups)(),
                         bool fst_first) {
    settings& s = *settingsRef;
    const int P = population_count();
    const int G = group_count();
    const double N = numUnits;

    if (!set_degrees_of_freedom(place, {G - 1, P - G, static_cast<int64_t>(N) - P})) return 0;

    compute_SSDP();
    compute_total_SSD();
    compute_SSDG_SSDAG();
    compute_SSDWP();
    const GroupSums observed = group_sums();
    const double W = observed.W;
    SSDAP = W - SSDWP;
    SSDTotal = SSDAG + SSDAP + SSDWP;

    Vc = MSc = SSDWP / dfC;
    MSb = SSDAP / dfB;
    nCoef1 = (N - observed.Q4) / dfB;
    Vb = (MSb - Vc) / nCoef1;
    MSa = SSDAG / dfA;
    nCoef2 = (observed.Q4 - observed.Q2 / N) / dfA;
    nCoef3 = (N - observed.Q3 / N) / dfA;
    Va = (MSa - Vc - nCoef2 * Vb) / nCoef3;
    VTotal = Vc + (Vb + Va);
    if (VTotal != 0.0) {
        FST = (Va + Vb) / VTotal;
        FCT = Va / VTotal;
    } else {
        VTotal = 1e-18;
        FST = FCT = 0.0;
    }
    FSC = Vc + Vb != 0.0 ? Vb / (Vc + Vb) : 0.0;
    if (!statistics_are_sound(place, {{"SSD among groups", SSDAG},
                                      {"SSD among populations", SSDAP},
                                      {"SSD within populations", SSDWP},
                                      {"Va", Va},
                                      {"Vb", Vb},
                                      {"Vc", Vc},
                                      {"FST", FST},
                                      {"FSC", FSC},
                                      {"FCT", FCT}}))
        return 0;

    output_file* row = summary_stream(_AMOVA_RES_, ofs_amova_res);
    if (printResults) {
        std::ostream& out = *s.ResultFile;
        print_amova_table(out,
                          {{" Among\n groups", 12, dfA, SSDAG, Va, "Va", "\n\n"},
                           {" Among\n populations\n within\n groups", 12, dfB, SSDAP, Vb, "Vb", "\n\n"},
                           {" Within\n populations", 7, dfC, SSDWP, Vc, "Vc", "\n"}},
                          static_cast<int>(N - 1), SSDTotal, VTotal);
        if (fst_first)
            print_fixation_indices(out, {{"FST", FST}, {"FSC", FSC}, {"FCT", FCT}});
        else
            print_fixation_indices(out, {{"FSC", FSC}, {"FST", FST}, {"FCT", FCT}});
        if (SumStat.GLOBAL_FSTAT) {
            SumStat.FSC.set(FSC);
            SumStat.FST.set(FST);
            SumStat.FCT.set(FCT);
        }
        if (row && summaryRowOpen)
            *row << dfA << "\t" << dfB << "\t" << dfC << "\t0\t" << Va << "\t" << Vb << "\t" << Vc << "\t0\t" << FCT
                 << "\t" << FSC << "\t" << FST << "\t0";
    }

    results->set_amova_results(dfA, SSDAG, Va, dfB, SSDAP, Vb, dfC, SSDWP, Vc, dfD, SSDWI, Vd,
                               static_cast<int>(N - 1), SSDTotal, VTotal, FST, FSC, FCT, FIT, FIS, 0, 0, 0, 0, 0,
                               nullptr, nullptr, nullptr, 0);

    if (numPermutations == 0) {
        end_summary_row();
        return 1;
    }

    if (!can_permute(place)) return 0;
    PermutationTest test(numPermutations);
    const int K = numPermutations = test.total;
    NullHistogram histogram_a(K), histogram_b(K), histogram_c(K);
    bool heading = false;
    auto sorted_values = [&](std::ostream& file) { return write_sorted_values(test, file, s); };

    // FST: gene copies or individuals among all populations; the
    // within-population component is the one that moves, and a low value is
    // the extreme one.
    const TestPlan fst{place, among_all, &Amova::distribute_HaplotypeIndexVector, Vc, true,
                       &results->nullVc, &s.SigmHistoFileC, 6, "Vc", &histogram_c,
                       "Vc and FST : P(rand. value &lt; obs. value)  = ", 1, &heading};
    auto within = [&](const int* copies, RecountScratch& scratch, double*) {
        return within_SSD_of(copies, scratch) / dfC;
    };
    if (!permutation_test(test, fst, within, sorted_values)) return 0;
    results->pFST = test.p_value();

    // FSC: gene copies or individuals among the populations of each group;
    // W stays.
    load_HaplotypeIndexVector();
    const TestPlan fsc{place, within_groups, &Amova::distribute_HaplotypeIndexVector, Vb, false,
                       &results->nullVb, &s.SigmHistoFileB, 5, "Vb", &histogram_b,
                       "Vb and FSC : P(rand. value > obs. value)  = ", 1, &heading};
    auto among_populations = [&](const int* copies, RecountScratch& scratch, double*) {
        const double S = within_SSD_of(copies, scratch);
        return ((W - S) / dfB - S / dfC) / nCoef1;
    };
    if (!permutation_test(test, fsc, among_populations, sorted_values)) return 0;
    results->pFSC = test.p_value();

    // FCT: whole populations among groups; the observed Va formula with the
    // within-group sums and n coefficients of the new arrangement.
    load_HaplotypeIndexVector();
    const TestPlan fct{place, &Amova::PPAG, &Amova::distribute_populations, Va, false, &results->nullVa,
                       &s.SigmHistoFileA, 4, "Va", &histogram_a, "Va and FCT : P(rand. value > obs. value)  = ", 1,
                       &heading};
    auto among_groups = [&]() { return among_groups_Va(group_sums(), N, SSDTotal, SSDWP, SSDWP, dfC); };
    if (!populations_among_groups_test(test, fct, among_groups)) return 0;
    results->pFCT = test.p_value();

    if (row && summaryRowOpen)
        *row << "\t" << K << "\t" << results->pFCT << "\t" << results->pFSC << "\t" << results->pFST << "\t" << 0;
    end_summary_row();
    print_kept_histograms(s, {{"Va", &histogram_a, Va}, {"Vb", &histogram_b, Vb}, {"Vc", &histogram_c, Vc}});
    return 1;
}
