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
    if (s.RecessiveAllelesEM) {
        out << "Molecular diversity indices cannot be computed \n"
            << "for recessive data\n"
            << std::endl;
        return;
    }
    d.heading("Molecular diversity indices", 32);
    d.cite(CitationKeys::MolecularDiversity);
    if (!d.checked) {
        check_data();
        evaluate_polymorphism(s);
        d.checked = true;
    }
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
    if (d.run_phase_known()) {
        out << "\nMean number of pairwise differences           : ";
        fixed_width(out, 12, 6) << mean_pairwise_diff << " +/- ";
        fixed_width(out, 12, 6) << mean_pairwise_diff_sd << "\n";
    }
    out << "\nAverage gene diversity over loci              : ";
    fixed_width(out, 12, 6) << site_diversity << " +/- ";
    fixed_width(out, 12, 6) << sd_site_diversity << "\n\n"
                            << "(Standard deviations are for both sampling and stochastic processes)" << std::endl;

    const int bits = s.ComputeTheta;
    const int n = static_cast<int>(sample_size);
    auto line = [&](const char* label, double value) {
        out << std::setw(20) << label;
        fixed_width(out, 12, 6) << value;
    };
    if (haplotypes.count == sample_size) {
        out << "\nUnable to compute theta(Hom) and theta(k) when all gene copies are different" << std::endl;
    } else {
        if (bits & 1) {
            calc_theta_Hom();
            out << "\n";
            line("Theta(Hom) : ", thetaHom);
            out << "\n";
            line("S.D. Theta(Hom) : ", thetaHom_sd);
            out << std::endl;
        }
        if ((bits & 4) && d.run_phase_known()) {
            clock = get_sys_clock();
            aos() << "\t\t\tComputing BMat ..."
                  << "\n";
            if (!get_B_num_mat()) {
                aos() << "\t\t\tFile 500k100.bnb not found... skipping task !\n";
            } else {
                SampleDriver::log_done(clock, "\t\t\t");
                theta_k(n, haplotypes.count, 0.05);
                out << "\n";
                line("Theta(k) : ", thetaK);
                if (haplotypes.count <= 999 && sample_size < 5000) {
                    out << "\n95 % confidence interval limits for theta(k) : [ ";
                    fixed_width(out, 10, 6) << thetaK_lower << ", ";
                    fixed_width(out, 10, 6) << thetaK_upper << " ]" << std::endl;
                }
            }
        }
    }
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
