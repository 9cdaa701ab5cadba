#include "poprflp.h"

PopulRFLP::PopulRFLP(const Population& read) {
    if (&read != this) Population::operator=(read);
}
