// The token-by-token reader of a project's [Profile] section, shared by the
// older project reader, explore mode and the older structure, sample and
// haplotype-list readers: one value reader per keyword.
#include <istream>

#include "../foundation/public.h"
#include "../settings/glbobj.h"
#include "profile.h"

namespace {
// Place named in errors 93 to 98 when a keyword or its value is refused.
const char* const content_place = "ProfileSettings::read_profile_id_content()";

// A flag written 0 or 1, read by stream extraction (line feeds skipped).
// Without a number: the flag gets `missing_value` when that is 0 or 1 (a
// negative one leaves it), warning or error `missing_message`, refused. Any
// other number: `fallback`, warning `invalid_message`, read on.
int read_flag(std::istream& in, int32_t& flag, const char* place, ErrorType missing_type, int missing_message,
              int32_t missing_value, int invalid_message, int32_t fallback) {
    int value;
    if (!(in >> value)) {
        // The failed extraction also leaves the stream in its failed state, so later reads fail
        // until that state is cleared.
        if (missing_value >= 0) flag = missing_value;
        E.error(missing_type, place, missing_message);
        return 0;
    }
    if (value != 0 && value != 1) {
        // GameticPhase=2, for example, comes with a fallback of 1: the flag becomes 1, warning 89
        // is given and the section goes on.
        value = fallback;
        E.error(WARNING, place, invalid_message);
    }
    flag = value;
    return 1;
}

// A real number read as one token of the current line; it stays when it lies
// strictly between low and high, otherwise `fallback` with the warning and
// the keyword is refused.
int read_bounded_real(std::istream& in, double& field, double low, double high, double fallback, const char* place,
                      int message) {
    my_string token;
    in >> token;
    const double value = my_atof(token.c_str());
    // Both bounds are excluded: for EpsilonValue, read between 0 and 1, neither 0 nor 1 is
    // accepted and the field becomes 1e-7.
    if (value > low && value < high) {
        field = value;
        return 1;
    }
    field = fallback;
    E.error(WARNING, place, message);
    // Although this reports just a warning, the 0 makes get_profile_settings stop with error 98,
    // unlike an out-of-range flag, which is replaced and passed.
    return 0;
}
} // namespace

int ProfileSettings::get_profile_settings(std::istream& in) {
    const char* const place = "ProfileSettings::get_profile_settings(ifstream& ifs";
    skip_comments(in);
    // A stream without the header returns 0 with no error raised here, so the caller has to look
    // at the result.
    if (!position_after(in, "Profile", "", "")) return 0;
    skip_comments(in);
    for (;;) {
        my_string keyword;
        // Running out of identifiers is the normal end of the section, hence success.
        if (!get_next_ident(in, keyword)) return 1;
        // The keyword is checked before its value is touched. A refusal ends the section without
        // undoing anything: fields set by earlier keywords keep their new values. The value's own
        // message comes first, so NbSamples=-1 gives error 95 and then 98.
        if (!is_identifier(keyword) || !read_profile_id_content(in, keyword)) {
            E.error(ERROR, place, 98);
            return 0;
        }
    }
}

// The comparison is exact, so the keyword must arrive in lower case. Most values go to a reader of
// their own; the title and the two counts are handled in place and refused outright when bad, with
// no default put in.
int ProfileSettings::read_profile_id_content(std::istream& in, my_string keyword) {
    if (keyword == "title") {
        if (!get_qstring(in, Title)) {
            E.error(ERROR, content_place, 93);
            return 0;
        }
        return 1;
    }
    if (keyword == "nbsamples") {
        int value;
        if (!get_whole_number(in, value)) {
            E.error(ERROR, content_place, 94);
            return 0;
        }
        // Zero samples are accepted. The number passes through a local variable, so a refused one
        // leaves NbSamples as it was.
        if (value < 0) {
            E.error(ERROR, content_place, 95);
            return 0;
        }
        NbSamples = value;
        return 1;
    }
    if (keyword == "nbgroups") {
        int value;
        if (!get_whole_number(in, value)) {
            E.error(ERROR, content_place, 96);
            return 0;
        }
        // Both ends count: 1 and 1000 groups are accepted, 0 and 1001 are refused with error 97.
        if (value < 1 || value > 1000) {
            E.error(ERROR, content_place, 97);
            return 0;
        }
        NbGroups = value;
        return 1;
    }
    if (keyword == "nbloci") return read_NbLoci(in);
    if (keyword == "datatype") return read_DataType(in);
    if (keyword == "genotypicdata") return read_GenotypicData(in);
    if (keyword == "gameticphase") return read_GameticPhase(in);
    if (keyword == "individuallevel") return read_IndividualLevel(in);
    if (keyword == "interleave") return read_Interleave(in);
    if (keyword == "locuslisting") return read_LocusListing(in);
    if (keyword == "locusseparator") return read_LocusSeparator(in);
    if (keyword == "locilabels") return read_LociLabels(in);
    if (keyword == "missingdata") return read_MissingData(in);
    if (keyword == "frequency") return read_Frequency(in);
    if (keyword == "frequencythreshold") return read_freq_threshold(in);
    if (keyword == "epsilonvalue") return read_eps_val(in);
    if (keyword == "recessivedata") return read_RecessiveData(in);
    if (keyword == "recessiveallele") return read_RecessiveAllele(in);
    if (keyword == "usedhapllist") return read_UsedHaplList(in);
    // compdistmatrix among them: this reader never changes GivenDistMat.
    E.error(ERROR, content_place, 98);
    return 0;
}

int ProfileSettings::read_NbLoci(std::istream& in) {
    int value;
    // Must come before the labels, as read_LociLabels sizes its array from this count and the
    // array is not resized here. The range is 0 to 10: a count of 12 becomes 0 with warning 81,
    // and the section is read on.
    if (get_int(in, value) && value >= 0 && value <= 10) {
        NbLoci = value;
        return 1;
    }
    NbLoci = NbLociDefault;
    E.error(WARNING, "ProfileSettings::read_NbLoci()", 81);
    return 1;
}

int ProfileSettings::read_DataType(std::istream& in) {
    my_string value;
    if (get_qstring(in, value)) {
        value.Upper();
        static const char* const names[] = {"DNA", "RFLP", "MICROSAT", "STANDARD", "FREQUENCY"};
        for (int k = 0; k < 5; ++k)
            if (value == names[k]) {
                // Stored in the static member, so the type changes for every profile in the
                // process at once. The cast relies on the names standing in the order of
                // TDataType: "rflp" matches at k = 1 and gives RFLP.
                DataType = static_cast<TDataType>(k);
                return 1;
            }
    }
    DataType = STANDARD;
    E.error(WARNING, "ProfileSettings::read_DataType()", 75);
    return 1;
}

int ProfileSettings::read_GenotypicData(std::istream& in) {
    // A missing value leaves the flag as it was.
    return read_flag(in, GenotypicData, "ProfileSettings::read_GenotypicData()", WARNING, 73, -1, 74,
                     GenotypicDataDefault);
}

int ProfileSettings::read_GameticPhase(std::istream& in) {
    // A missing number writes the default 1 before the refusal, whereas GenotypicData keeps what
    // it had.
    return read_flag(in, GameticPhase, "ProfileSettings::read_GameticPhase()", WARNING, 88, GameticPhaseDefault,
                     89, GameticPhaseDefault);
}

int ProfileSettings::read_IndividualLevel(std::istream& in) {
    // A missing value is reported as an error here, where the other three flags give a warning;
    // the -1 leaves the level unchanged.
    return read_flag(in, IndividualLevel, "ProfileSettings::read_IndividualLevel()", ERROR, 83, -1, 84,
                     IndividualLevelDefault);
}

int ProfileSettings::read_Interleave(std::istream& in) {
    return read_flag(in, Interleave, "ProfileSettings::read_Interleave()", WARNING, 85, InterleaveDefault, 86,
                     InterleaveDefault);
}

int ProfileSettings::read_LocusListing(std::istream& in) {
    const char* const place = "ProfileSettings::read_LocusListing()";
    my_string word;
    if (!get_word(in, word)) {
        // A missing word is not refused, unlike a missing flag: the table layout is taken and the
        // section goes on. Warnings 79 and 80 tell a missing word from an unknown one.
        LocusListing = LocusListingDefault;
        E.error(WARNING, place, 79);
        return 1;
    }
    word.Upper();
    if (word == "TABLE") {
        LocusListing = 0;
    } else if (word == "ONE_BY_ONE") {
        LocusListing = 1;
    } else {
        LocusListing = LocusListingDefault;
        E.error(WARNING, place, 80);
    }
    return 1;
}

int ProfileSettings::read_LocusSeparator(std::istream& in) {
    const char* const place = "ProfileSettings::read_LocusSeparator()";
    my_string token;
    token.read_token(in);
    if (token.length() == 1) {
        const char c = token[0];
        // A bare character has to be one of these six: a semicolon is kept, while a hyphen is
        // replaced by a blank with warning 82.
        if (c == ' ' || c == ',' || c == '/' || c == ':' || c == ';' || c == '|') {
            LocusSeparator = c;
        } else {
            LocusSeparator = ' ';
            E.error(WARNING, place, 82);
        }
        return 1;
    }
    // The words are matched on an upper-cased copy; the token keeps its own case, as the separator
    // taken from it further down may be a letter.
    my_string upper = token;
    upper.Upper();
    if (upper.contains("TAB")) {
        LocusSeparator = '\t';
    } else if (upper.contains("WHITESPACE")) {
        LocusSeparator = ' ';
    } else if (upper.contains("NONE") || upper.contains("\\0")) {
        LocusSeparator = 0;
    } else {
        my_string value;
        // When no quoted value is found, the token itself is tried. A single character left after
        // the blanks are removed is accepted whatever it is, without the list of six used above.
        if (!getQuotedString(token, value, "LocusSeparator", -1)) value = token;
        value.remove_blanks();
        if (value.length() == 1) {
            LocusSeparator = value[0];
        } else {
            LocusSeparator = ' ';
            E.error(WARNING, place, 82);
        }
    }
    return 1;
}

int ProfileSettings::read_LociLabels(std::istream& in) {
    const char* const place = "ProfileSettings::read_LociLabels()";
    // Released before anything can fail, so a section that breaks off does not leave labels of an
    // earlier one behind.
    release_loci_labels();
    char c;
    // Passes over everything up to the brace, the end of the stream being the other way out.
    while (in.get(c) && c != '{') {
    }
    if (NbLoci == 0) return 1;
    LociLabels = new my_string[NbLoci];
    // The labels may stand on the line of the brace or one per line after
    // it, as the profile writer puts them; blank line ends are passed over.
    for (int32_t i = 0; i < NbLoci;) {
        my_string& label = LociLabels[i];
        in >> label;
        // An empty label means that the extraction stopped at a line end. One character is taken
        // and the same index is tried again; without that step the loop would stand still at the
        // line end. When no character is left, the labels have run out before NbLoci was reached.
        if (label.is_null()) {
            if (!in.get(c)) {
                E.error(ERROR, place, 76);
                return 0;
            }
            continue;
        }
        const int brace = label.find_first_of('}');
        // A brace inside a label means that the list closed too early: with NbLoci 3 and the
        // labels A and B, the third token is the brace itself, and error 76 follows. The brace
        // must also stand apart from the last label, as C} is refused too. The array stays
        // allocated after a refusal and is freed by the next release.
        if (brace >= 0) {
            label.remove(brace, label.length() - brace);
            E.error(ERROR, place, 76);
            return 0;
        }
        ++i;
    }
    // Labels beyond NbLoci are passed over without a message until the brace closes the list.
    while (in.get(c) && c != '}') {
    }
    return 1;
}

int ProfileSettings::read_UsedHaplList(std::istream& in) {
    if (!get_qstring(in, UsedHaplList)) {
        // The default name is restored before the refusal, so the profile does not keep a
        // half-read one.
        UsedHaplList = UsedHaplListDefault;
        E.error(WARNING, "    ProfileSettings::read_UsedHaplList()", 77);
        return 0;
    }
    return 1;
}

int ProfileSettings::read_MissingData(std::istream& in) {
    char c;
    if (get_qchar(in, c)) {
        MissingData = c;
    } else {
        // A missing symbol is no reason to stop: the default is taken and the section goes on.
        MissingData = MissingDataDefault;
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
    Frequency = FrequencyDefault;
    E.error(WARNING, "ProfileSettings::read_Frequency()", 87);
    // An unknown word is read as ABS and passed with warning 87; with no word at all found is 0,
    // and the keyword is refused.
    return found;
}

int ProfileSettings::read_freq_threshold(std::istream& in) {
    // A threshold of 0 lies outside the bounds, so it becomes 1e-5 with warning 91 and ends the
    // section.
    return read_bounded_real(in, FrequencyThreshold, 1e-16, 1.0, 1e-5, "ProfileSettings::read_freq_threshold()",
                             91);
}

int ProfileSettings::read_eps_val(std::istream& in) {
    return read_bounded_real(in, EpsilonValue, 0.0, 1.0, 1e-7, "ProfileSettings::read_eps_val()", 92);
}

int ProfileSettings::read_RecessiveData(std::istream& in) {
    my_string token;
    in >> token;
    // Compared case-sensitively, as stored projects write it.
    RecessiveData = (token == "YES" || token == "Y" || token == "yes" || token == "1") ? 1 : 0;
    // A word outside the four forms counts as no, without a warning: "Yes" stores 0.
    return 1;
}

int ProfileSettings::read_RecessiveAllele(std::istream& in) {
    RecessiveAllele = "";
    get_qstring(in, RecessiveAllele);
    if (RecessiveAllele.contains(' ')) {
        // The flag falls together with the name: after RecessiveData=1, an allele called "my null"
        // leaves the default name and the flag at 0.
        RecessiveAllele = RecessiveAlleleDefault;
        RecessiveData = 0;
        E.error(WARNING, "ProfileSettings::read_RecessiveAllele()", 90);
    }
    return 1;
}

int ProfileSettings::read_dist_mat(std::istream& in) {
    my_string token;
    in >> token;
    // Lowering the token first makes "YES" and "Yes" count as "yes", which stores 0; an empty
    // token stores 1.
    token.Lower();
    // The older keyword asks whether the matrix is to be computed.
    GivenDistMat = (token == "1" || token == "yes" || token == "y") ? 0 : 1;
    return 1;
}
