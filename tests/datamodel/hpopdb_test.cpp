/*
 * GoogleTest cases for TPopHaploDB, a list of candidate haplotypes that sums the frequencies of
 * equal entries, looks them up and prints them as tables. Equality follows the allele objects, not
 * their names, so each case keeps its allele data bases alive beside the list. Where random
 * results are checked, the generator is seeded through initialize_ran3, the list operation runs,
 * and the same seed then replays the draws by hand; the number and order of draws are thus part of
 * the contract. Tables are compared as exact text.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <iomanip>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "datamodel/alldb.h"
#include "datamodel/hpopdb.h"
#include "foundation/public.h"
#include "hap_fixture.h"
#include "settings/settings.h"
#include "support/test_files.h"

namespace {
// The search resumes one character after the start of a match, not after its end, so overlapping
// matches count too: "aa" occurs twice in "aaa".
int occurrences(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// The first candidate equal to h, by a plain scan of the list.
TPopHaplotype* scan(const TPopHaploDB& list, const TPopHaplotype& h) {
    // Reads the array without the list's own look-up, which makes it an independent reference for
    // find. Among equal candidates the lowest index wins.
    for (int i = 0; i < list.candidates.count; ++i)
        if (*list.candidates.table[i] == h) return list.candidates.table[i];
    return nullptr;
}
} // namespace

TEST(CandidateHaplotypes, InsertAddsToAnEqualCandidateOrAppendsACopy) {
    TAlleleDB db;
    TAlleleDB other;
    TPopHaploDB list;
    TPopHaplotype ac = hap(db, "AC");
    TPopHaplotype* stored = list.insert(ac, 1.0);
    EXPECT_NE(stored, &ac);
    EXPECT_EQ(list.insert(hap(db, "AC"), 2.0), stored);
    EXPECT_DOUBLE_EQ(stored->freq, 3.0);
    EXPECT_EQ(str_of(stored->id), "UNKNOWN");

    // The same names over other allele objects make another haplotype, and so
    // does a haplotype of fewer loci.
    TPopHaplotype* foreign = list.insert(hap(other, "AC"), 1.0);
    EXPECT_NE(foreign, stored);
    EXPECT_EQ(list.find(hap(db, "A")), nullptr);
    EXPECT_EQ(list.find(hap(db, "AC")), stored);
    EXPECT_EQ(list.find(hap(db, "CC")), nullptr);
    EXPECT_EQ(list.candidates.count, 2);
}

// The look-ups must follow every way the list changes, including changes made
// directly on the candidate array.
TEST(CandidateHaplotypes, LookUpsFollowEveryChangeOfTheList) {
    TAlleleDB db;
    TPopHaploDB list;
    const std::string letters = "ACGT";
    std::vector<TPopHaplotype> all;
    for (char a : letters)
        for (char b : letters)
            for (char c : letters)
                all.push_back(hap(db, std::string{a, b, c}));
    // Frequencies cycle through 0, 1, 2, 3, 4, so the later threshold of 2 removes entries
    // scattered over the whole list rather than one block.
    for (size_t k = 0; k < all.size(); ++k)
        list.insert(all[k], static_cast<double>(k % 5));
    ASSERT_EQ(list.candidates.count, 64);

    // Asks for all 64 haplotypes, including those no longer in the list, so a stale entry fails as
    // surely as a lost one. Pointers are compared: among duplicates find must return the first.
    auto agrees = [&](const char* when) {
        for (const TPopHaplotype& h : all)
            EXPECT_EQ(list.find(h), scan(list, h)) << when << " " << names(h);
    };
    agrees("after insertion");

    double threshold = 2.0;
    list.cleanDB(threshold);
    // Of 64 values k % 5, the remainders 2 and 3 occur 13 times and 4 occurs 12 times: 38
    // candidates reach the threshold.
    EXPECT_EQ(list.candidates.count, 38);
    agrees("after cleanDB");

    // Candidates of frequency 2, 3 or 4 become several equal entries here, which check_redundancy
    // then merges again. Both steps move or remove entries that a look-up may have remembered.
    list.explode_base();
    agrees("after explode_base");
    list.check_redundancy();
    agrees("after check_redundancy");

    int loci = 3;
    initialize_ran3(-3);
    list.permute(&loci);
    agrees("after permute");

    list.candidates.Detach(0);
    list.candidates.Add(new TPopHaplotype(all[0]));
    // Detach and Add act on the array behind the list's back; the look-ups are only expected to
    // agree again once reindex has run.
    list.reindex();
    agrees("after a direct change");

    // No reindex follows the Flush: find and insert must notice the emptied array by themselves
    // and not return a pointer to a former candidate.
    list.candidates.Flush();
    EXPECT_EQ(list.find(all[1]), nullptr);
    TPopHaplotype* fresh = list.insert(all[1], 1.0);
    EXPECT_EQ(list.candidates.count, 1);
    EXPECT_EQ(list.find(all[1]), fresh);
}

TEST(CandidateHaplotypes, RandomStartDrawsWeightsFromRan3) {
    TAlleleDB db;
    TPopHaploDB list;
    list.insert(hap(db, "A"), 1.0);
    list.insert(hap(db, "C"), 1.0)->recessive = 1;
    list.insert(hap(db, "G"), 1.0);

    initialize_ran3(-17);
    const double smallest = list.assign_rand_init_freq(5);
    initialize_ran3(-17);
    int32_t one = 1;
    // A braced list is evaluated left to right, so the first draw belongs to A and the second to
    // G. The recessive C gets the fixed weight 1 and must not consume a draw, or G's weight would
    // shift.
    const double w[3] = {1.0 + 5 * ran3(&one), 1.0, 1.0 + 5 * ran3(&one)};
    const double total = w[0] + w[1] + w[2];
    double expected_smallest = 1.0;
    for (int i = 0; i < 3; ++i) {
        EXPECT_DOUBLE_EQ(list.candidates.table[i]->freq, w[i] / total);
        EXPECT_DOUBLE_EQ(list.candidates.table[i]->prev_freq, w[i] / total);
        expected_smallest = std::fmin(expected_smallest, w[i] / total);
    }
    EXPECT_DOUBLE_EQ(smallest, expected_smallest);

    TPopHaploDB single;
    single.insert(hap(db, "A"), 7.0);
    // Dividing by the total turns a single weight into 1 whatever was drawn, and the old frequency
    // 7 leaves no trace.
    EXPECT_DOUBLE_EQ(single.assign_rand_init_freq(5), 1.0);
    TPopHaploDB none;
    EXPECT_EQ(none.assign_rand_init_freq(5), 3.4028234663852886e38);
}

TEST(CandidateHaplotypes, ConvergenceAndSelection) {
    TAlleleDB db;
    TPopHaploDB empty;
    EXPECT_EQ(empty.convergence(1e-12), 1);
    EXPECT_EQ(empty.select_haplotype(0.0), nullptr);

    TPopHaploDB list;
    TPopHaplotype* a = list.insert(hap(db, "A"), 0.0);
    TPopHaplotype* c = list.insert(hap(db, "C"), 0.25);
    TPopHaplotype* g = list.insert(hap(db, "G"), 0.75);
    a->prev_freq = 0.1;
    c->prev_freq = 0.25;
    g->prev_freq = 0.75;
    EXPECT_EQ(list.convergence(0.05), 0); // moved by 0.1
    // The failed check has still moved the current frequency into prev_freq, so the next call
    // compares 0 with 0 and converges even at 1e-12.
    EXPECT_DOUBLE_EQ(a->prev_freq, 0.0);
    EXPECT_EQ(list.convergence(1e-12), 1);

    EXPECT_EQ(list.select_haplotype(0.0), c); // the first of positive frequency
    // Cumulative frequencies are 0, 0.25 and 1. The first sum strictly above r decides: 0.3 passes
    // 0.25 and takes G, while r = 1 is not below the last sum and finds nothing.
    EXPECT_EQ(list.select_haplotype(0.3), g);
    EXPECT_EQ(list.select_haplotype(1.0), nullptr); // r equal to the total
}

TEST(CandidateHaplotypes, CleaningExplodingAndMerging) {
    LogCapture log;
    TAlleleDB db;
    {
        TPopHaploDB list;
        list.insert(hap(db, "A"), 1.0);
        list.insert(hap(db, "C"), 2.0);
        list.insert(hap(db, "G"), 3.0);
        double threshold = 2.0;
        list.cleanDB(threshold);
        EXPECT_EQ(listing(list), (std::vector<std::string>{"C", "G"}));
    }
    {
        TPopHaploDB list;
        list.insert(hap(db, "A"), 2.95);
        list.insert(hap(db, "C"), 0.95);
        list.insert(hap(db, "G"), 2.0);
        list.explode_base();
        // The first entry of each haplotype stays in place and the extra copies go to the end:
        // 2.95 yields three A, 0.95 one C, 2.0 two G. The two fractional inputs account for the
        // two reports.
        EXPECT_EQ(listing(list), (std::vector<std::string>{"A", "C", "G", "A", "A", "G"}));
        EXPECT_DOUBLE_EQ(list.candidates.table[0]->freq, 1.0);
        EXPECT_DOUBLE_EQ(list.candidates.table[1]->freq, 0.95);
        EXPECT_DOUBLE_EQ(list.candidates.table[4]->freq, 1.0);
        EXPECT_EQ(occurrences(log.text(), "haplotype frequencies are not absolute frequencies"), 2);
    }
    {
        TPopHaploDB list;
        const char* order[] = {"AA", "AC", "AA", "CC", "AC", "AA"};
        // Powers of two make each merged sum reveal exactly which entries went into it: 37 can
        // only be 1 + 4 + 32. Add is used because insert would merge at once.
        double f = 1.0;
        for (const char* h : order) {
            list.candidates.Add(new TPopHaplotype(hap(db, h, f)));
            f *= 2.0;
        }
        list.check_redundancy();
        EXPECT_EQ(listing(list), (std::vector<std::string>{"AA", "AC", "CC"}));
        EXPECT_DOUBLE_EQ(list.candidates.table[0]->freq, 1.0 + 4.0 + 32.0);
        EXPECT_DOUBLE_EQ(list.candidates.table[1]->freq, 2.0 + 16.0);
        EXPECT_DOUBLE_EQ(list.candidates.table[2]->freq, 8.0);
    }
}

// Shuffling alleles among candidates keeps the alleles of each locus and
// draws its exchanges from ran3 alone.
TEST(CandidateHaplotypes, PermuteKeepsTheAllelesOfEachLocus) {
    TAlleleDB db;
    TPopHaploDB list;
    const char* rows[] = {"ACG", "CAT", "GGA", "TCC", "AAT"};
    for (const char* r : rows)
        list.candidates.Add(new TPopHaplotype(hap(db, r)));
    const int n = 5;
    std::vector<std::vector<const TAllele*>> before(3);
    for (int l = 0; l < 3; ++l)
        for (int c = 0; c < n; ++c)
            before[l].push_back(list.candidates.table[c]->alleles.table[l]);

    int loci = 2;
    initialize_ran3(-99);
    list.permute(&loci);

    // The same exchanges replayed on the saved columns.
    initialize_ran3(-99);
    int32_t one = 1;
    std::vector<std::vector<const TAllele*>> expected = before;
    for (int l = 0; l < loci; ++l)
        for (int c = 0; c < n; ++c) {
            // With n = 5 and c = 3, a draw of 0.6 gives 0.6 * 2 + 3 = 4.2, so j = 4. Positions
            // before c are settled and never drawn again.
            int j = static_cast<int>(ran3(&one) * (n - c) + c);
            std::swap(expected[l][c], expected[l][j]);
        }
    // Runs over all three loci although only two were permuted: the third column has to equal its
    // saved state.
    for (int l = 0; l < 3; ++l) {
        std::vector<const TAllele*> after;
        for (int c = 0; c < n; ++c)
            after.push_back(list.candidates.table[c]->alleles.table[l]);
        EXPECT_EQ(after, expected[l]) << "locus " << l;
        EXPECT_EQ(tally(after), tally(before[l])) << "locus " << l;
    }
}

TEST(CandidateHaplotypes, LinkageDisequilibriumAndEquilibriumFrequencies) {
    TAlleleDB db;
    TPopHaploDB list;
    TPopHaplotype* AB = list.insert(hap(db, "AB"), 0.5);
    TPopHaplotype* ab = list.insert(hap(db, "ab"), 0.5);
    TPopHaplotype* Ab = list.insert(hap(db, "Ab"), 0.0);
    EXPECT_EQ(list.update_lk_equil(), 1);
    // Marginals 1/2 at both loci: D = f - 1/4, |Dmax| = 1/4.
    EXPECT_DOUBLE_EQ(AB->D, 0.25);
    EXPECT_DOUBLE_EQ(AB->D_prime, 1.0);
    EXPECT_DOUBLE_EQ(ab->D_prime, 1.0);
    EXPECT_DOUBLE_EQ(Ab->D, -0.25);
    // The sign of D survives the scaling by |Dmax|, so a haplotype rarer than expected gets a
    // negative value.
    EXPECT_DOUBLE_EQ(Ab->D_prime, -1.0);

    allele(db, 0, "A")->exp_freq = 0.6;
    allele(db, 0, "a")->exp_freq = 0.4;
    allele(db, 1, "B")->exp_freq = 0.3;
    allele(db, 1, "b")->exp_freq = 0.7;
    list.comp_link_equil_hapl_freq();
    // Each frequency is the product of its alleles' exp_freq: 0.6 * 0.3, 0.4 * 0.7 and 0.6 * 0.7.
    EXPECT_DOUBLE_EQ(AB->freq, 0.18);
    EXPECT_DOUBLE_EQ(ab->freq, 0.28);
    EXPECT_DOUBLE_EQ(Ab->freq, 0.42);

    AB->freq = 3.0;
    ab->freq = 2.0;
    Ab->freq = 0.0;
    // 12 is 3! * 2! * 0!, with the frequencies taken as counts; a count of 0 adds nothing to the
    // logarithm.
    EXPECT_NEAR(list.calc_hapl_lk_dis(), std::log(12.0), 1e-12);

    AB->freq = 0.5;
    AB->homozygote_count = 2;
    EXPECT_DOUBLE_EQ(list.sum_homoz_inbreeding(0.1), 2.0 / (0.5 * 0.1 + 0.5));
    list.reset_homo_count();
    EXPECT_DOUBLE_EQ(list.sum_homoz_inbreeding(0.1), 0.0);
}

TEST(CandidateHaplotypes, RestrictedCopies) {
    TAlleleDB db;
    TPopHaplotype h = hap(db, "ACGT", 0.4, "h7");
    TPopHaplotype r;
    // The first entry is the number of loci, the rest are zero-based loci in the wanted order: two
    // loci, 3 (T) and then 0 (A).
    const int sel[] = {2, 3, 0};
    r.copy_restricted_hapl(sel, h);
    EXPECT_EQ(names(r), "TA");
    EXPECT_EQ(str_of(r.id), "h7");
    EXPECT_DOUBLE_EQ(r.freq, 0.4);

    // A mask has one flag per locus and keeps the original order. G moves to index 1 but still
    // reports locus 2 as its position.
    const int mask[] = {1, 0, 1, 0};
    TPopHaplotype s;
    s.build_sub_haplotype(mask, h);
    EXPECT_EQ(names(s), "AG");
    EXPECT_EQ(s.alleles.table[1]->hap_position, 2);
}

TEST(CandidateHaplotypes, ReferenceHaplotypeAndCompaction) {
    TAlleleDB db;
    // Locus 0 holds A only; at locus 1 the first allele is the missing-data
    // symbol; locus 2 holds G and T.
    TPopHaploDB list;
    list.insert(hap(db, "A?G"), 0.5);
    list.insert(hap(db, "ACT"), 0.5);
    list.build_reference_haplotype(&db, '?');
    ASSERT_NE(list.reference, nullptr);
    EXPECT_EQ(names(*list.reference), "ACG");
    EXPECT_EQ(list.polymorphic[0], 0);
    // The missing-data symbol counts as an allele here, so ? and C make locus 1 polymorphic,
    // though the reference takes C.
    EXPECT_EQ(list.polymorphic[1], 1);
    EXPECT_EQ(list.polymorphic[2], 1);

    EXPECT_EQ(list.compact(&db, '?'), 2);
    EXPECT_EQ(listing(list), (std::vector<std::string>{"?G", "CT"}));
    // Built allele by allele because hap would place C and T at loci 0 and 1, while the compacted
    // candidates hold alleles of loci 1 and 2.
    TPopHaplotype ct;
    ct.alleles.Add(allele(db, 1, "C"));
    ct.alleles.Add(allele(db, 2, "T"));
    EXPECT_EQ(list.find(ct), list.candidates.table[1]);

    TPopHaploDB copy;
    copy = list;
    EXPECT_EQ(listing(copy), listing(list));
    EXPECT_NE(copy.reference, list.reference);
    EXPECT_EQ(names(*copy.reference), "ACG");
    EXPECT_EQ(copy.polymorphic[1], 1);
    EXPECT_EQ(copy.find(ct), copy.candidates.table[1]);
    assign_to_itself(copy);
    EXPECT_EQ(copy.candidates.count, 2);

    // A data base without a polymorphic locus leaves the candidates whole.
    TAlleleDB flat;
    TPopHaploDB whole;
    whole.insert(hap(flat, "AC"), 1.0);
    EXPECT_EQ(whole.compact(&flat, '?'), 1);
    EXPECT_EQ(listing(whole), (std::vector<std::string>{"AC"}));
    EXPECT_EQ(whole.polymorphic, nullptr);

    int three = 3;
    whole.init_ref_hapl(&three);
    EXPECT_EQ(names(*whole.reference), "UNDEFUNDEFUNDEF");
    TPopHaploDB placeholder_copy;
    placeholder_copy = whole;
    // The placeholder alleles must be duplicated with the reference; two lists sharing them could
    // not both own them.
    EXPECT_NE(placeholder_copy.reference->alleles.table[0], whole.reference->alleles.table[0]);
}

TEST(CandidateHaplotypes, BootstrapStandardDeviations) {
    TAlleleDB db;
    TPopHaploDB list;
    TPopHaplotype* ac = list.insert(hap(db, "AC"), 0.3);
    TPopHaplotype* rare = list.insert(hap(db, "CA"), 1e-9);
    TPopHaplotype* absent = list.insert(hap(db, "GG"), 0.2);
    for (double f : {0.2, 0.4}) {
        TPopHaploDB replicate;
        replicate.insert(hap(db, "TT"), 0.1);
        // AC stands at another index here than in the list, so replicates must be matched by
        // haplotype. TT has no counterpart and is ignored.
        replicate.insert(hap(db, "AC"), f);
        replicate.insert(hap(db, "CA"), 0.5);
        list.sums_hapl_frequencies(replicate, 1e-7);
    }
    EXPECT_DOUBLE_EQ(ac->freq_sum, 0.6);
    // Until calc_sd runs, freq_sd holds the sum of squares: 0.04 + 0.16 = 0.2. The variance is
    // then (0.2 - 0.6 * 0.6 / 2) / (2 - 1) = 0.02.
    EXPECT_DOUBLE_EQ(ac->freq_sd, 0.2);
    EXPECT_DOUBLE_EQ(rare->freq_sum, 0.0); // at or below the threshold
    EXPECT_DOUBLE_EQ(absent->freq_sum, 0.0);
    list.calc_sd(2);
    EXPECT_NEAR(ac->freq_sd, std::sqrt(0.02), 1e-12);

    // One replicate gives no standard deviation: the sums of squares must not
    // stay in the field.
    TPopHaploDB once;
    TPopHaplotype* h = once.insert(hap(db, "AC"), 0.3);
    TPopHaploDB replicate;
    replicate.insert(hap(db, "AC"), 0.25);
    once.sums_hapl_frequencies(replicate, 1e-7);
    once.calc_sd(1);
    EXPECT_DOUBLE_EQ(h->freq_sd, 0.0);
}

TEST(CandidateHaplotypes, TableSortsByAlleleNamesAndNumbersTheRows) {
    TAlleleDB db;
    TPopHaploDB list;
    TPopHaplotype* ac = list.insert(hap(db, "AC", 0.0, "h1"), 0.5);
    TPopHaplotype* aa = list.insert(hap(db, "AA", 0.0, "h2"), 0.3);
    TPopHaplotype* ca = list.insert(hap(db, "CA", 0.0, "h3"), 0.000001);
    ac->freq_sd = 0.01;
    std::ostringstream out;
    list.print(out, 0, 1e-05);
    const std::string expected = "\n------------------------------------------\n"
                                 "Maximum-likelihood haplotype frequencies :\n"
                                 "------------------------------------------\n\n"
                                 "Total number of possible haplotypes      :              3\n"
                                 "Minimum frequency to reach for output    :       1.00e-05\n\n"
                                 "---------------------------------------\n"
                                 "    #   Haplotype     Freq.      s.d.\n"
                                 "---------------------------------------\n\n"
                                 "    1          h2  0.300000    0.000000\tA A \n"
                                 "    2          h1  0.500000    0.010000\tA C \n"
                                 "---------------------------------------\n\n"
                                 "Sum of all 3 haplotype frequencies : 0.800001\n\n"
                                 "Sum of 2 listed frequencies : 0.800000\n\n";
    EXPECT_EQ(out.str(), expected);
    EXPECT_EQ(aa->number, 1);
    EXPECT_EQ(ac->number, 2);
    // Candidates below the output threshold are numbered too, downwards from -1, so that later
    // genotype tables can still refer to them.
    EXPECT_EQ(ca->number, -1);
    EXPECT_EQ(listing(list), (std::vector<std::string>{"AC", "AA", "CA"})); // the list keeps its order
    // The stream is left in fixed notation with 6 decimals.
    out.str("");
    out << 0.5;
    EXPECT_EQ(out.str(), "0.500000");

    std::ostringstream none;
    list.print(none, 0, 0.9);
    EXPECT_NE(none.str().find("Minimum frequency to reach for output    :          0.900\n"),
              std::string::npos);
    EXPECT_NE(none.str().find("---------------------------------------\n\n"
                              "---------------------------------------\n\n"
                              "Sum of all 3 haplotype frequencies : 0.800001\n\n"
                              "Sum of 0 listed frequencies : 0.000000\n\n"),
              std::string::npos);
    EXPECT_EQ(aa->number, -1);
    EXPECT_EQ(ac->number, -2);
    EXPECT_EQ(ca->number, -3);
}

TEST(CandidateHaplotypes, TableEscapesProjectTextAndKeepsItsColumns) {
    TAlleleDB db;
    TPopHaploDB list;
    TPopHaplotype* h = list.insert(hap(db, "&<", 0.0, "<h&1>"), 0.5);
    h->separator = '\'';
    std::ostringstream out;
    list.print(out, 0, 0.0);
    // The identifier column is 12 visible characters wide: seven blanks and the five of <h&1>,
    // however long the escaped text gets. The separator follows each allele and is escaped as
    // well.
    EXPECT_NE(out.str().find("\n    1       &lt;h&amp;1&gt;  0.500000    0.000000\t&amp;&#39;&lt;&#39;\n"),
              std::string::npos)
        << out.str();
}

// Haplotypes with the same allele names (from other allele data bases) are
// distinct candidates but equal in the table's order: they keep their list
// order. Forty rows, so that the sort merges runs.
TEST(CandidateHaplotypes, TableKeepsTheListOrderOfEqualNames) {
    const char* const patterns[4] = {"CA", "AA", "CC", "AC"};
    // A new data base for every four candidates keeps equal names from merging. Holding them by
    // pointer keeps their addresses stable while the vector grows, and they outlive the list
    // declared after them.
    std::vector<std::unique_ptr<TAlleleDB>> bases;
    TPopHaploDB list;
    std::vector<TPopHaplotype*> stored;
    for (int i = 0; i < 40; ++i) {
        if (i % 4 == 0) bases.push_back(std::make_unique<TAlleleDB>());
        const std::string id = "h" + std::to_string(i);
        stored.push_back(list.insert(hap(*bases.back(), patterns[i % 4], 0.0, id.c_str()), 0.025));
    }
    ASSERT_EQ(list.candidates.count, 40);
    std::ostringstream out;
    list.print(out, 0, 0.0);
    // Rows 1-10 the AA candidates h1, h5, ..., then AC (h3, h7, ...), CA (h0,
    // h4, ...) and CC (h2, h6, ...).
    const int first_row[4] = {21, 1, 31, 11};
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(stored[i]->number, first_row[i % 4] + i / 4) << "h" << i;
    EXPECT_NE(out.str().find("    1          h1  0.025000    0.000000\tA A \n"
                             "    2          h5  0.025000    0.000000\tA A \n"),
              std::string::npos);
}

// The plain list writer: names, two blanks and the frequency in the stream's
// own format.
TEST(CandidateHaplotypes, ListWriterUsesTheStreamFormat) {
    TAlleleDB db;
    TPopHaploDB list;
    list.insert(hap(db, "AC"), 0.5);
    list.insert(hap(db, "AA"), 0.25);
    std::ostringstream general;
    general << list;
    EXPECT_EQ(general.str(), "A C   0.5\nA A   0.25\n\n");
    std::ostringstream fixed;
    fixed << std::fixed << std::setprecision(3) << list;
    EXPECT_EQ(fixed.str(), "A C   0.500\nA A   0.250\n\n");
}

TEST(CandidateHaplotypes, FullTableRestoresTheMonomorphicLoci) {
    TAlleleDB db;
    TPopHaploDB list;
    list.insert(hap(db, "AAG", 0.0, "x"), 0.75);
    list.insert(hap(db, "ACT", 0.0, "y"), 0.25);
    // Compaction drops locus 0, where both candidates carry A. The rows below show A again, taken
    // from the reference haplotype, because print is called with 1.
    list.compact(&db, '?');
    std::ostringstream out;
    list.print(out, 1, 0.01);
    const std::string rows = "    1           x\t  0.750000  0.000000\tA A G \n"
                             "    2           y\t  0.250000  0.000000\tA C T \n";
    EXPECT_NE(out.str().find(rows), std::string::npos) << out.str();
}
