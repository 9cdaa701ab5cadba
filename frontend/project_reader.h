// The front end's own scan of a project file: only the facts its panes need
// (title, sample names, groups, profile, Mantel section), in one pass.
#pragma once

#include "tgrouplist.h"

// Data-type codes of the project profile.
enum FrontDataType { FRONT_DNA = 0, FRONT_RFLP = 1, FRONT_MICROSAT = 2, FRONT_STANDARD = 3, FRONT_FREQUENCY = 4 };

struct ProjectSummary {
    ProjectSummary() : sample_names(10, 10), groups(3, 3) {}
    ProjectSummary(const ProjectSummary&) = delete;
    ProjectSummary& operator=(const ProjectSummary&) = delete;
    // Back to the defaults; the lists are emptied, not freed.
    void reset();

    my_string title;
    StringVector sample_names;
    GroupVector groups;
    bool genotypic = false;
    bool phase_known = true;
    bool recessive = false;
    my_string recessive_allele{"null"};
    my_string locus_separator{"NONE"};
    my_string missing_data{"?"};
    int data_type = FRONT_STANDARD;
    bool mantel = false;
    // The project gives a distance matrix between its haplotypes.
    bool distance_matrix = false;
};

// Scans the project file `path` into `summary`. `phase_flag` is the settings
// object's gametic-phase flag, which GenotypicData and GameticPhase lines set.
// False when the name holds neither ".qep" nor ".qeb" or the file cannot be
// opened; a file without any keyword gives the defaults and true.
bool scan_project_file(const my_string& path, ProjectSummary& summary, int& phase_flag);
