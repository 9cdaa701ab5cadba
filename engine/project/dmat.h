// The distance matrix between the haplotypes of a project, with the labels of
// its rows (the haplotype identifiers).
#pragma once

#include <cstdint>

#include "../foundation/cstring.h"
#include "../foundation/trimat.h"
#include "profile.h"

class DistMat : public TriMat {
  public:
    // An empty matrix without labels.
    DistMat();
    // A zero-filled triangle of dimension n; size 0 and no labels.
    explicit DistMat(const int& n);
    ~DistMat() override;
    DistMat(const DistMat&) = delete;
    DistMat& operator=(const DistMat&) = delete;

    // The profile the matrix was read under.
    ProfileSettings profile;
    // 0 LINE: all labels on one line before the rows; 1 COLUMN: each row
    // begins with its label.
    int32_t LabelPosition = 0;
    my_string name;
    // Number of rows.
    int32_t size = 0;
    // The row labels, an owned array of size texts; null when the matrix has
    // no labels.
    my_string* labels = nullptr;
};
