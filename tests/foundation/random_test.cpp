#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "foundation/public.h"
#include "support/test_files.h"

namespace {
std::vector<double> draws(int n) {
    std::vector<double> v;
    int32_t one = 1;
    for (int i = 0; i < n; ++i)
        v.push_back(ran3(&one));
    return v;
}

void skip(int n) {
    int32_t one = 1;
    for (int i = 0; i < n; ++i)
        ran3(&one);
}

struct Moments {
    double mean, variance;
};

template <class Draw> Moments moments_of(int n, Draw draw) {
    double sum = 0, sum2 = 0;
    for (int i = 0; i < n; ++i) {
        double x = draw();
        sum += x;
        sum2 += x * x;
    }
    double mean = sum / n;
    return {mean, sum2 / n - mean * mean};
}
} // namespace

TEST(Random, SameNegativeSeedSameSequence) {
    LogCapture log;
    initialize_ran3(-4711);
    auto first = draws(1000);
    initialize_ran3(-4711);
    auto second = draws(1000);
    EXPECT_EQ(first, second);
    initialize_ran3(-4712);
    EXPECT_NE(draws(1000), first);
    EXPECT_NE(log.text().find("Random generator initialized with seed=-4711\n"), std::string::npos);
    for (double u : first) {
        EXPECT_GE(u, 0.0);
        EXPECT_LT(u, 1.0);
    }
    EXPECT_FALSE(file_exists("randseed.txt"));
}

TEST(Random, ClockSeedIsLoggedAndIsTheSeedInUse) {
    LogCapture log;
    initialize_ran3(-1); // seeded before: a clock seed must still re-seed
    draws(10);
    initialize_ran3(1);
    auto after_clock_seed = draws(100);

    const std::string prefix = "Random number generator initialized with lidum=";
    std::string note = read_file("randseed.txt");
    ASSERT_EQ(note.rfind(prefix, 0), 0u);
    int32_t seed = std::stoi(note.substr(prefix.size()));
    EXPECT_LT(seed, 0);
    EXPECT_GE(seed, -2000000);
    EXPECT_NE(log.text().find(note), std::string::npos);

    initialize_ran3(seed);
    EXPECT_EQ(draws(100), after_clock_seed);
}

TEST(Random, TooLargeSeedFallsBackToTheClock) {
    LogCapture log;
    initialize_ran3(-161803399);
    EXPECT_NE(log.text().find(
                  "#[WARNING # 1] from function \"initialize_ran3(const int seed) \" : given seed is too "
                  "large, initializing ran3 with random seed "),
              std::string::npos);
    EXPECT_EQ(log.text().find("initialized with"), std::string::npos);
    EXPECT_FALSE(file_exists("randseed.txt"));
}

// Knuth's subtractive generator keeps the last 55 outputs in a circular
// table and writes each new one over the oldest, subtracting the entry 31
// places further on. That entry was written 55 - 31 = 24 draws earlier, so
// from the 56th draw after seeding on, the integers behind the outputs obey
// X(n) = (X(n - 55) - X(n - 24)) mod 10^9.
TEST(Random, OutputsFollowTheLaggedSubtraction) {
    for (int32_t seed : {-1, -4711, -161803398}) {
        initialize_ran3(seed);
        std::vector<long long> x(1, 0); // x[n] for draws n = 1, 2, ...
        for (double u : draws(1100)) {
            const double scaled = u * 1e9;
            x.push_back(std::llround(scaled));
            ASSERT_NEAR(scaled, static_cast<double>(x.back()), 1e-6);
        }
        for (std::size_t n = 56; n < x.size(); ++n) {
            long long expected = x[n - 55] - x[n - 24];
            if (expected < 0) expected += 1000000000;
            ASSERT_EQ(x[n], expected) << "seed " << seed << " draw " << n;
        }
    }
}

// The bulk draws are the generator's own: from every position of its table
// (k single draws first), n values as whole parts of scale x U equal those
// of n calls of ran3, and the sequence goes on after them as after the calls.
TEST(Random, BulkWholePartsContinueTheOneSequence) {
    for (int scale : {4, 7})
        for (int k = 0; k < 60; k += 7)
            for (int n : {1, 24, 55, 1000}) {
                initialize_ran3(-321);
                skip(k);
                std::vector<int> expected;
                for (double u : draws(n))
                    expected.push_back(static_cast<int>(scale * u));
                const double next = draws(1)[0];
                initialize_ran3(-321);
                skip(k);
                std::vector<int> bulk(static_cast<std::size_t>(n));
                int32_t one = 1;
                ran3_whole_parts(&one, scale, bulk.data(), n);
                ASSERT_EQ(bulk, expected) << scale << " " << k << " " << n;
                ASSERT_EQ(draws(1)[0], next);
            }
    // A negative seed seeds the bulk draws as it does ran3.
    int32_t seed = -99;
    std::vector<int> bulk(10);
    ran3_whole_parts(&seed, 4, bulk.data(), 10);
    EXPECT_EQ(seed, 1);
    int32_t again = -99;
    std::vector<int> expected;
    for (int i = 0; i < 10; ++i)
        expected.push_back(static_cast<int>(4 * ran3(&again)));
    EXPECT_EQ(bulk, expected);
}

// ran3 returns exactly 0 about once in 10^9 draws and exactly 0.5 as often.
// These seeds were found by running the generator: after seeding with
// -13941135 its 34th value is 0; after -27850565 its 94th value is 0.5 and
// the 95th is above 0.5 (initialize_ran3 itself takes the first value). A deviate that takes the logarithm of
// such a draw, or divides by 2U - 1, must draw again instead of becoming infinite.
TEST(Random, DeviatesStayFiniteOnDrawsOfExactlyZeroOrOneHalf) {
    int32_t one = 1;
    initialize_ran3(-13941135);
    skip(32);
    ASSERT_EQ(ran3(&one), 0.0);
    initialize_ran3(-27850565);
    skip(92);
    ASSERT_EQ(ran3(&one), 0.5);
    ASSERT_GT(ran3(&one), 0.5);

    // The zero as each factor of the product of uniforms. Every other draw is
    // at least 1e-9, so the deviate is at most order * ln 1e9.
    for (int order = 1; order <= 5; ++order)
        for (int factor = 0; factor < order; ++factor) {
            initialize_ran3(-13941135);
            skip(32 - factor);
            const double x = igamma_dev(order);
            EXPECT_TRUE(std::isfinite(x)) << order << " " << factor;
            EXPECT_GT(x, 0.0) << order << " " << factor;
            EXPECT_LE(x, order * 20.8) << order << " " << factor;
        }
    initialize_ran3(-13941135);
    skip(32);
    const int failures = geometric(0.5);
    EXPECT_GE(failures, 0);
    EXPECT_LE(failures, 30);

    // 0.5 as the first coordinate of the rejection method's point.
    for (int order : {6, 20}) {
        initialize_ran3(-27850565);
        skip(92);
        const double x = igamma_dev(order);
        EXPECT_TRUE(std::isfinite(x)) << order;
        EXPECT_GT(x, 0.0) << order;
    }
}

TEST(Random, UniformDraws) {
    initialize_ran3(-99);
    auto m = moments_of(200000, [] {
        int32_t one = 1;
        return ran3(&one);
    });
    EXPECT_NEAR(m.mean, 0.5, 0.003);
    EXPECT_NEAR(m.variance, 1.0 / 12, 0.002);
}

TEST(Random, BoundedIntegersAndBootstrap) {
    initialize_ran3(-7);
    for (int i = 0; i < 1000; ++i)
        EXPECT_EQ(rand_long(1), 0);
    std::vector<int> counts(5);
    for (int i = 0; i < 50000; ++i) {
        int k = rand_long(5);
        ASSERT_GE(k, 0);
        ASSERT_LT(k, 5);
        ++counts[k];
    }
    for (int c : counts)
        EXPECT_NEAR(c, 10000, 400);

    int untouched[3] = {7, 7, 7};
    bootstrap_index(untouched, 0);
    EXPECT_EQ(untouched[0], 7);
    int index[500];
    bootstrap_index(index, 500);
    for (int k : index) {
        EXPECT_GE(k, 0);
        EXPECT_LT(k, 500);
    }
}

TEST(Random, GeometricDeviates) {
    initialize_ran3(-21);
    EXPECT_EQ(geometric(1.0), 0);
    EXPECT_EQ(geometric(0.0), 0);
    // Failures before the first success with continuation probability x: mean x / (1 - x).
    auto m = moments_of(100000, [] { return geometric(0.75); });
    EXPECT_NEAR(m.mean, 3.0, 0.05);
}

TEST(Random, PoissonDeviates) {
    initialize_ran3(-33);
    for (float mean : {0.5f, 5.0f, 11.9f, 12.0f, 30.0f, 250.0f}) {
        int32_t seed = 1;
        auto m = moments_of(40000, [&] { return poidev(mean, &seed); });
        double se = std::sqrt(mean / 40000.0);
        EXPECT_NEAR(m.mean, mean, 5 * se) << mean;
        EXPECT_NEAR(m.variance, mean, 0.05 * mean) << mean;
    }
}

TEST(Random, GammaDeviates) {
    initialize_ran3(-55);
    for (double shape : {0.5, 1.0, 3.0, 3.7, 6.0, 20.0}) {
        auto m = moments_of(40000, [&] { return gamma_dev(shape); });
        EXPECT_NEAR(m.mean, shape, 5 * std::sqrt(shape / 40000.0)) << shape;
        EXPECT_NEAR(m.variance, shape, 0.06 * shape) << shape;
    }
    EXPECT_EQ(gamma_dev(0.0), 0.0);
    EXPECT_EQ(igamma_dev(0), 0.0);

    // An integer shape takes no fractional draw: the same stream as igamma_dev.
    initialize_ran3(-56);
    double a = gamma_dev(3.0);
    initialize_ran3(-56);
    EXPECT_EQ(a, igamma_dev(3));
}

TEST(Random, ProjectSeedFromTheEnvironment) {
    unsetenv("QELEVAND_SEED");
    EXPECT_EQ(project_seed(), 1);
    struct Case {
        const char* text;
        int32_t seed;
    };
    const Case cases[] = {
        {"-42", -42}, {"-161803398", -161803398}, {"-161803399", 1}, {"0", 1}, {"17", 1}, {"-5x", 1},
        {"", 1}};
    for (const Case& c : cases) {
        setenv("QELEVAND_SEED", c.text, 1);
        EXPECT_EQ(project_seed(), c.seed) << c.text;
    }
    unsetenv("QELEVAND_SEED");
}

// A stream of its own: the numbers of a key are the same on any thread and
// however they are split between uses; the calling thread's sequence goes
// on as if nothing had been drawn; near keys give unrelated streams.
TEST(Random, StreamsOfTheirOwn) {
    LogCapture log;
    auto stream_draws = [](RandomStream& stream, int n) {
        UseRandomStream use(stream);
        return draws(n);
    };
    initialize_ran3(-4711);
    const std::vector<double> sequence = draws(20);

    initialize_ran3(-4711);
    std::vector<double> mine = draws(5);
    RandomStream stream(12345);
    std::vector<double> first = stream_draws(stream, 600);
    const std::vector<double> rest = stream_draws(stream, 400);
    first.insert(first.end(), rest.begin(), rest.end());
    const std::vector<double> more = draws(15);
    mine.insert(mine.end(), more.begin(), more.end());
    EXPECT_EQ(mine, sequence);

    std::vector<double> elsewhere;
    std::thread([&] {
        RandomStream same(12345);
        elsewhere = stream_draws(same, 1000);
    }).join();
    EXPECT_EQ(elsewhere, first);

    // Streams of keys 12345 and 12346: uniform, and uncorrelated draw by draw
    // (four standard errors of 1/sqrt(n)).
    RandomStream next(12346);
    const std::vector<double> second = stream_draws(next, 1000);
    double sum = 0, cross = 0;
    for (int i = 0; i < 1000; ++i) {
        sum += first[i];
        cross += (first[i] - 0.5) * (second[i] - 0.5) * 12;
    }
    EXPECT_NEAR(sum / 1000, 0.5, 4 * std::sqrt(1.0 / 12 / 1000));
    EXPECT_NEAR(cross / 1000, 0.0, 4 / std::sqrt(1000.0));
    EXPECT_NE(first, second);

    // A key drawn from the sequence moves it on by two numbers.
    initialize_ran3(-4711);
    RandomStream::drawn_key();
    EXPECT_EQ(draws(18), std::vector<double>(sequence.begin() + 2, sequence.end()));
}
