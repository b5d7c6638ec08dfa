// A libFuzzer entry point around one of the checks; FUZZ_CHECK names it.
#include <cstdio>
#include <cstdlib>

#include "checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string broken = fuzz::FUZZ_CHECK(data, size);
    if (!broken.empty()) {
        std::fprintf(stderr, "\n%s: %s\n", FUZZ_NAME, broken.c_str());
        std::abort();
    }
    return 0;
}
