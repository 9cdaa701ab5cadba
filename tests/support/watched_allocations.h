// Replaces the global operator new and delete of the test program one of
// whose sources includes this header (one source only: the replacements are
// defined here). Every form goes through malloc and free, so that they pair.
// While a test watches some work, the largest single request is kept, and
// the bytes held with their peak are counted; a request beyond 1 GB is
// refused then (as a machine without the memory would refuse it), so that a
// reader or an analysis that sizes an array from a number typed in the
// project shows without taking the memory.
#pragma once

#include <malloc.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace watched_allocations {
struct Seen {
    // The largest single request and the most bytes held at once, beyond
    // what was held when the watch began.
    std::size_t largest = 0;
    long long peak = 0;
};

namespace detail {
inline std::atomic<bool> watching{false};
inline std::atomic<std::size_t> largest{0};
inline std::atomic<long long> held{0}, peak{0};
constexpr std::size_t refused_above = std::size_t{1} << 30;

template <class T> void raise_to(std::atomic<T>& top, T value) {
    T seen = top;
    while (value > seen && !top.compare_exchange_weak(seen, value)) {
    }
}

inline void* allocate_or_null(std::size_t n) noexcept {
    if (watching) {
        raise_to(largest, n);
        if (n > refused_above) return nullptr;
    }
    void* p = std::malloc(n ? n : 1);
    if (p && watching) raise_to(peak, held += static_cast<long long>(malloc_usable_size(p)));
    return p;
}

inline void* allocate(std::size_t n) {
    if (void* p = allocate_or_null(n)) return p;
    throw std::bad_alloc();
}

inline void release(void* p) noexcept {
    if (p && watching) held -= static_cast<long long>(malloc_usable_size(p));
    std::free(p);
}
} // namespace detail

// What `work` asks of the allocator.
template <class Work> Seen watch(Work work) {
    detail::largest = 0;
    detail::held = 0;
    detail::peak = 0;
    detail::watching = true;
    work();
    detail::watching = false;
    return {detail::largest, detail::peak};
}
} // namespace watched_allocations

void* operator new(std::size_t n) {
    return watched_allocations::detail::allocate(n);
}
void* operator new[](std::size_t n) {
    return watched_allocations::detail::allocate(n);
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    return watched_allocations::detail::allocate_or_null(n);
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
    return watched_allocations::detail::allocate_or_null(n);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    watched_allocations::detail::release(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    watched_allocations::detail::release(p);
}
void operator delete(void* p) noexcept {
    watched_allocations::detail::release(p);
}
void operator delete[](void* p) noexcept {
    watched_allocations::detail::release(p);
}
void operator delete(void* p, std::size_t) noexcept {
    watched_allocations::detail::release(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    watched_allocations::detail::release(p);
}
