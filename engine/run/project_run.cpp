// The run of one project (Project::run) in its steps: the working copy, the
// result document and its pages, the run banner, the reading of the project
// and its information block, the preparation, one pass per level and the end
// of the run.
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>

#include "../foundation/platform.h"
#include "../foundation/public.h"
#include "../popgen/popgen.h"
#include "../project/proj_prep.h"
#include "../project/project.h"
#include "../project/sample.h"
#include "../project/struct.h"
#include "../settings/glbobj.h"
#include "../settings/html_out.h"
#include "../settings/xml.h"
#include "../sumstats/sumstat.h"
#include "document_end.h"
#include "qelestart.h"

namespace {
const char* const run_place = "Project::run()";
const char* const data_type_names[] = {"DNA", "RFLP", "MICROSAT", "STANDARD", "FREQUENCY"};

// The local time as "%d/%m/%y at %H:%M:%S".
my_string date_text() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[64];
    std::strftime(text, sizeof text, "%d/%m/%y at %H:%M:%S", &local);
    return my_string(text);
}

void convert_slashes(my_string& path) {
    path.convert_to_slash();
}

// The files the tree pages load, and the style sheet of an XML result. The
// run puts them into the results folder, where the pages name them by their
// bare names: the folder opens the same wherever it is copied or moved.
const char* const tree_page_resources[] = {"ftiens4.js", "ua.js", "ftie4style.css"};
const char* const xml_style_sheet = "QelevandStyleSheet.xsl";

// Puts the resource `name` of the result pages into the results folder
// `folder`: copied from the core directory when that holds it (the front end
// fills its own), else from the program's own directory, where the build and
// the installation put them; only when the folder lacks it or holds another
// version, so that a batch or a repeated run rewrites nothing it does not
// have to. A resource found nowhere leaves the pages without it (no tree, or
// no style): the log names it.
void put_page_resource(const my_string& core, const my_string& folder, const char* name) {
    const my_string target = folder + name;
    my_string source = core + name;
    const my_string program = platform_program_directory().c_str();
    if (!platform_leads_to_regular_file(source.c_str()))
        source = program.is_null() ? my_string() : program + name;
    if (source.is_null() || !platform_leads_to_regular_file(source.c_str())) {
        const bool kept = platform_is_regular_file(target.c_str());
        aos() << "\tThe result pages load \"" << name
              << "\", found neither in the directory the engine ran in (" << core
              << ") nor beside the program (" << (program.is_null() ? my_string("unknown") : program)
              << "): the results folder " << (kept ? "keeps the copy it has." : "has no copy of it.")
              << std::endl;
        return;
    }
    if (platform_is_regular_file(target.c_str()) && platform_same_content(source.c_str(), target.c_str()))
        return;
    if (!platform_copy_file(source.c_str(), target.c_str()))
        aos() << "\tThe result pages load \"" << name << "\", which could not be copied from " << source
              << " into the results folder " << folder << "." << std::endl;
}

// One run of the batch's project, step by step.
class ProjectRun {
  public:
    explicit ProjectRun(Project& project) : p_(project), s_(project.Settings) {}

    // 1 when the run reached its end (also when stopped by the user), 0 when
    // the project could not be read or prepared, or when the per-sample
    // analyses of a pass could not run (the run still reaches its end).
    int perform();

  private:
    // Ends a run that cannot go on: the document is closed with its footer,
    // the working copies are removed and the project is emptied.
    int fail();

    bool make_working_copy();
    bool open_document();
    void open_pages_and_banner();
    bool read_project();
    void project_information();
    bool prepare();
    // Each pass and its per-sample analyses: false when the analyses of the
    // samples could not run.
    bool group_level_pass();
    bool population_level_pass();
    // The per-sample analyses of a pass: the genotype assignment, then every
    // sample's analyses under a folder of the navigation tree and a banner
    // of the document naming the level, followed by the groups pooled.
    bool sample_analyses(const char* folder, const char* level, const Structure* groups);
    void end_of_run();

    Project& p_;
    settings& s_;
    cleaner prep_;
    output_file document_;
    // The project's own separator, put back at the end of the run after the
    // run removed it from DNA and RFLP data.
    char remembered_separator_ = ProfileSettings::LocusSeparator;
    bool separator_remembered_ = false;
    // Whether the result document existed before the run, and its path
    // without its extension.
    bool document_existed_ = false;
    my_string base_;
    // The per-sample analyses were asked for.
    bool per_sample_ = false;
};

int ProjectRun::perform() {
    try {
        if (!make_working_copy() || !open_document()) return fail();
        open_pages_and_banner();
        if (!read_project()) return fail();
        project_information();
        if (!prepare()) return fail();
        // The settings as prepared for this project: a pass may change them,
        // the next pass starts from them again (re-reading the settings file
        // would bring back the tasks the preparation removed and lose the
        // run file's flags).
        settings prepared;
        prepared = s_;
        // The passes: chosen by the summary-statistics selection when one is
        // in use, else the group level on request and the population level
        // always.
        const bool group_level = SumStat.in_use ? SumStat.group_level : s_.ComputeSumStatsWithinGroups != 0;
        const bool population_level = SumStat.in_use ? SumStat.pop_level : true;
        bool analysed = true;
        if (group_level) {
            analysed = group_level_pass();
            s_ = prepared;
        }
        if (population_level && !population_level_pass()) analysed = false;
        end_of_run();
        return analysed ? 1 : 0;
    } catch (ExceptionType) {
        // The reporter has logged the memory failure; the run ends here.
        aos() << "\nThe run of this project ends: not enough memory." << std::endl;
        return fail();
    } catch (const std::bad_alloc&) {
        E.error(ERROR, run_place, 0);
        aos() << "\nThe run of this project ends: not enough memory." << std::endl;
        return fail();
    }
}

int ProjectRun::fail() {
    if (document_.is_open()) {
        p_.New_print_html_results_footer(false, xmlOutput);
        document_.close();
    }
    s_.ResultFile = nullptr;
    s_.RunDocument = nullptr;
    E.echo_stream = nullptr;
    p_.clean();
    prep_.rm_clean_files();
    if (separator_remembered_) ProfileSettings::LocusSeparator = remembered_separator_;
    settings::global_work_to_do = 0;
    settings::work_counted = false;
    return 0;
}

// The working copy, cleaned with the separator the project itself declares,
// becomes the project the run reads; the results go beside it.
bool ProjectRun::make_working_copy() {
    prep_.execute(project_locus_separator(settings::input_file), settings::input_file);
    const char* copy = prep_.get_clean_proj();
    if (!copy) {
        // No copy, no results folder to write into (the project cannot be
        // read, or its folder cannot be written or is a link): the results
        // must never go beside the project, over the user's files.
        aos() << "\nAn error has occurred while cleaning-up the project...\n" << std::endl;
        return false;
    }
    my_string copy_path(copy);
    convert_slashes(copy_path);
    settings::set_input_file(copy_path);
    s_.ResultDirectory = prep_.get_proj_dir();
    s_.LDDistanceFile = prep_.get_proj_dir() + "ld_dis.xl";
    p_.profile.RunSettings = &s_;
    my_string result = settings::input_file;
    result.remove_extension();
    result += xmlOutput ? ".xml" : ".htm";
    s_.ResultFileName = result;
    convert_slashes(s_.ResultFileName);
    convert_slashes(s_.ResultDirectory);
    convert_slashes(s_.BackupFileName);
    p_.start_clock = get_sys_clock();
    return true;
}

// The result document: new, or appended to. Only a regular file is appended
// to; a link in its place is replaced, never followed.
bool ProjectRun::open_document() {
    base_ = s_.ResultFileName;
    base_.remove(base_.length() - 4, 4);
    document_existed_ = platform_is_regular_file(s_.ResultFileName.c_str());
    if (s_.AppendResults && document_existed_) {
        switch (close_cut_document(s_.ResultFileName)) {
        case DocumentEnd::empty:
            document_existed_ = false;
            break;
        case DocumentEnd::closed:
            aos() << "\tThe result document \"" << s_.ResultFileName
                  << "\" was cut in its last run (the engine that wrote it was ended before it could "
                     "finish it): that run is now closed where it was cut, with the stop marker, and this "
                     "run goes after it."
                  << std::endl;
            break;
        default:
            break;
        }
    }
    if (!s_.AppendResults) {
        document_.open(s_.ResultFileName.c_str(), output_mode::replace);
        MY_DeleteFile((base_ + ".js").c_str());
        MY_DeleteFile((base_ + "_tree.htm").c_str());
    } else if (document_existed_ && xmlOutput) {
        const std::streamoff at = closing_root_tag(s_.ResultFileName);
        if (at < 0) {
            aos() << "\tThe result document \"" << s_.ResultFileName
                  << "\" has no closing root tag: this run cannot be appended to it. Aborting the run."
                  << std::endl;
            E.error(ERROR, run_place, 59);
            return false;
        }
        // The new run replaces the closing tag and writes its own at its end.
        if (document_.open(s_.ResultFileName.c_str(), output_mode::append)) document_.truncate(at);
    } else {
        document_.open(s_.ResultFileName.c_str(),
                       document_existed_ ? output_mode::append : output_mode::replace);
    }
    if (!document_.is_open() || !document_) {
        aos() << "\tUnable to write the result document \"" << s_.ResultFileName << "\". Aborting the run."
              << std::endl;
        document_.close();
        return false;
    }
    s_.ResultFile = &document_;
    s_.RunDocument = &document_;
    E.echo_stream = &document_;
    p_.phenotypes_converted = 0;
    p_.allele_vectors_built = 0;
    ++p_.run_counter;
    return true;
}

// The frame and tree pages, the heads of the navigation script and of the
// document, and the banner of the run.
void ProjectRun::open_pages_and_banner() {
    const my_string date = date_text();
    my_string compact = date;
    compact.remove_blanks();
    s_.RunTimeStamp = compact;
    my_string program = QelevandExeDirectory;
    convert_slashes(program);
    s_.ProgramDirectory = program;
    s_.ResultFileNameCopy = s_.ResultFileName;
    s_.TreePageFileName = base_ + "_tree.htm";
    s_.TreeScriptFileName = base_ + ".js";
    s_.FramePageFileName = base_ + "_main.htm";
    // The pages load their resources from the results folder itself, the
    // menu script the tree's style sheet too (the navigation script's
    // ICONPATH names the tree page's own folder).
    const my_string folder = path_directory(s_.ResultFileName);
    for (const char* name : tree_page_resources)
        put_page_resource(program, folder, name);
    if (xmlOutput) put_page_resource(program, folder, xml_style_sheet);
    s_.TreeStyleFileName = folder + "ftie4style.css";
    s_.TreeMenuScriptFileName = folder + "ftiens4.js";

    p_.New_print_html_frames_output();
    // A new navigation script starts with its tree and the log entry; a new
    // document with its head. Either may be new while the other is appended
    // to (a user deleted one of them): each gets its own head, so that an
    // appended XML document never gets a second head, nor a new one none.
    if (!platform_is_regular_file(s_.TreeScriptFileName.c_str()) || !s_.AppendResults) {
        output_file script(s_.TreeScriptFileName.c_str(), output_mode::replace);
        my_string name = settings::input_file;
        name.rm_path();
        TJSOut(script).foldersTree(my_string(), s_.ResultDirectory,
                                   my_string("QELEVAND RESULTS (") + name + ")", my_string());
        script.close();
        print_js_qelevand_log_entry(s_);
    }
    if (!document_existed_ || !s_.AppendResults) {
        p_.New_print_html_results_header(xmlOutput);
    } else if (xmlOutput) {
        document_ << "\n" << QelXmlTags::dataTag.write() << "\n";
    } else {
        document_ << "\n<PRE>\n";
    }
    document_ << THeader("Qelevand results");
    print_js_aux_entry(s_, 1, "", (my_string("Run of ") + date).c_str());
    TXmlTag::time = date;
    const std::string rule68(68, '/');
    document_element run_element(document_, "run", "", "");
    document_ << "\n"
              << rule68 << "\nRUN NUMBER " << p_.run_counter << " (" << date << ")\n"
              << rule68 << "\n\n";
    run_element.close();
    aos() << rule68 << "\nRUN NUMBER " << p_.run_counter << " (" << date << ")\n"
          << rule68 << "\n"
          << std::endl;
}

bool ProjectRun::read_project() {
    aos() << "\nReading Project: " << p_.profile.Title << std::endl;
    p_.profile.initialize();
    p_.profile.RunSettings = &s_;
    settings::set_message("Opening Project...");
    s_.print_message();
    PopGenetics::globalAllelicDB.destroy();
    if (!p_.newOpen(&prep_)) {
        aos() << "Error opening project... " << settings::input_file << std::endl;
        p_.clean();
        Project::print_error_message();
        return false;
    }
    remembered_separator_ = ProfileSettings::LocusSeparator;
    separator_remembered_ = true;
    return true;
}

// The block "Project information" and the settings used, after the DNA and
// RFLP data lost their locus separator.
void ProjectRun::project_information() {
    const ProfileSettings& profile = p_.profile;
    print_js_doc_entry(s_, 1, "_run_information", "Settings");
    p_.samples->convert_dna_upper();
    if ((ProfileSettings::DataType == DNA || ProfileSettings::DataType == RFLP) &&
        ProfileSettings::LocusSeparator != 0) {
        p_.samples->rm_separators();
        ProfileSettings::LocusSeparator = 0;
        document_ << "\nWarning: The locus separator has been removed\n-------\n\n";
        aos() << "\nWarning: The locus separator has been removed\n\n";
    }
    document_ << "\nProject information:\n--------------------\n";
    document_ << "\tNbSamples      =  " << profile.NbSamples << "\n";
    document_ << "\tDataType       =  ";
    if (ProfileSettings::DataType >= DNA && ProfileSettings::DataType <= FREQUENCY)
        document_ << data_type_names[ProfileSettings::DataType];
    document_ << "\n\tGenotypicData  =  " << profile.GenotypicData << "\n";
    if (profile.GenotypicData) {
        document_ << "\tGameticPhase   =  " << profile.GameticPhase << "\n";
        document_ << "\tRecessiveData  =  " << s_.RecessiveAllelesEM << "\n";
    }
    document_ << std::endl;
    s_.set_project_flags(profile.GenotypicData, profile.GameticPhase);
    s_.print_pretty_settings(document_);
    aos() << "\n" << std::string(72, '-') << std::endl;
}

// The tasks these data allow, and the work total of the progress display.
bool ProjectRun::prepare() {
    p_.project_valid = 0;
    if (!p_.make_run_possible()) {
        document_ << "\nOne of the scheduled task is not possible with these data," << std::endl;
        document_ << "for more details look into 'Qelevand_log.txt'" << std::endl;
        return false;
    }
    p_.project_valid = 1;
    p_.samples->evaluate_work(s_);
    if (!p_.profile.GenotypicData || (!p_.profile.GameticPhase && s_.ComputeConventionalFST))
        s_.IncludeIndividualLevel = 0;
    per_sample_ = (s_.TaskNumber & TASKS_PER_SAMPLE) != 0;
    return true;
}

// The samples pooled by group take the place of the project's own for the
// analyses of the pass, and give them back on every way out of it.
bool ProjectRun::group_level_pass() {
    struct GroupPass {
        Project& project;
        Samples* kept_samples;
        Structure* kept_structure;
        ProfileSettings kept_profile;
        int kept_converted;
        Samples* pooled = new Samples;
        Structure* flat = new Structure;
        explicit GroupPass(Project& p)
            : project(p), kept_samples(p.samples), kept_structure(p.structure), kept_profile(p.profile),
              kept_converted(p.phenotypes_converted) {}
        ~GroupPass() {
            project.samples = kept_samples;
            project.structure = kept_structure;
            project.profile = kept_profile;
            project.phenotypes_converted = kept_converted;
            project.Settings.CurrentSamples = kept_samples;
            SumStat.group_pass = false;
            delete pooled;
            delete flat;
        }
        GroupPass(const GroupPass&) = delete;
        GroupPass& operator=(const GroupPass&) = delete;
    } pass(p_);
    pass.pooled->number_of_distinct_haplotypes = p_.samples->number_of_distinct_haplotypes;
    pass.pooled->profile = p_.samples->profile;
    pass.flat->profile = p_.structure->profile;
    p_.poolSamplesInGroups(*p_.samples, *p_.structure, *pass.pooled, *pass.flat);
    p_.samples = pass.pooled;
    p_.structure = pass.flat;
    pass.pooled->pooled = true;
    s_.CurrentSamples = pass.pooled;
    SumStat.start_pass(true);
    const bool analysed = sample_analyses("Groups", "INTRA-GROUP", pass.kept_structure);
    if (s_.TaskNumber & TASKS_STRUCTURE) p_.GenStructCalculations(document_);
    // Still inside the pass: its columns take the "gr_" prefix and share the
    // line of the population-level columns that follow.
    p_.summary_statistics_rows();
    return analysed;
}

bool ProjectRun::population_level_pass() {
    SumStat.start_pass(false);
    p_.samples->pooled = false;
    s_.CurrentSamples = p_.samples;
    p_.allele_vectors_built = 0;
    const bool analysed = sample_analyses("Samples", "INTRA-POPULATION", nullptr);
    if (s_.TaskNumber & TASKS_STRUCTURE) p_.GenStructCalculations(document_);
    if (s_.DetectSelectedLoci) p_.selection_scan_section(document_);
    p_.summary_statistics_rows();
    return analysed;
}

bool ProjectRun::sample_analyses(const char* folder, const char* level, const Structure* groups) {
    if (!p_.project_valid) return true;
    if (s_.TaskNumber & TASK_GENOTYPE_ASSIGNMENT) p_.assign_genotypes();
    if (per_sample_) {
        output_file script(s_.TreeScriptFileName.c_str(), output_mode::append);
        TJSOut(script).aux(2, folder, "");
        script.close();
        const std::string rule78(78, '=');
        document_ << "\n" << rule78 << "\n== ANALYSES AT THE " << level << " LEVEL\n" << rule78 << "\n";
        if (groups) groups->print_in_document(document_ << "\n") << "\n";
    }
    // Each pass marks the substitution sites of its own samples and pools
    // the alleles of its own samples: the group pass's copies would count
    // twice in the population pass's totals.
    PopGenetics::globalSubstPolymSites.count = 0;
    PopGenetics::globalAllelicDB.destroy();
    return p_.samples->compute_stuff(&p_, s_) != 0;
}

// The banner of the end of the run with its computing time, the footer of
// the document, and the project emptied for the next one.
void ProjectRun::end_of_run() {
    const my_string end_date = date_text();
    ProfileSettings::LocusSeparator = remembered_separator_;
    p_.clean();
    prep_.rm_clean_files();
    settings::global_work_to_do = 0;
    settings::work_counted = false;
    if (s_.StopFlag) {
        settings::set_message(" WARNING !!! Process stopped by user. The results may be incorrect");
        aos() << settings::message << std::endl;
    } else {
        settings::set_message("Computations are over");
    }
    s_.print_message();
    p_.run_time = get_sys_clock() - p_.start_clock;
    const int run_time = p_.run_time;
    const int hours = run_time / 3600000;
    const int minutes = run_time % 3600000 / 60000;
    const int seconds = run_time % 60000 / 1000;
    const int milliseconds = run_time % 1000;
    const std::string rule68(68, '/');
    std::ostringstream banner;
    banner << "\n"
           << rule68 << "\nEND OF RUN NUMBER " << p_.run_counter << " (" << end_date << ")"
           << "\nTotal computing time for this run : " << hours << "h " << minutes << "m " << seconds << "s "
           << milliseconds << " ms\n"
           << rule68 << "\n\n";
    aos() << banner.str();
    aos().flush();
    document_ << banner.str();
    p_.New_print_html_results_footer(false, xmlOutput);
    document_.close();
    s_.ResultFile = nullptr;
    s_.RunDocument = nullptr;
    E.echo_stream = nullptr;
}
} // namespace

int Project::run() {
    xmlOutput = Settings.XMLOutput != 0;
    if (!project_valid) {
        aos() << "\n No valid project is opened...." << std::endl;
        return 0;
    }
    // A folder opens for reading but holds no lines: it would be read as a
    // project missing every keyword.
    if (platform_is_directory(settings::input_file.c_str())) {
        aos() << "\tThe project \"" << settings::input_file
              << "\" is a folder, not a project file. Aborting the run." << std::endl;
        E.error(ERROR, run_place, 126);
        return 0;
    }
    if (!file_readable(settings::input_file)) {
        E.error(ERROR, run_place, 126);
        return 0;
    }
    ProjectRun run(*this);
    return run.perform();
}
