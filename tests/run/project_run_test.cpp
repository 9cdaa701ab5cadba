#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "datamodel/hapdef.h"
#include "popgen/popgen.h"
#include "project/project.h"
#include "project/sample.h"
#include "run/document_end.h"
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
    BatchProject(int task_number, int xml, int append = 0, const std::string& text = dna_project) {
        write_file("dna.qep", text);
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

// A document that its engine left cut (killed before it could finish it)
// neither blocks the next run nor takes it as if it were whole: its last run
// is closed where it was cut, with the stop marker, and the log says so.
TEST(ProjectRun, ACutDocumentIsClosedBeforeARunIsAppendedToIt) {
    const std::string html_head =
        "\n<html>\n<!--Qelevand results file-->\n\n<head>\n</head>\n\n<body bgcolor=white>\n\n<PRE>\n";
    struct Case {
        int xml;
        const char* document;
        std::string cut;
    };
    const Case cases[] = {
        {1, "dna.res/dna.xml", "<?xml version=\"1.0\"?>\n<Qelevand>\n<data>\nRUN NUMBER 1\ncut short &amp"},
        {0, "dna.res/dna.htm", html_head + "RUN NUMBER 1\ncut short <A NAME=\"x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.document);
        CaseDirectory dir(c.xml);
        std::filesystem::create_directory("dna.res");
        write_file(c.document, c.cut);
        {
            BatchProject r(TASK_STANDARD_INDICES, c.xml, 1);
            r.project.run_counter = 1;
            EXPECT_EQ(r.run(), 1);
        }
        const std::string document = read_file(c.document);
        const auto marker = document.find(settings::stop_marker);
        ASSERT_NE(marker, std::string::npos) << document;
        EXPECT_EQ(document.substr(0, marker), c.cut.substr(0, c.cut.size() - (c.xml ? 4 : 10)));
        EXPECT_LT(marker, document.find("\nRUN NUMBER 2 ("));
        EXPECT_NE(document.find("END OF RUN NUMBER 2 ("), std::string::npos);
        if (c.xml) {
            EXPECT_TRUE(well_formed_xml(c.document)) << document;
            EXPECT_EQ(count(document, "</Qelevand>"), 1);
        } else {
            EXPECT_EQ(count(document, "</html>"), 2) << document;
            EXPECT_EQ(document.rfind("\n</html>\n\n"), document.size() - 10);
        }
        EXPECT_NE(read_file("dna.res/Qelevand_log.txt").find("was cut in its last run"), std::string::npos);
    }
}

// One that is not a result document of the engine's (its elements do not
// nest) is left as it is, and the run refused, as before.
TEST(ProjectRun, AnXmlDocumentThatCannotBeClosedIsNotAppendedTo) {
    std::filesystem::create_directory("dna.res");
    const std::string foreign = "<?xml version=\"1.0\"?>\n<Qelevand>\n<data>\n</run>\ncut short";
    write_file("dna.res/dna.xml", foreign);
    BatchProject r(0, 1, 1);
    EXPECT_EQ(r.run(), 0);
    EXPECT_EQ(read_file("dna.res/dna.xml"), foreign);
    EXPECT_NE(read_file("dna.res/Qelevand_log.txt").find("has no closing root tag"), std::string::npos);
}

// A whole document of a run, cut anywhere, is closed into a document that
// keeps everything before the cut but what the cut left of a tag or a
// character reference: well-formed XML, an HTML page with its closing part.
// A cut before the root element leaves nothing of a run.
TEST(CutDocument, ClosedWhereverItWasCut) {
    for (int xml : {1, 0}) {
        SCOPED_TRACE(xml);
        CaseDirectory dir(xml);
        {
            BatchProject r(TASK_STANDARD_INDICES | TASK_MOLECULAR_DIVERSITY, xml);
            ASSERT_EQ(r.run(), 1);
        }
        const std::string name = xml ? "dna.res/dna.xml" : "dna.res/dna.htm";
        const std::string whole = read_file(name);
        EXPECT_EQ(close_cut_document(name.c_str()), DocumentEnd::whole);
        EXPECT_EQ(read_file(name), whole);
        const std::string root = "<Qelevand>";
        const std::size_t step = whole.size() / 53 + 1;
        for (std::size_t length = 0; length < whole.size() - 12; length += step) {
            SCOPED_TRACE(length);
            const std::string cut = whole.substr(0, length);
            write_file("cut" + name.substr(name.size() - 4), cut);
            const my_string path(("cut" + name.substr(name.size() - 4)).c_str());
            const DocumentEnd end = close_cut_document(path);
            const std::string closed = read_file(path.c_str());
            if (cut.find_first_not_of(" \n") == std::string::npos ||
                (xml && cut.find(root) == std::string::npos)) {
                EXPECT_EQ(end, DocumentEnd::empty);
                continue;
            }
            ASSERT_EQ(end, DocumentEnd::closed);
            const auto marker = closed.find(settings::stop_marker);
            ASSERT_NE(marker, std::string::npos);
            // Only what a cut tag or reference left goes.
            const std::string kept = closed.substr(0, marker);
            EXPECT_EQ(cut.compare(0, kept.size(), kept), 0);
            const std::string dropped = cut.substr(kept.size());
            EXPECT_TRUE(dropped.empty() || dropped[0] == '<' || dropped[0] == '&') << dropped;
            EXPECT_EQ(dropped.find('>'), std::string::npos) << dropped;
            if (xml)
                EXPECT_TRUE(well_formed_xml(path.c_str())) << closed.substr(marker);
            else
                EXPECT_EQ(closed.rfind("\n</html>\n\n"), closed.size() - 10);
        }
    }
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
    BatchProject r(TASK_STANDARD_INDICES | TASK_GENOTYPE_ASSIGNMENT, 0);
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

// Repeated sequences under other names: EliminateRedondHaplodefs lists the
// haplotypes the samples share and merges nothing; the haplotypes become one
// with InferHaplotypeDefinitionFromDistanceMatrix, with or without it. Gene
// diversity n/(n-1) (1 - sum of p^2): 5/4 (1 - 9/25) = 0.8 for the classes
// 2, 2 and 1, 5/4 (1 - 17/25) = 0.4 for 4 and 1.
TEST(RunPreparation, RepeatedSequencesMergeOnlyWithInferredDefinitions) {
    const std::string project =
        "[Profile]\nTitle=\"r\"\nNbSamples=1\nDataType=DNA\nGenotypicData=0\n"
        "LocusSeparator=NONE\nMissingData='?'\n[Data]\n[[Samples]]\nSampleName=\"s\"\n"
        "SampleSize=5\nSampleData={\nh1 2 ACGTACGT\nh2 2 ACGTACGT\nh3 1 ACGAACGT\n}\n";
    struct Case {
        int eliminate, infer;
        const char* sequences;
        const char* diversity;
    };
    for (const Case& c : {Case{0, 0, "3", "0.8000"}, Case{1, 0, "3", "0.8000"}, Case{0, 1, "2", "0.4000"},
                          Case{1, 1, "2", "0.4000"}}) {
        SCOPED_TRACE(std::to_string(c.eliminate) + std::to_string(c.infer));
        CaseDirectory dir(2 * c.eliminate + c.infer);
        BatchProject r(TASK_STANDARD_INDICES, 0, 0, project);
        r.project.Settings.EliminateRedondHaplodefs = c.eliminate;
        r.project.Settings.InferHaplotypeDefinitionFromDistanceMatrix = c.infer;
        ASSERT_EQ(r.run(), 1) << read_file("dna.res/Qelevand_log.txt");
        const std::string document = read_file("dna.res/dna.htm");
        EXPECT_EQ(count(document, std::string("No. of sequences         : ") + c.sequences + "\n"), 1)
            << document;
        EXPECT_EQ(count(document, std::string("Gene diversity           :  ") + c.diversity), 1) << document;
        EXPECT_EQ(count(document, "== Checking for haplotypes shared among populations:"),
                  c.eliminate || c.infer ? 1 : 0);
    }
}

TEST(ProjectRun, GroupLevelPassThenPopulationLevel) {
    BatchProject r(TASK_STANDARD_INDICES | TASK_HARDY_WEINBERG, 0);
    r.project.Settings.ComputeSumStatsWithinGroups = 1;
    r.project.Settings.KeepNullDistrib = 1; // as a run file sets it
    ASSERT_EQ(r.run(), 1);
    const std::string document = read_file("dna.res/dna.htm");
    const std::size_t groups =
        document.find("\n== ANALYSES AT THE INTRA-GROUP LEVEL\n" + std::string(78, '=') + "\n\n");
    const std::size_t structure = document.find("two groups");
    const std::size_t populations = document.find("\n== ANALYSES AT THE INTRA-POPULATION LEVEL\n");
    ASSERT_NE(groups, std::string::npos);
    EXPECT_LT(groups, structure);
    EXPECT_LT(structure, populations);
    EXPECT_NE(populations, std::string::npos);
    const std::string script = read_file("dna.res/dna.js");
    EXPECT_LT(script.find("\"Groups\""), script.find("\"Samples\""));
    // The population-level pass starts from the settings as prepared: the task
    // the data cannot support stays removed and the run file's flag stays.
    EXPECT_EQ(r.project.Settings.TaskNumber, TASK_STANDARD_INDICES);
    EXPECT_EQ(r.project.Settings.KeepNullDistrib, 1);
    EXPECT_EQ(r.project.Settings.CurrentSamples, r.project.samples);
    EXPECT_FALSE(r.project.samples->pooled);
}

// Each per-sample pass marks the substitution sites of its own samples.
TEST(ProjectRun, EachPassStartsWithoutSubstitutionSites) {
    BatchProject r(TASK_STANDARD_INDICES, 0);
    r.project.Settings.ComputeSumStatsWithinGroups = 1;
    MY_TArrayAsVector<char>& sites = PopGenetics::globalSubstPolymSites;
    sites.count = 0;
    for (int j = 0; j < 12; ++j)
        sites.Add(1);
    ASSERT_EQ(r.run(), 1);
    // The samples of the last pass mark their substitution sites again (the
    // first and the fourth of the eight): nothing planted before is left.
    std::string marks;
    for (int j = 0; j < sites.count; ++j)
        marks += sites[j] ? '1' : '0';
    EXPECT_EQ(marks, "10010000");
}

TEST(ProjectRun, AMemoryFailureEndsTheRunCleanly) {
    // A distance matrix too large for any memory.
    std::string text = dna_project;
    text.replace(
        text.find("    [[Samples]]"), 0,
        "    [[DistanceMatrix]]\n        MatrixSize=3000000000\n        MatrixData={\n        }\n\n");
    BatchProject r(0, 0, 0, text);
    EXPECT_EQ(r.run(), 0);
    const std::string document = read_file("dna.res/dna.htm");
    EXPECT_EQ(document.rfind("\n</html>\n\n"), document.size() - 10); // the footer is written
    EXPECT_NE(
        read_file("dna.res/Qelevand_log.txt").find("\nThe run of this project ends: not enough memory.\n"),
        std::string::npos);
    EXPECT_FALSE(file_exists("dna.res/dna.qep")); // the working copy is removed
}

TEST(ProjectRun, AppendingWhenTheDocumentOrItsScriptIsGone) {
    // Either file may be missing when a run is appended: the document gets
    // its head exactly when it is new, and stays well-formed.
    for (const char* gone : {"dna.res/dna.js", "dna.res/dna.xml"}) {
        SCOPED_TRACE(gone);
        {
            BatchProject r(0, 1);
            ASSERT_EQ(r.run(), 1);
        }
        std::filesystem::remove(gone);
        {
            BatchProject r(0, 1, 1);
            ASSERT_EQ(r.run(), 1);
        }
        const std::string document = read_file("dna.res/dna.xml");
        EXPECT_EQ(count(document, "<?xml version"), 1) << document;
        EXPECT_EQ(count(document, "<Qelevand>"), 1);
        EXPECT_EQ(count(document, "</Qelevand>"), 1);
        EXPECT_TRUE(well_formed_xml("dna.res/dna.xml"));
        EXPECT_EQ(count(read_file("dna.res/dna.js"), "foldersTree = gFld("), 1);
    }
}

TEST(ProjectRun, TheProjectsSeparatorIsPutBackAfterTheRun) {
    // RFLP data with a blank between the sites: the run removes the separator
    // from the data and puts the project's own back at its end.
    std::string text = dna_project;
    text.replace(text.find("DataType=DNA"), 12, "DataType=RFLP");
    text.replace(text.find("LocusSeparator=NONE"), 19, "LocusSeparator=WHITESPACE");
    for (auto [from, to] :
         {std::pair{"ACGTACGT", "0 1 1 0 0 1 1 0"}, std::pair{"ACGAACGT", "0 1 1 1 0 1 1 0"},
          std::pair{"TCGAACGT", "1 1 1 1 0 1 1 0"}})
        text.replace(text.find(from), 8, to);
    ProfileSettings::LocusSeparator = 0;
    BatchProject r(0, 0, 0, text);
    ASSERT_EQ(r.run(), 1);
    EXPECT_NE(
        read_file("dna.res/dna.htm").find("\nWarning: The locus separator has been removed\n-------\n\n"),
        std::string::npos);
    EXPECT_EQ(ProfileSettings::LocusSeparator, ' ');
}

TEST(ProjectRun, ExternalSamplesAreReadWithTheProjectsSeparator) {
    // Standard data of three loci separated by commas, in the project and in
    // the external file of the second sample: both hold three loci.
    const std::string text = "[Profile]\nTitle=\"commas\"\nNbSamples=2\nDataType=STANDARD\nGenotypicData=0\n"
                             "LocusSeparator=','\nMissingData='?'\n[Data]\n[[Samples]]\n"
                             "SampleName=\"in,line\"\nSampleSize=2\nSampleData={\nh1 1 1,2,3\nh2 1 1,2,4\n}\n"
                             "SampleName=\"extern\"\nSampleSize=2\nSampleData = EXTERN \"sub/ext.txt\"\n";
    std::filesystem::create_directory("sub");
    write_file("sub/ext.txt", "h1 1\nh3 1 5,2,4\n");
    BatchProject r(TASK_STANDARD_INDICES, 0, 0, text);
    ASSERT_EQ(r.run(), 1) << read_file("dna.res/Qelevand_log.txt");
    EXPECT_EQ(read_file("dna.res/dna.htm").find("samples do not have the same number of loci"),
              std::string::npos);
}

TEST(SampleLoop, GibbsPhaseProjects) {
    const std::string closing = "[[Structure]]\nStructureName=\"Simulated data\"\nNbGroups=1\nGroup={\n"
                                "    \"north\"\n    \"south\"\n    \"east\"\n\t}\n";
    struct Case {
        int samples;
        const char* batch;
    };
    const Case cases[] = {
        {0, "ZWB_Best_Phases.qep\n"},
        {3, "ZWB_Best_Phases.qep\nZWB_EstimatedPhase#0.qep\nZWB_EstimatedPhase#1.qep\nZWB_EstimatedPhase#2."
            "qep\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.samples);
        CaseDirectory dir(c.samples);
        BatchProject r(0, 0);
        r.project.Settings.GibbsOutputGamPhase = 1;
        r.project.Settings.GibbsNumSamples = c.samples;
        ASSERT_EQ(r.run(), 1);
        const std::string folder = "dna.res/PhaseDistribution/";
        EXPECT_EQ(read_file(folder + "ZWB_PhaseDistribution.qeb"), c.batch);
        EXPECT_EQ(settings::gibbs_BatchFilename,
                  (working_dir() + folder + "ZWB_PhaseDistribution.qeb").c_str());
        std::size_t listed = 0;
        for (const std::string& name : read_lines(folder + "ZWB_PhaseDistribution.qeb")) {
            const std::string project = read_file(folder + name);
            EXPECT_NE(project.find(name == "ZWB_Best_Phases.qep"
                                       ? "Modal phase estimated with the ZWB algorithm"
                                       : "Genotypic data with phase estimated with the ZWB algorithm"),
                      std::string::npos)
                << name;
            ASSERT_GE(project.size(), closing.size());
            EXPECT_EQ(project.substr(project.size() - closing.size()), closing) << name;
            ++listed;
        }
        EXPECT_EQ(listed, static_cast<std::size_t>(c.samples + 1));
    }

    // A number of samples that the settings reader refuses, set another way:
    // the count plus one does not overflow and no phase file is written.
    // The run fails: the batch names the project and its exit status says so.
    CaseDirectory dir(9);
    BatchProject r(0, 0);
    r.project.Settings.GibbsOutputGamPhase = 1;
    r.project.Settings.GibbsNumSamples = INT32_MAX;
    EXPECT_EQ(r.run(), 0);
    EXPECT_FALSE(file_exists("dna.res/PhaseDistribution"));
    const std::string log = read_file("dna.res/Qelevand_log.txt");
    EXPECT_NE(
        log.find("\tGibbsNumSamples=2147483647 would write 2147483648 phase files: at most 999999 samples "
                 "can be written. Aborting the analyses.\n"),
        std::string::npos)
        << log;
    EXPECT_NE(log.find("\"Samples::compute_stuff()\" : invalid value assigned to keyword"),
              std::string::npos);
}

TEST(SampleLoop, APhaseFolderThatCannotBeMadeSkipsOnlyThePhaseFiles) {
    // A file, or a link to a folder elsewhere, holds the folder's name: the
    // phase projects are not written, every analysis of every sample is.
    struct Case {
        const char* what;
        bool link;
    };
    const Case cases[] = {{"a file", false}, {"a link", true}};
    int k = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CaseDirectory dir(k++);
        std::filesystem::create_directory("dna.res");
        std::filesystem::create_directory("elsewhere");
        if (c.link)
            std::filesystem::create_directory_symlink("../elsewhere", "dna.res/PhaseDistribution");
        else
            write_file("dna.res/PhaseDistribution", "the user's file\n");
        settings::gibbs_BatchFilename = "from an earlier project";
        BatchProject r(TASK_STANDARD_INDICES, 0);
        r.project.Settings.GibbsOutputGamPhase = 1;
        r.project.Settings.GibbsNumSamples = 2;
        r.project.Settings.ComputeSumStatsWithinGroups = 1;
        ASSERT_EQ(r.run(), 1);
        const std::string document = read_file("dna.res/dna.htm");
        for (const char* sample : {"Group1", "Group2", "north", "south", "east"})
            EXPECT_NE(document.find(std::string("== Standard diversity indices : (") + sample + ")\n"),
                      std::string::npos)
                << sample;
        if (!c.link) {
            EXPECT_EQ(read_file("dna.res/PhaseDistribution"), "the user's file\n");
        }
        EXPECT_TRUE(std::filesystem::is_empty("elsewhere"));
        // Nothing offers a batch of phase projects.
        EXPECT_EQ(std::string(settings::gibbs_BatchFilename.c_str()), "none");
        const std::string log = read_file("dna.res/Qelevand_log.txt");
        const std::string line = "\tUnable to create the folder \"" + working_dir() +
                                 "dna.res/PhaseDistribution\": the sampled gametic phases are not written\n";
        EXPECT_EQ(count(log, line), 2) << log; // one per pass
        EXPECT_EQ(count(log, "\"Samples::compute_stuff()\" : invalid data or output"), 2);
    }
}

TEST(SampleLoop, TheLinkageDistanceFileIsEmptiedForEachPassThatAsksForIt) {
    std::filesystem::create_directory("dna.res");
    write_file("dna.res/ld_dis.xl", "distances of an earlier pass\n");
    {
        BatchProject r(0, 0);
        ASSERT_EQ(r.run(), 1);
    }
    EXPECT_EQ(read_file("dna.res/ld_dis.xl"), "distances of an earlier pass\n");
    BatchProject r(TASK_LINKAGE_DISEQUILIBRIUM, 0);
    ASSERT_EQ(r.run(), 1);
    EXPECT_EQ(read_file("dna.res/ld_dis.xl"), "");
}

TEST(ProjectRun, SelectionScanWithoutAnalysableData) {
    // DNA without a genetic structure, and frequency data with groups.
    std::string unstructured = dna_project;
    unstructured.erase(unstructured.find("    [[Structure]]"));
    std::string frequencies = dna_project;
    frequencies.replace(frequencies.find("DataType=DNA"), 12, "DataType=FREQUENCY");
    for (const char* content : {"  ACGTACGT", "  ACGAACGT", "  TCGAACGT"})
        frequencies.erase(frequencies.find(content), 10);
    struct Case {
        std::string project;
        const char* text;
    };
    const Case cases[] = {
        {unstructured, "Impossible to detect outlier loci when no genetic structure is defined\n"},
        {frequencies, "Impossible to detect outlier loci with relative frequency data\n"},
    };
    int k = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CaseDirectory dir(k++);
        BatchProject r(0, 0, 0, c.project);
        r.project.Settings.DetectSelectedLoci = 1;
        ASSERT_EQ(r.run(), 1);
        const std::string document = read_file("dna.res/dna.htm");
        EXPECT_NE(
            document.find("\n" + std::string(78, '=') +
                          "\n== DETECTION OF LOCI UNDER SELECTION FROM GENOME SCANS BASED ON F-STATISTICS\n" +
                          std::string(78, '=') + "\n"),
            std::string::npos);
        EXPECT_NE(document.find(c.text), std::string::npos);
        const std::string log = read_file("dna.res/Qelevand_log.txt");
        EXPECT_NE(log.find(std::string("Detecting loci under selection based on F-statistics\n\t") + c.text),
                  std::string::npos)
            << log;
        EXPECT_NE(log.find("done with detection of loci under selection! ("), std::string::npos);
        EXPECT_NE(read_file("dna.res/dna.js").find("Loci under selection"), std::string::npos);
    }
}

namespace {
// Names, a title, a structure name, haplotype identifiers and matrix labels
// holding every character that markup gives a meaning to, as far as the
// project format carries them (a double quote ends a quoted name; braces and
// "#" end a group or a line). Frequency data with a distance matrix and the
// search for shared haplotypes reach the shared-haplotype report.
const char* const marked_project = R"([Profile]
    Title="Tom & Jerry's <b>notes</b> <script>alert(1)</script>"
    NbSamples=3
    DataType=FREQUENCY
    GenotypicData=0

[Data]
    [[DistanceMatrix]]
        MatrixName="d<&>'"
        MatrixSize=3
        MatrixData={
            h&1 <h2> <script>alert(2)</script>
            0
            0 0
            1 1 0
        }

    [[Samples]]
        SampleName="A&B"
        SampleSize=3
        SampleData={
            h&1  2
            <h2>  1
        }
        SampleName="<script>alert(1)</script>"
        SampleSize=2
        SampleData={
            <h2>  1
            <script>alert(2)</script>  1
        }
        SampleName="it's > 2"
        SampleSize=1
        SampleData={
            h&1  1
        }

    [[Structure]]
        StructureName="north & <south>"
        NbGroups=2
        Group={
            "A&B"
            "<script>alert(1)</script>"
        }
        Group={
            "it's > 2"
        }
)";

// The document as a reader sees it: the character references of escaped
// text turned back into their characters.
std::string as_read(std::string text) {
    for (auto [reference, character] :
         {std::pair{"&lt;", "<"}, std::pair{"&gt;", ">"}, std::pair{"&quot;", "\""}, std::pair{"&#39;", "'"},
          std::pair{"&amp;", "&"}})
        for (std::size_t at = text.find(reference); at != std::string::npos;
             at = text.find(reference, at + 1))
            text.replace(at, std::string(reference).size(), character);
    return text;
}
} // namespace

TEST(ProjectRun, ProjectTextIsEscapedInBothPassesOfHtmlAndXmlResults) {
    const char* const raw[] = {"A&B",  "<script>", "</script>", "<b>",
                               "<h2>", "h&1",      "it's > 2",  "north & <south>"};
    for (int xml : {0, 1}) {
        SCOPED_TRACE(xml);
        CaseDirectory dir(xml);
        BatchProject r(TASK_STANDARD_INDICES, xml, 0, marked_project);
        r.project.Settings.ComputeSumStatsWithinGroups = 1;
        r.project.Settings.EliminateRedondHaplodefs = 1;
        r.project.Settings.ComputeDistanceMatrixAMOVA = 0;
        ASSERT_EQ(r.run(), 1) << read_file("dna.res/Qelevand_log.txt");
        const std::string document = read_file(xml ? "dna.res/dna.xml" : "dna.res/dna.htm");
        // Both passes and the shared-haplotype report wrote the names.
        EXPECT_NE(document.find("== ANALYSES AT THE INTRA-GROUP LEVEL"), std::string::npos);
        EXPECT_NE(document.find("\t\tStructureName = \"north &amp; &lt;south&gt;\"\n"), std::string::npos)
            << document;
        EXPECT_NE(document.find("\"&lt;script&gt;alert(1)&lt;/script&gt;\"\n"), std::string::npos);
        EXPECT_NE(document.find("== Population : A&amp;B\n"), std::string::npos);
        EXPECT_NE(document.find("== Population : it&#39;s &gt; 2\n"), std::string::npos);
        EXPECT_NE(document.find(
                      "Haplotypes shared between \"A&amp;B\" and \"&lt;script&gt;alert(1)&lt;/script&gt;\""),
                  std::string::npos);
        EXPECT_NE(document.find("\t\th&amp;1 = &lt;h2&gt;\n"), std::string::npos);
        for (const char* text : raw)
            EXPECT_EQ(document.find(text), std::string::npos) << text;
        if (xml) {
            EXPECT_TRUE(well_formed_xml("dna.res/dna.xml"));
        } else {
            // The page holds no tag but its own: head, body, the data and
            // header elements, the anchors and the citations' italics.
            const std::regex own_tag(R"(</?(html|head|style|body|PRE|data|header|A|i)>|<body bgcolor=white>)"
                                     R"(|<A NAME="[^"<>&]*">|<!--Qelevand results file-->)");
            for (std::size_t at = document.find('<'); at != std::string::npos;
                 at = document.find('<', at + 1)) {
                const std::string tag = document.substr(at, document.find('>', at) - at + 1);
                EXPECT_TRUE(std::regex_match(tag, own_tag)) << tag;
            }
        }
        // The class table keeps its columns as the reader sees them: the
        // header line of the sample names is as wide as the rule above it.
        const std::string table =
            as_read(document.substr(document.find("\nHaplotype frequencies in populations")));
        const std::size_t header_start = table.rfind('\n', table.find("Haplotype:")) + 1;
        const std::size_t rule_start = table.rfind('\n', header_start - 2) + 1;
        const std::string header = table.substr(header_start, table.find('\n', header_start) - header_start);
        const std::string rule = table.substr(rule_start, header_start - 1 - rule_start);
        EXPECT_EQ(rule, std::string(rule.size(), '-'));
        EXPECT_EQ(header.size(), rule.size()) << header;
        // The navigation script holds no tag from the project either.
        EXPECT_EQ(read_file("dna.res/dna.js").find("</script>"), std::string::npos);
    }
}
TEST(ProjectRun, LinksInTheResultsFolderAreReplacedNotFollowed) {
    // A results folder received in an archive, with links to the user's files
    // under the names the run writes; appending must not follow them either.
    struct Case {
        int xml;
        int append;
        const char* document;
    };
    const Case cases[] = {{0, 0, "dna.htm"}, {1, 1, "dna.xml"}};
    int k = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.document);
        CaseDirectory dir(k++);
        std::filesystem::create_directory("user");
        std::filesystem::create_directory("dna.res");
        const std::string user_text = "<Qelevand>\nthe user's own file\n</Qelevand>\n";
        const std::vector<std::string> names = {c.document, "dna_main.htm",     "dna_tree.htm",
                                                "dna.js",   "Qelevand_log.txt", "ld_dis.xl"};
        for (const std::string& name : names) {
            write_file("user/" + name, user_text);
            std::filesystem::create_symlink("../user/" + name, "dna.res/" + name);
        }
        BatchProject r(TASK_LINKAGE_DISEQUILIBRIUM, c.xml, c.append);
        ASSERT_EQ(r.run(), 1);
        for (const std::string& name : names) {
            EXPECT_EQ(read_file("user/" + name), user_text) << name;
            EXPECT_FALSE(std::filesystem::is_symlink("dna.res/" + name)) << name;
        }
        EXPECT_EQ(count(read_file(std::string("dna.res/") + c.document), "\nRUN NUMBER 1 ("), 1);
    }
}

TEST(ProjectRun, AResultsFolderThatIsALinkReceivesNothing) {
    std::filesystem::create_directory("elsewhere");
    std::filesystem::create_directory_symlink("elsewhere", "dna.res");
    write_file("dna.htm", "the user's page");
    write_file("dna.js", "the user's script");
    testing::internal::CaptureStdout();
    BatchProject r(TASK_STANDARD_INDICES, 0);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(r.run(), 0);
    EXPECT_TRUE(std::filesystem::is_empty("elsewhere"));
    // Nothing is written beside the project instead.
    EXPECT_EQ(read_file("dna.htm"), "the user's page");
    EXPECT_EQ(read_file("dna.js"), "the user's script");
    EXPECT_FALSE(file_exists("dna_main.htm"));
    EXPECT_FALSE(file_exists("dna_tree.htm"));
}

TEST(ProjectRun, AResultDocumentThatCannotBeWrittenEndsTheRun) {
    std::filesystem::create_directories("dna.res/dna.htm");
    BatchProject r(TASK_STANDARD_INDICES, 0);
    EXPECT_EQ(r.run(), 0);
    EXPECT_NE(read_file("dna.res/Qelevand_log.txt")
                  .find("\tUnable to write the result document \"" + working_dir() +
                        "dna.res/dna.htm\". Aborting the run.\n"),
              std::string::npos);
    EXPECT_FALSE(file_exists("dna.res/dna.qep")); // the working copy is removed
}

namespace {
// Unphased genotypes of four loci, the last monomorphic: the samples "a"
// and "b" form the first group, and "ab", which holds the individuals of
// both, the second.
std::string unphased_groups_project(const char* data_type) {
    const char* a = "i1 1 10 20 30 40\n 12 22 30 40\ni2 1 10 20 32 40\n 10 20 30 40\n"
                    "i3 1 12 22 32 40\n 12 22 30 40\ni4 1 10 22 30 40\n 12 20 32 40\n";
    const char* b = "i5 2 10 20 30 40\n 10 20 32 40\ni6 1 12 22 30 40\n 12 20 30 40\n"
                    "i7 1 10 22 32 40\n 12 22 32 40\n";
    return std::string("[Profile]\nTitle=\"unphased groups\"\nNbSamples=3\nDataType=") + data_type +
           "\nGenotypicData=1\nGameticPhase=0\nLocusSeparator=WHITESPACE\nMissingData='?'\n[Data]\n"
           "[[Samples]]\nSampleName=\"a\"\nSampleSize=4\nSampleData={\n" +
           a + "}\nSampleName=\"b\"\nSampleSize=4\nSampleData={\n" + b +
           "}\nSampleName=\"ab\"\nSampleSize=8\nSampleData={\n" + a + b +
           "}\n[[Structure]]\nStructureName=\"pools\"\nNbGroups=2\nGroup={\n\"a\"\n\"b\"\n}\n"
           "Group={\n\"ab\"\n}\n";
}

// The pair blocks of one sample's linkage section, with its permutation P
// value and s.d. masked (each sample draws its own permutations).
std::string linkage_pairs(const std::string& document, const std::string& sample) {
    const std::size_t heading = document.find("== Pairwise linkage disequilibrium : (" + sample + ")\n");
    if (heading == std::string::npos) return "no linkage section for " + sample;
    const std::size_t first = document.find("Pair(", heading);
    const std::size_t end = document.find("\nHistogram of the number of linked loci", heading);
    if (first == std::string::npos || first > end) return "no pair for " + sample;
    static const std::regex exact(R"(Exact P= +[0-9.]+  \+-  +[0-9.]+ )");
    return std::regex_replace(document.substr(first, end - first), exact, "Exact P= P +- SD ");
}
} // namespace

TEST(ProjectRun, PooledGroupsTestTheirPairsOfLociLikeAnySample) {
    // The group of "a" and "b" and the group of "ab" alone test every pair
    // of polymorphic loci as the sample "ab" does: the same likelihoods,
    // statistics and numbers of permutations (100 asked: 10 classes of 11),
    // whether the linkage section is the first to look at the pooled
    // samples or follows the haplotype estimation, and before the
    // Hardy-Weinberg test.
    struct Case {
        const char* data_type;
        int tasks;
    };
    const Case cases[] = {{"MICROSAT", TASK_LINKAGE_DISEQUILIBRIUM},
                          {"STANDARD", TASK_LINKAGE_DISEQUILIBRIUM},
                          {"MICROSAT", TASK_HAPLOTYPE_FREQUENCIES | TASK_LINKAGE_DISEQUILIBRIUM},
                          {"STANDARD", TASK_LINKAGE_DISEQUILIBRIUM | TASK_HARDY_WEINBERG}};
    int k = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.data_type) + " " + std::to_string(c.tasks));
        CaseDirectory dir(k++);
        BatchProject r(c.tasks, 0, 0, unphased_groups_project(c.data_type));
        settings& s = r.project.Settings;
        s.ComputeSumStatsWithinGroups = 1;
        s.MakeExactTestLD = 1;
        s.MarkovChainStepsLD = 100;
        s.MarkovChainStepsHW = 100;
        s.InitialConditionsEM = 5;
        s.GibbsInferGamPhase = 0;
        ASSERT_EQ(r.run(), 1) << read_file("dna.res/Qelevand_log.txt");
        const std::string document = read_file("dna.res/dna.htm");
        const std::string expected = linkage_pairs(document, "ab");
        // Loci 0, 1 and 2 are polymorphic: three pairs are tested, the three
        // with locus 3 are not.
        EXPECT_EQ(count(expected, "(110 permutations done)"), 3) << expected;
        EXPECT_EQ(count(expected, "(0 permutations done)"), 3) << expected;
        EXPECT_EQ(linkage_pairs(document, "Group1"), expected);
        EXPECT_EQ(linkage_pairs(document, "Group2"), expected);
    }
}
