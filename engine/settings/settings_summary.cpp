// The settings as the result document shows them: the summary of the
// settings used for the calculations, the names of the distance methods and
// the table of linkage disequilibrium.
#include <cmath>
#include <iomanip>
#include <ostream>

#include "../foundation/trimat.h"
#include "glbobj.h"
#include "settings.h"
#include "xml.h"

// Turns a method number into its name in two steps: the current data type picks the numbering,
// then the number picks an entry of DistanceNames. For an unmatched pair nothing is written, not
// even the line end, so a label the caller has already put out stays on an open line.
std::ostream& settings::print_distance_method(std::ostream& out, int method) {
    const char* name = nullptr;
    switch (current_data_type()) {
    case 0: // DNA
        // DNA methods index the name table directly; the range check keeps a stray number from
        // reading outside entries 0 to 6.
        if (method >= 0 && method <= 6) name = DistanceNames[method].c_str();
        break;
    case 1: // RFLP
        // RFLP data number their methods 0 and 1, which are not positions in the name table: 0
        // takes entry 0 and 1 takes entry 3.
        if (method == 0 || method == 1) name = DistanceNames[method == 0 ? 0 : 3].c_str();
        break;
    case 2: // MICROSAT
        // Microsatellite methods are renumbered in the same way: 0 takes entry 7 and 1 takes entry
        // 8.
        if (method == 0 || method == 1) name = DistanceNames[method == 0 ? 7 : 8].c_str();
        break;
    case 3: // STANDARD
        // Standard data have one distance, so the method number is not looked at.
        name = "Pairwise differences";
        break;
    default:
        break;
    }
    if (name) out << name << std::endl;
    return out;
}

namespace {
// The blocks of the settings summary, in the order of the summary. Phase-known
// data are haplotypic, or genotypic with a known gametic phase.
bool phase_known(const settings& s) {
    // For genotypic data only the value 1 counts as a known phase. The blocks below use this test
    // to choose which parameters apply, so a change here alters several of them at once.
    return s.ProjectGenotypicData == 0 || s.ProjectGameticPhase == 1;
}

// The second argument is a mask, one of the TASK_ constants, not a bit position.
bool task(const settings& s, int bit) {
    return (s.TaskNumber & bit) != 0;
}

// The banner is written in every kind of result, but the element's tags appear only while
// xmlOutput is set. They close the surrounding data element and open it again afterwards, so the
// summary has to start inside an open one.
void title_block(std::ostream& out) {
    document_element title(out, "title");
    out << "==============================\n"
           "Settings used for Calculations\n"
           "==============================\n\n";
    // Ends the element here rather than leaving it to the destructor, which then finds no closing
    // text left and writes nothing.
    title.close();
}

void general_block(const settings& s, std::ostream& out) {
    out << " General settings:\n -----------------\n";
    out << "        Deletion Weight                = " << s.DeletionWeight << "\n";
    out << "        Transition Weight Weight       = " << s.TransitionWeight << "\n";
    out << "        Tranversion Weight Weight      = " << s.TranversionWeight << "\n";
    out << "        Epsilon Value                  = " << s.EpsilonValue << "\n";
    // The digits come from the size of the threshold: 0.001 has logarithm -3, less 0.1 is -3.1,
    // whose absolute value is cut to 3. The 0.1 keeps a logarithm rounded to -2.9999 from being
    // cut to 2. Zero must stay out of this branch, because its logarithm is infinite and cannot be
    // converted to int.
    if (s.FrequencyThreshold > 0)
        out << "        Significant digits for output  = "
            << static_cast<int>(std::fabs(std::log10(s.FrequencyThreshold) - 0.1)) << "\n";
    else
        out << "        Significant digits for output  = unspecified\n";
    out << (s.InferHaplotypeDefinitionFromDistanceMatrix
                ? "        Infer haplotype definition from distance matrix"
                : "        Use original haplotype definition")
        << "\n";
    out << "        Alllowed level of missing data = " << s.AllowedLevelOfMissingData << "\n\n";
}

// Takes the settings by non-const reference, unlike most blocks, because print_distance_method is
// not a const member. The mismatch and distance matrix blocks do so for the same reason.
void molecular_diversity_block(settings& s, std::ostream& out) {
    out << "    Molecular Diversity:\n    --------------------\n        Molecular Distance :";
    // Completes the line begun by the label above; the name brings its own line end.
    s.print_distance_method(out, s.DistanceMethod);
    out << "        GammaA Value       = " << s.GammaAValue << std::endl;
    out << "        Theta estimators   : \n";
    // The order of these names is tied to the bits of ComputeTheta, since name k is printed for
    // bit k.
    const char* theta_names[] = {"            Theta(Hom)\n", "            Theta(S)\n",
                                 "            Theta(k)\n", "            Theta(Pi)\n"};
    // ComputeTheta is a set of flags, so several estimators can be listed. The value 5, for
    // example, has bits 0 and 2 set and prints Theta(Hom) and Theta(k).
    for (int k = 0; k < 4; ++k)
        if (s.ComputeTheta & (1 << k)) out << theta_names[k];
    out << std::endl;
    if (s.PrintMinSpannNetworkPop)
        out << "        Compute minimum spanning network between haplotypes" << std::endl;
    if (s.PrintHaplDistMat) out << "        Print out inter-haplotypic distance matrix" << std::endl;
}

void mismatch_block(settings& s, std::ostream& out) {
    out << "    Mismatch Distribution:\n    ----------------------\n";
    // The parameters are shown for phase-known data only; otherwise the block is just its heading
    // and a blank line.
    if (phase_known(s)) {
        out << "        Molecular Distance             : ";
        s.print_distance_method(out, s.MismatchDistanceMethod);
        out << "        GammaA Value                   = " << s.MismatchGammaAValue << "\n";
        out << "        Number of bootstrap replicates : " << s.NumBootExpDem << "\n";
    }
    out << std::endl;
}

void haplotype_frequencies_block(const settings& s, std::ostream& out) {
    out << "    Haplotypic Frequency estimation:\n    --------------------------------\n";
    out << "        Make estimations at the:\n";
    // With known phase the haplotypic level is listed whatever the flags say, and only the locus
    // level depends on one. With unknown phase each level has its own flag, and the settings of
    // the estimation follow.
    if (phase_known(s)) {
        out << "            Haplotypic level\n";
        if (s.ComputeAllAllelesEM) out << "            Locus level\n";
    } else {
        if (s.ComputeAllHaplotypesEM) out << "            Haplotypic level\n";
        if (s.ComputeAllSubHaplotypesEM) out << "            Pairs of loci\n";
        if (s.ComputeAllAllelesEM) out << "            Locus level\n";
        if (!s.ComputeAllAllelesEM && !s.ComputeAllHaplotypesEM)
            out << "            no Estimation selected\n";
        out << "        Initial Conditions               = " << s.InitialConditionsEM << "\n";
        out << "        Maximum No. Of Iterations        = " << s.MaximumNumOfIterationsEM << "\n";
        out << "        Bootstrap Replicates             = " << s.NumBootstrapReplicatesEM << "\n";
        out << "        Initial Conditions for Bootstrap = " << s.NumInitCondBootstrapEM << "\n";
        out << (s.RecessiveAllelesEM ? "        Recessive Data" : "        No recessive Data") << "\n";
        out << (s.CompactHaplotypeDataBaseEM ? "        Compact Haplotypes"
                                             : "        Do not Compact Haplotypes")
            << "\n";
    }
    out << std::endl;
}

// Tied to no task bit: the three flags alone decide, and with all of them off nothing is written,
// since there is no heading either.
void site_frequency_spectrum_lines(const settings& s, std::ostream& out) {
    if (s.ComputePopSFS) out << "        Compute Site Frequency Spectrum within populations\n";
    if (s.ComputeJointSFS)
        out << "        Compute joint Site Frequency Spectrum between all pairs of populations\n";
    if (s.ComputeMultiSFS) out << "        Compute joint multidimensional Site Frequency Spectrum\n";
}

void linkage_block(const settings& s, std::ostream& out) {
    out << "    Linkage disequilibrium test:\n    ----------------------------\n";
    // MarkovChainStepsLD serves both branches: it is the chain length when the phase is known and
    // the number of permutations when it is not. Changing that setting therefore changes the
    // meaning of both lines.
    if (phase_known(s)) {
        out << "        No. of steps in Markov chain      = " << s.MarkovChainStepsLD << "\n";
        out << "        No. of Dememorisation Steps       = " << s.MarkovChainDememorisationStepsLD << "\n";
        out << "        Required precision on Probability = " << s.PrecisionOnPValueLD << "\n";
        out << "        D and D' coefficients for all pairs of alleles : "
            << (s.ComputeDvalues ? "Yes" : "No") << "\n";
    } else {
        out << "        No. of permutations          = " << s.MarkovChainStepsLD << "\n";
        out << "        No. of Initial conditions    = " << s.InitialCondEMLD << "\n";
    }
    // Any nonzero value prints Yes here, while print_diseq_table tells 1 and 2 apart to choose
    // what its cells hold.
    if (s.PrintFlagHistogramLD) {
        out << "        Print Histogram and table : Yes\n";
        out << "        Significance level        = " << s.SignificanceLevelLD << "\n";
    } else {
        out << "        Print Histogram and table : No\n";
    }
    out << std::endl;
}

void hardy_weinberg_block(const settings& s, std::ostream& out) {
    out << "    Hardy-Weinberg equilibrium test:\n    --------------------------------\n";
    // Haplotypic data get the heading alone, without parameters.
    if (s.ProjectGenotypicData) {
        out << "        No. of steps in Markov chain      = " << s.MarkovChainStepsHW << "\n";
        out << "        No. of Dememorisation Steps       = " << s.MarkovChainDememorisationStepsHW << "\n";
        out << "        Required precision on Probability = " << s.PrecisionOnPValueHW << "\n";
        const char* levels[] = {"        Test association at the Locus level\n",
                                "        Test association at the Haplotype level\n",
                                "        Test association at the Locus and Haplotype levels\n"};
        // The range check guards the index into the three texts; another value leaves the line
        // out.
        if (s.TypeOfTestHW >= 0 && s.TypeOfTestHW <= 2) out << levels[s.TypeOfTestHW];
    }
    out << std::endl;
}

// Four independent tests, each with its own task bit, so any combination of them can appear. The
// bits are tested here and not by the caller, unlike those of the other task blocks.
void neutrality_blocks(const settings& s, std::ostream& out) {
    if (task(s, TASK_TAJIMA))
        out << "    Tajima's selective neutrality test\n    -----------------------------------\n"
            << std::endl;
    if (task(s, TASK_EWENS_WATTERSON)) {
        out << "    Ewens-Watterson neutrality test\n    --------------------------------\n";
        // The number of simulated samples is shown for phase-known data only, here and for Fu's
        // test below.
        if (phase_known(s))
            out << "        No. of Simultated Samples = " << s.NumIterationsNeutralityTests << std::endl;
        out << std::endl;
    }
    if (task(s, TASK_CHAKRABORTY))
        out << "    Chakraborty's amalgammation test\n    --------------------------------\n" << std::endl;
    if (task(s, TASK_FU_FS)) {
        out << "    Fu's Neutraliy test:\n    --------------------\n";
        if (phase_known(s)) out << "        No. of Simultated Samples = " << s.NumSimulFuTest << "\n";
        out << std::endl;
    }
}

void amova_block(const settings& s, std::ostream& out) {
    out << "    Analysis of Molecular Variance:\n    -------------------------------\n";
    out << "        No. of Permutations = " << s.NumPermutationsAMOVA << "\n";
    // The individual level needs genotypes whose phase is known, so the request alone is not
    // enough to have it listed.
    if (s.ProjectGenotypicData && s.ProjectGameticPhase && s.IncludeIndividualLevel)
        out << "        Include Individual level\n";
    if (s.PrintMinSpannNetworkGlob)
        out << "        Compute minimum spanning network between all haplotypes in the sample" << std::endl;
    if (s.PrintDistanceMatrix) out << "        Print out inter-haplotypic distance matrix" << std::endl;
    out << std::endl;
}

void pairwise_fst_block(const settings& s, std::ostream& out) {
    out << "    Population pairwise Fst values:\n    -------------------------------\n";
    if (s.PrintMissIntermatchs) out << "        Compute pairwise differences\n";
    if (s.UnequalPopSizeDiv) out << "        Compute relative population sizes\n";
    if (s.PrintConcestryCoeff) out << "        Compute coancestry coefficients\n";
    if (s.PrintSlatkinsDist) out << "        Compute Slatkin's distances\n";
    out << "        No. of permutations for significance = " << s.NumPermutationsFST << "\n";
    // The same NumPermMantel is shown again by the Mantel block, so a summary with both tasks
    // gives it twice.
    out << "        No. of permutations for Mantel test  = " << s.NumPermMantel << "\n";
    out << std::endl;
}

// Shared by the AMOVA and pairwise Fst tasks, and written once after both of their blocks.
void distance_matrix_block(settings& s, std::ostream& out) {
    out << "       Distance matrix:\n";
    // The order of the tests sets the precedence: conventional F-statistics win even if
    // ComputeDistanceMatrixAMOVA is set too, and then no molecular distance is named. The
    // pre-defined matrix is what remains when both are off.
    if (s.ComputeConventionalFST) {
        out << "            Compute F-statistics on haplotype frequencies only\n";
    } else if (s.ComputeDistanceMatrixAMOVA) {
        out << "            Compute distance matrix\n            Molecular distance : ";
        s.print_distance_method(out, s.DistanceMethodAMOVA);
        out << "            Gamma a value      = " << s.GammaAValueAMOVA << "\n";
    } else {
        out << "            Use pre-defined distance matrix\n";
    }
    out << std::endl;
}

void differentiation_block(const settings& s, std::ostream& out) {
    out << "    Exact test of population differentiation:\n    "
           "-----------------------------------------\n";
    out << "        No. of steps in Markov chain      = " << s.NumPermutPopDiff << "\n";
    out << "        No. of Dememorisation Steps       = " << s.NumDememoPopDiff << "\n";
    out << "        Required precision on Probability = " << s.PrecProbPopDiff << "\n";
    out << (s.PrintHistoPopDiff ? "        Print Histogram and table : Yes"
                                : "        Print Histogram and table : No")
        << "\n";
    out << "        Significance level        = " << s.SignLevelPopDiff << "\n" << std::endl;
}

void genotype_assignment_block(const settings& s, std::ostream& out) {
    out << "\n    Assignement of individual genotypes to populations\n"
           "    --------------------------------------------------\n\n";
    // Covers haplotypic data as well as genotypes with known phase. This only tells the reader;
    // the task bit is left as it is.
    if (phase_known(s))
        out << "\n      Test is only possible for genotypic data with unknown gametic phase, skipping "
               "task...\n\n";
}

void mantel_block(const settings& s, std::ostream& out) {
    out << "\n    Correlation between distance matrices.\n"
           "    --------------------------------------------------------\n\n";
    out << "        No. of Permutations for significance = " << s.NumPermMantel << std::endl;
}
} // namespace

// The title and general settings are always written, then the active tasks in a fixed order that
// does not depend on their bit values. Each block writes its own heading, so an inactive task
// leaves no trace.
void settings::print_pretty_settings(std::ostream& out) {
    title_block(out);
    general_block(*this, out);
    out << " Active Tasks:\n -------------\n\n";
    // This task has no parameters to show, so its heading is the whole block.
    if (task(*this, TASK_STANDARD_INDICES)) out << "    Standard indices:\n    -----------------\n\n";
    if (task(*this, TASK_MOLECULAR_DIVERSITY)) molecular_diversity_block(*this, out);
    if (task(*this, TASK_MISMATCH)) mismatch_block(*this, out);
    if (task(*this, TASK_HAPLOTYPE_FREQUENCIES)) haplotype_frequencies_block(*this, out);
    site_frequency_spectrum_lines(*this, out);
    if (task(*this, TASK_LINKAGE_DISEQUILIBRIUM)) linkage_block(*this, out);
    if (task(*this, TASK_HARDY_WEINBERG)) hardy_weinberg_block(*this, out);
    neutrality_blocks(*this, out);
    // The AMOVA block needs one of its two forms.
    const bool amova = task(*this, TASK_AMOVA) && (HaplAMOVA || LocByLocAMOVA);
    if (amova) amova_block(*this, out);
    if (task(*this, TASK_PAIRWISE_FST)) pairwise_fst_block(*this, out);
    // Either task brings in the matrix settings, and a single test for both keeps them from being
    // printed twice when both are active.
    if (amova || task(*this, TASK_PAIRWISE_FST)) distance_matrix_block(*this, out);
    if (task(*this, TASK_EXACT_TEST_DIFFERENTIATION)) differentiation_block(*this, out);
    if (task(*this, TASK_GENOTYPE_ASSIGNMENT)) genotype_assignment_block(*this, out);
    if (task(*this, TASK_MANTEL)) mantel_block(*this, out);
}

// Writes a full square of n rows and n columns. Positions 0 to n-1 index p_values, whereas
// locus_numbers supplies the labels, so both must list the loci in the same order. Each pair is
// asked for as (i, j) and as (j, i).
int settings::print_diseq_table(const TriMat& p_values, int n, const int* locus_numbers) {
    // Without a result document nothing is written, yet the return value is the same 1 as for a
    // finished table.
    if (!ResultFile) return 1;
    std::ostream& out = *ResultFile;
    // The cell width follows the content: 7 for a p-value, 3 for a sign, and 2 otherwise. The
    // rules, header and rows all use it, so they stay aligned as long as the locus numbers fit.
    const int w = PrintFlagHistogramLD == 1 ? 7 : PrintFlagHistogramLD == 2 ? 3 : 2;
    out << "\nTable of significant linkage disequilibrium (significance level=";
    // Four significant digits suit the cells of width 7, as 0.01234 fills one exactly. The
    // precision stays set on the result stream after the return.
    out.precision(4);
    out << SignificanceLevelLD << "):\n\n";
    // The ten blanks match the row label, 8 characters plus 2 for the bar, and each column takes
    // its width plus one separator. Three loci with signs give 3 * (3 + 1) = 12 dashes.
    auto rule = [&] {
        out << "          ";
        for (int i = 0; i < n * (w + 1); ++i)
            out << '-';
        out << std::endl;
    };
    rule();
    out << std::setw(8) << "Locus  #" << std::setw(2) << "|";
    for (int j = 0; j < n; ++j)
        out << std::setw(w) << locus_numbers[j] << "|";
    out << std::endl;
    rule();
    for (int i = 0; i < n; ++i) {
        out << std::setw(8) << locus_numbers[i] << std::setw(2) << "|";
        for (int j = 0; j < n; ++j) {
            // Compares the locus numbers rather than the positions, so the diagonal gets a star,
            // and so would two positions carrying the same number. The matrix is not read for
            // these cells.
            if (locus_numbers[i] == locus_numbers[j]) {
                out << std::setw(w) << "*"
                    << " ";
                continue;
            }
            const double p = p_values(i, j);
            // In the sign form the comparison is strict: at a level of 0.05, a p-value of 0.049
            // gives a plus and one of exactly 0.05 gives a minus.
            if (PrintFlagHistogramLD == 1)
                out << std::setw(w) << p << " ";
            else if (PrintFlagHistogramLD == 2)
                out << std::setw(w) << (p < SignificanceLevelLD ? "+" : "-") << " ";
        }
        out << std::endl;
    }
    return 1;
}
