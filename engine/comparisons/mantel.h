// The Mantel-test data of a project: its matrices, their labels and the
// distance chosen for the test.
#pragma once

#include <fstream>

#include "../foundation/cstring.h"
#include "../project/profile.h"

class line_counter;

class Mantel {
  public:
    Mantel();
    ~Mantel() = default;
    Mantel(const Mantel&) = delete;
    Mantel& operator=(const Mantel&) = delete;

    // The keywords of a Mantel section that its reader met.
    struct Keywords {
        bool matrix_size = false, matrix_number = false, y_matrix_labels = false, dist_mat_mantel = false,
             used_y_matrix_labels = false;
    };

    // Reads the Mantel section from the line that announced it; `current`
    // receives the line that ended it and `line` counts the lines read; `met`
    // tells which keywords were met. 0 on failure.
    int NewOpenMantel(std::ifstream& in, ProfileSettings& project_profile, line_counter& line,
                      my_string& current, Keywords& met);

    ProfileSettings profile;
    // "fst", "log_fst", "slatkinlinearfst", "log_slatkinlinearfst", "nm" or "custom".
    my_string distance_choice;
};
