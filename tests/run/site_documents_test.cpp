// Whole console runs of DNA and RFLP genotypes of unknown phase, complete and
// with 2 % and 10 % of their sites missing, through every analysis of the
// genetic-structure pass that reads the distances between gene copies: the
// AMOVA with and without the individual level (tests, null distributions,
// histograms, population-specific indices), the AMOVA locus by locus and the
// pairwise comparisons with their tests. Distances scaled over the sites
// compared, and distances of other methods, take hundreds of values that no
// whole number holds: the texts below were written before the permutation
// tests read such distances through codes of their values, and every byte of
// the documents, null distributions and batch rows stays as it was.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "support/genotype_study.h"
#include "support/measured_run.h"
#include "support/result_masks.h"
#include "support/test_files.h"

namespace {

struct SitesRun {
    const char* name;
    genotype_study::Kind kind;
    int missing_percent;
    genotype_study::Shape shape;
    int individual_level;
    int distance_method;
    int locus_by_locus;
};

std::string settings_of(const SitesRun& r) {
    return "[Setting for Calculations]\nTaskNumber=1536\nXMLOutput=0\nAllowedLevelOfMissingData=0.3\n"
           "HaplAMOVA=1\nLocByLocAMOVA=" +
           std::to_string(r.locus_by_locus) +
           "\nIncludeIndividualLevel=" + std::to_string(r.individual_level) +
           "\nNumPermutationsAMOVA=50\nComputeDistanceMatrixAMOVA=1\nDistanceMethodAMOVA=" +
           std::to_string(r.distance_method) +
           "\nGammaAValueAMOVA=0\nDeletionWeight=1\nTransitionWeight=1\nTranversionWeight=1\n"
           "PopSpecificFST=1\nPopSpecificFIS=1\nPrintDistanceMatrix=0\nPrintMinSpannNetworkGlob=0\n"
           "ComputePairwiseFST=1\nNumPermutationsFST=50\nPrintFstVals=1\nFSTSignifLevel=0.05\n"
           "PrintConcestryCoeff=1\nPrintSlatkinsDist=1\nPrintMissIntermatchs=1\nUnequalPopSizeDiv=1\n";
}

bool ends_with(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

} // namespace

TEST(SiteDocuments, StructureAnalysesOfCompleteAndMissingSitesWriteTheirBytesAsBefore) {
    using genotype_study::Kind;
    // 4 samples of 15 individuals typed at 160 sites: with missing sites the
    // distances take a few hundred values; 6 samples at 60 sites with 2 %
    // missing, fewer than 256.
    constexpr genotype_study::Shape wide{4, 15, 16};
    const SitesRun runs[] = {
        {"dna_complete", Kind::dna, 0, wide, 0, 0, 0},
        {"dna_complete_individuals", Kind::dna, 0, wide, 1, 0, 0},
        {"dna_2_individuals_loci", Kind::dna, 2, wide, 1, 0, 1},
        {"dna_10", Kind::dna, 10, wide, 0, 0, 0},
        {"dna_10_individuals", Kind::dna, 10, wide, 1, 0, 0},
        {"dna_2_few_values", Kind::dna, 2, {6, 15, 6}, 0, 0, 0},
        {"dna_kimura_complete", Kind::dna, 0, wide, 0, 2, 0},
        {"dna_kimura_2", Kind::dna, 2, wide, 0, 2, 0},
        {"rflp_complete_individuals", Kind::rflp, 0, wide, 1, 0, 0},
        {"rflp_2", Kind::rflp, 2, wide, 0, 0, 0},
        {"rflp_10_loci", Kind::rflp, 10, wide, 0, 0, 1},
        {"rflp_10_individuals", Kind::rflp, 10, wide, 1, 0, 0},
        {"rflp_proportions_2", Kind::rflp, 2, wide, 0, 1, 0},
    };
    const std::string golden = std::string(QEL_SOURCE_DIR) + "/tests/run/golden/site_documents/";
    const std::string program_dir = directory_of(QELECORE64_PATH);
    setenv("QELEVAND_SEED", "-79", 1);
    for (const SitesRun& r : runs) {
        SCOPED_TRACE(r.name);
        const std::string dir = r.name;
        std::filesystem::create_directories(dir);
        write_file(dir + "/p.qep", genotype_study::project(r.kind, r.shape, r.missing_percent));
        write_file(dir + "/p.qes", settings_of(r));
        write_file(dir + "/glbstreams.txt", "front end\n_AMOVA_RES_ _PAIRWISE_DIST_\n");
        // Null distributions kept.
        write_file(dir + "/qel_run.txt", working_dir() + dir + "\nuse_ass_settings\np.qep\n0\n1\nend\n");
        const MeasuredRun run = measured_run({QELECORE64_PATH, "run_silent"}, dir);
        ASSERT_TRUE(run.ok);
        const std::map<std::string, std::string> files = masked_tree(dir, program_dir);
        std::string got;
        for (const auto& [name, text] : files)
            if (name == "p.res/p.htm" || name.rfind("p.res/p.v", 0) == 0 || ends_with(name, ".sum"))
                got += "=== " + name + " ===\n" + text;
        ASSERT_NE(files.count("p.res/p.va"), 0u);
        EXPECT_NE(got.find("FST P values"), std::string::npos);
        if (std::getenv("QEL_WRITE_GOLDEN")) write_file(golden + r.name + ".txt", got);
        EXPECT_EQ(got, read_file(golden + r.name + ".txt"));
    }
    unsetenv("QELEVAND_SEED");
}
