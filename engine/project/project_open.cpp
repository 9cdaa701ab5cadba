// The older section-seeking reader of a project file (Project::open), which
// the format translator reads its intermediate projects with, and explore
// mode (Project::explore), which describes a project from its profile, its
// sample names and its groups without reading its data.
#include <fstream>
#include <ostream>

#include "../foundation/platform.h"
#include "../foundation/public.h"
#include "../settings/glbobj.h"
#include "older_reader.h"
#include "project.h"
#include "sample.h"
#include "struct.h"

using older_reader::elapsed_ms;

namespace {
// The numbers get_next_subsection gives the sub-sections.
enum SubSection { end_of_file = 0, distance_matrix_section, haplotype_section, samples_section,
                  structure_section, mantel_section };
// A file holds at most four sub-sections after [Data]; a fifth is refused.
constexpr int max_passes = 5;

void done_line(int start) {
    aos() << "\tdone ! (" << elapsed_ms(start) << " ms)" << std::endl;
}

// The profile summary of explore mode: one "value=Key;" line per profile
// value, in the order the front end reads them back.
void write_profile_summary(std::ostream& out, const ProfileSettings& p) {
    static const char* const type_names[] = {"DNA", "RFLP", "MICROSAT", "STANDARD", "FREQUENCY"};
    out << p.Title << "=Title;\n";
    out << p.NbSamples << "=NbSamples;\n";
    out << p.NbGroups << "=NbGroups; \n";
    out << p.GenotypicData << "=GenotypicData;\n";
    out << p.GameticPhase << "=GameticPhase;\n";
    if (ProfileSettings::DataType >= DNA && ProfileSettings::DataType <= FREQUENCY)
        out << type_names[ProfileSettings::DataType] << "=DataType;\n";
    switch (ProfileSettings::LocusSeparator) {
    case 0:
        out << "NONE";
        break;
    case ' ':
        out << "WHITESPACE";
        break;
    case '\t':
        out << "TAB";
        break;
    default:
        out << ProfileSettings::LocusSeparator;
    }
    out << "=LocusSeparator;\n";
    out << p.MissingData << "=MissingData;\n";
    out << p.DistMatLabel << "=DistMatLabel;\n";
    out << p.UsedHaplList << "=UsedHaplList; \n";
    out << p.ExtHaplFile << "=ExtHaplFile; \n";
    out << p.Interleave << "=Interleave; \n";
    out << p.IndividualLevel << "=IndividualLevel;\n";
    out << p.Frequency << "=Frequency; \n";
    out << p.RecessiveData << "=RecessiveData; \n";
    out << p.RecessiveAllele << "=RecessiveAllele;\n";
    out << p.GivenDistMat << "=GivenDistMat; \n";
    out << p.EpsilonValue << "=EpsilonValue;\n";
    out << p.FrequencyThreshold << "=FrequencyThreshold;\n";
}

// The haplotype list and the samples are what later sections point into: a
// section that would replace them once samples are read is refused.
int refuse_after_samples(const char* what, const char* place) {
    aos() << "\t" << what << " is defined after the samples have been read. Aborting reading project."
          << std::endl;
    E.error(ERROR, place, 146);
    return 0;
}
} // namespace

int Project::open() {
    const char* const place = "Project::open()";
    distance_matrix_computed = 0;
    // External files are found in the project's folder.
    profile.RunSettings = &Settings;
    std::ifstream in(settings::input_file.c_str());
    if (!in.is_open()) {
        E.error(WARNING, place, 126);
        return 0;
    }
    aos() << "Reading general settings in input file ..." << std::endl;
    int start = get_sys_clock();
    if (!profile.get_profile_settings(in)) {
        E.error(ERROR, place, 127);
        return 0;
    }
    aos() << "done ! (" << elapsed_ms(start) << " ms)" << std::endl;

    aos() << "Reading data section in input file ..." << std::endl;
    const int data_start = get_sys_clock();
    go_to_section(in, "data");
    bool samples_read = false;
    for (int pass = 0; pass < max_passes; ++pass) {
        skip_comments(in);
        my_string name;
        const int section = get_next_subsection(in, name);
        start = get_sys_clock();
        switch (section) {
        case end_of_file:
            if (pass == 0) {
                E.error(ERROR, place, 128);
                return 0;
            }
            aos() << "done ! (" << elapsed_ms(data_start) << " ms)" << std::endl;
            return 1;
        case distance_matrix_section:
            if (!profile.GivenDistMat) {
                // Its lines are passed over by the next header search.
                E.error(WARNING, place, 129);
                break;
            }
            aos() << "\tReading distance matrix ..." << std::endl;
            distance_matrix.profile = profile;
            if (!distance_matrix.get_settings(in)) return 0;
            done_line(start);
            break;
        case haplotype_section:
            if (samples_read) return refuse_after_samples("The haplotype list", place);
            aos() << "\tReading haplotype list ..." << std::endl;
            if (!haplotypes.open(in, profile)) return 0;
            done_line(start);
            break;
        case samples_section:
            if (samples_read) return refuse_after_samples("A second samples section", place);
            aos() << "\tReading sample data ..." << std::endl;
            // The groups of a structure read before point into the samples
            // about to be replaced.
            structure->reset();
            samples_read = true;
            if (!samples->Read(in, profile, haplotypes)) {
                aos() << "\n\tUnable to read the specified number of populations.\n" << std::endl;
                return 0;
            }
            done_line(start);
            if (!(profile.UsedHaplList == "NONE") && haplotypes.definitions.count == 0)
                E.error(WARNING, place, 130);
            break;
        case structure_section:
        case mantel_section:
            if (samples->samples.count == 0) {
                E.error(ERROR, place, 172);
                return 0;
            }
            if (section == structure_section) {
                aos() << "\tReading genetic structure ..." << std::endl;
                if (!structure->open(in, profile, *samples)) return 0;
            } else {
                // Read as a run reads it, so that the translator reads every
                // section a run reads: from the line after the header to the
                // end of the file, the section being a project's last.
                aos() << "\tReading mantel section ..." << std::endl;
                line_counter line(lines_before(in));
                my_string current;
                Mantel::Keywords met;
                if (!mantel.NewOpenMantel(in, profile, line, current, met, ProfileSettings::LocusSeparator))
                    return 0;
            }
            done_line(start);
            break;
        }
    }
    E.error(ERROR, place, 131);
    return 0;
}

int Project::explore(const char* directory) {
    const char* const place = "Project::explore()";
    distance_matrix.name = "none";
    {
        output_file groups("groups.txt", output_mode::replace);
        groups << "0\n";
    }
    std::ifstream in(settings::input_file.c_str());
    if (!in.is_open()) {
        E.error(ERROR, place, 126);
        return 0;
    }
    aos() << "Reading general settings in input file ...\n";
    profile.RunSettings = &Settings;
    if (!profile.get_profile_settings(in)) {
        E.error(ERROR, place, 127);
        return 0;
    }
    aos() << "done ! \n";
    // Explore mode counts groups without making them: the structure keeps
    // only its group count from the project before.
    const int kept_groups = structure->NbGroups;
    structure->reset();
    structure->NbGroups = kept_groups;

    go_to_section(in, "data");
    for (int pass = 0; pass < max_passes; ++pass) {
        skip_comments(in);
        my_string name;
        switch (get_next_subsection(in, name)) {
        case end_of_file: {
            if (pass == 0) {
                E.error(ERROR, place, 128);
                return 0;
            }
            aos() << "done ! \n";
            my_string path(directory ? directory : "");
            path += "qel_pro.txt";
            output_file summary(path.c_str(), output_mode::replace);
            write_profile_summary(summary, profile);
            return 1;
        }
        case samples_section:
            aos() << "\tExploring Samples...\n";
            if (!samples->explore(in, profile)) return 0;
            aos() << "\tdone ! \n";
            break;
        case structure_section:
            aos() << "\tExploring genetic structure...\n";
            if (!structure->explore(in, "groups.txt")) return 0;
            aos() << "\tdone ! \n";
            break;
        case distance_matrix_section:
            aos() << "\tReading distance matrix ...\n";
            distance_matrix.get_mat_name(in);
            aos() << "\tdone ! \n";
            break;
        default:
            // The haplotype list and the Mantel section are passed over by
            // the next header search.
            break;
        }
    }
    E.error(ERROR, place, 131);
    return 0;
}
