#pragma once
// A few whole runs take minutes under AddressSanitizer and grow its shadow
// memory by gigabytes; they check results, which the optimised build checks
// as well, and run there only. The sanitized build still runs every path they
// take through the engine's other tests.
#include <gtest/gtest.h>

// Whether the tests run on the sanitized build, whose programs run several
// times slower: a bound on how soon a stopped program ends is doubled there,
// as under the emulator.
#ifdef QEL_SANITIZED_BUILD
inline constexpr bool sanitized_build = true;
#else
inline constexpr bool sanitized_build = false;
#endif

#ifdef QEL_SANITIZED_BUILD
#define QEL_OPTIMISED_BUILD_ONLY() GTEST_SKIP() << "a whole run that the optimised build checks"
#else
#define QEL_OPTIMISED_BUILD_ONLY() static_cast<void>(0)
#endif

// A test that limits the address space of a child process (to a few
// gigabytes, or a few megabytes beyond what it has) cannot run in the
// sanitized build, whose shadow memory reserves terabytes of addresses.
#ifdef QEL_SANITIZED_BUILD
#define QEL_ADDRESS_LIMITS_ONLY()                                                                              \
    GTEST_SKIP() << "the sanitized build reserves terabytes of shadow addresses, which no limit of the address " \
                    "space admits"
#else
#define QEL_ADDRESS_LIMITS_ONLY() static_cast<void>(0)
#endif
