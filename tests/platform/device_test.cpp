// Device services: which addresses open (and that the opener gets the address as one argument,
// never through a shell), the recorded screen settings, the UTC clock.
#include "platform/device.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/log.hpp"
#include "platform/main_thread.hpp"
#include "platform/scene.hpp"
#include "platform/time.hpp"

using namespace sky;

namespace {

// The device, the clock and the world are shared by the whole process, so a test starts from reset
// ones. TearDown resets the device once more, so that an opener or a platform name set here is not
// carried into later tests.
struct DeviceFixture : ::testing::Test {
    void SetUp() override {
        device().reset();
        time().reset();
        world().clear();
    }
    void TearDown() override { device().reset(); }
};

TEST_F(DeviceFixture, OnlyWebAndStoreAddressesOpen) {
    std::vector<std::string> handed;
    // This opener only stores what it is handed and reports success, so open_url returns true for
    // an accepted address and no program is launched.
    device().set_opener([&](const std::string& a) {
        handed.push_back(a);
        return true;
    });
    // The last but one entry shows that the scheme and host may be in capitals.
    const char* accepted[] = {
        "https://play.google.com/store/apps/details?id=com.skyrescue.game",
        "http://example.com/privacy",
        "market://details?id=com.skyrescue.kite",
        "HTTPS://EXAMPLE.COM",
        "https://example.com/a?b=1&c=$(id);x",  // harmless: no shell ever sees it
    };
    // These fail on different grounds: a scheme outside the list, no host, a space, a line break,
    // a leading dash, no text at all, and bytes beyond ASCII.
    const char* rejected[] = {
        "file:///etc/passwd",
        "javascript:alert(1)",
        "ftp://example.com",
        "https://",
        "https://example.com/a b",
        "https://example.com/\n--help",
        "-n https://example.com",
        "",
        "https://example.com/\xc3\xa9",
        "intent://x",
    };
    // The capture has to exist before the loops, as the error lines counted below are written
    // inside open_url.
    LogCapture log;
    for (const char* a : accepted) EXPECT_TRUE(device().open_url(a)) << a;
    for (const char* a : rejected) EXPECT_FALSE(device().open_url(a)) << a;
    // Equality with the accepted list alone proves two things: the opener got each address
    // unchanged and in order, and no rejected address reached it.
    EXPECT_EQ(handed, std::vector<std::string>(std::begin(accepted), std::end(accepted)));
    EXPECT_EQ(device().opened_urls(), handed);
    // Each rejected address costs exactly one error line: ten addresses, ten lines. An accepted
    // one that logged an error would also break the count.
    size_t errors = 0;
    for (auto& l : log.lines()) errors += l.kind == LogKind::Error;
    EXPECT_EQ(errors, std::size(rejected));
    EXPECT_TRUE(
        log.has_error("open address 'file:///etc/passwd': only http, https and market "
                      "addresses are opened; nothing opened"));
}

TEST_F(DeviceFixture, HeadlessRecordsWithoutOpeningAndKeepsTheLatest) {
    // No opener is set in this test. The record holds 64 addresses, so 70 calls push out the
    // oldest six, 0 to 5, and number 6 becomes the front.
    for (int i = 0; i < 70; ++i) device().open_url("https://example.com/" + std::to_string(i));
    ASSERT_EQ(device().opened_urls().size(), 64u);
    EXPECT_EQ(device().opened_urls().front(), "https://example.com/6");
    EXPECT_EQ(device().opened_urls().back(), "https://example.com/69");
}

TEST_F(DeviceFixture, TheDesktopOpenerGetsTheAddressAsOneArgument) {
    namespace fs = std::filesystem;
    // The process id in the name keeps test runs going on at the same time out of each other's
    // directory.
    fs::path dir = fs::temp_directory_path() / ("skyrescue-opener-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    fs::path out = dir / "args";
    {
        std::ofstream script(dir / "xdg-open");
        // The script prints its argument count and its first argument, each on a line. It writes
        // to a .tmp file and renames it at the end, so the waiting loop below can't see a
        // half-written result.
        script << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > '" << out.string() << ".tmp'\nmv '"
               << out.string() << ".tmp' '" << out.string() << "'\n";
    }
    ::chmod((dir / "xdg-open").c_str(), 0755);
    // With this directory first in PATH, a lookup of xdg-open finds the script before an installed
    // one. The old value is kept because the environment belongs to the whole process.
    std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", (dir.string() + ":" + old_path).c_str(), 1);
    const std::string address = "https://example.com/a?b=1&c=$(touch pwned);`id`|x";
    // PATH is put back straight after this call and before the assertion, which would leave the
    // test on failure with the changed value still set.
    bool started = open_with_desktop_opener(address);
    ::setenv("PATH", old_path.c_str(), 1);
    ASSERT_TRUE(started);
    // Waits at most 500 times 10 ms, about 5 seconds, and leaves as soon as the file is there.
    for (int i = 0; i < 500 && !fs::exists(out); ++i)  // the opener runs on its own
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(out);
    std::stringstream got;
    got << in.rdbuf();
    // The count of 1 shows that the semicolon, the ampersand and the bar did not split the
    // address, and the second line shows that nothing in it was expanded.
    EXPECT_EQ(got.str(), "1\n" + address + "\n");
    // A shell that expanded the address would have run touch, leaving a file in the script's
    // directory or in the working directory.
    EXPECT_FALSE(fs::exists(dir / "pwned"));
    EXPECT_FALSE(fs::exists("pwned"));
    fs::remove_all(dir);
}

// An address nothing could open is kept for the screen to show: when the opener cannot start,
// and when it starts but finds no browser (it exits in failure, reported on a later frame).
TEST_F(DeviceFixture, AnAddressNothingOpenedIsKeptToShow) {
    const std::string address = "https://example.com/privacy";
    LogCapture log;
    // Here the failure is known within the call: open_url returns false and the address is kept at
    // once.
    device().set_opener([](const std::string&) { return false; });
    EXPECT_FALSE(device().open_url(address));
    EXPECT_EQ(device().unopened_address(), address);
    // The wait further down ends when an address is kept, so the one from this first half has to
    // be gone by then.
    device().dismiss_unopened_address();
    EXPECT_EQ(device().unopened_address(), "");

    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / ("skyrescue-noopen-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // The script starts well and then exits with 3, so only its exit status tells of the failure.
    // The unnamed stream closes at the end of this statement, before the file is made executable
    // and run.
    std::ofstream(dir / "xdg-open") << "#!/bin/sh\nexit 3\n";  // as with no browser installed
    ::chmod((dir / "xdg-open").c_str(), 0755);
    std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", (dir.string() + ":" + old_path).c_str(), 1);
    device().set_opener(&open_with_desktop_opener);
    EXPECT_TRUE(device().open_url(address));  // started: the outcome comes later
    ::setenv("PATH", old_path.c_str(), 1);
    // No frame runs in this test, so the loop drains the main-thread queue itself; the report of
    // the failed exit arrives through it.
    for (int i = 0; i < 500 && device().unopened_address().empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        main_thread().drain();
    }
    EXPECT_EQ(device().unopened_address(), address);
    EXPECT_TRUE(log.has_error("no browser or store app opened it"));
    fs::remove_all(dir);
}

TEST_F(DeviceFixture, ScreenSettingsAreRecorded) {
    Device& d = device();
    // These are the values after a reset, read before anything is set.
    EXPECT_EQ(d.orientation(), ScreenOrientation::LandscapeLeft);
    EXPECT_EQ(d.sleep_timeout(), SleepTimeout::SystemSetting);
    EXPECT_EQ(d.target_frame_rate(), 0);

    // The runner scene turns the screen upright, the menu turns it back.
    d.set_autorotate_to(ScreenOrientation::LandscapeLeft, false);
    d.set_autorotate_to(ScreenOrientation::LandscapeRight, false);
    d.set_orientation(ScreenOrientation::Portrait);
    EXPECT_TRUE(d.is_portrait());
    d.set_autorotate_to(ScreenOrientation::LandscapeLeft, true);
    d.set_autorotate_to(ScreenOrientation::LandscapeRight, true);
    d.set_orientation(ScreenOrientation::LandscapeLeft);
    d.set_target_frame_rate(60);
    d.set_sleep_timeout(SleepTimeout::NeverSleep);
    EXPECT_FALSE(d.is_portrait());
    EXPECT_EQ(d.target_frame_rate(), 60);
    EXPECT_EQ(d.sleep_timeout(), SleepTimeout::NeverSleep);

    // Auto-rotation shows the first allowed orientation.
    d.set_orientation(ScreenOrientation::AutoRotation);
    // Both landscape sides were allowed again above, so with the left one forbidden the right one
    // is next.
    d.set_autorotate_to(ScreenOrientation::LandscapeLeft, false);
    EXPECT_EQ(d.shown_orientation(), ScreenOrientation::LandscapeRight);
    // AutoRotation is a mode and not a side to turn to, so the answer is false.
    EXPECT_FALSE(d.can_autorotate_to(ScreenOrientation::AutoRotation));

    EXPECT_FALSE(d.is_quit_requested());
    // Quitting only records the request, which is why the test can go on after it.
    d.quit();
    EXPECT_TRUE(d.is_quit_requested());
    EXPECT_EQ(d.app_identifier(), "com.skyrescue.game");
    EXPECT_EQ(d.os_family(), OsFamily::Desktop);
    // The family is worked out from the system's name, so setting the text is enough to change it.
    d.set_operating_system("iOS 17.2");
    EXPECT_EQ(d.os_family(), OsFamily::Ios);
    d.set_operating_system("Android OS 14 / API-34");
    EXPECT_EQ(d.os_family(), OsFamily::Android);
}

TEST_F(DeviceFixture, TheUtcClockIsTheGameClock) {
    int64_t start = device().utc_seconds();
    EXPECT_EQ(start, time().utc_seconds());
    for (int i = 0; i < 150; ++i) world().run_frame();  // 2.5 s of fixed frames
    EXPECT_EQ(device().utc_seconds(), time().utc_seconds());
    // Dropping the fractions makes the difference: from 10.2 the clock gets to 12.7, which counts
    // as 2, and from 10.7 to 13.2, which counts as 3.
    int64_t advanced = device().utc_seconds() - start;  // whole seconds: 2 or 3 by the phase
    EXPECT_GE(advanced, 2);
    EXPECT_LE(advanced, 3);
}

}  // namespace
