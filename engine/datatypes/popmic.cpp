#include "popmic.h"

PopulMicrosat::PopulMicrosat(const Population& read) {
    if (&read != this) Population::operator=(read);
}
