// Programmer invariants: SKY_ASSERT(cond, msg) stops the program with the file, line, condition
// and message when cond is false. On in debug and test builds (the CMake option SKY_ASSERTS,
// off by default only for Release and MinSizeRel); off, the condition is not evaluated.
// Bad content and bad input are not invariants: they get error lines (log.hpp) and play goes on.
#pragma once

namespace sky {

// Writes "FILE:LINE: invariant failed: COND: MESSAGE" to stderr and aborts.
[[noreturn]] void assert_failed(const char* condition, const char* message, const char* file,
                                int line);

}  // namespace sky

#if SKY_ASSERTS
#define SKY_ASSERT(cond, msg) \
    ((cond) ? static_cast<void>(0) : ::sky::assert_failed(#cond, msg, __FILE__, __LINE__))
#else
#define SKY_ASSERT(cond, msg) static_cast<void>(sizeof(!(cond)))
#endif
