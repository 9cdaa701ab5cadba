// The groups of a genetic structure as the front end knows them: each group a
// list of sample names.
#pragma once

#include "foundation/containers.h"
#include "foundation/cstring.h"

using StringVector = MY_TArrayAsVector<my_string>;

namespace qel3 {

class TVGroup {
  public:
    TVGroup() : names(5, 5) {}
    TVGroup(const TVGroup& other) : TVGroup() { *this = other; }
    // Empties this group and appends a copy of every name of the other.
    TVGroup& operator=(const TVGroup& other) {
        if (this == &other) return *this;
        names.count = 0;
        for (int i = 0; i < other.names.count; ++i)
            names.Add(other.names[i]);
        return *this;
    }
    StringVector names;
};

} // namespace qel3

using GroupVector = MY_TArrayAsVector<qel3::TVGroup>;
