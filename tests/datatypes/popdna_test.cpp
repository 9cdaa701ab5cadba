// DNA samples read from small projects: their data checks, reference
// haplotype, site statistics, composition, distance matrix and molecular
// diversity.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "datamodel/alldb.h"
#include "naive_dna.h"
#include "sample_fixture.h"

using fixture::DnaSample;
using fixture::Haplotype;
using fixture::reported;
using fixture::str;

namespace {
std::string repeat(const std::string& piece, int n) {
    std::string s;
    for (int i = 0; i < n; ++i)
        s += piece;
    return s;
}

std::string sites_of(const PopulDNA& dna) {
    std::string usable;
    for (int j = 0; j < dna.site_count; ++j)
        usable += dna.usable_loci[j] ? '1' : '0';
    return usable;
}
} // namespace

// ---------------------------------------------------------------------------
// Data checks

TEST(DnaChecks, SampleSizeAndNumberOfHaplotypes) {
    DnaSample sample({{"ACGT", 6}, {"ACGA", 5}});
    PopulDNA& dna = *sample;
    ASSERT_EQ(dna.sample_size, 11);
    dna.sample_size = 10;
    EXPECT_EQ(dna.check_data(), 0);
    EXPECT_EQ(dna.sample_size, 11);
    EXPECT_TRUE(reported(sample.log(), "WARNING", "PopulDNA::check_data()",
                         "sum of haplotype frequencies do not Add up to specified number"));

    // Size 0 and no number of haplotypes: both taken from the entries silently.
    dna.sample_size = 0;
    dna.number_of_entries = 0;
    const std::string before = sample.log();
    EXPECT_EQ(dna.check_data(), 1);
    EXPECT_EQ(dna.sample_size, 11);
    EXPECT_EQ(dna.number_of_entries, 2);
    EXPECT_EQ(sample.log(), before);

    dna.number_of_entries = 3;
    EXPECT_EQ(dna.check_data(), 0);
    EXPECT_EQ(dna.number_of_entries, 3);
    EXPECT_TRUE(reported(sample.log(), "WARNING", "PopulDNA::check_data()",
                         "number of haplotypes does not correspond to initial value"));

    // Genotypic data of known phase: corrected without a word.
    dna.profile.GenotypicData = 1;
    dna.profile.GameticPhase = 1;
    const std::string phased = sample.log();
    EXPECT_EQ(dna.check_data(), 1);
    EXPECT_EQ(dna.number_of_entries, 2);
    EXPECT_EQ(sample.log(), phased);

    PopulDNA empty;
    EXPECT_EQ(empty.check_data(), 1);
    EXPECT_EQ(empty.build_arbitrary_haplotype(), 0);
    EXPECT_TRUE(empty.arbitrary_haplotype.content.is_null());
}

// A text shorter than the first is reported, and read no further than its
// end: past it, it holds missing data.
TEST(DnaChecks, ShorterTextsAreReportedAndReadAsMissingPastTheirEnd) {
    const std::string twenty = "ACGTACGTACGTACGTACGT";
    DnaSample sample({{twenty, 1}, {"ACGTACGTACGTACGTACGA", 1}, {twenty, 1}});
    PopulDNA& dna = *sample;
    // The list of a project may define texts of other lengths; here the
    // third definition loses its last site after reading.
    dna.haplotypes.table[2]->def->content = twenty.substr(0, 19).c_str();
    EXPECT_EQ(dna.check_data(), 0);
    EXPECT_TRUE(
        reported(sample.log(), "WARNING", "PopulDNA::check_data()", "DNA sequences have different lengths"));

    ASSERT_EQ(sample.evaluate(), 1);
    EXPECT_EQ(dna.site_count, 20);
    EXPECT_DOUBLE_EQ(dna.missing_data_fractions[19], 1.0 / 3);
    EXPECT_DOUBLE_EQ(dna.missing_data_fractions[18], 0.0);
    // Tajima and Nei compare bases only: the last site is not compared.
    ASSERT_EQ(dna.comp_nucl_freq(), 1);
    ASSERT_EQ(dna.tajnei_dist(sample.text(2), sample.text(0)), 1);
    EXPECT_EQ(dna.last_compared_sites, 19);
    ASSERT_EQ(dna.tajnei_dist(sample.text(1), sample.text(0)), 1);
    EXPECT_EQ(dna.last_compared_sites, 20);
    // The matrix packs the short text the same way.
    dna.distance_method = 4;
    ASSERT_EQ(dna.compute_distance_matrix(nullptr, &sample.read.project.Settings, 0), 1);
    EXPECT_DOUBLE_EQ((*dna.distance_matrix)(2, 1),
                     (dna.tajnei_dist(sample.text(2), sample.text(1)), dna.last_distance));
}

// ---------------------------------------------------------------------------
// Reference haplotype

TEST(DnaReference, InformativeCharactersArePreferred) {
    const struct {
        std::vector<std::string> texts;
        const char* reference;
    } cases[] = {
        {{"ANG", "RCG", "GCT"}, "ACG"},                             // N is an ambiguity code
        {{"R", "Y", "N"}, "N"},                                     // all ambiguous: the last entry's
        {{"R", "A", "G"}, "A"},         {{"?C", "?A", "TA"}, "TC"}, // missing data is passed over
        {{"??", "??"}, "??"},           {{"AC-?RN"}, "AC-?RN"},     // a single entry is copied
    };
    int k = 0;
    for (const auto& c : cases) {
        CaseDirectory dir(k++);
        std::vector<Haplotype> hs;
        for (const std::string& t : c.texts)
            hs.push_back({t, 1});
        DnaSample sample(hs);
        ASSERT_EQ(sample.read.result, 1) << sample.log();
        ASSERT_EQ(sample->build_arbitrary_haplotype(), 1);
        EXPECT_EQ(str(sample->arbitrary_haplotype.content), c.reference);
        EXPECT_EQ(str(sample->arbitrary_haplotype.id), "Arbitrary reference haplotype");
    }
}

TEST(DnaReference, BuiltOncePerSample) {
    DnaSample sample({{"AC", 1}, {"GT", 1}});
    ASSERT_EQ(sample->build_arbitrary_haplotype(), 1);
    sample->haplotypes.table[0]->def->content = "TT";
    EXPECT_EQ(sample->build_arbitrary_haplotype(), 1);
    EXPECT_EQ(str(sample->arbitrary_haplotype.content), "AC");
}

// ---------------------------------------------------------------------------
// Site statistics

TEST(DnaSites, KindsOfDifferenceAgainstTheReference) {
    struct Counts {
        int ts_sites, tv_sites, subst_sites, indel_sites, ts, tv, subst, indels, nucleotides, usable,
            polymorphic;
    };
    const struct {
        const char* name;
        std::vector<Haplotype> haplotypes;
        double weights[3]; // transition, transversion, deletion
        Counts want;
        int transversion_flag;
    } cases[] = {
        // Two transversion states differ from each other by a transition.
        {"A, C and T", {{"A", 1}, {"C", 1}, {"T", 1}}, {1, 1, 1}, {0, 1, 1, 0, 1, 1, 2, 0, 1, 1, 1}, 2},
        {"A, C and Y", {{"A", 1}, {"C", 1}, {"Y", 1}}, {1, 1, 1}, {0, 1, 1, 0, 0, 1, 1, 0, 1, 1, 1}, 1},
        {"transition and transversion",
         {{"A", 1}, {"G", 1}, {"C", 1}},
         {1, 1, 1},
         {1, 1, 1, 0, 1, 1, 2, 0, 1, 1, 1},
         1},
        {"unknown kind only", {{"A", 1}, {"K", 1}}, {1, 1, 1}, {0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 1}, 0},
        {"indel", {{"-A", 1}, {"CA", 1}}, {1, 1, 1}, {0, 0, 0, 1, 0, 0, 0, 1, 2, 2, 1}, 0},
        // A gap in the reference that nothing contradicts is not a site.
        {"gaps only", {{"-A", 1}, {"-C", 1}, {"?A", 1}}, {1, 1, 1}, {0, 1, 1, 0, 0, 1, 1, 0, 1, 1, 1}, 1},
        // Weights of 0 switch the kinds off; the site still counts.
        {"weights off", {{"A", 1}, {"G", 1}}, {0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0}, 0},
        {"indel switched off", {{"-A", 1}, {"CA", 1}}, {1, 1, 0}, {0, 0, 0, 0, 0, 0, 0, 0, 2, 2, 0}, 0},
    };
    int k = 0;
    for (const auto& c : cases) {
        CaseDirectory dir(k++);
        DnaSample sample(c.haplotypes);
        PopulDNA& dna = *sample;
        dna.transition_weight = c.weights[0];
        dna.transversion_weight = c.weights[1];
        dna.deletion_weight = c.weights[2];
        ASSERT_EQ(sample.evaluate(), 1) << c.name;
        const Counts got{dna.transition_sites,   dna.transversion_sites,     dna.substitution_sites,
                         dna.indel_sites,        dna.observed_transitions,   dna.observed_transversions,
                         dna.substitutions,      dna.observed_indels,        dna.observed_nucleotide_sites,
                         dna.num_usable_loci, dna.num_polymorphic_loci};
        const int* g = &got.ts_sites;
        const int* w = &c.want.ts_sites;
        for (int i = 0; i < 11; ++i)
            EXPECT_EQ(g[i], w[i]) << c.name << ", count " << i;
        const int last = dna.site_count - 1;
        EXPECT_EQ(dna.transversion_flags[last], c.transversion_flag) << c.name;
    }
}

TEST(DnaSites, MissingDataAtTheAllowedLevel) {
    // One copy in four missing at the first site, every copy at the second.
    DnaSample sample({{"A?A", 2}, {"??C", 1}, {"A?A", 1}});
    PopulDNA& dna = *sample;
    sample.read.project.Settings.AllowedLevelOfMissingData = 0.25;
    ASSERT_EQ(sample.evaluate(), 1);
    // The reference is missing at the second site: not usable, and its
    // fraction holds the sample size.
    EXPECT_EQ(str(dna.arbitrary_haplotype.content), "A?A");
    EXPECT_EQ(sites_of(dna), "101");
    EXPECT_DOUBLE_EQ(dna.missing_data_fractions[0], 0.25);
    EXPECT_DOUBLE_EQ(dna.missing_data_fractions[1], 4);
    sample.read.project.Settings.AllowedLevelOfMissingData = 0.24;
    ASSERT_EQ(sample.evaluate(), 1);
    EXPECT_EQ(sites_of(dna), "001");
    EXPECT_EQ(dna.num_usable_loci, 1);
}

// Genotypes of unknown phase: only their polymorphic loci are marked.
TEST(DnaSites, GenotypesOfUnknownPhase) {
    const std::string text =
        "[Profile]\nTitle=\"g\"\nNbSamples=1\n" + fixture::dna_profile() +
        "GameticPhase=0\n[Data]\n[[Samples]]\nSampleName=\"s\"\nSampleSize=2\nSampleData={\n"
        "i1 1 ?CGA\n   ACGA\ni2 1 GCGA\n   ACGT\n}\n";
    fixture::ReadProject r(std::string(text).replace(text.find("GenotypicData=0"), 15, "GenotypicData=1"));
    ASSERT_EQ(r.result, 1) << r.log.text();
    PopulDNA& dna = r.dna();
    TAlleleDB alleles;
    dna.allele_db = &alleles;
    dna.make_all_blanks(0);
    dna.build_allele_vectors(0);
    ASSERT_EQ(dna.evaluate_polymorphism(r.project.Settings), 1);
    EXPECT_TRUE(dna.arbitrary_haplotype.content.is_null());
    // The first site's reference is the first allele that is not missing.
    ASSERT_EQ(alleles.loci.count, 4);
    EXPECT_EQ(std::string(dna.locus_markers, dna.locus_markers + 4), std::string("\1\0\0\1", 4));
    EXPECT_EQ(dna.num_polymorphic_loci, 2);
}

// The pass's substitution sites grow with a longer sample and keep what the
// samples before marked.
TEST(DnaSites, SubstitutionSitesOfThePassAccumulate) {
    PopGenetics::globalSubstPolymSites.count = 0;
    DnaSample first({{"AAA", 1}, {"AAG", 1}});
    ASSERT_EQ(first.evaluate(), 1);
    CaseDirectory dir(1);
    DnaSample second({{"AAAAA", 1}, {"CAAAA", 1}});
    ASSERT_EQ(second.evaluate(), 1);
    const MY_TArrayAsVector<char>& global = PopGenetics::globalSubstPolymSites;
    ASSERT_EQ(global.count, 5);
    EXPECT_EQ(std::string(global.block, global.block + 5), std::string("\1\0\1\0\0", 5));
}

// ---------------------------------------------------------------------------
// Composition

TEST(DnaComposition, SharesOfTheBasesAmongAllGeneCopies) {
    DnaSample sample({{"ACGT", 2}, {"AC-T", 1}});
    PopulDNA& dna = *sample;
    ASSERT_EQ(dna.comp_nucl_freq(), 1);
    EXPECT_DOUBLE_EQ(dna.nucl_freqs[0], 3.0 / 11); // C
    EXPECT_DOUBLE_EQ(dna.nucl_freqs[1], 3.0 / 11); // T
    EXPECT_DOUBLE_EQ(dna.nucl_freqs[2], 3.0 / 11); // A
    EXPECT_DOUBLE_EQ(dna.nucl_freqs[3], 2.0 / 11); // G
    EXPECT_DOUBLE_EQ(dna.gc_content, 5.0 / 11);
    // Computed once: later changes of the texts do not reach it.
    dna.haplotypes.table[0]->def->content = "GGGG";
    ASSERT_EQ(dna.comp_nucl_freq(), 1);
    EXPECT_DOUBLE_EQ(dna.nucl_freqs[3], 2.0 / 11);

    CaseDirectory dir(1);
    DnaSample gaps({{"--??", 1}, {"?-N-", 1}});
    ASSERT_EQ(gaps->comp_nucl_freq(), 1);
    EXPECT_EQ(gaps->gc_content, 0);
    // Nothing above 0: the next call counts again.
    gaps->haplotypes.table[0]->def->content = "GC??";
    ASSERT_EQ(gaps->comp_nucl_freq(), 1);
    EXPECT_DOUBLE_EQ(gaps->nucl_freqs[3], 0.5);

    PopulDNA empty;
    LogCapture log;
    EXPECT_EQ(empty.comp_nucl_freq(), 0);
    EXPECT_TRUE(reported(log.text(), "ERROR", "PopulDNA::comp_nucl_freq()", "haplotype list is empty"));
}

TEST(DnaComposition, OfAPairOverTheUsableSites) {
    DnaSample sample({{"ACGT-A", 1}, {"AAGT?C", 1}});
    PopulDNA& dna = *sample;
    ASSERT_EQ(sample.evaluate(), 1);
    dna.usable_loci[5] = 0;
    ASSERT_EQ(dna.compute_pairwise_nucl_freq(sample.text(0), sample.text(1)), 1);
    EXPECT_DOUBLE_EQ(dna.nucl_freqs[0], 1.0 / 8); // C
    EXPECT_DOUBLE_EQ(dna.nucl_freqs[1], 2.0 / 8); // T
    EXPECT_DOUBLE_EQ(dna.nucl_freqs[2], 3.0 / 8); // A
    EXPECT_DOUBLE_EQ(dna.nucl_freqs[3], 2.0 / 8); // G
}

// More characters than a 32-bit count holds.
TEST(DnaComposition, BillionsOfCharacters) {
    DnaSample sample({{repeat("ACGG", 250), 3000000}});
    ASSERT_EQ(sample->comp_nucl_freq(), 1);
    EXPECT_DOUBLE_EQ(sample->nucl_freqs[3], 0.5);
    EXPECT_DOUBLE_EQ(sample->gc_content, 0.75);
}

// ---------------------------------------------------------------------------
// Distance matrix

TEST(DnaMatrix, DistancesBelowStandardDeviationsAboveScaledBySites) {
    DnaSample sample({{"AAAAAAAAAA", 1}, {"GAAAAAAAAA", 1}, {"GCAAAAAAAA", 1}});
    PopulDNA& dna = *sample;
    ASSERT_EQ(sample.evaluate(), 1);
    settings& s = sample.read.project.Settings;
    dna.distance_method = 1;
    ASSERT_EQ(dna.compute_distance_matrix(nullptr, &s, 1), 1);
    const RectMat& M = *dna.distance_matrix;
    ASSERT_EQ(M.rows(), 3);
    EXPECT_EQ(dna.number_of_entries, 3);
    // One difference in ten sites, times the ten usable sites.
    EXPECT_NEAR(M(1, 0), 10 * 0.10732563273050497, 1e-14);
    EXPECT_NEAR(M(0, 1), 10 * std::sqrt(0.01198224852071006), 1e-14);
    EXPECT_EQ(M(0, 0), 0);
    EXPECT_EQ(dna.largest_distance, 2); // two differences, 2.3... after the correction
    // Scale 0: per-site distances.
    ASSERT_EQ(dna.compute_distance_matrix(nullptr, &s, 0), 1);
    EXPECT_NEAR((*dna.distance_matrix)(1, 0), 0.10732563273050497, 1e-15);
    EXPECT_EQ(dna.largest_distance, 0);

    // Codes outside 1 to 6 compute the number of differences, at either
    // scale, exactly as code 0 does.
    for (int scale : {0, 1}) {
        dna.distance_method = 0;
        ASSERT_EQ(dna.compute_distance_matrix(nullptr, &s, scale), 1);
        const double want[] = {(*dna.distance_matrix)(1, 0), (*dna.distance_matrix)(2, 0),
                               (*dna.distance_matrix)(2, 1), (*dna.distance_matrix)(0, 2)};
        EXPECT_EQ(want[0], 1);
        EXPECT_EQ(want[1], 2);
        EXPECT_NEAR(want[3], std::sqrt(10 * 0.2 * 0.8), 1e-15);
        for (int code : {7, -1}) {
            dna.distance_method = code;
            ASSERT_EQ(dna.compute_distance_matrix(nullptr, &s, scale), 1);
            EXPECT_EQ((*dna.distance_matrix)(1, 0), want[0]) << code;
            EXPECT_EQ((*dna.distance_matrix)(2, 0), want[1]) << code;
            EXPECT_EQ((*dna.distance_matrix)(2, 1), want[2]) << code;
            EXPECT_EQ((*dna.distance_matrix)(0, 2), want[3]) << code;
            EXPECT_EQ(dna.largest_distance, 2);
        }
    }
    const std::string log = sample.log();
    EXPECT_NE(log.find("\t\t\tBeginning distance computations ...\n\t\t\tdone ! ("), std::string::npos);
}

// A stop between rows leaves no matrix behind; nor does a sample without
// entries get one.
TEST(DnaMatrix, StoppedOrWithoutEntries) {
    DnaSample sample({{"AC", 1}, {"AG", 1}});
    ASSERT_EQ(sample.evaluate(), 1);
    settings& s = sample.read.project.Settings;
    ASSERT_EQ(sample->compute_distance_matrix(nullptr, &s, 0), 1);
    s.StopFlag = 1;
    EXPECT_EQ(sample->compute_distance_matrix(nullptr, &s, 0), 0);
    EXPECT_EQ(sample->distance_matrix, nullptr);
    EXPECT_EQ(sample->largest_distance, 0);
    s.StopFlag = 0;

    PopulDNA empty;
    EXPECT_EQ(empty.compute_distance_matrix(nullptr, &s, 0), 0);
    EXPECT_TRUE(
        reported(sample.log(), "ERROR", "PopulDNA::compute_distance_matrix()", "haplotype list is empty"));
    EXPECT_EQ(empty.compute_molecular_diversity(s), 0);
    EXPECT_TRUE(reported(sample.log(), "ERROR", "PopulDNA::compute_molecular_diversity()",
                         "distance matrix could not be computed"));
}

// A distance beyond the range of an int is recorded as the largest int.
TEST(DnaMatrix, LargestDistanceBeyondAnInt) {
    // Jukes and Cantor with p = 0.74 and a = 0.05: about 10^36.
    DnaSample sample({{repeat("A", 100), 1}, {repeat("C", 74) + repeat("A", 26), 1}});
    ASSERT_EQ(sample.evaluate(), 1);
    sample->distance_method = 1;
    sample->gamma_a = 0.05;
    ASSERT_EQ(sample->compute_distance_matrix(nullptr, &sample.read.project.Settings, 0), 1);
    EXPECT_GT((*sample->distance_matrix)(1, 0), 1e35);
    EXPECT_EQ(sample->largest_distance, INT_MAX);
}

TEST(DnaMatrix, WrittenToAGivenStream) {
    DnaSample sample({{"AAAA", 1}, {"AAAC", 1}, {"AACC", 1}});
    ASSERT_EQ(sample.evaluate(), 1);
    {
        std::ofstream out("matrix.txt");
        ASSERT_EQ(sample->compute_distance_matrix(&out, &sample.read.project.Settings, 0), 1);
    }
    // Differences below the diagonal, their binomial s.d. above it.
    EXPECT_EQ(read_file("matrix.txt"), "\nInter-haplotypic distance matrix:\n\n"
                                       "          0.8660  1.0000\n"
                                       "  1.0000          0.8660\n"
                                       "  2.0000  1.0000        \n");
    const std::string log = sample.log();
    EXPECT_NE(log.find("\t\t\tWriting matrix to file ...\n\t\t\tdone ! ("), std::string::npos) << log;
}

TEST(DnaMatrix, AnEmptyFirstTextGivesZeros) {
    DnaSample sample({{"AC", 2}, {"AG", 1}});
    ASSERT_EQ(sample.evaluate(), 1);
    settings& s = sample.read.project.Settings;
    sample->haplotypes.table[0]->def->content = "";
    ASSERT_EQ(sample->compute_distance_matrix(nullptr, &s, 0), 1);
    EXPECT_EQ((*sample->distance_matrix)(1, 0), 0);
    sample->mean_pairwise_diff = 7;
    EXPECT_EQ(sample->compute_molecular_diversity(s), 1);
    EXPECT_EQ(sample->mean_pairwise_diff, 7);
}

// The genetic-structure pass (a triangle given to fill) compares two
// sequences over the usable sites present in both and scales the count to
// the usable sites; a per-site distance takes its proportion over those
// sites. A sample's own matrix keeps counting a missing site as no
// difference.
TEST(DnaMatrix, TheStructurePassComparesTheSitesPresentInBoth) {
    // Ten usable sites. h1 differs from h0 by a transition at site 1 and
    // misses sites 9 and 10; h2 differs from h0 by a transversion at site 3
    // and misses sites 7 and 8. h1-h0: 1 difference over 8 sites compared,
    // 1 x 10/8 = 1.25; h2-h0 the same; h2-h1: 2 differences over the 6
    // sites present in both, 2 x 10/6.
    DnaSample sample({{"ACGTACGTAC", 1}, {"GCGTACGT??", 1}, {"ACTTAC??AC", 1}});
    settings& s = sample.read.project.Settings;
    s.AllowedLevelOfMissingData = 1.0;
    ASSERT_EQ(sample.evaluate(), 1);
    PopulDNA& dna = *sample;
    ASSERT_EQ(dna.num_usable_loci, 10);
    // Jukes and Cantor of p differences per site compared, times 10.
    auto jc = [](double p) { return -0.75 * std::log(1 - 4.0 / 3.0 * p) * 10; };
    struct Case {
        int method;
        double d10, d20, d21;
        // The sample's own matrix: a missing site compared, no difference.
        double own10, own21;
    };
    const Case cases[] = {{0, 1.25, 1.25, 2 * 10.0 / 6, 1, 2},
                          {3, 1.25, 1.25, 2 * 10.0 / 6, 0.1 * 10, 0.2 * 10},
                          {1, jc(1.0 / 8), jc(1.0 / 8), jc(2.0 / 6), jc(0.1), jc(0.2)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        dna.distance_method = c.method;
        const int scale = c.method != 0;
        TriMat pass(0);
        TypedRows typed;
        dna.whole_distances = &pass;
        dna.typed_rows = &typed;
        ASSERT_EQ(dna.compute_distance_matrix(nullptr, &s, scale), 1);
        ASSERT_EQ(pass.dimension(), 3);
        EXPECT_NEAR(pass.value(1, 0), c.d10, 1e-12);
        EXPECT_NEAR(pass.value(2, 0), c.d20, 1e-12);
        EXPECT_NEAR(pass.value(2, 1), c.d21, 1e-12);
        // The sites each sequence is typed at.
        ASSERT_EQ(typed.rows(), 3);
        const std::string present[] = {"1111111111", "1111111100", "1111110011"};
        for (int e = 0; e < 3; ++e)
            for (int j = 0; j < 10; ++j) {
                uint64_t site[1] = {};
                typed.add_row(e, site);
                EXPECT_EQ((site[0] >> j) & 1, present[e][j] == '1' ? 1u : 0u) << e << " " << j;
            }
        dna.whole_distances = nullptr;
        dna.typed_rows = nullptr;
        ASSERT_EQ(dna.compute_distance_matrix(nullptr, &s, scale), 1);
        EXPECT_NEAR((*dna.distance_matrix)(1, 0), c.own10, 1e-12);
        EXPECT_NEAR((*dna.distance_matrix)(2, 1), c.own21, 1e-12);
    }
    // Sequences without a missing site are compared as before, and leave
    // no typed sites.
    DnaSample complete({{"ACGTACGTAC", 1}, {"GCGTACGTAA", 1}});
    ASSERT_EQ(complete.evaluate(), 1);
    TriMat pass(0);
    TypedRows typed;
    complete->whole_distances = &pass;
    complete->typed_rows = &typed;
    ASSERT_EQ(complete->compute_distance_matrix(nullptr, &complete.read.project.Settings, 0), 1);
    EXPECT_EQ(pass.value(1, 0), 2);
    EXPECT_TRUE(typed.empty());
}

// ---------------------------------------------------------------------------
// Molecular diversity

TEST(DnaMolecularDiversity, TwoHaplotypesByHand) {
    const std::string a = repeat("ACGT", 25);
    std::string b = a;
    for (int j : {0, 10, 20, 30})
        b[j] = b[j] == 'A' ? 'C' : 'A';
    DnaSample sample({{a, 3}, {b, 2}});
    PopulDNA& dna = *sample;
    ASSERT_EQ(sample.evaluate(), 1);
    ASSERT_EQ(dna.num_usable_loci, 100);
    // No matrix yet: made with the weights of the settings and scale 0.
    ASSERT_EQ(dna.compute_molecular_diversity(sample.read.project.Settings), 1);
    ASSERT_NE(dna.distance_matrix, nullptr);
    // Sum over pairs of copies 3 x 2 x 4 = 24 over 10 pairs.
    EXPECT_DOUBLE_EQ(dna.mean_pairwise_diff, 2.4);
    EXPECT_NEAR(dna.mean_pairwise_diff_sd, std::sqrt(596.16 / 246), 1e-14);
    EXPECT_NEAR(dna.mean_pairwise_diff_sd, 1.55673, 5e-6);
    EXPECT_DOUBLE_EQ(dna.nucl_diversity, 0.024);
    EXPECT_NEAR(dna.sd_nucl_diversity, std::sqrt(0.0003312), 1e-15);
    EXPECT_NEAR(dna.sd_nucl_diversity, 0.018199, 5e-7);
}

TEST(DnaMolecularDiversity, OneHaplotypeOrOneCopy) {
    DnaSample sample({{"ACGT", 3}});
    ASSERT_EQ(sample.evaluate(), 1);
    ASSERT_EQ(sample->compute_molecular_diversity(sample.read.project.Settings), 1);
    EXPECT_EQ(sample->distance_matrix->rows(), 1);
    EXPECT_EQ(sample->mean_pairwise_diff, 0);
    EXPECT_EQ(sample->nucl_diversity, 0);

    CaseDirectory dir(1);
    DnaSample one({{"ACGT", 1}});
    ASSERT_EQ(one.evaluate(), 1);
    one->mean_pairwise_diff = one->sd_nucl_diversity = 5;
    ASSERT_EQ(one->compute_molecular_diversity(one.read.project.Settings), 1);
    EXPECT_EQ(one->mean_pairwise_diff, 0);
    EXPECT_EQ(one->sd_nucl_diversity, 0);
}

// Counts whose products pass 2^31.
TEST(DnaMolecularDiversity, LargeCounts) {
    DnaSample sample({{"AAAA", 50000}, {"AAAC", 50000}});
    ASSERT_EQ(sample.evaluate(), 1);
    ASSERT_EQ(sample->compute_molecular_diversity(sample.read.project.Settings), 1);
    const double n = 100000;
    EXPECT_DOUBLE_EQ(sample->mean_pairwise_diff, 2.5e9 / (0.5 * n * (n - 1)));
}

// k and pi from every pair of gene copies, compared one by one with the rules
// of the method, and the variances of Tajima (k) and Nei (pi).
TEST(DnaMolecularDiversity, EveryPairOfGeneCopies) {
    naive::Stream r(99);
    int k = 0;
    for (int method : {0, 1, 3}) {
        for (int replicate = 0; replicate < 3; ++replicate) {
            CaseDirectory dir(k++);
            const std::vector<Haplotype> hs = naive::related(r, 5, 60, 0.1, "ACGTACGT-?RN");
            DnaSample sample(hs);
            PopulDNA& dna = *sample;
            ASSERT_EQ(sample.evaluate(), 1);
            dna.distance_method = method;
            ASSERT_EQ(dna.compute_distance_matrix(nullptr, &sample.read.project.Settings, 0), 1);
            ASSERT_EQ(dna.compute_molecular_diversity(sample.read.project.Settings), 1);

            std::vector<std::string> copies;
            for (const Haplotype& h : hs)
                for (int c = 0; c < h.count; ++c)
                    copies.push_back(h.text);
            const int L = dna.num_usable_loci;
            const naive::Composition composition(hs);
            double sum = 0;
            int pairs = 0;
            for (std::size_t i = 0; i < copies.size(); ++i)
                for (std::size_t j = 0; j < i; ++j) {
                    const naive::Distance d = naive::naive_distance(
                        {method}, copies[i], copies[j], dna.usable_loci, dna.site_count, '?', composition);
                    // Per-site distances as numbers of differences.
                    sum += method == 0 ? d.d : d.d * L;
                    ++pairs;
                }
            const double n = copies.size();
            const double mean = sum / pairs;
            const double Vk =
                (3 * n * (n + 1) * mean + 2 * (n * n + n + 3) * mean * mean) / (11 * n * n - 7 * n + 6);
            const double pi = mean / L;
            const double Vpi =
                (n + 1) * pi / (3 * (n - 1) * L) + 2 * (n * n + n + 3) * pi * pi / (9 * n * (n - 1));
            EXPECT_NEAR(dna.mean_pairwise_diff, mean, 1e-12 * mean);
            EXPECT_NEAR(dna.mean_pairwise_diff_sd, std::sqrt(Vk), 1e-12 * std::sqrt(Vk));
            EXPECT_NEAR(dna.nucl_diversity, pi, 1e-12 * pi);
            EXPECT_NEAR(dna.sd_nucl_diversity, std::sqrt(Vpi), 1e-12 * std::sqrt(Vpi));
        }
    }
}

// ---------------------------------------------------------------------------
// Copies

TEST(DnaCopies, ACopyComputesTheSameDistancesAndOwnsItsArrays) {
    DnaSample sample({{"ACGTAC", 2}, {"ACTTAG", 1}, {"GCTTAG", 1}});
    PopulDNA& dna = *sample;
    ASSERT_EQ(sample.evaluate(), 1);
    dna.distance_method = 2;
    ASSERT_EQ(dna.compute_distance_matrix(nullptr, &sample.read.project.Settings, 0), 1);
    auto* copy = new PopulDNA(dna);
    EXPECT_EQ(copy->site_count, 6);
    EXPECT_EQ(copy->observed_transitions, dna.observed_transitions);
    EXPECT_NE(copy->distance_matrix, dna.distance_matrix);
    EXPECT_NE(copy->usable_loci, dna.usable_loci);
    ASSERT_EQ(copy->kim2p_dist(sample.text(2), sample.text(0)), 1);
    ASSERT_EQ(dna.kim2p_dist(sample.text(2), sample.text(0)), 1);
    EXPECT_EQ(copy->last_distance, dna.last_distance);
    EXPECT_EQ((*copy->distance_matrix)(2, 0), (*dna.distance_matrix)(2, 0));
    delete copy;
    EXPECT_EQ((*dna.distance_matrix)(2, 0), dna.last_distance);
}
