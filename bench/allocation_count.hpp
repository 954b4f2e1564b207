// Counts heap allocations made while `counting` is on: malloc, calloc and realloc, whoever calls
// them (our code through operator new, Bullet, SQLite, SDL, the GL driver). It replaces those
// functions and the global operator new and delete for the whole program, so a bench program
// includes it from one source file only. aligned allocations (posix_memalign) are not counted.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace bench {
inline std::atomic<bool> counting{false};
inline std::atomic<long> allocations{0};
inline void reset() { allocations = 0; }
inline void count() {
    if (counting.load(std::memory_order_relaxed))
        allocations.fetch_add(1, std::memory_order_relaxed);
}
}  // namespace bench

// glibc's own entry points, under the names the C library exports for interposers like this.
extern "C" void* __libc_malloc(std::size_t);
extern "C" void* __libc_calloc(std::size_t, std::size_t);
extern "C" void* __libc_realloc(void*, std::size_t);

extern "C" [[gnu::noinline]] void* malloc(std::size_t n) {
    bench::count();
    return __libc_malloc(n);
}
extern "C" [[gnu::noinline]] void* calloc(std::size_t n, std::size_t size) {
    bench::count();
    return __libc_calloc(n, size);
}
extern "C" [[gnu::noinline]] void* realloc(void* p, std::size_t n) {
    bench::count();
    return __libc_realloc(p, n);
}

// All kept out of line: once inlined, GCC sees malloc meet operator delete and warns of a mismatch.
// Counted once, by the malloc below them.
[[gnu::noinline]] void* operator new(std::size_t n) {
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }
