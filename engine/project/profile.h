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

class ProfileSettings {
  public:
    ProfileSettings();
    ~ProfileSettings();
    ProfileSettings(const ProfileSettings& other);
    // Copies every member, the settings pointer included.
    ProfileSettings& operator=(const ProfileSettings& other);

    // Puts every member back to its default; the two shared members keep
    // their values.
    void initialize();

    // The older project reader's handler of one lower-cased [Profile] keyword
    // whose "=" has been read: reads its value into this profile. 1 to go on,
    // 0 when the keyword or its value is refused.
    int read_profile_id_content(std::istream& in, my_string keyword);

    // Value readers of the older project reader, one per keyword.
    int read_DataType(std::istream& in);
    int read_GenotypicData(std::istream& in);
    int read_GameticPhase(std::istream& in);
    int read_MissingData(std::istream& in);
    int read_Frequency(std::istream& in);
    int read_RecessiveData(std::istream& in);
    int read_RecessiveAllele(std::istream& in);

    // 0 haplotypic (gametic) data, 1 genotypic (diploid) data.
    int32_t GenotypicData;
    // 1 gametic phase known, 0 phase not given.
    int32_t GameticPhase;
    // Symbol of a missing allele.
    char MissingData;
    // 0 "ABS": sample frequencies are counts; 1 "REL": relative frequencies.
    int32_t Frequency;
    // 1 for dominant/recessive data.
    int32_t RecessiveData;
    // Name of the recessive allele; it also names the blank allele at
    // position 0 of every locus of the allele data base.
    my_string RecessiveAllele;
    // The run's settings object, not owned (may be null); its
    // ProjectDirectory locates the external files a project names.
    settings* RunSettings;

    // Data type of the current project; STANDARD at process start.
    static TDataType DataType;
    // Locus separator of the current project's data lines: 0 for none (one
    // character per locus), a blank, a tab or the character given.
    static char LocusSeparator;
};
