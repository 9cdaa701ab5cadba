/*
 * Keeps the counted steps of each batch and turns their spread into the standard deviation of a P
 * value. Batches reach add either straight from a caller after reserve, or through close_batch,
 * which step calls when the batch begun by start_chain is full. Both ways share the two arrays and
 * the running totals, from which P and sd are computed. The free functions raise standard
 * deviations that are too small.
 */
#include "batch_means.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <ostream>
#include <utility>

namespace {
// The batches a chain has room for before its first: more come as they are
// added.
constexpr int64_t first_room = 1024;
} // namespace

// The step count never equals an open_length of -1, so step closes no batch until start_chain sets
// a length.
bool ChainBatches::reserve(int64_t batches) {
    capacity = batches < first_room ? (batches > 0 ? batches : 0) : first_room;
    filled = total_counted = total_steps = 0;
    open_length = -1;
    batch_counted.reset(new (std::nothrow) int64_t[capacity > 0 ? capacity : 1]);
    batch_steps.reset(new (std::nothrow) int64_t[capacity > 0 ? capacity : 1]);
    return batch_counted && batch_steps;
}

// Members change only once both new arrays exist, so a failed grow leaves the filled batches
// usable by add.
bool ChainBatches::grow() {
    const int64_t room = capacity > 0 ? 2 * capacity : 16;
    std::unique_ptr<int64_t[]> counted(new (std::nothrow) int64_t[room]);
    std::unique_ptr<int64_t[]> steps(new (std::nothrow) int64_t[room]);
    if (!counted || !steps) return false;
    std::copy(batch_counted.get(), batch_counted.get() + filled, counted.get());
    std::copy(batch_steps.get(), batch_steps.get() + filled, steps.get());
    batch_counted = std::move(counted);
    batch_steps = std::move(steps);
    capacity = room;
    return true;
}

bool ChainBatches::start_chain(int64_t steps, int batches) {
    chain_batches = static_cast<int>(steps < batches ? steps : batches);
    if (!reserve(chain_batches)) return false;
    chain_steps = steps;
    open_counted = open_steps = 0;
    // Batch b ends at step floor(steps (b + 1) / batches).
    open_length = chain_batches > 0 ? chain_steps / chain_batches : -1;
    return true;
}

// Each length is the gap between two rounded-down ends: 50 steps in 20 batches end at 2, 5, 7, 10
// and so on, giving lengths 2, 3, 2, 3. After the last batch the length is -1, and further steps
// stay out of the totals.
void ChainBatches::close_batch() {
    add(open_counted, open_steps);
    open_counted = open_steps = 0;
    open_length = filled < chain_batches ? chain_steps * (filled + 1) / chain_batches - total_steps : -1;
}

void ChainBatches::add(int64_t counted, int64_t steps) {
    if (filled < capacity || grow()) {
        batch_counted[filled] = counted;
        batch_steps[filled] = steps;
        ++filled;
    } else if (filled > 0) {
        batch_counted[filled - 1] += counted;
        batch_steps[filled - 1] += steps;
    }
    total_counted += counted;
    total_steps += steps;
}

double ChainBatches::P() const {
    return total_steps > 0 ? static_cast<double>(total_counted) / static_cast<double>(total_steps) : 0.0;
}

double ChainBatches::sd() const {
    if (total_steps <= 0) return 0.0;
    const double T = static_cast<double>(total_steps);
    const double one_step = 1.0 / T;
    // One batch has no spread to measure, and B - 1 would be 0.
    if (filled < 2) return one_step;
    const double P = this->P();
    double sum = 0.0;
    for (int64_t b = 0; b < filled; ++b) {
        const double d = static_cast<double>(batch_counted[b]) - static_cast<double>(batch_steps[b]) * P;
        sum += d * d;
    }
    const double B = static_cast<double>(filled);
    const double sd = std::sqrt(B / (B - 1.0) * sum) / T;
    return sd > one_step ? sd : one_step;
}

double permutation_sd(double sd, double replicates) {
    if (!(replicates > 0.0)) return sd;
    const double one_replicate = 1.0 / replicates;
    return sd > one_replicate ? sd : one_replicate;
}

double shown_sd(double sd, int decimals) {
    // With 3 decimals 0.0004 becomes 0.001, while an exact 0 stays 0.
    const double unit = std::pow(10.0, -decimals);
    return sd > 0.0 && sd < unit ? unit : sd;
}

double shown_sd(double sd, const std::ostream& out) {
    if ((out.flags() & std::ios::floatfield) != std::ios::fixed) return sd;
    return shown_sd(sd, static_cast<int>(out.precision()));
}
