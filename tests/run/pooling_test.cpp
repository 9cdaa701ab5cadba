/*
 * Checks how samples are pooled by group, on haplotypic and on genotypic data. The fixture fills a
 * project in memory: it parses four short sample blocks and assigns the samples to three groups by
 * hand. Each test then passes that project's samples and structure to poolSamplesInGroups(), which
 * fills a second sample list and a one-group structure. The expected numbers are sums over the
 * members of a group.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "datamodel/popbase.h"
#include "foundation/public.h"
#include "project/project.h"
#include "project/sample.h"
#include "project/struct.h"
#include "support/test_files.h"

namespace {
std::string str(const my_string& s) {
    return s.c_str();
}

// A project of four samples in three groups, read from its sample blocks.
struct GroupedProject {
    explicit GroupedProject(TDataType type, int genotypic) {
        // The data type and separator are static settings, so they are set before any block is
        // parsed and stay set after the fixture is gone. With no separator, "AC" is read without a
        // delimiter between its characters.
        ProfileSettings::DataType = type;
        ProfileSettings::LocusSeparator = 0;
        project.profile.GenotypicData = genotypic;
        project.samples->profile = project.profile;
        const char* blocks[] = {genotypic ? "i1 1 AC\nAG\n}\n" : "h1 2 AC\nh2 1 AG\n}\n",
                                genotypic ? "i2 2 AC\nAC\n}\n" : "h1 1 AC\n}\n",
                                genotypic ? "i3 1 AG\nAG\n}\n" : "h2 4 AG\n}\n",
                                genotypic ? "i4 1 TG\nAG\n}\n" : "h3 1 TG\n}\n"};
        const char* names[] = {"a", "b", "c", "d"};
        for (int k = 0; k < 4; ++k) {
            auto* p = new Population;
            p->name = names[k];
            p->profile = project.profile;
            std::istringstream in(blocks[k]);
            line_counter line = 0;
            my_string buffer;
            if (genotypic)
                p->New_read_genotypic_data(in, 0, line, buffer);
            else
                p->New_read_gametic_data(in, project.haplotypes, 0, line, buffer);
            project.samples->samples.Add(p);
        }
        Structure& s = *project.structure;
        s.NbGroups = 3;
        s.make_group_tables();
        // Sample indices by group, with -1 for an unused slot: a and b form the first group, c and
        // d stand alone.
        const int members[3][2] = {{0, 1}, {2, -1}, {3, -1}};
        for (int g = 0; g < 3; ++g) {
            s.groups[g] = Structure::new_group_array();
            for (int m : members[g])
                if (m >= 0) {
                    // The group takes the pointer already in the sample list, so both refer to the
                    // same Population. The counts beside it are kept by hand.
                    s.groups[g]->Add(project.samples->samples.table[m]);
                    ++s.member_counts[g];
                    ++s.total_members;
                }
        }
    }
    Project project;
};
} // namespace

TEST(GroupPooling, ThreeGroupsBecomeThreeSamples) {
    GroupedProject g(DNA, 0);
    Samples pooled;
    Structure flat;
    pooled.profile = g.project.samples->profile;
    g.project.poolSamplesInGroups(*g.project.samples, *g.project.structure, pooled, flat);
    ASSERT_EQ(pooled.samples.count, 3);
    const char* names[] = {"Group1", "Group2", "Group3"};
    // Summed gene counts: (2 + 1) + 1 = 4 for a and b, then 4 for c and 1 for d.
    const double sizes[] = {4, 4, 1};
    for (int k = 0; k < 3; ++k) {
        const Population* p = pooled.samples.table[k];
        EXPECT_EQ(str(p->name), names[k]);
        EXPECT_EQ(p->sample_index, k);
        EXPECT_TRUE(p->pooled_group);
        EXPECT_EQ(p->sample_size, sizes[k]);
    }
    // h1 is in both members of the first group: one entry with the summed count.
    const Population* first = pooled.samples.table[0];
    ASSERT_EQ(first->haplotypes.count, 2);
    EXPECT_EQ(first->haplotypes.table[0]->count, 3);
    EXPECT_EQ(str(flat.name), "Pooled flat structure");
    EXPECT_EQ(flat.NbGroups, 1);
    EXPECT_EQ(flat.total_members, 3);
    EXPECT_EQ(flat.member_counts[0], 3);
    // Compares pointers: the flat group must hold the pooled sample itself, not a copy.
    EXPECT_EQ(flat.groups[0]->table[2], pooled.samples.table[2]);
    // The project's own samples are untouched.
    EXPECT_EQ(g.project.samples->samples.table[0]->sample_size, 3);
}

TEST(GroupPooling, GenotypicDataBecomeHaplotypes) {
    GroupedProject g(DNA, 1);
    Samples pooled;
    Structure flat;
    pooled.profile = g.project.samples->profile;
    EXPECT_EQ(g.project.phenotypes_converted, 0);
    g.project.poolSamplesInGroups(*g.project.samples, *g.project.structure, pooled, flat);
    EXPECT_EQ(g.project.phenotypes_converted, 1);
    const Population* first = pooled.samples.table[0];
    EXPECT_EQ(first->phenotypes.count, 2);
    // Each individual carries two haplotypes: 2 x (1 + 2) = 6, while the phenotype list keeps one
    // entry each for i1 and i2.
    EXPECT_EQ(first->sample_size, 6);
    EXPECT_EQ(first->phenotypes_converted, 1);
    // AC x5 (1 + 2 x 2) and AG x1.
    ASSERT_EQ(first->haplotypes.count, 2);
    EXPECT_EQ(first->haplotypes.table[0]->count, 5);
    EXPECT_EQ(first->haplotypes.table[1]->count, 1);
}
