// A whole console run of genotypes with some missing at the memory of the
// same run on complete genotypes: the distances between 3,200 gene copies
// scaled over the loci (sites) compared are kept in their own cells from
// their computation to the end of the run, never also as a triangle of
// doubles over every pair (41 MB here, twice the complete run's peak).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/genotype_study.h"
#include "support/measured_run.h"
#include "support/optimised_build_only.h"
#include "support/test_files.h"

TEST(MissingDataMemory, AWholeRunWithMissingGenotypesPeaksAsTheCompleteOne) {
    // The sanitizers' shadow memory would be most of the peak.
    QEL_OPTIMISED_BUILD_ONLY();
    using genotype_study::Kind;
    for (const Kind kind : {Kind::microsat, Kind::dna}) {
        SCOPED_TRACE(kind == Kind::dna ? "DNA" : "microsatellites");
        double peak[2] = {0.0, 0.0};
        for (const int missing : {0, 2}) {
            const std::string folder =
                working_dir() + (kind == Kind::dna ? "dna" : "microsat") + std::to_string(missing);
            std::filesystem::create_directories(folder);
            write_file(folder + "/p.qep", genotype_study::project(kind, {16, 100, 16}, missing));
            write_file(folder + "/p.qes", genotype_study::amova_settings());
            const MeasuredRun run = measured_run({QELECORE64_PATH, "p.qep", "p.qes"}, folder);
            ASSERT_TRUE(run.ok) << missing << " % missing";
            EXPECT_NE(read_file(folder + "/p.res/p.htm").find("Fixation Indices"), std::string::npos);
            peak[missing > 0] = run.peak_mib;
        }
        EXPECT_LT(peak[1], 1.3 * peak[0])
            << peak[1] << " MiB with missing genotypes, " << peak[0] << " MiB without";
    }
}
