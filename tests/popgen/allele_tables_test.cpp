// Allele frequencies of a sample counted into the process-wide allele data
// base, mean allele sizes, and the per-locus table of allele numbers and
// heterozygosity with its Mean and s.d. rows, against values worked by hand.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "loci_fixture.h"
#include "popgen/popgen.h"
#include "support/locus_table.h"

namespace {
TAllele* global_allele(int locus, const char* name) {
    return PopGenetics::globalAllelicDB(locus, my_string(name));
}

std::vector<int> values(const MY_TArrayAsVector<int>& a) {
    return std::vector<int>(a.block, a.block + a.count);
}
std::vector<double> values(const MY_TArrayAsVector<double>& a) {
    return std::vector<double>(a.block, a.block + a.count);
}

// Six individuals at two standard loci, phase known, with their allele
// vectors built: locus 0 A/A, A/B, ?/B; locus 1 C/D, C/C, D/D.
const char* const genotypes =
    "[Profile]\nTitle=\"g\"\nNbSamples=1\nDataType=STANDARD\nGenotypicData=1\n"
    "GameticPhase=1\nLocusSeparator=WHITESPACE\nMissingData='?'\n[Data]\n[[Samples]]\n"
    "SampleName=\"g\"\nSampleSize=3\nSampleData={\ni1 1 A C\n     A D\ni2 1 A C\n     B C\n"
    "i3 1 ? D\n     B D\n}\n";

struct GenotypicSample {
    GenotypicSample() : r(genotypes) {
        EXPECT_EQ(r.result, 1) << r.log.text();
        p().allele_db = &alleles;
        p().make_all_blanks(' ');
        p().build_allele_vectors(' ');
        p().compare_phenotypes();
    }
    PopGenetics& p() const { return dynamic_cast<PopGenetics&>(*r.sample(0)); }
    fixture::ReadProject r;
    TAlleleDB alleles;
};
} // namespace

// Locus 0: A 2, a 1 and a missing copy (entered with weight 0); locus 1:
// B 3, b 1. The per-population vectors the frequencies go into are made as
// they are needed, and lengthened for a later sample with its values kept.
TEST(AlleleFrequencies, HaplotypicCopiesIntoTheGlobalAlleleBase) {
    LociSample t({{"A B", 2}, {"a B", 1}, {"? b", 1}});
    PopGenetics& p = t.sample();
    p.computeAlleFreqHapl(t.s());
    ASSERT_EQ(PopGenetics::globalAllelicDB.loci.count, 2);
    EXPECT_EQ(values(p.locusGeneCopies), (std::vector<int>{3, 4}));
    EXPECT_EQ(values(p.locusNumAlleles), (std::vector<int>{2, 2}));
    EXPECT_EQ(global_allele(0, "A")->count, 2);
    EXPECT_EQ(global_allele(0, "A")->pop_freqs[0], 2.0 / 3);
    EXPECT_EQ(global_allele(0, "a")->pop_freqs[0], 1.0 / 3);
    EXPECT_EQ(global_allele(1, "b")->pop_freqs[0], 0.25);
    ASSERT_NE(global_allele(0, "?"), nullptr);
    EXPECT_EQ(global_allele(0, "?")->count, 0);
    EXPECT_EQ(global_allele(0, "?")->pop_freqs, nullptr);

    p.sample_index = 2;
    t.s().ComputeMissDataFreq = true;
    p.computeAlleFreqHapl(t.s());
    EXPECT_EQ(values(p.locusGeneCopies), (std::vector<int>{4, 4}));
    EXPECT_EQ(values(p.locusNumAlleles), (std::vector<int>{3, 2}));
    EXPECT_EQ(global_allele(0, "A")->pop_freqs[0], 2.0 / 3);
    EXPECT_EQ(global_allele(0, "A")->pop_freqs[2], 0.5);
    EXPECT_EQ(global_allele(0, "?")->pop_freqs[2], 0.25);
    EXPECT_EQ(global_allele(0, "A")->count, 4);
}

// IUPAC codes stand for several bases and are left out; a lower-case n and
// a gap are alleles like any other.
TEST(AlleleFrequencies, DnaLeavesOutAmbiguityCodes) {
    LociSample t({{"AN", 1}, {"nR", 1}, {"-C", 1}, {"A?", 1}}, fixture::dna_profile());
    t.sample().computeAlleFreqHapl(t.s());
    EXPECT_EQ(values(t.sample().locusGeneCopies), (std::vector<int>{4, 1}));
    EXPECT_EQ(values(t.sample().locusNumAlleles), (std::vector<int>{3, 1}));
    EXPECT_EQ(global_allele(0, "n")->pop_freqs[0], 0.25);
    EXPECT_EQ(global_allele(0, "-")->pop_freqs[0], 0.25);
    EXPECT_EQ(global_allele(1, "N")->count, 0);
}

// Each copy is judged alone: i3's missing copy leaves its B counted.
TEST(AlleleFrequencies, GenotypicCopiesOneByOne) {
    GenotypicSample g;
    TPhenDB unused;
    g.p().computeAlleFreqDipl(unused, g.r.project.Settings);
    EXPECT_EQ(values(g.p().locusGeneCopies), (std::vector<int>{5, 6}));
    EXPECT_EQ(values(g.p().locusNumAlleles), (std::vector<int>{2, 2}));
    EXPECT_EQ(global_allele(0, "A")->pop_freqs[0], 0.6);
    EXPECT_EQ(global_allele(1, "D")->pop_freqs[0], 0.5);
}

// Sizes are rounded repeat numbers: 12 and 12.6 give 12 and 13; the missing
// allele takes no part.
TEST(AlleleFrequencies, MeanAlleleSizes) {
    LociSample t({{"12 10", 1}, {"12.6 11", 3}, {"? 9", 2}});
    EXPECT_EQ(t.sample().computeMeanAlleleSizes(), 2);
    EXPECT_EQ(values(t.sample().meanAlleleSizes),
              (std::vector<double>{(12 + 3 * 13) / 4.0, (10 + 33 + 18) / 6.0}));
    GenotypicSample g;
    g.p().computeMeanAlleleSizes();
    // Standard alleles read as numbers are 0.
    EXPECT_EQ(values(g.p().meanAlleleSizes), (std::vector<double>{0, 0}));
}

namespace {
std::string rule(int n) {
    return dashes(n) + "\n";
}
const std::string heterozygosity_header = "           Num.\n           gene     Num.        Exp.\n"
                                          "Locus#    copies   alleles       Het\n";
} // namespace

// Locus 0 counts 2, 1, 1: expected heterozygosity (1 - 6/16) 4/3 = 5/6;
// locus 1 counts 3, 1: (1 - 10/16) 4/3 = 1/2; locus 2 is monomorphic. The
// table shows loci 0 and 1 with their Mean and s.d. rows: alleles 2.5 and
// sqrt((13/2 - 6.25) 2) = 0.707, heterozygosity 2/3 and
// sqrt(((25/36 + 1/4)/2 - 4/9) 2) = 0.23570. The stored means run over
// every locus.
TEST(AlleleNumbersAndHeterozygosity, HaplotypicTableWithMeansWorkedByHand) {
    LociSample t({{"A C D", 2}, {"a C D", 1}, {"b c D", 1}});
    PopGenetics& p = t.sample();
    p.OutputAllelelNumberAndHetPerLocusHapl(t.document, t.s(), false, false, false);
    const std::string expected = "\n\nResults are only shown for polymorphic loci\n" + rule(49) +
                                 heterozygosity_header + rule(49) + "     1         4         3   0.83333\n" +
                                 "     2         4         2   0.50000\n" + rule(49) +
                                 "  Mean     4.000     2.500   0.66667\n" +
                                 "  s.d.     0.000     0.707   0.23570\n" + "\n" + rule(49) + "\n";
    EXPECT_EQ(t.text(), expected);
    EXPECT_EQ(values(p.locusExpHet), (std::vector<double>{5.0 / 6, 0.5, 0}));
    EXPECT_EQ(p.locusObsHet.count, 0);
    EXPECT_NEAR(p.meanExpHet, (5.0 / 6 + 0.5) / 3, 1e-12);
    EXPECT_NEAR(p.sdExpHet, std::sqrt(((25.0 / 36 + 0.25) / 3 - std::pow((5.0 / 6 + 0.5) / 3, 2)) * 1.5),
                1e-12);
    EXPECT_NEAR(p.meanNumAlleles, 2, 1e-12);
    EXPECT_NEAR(p.sdNumAlleles, 1, 1e-12);
    EXPECT_EQ(p.meanGeneCopies, 4);
    EXPECT_EQ(p.sdGeneCopies, 0);
}

// Microsatellite alleles 10, 12, 15: range 5 and Garza-Williamson 3/6 =
// 0.5; 20, 20, 20, 22: range 2, 2/3. A locus with no typed copy has range 0
// and statistic 0, its sizes the start values.
TEST(AlleleNumbersAndHeterozygosity, MicrosatelliteRangeAndGarzaWilliamson) {
    LociSample t({{"10 20 ?", 2}, {"12 20 ?", 1}, {"15 22 ?", 1}}, loci_profile("MICROSAT"));
    PopGenetics& p = t.sample();
    p.OutputAllelelNumberAndHetPerLocusHapl(t.document, t.s(), false, false, false);
    const std::string expected =
        "\n\nResults are only shown for polymorphic loci\n" + rule(69) +
        "           Num.\n           gene     Num.        Exp.   Allelic        G-W\n" +
        "Locus#    copies   alleles       Het     range       stat.\n" + rule(69) +
        "     1         4         3   0.83333         5     0.50000\n" +
        "     2         4         2   0.50000         2     0.66667\n" + rule(69) +
        "  Mean     4.000     2.500   0.66667     3.500     0.58333\n" +
        "  s.d.     0.000     0.707   0.23570     2.121     0.11785\n" + "\n" + rule(69) + "\n";
    EXPECT_EQ(t.text(), expected);
    EXPECT_EQ(values(p.locusAllelicRange), (std::vector<int>{5, 2, 0}));
    EXPECT_EQ(values(p.locusGWStat), (std::vector<double>{0.5, 2.0 / 3, 0}));
    EXPECT_EQ(values(p.locusMinAlleleSize), (std::vector<int>{10, 20, INT_MAX}));
    EXPECT_EQ(values(p.locusMaxAlleleSize), (std::vector<int>{15, 22, -INT_MAX}));
    EXPECT_EQ(values(p.meanAlleleSizes), (std::vector<double>{(20 + 12 + 15) / 4.0, (60 + 22) / 4.0, 0}));
    // The haplotypic table stores the microsatellite means as printed.
    EXPECT_NEAR(p.meanAllelicRange, 3.5, 1e-12);
    EXPECT_NEAR(p.sdAllelicRange, std::sqrt(4.5), 1e-12);
    EXPECT_NEAR(p.meanGWStat, (0.5 + 2.0 / 3) / 2, 1e-12);
    EXPECT_NEAR(p.sdGWStat, std::sqrt(((0.25 + 4.0 / 9) / 2 - std::pow((0.5 + 2.0 / 3) / 2, 2)) * 2), 1e-12);
}

// Locus 0: A/A, A/B and ?/B: five copies, A 3, B 2, expected (1 - 13/25)
// 5/4 = 0.6; i3 is not typed, so the observed heterozygosity is 1/2. Locus
// 1: C/D, C/C, D/D: 0.6 expected, 1/3 observed.
TEST(AlleleNumbersAndHeterozygosity, GenotypicTableInTheExtendedLayout) {
    GenotypicSample g;
    std::ostringstream out;
    TPhenDB unused;
    g.p().OutputAllelelNumberAndHetPerLocusDipl(unused, out, g.r.project.Settings, true, false, true);
    const std::string expected = "\n\nResults are only shown for polymorphic loci\n" + rule(49) +
                                 "           Num.\n           gene     Num.        Obs.      Exp.\n" +
                                 "Locus#    copies   alleles      Het.       Het\n" + rule(49) +
                                 "     1         5         2   0.50000   0.60000\n" +
                                 "     2         6         2   0.33333   0.60000\n" + rule(49) +
                                 "  Mean     5.500     2.000   0.41667   0.60000\n" +
                                 "  s.d.     0.707     0.000   0.11785   0.00000\n" + "\n" + rule(49) + "\n";
    EXPECT_EQ(out.str(), expected);
    EXPECT_EQ(values(g.p().locusObsHet), (std::vector<double>{0.5, 1.0 / 3}));
    EXPECT_NEAR(g.p().meanExpHet, 0.6, 1e-12);
    EXPECT_EQ(g.p().sdExpHet, 0);

    std::ostringstream plain;
    g.p().OutputAllelelNumberAndHetPerLocusDipl(unused, plain, g.r.project.Settings, false, false, true);
    // Without the extended layout: no line above the header and below the rows.
    std::string without = expected;
    without.erase(without.find(rule(49)), 50);
    without.erase(without.find(rule(49) + "  Mean"), 50);
    EXPECT_EQ(plain.str(), without);
}

// No polymorphic locus: the header, no row, the closing line; the stored
// means are 0 but for the alleles of locus 0. A single locus: no Mean row.
TEST(AlleleNumbersAndHeterozygosity, MonomorphicSampleAndSingleLocus) {
    LociSample t({{"A B", 3}, {"A B", 1}});
    PopGenetics& p = t.sample();
    p.OutputAllelelNumberAndHetPerLocusHapl(t.document, t.s(), true, true, true);
    EXPECT_EQ(t.text(), "\n\nResults are only shown for polymorphic loci\n" + rule(49) +
                            heterozygosity_header + rule(49) + rule(49) + "\n");
    EXPECT_EQ(p.meanNumAlleles, 1);
    EXPECT_EQ(p.meanExpHet, 0);
    EXPECT_EQ(p.meanGeneCopies, 0);
    EXPECT_EQ(p.sdNumAlleles, 0);

    LociSample one({{"A", 3}, {"a", 1}, {"b", 2}});
    one.sample().OutputAllelelNumberAndHetPerLocusHapl(one.document, one.s(), true, true, true);
    EXPECT_EQ(one.text().find("Mean"), std::string::npos);
    EXPECT_EQ(one.sample().meanNumAlleles, 3);
    EXPECT_NEAR(one.sample().meanExpHet, (1 - 14.0 / 36) * 6 / 5, 1e-12);
}

// Five microsatellite loci of five copies; locus 3 lacks three of them, more
// than the quarter allowed, and locus 5 is monomorphic. The table lists the
// polymorphic loci the sample uses (1, 2 and 4) and its Mean and s.d. rows run
// over them; the stored means run over the four loci it uses, monomorphic
// ones included, as the summary tables take them.
TEST(AlleleNumbersAndHeterozygosity, LociAboveTheAllowedMissingDataAreLeftOut) {
    const std::vector<std::vector<std::string>> copies = {{"10", "20", "?", "40", "50"},
                                                          {"10", "20", "?", "40", "50"},
                                                          {"12", "20", "31", "40", "50"},
                                                          {"14", "22", "?", "42", "50"},
                                                          {"10", "24", "33", "40", "50"}};
    std::vector<fixture::Haplotype> haplotypes;
    for (const auto& c : copies)
        haplotypes.push_back({c[0] + " " + c[1] + " " + c[2] + " " + c[3] + " " + c[4], 1});
    LociSample t(haplotypes, loci_profile("MICROSAT"));
    PopGenetics& p = t.sample();
    p.allowed_missing_level = 0.25;
    p.compare_haplotypes();
    ASSERT_EQ(p.num_usable_loci, 4);
    p.OutputAllelelNumberAndHetPerLocusHapl(t.document, t.s(), true, true, true);

    // Expected heterozygosity, alleles and range of a locus over its typed
    // copies, by the textbook formulas.
    struct Locus {
        double H, k, range;
        bool used;
    };
    std::vector<Locus> loci;
    for (int l = 0; l < 5; ++l) {
        std::map<int, int> n;
        int typed = 0, missing = 0;
        for (const auto& c : copies) {
            if (c[l] == "?") {
                ++missing;
                continue;
            }
            ++n[std::stoi(c[l])];
            ++typed;
        }
        double sum = 0;
        for (const auto& [size, m] : n)
            sum += double(m) * m / (double(typed) * typed);
        loci.push_back({(1 - sum) * typed / (typed - 1.0), double(n.size()),
                        double(n.rbegin()->first - n.begin()->first), missing <= 0.25 * copies.size()});
    }
    auto mean_sd = [&](auto value, bool polymorphic_only, double& mean, double& sd) {
        std::vector<double> x;
        for (const Locus& l : loci)
            if (l.used && (!polymorphic_only || l.k > 1)) x.push_back(value(l));
        mean = 0;
        for (double v : x)
            mean += v / x.size();
        double sq = 0;
        for (double v : x)
            sq += (v - mean) * (v - mean);
        sd = std::sqrt(sq / (x.size() - 1));
    };
    const std::string text = t.text();
    EXPECT_EQ(listed_locus_numbers(text), (std::vector<int>{1, 2, 4}));
    double mean, sd;
    mean_sd([](const Locus& l) { return l.H; }, true, mean, sd);
    std::istringstream mean_row(text.substr(text.find("  Mean") + 6));
    double copies_mean, alleles_mean, het_mean, range_mean, gw_mean;
    mean_row >> copies_mean >> alleles_mean >> het_mean >> range_mean >> gw_mean;
    EXPECT_NEAR(het_mean, mean, 5e-6);
    mean_sd([](const Locus& l) { return l.range; }, true, mean, sd);
    EXPECT_NEAR(range_mean, mean, 5e-4);
    EXPECT_NEAR(p.meanAllelicRange, mean, 1e-12);
    mean_sd([](const Locus& l) { return l.k / (l.range + 1); }, true, mean, sd);
    EXPECT_NEAR(gw_mean, mean, 5e-6);

    mean_sd([](const Locus& l) { return l.H; }, false, mean, sd);
    EXPECT_NEAR(p.meanExpHet, mean, 1e-12);
    EXPECT_NEAR(p.sdExpHet, sd, 1e-12);
    mean_sd([](const Locus& l) { return l.k; }, false, mean, sd);
    EXPECT_NEAR(p.meanNumAlleles, mean, 1e-12);
    EXPECT_NEAR(p.sdNumAlleles, sd, 1e-12);
    EXPECT_EQ(p.meanGeneCopies, 5);
}

// 30,000 and 20,000 copies: the squared counts pass the 32-bit range.
TEST(AlleleNumbersAndHeterozygosity, LargeCountsInSixtyFourBits) {
    LociSample t({{"A", 30000}, {"a", 20000}});
    t.sample().OutputAllelelNumberAndHetPerLocusHapl(t.document, t.s(), true, true, true);
    const double n = 50000;
    EXPECT_NEAR(t.sample().locusExpHet[0], (1 - (9e8 + 4e8) / (n * n)) * n / (n - 1), 1e-15);
}

// Two billion copies, one, two and three of them missing at loci 2 and 3:
// 2,000,000,003, 2,000,000,002 and 2,000,000,001 gene copies, mean
// 2,000,000,002 and s.d. exactly 1. Their squares, near 4e18, keep no digit
// below 512: a sum of squares less the square of the sum keeps only that
// rounding.
TEST(AlleleNumbersAndHeterozygosity, SpreadOfCountsNearTwoBillion) {
    LociSample t({{"A B C", 2000000000}, {"a b c", 1}, {"a b ?", 1}, {"a ? ?", 1}});
    PopGenetics& p = t.sample();
    p.OutputAllelelNumberAndHetPerLocusHapl(t.document, t.s(), false, false, false);
    EXPECT_EQ(values(p.locusGeneCopies), (std::vector<int>{2000000003, 2000000002, 2000000001}));
    EXPECT_EQ(p.meanGeneCopies, 2000000002.0);
    EXPECT_EQ(p.sdGeneCopies, 1.0);
    // The column of gene copies is widened for the mean's 14 characters.
    EXPECT_NE(t.text().find("\n  Mean 2000000002.000     2.000 "), std::string::npos) << t.text();
    EXPECT_NE(t.text().find("\n  s.d.          1.000     0.000 "), std::string::npos) << t.text();
}

// 2,000,000,004 microsatellite copies at two loci: allele sizes 10 (two
// billion copies), 12 and 2000000010 (two each) at locus 1, range
// 2,000,000,000 and Garza-Williamson 3 / 2000000001; sizes 20 and 22 at
// locus 2, range 2 and 2/3. The copies and ranges, and their means with
// three decimals, get columns one wider than their longest text (mean copies
// 2000000004.000, s.d. of the ranges 999999999 sqrt(2) = 1414213560.959),
// and the rules grow by the 10 characters the columns gained; the other
// columns keep their widths.
TEST(AlleleNumbersAndHeterozygosity, ColumnsWidenForTenDigitCounts) {
    LociSample t({{"10 20", 2000000000}, {"12 20", 2}, {"2000000010 22", 2}}, loci_profile("MICROSAT"));
    PopGenetics& p = t.sample();
    p.OutputAllelelNumberAndHetPerLocusHapl(t.document, t.s(), true, true, true);
    EXPECT_EQ(values(p.locusGeneCopies), (std::vector<int>{2000000004, 2000000004}));
    EXPECT_EQ(values(p.locusAllelicRange), (std::vector<int>{2000000000, 2}));
    const std::string expected =
        "\n\nResults are only shown for polymorphic loci\n" + rule(79) +
        "                Num.\n"
        "                gene     Num.        Exp.        Allelic        G-W\n"
        "Locus#         copies   alleles       Het          range       stat.\n" +
        rule(79) +
        "     1     2000000004         3   0.00000     2000000000     0.00000\n"
        "     2     2000000004         2   0.00000              2     0.66667\n" +
        rule(79) +
        "  Mean 2000000004.000     2.500   0.00000 1000000001.000     0.33333\n"
        "  s.d.          0.000     0.707   0.00000 1414213560.959     0.47140\n"
        "\n" +
        rule(79) + "\n";
    EXPECT_EQ(t.text(), expected);
}

TEST(AlleleNumbersAndHeterozygosity, FrequencyDataHaveNoTable) {
    LociSample t({{"", 3}, {"", 1}}, "DataType=FREQUENCY\nGenotypicData=0\n");
    t.sample().OutputAllelelNumberAndHetPerLocusHapl(t.document, t.s(), true, true, true);
    t.sample().computeAlleFreqHapl(t.s());
    EXPECT_EQ(t.text(), "");
    EXPECT_EQ(t.sample().locusGeneCopies.count, 0);
}
