// Progress reporting in both builds: the console engines print a line when it
// changes; the front end's build prints nothing and raises the stop flag on a
// terminate request.
#include <gtest/gtest.h>

#include <cstdint>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "run/qelestart.h"
#include "settings/settings.h"
#include "support/test_files.h"

namespace {
// Captures what the engine writes on standard output.
class StdoutCapture {
  public:
    StdoutCapture() : saved_(std::cout.rdbuf(buffer_.rdbuf())) {}
    ~StdoutCapture() { std::cout.rdbuf(saved_); }
    std::string text() const { return buffer_.str(); }

  private:
    std::ostringstream buffer_;
    std::streambuf* saved_;
};

// The stop hooks and the work count as a test found them, put back when it
// ends.
struct KeptStopHooks {
    ~KeptStopHooks() {
        settings::terminate_requested = terminate;
        settings::pause_gate = gate;
        settings::work_counted = false;
    }
    bool (*terminate)() = settings::terminate_requested;
    void (*gate)() = settings::pause_gate;
};
} // namespace

#ifndef QEL_FRONTEND_BUILD
TEST(Progress, ConsoleLines) {
    settings s;
    StdoutCapture out;
    settings::set_message("Reading");
    s.print_message(); // no work planned: the status text alone
    settings::global_work_to_do = 10.0;
    settings::global_work_done = 2.5;
    settings::set_message("Computing");
    s.print_message();
    s.print_message(); // unchanged: not printed again
    settings::global_work_done += 0.1;
    s.print_message(); // still 26%: 2.6 of 10 units
    settings::global_work_done = 10.7;
    s.print_message();
    EXPECT_EQ(out.text(), "Reading\n25% : Computing\n26% : Computing\n100% : Computing\n");
}

TEST(Progress, SilentRunPrintsNothing) {
    settings s;
    StdoutCapture out;
    silentQelevand = true;
    settings::set_message("Computing");
    settings::global_work_to_do = 4.0;
    s.print_message();
    silentQelevand = false;
    EXPECT_EQ(out.text(), "");
}
#else
namespace {
bool terminate_now = false;
bool answer_terminate() {
    return terminate_now;
}
} // namespace

TEST(Progress, FrontEndStopsOnTerminateRequestOnceWorkIsPlanned) {
    settings s;
    StdoutCapture out;
    settings::terminate_requested = answer_terminate;
    settings::set_message("Computing");
    s.print_message();
    EXPECT_EQ(s.StopFlag, 0);
    terminate_now = true;
    s.print_message(); // no work total yet: the request is not seen
    EXPECT_EQ(s.StopFlag, 0);
    settings::global_work_to_do = 3.0;
    s.print_message();
    EXPECT_EQ(s.StopFlag, 1);
    EXPECT_EQ(out.text(), "");
}
#endif

// A stop asked for from outside (the front end's Stop, or a terminate signal
// to a console engine) stops the run at its next progress report once the
// work is counted, and says so in the result document where it has got to,
// once: the sections that follow would otherwise read as computed.
TEST(Progress, AStopRequestMarksTheDocumentWhereTheRunStopped) {
    KeptStopHooks kept;
    static bool asked = false;
    settings::terminate_requested = [] { return asked; };
    settings s;
    std::stringstream document;
    s.ResultFile = &document;
    StdoutCapture out;
    settings::global_work_to_do = 3.0;
    document << "Locus 1 tested\n";
    s.print_message();
    EXPECT_EQ(s.StopFlag, 0);
    asked = true;
    s.print_message();
    s.print_message();
    document << "Locus 2 ...\n";
    EXPECT_EQ(s.StopFlag, 1);
    const std::string text = document.str();
    const std::string note = "STOPPED BY THE USER HERE: the computations that follow were not done";
    const auto at = text.find(note);
    ASSERT_NE(at, std::string::npos) << text;
    EXPECT_EQ(text.find(note, at + 1), std::string::npos) << text;
    EXPECT_LT(text.find("Locus 1"), at);
    EXPECT_GT(text.find("Locus 2"), at);

    // Without a document the run stops all the same.
    settings bare;
    bare.print_message();
    EXPECT_EQ(bare.StopFlag, 1);
    asked = false;
}

// A long loop that reports no progress looks at the stop itself between its
// batches. A request waits for the count of the run's work, and is seen
// after it even where the analyses that run count no work. The front end's
// build holds a paused computation at every look.
TEST(Progress, ALoopLooksAtTheStopOnceTheWorkIsCounted) {
    KeptStopHooks kept;
    static int gate_passed;
    gate_passed = 0;
    settings::pause_gate = [] { ++gate_passed; };
    settings::terminate_requested = [] { return true; };
    settings::global_work_to_do = 0.0;
    settings s;
    EXPECT_FALSE(s.stop_asked());
    EXPECT_EQ(s.StopFlag, 0);
    settings::work_counted = true;
    EXPECT_TRUE(s.stop_asked());
    EXPECT_EQ(s.StopFlag, 1);
#ifdef QEL_FRONTEND_BUILD
    EXPECT_EQ(gate_passed, 2);
#else
    EXPECT_EQ(gate_passed, 0);
#endif
}

// A Markov chain of any length, its burn-in included, looks at the stop
// before its first step and then at most every 65,536 steps, and a stop
// leaves the rest of its steps unmade: the slowest chain under an emulator
// answers within a fraction of a second.
TEST(Progress, AChainLooksAtTheStopBeforeItsFirstStepAndAtLeastEvery65536Steps) {
    KeptStopHooks kept;
    static int64_t steps;
    static std::vector<int64_t> looks;
    static std::size_t stop_at;
    settings::work_counted = true;
    settings::terminate_requested = [] {
        looks.push_back(steps);
        return looks.size() == stop_at;
    };
    for (const int64_t n : {int64_t{0}, int64_t{1}, int64_t{65536}, int64_t{1000003}}) {
        SCOPED_TRACE(n);
        settings s;
        steps = 0;
        looks.clear();
        stop_at = 0;
        EXPECT_TRUE(s.chain_steps(n, [] { ++steps; }));
        EXPECT_EQ(steps, n);
        if (n > 0) {
            ASSERT_FALSE(looks.empty());
            EXPECT_EQ(looks.front(), 0);
        }
        for (std::size_t k = 1; k < looks.size(); ++k)
            EXPECT_LE(looks[k] - looks[k - 1], 65536);
        if (!looks.empty()) {
            EXPECT_LE(n - looks.back(), 65536);
        }
        EXPECT_EQ(s.StopFlag, 0);
    }
    settings s;
    steps = 0;
    looks.clear();
    stop_at = 3;
    EXPECT_FALSE(s.chain_steps(2000000000, [] { ++steps; }));
    ASSERT_EQ(looks.size(), 3u);
    EXPECT_EQ(steps, looks.back());
    EXPECT_EQ(s.StopFlag, 1);
}

// The marker goes after the row whose test was stopped, not into it, and
// into the run's document even while the analyses write elsewhere (the
// selection scan's own analyses write into a silent stream).
TEST(Progress, TheStopMarkerFollowsTheRowInProgressInTheRunsDocument) {
    KeptStopHooks kept;
    settings::terminate_requested = [] { return true; };
    settings::global_work_to_do = 3.0;
    StdoutCapture out;
    for (bool silent_analyses : {false, true}) {
        SCOPED_TRACE(silent_analyses);
        settings s;
        output_file document("doc.txt", output_mode::replace);
        std::iostream silent(nullptr);
        s.RunDocument = &document;
        s.ResultFile = silent_analyses ? &silent : static_cast<std::iostream*>(&document);
        document << "Locus  #Genot  P-value\n    1";
        s.print_message();
        EXPECT_EQ(s.StopFlag, 1);
        document << "      12  1.00000\n    2      12  1.00000\n";
        document.close();
        const std::string text = read_file("doc.txt");
        const auto at = text.find(settings::stop_marker);
        ASSERT_NE(at, std::string::npos) << text;
        EXPECT_EQ(text.substr(0, at), "Locus  #Genot  P-value\n    1      12  1.00000\n");
        EXPECT_EQ(text.substr(at + std::string(settings::stop_marker).size()), "    2      12  1.00000\n");
    }
}

TEST(Progress, StatusTextIsCutToItsBuffer) {
    std::string long_text(1000, 'x');
    settings::set_message(long_text.c_str());
    EXPECT_EQ(std::string(settings::message).size(), static_cast<std::size_t>(settings::message_size - 1));
}
