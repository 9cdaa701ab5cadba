// The project object: its construction, its emptying between runs, the file
// names it derives from the project, and the settings file it writes beside
// the project. The project file is read by project_reader.cpp.
#include "project.h"

#include <cmath>
#include <fstream>
#include <ostream>

#include "../datamodel/popbase.h"
#include "../foundation/public.h"
#include "../settings/glbobj.h"
#include "proj_prep.h"
#include "sample.h"
#include "struct.h"

Project::Project()
    : samples(new Samples), structure(new Structure), temporary_sample(nullptr), start_clock(0), run_time(0),
      allele_vectors_built(0), phenotypes_converted(0), run_counter(0), writer_flag(0),
      distance_matrix_computed(0), project_valid(0), inSelectionScan(false) {
    profile.initialize();
}

Project::~Project() {
    delete samples;
    delete structure;
}

void Project::clean() {
    distance_matrix.reset();
    structure->reset();
    samples->clean();
    haplotypes.reset();
    // A project without a Mantel section tests nothing of the one before.
    mantel.clear();
    alleles.destroy();
    E.echo_stream = nullptr;
}

void Project::build_res_bac_names() {
    my_string base = settings::input_file;
    base.remove_extension();
    Settings.ResultFileName = base + ".htm";
    Settings.BackupFileName = base + ".bac";
    my_string directory = Settings.ResultFileName;
    directory.extract_path();
    Settings.ResultDirectory = directory;
    // The folder in which the project's external files are found, also once
    // the run reads the working copy in the results folder.
    Settings.ProjectDirectory = directory;
}

void Project::print_error_message() {
    write_failure_note(QelevandExeDirectory.c_str());
}

int Project::IsAmovaStructure() {
    static const char* const place = "Project::IsAmovaStructure()";
    int result = 1;
    if (structure->total_members == 0) {
        E.error(WARNING, place, 123);
        result = 0;
    }
    if (structure->NbGroups == 0) {
        E.error(WARNING, place, 124);
        result = 0;
    }
    if (structure->total_members == structure->NbGroups && structure->total_members != 1) {
        E.error(WARNING, place, 125);
        return 0;
    }
    return result;
}

void Project::build_all_vectors(TAlleleDB& db, bool missing_only) {
    for (int i = 0; i < haplotypes.definitions.count; ++i) {
        stop_point();
        HaploDef* d = haplotypes.definitions.table[i];
        if (!missing_only || d->alleles.count == 0)
            d->build_haplovect(&db, ProfileSettings::LocusSeparator, 0, 0.1);
    }
}

void Project::save_associated_set() {
    my_string path = settings::input_file;
    path.remove_extension();
    path += ".qes";
    Settings.SettingsFileName = path;
    Settings.print_settings(path);
}

void Project::convertMicrosatToNumberOfRepeats() {
    if (ProfileSettings::DataType == MICROSAT) aos() << "\nSkipping microsat repeat length detection\n";
}
