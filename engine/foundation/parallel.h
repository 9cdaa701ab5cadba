// Work spread over the machine's cores, with results that do not depend on
// how many there are. A permutation test draws its permutations from the one
// random stream in a fixed order; only the statistics of permutations already
// drawn are evaluated side by side, each into its own slot, and the slots are
// read back in drawing order. The output is then the same bytes with one
// thread or with eight.
//
// The number of threads is the machine's count of cores, limited by the
// conventional OMP_NUM_THREADS when it is set, or whatever set_thread_count
// last asked for.
#pragma once

#include <cstdint>
#include <functional>

namespace parallel {

// Threads the next for_each uses, at least 1.
int thread_count();
// Sets the number of threads; 0 or less goes back to the default.
void set_thread_count(int n);

// Calls body(item, worker) once for every item of [0, n), on up to
// thread_count() threads, and returns when every call is done. `worker`, in
// [0, thread_count()), tells the calls apart that may run at the same time:
// a body keeps its scratch memory per worker. The calling thread is worker 0;
// a for_each inside a body runs on the calling thread alone. An exception in
// a body is thrown again here once the others have finished.
void for_each(int n, const std::function<void(int item, int worker)>& body);

// for_each, with work of the calling thread's own beside it: the other
// threads start on the items while the calling thread runs `own`, then joins
// them as worker 0. With one thread, `own` runs first, then the items in
// order. `own` must touch nothing the items touch. An exception in `own` or
// in a body is thrown again here once every item is done.
void for_each_beside(int n, const std::function<void(int item, int worker)>& body,
                     const std::function<void()>& own);

// A sequence of `total` independent replicates, evaluated in batches of
// `batch` (at least 1): draw(k, slot) prepares replicate k in slot k mod
// batch on the calling thread, in the order k = 0, 1, ...; evaluate(slot,
// worker) then runs for the batch's slots side by side; consume(k, slot)
// reads them back in order on the calling thread and returns false to stop
// (the rest of the batch is not consumed and nothing more is drawn). Returns
// whether every replicate was consumed. The replicates are counted in 64
// bits: a test's classes of replicates may make more of them than an int
// holds.
template <class Draw, class Evaluate, class Consume>
bool in_order_batches(std::int64_t total, int batch, Draw draw, Evaluate evaluate, Consume consume) {
    if (batch < 1) batch = 1;
    for (std::int64_t first = 0; first < total; first += batch) {
        const int size = total - first < batch ? static_cast<int>(total - first) : batch;
        for (int slot = 0; slot < size; ++slot)
            draw(first + slot, slot);
        if (size == 1)
            evaluate(0, 0);
        else
            for_each(size, [&evaluate](int slot, int worker) { evaluate(slot, worker); });
        for (int slot = 0; slot < size; ++slot)
            if (!consume(first + slot, slot)) return false;
    }
    return true;
}

// As in_order_batches, with each batch drawn while the one before is
// evaluated, over a sequence that may pass the range of an int: the calling
// thread draws batch b + 1 while the other threads evaluate batch b, then
// joins them; the slots of the two are the two halves of [0, 2 batch). Each
// batch is consumed in order once it has been evaluated, and the replicates
// are drawn in the order k = 0, 1, ... A batch of 1 draws, evaluates and
// consumes each replicate in turn in slot 0, so that it can be evaluated
// where it was drawn. draw answers false when nothing more can be drawn; the
// call then answers false too, and nothing more is consumed. A stop asked
// by consume leaves the next batch drawn.
template <class Draw, class Evaluate, class Consume>
bool drawn_ahead_batches(std::int64_t total, int batch, Draw draw, Evaluate evaluate, Consume consume) {
    if (batch <= 1) {
        for (std::int64_t k = 0; k < total; ++k) {
            if (!draw(k, 0)) return false;
            evaluate(0, 0);
            if (!consume(k, 0)) return false;
        }
        return true;
    }
    auto draw_batch = [&](std::int64_t first, int half) {
        for (std::int64_t k = first; k < total && k < first + batch; ++k)
            if (!draw(k, half + static_cast<int>(k - first))) return false;
        return true;
    };
    if (total > 0 && !draw_batch(0, 0)) return false;
    int half = 0;
    for (std::int64_t first = 0; first < total; first += batch, half = batch - half) {
        const int size = total - first < batch ? static_cast<int>(total - first) : batch;
        bool drawn = true;
        for_each_beside(
            size, [&evaluate, half](int item, int worker) { evaluate(half + item, worker); },
            [&] {
                if (first + batch < total) drawn = draw_batch(first + batch, batch - half);
            });
        if (!drawn) return false;
        for (int slot = half; slot < half + size; ++slot)
            if (!consume(first + slot - half, slot)) return false;
    }
    return true;
}

} // namespace parallel
