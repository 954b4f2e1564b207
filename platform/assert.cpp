/*
 * Prints the failed invariant to stderr and flushes it before abort ends the process.
 */
#include "platform/assert.hpp"

#include <cstdio>
#include <cstdlib>

namespace sky {

void assert_failed(const char* condition, const char* message, const char* file, int line) {
    std::fprintf(stderr, "%s:%d: invariant failed: %s: %s\n", file, line, condition, message);
    std::fflush(stderr);
    std::abort();
}

}  // namespace sky
