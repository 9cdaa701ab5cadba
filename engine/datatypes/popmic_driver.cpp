// The per-sample analysis driver of microsatellite samples: the distances
// are numbers of loci with different allele sizes or sums of squared size
// differences; Tajima's and Fu's tests do not apply.
#include <iomanip>
#include <ostream>

#include "../foundation/public.h"
#include "popmic.h"
#include "sample_driver.h"

namespace {
const HaplotypeSectionTexts microsat_texts{"Computing haplotype frequencies ... ",
                                          "\tComputing haplotype frequencies ...\n",
                                          "\tdone!\n",
                                          "\tTesting linkage disequilibrium (phenotypic data)...\n",
                                          "\tTesting linkage disequilibrium (haplotypic data)...\n",
                                          "\tdone !\n",
                                          "\tdone !\n",
                                          "\tTesting Hardy-Weinberg equilibrium ...\n",
                                          "\tdone !\n"};
const ClassesStyle microsat_classes{
    "Ewens-Watterson test", true, "\t\tFile 500k100.bnb not found... skipping task !\n",
    "\t\t\tFile not found... skipping task !\n", "PopulMicrosat::test_methods(settings& www)"};
} // namespace

// The steps below that need distances set distance_mode first, because an earlier step leaves its
// own value behind. A section that returns false ends the analysis of this sample, so the sections
// after it, allele_vector_case included, do not run.
void PopulMicrosat::test_methods(settings& s) {
    recessive_EM = s.RecessiveAllelesEM;
    SampleDriver d(*this, s);
    d.sample_header();
    DiversityLabels labels{"\nNo. haplotypes           : ", "\nhaplotypes in sample     : "};
    labels.polymorphic = "\nNo. of polymorphic loci  : ";
    labels.microsat = true;
    if (!standard_diversity_section(d, labels, [] {})) return;
    if (d.task(TASK_MOLECULAR_DIVERSITY)) molecular_diversity_section(d);
    if (d.task(TASK_MISMATCH) && !allelic_mismatch_section(d, false, [](PopGenetics& p, settings& set) {
            static_cast<PopulMicrosat&>(p).distance_mode = set.MismatchDistanceMethod;
        }))
        return;
    // Section 2048 keeps the distance in its own units whatever the mode.
    const bool going_on = haplotype_and_distance_sections(d, microsat_texts, [&] {
        // Replaces the mode left by the molecular diversity or mismatch section, so that the
        // distances here follow the AMOVA setting alone.
        distance_mode = s.DistanceMethodAMOVA;
        return 0;
    });
    if (!going_on) return;
    impossible_neutrality_sections(d, "\n\n Tajima's test is not possible for Microsatellite data\n\n",
                                   "\n\n Fu's Fs test is not possible for Microsatellite data\n\n");
    // Declared outside both class tests and handed to each, so what the Ewens-Watterson section
    // leaves in classes and marks is there for the Chakraborty section.
    AlleleClasses classes(haplotypes.count + 1, 10);
    NeutralityMarks marks;
    auto pooling_matrix = [&] {
        // Mode 0 counts loci whatever the size gap: one locus with alleles 10 and 13 adds 1 here,
        // but 9 as a squared difference. The matrix is built again because the last one may follow
        // the AMOVA mode.
        distance_mode = 0;
        compute_distance_matrix(nullptr, &s, 0);
    };
    if (!ewens_watterson_section(d, classes, marks, microsat_classes, pooling_matrix)) return;
    if (d.task(TASK_CHAKRABORTY) && !chakraborty_section(d, classes, marks, microsat_classes, pooling_matrix))
        return;
    allele_vector_case(d);
}

void PopulMicrosat::molecular_diversity_section(SampleDriver& d) {
    settings& s = d.s;
    std::ostream& out = d.out;
    if (!molecular_diversity_opening(d)) return;
    aos() << "\tComputing molecular diversity...\n";
    const int clock = get_sys_clock();
    distance_mode = 0;
    compute_distance_matrix(nullptr, &s, 0);
    compute_molecular_diversity(s);
    out << "Sample size                         : " << sample_size << "\n"
        << "No. of haplotypes                   : " << haplotypes.count << "\n";
    // The line ends without a newline because the next text starts with one; when it is left out,
    // that newline shows as a blank line.
    if (s.InferHaplotypeDefinitionFromDistanceMatrix && !profile.GenotypicData)
        out << "No. of original haplotypes in sample         : " << unpooled_haplotype_count();
    out << "\nAllowed level of missing data       : " << 100.0 * allowed_missing_level << " %"
        << "\nNumber of usable loci               : " << num_usable_loci << "\n"
        << "\n";
    // The row may be null, so both writes to it are guarded. It is begun here and finished, with
    // its newline, only after the pairwise figures are printed, so nothing else may write to that
    // file in between.
    output_file* row = d.open_row(_MOLECULAR_DIVERSITY_, ofs_mol_div);
    if (row) allelic_diversity_fields(*row, *this);
    out << "\nDistance method                     : "
        << (distance_mode == 1 ? "Sum of squared size difference" : "No. of different alleles");
    if (s.PrintHaplDistMat || s.PrintMinSpannNetworkPop) print_out_dist_mat(&out, s);
    pairwise_diversity_lines(
        d,
        {"\nMean number of pairwise differences : ", "\nAverage gene diversity over loci    : ",
         "(Standard deviations are for both the sampling and the stochastic processes)"},
        mean_pairwise_diff, mean_pairwise_diff_sd, average_gene_diversity, sd_average_gene_diversity);
    if (row)
        *row << std::fixed << std::showpoint << std::setprecision(6) << mean_pairwise_diff << "\t"
             << average_gene_diversity << "\n";
    const int bits = s.ComputeTheta;
    // The bits of ComputeTheta are read one by one, and only bit 1 leads to an estimate here. With
    // 9, that is 8 + 1, this notice comes out and Theta(Hom) still follows; with 16 neither does.
    if (bits & 15) out << "\nUnable to compute some theta values for microsatellite data type\n";
    if (bits & 1) {
        // With as many haplotypes as gene copies no two copies are alike, so the homozygosity is 0
        // and no finite theta fits it: 20 haplotypes in 20 copies take the other branch, 19 take
        // this one.
        if (haplotypes.count < sample_size) {
            calc_theta_Hom();
            out << "\nInfinite allele model:\n\n" << std::setw(20) << "Theta(Hom) : ";
            fixed_width(out, 12, 6) << thetaHom << "\n" << std::setw(20) << "S.D. Theta(Hom) : ";
            fixed_width(out, 12, 6) << thetaHom_sd << "\n";
        } else {
            out << "\nUnable to compute theta(Hom) when all gene copies are different\n";
        }
    }
    if (output_file* theta = d.open_row(_THETA_, ofs_theta))
        *theta << std::setprecision(6) << thetaHom << "\t(Hom)\t"
               << "\n";
    SampleDriver::log_done(clock);
}
