// Small stand-ins for what an older standard library or a platform without threads lacks (the
// web build's libc++ and its single-threaded browser runtime). Depends on the standard library
// only. Each one is the standard facility itself wherever that exists, so the desktop build
// compiles exactly what it did before.
#pragma once

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <type_traits>

// Threads: a browser page without shared memory has std::thread in name only (it links, then
// throws when started), so work meant for a thread runs on the caller's instead.
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
#define SKY_HAS_THREADS 0
#else
#define SKY_HAS_THREADS 1
#endif

namespace sky {

// std::bit_cast, or the same bits copied where the library has none.
#if defined(__cpp_lib_bit_cast)
using std::bit_cast;
#else
template <class To, class From>
requires(sizeof(To) == sizeof(From) && std::is_trivially_copyable_v<To> &&
         std::is_trivially_copyable_v<From>) To bit_cast(const From& from)
noexcept {
    To to;
    std::memcpy(&to, &from, sizeof to);
    return to;
}
#endif

// A float as its shortest text that reads back to the same float ("0.9", "1e-05"), into
// [first, last); returns the end of the text, or `first` when it does not fit. For libraries
// without float std::to_chars; the tests hold it to std::to_chars where both exist.
inline char* shortest_float_text(char* first, char* last, float v) {
    char text[48];
    size_t n = 0;
    auto put = [&](char c) { text[n++] = c; };
    if (std::signbit(v)) put('-');
    if (std::isnan(v) || std::isinf(v)) {
        for (const char* c = std::isnan(v) ? "nan" : "inf"; *c; ++c) put(*c);
    } else if (v == 0) {
        put('0');
    } else {
        // The fewest significant digits that read back to v, and their power of ten.
        char sci[32];
        int digits = 1;
        for (; digits < 9; ++digits) {
            std::snprintf(sci, sizeof sci, "%.*e", digits - 1, static_cast<double>(v));
            if (std::strtof(sci, nullptr) == v) break;
        }
        std::snprintf(sci, sizeof sci, "%.*e", digits - 1, static_cast<double>(std::fabs(v)));
        char d[16];
        int nd = 0;
        const char* c = sci;
        for (; *c && *c != 'e'; ++c)
            if (*c != '.') d[nd++] = *c;
        const int exp = std::atoi(c + 1);
        // Plain or scientific, whichever is shorter; plain on a tie, as std::to_chars does.
        const int plain = exp >= 0 ? std::max(nd, exp + 1) + (nd > exp + 1 ? 1 : 0) : nd + 1 - exp;
        const int abs_exp = exp < 0 ? -exp : exp;
        const int science = nd + (nd > 1 ? 1 : 0) + 2 + (abs_exp >= 100 ? 3 : 2);
        if (plain <= science) {
            if (exp < 0) {
                put('0');
                put('.');
                for (int i = -1; i > exp; --i) put('0');
                for (int i = 0; i < nd; ++i) put(d[i]);
            } else if (exp >= nd - 1) {  // a whole number: all of its digits, as they are
                n += static_cast<size_t>(std::snprintf(text + n, sizeof text - n, "%.0f",
                                                       static_cast<double>(std::fabs(v))));
            } else {
                for (int i = 0; i < nd; ++i) {
                    if (i == exp + 1) put('.');
                    put(d[i]);
                }
            }
        } else {
            put(d[0]);
            if (nd > 1) put('.');
            for (int i = 1; i < nd; ++i) put(d[i]);
            n += static_cast<size_t>(
                std::snprintf(text + n, sizeof text - n, "e%c%02d", exp < 0 ? '-' : '+', abs_exp));
        }
    }
    if (n > static_cast<size_t>(last - first)) return first;
    std::memcpy(first, text, n);
    return first + n;
}

// std::to_chars for a float where the library has it, else shortest_float_text.
inline char* float_to_chars(char* first, char* last, float v) {
#if defined(__cpp_lib_to_chars) || !defined(_LIBCPP_VERSION)
    return std::to_chars(first, last, v).ptr;
#else
    return shortest_float_text(first, last, v);
#endif
}

}  // namespace sky
