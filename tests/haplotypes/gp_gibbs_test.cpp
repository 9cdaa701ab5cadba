#include <gtest/gtest.h>

#include <vector>

#include "foundation/containers.h"
#include "haplotypes/gp_gibbs.h"
#include "project/profile.h"

namespace {
TGenotIndividual individual(int count, int code) {
    TGenotIndividual g;
    g.count = count;
    g.first.alleles = new int[TGamete::numLoci];
    g.second.alleles = new int[TGamete::numLoci];
    for (int l = 0; l < TGamete::numLoci; ++l) {
        g.first.alleles[l] = code + l;
        g.second.alleles[l] = -code - l;
    }
    return g;
}
} // namespace

TEST(GibbsIndividuals, CopiesAreDeepAndSizesBelongToMicrosatellites) {
    TGamete::numLoci = 3;
    ProfileSettings::DataType = MICROSAT;
    TGamete g;
    g.alleles = new int[3]{1, 2, 3};
    g.sizes = new int[3]{120, 124, 128};
    TGamete copy(g);
    ASSERT_NE(copy.alleles, g.alleles);
    ASSERT_NE(copy.sizes, nullptr);
    g.alleles[0] = 9;
    EXPECT_EQ(copy.alleles[0], 1);
    EXPECT_EQ(copy.sizes[2], 128);

    ProfileSettings::DataType = DNA;
    TGamete plain;
    plain = g;
    EXPECT_EQ(plain.sizes, nullptr);
    EXPECT_EQ(plain.alleles[0], 9);

    TGenotIndividual fresh;
    EXPECT_EQ(fresh.first.alleles, nullptr);
    EXPECT_EQ(fresh.ambiguous, 1);
}

// Recorded phases sort by how often they were drawn, largest first, each
// individual moving with its gametes.
TEST(GibbsIndividuals, RecordedPhasesSortByDecreasingCount) {
    TGamete::numLoci = 2;
    ProfileSettings::DataType = DNA;
    MY_TArrayAsVector<TGenotIndividual> phases;
    const int counts[] = {3, 7, 1, 7, 4, 9, 2};
    for (int k = 0; k < 7; ++k)
        phases.Add(individual(counts[k], 10 * (k + 1)));
    phases.quickSortArray();
    std::vector<int> sorted;
    for (int k = 0; k < phases.count; ++k) {
        sorted.push_back(phases[k].count);
        const int code = phases[k].first.alleles[0];
        EXPECT_EQ(counts[code / 10 - 1], phases[k].count);
        EXPECT_EQ(phases[k].second.alleles[1], -code - 1);
    }
    EXPECT_EQ(sorted, (std::vector<int>{9, 7, 7, 4, 3, 2, 1}));
}
