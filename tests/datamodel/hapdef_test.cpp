/*
 * Exercises HaploDef: parsing allele text from a string or a stream, building the vector of allele
 * pointers, comparing, copying and writing. The data type and the locus separator are static
 * members of ProfileSettings and so carry over from test to test; a test that parses sets them
 * through project() before read_data(). Parsed text lands in content, and build_haplovect() turns
 * content into pointers to alleles held by a TAlleleDB. Definitions built on the same database
 * share those pointers, which is what the comparison tests rely on.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "datamodel/alldb.h"
#include "datamodel/hapdef.h"
#include "project/profile.h"
#include "settings/settings.h"
#include "support/test_files.h"

namespace {
std::string str(const my_string& s) {
    return s.c_str();
}

// Sets the shared data type and separator for one test.
void project(TDataType type, char separator) {
    ProfileSettings::DataType = type;
    ProfileSettings::LocusSeparator = separator;
}
} // namespace

TEST(HaploDef, ReadDataFromTextByDataType) {
    struct Case {
        TDataType type;
        char separator;
        const char* text;
        int result;
        const char* content;
        const char* message; // logged message text, or "" for none
    };
    // A refused character leaves in content what was accepted before it: AC5G yields AC. Text
    // after # is not stored but can still cause a refusal, as AC#G! shows, whereas text after a
    // line feed is ignored, as in AC\nX!. Blank input fails for DNA, RFLP and MICROSAT but
    // succeeds for STANDARD and FREQUENCY.
    const Case cases[] = {
        {DNA, 0, "AC-G?", 1, "AC-G?", ""},
        {DNA, 0, "ACGU", 1, "ACGU", ""},
        {DNA, 0, "acgt0123", 1, "acgt0123", ""},
        {DNA, 0, "AC5G", 0, "AC", "invalid DNA data"},
        {DNA, 0, "ACG T", 1, "ACGT", ""},
        {DNA, ' ', "ACG T", 1, "ACG T", ""},
        {DNA, 0, "AC#GT", 1, "AC", ""},
        {DNA, 0, "AC#G!", 0, "AC", "invalid DNA data"},
        {DNA, 0, "AC\nX!", 1, "AC", ""},
        {DNA, 0, "AC\tG", 0, "AC", "invalid DNA data"},
        {DNA, ' ', "A C ", 1, "A C", ""},
        {RFLP, 0, "0110", 1, "0110", ""},
        {RFLP, 0, "0120", 0, "01", "invalid RFLP data"},
        // With a separator each token is one restriction site.
        {RFLP, ' ', "0 1 - ?", 1, "0 1 - ?", ""},
        {RFLP, ' ', "0 110 1", 0, "0 110 1", "invalid RFLP data"},
        {RFLP, ',', "0,10,1", 0, "0,10,1", "invalid RFLP data"},
        {MICROSAT, ',', "12,145,?", 1, "12,145,?", ""},
        {MICROSAT, 0, "12-", 0, "12", "invalid MICROSAT data"},
        {DNA, 0, "", 0, "", ""},
        {RFLP, 0, "  ", 0, "", ""},
        {MICROSAT, 0, "#12", 0, "", ""},
        {STANDARD, ' ', "", 1, "", ""},
        {STANDARD, ' ', "12 15  ", 1, "12 15", ""},
        {STANDARD, ' ', "12 15\t", 1, "12 15\t", ""},
        {STANDARD, ' ', "12 15 \t ", 1, "12 15", ""},
        {STANDARD, ' ', "   ", 1, " ", ""},
        {FREQUENCY, 0, "ACGT", 1, "", ""},
        {FREQUENCY, 0, "", 1, "", ""},
    };
    for (const Case& c : cases) {
        LogCapture log;
        project(c.type, c.separator);
        ProfileSettings profile;
        HaploDef d;
        // The old value proves that read_data() replaces content even when it fails or, for
        // FREQUENCY, stores no alleles at all.
        d.content = "old";
        my_string text(c.text);
        EXPECT_EQ(d.read_data(text, profile), c.result) << c.text;
        EXPECT_EQ(str(d.content), c.content) << c.text;
        std::string logged = log.text();
        // An empty message also demands an empty log, so the blank DNA, RFLP and MICROSAT texts
        // must fail silently.
        if (*c.message) {
            EXPECT_NE(logged.find(std::string("\"HaploDef::read_data()\" : ") + c.message + "\n"),
                      std::string::npos)
                << c.text;
        } else {
            EXPECT_EQ(logged, "") << c.text;
        }
    }
}

TEST(HaploDef, MissingDataCharacterComesFromTheProfile) {
    project(RFLP, 0);
    ProfileSettings profile;
    profile.MissingData = 'N';
    HaploDef d;
    my_string text("01N1");
    EXPECT_EQ(d.read_data(text, profile), 1);
    // Setting N replaces the default character rather than adding to it, so ? is now refused.
    text = "01?1";
    EXPECT_EQ(d.read_data(text, profile), 0);
}

TEST(HaploDef, ReadDataFromStream) {
    LogCapture log;
    ProfileSettings profile;

    project(DNA, 0);
    // The comment is dropped, but the reader must consume it together with its line feed;
    // otherwise the getline() below would not return "next".
    std::istringstream two_lines("AC G# comment\nnext\n");
    HaploDef d;
    EXPECT_EQ(d.read_data(two_lines, profile), 1);
    EXPECT_EQ(str(d.content), "ACG");
    std::string rest;
    std::getline(two_lines, rest);
    EXPECT_EQ(rest, "next");

    std::istringstream crlf("ACGT\r\nnext");
    EXPECT_EQ(d.read_data(crlf, profile), 1);
    EXPECT_EQ(str(d.content), "ACGT");

    // Valid letters are not enough for DNA read from a stream: without a line end the result is 0,
    // and so it is for an empty line.
    std::istringstream no_line_end("ACGT");
    EXPECT_EQ(d.read_data(no_line_end, profile), 0);
    std::istringstream empty_line("\nACGT\n");
    EXPECT_EQ(d.read_data(empty_line, profile), 0);
    // The byte 0xff ends the allele text early, and the read still counts as a success with AC
    // stored.
    std::istringstream stop_byte("AC\xff"
                                 "GT\n");
    EXPECT_EQ(d.read_data(stop_byte, profile), 1);
    EXPECT_EQ(str(d.content), "AC");
    // Covers every DNA read above, so the two refusals among them must not log anything.
    EXPECT_EQ(log.text(), "");

    project(MICROSAT, 0);
    std::istringstream unfinished("12");
    EXPECT_EQ(d.read_data(unfinished, profile), 0);
    EXPECT_NE(log.text().find("invalid MICROSAT data"), std::string::npos);

    project(STANDARD, ' ');
    std::istringstream standard("12 15  \r\nnext\n");
    EXPECT_EQ(d.read_data(standard, profile), 1);
    EXPECT_EQ(str(d.content), "12 15");

    project(FREQUENCY, 0);
    // For frequency data the reader moves past the blank line, the comment line and the
    // indentation, and leaves the stream at the next word, h2.
    std::istringstream frequency("\n  # a comment\n  h2\n");
    EXPECT_EQ(d.read_data(frequency, profile), 1);
    EXPECT_EQ(str(d.content), "");
    std::getline(frequency, rest);
    EXPECT_EQ(rest, "h2");
}

TEST(HaploDef, AlleleVectorsAndAllelicComparison) {
    TAlleleDB db;
    HaploDef h1, h2, h3;
    h1.id = "h1";
    h1.content = "ACGT";
    h2.id = "h2";
    h2.content = "ACGA";
    h3.id = "other";
    h3.content = "ACGT";
    // The last argument is added to the count of each allele met. All three definitions have A at
    // the first locus, giving 0.3; T at the fourth comes from h1 and h3 only, giving 0.2.
    h1.build_haplovect(&db, 0, 0, 0.1);
    h2.build_haplovect(&db, 0, 0, 0.1);
    h3.build_haplovect(&db, 0, 0, 0.1);

    ASSERT_EQ(db.loci.count, 4);
    ASSERT_EQ(h1.alleles.count, 4);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(h1.alleles.table[i], h2.alleles.table[i]);
    EXPECT_NE(h1.alleles.table[3], h2.alleles.table[3]);
    EXPECT_EQ(str(h2.alleles.table[3]->name), "A");
    EXPECT_NEAR(h1.alleles.table[0]->count, 0.3, 1e-12);
    EXPECT_NEAR(h1.alleles.table[3]->count, 0.2, 1e-12);

    EXPECT_EQ(h1.hasSameAllelicContent(h2), 0);
    EXPECT_EQ(h1.hasSameAllelicContent(h3), 1); // same pointers, other identifier
    // The comparison is made from the side of the empty vector, which counts as equal to any of
    // the tested four alleles.
    HaploDef no_alleles;
    EXPECT_EQ(no_alleles.hasSameAllelicContent(h1), 1);

    // Rebuilding replaces the vector.
    h1.build_haplovect(&db, 0, 0, 0.0);
    EXPECT_EQ(h1.alleles.count, 4);
}

TEST(HaploDef, DefinitionsOfDifferentLengthDiffer) {
    // A shorter definition whose alleles are the first ones of a longer one:
    // neither reads beyond the other's alleles, and they are not the same.
    TAlleleDB db;
    HaploDef longer, shorter;
    longer.content = "ACGT";
    shorter.content = "AC";
    longer.build_haplovect(&db, 0, 0, 0.1);
    shorter.build_haplovect(&db, 0, 0, 0.1);
    // Establishes the premise: the short vector really is a prefix of the long one, so only the
    // length can tell them apart.
    ASSERT_EQ(shorter.alleles.table[1], longer.alleles.table[1]);
    EXPECT_EQ(shorter.hasSameAllelicContent(longer), 0);
    EXPECT_EQ(longer.hasSameAllelicContent(shorter), 0);
    EXPECT_EQ(longer.alleles.count, 4);
    EXPECT_EQ(shorter.alleles.count, 2);
}

TEST(HaploDef, AlleleVectorsWithSeparator) {
    TAlleleDB db;
    HaploDef d;
    // Leading and doubled separators must not create empty alleles or extra loci.
    d.content = " 12  15";
    d.build_haplovect(&db, ' ', 0, 1.0);
    ASSERT_EQ(d.alleles.count, 2);
    ASSERT_EQ(db.loci.count, 2);
    EXPECT_EQ(str(d.alleles.table[0]->name), "12");
    EXPECT_EQ(str(d.alleles.table[1]->name), "15");
    EXPECT_EQ(d.alleles.table[1]->locus_index, 1);

    HaploDef e;
    e.content = "12 16";
    e.build_haplovect(&db, ' ', 0, 1.0);
    // The name 12 already exists at the first locus and is reused, while 16 joins 15 at the
    // second.
    EXPECT_EQ(e.alleles.table[0], d.alleles.table[0]);
    EXPECT_EQ(db.loci.table[1]->alleles.count, 2);
}

TEST(HaploDef, CopyAssignmentAndWriter) {
    TAlleleDB db;
    HaploDef d;
    d.id = "h7";
    d.content = "AC";
    d.dist_mat_index = 3;
    d.total_count = 12;
    d.build_haplovect(&db, 0, 0, 0.1);

    HaploDef copy(d);
    EXPECT_EQ(str(copy.id), "h7");
    EXPECT_EQ(str(copy.content), "AC");
    EXPECT_EQ(copy.dist_mat_index, 3);
    EXPECT_EQ(copy.total_count, 12);
    ASSERT_EQ(copy.alleles.count, 2);
    EXPECT_EQ(copy.alleles.table[1], d.alleles.table[1]); // shared, not copied
    // The alleles belong to the database, so a copy must not own them, or they would be deleted
    // more than once.
    EXPECT_EQ(copy.alleles.owns_elements, 0);
    // Assignment must not clear the vector before copying from it, since here source and target
    // are the same object.
    assign_to_itself(copy);
    EXPECT_EQ(copy.alleles.count, 2);
    EXPECT_TRUE(copy == d);

    std::ostringstream out;
    out << d;
    EXPECT_EQ(out.str(), "h7\tAC");
    HaploDef frequency_only;
    frequency_only.id = "h8";
    std::ostringstream out2;
    out2 << frequency_only;
    // Without content the writer puts a space before the identifier and leaves out the tab.
    EXPECT_EQ(out2.str(), " h8");
}
