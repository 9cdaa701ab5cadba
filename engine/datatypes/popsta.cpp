#include "popsta.h"

PopulStandard::PopulStandard(const Population& read) {
    if (&read != this) Population::operator=(read);
}
