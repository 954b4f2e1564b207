#include "platform/fallbacks.hpp"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <random>
#include <string>

namespace sky {
namespace {

std::string fallback_text(float v) {
    char buf[48];
    return std::string(buf, shortest_float_text(buf, buf + sizeof buf, v));
}

std::string standard_text(float v) {
    char buf[48];
    return std::string(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
}

// The loading bar's progress and the other texts made from floats read the same in a build
// whose library lacks float to_chars: the edges of plain against scientific text included.
TEST(ShortestFloatText, MatchesStandardTextAtTheEdges) {
    const float cases[] = {0.0f,     -0.0f,    0.9f,    0.1f,     0.001f,   0.0001f,
                           1e-5f,    1.0f,     -2.5f,   100000,   120000,   1234567,
                           1e7f,     12345678, 3.0e38f, 1.4e-45f, 1e-38f,   0.3333333f,
                           16777216, 1e21f,    -0.015f, INFINITY, -INFINITY};
    for (float v : cases) EXPECT_EQ(fallback_text(v), standard_text(v)) << "for " << v;
}

TEST(ShortestFloatText, MatchesStandardTextOverManyFloats) {
    std::mt19937 bits(7);
    for (int i = 0; i < 20000; ++i) {
        const float v = bit_cast<float>(static_cast<uint32_t>(bits()));
        if (std::isnan(v)) continue;
        ASSERT_EQ(fallback_text(v), standard_text(v)) << "for bits " << bit_cast<uint32_t>(v);
    }
}

TEST(ShortestFloatText, LeavesTooSmallABufferAlone) {
    char buf[3];
    EXPECT_EQ(shortest_float_text(buf, buf + sizeof buf, 0.125f), buf);
}

}  // namespace
}  // namespace sky
