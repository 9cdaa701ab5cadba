/*
 * Checks the table that maps citation keys to bibliography texts, and the two forms in which
 * References writes them: italic lines, or Reference elements placed between data elements. Small
 * helpers capture the looked-up text or the written output as strings, which the tests compare
 * whole. The global xmlOutput selects the form and keeps its value between tests, so a test sets
 * it before writing. The last test takes the key groups the analyses cite and sends each key
 * through the same lookup.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "run/qelestart.h"
#include "settings/glbobj.h"

namespace {

// Returns the text as a std::string of its own; a key the table does not hold gives an empty
// string.
std::string lookup(const char* key) {
    return References::get_reference(my_string(key)).c_str();
}

// What a single citation writes.
std::string single(const char* key) {
    std::stringstream out;
    // The constructor does the writing, so a temporary is enough. Without a position it writes the
    // "Reference: " label as well.
    References(out, key);
    return out.str();
}

// What a run of citations writes, one position per key.
std::string run(const std::vector<std::pair<const char*, int>>& citations) {
    std::stringstream out;
    // The position comes from the caller and not from the loop, which lets a test pass values
    // outside the run, such as 7 or -1.
    for (const auto& [key, position] : citations)
        References(out, key, position);
    return out.str();
}

// Every group of keys the analyses cite, with the number of citations its
// section writes.
struct Group {
    const char* name;
    std::vector<const char*> keys;
    // Stated by hand and compared with keys.size(), so adding a key to an array or removing one
    // fails the test until this number is brought into line.
    std::size_t citations;
};

// Takes the array by reference so that N is deduced from its declaration; a pointer parameter
// would lose the length. Groups with a single key are plain strings and are wrapped in braces
// instead.
template <std::size_t N> std::vector<const char*> keys_of(const char* const (&keys)[N]) {
    return std::vector<const char*>(keys, keys + N);
}

std::vector<Group> all_groups() {
    using namespace CitationKeys;
    return {
        {"StandardDiversity", {StandardDiversity}, 1},
        {"MicrosatStandardDiversity", keys_of(MicrosatStandardDiversity), 2},
        {"MolecularDiversity", keys_of(MolecularDiversity), 5},
        {"MismatchDistribution", keys_of(MismatchDistribution), 5},
        {"HaplotypeFrequencies", keys_of(HaplotypeFrequencies), 5},
        {"EMHaplotypeFrequencies", {EMHaplotypeFrequencies}, 1},
        {"GibbsGameticPhase", {GibbsGameticPhase}, 1},
        {"LinkageDisequilibrium", keys_of(LinkageDisequilibrium), 3},
        {"HardyWeinberg", keys_of(HardyWeinberg), 2},
        {"TajimaTest", keys_of(TajimaTest), 2},
        {"EwensWattersonTests", keys_of(EwensWattersonTests), 5},
        {"ChakrabortyTest", {ChakrabortyTest}, 1},
        {"FuFsTest", {FuFsTest}, 1},
        {"DistanceMatrix", keys_of(DistanceMatrix), 7},
        {"MinimumSpanningTree", {MinimumSpanningTree}, 1},
        {"Amova", keys_of(Amova), 3},
        {"DivergenceTimes", {DivergenceTimes}, 1},
        {"CoancestryCoefficients", {CoancestryCoefficients}, 1},
        {"SlatkinLinearisedFst", {SlatkinLinearisedFst}, 1},
        {"ExactDifferentiationTest", keys_of(ExactDifferentiationTest), 2},
        {"GenotypeAssignment", keys_of(GenotypeAssignment), 2},
        {"SelectionScan", keys_of(SelectionScan), 2},
    };
}

// Joins all digits of the text in order: "Slatkin_M_1994a" gives "1994" and "ZWB_Ref" gives an
// empty string. A key holding two separate numbers would yield them run together.
std::string digits_of(const std::string& s) {
    std::string d;
    for (char c : s)
        if (std::isdigit(static_cast<unsigned char>(c))) d += c;
    return d;
}

} // namespace

TEST(ReferenceTable, LooksUpWholeKeysWithTheirLetterCase) {
    struct Case {
        const char* key;
        const char* text;
    };
    // The first two keys differ only in their last digit, so a lookup that stopped at a shared
    // prefix would return the wrong work.
    const Case cases[] = {
        {"Tajima_F_1989", "Tajima, F. 1989."},
        {"Tajima_F_1984", "Tajima, F. and Nei, M. 1984."},
        {"ZWB_Ref", "Stephens, M., Smith, N. J. and Donnelly, P. 2001."},
        {"Slatkin_M_1994a", "Slatkin, M. 1994a."},
        {"Zouros_E_1979", "Zouros, E. 1979."},
        // Unknown: another letter case, a prefix or an extension of a key,
        // a first letter that begins no key, and the empty key.
        {"tajima_F_1989", ""},
        {"TAJIMA_F_1989", ""},
        {"zwb_ref", ""},
        {"Tajima_F_198", ""},
        {"Tajima_F_19890", ""},
        {"Tajima", ""},
        {"Xu_Y_2000", ""},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(lookup(c.key), c.text) << c.key;
}

TEST(ReferenceTable, SingleCitationInBothForms) {
    // An unknown key still gets its label and an empty element in either form; only the text is
    // absent.
    xmlOutput = false;
    EXPECT_EQ(single("Fu_YX_1997"), "Reference: <i>Fu, Y. X. 1997.</i>\n");
    EXPECT_EQ(single("No_such_key"), "Reference: <i></i>\n");
    EXPECT_EQ(single("fu_YX_1997"), "Reference: <i></i>\n");
    xmlOutput = true;
    EXPECT_EQ(single("Fu_YX_1997"), "Reference: </data>\n<Reference>Fu, Y. X. 1997.</Reference>\n<data>\n");
    EXPECT_EQ(single("No_such_key"), "Reference: </data>\n<Reference></Reference>\n<data>\n");
}

TEST(ReferenceTable, RunOfCitationsClosesAndReopensTheDataElementOnce) {
    const std::vector<std::pair<const char*, int>> three = {
        {"Weir_BS_1984", 0}, {"Cockerham_CC_1973", 1}, {"Weir_BS_1996", 2}};
    xmlOutput = true;
    // Position 0 closes the data element before its citation and position 2 reopens it after its
    // own, so a run has to be written in full and in order for the tags to balance.
    EXPECT_EQ(run(three), "</data>\n<Reference>Weir, B. S. and Cockerham, C. C. 1984.</Reference>\n"
                          "<Reference>Cockerham, C. C. 1973.</Reference>\n"
                          "<Reference>Weir, B. S. 1996.</Reference>\n<data>\n");
    // A position outside the run's three writes nothing in XML.
    EXPECT_EQ(run({{"Weir_BS_1996", 7}, {"Weir_BS_1996", -1}}), "");
    xmlOutput = false;
    EXPECT_EQ(run(three), "           <i>Weir, B. S. and Cockerham, C. C. 1984.</i>\n"
                          "           <i>Cockerham, C. C. 1973.</i>\n"
                          "           <i>Weir, B. S. 1996.</i>\n");
    // In the plain form the position has no effect: 7 writes its line like any other, and an
    // unknown key leaves an empty pair of tags.
    EXPECT_EQ(run({{"Weir_BS_1996", 7}, {"Unknown", 1}}), "           <i>Weir, B. S. 1996.</i>\n"
                                                          "           <i></i>\n");
}

TEST(ReferenceTable, EveryCitedKeyHasItsRow) {
    std::set<std::string> keys, texts;
    for (const Group& g : all_groups()) {
        EXPECT_EQ(g.keys.size(), g.citations) << g.name;
        for (const char* key : g.keys) {
            const std::string text = lookup(key);
            // Has to be an assertion that ends the test, because back() below is undefined on an
            // empty string.
            ASSERT_FALSE(text.empty()) << g.name << ": " << key;
            EXPECT_TRUE(std::isupper(static_cast<unsigned char>(key[0]))) << key;
            EXPECT_EQ(text.back(), '.') << key;
            // A year in the key is the year of its citation.
            const std::string year = digits_of(key);
            // A key without digits has no year to compare. For "Weir_BS_1984" the year "1984" must
            // occur somewhere in its text.
            if (!year.empty()) {
                EXPECT_NE(text.find(year), std::string::npos) << key;
            }
            // Several groups may cite the same key, so its text is added only the first time the
            // key is seen. If two different keys shared one text, texts would end up smaller than
            // keys.
            if (keys.insert(key).second) texts.insert(text);
        }
    }
    // Distinct keys name distinct works.
    EXPECT_EQ(keys.size(), texts.size());
}
