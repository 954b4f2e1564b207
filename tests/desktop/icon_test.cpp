// The icon the window shows and the package installs: drawn from one list of shapes.
#include "app/desktop/icon.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

TEST(Icon, DrawnPixelsShowTheCityTheMoonAndTheHero) {
    struct Probe {
        int x, y;  // of the 64x64 icon
        uint32_t rgba;
        const char* what;
    };
    // Colours are compared exactly, so a probe must sit where its shape's colour is unblended. The
    // moon's 49,15 is a quarter of the circle centre 196,60 in the SVG test below.
    const Probe probes[] = {
        {0, 0, 0x00000000, "outside the rounded corner"},
        {32, 4, 0x0d1426ff, "the night sky"},
        {49, 15, 0xf2efd9ff, "the moon"},
        {8, 50, 0x33415cff, "a building"},
        {32, 29, 0xdc1e1eff, "the hero's suit"},
    };
    const std::vector<uint8_t> pixels = sky::icon::draw(64);
    // Fatal, because the probes index straight into the buffer: 16384 bytes, four a pixel.
    ASSERT_EQ(pixels.size(), 64u * 64u * 4u);
    for (const Probe& p : probes) {
        // Rows run from the top without padding: 49,15 starts at byte (15 * 64 + 49) * 4 = 4036.
        const uint8_t* at = &pixels[(static_cast<size_t>(p.y) * 64 + p.x) * 4];
        // Widened before shifting, since a byte would promote to signed int; red lands highest
        // whatever the host's byte order.
        const uint32_t got =
            uint32_t{at[0]} << 24 | uint32_t{at[1]} << 16 | uint32_t{at[2]} << 8 | uint32_t{at[3]};
        EXPECT_EQ(got, p.rgba) << p.what << " at " << p.x << "," << p.y;
    }
}

TEST(Icon, TheSvgHoldsTheSameShapes) {
    const std::string svg = sky::icon::svg();
    // rfind from position 0 can match only at the very start.
    EXPECT_EQ(svg.rfind("<svg xmlns=\"http://www.w3.org/2000/svg\"", 0), 0u) << svg;
    for (const char* part : {"<g transform=\"rotate(-28 128 118)\">",
                             "<circle cx=\"196\" cy=\"60\" r=\"22\" fill=\"#f2efd9\"/>",
                             "<rect x=\"84\" y=\"104\" width=\"92\" height=\"26\" rx=\"13\" "
                             "fill=\"#dc1e1e\"/>",
                             "</svg>"})
        EXPECT_NE(svg.find(part), std::string::npos) << part;
}

}  // namespace
