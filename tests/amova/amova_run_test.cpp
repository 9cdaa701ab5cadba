// The AMOVA run: its choice of design, the record it fills, the reports of a
// structure or matrix it cannot use, what it writes on the ways out of a
// design, and the genetic-structure pass around it.
#include <gtest/gtest.h>

#include <filesystem>

#include "sumstats/sumstat.h"
#include "amova_fixture.h"

using namespace amova_fixture;

namespace {

// A and B differ at the last site alone, B and C at the third and sixth, and A and C at all three.
// The distances are therefore 1, 2 and 3, and the expected values worked out below rest on them,
// so changing a letter here changes those numbers too.
const std::string A = "ACGTACGT";
const std::string B = "ACGTACGA";
const std::string C = "ACCTAGGA";

// Mirrored samples of four gene copies each, 3 to 1 and 1 to 3 for A and B, keep the variance
// components exact in binary: 0.0625 among populations and 0.25 within. The batch row expected
// further down depends on these counts.
const std::vector<Sample> two_samples = {{"one", {{"A", A, 3}, {"B", B, 1}}}, {"two", {{"A", A, 1}, {"B", B, 3}}}};
const Groups one_group_of_two = {{"one", "two"}};

} // namespace

// Calls the design choice directly, without a project, for each combination of settings listed and
// four structure shapes, then checks the mapping from design number to result type.
TEST(AmovaRunTest, DesignTable) {
    struct Case {
        int genotypic, phase, individual_level, recessive, conventional;
        int designs[4]; // G = 1 with P1 = 0, 1, 2; G = 2
    };
    // The rows also pin which setting wins. With unphased genotypes, recessive data give 9 and 10
    // even though the individual level is asked for. The last two rows differ only in the
    // conventional flag, which moves 4 and 6 to 7 and 8 and leaves a lone population with no
    // design instead of design 2.
    const Case cases[] = {
        {0, 0, 1, 1, 1, {0, 0, 3, 5}}, // haplotypic, whatever the settings
        {1, 1, 0, 1, 1, {0, 0, 3, 5}}, // phased genotypes, no individual level
        {1, 1, 1, 0, 0, {0, 2, 4, 6}}, // phased genotypes, individual level
        {1, 0, 1, 1, 0, {0, 0, 9, 10}}, // unphased, recessive
        {1, 0, 0, 0, 0, {0, 0, 7, 8}},
        {1, 0, 1, 0, 0, {2, 2, 4, 6}},
        {1, 0, 1, 0, 1, {0, 0, 7, 8}},
    };
    for (const Case& c : cases) {
        // Each pair is the number of groups, then the number of populations, in the order of the
        // designs array. With one group, 0 or 1 population can still give design 2 when genotypes
        // have an individual level: unphased data give it for both, phased data only for 1.
        const int shapes[4][2] = {{1, 0}, {1, 1}, {1, 2}, {2, 2}};
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(Amova::choose_design(shapes[k][0], shapes[k][1], c.genotypic, c.phase, c.individual_level,
                                           c.recessive, c.conventional),
                      c.designs[k])
                << c.genotypic << c.phase << c.individual_level << c.recessive << c.conventional << " shape " << k;
        // A structure without a group fits no design.
        EXPECT_EQ(Amova::choose_design(0, 0, c.genotypic, c.phase, c.individual_level, c.recessive, c.conventional),
                  0);
    }
    // Indexed by design number, so the position matters: design 2 maps to type 6, design 7 to type
    // 7 and design 8 to type 5. Types do not rise with designs, and designs 0 and 1 share type 0.
    const int types[] = {0, 0, 6, 1, 2, 3, 4, 7, 5, 8, 9};
    for (int design = 0; design <= 10; ++design)
        EXPECT_EQ(Amova::results_type_of(design), types[design]) << design;
}

TEST(AmovaRunTest, OnePopulationPrintsTheStructureOnly) {
    AmovaSummary summary;
    AmovaRun r(project_text({two_samples[0]}, {{"one"}}), 100);
    // An arbitrary mark: if it is still 42 after the run, no analysis has written to the project's
    // record.
    r.project.amova.resultsType = 42;
    r.run();
    EXPECT_NE(r.doc().find("Genetic structure to test :"), std::string::npos);
    EXPECT_EQ(r.doc().find("AMOVA design and results"), std::string::npos);
    EXPECT_EQ(r.project.amova.resultsType, 42);
    // The row begun for the project is ended all the same.
    EXPECT_EQ(summary.rows(), std::string(settings::input_file.c_str()) + "\t\n");
}

TEST(AmovaRunTest, IllDefinedStructures) {
    // Populations of one gene copy each leave no degree of freedom within
    // populations, in one group and in groups. Samples whose sequences are
    // all missing keep no gene copy, and leave no usable site: the
    // distances are over no site, and no AMOVA is tried.
    const std::vector<Sample> singles = {
        {"a", {{"A", A, 1}}}, {"b", {{"B", B, 1}}}, {"c", {{"C", C, 1}}}, {"d", {{"A", A, 1}}}};
    // As long as A, so that every site of the sequence is missing and none is left to compare.
    const std::string gone(A.size(), '?');
    const std::vector<Sample> missing = {
        {"a", {{"M", gone, 2}}}, {"b", {{"M", gone, 3}}}, {"c", {{"M", gone, 1}}}, {"d", {{"M", gone, 2}}}};
    struct Case {
        const std::vector<Sample>* samples;
        Groups groups;
        const char* place;
        const char* why;
        // The defaults fit the two degree-of-freedom cases, reported as error 2 from the design
        // itself. The all-missing cases override them, since they are reported earlier, as warning
        // 202 from the genetic-structure pass.
        const char* tag = "ERROR";
        int message = 2;
    };
    const char* const no_site = "\tNo usable locus for the distances between haplotypes: every locus has more "
                                "missing data than AllowedLevelOfMissingData = 1 allows, or no typed gene copy.";
    // The degrees of freedom are populations less one and copies less populations in one group: 2
    // - 1 = 1 and 2 - 2 = 0. With two groups they are groups less one, populations less groups and
    // copies less populations: 1, 4 - 2 = 2 and 4 - 4 = 0. Samples c and d are outside the
    // structure of the one-group cases, so they are not counted there.
    const Case cases[] = {
        {&singles,
         {{"a", "b"}},
         "Amova::AMOVA_1G_P_H()",
         "\tNo AMOVA of 2 gene copies in 2 populations and 1 groups: the degrees of freedom of its sources "
         "are 1 0,"
         " where each needs at least one\n"},
        {&singles,
         {{"a", "b"}, {"c", "d"}},
         "Amova::AMOVA_G_P_H()",
         "\tNo AMOVA of 4 gene copies in 4 populations and 2 groups: the degrees of freedom of its sources "
         "are 1 2 0,"
         " where each needs at least one\n"},
        {&missing, {{"a", "b"}}, "GenStructCalculations()", no_site, "WARNING", 202},
        {&missing, {{"a", "b"}, {"c", "d"}}, "GenStructCalculations()", no_site, "WARNING", 202},
    };
    int k = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        CaseDirectory dir(k++);
        AmovaSummary summary;
        AmovaRun r(project_text(*c.samples, c.groups), 100);
        r.run();
        // Preparation must have succeeded, otherwise the missing tables below would prove nothing
        // about how the analysis refuses the structure.
        ASSERT_EQ(r.prepared, 1) << r.log.text();
        EXPECT_TRUE(logged(r.log.text(), c.tag, c.place, c.message)) << r.log.text();
        EXPECT_NE(r.log.text().find(c.why), std::string::npos) << r.log.text();
        EXPECT_EQ(r.doc().find("AMOVA design and results"), std::string::npos);
        EXPECT_EQ(r.doc().find("Significance tests"), std::string::npos);
        EXPECT_EQ(r.doc().find("nan"), std::string::npos);
        // A refused analysis still leaves a complete row: the input file's name, a tab and the
        // line end, with no values between them. A row left open would run into the next
        // project's.
        EXPECT_EQ(summary.rows(), std::string(settings::input_file.c_str()) + "\t\n");
    }
}

// Takes the path past the degrees-of-freedom check: with 12 copies in four populations, or 6 in
// two, each source has at least one degree, so only the check on the computed statistics can stop
// the table.
TEST(AmovaRunTest, StatisticsThatAreNotFiniteMakeNoTable) {
    // Distances of 1e308 given with the project: their sums overflow, and
    // the components would be infinite or not numbers at all.
    const std::string text = "[Profile]\nTitle=\"huge\"\nNbSamples=4\nDataType=FREQUENCY\nGenotypicData=0\n"
                             "[Data]\n[[DistanceMatrix]]\nMatrixName=\"huge\"\nMatrixSize=2\nMatrixData={\n"
                             "a b\n0\n1e308 0\n}\n[[Samples]]\n"
                             "SampleName=\"one\"\nSampleSize=3\nSampleData={\na 2\nb 1\n}\n"
                             "SampleName=\"two\"\nSampleSize=3\nSampleData={\na 1\nb 2\n}\n"
                             "SampleName=\"three\"\nSampleSize=3\nSampleData={\na 2\nb 1\n}\n"
                             "SampleName=\"four\"\nSampleSize=3\nSampleData={\na 1\nb 2\n}\n"
                             "[[Structure]]\nStructureName=\"s\"\nNbGroups=";
    // The shared text stops right after "NbGroups=", so each groups string must begin with the
    // number and then give that many Group blocks.
    struct Case {
        const char* groups;
        const char* place;
    };
    const Case cases[] = {
        {"1\nGroup={\n\"one\"\n\"two\"\n}\n", "Amova::AMOVA_1G_P_H()"},
        {"2\nGroup={\n\"one\"\n\"two\"\n}\nGroup={\n\"three\"\n\"four\"\n}\n", "Amova::AMOVA_G_P_H()"}};
    int k = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.place);
        CaseDirectory dir(k++);
        AmovaSummary summary;
        // With the computation switched off the run takes the matrix from the project text. These
        // are frequency data without sequences, so the huge values can only come from there.
        AmovaRun r(text + c.groups, 100, [](settings& s) { s.ComputeDistanceMatrixAMOVA = 0; });
        r.run();
        ASSERT_EQ(r.prepared, 1) << r.log.text();
        EXPECT_TRUE(logged(r.log.text(), "ERROR", c.place, 105)) << r.log.text();
        EXPECT_NE(r.log.text().find("\tNo AMOVA table: "), std::string::npos) << r.log.text();
        EXPECT_EQ(r.doc().find("AMOVA design and results"), std::string::npos) << r.doc();
        EXPECT_EQ(r.doc().find("Significance tests"), std::string::npos);
        EXPECT_EQ(r.doc().find("nan"), std::string::npos);
        // This is a plain substring search, so an ordinary word containing "inf" in the report
        // would fail it as well.
        EXPECT_EQ(r.doc().find("inf"), std::string::npos);
        EXPECT_EQ(summary.rows(), std::string(settings::input_file.c_str()) + "\t\n");
    }
}

TEST(AmovaRunTest, StructureOrMatrixTheAnalysisCannotUse) {
    // A structure of groups of one population each (134), a matrix whose
    // labels are not the haplotypes' (warning 135) and a computed matrix of
    // another size than the list (error 135): no analysis.
    const std::vector<Sample> three = {two_samples[0], two_samples[1], {"three", {{"C", C, 2}}}};
    struct Case {
        Groups groups;
        int compute;
        // Number of rows of a replacement matrix with labels X0, X1 and so on; 0 leaves the
        // project's matrix alone. Three rows match the three haplotypes A, B and C in size but not
        // in name, while two rows do not match in size.
        int labels;
        const char* tag;
        int number;
    };
    // Both matrix cases carry number 135, so the tag is what tells them apart: a warning for a
    // supplied matrix with foreign labels, an error for a computed one of the wrong size.
    const Case cases[] = {{{{"one"}, {"two"}}, 1, 0, "WARNING", 134},
                          {{{"one", "two", "three"}}, 0, 3, "WARNING", 135},
                          {{{"one", "two", "three"}}, 1, 2, "ERROR", 135}};
    int k = 0;
    for (const Case& c : cases) {
        CaseDirectory dir(k++);
        AmovaRun r(project_text(three, c.groups), 10);
        ASSERT_EQ(r.result, 1);
        settings& s = r.project.Settings;
        s.ComputeDistanceMatrixAMOVA = c.compute;
        if (c.labels) {
            DistMat& d = r.project.distance_matrix;
            d.initializeMatrixAndArrays(c.labels);
            for (int i = 0; i < c.labels; ++i)
                d.labels[i] = ("X" + std::to_string(i)).c_str();
        }
        Project& p = r.project;
        // The analysis is called directly instead of through run(), so that it meets the matrix
        // just installed. A return of 0 means that nothing was analysed, and the report must not
        // even hold the heading.
        EXPECT_EQ(p.AMOVA(p.distance_matrix, p.haplotypes, *p.samples, *p.structure, p.alleles, &p.amova), 0);
        EXPECT_TRUE(logged(r.log.text(), c.tag, "Project::AMOVA()", c.number)) << r.log.text();
        EXPECT_EQ(r.doc().find("AMOVA ANALYSIS"), std::string::npos);
    }
}

TEST(AmovaRunTest, AFailureInsideTheAnalysisLeavesNothingBehind) {
    // A haplotype whose row the matrix lacks is an inconsistency that ends
    // the run from inside the analysis's preparation, once its work arrays
    // and the populations' permutation vectors are made: all are freed (the
    // sanitized build finds the arrays that a throw would leak).
    AmovaRun r(project_text(two_samples, one_group_of_two), 10);
    Project& p = r.project;
    // These steps stand in for run() and depend on each other: the matrix must be computed before
    // the haplotypes can be tied to its rows. ASSERT stops the test if one fails, as the exception
    // expected below would then have another cause.
    ASSERT_EQ(p.make_run_possible(), 1);
    ASSERT_EQ(p.calc_dist_matrix(0, 0.0), 1);
    ASSERT_TRUE(p.haplotypes.associate_with2(p.distance_matrix));
    // The project has two haplotypes, so no row 99 exists. The index is spoiled only after the
    // association, which would otherwise set it again.
    p.haplotypes.definitions.table[1]->dist_mat_index = 99;
    // The exception leaves the constructor, and C++ does not run the destructor of an object whose
    // constructor throws. What was allocated up to that point has to be released by completed
    // members or by the constructor's own handling.
    EXPECT_THROW(Amova(p.Settings, p.structure, p.samples, &p.distance_matrix, &p.haplotypes, &p.alleles,
                       &p.mantel, 1, 0, &p.amova),
                 ExceptionType);
    EXPECT_NE(r.log.text().find("\nAbnormal behaviour for pop:"), std::string::npos) << r.log.text();
    // The populations outlive the failed analysis, so their pointers must be reset to null as well
    // as freed; a stale one would dangle in the project and could be used or freed again later.
    for (int i = 0; i < p.samples->samples.count; ++i) {
        const Population& sample = *p.samples->samples.table[i];
        EXPECT_EQ(sample.permutation_counts, nullptr);
        EXPECT_EQ(sample.present_haplotypes, nullptr);
        EXPECT_EQ(sample.present_bits, nullptr);
    }
}

TEST(AmovaRunTest, WaysOutOfADesignEndTheBatchRow) {
    // A stop during the test: the observed part of the row, then its end.
    AmovaSummary summary;
    AmovaRun r(project_text(two_samples, one_group_of_two), 1000);
    Project& p = r.project;
    ASSERT_EQ(p.make_run_possible(), 1);
    ASSERT_EQ(p.calc_dist_matrix(0, 0.0), 1);
    // The flag is raised before the call, yet the analysis returns 1: the observed statistics are
    // still computed and recorded, and only the significance test is cut short, which leaves pFST
    // at 0.
    p.Settings.StopFlag = 1;
    EXPECT_EQ(p.AMOVA(p.distance_matrix, p.haplotypes, *p.samples, *p.structure, p.alleles, &p.amova), 1);
    EXPECT_EQ(r.doc().find("Significance tests"), std::string::npos);
    EXPECT_EQ(r.project.amova.pFST, 0.0);
    // Degrees of freedom are 2 - 1 = 1 and 8 - 2 = 6. The sum of squares within is 3/4 + 3/4 =
    // 1.5, or 0.25 per degree; the total is 16/8 = 2, which leaves 0.5 among. The component among
    // is (0.5 - 0.25) / 4 = 0.0625, and FST is 0.0625 / 0.3125 = 0.2. Places that this design does
    // not fill hold 0.
    EXPECT_EQ(summary.rows(), std::string(settings::input_file.c_str()) +
                                  "\t1\t6\t0\t0\t0.0625\t0.25\t0\t0\t0.2\t0\t0\t0\n");
}

TEST(AmovaRunTest, ANullFileThatCannotBeMadeIsReported) {
    AmovaRun r(project_text(two_samples, one_group_of_two), 10, [](settings& s) { s.KeepNullDistrib = 1; });
    // The null distribution file takes the result file's path with the extension changed, doc.htm
    // becoming doc.va. Pointing the result name into a folder that does not exist is therefore
    // enough to make its creation fail.
    r.project.Settings.ResultFileName = (working_dir() + "no_such_folder/doc.htm").c_str();
    r.run();
    const std::string log = r.log.text();
    EXPECT_TRUE(logged(log, "WARNING", "Amova::AMOVA_1G_P_H()", 4)) << log;
    EXPECT_NE(log.find("\tUnable to create the null distribution file \"" + working_dir() + "no_such_folder/doc.va\"\n"),
              std::string::npos);
    EXPECT_EQ(log.find("Results in file"), std::string::npos);
    // The test itself completes.
    EXPECT_NE(r.doc().find("Significance tests (12 permutations)"), std::string::npos);
}

TEST(AmovaRunTest, SummaryStatisticsColumns) {
    struct Case {
        Groups groups;
        // Whether FSC and FCT are expected: they need a level of groups, so they are absent when
        // all populations form one group.
        bool fsc_fct;
    };
    const std::vector<Sample> three = {two_samples[0], two_samples[1], {"three", {{"C", C, 2}, {"A", A, 1}}}};
    // SumStat is a global shared with the other tests. It is cleared before each case so that old
    // values cannot pass for new ones, and after it so that nothing leaks out. The checks between
    // are EXPECT, which carry on after a failure and so still reach the second clearing.
    auto clear_columns = [] {
        SumStat.GLOBAL_FSTAT = false;
        SumStat.FIS = SumStat.FST = SumStat.FCT = SumStat.FSC = SumStat.FIT = TSumStat::FixationColumn();
    };
    int k = 0;
    // The second structure has a group of one population but is still usable: 3 populations in 2
    // groups leave one degree of freedom among populations within groups. Two groups of one
    // population each would leave none.
    for (const Case& c : {Case{{{"one", "two", "three"}}, false}, Case{{{"one", "two"}, {"three"}}, true}}) {
        CaseDirectory dir(k++);
        clear_columns();
        // Must follow clear_columns(), which switches this flag off.
        SumStat.GLOBAL_FSTAT = true;
        AmovaRun r(project_text(three, c.groups), 0);
        r.run();
        EXPECT_TRUE(SumStat.FST.present);
        EXPECT_EQ(SumStat.FST.value, r.record().FST);
        EXPECT_EQ(SumStat.FSC.present, c.fsc_fct);
        EXPECT_EQ(SumStat.FCT.present, c.fsc_fct);
        if (c.fsc_fct) {
            EXPECT_EQ(SumStat.FSC.value, r.record().FSC);
            EXPECT_EQ(SumStat.FCT.value, r.record().FCT);
        }
        EXPECT_FALSE(SumStat.FIS.present);
        clear_columns();
    }
}

TEST(AmovaRunTest, Record) {
    amova_results fresh;
    EXPECT_EQ(fresh.nullVa.count + fresh.nullVb.count + fresh.nullVc.count + fresh.nullVd.count, 0);
    EXPECT_EQ(fresh.popFSTValues.count + fresh.popFISValues.count + fresh.popThirdValues.count, 0);
    EXPECT_EQ(fresh.Va + fresh.SSDTotal + fresh.FST + fresh.pFST + fresh.pFIS, 0.0);
    EXPECT_EQ(fresh.dfA + fresh.dfTotal, 0);

    amova_results r;
    double fst[] = {0.1, 0.2, 0.3};
    r.resultsType = 5;
    // Two calls show that the per-population values are appended, not replaced: 3 + 3 = 6 entries,
    // where index 4 is the second value of the second call. Scalars are simply overwritten, and a
    // null array adds nothing to its list.
    for (int call = 0; call < 2; ++call)
        r.set_amova_results(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 0, 0, 0, 0, 0, fst,
                            nullptr, nullptr, 3);
    EXPECT_EQ(r.popFSTValues.count, 6);
    EXPECT_EQ(r.popFSTValues[4], 0.2);
    EXPECT_EQ(r.popFISValues.count, 0);
    EXPECT_EQ(r.resultsType, 0);
    EXPECT_EQ(r.dfD, 10);
    EXPECT_EQ(r.SSDWI, 11.0);
    EXPECT_EQ(r.FIS, 20.0);
}

// The refusal comes from the pass around the analysis, not from the choice of design: the user
// gets a message in the report and a warning in the log, and the AMOVA heading never appears.
TEST(GeneticStructurePass, UnphasedGenotypesRefuseConventionalFst) {
    const std::string text = "[Profile]\nTitle=\"genotypes\"\nNbSamples=2\nDataType=DNA\nGenotypicData=1\n"
                             "GameticPhase=0\nLocusSeparator=NONE\nMissingData='?'\n[Data]\n[[Samples]]\n"
                             "SampleName=\"g1\"\nSampleSize=2\nSampleData={\n"
                             "i1 1 " + A + "\n " + B + "\ni2 1 " + A + "\n " + A + "\n}\n"
                             "SampleName=\"g2\"\nSampleSize=2\nSampleData={\n"
                             "j1 1 " + C + "\n " + B + "\nj2 1 " + C + "\n " + C + "\n}\n"
                             "[[Structure]]\nStructureName=\"one\"\nNbGroups=1\nGroup={\n\"g1\"\n\"g2\"\n}\n";
    AmovaRun r(text, 10, [](settings& s) { s.ComputeConventionalFST = 1; });
    r.run();
    EXPECT_NE(r.doc().find("\n\nThe computation of AMOVA with the option \"CONVENTIONAL FST\" is"
                           "\nnot possible with unknown gametic phase data.\n"
                           "SKIPPING COMPUTATION OF GENETIC STRUCTURE\n\n"),
              std::string::npos)
        << r.doc();
    EXPECT_TRUE(logged(r.log.text(), "WARNING", "GenStructCalculations()", 202));
    // Both task bits are cleared in the project's own settings, so later steps that read them no
    // longer see the AMOVA or the pairwise FST as requested.
    EXPECT_EQ(r.project.Settings.TaskNumber & (TASK_AMOVA | TASK_PAIRWISE_FST), 0);
    EXPECT_EQ(r.doc().find("AMOVA ANALYSIS"), std::string::npos);
}

TEST(GeneticStructurePass, SharedSequencesUnderOtherIdentifiersAreMerged) {
    // The same sequence under two identifiers within each sample, and under
    // other identifiers in the two samples: the run's preparation finds them
    // identical from the distances between the definitions, lists what the
    // samples share and merges the copies within the samples.
    const std::vector<Sample> samples = {{"one", {{"H1", A, 2}, {"H2", B, 1}, {"H3", A, 1}}},
                                         {"two", {{"H4", B, 2}, {"H5", C, 1}, {"H6", B, 3}, {"H7", A, 1}}}};
    AmovaRun r(project_text(samples, {{"one", "two"}}), 0, [](settings& s) {
        s.InferHaplotypeDefinitionFromDistanceMatrix = 1;
        s.EliminateRedondHaplodefs = 1;
    });
    r.run();
    EXPECT_NE(r.log.text().find("\t\t\tChecking haplotype redundancy from a computed distance matrix:\n"),
              std::string::npos);
    const std::string doc = r.doc();
    EXPECT_NE(doc.find("== Checking for haplotypes shared among populations:"), std::string::npos);
    // A sample is also compared with itself, which is how copies within it are found. H3 and H6
    // still appear in these lists although merging removes them from their samples.
    EXPECT_NE(doc.find("   Haplotypes shared between \"one\" and \"one\":\n\n\t\tH1 = H3\n"), std::string::npos);
    EXPECT_NE(doc.find("   Haplotypes shared between \"one\" and \"two\":\n\n"
                       "\t\tH1 = H7\n\t\tH2 = H4\n\t\tH2 = H6\n\t\tH3 = H7\n"),
              std::string::npos);
    EXPECT_NE(doc.find("   Haplotypes shared between \"two\" and \"two\":\n\n\t\tH4 = H6\n"), std::string::npos);
    EXPECT_NE(doc.find("\n\nHaplotype frequency distribution among the samples:\n"), std::string::npos);
    const Population& one = *r.project.samples->samples.table[0];
    const Population& two = *r.project.samples->samples.table[1];
    // The first identifier of a merged set survives and takes the summed count: H1 gets 2 + 1 = 3
    // in the first sample, and H4 gets 2 + 3 = 5 in the second. The others keep their order, so
    // index 2 of the second sample is H7.
    ASSERT_EQ(one.haplotypes.count, 2);
    EXPECT_EQ(std::string(one.haplotypes.table[0]->def->id.c_str()), "H1");
    EXPECT_EQ(one.haplotypes.table[0]->count, 3);
    EXPECT_EQ(one.haplotypes.table[1]->count, 1);
    ASSERT_EQ(two.haplotypes.count, 3);
    EXPECT_EQ(std::string(two.haplotypes.table[0]->def->id.c_str()), "H4");
    EXPECT_EQ(two.haplotypes.table[0]->count, 5);
    EXPECT_EQ(two.haplotypes.table[2]->count, 1);
    // The AMOVA that follows sees the merged samples: B and A one site
    // apart, C two and three sites from them.
    const Textbook t = textbook_amova({{{0, 0, 0, 1}, {1, 1, 1, 1, 1, 2, 0}}}, [](Copy a, Copy b) {
        const std::string s[] = {A, B, C};
        return differences(s[a], s[b]);
    });
    EXPECT_TRUE(near_relative(r.record().Va, t.sigma[0]));
    EXPECT_TRUE(near_relative(r.record().Vb, t.sigma[1]));
}
