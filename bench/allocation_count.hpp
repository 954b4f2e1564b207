// Counts heap allocations made through operator new while `counting` is on. It replaces the
// global operator new and delete, so a bench program includes it from one source file only.
// C libraries (Mesa, SDL, SQLite) allocate through malloc and are not counted.
#pragma once

#include <atomic>
#include <cstdlib>
#include <new>

namespace bench {
inline std::atomic<bool> counting{false};
inline std::atomic<long> allocations{0};
}  // namespace bench

// All kept out of line: once inlined, GCC sees malloc meet operator delete and warns of a mismatch.
[[gnu::noinline]] void* operator new(std::size_t n) {
    if (bench::counting.load(std::memory_order_relaxed))
        bench::allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }
