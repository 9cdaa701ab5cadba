// Heterozygosity of a sample of known phase, individuals seen as pairs of
// whole multi-locus haplotypes, against a count made by hand.
#include <gtest/gtest.h>

#include <iomanip>
#include <sstream>
#include <string>

#include "datamodel/alldb.h"
#include "datatypes/sample_fixture.h"

namespace {
// Six individuals typed at two microsatellite loci, phase known.
const char* const phased_project = R"([Profile]
Title="phased"
NbSamples=1
DataType=MICROSAT
GenotypicData=1
GameticPhase=1
LocusSeparator=WHITESPACE
MissingData='?'
[Data]
[[Samples]]
SampleName="pop"
SampleSize=7
SampleData={
i1 1 120 134
     120 134
i2 2 120 134
     122 134
i3 1 122 134
     124 136
i4 1 ? 134
     ? 134
i5 1 ? 134
     120 134
i6 1 120 134
     124 136
}
)";

struct PhasedSample {
    PhasedSample() : r(phased_project) {
        Population& p = sample();
        p.allele_db = &alleles;
        p.make_all_blanks(' ');
        p.build_allele_vectors(' ');
        // The drivers print the lines after the gene diversity, in its format.
        document << std::fixed << std::showpoint << std::setprecision(4);
        r.project.Settings.ResultFile = &document;
    }
    Population& sample() { return *r.sample(0); }

    fixture::ReadProject r;
    TAlleleDB alleles;
    std::stringstream document;
};
} // namespace

TEST(PhasedHeterozygosity, IndividualsAsPairsOfHaplotypes) {
    PhasedSample s;
    ASSERT_EQ(s.r.result, 1) << s.r.log.text();
    Population& p = s.sample();
    ASSERT_EQ(p.phenotypes.count, 6);
    // Counts are truncated: 2.5 individuals count 2, half of one nothing.
    p.phenotypes.table[1]->count = 2.5;
    p.phenotypes.table[5]->count = 0.5;
    p.compute_phenotype_heterozygosity(s.r.project.Settings, p.phenotypes);
    // N = 6; heterozygous i2 (2), i3, i5 (missing data makes another
    // haplotype); homozygous i1 and i4 (the same missing data on both).
    // Copies: (120,134) 5, (122,134) 3, (124,136) 1, (?,134) 3, so the
    // expected heterozygosity is 12/11 (1 - 44/144).
    EXPECT_EQ(s.document.str(), "No. of Heterozygotes     : 4\n"
                                "No. of Homozygotes       : 2\n"
                                "Obs.Heter.               : 0.6667\n"
                                "Exp.Heter.               : 0.7576\n"
                                "\n");
}

TEST(PhasedHeterozygosity, NoIndividualCounted) {
    PhasedSample s;
    ASSERT_EQ(s.r.result, 1) << s.r.log.text();
    Population& p = s.sample();
    for (int i = 0; i < p.phenotypes.count; ++i)
        p.phenotypes.table[i]->count = 0.75;
    p.compute_phenotype_heterozygosity(s.r.project.Settings, p.phenotypes);
    EXPECT_EQ(s.document.str(), "No. of Heterozygotes     : 0\n"
                                "No. of Homozygotes       : 0\n"
                                "Obs.Heter.               : 0.0000\n"
                                "Exp.Heter.               : 0.0000\n"
                                "\n");
}
