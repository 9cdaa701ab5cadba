// A stop request in the front end's build of the engine during the pair
// permutations: nothing of the pairwise section is written, and the work of
// the comparison is given back (the sanitized build checks that nothing
// leaks and nothing is freed twice).
#include <gtest/gtest.h>

#include "amova_fixture.h"

using namespace amova_fixture;

namespace {
int progress_reports = 0;
} // namespace

TEST(PairwiseStop, AStopDuringThePermutationsWritesNothing) {
    const std::vector<Sample> samples = {{"one", {{"A", "ACGTACGT", 3}, {"B", "ACGTACGA", 1}}},
                                         {"two", {{"A", "ACGTACGT", 1}, {"B", "ACGTACGA", 3}}},
                                         {"three", {{"C", "ACCTAGGA", 2}}}};
    AmovaRun r(project_text(samples, {{"one", "two", "three"}}), 0, [](settings& s) {
        s.TaskNumber = TASK_PAIRWISE_FST;
        s.HaplAMOVA = 0;
        s.ComputePairwiseFST = 1;
        s.PrintFstVals = 1;
        s.PrintMissIntermatchs = 1;
        s.NumPermutationsFST = 1000;
    });
    // 1000 permutations report their progress 11 times a pair: the request
    // comes during the second pair.
    settings::terminate_requested = [] { return ++progress_reports > 15; };
    settings::global_work_to_do = 1.0;
    r.run();
    EXPECT_EQ(r.project.Settings.StopFlag, 1);
    EXPECT_GT(progress_reports, 15);
    EXPECT_EQ(r.doc().find("Comparisons of pairs"), std::string::npos) << r.doc();
    EXPECT_EQ(r.doc().find("Population pairwise FSTs"), std::string::npos);
}
