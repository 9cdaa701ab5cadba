// AMOVA of samples of individuals with two gene copies each, the individual
// being a level of the hierarchy: one population (variance among and within
// individuals, FIS), one group of populations (among populations, among
// individuals within populations, within individuals: FIS, FST, FIT) and
// several groups (FIS, FSC, FCT, FIT), after Weir and Cockerham's nested
// F-statistics as the analysis of molecular variance estimates them. The
// within-individual sum is read from the two neighbouring gene copies of
// each individual in the haplotype index vector, or from the classes of
// identical individuals where the vector is not made (more gene copies than
// a test moves: the tables are computed, the tests refused).
#include <cmath>
#include <ostream>
#include <vector>

#include "../datamodel/popbase.h"
#include "../foundation/platform.h"
#include "../foundation/public.h"
#include "../project/dmat.h"
#include "../project/sample.h"
#include "../project/struct.h"
#include "../settings/glbobj.h"
#include "../settings/html_out.h"
#include "../settings/settings.h"
#include "../sumstats/sumstat.h"
#include "amova.h"
#include "amova_distances.h"
#include "amova_tests.h"

namespace {

// The FIS of one population from its own sums: n gene copies (n/2
// individuals), its within sum per gene copy and its within-individual sum.
// Undefined (not_available) when both of its components are 0 or when it
// has no individual.
struct PopulationFis {
    double value;
    bool defined;
};

PopulationFis population_fis(const Population& pop) {
    const double individuals = pop.sample_size * 0.5;
    if (individuals <= 0) return {not_available, false};
    const double vc = pop.SSD_within_individuals / individuals;
    const double vb =
        individuals > 1 ? ((pop.SSD_within_per_copy - pop.SSD_within_individuals) / (individuals - 1) - vc) * 0.5
                        : 0.0;
    if (vc + vb == 0.0) return {not_available, false};
    return {vb / (vc + vb), true};
}

} // namespace

// ---------------------------------------------------------------------------
// What the three designs share

double Amova::within_individuals_SSD(const int* copies) const {
    const int T = static_cast<int>(totalGenes);
    return with_distances(denseDistances, *distMat, [&](auto distance) {
               double sum = 0.0;
               for (int i = 0; i + 1 < T; i += 2)
                   sum += distance(copies[i], copies[i + 1]);
               return sum;
           }) /
           2;
}

void Amova::population_FIS() {
    // Without the option the record still receives one value per
    // population: zeros rather than what the array held before.
    const bool asked = settingsRef->PopSpecificFIS != 0;
    for (int p = 0; p < population_count(); ++p)
        popFIS[pops[p]->sample_index] = asked ? population_fis(*pops[p]).value : 0.0;
}

void Amova::count_population_FIS() {
    if (!settingsRef->PopSpecificFIS) return;
    for (int p = 0; p < population_count(); ++p) {
        const PopulationFis f = population_fis(*pops[p]);
        const int index = pops[p]->sample_index;
        if (f.defined && f.value >= popFIS[index]) popFISCount[index] += 1.0;
    }
}

void Amova::print_population_FIS(int permutations) {
    settings& s = *settingsRef;
    const bool pooled = samples && samples->pooled;
    print_amova_anchor(2, s, pooled ? "GR_AMOVA_FIS" : "POP_AMOVA_FIS", pooled ? "FIS per group" : "FIS per pop");
    // Group after group in the order of the structure, whatever order a test
    // of whole populations left the run's arrays in.
    std::vector<Population*> ordered;
    std::vector<double> values, p_values;
    for (int g = 0; g < group_count(); ++g)
        for (int m = 0; m < members_of(g); ++m) {
            Population* pop = structure->groups[g]->table[m];
            ordered.push_back(pop);
            values.push_back(popFIS[pop->sample_index]);
            p_values.push_back(popFISCount[pop->sample_index]);
        }
    print_population_indices(*s.ResultFile, "FIS", ordered.data(), values.data(), static_cast<int>(ordered.size()),
                             p_values.data(), permutations, true);
}

void Amova::print_amova_anchor(int level, settings& s, const my_string& anchor, const my_string& title) {
    const my_string name = my_string("_amova_") + anchor;
    print_js_doc_entry(s, level, name.c_str(), title.c_str());
}

void Amova::end_population_FIS(int permutations) {
    if (!settingsRef->PopSpecificFIS) return;
    // The P values: the share of permutations whose FIS was at least the
    // observed one; none when the test of FIS was refused (its P is -1).
    const bool counted = results->pFIS >= 0.0;
    if (counted)
        for (int p = 0; p < population_count(); ++p)
            popFISCount[p] /= permutations;
    if (printResults) print_population_FIS(counted ? permutations : 0);
}

int Amova::among_individuals_test(PermutationTest& test, const TestPlan& plan, double within, int df_among,
                                  int df_within, bool population_list) {
    load_HaplotypeIndexVector();
    for (int p = 0; p < population_count(); ++p)
        popFISCount[p] = 0.0;
    const int P = population_count();
    // The within-individual sums of each population go with the permuted
    // value (the last entry their total) and are counted in permutation order.
    auto among_individuals = [&](const int* copies, RecountScratch&, double* by_population) {
        const double ssdwi = by_population[P] = within_individual_sums(copies, by_population);
        return (within - ssdwi) / (2.0 * df_among) - ssdwi / (2.0 * df_within);
    };
    auto population_sums = [&](const double* by_population) {
        for (int p = 0; p < P; ++p)
            pops[p]->SSD_within_individuals = by_population[p];
        SSDWI = by_population[P];
        count_population_FIS();
    };
    auto values = [&](std::ostream& file) {
        if (population_list) print_popvect(&file);
        return write_sorted_values(test, file, *settingsRef);
    };
    return permutation_test(test, plan, among_individuals, values, population_sums);
}

// ---------------------------------------------------------------------------
// One group of populations

int Amova::AMOVA_1G_P_I() {
    static const char* const place = "Amova::AMOVA_1G_P_I()";
    settings& s = *settingsRef;
    if (s.StopFlag) return 0;
    const int P = population_count();
    const double N = numUnits;
    const double T = totalGenes;
    const int64_t individuals = static_cast<int64_t>(N);
    if (!set_degrees_of_freedom(place, {P - 1, individuals - P, individuals})) return 0;

    load_HaplotypeIndexVector();
    compute_SSDWI();
    const double observed_SSDWI = SSDWI;
    // S: the sum over all pairs of gene copies of the structure.
    double Q = 0.0, S = 0.0, within = 0.0;
    for (int p = 0; p < P; ++p) {
        Population& pop = *pops[p];
        Q += pop.sample_size * pop.sample_size;
        S += *pop.ComputeSSDWP(*distMat);
        within += pop.SSD_within_per_copy;
        for (int q = p + 1; q < P; ++q)
            S += pop.ComputeSSDAP(pops[q], *distMat);
    }
    SSDAP = S / T - within;
    SSDWP = within - SSDWI;
    SSDTotal = SSDAP + SSDWP + SSDWI;

    MSa = SSDAP / dfA;
    MSb = SSDWP / dfB;
    MSc = SSDWI / dfC;
    nCoef1 = (T - Q / T) / dfA;
    Va = (MSa - MSb) / nCoef1;
    Vb = (MSb - MSc) * 0.5;
    Vc = MSc;
    VTotal = Va + Vb + Vc;
    if (std::fabs(VTotal) > 0) {
        FST = Va / VTotal;
        FIT = (Va + Vb) / VTotal;
    } else {
        VTotal = 1e-18;
        FST = FIT = 0.0;
    }
    FIS = std::fabs(Vb + Vc) > 0 ? Vb / (Vb + Vc) : 0.0;
    population_FIS();
    if (!statistics_are_sound(place, {{"SSD among populations", SSDAP},
                                      {"SSD among individuals", SSDWP},
                                      {"SSD within individuals", SSDWI},
                                      {"Va", Va},
                                      {"Vb", Vb},
                                      {"Vc", Vc},
                                      {"FIS", FIS},
                                      {"FST", FST},
                                      {"FIT", FIT}}))
        return 0;

    output_file* row = summary_stream(_AMOVA_RES_, ofs_amova_res);
    if (printResults) {
        std::ostream& out = *s.ResultFile;
        print_amova_table(out,
                          {{" Among\n populations", 7, dfA, SSDAP, Va, "Va", "\n\n"},
                           {" Among\n individuals\n within\n populations", 7, dfB, SSDWP, Vb, "Vb", "\n\n"},
                           {" Within\n individuals", 7, dfC, SSDWI, Vc, "Vc", "\n"}},
                          static_cast<int>(2 * N - 1), SSDTotal, VTotal);
        print_fixation_indices(out, {{"FIS", FIS}, {"FST", FST}, {"FIT", FIT}});
        if (SumStat.GLOBAL_FSTAT) {
            SumStat.FIS.set(FIS);
            SumStat.FST.set(FST);
            SumStat.FIT.set(FIT);
        }
        if (row && summaryRowOpen)
            *row << dfA << "\t" << dfB << "\t" << dfC << "\t0\t" << Va << "\t" << Vb << "\t" << Vc << "\t0\t" << FIT
                 << "\t" << FST << "\t" << FIS << "\t0";
        if (numPermutations == 0 && s.PopSpecificFIS) print_population_FIS(0);
    }

    results->set_amova_results(dfA, 0.0, Va, dfB, SSDAP, Vb, dfC, SSDWP, Vc, 0, SSDWI, 0.0,
                               static_cast<int>(N - 1), SSDTotal, VTotal, FST, 0.0, 0.0, FIT, FIS, 0, 0, 0, 0, 0,
                               nullptr, popFIS, nullptr, P);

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
    auto values_with_populations = [&](std::ostream& file) {
        print_popvect(&file);
        return write_sorted_values(test, file, s);
    };

    // FIS: gene copies among the individuals of each population. The
    // populations keep their gene copies, so that only the within-individual
    // sums move; they are read from the index vector itself.
    const TestPlan fis{place, &Amova::PHAIWP, nullptr, Vb, false, &results->nullVb, &s.SigmHistoFileB, 5, "Vb",
                       &histogram_b, "Vb and FIS : P(rand. value > obs. value)  = ", 1, &heading};
    if (!among_individuals_test(test, fis, within, dfB, dfC, false)) return 0;
    results->pFIS = test.p_value();

    // FST: individuals among the populations. The sum over all pairs of gene
    // copies and the within-individual sums are those observed.
    load_HaplotypeIndexVector();
    const TestPlan fst{place, &Amova::PIAPWG, &Amova::distribute_HaplotypeIndexVector, Va, false,
                       &results->nullVa, &s.SigmHistoFileA, 4, "Va", &histogram_a,
                       "Va and FST : P(rand. value > obs. value)  = ", 1, &heading, ERROR};
    auto among_populations = [&](const int* copies, RecountScratch& scratch, double*) {
        const double w = within_SSD_of(copies, scratch);
        return ((SSDTotal - w) / dfA - (w - observed_SSDWI) / dfB) / nCoef1;
    };
    if (!permutation_test(test, fst, among_populations, values_with_populations)) return 0;
    results->pFST = test.p_value();
    if (row && summaryRowOpen) *row << "\t" << K << "\t" << results->pFST << "\t" << results->pFIS << "\t0\t0";
    end_summary_row();

    // FIT: gene copies among the populations, whatever individual they were
    // in; a low within-individual sum is the extreme one.
    load_HaplotypeIndexVector();
    const TestPlan fit{place, &Amova::PHAPWG, nullptr, Vc, true, &results->nullVc, &s.SigmHistoFileC, 6, "Vc",
                       &histogram_c, "Vc and FIT : P(rand. value &lt; obs. value)  = ", 1, &heading};
    auto within_individuals = [&](const int* copies, RecountScratch&, double*) {
        return within_individuals_SSD(copies) / dfC;
    };
    if (!permutation_test(test, fit, within_individuals, sorted_values)) return 0;
    results->pFIT = test.p_value();

    print_kept_histograms(s, {{"Va", &histogram_a, Va}, {"Vb", &histogram_b, Vb}, {"Vc", &histogram_c, Vc}});
    end_population_FIS(K);
    return 1;
}

// ---------------------------------------------------------------------------
// Several groups of populations

int Amova::AMOVA_G_P_I() {
    static const char* const place = "Amova::AMOVA_G_P_I()";
    settings& s = *settingsRef;
    const int P = population_count();
    const int G = group_count();
    const double N = numUnits;
    const double T = totalGenes;
    const int64_t individuals = static_cast<int64_t>(N);
    // A group of one population, or a population of one individual, leaves
    // a source without a degree of freedom.
    if (!set_degrees_of_freedom(place, {G - 1, P - G, individuals - P, individuals})) return 0;

    compute_SSDP();
    compute_total_SSD();
    load_HaplotypeIndexVector();
    compute_SSDWI();
    const double observed_SSDWI = SSDWI;
    compute_SSDG_SSDAG();
    compute_SSDWP();
    // Sum of the populations' within sums per gene copy.
    const double within = SSDWP;
    const GroupSums observed = group_sums();
    const double W = observed.W;
    SSDAG = pairSumTotal / T - W;
    SSDAP = W - within;
    SSDWP = within - SSDWI;
    SSDTotal = SSDAG + SSDAP + SSDWP + SSDWI;

    MSa = SSDAG / dfA;
    MSb = SSDAP / dfB;
    MSc = SSDWP / dfC;
    MSd = SSDWI / dfD;
    nCoef1 = (T - observed.Q4) / dfB;
    nCoef2 = (observed.Q4 - observed.Q2 / T) / dfA;
    nCoef3 = (T - observed.Q3 / T) / dfA;
    Vb = (MSb - MSc) / nCoef1;
    Vc = (MSc - MSd) * 0.5;
    Vd = MSd;
    Va = (MSa - MSc - nCoef2 * Vb) / nCoef3;
    VTotal = Va + Vb + Vc + Vd;
    if (VTotal != 0.0) {
        FCT = Va / VTotal;
        FIT = (Va + Vb + Vc) / VTotal;
        FSC = Vb / (Vb + Vc + Vd);
    } else {
        FCT = FSC = FIT = 0.0;
        VTotal = 1e-18;
    }
    FIS = std::fabs(Vc + Vd) > 0 ? Vc / (Vc + Vd) : 0.0;
    population_FIS();
    if (!statistics_are_sound(place, {{"SSD among groups", SSDAG},
                                      {"SSD among populations", SSDAP},
                                      {"SSD among individuals", SSDWP},
                                      {"SSD within individuals", SSDWI},
                                      {"Va", Va},
                                      {"Vb", Vb},
                                      {"Vc", Vc},
                                      {"Vd", Vd},
                                      {"FIS", FIS},
                                      {"FSC", FSC},
                                      {"FCT", FCT},
                                      {"FIT", FIT}}))
        return 0;

    output_file* row = summary_stream(_AMOVA_RES_, ofs_amova_res);
    if (printResults) {
        std::ostream& out = *s.ResultFile;
        // No empty line between the two rows of the individual level.
        print_amova_table(out,
                          {{" Among\n groups", 12, dfA, SSDAG, Va, "Va", "\n\n"},
                           {" Among\n populations\n within\n groups", 12, dfB, SSDAP, Vb, "Vb", "\n\n"},
                           {" Among\n individuals\n within\n populations", 7, dfC, SSDWP, Vc, "Vc", "\n"},
                           {" Within\n individuals", 7, dfD, SSDWI, Vd, "Vd", "\n"}},
                          static_cast<int>(T - 1), SSDTotal, VTotal);
        print_fixation_indices(out, {{"FIS", FIS}, {"FSC", FSC}, {"FCT", FCT}, {"FIT", FIT}});
        if (SumStat.GLOBAL_FSTAT) {
            SumStat.FIS.set(FIS);
            SumStat.FSC.set(FSC);
            SumStat.FCT.set(FCT);
            SumStat.FIT.set(FIT);
        }
        if (row && summaryRowOpen)
            *row << dfA << "\t" << dfB << "\t" << dfC << "\t" << dfD << "\t" << Va << "\t" << Vb << "\t" << Vc
                 << "\t" << Vd << "\t" << FIT << "\t" << FCT << "\t" << FSC << "\t" << FIS;
        if (numPermutations == 0 && s.PopSpecificFIS) print_population_FIS(0);
    }

    results->set_amova_results(dfA, SSDAG, Va, dfB, SSDAP, Vb, dfC, SSDWP, Vc, dfD, SSDWI, Vd,
                               static_cast<int>(N - 1), SSDTotal, VTotal, 0.0, FSC, FCT, FIT, FIS, 0, 0, 0, 0, 0,
                               nullptr, popFIS, nullptr, P);

    if (numPermutations == 0) {
        end_summary_row();
        return 1;
    }
    if (!can_permute(place)) return 0;

    PermutationTest test(numPermutations);
    const int K = numPermutations = test.total;
    NullHistogram histogram_a(K), histogram_b(K), histogram_c(K), histogram_d(K);
    bool heading = false;
    auto sorted_values = [&](std::ostream& file) { return write_sorted_values(test, file, s); };

    // FIT: gene copies among all populations; a low within-individual sum
    // is the extreme one.
    const TestPlan fit{place, &Amova::PHAPAG, nullptr, Vd, true, &results->nullVd, &s.SigmHistoFileD, 7, "Vd",
                       &histogram_d, "Vd and FIT : P(rand. value &lt; obs. value)  = ", 1, &heading};
    auto within_individuals = [&](const int* copies, RecountScratch&, double*) {
        return within_individuals_SSD(copies) / dfD;
    };
    if (!permutation_test(test, fit, within_individuals, sorted_values)) return 0;
    results->pFIT = test.p_value();

    // FIS: gene copies among the individuals of each population; the
    // populations' within sums stay.
    aos() << "\t\tPermuting Haplotypes among Individuals Within Populations. ... \n";
    const TestPlan fis{place, &Amova::PHAIWP, nullptr, Vc, false, &results->nullVc, &s.SigmHistoFileC, 6, "Vc",
                       &histogram_c, "Vc and FIS : P(rand. value > obs. value)  = ", 1, &heading};
    if (!among_individuals_test(test, fis, within, dfC, dfD, false)) return 0;
    results->pFIS = test.p_value();

    // FSC: individuals among the populations of each group; the group sums
    // and the within-individual sums are those observed.
    load_HaplotypeIndexVector();
    const TestPlan fsc{place, &Amova::PIAPWG, &Amova::distribute_HaplotypeIndexVector, Vb, false,
                       &results->nullVb, &s.SigmHistoFileB, 5, "Vb", &histogram_b,
                       "Vb and FSC : P(rand. value > obs. value)  = ", 1, &heading};
    auto among_populations = [&](const int* copies, RecountScratch& scratch, double*) {
        const double w = within_SSD_of(copies, scratch);
        return ((W - w) / dfB - (w - observed_SSDWI) / dfC) / nCoef1;
    };
    if (!permutation_test(test, fsc, among_populations, sorted_values)) return 0;
    results->pFSC = test.p_value();

    // FCT: whole populations among groups; the observed Va estimator with the
    // group sums and coefficients of the new arrangement.
    // The population pair sums were made from the observed counts and no
    // test changes them.
    load_HaplotypeIndexVector();
    const TestPlan fct{place, &Amova::PPAG, &Amova::distribute_populations, Va, false, &results->nullVa,
                       &s.SigmHistoFileA, 4, "Va", &histogram_a, "Va and FCT : P(rand. value > obs. value)  = ", 1,
                       &heading};
    auto among_groups = [&]() { return among_groups_Va(group_sums(), T, pairSumTotal / T, within, SSDWP, dfC); };
    if (!populations_among_groups_test(test, fct, among_groups)) return 0;
    results->pFCT = test.p_value();

    if (row && summaryRowOpen)
        *row << "\t" << K << "\t" << results->pFCT << "\t" << results->pFSC << "\t" << results->pFIS << "\t"
             << results->pFIT;
    end_summary_row();
    print_kept_histograms(
        s, {{"Va", &histogram_a, Va}, {"Vb", &histogram_b, Vb}, {"Vc", &histogram_c, Vc}, {"Vd", &histogram_d, Vd}});
    end_population_FIS(K);
    return 1;
}

// ---------------------------------------------------------------------------
// One population

int Amova::AMOVA_1G_1P_I() {
    static const char* const place = "Amova::AMOVA_1G_1P_I()";
    settings& s = *settingsRef;
    const double N = numUnits;
    const int64_t individuals = static_cast<int64_t>(N);
    // No individual means no population either: the check refuses both.
    if (!set_degrees_of_freedom(place, {individuals - 1, individuals})) return 0;
    Population& pop = *pops[0];

    load_HaplotypeIndexVector();
    compute_SSDWI();
    const double D = *pop.SSDWP_div_freq(*distMat);
    SSDWP = D - SSDWI;
    SSDTotal = SSDWI + SSDWP;
    MSa = SSDWP / dfA;
    MSb = SSDWI / dfB;
    Vb = MSb;
    Va = (MSa - MSb) * 0.5;
    VTotal = Va + Vb;
    if (VTotal == 0.0) VTotal = 1e-18;
    FIS = std::fabs(Va + Vb) > 0 ? Va / (Va + Vb) : 0.0;
    population_FIS();
    if (!statistics_are_sound(place, {{"SSD among individuals", SSDWP},
                                      {"SSD within individuals", SSDWI},
                                      {"Va", Va},
                                      {"Vb", Vb},
                                      {"FIS", FIS}}))
        return 0;

    output_file* row = summary_stream(_AMOVA_RES_, ofs_amova_res);
    if (printResults) {
        std::ostream& out = *s.ResultFile;
        print_amova_table(out,
                          {{" Among\n individuals", 7, dfA, SSDWP, Va, "Va", "\n"},
                           {" Within\n individuals", 7, dfB, SSDWI, Vb, "Vb", "\n"}},
                          static_cast<int>(2 * N - 1), SSDTotal, VTotal);
        rule70(out) << "\n Fixation Index     FIS : ";
        table_number(out, 12, 5, FIS) << "\n";
        rule70(out) << std::endl;
        if (SumStat.GLOBAL_FSTAT) SumStat.FIS.set(FIS);
        if (row && summaryRowOpen)
            *row << dfA << "\t" << dfB << "\t0\t0\t" << Va << "\t" << Vb << "\t0\t0\t" << FIS << "\t0\t0\t0";
        if (numPermutations == 0 && s.PopSpecificFIS) print_population_FIS(0);
    }

    results->set_amova_results(dfA, 0.0, Va, dfB, 0.0, Vb, 0, SSDWP, 0.0, 0, SSDWI, 0.0, static_cast<int>(N - 1),
                               SSDTotal, VTotal, 0.0, 0.0, 0.0, 0.0, FIS, 0, 0, 0, 0, 0, nullptr, popFIS, nullptr,
                               population_count());

    if (numPermutations == 0) {
        end_summary_row();
        return 1;
    }
    if (!can_permute(place)) return 0;

    PermutationTest test(numPermutations);
    const int K = numPermutations = test.total;
    NullHistogram histogram(K);
    bool heading = false;
    // Gene copies among the individuals: the population's within sum stays.
    const TestPlan plan{place, &Amova::PHAIWP, nullptr, Va, false, &results->nullVa, &s.SigmHistoFileA, 4, "Va",
                        &histogram, "Va and FIS : P(rand. value > obs. value)  = ", 3, &heading};
    if (!among_individuals_test(test, plan, D, dfA, dfB, true)) return 0;
    results->pFIS = test.p_value();
    if (row && summaryRowOpen) *row << "\t" << K << "\t" << results->pFIS << "\t0\t0\t0";
    end_summary_row();

    print_kept_histograms(s, {{"Va", &histogram, Va}}, 12);
    end_population_FIS(K);
    return 1;
}
