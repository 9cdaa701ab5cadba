#include "popgen.h"

TAlleleDB PopGenetics::globalAllelicDB;
