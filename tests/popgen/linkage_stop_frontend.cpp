// A stop request in the front end's build of the engine during the linkage
// test: the interrupted pair and the pairs after it have no P, so no line is
// written for them, nor the significance table, the histogram or the
// coefficient tables that would read them.
#include <gtest/gtest.h>

#include <string>

#include "foundation/public.h"
#include "loci_fixture.h"

namespace {
int progress_reports = 0;
} // namespace

TEST(LinkageStop, TheInterruptedPairHasNoLineAndNoTableFollows) {
    initialize_ran3(-8);
    LociSample t({{"A B C", 3}, {"A b c", 1}, {"a B C", 1}, {"a b c", 3}});
    t.s().MakeExactTestLD = 1;
    t.s().MarkovChainDememorisationStepsLD = 0;
    // A chain of 100 steps reports its progress after each of its 10
    // classes: the request comes during the second pair.
    settings::terminate_requested = [] { return ++progress_reports > 15; };
    settings::global_work_to_do = 1.0;
    t.sample().calc_all_gam_des(t.document, 100, t.s());
    const std::string text = t.text();
    EXPECT_EQ(t.s().StopFlag, 1);
    EXPECT_NE(text.find("Pair (0, 1) Exact P="), std::string::npos) << text;
    EXPECT_EQ(text.find("Pair (0, 2)"), std::string::npos) << text;
    EXPECT_EQ(text.find("Pair (1, 2)"), std::string::npos) << text;
    EXPECT_EQ(text.find("Table of significant"), std::string::npos);
    EXPECT_EQ(text.find("Number of linked loci"), std::string::npos);
    EXPECT_EQ(text.find("Loci 0 and 1"), std::string::npos);
    EXPECT_FALSE(file_exists("ld_dis.xl"));
    EXPECT_EQ(t.sample().contingency_table, nullptr);
}
