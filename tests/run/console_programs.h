// The console programs the build made, for the tests that start them: the
// 64-bit program, and the 32-bit one where a 32-bit compiler was at hand.
#pragma once

#include <string>
#include <vector>

inline std::vector<std::string> console_programs() {
    std::vector<std::string> list = {QELECORE64_PATH};
#ifdef QELECORE_PATH
    list.push_back(QELECORE_PATH);
#endif
    return list;
}
