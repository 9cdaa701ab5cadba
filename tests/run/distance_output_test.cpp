#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "project/project.h"
#include "settings/settings.h"
#include "support/project_fixture.h"

using namespace project_fixture;

namespace {
// Three DNA haplotypes: h1-h2 and h2-h3 one difference apart, h1-h3 two.
std::string dna_project(const std::string& third_id = "h3", const std::string& type = "DNA",
                        const std::vector<std::string>& sequences = {"ACGTACGT", "ACGAACGT", "TCGAACGT"}) {
    return "[Profile]\nTitle=\"three haplotypes\"\nNbSamples=2\nDataType=" + type +
           "\nGenotypicData=0\nLocusSeparator=NONE\nMissingData='?'\n[Data]\n[[Samples]]\n"
           "SampleName=\"north\"\nSampleSize=3\nSampleData={\nh1 2 " +
           sequences[0] + "\nh2 1 " + sequences[1] +
           "\n}\n"
           "SampleName=\"south\"\nSampleSize=2\nSampleData={\nh2 1\n" +
           third_id + " 1 " + sequences[2] +
           "\n}\n[[Structure]]\nStructureName=\"one group\"\nNbGroups=1\nGroup={\n\"north\"\n\"south\"\n}\n";
}

// A project run with AMOVA (and the locus-by-locus AMOVA) over a computed
// distance matrix and the given outputs of it.
std::string run_with_matrix(const std::string& text, int print_matrix, int print_network, int method = 0,
                            int xml = 0, int locus_by_locus = 0) {
    ProjectRun r(text, TASK_AMOVA);
    settings& s = r.project.Settings;
    s.XMLOutput = xml;
    s.HaplAMOVA = 1;
    s.LocByLocAMOVA = locus_by_locus;
    s.ComputeDistanceMatrixAMOVA = 1;
    s.DistanceMethodAMOVA = method;
    s.PrintDistanceMatrix = print_matrix;
    s.PrintMinSpannNetworkGlob = print_network;
    s.NumPermutationsAMOVA = 0;
    return r.run();
}

// The document's citations in italics become "<i>REF</i>".
std::string masked_citations(const std::string& text) {
    return std::regex_replace(text, std::regex(R"(<i>[^<]*</i>)"), "<i>REF</i>");
}
} // namespace

TEST(DistanceMatrixOutput, MatrixAndHaplotypeListOfThreeDnaHaplotypes) {
    const std::string document = run_with_matrix(dna_project(), 1, 0);
    const std::string rule75(75, '-'), rule66(66, '=');
    std::string block = between(document, rule75 + "\nMatrix of Euclidian", rule66 + "\n\n<");
    block = masked_citations(block);
    block = std::regex_replace(block, std::regex("MatrixName= \"[^\"]*\""), "MatrixName= \"NAME\"");
    const std::string cite = "           <i>REF</i>\n";
    std::string citations;
    for (int k = 0; k < 7; ++k)
        citations += cite;
    EXPECT_EQ(block,
              " square distances used in the genetic structure section:\n" + rule75 + "\n\n" + citations +
                  "\nEuclidean square distance matrix used for AMOVA computations: three haplotypes\n\n"
                  "     Distance method: Pairwise difference\n\n"
                  "\t[[DistanceMatrix]]\n\n"
                  "\t\tMatrixName= \"NAME\"\n"
                  "\t\tMatrixSize= 3\n"
                  "\t\tLabelPosition=LINE\n"
                  "\t\tMatrixData={\n"
                  "\n"
                  // The labels are the haplotypes' identifiers only once
                  // the AMOVA has tied them to the rows.
                  "   \n"
                  "   0.00000\n"
                  "   1.00000   0.00000\n"
                  "   2.00000   1.00000   0.00000\n"
                  "\t\t}\n"
                  "\n\n" +
                  rule66 +
                  "\n\n"
                  "Corresponding list of Haplotypes: three haplotypes\n\n\n"
                  "Ext_Id  \tFreq.\n"
                  "h1\t2\tACGTACGT\n"
                  "h2\t2\tACGAACGT\n"
                  "h3\t1\tTCGAACGT\n");
    EXPECT_EQ(document.find("MINIMUM SPANNING TREE"), std::string::npos);
}

// Tree links and their header follow the identifier width: 8 for short
// identifiers, the longest identifier plus 4 otherwise.
TEST(DistanceMatrixOutput, SpanningTreeOfThreeHaplotypes) {
    struct Case {
        std::string third_id;
        int width;
    };
    const Case cases[] = {{"h3", 8}, {"haplotype3", 14}};
    int k = 0;
    for (const Case& c : cases) {
        CaseDirectory dir(k++);
        SCOPED_TRACE(c.third_id);
        const std::string document = run_with_matrix(dna_project(c.third_id), 1, 1);
        // The matrix block comes first.
        ASSERT_LT(document.find("Matrix of Euclidian"), document.find("MINIMUM SPANNING TREE"));
        const int w = c.width;
        auto id = [&](const std::string& s) { return std::string(w - s.size(), ' ') + s; };
        const std::string rule43(43, '='), dash43(43, '-'), rule67(67, '=');
        std::string block =
            between(document, "\n\n" + rule43 + "\nMINIMUM SPANNING TREE", dash43 + "\nNEXUS");
        block = masked_citations(block);
        // The minimal tree: the two links of length 1, never h1-h3 (2).
        const std::string link12 = id("h1") + "  " + id("h2") + "  " + std::string(11, ' ') + "1.00000\n";
        const std::string link23 =
            id("h2") + "  " + id(c.third_id) + "  " + std::string(11, ' ') + "1.00000\n";
        const std::string head = " between        3 OTUs\n" + rule43 + "\nReference: <i>REF</i>\n\n" +
                                 std::string(w - 5, ' ') + "OTU 1  " + std::string(w - 5, ' ') +
                                 "OTU 2    Connection length\n" + std::string(w - 5, ' ') +
                                 "=====  " + std::string(w - 5, ' ') + "=====    =================\n";
        const std::string tail = "\n";
        EXPECT_TRUE(block == head + link12 + link23 + tail || block == head + link23 + link12 + tail)
            << block;
        // No link of equal length to add: only the headings of the network.
        const std::string alternatives =
            between(document, "MINIMUM SPANNING NETWORK\n" + rule67 + "\n\n", "<");
        EXPECT_EQ(alternatives, std::string(w - 3, ' ') + "OTU    List of alternative links\n" +
                                    std::string(w - 3, ' ') + "===    =========================\n\n\n");
        EXPECT_NE(document.find("MST_AMOVA"), std::string::npos);
    }
}

TEST(DistanceMatrixOutput, XmlDocumentHoldsTheHaplotypeListInItsElement) {
    run_with_matrix(dna_project(), 1, 1, 0, 1);
    const std::string document = read_file("t.res/t.xml");
    const std::string list = between(document, "<hapDistMatrixLabels", "</hapDistMatrixLabels>");
    EXPECT_NE(list.find("\nExt_Id  \tFreq.\nh1\t2\tACGTACGT\nh2\t2\tACGAACGT\nh3\t1\tTCGAACGT\n"),
              std::string::npos)
        << list;
    EXPECT_NE(well_formed("t.res/t.xml"), 0) << read_file("xml_err.txt");
}

TEST(DistanceMatrixOutput, RflpMethodTwoHasNoMethodName) {
    const std::string document =
        run_with_matrix(dna_project("h3", "RFLP", {"01101011", "01100011", "11100011"}), 1, 0, 2);
    EXPECT_NE(document.find("\n     Distance method: \n\n"), std::string::npos);
}

// A matrix that does not cover the haplotype list (left by a failed
// computation) is not shown: neither the matrix nor the network.
TEST(DistanceMatrixOutput, MatrixNotCoveringTheListIsNotWritten) {
    ReadProject r(dna_project());
    ASSERT_EQ(r.result, 1);
    r.project.Settings.PrintDistanceMatrix = 1;
    r.project.Settings.PrintMinSpannNetworkGlob = 1;
    ASSERT_EQ(r.project.haplotypes.definitions.count, 3);
    r.project.distance_matrix.initializeMatrixAndArrays(2);
    r.project.print_distance_matrix();
    EXPECT_EQ(r.document.str(), "");
}

// The usable loci of the distance computation, fifteen to a line, and the
// missing data of every locus beside the result document.
TEST(DistanceMatrixOutput, UsableLociReportAndMissingDataFile) {
    // 18 sites, sites 17 and 18 missing in 1 and 2 of the 3 sequences: 16
    // usable loci with the allowed level of 0.05.
    const std::string text =
        dna_project("h3", "DNA", {"ACGTACGTACGTACGT??", "ACGAACGTACGTACGTA?", "TCGAACGTACGTACGTAC"});
    const std::string document = run_with_matrix(text, 0, 0);
    const std::string expected =
        "\nNumber of usable loci for distance computation : 16"
        "\nAllowed level of missing data                  : 0.05\n\n"
        "List of usable loci :\n---------------------\n"
        "   1     2     3     4     5     6     7     8     9    10    11    12    13    14    15  \n"
        "  16  \n\n"
        "List of loci with too much missing data :\n-----------------------------------------\n\n"
        "  17    18  \n\n";
    EXPECT_NE(document.find(expected), std::string::npos)
        << document.substr(document.find("GENETIC STRUCTURE"), 800);
    // Missing data over the 5 gene copies, by hand: site 17 misses h1's 2
    // copies, 2/5; site 18 misses h1's and h2's (one in each sample), 4/5.
    std::string table = "Locus#\tFreq. missing data\n";
    for (int l = 1; l <= 16; ++l)
        table += std::to_string(l) + "\t0\n";
    table += "17\t0.4\n18\t0.8\n";
    EXPECT_EQ(read_file("t.res/MissDataPerLocus.txt"), table);
}

// The report and the file describe the distances of the whole project: the
// locus-by-locus AMOVA, which computes distances between the alleles of one
// locus at a time, adds no report and leaves the file of every locus.
TEST(DistanceMatrixOutput, TheLocusByLocusAmovaKeepsTheMissingDataReport) {
    // Three sites, all polymorphic; the third is missing in 1 of the 6 gene
    // copies, more than the allowed level of 0.05.
    const std::string text =
        "[Profile]\nTitle=\"three sites\"\nNbSamples=2\nDataType=DNA\nGenotypicData=0\nLocusSeparator=NONE\n"
        "MissingData='?'\n[Data]\n[[Samples]]\n"
        "SampleName=\"north\"\nSampleSize=3\nSampleData={\nh1 2 ACG\nh2 1 ATG\n}\n"
        "SampleName=\"south\"\nSampleSize=3\nSampleData={\nh2 1\nh3 1 TTC\nh4 1 TT?\n}\n"
        "[[Structure]]\nStructureName=\"one group\"\nNbGroups=1\nGroup={\n\"north\"\n\"south\"\n}\n";
    const std::string report = "\nNumber of usable loci for distance computation : 2"
                               "\nAllowed level of missing data                  : 0.05\n\n"
                               "List of usable loci :\n---------------------\n   1     2  \n\n"
                               "List of loci with too much missing data :\n-----------------------------------------\n\n"
                               "   3  \n\n";
    for (int locus_by_locus : {0, 1}) {
        SCOPED_TRACE(locus_by_locus);
        // Directories of their own, whatever the other tests of the process.
        CaseDirectory dir(5170 + locus_by_locus);
        const std::string document = run_with_matrix(text, 0, 0, 0, 0, locus_by_locus);
        const std::size_t at = document.find(report);
        EXPECT_NE(at, std::string::npos) << document;
        EXPECT_EQ(document.find("Number of usable loci"), document.rfind("Number of usable loci"));
        if (locus_by_locus) {
            EXPECT_NE(document.find("Locus by locus AMOVA:"), std::string::npos);
        }
        // Missing data over the 6 gene copies: site 3 misses h4's copy.
        EXPECT_EQ(read_file("t.res/MissDataPerLocus.txt"), "Locus#\tFreq. missing data\n1\t0\n2\t0\n3\t0.166667\n");
    }
}

// Where every locus has more missing data than allowed, the distances
// between haplotypes are over no locus at all: the AMOVA and the pairwise
// FSTs would be 0 and describe no data. They are not computed, and the
// document and the log say why; with a higher allowed level they are.
TEST(DistanceMatrixOutput, NoUsableLocusLeavesTheAmovaAndThePairwiseFstsUncomputed) {
    const std::string microsat =
        "[Profile]\nTitle=\"genotypes\"\nNbSamples=2\nDataType=MICROSAT\nGenotypicData=1\nGameticPhase=0\n"
        "LocusSeparator=WHITESPACE\nMissingData='?'\n[Data]\n[[Samples]]\n"
        "SampleName=\"north\"\nSampleSize=2\nSampleData={\ni1 1 120 ?\n 122 ?\ni2 1 124 130\n 120 132\n}\n"
        "SampleName=\"south\"\nSampleSize=2\nSampleData={\nj1 1 ? 130\n ? 134\nj2 1 126 132\n 128 130\n}\n"
        "[[Structure]]\nStructureName=\"one group\"\nNbGroups=1\nGroup={\n\"north\"\n\"south\"\n}\n";
    // Sites 1 and 2 miss h2's two copies, sites 3 and 4 h1's: 2 of 5 each.
    const std::string dna = dna_project("h3", "DNA", {"AC??", "??GT", "TCGA"});
    const std::string note = "No usable locus for the distances between haplotypes: every locus has more missing "
                             "data than AllowedLevelOfMissingData = 0.05 allows, or no typed gene copy. The AMOVA, the pairwise "
                             "comparisons and the Mantel test, which read these distances, are not computed.";
    int directory = 5180;
    for (const std::string* text : {&microsat, &dna}) {
        for (double allowed : {0.05, 0.5}) {
            SCOPED_TRACE(testing::Message() << (text == &dna ? "DNA" : "microsatellites") << ", " << allowed);
            CaseDirectory dir(directory++);
            ProjectRun r(*text, TASK_AMOVA | TASK_PAIRWISE_FST);
            settings& s = r.project.Settings;
            s.AllowedLevelOfMissingData = allowed;
            s.HaplAMOVA = 1;
            s.ComputeDistanceMatrixAMOVA = 1;
            s.ComputePairwiseFST = 1;
            s.PrintFstVals = 1;
            s.NumPermutationsAMOVA = 0;
            s.NumPermutationsFST = 0;
            const std::string document = r.run();
            const bool none = allowed < 0.1;
            EXPECT_EQ(document.find("\nNumber of usable loci for distance computation : 0\n") != std::string::npos,
                      none);
            EXPECT_EQ(document.find(note) != std::string::npos, none) << document;
            EXPECT_EQ(r.log().find(note) != std::string::npos, none);
            EXPECT_EQ(r.log().find("unable to compute Genetic Structure with current settings") != std::string::npos,
                      none);
            EXPECT_EQ(document.find("Source of") == std::string::npos, none);
            EXPECT_EQ(document.find("Population pairwise FSTs") == std::string::npos, none);
        }
    }
}
