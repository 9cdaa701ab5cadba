#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "datamodel/popbase.h"
#include "project/proj_prep.h"
#include "project/project.h"
#include "project/sample.h"
#include "project/struct.h"
#include "settings/settings.h"
#include "support/test_files.h"

namespace {
const char* const dna_project = R"(# A small DNA project
[Profile]
    Title="Three samples"
    NbSamples=3
    DataType=DNA
    GenotypicData=0
    LocusSeparator=NONE
    MissingData='?'
    Frequency=ABS

[Data]
    [[HaplotypeDefinition]]
        HaplListName="list"
        HaplList={
            h1  ACGTACGT
            h2  ACGAACGT
            h3  TCGAACGT
        }

    [[Samples]]
        SampleName="north"
        SampleSize=3
        SampleData={
            h1  2
            h2  1
        }
        SampleName="south"
        SampleSize=2
        SampleData={
            h2  1
            h3  1
        }
        SampleName="east"
        SampleSize=4
        SampleData={
            h1  1
            h4  3  ACGTACGA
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

const char* const microsat_project = R"([Profile]
    Title="Genotypes"
    NbSamples=1
    DataType=MICROSAT
    GenotypicData=1
    GameticPhase=0
    LocusSeparator=WHITESPACE
    MissingData='?'

[Data]
    [[Samples]]
        SampleName="pop"
        SampleSize=2
        SampleData={
            ind1 1 120 134 210
                   122 134 212
            ind2 1 120 136 210
                   120 134 210
        }
)";

const char* const frequency_project = R"([Profile]
    Title="Frequencies"
    NbSamples=2
    DataType=FREQUENCY
    GenotypicData=0
    Frequency=REL

[Data]
    [[DistanceMatrix]]
        MatrixName="user matrix"
        MatrixSize=3
        MatrixData={
            a b c
            0
            1 0
            2 3 0
        }

    [[Samples]]
        SampleName="one"
        SampleSize=10
        SampleData={
            a 0.5
            b 0.5
        }
        SampleName="two"
        SampleSize=20
        SampleData={
            b 0.25
            c 0.75
        }
)";

// Reads a project file through the working copy, as a run does.
struct ReadProject {
    explicit ReadProject(const std::string& text, const char* name = "p.qep") {
        write_file(name, text);
        settings::input_file = (working_dir() + name).c_str();
        project.Settings.ProjectDirectory = working_dir().c_str();
        project.profile.initialize();
        project.profile.RunSettings = &project.Settings;
        prep.execute('\0', settings::input_file);
        settings::input_file = prep.get_clean_proj();
        result = project.newOpen();
    }
    LogCapture log;
    Project project;
    cleaner prep;
    int result = 0;
};

std::string str(const my_string& s) {
    return s.c_str();
}
} // namespace

TEST(ProjectReader, DnaProjectWithListSamplesAndStructure) {
    ReadProject r(dna_project);
    ASSERT_EQ(r.result, 1) << r.log.text();
    EXPECT_EQ(str(r.project.profile.Title), "Three samples");
    EXPECT_EQ(ProfileSettings::DataType, DNA);
    EXPECT_EQ(r.project.haplotypes.definitions.count, 4); // h4 is defined by its sample
    ASSERT_EQ(r.project.samples->samples.count, 3);
    EXPECT_EQ(str(r.project.samples->samples.table[2]->name), "east");
    EXPECT_EQ(r.project.samples->samples.table[2]->sample_size, 4);
    EXPECT_EQ(r.project.structure->NbGroups, 2);
    EXPECT_EQ(r.project.structure->total_members, 3);
    EXPECT_EQ(r.project.IsAmovaStructure(), 1);
    const std::string log = r.log.text();
    EXPECT_NE(log.find("Reading input file ...\n"), std::string::npos);
    EXPECT_NE(log.find("\tdone reading Samples section! ("), std::string::npos);
    EXPECT_NE(log.find("\tdone reading genetic structure! ("), std::string::npos);
    EXPECT_EQ(log.find("#[ERROR"), std::string::npos) << log;
}

TEST(ProjectReader, MicrosatelliteGenotypesOfUnknownPhase) {
    ReadProject r(microsat_project);
    ASSERT_EQ(r.result, 1) << r.log.text();
    EXPECT_EQ(ProfileSettings::DataType, MICROSAT);
    EXPECT_EQ(ProfileSettings::LocusSeparator, ' ');
    EXPECT_EQ(r.project.profile.GenotypicData, 1);
    EXPECT_EQ(r.project.profile.GameticPhase, 0);
    ASSERT_EQ(r.project.samples->samples.count, 1);
    Population* p = r.project.samples->samples.table[0];
    EXPECT_EQ(p->phenotypes.count, 2);
    EXPECT_EQ(p->sample_size, 4);
    EXPECT_EQ(p->evaluate_nb_loci(), 3);
}

TEST(ProjectReader, FrequencyProjectWithAUserDistanceMatrix) {
    ReadProject r(frequency_project);
    ASSERT_EQ(r.result, 1) << r.log.text();
    EXPECT_EQ(r.project.distance_matrix.size, 3);
    EXPECT_EQ(r.project.distance_matrix(2, 1), 3);
    ASSERT_EQ(r.project.samples->samples.count, 2);
    EXPECT_EQ(r.project.samples->samples.table[1]->sample_size, 20); // 0.25 and 0.75 of 20
    // Frequency data need neither a locus separator nor a missing-data symbol.
    EXPECT_EQ(r.log.text().find("Keyword \"MissingData\" not found"), std::string::npos);
}

TEST(ProjectReader, DefaultsAndRequiredKeywords) {
    std::string no_missing = microsat_project;
    no_missing.erase(no_missing.find("    MissingData='?'\n"), 20);
    ReadProject a(no_missing);
    EXPECT_EQ(a.result, 1);
    EXPECT_NE(a.log.text().find(
                  "\tKeyword \"MissingData\" not found. Using default value (\"?\"). Check your project "
                  "file.\n"),
              std::string::npos);

    std::string no_samples = dna_project;
    no_samples.erase(no_samples.find("    [[Samples]]"));
    ReadProject b(no_samples, "q.qep");
    EXPECT_EQ(b.result, 0);
    EXPECT_NE(b.log.text().find("\tSection \"Samples\" not found in project. At least one sample needs to be "
                                "defined. Check your project file.\n"),
              std::string::npos);
    EXPECT_NE(
        b.log.text().find("\"Project::newOpen()\" : missing required keywords definition in project file"),
        std::string::npos);

    struct Case {
        const char* removed;
        const char* message;
    };
    const Case cases[] = {
        {"    NbSamples=1\n", "\tKeyword \"NbSamples\" not found. Undefined number of samples to read."},
        {"    DataType=MICROSAT\n", "\tKeyword \"DataType\" not found. Undefined data type."},
        {"    LocusSeparator=WHITESPACE\n",
         "\tKeyword \"LocusSeparator\" not found. Check your project file."},
        {"    GameticPhase=0\n",
         "\tKeyword \"GameticPhase\" not found. Undefined gametic phase for genotypic data."},
        {"[Data]\n", "\t[DATA] section not defined. Check your project file."},
        {"[Profile]\n", "\t[PROFILE] section not defined. Check your project file."},
    };
    int k = 0;
    for (const Case& c : cases) {
        std::string text = microsat_project;
        text.erase(text.find(c.removed), std::string(c.removed).size());
        ReadProject r(text, ("m" + std::to_string(k++) + ".qep").c_str());
        EXPECT_EQ(r.result, 0) << c.removed;
        EXPECT_NE(r.log.text().find(c.message), std::string::npos) << c.removed;
    }
}

TEST(ProjectReader, ProfileValuesAndTheirDefaults) {
    std::string text = microsat_project;
    auto replace = [&](const char* from, const char* to) {
        text.replace(text.find(from), std::string(from).size(), to);
    };
    replace("DataType=MICROSAT", "DataType=microsat");
    replace("GameticPhase=0", "GameticPhase=2");
    replace("LocusSeparator=WHITESPACE", "LocusSeparator='ab'");
    ReadProject r(text);
    EXPECT_EQ(ProfileSettings::DataType, MICROSAT);
    EXPECT_EQ(r.project.profile.GameticPhase, 1);
    EXPECT_EQ(ProfileSettings::LocusSeparator, ' ');
    const std::string log = r.log.text();
    EXPECT_NE(log.find("invalid value for \"GameticPhase\": setting to default"), std::string::npos);
    EXPECT_NE(log.find("invalid value for \"LocusSeparator\": setting to default"), std::string::npos);
    EXPECT_NE(
        log.find("\tProject file, Line #7 : Invalid value ('ab\") assigned to keyword \"LocusSeparator\""),
        std::string::npos);
}

TEST(ProjectReader, ListBeforeItsSectionStopsTheReading) {
    std::string text = dna_project;
    text.erase(text.find("    [[HaplotypeDefinition]]\n"), 29);
    ReadProject r(text);
    EXPECT_EQ(r.result, 0);
    EXPECT_NE(
        r.log.text().find(" : HaplList keyword declared before the beginning of the 'HaplotypeDefinition' "
                          "section...\n\t Stopping reading input file!"),
        std::string::npos);
    EXPECT_EQ(r.log.text().find("missing required keywords"), std::string::npos);
}

TEST(ProjectObject, NamesStructureChecksAndCleaning) {
    Project project;
    settings::input_file = "C:/d/proj.old.qep";
    project.build_res_bac_names();
    EXPECT_EQ(str(project.Settings.ResultFileName), "C:/d/proj.old.htm");
    EXPECT_EQ(str(project.Settings.BackupFileName), "C:/d/proj.old.bac");
    EXPECT_EQ(str(project.Settings.ResultDirectory), "C:/d/");

    LogCapture log;
    EXPECT_EQ(project.IsAmovaStructure(), 0);
    EXPECT_NE(log.text().find("no samples have been defined"), std::string::npos);
    EXPECT_NE(log.text().find("no group(s) have been defined"), std::string::npos);

    write_file("dum_qel.qep", "x");
    write_file("trans_out.txt", "x");
    project.clean();
    EXPECT_FALSE(file_exists("dum_qel.qep"));
    EXPECT_FALSE(file_exists("trans_out.txt"));
    EXPECT_EQ(E.echo_stream, nullptr);
}

TEST(ProjectReader, ProjectsBeyondTheLineLimitAreRefused) {
    std::string text = microsat_project;
    text.reserve(text.size() + 500000 * 3);
    for (int i = 0; i < 500000; ++i)
        text += "x\n";
    ReadProject r(text);
    EXPECT_EQ(r.result, 0);
    EXPECT_NE(
        r.log.text().find("\tThe project file has more than 499999 lines: it cannot be read whole. Aborting "
                          "reading project.\n"),
        std::string::npos);
}

TEST(ProjectReader, GeneratedProjectsReadBack) {
    std::ostringstream out;
    write_Qelevand_header_gibbs("Best", 2, MICROSAT, out);
    write_Qelevand_sample_header_gibbs("pop A", 1, out);
    out << "\t\t\tind1 1 120\t134\n\t\t\t122\t134";
    write_Qelevand_sample_footer_gibbs(out);
    write_Qelevand_sample_header(2, 1, out);
    out << "ind2 1 120\t136\n120\t134\n";
    write_Qelevand_sample_footer(out);
    ReadProject r(out.str());
    ASSERT_EQ(r.result, 1) << r.log.text();
    EXPECT_EQ(str(r.project.profile.Title), "Best");
    EXPECT_EQ(r.project.profile.NbSamples, 2);
    EXPECT_EQ(r.project.profile.GenotypicData, 1);
    EXPECT_EQ(r.project.profile.GameticPhase, 1);
    EXPECT_EQ(ProfileSettings::LocusSeparator, '\t');
    EXPECT_EQ(r.project.profile.MissingData, '?');
    ASSERT_EQ(r.project.samples->samples.count, 2);
    EXPECT_EQ(str(r.project.samples->samples.table[1]->name), "Sample 2");
    EXPECT_EQ(r.project.samples->samples.table[0]->evaluate_nb_loci(), 2);
}
