// The run of a project: the passes a run schedules over the project's data.
#include "../project/project.h"

#include "../datatypes/popdna.h"
#include "../datatypes/popmic.h"
#include "../datatypes/poprflp.h"
#include "../datatypes/popsta.h"
#include "../foundation/platform.h"
#include "../project/sample.h"
#include "../project/struct.h"

namespace {
// The sample of the project's data type built from a plain sample.
Population* data_type_sample(const Population& plain) {
    switch (ProfileSettings::DataType) {
    case DNA:
        return new PopulDNA(plain);
    case RFLP:
        return new PopulRFLP(plain);
    case MICROSAT:
        return new PopulMicrosat(plain);
    default:
        return new PopulStandard(plain);
    }
}
} // namespace

void Project::poolSamplesInGroups(const Samples& source, const Structure& source_structure, Samples& pooled,
                                  Structure& flat) {
    const int G = source_structure.NbGroups;
    flat.reset();
    flat.NbGroups = 1;
    flat.make_group_tables();
    flat.groups[0] = Structure::new_group_array();
    for (int g = 0; g < G; ++g) {
        Population plain;
        char name[32];
        c_snprintf(name, sizeof name, "Group%i", g + 1);
        plain.name = name;
        plain.sample_index = g;
        plain.pooled_group = true;
        plain.profile = source.profile;
        pooled.samples.Add(data_type_sample(plain));
    }
    for (int g = 0; g < G; ++g) {
        const MY_TIArrayAsVector<Population>* members = source_structure.groups[g];
        if (!members) continue;
        for (int m = 0; m < members->count; ++m)
            *pooled.samples.table[g] += *members->table[m];
    }
    if (profile.GenotypicData) {
        pooled.phen_to_gam(&haplotypes, &profile, &Settings);
        phenotypes_converted = 1;
    }
    for (int g = 0; g < G; ++g)
        flat.groups[0]->Add(pooled.samples.table[g]);
    flat.name = "Pooled flat structure";
    flat.total_members = G;
    flat.member_counts[0] = G;
}
