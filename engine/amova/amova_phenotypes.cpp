// The phenotypes of recessive data as the permutations of phenotypes move
// them: one entry per individual, population after population.
#include <cmath>
#include <ostream>

#include "../datamodel/pheno.h"
#include "../datamodel/popbase.h"
#include "../settings/glbobj.h"
#include "amova.h"

void Amova::Load_Phen_Vector() {
    phenVector.count = 0;
    for (int p = 0; p < population_count(); ++p) {
        const Population& pop = *pops[p];
        double individuals = 0.0;
        for (int f = 0; f < pop.phenotypes.count; ++f) {
            TPhenotype* phenotype = pop.phenotypes.table[f];
            const double c = phenotype->count;
            // A fractional count takes a whole entry: ceil(c) of them.
            for (double appended = 0.0; appended < c; appended += 1.0)
                phenVector.Add(phenotype);
            if (c > 0) individuals += std::trunc(c);
        }
        if (std::fabs(2.0f * static_cast<float>(individuals) - pop.sample_size) > 0.5)
            aos() << "     Amova::Load_Phen_Vector() Population size incompatibility during the load\n"
                  << "            : " << individuals << "  ;;;  " << pop.sample_size << "\n";
    }
}
