// The window's size when nobody gives one, and the software rasteriser's threads: both worked
// out from what the process finds (the display's usable bounds, its own cores), no display
// needed.
#include <gtest/gtest.h>

#include "platform/desktop/window.hpp"

namespace sky::desktop {
namespace {

TEST(WindowSizing, TheWindowFitsTwoThirdsOfTheDisplayIn16By9) {
    struct Case {
        int usable_w, usable_h, w, h;
    };
    const Case cases[] = {
        {1920, 1080, 1280, 720},  // the common screen keeps the familiar size
        {1920, 1040, 1232, 693},  // a panel below: the height decides
        {2560, 1440, 1696, 954}, {3840, 2160, 2560, 1440}, {1366, 768, 896, 504},
        {1280, 720, 848, 477},   {2560, 1080, 1280, 720},  // a wide screen: the height decides
        {1080, 1920, 720, 405},                            // an upright one: the width decides
        {800, 600, 640, 360},  // never under 640x360 where the display holds it
        {600, 300, 528, 297},  // nor larger than a smaller display
        {0, 0, 1280, 720},     // bounds unknown
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.usable_w) + "x" + std::to_string(c.usable_h));
        int w = 0, h = 0;
        fitted_window_size(c.usable_w, c.usable_h, w, h);
        EXPECT_EQ(w, c.w);
        EXPECT_EQ(h, c.h);
    }
}

TEST(WindowSizing, AnUprightWindowScalesDownToFitItsDisplayInItsOwnShape) {
    struct Case {
        int usable_w, usable_h, w, h, fitted_w, fitted_h;
    };
    const Case cases[] = {
        {1920, 1080, 720, 1280, 607, 1080},  // the runner on the common screen
        {1280, 720, 477, 848, 405, 720},     // and on a small one, from its fitted window
        {1920, 1040, 720, 1280, 585, 1040},  // a panel below
        {1280, 1280, 720, 1280, 720, 1280},  // it fits: untouched
        {600, 2000, 720, 1280, 600, 1066},   // a narrow display: the width decides
        {1920, 1080, 1280, 720, 1280, 720},  // a landscape window that fits
        {0, 0, 720, 1280, 720, 1280},        // bounds unknown
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " on " +
                     std::to_string(c.usable_w) + "x" + std::to_string(c.usable_h));
        int w = c.w, h = c.h;
        fit_within(c.usable_w, c.usable_h, w, h);
        EXPECT_EQ(w, c.fitted_w);
        EXPECT_EQ(h, c.fitted_h);
    }
}

TEST(WindowSizing, RasteriserThreadsFollowTheUsableCoresUnlessThePlayerSetThem) {
    struct Case {
        const char* current;
        int cores;
        const char* threads;  // empty: left alone
    };
    const Case cases[] = {
        {nullptr, 2, "2"}, {nullptr, 15, "15"}, {nullptr, 1, "0"},
        {nullptr, 0, ""},  {"8", 2, ""},        {"", 2, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.current ? c.current : "unset") + ", " + std::to_string(c.cores) +
                     " cores");
        EXPECT_EQ(renderer_threads_for(c.current, c.cores), c.threads);
    }
}

}  // namespace
}  // namespace sky::desktop
