/*
 * GoogleTest cases for phenotypes (two gametes with a count), their expansion into genotypes, and
 * lists of them. Expansion inserts the possible haplotypes into a shared TPopHaploDB, and
 * genotypes point to those candidates; frequencies set there flow through update_genotypes into
 * genotype and phenotype probabilities, and update_hapl_freq carries expected counts back. The
 * candidate list must therefore outlive any use of the genotypes. Tests set candidate frequencies
 * by list index, so the order of insertion matters. Random operations are replayed from the same
 * ran3 seed, and written tables are compared as exact text.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "datamodel/alldb.h"
#include "datamodel/hpopdb.h"
#include "datamodel/pheno.h"
#include "foundation/public.h"
#include "hap_fixture.h"
#include "settings/settings.h"
#include "support/test_files.h"

namespace {
// Matches may overlap, as the search resumes one character after the start of the last one. The
// tests use it to prove that a report was logged exactly so many times.
int occurrences(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// Locus l of the allele data base: position 0 the recessive allele r (or s,
// t, ...), as the blank-allele preparation leaves it, then the given alleles.
void recessive_loci(TAlleleDB& db, const char* recessive) {
    // Call this before building any phenotype over db: the recessive allele has to be the first of
    // its locus, ahead of the letters the phenotypes bring in.
    for (int l = 0; recessive[l]; ++l)
        allele(db, l, std::string(1, recessive[l]));
}

std::vector<std::string> phenotype_ids(const TPhenDB& d) {
    std::vector<std::string> ids;
    for (int i = 0; i < d.count; ++i)
        ids.push_back(str_of(d.table[i]->id));
    return ids;
}

// The first-locus alleles of every gene copy, gamete by gamete.
std::vector<const TAllele*> first_locus(const TPhenDB& d, int locus = 0) {
    // Gene copies of phenotype i land at 2i and 2i + 1, the pool order in which the permutation
    // test replays its exchanges.
    std::vector<const TAllele*> v;
    for (int i = 0; i < d.count; ++i) {
        v.push_back(d.table[i]->gamete1->alleles.table[locus]);
        v.push_back(d.table[i]->gamete2->alleles.table[locus]);
    }
    return v;
}

// A double heterozygote AB/ab (id "7", count 2) and a homozygote AB/AB (id
// "8", count 1). Expanded, they give the genotypes AB/ab and Ab/aB, then
// AB/AB, over the candidates ab, AB, aB and Ab in this list order.
struct TwoPhenotypes {
    TAlleleDB db;
    TPhenDB list;
    TPopHaploDB candidates;

    TwoPhenotypes() {
        // Both haplotypes end with this constructor while the phenotypes live on in the list, so
        // the fixture relies on TPhenotype keeping copies of its gametes.
        const TPopHaplotype upper = hap(db, "AB");
        const TPopHaplotype lower = hap(db, "ab");
        list.Add(new TPhenotype(&upper, &lower, 7));
        list.table[0]->count = 2.0;
        list.Add(new TPhenotype(&upper, &upper, 8));
    }

    // Expands both phenotypes, gives the candidates ab, AB, aB and Ab the
    // frequencies f and runs the expectation step.
    void expand(const double (&f)[4]) {
        // Expansion leaves haplotype counts in the candidates, so the frequencies must be set
        // after it and before update_genotypes. The index order comes from the insertion of each
        // genotype's second haplotype before its first: ab, AB, then aB, Ab.
        list.build_all_genotypes(candidates, &db, 0);
        for (int i = 0; i < 4; ++i)
            candidates.candidates.table[i]->freq = f[i];
        list.update_genotypes();
    }
};
} // namespace

TEST(GenotypeExpansion, ThreeHeterozygousLociGiveFourPhasesTheReadOneFirst) {
    TAlleleDB db;
    TPopHaploDB candidates;
    // The shared D keeps the fourth locus homozygous, so only three loci can change phase: 2^(3-1)
    // = 4 configurations and eight different haplotypes.
    std::unique_ptr<TPhenotype> p(pheno(db, "ABCD", "abcD"));
    p->build_genotypes(candidates, &db, 0, false);

    EXPECT_EQ(p->hetero_loci, 3);
    EXPECT_EQ(p->homozygous, 0);
    EXPECT_EQ(p->num_configurations, 4);
    // Phase as read, then the second heterozygous locus exchanged, the third,
    // and both.
    EXPECT_EQ(genotype_list(*p),
              (std::vector<std::string>{"ABCD/abcD", "AbCD/aBcD", "ABcD/abCD", "AbcD/aBCD"}));
    EXPECT_EQ(candidates.candidates.count, 8);
    for (int i = 0; i < candidates.candidates.count; ++i)
        EXPECT_DOUBLE_EQ(candidates.candidates.table[i]->freq, 1.0);
    // Second haplotype of each configuration inserted first.
    EXPECT_EQ(names(*candidates.candidates.table[0]), "abcD");

    // Expectation step: 2 p1 p2 per genotype, their sum and the shares.
    const double f[8] = {0.30, 0.05, 0.10, 0.20, 0.15, 0.05, 0.10, 0.05};
    for (int i = 0; i < 8; ++i)
        candidates.candidates.table[i]->freq = f[i];
    p->update_gen_prob();
    double sum = 0.0;
    for (int i = 0; i < 4; ++i) {
        const TGenotype* g = p->genotypes.table[i];
        const double e = 2.0 * g->first->freq * g->second->freq;
        EXPECT_DOUBLE_EQ(g->exp_freq, e);
        sum += e;
    }
    EXPECT_DOUBLE_EQ(p->prob, sum);
    for (int i = 0; i < 4; ++i)
        EXPECT_DOUBLE_EQ(p->genotypes.table[i]->rel_freq, p->genotypes.table[i]->exp_freq / sum);
}

TEST(GenotypeExpansion, HomozygousAndSingleHeterozygousPhenotypes) {
    TAlleleDB db;
    TPopHaploDB candidates;
    std::unique_ptr<TPhenotype> hom(pheno(db, "AB", "AB"));
    hom->build_genotypes(candidates, &db, 0, false);
    EXPECT_EQ(hom->homozygous, 1);
    EXPECT_EQ(genotype_list(*hom), (std::vector<std::string>{"AB/AB"}));
    EXPECT_EQ(hom->genotypes.table[0]->first, hom->genotypes.table[0]->second);
    // A homozygote counts its haplotype twice, once for each gene copy.
    EXPECT_DOUBLE_EQ(freq_of(candidates, "AB"), 2.0);

    hom->genotypes.table[0]->first->freq = 0.3;
    hom->update_gen_prob();
    // Both genotype pointers refer to one candidate, and the probability is p squared without the
    // factor 2: 0.3 * 0.3 = 0.09.
    EXPECT_DOUBLE_EQ(hom->prob, 0.09);
    EXPECT_DOUBLE_EQ(hom->genotypes.table[0]->rel_freq, 1.0);

    std::unique_ptr<TPhenotype> one(pheno(db, "AB", "Ab"));
    one->build_genotypes(candidates, &db, 0, false);
    EXPECT_EQ(genotype_list(*one), (std::vector<std::string>{"AB/Ab"}));
    // The second phenotype adds its one copy of AB to the 0.3 set above. Expansion accumulates in
    // the candidates and never resets them, so callers must clear or overwrite frequencies
    // themselves.
    EXPECT_DOUBLE_EQ(freq_of(candidates, "AB"), 1.3);
}

// Both ways of finding known genotypes (a scan for few, an index for many)
// must agree: re-expansion adds no genotype but counts the haplotypes again.
TEST(GenotypeExpansion, ReexpansionAddsNoGenotypeButCountsAgain) {
    for (const char* het : {"abC", "abcdef"}) {
        TAlleleDB db;
        TPopHaploDB candidates;
        std::string g1 = "ABCDEF";
        // Only the leading letters are replaced by lower case: "abC" gives abCDEF with two
        // heterozygous loci and 2 genotypes, "abcdef" six loci and 32 genotypes, enough to reach
        // both ways of searching.
        std::string g2 = std::string(het) + g1.substr(std::string(het).size());
        std::unique_ptr<TPhenotype> p(pheno(db, g1, g2));
        p->build_genotypes(candidates, &db, 0, false);
        const int genotypes = p->genotypes.count;
        const int H = p->hetero_loci;
        EXPECT_EQ(genotypes, 1 << (H - 1)) << het;
        p->build_genotypes(candidates, &db, 0, false);
        EXPECT_EQ(p->genotypes.count, genotypes) << het;
        // After a repeated expansion this field counts only the newly found genotypes, and there
        // are none.
        EXPECT_EQ(p->num_configurations, 0) << het;
        // In phase mode each haplotype belongs to exactly one genotype, so one expansion adds 1 to
        // it and two expansions make 2.
        for (int i = 0; i < candidates.candidates.count; ++i)
            EXPECT_DOUBLE_EQ(candidates.candidates.table[i]->freq, 2.0) << het;
        // Every genotype is another unordered pair.
        for (int i = 0; i < genotypes; ++i)
            for (int j = i + 1; j < genotypes; ++j) {
                const TGenotype* a = p->genotypes.table[i];
                const TGenotype* b = p->genotypes.table[j];
                // A pair and its mirror image are the same genotype, so both assignments of first
                // and second are compared.
                EXPECT_FALSE((a->first == b->first && a->second == b->second) ||
                             (a->first == b->second && a->second == b->first));
            }
    }
}

TEST(GenotypeExpansion, RecessiveAllelesBehindHomozygousLookingLoci) {
    TAlleleDB db;
    recessive_loci(db, "rs");
    TPopHaploDB candidates;
    std::unique_ptr<TPhenotype> p(pheno(db, "AB", "AB"));
    p->build_genotypes(candidates, &db, 1, false);
    EXPECT_EQ(p->homozygous, 0);
    // Each locus that looks homozygous may hide its recessive allele on the second haplotype. Two
    // such loci give 2^2 = 4 configurations, from none hidden to both.
    EXPECT_EQ(genotype_list(*p), (std::vector<std::string>{"AB/AB", "AB/rB", "AB/As", "AB/rs"}));
    // The recessive flag belongs to the candidate: rB contains a recessive allele and is marked,
    // AB is not.
    EXPECT_EQ(p->genotypes.table[1]->second->recessive, 1);
    EXPECT_EQ(p->genotypes.table[0]->first->recessive, 0);

    // A locus showing the recessive allele itself never changes.
    TPopHaploDB more;
    std::unique_ptr<TPhenotype> q(pheno(db, "As", "As"));
    q->build_genotypes(more, &db, 1, false);
    EXPECT_EQ(genotype_list(*q), (std::vector<std::string>{"As/As", "As/rs"}));
    EXPECT_EQ(q->num_configurations, 2);
    // All four configurations are counted although only two are distinct: As/As occurs twice and
    // brings 4 copies of As, As/rs occurs twice and brings 2 of As and 2 of rs.
    EXPECT_DOUBLE_EQ(freq_of(more, "As"), 6.0);
    EXPECT_DOUBLE_EQ(freq_of(more, "rs"), 2.0);

    // In recessive mode heterozygous loci are exchanged too, the first
    // included; each unordered pair is kept once, each occurrence counted.
    TPopHaploDB mixed;
    std::unique_ptr<TPhenotype> m(pheno(db, "AB", "CB"));
    m->build_genotypes(mixed, &db, 1, false);
    EXPECT_EQ(genotype_list(*m), (std::vector<std::string>{"AB/CB", "AB/Cs", "CB/As"}));
    EXPECT_EQ(m->num_configurations, 3);
    // The four configurations are AB/CB, CB/AB, AB/Cs and CB/As. The second repeats the first as
    // an unordered pair, so three genotypes stay, while AB is counted in three of the four.
    EXPECT_DOUBLE_EQ(freq_of(mixed, "AB"), 3.0);
    EXPECT_DOUBLE_EQ(freq_of(mixed, "CB"), 3.0);
    EXPECT_DOUBLE_EQ(freq_of(mixed, "Cs"), 1.0);
}

// Refused expansions: too many heterozygous loci, or more configurations than
// a signed 32-bit count holds (phase mode from 32 heterozygous loci,
// recessive mode from 31 loci).
TEST(GenotypeExpansion, OversizedExpansionsAreRefused) {
    struct Case {
        int loci;
        int heterozygous;
        int recessive;
    };
    // The rows sit at or beyond the limit of 2^31 - 1: 32 heterozygous loci already mean 2^31
    // phases, and so do 31 loci in recessive mode. The last row shows that recessive mode counts
    // all 40 loci, even with one heterozygous.
    const Case cases[] = {{33, 33, 0}, {40, 33, 0}, {32, 32, 0}, {31, 30, 1}, {40, 1, 1}};
    for (const Case& c : cases) {
        LogCapture log;
        TAlleleDB db;
        recessive_loci(db, std::string(c.loci, 'r').c_str());
        std::string g1;
        std::string g2;
        for (int l = 0; l < c.loci; ++l) {
            g1 += 'A';
            g2 += l < c.heterozygous ? 'C' : 'A';
        }
        TPopHaploDB candidates;
        std::unique_ptr<TPhenotype> p(pheno(db, g1, g2));
        p->build_genotypes(candidates, &db, c.recessive, false);
        EXPECT_EQ(p->genotypes.count, 0) << c.loci << "/" << c.heterozygous;
        // The refusal must come before the first insertion, otherwise the shared candidate list
        // would keep part of an expansion. The number of heterozygous loci is still determined.
        EXPECT_EQ(candidates.candidates.count, 0) << c.loci << "/" << c.heterozygous;
        EXPECT_EQ(p->hetero_loci, c.heterozygous);
        EXPECT_EQ(occurrences(log.text(), "\"TPhenotype::build_genotypes()\" : too many heterozygous loci"),
                  1)
            << c.loci << "/" << c.heterozygous;
    }
}

TEST(GenotypeExpansion, ConfigurationsAreCountedBeforeExpanding) {
    // What the haplotype estimation bounds before it expands: 2^(h-1) phases
    // in phase mode (or the number an earlier expansion fixed), 2^L in
    // recessive mode, in 64 bits and held where they pass them.
    struct Case {
        int loci, heterozygous, recessive, fixed;
        int64_t count;
    };
    // With no or one heterozygous locus there is one phase. In recessive mode 3/1 gives 2^3 = 8,
    // but 3/3 gives 4, as in phase mode, because no locus looks homozygous. 70 loci pass 64 bits
    // and are held at INT64_MAX.
    const Case cases[] = {{3, 0, 0, 0, 1},           {3, 1, 0, 0, 1},           {4, 3, 0, 0, 4},
                          {4, 3, 0, 3, 3},           {3, 1, 1, 0, 8},           {3, 3, 1, 0, 4},
                          {33, 33, 0, 0, 1LL << 32}, {70, 70, 0, 0, INT64_MAX}, {70, 2, 1, 0, INT64_MAX}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.loci) + "/" + std::to_string(c.heterozygous));
        LogCapture log;
        TAlleleDB db;
        recessive_loci(db, std::string(static_cast<std::size_t>(c.loci), 'r').c_str());
        std::string g1, g2;
        for (int l = 0; l < c.loci; ++l) {
            g1 += 'A';
            g2 += l < c.heterozygous ? 'C' : 'A';
        }
        std::unique_ptr<TPhenotype> p(pheno(db, g1, g2));
        // A number above zero set beforehand replaces the computed one in phase mode: the fixed 3
        // stands against the 4 phases of three heterozygous loci, and the expansion below stops at
        // 3 genotypes as well.
        p->num_configurations = c.fixed;
        EXPECT_EQ(p->configuration_count(c.recessive), c.count);
        // The expansion tries as many; in phase mode each is a genotype of
        // its own.
        if (c.count > 64 || (c.recessive && c.heterozygous < c.loci)) continue;
        TPopHaploDB candidates;
        p->build_genotypes(candidates, &db, c.recessive, false);
        EXPECT_EQ(p->genotypes.count, c.count);
    }
}

TEST(GenotypeExpansion, ProbabilityZeroKeepsTheShares) {
    TAlleleDB db;
    TPopHaploDB candidates;
    std::unique_ptr<TPhenotype> p(pheno(db, "AB", "ab"));
    p->build_genotypes(candidates, &db, 0, false);
    for (int i = 0; i < candidates.candidates.count; ++i)
        candidates.candidates.table[i]->freq = 0.25;
    p->update_gen_prob();
    const double share = p->genotypes.table[0]->rel_freq;
    // Each of the two genotypes has 2 * 0.25 * 0.25 = 0.125, half of the phenotype's 0.25.
    EXPECT_DOUBLE_EQ(share, 0.5);
    for (int i = 0; i < candidates.candidates.count; ++i)
        candidates.candidates.table[i]->freq = 0.0;
    p->update_gen_prob();
    EXPECT_DOUBLE_EQ(p->prob, 0.0);
    // With a sum of 0 there is nothing to divide by, so the shares of the previous step stay
    // instead of becoming NaN.
    EXPECT_DOUBLE_EQ(p->genotypes.table[0]->rel_freq, share);
}

// ---------------------------------------------------------------------------
// Phenotypes

TEST(Phenotype, EqualityIgnoresThePhase) {
    TAlleleDB db;
    std::unique_ptr<TPhenotype> p(pheno(db, "AB", "CD"));
    // Locus by locus both phenotypes show A with C and B with D; only the assignment to the
    // gametes differs. r shows B twice at the second locus and is another phenotype.
    std::unique_ptr<TPhenotype> q(pheno(db, "AD", "CB"));
    std::unique_ptr<TPhenotype> r(pheno(db, "AB", "CB"));
    EXPECT_TRUE(*p == *q);
    EXPECT_FALSE(*p == *r);
    TPhenotype empty;
    empty.count = 2;
    TPhenotype other;
    other.count = 2;
    // Without gametes there are no alleles to compare, and two such phenotypes with the same count
    // are equal.
    EXPECT_TRUE(empty == other);

    EXPECT_EQ(p->count_hetero_loci(), 2);
    EXPECT_EQ(r->count_hetero_loci(), 1);

    // The lowest bit comes first: 1, 1, 0 is 3 and becomes 0, 0, 1, which is 4.
    int bits[4] = {1, 1, 0, 0};
    TPhenotype::binary_inc(bits, 3);
    EXPECT_EQ(std::vector<int>(bits, bits + 4), (std::vector<int>{0, 0, 1, 0}));
    // The carry out of the last counted bit goes into the element after it, so an array for n bits
    // needs n + 1 elements. The set extra element signals that all patterns are used up.
    int full[3] = {1, 1, 0};
    TPhenotype::binary_inc(full, 2);
    EXPECT_EQ(std::vector<int>(full, full + 3), (std::vector<int>{0, 0, 1}));
}

TEST(Phenotype, CopiesAndRestrictions) {
    TAlleleDB db;
    TPopHaploDB candidates;
    std::unique_ptr<TPhenotype> p(pheno(db, "ABC", "abC", 2.0, "i1"));
    p->text1 = "ABC";
    p->build_genotypes(candidates, &db, 0, false);

    TPhenotype copy(*p);
    EXPECT_EQ(str_of(copy.id), "i1");
    EXPECT_NE(copy.gamete1, p->gamete1);
    EXPECT_EQ(names(*copy.gamete1), "ABC");
    EXPECT_EQ(copy.genotypes.count, 2);
    // A copy duplicates the gametes but not the candidates: its genotypes point to the same
    // haplotypes, which belong to the candidate list and have to outlive both phenotypes.
    EXPECT_EQ(copy.genotypes.table[1]->first, p->genotypes.table[1]->first);
    assign_to_itself(copy);
    EXPECT_EQ(copy.genotypes.count, 2);

    copy.set_pseudo_hapl(hap(db, "xyz"), 2);
    EXPECT_EQ(names(*copy.gamete1), "ABC");
    // The index is zero-based: 1 replaces the second gamete, and the call with 2 above left the
    // first one alone.
    copy.set_pseudo_hapl(hap(db, "xyz"), 1);
    EXPECT_EQ(names(*copy.gamete2), "xyz");

    // The leading 2 is the number of loci; then follow locus 2 and locus 0, so C comes before A in
    // the result.
    const int sel[] = {2, 2, 0};
    TPhenotype r;
    r.copy_restricted_pheno(sel, *p);
    EXPECT_EQ(names(*r.gamete1), "CA");
    EXPECT_EQ(names(*r.gamete2), "Ca");
    // The value is copied from the source, not counted again: the restricted pair CA and Ca
    // differs at one locus only. Genotypes are not carried over, since they describe haplotypes of
    // all loci.
    EXPECT_EQ(r.hetero_loci, 2);
    EXPECT_EQ(r.genotypes.count, 0);
    EXPECT_DOUBLE_EQ(r.count, 2.0);
    EXPECT_EQ(str_of(r.text1), "ABC");

    const int mask[] = {0, 1, 1};
    // r is reused on purpose: the new gametes must replace the earlier ones, not extend them.
    // Unlike the restricted copy above, this one leaves hetero_loci at 0, so code that needs the
    // number has to call count_hetero_loci.
    r.build_sub_phenotype(mask, *p);
    EXPECT_EQ(names(*r.gamete1), "BC");
    EXPECT_EQ(names(*r.gamete2), "bC");
    EXPECT_EQ(r.hetero_loci, 0);

    p->delete_pheno();
    // The gamete objects remain after delete_pheno and only lose their alleles, so they can still
    // be dereferenced.
    EXPECT_EQ(p->gamete1->alleles.count, 0);
    EXPECT_EQ(p->genotypes.count, 0);
    EXPECT_EQ(str_of(p->id), "");
}

TEST(Phenotype, LinkageEquilibriumProbability) {
    LogCapture log;
    TAlleleDB db;
    std::unique_ptr<TPhenotype> p(pheno(db, "A", "C"));
    allele(db, 0, "A")->count = 0.3;
    allele(db, 0, "C")->count = 0.2;
    // A heterozygote gets 2 * 0.3 * 0.2 = 0.12, with the allele counts read as frequencies.
    EXPECT_DOUBLE_EQ(p->link_equil_pheno_prob(), 0.12);
    allele(db, 0, "C")->present = 0;
    // The factor of the allele that is not present is left out, while the 2 for heterozygosity
    // stays: 2 * 0.3 = 0.6. The event is logged once.
    EXPECT_DOUBLE_EQ(p->link_equil_pheno_prob(), 0.6);
    EXPECT_EQ(occurrences(log.text(), "attempt to do computation on non-selected alleles"), 1);
    TPhenotype none;
    // Without loci the product is empty and therefore 1.
    EXPECT_DOUBLE_EQ(none.link_equil_pheno_prob(), 1.0);
}

TEST(Phenotype, ReadDataChecksAnAlleleText) {
    LogCapture log;
    TPhenotype p;
    std::istringstream microsat("12 14");
    EXPECT_FALSE(p.read_data(microsat, MICROSAT, '?'));
    EXPECT_NE(log.text().find("\"TPhenotype::read_data\" : invalid data type"), std::string::npos);

    // Leading blanks are skipped and the run x01-1 is consumed up to and including the one blank
    // that ends it, which leaves the stream at the next word.
    std::istringstream rflp("  x01-1 rest");
    EXPECT_TRUE(p.read_data(rflp, RFLP, '?'));
    std::string rest;
    std::getline(rflp, rest);
    EXPECT_EQ(rest, "rest"); // the blank that ended the run was read
    std::istringstream brace("  }01");
    // The leading blanks are skipped here too, so it is the brace that makes the reading fail and
    // not the blank before it.
    EXPECT_FALSE(p.read_data(brace, STANDARD, '?'));
    EXPECT_NE(log.text().find("invalid character while reading phenotype"), std::string::npos);
    std::istringstream frequency("anything");
    EXPECT_TRUE(p.read_data(frequency, FREQUENCY, '?'));
}

// Phenotype #1 whose three genotypes carry 0.6, 0.3 and 0.1 of its
// probability, with the row numbers of an earlier haplotype table.
TEST(Phenotype, GenotypeTableOfOnePhenotype) {
    TAlleleDB db;
    TPopHaploDB candidates;
    TPopHaplotype* x = candidates.insert(hap(db, "X"), 0.5);
    TPopHaplotype* y1 = candidates.insert(hap(db, "Y"), 0.06);
    TPopHaplotype* y2 = candidates.insert(hap(db, "Z"), 0.03);
    TPopHaplotype* y3 = candidates.insert(hap(db, "W"), 0.01);
    x->number = 1;
    y1->number = 2;
    y2->number = -1;
    y3->number = 3;
    TPhenotype p;
    p.id = "ind1";
    p.count = 1.0;
    // The genotypes are added with the rarest first, so the table can only start with the most
    // frequent one if printing sorts them.
    for (TPopHaplotype* y : {y3, y1, y2}) {
        TGenotype* g = new TGenotype;
        g->first = x;
        g->second = y;
        p.genotypes.Add(g);
    }
    std::ostringstream out;
    // The index 0 is printed as number 1. Expected frequencies are 2 * 0.5 * 0.06 = 0.06, then
    // 0.03 and 0.01, a sum of 0.1. At the limit 0.5 only the share 0.6 is listed, although the
    // heading still counts all three.
    p.printGenotypeFreqs(out, 0, 0.5);
    const std::string expected = "\n================\n"
                                 "Phenotype #    1\n"
                                 "================\n"
                                 "  Name\t  Abs. Freq.\t Rel. Freq.\n"
                                 "  ind1\t      1\t          0.100000\n\n"
                                 "List of genotypes (    3)\n"
                                 "-------------------------\n"
                                 "Gen. #\t  Rel. Freq.\t  Exp. Freq.\t   Hapl. IDs\tHaplotypes\n"
                                 "    1\t    0.600000\t    0.060000\t           1\tX \n"
                                 "     \t            \t            \t           2\tY \n";
    EXPECT_EQ(out.str(), expected);
    // The sort changes the phenotype itself: afterwards its genotypes stand in falling order of
    // frequency, so no index taken before printing may be used after it.
    EXPECT_EQ(p.genotypes.table[0]->second, y1);
    EXPECT_EQ(p.genotypes.table[1]->second, y2);
    EXPECT_EQ(p.genotypes.table[2]->second, y3);

    TPhenotype bare;
    std::ostringstream undefined;
    // A phenotype that was never expanded gets this single line instead of a table, whatever its
    // index.
    bare.printGenotypeFreqs(undefined, 4, 0.0);
    EXPECT_EQ(undefined.str(), "\nGenotypes are undefined for this phenotype...\n");
}

// The genotype tables name the haplotypes by the numbers of the haplotype
// table printed before them, negative for the unlisted ones.
TEST(Phenotype, GenotypeTablesReuseTheHaplotypeNumbers) {
    TAlleleDB db;
    TPhenDB sample;
    sample.Add(pheno(db, "AB", "ab", 1.0, "first"));
    TPopHaploDB candidates;
    sample.build_all_genotypes(candidates, &db, 0);
    // ab, AB, aB, Ab in list order; aB and Ab below the output threshold.
    const double f[4] = {0.5, 0.5, 0.0, 0.0};
    for (int i = 0; i < 4; ++i)
        candidates.candidates.table[i]->freq = f[i];
    std::ostringstream out;
    // The haplotype table must come first, since printing it assigns the numbers that the genotype
    // table then shows.
    candidates.print(out, 0, 0.01);
    sample.printGenotypeFrequencies(out, 0.0);
    const std::string text = out.str();
    EXPECT_NE(text.find("\n\n-------------------------------------------\n"
                        "Maximum-likelihood frequencies of genotypes\n"
                        "-------------------------------------------\n\n"
                        "(Haplotypes that are not listed above have a negative id)\n\n"),
              std::string::npos);
    EXPECT_NE(text.find("    1\t    1.000000\t    0.500000\t           1\tA B \n"
                        "     \t            \t            \t           2\ta b \n"),
              std::string::npos)
        << text;
    // Both unlisted haplotypes are numbered in name order, not list order: Ab gets -1 and aB -2,
    // though aB was inserted earlier.
    EXPECT_EQ(candidates.candidates.table[2]->number, -2); // aB sorts after Ab
    EXPECT_EQ(candidates.candidates.table[3]->number, -1);
}

// Every plain writer on the two-phenotype fixture: before the expansion a
// phenotype is written with its two gametes, afterwards with the shares of
// its genotypes (AB/ab 2(.4)(.1) = .08 and Ab/aB 2(.3)(.2) = .12 of .2; the
// homozygote .16 of .16).
TEST(PhenotypeWriters, PhenotypesGenotypesAndTheirLists) {
    TwoPhenotypes s;
    const std::string heterozygote = "              7        2.000 A B \n"
                                     "                             a b \n";
    const std::string homozygote = "              8        1.000 A B \n"
                                   "                             A B \n";
    std::ostringstream one;
    one << *s.list.table[0];
    EXPECT_EQ(one.str(), heterozygote);
    std::ostringstream unexpanded;
    s.list.table[0]->print_detailed_genotypes(unexpanded);
    // Without genotypes the detailed writer falls back to the two gametes, the same text as the
    // plain writer.
    EXPECT_EQ(unexpanded.str(), heterozygote);
    std::ostringstream both;
    both << s.list;
    EXPECT_EQ(both.str(), heterozygote + "\n" + homozygote + "\n");

    s.expand({0.1, 0.4, 0.2, 0.3});
    const TGenotype& first = *s.list.table[0]->genotypes.table[0];
    std::ostringstream genotype;
    genotype << first;
    EXPECT_EQ(genotype.str(), "      0.08000 A B \n"
                              "              a b \n");
    std::ostringstream share;
    // The second argument is the divisor: 0.08 / 0.2 = 0.4. Given the phenotype's probability, the
    // writer shows the genotype's share instead of its expected frequency.
    s.list.table[0]->genotypes.table[0]->print_genot(share, 0.2);
    EXPECT_EQ(share.str(), "      0.40000 A B \n"
                           "              a b \n");

    std::ostringstream detailed;
    s.list.print_all_genotypes(detailed);
    EXPECT_EQ(detailed.str(), "\n\nList of detailed genotypes\n"
                              "==========================\n\n"
                              "7          2.000\n"
                              "      0.40000 A B \n"
                              "              a b \n"
                              "      0.60000 A b \n"
                              "              a B \n"
                              "8          1.000\n"
                              "      1.00000 A B \n"
                              "              A B \n");

    // A genotype of expected frequency 0 is left out.
    s.candidates.candidates.table[2]->freq = 0.0; // aB
    // The writers show stored values, so the changed candidate takes effect only after this
    // update. Ab/aB falls to 0, the phenotype's probability to 0.08, and the share of AB/ab rises
    // from 0.4 to 1.
    s.list.update_genotypes();
    std::ostringstream without;
    s.list.table[0]->print_detailed_genotypes(without);
    EXPECT_EQ(without.str(), "7          2.000\n"
                             "      1.00000 A B \n"
                             "              a b \n");
}

TEST(PhenotypeWriters, ProjectTextIsEscapedAndKeepsItsColumn) {
    // Identifiers and allele names come from the project; the columns are
    // counted in the characters a reader sees.
    TAlleleDB db;
    const TPopHaplotype first = hap(db, "&<");
    const TPopHaplotype second = hap(db, "'>");
    TPhenotype p(&first, &second, 1);
    p.id = "<i>";
    std::ostringstream out;
    out << p;
    // Twelve blanks and the three visible characters of <i> fill the 15-character column that "7"
    // fills with 14 blanks. Padding by the length of the escaped text would shift the frequency.
    EXPECT_EQ(out.str(), "            &lt;i&gt;        1.000 &amp; &lt; \n"
                         "                             &#39; &gt; \n");
}

// The genotype table recomputes the expected frequencies with the inbreeding
// weights of the haplotypes: a homozygote p^2 (1 + p (1 - p) w), any other
// genotype 2 p1 p2 (1 - w2), w2 the weight of its second haplotype.
TEST(PhenotypeWriters, GenotypeFrequencyTableWithInbreedingWeights) {
    TwoPhenotypes s;
    s.expand({0.1, 0.4, 0.2, 0.3});
    // ab, AB, aB, Ab: weights and the numbers of an earlier haplotype table.
    const double w[4] = {0.2, 0.5, 0.25, 0.0};
    const int number[4] = {4, 1, -1, 2};
    for (int i = 0; i < 4; ++i) {
        s.candidates.candidates.table[i]->inbreeding_weight = w[i];
        s.candidates.candidates.table[i]->number = number[i];
    }
    // AB/ab: 2 (.4)(.1)(1 - .2) = .064; Ab/aB: 2 (.3)(.2)(1 - .25) = .09;
    // sum .154, shares .09/.154 = .584416 and .064/.154 = .415584.
    // AB/AB: .4^2 (1 + .4 (.6)(.5)) = .1792.
    std::ostringstream out;
    s.list.printGenotypeFrequencies(out, 0.0);
    // The heading Name above the identifier is right-aligned to its length plus two: "ind1" in the
    // earlier table gives two leading blanks, while the one-character "7" leaves no room for any.
    const std::string heads = "Gen. #\t  Rel. Freq.\t  Exp. Freq.\t   Hapl. IDs\tHaplotypes\n";
    const std::string expected = "\n\n-------------------------------------------\n"
                                 "Maximum-likelihood frequencies of genotypes\n"
                                 "-------------------------------------------\n\n"
                                 "(Haplotypes that are not listed above have a negative id)\n\n"
                                 "\n================\n"
                                 "Phenotype #    1\n"
                                 "================\n"
                                 "Name\t  Abs. Freq.\t Rel. Freq.\n"
                                 "  7\t      2\t          0.154000\n\n"
                                 "List of genotypes (    2)\n"
                                 "-------------------------\n" +
                                 heads +
                                 "    1\t    0.584416\t    0.090000\t           2\tA b \n"
                                 "     \t            \t            \t          -1\ta B \n"
                                 "    2\t    0.415584\t    0.064000\t           1\tA B \n"
                                 "     \t            \t            \t           4\ta b \n"
                                 "\n================\n"
                                 "Phenotype #    2\n"
                                 "================\n"
                                 "Name\t  Abs. Freq.\t Rel. Freq.\n"
                                 "  8\t      1\t          0.179200\n\n"
                                 "List of genotypes (    1)\n"
                                 "-------------------------\n" +
                                 heads +
                                 "    1\t    1.000000\t    0.179200\t           1\tA B \n"
                                 "     \t            \t            \t           1\tA B \n";
    EXPECT_EQ(out.str(), expected);
    // Printing replaces the probabilities of the expectation step: 0.2 and 0.16 become 0.154 and
    // 0.1792. Code that needs the unweighted values must run update_genotypes again.
    EXPECT_NEAR(s.list.table[0]->prob, 0.154, 1e-15);
    EXPECT_NEAR(s.list.table[1]->prob, 0.1792, 1e-15);
    // With the weights Ab/aB (0.09) ranks before AB/ab (0.064), and the genotypes stay in this new
    // order after printing.
    EXPECT_EQ(genotype_list(*s.list.table[0]), (std::vector<std::string>{"Ab/aB", "AB/ab"}));
}

// ---------------------------------------------------------------------------
// Phenotype data base: likelihood, E and M steps, list operations

TEST(PhenotypeList, LogLikelihoods) {
    TAlleleDB db;
    TPhenDB sample;
    sample.Add(pheno(db, "A", "A", 3.0));
    sample.Add(pheno(db, "A", "C", 1.0));
    sample.table[0]->prob = 0.5;
    sample.table[1]->prob = 0.25;
    // Each logarithm is weighted by the phenotype's count: 3 ln 0.5 + ln 0.25 = 5 ln 0.5.
    EXPECT_NEAR(sample.calc_ln_likelihood(), -3.4657359, 1e-7);
    EXPECT_DOUBLE_EQ(sample.ln_likelihood, 3 * std::log(0.5) + std::log(0.25));
    sample.table[1]->prob = 0.0;
    // One impossible phenotype fixes the result at this large negative value. No logarithm of 0
    // enters the sum, so the result stays finite, and it is stored as well as returned.
    EXPECT_EQ(sample.calc_ln_likelihood(), -3.4028234663852886e38);
    EXPECT_EQ(sample.ln_likelihood, -3.4028234663852886e38);
    TPhenDB empty;
    EXPECT_EQ(empty.calc_ln_likelihood(), 0.0);

    allele(db, 0, "A")->count = 0.75;
    allele(db, 0, "C")->count = 0.25;
    // A computation from allele counts alone: 0.75 * 0.75 for the homozygote, three times, and 2 *
    // 0.75 * 0.25 for the heterozygote. The prob of 0 set above has no part in it.
    EXPECT_NEAR(sample.link_equil_ln_likelihood(), 3 * std::log(0.5625) + std::log(2 * 0.75 * 0.25), 1e-12);
}

// One EM iteration on a double heterozygote and a homozygote, against the
// expected gene-copy counts worked out by hand.
TEST(PhenotypeList, ExpectationAndMaximisationSteps) {
    TAlleleDB db;
    TPhenDB sample;
    sample.Add(pheno(db, "AB", "ab"));
    sample.Add(pheno(db, "AB", "AB"));
    TPopHaploDB candidates;
    EXPECT_EQ(sample.build_all_genotypes(candidates, &db, 0), 1);
    // The frequencies below are assigned by index, so a changed insertion order has to stop the
    // test here rather than fail in the arithmetic.
    ASSERT_EQ(listing(candidates), (std::vector<std::string>{"ab", "AB", "aB", "Ab"}));
    const double f[4] = {0.1, 0.4, 0.2, 0.3};
    for (int i = 0; i < 4; ++i)
        candidates.candidates.table[i]->freq = f[i];
    sample.update_genotypes();
    // Double heterozygote: AB/ab 2(.4)(.1) = .08, Ab/aB 2(.3)(.2) = .12.
    EXPECT_DOUBLE_EQ(sample.table[0]->prob, 0.2);
    EXPECT_DOUBLE_EQ(sample.table[1]->prob, 0.16);
    sample.update_hapl_freq(candidates);
    // The old frequencies are replaced, not added to. The 0.4 is the share 0.08 / 0.2 of AB/ab and
    // only happens to equal the former frequency of AB; the homozygote adds its two copies. All
    // counts sum to 4, two per individual, and are not normalised.
    EXPECT_DOUBLE_EQ(freq_of(candidates, "AB"), 0.4 + 2.0);
    EXPECT_DOUBLE_EQ(freq_of(candidates, "ab"), 0.4);
    EXPECT_DOUBLE_EQ(freq_of(candidates, "Ab"), 0.6);
    EXPECT_DOUBLE_EQ(freq_of(candidates, "aB"), 0.6);
    EXPECT_NEAR(sample.calc_ln_likelihood(), std::log(0.2) + std::log(0.16), 1e-12);
}

TEST(PhenotypeList, CountsAndFrequencies) {
    TAlleleDB db;
    TPhenDB sample;
    EXPECT_EQ(sample.num_loci(), 0);
    sample.Add(pheno(db, "AC", "AC", 1.0));
    sample.Add(pheno(db, "AC", "AG", 1.0));
    sample.Add(pheno(db, "AG", "AG", 2.0));
    EXPECT_EQ(sample.num_loci(), 2);
    sample.convert_freq_to_real();
    // Counts are divided by their total: 1 / 4 and 2 / 4.
    EXPECT_DOUBLE_EQ(sample.table[0]->rel_freq, 0.25);
    EXPECT_DOUBLE_EQ(sample.table[2]->rel_freq, 0.5);
    sample.table[0]->count = 2.7;
    sample.table[1]->count = 1.2;
    sample.table[2]->count = 0.0;
    // The counts add up to 3.9, and the result 3 shows that fractions are dropped; rounding would
    // give 4.
    EXPECT_EQ(sample.nb_individuals(), 3);

    TPhenDB copy;
    copy = sample;
    copy.ln_likelihood = 1.0;
    assign_to_itself(copy);
    EXPECT_EQ(copy.count, 3);
    // Assignment duplicates the phenotypes, so the two lists can be changed and destroyed
    // independently. Assigning the copy to itself must not empty it first.
    EXPECT_NE(copy.table[0], sample.table[0]);
    EXPECT_DOUBLE_EQ(copy.table[0]->count, 2.7);
}

TEST(PhenotypeList, ExplodeBaseGivesOnePhenotypePerIndividual) {
    LogCapture log;
    TAlleleDB db;
    TPhenDB sample;
    sample.Add(pheno(db, "A", "A", 3.0, "a"));
    sample.Add(pheno(db, "A", "C", 1.0, "b"));
    sample.Add(pheno(db, "C", "C", 0.0, "none"));
    sample.Add(pheno(db, "C", "G", 0.5, "half"));
    sample.Add(pheno(db, "G", "G", 2.99995, "c"));
    sample.table[0]->rel_freq = 0.75;
    sample.table[1]->rel_freq = 0.25;
    // 3 + 1 + 0 + 0 + 3: half an individual gives none, while 2.99995 is near enough to 3 to count
    // as three, so a count that lost a little precision does not lose an individual.
    EXPECT_EQ(sample.individuals_one_by_one(), 7);
    sample.explode_base();
    // Phenotypes of no whole individual are dropped; copies go to the end.
    EXPECT_EQ(phenotype_ids(sample), (std::vector<std::string>{"a", "b", "c", "a", "a", "c", "c"}));
    for (int i = 0; i < sample.count; ++i)
        EXPECT_DOUBLE_EQ(sample.table[i]->count, 1.0);
    // The relative frequency is shared among the copies: 0.75 / 3 = 0.25 for each of the three
    // "a", and the single "b" keeps its 0.25.
    EXPECT_DOUBLE_EQ(sample.table[0]->rel_freq, 0.25);
    EXPECT_DOUBLE_EQ(sample.table[3]->rel_freq, 0.25);
    EXPECT_DOUBLE_EQ(sample.table[1]->rel_freq, 0.25);
    EXPECT_EQ(log.text().find("number of phenotypes changed"), std::string::npos);
}

TEST(PhenotypeList, RedundantPhenotypesMergeIntoTheFirst) {
    TAlleleDB db;
    TPhenDB sample;
    sample.Add(pheno(db, "AC", "BD", 1.0, "p"));
    sample.Add(pheno(db, "AC", "AC", 2.0, "q"));
    sample.Add(pheno(db, "BD", "AC", 3.0, "r"));
    sample.Add(pheno(db, "AD", "BC", 4.0, "s"));
    sample.Add(pheno(db, "AC", "AC", 5.0, "t"));
    for (int i = 0; i < sample.count; ++i)
        sample.table[i]->rel_freq = sample.table[i]->count / 15.0;
    // p, r and s all show A with B and C with D, in different phases, so they merge: 1 + 3 + 4 =
    // 8. The homozygotes q and t give 2 + 5 = 7. The first of each group stays, with its
    // identifier.
    sample.check_pheno_redundancy();
    EXPECT_EQ(phenotype_ids(sample), (std::vector<std::string>{"p", "q"}));
    EXPECT_DOUBLE_EQ(sample.table[0]->count, 8.0);
    EXPECT_DOUBLE_EQ(sample.table[0]->rel_freq, 8.0 / 15.0);
    EXPECT_DOUBLE_EQ(sample.table[1]->count, 7.0);
    EXPECT_EQ(sample.table[0]->duplicate, 0);

    // Phenotypes without gametes match on their counts.
    TPhenDB bare;
    for (double c : {1.0, 2.0, 1.0}) {
        TPhenotype* p = new TPhenotype;
        p->count = c;
        bare.Add(p);
    }
    bare.check_pheno_redundancy();
    EXPECT_EQ(bare.count, 2);
    // The merged phenotype now has the count 2, the same as its neighbour, yet both remain:
    // comparison uses the counts from before the merge, so a sum causes no second merge.
    EXPECT_DOUBLE_EQ(bare.table[0]->count, 2.0);
}

TEST(PhenotypeList, RestrictedLists) {
    TAlleleDB db;
    TPhenDB sample;
    sample.Add(pheno(db, "ABC", "abC", 2.0, "i1"));
    sample.Add(pheno(db, "aBc", "ABC", 1.0, "i2"));
    for (int i = 0; i < sample.count; ++i)
        sample.table[i]->count_hetero_loci();
    sample.ln_likelihood = -7.0;
    TPhenDB pair;
    // Two loci are selected, 0 and 2, so aBc becomes ac.
    const int sel[] = {2, 0, 2};
    pair.create_temp_PhenDB(sel, sample);
    ASSERT_EQ(pair.count, 2);
    EXPECT_EQ(names(*pair.table[1]->gamete1), "ac");
    // hetero_loci is taken over from the full phenotype, where two loci differ, although only one
    // of them is selected. The likelihood is carried along in the same way and still describes all
    // loci.
    EXPECT_EQ(pair.table[0]->hetero_loci, 2);
    EXPECT_DOUBLE_EQ(pair.ln_likelihood, -7.0);

    const int mask[] = {1, 1, 0};
    // The source is the list being rebuilt, so the method must not discard its phenotypes before
    // it has read them.
    sample.build_sub_PhenDB(mask, sample);
    ASSERT_EQ(sample.count, 2);
    EXPECT_EQ(names(*sample.table[0]->gamete2), "ab");
    EXPECT_EQ(sample.table[0]->hetero_loci, 0);
}

// Memory reports of the list operations that allocate: both restricted
// copies report under the name of the first, the redundancy check under its
// own, and each report ends the run.
TEST(PhenotypeResampling, SamplingFromHaplotypeFrequencies) {
    TAlleleDB db;
    TPopHaploDB single;
    single.insert(hap(db, "AC"), 1.0);
    initialize_ran3(-7);
    TPhenDB drawn(3, single);
    EXPECT_EQ(phenotype_ids(drawn), (std::vector<std::string>{"0", "1", "2"}));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(names(*drawn.table[i]->gamete1), "AC");
        // The gametes are compared by value: both equal the only haplotype there is. Its frequency
        // of 1 makes every draw below 1 select it.
        EXPECT_EQ(*drawn.table[i]->gamete1, *drawn.table[i]->gamete2);
        EXPECT_DOUBLE_EQ(drawn.table[i]->count, 1.0);
    }

    // Each gamete is the haplotype that select_haplotype gives for the next
    // ran3 draw.
    TPopHaploDB two;
    two.insert(hap(db, "AC"), 0.3);
    two.insert(hap(db, "GT"), 0.7);
    initialize_ran3(-8);
    TPhenDB sample(20, two);
    initialize_ran3(-8);
    int32_t one = 1;
    for (int i = 0; i < 20; ++i) {
        // The first gamete is drawn before the second. The two checks are separate statements so
        // that the replay uses the draws in the same order.
        EXPECT_EQ(*sample.table[i]->gamete1, *two.select_haplotype(ran3(&one)));
        EXPECT_EQ(*sample.table[i]->gamete2, *two.select_haplotype(ran3(&one)));
    }
}

// A list whose frequencies are all 0 gives no haplotype for any draw: the
// construction reports each failure and gives up after the 101st.
TEST(PhenotypeResampling, SamplingGivesUpAfterAHundredFailedDraws) {
    LogCapture log;
    TAlleleDB db;
    TPopHaploDB zero;
    zero.insert(hap(db, "AC"), 0.0);
    zero.insert(hap(db, "GT"), 0.0);
    TPhenDB drawn(5, zero);
    EXPECT_EQ(drawn.count, 0);
    EXPECT_EQ(
        occurrences(log.text(), "\"TPhenDB::create_random_list()\" : unable to find specified allele\n"),
        101);
}

TEST(PhenotypeResampling, TwoLocusResampling) {
    TAlleleDB db;
    recessive_loci(db, "rs");
    TPopHaploDB dbA;
    TPopHaploDB dbB;
    dbA.insert(hap(db, "r"), 0.5);
    dbA.insert(hap(db, "A"), 0.4995);
    // hap would put a single letter at locus 0, so the haplotypes of the second list are built
    // from alleles of locus 1 directly.
    TPopHaplotype bs;
    bs.alleles.Add(allele(db, 1, "s"));
    TPopHaplotype bB;
    bB.alleles.Add(allele(db, 1, "B"));
    dbB.insert(bs, 0.25);
    dbB.insert(bB, 0.75);

    TPhenDB sample;
    sample.Add(pheno(db, "AB", "AB"));
    int32_t seed = 1;
    {
        LogCapture log;
        // The sum is now 0.9985 and is refused, while the 0.9995 used below passes: a small
        // rounding loss is tolerated, a larger one is not. The refusal also removes the phenotype
        // that was in the list.
        dbA.candidates.table[1]->freq = 0.4985;
        sample.resample(10, dbA, dbB, seed, &db);
        EXPECT_EQ(sample.count, 0);
        EXPECT_NE(log.text().find("     TPhenDB::resample:  summ of freqs is not 1\n"), std::string::npos);
    }
    dbA.candidates.table[1]->freq = 0.4995;
    initialize_ran3(-21);
    sample.resample(40, dbA, dbB, seed, &db);
    ASSERT_EQ(sample.count, 40);
    // Gene copies are numbered through the sample: individual i owns 2i and 2i + 1, so the third
    // one is called 4 and its second gamete 5.
    EXPECT_EQ(str_of(sample.table[2]->id), "4");
    EXPECT_EQ(str_of(sample.table[2]->gamete2->id), "5");
    EXPECT_DOUBLE_EQ(sample.table[2]->rel_freq, 1.0 / 40);
    // Replayed: four draws per individual, a recessive allele hidden by the
    // other allele of its locus.
    initialize_ran3(-21);
    int32_t replay = 1;
    auto pick = [&](TPopHaploDB& d) {
        const double u = ran3(&replay);
        double cum = 0.0;
        for (int i = 0; i < d.candidates.count; ++i) {
            cum += d.candidates.table[i]->freq;
            if (u <= cum) return d.candidates.table[i]->alleles.table[0];
        }
        // The frequencies sum to 0.9995 only, so a draw above that passes the whole list; the last
        // haplotype takes it.
        return d.candidates.table[d.candidates.count - 1]->alleles.table[0];
    };
    TAllele* r = allele(db, 0, "r");
    TAllele* s = allele(db, 1, "s");
    for (int i = 0; i < 40; ++i) {
        TAllele* a1 = pick(dbA);
        TAllele* b1 = pick(dbB);
        TAllele* a2 = pick(dbA);
        TAllele* b2 = pick(dbB);
        // The order of the two checks matters. With r and A drawn, a1 first becomes A and the
        // second check finds nothing to do; with A and r, a2 becomes A. Only r with r stays
        // recessive.
        if (a1 == r) a1 = a2;
        if (a2 == r) a2 = a1;
        if (b1 == s) b1 = b2;
        if (b2 == s) b2 = b1;
        EXPECT_EQ(sample.table[i]->gamete1->alleles.table[0], a1);
        EXPECT_EQ(sample.table[i]->gamete1->alleles.table[1], b1);
        EXPECT_EQ(sample.table[i]->gamete2->alleles.table[0], a2);
        EXPECT_EQ(sample.table[i]->gamete2->alleles.table[1], b2);
        // Masking shows each phenotype either homozygous-looking for its
        // recessive alleles or free of them.
        EXPECT_EQ(a1 == r, a2 == r);
    }

    TPopHaploDB unused;
    sample.resample(5, unused, seed, &db);
    EXPECT_EQ(sample.count, 0);
}

// Permuting the first-locus alleles keeps them all and leaves the second
// locus alone; the draws come from ran3 alone.
TEST(PhenotypeResampling, AllelePermutationKeepsTheAlleles) {
    LogCapture log;
    TAlleleDB db;
    TPhenDB sample;
    const char* rows[][2] = {{"AB", "CD"}, {"CB", "CB"}, {"GD", "AB"},
                             {"TB", "AD"}, {"AB", "AB"}, {"GD", "TB"}};
    for (auto& r : rows)
        sample.Add(pheno(db, r[0], r[1]));
    const std::vector<const TAllele*> first = first_locus(sample);
    const std::vector<const TAllele*> second = first_locus(sample, 1);

    int two = 2;
    int32_t seed = 1;
    // The pool holds both gametes of all six phenotypes, 12 gene copies, so an allele can move to
    // another individual as well as to the other gamete.
    initialize_ran3(-5);
    sample.permute_alleles(&two, seed);
    const std::vector<const TAllele*> permuted = first_locus(sample);
    EXPECT_EQ(tally(permuted), tally(first));
    EXPECT_EQ(first_locus(sample, 1), second);
    EXPECT_NE(permuted, first);

    initialize_ran3(-5);
    int32_t replay = 1;
    std::vector<const TAllele*> expected = first;
    const int M = static_cast<int>(expected.size());
    // Position l exchanges with one from l to M - 1. The last step can only pick itself but still
    // uses a draw, which matters to whatever draws next.
    for (int l = 0; l < M; ++l)
        std::swap(expected[l], expected[static_cast<int>(l + ran3(&replay) * (M - l))]);
    EXPECT_EQ(permuted, expected);

    // Three selected loci: reported, then the same permutation.
    int three = 3;
    TPhenDB again;
    for (auto& r : rows)
        again.Add(pheno(db, r[0], r[1]));
    initialize_ran3(-5);
    again.permute_alleles(&three, seed);
    // The wrong number of loci is reported but does not stop the permutation: the same seed gives
    // the same result as with two loci.
    EXPECT_EQ(first_locus(again), expected);
    EXPECT_NE(log.text().find("\"TPhenDB::permute_alleles()\" : invalid number of selected loci"),
              std::string::npos);
}

// The statistic is the G test of Hardy-Weinberg proportions,
// 2 sum O ln(O / E) over the genotype classes.
TEST(PhenotypeStatistics, HardyWeinbergLikelihoodRatio) {
    struct Genotypes {
        const char* a;
        const char* b;
        double n;
    };
    auto sample_of = [](TAlleleDB& db, const std::vector<Genotypes>& g, TPhenDB& sample) {
        for (const Genotypes& x : g)
            sample.Add(pheno(db, x.a, x.b, x.n));
    };
    {
        TAlleleDB db;
        TPhenDB sample;
        sample_of(db, {{"A", "A", 50}, {"A", "B", 0}, {"B", "B", 50}, {"?", "A", 7}}, sample);
        int dof = -1;
        // The 7 individuals with the missing symbol are left out, so N = 100 and both allele
        // frequencies are 1/2. Each homozygote is expected 25 times: 2 * (50 ln 2 + 50 ln 2) = 200
        // ln 2. The empty class AB adds 0.
        EXPECT_NEAR(sample.hw_chi_stat(&db, 0, '?', dof), 200 * std::log(2.0), 1e-9);
        EXPECT_NEAR(sample.hw_chi_stat(&db, 0, '?', dof), 138.629, 5e-4);
        EXPECT_EQ(dof, 1);
    }
    {
        TAlleleDB db;
        TPhenDB sample;
        const std::vector<Genotypes> g = {{"A", "A", 12}, {"A", "B", 30}, {"B", "B", 25},
                                          {"A", "C", 9},  {"C", "B", 14}, {"C", "C", 10}};
        sample_of(db, g, sample);
        double N = 0;
        double m[3] = {0, 0, 0};
        for (const Genotypes& x : g) {
            N += x.n;
            // Both alleles of each genotype are counted, homozygotes twice: A occurs 24 + 30 + 9 =
            // 63 times among the 200 gene copies.
            m[x.a[0] - 'A'] += x.n;
            m[x.b[0] - 'A'] += x.n;
        }
        double G = 0.0;
        for (const Genotypes& x : g) {
            const double p = m[x.a[0] - 'A'] / (2 * N);
            const double q = m[x.b[0] - 'A'] / (2 * N);
            // For A with B this is 2 * 100 * 0.315 * 0.47 = 29.61 expected against 30 observed.
            const double E = x.a[0] == x.b[0] ? N * p * p : 2 * N * p * q;
            G += 2 * x.n * std::log(x.n / E);
        }
        int dof = 0;
        EXPECT_NEAR(sample.hw_chi_stat(&db, 0, '?', dof), G, 1e-9);
        // k alleles give k (k - 1) / 2 degrees of freedom: 3 for three alleles, 1 for the two
        // above.
        EXPECT_EQ(dof, 3);
    }
    {
        TAlleleDB db;
        TPhenDB sample;
        sample_of(db, {{"A", "A", 10}}, sample);
        // Starting from 5 shows that dof is written even when a single allele leaves nothing to
        // test.
        int dof = 5;
        EXPECT_EQ(sample.hw_chi_stat(&db, 0, '?', dof), 0.0);
        EXPECT_EQ(dof, 0);
    }
    {
        LogCapture log;
        TAlleleDB db;
        TPhenDB sample;
        sample_of(db, {{"AB", "AB", 10}}, sample);
        int dof = 5;
        // The test is defined for one locus. Two loci are reported and give -1000, a value the
        // statistic itself cannot take.
        EXPECT_EQ(sample.hw_chi_stat(&db, 0, '?', dof), -1000.0);
        EXPECT_NE(log.text().find("\"TPhenDB::hw_chi_stat\" : invalid number of selected loci"),
                  std::string::npos);
    }
}

TEST(PhenotypeStatistics, DegreesOfFreedomMultinomialAndSimilarity) {
    TAlleleDB db;
    TPhenDB pairs;
    pairs.Add(pheno(db, "AX", "CY", 2.0));
    pairs.Add(pheno(db, "GX", "AX", 1.0));
    EXPECT_EQ(pairs.get_num_of_deg_freed(), 2);
    // The multinomial coefficient of the counts 2 and 1: 3! / (2! * 1!) = 3.
    EXPECT_NEAR(pairs.calc_ln_multinom(), std::log(3.0), 1e-12);
    TPhenDB singles;
    singles.Add(pheno(db, "A", "C"));
    EXPECT_EQ(singles.get_num_of_deg_freed(), 1);
    TPhenDB empty;
    EXPECT_EQ(empty.get_num_of_deg_freed(), 1);
    EXPECT_EQ(empty.calc_ln_multinom(), 0.0);

    // The estimated frequencies equal to those of the phase as read: 1.
    TPopHaploDB read;
    // Each phenotype contributes its two gametes once, whatever its count: of the four gametes AX
    // is two, CY and GX one each, hence 0.5, 0.25 and 0.25. The count 2 of the first phenotype
    // does not enter.
    read.insert(hap(db, "AX"), 0.5);
    read.insert(hap(db, "CY"), 0.25);
    read.insert(hap(db, "GX"), 0.25);
    EXPECT_DOUBLE_EQ(pairs.compute_IF_coeff(&read), 1.0);
    EXPECT_DOUBLE_EQ(pairs.if_coeff, 1.0);
    TPopHaploDB other;
    other.insert(hap(db, "TT"), 0.6);
    other.insert(hap(db, "TX"), 0.4);
    // The coefficient is 1 minus half the sum of absolute differences. Without a common haplotype
    // the differences sum to 2, which gives the lowest value, 0.
    EXPECT_DOUBLE_EQ(pairs.compute_IF_coeff(&other), 0.0);
    TPopHaploDB overlap;
    overlap.insert(hap(db, "AX"), 0.7);
    overlap.insert(hap(db, "TT"), 0.3);
    // |0.7 - 0.5| + 0.25 + 0.25 + 0.3
    EXPECT_DOUBLE_EQ(pairs.compute_IF_coeff(&overlap), 1.0 - 0.5 * 1.0);
}

TEST(PhenotypeStatistics, GameticPhaseCheck) {
    TAlleleDB db;
    TPhenDB sample;
    sample.Add(pheno(db, "ABC", "abc", 2.0, "good"));
    sample.Add(pheno(db, "ABC", "abc", 1.0, "bad"));
    sample.Add(pheno(db, "AB", "aB", 1.0, "single"));
    TPopHaploDB candidates;
    sample.build_all_genotypes(candidates, &db, 0);
    for (int i = 0; i < sample.count; ++i)
        for (int j = 0; j < sample.table[i]->genotypes.count; ++j)
            sample.table[i]->genotypes.table[j]->exp_freq = (j == 0) == (i != 1) ? 0.4 : 0.1;
    std::ostringstream out;
    // The returned share is weighted by the counts: 2 + 1 of the 4 individuals have the right
    // phase. The two fields below count phenotypes, 3 in all and 2 correct.
    EXPECT_DOUBLE_EQ(sample.percent_correct_gametic_phase(out), 3.0 / 4.0);
    EXPECT_EQ(sample.phased_individuals, 3);
    EXPECT_EQ(sample.correctly_phased, 2);
    EXPECT_EQ(occurrences(out.str(), "Phase OK\n"), 2);
    EXPECT_EQ(occurrences(out.str(), "Bad phase\n"), 1);
    // Only the start of the report is compared. The four genotypes of "good" have 0.4 and three
    // times 0.1, so the one read has the share 0.4 / 0.7 = 0.57143.
    EXPECT_EQ(out.str().substr(0, 60), "Phenotype : 1 (freq: 2)\n\tCorrect genotype      : \t0.57143\t[A");
}
