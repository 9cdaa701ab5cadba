#include "parallel.h"

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace parallel {
namespace {

constexpr int most_threads = 256;

int default_thread_count() {
    if (const char* value = std::getenv("OMP_NUM_THREADS")) {
        // OpenMP allows a list ("8,4" for nested levels): the first entry counts.
        const int n = std::atoi(value);
        if (n > 0) return n < most_threads ? n : most_threads;
    }
    const unsigned cores = std::thread::hardware_concurrency();
    if (cores == 0) return 1;
    return cores < static_cast<unsigned>(most_threads) ? static_cast<int>(cores) : most_threads;
}

std::atomic<int> requested_threads{0};

// Set on every thread while it works on a job, so that a for_each inside a
// body runs there rather than waiting for the pool it is part of.
thread_local bool inside_job = false;

// Threads that sleep between jobs. The caller of run() works as worker 0
// beside them; items are handed out one at a time from a shared counter, and
// each result goes into the item's own place, so which thread took which item
// never shows.
class Pool {
  public:
    explicit Pool(int workers) : size(workers) {
        for (int w = 1; w < workers; ++w)
            threads.emplace_back([this, w] { serve(w); });
    }
    ~Pool() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            stopping = true;
        }
        wake.notify_all();
        for (std::thread& t : threads)
            t.join();
    }
    Pool(const Pool&) = delete;
    Pool& operator=(const Pool&) = delete;

    // The items of body on every thread; the calling thread first runs
    // beside, when there is one.
    void run(int n, const std::function<void(int, int)>& body, const std::function<void()>* beside) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            job = &body;
            items = n;
            next.store(0);
            error = nullptr;
            busy = static_cast<int>(threads.size());
            ++generation;
        }
        wake.notify_all();
        if (beside) {
            try {
                (*beside)();
            } catch (...) {
                std::lock_guard<std::mutex> lock(mutex);
                if (!error) error = std::current_exception();
            }
        }
        work(0);
        std::unique_lock<std::mutex> lock(mutex);
        done.wait(lock, [this] { return busy == 0; });
        job = nullptr;
        if (error) std::rethrow_exception(error);
    }

    const int size;

  private:
    void work(int worker) {
        for (int item; (item = next.fetch_add(1)) < items;) {
            try {
                (*job)(item, worker);
            } catch (...) {
                std::lock_guard<std::mutex> lock(mutex);
                if (!error) error = std::current_exception();
            }
        }
    }

    void serve(int worker) {
        inside_job = true;
        unsigned long seen = 0;
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            wake.wait(lock, [&] { return stopping || generation != seen; });
            if (stopping) return;
            seen = generation;
            lock.unlock();
            work(worker);
            lock.lock();
            if (--busy == 0) done.notify_one();
        }
    }

    std::vector<std::thread> threads;
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable done;
    const std::function<void(int, int)>* job = nullptr;
    int items = 0;
    std::atomic<int> next{0};
    std::exception_ptr error;
    int busy = 0;
    unsigned long generation = 0;
    bool stopping = false;
};

// One job at a time uses the pool; a second caller meanwhile (another
// engine run in the same process) works alone. The pool lives as long as the
// process: its threads sleep between jobs and end with it.
std::mutex pool_owner;
Pool* pool = nullptr;

} // namespace

int thread_count() {
    const int n = requested_threads.load();
    return n > 0 ? n : default_thread_count();
}

void set_thread_count(int n) {
    requested_threads.store(n > 0 ? (n < most_threads ? n : most_threads) : 0);
}

namespace {

// The items on the pool, the calling thread running beside (when there is
// one) before it joins them; on the calling thread alone when the pool
// cannot serve or one thread is asked for.
void run_items(int n, const std::function<void(int, int)>& body, const std::function<void()>* beside) {
    const int threads = thread_count();
    std::unique_lock<std::mutex> owner(pool_owner, std::defer_lock);
    if (n < (beside ? 1 : 2) || threads == 1 || inside_job || !owner.try_lock()) {
        if (beside) (*beside)();
        for (int item = 0; item < n; ++item)
            body(item, 0);
        return;
    }
    if (!pool || pool->size != threads) {
        delete pool;
        pool = new Pool(threads);
    }
    inside_job = true;
    try {
        pool->run(n, body, beside);
    } catch (...) {
        inside_job = false;
        throw;
    }
    inside_job = false;
}

} // namespace

void for_each(int n, const std::function<void(int, int)>& body) {
    run_items(n, body, nullptr);
}

void for_each_beside(int n, const std::function<void(int, int)>& body, const std::function<void()>& beside) {
    run_items(n, body, &beside);
}

} // namespace parallel
