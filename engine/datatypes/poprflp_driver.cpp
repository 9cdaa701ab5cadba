// The per-sample analysis driver of RFLP samples: the DNA driver's sections
// in the same order, with the RFLP distances (number or proportion of
// differing restriction sites, deletions as a switch) and the RFLP counts.
#include <cmath>
#include <iomanip>
#include <ostream>

#include "../datamodel/hapldb.h"
#include "../foundation/public.h"
#include "poprflp.h"
#include "sample_driver.h"

namespace {

const DiversityWording rflp_wording = {
    "\nMean number of pairwise differences           : ",
    "\nAverage gene diversity over loci              : ",
    "(Standard deviations are for both sampling and stochastic processes)"};

// One coalescent replicate of an RFLP sample, two-state sites, read back as
// a sample of its own with its haplotype list and analysed as the observed
// one is; its sequences hold only the sites its mutations hit, and
// `failure` says why there is no sample, as for DNA replicates.
struct SimulatedRflp {
    SimulatedRflp(PopulRFLP& observed, settings& s, double theta)
        : failure(simulate_replicate(observed, sample, list, theta, TWO_STATE, 0.0)) {
        if (failure) return;
        sample.check_data();
        sample.evaluate_polymorphism(s);
        sample.compute_distance_matrix(nullptr, &s, 0);
        sample.compute_molecular_diversity(s);
    }
    Haplo_DB list;
    PopulRFLP sample;
    const int failure;
};

// The RFLP tests see a stop request only every 50 replicates, give
// Tajima's row the simulated P value from one replicate on, and report the
// variances that are not positive.
const NeutralityStyle rflp_style{false, true, "PopulRFLP::test_methods#Tajima's test()",
                                 "PopulRFLP::test_methods#Fu's test()", "PopulRFLP::test_methods()"};

const HaplotypeSectionTexts rflp_texts{"Computing  haplotype frequencies ...\n",
                                      "\tComputing  haplotype frequencies ...\n",
                                      "\tdone!\n",
                                      "\tTesting linkage disequilibrium (Phenotypic data)...\n",
                                      "\tTesting linkage disequilibrium (Haplotypic data)...\n",
                                      "\tdone !\n",
                                      "\tdone !\n",
                                      "\tTesting Hardy-Weinberg equilibrium ...\n",
                                      "\tdone !\n"};

const ClassesStyle rflp_classes{"Ewens-Watterson test", true,
                                "\t\tFile 500k100.bnb not found... skipping task !\n",
                                "\t\t\tFile not found... skipping task !\n", "PopulRFLP::test_methods()"};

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

    if (!standard_diversity_section(d, {"\nNo. haplotypes           : ", "\nhaplotypes in sample     : "},
                                    [] {}))
        return;

    if (d.task(TASK_MOLECULAR_DIVERSITY)) molecular_diversity_section(d);

    if (d.task(TASK_MISMATCH)) {
        const bool going_on = mismatch_section(d, [&] {
            distance_method = s.MismatchDistanceMethod;
            deletion_weight = s.DeletionWeight;
            return MismatchDistance{
                rflp_distance_name(distance_method),
                distance_method == 1 ? "Proportion of difference\t" : "Pairwise difference\t", 0.0, true};
        });
        if (!going_on) return;
    }
    // Proportions of differing sites become numbers of them for the
    // structure pass.
    const bool going_on = haplotype_and_distance_sections(d, rflp_texts, [&] {
        distance_method = s.DistanceMethodAMOVA;
        deletion_weight = s.DeletionWeight;
        return s.DistanceMethodAMOVA != 0 ? 1 : 0;
    });
    if (!going_on) return;

    AlleleClasses classes(haplotypes.count + 1, 10);
    NeutralityMarks marks;
    // Haplotypes pool where no site, deletions included, tells them apart.
    auto pooling_matrix = [&] {
        distance_method = 0;
        deletion_weight = 1.0;
        compute_distance_matrix(nullptr, &s, 0);
    };
    if (d.task(TASK_TAJIMA) && !tajima_section(d)) return;
#ifdef QEL_EARLIER_STATE
    // The earlier program has no Ewens-Watterson section for RFLP data: the
    // classes stand as when it is not asked for.
    marks.pooled = false;
    marks.pending = true;
#else
    if (!ewens_watterson_section(d, classes, marks, rflp_classes, pooling_matrix)) return;
#endif
    if (d.task(TASK_CHAKRABORTY) && !chakraborty_section(d, classes, marks, rflp_classes, pooling_matrix))
        return;
    if (d.task(TASK_FU_FS)) {
        if (!fu_section(d, classes, marks)) return;
    } else {
        fu_test_not_computed();
    }
    allele_vector_case(d);
}

bool PopulRFLP::tajima_section(SampleDriver& d) {
    settings& s = d.s;
    std::ostream& out = d.out;
    const int opened = tajima_opening(d);
    if (opened <= 0) return opened == 0;
    int clock = get_sys_clock();
    aos() << "\tComputing Tajima's D ...\n";
    distance_method = 0;
    deletion_weight = s.DeletionWeight;
    if (!d.evaluated) {
        d.evaluate();
        clock = get_sys_clock();
    }
    compute_distance_matrix(nullptr, &s, 0);
    compute_molecular_diversity(s);
    const int n = gene_copy_count();
    // Substitution sites throughout: the printed S, Theta(S), D and the
    // replicates count the same sites.
    const int S = number_substitution_sites;
    tajimaD(n, mean_pairwise_diff, S);
    out << "Sample size                           : " << std::setw(8) << sample_size << "\n"
        << "No. of segregating sites (S)          : " << std::setw(8) << S << "\n"
        << "Mean No. of pairwise differences (Pi) : ";
    fixed_width(out, 8, 4) << mean_pairwise_diff << "\nDistance method                       : "
                           << "Pairwise difference (no Gamma correction)\n"
                           << "Tajima's D                            : ";
    fixed_width(out, 8, 4) << tajima_D << "\n";

    return tajima_null(d, n, S, rflp_style, clock, [&](double theta, int) {
        SimulatedRflp sim(*this, s, theta);
        if (sim.failure) return TajimaReplicate{0.0, 0.0, sim.failure};
        PopulRFLP& x = sim.sample;
        const int m = x.gene_copy_count();
        return TajimaReplicate{x.theta_S(m, x.number_substitution_sites),
                               x.fast_tajimaD(m, x.mean_pairwise_diff, x.number_substitution_sites)};
    });
}

bool PopulRFLP::fu_section(SampleDriver& d, AlleleClasses& classes, NeutralityMarks& marks) {
    settings& s = d.s;
    int clock = 0;
    const int opened = fu_opening(d, clock);
    if (opened <= 0) return opened == 0;
    distance_method = 0;
    deletion_weight = s.DeletionWeight;
    compute_distance_matrix(nullptr, &s, 0);
    compute_molecular_diversity(s);
    const double observed_theta = theta_pi(mean_pairwise_diff);
    const bool pooled = s.InferHaplotypeDefinitionFromDistanceMatrix != 0;
    // Pooled by the matrix of this section's own deletion weight.
    if (pooled && marks.pending) pool_from_matrix(*this, classes, marks);
    const int k = pooled ? classes.count : haplotypes.count;
    return fu_test(d, observed_theta, k, pooled, rflp_style, clock, [&](double theta, int) {
        SimulatedRflp sim(*this, s, theta);
        if (sim.failure) return FuReplicate{0.0, 0, 0.0, sim.failure};
        PopulRFLP& x = sim.sample;
        FuReplicate r{x.theta_pi(x.mean_pairwise_diff), x.haplotypes.count, std::nan("")};
        x.Fu_Fs(r.theta, r.k, r.Fs, false);
        return r;
    });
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
        out << "No. of original haplotypes in sample         : " << unpooled_haplotype_count();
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
    const int n = gene_copy_count();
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
