#include "profile.h"

#include <istream>

#include "../foundation/public.h"
#include "../settings/glbobj.h"

TDataType ProfileSettings::DataType = STANDARD;
char ProfileSettings::LocusSeparator = 0;

ProfileSettings::ProfileSettings() {
    initialize();
}

ProfileSettings::~ProfileSettings() = default;

ProfileSettings::ProfileSettings(const ProfileSettings& other) : ProfileSettings() {
    *this = other;
}

ProfileSettings& ProfileSettings::operator=(const ProfileSettings& other) {
    if (this == &other) return *this;
    GenotypicData = other.GenotypicData;
    GameticPhase = other.GameticPhase;
    MissingData = other.MissingData;
    Frequency = other.Frequency;
    RecessiveData = other.RecessiveData;
    RecessiveAllele = other.RecessiveAllele;
    RunSettings = other.RunSettings;
    return *this;
}

void ProfileSettings::initialize() {
    GenotypicData = 0;
    GameticPhase = 1;
    MissingData = '?';
    Frequency = 0;
    RecessiveData = 0;
    RecessiveAllele = RecessiveAlleleDefault;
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
    DataType = STANDARD;
    E.error(WARNING, "ProfileSettings::read_DataType()", 75);
    return 1;
}

int ProfileSettings::read_GenotypicData(std::istream& in) {
    int value;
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
    RecessiveAllele = "";
    get_qstring(in, RecessiveAllele);
    if (RecessiveAllele.contains(' ')) {
        RecessiveAllele = RecessiveAlleleDefault;
        RecessiveData = 0;
        E.error(WARNING, "ProfileSettings::read_RecessiveAllele()", 90);
    }
    return 1;
}
