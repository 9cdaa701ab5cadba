// The data-type sample of the current project: the one place where the
// project reader and the run's pooling (lower subsystems, which know a sample
// only as a Population) meet the data-type classes.
#include "../project/sample.h"
#include "popdna.h"
#include "popmic.h"
#include "poprflp.h"
#include "popsta.h"

Population* typed_sample(const Population& plain) {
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
