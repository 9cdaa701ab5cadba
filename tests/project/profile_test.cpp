/*
 * Checks how profile settings start, copy and reset, and how the reader of a single keyword turns
 * the text after the "=" into a setting, a return code and a log message. Both tests flatten the
 * settings into one line of text and compare whole lines, so a keyword that disturbs a
 * neighbouring setting fails as surely as one that sets the wrong value. The data type is a static
 * member shared by all ProfileSettings objects, so the keyword table sets it again before each
 * row.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "project/profile.h"
#include "settings/settings.h"
#include "support/test_files.h"

namespace {
// The members the older reader sets, in one line.
std::string summary(const ProfileSettings& p) {
    std::ostringstream out;
    // DataType is read from the class, not from p, so the summaries of two objects always agree on
    // it; only the other fields tell a copy from its source.
    out << "type=" << ProfileSettings::DataType << " geno=" << p.GenotypicData << " phase=" << p.GameticPhase
        << " missing=" << p.MissingData << " freq=" << p.Frequency << " recessive=" << p.RecessiveData << ":"
        << p.RecessiveAllele;
    return out.str();
}

const char* const defaults = "type=3 geno=0 phase=1 missing=? freq=0 recessive=0:null";
} // namespace

TEST(ProfileSettings, DefaultsAndCopies) {
    ProfileSettings p;
    EXPECT_EQ(summary(p), defaults);
    EXPECT_EQ(p.RunSettings, nullptr);

    settings run;
    p.GenotypicData = 1;
    p.MissingData = 'N';
    p.RecessiveAllele = "0";
    // The copy must end up with this same address: both objects then refer to one settings object,
    // which neither of them duplicates.
    p.RunSettings = &run;
    ProfileSettings copy;
    copy = p;
    EXPECT_EQ(summary(copy), summary(p));
    EXPECT_EQ(copy.RunSettings, &run);
    copy.initialize();
    EXPECT_EQ(summary(copy), defaults);
}

TEST(ProfileSettings, OlderReaderKeywords) {
    struct Case {
        const char* keyword;
        const char* value; // the text after the "="
        int result;
        const char* after;
        const char* logged; // fragment of the log, "" for nothing
    };
    // Result and fallback are separate matters. A value that is present but not accepted, such as
    // SNP or a phase of 3, returns 1 and leaves the default, while "yes" for GenotypicData, a
    // blank value for GameticPhase or Frequency and an unknown keyword return 0.
    const Case cases[] = {
        {"datatype", " DNA\n", 1, "type=0 geno=0 phase=1 missing=? freq=0 recessive=0:null", ""},
        {"datatype", " \"microsat\"\n", 1, "type=2 geno=0 phase=1 missing=? freq=0 recessive=0:null", ""},
        {"datatype", " SNP\n", 1, defaults,
         "\"ProfileSettings::read_DataType()\" : invalid value assigned to \"DataType\": setting to "
         "default\n"},
        {"genotypicdata", " 1\n", 1, "type=3 geno=1 phase=1 missing=? freq=0 recessive=0:null", ""},
        {"genotypicdata", " 2\n", 1, defaults,
         "invalid value assigned to \"GenotypicData: setting to default\""},
        {"genotypicdata", " yes\n", 0, defaults, "missing value for \"GenotypicData\": setting to default"},
        {"gameticphase", "\n 0\n", 1, "type=3 geno=0 phase=0 missing=? freq=0 recessive=0:null", ""},
        {"gameticphase", " 3\n", 1, defaults, "invalid value for \"GameticPhase\": setting to default"},
        {"gameticphase", " \n", 0, defaults, "missing value for \"GameticPhase\": setting to default"},
        {"missingdata", " '-'\n", 1, "type=3 geno=0 phase=1 missing=- freq=0 recessive=0:null", ""},
        {"missingdata", " -\n", 1, defaults, "missing value for \"MissingData\": setting to default"},
        {"frequency", " rel\n", 1, "type=3 geno=0 phase=1 missing=? freq=1 recessive=0:null", ""},
        {"frequency", " percent\n", 1, defaults, "invalid value for \"Frequency\": setting to default"},
        {"frequency", " \n", 0, defaults, "invalid value for \"Frequency\": setting to default"},
        {"recessivedata", " yes\n", 1, "type=3 geno=0 phase=1 missing=? freq=0 recessive=1:null", ""},
        {"recessivedata", " Yes\n", 1, defaults, ""},
        {"recessiveallele", " \"0\"\n", 1, "type=3 geno=0 phase=1 missing=? freq=0 recessive=0:0", ""},
        {"recessiveallele", " \"a b\"\n", 1, defaults,
         "\"ProfileSettings::read_RecessiveAllele()\" : invalid recessive allele, switching off recessive "
         "data\n"},
        {"samplesize", " 4\n", 0, defaults,
         "\"ProfileSettings::read_profile_id_content()\" : invalid keyword in section [Profile]\n"},
    };
    for (const Case& c : cases) {
        LogCapture log;
        ProfileSettings::DataType = STANDARD;
        ProfileSettings p;
        std::istringstream in(c.value);
        EXPECT_EQ(p.read_profile_id_content(in, my_string(c.keyword)), c.result) << c.keyword << c.value;
        EXPECT_EQ(summary(p), c.after) << c.keyword << c.value;
        std::string text = log.text();
        // A row without a fragment demands an empty log, so an unexpected warning fails it too.
        if (*c.logged) {
            EXPECT_NE(text.find(c.logged), std::string::npos) << c.keyword << c.value;
        } else {
            EXPECT_EQ(text, "") << c.keyword << c.value;
        }
    }
}
