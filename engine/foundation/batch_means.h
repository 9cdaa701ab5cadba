// ChainBatches: the P value of a Markov-chain test and its standard deviation
// by the method of batch means. The steps of a chain are correlated, so the
// spread of single steps, or of classes of interleaved steps, says little of
// how far P would move with another seed; the means of batches long enough to
// be nearly independent of one another do (Geyer 1992, Flegal and Jones
// 2010). Two kinds of batches serve the engine's chains:
//
// - one chain cut into contiguous batches (start_chain, then step for every
//   counted step): batches_of_one_chain of them, so that each batch holds a
//   twentieth of the chain, far beyond the correlation length of the tests'
//   chains at the lengths users ask for;
// - chains started afresh from the observed table (reserve, then add for
//   each), independent by construction.
//
// P is the share of counted steps over all batches. Its standard deviation is
// the batch-means estimate, with batches of unequal lengths weighted by their
// steps: sd^2 = B / (B - 1) * sum_b (c_b - m_b P)^2 / T^2, for B batches of
// m_b steps of which c_b counted, T steps in all; with equal lengths this is
// sum_b (p_b - P)^2 / (B (B - 1)). It is never below 1/T, the s.d. the same
// estimate gives when one step counted the other way: a chain whose steps all
// agreed (P estimated 0 or 1) has still seen only T steps, and no spread of
// batches can show a precision finer than one step. Any two batches that
// differ give at least that much, so the bound only replaces a 0.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>

class ChainBatches {
  public:
    static constexpr int batches_of_one_chain = 20;

    // One chain of `steps` steps in min(batches, steps) contiguous batches of
    // nearly equal lengths. False when the batches cannot be allocated.
    bool start_chain(int64_t steps, int batches = batches_of_one_chain);
    // One step of the chain begun by start_chain, in order.
    void step(bool counted) {
        open_counted += counted;
        if (++open_steps == open_length) close_batch();
    }

    // Starts afresh for `batches` whole batches given by add: room for the
    // first of them, the rest made as they come (a chain of two billion
    // steps asks for some hundred thousand). False when that room cannot be
    // allocated.
    bool reserve(int64_t batches);
    // A batch of `steps` steps of which `counted` counted. Where no memory
    // is left for another batch, it joins the last one: its steps still
    // count, in P and in the spread.
    void add(int64_t counted, int64_t steps);

    int64_t batches() const { return filled; }
    int64_t steps() const { return total_steps; }
    // The share of counted steps; 0 before any step.
    double P() const;
    // The batch-means standard deviation of P, at least 1/steps(); 0 before
    // any step.
    double sd() const;

  private:
    void close_batch();
    // Twice the room for batches; false when it cannot be had.
    bool grow();
    std::unique_ptr<int64_t[]> batch_counted, batch_steps;
    int64_t capacity = 0, filled = 0, total_counted = 0, total_steps = 0;
    // The batch being filled by step.
    int64_t chain_steps = 0, open_counted = 0, open_steps = 0, open_length = -1;
    int chain_batches = 0;
};

// The s.d. of a P value counted over `replicates` permutations or resamples,
// estimated from the spread of their classes or blocks: never below
// 1/replicates, as for a chain. Classes that all agree (P estimated 0 or 1)
// spread by nothing, yet the P value rests on that many replicates only.
double permutation_sd(double sd, double replicates);

// An s.d. as a table shows it with `decimals` decimals: a positive value that
// would read as 0 there is shown as one unit of the last decimal, so that an
// estimate never reads as exact.
double shown_sd(double sd, int decimals);
// The same for a stream: rounded up only when the stream writes fixed
// notation, with its precision as the number of decimals.
double shown_sd(double sd, const std::ostream& out);
