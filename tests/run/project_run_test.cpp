#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "datamodel/hapdef.h"
#include "project/project.h"
#include "run/qelestart.h"
#include "settings/glbobj.h"
#include "settings/settings.h"
#include "support/test_files.h"

namespace {
const char* const dna_project = R"([Profile]
    Title="Two groups"
    NbSamples=3
    DataType=DNA
    GenotypicData=0
    LocusSeparator=NONE
    MissingData='?'

[Data]
    [[Samples]]
        SampleName="north"
        SampleSize=3
        SampleData={
            h1  2  ACGTACGT
            h2  1  ACGAACGT
        }
        SampleName="south"
        SampleSize=2
        SampleData={
            h2  1
            h3  1  TCGAACGT
        }
        SampleName="east"
        SampleSize=1
        SampleData={
            h1  1
        }

    [[Structure]]
        StructureName="two groups"
        NbGroups=2
        Group={
            "north"
            "south"
        }
        Group={
            "east"
        }
)";

// One project run as the batch driver runs it: results folder, log, settings.
struct BatchProject {
    BatchProject(int task_number, int xml, int append = 0) {
        write_file("dna.qep", dna_project);
        QelevandExeDirectory = working_dir().c_str();
        settings::input_file = (working_dir() + "dna.qep").c_str();
        my_string folder;
        create_log_dir(working_dir().c_str(), settings::input_file.c_str(), folder);
        E.init_log_file(folder + "Qelevand_log.txt", false);
        project.Settings.TaskNumber = task_number;
        project.Settings.XMLOutput = xml;
        project.Settings.AppendResults = append;
        project.build_res_bac_names();
        project.project_valid = 1;
    }
    int run() {
        int result = project.run();
        E.CloseLog_file();
        return result;
    }
    Project project;
};

bool well_formed_xml(const std::string& path) {
    if (std::system("command -v xmllint > /dev/null 2>&1") != 0) return true;
    return std::system(("xmllint --noout '" + path + "' 2>/dev/null").c_str()) == 0;
}

// Occurrences of text in document.
int count(const std::string& document, const std::string& text) {
    int n = 0;
    for (std::size_t at = document.find(text); at != std::string::npos; at = document.find(text, at + 1))
        ++n;
    return n;
}
} // namespace

TEST(ProjectRun, HtmlResultsFolder) {
    BatchProject r(TASK_STANDARD_INDICES | TASK_HARDY_WEINBERG, 0);
    ASSERT_EQ(r.run(), 1);
    for (const char* file : {"dna.res/dna.htm", "dna.res/dna_main.htm", "dna.res/dna_tree.htm",
                             "dna.res/dna.js", "dna.res/Qelevand_log.txt"})
        EXPECT_TRUE(file_exists(file)) << file;
    EXPECT_FALSE(file_exists("dna.res/dna.qep")); // the working copy is removed
    const std::string document = read_file("dna.res/dna.htm");
    EXPECT_NE(document.find("\nRUN NUMBER 1 ("), std::string::npos);
    EXPECT_NE(document.find("\nProject information:\n--------------------\n\tNbSamples      =  3\n"
                            "\tDataType       =  DNA\n\tGenotypicData  =  0\n"),
              std::string::npos);
    EXPECT_NE(document.find("Settings used for Calculations"), std::string::npos);
    EXPECT_NE(document.find("== ANALYSES AT THE INTRA-POPULATION LEVEL"), std::string::npos);
    EXPECT_NE(document.find("END OF RUN NUMBER 1 ("), std::string::npos);
    EXPECT_NE(document.find("\nTotal computing time for this run : 0h 0m "), std::string::npos);
    EXPECT_EQ(document.rfind("\n</html>\n\n"), document.size() - 10);
    // The Hardy-Weinberg test cannot run on haplotypic data: removed, with its log lines.
    const std::string log = read_file("dna.res/Qelevand_log.txt");
    EXPECT_NE(log.find("     !!!Hardy-Weinberg disequilibrium test is not possible on Haplotypic data,\n"
                       "        this task will be skipped.\n"),
              std::string::npos);
    EXPECT_EQ(r.project.Settings.TaskNumber & TASK_HARDY_WEINBERG, 0);
    const std::string script = read_file("dna.res/dna.js");
    EXPECT_NE(script.find("QELEVAND RESULTS (dna.qep)"), std::string::npos);
    EXPECT_NE(script.find("gFld(\"Run of "), std::string::npos);
    EXPECT_NE(script.find("\"Settings\""), std::string::npos);
}

TEST(ProjectRun, XmlRunsAppendToOneDocument) {
    {
        BatchProject r(TASK_STANDARD_INDICES, 1);
        ASSERT_EQ(r.run(), 1);
    }
    ASSERT_TRUE(well_formed_xml("dna.res/dna.xml"));
    {
        BatchProject r(TASK_STANDARD_INDICES, 1, 1);
        r.project.run_counter = 1;
        ASSERT_EQ(r.run(), 1);
    }
    const std::string document = read_file("dna.res/dna.xml");
    EXPECT_EQ(count(document, "\nRUN NUMBER 1 ("), 1);
    EXPECT_EQ(count(document, "\nRUN NUMBER 2 ("), 1);
    EXPECT_EQ(count(document, "<Qelevand>"), 1) << document;
    EXPECT_EQ(count(document, "</Qelevand>"), 1);
    EXPECT_TRUE(well_formed_xml("dna.res/dna.xml"));
}

TEST(ProjectRun, HtmlRunsAppend) {
    {
        BatchProject r(0, 0);
        ASSERT_EQ(r.run(), 1);
    }
    {
        BatchProject r(0, 0, 1);
        r.project.run_counter = 1;
        ASSERT_EQ(r.run(), 1);
    }
    const std::string document = read_file("dna.res/dna.htm");
    EXPECT_EQ(count(document, "END OF RUN NUMBER 1 ("), 1);
    EXPECT_EQ(count(document, "END OF RUN NUMBER 2 ("), 1);
    EXPECT_NE(document.find("</html>\n\n\n<PRE>\n"), std::string::npos);
}

TEST(ProjectRun, AnXmlDocumentWithoutItsClosingTagIsNotAppendedTo) {
    std::filesystem::create_directory("dna.res");
    write_file("dna.res/dna.xml", "<?xml version=\"1.0\"?>\n<Qelevand>\n<data>\ncut short");
    BatchProject r(0, 1, 1);
    EXPECT_EQ(r.run(), 0);
    EXPECT_EQ(read_file("dna.res/dna.xml"), "<?xml version=\"1.0\"?>\n<Qelevand>\n<data>\ncut short");
    EXPECT_NE(read_file("dna.res/Qelevand_log.txt").find("has no closing root tag"), std::string::npos);
}

TEST(ProjectRun, RefusedProjects) {
    BatchProject r(0, 0);
    r.project.project_valid = 0;
    EXPECT_EQ(r.project.run(), 0);
    write_file("dna.qep", "[Profile]\nTitle=\"no samples\"\n");
    r.project.project_valid = 1;
    settings::input_file = (working_dir() + "dna.qep").c_str();
    EXPECT_EQ(r.run(), 0);
    const std::string log = read_file("dna.res/Qelevand_log.txt");
    EXPECT_NE(log.find("\n No valid project is opened....\n"), std::string::npos);
    EXPECT_NE(log.find("Error opening project... "), std::string::npos);
    EXPECT_EQ(read_file("qel_pro.txt"), "error\n");
    EXPECT_NE(read_file("dna.res/dna.htm").find("</html>"), std::string::npos);
}

TEST(RunPreparation, TheUsersDistanceMatrixIsPutBackOnEveryPath) {
    Project project;
    project.distance_matrix.initializeMatrixAndArrays(3);
    project.distance_matrix(2, 1) = 3.0;
    project.distance_matrix.constant_mode = 0;
    project.Settings.ComputeDistanceMatrixAMOVA = 0;
    // DNA data: the computation of the matrix from the haplotypes fails here.
    ProfileSettings::DataType = DNA;
    EXPECT_EQ(project.eliminate_redond_haplodef(), 0);
    EXPECT_EQ(ProfileSettings::DataType, DNA);
    EXPECT_EQ(project.distance_matrix.size, 3);
    EXPECT_EQ(project.distance_matrix(2, 1), 3.0);
    // Frequency data that cannot be associated with the matrix.
    ProfileSettings::DataType = FREQUENCY;
    auto* h = new HaploDef;
    h->id = "a";
    project.haplotypes.definitions.Add(h);
    LogCapture log;
    EXPECT_EQ(project.eliminate_redond_haplodef(), 0);
    EXPECT_NE(log.text().find("haplotype list incompatible with distance matrix"), std::string::npos);
    EXPECT_EQ(project.distance_matrix.size, 3);
    EXPECT_EQ(project.distance_matrix(2, 1), 3.0);
    EXPECT_EQ(project.distance_matrix.constant_mode, 0);
}

TEST(RunPreparation, TasksTheDataCannotSupport) {
    BatchProject r(TASK_STANDARD_INDICES | TASK_EWENS_WATTERSON | TASK_GENOTYPE_ASSIGNMENT, 0);
    r.project.Settings.MarkovChainDememorisationStepsLD = 499;
    r.project.Settings.MarkovChainDememorisationStepsHW = 500;
    ASSERT_EQ(r.run(), 1);
    const std::string log = read_file("dna.res/Qelevand_log.txt");
    EXPECT_NE(log.find("   !!!The computation of the likelihood of all individuals in each\n"
                       "      population is only possible for Genotypic data \n      skipping the task...\n"),
              std::string::npos);
    EXPECT_NE(
        log.find(" Too few steps for dememorization (499 ) in linkage disequilibrium test, setting it to "
                 "1000...\n"),
        std::string::npos);
    EXPECT_EQ(log.find("in Hardy-Weinberg disequilibrium test, setting"), std::string::npos);
}
