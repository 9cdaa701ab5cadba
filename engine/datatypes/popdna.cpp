#include "popdna.h"

PopulDNA::PopulDNA(const Population& read) {
    if (&read != this) Population::operator=(read);
}
