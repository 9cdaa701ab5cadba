// The line-by-line reader of a project file (Project::newOpen): a table from
// the keywords of each section to their handlers, then the checks of the
// keywords a project needs.
#include <fstream>
#include <ostream>

#include "../foundation/public.h"
#include "../settings/glbobj.h"
#include "proj_prep.h"
#include "project.h"
#include "sample.h"
#include "struct.h"

namespace {
const char* const place = "Project::newOpen()";

// Milliseconds since start, as the C clock gives them.
int elapsed(int start) {
    return get_sys_clock() - start;
}

// The keywords of the [[Structure]] section that its reader met.
struct StructureKeywords {
    // NewReadStructure sets these through references. Only nb_groups and group are required by
    // check_keywords; a structure without a name or an individual level passes.
    bool name = false, nb_groups = false, individual_level = false, group = false;
};

// Every keyword met while reading, for the final checks.
struct Met {
    // Most flags say that a keyword was met, even when its value was dropped for want of an '='.
    // list_read, matrix_data and the three *_read flags are set only once the reading they stand
    // for has succeeded. data, hapl_section and samples_read also steer the reading itself, since
    // handlers refuse or log sections that come in the wrong order.
    bool profile = false, nb_samples = false, data_type = false, genotypic = false, separator = false,
         phase = false, recessive_allele = false, missing = false, data = false, hapl_section = false,
         list_read = false, dm_section = false, matrix_size = false, matrix_data = false,
         samples_read = false, structure_read = false, mantel_read = false;
    // Handed to NewReadSamples by reference. A missing sample_data refuses the project, while a
    // missing sample_size only gives a notice that the sum of frequencies is used.
    bool sample_name = false, sample_size = false, sample_data = false;
    StructureKeywords structure;
    Mantel::Keywords mantel;
};

// What the reading does after a handled line.
enum class Next {
    // The reading stops: the project is refused.
    stop,
    // The line may still announce a section that follows the samples.
    read_on,
    // The line is done with.
    next_line,
};

// Walks the project file once from top to bottom. read_lines takes one line at a time and
// handle_line gives it to at most one table rule, whose handler fills the project's profile,
// haplotypes, distance matrix or samples and notes in met_ what it met. Handlers of whole sections
// read on from the same stream, so line_, upper_ and n_ are shared state that must match the
// stream's position when they return. check_keywords looks only at met_ and the profile, so it has
// a meaning only after read_lines has returned true.
class ProjectReader {
  public:
    // Without a working copy the lines are counted plainly and the external separator is 0. With
    // one, the counter is built on the copy's user_lines and its separator is passed on to
    // external files, samples and the Mantel section.
    ProjectReader(Project& project, std::ifstream& in, const cleaner* working_copy)
        : project_(project), in_(in),
          n_(working_copy ? line_counter(&working_copy->user_lines) : line_counter()),
          external_separator_(working_copy ? working_copy->separator : 0) {}

    // Reads the project's lines; false when the reading stopped (reported).
    bool read_lines();
    // Names every keyword the project lacks; false when one of them refuses
    // the project.
    bool check_keywords();

    // A keyword and its handler. The line's first keyword of the table, in
    // table order, takes the line; a keyword that is part of a longer one
    // gives way to it (`unless`).
    struct Rule {
        const char* section;
        // Must be in capitals and without '=', because it is looked for in the part of the
        // upper-case line that stands before the '='.
        const char* keyword;
        // Null when no other keyword that could reach this rule contains this one. The test is
        // again a search in the key, not a comparison of whole words.
        const char* unless;
        Next (ProjectReader::*handle)();
    };
    // The keywords of the sections up to the samples, in the order they are tried.
    static const Rule rules[];

  private:
    // False stops the whole reading; true goes on to the next line, whether or not a rule took
    // this one.
    bool handle_line();

    // Keywords with a value need their "=": without it the line is dropped,
    // but the keyword counts as met.
    bool has_equal(const char* keyword) { return checkForPresenceOfEqualSign(line_, keyword, n_) != 0; }
    // The samples' entries point to the haplotype definitions and the
    // structure to the samples: a section that would empty either once the
    // samples are read is refused.
    Next refuse_after_samples(const char* what);
    // A file named after EXTERN on the line, opened through the cleaning of
    // the working copy: false (reported, message `message` when it cannot be
    // opened) when its quoted name cannot be read or it is no regular file.
    bool open_extern(const char* what, int message, external_file& file, my_string& name);
    // [[Structure]] and [[Mantel]] name samples: false (reported, message
    // `message`) unless samples were read before the section.
    bool samples_read_before(const char* section, int message);
    // A keyword whose value is 0 or 1: any other value gives warning
    // `message` and the flag `fallback`.
    Next zero_or_one(bool& met, const char* keyword, int32_t& flag, int message, int32_t fallback);

    // [Profile]
    Next title();
    Next nb_samples();
    Next data_type();
    Next genotypic_data();
    Next locus_separator();
    Next gametic_phase();
    Next recessive_data();
    Next recessive_allele();
    Next missing_data();
    Next frequency();
    Next comp_dist_matrix();
    Next frequency_threshold();
    Next epsilon_value();
    // [Data]
    Next data();
    // [[HaplotypeDefinition]]
    Next haplotype_definition();
    Next hapl_list_name();
    Next hapl_list();
    // [[DistanceMatrix]]
    Next distance_matrix();
    Next matrix_name();
    Next matrix_size();
    Next label_position();
    Next matrix_data();
    // [[Samples]]
    Next samples();
    // The sections after the samples, announced by the line or by the line
    // that ended the section read before.
    bool structure();
    bool mantel();

    Project& project_;
    std::ifstream& in_;
    // Counts the lines of the project file only. Section readers that take it by reference move it
    // on; the haplotype list and matrix bodies get a copy, which is then copied back.
    line_counter n_;
    // The separator the working copy shows as blanks, for the external files.
    const char external_separator_;
    Met met_;
    // line_ keeps the case of quoted values and file names; upper_ is its upper-case copy for
    // finding keywords. A handler that replaces line_ must rebuild upper_ before handle_line looks
    // at it again.
    my_string line_, upper_;
};

// Order matters, since the first match ends the search. HAPLLISTNAME stands before HAPLLIST, which
// it contains, so a HaplListName line never reaches hapl_list. FREQUENCY stands before
// FREQUENCYTHRESHOLD and needs its `unless` instead. The brackets in [DATA] and [SAMPLES] keep
// GENOTYPICDATA, MATRIXDATA and NBSAMPLES from matching them.
const ProjectReader::Rule ProjectReader::rules[] = {
    {"[Profile]", "TITLE", nullptr, &ProjectReader::title},
    {"[Profile]", "NBSAMPLES", nullptr, &ProjectReader::nb_samples},
    {"[Profile]", "DATATYPE", nullptr, &ProjectReader::data_type},
    {"[Profile]", "GENOTYPICDATA", nullptr, &ProjectReader::genotypic_data},
    {"[Profile]", "LOCUSSEPARATOR", nullptr, &ProjectReader::locus_separator},
    {"[Profile]", "GAMETICPHASE", nullptr, &ProjectReader::gametic_phase},
    {"[Profile]", "RECESSIVEDATA", nullptr, &ProjectReader::recessive_data},
    {"[Profile]", "RECESSIVEALLELE", nullptr, &ProjectReader::recessive_allele},
    {"[Profile]", "MISSINGDATA", nullptr, &ProjectReader::missing_data},
    {"[Profile]", "FREQUENCY", "FREQUENCYTHRESHOLD", &ProjectReader::frequency},
    {"[Profile]", "COMPDISTMATRIX", nullptr, &ProjectReader::comp_dist_matrix},
    {"[Profile]", "FREQUENCYTHRESHOLD", nullptr, &ProjectReader::frequency_threshold},
    {"[Profile]", "EPSILONVALUE", nullptr, &ProjectReader::epsilon_value},
    {"[Data]", "[DATA]", nullptr, &ProjectReader::data},
    {"[[HaplotypeDefinition]]", "HAPLOTYPEDEFINITION", nullptr, &ProjectReader::haplotype_definition},
    {"[[HaplotypeDefinition]]", "HAPLLISTNAME", nullptr, &ProjectReader::hapl_list_name},
    {"[[HaplotypeDefinition]]", "HAPLLIST", "USEDHAPLLIST", &ProjectReader::hapl_list},
    {"[[DistanceMatrix]]", "DISTANCEMATRIX", nullptr, &ProjectReader::distance_matrix},
    {"[[DistanceMatrix]]", "MATRIXNAME", nullptr, &ProjectReader::matrix_name},
    {"[[DistanceMatrix]]", "MATRIXSIZE", nullptr, &ProjectReader::matrix_size},
    {"[[DistanceMatrix]]", "LABELPOSITION", nullptr, &ProjectReader::label_position},
    {"[[DistanceMatrix]]", "MATRIXDATA", nullptr, &ProjectReader::matrix_data},
    {"[[Samples]]", "[SAMPLES]", nullptr, &ProjectReader::samples},
};

// The text brings its own " : " after the line number.
void log_line(int n, const char* text) {
    aos() << "\tProject file, Line #" << n << text << std::endl;
}

// False means that a handler stopped the reading or that the file has too many lines; both have
// been reported by then, so the caller adds nothing.
bool ProjectReader::read_lines() {
    auto too_long = [&]() {
        report_too_many_lines(place);
        return false;
    };
    while (in_.good()) {
        line_.read_line(in_);
        // A failed read ends the loop only when it brought no text, so text that came with the
        // failure is still handled.
        if (in_.fail() && line_.is_null()) break;
        // Counted before blank lines are skipped, so that the numbers in messages match the file.
        // A file of exactly max_project_file_lines lines passes; one more is refused.
        if ((++n_).count() > max_project_file_lines) return too_long();
        // Lines ending in CR LF keep their '\r' after the read. It goes before the test for an
        // empty line, so that a lone '\r' counts as blank, and the length is tested first because
        // an empty line has no last character.
        if (line_.length() > 0 && line_[line_.length() - 1] == '\r') line_.remove(line_.length() - 1, 1);
        if (line_.is_null()) continue;
        // The comment is cut off before upper_ is copied, so a keyword named in a comment cannot
        // start a handler.
        clearLineAfterPoundSign(line_);
        upper_ = line_;
        upper_.Upper();
        if (!handle_line()) return false;
    }
    // The section readers count the lines they read as well.
    if (n_.count() > max_project_file_lines) return too_long();
    return true;
}

// One call can carry the reading through several sections: samples() may end on the [[Structure]]
// header, and structure() on the [[Mantel]] header. Those headers have already been taken from the
// stream, so they must be dealt with here or they would be lost.
bool ProjectReader::handle_line() {
    // Only notes that the header exists. The rules below match a keyword wherever it stands in the
    // file, whatever section it is listed under.
    if (upper_.contains("[PROFILE]")) met_.profile = true;
    // A keyword is what stands before '=' (or the whole of a line without
    // one, a section header): a value that holds a keyword's name, a title
    // or a folder of external files, is only a value.
    const my_string key = upper_.extract_before('=');
    // For "FrequencyThreshold=0.01" the key is FREQUENCYTHRESHOLD: the FREQUENCY rule matches but
    // gives way through `unless`, and the search goes on to the FREQUENCYTHRESHOLD rule. For
    // "Title=\"DataType=DNA\"" the key is TITLE alone, so the data type is left as it was.
    for (const Rule& rule : rules) {
        if (!key.contains(rule.keyword) || (rule.unless && key.contains(rule.unless))) continue;
        const Next next = (this->*rule.handle)();
        if (next == Next::stop) return false;
        // Skips the two section tests below. Only matrix_data gives this answer, for a line
        // without '='.
        if (next == Next::next_line) return true;
        break;
    }
    // These tests use upper_ and not key, because key still belongs to the line that entered this
    // call while upper_ may by now hold the line that ended a section. Structure must come first:
    // it leaves in upper_ the line on which a Mantel section may begin.
    if (upper_.contains("[STRUCTURE]") && !structure()) return false;
    if (upper_.contains("[MANTEL]") && !mantel()) return false;
    return true;
}

Next ProjectReader::refuse_after_samples(const char* what) {
    aos() << "\tProject file, Line #" << n_ << " : " << what
          << " is defined after the samples have been read. Aborting reading project." << std::endl;
    E.error(ERROR, place, 146);
    return Next::stop;
}

// On success, name holds the file name as the project gives it, for the caller's log and line
// counter, while the path opened is resolved against the project's folder. `message` is used only
// for a failed opening.
bool ProjectReader::open_extern(const char* what, int message, external_file& file, my_string& name) {
    if (!getQuotedString(line_, name, what, n_)) return false;
    const my_string path = project_file_path(project_.Settings.ProjectDirectory, name);
    // Checked before the opening, so that a name leading to something other than a regular file is
    // never opened.
    if (!external_file_is_regular(path, place)) return false;
    if (!file.open(path, external_separator_)) {
        aos() << "\tWarning: External file \"" << name << "\" listed on line " << n_
              << " cannot be open. Check that it exists. Aborting reading project" << std::endl;
        E.error(ERROR, place, message);
        return false;
    }
    return true;
}

bool ProjectReader::samples_read_before(const char* section, int message) {
    if (!met_.samples_read) {
        aos() << section << " section defined before the [SAMPLES] section. Aborting reading project"
              << std::endl;
        E.error(ERROR, place, message);
        return false;
    }
    // A section can be read without yielding a sample, so having met [[Samples]] is not enough:
    // the groups and matrices that follow need samples to name.
    if (project_.samples->samples.count == 0) {
        aos() << "No samples were defined before the " << section << " section. Aborting reading project"
              << std::endl;
        E.error(ERROR, place, message);
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// [Profile]

Next ProjectReader::zero_or_one(bool& met, const char* keyword, int32_t& flag, int message,
                                int32_t fallback) {
    // Set before the '=' is looked for, so a line without one still satisfies check_keywords and
    // leaves the flag at its former value.
    met = true;
    if (has_equal(keyword)) {
        const bool ok = getIntValue(line_, flag, keyword, n_);
        // With fallback 1, "GameticPhase=2" reads as an integer but is neither 0 nor 1, so warning
        // `message` is given and the flag becomes 1. A value that is no integer ends the same way.
        if (!ok || (flag != 0 && flag != 1)) {
            E.error(WARNING, place, message);
            flag = fallback;
        }
    }
    return Next::read_on;
}

Next ProjectReader::title() {
    ProfileSettings& profile = project_.profile;
    // A title that cannot be read becomes empty and the reading goes on, as nothing else here
    // depends on it. A line without '=' leaves the title as it was.
    if (has_equal("Title") && !getQuotedString(line_, profile.Title, "Title", n_)) profile.Title = "";
    return Next::read_on;
}

// The one [Profile] handler that can stop the reading: an unreadable number of samples refuses the
// project, where the other keywords fall back or keep going.
Next ProjectReader::nb_samples() {
    met_.nb_samples = true;
    if (has_equal("NbSamples")) {
        // Read into a local, so that the profile's count changes only when the value was read.
        int32_t count = 0;
        if (!getIntValue(line_, count, "NbSamples", n_)) {
            in_.close();
            E.error(ERROR, place, 95);
            return Next::stop;
        }
        project_.profile.NbSamples = count;
    }
    return Next::read_on;
}

Next ProjectReader::data_type() {
    met_.data_type = true;
    // DataType is static, so the value holds for every ProfileSettings object at once, including
    // the profiles already copied into the haplotypes and the distance matrix. check_keywords
    // reads it as well.
    if (has_equal("DataType")) ProfileSettings::DataType = data_type_of(line_, upper_, n_);
    return Next::read_on;
}

Next ProjectReader::genotypic_data() {
    return zero_or_one(met_.genotypic, "GenotypicData", project_.profile.GenotypicData, 74, 0);
}

Next ProjectReader::locus_separator() {
    met_.separator = true;
    // The '=' is not tested here, unlike in most handlers: the line goes as it is to
    // locus_separator_of, whose result is stored in any case. Like DataType, the separator is
    // static.
    ProfileSettings::LocusSeparator = locus_separator_of(line_, upper_, n_, true);
    return Next::read_on;
}

Next ProjectReader::gametic_phase() {
    return zero_or_one(met_.phase, "GameticPhase", project_.profile.GameticPhase, 89, 1);
}

Next ProjectReader::recessive_data() {
    if (has_equal("RecessiveData")) getIntValue(line_, project_.profile.RecessiveData, "RecessiveData", n_);
    return Next::read_on;
}

Next ProjectReader::recessive_allele() {
    ProfileSettings& profile = project_.profile;
    met_.recessive_allele = true;
    if (has_equal("RecessiveAllele")) {
        getQuotedString(line_, profile.RecessiveAllele, "RecessiveAllele", n_);
        // An allele name must be one word. One with a space inside is replaced by the default, and
        // the recessive flag is cleared too, so the data are no longer treated as recessive on the
        // strength of a bad name.
        if (profile.RecessiveAllele.contains(' ')) {
            aos() << "\tProject file, Line #" << n_ << " : Invalid value (\"" << profile.RecessiveAllele
                  << "\") assigned to keyword \"RecessiveAllele\"" << std::endl;
            profile.RecessiveAllele = RecessiveAlleleDefault;
            profile.RecessiveData = 0;
            E.error(WARNING, place, 90);
        }
    }
    return Next::read_on;
}

Next ProjectReader::missing_data() {
    ProfileSettings& profile = project_.profile;
    met_.missing = true;
    if (has_equal("MissingData")) {
        my_string v;
        getQuotedString(line_, v, "MissingData", n_);
        v.remove_blanks();
        if (v.length() == 1) {
            profile.MissingData = v[0];
        } else {
            aos() << "\tProject file, Line #" << n_ << " : Invalid value (\"" << v
                  << "\") assigned to keyword \"MissingData\"" << std::endl;
            profile.MissingData = MissingDataDefault;
            E.error(WARNING, place, 78);
        }
    }
    return Next::read_on;
}

Next ProjectReader::frequency() {
    ProfileSettings& profile = project_.profile;
    if (has_equal("Frequency")) {
        // Taken from line_, whose case is kept, so ABS and REL are recognised in capitals only.
        // Any other text gives warning 87 and 0, the same value as ABS.
        const my_string v = line_.extract_after('=');
        if (v.contains("ABS")) {
            profile.Frequency = 0;
        } else if (v.contains("REL")) {
            profile.Frequency = 1;
        } else {
            aos() << "\tProject file, Line #" << n_ << " : Invalid value (\"" << v
                  << "\") assigned to keyword \"Frequency\"\n";
            profile.Frequency = 0;
            E.error(WARNING, place, 87);
        }
    }
    return Next::read_on;
}

Next ProjectReader::comp_dist_matrix() {
    // The keyword is still accepted, so that a project holding it can be read, but its value is
    // not used.
    aos() << "\tProject file, Line #" << n_
          << " : Keyword \"CompDistMatrix\" is now obsolete. Please set this parameter directly "
             "throug the "
             "interface\n";
    return Next::read_on;
}

Next ProjectReader::frequency_threshold() {
    if (has_equal("FrequencyThreshold")) {
        // The local starts at 0.0, so if getValue leaves it alone the threshold becomes 0.0 and
        // does not keep its former value.
        double value = 0.0;
        getValue(line_, value, "FrequencyThreshold", n_);
        project_.profile.FrequencyThreshold = value;
    }
    return Next::read_on;
}

Next ProjectReader::epsilon_value() {
    if (has_equal("EpsilonValue")) {
        double value = 0.0;
        getValue(line_, value, "EpsilonValue", n_);
        project_.profile.EpsilonValue = value;
    }
    return Next::read_on;
}

// ---------------------------------------------------------------------------
// [Data] and [[HaplotypeDefinition]]

Next ProjectReader::data() {
    // Needed by the two sections that may precede the samples: without it [[DistanceMatrix]] stops
    // the reading, while [[HaplotypeDefinition]] only logs a line and goes on.
    met_.data = true;
    return Next::read_on;
}

Next ProjectReader::haplotype_definition() {
    // Must come before the Flush below, which empties the definitions that samples already read
    // would point to.
    if (met_.samples_read) return refuse_after_samples("A [[HaplotypeDefinition]] section");
    if (!met_.data)
        log_line(n_, " : HaplotypeDefinition keyword declared before the beginning of the 'Data' section...");
    // The profile is copied as it stands at this header. A [Profile] keyword further down changes
    // the project's profile but not this copy, apart from the static members.
    project_.haplotypes.profile = project_.profile;
    project_.haplotypes.definitions.Flush();
    met_.hapl_section = true;
    return Next::read_on;
}

Next ProjectReader::hapl_list_name() {
    Haplo_DB& haplotypes = project_.haplotypes;
    // Outside its section the name is logged and ignored, since a list can do without it. Inside
    // the section, a name that cannot be read stops the reading.
    if (!met_.hapl_section) {
        log_line(n_, " : HaplListName keyword declared before the beginning of the 'HaplotypeDefinition' "
                     "section...");
    } else if (has_equal("HaplListName") && !getQuotedString(line_, haplotypes.name, "HaplListName", n_)) {
        haplotypes.name = "";
        refuse_keyword_value("HaplListName", n_, place, 34);
        return Next::stop;
    }
    return Next::read_on;
}

Next ProjectReader::hapl_list() {
    // Stricter than for HaplListName: the lines after this one are the body of a list, and going
    // on would run them through the keyword table.
    if (!met_.hapl_section) {
        aos() << "\tProject file, Line #" << n_
              << " : HaplList keyword declared before the beginning of the 'HaplotypeDefinition' "
                 "section...\n"
              << "\t Stopping reading input file!" << std::endl;
        return Next::stop;
    }
    // hapl_section stays true once its header was met, so a HaplList line after the samples gets
    // past the test above and has to be caught here.
    if (met_.samples_read) return refuse_after_samples("A haplotype list");
    aos() << "Reading Haplotype List ..." << std::endl;
    const int clock = get_sys_clock();
    int ok;
    if (line_.contains("EXTERN")) {
        external_file file;
        my_string name;
        if (!open_extern("Extern haplotype list", 36, file, name)) return Next::stop;
        aos() << "\tReading haplotype list in external file \"" << name << "\"" << std::endl;
        // The external file has its own counter, labelled with its name, so messages about the
        // list give lines of that file and n_ stays on the project's EXTERN line.
        line_counter file_line(&file.user_lines(), name);
        ok = project_.haplotypes.NewReadHaplotypeList(file, project_.profile, true, file_line);
    } else {
        // The list follows in the project file itself. The reader counts on from the current line
        // in a copy, and the copy is stored back even on failure, so that n_ agrees with what was
        // taken from in_.
        line_counter body_line = n_;
        ok = project_.haplotypes.NewReadHaplotypeList(in_, project_.profile, false, body_line);
        n_ = body_line;
    }
    if (!ok) return Next::stop;
    aos() << "done ! (" << elapsed(clock) << " ms)" << std::endl;
    // Set only after a successful read: check_keywords refuses a haplotype section for which this
    // is still false.
    met_.list_read = true;
    return Next::read_on;
}

// ---------------------------------------------------------------------------
// [[DistanceMatrix]]

Next ProjectReader::distance_matrix() {
    if (!met_.data) {
        aos() << "\tProject file, Line #" << n_
              << " : DistanceMatrix keyword declared before the beginning of the 'Data' section..., "
              << "aborting project reading!" << std::endl;
        return Next::stop;
    }
    // As with the haplotypes, the matrix works with the profile as it was at this header, so
    // [Profile] has to come first.
    project_.distance_matrix.profile = project_.profile;
    met_.dm_section = true;
    return Next::read_on;
}

Next ProjectReader::matrix_name() {
    return project_.distance_matrix.readMatrixName(line_, n_) ? Next::read_on : Next::stop;
}

Next ProjectReader::matrix_size() {
    // Noted before the value is read, as a failure stops the reading anyway and the final checks
    // are then not run.
    met_.matrix_size = true;
    return project_.distance_matrix.readMatrixSize(in_, line_, n_) ? Next::read_on : Next::stop;
}

Next ProjectReader::label_position() {
    // Given the upper-case line, so the position may be written in any case.
    return project_.distance_matrix.readLabelPosition(upper_, n_) ? Next::read_on : Next::stop;
}

Next ProjectReader::matrix_data() {
    // Unlike the other keywords, a MatrixData line without '=' does not count as met. If the
    // section header was seen and no other MatrixData line is read, check_keywords refuses the
    // project.
    if (!has_equal("MatrixData")) return Next::next_line;
    DistMat& matrix = project_.distance_matrix;
    external_file file;
    my_string name;
    const bool external = line_.contains("EXTERN");
    if (external) {
        if (!open_extern("Extern Distance Matrix ", 200, file, name)) return Next::stop;
        aos() << "\tReading Distance Matrix in external file \"" << name << "\"" << std::endl;
        E.error(WARNING, place, 17);
    }
    aos() << "\tReading distance matrix ..." << std::endl;
    const int clock = get_sys_clock();
    int ok;
    if (external) {
        // Counted as for the haplotype list: a separate counter for an external file, a copy of n_
        // that is stored back for a matrix in the project file.
        line_counter file_line(&file.user_lines(), name);
        ok = matrix.ReadDistanceMatrix(file, true, file_line);
    } else {
        line_counter body_line = n_;
        ok = matrix.ReadDistanceMatrix(in_, false, body_line);
        n_ = body_line;
    }
    if (!ok) {
        aos() << "\t\tProblems in reading DistanceMatrix section... aborting reading  project file.\n";
        return Next::stop;
    }
    aos() << "\tdone ! (" << elapsed(clock) << " ms)\n\n";
    met_.matrix_data = true;
    return Next::read_on;
}

// ---------------------------------------------------------------------------
// [[Samples]] and the sections after them

Next ProjectReader::samples() {
    // A second section would replace samples that the structure's groups may already point into.
    if (met_.samples_read) return refuse_after_samples("A second [[Samples]] section");
    aos() << "\tReading Samples section ..." << std::endl;
    const int clock = get_sys_clock();
    // Reads the whole section and leaves in line_ the line that ended it, with n_ moved on to
    // match.
    if (!project_.samples->NewReadSamples(in_, project_.profile, project_.haplotypes, n_, line_,
                                          met_.sample_name, met_.sample_size, met_.sample_data,
                                          external_separator_)) {
        aos() << "\tProblems in reading Samples section... aborting reading  project file.\n";
        return Next::stop;
    }
    // The line that ended the section may be the [[Structure]] or [[Mantel]] header. Without this
    // copy handle_line would test the old [[Samples]] line and pass over that section.
    upper_ = line_;
    upper_.Upper();
    aos() << "\tdone reading Samples section! (" << elapsed(clock) << " ms)\n";
    // Set only now, so that the tests for sections after the samples see samples that were read in
    // full.
    met_.samples_read = true;
    return Next::read_on;
}

bool ProjectReader::structure() {
    if (!samples_read_before("[STRUCTURE]", 172)) return false;
    aos() << "\tReading genetic structure ..." << std::endl;
    const int clock = get_sys_clock();
    StructureKeywords& met = met_.structure;
    if (!project_.structure->NewReadStructure(in_, project_.profile, *project_.samples, n_, line_, met.name,
                                              met.nb_groups, met.individual_level, met.group))
        return false;
    aos() << "\tdone reading genetic structure! (" << elapsed(clock) << " ms)\n";
    // As after the samples: the line that ended the structure may announce the Mantel section,
    // which handle_line tests next.
    upper_ = line_;
    upper_.Upper();
    met_.structure_read = true;
    return true;
}

bool ProjectReader::mantel() {
    if (!samples_read_before("[MANTEL]", 196)) return false;
    aos() << "\tReading mantel section ..." << std::endl;
    const int clock = get_sys_clock();
    // upper_ is not rebuilt after this call, as handle_line tests nothing more once the Mantel
    // section is done.
    if (!project_.mantel.NewOpenMantel(in_, project_.profile, n_, line_, met_.mantel, external_separator_))
        return false;
    aos() << "\tdone ! (" << elapsed(clock) << " ms)\n";
    met_.mantel_read = true;
    return true;
}

// ---------------------------------------------------------------------------
// The keywords a project needs

// A keyword the project lacks, and the line that names it.
struct KeywordCheck {
    // Worked out when the table is built, not when it is checked, so the tables below must be
    // built after the reading has ended.
    bool missing;
    const char* text;
};

// Goes through every table without stopping at the first lack, so that one run names all that is
// missing. The notices about defaults are written between the tables and do not refuse the
// project.
bool ProjectReader::check_keywords() {
    const ProfileSettings& profile = project_.profile;
    const Met& m = met_;
    // Frequency data need neither a locus separator nor a missing data symbol, so both are excused
    // below.
    const bool frequency_data = ProfileSettings::DataType == FREQUENCY;
    // The gametic phase is required only for genotypic data: with "GenotypicData=0" its absence
    // passes, with "GenotypicData=1" it refuses the project.
    const KeywordCheck profile_checks[] = {
        {
            !m.profile,
            "\t[PROFILE] section not defined. Check your project file.\n",
        },
        {!m.nb_samples, "\tKeyword \"NbSamples\" not found. Undefined number of samples to read. Check your "
                        "project file.\n"},
        {
            !m.data_type,
            "\tKeyword \"DataType\" not found. Undefined data type. Check your project file.\n",
        },
        {!m.genotypic,
         "\tKeyword \"GenotypicData\" not found. Undefined data type. Check your project file.\n"},
        {!m.separator && !frequency_data,
         "\tKeyword \"LocusSeparator\" not found. Check your project file.\n"},
        {!m.phase && profile.GenotypicData != 0,
         "\tKeyword \"GameticPhase\" not found. Undefined gametic phase for genotypic data. Check your "
         "project "
         "file.\n"},
    };
    // [Data] and [[Samples]] are always required. The haplotype and distance matrix sections may
    // be left out, but once their header was met they must bring their keywords.
    const KeywordCheck section_checks[] = {
        {
            !m.data,
            "\t[DATA] section not defined. Check your project file.\n",
        },
        {m.hapl_section && !m.list_read, "\tKeyword \"HaplList\" not found in Haplotype section. Haplotype "
                                         "list not found. Check your project "
                                         "file.\n"},
        {
            m.dm_section && !m.matrix_size,
            "\tKeyword \"MatrixSize\" not found in Distance Matrix section.Check your project file.\n",
        },
        {m.dm_section && !m.matrix_data,
         "\tKeyword \"MatrixData\" not found in Distance Matrix section. Distance matrix is undefined. "
         "Check your "
         "project file.\n"},
        {!m.samples_read,
         "\tSection \"Samples\" not found in project. At least one sample needs to be defined. Check your "
         "project "
         "file.\n"},
    };
    // Each test asks first whether its section was read, so a project without samples is told only
    // that the section is lacking, not that SampleData is lacking too.
    const KeywordCheck later_checks[] = {
        {m.samples_read && !m.sample_data, "\tKeyword \"SampleData\" not found in Samples section. Sample "
                                           "data is undefined. Check your project "
                                           "file.\n"},
        {m.structure_read && !m.structure.nb_groups, "\tKeyword \"NbGroups\" not found in Structure section. "
                                                     "Unknown number of groups to read. Check your "
                                                     "project file.\n"},
        {m.structure_read && !m.structure.group,
         "\tKeyword \"Group\" not found in Structure section. No groups definition could be read. Check your "
         "project file.\n"},
        {m.mantel_read && !m.mantel.matrix_size,
         "\tKeyword \"MatrixSize\" not found in Mantel section. Undefined size of matrices to be read. "
         "Check your "
         "project file.\n"},
        {m.mantel_read && !m.mantel.matrix_number,
         "\tKeyword \"MatrixNumber\" not found in Mantel section. Undefined number of matrices to be read. "
         "Check "
         "your project file.\n"},
        {m.mantel_read && !m.mantel.y_matrix_labels,
         "\tKeyword \"YMatrixLabels\" not found in Mantel section. Undefined matrix labels. Check your "
         "project "
         "file.\n"},
        {m.mantel_read && !m.mantel.dist_mat_mantel,
         "\tKeyword \"DistMatMantel\" not found in Mantel section. Undefined matrix data. Check your "
         "project file.\n"},
        {m.mantel_read && !m.mantel.used_y_matrix_labels,
         "\tKeyword \"UsedYMatrixLabels\" not found in Mantel section. Undefined matrix labels to be used "
         "for "
         "Mantel test. Check your project file.\n"},
    };
    bool ok = true;
    // ok only ever goes from true to false, so a later check that passes cannot undo an earlier
    // refusal.
    auto check = [&](const KeywordCheck& c) {
        if (!c.missing) return;
        aos() << c.text << std::endl;
        ok = false;
    };
    for (const KeywordCheck& c : profile_checks)
        check(c);
    // Keywords with a default are named with it.
    if (!m.recessive_allele && profile.RecessiveData != 0)
        aos() << "\tKeyword \"RecessiveAllele\" not found. Undefined recessive allele for recessive data. "
              << "\t\tUsing default value (" << profile.RecessiveAllele << "). Check your project file.\n"
              << std::endl;
    if (!m.missing && !frequency_data)
        aos() << "\tKeyword \"MissingData\" not found. Using default value (\"" << profile.MissingData
              << "\"). Check your project file.\n"
              << std::endl;
    for (const KeywordCheck& c : section_checks)
        check(c);
    if (m.samples_read && !m.sample_size)
        aos() << "\tKeyword \"SampleSize\" not found in Samples section. Sample size is undefined.\n"
              << (profile.GenotypicData
                      ? "\t\tUsing sum of genotype frequencies. Check your project file.\n"
                      : "\t\tUsing sum of haplotype frequencies. Check your project file.\n")
              << std::endl;
    for (const KeywordCheck& c : later_checks)
        check(c);
    return ok;
}
} // namespace

// Gives 1 only when the file was read to its end and no required keyword is lacking, otherwise 0.
// The project may then be partly filled, since the handlers store values as they meet them.
int Project::newOpen(const cleaner* working_copy) {
    // Cleared before anything can fail, so a matrix computed earlier does not count as computed
    // for this project.
    distance_matrix_computed = 0;
    std::ifstream in(settings::input_file.c_str());
    if (!in.is_open()) {
        E.error(WARNING, place, 126);
        return 0;
    }
    aos() << "Reading input file ..." << std::endl;
    const int start = get_sys_clock();
    // The reader keeps references to this project and to the stream, so both must outlive it.
    ProjectReader reader(*this, in, working_copy);
    // The final checks are skipped after a stop: keywords further down the file were never reached
    // and would be wrongly named as missing.
    if (!reader.read_lines()) return 0;
    const bool complete = reader.check_keywords();
    aos() << "done ! (" << elapsed(start) << " ms)" << std::endl;
    if (!complete) {
        E.error(ERROR, place, 203);
        return 0;
    }
    return 1;
}
