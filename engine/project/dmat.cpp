#include "dmat.h"

DistMat::DistMat() : TriMat(0) {}

DistMat::DistMat(const int& n) : TriMat(n) {}

DistMat::~DistMat() {
    delete[] labels;
}
