// The data of the AMOVA and pairwise benchmarks: 20 samples of 100 gene
// copies in groups, the 2,000 copies carrying 2,000 distinct haplotypes
// (random sequences of 300 sites, distance the number of differences). With
// individuals, the same copies are the known-phase genotypes of 50
// individuals per sample and the individual level is included.
#pragma once

#include <string>

#include "amova/amova.h"
#include "datamodel/hapldb.h"
#include "datamodel/popbase.h"
#include "foundation/public.h"
#include "project/dmat.h"
#include "project/sample.h"
#include "project/struct.h"
#include "run/qelestart.h"
#include "settings/settings.h"

namespace amova_data {
// Must equal samples_count * copies_per_sample (20 * 100), because the constructor hands each
// definition to exactly one gene copy.
constexpr int haplotypes = 2000;
constexpr int sites = 300;
constexpr int samples_count = 20;
constexpr int copies_per_sample = 100;

struct Structured {
    Haplo_DB list;
    DistMat distances{haplotypes};
    Samples samples;
    Structure structure;
    amova_results record;
    settings s;

    explicit Structured(int groups, bool individuals = false) {
        silentQelevand = true;
        // The fixed seed makes the random draws repeat, so runs are timed on the same sequences.
        initialize_ran3(-1618);
        int32_t one = 1;
        std::string sequence[haplotypes];
        for (int h = 0; h < haplotypes; ++h) {
            for (int k = 0; k < sites; ++k)
                sequence[h] += "ACGT"[static_cast<int>(4 * ran3(&one))];
            auto* def = new HaploDef;
            def->id = ("h" + std::to_string(h)).c_str();
            // Ties the definition to its row and column in distances, which the loop below fills
            // by the same h.
            def->dist_mat_index = h;
            list.definitions.Add(def);
        }
        // Only pairs with j < i are written, 1,999,000 of them; the diagonal and the other
        // triangle are not assigned here.
        for (int i = 0; i < haplotypes; ++i)
            for (int j = 0; j < i; ++j) {
                int d = 0;
                for (int k = 0; k < sites; ++k)
                    d += sequence[i][k] != sequence[j][k];
                distances(i, j) = d;
            }
        structure.NbGroups = groups;
        // Needs to come before the loop that stores an array in each groups[g].
        structure.make_group_tables();
        for (int g = 0; g < groups; ++g)
            structure.groups[g] = Structure::new_group_array();
        for (int p = 0; p < samples_count; ++p) {
            auto* sample = new Population;
            sample->name = ("sample " + std::to_string(p)).c_str();
            sample->sample_index = p;
            sample->sample_size = copies_per_sample;
            // Copy c of sample p takes definition p * 100 + c, so copy 7 of sample 3 carries h307,
            // with a count of 1.
            for (int c = 0; c < copies_per_sample; ++c)
                (individuals ? sample->gene_copies : sample->haplotypes)
                    .Add(new PHaploDef{list.definitions.table[p * copies_per_sample + c], 1});
            samples.samples.Add(sample);
            // Integer division gives consecutive blocks: with 4 groups, samples 0 to 4 fall in
            // group 0 and sample 19 in 76 / 20 = 3.
            const int g = p * groups / samples_count;
            structure.groups[g]->Add(sample);
            // The counts are kept by hand and have to follow every Add to a group.
            ++structure.member_counts[g];
            ++structure.total_members;
        }
        s.TaskNumber = TASK_AMOVA;
        s.HaplAMOVA = 1;
        s.NumPermutationsAMOVA = 10000;
        s.KeepNullDistrib = 0;
        // These flags must agree with the list filled above: gene_copies with individuals,
        // haplotypes without.
        samples.profile.GenotypicData = individuals;
        samples.profile.GameticPhase = individuals;
        s.IncludeIndividualLevel = individuals;
    }
};

} // namespace amova_data
