// Simulated sample sets of the scan: the allele texts of each mutation
// model read back from the tips of a structured genealogy, individuals made
// of consecutive tips, and the accumulation of simulated loci.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "datamodel/hapldb.h"
#include "foundation/public.h"
#include "project/sample.h"

namespace {

struct ModelState {
    TDataType type = ProfileSettings::DataType;
    char separator = ProfileSettings::LocusSeparator;
    ~ModelState() {
        ProfileSettings::DataType = type;
        ProfileSettings::LocusSeparator = separator;
    }
};

void add_sample(Samples& set, const char* name, double size) {
    auto* p = new Population;
    p->name = name;
    p->sample_size = size;
    set.samples.Add(p);
}

// The observed set: two samples of 6 and 4 gene copies.
void observed_set(Samples& observed) {
    add_sample(observed, "a", 6);
    add_sample(observed, "b", 4);
}

// Simulates one locus under `model` with mutation rate mu into `sim`.
void simulate(Samples& sim, Samples& observed, Haplo_DB& list, TAlleleDB& alleles, Mut_Type model, double mu,
              bool genotypic) {
    ASSERT_EQ(sim.tree.build_tree_struct_pop(observed, 0, 0.2, 10), 1);
    sim.sprinkle_mutations(mu, 1, model, 0.0, 1.0, 1.0, 1.0 / 3.0, 0);
    sim.readPopDataFromSims(observed, list, &alleles, model, genotypic);
    sim.tree.cleanDemes();
}

std::string text_of(const my_string& s) {
    return s.c_str() ? s.c_str() : "";
}

} // namespace

TEST(SelectionSamples, AlleleTextsOfEachModel) {
    ModelState kept;
    struct Case {
        Mut_Type model;
        char separator;
        std::set<std::string> contents;
        const char* letters; // content of each state, by id
    };
    const Case cases[] = {
        {FOUR_STATE, 0, {"A", "C", "G", "T"}, "AGCT"},
        {TWO_STATE, 0, {"0", "1"}, "01"},
    };
    initialize_ran3(-17);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        ProfileSettings::LocusSeparator = c.separator;
        std::set<std::string> seen;
        for (int r = 0; r < 20; ++r) {
            Samples observed, sim;
            observed_set(observed);
            Haplo_DB list;
            TAlleleDB alleles;
            simulate(sim, observed, list, alleles, c.model, 1.0, false);
            ASSERT_EQ(sim.samples.count, 2);
            int copies = 0;
            for (int s = 0; s < 2; ++s) {
                const Population& p = *sim.samples.table[s];
                EXPECT_EQ(text_of(p.name), s == 0 ? "a" : "b");
                EXPECT_EQ(p.allele_db, &alleles);
                for (int e = 0; e < p.haplotypes.count; ++e)
                    copies += p.haplotypes.table[e]->count;
            }
            EXPECT_EQ(copies, 10);
            for (int i = 0; i < list.definitions.count; ++i) {
                const HaploDef& d = *list.definitions.table[i];
                const std::string content = text_of(d.content), id = text_of(d.id);
                EXPECT_TRUE(c.contents.count(content)) << content;
                ASSERT_EQ(id.size(), 1u) << id;
                const int state = id[0] - '0';
                ASSERT_TRUE(state >= 0 && state < static_cast<int>(std::string(c.letters).size())) << id;
                EXPECT_EQ(content, std::string(1, c.letters[state]));
                seen.insert(content);
            }
        }
        // A single SNP: two states at most per locus, but the derived state
        // of the four-state model varies between loci.
        EXPECT_GE(seen.size(), 2u);
    }
}

// One character per allele of standard data never is the project's
// missing-data character: read back, such a simulated allele would be no
// allele at all (with '0' as missing data, every unmutated gene copy).
TEST(SelectionSamples, NewAllelesAreNeverTheMissingDataCharacter) {
    ModelState kept;
    ProfileSettings::LocusSeparator = 0;
    initialize_ran3(-23);
    for (const char missing : {'0', '1', '?', '+'}) {
        SCOPED_TRACE(missing);
        std::set<std::string> seen;
        for (int r = 0; r < 30; ++r) {
            Samples observed, sim;
            observed_set(observed);
            observed.profile.MissingData = missing;
            Haplo_DB list;
            TAlleleDB alleles;
            simulate(sim, observed, list, alleles, INFINITE_ALLELE, 2.0, false);
            for (int i = 0; i < list.definitions.count; ++i) {
                const std::string content = text_of(list.definitions.table[i]->content);
                ASSERT_EQ(content.size(), 1u);
                EXPECT_NE(content[0], missing);
                seen.insert(content);
            }
        }
        // The unmutated state and several new ones were met.
        EXPECT_GE(seen.size(), 3u);
    }
}

TEST(SelectionSamples, MicrosatellitesAreSizesFrom200) {
    ModelState kept;
    ProfileSettings::LocusSeparator = ' ';
    initialize_ran3(-19);
    // No mutation: every gene copy has the ancestral size 200.
    {
        Samples observed, sim;
        observed_set(observed);
        Haplo_DB list;
        TAlleleDB alleles;
        simulate(sim, observed, list, alleles, STEPWISE, 0.0, false);
        ASSERT_EQ(list.definitions.count, 1);
        EXPECT_EQ(text_of(list.definitions.table[0]->content), "200 ");
        EXPECT_EQ(text_of(list.definitions.table[0]->id), "0");
    }
    // With mutations, each allele is its id (the number of net steps) plus
    // 200, followed by a blank.
    std::set<std::string> seen;
    for (int r = 0; r < 10; ++r) {
        Samples observed, sim;
        observed_set(observed);
        Haplo_DB list;
        TAlleleDB alleles;
        simulate(sim, observed, list, alleles, STEPWISE, 2.0, false);
        for (int i = 0; i < list.definitions.count; ++i) {
            const HaploDef& d = *list.definitions.table[i];
            EXPECT_EQ(text_of(d.content), std::to_string(std::stoi(text_of(d.id)) + 200) + " ");
            seen.insert(text_of(d.content));
        }
    }
    EXPECT_TRUE(seen.count("201 ") || seen.count("199 "));
}

TEST(SelectionSamples, GenotypicTipsPairIntoIndividuals) {
    ModelState kept;
    ProfileSettings::LocusSeparator = ' ';
    initialize_ran3(-23);
    Samples observed, sim;
    observed_set(observed);
    Haplo_DB list;
    TAlleleDB alleles;
    ASSERT_EQ(sim.tree.build_tree_struct_pop(observed, 0, 0.2, 10), 1);
    sim.sprinkle_mutations(3.0, 1, STEPWISE, 0.0, 1.0, 1.0, 1.0 / 3.0, 0);
    sim.readPopDataFromSims(observed, list, &alleles, STEPWISE, true);
    EXPECT_EQ(list.definitions.count, 0);
    ASSERT_EQ(sim.samples.count, 2);
    int tip = 0;
    for (int s = 0; s < 2; ++s) {
        const Population& p = *sim.samples.table[s];
        const int individuals = s == 0 ? 3 : 2;
        ASSERT_EQ(p.phenotypes.count, individuals);
        EXPECT_EQ(p.profile.GenotypicData, 1);
        for (int i = 0; i < individuals; ++i) {
            for (const my_string* text : {&p.phenotypes.table[i]->text1, &p.phenotypes.table[i]->text2}) {
                const int state = sim.tree.nodes[tip++].sequence->data[0];
                EXPECT_EQ(text_of(*text), std::to_string(state + 200) + " ");
            }
        }
    }
}

TEST(SelectionSamples, AddLocusPairsGeneCopiesAndLeavesAnOddOneAlone) {
    ModelState kept;
    ProfileSettings::LocusSeparator = 0;
    HaploDef a, c;
    a.id = "0";
    a.content = "A";
    c.id = "2";
    c.content = "C";
    Samples first, second, accumulation;
    for (Samples* set : {&first, &second}) {
        add_sample(*set, "a", 3);
        Population& p = *set->samples.table[0];
        // First locus: A A C; second locus: C A A.
        p.haplotypes.Add(new PHaploDef{set == &first ? &a : &c, 1});
        p.haplotypes.Add(new PHaploDef{&a, set == &first ? 1 : 2});
        if (set == &first) p.haplotypes.Add(new PHaploDef{&c, 1});
    }
    accumulation.addLocus(first, 0, 2, false);
    accumulation.addLocus(second, 0, 2, false);
    ASSERT_EQ(accumulation.samples.count, 1);
    const TPhenDB& individuals = accumulation.samples.table[0]->phenotypes;
    ASSERT_EQ(individuals.count, 2);
    EXPECT_EQ(text_of(individuals.table[0]->text1), "AC");
    EXPECT_EQ(text_of(individuals.table[0]->text2), "AA");
    EXPECT_EQ(text_of(individuals.table[1]->text1), "CA");
    EXPECT_EQ(text_of(individuals.table[1]->text2), "");
    EXPECT_EQ(individuals.table[0]->count, 1.0);
}
