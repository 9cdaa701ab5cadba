// Random numbers and deviates: ran3, the engine's one generator, its seeding
// and the deviates drawn from it.
#include "public.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <ostream>
#include <sys/time.h>
#include <utility>

#include "../settings/settings_reporter.h"
#include "platform.h"

// GCC's default cost model at -O2 leaves the loop of the bulk draws scalar,
// though its vector form draws three times as fast.
#if defined(__GNUC__) && !defined(__clang__)
#define VECTORISED __attribute__((optimize("vect-cost-model=dynamic")))
#else
#define VECTORISED
#endif

namespace {
constexpr int32_t MBIG = 1000000000;
constexpr int32_t MSEED = 161803398;
constexpr double FAC = 1.0e-9;

// The first value of the C library's rand() after srand(1), modulo 1000, on
// the platform the engine's clock seeds were first drawn on; it enters the
// clock seed as a fixed constant.
constexpr int first_rand_mod_1000 = 41;

// A seed variable holding 1: draws through it continue the one sequence.
double next_uniform() {
    int32_t one = 1;
    return ran3(&one);
}

// A uniform draw in (0, 1) for the deviates that take its logarithm: ran3
// returns exactly 0 about once in 10^9 draws, and ln 0 would make the deviate
// infinite, so that draw is replaced by the next one.
double positive_uniform() {
    double u;
    do {
        u = next_uniform();
    } while (u <= 0.0);
    return u;
}

// The clock seed, a positive number below 2,000,000 - 41 (never 0), made of
// the process clock and the wall clock's seconds and microseconds.
int32_t clock_seed_magnitude() {
    const int r = first_rand_mod_1000;
    const int t = get_sys_clock();
    struct timeval now;
    gettimeofday(&now, nullptr);
    const int s = static_cast<int>(now.tv_sec % 1000);
    const int u = static_cast<int>(now.tv_usec);
    const double v = static_cast<double>(r) * (static_cast<double>(t) - r) + static_cast<double>(s * u);
    const int64_t modulus = 2000000 - r;
    int64_t m = static_cast<int64_t>(std::fabs(v)) % modulus;
    return static_cast<int32_t>(m == 0 ? modulus : m);
}
} // namespace

namespace {
// Knuth's subtractive generator as published in Numerical Recipes (ran3),
// in 32-bit integer arithmetic: its state and one step of it.
struct SubtractiveGenerator : Ran3State {
    // A negative seed (or the first draw) starts the sequence afresh; the
    // seed then holds 1.
    void seed_if_asked(int32_t* seed) {
        if (*seed >= 0 && seeded) return;
        int32_t mj = (MSEED - (*seed < 0 ? -*seed : *seed)) % MBIG;
        ma[55] = mj;
        int32_t mk = 1;
        for (int i = 1; i <= 54; ++i) {
            int ii = (21 * i) % 55;
            ma[ii] = mk;
            mk = mj - mk;
            if (mk < 0) mk += MBIG;
            mj = ma[ii];
        }
        mix_and_start();
        *seed = 1;
    }

    // The rounds that follow the filling of the table, and the indices of a
    // fresh sequence.
    void mix_and_start() {
        for (int k = 1; k <= 4; ++k)
            for (int i = 1; i <= 55; ++i) {
                ma[i] -= ma[1 + (i + 30) % 55];
                if (ma[i] < 0) ma[i] += MBIG;
            }
        inext = 0;
        inextp = 31;
        seeded = true;
    }

    int32_t next_integer() {
        if (++inext == 56) inext = 1;
        if (++inextp == 56) inextp = 1;
        int32_t mj = ma[inext] - ma[inextp];
        if (mj < 0) mj += MBIG;
        ma[inext] = mj;
        return mj;
    }

    double next() { return next_integer() * FAC; }

    // n steps of next(), each value u stored as the whole part of scale x u.
    // Between two wraps of either index the steps read and write runs of
    // slots; a run of at most 24 steps never reads a slot it writes (the slot
    // read was written 24 or 55 steps before), so that each run is a loop
    // over disjoint arrays which the compiler may vectorise.
    void whole_parts(int scale, int* out, int n) {
        while (n > 0) {
            if (inext == 55) inext = 0;
            if (inextp == 55) inextp = 0;
            const int run = std::min({55 - inext, 55 - inextp, 24, n});
            if (scale == 4)
                run_of_quarters(ma + inext + 1, ma + inextp + 1, out, run, quarters().at);
            else
                run_of_whole_parts(ma + inext + 1, ma + inextp + 1, out, run, scale);
            inext += run;
            inextp += run;
            out += run;
            n -= run;
        }
    }

  private:
    // For scale 4 (the nucleotides of a million sites), the whole part of
    // 4 (mj FAC) as the number of thresholds mj reaches: the product is
    // monotone in mj, so the smallest mj that gives each whole part k,
    // found once by bisection on the product itself, makes the same values
    // in integer compares.
    struct Thresholds {
        Thresholds() {
            for (int k = 1; k < 4; ++k) {
                int32_t low = 0, high = MBIG;
                while (low < high) {
                    const int32_t mid = low + (high - low) / 2;
                    if (static_cast<int>(4 * (mid * FAC)) >= k)
                        high = mid;
                    else
                        low = mid + 1;
                }
                at[k - 1] = low;
            }
        }
        int32_t at[3];
    };
    static const Thresholds& quarters() {
        static const Thresholds t;
        return t;
    }

    VECTORISED static void run_of_quarters(int32_t* __restrict written, const int32_t* __restrict read,
                                           int* __restrict out, int run, const int32_t (&at)[3]) {
        const int32_t a = at[0], b = at[1], c = at[2];
        for (int j = 0; j < run; ++j) {
            int32_t mj = written[j] - read[j];
            mj += mj < 0 ? MBIG : 0;
            written[j] = mj;
            out[j] = (mj >= a) + (mj >= b) + (mj >= c);
        }
    }

    static void run_of_whole_parts(int32_t* __restrict written, const int32_t* __restrict read,
                                   int* __restrict out, int run, int scale) {
        for (int j = 0; j < run; ++j) {
            int32_t mj = written[j] - read[j];
            if (mj < 0) mj += MBIG;
            written[j] = mj;
            out[j] = static_cast<int>(scale * (mj * FAC));
        }
    }
};
// The calling thread's sequence (see RandomStream).
thread_local SubtractiveGenerator generator;

// SplitMix64's output function.
uint64_t mixed(uint64_t z) {
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}
} // namespace

RandomStream::RandomStream(uint64_t key) {
    SubtractiveGenerator fresh;
    for (int i = 1; i <= 55; ++i)
        fresh.ma[i] = static_cast<int32_t>(mixed(key + static_cast<uint64_t>(i) * 0x9E3779B97F4A7C15ull) % MBIG);
    fresh.mix_and_start();
    state = fresh;
}

uint64_t RandomStream::drawn_key() {
    int32_t one = 1;
    generator.seed_if_asked(&one);
    const uint64_t high = static_cast<uint64_t>(generator.next_integer());
    return high * MBIG + static_cast<uint64_t>(generator.next_integer());
}

UseRandomStream::UseRandomStream(RandomStream& stream_) : stream(stream_) {
    std::swap(static_cast<Ran3State&>(generator), stream.state);
}

UseRandomStream::~UseRandomStream() {
    std::swap(static_cast<Ran3State&>(generator), stream.state);
}

double ran3(int32_t* seed) {
    generator.seed_if_asked(seed);
    const double value = generator.next();
    if (value >= 1.0) aos() << " ** strange ran3:" << value << std::endl;
    return value;
}

void ran3_whole_parts(int32_t* seed, int scale, int* out, int n) {
    if (n <= 0) return;
    generator.seed_if_asked(seed);
    // mj < MBIG keeps every value below 1: the check of ran3 never fires.
    generator.whole_parts(scale, out, n);
}

void initialize_ran3(const int32_t& seed) {
    if (seed >= 0) {
        // Always a strictly negative seed, so that the generator is re-seeded
        // with exactly the seed that the log and randseed.txt show.
        int32_t drawn = -clock_seed_magnitude();
        aos() << "Random number generator initialized with lidum=" << drawn << std::endl;
        {
            output_file note("randseed.txt", output_mode::replace);
            note << "Random number generator initialized with lidum=" << drawn << std::endl;
        }
        ran3(&drawn);
    } else if (seed >= -MSEED) {
        int32_t given = seed;
        ran3(&given);
        aos() << "Random generator initialized with seed=" << seed << std::endl;
    } else {
        E.error(WARNING, "initialize_ran3(const int seed) ", 181);
        int32_t drawn = -clock_seed_magnitude();
        ran3(&drawn);
    }
}

int my_rand() {
    return clock_seed_magnitude();
}

int32_t project_seed() {
    const char* text = std::getenv("QELEVAND_SEED");
    if (!text || !*text) return 1;
    char* end = nullptr;
    long value = std::strtol(text, &end, 10);
    if (*end == '\0' && value >= -MSEED && value <= -1) return static_cast<int32_t>(value);
    // A seed that is asked for and not taken would pass the run off as
    // reproducible.
    const auto report = [&](std::ostream& out) {
        out << "The seed \"" << text << "\" of QELEVAND_SEED is not a whole number from " << -MSEED
            << " to -1; the random number generator is seeded from the clock" << std::endl;
    };
    report(std::cout);
    report(aos());
    return 1;
}

int rand_long(int32_t n) {
    int k = static_cast<int>(n * next_uniform());
    return k == n ? n - 1 : k;
}

void bootstrap_index(int* out, const int& n) {
    for (int i = 0; i < n; ++i)
        out[i] = static_cast<int>(n * next_uniform());
}

int geometric(const double& x) {
    if (x < 1e-10 || x == 1.0) return 0;
    return static_cast<int>(std::floor(std::log(positive_uniform()) / std::log(x)));
}

int expdev(const double& p) {
    return static_cast<int>(std::log(1.0 - next_uniform()) / std::log(1.0 - p));
}

// Poisson deviate as published in Numerical Recipes (poidev), in single
// precision: the product of uniforms below a mean of 12, rejection from a
// Lorentzian above. The constants of the last mean are cached, per thread.
int poidev(float mean, int32_t* seed) {
    thread_local float sq, alxm, g, oldm = -1.0f;
    float em, t, y;
    if (mean < 12.0f) {
        if (mean != oldm) {
            oldm = mean;
            g = std::exp(-mean);
        }
        em = -1.0f;
        t = 1.0f;
        do {
            em += 1.0f;
            t = static_cast<float>(t * ran3(seed));
        } while (t > g);
    } else {
        if (mean != oldm) {
            oldm = mean;
            sq = std::sqrt(2.0f * mean);
            alxm = std::log(mean);
            g = static_cast<float>(mean * alxm - gammln(mean + 1.0));
        }
        do {
            do {
                y = static_cast<float>(std::tan(3.141592654 * ran3(seed)));
                em = sq * y + mean;
            } while (em < 0.0f);
            em = std::floor(em);
            t = static_cast<float>(0.9 * (1.0 + y * y) * std::exp(em * alxm - gammln(em + 1.0) - g));
        } while (ran3(seed) > t);
    }
    return static_cast<int>(em);
}

// Gamma deviate of integer order (Numerical Recipes gamdev): the sum of
// exponentials for small orders, rejection from a Lorentzian from order 6.
double igamma_dev(int order) {
    if (order < 1) return 0.0;
    if (order < 6) {
        double x = 1.0;
        for (int j = 1; j <= order; ++j)
            x *= positive_uniform();
        return -std::log(x);
    }
    double x, y, am, s, e;
    do {
        do {
            // A point in the unit disc gives the tangent of a uniform angle.
            // r1 = 0 (a draw of exactly 0.5) would make that tangent and the
            // deviate infinite: it is rejected like a point outside the disc.
            double r1, r2;
            do {
                r1 = 2.0 * next_uniform() - 1.0;
                r2 = 2.0 * next_uniform() - 1.0;
            } while (r1 == 0.0 || r1 * r1 + r2 * r2 > 1.0);
            y = r2 / r1;
            am = order - 1;
            s = std::sqrt(2.0 * am + 1.0);
            x = s * y + am;
        } while (x <= 0.0);
        e = (1.0 + y * y) * std::exp(am * std::log(x / am) - s * y);
    } while (next_uniform() > e);
    return x;
}

// Gamma deviate of real shape: the integer part by igamma_dev, the fraction
// by the rejection method of Ahrens and Dieter for shapes below 1.
double gamma_dev(double shape) {
    if (shape <= 0.0) return 0.0;
    const int ia = static_cast<int>(std::floor(shape));
    const double f = shape - ia;
    const double b = ia >= 1 ? igamma_dev(ia) : 0.0;
    if (f == 0.0) return b;
    const double e = 2.718281828459;
    const double c = (f + e) / e;
    for (;;) {
        double p = c * next_uniform();
        if (p > 1.0) {
            double x = -std::log((c - p) / f);
            if (next_uniform() <= std::pow(x, f - 1.0)) return x + b;
        } else {
            double x = std::pow(p, 1.0 / f);
            if (next_uniform() <= std::exp(-x)) return x + b;
        }
    }
}
