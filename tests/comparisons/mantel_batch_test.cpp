// The Mantel data of a batch's projects: a project without a Mantel section
// tests nothing of the project before it.
#include <gtest/gtest.h>

#include <string>

#include "run/qelestart.h"
#include "support/test_files.h"

// Both projects go through one qelestart call, so Mantel data kept from the first would still be
// in memory when the second is read. They share samples and settings; just the Mantel section
// differs.
TEST(MantelBatch, TheSecondProjectWithoutASectionRunsNoTest) {
    const std::string samples = "[Profile]\nTitle=\"m\"\nNbSamples=3\nDataType=DNA\nGenotypicData=0\n"
                                "LocusSeparator=NONE\nMissingData='?'\n[Data]\n[[Samples]]\n"
                                "SampleName=\"p1\"\nSampleSize=2\nSampleData={\nh1 2 ACGT\n}\n"
                                "SampleName=\"p2\"\nSampleSize=2\nSampleData={\nh2 2 ACGA\n}\n"
                                "SampleName=\"p3\"\nSampleSize=2\nSampleData={\nh3 2 TCGA\n}\n";
    // With a custom Y the first DistMatMantel block is Y itself and the second X1, which makes up
    // MatrixNumber=2.
    write_file("first.qep", samples + "[[Mantel]]\nMatrixSize=3\nMatrixNumber=2\nYMatrix=\"custom\"\n"
                                      "YMatrixLabels={\"p1\" \"p2\" \"p3\"}\nDistMatMantel={\n0\n1 0\n2 3 0\n}\n"
                                      "DistMatMantel={\n0\n3 0\n1 2 0\n}\n"
                                      "UsedYMatrixLabels={\"p1\" \"p2\" \"p3\"}\n");
    write_file("second.qep", samples);
    // Ten permutations are enough, since the checks look for headings and no P value.
    write_file("qel_run.qes", "[Setting for Calculations]\nTaskNumber=65536\nXMLOutput=0\nNumPermMantel=10\n");
    // The project with the section has to come first: in the other order there would be nothing to
    // carry over.
    write_file("qel_run.txt", working_dir() + "\nuse_interf_settings\nfirst.qep\n0\n0\nsecond.qep\n0\n0\nend\n");
    ASSERT_EQ(qelestart(working_dir().c_str()), BATCH_SUCCEEDED);
    const std::string first = read_file("first.res/first.htm");
    const std::string second = read_file("second.res/second.htm");
    // Finding both texts here gives their absence from the second report its meaning.
    EXPECT_NE(first.find("== MATRIX CORRELATION ANALYSIS (MANTEL TESTS)"), std::string::npos) << first;
    EXPECT_NE(first.find("Labels of Y matrix rows={"), std::string::npos);
    EXPECT_EQ(second.find("MATRIX CORRELATION"), std::string::npos) << second;
    EXPECT_EQ(second.find("Labels of Y matrix rows"), std::string::npos);
}
