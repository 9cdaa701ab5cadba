// The per-sample analysis driver of RFLP samples: the DNA driver's sections
// in the same order, with the RFLP distances (number or proportion of
// differing restriction sites, deletions as a switch) and the RFLP counts.
#include <cmath>
#include <iomanip>
#include <ostream>

#include "../foundation/public.h"
#include "poprflp.h"
#include "sample_driver.h"

namespace {
std::ostream& fixed_width(std::ostream& out, int width, int decimals) {
    return out << std::fixed << std::showpoint << std::right << std::setprecision(decimals)
               << std::setw(width);
}

const DiversityWording rflp_wording = {"\nMean number of pairwise differences           : ",
                                       "\nAverage gene diversity over loci              : ",
                                       "(Standard deviations are for both sampling and stochastic processes)"};

const char* rflp_distance_name(int method) {
    return method == 1 ? "Proportion of difference" : "Pairwise difference";
}
} // namespace

void PopulRFLP::test_methods(settings& s) {
    recessive_EM = s.RecessiveAllelesEM;
    SampleDriver d(*this, s);
    d.sample_header();
    // The first comparison of the sites, whichever section makes it,
    // classifies the deletions by the run's weight.
    deletion_weight = s.DeletionWeight;

    if (!standard_diversity_section(d, {"\nNo. haplotypes           : ", "\nhaplotypes in sample     : "}, [] {}))
        return;

    if (d.task(TASK_MOLECULAR_DIVERSITY)) molecular_diversity_section(d);

    if (d.task(TASK_MISMATCH)) {
        const bool going_on = mismatch_section(d, [&] {
            distance_method = s.MismatchDistanceMethod;
            deletion_weight = s.DeletionWeight;
            return MismatchDistance{rflp_distance_name(distance_method),
                                    distance_method == 1 ? "Proportion of difference\t" : "Pairwise difference\t",
                                    0.0, true};
        });
        if (!going_on) return;
    }
    if (d.checked) d.evaluated = true;

    // The sections of haplotype frequencies (8), linkage disequilibrium (16)
    // and Hardy-Weinberg equilibrium (32) come here.

    // The distance-matrix section (2048) comes here; it begins with its stop
    // test.
    if (d.task(TASK_PAIRWISE_DISTANCES) && d.stopped()) return;
}

void PopulRFLP::molecular_diversity_section(SampleDriver& d) {
    settings& s = d.s;
    std::ostream& out = d.out;
    if (!molecular_diversity_opening(d)) return;
    aos() << "\tComputing molecular diversity...\n";
    int clock = get_sys_clock();
    distance_method = s.DistanceMethod;
    // The weight is a switch, as in every other section (a weight of 0.5
    // counts the deletions).
    deletion_weight = s.DeletionWeight;
    compute_distance_matrix(nullptr, &s, 0);
    compute_molecular_diversity(s);
    out << "Sample size                                  : " << sample_size << "\n"
        << "No. of haplotypes                            : " << haplotypes.count << "\n";
    if (s.InferHaplotypeDefinitionFromDistanceMatrix && !profile.GenotypicData)
        out << "No. of original haplotypes in sample         : " << number_of_entries;
    out << "\nAllowed level of missing data                : " << 100.0 * allowed_missing_level << " %"
        << "\nNumber of observed indels                    : " << number_indel_sites
        << "\nNumber of polymorphic sites                  : " << num_polymorphic_loci
        << "\nNumber of usable nucleotide sites            : " << num_usable_loci << "\n"
        << std::endl;
    out << "\nDistance method : " << rflp_distance_name(distance_method);
    if (s.PrintHaplDistMat || s.PrintMinSpannNetworkPop) print_out_dist_mat(&out, s);
    pairwise_diversity_lines(d, rflp_wording, mean_pairwise_diff, mean_pairwise_diff_sd, site_diversity,
                             sd_site_diversity);

    theta_hom_and_k(d, "\t\t\t", 10, clock);
    const int bits = s.ComputeTheta;
    const int n = static_cast<int>(sample_size);
    auto line = [&](const char* label, double value) {
        out << std::setw(20) << label;
        fixed_width(out, 12, 6) << value;
    };
    if (bits & 2) {
        theta_S(n, number_substitution_sites);
        out << "\n";
        line("Theta(S) : ", thetaS);
        out << "\n";
        line("S.D. Theta(S) : ", thetaS_sd);
        out << std::endl;
    }
    if (bits & 8) {
        theta_pi(mean_pairwise_diff);
        out << "\n";
        line("Theta(Pi) : ", thetaPi);
        out << "\n";
        line("S.D. Theta(Pi) : ", thetaPi_sd);
        out << "\n";
    }
    SampleDriver::log_done(clock);
}
