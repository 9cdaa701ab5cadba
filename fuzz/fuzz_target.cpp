// The libFuzzer entry of one target, compiled once per target:
// FUZZ_TARGET_INPUT names the function of fuzz_support.h that takes the
// target's input, FUZZ_TARGET_NAMES_FILES is 1 when the input can name files
// that the engine reads or writes (the project, its sample blocks and the run
// file).
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_initialize();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // -1 keeps an input that is not run out of the corpus.
    if (FUZZ_TARGET_NAMES_FILES && !fuzz_input_stays_inside(data, size)) return -1;
    fuzz_start_input();
    FUZZ_TARGET_INPUT(std::string(reinterpret_cast<const char*>(data), size));
    return 0;
}
