// The format translator: converts a data file between the project format and
// the formats of GenePop, Phylip, Mega, Biosys and Tolmerix. Every translation
// goes through an intermediate project: the source is imported into it by the
// reader of its format, the intermediate project is read back into the batch's
// project by the older section-seeking reader, prepared as a run would, and
// written by the writer of the target format.
//
// Each format's reader and writer live in a file of their own
// (imp_exp_genepop.cpp, imp_exp_phylip.cpp, imp_exp_mega.cpp,
// imp_exp_biosys.cpp, imp_exp_tolmerix.cpp, imp_exp_project.cpp); they share
// the line and name helpers of imp_exp_shared.h, and imp_exp.cpp holds the
// table of steps and the two steps.
//
// Lines of every format are read whole, of any length, with or without a
// carriage return before the line feed.
#pragma once

#include <iosfwd>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "../foundation/cstring.h"

class Project;
class replacing_file;

// Format codes of the run file's format names.
enum TranslatorFormat {
    FORMAT_GENEPOP = 1,
    FORMAT_PHYLIP = 2,
    FORMAT_MEGA = 3,
    FORMAT_BIOSYS = 4,
    FORMAT_TOLMERIX = 5,
    FORMAT_QELEVAND = 7,
};

// The parsed format statement of a Biosys data block: the name and skip
// widths of a record, and per line of a record its loci and their fields.
struct BiosysFormat {
    struct Line {
        int loci = 0;
        int blanks = 0;
        int width1 = 0;
        int width2 = 0;
        // Width of the count (data type 2) or frequency (data type 3) field.
        int value_width = 0;
    };
    int name_width = 0;
    int skip = 0;
    std::vector<Line> lines;
    // Set when the statement could not be read entirely.
    bool error = false;
};

// The ploidy that the genotypes of the GenePop file at `path` show, the
// rule by which its translation reads it: 2 when they hold two alleles each
// (four or six digits), 1 when they hold one (two or three digits), 0 when
// the file does not tell (no genotype, or a fault, which `why` then gives
// with its line).
int genepop_ploidy(const std::string& path, std::string* why = nullptr);

class imp_exp {
  public:
    imp_exp();
    ~imp_exp();
    imp_exp(const imp_exp&) = delete;
    imp_exp& operator=(const imp_exp&) = delete;

    // Step 1: reads `input` in `format` and writes the intermediate project
    // (named `output`) to `out`. 1 when the source could be read, 0 otherwise
    // (logged).
    int import_data(int format, const my_string& input, const my_string& output, std::ostream& out);
    // Step 2: reads the intermediate project `input` into the project and
    // writes it in `format` as the target `output` to `out`. The analysis
    // output of the preparation goes to `scratch`, a file of the caller's. 1
    // when the target was written, 0 when the writer refused the data (its
    // reason is then in `out`), -1 when the intermediate project could not
    // be read or prepared or the writer refused to write anything (nothing
    // to be written; logged). A writer stops at the
    // first failed write of `out` or of a file it writes beside the target
    // (that failure then sets badbit on `out`); the caller checks `out` and
    // logs the writing of the target.
    int export_data(int format, const my_string& input, const my_string& output, std::ostream& out,
                    const my_string& scratch);
    // Whether the last export was stopped (the terminate signal, the front
    // end's Stop): its target is then not to be written. An export not
    // stopped by its end is no longer stoppable: the files it wrote beside
    // the target (a Tolmerix set's) have then taken their names.
    bool stopped() const { return stopped_; }
    // Reads the project `input` (the intermediate project, or the source
    // itself when it is a project) as a run reads it: its working copy read
    // by the run's reader and prepared as for an export, the analysis output
    // going to `scratch`. 1 when it reads, 0 otherwise (the reader's messages
    // and the reason logged); nothing is left beside it. The files it names
    // are added to files_read.
    int read_back(const my_string& input, const my_string& scratch);
    // Every file that the source of the last import reads: the source
    // itself, the files a project names after EXTERN, the population and
    // distance-matrix files of a Tolmerix set. None may be written over.
    const std::vector<std::string>& files_read() const { return files_read_; }
    // The first of files_read that `path` names (under that name or
    // another), or "".
    std::string read_file_named(const std::string& path) const;
    // Whether the reader of the last import or the writer of the last export
    // logged anything: what they log of a file they read or write whole is a
    // change made to the data (a name rewritten, samples merged, missing data
    // written with another symbol).
    bool changes_logged() const { return changes_logged_; }
    // The two comment lines and the empty line that head an imported file.
    void create_header();
    // 1 when the line is empty or holds only blanks and tabs; otherwise
    // removes its trailing blanks and tabs and returns 0.
    static int is_line_blank_rm(std::string& line);

    // Biosys format statements of data types 1, 2 and 3.
    static BiosysFormat read_format1(const std::string& statement);
    static BiosysFormat read_format2(const std::string& statement);
    static BiosysFormat read_format3(const std::string& statement);

    // Set by the batch driver.
    Project* project = nullptr;
    my_string core_directory;
    // From the run file: the prefix of the population files and the
    // distance-matrix file of a Tolmerix source, and whether a GenePop source
    // holds diploid individuals.
    my_string tolmerix_population_name;
    my_string tolmerix_matrix_file;
    // 1 diploid, 0 haploid, -1 when the run file does not say: the
    // genotypes of the file then tell.
    int genepop_diploid = -1;

  private:
    // The reader and the writer of a format code.
    struct Step {
        int code;
        int (imp_exp::*read)();
        int (imp_exp::*write)();
    };
    static const Step* step_of(int code);

    int read_gen_pop();
    int read_phylip();
    int read_mega();
    int read_biosys();
    int read_tolmerix();
    int read_qelevand();
    // The writers: 1 written, 0 refused (the reason written instead), -1
    // refused with nothing to be written (the reason logged).
    int write_gen_pop();
    int write_phylip();
    int write_mega();
    int write_biosys();
    int write_tolmerix();
    int write_qelevand();

    // The files that the writer wrote beside the target, whole under
    // temporary names, take their names. False, the failure logged and the
    // files not yet named left unwritten, when one cannot.
    bool name_files_beside();

    // Prepares the project that was read as a run would for the writers:
    // the allele vectors (of genotypes of unknown phase). False when the data
    // cannot be prepared (reported).
    bool prepare();

    // False, with the line and column logged, when `file` (a file of the
    // source) holds a control character.
    bool without_control_characters(const std::string& file);

    class numbered_lines;
    // Data type 1, 2 and 3 blocks of a Biosys file: 1, or 0 when refused.
    int read_biosys_individuals(numbered_lines& in, int populations, const BiosysFormat& format);
    int read_biosys_counts(numbered_lines& in, int populations, int loci, const BiosysFormat& format,
                           bool frequencies);
    // Logs why the source cannot be translated, naming its line (of `file`,
    // a file of the source; the input file unless given); 0.
    int refuse(int line, const std::string& why);
    int refuse(const std::string& file, int line, const std::string& why);

    std::string input_file;
    std::string output_file;
    // The folder of the source of the last import, where the files it names
    // are found (source_read once there was an import).
    std::string source_folder;
    bool source_read = false;
    std::string source_file;
    std::vector<std::string> files_read_;
    std::ostream* out_ = nullptr;
    int format_code = 0;
    bool changes_logged_ = false;
    bool stopped_ = false;
    // The samples that the run's reader found in the project read back,
    // which the export reads whatever its NbSamples declares; -1 before.
    int samples_read_back_ = -1;
    // The files written beside the target, each with its name.
    std::vector<std::pair<std::string, std::unique_ptr<replacing_file>>> beside_;
};
