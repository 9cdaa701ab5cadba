/*
 * Compares the text that a settings object prints about itself with literal blocks and with golden
 * files. Each test starts from a default object in the fixture, sets the fields it is about, and
 * reads back the whole summary or the part after the task heading. The linkage table is the
 * exception: it goes to the stream that ResultFile points to. The output mode, the tag time and
 * the data type are global state outside the object, so they must be set before the text is
 * produced.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "foundation/trimat.h"
#include "project/profile.h"
#include "run/qelestart.h"
#include "settings/glbobj.h"
#include "settings/settings.h"
#include "settings/xml.h"
#include "support/test_files.h"

namespace {
// The batch start fills the distance names; the project sets the data type.
struct SummaryTest : ::testing::Test {
    // Runs before each test, because xmlOutput and DataType outlive the fixture object and some
    // tests change them. The assignments follow the initialization call, so they have the last
    // word. With DNA as the type, distance method 0 prints "Pairwise difference" and 2 prints
    // "Kimura 2P".
    void SetUp() override {
        initialize_qelevand_global_objects();
        close_all_global_streams();
        xmlOutput = false;
        ProfileSettings::DataType = DNA;
    }
    // Uses a new stream for each call, so a test may change a field and ask again without finding
    // the earlier text in the result.
    std::string summary() {
        std::ostringstream out;
        s.print_pretty_settings(out);
        return out.str();
    }
    // Keeps what follows the task heading, so that a test need not repeat the general block. The
    // 31 is the length of the searched text: 15 characters for the title line, 15 for the dashes
    // and 1 for the empty line. It must change together with that heading, and the heading must be
    // in the summary.
    std::string tasks_part() {
        std::string text = summary();
        return text.substr(text.find(" Active Tasks:\n -------------\n\n") + 31);
    }
    // Built anew for each test, so it begins with the default values. Inside one test the fields
    // keep what was set, which the tests with several steps rely on.
    settings s;
};

// Expected text for an object with default values. It ends right after the empty line below the
// task heading, so equality with the whole summary also shows that no task was listed.
const char* const general_block = "==============================\n"
                                  "Settings used for Calculations\n"
                                  "==============================\n"
                                  "\n"
                                  " General settings:\n"
                                  " -----------------\n"
                                  "        Deletion Weight                = 1\n"
                                  "        Transition Weight Weight       = 1\n"
                                  "        Tranversion Weight Weight      = 1\n"
                                  "        Epsilon Value                  = 1e-07\n"
                                  "        Significant digits for output  = 5\n"
                                  "        Use original haplotype definition\n"
                                  "        Alllowed level of missing data = 0.05\n"
                                  "\n"
                                  " Active Tasks:\n"
                                  " -------------\n"
                                  "\n";
} // namespace

TEST_F(SummaryTest, NoTaskGivesTheGeneralSettingsOnly) {
    EXPECT_EQ(summary(), general_block);
    // A threshold of zero gives no number of digits, and the line then reads "unspecified" where
    // the default object shows 5.
    s.FrequencyThreshold = 0;
    // This flag alone brings up its line, without a task bit in TaskNumber and without a block
    // title above it.
    s.ComputePopSFS = 1;
    EXPECT_NE(summary().find("        Significant digits for output  = unspecified\n"), std::string::npos);
    EXPECT_EQ(tasks_part(), "        Compute Site Frequency Spectrum within populations\n");
}

TEST_F(SummaryTest, XmlTitleElement) {
    xmlOutput = true;
    TXmlTag::time = "12/12/26 at 14:33:38";
    // Searching backwards from position 0 can match only at the start of the text, so the result
    // is 0 for a matching prefix and npos otherwise. The title element must therefore come before
    // everything else and be closed ahead of the general settings.
    EXPECT_EQ(summary().rfind("</data> <title time=\"12/12/26 at 14:33:38\">\n\n"
                              "==============================\n"
                              "Settings used for Calculations\n"
                              "==============================\n\n"
                              "</title> <data>\n\n",
                              0),
              0u);
}

TEST_F(SummaryTest, MolecularDiversityAndDistanceNames) {
    s.TaskNumber = TASK_MOLECULAR_DIVERSITY;
    s.DistanceMethod = 2;
    s.GammaAValue = 0.5;
    // The estimators are bits of one number: 1 selects Theta(Hom) and 8 selects Theta(Pi). The sum
    // 9 leaves out bits 2 and 4, so just two names are expected below.
    s.ComputeTheta = 1 + 8;
    s.PrintHaplDistMat = 1;
    EXPECT_EQ(tasks_part(), "    Molecular Diversity:\n"
                            "    --------------------\n"
                            "        Molecular Distance :Kimura 2P\n"
                            "        GammaA Value       = 0.5\n"
                            "        Theta estimators   : \n"
                            "            Theta(Hom)\n"
                            "            Theta(Pi)\n"
                            "\n"
                            "        Print out inter-haplotypic distance matrix\n");
    ProfileSettings::DataType = FREQUENCY; // no name: the next text follows on the same line
    EXPECT_NE(tasks_part().find("        Molecular Distance :        GammaA Value       = 0.5\n"),
              std::string::npos);
}

TEST_F(SummaryTest, DistanceNamesByDataType) {
    struct Case {
        TDataType type;
        int method;
        const char* text;
    };
    // The same method number means different things for different data types: 1 is "Proportion of
    // difference" for RFLP but the RST distance for MICROSAT. STANDARD gives its name even for 5.
    // A number without a name, such as 7 for DNA or 2 for RFLP, must write nothing at all, not
    // even the line end.
    const Case cases[] = {
        {DNA, 0, "Pairwise difference\n"},
        {DNA, 6, "Tamura and Nei\n"},
        {DNA, 7, ""},
        {RFLP, 1, "Proportion of difference\n"},
        {RFLP, 2, ""},
        {MICROSAT, 0, "No. of different alleles (FST)\n"},
        {MICROSAT, 1, "Sum of squared size difference (RST)\n"},
        {STANDARD, 5, "Pairwise differences\n"},
        {FREQUENCY, 0, ""},
    };
    for (const Case& c : cases) {
        ProfileSettings::DataType = c.type;
        std::ostringstream out;
        s.print_distance_method(out, c.method);
        EXPECT_EQ(out.str(), c.text) << c.type << " " << c.method;
    }
}

TEST_F(SummaryTest, PairwiseAndAmovaBlocks) {
    s.TaskNumber = TASK_PAIRWISE_FST;
    s.PrintSlatkinsDist = 1;
    // The permutation counts 100 and 1000 and the gamma value 0 are defaults, since the test sets
    // only the task and the Slatkin flag.
    EXPECT_EQ(tasks_part(), "    Population pairwise Fst values:\n"
                            "    -------------------------------\n"
                            "        Compute Slatkin's distances\n"
                            "        No. of permutations for significance = 100\n"
                            "        No. of permutations for Mantel test  = 1000\n"
                            "\n"
                            "       Distance matrix:\n"
                            "            Compute distance matrix\n"
                            "            Molecular distance : Pairwise difference\n"
                            "            Gamma a value      = 0\n"
                            "\n");
    s.TaskNumber = TASK_AMOVA; // neither AMOVA kind selected: nothing
    EXPECT_EQ(tasks_part(), "");
    s.HaplAMOVA = 1;
    // With 0 the matrix section shrinks to a single line: the names of the distance and the gamma
    // value are left out because no matrix is computed.
    s.ComputeDistanceMatrixAMOVA = 0;
    EXPECT_EQ(tasks_part(), "    Analysis of Molecular Variance:\n"
                            "    -------------------------------\n"
                            "        No. of Permutations = 1000\n"
                            "\n"
                            "       Distance matrix:\n"
                            "            Use pre-defined distance matrix\n"
                            "\n");
}

TEST_F(SummaryTest, UnphasedGenotypicData) {
    s.ProjectGenotypicData = 1;
    s.ProjectGameticPhase = 0;
    // The blocks follow the printer's own order, not the order of the names here: Hardy-Weinberg
    // comes before Ewens-Watterson in the expected text. Mismatch, Ewens-Watterson and Fu show a
    // title without parameter lines in this setting.
    s.TaskNumber =
        TASK_MISMATCH | TASK_EWENS_WATTERSON | TASK_FU_FS | TASK_HARDY_WEINBERG | TASK_GENOTYPE_ASSIGNMENT;
    // Type 2 stands for testing at both the locus and the haplotype levels. The test with all
    // tasks uses types 1 and 0.
    s.TypeOfTestHW = 2;
    EXPECT_EQ(tasks_part(), "    Mismatch Distribution:\n"
                            "    ----------------------\n"
                            "\n"
                            "    Hardy-Weinberg equilibrium test:\n"
                            "    --------------------------------\n"
                            "        No. of steps in Markov chain      = 1000000\n"
                            "        No. of Dememorisation Steps       = 100000\n"
                            "        Required precision on Probability = 0\n"
                            "        Test association at the Locus and Haplotype levels\n"
                            "\n"
                            "    Ewens-Watterson neutrality test\n"
                            "    --------------------------------\n"
                            "\n"
                            "    Fu's Neutraliy test:\n"
                            "    --------------------\n"
                            "\n"
                            "\n"
                            "    Assignement of individual genotypes to populations\n"
                            "    --------------------------------------------------\n"
                            "\n");
}

TEST_F(SummaryTest, LinkageTable) {
    // Selects the form of the cells: 2 marks each pair with + or -, while 1, set further down,
    // prints the probability itself.
    s.PrintFlagHistogramLD = 2;
    s.SignificanceLevelLD = 0.05;
    std::ostringstream out;
    std::stringstream document;
    // The table is written through this pointer, so the local stream has to live until the last
    // call that prints.
    s.ResultFile = &document;
    TriMat p(2);
    // One assignment serves both halves of the table: 0.01 lies below the level 0.05, so a +
    // appears in row 1, column 2 and in row 2, column 1.
    p(0, 1) = 0.01;
    // Labels for the rows and columns; the matrix itself is indexed from 0.
    const int loci[] = {1, 2};
    EXPECT_EQ(s.print_diseq_table(p, 2, loci), 1);
    EXPECT_EQ(document.str(), "\nTable of significant linkage disequilibrium (significance level=0.05):\n\n"
                              "          --------\n"
                              "Locus  # |  1|  2|\n"
                              "          --------\n"
                              "       1 |  *   + \n"
                              "       2 |  +   * \n");
    p(0, 1) = 0.05; // equal to the level: not significant
    // Empties the stream, so that the search below sees only the table printed next.
    document.str("");
    s.print_diseq_table(p, 2, loci);
    EXPECT_NE(document.str().find("       1 |  *   - \n       2 |  -   * \n"), std::string::npos);
    s.PrintFlagHistogramLD = 1;
    document.str("");
    s.print_diseq_table(p, 2, loci);
    EXPECT_NE(document.str().find("       1 |      *    0.05 \n"), std::string::npos);
}

namespace {
std::string golden(const std::string& name) {
    return read_file(std::string(QEL_SOURCE_DIR) + "/tests/settings/golden/" + name);
}
} // namespace

// Every task with every option that shows in the block, once for data whose
// gametic phase is known and once for unphased genotypic data. The values are
// all different, so that a parameter written in another's place shows.
TEST_F(SummaryTest, AllTasksAndOptions) {
    struct Case {
        int gametic_phase;
        int hw_test_type;
        int conventional_fst;
        const char* golden;
    };
    const Case cases[] = {
        {1, 1, 0, "summary_all_tasks_phased.txt"},
        {0, 0, 1, "summary_all_tasks_unphased.txt"},
    };
    s.ProjectGenotypicData = 1;
    // Sets the 17 lowest bits, one for each task, so every task block is requested at once.
    s.TaskNumber = 0x1FFFF;
    s.DeletionWeight = 2;
    s.TransitionWeight = 1.5;
    s.TranversionWeight = 3;
    s.EpsilonValue = 1e-7;
    s.FrequencyThreshold = 1e-4;
    s.InferHaplotypeDefinitionFromDistanceMatrix = 1;
    s.AllowedLevelOfMissingData = 0.25;
    // The three distance methods differ, 3 here, 1 for the mismatch block and 4 for AMOVA, so a
    // block that prints another's method is noticed.
    s.DistanceMethod = 3;
    s.GammaAValue = 0.75;
    s.ComputeTheta = 15;
    s.PrintMinSpannNetworkPop = 1;
    s.PrintHaplDistMat = 1;
    s.MismatchDistanceMethod = 1;
    s.MismatchGammaAValue = 0.125;
    s.NumBootExpDem = 150;
    s.ComputeAllHaplotypesEM = 1;
    s.ComputeAllSubHaplotypesEM = 1;
    s.ComputeAllAllelesEM = 1;
    s.InitialConditionsEM = 7;
    s.MaximumNumOfIterationsEM = 900;
    s.NumBootstrapReplicatesEM = 11;
    s.NumInitCondBootstrapEM = 3;
    s.RecessiveAllelesEM = 1;
    s.CompactHaplotypeDataBaseEM = 1;
    s.ComputePopSFS = 1;
    s.ComputeJointSFS = 1;
    s.ComputeMultiSFS = 1;
    s.MarkovChainStepsLD = 12345;
    s.MarkovChainDememorisationStepsLD = 678;
    s.PrecisionOnPValueLD = 0.001;
    s.ComputeDvalues = 1;
    s.InitialCondEMLD = 4;
    s.PrintFlagHistogramLD = 1;
    s.SignificanceLevelLD = 0.02;
    s.MarkovChainStepsHW = 23456;
    s.MarkovChainDememorisationStepsHW = 789;
    s.PrecisionOnPValueHW = 0.002;
    s.NumIterationsNeutralityTests = 1111;
    s.NumSimulFuTest = 2222;
    s.HaplAMOVA = 1;
    s.LocByLocAMOVA = 1;
    s.NumPermutationsAMOVA = 3333;
    s.IncludeIndividualLevel = 1;
    s.PrintMinSpannNetworkGlob = 1;
    s.PrintDistanceMatrix = 1;
    s.PrintMissIntermatchs = 1;
    s.UnequalPopSizeDiv = 1;
    s.PrintConcestryCoeff = 1;
    s.PrintSlatkinsDist = 1;
    s.NumPermutationsFST = 444;
    s.NumPermMantel = 555;
    // Must be 1 for the AMOVA distance method and gamma value set below to appear in the text.
    s.ComputeDistanceMatrixAMOVA = 1;
    s.DistanceMethodAMOVA = 4;
    s.GammaAValueAMOVA = 0.5;
    s.NumPermutPopDiff = 6666;
    s.NumDememoPopDiff = 777;
    s.PrecProbPopDiff = 0.003;
    s.PrintHistoPopDiff = 1;
    s.SignLevelPopDiff = 0.04;
    // Just three fields change between the two rounds; differences between the two golden files
    // come from these.
    for (const Case& c : cases) {
        s.ProjectGameticPhase = c.gametic_phase;
        s.TypeOfTestHW = c.hw_test_type;
        s.ComputeConventionalFST = c.conventional_fst;
        EXPECT_EQ(summary(), golden(c.golden)) << c.golden;
    }
}
