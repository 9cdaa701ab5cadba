// The [Profile] block of a project: what the data are and how their lines are
// written. Every holder of project data keeps its own copy of the profile; the
// data type and the locus separator are shared by the whole process.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "../foundation/cstring.h"

class settings;

// Data type of the current project.
enum TDataType { DNA = 0, RFLP = 1, MICROSAT = 2, STANDARD = 3, FREQUENCY = 4 };

// Defaults of the profile. The default haplotype-list name ("NONE") and
// recessive allele ("null") are the global texts UsedHaplListDefault and
// RecessiveAlleleDefault.
constexpr TDataType DataTypeDefault = STANDARD;
constexpr int GenotypicDataDefault = 0;
constexpr int GameticPhaseDefault = 1;
constexpr int LocusListingDefault = 0;
constexpr int InterleaveDefault = 0;
constexpr char MissingDataDefault = '?';
constexpr int IndividualLevelDefault = 0;
constexpr int FrequencyDefault = 0;
constexpr int NbLociDefault = 0;
constexpr char LocusSeparatorDefault = ' ';

class ProfileSettings {
  public:
    ProfileSettings();
    ~ProfileSettings();
    ProfileSettings(const ProfileSettings& other);
    // Copies every member, the settings pointer included; the loci labels are
    // duplicated.
    ProfileSettings& operator=(const ProfileSettings& other);

    // Puts every member back to its default and releases the loci labels; the
    // two shared members keep their values.
    void initialize();

    // The older project reader: positions the stream after the [Profile]
    // header and reads the section's keywords into this profile. 1 at the end
    // of the section, 0 on the first refused keyword (error 98).
    int get_profile_settings(std::istream& in);
    // The handler of one lower-cased [Profile] keyword whose "=" has been
    // read: reads its value into this profile. 1 to go on, 0 when the
    // keyword or its value is refused.
    int read_profile_id_content(std::istream& in, my_string keyword);

    // Value readers of the older project reader, one per keyword; each reads
    // one value from the current position, 1 to go on, 0 to refuse.
    int read_DataType(std::istream& in);
    int read_GenotypicData(std::istream& in);
    int read_GameticPhase(std::istream& in);
    // The labels after "{", NbLoci of them, up to "}" (across lines); NbLoci
    // must be known first.
    int read_LociLabels(std::istream& in);
    int read_UsedHaplList(std::istream& in);
    int read_MissingData(std::istream& in);
    int read_LocusListing(std::istream& in);
    int read_NbLoci(std::istream& in);
    int read_LocusSeparator(std::istream& in);
    int read_IndividualLevel(std::istream& in);
    int read_Interleave(std::istream& in);
    int read_Frequency(std::istream& in);
    int read_RecessiveData(std::istream& in);
    int read_RecessiveAllele(std::istream& in);
    int read_freq_threshold(std::istream& in);
    int read_eps_val(std::istream& in);
    // An older keyword: "1", "yes" or "y" (any case) asks for the matrix to
    // be computed (GivenDistMat 0), anything else for the given one (1).
    int read_dist_mat(std::istream& in);

    // Project title.
    my_string Title;
    // Number of samples declared.
    int32_t NbSamples;
    // Number of groups of the genetic structure.
    int32_t NbGroups;
    // 0 haplotypic (gametic) data, 1 genotypic (diploid) data.
    int32_t GenotypicData;
    // 1 gametic phase known, 0 phase not given.
    int32_t GameticPhase;
    // Layout of the loci in the older project format (0 or 1).
    int32_t LocusListing;
    // Number of loci labels held in LociLabels.
    int32_t NbLoci;
    // Names of the loci: an owned array of NbLoci texts, or null.
    my_string* LociLabels;
    // Symbol of a missing allele.
    char MissingData;
    // Label of the distance matrix (older project format).
    my_string DistMatLabel;
    // Name of the haplotype list used; "EXTERN" when it lies in ExtHaplFile.
    my_string UsedHaplList;
    my_string ExtHaplFile;
    // Flag of the older project format.
    int32_t Interleave;
    int32_t IndividualLevel;
    // 0 "ABS": sample frequencies are counts; 1 "REL": relative frequencies.
    int32_t Frequency;
    // 1 for dominant/recessive data.
    int32_t RecessiveData;
    // Name of the recessive allele; it also names the blank allele at
    // position 0 of every locus of the allele data base.
    my_string RecessiveAllele;
    // The project's [[DistanceMatrix]] section is to be used (older reader).
    int32_t GivenDistMat;
    double EpsilonValue;
    double FrequencyThreshold;
    // The run's settings object, not owned (may be null); its
    // ProjectDirectory locates the external files a project names.
    settings* RunSettings;

    // Data type of the current project; STANDARD at process start.
    static TDataType DataType;
    // Locus separator of the current project's data lines: 0 for none (one
    // character per locus), a blank, a tab or the character given. It keeps
    // its value from one project of a batch to the next.
    static char LocusSeparator;

    // The path of an external file that the project names
    // (project_file_path in the project folder of the run settings); without
    // a settings object a relative name stays as it is, with a log note.
    my_string& external_file_path(my_string& dst, const my_string& file_name) const;

  private:
    void release_loci_labels();
};

// Where a file that a project names after EXTERN lies: at the name itself
// when it is an absolute path (it begins with "/"), otherwise inside the
// project's folder (given with its trailing separator), also when the name
// holds folders of its own. The project readers and the cleaner find every
// such file by this one rule, so that a name means the same file whatever the
// working directory.
my_string project_file_path(const my_string& project_folder, const my_string& name);

// The project reader's rule for the locus separator. A line declares the
// separator when its upper-cased form holds LOCUSSEPARATOR and none of the
// keywords the reader tests before it (TITLE, NBSAMPLES, DATATYPE,
// GENOTYPICDATA).
bool declares_locus_separator(const my_string& upper);
// The separator such a line declares: TAB a tab, WHITESPACE a blank, NONE or
// \0 none (0), otherwise the one character of the quoted value (double
// quotes before single ones) once blanks are removed. Anything else gives a
// blank; with `report` set it also gives warning 82 and its log line (and the
// line functions' own warnings about the quotes), without it nothing is
// reported.
char locus_separator_of(const my_string& line, const my_string& upper, int line_number, bool report);

// The data type a DataType line declares: the first of DNA, RFLP, MICROSAT,
// STANDARD and FREQUENCY found in the upper-cased value. A value naming none
// reads as STANDARD, with a log line naming the value and its line, and
// warning 75.
TDataType data_type_of(const my_string& line, const my_string& upper, int line_number);

// Writes the [Profile] block of a project file and the [Data] line that
// follows it, texts as they are. The stream is left in fixed notation.
std::ostream& operator<<(std::ostream& os, const ProfileSettings& profile);
