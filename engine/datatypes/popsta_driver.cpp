// The per-sample analysis driver of standard and FREQUENCY samples: the
// distance is the number of loci with different alleles; Tajima's and Fu's
// tests do not apply, and FREQUENCY data have no distances at all.
#include <iomanip>
#include <ostream>

#include "../foundation/public.h"
#include "../project/profile.h"
#include "popsta.h"
#include "sample_driver.h"

namespace {
// The data type is a static setting of the project rather than a member of the sample, so the
// answer is the same for each sample of a run.
bool frequency_data() {
    return ProfileSettings::DataType == FREQUENCY;
}
// The timed end lines (null) of the haplotypic linkage test and of the
// Hardy-Weinberg test.
const HaplotypeSectionTexts standard_texts{"Computing ML haplotype frequencies ... ",
                                          "\tComputing haplotype frequencies ...\n",
                                          "\tdone!\n",
                                          "\tTesting linkage disequilibrium (phenotypic data)...\n",
                                          "\tTesting linkage disequilibrium (haplotypic data)...\n",
                                          "\tdone !\n\n",
                                          nullptr,
                                          "\tTesting Hardy-Weinberg equilibrium ...",
                                          nullptr};
const ClassesStyle standard_classes{
    "Ewens-Watterson test", false, "\t\t\tFile *.bnb not found... skipping task !\n",
    "\t\t\tFile not found... skipping task !\n", "PopulStandard::test_methods(settings& www)"};
} // namespace

// Sections run in a fixed order on one SampleDriver, whose flags tell later sections what has
// already been checked and evaluated. A section that answers false ends the sample at once: the
// sections after it, the allele vectors included, are not reached.
void PopulStandard::test_methods(settings& s) {
    recessive_EM = s.RecessiveAllelesEM;
    SampleDriver d(*this, s);
    // Must come before the task tests below: for a sample above the bound on gene copies it clears
    // the per-sample bits in d.tasks.
    d.sample_header();
    if (d.task(TASK_STANDARD_INDICES) && !standard_diversity_section(d)) return;
    if (d.task(TASK_MOLECULAR_DIVERSITY)) molecular_diversity_section(d);
    // The empty function stands for the step that would store a distance setting before the matrix
    // is made. For FREQUENCY data the section prints a notice and still answers true, so the run
    // goes on.
    if (d.task(TASK_MISMATCH) &&
        !allelic_mismatch_section(d, frequency_data(), [](PopGenetics&, settings&) {}))
        return;
    // Standard data have one distance: no parameter to store.
    if (!haplotype_and_distance_sections(d, standard_texts, [] { return 0; })) return;
    impossible_neutrality_sections(d, "\n\nTajima's test is not possible for standard data type\n\n",
                                   "\n Fu's Fs test is not possible for standard data type\n\n");
    // One list of classes and one set of marks are handed to both neutrality tests below, so the
    // order of the two calls matters.
    AlleleClasses classes(haplotypes.count + 1, 10);
    NeutralityMarks marks;
    // Nothing is computed here; a section calls it when it needs the matrix. The last argument 0
    // lets distances be scaled for missing alleles, whereas the mismatch section asks for whole
    // differences with 1.
    auto pooling_matrix = [&] { compute_distance_matrix(nullptr, &s, 0); };
    if (!ewens_watterson_section(d, classes, marks, standard_classes, pooling_matrix)) return;
    if (d.task(TASK_CHAKRABORTY) && !chakraborty_section(d, classes, marks, standard_classes, pooling_matrix))
        return;
    allele_vector_case(d);
}

// False means only that a stop was asked for. With recessive alleles the section prints the number
// of gene copies and leaves d.checked alone, so that a later section still makes the checks.
bool PopulStandard::standard_diversity_section(SampleDriver& d) {
    aos() << "\tComputing standard diversity indices ...\n";
    if (!d.progress("Computing standard diversity indices ...")) return false;
    const int clock = get_sys_clock();
    d.heading("Standard diversity indices", 31);
    d.cite(CitationKeys::StandardDiversity);
    if (d.s.RecessiveAllelesEM) {
        d.out << "Most standard diversity indices cannot be computed \n"
              << "for recessive data\n\n"
              << "No. of gene copies in sample       : " << gene_copy_count() << std::endl;
    } else {
        // The checks come first because they reset sample_size to the sum of the haplotype counts,
        // the size that later steps and printed figures should start from.
        check_data();
        evaluate_polymorphism(d.s);
        // FREQUENCY samples have no original haplotypes to count.
        DiversityLabels labels{"\nNo. haplotypes           : ",
                               frequency_data() ? nullptr : "\nhaplotypes in sample     : "};
        labels.polymorphic = "\nNo. of polymorphic loci  : ";
        standard_diversity_body(d, labels);
        d.checked = true;
    }
    SampleDriver::log_done(clock);
    return true;
}

void PopulStandard::molecular_diversity_section(SampleDriver& d) {
    settings& s = d.s;
    std::ostream& out = d.out;
    if (!molecular_diversity_opening(d)) return;
    const bool frequencies = frequency_data();
    if (!frequencies) {
        aos() << "\tComputing molecular diversity...\n";
        const int clock = get_sys_clock();
        // Differences are scaled where alleles are missing: 3 differences over 8 loci typed in
        // both haplotypes, with 10 usable loci, become 3 x 10 / 8 = 3.75.
        compute_distance_matrix(nullptr, &s, 0);
        compute_molecular_diversity(s);
        SampleDriver::log_done(clock);
    }
    out << "Sample size                                  : " << sample_size << "\n"
        << "No. of haplotypes                            : " << haplotypes.count << "\n";
    if (s.InferHaplotypeDefinitionFromDistanceMatrix && !profile.GenotypicData && !frequencies)
        out << "No. of original haplotypes in sample         : " << unpooled_haplotype_count();
    out << "\nAllowed level of missing data                : " << 100.0 * allowed_missing_level << " %"
        << "\nNumber of polymorphic loci                   : " << num_polymorphic_loci
        << "\nNumber of usable loci                        : " << num_usable_loci << "\n"
        << std::endl;
    // The row may be null when no summary file is wanted, hence the test before each write to it.
    output_file* row = d.open_row(_MOLECULAR_DIVERSITY_, ofs_mol_div);
    if (row) allelic_diversity_fields(*row, *this);
    if (frequencies) {
        // Two placeholders stand for the mean number of differences and the average gene
        // diversity, which the other branch writes, so both kinds of row have the same number of
        // columns.
        if (row) *row << "none\tnone\n";
    } else {
        pairwise_diversity_lines(d,
                                 {"\nMean number of pairwise differences           : ",
                                  "\nAverage gene diversity over loci              : ",
                                  "(Standard deviations are for both sampling and stochastic processes)"},
                                 mean_differences, sd_mean_differences, average_gene_diversity,
                                 sd_average_gene_diversity);
        if (row)
            *row << std::fixed << std::showpoint << std::setprecision(6) << mean_differences << "\t"
                 << average_gene_diversity << "\n";
        if (s.PrintHaplDistMat || s.PrintMinSpannNetworkPop) {
            compute_distance_matrix(nullptr, &s, 0);
            print_out_dist_mat(&out, s);
        }
    }

    int clock = 0;
    theta_hom_and_k(d, "\t\t", 12, clock);
    const int bits = s.ComputeTheta;
    // Bits 1 and 4 of ComputeTheta were served by theta_hom_and_k(); bits 2 and 8 get only a
    // notice. A value of 10 prints both notices, a value of 5 neither.
    if (bits & 2) out << "\nUnable to compute theta(S) for standard data type " << std::endl;
    if (bits & 8) out << "\nUnable to compute theta(Pi) for standard data type " << std::endl;
}
