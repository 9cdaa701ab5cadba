// The haplotype and allele frequency tables of a sample, the per-locus
// checks of haplotypic and genotypic samples, and the pooling of haplotypes
// that a distance matrix does not tell apart, against tables written by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <iomanip>
#include <sstream>
#include <string>
#include <vector>

#include "loci_fixture.h"
#include "popgen/popgen.h"

namespace {
// A frequency table line: number, frequency and its binomial s.d.
// sqrt(f(1 - f)/(n - 1)) in fixed notation, then the label.
std::string frequency_line(int k, double f, double n, const char* gap, const std::string& label) {
    std::ostringstream out;
    out << std::fixed << std::setprecision(5) << std::setw(5) << k << std::setw(10) << f << std::setw(10)
        << std::sqrt(f * (1 - f) / std::max(n - 1, 1.0)) << gap << label << "\n";
    return out.str();
}

const char* const frequency_header = "  No.     Freq.      s.d.";

// The sample's row of allele_freqs.sum as the per-sample driver starts it.
void start_row() {
    *ofs_allele_freqs << "\"" << settings::input_file << "\"\t";
}
} // namespace

// h0 and h2 carry the same alleles under two identifiers: one class.
TEST(HaplotypeTable, ClassesOfAlikeHaplotypesWithTheirAlleleTables) {
    LociSample t({{"A B", 3}, {"a B", 2}, {"A B", 1}});
    SummaryFiles files("_ALLELE_FREQS_");
    start_row();
    t.s().ComputeAllAllelesEM = 1;
    t.document << std::setprecision(5);
    t.sample().calc_hapl_dat_hapl_freq(t.s());
    const std::string expected =
        std::string("\nHaplotype database content:\n\n") + frequency_header + "    Haplotype:\n" +
        frequency_line(1, 4.0 / 6, 6, "    ", " A B") + frequency_line(2, 2.0 / 6, 6, "    ", " a B") +
        "\nAllele Data base content:\n\n" + "\nAlleles for the locus 0:\n\n" + frequency_header +
        "  Allele:\n" + frequency_line(1, 4.0 / 6, 6, "   ", "A") +
        frequency_line(2, 2.0 / 6, 6, "   ", "a") + "\nAlleles for the locus 1:\n\n" + frequency_header +
        "  Allele:\n" + frequency_line(1, 1, 6, "   ", "B");
    EXPECT_EQ(t.text(), expected);
    EXPECT_EQ(files.rows("allele_freqs.sum"),
              quoted_input() + "\t\tSample \"s0\"\tLocus_1\t0.666667\t0.333333\tLocus_2\t1\n");
}

TEST(HaplotypeTable, DnaSitesWithTheirStates) {
    LociSample t({{"ACG", 3}, {"GC?", 1}}, fixture::dna_profile());
    t.s().ComputeAllAllelesEM = 1;
    t.document << std::setprecision(3);
    t.sample().calc_hapl_dat_hapl_freq(t.s());
    const std::string expected =
        std::string("\nHaplotype database content:\n\n") + frequency_header +
        "    Haplotype:\n    1     0.750     0.250    ACG\n    2     0.250     0.250    GC?\n" +
        "\nAllele Data base content:\n\n" +
        "Site#\tStates\tState frequencies\n=====\t======\t=================\n" +
        "    1\t2\tA : 0.7500\tG : 0.2500\t\n" + "    2\t1\tC : 1.0000\t\n" +
        "    3\t2\tG : 0.7500\t? : 0.2500\t\n";
    EXPECT_EQ(t.text(), expected);
}

// Frequency data are told apart by their identifiers; a single gene copy
// has s = sqrt(0), taken as 1.
TEST(HaplotypeTable, FrequencyDataByIdentifier) {
    LociSample t({{"", 3}, {"", 1}}, "DataType=FREQUENCY\nGenotypicData=0\n");
    SummaryFiles files("_ALLELE_FREQS_");
    start_row();
    t.s().ComputeAllAllelesEM = 1;
    t.document << std::setprecision(5);
    t.sample().calc_hapl_dat_hapl_freq(t.s());
    EXPECT_EQ(t.text(), std::string("\nHaplotype database content:\n\n") + frequency_header +
                            "    Ext ID:\n" + frequency_line(1, 0.75, 4, "    ", "h0") +
                            frequency_line(2, 0.25, 4, "    ", "h1") + "\nAllele Data base content:\n\n");
    EXPECT_EQ(files.rows("allele_freqs.sum"), quoted_input() + "\t\tSample \"s0\"\n");

    LociSample one({{"A", 1}});
    one.document << std::setprecision(5);
    one.sample().calc_hapl_dat_hapl_freq(one.s());
    EXPECT_NE(one.text().find(frequency_line(1, 1, 1, "    ", " A")), std::string::npos) << one.text();
}

// The row the per-sample driver started is ended whether or not values
// follow.
TEST(HaplotypeTable, TheSummaryRowIsAlwaysEnded) {
    LociSample t({{"A B", 3}, {"a B", 2}});
    SummaryFiles files("_ALLELE_FREQS_");
    start_row();
    t.s().ComputeAllAllelesEM = 0;
    t.sample().calc_hapl_dat_hapl_freq(t.s());
    for (int i = 0; i < t.sample().haplotypes.count; ++i)
        t.sample().haplotypes.table[i]->count = 0;
    start_row();
    t.sample().calc_hapl_dat_hapl_freq(t.s());
    EXPECT_TRUE(fixture::reported(t.log(), "ERROR", "PopGenetics::calc_hapl_dat_hapl_freq()",
                                  "sum of haplotype frequencies is zero"));
    EXPECT_EQ(files.rows("allele_freqs.sum"), quoted_input() + "\t\n" + quoted_input() + "\t\n");
}

// Loci: 0 missing in a quarter of the copies (the allowed level: still
// usable), 1 in half of them (unusable) and with one allele otherwise,
// 2 and 3 polymorphic.
TEST(PerLocusChecks, HaplotypicSample) {
    LociSample t({{"A B C D", 2}, {"A ? c d", 1}, {"? ? C d", 1}});
    PopGenetics& p = t.sample();
    p.allowed_missing_level = 0.25;
    ASSERT_EQ(p.compare_haplotypes(), 1);
    const double fractions[] = {0.25, 0.5, 0, 0};
    const int usable[] = {1, 0, 1, 1}, polymorphic[] = {0, 0, 1, 1};
    for (int l = 0; l < 4; ++l) {
        EXPECT_EQ(p.missing_data_fractions[l], fractions[l]) << l;
        EXPECT_EQ(p.usable_loci[l], usable[l]) << l;
        EXPECT_EQ(p.locus_markers[l], polymorphic[l]) << l;
    }
    EXPECT_EQ(p.num_usable_loci, 3);
    EXPECT_EQ(p.num_polymorphic_loci, 2);

    p.haplotypes.Flush();
    EXPECT_EQ(p.compare_haplotypes(), 0);
    EXPECT_TRUE(
        fixture::reported(t.log(), "ERROR", "PopGenetics::compare_haplotypes()", "haplotype list is empty"));
}

// The reference of a genotypic locus is the first non-missing allele met:
// locus 0 (?, B, B, B) is monomorphic, locus 1 (A, A, A, C) is not.
TEST(PerLocusChecks, GenotypicSampleTakesItsReferenceFromTheFirstTypedCopy) {
    fixture::ReadProject r(
        "[Profile]\nTitle=\"g\"\nNbSamples=1\nDataType=STANDARD\nGenotypicData=1\n"
        "GameticPhase=1\nLocusSeparator=WHITESPACE\nMissingData='?'\n[Data]\n[[Samples]]\n"
        "SampleName=\"g\"\nSampleSize=2\nSampleData={\ni1 1 ? A\n     B A\ni2 1 B A\n     B C\n}\n");
    ASSERT_EQ(r.result, 1) << r.log.text();
    TAlleleDB alleles;
    PopGenetics& p = dynamic_cast<PopGenetics&>(*r.sample(0));
    p.allele_db = &alleles;
    p.make_all_blanks(' ');
    p.build_allele_vectors(' ');
    ASSERT_EQ(p.compare_phenotypes(), 1);
    EXPECT_EQ(p.locus_markers[0], 0);
    EXPECT_EQ(p.locus_markers[1], 1);
    EXPECT_EQ(p.num_polymorphic_loci, 1);
}

namespace {
// Distances between four haplotypes: 1 is at 0 from 0, 2 at 0 from 1 only,
// 3 apart from all.
RectMat pooling_matrix() {
    RectMat d(4, 4);
    const double lower[4][4] = {{0}, {0, 0}, {1, 0, 0}, {2, 1, 3, 0}};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < i; ++j)
            d(i, j) = lower[i][j];
    return d;
}
} // namespace

// Haplotype 2 joins the class of haplotype 1, which is haplotype 0's, though
// it is not at distance 0 from haplotype 0.
TEST(HaplotypePooling, ClassesOfTheFirstEarlierHaplotypeAtDistanceZero) {
    LociSample t({{"A", 2}, {"B", 3}, {"C", 1}, {"D", 4}});
    PopGenetics& p = t.sample();
    RectMat d = pooling_matrix();
    AlleleClasses classes(10, 10);
    EXPECT_EQ(p.check_hapl_freqs(d, classes), 1);
    ASSERT_EQ(classes.count, 2);
    EXPECT_EQ(classes.table[0]->value, 6);
    EXPECT_EQ(classes.table[0]->square, 36);
    EXPECT_EQ(classes.table[1]->value, 4);
    EXPECT_EQ(classes.table[1]->square, 16);

    AlleleClasses kept(10, 10);
    p.sample_size = 11;
    EXPECT_EQ(p.check_hapl_freqs(d, kept), 0);
    EXPECT_EQ(kept.count, 2);
    EXPECT_TRUE(fixture::reported(t.log(), "ERROR", "PopGenetics::check_hapl_freqs",
                                  "sum of haplotype frequencies do not match specified sample size"));
    RectMat small(3, 4);
    AlleleClasses none(10, 10);
    EXPECT_EQ(p.check_hapl_freqs(small, none), 0);
    EXPECT_EQ(none.count, 0);
}

// Merging drops haplotype 1 into 0; 2, at distance 0 only from the dropped
// one, stays.
TEST(HaplotypePooling, RedundantHaplotypesMergeIntoTheEarlierOne) {
    LociSample t({{"A", 2}, {"B", 3}, {"C", 1}, {"D", 4}});
    PopGenetics& p = t.sample();
    RectMat wrong(3, 3);
    EXPECT_EQ(p.check_hapl_redond(wrong), 0);
    EXPECT_EQ(p.haplotypes.count, 4);
    RectMat d = pooling_matrix();
    EXPECT_EQ(p.check_hapl_redond(d), 1);
    ASSERT_EQ(p.haplotypes.count, 3);
    const char* ids[] = {"h0", "h2", "h3"};
    const int counts[] = {5, 1, 4};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(fixture::str(p.haplotypes.table[i]->def->id), ids[i]);
        EXPECT_EQ(p.haplotypes.table[i]->count, counts[i]);
    }
    EXPECT_EQ(p.number_of_entries, 3);
}
