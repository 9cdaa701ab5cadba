// The project object and the line-by-line reader of a project file.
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
      distance_matrix_computed(0), project_valid(0), selection_scan(false) {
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
    alleles.destroy();
    E.echo_stream = nullptr;
    for (const char* side_file : {"trans_out.txt", "dum_qel.qep"}) {
        std::ifstream probe(side_file);
        if (probe.is_open()) {
            probe.close();
            MY_DeleteFile(side_file);
        }
    }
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

void Project::build_all_vectors(TAlleleDB& db) {
    for (int i = 0; i < haplotypes.definitions.count; ++i)
        haplotypes.definitions.table[i]->build_haplovect(&db, ProfileSettings::LocusSeparator, 0, 0.1);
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

// ---------------------------------------------------------------------------
// The project reader

namespace {
const char* const place = "Project::newOpen()";

// Milliseconds since start, as the C clock gives them.
int elapsed(int start) {
    return get_sys_clock() - start;
}

void log_line(int n, const char* text) {
    aos() << "\tProject file, Line #" << n << text << std::endl;
}

// The value behind the first "=" of the upper-cased line, for the word-valued keywords.
my_string upper_value(const my_string& upper) {
    return upper.extract_after('=');
}

// Every keyword met while reading, for the final checks.
struct Met {
    bool profile = false, nb_samples = false, data_type = false, genotypic = false, separator = false,
         phase = false, recessive_allele = false, missing = false, data = false, hapl_section = false,
         list_read = false, dm_section = false, matrix_size = false, matrix_data = false,
         samples_read = false, structure_read = false, mantel_read = false;
    bool sample_name = false, sample_size = false, sample_data = false;
    bool structure_flags[4] = {false, false, false, false};
    bool mantel_flags[6] = {false, false, false, false, false, false};
};
} // namespace

int Project::newOpen(const cleaner* working_copy) {
    distance_matrix_computed = 0;
    std::ifstream in(settings::input_file.c_str());
    if (!in.is_open()) {
        E.error(WARNING, place, 126);
        return 0;
    }
    aos() << "Reading input file ..." << std::endl;
    const int start = get_sys_clock();
    Met met;
    my_string line, upper;
    line_counter n = working_copy ? line_counter(&working_copy->user_lines) : line_counter();
    // The separator the working copy shows as blanks, for the external files.
    const char external_separator = working_copy ? working_copy->separator : 0;
    double value = 0.0;

    // The samples' entries point to the haplotype definitions and the
    // structure to the samples: a section that would empty either once the
    // samples are read is refused.
    auto refuse_after_samples = [&](const char* what) {
        aos() << "\tProject file, Line #" << n << " : " << what
              << " is defined after the samples have been read. Aborting reading project." << std::endl;
        E.error(ERROR, place, 146);
        return false;
    };

    // The loop body handles one line; it returns false when the reading stops.
    auto handle_line = [&]() -> bool {
        if (upper.contains("[PROFILE]")) met.profile = true;

        // Keywords with a value need their "=": without it the line is
        // dropped, but the keyword counts as met.
        auto has_equal = [&](const char* keyword) {
            return checkForPresenceOfEqualSign(line, keyword, n) != 0;
        };

        if (upper.contains("TITLE")) {
            if (has_equal("Title") && !getQuotedString(line, profile.Title, "Title", n)) profile.Title = "";
        } else if (upper.contains("NBSAMPLES")) {
            met.nb_samples = true;
            if (has_equal("NbSamples")) {
                int32_t count = 0;
                if (!getIntValue(line, count, "NbSamples", n)) {
                    in.close();
                    E.error(ERROR, place, 95);
                    return false;
                }
                profile.NbSamples = count;
            }
        } else if (upper.contains("DATATYPE")) {
            met.data_type = true;
            if (has_equal("DataType")) {
                const my_string v = upper_value(upper);
                static const char* const names[] = {"DNA", "RFLP", "MICROSAT", "STANDARD", "FREQUENCY"};
                int type = -1;
                for (int k = 0; k < 5 && type < 0; ++k)
                    if (v.contains(names[k])) type = k;
                if (type < 0) {
                    type = STANDARD;
                    E.error(WARNING, place, 75);
                }
                ProfileSettings::DataType = static_cast<TDataType>(type);
            }
        } else if (upper.contains("GENOTYPICDATA")) {
            met.genotypic = true;
            if (has_equal("GenotypicData")) {
                const bool ok = getIntValue(line, profile.GenotypicData, "GenotypicData", n);
                if (!ok || (profile.GenotypicData != 0 && profile.GenotypicData != 1)) {
                    E.error(WARNING, place, 74);
                    profile.GenotypicData = 0;
                }
            }
        } else if (upper.contains("LOCUSSEPARATOR")) {
            met.separator = true;
            ProfileSettings::LocusSeparator = locus_separator_of(line, upper, n, true);
        } else if (upper.contains("GAMETICPHASE")) {
            met.phase = true;
            if (has_equal("GameticPhase")) {
                const bool ok = getIntValue(line, profile.GameticPhase, "GameticPhase", n);
                if (!ok || (profile.GameticPhase != 0 && profile.GameticPhase != 1)) {
                    E.error(WARNING, place, 89);
                    profile.GameticPhase = 1;
                }
            }
        } else if (upper.contains("RECESSIVEDATA")) {
            if (has_equal("RecessiveData")) {
                getIntValue(line, profile.RecessiveData, "RecessiveData", n);
            }
        } else if (upper.contains("RECESSIVEALLELE")) {
            met.recessive_allele = true;
            if (has_equal("RecessiveAllele")) {
                getQuotedString(line, profile.RecessiveAllele, "RecessiveAllele", n);
                if (profile.RecessiveAllele.contains(' ')) {
                    aos() << "\tProject file, Line #" << n << " : Invalid value (\""
                          << profile.RecessiveAllele << "\") assigned to keyword \"RecessiveAllele\""
                          << std::endl;
                    profile.RecessiveAllele = RecessiveAlleleDefault;
                    profile.RecessiveData = 0;
                    E.error(WARNING, place, 90);
                }
            }
        } else if (upper.contains("MISSINGDATA")) {
            met.missing = true;
            if (has_equal("MissingData")) {
                my_string v;
                getQuotedString(line, v, "MissingData", n);
                v.remove_blanks();
                if (v.length() == 1) {
                    profile.MissingData = v[0];
                } else {
                    aos() << "\tProject file, Line #" << n << " : Invalid value (\"" << v
                          << "\") assigned to keyword \"MissingData\"" << std::endl;
                    profile.MissingData = MissingDataDefault;
                    E.error(WARNING, place, 78);
                }
            }
        } else if (upper.contains("FREQUENCY") && !upper.contains("FREQUENCYTHRESHOLD")) {
            if (has_equal("Frequency")) {
                const my_string v = line.extract_after('=');
                if (v.contains("ABS")) {
                    profile.Frequency = 0;
                } else if (v.contains("REL")) {
                    profile.Frequency = 1;
                } else {
                    aos() << "\tProject file, Line #" << n << " : Invalid value (\"" << v
                          << "\") assigned to keyword \"Frequency\"\n";
                    profile.Frequency = 0;
                    E.error(WARNING, place, 87);
                }
            }
        } else if (upper.contains("COMPDISTMATRIX")) {
            aos() << "\tProject file, Line #" << n
                  << " : Keyword \"CompDistMatrix\" is now obsolete. Please set this parameter directly "
                     "throug the "
                     "interface\n";
        } else if (upper.contains("FREQUENCYTHRESHOLD")) {
            if (has_equal("FrequencyThreshold")) {
                getValue(line, value, "FrequencyThreshold", n);
                profile.FrequencyThreshold = value;
            }
        } else if (upper.contains("EPSILONVALUE")) {
            if (has_equal("EpsilonValue")) {
                getValue(line, value, "EpsilonValue", n);
                profile.EpsilonValue = value;
            }
        } else if (upper.contains("[DATA]")) {
            met.data = true;
        } else if (upper.contains("HAPLOTYPEDEFINITION")) {
            if (met.samples_read) return refuse_after_samples("A [[HaplotypeDefinition]] section");
            if (!met.data)
                log_line(
                    n,
                    " : HaplotypeDefinition keyword declared before the beginning of the 'Data' section...");
            haplotypes.profile = profile;
            haplotypes.definitions.Flush();
            met.hapl_section = true;
        } else if (upper.contains("HAPLLISTNAME")) {
            if (!met.hapl_section) {
                log_line(n,
                         " : HaplListName keyword declared before the beginning of the 'HaplotypeDefinition' "
                         "section...");
            } else if (has_equal("HaplListName") &&
                       !getQuotedString(line, haplotypes.name, "HaplListName", n)) {
                haplotypes.name = "";
                refuse_keyword_value("HaplListName", n, place, 34);
                return false;
            }
        } else if (upper.contains("HAPLLIST") && !upper.contains("USEDHAPLLIST")) {
            if (!met.hapl_section) {
                aos() << "\tProject file, Line #" << n
                      << " : HaplList keyword declared before the beginning of the 'HaplotypeDefinition' "
                         "section...\n"
                      << "\t Stopping reading input file!" << std::endl;
                return false;
            }
            if (met.samples_read) return refuse_after_samples("A haplotype list");
            aos() << "Reading Haplotype List ..." << std::endl;
            const int clock = get_sys_clock();
            int ok;
            if (line.contains("EXTERN")) {
                my_string name;
                if (!getQuotedString(line, name, "Extern haplotype list", n)) return false;
                const my_string path = project_file_path(Settings.ProjectDirectory, name);
                if (!external_file_is_regular(path, place)) return false;
                external_file file;
                if (!file.open(path, external_separator)) {
                    aos() << "\tWarning: External file \"" << name << "\" listed on line " << n
                          << " cannot be open. Check that it exists. Aborting reading project" << std::endl;
                    E.error(ERROR, place, 36);
                    return false;
                }
                aos() << "\tReading haplotype list in external file \"" << name << "\"" << std::endl;
                line_counter file_line(&file.user_lines(), name);
                ok = haplotypes.NewReadHaplotypeList(file, profile, true, file_line);
            } else {
                line_counter body_line = n;
                ok = haplotypes.NewReadHaplotypeList(in, profile, false, body_line);
                n = body_line;
            }
            if (!ok) return false;
            aos() << "done ! (" << elapsed(clock) << " ms)" << std::endl;
            met.list_read = true;
        } else if (upper.contains("DISTANCEMATRIX")) {
            if (!met.data) {
                aos() << "\tProject file, Line #" << n
                      << " : DistanceMatrix keyword declared before the beginning of the 'Data' section..., "
                      << "aborting project reading!" << std::endl;
                return false;
            }
            distance_matrix.profile = profile;
            met.dm_section = true;
        } else if (upper.contains("MATRIXNAME")) {
            if (!distance_matrix.readMatrixName(line, n)) return false;
        } else if (upper.contains("MATRIXSIZE")) {
            met.matrix_size = true;
            if (!distance_matrix.readMatrixSize(in, line, n)) return false;
        } else if (upper.contains("LABELPOSITION")) {
            if (!distance_matrix.readLabelPosition(upper, n)) return false;
        } else if (upper.contains("MATRIXDATA")) {
            if (!has_equal("MatrixData")) return true;
            external_file file;
            my_string name;
            const bool external = line.contains("EXTERN");
            if (external) {
                if (!getQuotedString(line, name, "Extern Distance Matrix ", n)) return false;
                const my_string path = project_file_path(Settings.ProjectDirectory, name);
                if (!external_file_is_regular(path, place)) return false;
                if (!file.open(path, external_separator)) {
                    aos() << "\tWarning: External file \"" << name << "\" listed on line " << n
                          << " cannot be open. Check that it exists. Aborting reading project" << std::endl;
                    E.error(ERROR, place, 200);
                    return false;
                }
                aos() << "\tReading Distance Matrix in external file \"" << name << "\"" << std::endl;
                E.error(WARNING, place, 17);
            }
            aos() << "\tReading distance matrix ..." << std::endl;
            const int clock = get_sys_clock();
            int ok;
            if (external) {
                line_counter file_line(&file.user_lines(), name);
                ok = distance_matrix.ReadDistanceMatrix(file, true, file_line);
            } else {
                line_counter body_line = n;
                ok = distance_matrix.ReadDistanceMatrix(in, false, body_line);
                n = body_line;
            }
            if (!ok) {
                aos()
                    << "\t\tProblems in reading DistanceMatrix section... aborting reading  project file.\n";
                return false;
            }
            aos() << "\tdone ! (" << elapsed(clock) << " ms)\n\n";
            met.matrix_data = true;
        } else if (upper.contains("[SAMPLES]")) {
            if (met.samples_read) return refuse_after_samples("A second [[Samples]] section");
            aos() << "\tReading Samples section ..." << std::endl;
            const int clock = get_sys_clock();
            if (!samples->NewReadSamples(in, profile, haplotypes, n, line, met.sample_name, met.sample_size,
                                         met.sample_data, external_separator)) {
                aos() << "\tProblems in reading Samples section... aborting reading  project file.\n";
                return false;
            }
            upper = line;
            upper.Upper();
            aos() << "\tdone reading Samples section! (" << elapsed(clock) << " ms)\n";
            met.samples_read = true;
        }

        if (upper.contains("[STRUCTURE]")) {
            if (!met.samples_read) {
                aos() << "[STRUCTURE] section defined before the [SAMPLES] section. Aborting reading project"
                      << std::endl;
                E.error(ERROR, place, 172);
                return false;
            }
            if (samples->samples.count == 0) {
                aos() << "No samples were defined before the [STRUCTURE] section. Aborting reading project"
                      << std::endl;
                E.error(ERROR, place, 172);
                return false;
            }
            aos() << "\tReading genetic structure ..." << std::endl;
            const int clock = get_sys_clock();
            if (!structure->NewReadStructure(in, profile, *samples, n, line, met.structure_flags[0],
                                             met.structure_flags[1], met.structure_flags[2],
                                             met.structure_flags[3]))
                return false;
            aos() << "\tdone reading genetic structure! (" << elapsed(clock) << " ms)\n";
            upper = line;
            upper.Upper();
            met.structure_read = true;
        }
        if (upper.contains("[MANTEL]")) {
            if (!met.samples_read) {
                aos() << "[MANTEL] section defined before the [SAMPLES] section. Aborting reading project"
                      << std::endl;
                E.error(ERROR, place, 196);
                return false;
            }
            if (samples->samples.count == 0) {
                aos() << "No samples were defined before the [MANTEL] section. Aborting reading project"
                      << std::endl;
                E.error(ERROR, place, 196);
                return false;
            }
            aos() << "\tReading mantel section ..." << std::endl;
            const int clock = get_sys_clock();
            if (!mantel.NewOpenMantel(in, profile, n, line, met.mantel_flags)) return false;
            aos() << "\tdone ! (" << elapsed(clock) << " ms)\n";
            met.mantel_read = true;
        }
        return true;
    };

    auto too_long = [&]() {
        report_too_many_lines(place);
        return 0;
    };
    while (in.good()) {
        line.read_line(in);
        if (in.fail() && line.is_null()) break;
        if ((++n).count() > max_project_file_lines) return too_long();
        if (line.length() > 0 && line[line.length() - 1] == '\r') line.remove(line.length() - 1, 1);
        if (line.is_null()) continue;
        clearLineAfterPoundSign(line);
        upper = line;
        upper.Upper();
        if (!handle_line()) return 0;
    }
    // The section readers count the lines they read as well.
    if (n.count() > max_project_file_lines) return too_long();

    // Final checks: each missing keyword is named; most refuse the project.
    bool ok = true;
    auto check = [&](bool condition, const char* text, bool refuses) {
        if (!condition) return;
        aos() << text << std::endl;
        if (refuses) ok = false;
    };
    const bool frequency_data = ProfileSettings::DataType == FREQUENCY;
    check(!met.profile, "\t[PROFILE] section not defined. Check your project file.\n", true);
    check(
        !met.nb_samples,
        "\tKeyword \"NbSamples\" not found. Undefined number of samples to read. Check your project file.\n",
        true);
    check(!met.data_type, "\tKeyword \"DataType\" not found. Undefined data type. Check your project file.\n",
          true);
    check(!met.genotypic,
          "\tKeyword \"GenotypicData\" not found. Undefined data type. Check your project file.\n", true);
    check(!met.separator && !frequency_data,
          "\tKeyword \"LocusSeparator\" not found. Check your project file.\n", true);
    check(!met.phase && profile.GenotypicData != 0,
          "\tKeyword \"GameticPhase\" not found. Undefined gametic phase for genotypic data. Check your "
          "project "
          "file.\n",
          true);
    if (!met.recessive_allele && profile.RecessiveData != 0)
        aos() << "\tKeyword \"RecessiveAllele\" not found. Undefined recessive allele for recessive data. "
              << "\t\tUsing default value (" << profile.RecessiveAllele << "). Check your project file.\n"
              << std::endl;
    if (!met.missing && !frequency_data)
        aos() << "\tKeyword \"MissingData\" not found. Using default value (\"" << profile.MissingData
              << "\"). Check your project file.\n"
              << std::endl;
    check(!met.data, "\t[DATA] section not defined. Check your project file.\n", true);
    check(
        met.hapl_section && !met.list_read,
        "\tKeyword \"HaplList\" not found in Haplotype section. Haplotype list not found. Check your project "
        "file.\n",
        true);
    check(met.dm_section && !met.matrix_size,
          "\tKeyword \"MatrixSize\" not found in Distance Matrix section.Check your project file.\n", true);
    check(met.dm_section && !met.matrix_data,
          "\tKeyword \"MatrixData\" not found in Distance Matrix section. Distance matrix is undefined. "
          "Check your "
          "project file.\n",
          true);
    check(!met.samples_read,
          "\tSection \"Samples\" not found in project. At least one sample needs to be defined. Check your "
          "project "
          "file.\n",
          true);
    if (met.samples_read && !met.sample_size)
        aos() << "\tKeyword \"SampleSize\" not found in Samples section. Sample size is undefined.\n"
              << (profile.GenotypicData
                      ? "\t\tUsing sum of genotype frequencies. Check your project file.\n"
                      : "\t\tUsing sum of haplotype frequencies. Check your project file.\n")
              << std::endl;
    check(
        met.samples_read && !met.sample_data,
        "\tKeyword \"SampleData\" not found in Samples section. Sample data is undefined. Check your project "
        "file.\n",
        true);
    check(
        met.structure_read && !met.structure_flags[1],
        "\tKeyword \"NbGroups\" not found in Structure section. Unknown number of groups to read. Check your "
        "project file.\n",
        true);
    check(
        met.structure_read && !met.structure_flags[3],
        "\tKeyword \"Group\" not found in Structure section. No groups definition could be read. Check your "
        "project file.\n",
        true);
    check(met.mantel_read && !met.mantel_flags[0],
          "\tKeyword \"MatrixSize\" not found in Mantel section. Undefined size of matrices to be read. "
          "Check your "
          "project file.\n",
          true);
    check(met.mantel_read && !met.mantel_flags[2],
          "\tKeyword \"MatrixNumber\" not found in Mantel section. Undefined number of matrices to be read. "
          "Check "
          "your project file.\n",
          true);
    check(met.mantel_read && !met.mantel_flags[3],
          "\tKeyword \"YMatrixLabels\" not found in Mantel section. Undefined matrix labels. Check your "
          "project "
          "file.\n",
          true);
    check(met.mantel_read && !met.mantel_flags[4],
          "\tKeyword \"DistMatMantel\" not found in Mantel section. Undefined matrix data. Check your "
          "project file.\n",
          true);
    check(
        met.mantel_read && !met.mantel_flags[5],
        "\tKeyword \"UsedYMatrixLabels\" not found in Mantel section. Undefined matrix labels to be used for "
        "Mantel test. Check your project file.\n",
        true);
    aos() << "done ! (" << elapsed(start) << " ms)" << std::endl;
    if (!ok) {
        E.error(ERROR, place, 203);
        return 0;
    }
    return 1;
}
