// The number of original haplotypes of a sample whose identical haplotypes
// the run's preparation merged: the reports print the count from before the
// merge, while the data checks and the distances see the merged entries.
#include <gtest/gtest.h>

#include <sstream>

#include "datatypes/sample_fixture.h"
#include "foundation/public.h"
#include "settings/glbobj.h"

namespace {

// The number printed after `label`.
double value_after(const std::string& text, const std::string& label) {
    const std::size_t at = text.find(label);
    if (at == std::string::npos) return -1;
    return std::stod(text.substr(at + label.size()));
}

// The fields of the first row written after the head of a batch file.
std::vector<std::string> row_fields(const std::string& file, const std::string& head) {
    std::istringstream row(read_file(file).substr(head.size()));
    std::string line;
    std::getline(row, line);
    std::vector<std::string> fields;
    std::istringstream in(line);
    for (std::string field; std::getline(in, field, '\t');)
        fields.push_back(field);
    return fields;
}

} // namespace

TEST(UnpooledHaplotypeCount, ReportsCountTheHaplotypesFromBeforeTheMerge) {
    // A and B are one sequence under two identifiers: four haplotypes listed,
    // three distinct ones, eight gene copies.
    const std::string project =
        fixture::project_text(fixture::dna_profile(), {{{"ACGTACGTAC", 3},
                                                        {"ACGTACGTAC", 2},
                                                        {"ACGTTCGTAC", 1},
                                                        {"TCGTACGAAC", 2}}});
    write_file("glbstreams.txt", "selection\n_GENE_DIVERSITY_\n_EWENS_WATTERSON_\n_CHAKRABORTY_\n");
    read_global_flags("");
    initialize_qelevand_global_objects();
    const std::string heads[] = {read_file("gen_div.sum"), read_file("ewens.sum"), read_file("chakra.sum")};

    fixture::ReadProject r(project);
    ASSERT_EQ(r.result, 1) << r.log.text();
    settings& s = r.project.Settings;
    std::stringstream out;
    s.ResultFile = &out;
    s.InferHaplotypeDefinitionFromDistanceMatrix = 1;
    ASSERT_EQ(r.project.make_run_possible(), 1) << r.log.text();
    ASSERT_EQ(r.dna().haplotypes.count, 3);
    s.TaskNumber = TASK_STANDARD_INDICES | TASK_MOLECULAR_DIVERSITY | TASK_EWENS_WATTERSON | TASK_CHAKRABORTY |
                   TASK_FU_FS;
    s.ComputeTheta = 0;
    s.NumIterationsNeutralityTests = 100;
    s.NumSimulFuTest = 10;
    initialize_ran3(-11);
    r.dna().test_methods(s);
    close_all_global_streams();
    const std::string text = out.str();

    EXPECT_EQ(value_after(text, "\nNo. of sequences         : "), 3);
    EXPECT_EQ(value_after(text, "\nNo. of original \nsequences in sample      : "), 4);
    EXPECT_EQ(value_after(text, "No. of original haplotypes in sample         : "), 4);
    EXPECT_EQ(value_after(text, "No. of original haplotypes in sample   :"), 4);
    EXPECT_EQ(value_after(text, "No. of different haplotypes in sample  :"), 3);
    EXPECT_EQ(value_after(text, "No. of original haplotypes in sample      :"), 4);
    EXPECT_EQ(value_after(text, "Original No. of alleles      :"), 4);
    EXPECT_EQ(value_after(text, "Actual No. of # alleles  (k) :"), 3);
    // The merged sample is a valid one.
    EXPECT_EQ(r.log.text().find("number of haplotypes does not correspond"), std::string::npos) << r.log.text();

    // gen_div.sum: copies, haplotypes, original haplotypes; ewens.sum:
    // copies, original haplotypes, classes; chakra.sum: copies, classes.
    const std::vector<std::string> gen_div = row_fields("gen_div.sum", heads[0]);
    const std::vector<std::string> ewens = row_fields("ewens.sum", heads[1]);
    const std::vector<std::string> chakra = row_fields("chakra.sum", heads[2]);
    ASSERT_GE(gen_div.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(gen_div.begin() + 2, gen_div.begin() + 5),
              (std::vector<std::string>{"8", "3", "4"}));
    ASSERT_GE(ewens.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(ewens.begin() + 2, ewens.begin() + 5),
              (std::vector<std::string>{"8", "4", "3"}));
    ASSERT_GE(chakra.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(chakra.begin() + 2, chakra.begin() + 4), (std::vector<std::string>{"8", "3"}));
}
