/*
 * Keeps a project's profile: resets it, copies it deeply, reads some of its values from a stream
 * and writes it out as the [Profile] block. The constructors pass through initialize, so that
 * LociLabels is null or owned whenever it is released. The data type and the locus separator are
 * static: copying and resetting leave them alone, and the writer prints the values of the process,
 * whichever profile it is given. The functions after the writer work on single lines and names and
 * return their result without storing it in a profile.
 */
#include "profile.h"

#include <istream>
#include <new>
#include <ostream>

#include "../foundation/public.h"
#include "../settings/glbobj.h"

TDataType ProfileSettings::DataType = DataTypeDefault;
// Starts at 0, no separator, and not at the blank of LocusSeparatorDefault.
char ProfileSettings::LocusSeparator = 0;

int current_data_type() {
    return ProfileSettings::DataType;
}

// The pointer must be null before initialize runs, as initialize releases the labels and would
// otherwise delete an indeterminate address.
ProfileSettings::ProfileSettings() : LociLabels(nullptr) {
    initialize();
}

ProfileSettings::~ProfileSettings() {
    release_loci_labels();
}

// Delegating first gives the assignment a null LociLabels to release; without it the release would
// act on an uninitialised pointer.
ProfileSettings::ProfileSettings(const ProfileSettings& other) : ProfileSettings() {
    *this = other;
}

// Deleting null does nothing, and the reset to null makes a second call harmless, as when
// initialize is followed by an assignment or the destructor.
void ProfileSettings::release_loci_labels() {
    delete[] LociLabels;
    LociLabels = nullptr;
}

ProfileSettings& ProfileSettings::operator=(const ProfileSettings& other) {
    // Self-assignment has to leave here, since the release further down would destroy the labels
    // about to be copied.
    if (this == &other) return *this;
    Title = other.Title;
    NbSamples = other.NbSamples;
    NbGroups = other.NbGroups;
    GenotypicData = other.GenotypicData;
    GameticPhase = other.GameticPhase;
    LocusListing = other.LocusListing;
    NbLoci = other.NbLoci;
    MissingData = other.MissingData;
    DistMatLabel = other.DistMatLabel;
    UsedHaplList = other.UsedHaplList;
    ExtHaplFile = other.ExtHaplFile;
    Interleave = other.Interleave;
    IndividualLevel = other.IndividualLevel;
    Frequency = other.Frequency;
    RecessiveData = other.RecessiveData;
    RecessiveAllele = other.RecessiveAllele;
    GivenDistMat = other.GivenDistMat;
    EpsilonValue = other.EpsilonValue;
    FrequencyThreshold = other.FrequencyThreshold;
    // Both profiles now point to the same settings object; the destructor does not delete it, so
    // it must outlive them both.
    RunSettings = other.RunSettings;

    release_loci_labels();
    // NbLoci is copied even when the source has no array, so a positive count does not prove that
    // labels exist. Code that walks the labels must test the pointer too, as the writer does.
    if (other.NbLoci > 0 && other.LociLabels) {
        LociLabels = new (std::nothrow) my_string[other.NbLoci];
        if (!LociLabels) {
            // By now the other members are copied and the old labels are gone: after a failed
            // allocation the profile holds the new count with a null array.
            E.error(MEMORY, "ProfileSettings::operator=()", 0);
            return *this;
        }
        for (int32_t i = 0; i < other.NbLoci; ++i)
            LociLabels[i] = other.LociLabels[i];
    }
    return *this;
}

void ProfileSettings::initialize() {
    Title = "";
    NbSamples = 0;
    NbGroups = 0;
    GenotypicData = GenotypicDataDefault;
    GameticPhase = GameticPhaseDefault;
    LocusListing = LocusListingDefault;
    NbLoci = NbLociDefault;
    // The count goes to 0 together with the array, so that a reused profile does not keep labels
    // from an earlier project.
    release_loci_labels();
    MissingData = MissingDataDefault;
    DistMatLabel = "";
    UsedHaplList = UsedHaplListDefault;
    ExtHaplFile = "";
    Interleave = InterleaveDefault;
    IndividualLevel = IndividualLevelDefault;
    Frequency = FrequencyDefault;
    RecessiveData = 0;
    RecessiveAllele = RecessiveAlleleDefault;
    GivenDistMat = 1;
    EpsilonValue = 1e-7;
    FrequencyThreshold = 1e-5;
    RunSettings = nullptr;
}

int ProfileSettings::read_profile_id_content(std::istream& in, my_string keyword) {
    if (keyword == "datatype") return read_DataType(in);
    if (keyword == "genotypicdata") return read_GenotypicData(in);
    if (keyword == "gameticphase") return read_GameticPhase(in);
    if (keyword == "missingdata") return read_MissingData(in);
    if (keyword == "frequency") return read_Frequency(in);
    if (keyword == "recessivedata") return read_RecessiveData(in);
    if (keyword == "recessiveallele") return read_RecessiveAllele(in);
    E.error(ERROR, "ProfileSettings::read_profile_id_content()", 98);
    return 0;
}

// The index of the matching name is cast to the enum, so the names must stay in the order of
// TDataType: "microsat" is upper-cased, matches at k = 2 and gives MICROSAT. The whole value must
// match, and the result holds for the process, not just for this profile.
int ProfileSettings::read_DataType(std::istream& in) {
    my_string value;
    if (get_qstring(in, value)) {
        value.Upper();
        static const char* const names[] = {"DNA", "RFLP", "MICROSAT", "STANDARD", "FREQUENCY"};
        for (int k = 0; k < 5; ++k)
            if (value == names[k]) {
                DataType = static_cast<TDataType>(k);
                return 1;
            }
    }
    // A missing value and an unknown name both end here; the result is still 1, so the section is
    // read on.
    DataType = STANDARD;
    E.error(WARNING, "ProfileSettings::read_DataType()", 75);
    return 1;
}

int ProfileSettings::read_GenotypicData(std::istream& in) {
    int value;
    // A failed extraction leaves the flag as it was and the stream in its failed state. A wrong
    // number is milder: 2 is stored as 0 with warning 74, and reading goes on.
    if (!(in >> value)) {
        E.error(WARNING, "ProfileSettings::read_GenotypicData()", 73);
        return 0;
    }
    if (value != 0 && value != 1) {
        value = 0;
        E.error(WARNING, "ProfileSettings::read_GenotypicData()", 74);
    }
    GenotypicData = value;
    return 1;
}

int ProfileSettings::read_GameticPhase(std::istream& in) {
    int value;
    if (!(in >> value)) {
        // Here a missing number also sets the flag, to 1, before the keyword is refused.
        GameticPhase = 1;
        E.error(WARNING, "ProfileSettings::read_GameticPhase()", 88);
        return 0;
    }
    if (value != 0 && value != 1) {
        value = 1;
        E.error(WARNING, "ProfileSettings::read_GameticPhase()", 89);
    }
    GameticPhase = value;
    return 1;
}

int ProfileSettings::read_MissingData(std::istream& in) {
    char c;
    if (get_qchar(in, c)) {
        MissingData = c;
    } else {
        MissingData = '?';
        E.error(WARNING, "ProfileSettings::read_MissingData()", 78);
    }
    return 1;
}

int ProfileSettings::read_Frequency(std::istream& in) {
    my_string word;
    int found = get_word(in, word);
    word.Upper();
    if (found && word == "ABS") {
        Frequency = 0;
        return 1;
    }
    if (found && word == "REL") {
        Frequency = 1;
        return 1;
    }
    Frequency = 0;
    E.error(WARNING, "ProfileSettings::read_Frequency()", 87);
    // An unknown word lets the reading go on with counts assumed, while a missing word is refused,
    // as found is then 0.
    return found;
}

int ProfileSettings::read_RecessiveData(std::istream& in) {
    my_string token;
    in >> token;
    // Compared case-sensitively, as stored projects write it.
    RecessiveData = (token == "YES" || token == "Y" || token == "yes" || token == "1") ? 1 : 0;
    return 1;
}

int ProfileSettings::read_RecessiveAllele(std::istream& in) {
    // The result of get_qstring is not tested, so the name is cleared first and an absent value is
    // accepted.
    RecessiveAllele = "";
    get_qstring(in, RecessiveAllele);
    if (RecessiveAllele.contains(' ')) {
        RecessiveAllele = RecessiveAlleleDefault;
        // A name with a blank in it also switches recessive data off, even when an earlier keyword
        // had set the flag to 1. A RecessiveData keyword that follows can set it again, so the
        // order of the two matters.
        RecessiveData = 0;
        E.error(WARNING, "ProfileSettings::read_RecessiveAllele()", 90);
    }
    return 1;
}

std::ostream& operator<<(std::ostream& os, const ProfileSettings& profile) {
    os << "# Project definition generated by Qelevand \n\n\n[Profile]\n";
    os << "\tTitle=\"" << profile.Title << "\"\n";
    os << "\t\tNbSamples=" << profile.NbSamples << "\n";
    os << "\t\tGenotypicData=" << profile.GenotypicData << "\n";
    os << "\t\tGameticPhase=" << profile.GameticPhase << "\n";
    os << "\t\tIndividualLevel=" << profile.IndividualLevel << "\n";
    // Fixed notation stays on for whatever the caller writes next on this
    // stream, as in every project file written so far.
    os << "\t\tRecessiveData=" << std::fixed << profile.RecessiveData << "\n";
    os << "\t\tRecessiveAllele=\"" << profile.RecessiveAllele << "\"\n";
    os << "\t\tMissingData=\"" << profile.MissingData << "\"\n";
    os << std::endl;

    if (profile.NbLoci != 0 && profile.LociLabels) {
        os << "\t\tLociLabels = {";
        for (int32_t i = 0; i < profile.NbLoci; ++i)
            os << "\n\t\t\t\"" << profile.LociLabels[i] << "\"";
        os << "\n\t\t}\n";
    }

    static const char* const type_names[] = {"DNA", "RFLP", "MICROSAT", "STANDARD", "FREQUENCY"};
    os << "\t\tDataType = ";
    // The range test guards the index into type_names, which follows the order of the enum.
    if (ProfileSettings::DataType >= DNA && ProfileSettings::DataType <= FREQUENCY)
        os << type_names[ProfileSettings::DataType] << "\n";

    os << "\t\tFrequency=";
    if (profile.Frequency == 0)
        os << "ABS\n";
    else if (profile.Frequency == 1)
        os << "REL\n";

    os << "\t\tLocusSeparator=";
    // Tab, blank and 0 are written as the words that locus_separator_of recognises; another
    // character goes between single quotes, which it accepts when the value has no double quote. A
    // comma is thus written as ',' and read back as a comma.
    const char separator = ProfileSettings::LocusSeparator;
    if (separator == '\t')
        os << "TAB";
    else if (separator == ' ')
        os << "WHITESPACE";
    else if (separator != 0)
        os << "'" << separator << "'";
    else
        os << "NONE";
    os << "\n";

    os << "\t\tUsedHaplList = ";
    if (profile.UsedHaplList == "NONE")
        os << "NONE";
    else if (profile.UsedHaplList == "EXTERN")
        os << "EXTERN \"" << profile.ExtHaplFile << "\"";
    else
        os << "\"" << profile.UsedHaplList << "\"";
    os << "\n";

    // The header of the next block is written here, so the caller goes on directly with the data
    // sections.
    os << "\n\n[Data]" << std::endl;
    return os;
}

// Nothing is put between the two parts: "/work/" and "a.hap" give "/work/a.hap", while a folder
// without its final separator would run into the name.
my_string project_file_path(const my_string& project_folder, const my_string& name) {
    if (detectFullPathInFileName(name)) return name;
    return project_folder + name;
}

my_string& ProfileSettings::external_file_path(my_string& dst, const my_string& file_name) const {
    // Built apart, as dst may be file_name itself.
    my_string path = file_name;
    // The pointer is null after initialize, so a profile has to be given its settings before
    // relative names can be located.
    if (RunSettings)
        path = project_file_path(RunSettings->ProjectDirectory, file_name);
    else if (!detectFullPathInFileName(file_name))
        aos() << "Pointer to project dir is not initialized. ERROR" << std::endl;
    return dst = path;
}

// The search is for substrings, so the exclusions matter: TITLE="LOCUSSEPARATOR TEST" is a title
// and declares nothing. The argument must already be in upper case.
bool declares_locus_separator(const my_string& upper) {
    return upper.contains("LOCUSSEPARATOR") && !upper.contains("TITLE") && !upper.contains("NBSAMPLES") &&
           !upper.contains("DATATYPE") && !upper.contains("GENOTYPICDATA");
}

namespace {
// The value getQuotedString takes from a line, without its reports: the text
// between the first two double quotes (single quotes when the value holds no
// double quote), the text after an unclosed quote, or the whole value when it
// is not quoted.
my_string quoted_value(const my_string& line) {
    my_string value = line.extract_after('=');
    const char quote = value.contains('"') ? '"' : value.contains('\'') ? '\'' : 0;
    if (quote == 0) return value;
    // With LocusSeparator=',' the text after the first quote is ,' and the closing quote is found
    // at 1; cutting from there leaves the comma. A negative position means that the quote was not
    // closed, and the rest is kept.
    value = line.extract_after(quote);
    const int closing = value.find_first_of(quote);
    if (closing >= 0) value.remove(closing, value.length() - closing);
    return value;
}
} // namespace

TDataType data_type_of(const my_string& line, const my_string& upper, int line_number) {
    static const char* const names[] = {"DNA", "RFLP", "MICROSAT", "STANDARD", "FREQUENCY"};
    const my_string value = upper.extract_after('=');
    // The order of the table decides, not the order in the text: a value holding "RFLP DNA" gives
    // DNA. Unlike read_DataType, this accepts a name inside longer text, so quotes around it do no
    // harm.
    for (int k = 0; k < 5; ++k)
        if (value.contains(names[k])) return static_cast<TDataType>(k);
    // Named as written: a misspelt type would otherwise be read as standard
    // data with a bare warning, and every later check would speak of that.
    my_string written = line.extract_after('=');
    // The length is tested before written[0], as a value of blanks alone shrinks to an empty text.
    while (written.length() > 0 && written[0] == ' ')
        written.remove(0, 1);
    aos() << "\tProject file, Line #" << line_number << " : Invalid value (\"" << written
          << "\") assigned to keyword \"DataType\"" << std::endl;
    E.error(WARNING, "Project::newOpen()", 75);
    return STANDARD;
}

char locus_separator_of(const my_string& line, const my_string& upper, int line_number, bool report) {
    // These words are looked for in the whole line and win over a quoted character. The last test
    // is for a backslash followed by a zero, two characters of text.
    if (upper.contains("TAB")) return '\t';
    if (upper.contains("WHITESPACE")) return ' ';
    if (upper.contains("NONE") || upper.contains("\\0")) return 0;
    my_string value;
    if (report)
        getQuotedString(line, value, "LocusSeparator", line_number);
    else
        value = quoted_value(line);
    // Blanks around the character are dropped, so ' ; ' gives a semicolon. A quoted blank becomes
    // empty and reaches the final return, which gives a blank again, with warning 82 when
    // reporting.
    value.remove_blanks();
    if (value.length() == 1) return value[0];
    if (report) {
        E.error(WARNING, "Project::newOpen()", 82);
        aos() << "\tProject file, Line #" << line_number << " : Invalid value ('" << value
              << "\") assigned to keyword \"LocusSeparator\"" << std::endl;
    }
    return ' ';
}
