/*
 * Checks the bookkeeping of a PopGenetics sample: its starting values, its assignment and its
 * count of loci. The first test reads a fresh object, the second fills one read from a small
 * project and copies it, and the third builds a definition by hand. The copy is read only after
 * its source has been reset and destroyed, so a pointer shared between the two would show up
 * there.
 */
#include <gtest/gtest.h>

#include <memory>

#include "popgen/popgen.h"
#include "sample_fixture.h"

TEST(PopGeneticsSample, FreshSampleReportsNothingComputed) {
    PopGenetics p;
    for (double value : {p.thetaK,
                         p.thetaK_lower,
                         p.thetaK_upper,
                         p.thetaS,
                         p.thetaS_sd,
                         p.thetaHom,
                         p.thetaHom_sd,
                         p.thetaPi,
                         p.thetaPi_sd,
                         p.homozygosity,
                         p.gene_diversity,
                         p.tajima_P,
                         p.fu_P,
                         p.slatkin_P,
                         p.F_classes,
                         p.expected_F,
                         p.ewens_watterson_P,
                         p.chakraborty_P_own,
                         p.chakraborty_P,
                         p.mismatch_mean,
                         p.mismatch_variance,
                         p.mismatch_theta0,
                         p.mismatch_tau,
                         p.raggedness,
                         p.mismatch_chi2,
                         p.mismatch_chi2_P})
        EXPECT_EQ(value, -1);
    // Tajima's D and Fu's Fs can be negative themselves, so -1 would not mark them as uncomputed;
    // they start at 0.
    EXPECT_EQ(p.tajima_D, 0);
    EXPECT_EQ(p.fu_Fs, 0);
    EXPECT_EQ(p.gene_diversity_sd, 0);
    EXPECT_EQ(p.expected_num_alleles, 0);
    EXPECT_EQ(p.exact_test, 1);
    EXPECT_EQ(p.mismatch_df, 0);
    EXPECT_EQ(p.last_expected_class, 0);
    EXPECT_EQ(p.distance_matrix, nullptr);
    EXPECT_EQ(p.observed_mismatch, nullptr);
    EXPECT_EQ(p.arbitrary_haplotype.dist_mat_index, -1);
    EXPECT_EQ(p.locusGeneCopies.capacity, 1);
    EXPECT_EQ(p.locusGeneCopies.delta, 10);
    EXPECT_EQ(p.tree.num_tips, 0);
}

// The assignment gives the target copies of its own: the distance matrix,
// the mismatch counts and the per-locus arrays outlive the source.
TEST(PopGeneticsSample, AssignmentCopiesOwnedDataAndKeepsResultsApart) {
    // Three copies of AC and two of GT: five gene copies but two haplotypes, each with two sites.
    SampleProject project({3, 2}, {"AC", "GT"});
    PopGenetics& source = project.sample();
    TAlleleDB alleles;
    for (int i = 0; i < source.haplotypes.count; ++i)
        source.haplotypes.table[i]->def->build_haplovect(&alleles, '\0', 0, 0.1);
    // Declared outside the block so that it outlives p.
    auto copy = std::make_unique<PopGenetics>();
    {
        PopGenetics p;
        p = source;
        p.thetaHom = 2.5;
        p.thetaHom_sd = 0.75;
        p.fu_Fs = -3;
        p.largest_distance = 2;
        p.num_mutations = 7;
        // The two off-diagonal cells get different values, so a copy that swapped rows and columns
        // would fail below.
        p.distance_matrix = new RectMat(2, 2);
        (*p.distance_matrix)(1, 0) = 2;
        (*p.distance_matrix)(0, 1) = 0.5;
        // p takes over these arrays, so the test does not delete them.
        p.observed_mismatch = new int64_t[5]{4, 0, 6, 0, 0};
        p.expected_mismatch = new double[5]{1, 2, 3, 4, 5};
        p.missing_data_fractions = new double[2]{0.25, 0.5};
        p.usable_loci = new int[2]{1, 0};
        *copy = p;
        p.initialize(); // releases what it owns
        EXPECT_EQ(p.distance_matrix, nullptr);
    }
    EXPECT_EQ(copy->haplotypes.count, 2);
    EXPECT_EQ(copy->thetaHom, 2.5);
    EXPECT_EQ(copy->thetaHom_sd, 0.75);
    // p held -3 when it was assigned; 0 is the value of a fresh object.
    EXPECT_EQ(copy->fu_Fs, 0); // Fu's Fs is not copied
    EXPECT_EQ(copy->num_mutations, 7);
    ASSERT_NE(copy->distance_matrix, nullptr);
    EXPECT_EQ((*copy->distance_matrix)(1, 0), 2);
    EXPECT_EQ((*copy->distance_matrix)(0, 1), 0.5);
    ASSERT_NE(copy->observed_mismatch, nullptr);
    EXPECT_EQ(copy->observed_mismatch[2], 6);
    EXPECT_EQ(copy->expected_mismatch[4], 5);
    // Stops the test here if the count is wrong, since index 1 of the per-locus arrays is read
    // next.
    ASSERT_EQ(copy->num_loci(), 2);
    EXPECT_EQ(copy->missing_data_fractions[1], 0.5);
    EXPECT_EQ(copy->usable_loci[0], 1);
}

TEST(PopGeneticsSample, NumberOfLociFromTheFirstDefinition) {
    PopGenetics p;
    EXPECT_EQ(p.num_loci(), 0);
    HaploDef def;
    TAllele a, b, c;
    def.alleles.Add(&a);
    def.alleles.Add(&b);
    def.alleles.Add(&c);
    // The count of 4 differs from the three alleles, so the 3 expected below can only come from
    // the definition's alleles.
    p.haplotypes.Add(new PHaploDef{&def, 4});
    // The 0 returned for the empty sample must not stick once a haplotype is added.
    EXPECT_EQ(p.num_loci(), 3);
    // The call also stores its result in the field.
    EXPECT_EQ(p.number_of_loci, 3);
}
