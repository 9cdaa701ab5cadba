// The RFLP, microsatellite and standard-data samples: their data checks and
// the RFLP reference haplotype, on samples read from small projects.
#include <gtest/gtest.h>

#include <string>
#include <typeinfo>

#include "datatypes/popmic.h"
#include "datatypes/poprflp.h"
#include "datatypes/popsta.h"
#include "sample_fixture.h"

using fixture::project_text;
using fixture::ReadProject;
using fixture::reported;
using fixture::str;

namespace {
// Each profile ends with a newline because project_text appends "[Data]" straight after it.
const char* const rflp_profile = "DataType=RFLP\nGenotypicData=0\nLocusSeparator=NONE\nMissingData='?'\n";
const char* const microsat_profile =
    "DataType=MICROSAT\nGenotypicData=0\nLocusSeparator=WHITESPACE\nMissingData='?'\n";
const char* const standard_profile =
    "DataType=STANDARD\nGenotypicData=0\nLocusSeparator=WHITESPACE\nMissingData='?'\n";
} // namespace

TEST(RflpSample, ReferenceTakesTheFirstSiteThatIsNotMissing) {
    // The reference is built site by site, not copied from one haplotype. Site 1 skips '?' twice
    // and takes '1' from the third haplotype, site 2 takes '1' from the first, and the resulting
    // "11" is carried by none of the three.
    ReadProject r(project_text(rflp_profile, {{{"?1", 1}, {"?0", 1}, {"10", 1}}}));
    ASSERT_EQ(r.result, 1) << r.log.text();
    auto& rflp = dynamic_cast<PopulRFLP&>(*r.sample(0));
    ASSERT_EQ(rflp.build_arbitrary_haplotype(), 1);
    EXPECT_EQ(str(rflp.arbitrary_haplotype.content), "11");
    EXPECT_EQ(str(rflp.arbitrary_haplotype.id), "Arbitrary reference haplotype");

    // Both projects use the default file name p.qep, so the second gets a case directory of its
    // own.
    CaseDirectory dir(1);
    ReadProject missing(project_text(rflp_profile, {{{"?1", 1}, {"?0", 1}}}));
    auto& all_missing = dynamic_cast<PopulRFLP&>(*missing.sample(0));
    ASSERT_EQ(all_missing.build_arbitrary_haplotype(), 1);
    // A site missing in every haplotype stays '?' in the reference, and the build still returns 1.
    EXPECT_EQ(str(all_missing.arbitrary_haplotype.content), "?1");
}

TEST(RflpSample, DataChecks) {
    ReadProject r(project_text(rflp_profile, {{{"0110", 2}, {"0100", 1}}}));
    auto& rflp = dynamic_cast<PopulRFLP&>(*r.sample(0));
    // Two haplotypes were read, so a declared 4 makes the counts disagree.
    rflp.number_of_entries = 4;
    EXPECT_EQ(rflp.check_data(), 0);
    // This place text has no parentheses.
    EXPECT_TRUE(reported(r.log.text(), "WARNING", "PopulRFLP::check_data",
                         "number of haplotypes does not correspond to initial value"));
    // Three sites against the other haplotype's four. The test does not restore number_of_entries,
    // so the logged message, rather than the 0, shows that lengths were compared.
    rflp.haplotypes.table[1]->def->content = "010";
    EXPECT_EQ(rflp.check_data(), 0);
    EXPECT_TRUE(reported(r.log.text(), "WARNING", "PopulRFLP::check_data()",
                         "RFLP haplotypes have different length"));
}

// Microsatellite and standard samples check counts, not lengths; a wrong
// number of haplotypes is an error for the first, a warning for the second.
TEST(OtherSamples, NumberOfHaplotypesDisagrees) {
    const struct {
        const char* profile;
        const char* severity;
        const char* place;
        // A reference, since std::type_info cannot be copied; typeid objects live until the
        // program ends.
        const std::type_info& type;
    } cases[] = {{microsat_profile, "ERROR", "PopulMicrosat::check_data()", typeid(PopulMicrosat)},
                 {standard_profile, "WARNING", "PopulStandard::check_data()", typeid(PopulStandard)}};
    int k = 0;
    for (const auto& c : cases) {
        CaseDirectory dir(k++);
        ReadProject r(project_text(c.profile, {{{"120 134", 2}, {"122 134", 1}}}));
        ASSERT_EQ(r.result, 1) << r.log.text();
        PopGenetics& sample = dynamic_cast<PopGenetics&>(*r.sample(0));
        // typeid on a reference to a polymorphic class gives the object's own type, so this checks
        // which class the DataType line produced.
        EXPECT_EQ(typeid(sample), c.type);
        // Texts of other lengths pass.
        sample.haplotypes.table[1]->def->content = "122 134 140";
        EXPECT_EQ(sample.check_data(), 1) << c.place;
        // The sample holds two haplotypes and 2 + 1 = 3 gene copies, so both values are now wrong
        // and one call must report both.
        sample.number_of_entries = 3;
        sample.sample_size = 4;
        EXPECT_EQ(sample.check_data(), 0) << c.place;
        // The failing check also resets sample_size to the sum of the haplotype counts.
        EXPECT_EQ(sample.sample_size, 3) << c.place;
        const std::string log = r.log.text();
        EXPECT_TRUE(reported(log, "WARNING", c.place,
                             "sum of haplotype frequencies do not Add up to specified number"))
            << log;
        EXPECT_TRUE(
            reported(log, c.severity, c.place, "number of haplotypes does not correspond to initial value"))
            << log;
    }
}

TEST(OtherSamples, CopiesKeepTheirOwnValues) {
    PopulMicrosat m;
    // Differs from the default of 1 checked at the end, so a copy that merely default-initialised
    // this field would fail.
    m.distance_mode = 0;
    m.average_gene_diversity = 0.5;
    m.mean_pairwise_diff = 2;
    PopulMicrosat copy(m);
    EXPECT_EQ(copy.distance_mode, 0);
    EXPECT_EQ(copy.average_gene_diversity, 0.5);
    EXPECT_EQ(copy.mean_pairwise_diff, 2);
    EXPECT_EQ(PopulMicrosat().distance_mode, 1);
}
