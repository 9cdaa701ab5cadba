// The format translator run by the console program on a run file in
// "translate" mode, in the test's working directory with no standard input.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "datamodel/popbase.h"
#include "project/proj_prep.h"
#include "project/project.h"
#include "project/sample.h"
#include "project/struct.h"
#include "run/imp_exp.h"
#include "settings/settings.h"
#include "support/test_files.h"
#include "translator_files.h"

using namespace translator_files;

namespace {

// The log's translation lines, in order.
void expect_translation_logged(const std::string& input, const std::string& output) {
    const std::string log = read_file("Qelevand_log.txt");
    const std::size_t reading = log.find("\tReading  " + input + " ...");
    const std::size_t done = log.find("\tdone.\n", reading);
    const std::size_t writing = log.find("    Writing  " + output + "... done.\n", done);
    EXPECT_NE(reading, std::string::npos) << log;
    EXPECT_NE(done, std::string::npos) << log;
    EXPECT_NE(writing, std::string::npos) << log;
}

const std::string genepop_file = "Two loci, three samples\n"
                                 "Loc1\n"
                                 "Loc2\n"
                                 "Pop\n"
                                 "ind1, 0102 0102\n"
                                 "ind 2 , 0000\t0102\n"
                                 "\n"
                                 "ind3, 0304\n"
                                 "  0101\n"
                                 "POP\n"
                                 "pop1, 0202 0303\n"
                                 "pop\n"
                                 "x, 0101 0101\n";

// The intermediate project of genepop_file without its two header lines.
const std::string genepop_project =
    "\n[Profile]\n\n"
    "\t Title=\"Two loci, three samples\"\n"
    "\t NbSamples=3\n"
    "\t GenotypicData=1\n"
    "\t GameticPhase=0\n\t DataType=STANDARD\n\t LocusSeparator=WHITESPACE\n\t MissingData=\"?\"\n"
    "# The names of the loci taken from the GenePop file are listed below as comments\n"
    "# Loc1\n# Loc2\n\n\n[Data]\n\t [[Samples]]\n"
    "\t\t SampleName= \"Population1\"\n"
    "\t\t SampleSize=3\n"
    "\t\t SampleData={\n"
    "                       ind1_1   1  1 1 \n"
    "                                   2 2 \n"
    "                       ind2_2   1  ? 1 \n"
    "                                   ? 2 \n"
    "                       ind3_3   1  3 1 \n"
    "                                   4 1 \n"
    "     }\n\n"
    "\t\t SampleName= \"Population2\"\n"
    "\t\t SampleSize=1\n"
    "\t\t SampleData={\n"
    "                       pop1_1   1  2 3 \n"
    "                                   2 3 \n"
    "     }\n\n"
    "\t\t SampleName= \"Population3\"\n"
    "\t\t SampleSize=1\n"
    "\t\t SampleData={\n"
    "                          x_1   1  1 1 \n"
    "                                   1 1 \n"
    "     }\n\n";

} // namespace

TEST(Translator, GenepopIntoAProject) {
    write_file("data.txt", genepop_file);
    ASSERT_EQ(translate("Genepop", "Qelevand", "data.txt", "out.qep", {"1"}), 0) << read_file("console.txt");
    const std::string got = read_file("out.qep");
    EXPECT_TRUE(std::regex_search(got, std::regex(R"(^#File created by Qelevand translator on )"
                                                  R"(\d\d/\d\d/\d\d\d\d at \d\d:\d\d:\d\d\)\n)")))
        << got;
    EXPECT_TRUE(holds(got, "\n#The input file was \"data.txt\"  with format \"GenePop\" \n")) << got;
    // The intermediate project, then one empty line.
    EXPECT_EQ(after_lines(got, 2), genepop_project + "\n");
    expect_translation_logged("data.txt", "out.qep");
    EXPECT_EQ(left_files(), (std::set<std::string>{"data.txt", "out.qep", "Qelevand_log.txt"}));

    // The sample sizes are the numbers of individuals read: the project
    // is read without a warning about them.
    LogCapture log;
    ReadBack back("out.qep");
    ASSERT_EQ(back.result, 1) << read_file("out.qep");
    ASSERT_EQ(back.project.samples->samples.count, 3);
    EXPECT_EQ(back.project.samples->samples.table[0]->phenotypes.count, 3);
    EXPECT_FALSE(holds(log.text(), "WARNING")) << log.text();
}

TEST(Translator, GenepopTabsSeparateAsBlanksDo) {
    // The file of another program that separates everything by tabs.
    std::string tabs = genepop_file;
    std::replace(tabs.begin() + static_cast<long>(tabs.find("Pop\n")), tabs.end(), ' ', '\t');
    for (const auto& [name, text] : {std::pair{"blanks.gen", genepop_file}, std::pair{"tabs.gen", tabs}})
        write_file(name, text);
    const auto diploid = [](imp_exp& t) { t.genepop_diploid = 1; };
    // The second line names the source file.
    EXPECT_EQ(after_lines(imported(FORMAT_GENEPOP, "tabs.gen", diploid), 2),
              after_lines(imported(FORMAT_GENEPOP, "blanks.gen", diploid), 2));
    EXPECT_EQ(after_lines(imported(FORMAT_GENEPOP, "tabs.gen", diploid), 2), genepop_project);
}

TEST(Translator, GenepopRefusedWithTheLine) {
    const std::string at = "GenePop file \"in.gen\", line ";
    const std::string head = "Three loci\nL1, L2\nL3\nPop\n";
    expect_refused(
        "Genepop", "in.gen",
        {{head + "a, 0101 0202 0303\nb, 0101 01x2 0303\n",
          at + "6: \"01x2\" is not a genotype: GenePop genotypes are made of digits"},
         // One allele where the genotypes before it hold two: no allele is
         // dropped or made up.
         {head + "a, 0101 0202 0303\nb, 0101 02 0303\n",
          at + "6: the genotype \"02\" holds one allele where the genotype \"0101\" of line 5 holds two "
               "alleles: a GenePop file is diploid or haploid throughout"},
         {head + "a, 0101 020202 03033\n",
          at + "5: the genotype \"03033\" does not hold alleles of two or three digits"},
         // A comma forgotten: the line would join the individual before.
         {head + "a, 0101 0202 0303\nb 0101 0202 0303\n",
          at + "6: the line has no comma after the name of an individual"},
         {head + "a, 0101 0202\nb, 0101 0202 0303\n",
          at + "5: the individual \"a\" has 2 genotypes where the file names 3 loci"},
         {head + "a, 0101 0202\n0303 0404\n",
          at + "5: the individual \"a\" has 4 genotypes where the file names 3 loci"},
         {"No samples\nL1\n", at + "2: the file holds no \"Pop\" line"}},
        {"1"});
    // An individual whose name begins with the word "Pop" would read as a
    // "Pop" line and lose its genotypes; every sample holds an individual.
    expect_import_refused(
        FORMAT_GENEPOP, "in.gen",
        {{head + "Pop 2, 0101 0202 0303\na, 0101 0202 0303\n",
          at + "5: the line begins with the word \"Pop\", which begins a sample, and goes on with a comma "
               "and genotypes, as an individual does: the name of an individual cannot begin with the word "
               "\"Pop\""},
         {head + "a, 0101 0202 0303\nPOP 2 , 0101 0202 0303\n",
          at + "6: the line begins with the word \"Pop\", which begins a sample, and goes on with a comma "
               "and genotypes, as an individual does: the name of an individual cannot begin with the word "
               "\"Pop\""},
         {"Three loci\nL1, L2\nL3\nPop 2, 0101 0202 0303\n",
          at + "4: the line begins with the word \"Pop\", which begins a sample, and goes on with a comma "
               "and genotypes, as an individual does: the name of an individual cannot begin with the word "
               "\"Pop\""},
         {head + "\nPop\na, 0101 0202 0303\n",
          at + "6: the sample that the \"Pop\" line 4 begins holds no individual: this line begins the next "
               "one"},
         {head + "a, 0101 0202 0303\npop\n\n", at + "6: the sample that the \"Pop\" line 6 begins holds no "
                                                    "individual"},
         // Every genotype missing, beside a sample that has data.
         {head + "a, 0101 0202 0303\nPop\nb, 0000 0000 0000\nc, 000000 0000 0000\n",
          at + "6: the sample that the \"Pop\" line 6 begins has no usable data: every gene copy is "
               "missing at every locus"}},
        [](imp_exp& t) { t.genepop_diploid = 1; });
    // Alone, such a sample is no refusal: the run refuses it only beside
    // samples that have data.
    write_file("in.gen", head + "a, 0000 0000 0000\n");
    EXPECT_TRUE(holds(imported(FORMAT_GENEPOP, "in.gen"), "a_1   1  ? ? ? \n"));
    // The ploidy the run file asks for is not the one the genotypes show.
    for (const auto& [asked, file, told] :
         {std::tuple{"0", head + "\na, 0101 0202 0303\n",
                     "6: the genotype \"0101\" holds two alleles where "
                     "haploid data were asked for"},
          std::tuple{"1", head + "a, 01 02 03\n",
                     "5: the genotype \"01\" holds one allele where diploid data "
                     "were asked for"}}) {
        CaseDirectory dir(asked[0] - '0' + 10);
        expect_refused("Genepop", "in.gen", {{file, at + told}}, {asked});
    }
}

TEST(Translator, ATargetThatIsTheSourceIsRefused) {
    write_file("data.txt", genepop_file);
    for (const char* target : {"data.txt", "./data.txt"}) {
        SCOPED_TRACE(target);
        EXPECT_EQ(translate("Genepop", "Phylip", "data.txt", target, {"1"}), 2);
        EXPECT_EQ(read_file("data.txt"), genepop_file);
        const std::string log = read_file("Qelevand_log.txt");
        EXPECT_TRUE(holds(log, std::string("The output file \"") + target +
                                   "\" is the input file: nothing is translated\n"))
            << log;
        EXPECT_FALSE(holds(log, "Reading")) << log;
        EXPECT_EQ(left_files(), (std::set<std::string>{"data.txt", "Qelevand_log.txt"}));
    }
}

// A haploid GenePop file whose later samples repeat the individuals of
// its first (their names, places and alleles) defines each haplotype again
// in each of them: each reading of its project logs the first 1,000 such
// definitions and then one line with how many more, where it logged each
// (80,000 lines for 10^5 copies).
TEST(Translator, HaplotypesDefinedAgainAreLoggedAThousandAndThenCounted) {
    std::string file = "repeated\nL1\nL2\n";
    for (int sample = 0; sample < 5; ++sample) {
        file += "Pop\n";
        for (int i = 1; i <= 300; ++i)
            file += "i" + std::to_string(i) + ", " + std::to_string(10 + i % 7) + " " +
                    std::to_string(10 + i % 11) + "\n";
    }
    write_file("in.gen", file);
    ASSERT_EQ(translate("Genepop", "Qelevand", "in.gen", "out.qep"), 0) << read_file("Qelevand_log.txt");
    const std::string log = read_file("Qelevand_log.txt");
    const auto count = [&log](const std::string& part) {
        std::size_t n = 0;
        for (std::size_t at = log.find(part); at != std::string::npos; at = log.find(part, at + 1))
            ++n;
        return n;
    };
    // 1,200 definitions again in each of the two readings of the project:
    // the run's, which says each on a line of its own too, and the
    // export's.
    EXPECT_EQ(count("] from function \"Population::New_read_gametic_data(),  "), 1000u);
    EXPECT_EQ(count("has already been defined previously..."), 1000u);
    EXPECT_EQ(count("] from function \"Population::read_gametic_data(),  "), 1000u);
    EXPECT_TRUE(holds(log, "\tHaplotype i1_1 defined on line ")) << log;
    EXPECT_EQ(count("\tAnd 200 more haplotypes are defined again likewise (data already defined), the last "
                    "\"i300_300\" in the sample \"Population5\"\n"),
              2u)
        << log.substr(log.size() > 3000 ? log.size() - 3000 : 0);
    ReadBack back("out.qep");
    ASSERT_EQ(back.result, 1);
    EXPECT_EQ(back.project.samples->samples.count, 5);
}

// A line with a comma after its first word is an individual, even one
// named "pop"; "Pop" followed by other words is the line of a sample.
TEST(Translator, GenepopIndividualsNamedPop) {
    write_file("in.gen", "Two loci\nL1\nL2\nPOP Geneva\npop, 0101 0202\nPop ,0303 0101\nPop  Bern\n"
                         "pop1, 0202 0202\n");
    ASSERT_EQ(translate("Genepop", "Qelevand", "in.gen", "out.qep", {"1"}), 0)
        << read_file("Qelevand_log.txt");
    ReadBack back("out.qep");
    ASSERT_EQ(back.result, 1) << read_file("out.qep");
    EXPECT_EQ(individuals(back.project),
              (std::vector<std::vector<std::string>>{{"pop_1 1 | 1 2 | 1 2", "Pop_2 1 | 3 1 | 3 1"},
                                                     {"pop1_1 1 | 2 2 | 2 2"}}));
}

TEST(Translator, AnUnknownTargetFormatWritesMegaAndSaysSo) {
    write_file("p.qep", "[Profile]\nTitle=\"t\"\nNbSamples=1\nGenotypicData=0\nDataType=DNA\n"
                        "LocusSeparator=NONE\n[Data]\n[[Samples]]\nSampleName=\"s\"\nSampleSize=2\n"
                        "SampleData={\nh1 1 ACGT\nh2 1 ACGA\n}\n");
    for (const char* name : {"phylip", "Fasta"}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(translate("Qelevand", name, "p.qep", "out.txt"), 0) << read_file("Qelevand_log.txt");
        EXPECT_EQ(read_file("out.txt"), "#mega\nTITLE:t\n\n#h10  ACGT\n#h20  ACGA\n\n\n");
        EXPECT_TRUE(
            holds(read_file("Qelevand_log.txt"),
                  std::string("The target format \"") + name +
                      "\" is none of Genepop, Phylip, Mega, Biosys, Tolmerix and Qelevand (written so): "
                      "the output file is written in Mega format\n"))
            << read_file("Qelevand_log.txt");
    }
    // Nothing written: the log says nothing of Mega.
    write_file("bad.gen", "No samples\nL1\n");
    EXPECT_EQ(translate("Genepop", "Fasta", "bad.gen", "none.txt", {"1"}), 2);
    EXPECT_FALSE(holds(read_file("Qelevand_log.txt"), "Mega format")) << read_file("Qelevand_log.txt");
    EXPECT_FALSE(file_exists("none.txt"));
}

TEST(Translator, TemporariesAreTheTranslatorsOwn) {
    // Files of the user's under the names of older temporaries stay.
    write_file("dum_qel.qep", "mine\n");
    write_file("trans_out.txt", "mine too\n");
    write_file("data.txt", genepop_file);
    ASSERT_EQ(translate("Genepop", "Biosys", "data.txt", "out.bio", {"1"}), 0);
    EXPECT_EQ(read_file("dum_qel.qep"), "mine\n");
    EXPECT_EQ(read_file("trans_out.txt"), "mine too\n");
    EXPECT_EQ(left_files(), (std::set<std::string>{"data.txt", "dum_qel.qep", "trans_out.txt", "out.bio",
                                                   "Qelevand_log.txt"}));
    expect_translation_logged("data.txt", "out.bio");
}

namespace {
const std::string dna_project = "[Profile]\n"
                                "Title=\"dna\"\nNbSamples=2\nGenotypicData=0\nDataType=DNA\n"
                                "LocusSeparator=NONE\nMissingData='?'\n"
                                "[Data]\n[[Samples]]\n"
                                "SampleName=\"first\"\nSampleSize=3\nSampleData={\n"
                                "Hap_number_7 2 ACGTA\nh2 1 ACGTT\n}\n"
                                "SampleName=\"second\"\nSampleSize=2\nSampleData={\nh3 2 TCG?A\n}\n";

const std::string microsat_project = "[Profile]\n"
                                     "Title=\"microsat\"\nNbSamples=2\nGenotypicData=1\nGameticPhase=0\n"
                                     "DataType=MICROSAT\nLocusSeparator=WHITESPACE\nMissingData='?'\n"
                                     "[Data]\n[[Samples]]\n"
                                     "SampleName=\"one\"\nSampleSize=3\nSampleData={\n"
                                     "ind12345 2 120 88 ?\n 124 88 7\n"
                                     "b 1 118 90 7\n 120 88 9\n}\n"
                                     "SampleName=\"two\"\nSampleSize=2\nSampleData={\n"
                                     "c 1 124 90 9\n 124 92 9\n"
                                     "d 1 118 88 7\n 118 88 7\n}\n";

} // namespace

namespace {
// States 'n' and 'N' beside the missing-data character.
const std::string n_and_N_project =
    "[Profile]\nTitle=\"t\"\nNbSamples=1\nGenotypicData=0\nDataType=STANDARD\n"
    "LocusSeparator=NONE\nMissingData='?'\n[Data]\n[[Samples]]\n"
    "SampleName=\"s\"\nSampleSize=4\nSampleData={\na 1 AnN?\nb 1 ACGT\n"
    "c 1 nnNN\nd 1 ?A-a\n}\n";
// The same with 'N' as the missing-data character.
const std::string n_and_N_missing_N = std::regex_replace(n_and_N_project, std::regex("'\\?'"), "'N'");
} // namespace

TEST(Translator, GenepopWrittenAsOtherToolsReadIt) {
    struct Case {
        const char* project;
        const char* target;
        const char* biopython; // what Biopython's reader makes of it
    };
    const Case cases[] = {
        // Haplotypic data: one allele code per locus, the second copy missing.
        {dna_project.c_str(),
         "Title line:\"dna\"\nLocus_1\nLocus_2\nLocus_3\nLocus_4\nLocus_5\nPOP\n"
         "Hap_number_7 , 01 01 01 01 01 \nHap_number_7 , 01 01 01 01 01 \n"
         "h2 , 01 01 01 01 02 \nPOP\nh3 , 02 01 01 00 01 \n"
         "h3 , 02 01 01 00 01 \n",
         "5\nPOP\nHap_number_7 1 1 1 1 1\nHap_number_7 1 1 1 1 1\n"
         "h2 1 1 1 1 2\nPOP\nh3 2 1 1 0 1\nh3 2 1 1 0 1\n"},
        // Genotypic codes count from 1: no real allele is written "00".
        {microsat_project.c_str(),
         "Title line:\"microsat\"\nLocus_1\nLocus_2\nLocus_3\nPOP\n"
         "ind12345, 0102 0101 0001 \nind12345, 0102 0101 0001 \nb, 0301 0201 0102 \nPOP\n"
         "c, 0202 0203 0202 \nd, 0303 0101 0101 \n",
         "3\nPOP\nind12345 1/2 1/1 0/1\nind12345 1/2 1/1 0/1\nb 3/1 2/1 1/2\nPOP\n"
         "c 2/2 2/3 2/2\nd 3/3 1/1 1/1\n"},
        // Only the missing-data character is written missing; 'n' and 'N'
        // have codes of their own ('n' after the alleles the project's
        // allele base names, where it stands for the recessive allele "null").
        {n_and_N_project.c_str(),
         "Title line:\"t\"\nLocus_1\nLocus_2\nLocus_3\nLocus_4\nPOP\n"
         "a , 01 03 01 00 \nb , 01 01 02 01 \nc , 02 03 01 02 \n"
         "d , 00 02 03 03 \n",
         "4\nPOP\na 1 3 1 0\nb 1 1 2 1\nc 2 3 1 2\nd 0 2 3 3\n"},
        {n_and_N_missing_N.c_str(),
         "Title line:\"t\"\nLocus_1\nLocus_2\nLocus_3\nLocus_4\nPOP\n"
         "a , 01 03 00 01 \nb , 01 01 01 02 \nc , 03 03 00 00 \n"
         "d , 02 02 02 03 \n",
         "4\nPOP\na 1 3 0 1\nb 1 1 1 2\nc 3 3 0 0\nd 2 2 2 3\n"},
        {"[Profile]\nTitle=\"g\"\nNbSamples=1\nGenotypicData=1\nGameticPhase=0\nDataType=DNA\n"
         "LocusSeparator=NONE\nMissingData='?'\n[Data]\n[[Samples]]\nSampleName=\"s\"\nSampleSize=2\n"
         "SampleData={\nx 1 AnG\n nN?\ny 1 NnG\n ANA\n}\n",
         "Title line:\"g\"\nLocus_1\nLocus_2\nLocus_3\nPOP\nx, 0103 0201 0100 \ny, 0201 0201 0102 \n",
         "3\nPOP\nx 1/3 2/1 1/0\ny 2/1 2/1 1/2\n"},
        // An allele that begins with the missing-data character is an
        // allele (it used to be written "00", as missing data).
        {"[Profile]\nTitle=\"t\"\nNbSamples=1\nGenotypicData=0\nDataType=STANDARD\n"
         "LocusSeparator=WHITESPACE\nMissingData='?'\n[Data]\n[[Samples]]\nSampleName=\"s\"\nSampleSize=4\n"
         "SampleData={\nh1 1 ?hA x\nh2 1 ?hB x\nh3 1 ab y\nh4 1 ? y\n}\n",
         "Title line:\"t\"\nLocus_1\nLocus_2\nPOP\nh1 , 01 01 \nh2 , 02 01 \nh3 , 03 02 \nh4 , 00 02 \n",
         "2\nPOP\nh1 1 1\nh2 2 1\nh3 3 2\nh4 0 2\n"},
        {"[Profile]\nTitle=\"m\"\nNbSamples=1\nGenotypicData=1\nGameticPhase=0\nDataType=MICROSAT\n"
         "LocusSeparator=WHITESPACE\nMissingData='1'\n[Data]\n[[Samples]]\nSampleName=\"s\"\nSampleSize=4\n"
         "SampleData={\na 1 114 11\n 120 1\nb 1 1 114\n 114 11\n}\n",
         "Title line:\"m\"\nLocus_1\nLocus_2\nPOP\na, 0102 0100 \nb, 0001 0201 \n",
         "2\nPOP\na 1/2 1/0\nb 0/1 2/1\n"},
    };
    int k = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(k);
        CaseDirectory dir(k++);
        write_file("p.qep", c.project);
        ASSERT_EQ(translate("Qelevand", "Genepop", "p.qep", "out.gen"), 0) << read_file("Qelevand_log.txt");
        EXPECT_EQ(read_file("out.gen"), c.target);
        expect_biopython_reads(genepop_reader, "out.gen", c.biopython);
    }
}

TEST(Translator, PhylipRead) {
    struct Case {
        std::string file;
        std::vector<std::string> sample_lines;
    };
    const Case cases[] = {
        // Names in the first 10 columns, as Phylip defines them; a name of
        // 10 characters may touch its sites, and blanks inside a name go.
        {"3 5\nseq1      ACGTA\nseq2      ACGTT\nseq3      TCGTA\n",
         {"seq1 1 ACGTA", "seq2 1 ACGTT", "seq3 1 TCGTA"}},
        {"  2\t4\nabcdefghijACGT\nHomo sap  AC GT\n", {"abcdefghij 1 ACGT", "Homosap 1 ACGT"}},
        // Names padded to the longest name and a blank: the name ends at
        // its first blank, since the first 10 columns do not leave the sites.
        {"2 6\nseq_number_one ACGTAC\nb              GGCCTT\n", {"seq_number_one 1 ACGTAC", "b 1 GGCCTT"}},
        {"2 12\nab   ACGTACGTAC GT\ncd   GGCCGGCCGG CC\n", {"ab 1 ACGTACGTACGT", "cd 1 GGCCGGCCGGCC"}},
        // Sequential, a sequence over several lines: names padded to the
        // longest one and a blank (the first 10 columns would take two
        // sites), further lines indented by 10 blanks.
        {"2 12\nNo305   ntacgtacgt\n          ac\nNo0906S ntacgtacgt\n          aa\n",
         {"No305 1 ntacgtacgtac", "No0906S 1 ntacgtacgtaa"}},
        {"2 12\na         ACGTAC\n          GTACGT\nb         GGCC\nTTAA\n          CCGG\n",
         {"a 1 ACGTACGTACGT", "b 1 GGCCTTAACCGG"}},
        // Interleaved: the first block names the sequences, the next ones
        // continue them, indented or not.
        {"2 8\na         ACGT\nb         GGCC\n\nTTAA\nCC GG\n", {"a 1 ACGTTTAA", "b 1 GGCCCCGG"}},
        {"2 8\nlonger_name AC GT\nb           GG CC\n\n            TT AA\n            CC GG\n",
         {"longer_name 1 ACGTTTAA", "b 1 GGCCCCGG"}},
        // Empty lines between the sequences and at the end.
        {"\n2 4\n\na         ACGT\n\n\nb         GG?-\n\n\n", {"a 1 ACGT", "b 1 GG?-"}},
        // One sequence over several lines reads the same sequentially and
        // interleaved: nothing to choose.
        {"1 12\nalpha      ACGTAC\n           GTACGT\n", {"alpha 1 ACGTACGTACGT"}},
        {"1 8\nalpha_beta ACGT\n\nTT\nAA\n", {"alpha_beta 1 ACGTTTAA"}},
    };
    int k = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        CaseDirectory dir(k++);
        write_file("in.phy", c.file);
        const std::string got = after_lines(imported(FORMAT_PHYLIP, "in.phy"), 2);
        std::string expected =
            "\n[Profile]\n\t Title=\"File translated from  PHYLIP\"\n"
            "\t NbSamples=1\n\t GenotypicData=0\n\t MissingData=\"?\"\n\t DataType=STANDARD\n"
            "\t LocusSeparator=NONE\n\n[Data]\n\t [[Samples]]\n\t\t SampleName= \"Population1\"\n"
            "\t\t SampleSize= " +
            std::to_string(c.sample_lines.size()) + "\n\t\t SampleData={\n";
        for (const std::string& line : c.sample_lines)
            expected += line + "\n";
        EXPECT_EQ(got, expected + "}\n");
    }
}

TEST(Translator, PhylipRefusedWithTheLine) {
    const std::string at = "Phylip file \"in.phy\", line ";
    expect_refused(
        "Phylip", "in.phy",
        {{"3 5\nseq1      ACGTA\nseq2      ACGT\nseq3      TCGTA\n",
          at + "3: the sequence \"seq2\" holds 4 sites where the header gives 5 (sequential layout)"},
         {"3 5\n\nseq1      ACGTA\nseq2      ACGTA\n\n",
          at + "4: the file ends after 2 of the 3 sequences the header gives"},
         {"2 5\na ACGTA\nb ACGTA\nc ACGTA\n",
          at + "4: the 2 sequences the header gives end before this line (sequential layout)"},
         {"2 8\na         ACGT\nb         GGCC\n\nTTAA\nCCG\n",
          at + "3: the sequence \"b\" holds 7 sites where the header gives 8 (interleaved layout)"},
         // Both readings add up and the layout does not tell: the name
         // "TTGA" could be sites, blocks are of equal lines.
         {"2 30\nTTGA       GACGATTCAT\nACGTACGTAC GGACCGAATG\n\nACAACTGATA\nCCTGTGGAAA\n\nCGTAGATGCG\n"
          "TTGTGGCCCG\n",
          at + "3: read as sequential, this line continues the sequence \"TTGA\"; read as interleaved, it "
               "begins the sequence \"ACGTACGTAC\"; the layout of the lines does not tell which reading is "
               "meant"},
         {"two 5\na ACGTA\n", at + "1: the header does not give the numbers of sequences and of sites"},
         {"\n\n", at + "2: the file holds no header line"}});
    // A project separates names by blanks: names that differ only by their
    // blanks are one name there.
    expect_import_refused(
        FORMAT_PHYLIP, "in.phy",
        {{"2 4\na b       ACGT\nab        ACGA\n",
          at + "3: the name \"ab\" and the name \"a b\" of line 2 are the same name \"ab\" once their "
               "blanks are dropped (a project separates names by blanks)"},
         {"2 4\nab        ACGT\nab        ACGA\n",
          at + "3: the name \"ab\" is also that of the sequence of line 2, which holds other sites"}});
}

TEST(Translator, PhylipWrittenAsOtherToolsReadIt) {
    struct Case {
        const char* project;
        const char* target;
        const char* note; // logged, not written
    };
    const Case cases[] = {
        {dna_project.c_str(),
         "5     5\nHap_nu0   ACGTA\nHap_nu1   ACGTA\nh20       ACGTT\nh30       TCG?A\n"
         "h31       TCG?A\n",
         "  into PHYLIP format, original population samples have been merged into \n"},
        {"[Profile]\nTitle=\"g\"\nNbSamples=1\nGenotypicData=1\nGameticPhase=0\nDataType=DNA\n"
         "LocusSeparator=NONE\n[Data]\n[[Samples]]\nSampleName=\"s\"\nSampleSize=2\nSampleData={\n"
         "ind12345 1 ACG\n ACT\n}\n",
         "2     3\nind12300  ACG\nind12301  ACT\n",
         "  haplotypic data. We have therefore made two dummy haplotypes with each\n"},
        // No two sequences get one name: not identifiers alike in their first
        // 6 characters, nor a haplotype met in two samples.
        {"[Profile]\nTitle=\"apart\"\nNbSamples=2\nGenotypicData=0\nDataType=DNA\nLocusSeparator=NONE\n"
         "[Data]\n[[Samples]]\nSampleName=\"one\"\nSampleSize=3\nSampleData={\n"
         "Hap_number_7 2 ACGTA\nHap_number_8 1 ACGTT\n}\nSampleName=\"two\"\nSampleSize=1\nSampleData={\n"
         "Hap_number_7 1 ACGTA\n}\n",
         "4     5\nHap_nu0   ACGTA\nHap_nu1   ACGTA\nHap_nu0_1 ACGTT\nHap_nu2   ACGTA\n",
         "  a single population.\n"},
    };
    int k = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(k);
        CaseDirectory dir(k++);
        write_file("p.qep", c.project);
        ASSERT_EQ(translate("Qelevand", "Phylip", "p.qep", "out.phy"), 0) << read_file("Qelevand_log.txt");
        EXPECT_EQ(read_file("out.phy"), c.target);
        EXPECT_TRUE(holds(read_file("Qelevand_log.txt"), c.note));
        std::string expected;
        for (const std::string& line : read_lines("out.phy"))
            if (line.size() > 10) expected += line.substr(0, line.find(' ')) + " " + line.substr(10) + "\n";
        expect_biopython_reads(phylip_reader, "out.phy", expected);
    }
}

TEST(Translator, PhylipWriterRefusesDataOfOtherThanSites) {
    struct Case {
        std::string project;
        const char* target;
    };
    const Case cases[] = {
        // Loci of several characters, separated by blanks.
        {microsat_project, "  Impossible to write this data into PHYLIP format, because each\n"
                           "  character is supposed to be a single allele.\n"},
        {"[Profile]\nTitle=\"freq\"\nNbSamples=1\nGenotypicData=0\nDataType=FREQUENCY\n[Data]\n[[Samples]]\n"
         "SampleName=\"s\"\nSampleSize=3\nSampleData={\nh1 2\nh2 1\n}\n",
         "  Impossible to write this data into PHYLIP format, because the\n"
         "  samples hold haplotype frequencies only, without alleles.\n"},
    };
    int k = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.project);
        CaseDirectory dir(k++);
        write_file("p.qep", c.project);
        EXPECT_EQ(translate("Qelevand", "Phylip", "p.qep", "out.phy"), 2);
        EXPECT_EQ(read_file("out.phy"), c.target);
        EXPECT_EQ(left_files(), (std::set<std::string>{"p.qep", "out.phy", "Qelevand_log.txt"}));
    }
}

// A file is in its own format already: a translation into it, a project
// onto itself among them, is refused and writes nothing.
TEST(Translator, ATranslationIntoTheSourceFormatIsRefused) {
    write_file("in.phy", "2 4\na         ACGT\nb         ACGA\n");
    write_file("in.meg", "#mega\n!Title t;\n#a ACGT\n#b ACGA\n");
    write_file("p.qep", dna_project);
    struct Case {
        const char *source, *target, *input, *output;
        std::string told;
    };
    const Case cases[] = {
        {"Phylip", "Phylip", "in.phy", "out.phy",
         "The target format \"Phylip\" is the source format: nothing is translated\n"},
        {"Qelevand", "Qelevand", "p.qep", "copy.qep",
         "The target format \"Qelevand\" is the source format: nothing is translated\n"},
        {"Qelevand", "Qelevand", "p.qep", "p.qep",
         "The output file \"p.qep\" is the input file: nothing is "
         "translated\n"},
        {"Mega", "Fasta", "in.meg", "out.txt",
         "The target format \"Fasta\" is none of Genepop, Phylip, Mega, Biosys, Tolmerix and Qelevand "
         "(written so): the output file would be written in Mega format, the source format: nothing is "
         "translated\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.source) + " " + c.target + " " + c.output);
        EXPECT_EQ(translate(c.source, c.target, c.input, c.output), 2);
        const std::string log = read_file("Qelevand_log.txt");
        EXPECT_TRUE(holds(log, c.told)) << log;
        EXPECT_FALSE(holds(log, "Reading")) << log;
        EXPECT_EQ(left_files(), (std::set<std::string>{"in.phy", "in.meg", "p.qep", "Qelevand_log.txt"}));
        EXPECT_EQ(read_file("p.qep"), dna_project);
        EXPECT_TRUE(
            holds(read_file("console.txt"), std::string("The translation of '") + c.input + "' failed"));
    }
}

TEST(Translator, ExternFilesBesideTheProject) {
    // The project lies in a folder of its own, away from the core directory
    // (the working directory), and names its files without a folder.
    std::filesystem::create_directory("data");
    write_file("data/haplotypes.txt", "h1 ACGT\nh2 ACGA\n");
    write_file("data/matrix.txt", "h1 h2\n0\n2.5 0\n");
    write_file("data/second.txt", "h2 1\nh1 1\n");
    write_file("data/p.qep", "[Profile]\nTitle=\"extern\"\nNbSamples=2\nGenotypicData=0\nDataType=DNA\n"
                             "LocusSeparator=NONE\n[Data]\n[[HaplotypeDefinition]]\nHaplListName=\"list\"\n"
                             "HaplList=EXTERN \"haplotypes.txt\"\n[[DistanceMatrix]]\nMatrixName=\"m\"\n"
                             "MatrixSize=2\nMatrixData=EXTERN \"matrix.txt\"\n[[Samples]]\n"
                             "SampleName=\"first\"\nSampleSize=2\nSampleData={\nh1 2\n}\n"
                             "SampleName=\"second\"\nSampleSize=2\nSampleData=EXTERN \"second.txt\"\n");
    ASSERT_EQ(translate("Qelevand", "Mega", "data/p.qep", "out.meg"), 0)
        << read_file("data/Qelevand_log.txt");
    EXPECT_EQ(read_file("out.meg"),
              "#mega\nTITLE:extern\n"
              "\"  As it is not possible to convert files containing more than one population\"\n"
              "\"  into MEGA format, original population samples have been merged into \"\n"
              "\"  a single population.\"\n\n"
              "#h10  ACGT\n#h11  ACGT\n#h20  ACGA\n#h12  ACGT\n\n\n\n"
              "0.000  \n2.500  2.500  \n0.000  0.000  2.500  \n");
    // The working copies made beside the project are gone.
    EXPECT_FALSE(std::filesystem::exists("data/p.res"));
}

TEST(Translator, Mega) {
    struct Case {
        std::string file;
        std::vector<std::string> sample_lines;
    };
    const Case read_cases[] = {
        {"#mega\nTITLE: x\n!comment line\n#seq1 ACG\"a comment\"T\n#seq2 AAAA\n",
         {"seq1 1 ACGT", "seq2 1 AAAA"}},
        // Interleaved blocks continue the sequences they name, after one
        // empty line or more.
        {"#mega\nTITLE: t\n\n#a AC\n#b GG\n\n#a GT\n#b TT\n", {"a 1 ACGT", "b 1 GGTT"}},
        {"#mega\n!Title t;\n\n#a AC\n#b GG\n\n\n#a GT\n#b TT\n\n\n\n#a CC\n#b AA\n",
         {"a 1 ACGTCC", "b 1 GGTTAA"}},
        // No title: the second line names the first sequence.
        {"#mega\n#No0909S ACGT\n#No0910S ACGA\n", {"No0909S 1 ACGT", "No0910S 1 ACGA"}},
        // A comment over two lines, and a sequence over several lines.
        {"#mega\n!Title t;\n#a AC\"a comment\n#on two lines\"GT\n#b\nGG\n  TT\n", {"a 1 ACGT", "b 1 GGTT"}},
        // The identity symbol stands for the first sequence's state, '.'
        // unless the format command names another.
        {"#mega\n!Title Wood mice;\n!Format DataType=DNA indel=- Identical=.;\n\n#No0909S ACGT-A\n"
         "#No0910S ..A.-.\n",
         {"No0909S 1 ACGT-A", "No0910S 1 ACAT-A"}},
        {"#mega\n!Title t;\n#a ACGT\n#b .G..\n", {"a 1 ACGT", "b 1 AGGT"}},
        {"#mega\n!Title t;\n!Format DataType=DNA\n  Identical = * Missing=?;\n#a AC.T\n#b *G**\n",
         {"a 1 AC.T", "b 1 AG.T"}},
    };
    int k = 0;
    for (const Case& c : read_cases) {
        SCOPED_TRACE(c.file);
        CaseDirectory dir(k++);
        write_file("in.meg", c.file);
        ASSERT_EQ(translate("Mega", "Qelevand", "in.meg", "out.qep"), 0);
        const std::string got = read_file("out.qep");
        std::string lines = "\t\t SampleSize=2\n\t\t SampleData={\n";
        for (const std::string& line : c.sample_lines)
            lines += line + "\n";
        EXPECT_TRUE(holds(got, lines + "       }\n")) << got;
        EXPECT_TRUE(holds(got, "#mega\n[Profile]\n\t Title=\"")) << got;
    }

    // Genotypic data give two sequences per individual and repetition; the
    // notes stand between double quotes, Mega's comments.
    CaseDirectory genotypic(k++);
    write_file("p.qep", "[Profile]\nTitle=\"g\"\nNbSamples=1\nGenotypicData=1\nGameticPhase=0\nDataType=DNA\n"
                        "LocusSeparator=NONE\n[Data]\n[[Samples]]\nSampleName=\"s\"\nSampleSize=4\n"
                        "SampleData={\nx 2 ACG\n ACT\n}\n");
    ASSERT_EQ(translate("Qelevand", "Mega", "p.qep", "out.meg"), 0);
    EXPECT_EQ(read_file("out.meg"),
              "#mega\nTITLE:g\n"
              "\"  The original data was of genotypic type and MEGA accepts only\"\n"
              "\"  haplotypic data. We have therefore made two dummy haplotypes with each\"\n"
              "\"  genotype.\"\n\n"
              "#x00  ACG\n#x01  ACT\n#x10  ACG\n#x11  ACT\n\n\n");

    // Data that hold a '.' (a state of standard data) declare another
    // identity symbol, and read back as they were.
    CaseDirectory dots(k++);
    write_file("p.qep",
               "[Profile]\nTitle=\"d\"\nNbSamples=1\nGenotypicData=0\nDataType=STANDARD\nMissingData='?'\n"
               "LocusSeparator=NONE\n[Data]\n[[Samples]]\nSampleName=\"s\"\nSampleSize=2\n"
               "SampleData={\nh1 1 AC.T\nh2 1 ACGT\n}\n");
    ASSERT_EQ(translate("Qelevand", "Mega", "p.qep", "out.meg"), 0) << read_file("Qelevand_log.txt");
    EXPECT_EQ(read_file("out.meg"), "#mega\nTITLE:d\n!Format Identical=~;\n\n#h10  AC.T\n#h20  ACGT\n\n\n");
    ASSERT_EQ(translate("Mega", "Qelevand", "out.meg", "back.qep"), 0) << read_file("Qelevand_log.txt");
    EXPECT_TRUE(holds(read_file("back.qep"), "SampleData={\nh10 1 AC.T\nh20 1 ACGT\n"))
        << read_file("back.qep");
}

// Comments between double quotes or square brackets, and commands, stand
// anywhere: inside a sequence line and running onto the next, between two
// blocks, after an empty line. The title is the text of Mega's title command.
TEST(Translator, MegaCommentsAndCommandsWhereverTheyStand) {
    struct Case {
        std::string file;
        std::vector<std::string> sample_lines;
    };
    const Case cases[] = {
        {"#mega\n!Title t;\n#a TAG-T[ref 0,\n  two lines]-AACGTTGCATGCATGCAA\n"
         "#b TAGGTAAACGTTGCATGCATGCAA\n",
         {"a 1 TAG-T-AACGTTGCATGCATGCAA", "b 1 TAGGTAAACGTTGCATGCATGCAA"}},
        {"#mega\n!Title t;\n[a comment\nover two lines]\n#a[first] AC[y]GT\n#b GG\"q\"TT\n",
         {"a 1 ACGT", "b 1 GGTT"}},
        {"#mega\n!Title t;\n\n#a AC\n#b GG\n\n\"a comment between the blocks\"\n#a GT\n#b TT\n\n[and one\n"
         "over two lines]\n\n#a CC\n#b AA\n",
         {"a 1 ACGTCC", "b 1 GGTTAA"}},
        {"#mega\n!Title t;\n#a ACGT\n\n!Format DataType=DNA;\n#b ACGA\n#c ACGG\n",
         {"a 1 ACGT", "b 1 ACGA", "c 1 ACGG"}},
        {"#mega\n!Title t;\n#a ACGT\n!Format\n  DataType=DNA;\n#b ACGA\n\n!Gene=one;\n#a AA\n#b CC\n",
         {"a 1 ACGTAA", "b 1 ACGACC"}},
        // A declared identity symbol is a site of the sequences.
        {"#mega\n!Title t;\n!Format Identical=^;\n#a ACGT\n#b ^^A^\n", {"a 1 ACGT", "b 1 ACAT"}},
    };
    int k = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        CaseDirectory dir(k++);
        write_file("in.meg", c.file);
        const std::string got = imported(FORMAT_MEGA, "in.meg");
        std::string lines =
            "\t\t SampleSize=" + std::to_string(c.sample_lines.size()) + "\n\t\t SampleData={\n";
        for (const std::string& line : c.sample_lines)
            lines += line + "\n";
        EXPECT_TRUE(holds(got, lines + "       }\n")) << got;
        EXPECT_TRUE(holds(got, "\t Title=\"t\"\n")) << got;
    }
}

namespace {
// Mega files that the test lays out from sequences it knows, in every layout
// the grammar allows, with comments before, inside and after every part.
struct MegaSequence {
    std::string name;
    std::string sites;
};

const std::vector<MegaSequence> mega_sequences = {
    {"No0909S", "ACGTGA-TCA?G"},
    {"No0910S", "ACGAGA-TCAAG"},
    {"x_3", "TCGTGGATCN?G"},
};
// The lower triangle between them: the row of the k-th sequence.
const std::vector<std::vector<std::string>> mega_distances = {{}, {"0.25"}, {"0.5", "1.75"}};

struct MegaLayout {
    const char* name = "";
    // The title's part of the file, "%c" where a comment may stand, and the
    // title the project gets.
    std::string title_part = {};
    std::string title = {};
    // Further commands before the sequences.
    std::string commands = {};
    // Written before each "#" and its name, and before the first one only.
    std::string indent = {};
    std::string lead = {};
    // The sequences of a block on one line.
    bool one_line = false;
    int blocks = 1;
    // The lines of the sites of a sequence in a block.
    int lines = 1;
    // Written for a state of the first sequence repeated by a later one (0
    // none); declared by "!Format" unless it is '.'.
    char identical = 0;
    bool matrix = false;
};

// The comments put where a layout has "%c", in turn: of both kinds, over
// several lines, holding the other kind's marks, an empty line, or what
// would read as a sequence.
class MegaComments {
  public:
    explicit MegaComments(bool on) : on_(on) {}
    std::string operator()() {
        static const char* const comments[] = {"[c]",
                                               "\"q\"",
                                               "[over\ntwo lines]",
                                               "\"field\n#x comment\"",
                                               "[a \"quote inside]",
                                               "\"a [bracket inside\"",
                                               "[an empty line\n\ninside]",
                                               "[\n#y ACGT\n]"};
        return on_ ? comments[k_++ % std::size(comments)] : "";
    }
    std::string expand(const std::string& text) {
        std::string out;
        for (std::size_t at = 0; at < text.size(); ++at)
            if (text.compare(at, 2, "%c") == 0) {
                out += (*this)();
                ++at;
            } else {
                out += text[at];
            }
        return out;
    }

  private:
    bool on_;
    std::size_t k_ = 0;
};

std::string mega_file(const MegaLayout& l, bool comments) {
    std::string file = "%c#mega%c\n" + l.title_part + "\n" + l.commands;
    if (l.identical && l.identical != '.')
        file += "!Format%c DataType=DNA %c Identical=" + std::string(1, l.identical) + "%c;\n";
    const std::size_t length = mega_sequences.front().sites.size();
    const std::size_t per_block = length / static_cast<std::size_t>(l.blocks);
    for (int b = 0; b < l.blocks; ++b) {
        if (b > 0) file += "%c\n\n";
        for (std::size_t k = 0; k < mega_sequences.size(); ++k) {
            std::string sites = mega_sequences[k].sites.substr(b * per_block, per_block);
            for (std::size_t s = 0; k > 0 && l.identical && s < sites.size(); ++s)
                if (sites[s] == mega_sequences[0].sites[b * per_block + s]) sites[s] = l.identical;
            file += l.indent + (b == 0 && k == 0 ? l.lead : "") + "%c#" + mega_sequences[k].name + "%c ";
            // The sites over `lines` lines, a comment inside each.
            const std::size_t per_line = sites.size() / static_cast<std::size_t>(l.lines);
            for (int n = 0; n < l.lines; ++n) {
                const std::string part = sites.substr(n * per_line, per_line);
                file += (n ? "%c\n  " : "") + part.substr(0, 1) + "%c" + part.substr(1);
            }
            file += l.one_line ? "%c " : "%c\n";
        }
        if (l.one_line) file += "\n";
    }
    if (l.matrix) {
        file += "%c\n\n";
        for (const auto& row : mega_distances)
            if (!row.empty()) {
                for (const std::string& d : row)
                    file += d + " %c ";
                file += "\n";
            }
    }
    return MegaComments(comments).expand(file + "%c\n");
}
} // namespace

// Every layout of a Mega file, with line feeds or carriage returns and line
// feeds, with comments or without, reads as the sequences the test laid out,
// through the reader of a run.
TEST(Translator, MegaLayoutsReadAsTheSequencesLaidOut) {
    const std::string wood = "!Title%c wood %c mice%c;";
    const MegaLayout layouts[] = {
        {.name = "commands", .title_part = wood, .title = "wood mice"},
        {.name = "title line of older files", .title_part = "TITLE:%c wood mice%c", .title = "wood mice"},
        {.name = "title over a comment of two lines",
         .title_part = "!Title wood [field\n#x comment] mice;",
         .title = "wood mice"},
        {.name = "no title"},
        {.name = "title holding #", .title_part = "!Title Markers #1%c;", .title = "Markers _1"},
        // Only the format command declares symbols.
        {.name = "symbols named outside the format command",
         .title_part = "!Title Markers (Identical=G tested)%c;",
         .title = "Markers (Identical=G tested)",
         .commands = "!Description%c Identical=A Missing=C;\n"},
        {.name = "first sequence indented", .title_part = wood, .title = "wood mice", .indent = "  "},
        {.name = "first sequence after a comment", .title_part = wood, .title = "wood mice", .lead = "[c]"},
        {.name = "first sequence after a quoted comment",
         .title_part = wood,
         .title = "wood mice",
         .lead = "\"c\""},
        {.name = "first sequence ending a comment of two lines",
         .title_part = wood,
         .title = "wood mice",
         .lead = "[c\nd]"},
        {.name = "sequences on one line", .title_part = wood, .title = "wood mice", .one_line = true},
        {.name = "interleaved blocks", .title_part = wood, .title = "wood mice", .blocks = 3},
        {.name = "sites over several lines", .title_part = wood, .title = "wood mice", .lines = 3},
        {.name = "identity symbol", .title_part = wood, .title = "wood mice", .identical = '.'},
        {.name = "declared identity symbol", .title_part = wood, .title = "wood mice", .identical = '^'},
        {.name = "distance matrix", .title_part = wood, .title = "wood mice", .matrix = true},
        {.name = "everything at once",
         .title_part = "TITLE: wood mice",
         .title = "wood mice",
         .commands = "!Gene%c=one;\n",
         .indent = "  ",
         .lead = "[c\nd]",
         .blocks = 2,
         .lines = 2,
         .identical = '^',
         .matrix = true},
    };
    std::vector<std::string> expected;
    for (const MegaSequence& s : mega_sequences)
        expected.push_back(s.name + " " + s.sites + " 1");
    int k = 0;
    for (const MegaLayout& l : layouts)
        for (const bool comments : {false, true})
            for (const char* line_end : {"\n", "\r\n"}) {
                const std::string file =
                    std::regex_replace(mega_file(l, comments), std::regex("\n"), std::string(line_end));
                SCOPED_TRACE(std::string(l.name) + "\n" + file);
                CaseDirectory dir(k++);
                write_file("in.meg", file);
                write_file("back.qep", imported(FORMAT_MEGA, "in.meg"));
                ReadBack back("back.qep");
                EXPECT_EQ(back.result, 1) << read_file("back.qep");
                if (back.result != 1) continue;
                EXPECT_EQ(std::string(back.project.profile.Title.c_str()), l.title);
                EXPECT_EQ(haplotype_entries(back.project), std::vector<std::vector<std::string>>{expected});
                const DistMat& d = back.project.distance_matrix;
                EXPECT_EQ(d.size, l.matrix ? 3 : 0);
                for (int i = 0; i < d.size && l.matrix; ++i) {
                    EXPECT_EQ(std::string(d.labels[i].c_str()),
                              mega_sequences[static_cast<std::size_t>(i)].name);
                    for (int j = 0; j < i; ++j)
                        EXPECT_DOUBLE_EQ(
                            d(i, j),
                            std::stod(
                                mega_distances[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)]));
                }
            }
}

// A project cannot hold '#' in its title (it begins a comment, which would
// lose the rest of the title and its closing quote): each becomes '_'. A
// double quote would end the title: the GenePop reader writes a blank for
// it, the Biosys and Tolmerix readers drop it. The Mega reader changes '#'
// as well (above), and the Mega writer writes the marks of a comment as a
// single quote and parentheses. The log gives every change.
TEST(Translator, TitlesChangedAreLogged) {
    write_file("gA.pop", "1 A\nh1 1\n");
    write_file("m.dis", "h1\n0\n");
    // The Tolmerix fields, which the other readers do not read.
    const auto tolmerix = [](imp_exp& t) {
        t.tolmerix_matrix_file = "m.dis";
        t.tolmerix_population_name = "g";
    };
    const std::string hash = "\"#\"", quote = "a double quote";
    for (const auto& [format, title, source, held, what] :
         {std::tuple{FORMAT_GENEPOP, "Markers #1", "Markers #1", "Markers _1", hash},
          std::tuple{FORMAT_BIOSYS, "Markers #1", "Markers #1", "Markers _1", hash},
          std::tuple{FORMAT_TOLMERIX, "Markers #1", "Markers #1", "Markers _1", hash},
          std::tuple{FORMAT_GENEPOP, "Markers \"A\" 1", "Markers \"A\" 1", "Markers  A  1", quote},
          std::tuple{FORMAT_BIOSYS, "Markers \"A\" 1", "Markers \"A\" 1", "Markers A 1", quote},
          std::tuple{FORMAT_TOLMERIX, "Markers \"A\" #1", "Markers \"A\" #1", "Markers A _1",
                     hash + " or " + quote}}) {
        SCOPED_TRACE(source);
        const std::string file = format == FORMAT_GENEPOP  ? "in.gen"
                                 : format == FORMAT_BIOSYS ? "in.bio"
                                                           : "in.tol";
        write_file("in.gen", std::string(title) + "\nL1\nPop\na, 0101\n");
        write_file("in.bio", std::string(title) +
                                 "\nNOTU=1, NLOC=2\nSTEP DATA\nDATYP=1\n(A7,3X,2(1X,A2,A2))\np\n"
                                 "ind1       0102 0303\nNEXT\n");
        write_file("in.tol", "1 " + std::string(title) + "\nA\n");
        const std::string project = imported(format, file, tolmerix);
        EXPECT_TRUE(holds(read_file("Qelevand_log.txt"),
                          std::string("\t\tThe title \"") + source + "\" is written \"" + held +
                              "\": a project cannot hold " + what + " in a title\n"))
            << read_file("Qelevand_log.txt");
        write_file("back.qep", project);
        ReadBack back("back.qep");
        ASSERT_EQ(back.result, 1) << project;
        EXPECT_EQ(words_of(back.project.profile.Title.c_str()), words_of(held));
    }

    write_file("p.qep", "[Profile]\nTitle=\"m [2020] 'b'\"\nNbSamples=1\nGenotypicData=0\nDataType=DNA\n"
                        "LocusSeparator=NONE\n[Data]\n[[Samples]]\nSampleName=\"s\"\nSampleSize=1\n"
                        "SampleData={\nh1 1 AC\n}\n");
    LogCapture log;
    Project project;
    imp_exp translator;
    translator.project = &project;
    std::ostringstream out;
    ASSERT_EQ(translator.export_data(FORMAT_MEGA, "p.qep", "out.meg", out, "scratch.txt"), 1) << log.text();
    EXPECT_TRUE(holds(out.str(), "#mega\nTITLE:m (2020) 'b'\n")) << out.str();
    EXPECT_TRUE(holds(log.text(),
                      "\t\tThe title \"m [2020] 'b'\" is written \"m (2020) 'b'\": a MEGA file reads "
                      "text between double quotes or square brackets as a comment\n"))
        << log.text();
}

TEST(Translator, MegaRefusedWithTheLine) {
    const std::string at = "Mega file \"in.meg\", line ";
    const std::string state = ", which is not a sequence state (a letter, a digit, or one of - ? . * ~ +)";
    expect_import_refused(
        FORMAT_MEGA, "in.meg",
        {// A byte of a letter of another alphabet, or a bracket that no
         // comment opened, is no site.
         {"#mega\n!Title t;\n#a ACGTA\n#b AC\xc3\xa9TA\n", at + "4: column 6 holds \"\xc3\xa9\"" + state},
         {"#mega\n!Title t;\n#a ACGTA\n#b ACG\n  T]A\n", at + "5: column 4 holds \"]\"" + state},
         {"#mega\n!Title t;\n#a AC[GT\n#b GGTT\n",
          at + "3: the comment that a square bracket opens on this line is not closed"},
         {"#mega\n!Title t;\n# ACGT\n", at + "3: the sequence of this line has no name"},
         // After an empty line: a further block, or the rows of a distance
         // matrix, one for each sequence but the first.
         {"#mega\n!Title t;\n#a ACGT\n#b ACGA\n\nACGT\n",
          at + "6: the line follows an empty line, which ends a block of sequences, but is neither a "
               "sequence (\"#\" and a name) nor a row of numbers of a distance matrix"},
         {"#mega\n!Title t;\n#a TTGT\n#b ACGT\n\n1\n#c TTGT\n",
          at + "7: a sequence is named after the rows of the distance matrix, which begin on line 6"},
         {"#mega\n!Title t;\n#a TTGT\n#b ACGT\n\n1\nx\n",
          at + "7: the line is not a row of numbers of the distance matrix, which begins on line 6"},
         {"#mega\n!Title t;\n#a TTGT\n#b ACGT\n#c ACGA\n\n1.0\n",
          at + "7: the distance matrix that begins on this line has 1 rows where the 3 sequences need 2 "
               "(one for each sequence but the first)"},
         {"#mega\n!Title t;\n#a TTGT\n#b ACGT\n\n1.0\n2.0 3.0\n",
          at + "6: the distance matrix that begins on this line has 2 rows where the 2 sequences need 1 "
               "(one for each sequence but the first)"},
         {"#mega\n!Title t;\n#a TTGT\n#b ACGT\n#c ACGA\n\n1.0\n2.0\n",
          at + "8: the row of the sequence \"c\" holds 1 distances where it needs 2"},
         // A file begins with the keyword; before the sequences stand
         // commands and the title line alone.
         {"#a ACGT\n#b ACGA\n#c ACGG\n",
          at + "1: column 1 holds \"#a\", but a Mega file begins with the keyword \"#mega\""},
         {"", at + "1: the file is empty; a Mega file begins with the keyword \"#mega\""},
         {"#mega\nwood mice\n#a ACGT\n#b ACGA\n",
          at +
              "2: column 1 holds \"wood\", which is none of the parts of a Mega file before its sequences: a "
              "command (\"!\" to \";\"), a sequence (\"#\" and its name) or the title line (\"TITLE:\")"},
         {"#mega [c] x #a ACGT\n#b ACGA\n",
          at + "1: column 11 holds \"x\", which is none of the parts of a Mega file before its sequences: a "
               "command (\"!\" to \";\"), a sequence (\"#\" and its name) or the title line (\"TITLE:\")"},
         // A symbol that no format command declares is no site.
         {"#mega\n!Title t (Missing=%);\n#a AC%T\n#b ACGT\n", at + "3: column 6 holds \"%\"" + state},
         // One symbol declared for two meanings.
         {"#mega\n!Title t;\n!Format DataType=DNA\n Missing=* Identical=*;\n#a AC*T\n#b ACGT\n",
          at + "3: the format command declares \"*\" both as the identity symbol and as the missing-data "
               "symbol"},
         {"#mega\n!Title t;\n!Format Indel=- Missing=-;\n#a AC-T\n#b ACGT\n",
          at + "3: the format command declares \"-\" both as the missing-data symbol and as the indel "
               "symbol"},
         // One meaning declared twice with two symbols (the first stood),
         // on one line, over two, in two commands.
         {"#mega\n!Title t;\n!Format Missing=? Missing=N;\n#a ACNT\n#b ACGT\n",
          at + "3: the format command declares the missing-data symbol \"N\", which line 3 declares \"?\""},
         {"#mega\n!Title t;\n!Format DataType=DNA Missing=?\n  Missing=N;\n#a ACNT\n#b ACGT\n",
          at + "4: the format command declares the missing-data symbol \"N\", which line 3 declares \"?\""},
         {"#mega\n!Title t;\n!Format Identical=.;\n#a ACGT\n!Format Identical=*;\n#b *.GT\n",
          at + "5: the format command declares the identity symbol \"*\", which line 3 declares \".\""},
         // A symbol is one character: "NN" took its first alone.
         {"#mega\n!Title t;\n!Format DataType=DNA\n Missing=NN;\n#a ACNT\n#b ACGT\n",
          at + "4: the format command declares the missing-data symbol \"NN\", which is not one character"}});
    expect_refused(
        "Mega", "in.meg",
        {{"#mega\n!Title t;\n#a ACGT\n#b GGTT\n\n#a AC\n#b G\n",
          at + "4: the sequence \"b\" holds 5 sites where \"a\" holds 6"},
         {"#mega\n!Title t;\n#a ACGT\n#b GGT\n",
          at + "4: the sequence \"b\" holds 3 sites where \"a\" holds 4"},
         {"#mega\n!Title t;\n#a AC\"GT\n#b GGTT\n",
          at + "3: the comment that a double quote opens on this line is not closed"},
         {"#mega\n!Title t;\n#a AC.T\n#b ACGT\n",
          at + "3: the first sequence holds the identity symbol \".\" at site 3, where no sequence "
               "before it gives a state"},
         {"#mega\n!Title t;\n\"no sequence\"\n", at + "3: the file names no sequence (\"#\" and a name)"},
         // A file of distances alone: its names hold no site, which the
         // project it would make refuses on a line of its own.
         {"#mega\n!Title t;\n!Format DataType=distance;\n#a\n#b\n#c\n\n1.0\n2.0 3.0\n",
          at + "4: the sequence \"a\" holds no site (a Mega file of distances without sequences cannot be "
               "translated)"}});
}

// The symbols that "!Format" declares for missing data, indels and gaps are
// the project's own missing-data character '?' and indel '-': a file that
// declares them reads as the same file written with '?' and '-'.
TEST(Translator, MegaDeclaredSymbolsReadAsTheProjectsOwn) {
    struct Case {
        const char* format;
        std::string a, b;
        // The same sequences written with the project's own symbols.
        std::string held_a, held_b;
    };
    const Case cases[] = {
        {"DataType=DNA Missing=%", "ACGTACGTAC", "ACGTAC%TAC", "ACGTACGTAC", "ACGTAC?TAC"},
        {"DataType=DNA Indel=@", "ACGTACGTAC", "ACG@ACGTAC", "ACGTACGTAC", "ACG-ACGTAC"},
        {"Gap=@ Missing=%", "AC@T%", "%C@TA", "AC-T?", "?C-TA"},
        // The identity symbol repeats a declared symbol of the first sequence.
        {"Missing=% Indel=@ Identical=.", "AC%T@", "T..G.", "AC?T-", "TC?G-"},
        // A '.' declared for missing data is no identity symbol.
        {"Missing=.", "AC.T", "A..T", "AC?T", "A??T"},
        // A symbol declared again as it was.
        {"Missing=% DataType=DNA\n Missing = %", "AC%T", "A%%T", "AC?T", "A??T"},
    };
    int k = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        CaseDirectory dir(k++);
        write_file("declared.meg", "#mega\n!Title t;\n!Format " + std::string(c.format) + ";\n#a " + c.a +
                                       "\n#b " + c.b + "\n");
        write_file("held.meg", "#mega\n!Title t;\n#a " + c.held_a + "\n#b " + c.held_b + "\n");
        write_file("declared.qep", imported(FORMAT_MEGA, "declared.meg"));
        write_file("held.qep", imported(FORMAT_MEGA, "held.meg"));
        ReadBack declared("declared.qep"), held("held.qep");
        ASSERT_EQ(declared.result, 1) << read_file("declared.qep");
        ASSERT_EQ(held.result, 1) << read_file("held.qep");
        EXPECT_EQ(haplotype_entries(declared.project),
                  (std::vector<std::vector<std::string>>{{"a " + c.held_a + " 1", "b " + c.held_b + " 1"}}));
        EXPECT_EQ(haplotype_entries(declared.project), haplotype_entries(held.project));
        EXPECT_EQ(declared.project.profile.MissingData, '?');
    }
}

// A command that no ';' closes ends with its line, as before, and the log
// now says so with the line: a "!" typed for "#" loses that sequence.
TEST(Translator, MegaCommandThatNoSemicolonClosesIsLogged) {
    write_file("in.meg", "#mega\n!Title t;\n#a ACGAACGA\n#c ACGTACGA\n!b ACGAACGA\n");
    const std::string got = imported(FORMAT_MEGA, "in.meg");
    EXPECT_TRUE(holds(got, "\t\t SampleSize=2\n\t\t SampleData={\na 1 ACGAACGA\nc 1 ACGTACGA\n       }\n"))
        << got;
    const std::string warning =
        "\t\tWarning: Mega file \"in.meg\", line 5: no \";\" closes the command that \"!\" "
        "begins on this line; it is read as ending with its line\n";
    EXPECT_TRUE(holds(read_file("Qelevand_log.txt"), "\tReading  in.meg ...\n" + warning + "\tdone.\n"))
        << read_file("Qelevand_log.txt");

    // A command over several lines up to its ';' is no such command.
    CaseDirectory closed(0);
    write_file("in.meg", "#mega\n!Title t;\n!Format\n  DataType=DNA;\n#a ACGT\n#b ACGA\n");
    imported(FORMAT_MEGA, "in.meg");
    EXPECT_FALSE(holds(read_file("Qelevand_log.txt"), "Warning")) << read_file("Qelevand_log.txt");
}

TEST(Translator, MegaRefusesSeveralCharactersPerLocus) {
    write_file("data.txt", genepop_file);
    write_file("out.meg", "older\n");
    EXPECT_EQ(translate("Genepop", "Mega", "data.txt", "out.meg", {"1"}), 2);
    EXPECT_EQ(read_file("out.meg"), "  Impossible to write this data into MEGA format, because each\n"
                                    "  character is supposed to be a single allele.\n");
    EXPECT_EQ(left_files(), (std::set<std::string>{"data.txt", "out.meg", "Qelevand_log.txt"}));
}

TEST(Translator, BiosysFormatStatements) {
    struct Case {
        int type;
        const char* statement;
        int name_width, skip;
        std::vector<std::vector<int>> lines; // loci, blanks, width1, width2, value width
        bool error;
    };
    const Case cases[] = {
        {1, "(A7,3X,2(1X,A2,A2))", 7, 3, {{2, 1, 2, 2, 0}}, false},
        {1, "A7, 3X, 2(1X,A2,2) / 3(2X,A3,A3)", 7, 3, {{2, 1, 2, 2, 0}, {3, 2, 3, 3, 0}}, false},
        {1, "(3X,2(1X,A2,A2))", 0, 3, {{2, 1, 2, 2, 0}}, true},
        {2, "(3X,2(1X,A2,A2,1X,I3))", 0, 3, {{2, 1, 2, 2, 3}}, false},
        {2, "(3X,2(1X,A2,A2,I3))", 0, 3, {{2, 1, 2, 2, 3}}, true},
        {3, "(8X,4(1X,A1,A1,1X,F5.3))", 0, 8, {{4, 1, 1, 1, 5}}, false},
        {1,
         "(A7,1(1X,A1,A1)/1(1X,A1,A1)/1(1X,A1,A1)/1(1X,A1,A1)/1(1X,A1,A1)/1(1X,A1,A1)/1(1X,A1,A1)/"
         "1(1X,A1,A1)/1(1X,A1,A1)/1(1X,A1,A1))",
         7, 0, std::vector<std::vector<int>>(10, {1, 1, 1, 1, 0}), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.statement);
        const BiosysFormat f = c.type == 1   ? imp_exp::read_format1(c.statement)
                               : c.type == 2 ? imp_exp::read_format2(c.statement)
                                             : imp_exp::read_format3(c.statement);
        EXPECT_EQ(f.name_width, c.name_width);
        EXPECT_EQ(f.skip, c.skip);
        EXPECT_EQ(f.error, c.error);
        std::vector<std::vector<int>> lines;
        for (const BiosysFormat::Line& l : f.lines)
            lines.push_back({l.loci, l.blanks, l.width1, l.width2, l.value_width});
        EXPECT_EQ(lines, c.lines);
    }
}

TEST(Translator, BiosysRead) {
    struct Case {
        std::string file;
        std::vector<std::string> parts;
    };
    const std::string head = "A title\nNOTU=1, NLOC=2, NALL=4, CRT;\n(2(1X,A7))\nLA LB\nSTEP DATA:\n";
    const Case cases[] = {
        {head + "DATYP=1,ALPHA\n(A7,3X,2(1X,A2,A2))\npop one\nind1       0102 0303\nNEXT\nEND;\n",
         {"\t NbSamples=1\n", "#There are 2 loci, \n", "#\tformat of line number 0 : 2 loci, (1X, A2, A2)\n",
          "#The given number of loci is compatible with the actual number of loci\n",
          "\t\t SampleName=\"pop one\"\n\t\t SampleSize= 1\n\t\t SampleData={\nind1 1 01 03 \n\t\t 02 03 "
          "\n}\n"}},
        // Each "/" of the statement reads the next line of a record from its start.
        {head + "DATYP=1\n(A7,3X,1(1X,A2,A2)/1(1X,A2,A2))\np\nind1       0102\n 0304\nNEXT\n",
         {"\nind1 1 01 03 \n\t\t 02 04 \n}\n"}},
        {"T\nNOTU=3, NLOC=5, NALL=12, CRT;\nSTEP DATA\nDATYP=2\n(3X,2(1X,A2,A2,1X,I3))\nnorth\n"
         "    0101   3 0102   1\n",
         {"\t NbSamples=3\n", "#We have 5 loci, \n", "#!!!!Nb of Loci is not compatible!!!\n",
          "\t\t SampleName=\"north\"\n\t\t SampleSize=4\n\t\t SampleData={\n"
          "ind1   1   01\n             01\nind2   1   01\n             01\nind3   1   01\n             01\n"
          "ind4   1   01\n             02\n}\n"}},
    };
    int k = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        CaseDirectory dir(k++);
        write_file("in.bio", c.file);
        const std::string got = imported(FORMAT_BIOSYS, "in.bio");
        for (const std::string& part : c.parts)
            EXPECT_TRUE(holds(got, part)) << part << "\nnot in\n" << got;
    }
}

TEST(Translator, BiosysNamesWithBlanks) {
    // Names fill their 7 columns with blanks inside and after them.
    write_file("in.bio", "T\nNOTU=1, NLOC=2\nSTEP DATA\nDATYP=1\n(A7,3X,2(1X,A2,A2))\nlake\n"
                         "ind 12     0102 0303\nb 7 c      0101 0203\nNEXT\nEND;\n");
    ASSERT_EQ(translate("Biosys", "Qelevand", "in.bio", "out.qep"), 0) << read_file("Qelevand_log.txt");
    LogCapture log;
    ReadBack back("out.qep");
    ASSERT_EQ(back.result, 1) << read_file("out.qep");
    EXPECT_EQ(individuals(back.project),
              (std::vector<std::vector<std::string>>{{"ind12 1 | 01 03 | 02 03", "b7c 1 | 01 02 | 01 03"}}));
    EXPECT_FALSE(holds(log.text(), "WARNING")) << log.text();
}

TEST(Translator, BiosysCountsBounded) {
    // No individual is made for a count that takes a population past what
    // a project can hold.
    const std::string at = "Biosys file \"in.bio\", line ";
    const std::string head = "T\nNOTU=1, NLOC=1\nSTEP DATA\n";
    expect_refused(
        "Biosys", "in.bio",
        {{head + "DATYP=2\n(3X,1(1X,A2,A2,1X,I9))\nnorth\n    0101 999999999\n",
          at + "7: the count \"999999999\" takes the population past the 249999 individuals a "
               "project can hold"},
         {head + "DATYP=2\n(3X,2(1X,A2,A2,1X,I6))\nnorth\n    0101 200000 0102 100000\n",
          at + "7: the count \"100000\" takes the population past the 249999 individuals a project "
               "can hold"},
         {head + "DATYP=3\n(3X,1(1X,A2,A2,1X,F4.3))\nwest\nN=      999999999\n    0101 1000\n",
          at + "7: the sample size \"999999999\" is larger than a project can hold (249999)"}});
}

TEST(Translator, AMemoryFailureEndsTheTranslationCleanly) {
    // Mantel matrices too large for any memory, their block followed by
    // enough lines to hold them on the face of it.
    std::string project = microsat_project +
                          "[[Structure]]\nStructureName=\"s\"\nNbGroups=1\nGroup={\n\"one\"\n\"two\"\n}\n"
                          "[[Mantel]]\nMatrixSize=600000\nMatrixNumber=2\nYMatrix=\"fst\"\nDistMatMantel={\n";
    for (int k = 0; k < 300001; ++k)
        project += "0\n";
    write_file("p.qep", project + "}\n");
    write_file("out.gen", "kept\n");
    EXPECT_EQ(translate("Qelevand", "Genepop", "p.qep", "out.gen"), 2);
    const std::string log = read_file("Qelevand_log.txt");
    EXPECT_TRUE(
        holds(log, " #[MEMORY # 1] from function \"Mantel::newReadmatrixData()\" : not enough memory\n"))
        << log;
    EXPECT_TRUE(holds(log, "\nThe translation ends: not enough memory.\n")) << log;
    EXPECT_EQ(read_file("out.gen"), "kept\n");
    EXPECT_EQ(left_files(), (std::set<std::string>{"p.qep", "out.gen", "Qelevand_log.txt"}));
}

namespace {
// translate() on a disk that holds only a few kilobytes of each file the
// program writes: writes past that fail (EFBIG, as they would with ENOSPC
// on a full disk) instead of ending the program.
// The translation with the files of the program limited to `blocks` of 512
// bytes, the signal of a file past the limit ignored: a disk that fills up.
int translate_on_a_small_disk(const std::string& source, const std::string& target, const std::string& input,
                              const std::string& output, long long blocks = 64) {
    write_file("qel_run.txt", "\ntranslate\n" + source + "\n" + target + "\n" + input + "\n" + output + "\n");
    const int pid =
        start_program({"/bin/sh", "-c", "trap '' XFSZ; ulimit -f " + std::to_string(blocks) + "; exec \"$0\"",
                       QELECORE64_PATH},
                      -1, "console.txt", "console_errors.txt");
    return wait_program(pid, std::chrono::seconds(60));
}
} // namespace

// A Mega file with a distance matrix grows as the square of its sequences
// (63 GB for 123,456 copies, written for hours before a full disk ended the
// translation): a file larger than the room its folder has (here a limit of
// the file size, as a run's room for its kept null distributions is a limit
// of its memory) is refused before anything is written, naming both; a file
// that fits is written.
TEST(Translator, AMegaMatrixLargerThanItsFolderHasRoomForIsRefused) {
    write_file("p.qep", "[Profile]\nTitle=\"room\"\nNbSamples=1\nGenotypicData=0\nDataType=DNA\n"
                        "LocusSeparator=NONE\n[Data]\n[[DistanceMatrix]]\nMatrixName=\"m\"\nMatrixSize=2\n"
                        "MatrixData={\nh1 h2\n0\n0.5 0\n}\n[[Samples]]\nSampleName=\"s\"\nSampleSize=400\n"
                        "SampleData={\nh1 200 ACGT\nh2 200 ACGA\n}\n");
    // By the format: rows 1 to 399 of distances "0.500" in fields of 5 and
    // two blanks, a line end each; 400 sequences of a "#", their name (h1 or
    // h2 and the copy's number, 0 to 199), two blanks, 4 sites and a line end.
    long long need = 7LL * (399 * 400 / 2) + 399;
    for (int r = 0; r < 200; ++r)
        need += 2 * (1 + 2 + static_cast<long long>(std::to_string(r).size()) + 2 + 4 + 1);
    ASSERT_EQ(need, 563979);
    ASSERT_EQ(translate("Qelevand", "Mega", "p.qep", "whole.meg"), 0) << read_file("Qelevand_log.txt");
    const auto size = static_cast<long long>(std::filesystem::file_size("whole.meg"));
    EXPECT_GE(size, need);
    EXPECT_LT(size, need + 100);

    // A limit of 256,000 bytes: the need rounded up, the room down.
    write_file("out.meg", "kept\n");
    EXPECT_EQ(translate_on_a_small_disk("Qelevand", "Mega", "p.qep", "out.meg", 500), 2);
    const std::string log = read_file("Qelevand_log.txt");
    EXPECT_TRUE(holds(log, "\t\tImpossible to write this data into MEGA format, because the file with its "
                           "distance matrix would take at least 564 KB, where its folder has 256 KB left: "
                           "nothing is written\n"))
        << log;
    EXPECT_FALSE(holds(log, "Writing")) << log;
    EXPECT_EQ(read_file("out.meg"), "kept\n");
    EXPECT_FALSE(file_exists("out.meg.part"));

    // Room for the whole file: it is written.
    EXPECT_EQ(translate_on_a_small_disk("Qelevand", "Mega", "p.qep", "out.meg", (size + 511) / 512), 0)
        << read_file("Qelevand_log.txt");
    EXPECT_EQ(read_file("out.meg"), read_file("whole.meg"));
}

TEST(Translator, ATargetThatCannotBeWrittenWholeIsNotWritten) {
    // 100,000 gene copies: a GenePop target of over a megabyte from a
    // project of a few lines.
    const std::string project = "[Profile]\nTitle=\"many\"\nNbSamples=1\nGenotypicData=0\nDataType=STANDARD\n"
                                "LocusSeparator=WHITESPACE\n[Data]\n[[Samples]]\nSampleName=\"s\"\n"
                                "SampleSize=100000\nSampleData={\nh1 60000 a x\nh2 40000 b y\n}\n";
    struct Case {
        const char* what;
        bool small_disk;
        std::string target;
        const char* before; // the target's text before the translation; null: none
        const char* why;
    };
    const Case cases[] = {
        {"a full disk", true, "out.gen", nullptr, "the file could not be written whole (is the disk full?)"},
        {"a full disk, a target there before", true, "out.gen", "kept\n",
         "the file could not be written whole (is the disk full?)"},
        {"a folder that does not exist", false, "none/out.gen", nullptr, "no file can be made in its folder"},
        {"a device", false, "/dev/full", nullptr, "the name is not a file"},
    };
    int k = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CaseDirectory dir(k++);
        write_file("p.qep", project);
        if (c.before) write_file(c.target, c.before);
        const int status = c.small_disk ? translate_on_a_small_disk("Qelevand", "Genepop", "p.qep", c.target)
                                        : translate("Qelevand", "Genepop", "p.qep", c.target);
        EXPECT_EQ(status, 2);
        const std::string log = read_file("Qelevand_log.txt");
        EXPECT_TRUE(holds(log, "    Writing  " + c.target + "... failed: " + c.why + "\n")) << log;
        EXPECT_FALSE(holds(log, "... done.")) << log;
        EXPECT_TRUE(holds(read_file("console.txt"), "The translation of 'p.qep' failed"))
            << read_file("console.txt");
        if (c.before) {
            EXPECT_TRUE(read_file(c.target) == c.before);
        } else if (c.target[0] != '/') {
            EXPECT_FALSE(std::filesystem::exists(c.target));
        }
        // Nothing is left beside the target.
        std::set<std::string> left = {"p.qep", "Qelevand_log.txt"};
        if (c.before) left.insert(c.target);
        EXPECT_EQ(left_files(), left);
    }
    EXPECT_TRUE(std::filesystem::is_character_file("/dev/full"));
    EXPECT_FALSE(std::filesystem::exists("/dev/full.part"));
}

// The most copies of a haplotype that a file holds fill a small disk long
// before their last line: the writers stop at the first failed write (they
// used to go on naming every copy after the disk was full).
TEST(Translator, AWriterStopsAtTheFirstFailedWrite) {
    for (const char* format : {"Phylip", "Mega"}) {
        SCOPED_TRACE(format);
        CaseDirectory dir(format[0]);
        write_file("p.qep", "[Profile]\nTitle=\"many\"\nNbSamples=1\nGenotypicData=0\nDataType=DNA\n"
                            "LocusSeparator=NONE\n[Data]\n[[Samples]]\nSampleName=\"s\"\n"
                            "SampleSize=499985\nSampleData={\nh1 499984 ACGT\nh2 1 ACGA\n}\n");
        EXPECT_EQ(translate_on_a_small_disk("Qelevand", format, "p.qep", "out.txt"), 2);
        const std::string log = read_file("Qelevand_log.txt");
        EXPECT_TRUE(holds(log,
                          "    Writing  out.txt... failed: the file could not be written whole (is the disk "
                          "full?)\n"))
            << log;
        EXPECT_FALSE(std::filesystem::exists("out.txt"));
    }
}

// Every file written reads back through the translator: a target whose
// reader would make a project of more lines than a project holds (499,999,
// the working copy's closing empty line counted) is refused before anything
// is written, naming its count and the bound (a count of 2e9 made 68 GB, and
// 500,000 copies were written and then refused when read back); an
// existing target stays as it was. Each case is one copy past the largest
// count that reads back (the tests at the bound itself, which write and read
// back half a million lines, are TranslationAtTheBound's): one line a
// sequence beside the 13 of a Phylip or Mega project's head, one a haploid
// and two a diploid individual beside GenePop's 10 and 4 a sample, two an
// individual beside Biosys' 10 and 4 a sample.
TEST(Translator, ATargetThatWouldNotReadBackIsRefused) {
    const auto haplotypic = [](long long north, long long south) {
        return "[Profile]\nTitle=\"many\"\nNbSamples=2\nGenotypicData=0\nDataType=DNA\n"
               "LocusSeparator=NONE\n[Data]\n[[Samples]]\nSampleName=\"north\"\nSampleSize=" +
               std::to_string(north) + "\nSampleData={\nh1 " + std::to_string(north) +
               " ACGT\n}\nSampleName=\"south\"\nSampleSize=" + std::to_string(south + 1) +
               "\nSampleData={\nh1 " + std::to_string(south) + " ACGT\nh2 1 ACGA\n}\n";
    };
    const auto genotypic = [](long long count, const char* separator, const char* sites) {
        return "[Profile]\nTitle=\"many\"\nNbSamples=1\nGenotypicData=1\nGameticPhase=0\n"
               "DataType=STANDARD\nLocusSeparator=" +
               std::string(separator) +
               "\n[Data]\n[[Samples]]\nSampleName=\"one\"\nSampleSize=" + std::to_string(count) +
               "\nSampleData={\nx " + std::to_string(count) + " " + sites + "\n}\n";
    };
    struct Case {
        std::string project;
        const char* format;
        const char* told;
    };
    const Case cases[] = {
        {haplotypic(300000, 199985), "Phylip",
         "PHYLIP format, because its 499986 sequences would read back as a project of 500000 lines"},
        {haplotypic(300000, 199985), "Mega",
         "MEGA format, because its 499986 sequences would read back as a project of 500000 lines"},
        {haplotypic(300000, 199980), "Genepop",
         "GENEPOP format, because its 499981 individuals would read back as a project of 500000 lines"},
        {genotypic(249993, "WHITESPACE", "1 2\n 3 4"), "Genepop",
         "GENEPOP format, because its 249993 individuals would read back as a project of 500001 lines"},
        {genotypic(249993, "WHITESPACE", "1 2\n 3 4"), "Biosys",
         "BIOSYS format, because its 249993 individuals would read back as a project of 500001 lines"},
        // An individual is two sequences of a Phylip or Mega file.
        {genotypic(249994, "NONE", "AC\n AG"), "Phylip",
         "PHYLIP format, because its 499988 sequences would read back as a project of 500002 lines"},
        {genotypic(249994, "NONE", "AC\n AG"), "Mega",
         "MEGA format, because its 499988 sequences would read back as a project of 500002 lines"},
    };
    int k = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.format) + " " + std::to_string(k));
        CaseDirectory dir(k++);
        write_file("p.qep", c.project);
        write_file("out.txt", "kept\n");
        EXPECT_EQ(translate("Qelevand", c.format, "p.qep", "out.txt"), 2);
        EXPECT_EQ(read_file("out.txt"), "kept\n");
        const std::string log = read_file("Qelevand_log.txt");
        EXPECT_TRUE(holds(log, std::string("\t\tImpossible to write this data into ") + c.told +
                                   ", past the 499999 lines that a project holds: nothing is written\n"))
            << log;
        EXPECT_FALSE(holds(log, "Writing")) << log;
        EXPECT_EQ(left_files(), (std::set<std::string>{"p.qep", "out.txt", "Qelevand_log.txt"}));
    }
}

TEST(Translator, BiosysWritten) {
    std::string project = "[Profile]\nTitle=\"twelve\"\nNbSamples=1\nGenotypicData=1\nGameticPhase=0\n"
                          "DataType=STANDARD\nLocusSeparator=WHITESPACE\n[Data]\n[[Samples]]\n"
                          "SampleName=\"Population_one\"\nSampleSize=2\nSampleData={\na 1";
    std::string second = "\n ";
    std::string record = "a         ";
    for (int l = 1; l <= 12; ++l) {
        project += " " + std::to_string(l);
        second += " " + std::to_string(13 - l);
        record += " " + (std::to_string(l) + " ").substr(0, 2) + (std::to_string(13 - l) + " ").substr(0, 2);
    }
    write_file("p.qep", project + second + "\n}\n");
    ASSERT_EQ(translate("Qelevand", "Biosys", "p.qep", "out.bio"), 0) << read_file("Qelevand_log.txt");
    // Locus l holds the two alleles l and 13 - l: NALL counts two per locus.
    EXPECT_EQ(read_file("out.bio"),
              "twelve\nNOTU=1, NLOC=12, NALL=24, CRT;\n(12(1X,A7))\n"
              "LOCI00 LOCI01 LOCI02 LOCI03 LOCI04 LOCI05 LOCI06 LOCI07 LOCI08 LOCI09 LOCI10 LOCI11 \n\n"
              "STEP DATA:\nDATYP=1,ALPHA\n(A7,3X,12(1X,A2,A2))\n0   Population_one  \n" +
                  record + "\nNEXT\nEND;\n");
}

TEST(Translator, TolmerixRead) {
    write_file("groups.tol", "2 Two groups\nA B\nC\n\nignored\n");
    write_file("gA.pop", "25 Pop1\nh1  20\nh2  5\n");
    write_file("gB.pop", "3 Pop2\nh3 3\n");
    write_file("gC.pop", "1 Pop3\nh2 1\n");
    struct Case {
        const char* labels;
        int size;
    };
    // Blanks and tabs at either end of the label line make no label.
    for (const Case& c : {Case{"h1 h2 h3", 3}, Case{"h1 h2 h3 ", 3}, Case{"\th1 h2 h3\t", 3}}) {
        SCOPED_TRACE(c.labels);
        write_file("m.dis", std::string(c.labels) + "\n0\n1 0\n2 3 0\n");
        const std::string got = imported(FORMAT_TOLMERIX, "groups.tol", [](imp_exp& t) {
            t.tolmerix_matrix_file = "m.dis";
            t.tolmerix_population_name = "g";
        });
        for (const std::string& part :
             {std::string("\t Title=\"Two groups\"\n\t NbSamples=3\n"),
              "\t\t     MatrixSize=" + std::to_string(c.size) + "\n",
              "\t\t     MatrixData=EXTERN \"" + working_dir() + "m.dis\"\n",
              std::string("# 25 Pop1\n\t\t SampleName=\"gA\"\n\t\t SampleSize=25\n\t\t SampleData={\nh1  "
                          "20\nh2  5\n}\n"),
              std::string("     \tNbGroups=2\n     \tIndividualLevel=0\n\t\tGroup={\n\"gA\"\n\"gB\"\n}\n"
                          " \t\tGroup={\n\"gC\"\n}\n")})
            EXPECT_TRUE(holds(got, part)) << part << "\nnot in\n" << got;
    }
}

// A population file of the set's own folder comes first; a tab separates a
// haplotype from its count as a blank does.
TEST(Translator, TolmerixPopulationFilesOfTheSetsFolder) {
    std::filesystem::create_directory("set");
    std::filesystem::create_directory("core");
    write_file("set/groups.tol", "1 One group\nA B\n");
    write_file("set/m.dis", "h1 h2\n0\n1 0\n");
    write_file("set/gA.pop", "3 Pop1\nh1\t2\nh2 \t 1\n");
    write_file("set/gB.pop", "2 Pop2\nh2\t2\n");
    // Copies of other counts in the working directory and the core folder.
    for (const char* elsewhere : {"gA.pop", "core/gA.pop"})
        write_file(elsewhere, "5 Other\nh1 5\n");
    const std::string got = imported(FORMAT_TOLMERIX, "set/groups.tol", [](imp_exp& t) {
        t.tolmerix_matrix_file = "set/m.dis";
        t.tolmerix_population_name = "g";
        t.core_directory = "core/";
    });
    EXPECT_TRUE(holds(
        got, "# 3 Pop1\n\t\t SampleName=\"gA\"\n\t\t SampleSize=3\n\t\t SampleData={\nh1 2\nh2   1\n}\n"))
        << got;

    // The whole translation reads the counts, as it reads them separated by
    // blanks.
    ASSERT_EQ(translate("Tolmerix", "Qelevand", "set/groups.tol", "back.qep", {"set/m.dis", "g"}), 0)
        << read_file("set/Qelevand_log.txt");
    ReadBack back("back.qep");
    ASSERT_EQ(back.result, 1) << read_file("back.qep");
    EXPECT_EQ(haplotype_counts(back.project),
              (std::vector<std::map<std::string, int>>{{{"h1", 2}, {"h2", 1}}, {{"h2", 2}}}));
}

// A carriage return alone or a NUL in a population file or in the
// distance-matrix file of a set would pass into the project and lose what
// follows it on its line ("H2 1" after "H4 5"): the set is refused, naming
// the file and the line, and nothing is written.
TEST(Translator, TolmerixControlCharactersRefusedWithTheirFile) {
    struct Case {
        const char* file;
        std::string text;
        std::string logged;
    };
    const std::string cannot = ", which a Tolmerix file cannot hold";
    const Case cases[] = {
        {"gA.pop", "6 Pop 1\nH4  5\rH2  1\n",
         "Tolmerix file \"gA.pop\", line 2: column 6 holds a carriage return" + cannot},
        {"gA.pop", std::string("6 Pop 1\nH4  5\0H2  1\n", 20),
         "Tolmerix file \"gA.pop\", line 2: column 6 holds the control character 0x00" + cannot},
        {"m.dis",
         std::string("H4 H2\n0\n1 0\0"
                     "2\n",
                     14),
         "Tolmerix file \"m.dis\", line 3: column 4 holds the control character 0x00" + cannot},
    };
    int k = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.logged);
        CaseDirectory dir(k++);
        write_file("in.tol", "1 title\nA\n");
        write_file("gA.pop", "6 Pop 1\nH4  5\nH2  1\n");
        write_file("m.dis", "H4 H2\n0\n1 0\n");
        write_file(c.file, c.text);
        EXPECT_EQ(translate("Tolmerix", "Qelevand", "in.tol", "out.qep", {"m.dis", "g"}), 2);
        const std::string log = read_file("Qelevand_log.txt");
        EXPECT_TRUE(holds(log, "\t\t" + c.logged + "\n\t\tThe file is not translated.\n")) << log;
        EXPECT_FALSE(holds(log, "Writing")) << log;
        EXPECT_FALSE(file_exists("out.qep"));
    }
}

// A run reads as many rows of a distance matrix as its labels name: a
// Tolmerix matrix of other rows than its labels ask for is refused, naming
// the matrix file, the line and what it holds against what the labels ask,
// and nothing is written. A sixth row under five labels was dropped without
// a word, and the AMOVA of the project found no row for its haplotype; an
// empty label line read as one label; seven labels over six rows were
// refused without a line.
TEST(Translator, TolmerixMatrixRowsMustBeThoseItsLabelsAskFor) {
    const std::string rows = "0\n1 0\n2 1 0\n3 2 1 0\n4 3 2 1 0\n5 4 3 2 1 0\n";
    const std::string at = "Tolmerix file \"m.dis\", line ";
    struct Case {
        std::string matrix;
        std::string logged;
    };
    const Case cases[] = {
        {"H1 H2 H3 H4 H5\n" + rows,
         at + "7: the line holds row 6 of the matrix, where the 5 labels of line 1 ask for 5 rows"},
        {"H1 H2 H3 H4 H5 \n" + rows,
         at + "7: the line holds row 6 of the matrix, where the 5 labels of line 1 ask for 5 rows"},
        {"\n" + rows, at + "1: the line holds no label: the first line of the distance-matrix file names the "
                           "haplotypes of its rows"},
        {"H1 H2 H3 H4 H5 H6 H7\n" + rows,
         at + "1: the file holds 6 rows of the matrix after this line, where the 7 labels of line 1 ask for "
              "7 rows"},
        {"H1 H2 H3 H4 H5 H6\n0\n1 0\n2 1\n3 2 1 0\n4 3 2 1 0\n5 4 3 2 1 0\n",
         at + "4: the line holds 2 distances where row 3 of the matrix asks for 3 (its distances to the rows "
              "before it and its own 0)"},
        {"H1 H2 H3 H4 H5 H6\n0\n1 0 7\n2 1 0\n3 2 1 0\n4 3 2 1 0\n5 4 3 2 1 0\n",
         at + "3: the line holds 3 distances where row 2 of the matrix asks for 2 (its distances to the rows "
              "before it and its own 0)"},
    };
    int k = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.logged);
        CaseDirectory dir(k++);
        write_file("in.tol", "2 three files\nA B\nC\n");
        write_file("gA.pop", "4 Pop A\nH1  2\nH2  2\n");
        write_file("gB.pop", "3 Pop B\nH3  1\nH4  2\n");
        write_file("gC.pop", "3 Pop C\nH5  1\nH6  2\n");
        write_file("m.dis", c.matrix);
        EXPECT_EQ(translate("Tolmerix", "Qelevand", "in.tol", "out.qep", {"m.dis", "g"}), 2);
        const std::string log = read_file("Qelevand_log.txt");
        EXPECT_TRUE(holds(log, "\t\t" + c.logged + "\n\t\tThe file is not translated.\n")) << log;
        EXPECT_FALSE(holds(log, "Writing")) << log;
        EXPECT_FALSE(file_exists("out.qep"));
    }
    // The rows its labels ask for, blank lines and comments being nothing:
    // the set reads, each haplotype with its row.
    CaseDirectory dir(k);
    write_file("in.tol", "2 three files\nA B\nC\n");
    write_file("gA.pop", "4 Pop A\nH1  2\nH2  2\n");
    write_file("gB.pop", "3 Pop B\nH3  1\nH4  2\n");
    write_file("gC.pop", "3 Pop C\nH5  1\nH6  2\n");
    write_file("m.dis",
               "H1 H2 H3 H4 H5 H6 # the labels\n0\n\n1 0\n2 1 0\n3 2 1 0\n4 3 2 1 0\n5 4 3 2 1 0\n\n");
    ASSERT_EQ(translate("Tolmerix", "Qelevand", "in.tol", "out.qep", {"m.dis", "g"}), 0)
        << read_file("Qelevand_log.txt");
    ReadBack back("out.qep");
    ASSERT_EQ(back.result, 1);
    const DistMat& m = back.project.distance_matrix;
    ASSERT_EQ(m.size, 6);
    EXPECT_EQ(std::string(m.labels[5].c_str()), "H6");
    EXPECT_EQ(m(5, 0), 5.0);
    EXPECT_EQ(m(4, 2), 2.0);
}

namespace {
// Haplotype frequencies of three samples in two groups, with a distance
// matrix: what a Tolmerix set holds.
const std::string frequency_project =
    "[Profile]\nTitle=\"freq\"\nNbSamples=3\nGenotypicData=0\nDataType=FREQUENCY\n"
    "LocusSeparator=NONE\n[Data]\n"
    "[[DistanceMatrix]]\nMatrixName=\"m\"\nMatrixSize=3\nMatrixData={\nh1 h2 h3\n0\n1 0\n2 3.5 0\n}\n"
    "[[Samples]]\n"
    "SampleName=\"Ge/neva\"\nSampleSize=5\nSampleData={\nh1 3\nh2 2\n}\n"
    "SampleName=\"Bern\"\nSampleSize=4\nSampleData={\nh2 4\n}\n"
    "SampleName=\"Basel\"\nSampleSize=3\nSampleData={\nh1 1\nh3 2\n}\n"
    "[[Structure]]\nStructureName=\"s\"\nNbGroups=2\n"
    "Group={\n\"Ge/neva\"\n\"Bern\"\n}\nGroup={\n\"Basel\"\n}\n";
} // namespace

// Files that the older reader of the translation passes but a run refuses:
// the translation fails with them, the log says why, and nothing is written.
TEST(Translator, ATranslationSucceedsOnlyWithAProjectThatRuns) {
    // A count that is not a number in a population file of a set this
    // system wrote.
    write_file("p.qep", frequency_project);
    std::filesystem::create_directory("set");
    ASSERT_EQ(translate("Qelevand", "Tolmerix", "p.qep", "set/groups.tol"), 0)
        << read_file("Qelevand_log.txt");
    ASSERT_EQ(read_file("set/Gene1.pop"), "5 Ge/neva\nh1  3\nh2  2\n");
    write_file("set/Gene1.pop", "5 Ge/neva\nh1  3x\nh2  2\n");
    EXPECT_EQ(translate("Tolmerix", "Qelevand", "set/groups.tol", "back.qep", {"set/groups.dis", "Gene"}), 2);
    std::string log = read_file("set/Qelevand_log.txt");
    EXPECT_TRUE(holds(log,
                      "\t\tThe project made of \"set/groups.tol\" cannot be read as a run reads it (see the "
                      "messages above)\n\t\tThe file is not translated.\n"))
        << log;
    EXPECT_FALSE(holds(log, "Writing")) << log;
    EXPECT_EQ(left_files(), (std::set<std::string>{"p.qep", "set", "Qelevand_log.txt"}));
    EXPECT_TRUE(holds(read_file("console.txt"), "The translation of 'set/groups.tol' failed"));

    // A population file that is not there is refused with the line of the
    // group file that names it.
    std::filesystem::remove("set/Gene2.pop");
    EXPECT_EQ(translate("Tolmerix", "Qelevand", "set/groups.tol", "back.qep", {"set/groups.dis", "Gene"}), 2);
    log = read_file("set/Qelevand_log.txt");
    EXPECT_TRUE(
        holds(log, "Tolmerix file \"set/groups.tol\", line 2: the population file \"Gene2.pop\" is neither "
                   "beside the group file nor in the core directory\n"))
        << log;

    // A carriage return or a NUL inside a record would shift the fixed
    // fields of a Biosys file and the genotypes of a GenePop file.
    expect_refused(
        "Biosys", "in.bio",
        {{"A title\nNOTU=1, NLOC=2, NALL=4, CRT;\n(2(1X,A7))\nLA LB\nSTEP DATA:\nDATYP=1,ALPHA\n"
          "(A7,3X,2(1X,A2,A2))\npop one\nind1      \r0102 0303\nNEXT\nEND;\n",
          "Biosys file \"in.bio\", line 9: column 11 holds a carriage return, which a Biosys file cannot "
          "hold"}});
    CaseDirectory genepop(10);
    expect_refused(
        "Genepop", "in.gen",
        {{std::string("Two loci\nL1\nL2\nPop\nind1, 0101 0202\nin\0d2, 0101 0202\n", 52),
          "GenePop file \"in.gen\", line 6: column 3 holds the control character 0x00, which a GenePop "
          "file cannot hold"}},
        {"1"});
}

// A project is read by the run's own reader before it is translated: what
// a run refuses (a gene copy of 12 sites beside copies of 10) is refused
// with the reader's messages, and nothing is written.
TEST(Translator, AProjectSourceIsReadAsARunReadsIt) {
    write_file("p.qep",
               "[Profile]\nTitle=\"g\"\nNbSamples=1\nGenotypicData=1\nGameticPhase=0\nDataType=DNA\n"
               "LocusSeparator=NONE\nMissingData=\"?\"\n[Data]\n[[Samples]]\nSampleName=\"s\"\n"
               "SampleSize=2\nSampleData={\nx 1 ACGTACGTAC\n ACGTACGTACGT\ny 1 ACGTACGTAC\n ACGTACGTAA\n}\n");
    int k = 0;
    for (const char* format : {"Mega", "Phylip", "Genepop"}) {
        SCOPED_TRACE(format);
        CaseDirectory dir(k++);
        std::filesystem::copy_file("../p.qep", "p.qep");
        EXPECT_EQ(translate("Qelevand", format, "p.qep", "out.txt"), 2);
        const std::string log = read_file("Qelevand_log.txt");
        EXPECT_TRUE(holds(log, "\tNumber of loci for genotype \"x\" is different (12) from that previously "
                               "defined (10) on line15\n"))
            << log;
        EXPECT_TRUE(holds(log, "\t\tThe project \"p.qep\" cannot be read as a run reads it (see the messages "
                               "above)\n\t\tThe file is not translated.\n"))
            << log;
        EXPECT_FALSE(holds(log, "Writing")) << log;
        EXPECT_EQ(left_files(), (std::set<std::string>{"p.qep", "Qelevand_log.txt"}));
    }
}

// A project that runs is translated as the run reads it: every sample block
// it holds, whatever its NbSamples declares, and an empty SampleSize as the
// sum of the block's counts, with the run's warnings in the translation's
// log. Its translation ended with status 2 and "Translator is unable to open
// the Qelevand File", naming no line; a NbSamples below the blocks wrote the
// first blocks alone.
TEST(Translator, AProjectThatRunsIsTranslatedAsTheRunReadsIt) {
    const auto project = [](const std::string& samples, const std::string& second_size,
                            const std::string& after) {
        return "[Profile]\nTitle=\"t\"\n" + samples +
               "\nGenotypicData=0\nDataType=DNA\nLocusSeparator=NONE\nMissingData=\"?\"\n[Data]\n"
               "[[Samples]]\nSampleName=\"a\"\nSampleSize=2\nSampleData={\nh1 2 ACGT\n}\n"
               "SampleName=\"b\"\n" +
               second_size +
               "\nSampleData={\nh1 1 ACGT\nh2 1 ACGA\n}\n"
               "SampleName=\"c\"\nSampleSize=1\nSampleData={\nh2 1 ACGA\n}\n" +
               after;
    };
    const std::string structure =
        "[[Structure]]\nStructureName=\"s\"\nNbGroups=1\nGroup={\n\"a\"\n\"b\"\n\"c\"\n}\n";
    const auto adjusting = [](const char* declared) {
        return std::string("Warning: 3 samples are actually listed in project file, while \n") + declared +
               " are defined in the [[Profile]] section. Adjusting no. of samples...\n";
    };
    struct Case {
        std::string project;
        std::string warned;
    };
    const Case cases[] = {
        {project("NbSamples=4", "SampleSize=2", ""), adjusting("4")},
        {project("NbSamples=1e1", "SampleSize=2", ""), adjusting("10")},
        {project("NbSamples=0", "SampleSize=2", ""), adjusting("0")},
        {project("NbSamples=2", "SampleSize=2", ""), adjusting("2")},
        {project("NbSamples=", "SampleSize=2", ""), adjusting("0")},
        {project("NbSamples=4", "SampleSize=2", structure),
         "Warning: 3 samples are actually listed in project file, while 4 are defined in the [[Profile]] "
         "section\n"},
        {project("NbSamples=3", "SampleSize=", ""),
         "(SampleSize=0; Sum. Freq.=2)\" : sum of haplotype frequencies do not match specified sample size : "
         "adjusting sample size\n"},
    };
    int k = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.project);
        CaseDirectory dir(k++);
        write_file("p.qep", c.project);
        ASSERT_EQ(translate("Qelevand", "Genepop", "p.qep", "out.gen"), 0) << read_file("Qelevand_log.txt");
        const std::string log = read_file("Qelevand_log.txt");
        EXPECT_TRUE(holds(log, c.warned)) << log;
        EXPECT_FALSE(holds(log, "unable to open")) << log;
        // Each sample as the run reads it: a, b and c of two, two and one
        // gene copies.
        EXPECT_EQ(read_file("out.gen"), "Title line:\"t\"\nLocus_1\nLocus_2\nLocus_3\nLocus_4\n"
                                        "POP\nh1 , 01 01 01 01 \nh1 , 01 01 01 01 \n"
                                        "POP\nh1 , 01 01 01 01 \nh2 , 01 01 01 02 \n"
                                        "POP\nh2 , 01 01 01 02 \n");
    }
}

// No file that the source reads is written over: the files a project names
// after EXTERN, the distance-matrix and population files of a Tolmerix set,
// whether as the output file or as a file of a Tolmerix set written.
TEST(Translator, NoFileTheSourceReadsIsWrittenOver) {
    std::filesystem::create_directory("data");
    const std::map<std::string, std::string> data = {
        {"data/haplotypes.txt", "h1 ACGT\nh2 ACGA\n"},
        {"data/matrix.txt", "h1 h2\n0\n2.5 0\n"},
        {"data/second.txt", "h2 1\nh1 1\n"},
        {"data/p.qep", "[Profile]\nTitle=\"extern\"\nNbSamples=2\nGenotypicData=0\nDataType=DNA\n"
                       "LocusSeparator=NONE\n[Data]\n[[HaplotypeDefinition]]\nHaplListName=\"list\"\n"
                       "HaplList=EXTERN \"haplotypes.txt\"\n[[DistanceMatrix]]\nMatrixName=\"m\"\n"
                       "MatrixSize=2\nMatrixData=EXTERN \"matrix.txt\"\n[[Samples]]\n"
                       "SampleName=\"first\"\nSampleSize=2\nSampleData={\nh1 2\n}\n"
                       "SampleName=\"second\"\nSampleSize=2\nSampleData=EXTERN \"second.txt\"\n"}};
    for (const auto& [name, text] : data)
        write_file(name, text);
    for (const char* output : {"data/second.txt", "data/matrix.txt", "data/../data/haplotypes.txt"}) {
        SCOPED_TRACE(output);
        EXPECT_EQ(translate("Qelevand", "Genepop", "data/p.qep", output), 2);
        const std::string log = read_file("data/Qelevand_log.txt");
        EXPECT_TRUE(holds(log, std::string("The output file \"") + output +
                                   "\" is a file that \"data/p.qep\" reads: nothing is translated\n"))
            << log;
        EXPECT_FALSE(holds(log, "Writing")) << log;
        for (const auto& [name, text] : data)
            EXPECT_EQ(read_file(name), text) << name;
    }

    // A Tolmerix set: its distance matrix and population files.
    write_file("p.qep", frequency_project);
    std::filesystem::create_directory("set");
    ASSERT_EQ(translate("Qelevand", "Tolmerix", "p.qep", "set/groups.tol"), 0)
        << read_file("Qelevand_log.txt");
    const std::string matrix = read_file("set/groups.dis"), population = read_file("set/Gene2.pop");
    for (const char* output : {"set/groups.dis", "set/Gene2.pop"}) {
        SCOPED_TRACE(output);
        EXPECT_EQ(translate("Tolmerix", "Qelevand", "set/groups.tol", output, {"set/groups.dis", "Gene"}), 2);
        const std::string log = read_file("set/Qelevand_log.txt");
        EXPECT_TRUE(holds(log, std::string("The output file \"") + output +
                                   "\" is a file that \"set/groups.tol\" reads: nothing is translated\n"))
            << log;
        EXPECT_EQ(read_file("set/groups.dis"), matrix);
        EXPECT_EQ(read_file("set/Gene2.pop"), population);
    }

    // A Tolmerix set written beside a project whose samples it would
    // write over: the population file of the first sample "Geneva".
    std::filesystem::create_directory("beside");
    write_file("beside/Genev1.pop", "h1 3\nh2 2\n");
    std::string project = std::regex_replace(frequency_project, std::regex("Ge/neva"), "Geneva");
    const std::string first_data = "SampleData={\nh1 3\nh2 2\n}";
    project.replace(project.find(first_data), first_data.size(), "SampleData=EXTERN \"Genev1.pop\"");
    write_file("beside/p.qep", project);
    EXPECT_EQ(translate("Qelevand", "Tolmerix", "beside/p.qep", "beside/groups.tol"), 2);
    const std::string log = read_file("beside/Qelevand_log.txt");
    EXPECT_TRUE(holds(log, "\t\tThe file \"beside/Genev1.pop\" of the Tolmerix set is a file that "
                           "\"beside/p.qep\" reads: nothing is written\n"))
        << log;
    EXPECT_EQ(read_file("beside/Genev1.pop"), "h1 3\nh2 2\n");
    EXPECT_EQ(files_in("beside"), (std::set<std::string>{"Genev1.pop", "p.qep", "Qelevand_log.txt"}));
}

TEST(Translator, TolmerixWriterRefusals) {
    struct Case {
        std::string project;
        const char* target;
    };
    const Case cases[] = {
        {dna_project, "\tNo genetic structure has been defined, it makes therefore no sense to\n"
                      " build a Tolmerix file.\n"},
        {microsat_project + "[[Structure]]\nStructureName=\"s\"\nNbGroups=1\nGroup={\n\"one\"\n\"two\"\n}\n",
         "    Tolmerix accepts only Haplotypic data format, the\n"
         "    source data file contained Genoytypic data\n"},
        // Without a distance matrix the set could not be read back.
        {dna_project + "[[Structure]]\nStructureName=\"s\"\nNbGroups=1\nGroup={\n\"first\"\n\"second\"\n}\n",
         "    Tolmerix needs a distance matrix between the haplotypes, and the\n"
         "    source data file gives none\n"},
    };
    int k = 0;
    for (const Case& c : cases) {
        CaseDirectory dir(k++);
        write_file("p.qep", c.project);
        EXPECT_EQ(translate("Qelevand", "Tolmerix", "p.qep", "out.tol"), 2);
        EXPECT_EQ(read_file("out.tol"), c.target);
        EXPECT_EQ(left_files(), (std::set<std::string>{"p.qep", "out.tol", "Qelevand_log.txt"}));
    }
}

TEST(Translator, AnIntermediateProjectThatCannotBeReadWritesNothing) {
    // A keyword that the run's reader passes over and the older reader
    // refuses.
    write_file("p.qep", "[Profile]\nTitle=\"bad\"\nNbSamples=1\nGenotypicData=0\nDataType=DNA\n"
                        "LocusSeparator=NONE\nNoSuchKeyword=1\n[Data]\n[[Samples]]\n"
                        "SampleName=\"s\"\nSampleSize=1\nSampleData={\nh 1 A\n}\n");
    write_file("out.gen", "kept\n");
    EXPECT_EQ(translate("Qelevand", "Genepop", "p.qep", "out.gen"), 2);
    EXPECT_EQ(read_file("out.gen"), "kept\n");
    const std::string log = read_file("Qelevand_log.txt");
    EXPECT_TRUE(holds(log, "\t\tTranslator is unable to open the Qelevand File\n")) << log;
    EXPECT_FALSE(holds(log, "Writing")) << log;
    EXPECT_EQ(left_files(), (std::set<std::string>{"p.qep", "out.gen", "Qelevand_log.txt"}));
}

TEST(Translator, WindowsLineEndsReadAsLineFeeds) {
    struct Case {
        const char* format;
        std::string text;
        std::vector<std::string> extra;
    };
    const Case cases[] = {
        {"Genepop", genepop_file, {"1"}},
        {"Phylip", "2 8\na         ACGT\nb         GGCC\n\nTTAA\nCCGG\n", {}},
        {"Mega", "#mega\nTITLE: t\n\n#a AC\n#b GG\n\n#a GT\n#b TT\n", {}},
        {"Biosys",
         "T\nNOTU=1, NLOC=2\nSTEP DATA\nDATYP=1\n(A7,3X,2(1X,A2,A2))\np\nind1       0102 0303\nNEXT\n",
         {}},
        {"Qelevand", dna_project, {}},
    };
    int k = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        CaseDirectory dir(k++);
        // A project is not translated into its own format.
        const char* target = std::string(c.format) == "Qelevand" ? "Mega" : "Qelevand";
        write_file("in.txt", c.text);
        ASSERT_EQ(translate(c.format, target, "in.txt", "lf.out", c.extra), 0);
        write_file("in.txt", std::regex_replace(c.text, std::regex("\n"), "\r\n"));
        ASSERT_EQ(translate(c.format, target, "in.txt", "crlf.out", c.extra), 0);
        // The first line holds the time of the translation.
        EXPECT_FALSE(after_lines(read_file("lf.out"), 1).empty());
        EXPECT_EQ(after_lines(read_file("crlf.out"), 1), after_lines(read_file("lf.out"), 1));
    }
}

TEST(Translator, LinesOfAnyLength) {
    // A 16 kb sequence on one line.
    std::string sequence;
    for (int i = 0; i < 16000; ++i)
        sequence += "ACGT"[i % 4];
    write_file("in.phy", "2 16000\nfirst     " + sequence + "\nsecond    " + sequence + "\n");
    ASSERT_EQ(translate("Phylip", "Mega", "in.phy", "out.meg"), 0);
    EXPECT_TRUE(holds(read_file("out.meg"), "\n#first0  " + sequence + "\n#second0  " + sequence + "\n"));
}

namespace {
// Translates the project "p.qep" into `format` and back into "back.qep".
void round_trip(const std::string& format, const std::string& target,
                const std::vector<std::string>& extra = {}) {
    ASSERT_EQ(translate("Qelevand", format, "p.qep", target), 0) << read_file("Qelevand_log.txt");
    ASSERT_EQ(translate(format, "Qelevand", target, "back.qep", extra), 0) << read_file("Qelevand_log.txt");
}
} // namespace

TEST(Translator, HaplotypicRoundTrips) {
    for (const std::string format : {"Phylip", "Mega"}) {
        SCOPED_TRACE(format);
        CaseDirectory dir(format == "Phylip" ? 0 : 1);
        write_file("p.qep", dna_project);
        round_trip(format, "data.txt");
        ReadBack original("p.qep"), back("back.qep");
        ASSERT_EQ(original.result, 1);
        ASSERT_EQ(back.result, 1) << read_file("back.qep");
        EXPECT_EQ(sequence_counts(back.project),
                  (std::map<std::string, int>{{"ACGTA", 2}, {"ACGTT", 1}, {"TCG?A", 2}}));
        EXPECT_EQ(sequence_counts(back.project), sequence_counts(original.project));
    }
}

TEST(Translator, GenotypicRoundTrips) {
    int k = 0;
    for (const std::string format : {"Genepop", "Biosys"}) {
        SCOPED_TRACE(format);
        CaseDirectory dir(k++);
        write_file("p.qep", microsat_project);
        round_trip(format, "data.txt",
                   format == "Genepop" ? std::vector<std::string>{"1"} : std::vector<std::string>{});
        ReadBack original("p.qep"), back("back.qep");
        ASSERT_EQ(original.result, 1);
        ASSERT_EQ(back.result, 1) << read_file("back.qep");
        const auto expected = std::vector<std::vector<std::string>>{
            {"1 2 | 1 1 | ? 1 | ", "1 2 | 1 1 | ? 1 | ", "3 1 | 2 1 | 1 2 | "},
            {"2 2 | 2 3 | 2 2 | ", "3 3 | 1 1 | 1 1 | "}};
        EXPECT_EQ(renamed_genotypes(original.project), expected);
        EXPECT_EQ(renamed_genotypes(back.project), expected);
    }
}

TEST(Translator, FrequencyRoundTripThroughTolmerix) {
    write_file("p.qep", frequency_project);
    std::filesystem::create_directory("set");
    ASSERT_EQ(translate("Qelevand", "Tolmerix", "p.qep", "set/groups.tol"), 0)
        << read_file("Qelevand_log.txt");
    // The set lies beside the group file; the population files are named
    // after the first sample, kept to letters and digits.
    EXPECT_EQ(left_files(), (std::set<std::string>{"p.qep", "set", "Qelevand_log.txt"}));
    EXPECT_EQ(files_in("set"),
              (std::set<std::string>{"groups.tol", "groups.dis", "Gene1.pop", "Gene2.pop", "Gene3.pop"}));
    EXPECT_EQ(read_file("set/groups.tol"), "2 freq\n1 2 \n3 \n");
    EXPECT_EQ(read_file("set/Gene1.pop"), "5 Ge/neva\nh1  3\nh2  2\n");
    EXPECT_EQ(read_file("set/groups.dis"),
              "h1 h2 h3\n   0.00000\n   1.00000   0.00000\n   2.00000   3.50000   0.00000");

    ASSERT_EQ(translate("Tolmerix", "Qelevand", "set/groups.tol", "back.qep", {"set/groups.dis", "Gene"}), 0);
    ReadBack back("back.qep");
    ASSERT_EQ(back.result, 1) << read_file("back.qep");
    const Project& p = back.project;
    ASSERT_EQ(p.samples->samples.count, 3);
    std::vector<std::map<std::string, int>> counts;
    for (int i = 0; i < 3; ++i) {
        const Population& s = *p.samples->samples.table[i];
        EXPECT_EQ(std::string(s.name.c_str()), "Gene" + std::to_string(i + 1));
        counts.emplace_back();
        for (int k = 0; k < s.haplotypes.count; ++k)
            counts.back()[s.haplotypes.table[k]->def->id.c_str()] = s.haplotypes.table[k]->count;
    }
    EXPECT_EQ(counts, (std::vector<std::map<std::string, int>>{
                          {{"h1", 3}, {"h2", 2}}, {{"h2", 4}}, {{"h1", 1}, {"h3", 2}}}));
    ASSERT_EQ(p.structure->NbGroups, 2);
    ASSERT_EQ(p.structure->groups[0]->count, 2);
    EXPECT_EQ(p.structure->groups[0]->table[0], p.samples->samples.table[0]);
    EXPECT_EQ(p.structure->groups[0]->table[1], p.samples->samples.table[1]);
    ASSERT_EQ(p.structure->groups[1]->count, 1);
    EXPECT_EQ(p.structure->groups[1]->table[0], p.samples->samples.table[2]);
    ASSERT_EQ(p.distance_matrix.size, 3);
    EXPECT_EQ(std::string(p.distance_matrix.labels[2].c_str()), "h3");
    EXPECT_DOUBLE_EQ(p.distance_matrix(1, 0), 1.0);
    EXPECT_DOUBLE_EQ(p.distance_matrix(2, 0), 2.0);
    EXPECT_DOUBLE_EQ(p.distance_matrix(2, 1), 3.5);
}

// An output whose set would put two of its files on one name: the matrix
// file of "x.dis" is the output itself, and "Gene1.pop" is the population
// file of the first sample "Ge/neva". Nothing is written, and a file of
// that name is left as it was.
TEST(Translator, ATolmerixSetOfTwoFilesOnOneNameIsRefused) {
    write_file("p.qep", frequency_project);
    std::filesystem::create_directory("set");
    write_file("set/Gene1.pop", "kept\n");
    for (const auto& [output, files] :
         {std::pair{"set/x.dis", "the group file \"set/x.dis\" and the distance-matrix file \"set/x.dis\""},
          std::pair{"set/Gene1.pop", "the group file \"set/Gene1.pop\" and the population file "
                                     "\"set/Gene1.pop\" of the sample \"Ge/neva\""}}) {
        SCOPED_TRACE(output);
        EXPECT_EQ(translate("Qelevand", "Tolmerix", "p.qep", output), 2);
        const std::string log = read_file("Qelevand_log.txt");
        EXPECT_TRUE(holds(log, std::string("\t\tTwo files of the Tolmerix set would be one file, ") + files +
                                   ": nothing is written\n"))
            << log;
        EXPECT_FALSE(holds(log, "Writing")) << log;
        EXPECT_EQ(files_in("set"), std::set<std::string>{"Gene1.pop"});
        EXPECT_EQ(read_file("set/Gene1.pop"), "kept\n");
    }
}

TEST(Translator, MegaWrittenThenReadBack) {
    // A haplotype of count 2 and one met in two samples: each sequence
    // written takes the row of its haplotype in the matrix. A bracket of
    // the title, which would open a comment, is written as a parenthesis.
    write_file(
        "p.qep",
        "[Profile]\nTitle=\"m [2020\"\nNbSamples=2\nGenotypicData=0\nDataType=DNA\nLocusSeparator=NONE\n"
        "[Data]\n[[DistanceMatrix]]\nMatrixName=\"m\"\nMatrixSize=3\nMatrixData={\nh1 h2 h3\n0\n1 0\n"
        "2 3.5 0\n}\n[[Samples]]\nSampleName=\"s\"\nSampleSize=3\nSampleData={\nh1 2 AC\nh2 1 AG\n}\n"
        "SampleName=\"t\"\nSampleSize=2\nSampleData={\nh1 1 AC\nh3 1 TG\n}\n");
    ASSERT_EQ(translate("Qelevand", "Mega", "p.qep", "out.meg"), 0) << read_file("Qelevand_log.txt");
    ASSERT_EQ(translate("Mega", "Qelevand", "out.meg", "back.qep"), 0) << read_file("Qelevand_log.txt");
    ReadBack original("p.qep"), back("back.qep");
    ASSERT_EQ(original.result, 1);
    ASSERT_EQ(back.result, 1) << read_file("back.qep");
    EXPECT_EQ(std::string(back.project.profile.Title.c_str()), "m (2020");
    EXPECT_EQ(sequence_counts(back.project), sequence_counts(original.project));
    EXPECT_EQ(sequence_counts(back.project), (std::map<std::string, int>{{"AC", 3}, {"AG", 1}, {"TG", 1}}));
    // The distance between two sequences read back is that of their
    // haplotypes, found by their sequences.
    const std::map<std::string, int> row_of{{"AC", 0}, {"AG", 1}, {"TG", 2}};
    std::map<std::string, std::string> sequence_of;
    for (const auto& sample : haplotype_entries(back.project))
        for (const std::string& entry : sample) {
            std::istringstream fields(entry);
            std::string id, sequence;
            fields >> id >> sequence;
            sequence_of[id] = sequence;
        }
    const DistMat& d = back.project.distance_matrix;
    ASSERT_EQ(d.size, 5);
    for (int i = 0; i < d.size; ++i)
        for (int j = 0; j < i; ++j) {
            SCOPED_TRACE(std::string(d.labels[i].c_str()) + " " + d.labels[j].c_str());
            EXPECT_DOUBLE_EQ(d(i, j),
                             original.project.distance_matrix(row_of.at(sequence_of[d.labels[i].c_str()]),
                                                              row_of.at(sequence_of[d.labels[j].c_str()])));
        }
}

TEST(Translator, MegaDistanceMatrices) {
    // A lower triangle after the sequences becomes the project's matrix,
    // whose section stands before the samples as a run reads it.
    write_file("in.meg", "#mega\nTITLE: t\n\n#a AC\n#b GG\n#c TT\n\n\n1.0\n2.0 3.0\n");
    EXPECT_TRUE(holds(
        imported(FORMAT_MEGA, "in.meg"),
        "\n[Data]\n\t\t[[DistanceMatrix]] \n\t\t     MatrixName=\"Generic Distmat\"\n\t\t     MatrixSize=3\n"
        "\t\t     LabelPosition=LINE \n\t\t     MatrixData={ \na b c \n0.0\n1.0 0.0\n2.0 3.0 0.0\n}\n"
        "\t [[Samples]]\n\t\t SampleName=\"\"\n\t\t SampleSize=3\n\t\t SampleData={\na 1 AC\nb 1 GG\nc 1 TT\n"
        "       }\n\n"));
    // One empty line between the sequences and the matrix is as good as two:
    // the line that ends the sequences is the matrix's first row.
    write_file("in.meg", "#mega\nTITLE: t\n\n#a AC\n#b GG\n#c TT\n\n1.0\n2.0 3.0\n");
    EXPECT_TRUE(holds(imported(FORMAT_MEGA, "in.meg"),
                      "\t\t     MatrixData={ \na b c \n0.0\n1.0 0.0\n2.0 3.0 0.0\n}\n"
                      "\t [[Samples]]\n\t\t SampleName=\"\"\n"));

    // The writer gives the rows below the diagonal, without labels.
    write_file("p.qep",
               "[Profile]\nTitle=\"m\"\nNbSamples=1\nGenotypicData=0\nDataType=DNA\nLocusSeparator=NONE\n"
               "[Data]\n[[DistanceMatrix]]\nMatrixName=\"m\"\nMatrixSize=3\nMatrixData={\nh1 h2 h3\n0\n1 0\n"
               "2 3.5 0\n}\n[[Samples]]\nSampleName=\"s\"\nSampleSize=3\nSampleData={\nh1 1 AC\nh2 1 AG\n"
               "h3 1 TG\n}\n");
    ASSERT_EQ(translate("Qelevand", "Mega", "p.qep", "out.meg"), 0);
    EXPECT_EQ(read_file("out.meg"),
              "#mega\nTITLE:m\n\n#h10  AC\n#h20  AG\n#h30  TG\n\n\n\n1.000  \n2.000  3.500  \n");
}

TEST(Translator, BiosysGenotypeFrequencies) {
    // Frequencies of the size given on the line after the name, read as
    // "0" followed by a decimal point and the other digits of the field.
    write_file("in.bio",
               "T\nNOTU=1, NLOC=1\nSTEP DATA\nDATYP=3\n(3X,1(1X,A2,A2,1X,F4.3)/1(1X,A2,A2,1X,F4.3))\n"
               "west\nN=      10\n    0101 0600\n    0102 0400\n");
    const std::string got = imported(FORMAT_BIOSYS, "in.bio");
    std::string individuals;
    for (int i = 1; i <= 10; ++i)
        individuals += "ind" + std::to_string(i) + "   1   01\n             0" + (i <= 6 ? "1" : "2") + "\n";
    EXPECT_TRUE(
        holds(got, "\t\t SampleName=\"west\"\n\t\t SampleSize=10\n\t\t SampleData={\n" + individuals + "}\n"))
        << got;
    EXPECT_TRUE(holds(got, "#!!!!Nb of Loci are not compatible!!!\n")) << got;
}

TEST(Translator, ExportKeepsTheRunSettings) {
    // The genotypic preparation runs with the allele vectors as only task,
    // then the run's own settings are back.
    write_file("p.qep", microsat_project);
    LogCapture log;
    Project project;
    settings& s = project.Settings;
    s.TaskNumber = TASK_AMOVA | TASK_HARDY_WEINBERG;
    s.InitialConditionsEM = 7;
    s.NumBootstrapReplicatesEM = 9;
    imp_exp translator;
    translator.project = &project;
    std::ostringstream out;
    EXPECT_EQ(translator.export_data(FORMAT_GENEPOP, "p.qep", "out.gen", out, "scratch.txt"), 1)
        << log.text();
    EXPECT_EQ(s.TaskNumber, TASK_AMOVA | TASK_HARDY_WEINBERG);
    EXPECT_EQ(s.InitialConditionsEM, 7);
    EXPECT_EQ(s.NumBootstrapReplicatesEM, 9);
    EXPECT_TRUE(holds(out.str(), "POP\nind12345, 0102 0101 0001 \n")) << out.str();
}

TEST(Translator, GenepopCodesOfThreeDigitsForTheWholeFile) {
    // A locus of 100 alleles needs three digits: every code of the file has them.
    std::string project = "[Profile]\nTitle=\"many\"\nNbSamples=1\nGenotypicData=0\nDataType=STANDARD\n"
                          "LocusSeparator=WHITESPACE\n[Data]\n[[Samples]]\nSampleName=\"s\"\nSampleSize=100\n"
                          "SampleData={\n";
    std::string target = "Title line:\"many\"\nLocus_1\nLocus_2\nPOP\n";
    std::string outside = "2\nPOP\n";
    for (int k = 1; k <= 100; ++k) {
        const std::string code = std::string(k < 10 ? "00" : k < 100 ? "0" : "") + std::to_string(k);
        project += "h" + std::to_string(k) + " 1 a" + std::to_string(k) + " x\n";
        target += "h" + std::to_string(k) + " , " + code + " 001 \n";
        outside += "h" + std::to_string(k) + " " + std::to_string(k) + " 1\n";
    }
    write_file("p.qep", project + "}\n");
    ASSERT_EQ(translate("Qelevand", "Genepop", "p.qep", "out.gen"), 0) << read_file("Qelevand_log.txt");
    EXPECT_EQ(read_file("out.gen"), target);
    expect_biopython_reads(genepop_reader, "out.gen", outside);
}
