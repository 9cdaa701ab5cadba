#pragma once
// A few whole runs take minutes under AddressSanitizer and grow its shadow
// memory by gigabytes; they check results, which the optimised build checks
// as well, and run there only. The sanitized build still runs every path they
// take through the engine's other tests.
#include <gtest/gtest.h>

#ifdef QEL_SANITIZED_BUILD
#define QEL_OPTIMISED_BUILD_ONLY() GTEST_SKIP() << "a whole run that the optimised build checks"
#else
#define QEL_OPTIMISED_BUILD_ONLY() static_cast<void>(0)
#endif
