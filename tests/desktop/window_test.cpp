// The desktop game under Xvfb (Mesa llvmpipe): screenshots checked for the colours content puts
// inside known rects, a click-through of the menu with real mouse events, a level in flight over
// the city, and the message without a display. Skips when no Xvfb binary is found.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "tests/support/xvfb.hpp"

#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

namespace {

namespace fs = std::filesystem;
using sky::test::start_xvfb;
using sky::test::stop_xvfb;

struct Image {
    int w = 0, h = 0;
    std::vector<unsigned char> rgb;
    bool near(int x, int y, int r, int g, int b, int tolerance = 10) const {
        const unsigned char* p = &rgb[(static_cast<size_t>(y) * w + x) * 3];
        return std::abs(p[0] - r) <= tolerance && std::abs(p[1] - g) <= tolerance &&
               std::abs(p[2] - b) <= tolerance;
    }
    std::string at(int x, int y) const {
        const unsigned char* p = &rgb[(static_cast<size_t>(y) * w + x) * 3];
        return std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]);
    }
    bool has_near_in(int x0, int y0, int x1, int y1, int r, int g, int b, int tolerance) const {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                if (near(x, y, r, g, b, tolerance)) return true;
        return false;
    }
    int bright_in(int x0, int y0, int x1, int y1) const {  // near-white pixels: text
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const unsigned char* p = &rgb[(static_cast<size_t>(y) * w + x) * 3];
                n += p[0] > 200 && p[1] > 200 && p[2] > 200;
            }
        return n;
    }
};

Image load_png(const std::string& path) {
    Image img;
    int channels = 0;
    unsigned char* data = stbi_load(path.c_str(), &img.w, &img.h, &channels, 3);
    if (data) {
        img.rgb.assign(data, data + static_cast<size_t>(img.w) * img.h * 3);
        stbi_image_free(data);
    }
    return img;
}

class DesktopTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        display_ = start_xvfb("1920x1080x24", xvfb_pid_);
        dir_ = fs::temp_directory_path() / ("sky_desktop_" + std::to_string(getpid()));
        fs::create_directories(dir_);
    }

    static void TearDownTestSuite() {
        stop_xvfb(xvfb_pid_);
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    void SetUp() override {
        if (display_.empty()) GTEST_SKIP() << "no Xvfb binary (or no free display) to draw on";
    }

    // Runs the game in a window on a fresh save (on the suite's display unless another is
    // given); returns the exit code.
    static int play(const std::string& name, const std::string& args,
                    const std::string& display = display_) {
        std::string save = (dir_ / (name + ".db")).string();
        std::string cmd = "DISPLAY=" + display +
                          " SDL_AUDIODRIVER=dummy ASAN_OPTIONS=detect_leaks=0 '" SKY_BINARY
                          "' --save '" +
                          save + "' --config '" + save + ".config' " + args + " > '" +
                          (dir_ / (name + ".log")).string() + "' 2>&1";
        int status = std::system(cmd.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    static std::string file(const std::string& name) { return (dir_ / name).string(); }

    static inline pid_t xvfb_pid_ = 0;
    static inline std::string display_;
    static inline fs::path dir_;
};

// Each shot: the frame it is taken at and the colours content puts inside known rects.
TEST_F(DesktopTest, ScreenshotsShowTheContentsColoursInTheirRects) {
    struct Probe {
        int x, y, r, g, b;
        const char* what;
    };
    struct Shot {
        const char* name;
        int frames;
        std::vector<Probe> probes;
        int text_x0, text_y0, text_x1, text_y1;  // a rect holding white text
    };
    const Shot shots[] = {
        // The splash before the consent form, once it has come in from black: its background
        // panel and the title.
        {"splash", 30, {{100, 100, 13, 20, 38, "splash background"}}, 190, 180, 1090, 300},
        // The menu's privacy notice on a first run: its panel and the Accept button.
        {"privacy",
         700,
         {{100, 650, 13, 20, 38, "notice panel"}, {740, 520, 51, 115, 217, "Accept button"}},
         160,
         260,
         1120,
         340},
    };
    for (const Shot& s : shots) {
        SCOPED_TRACE(s.name);
        std::string png = file(std::string(s.name) + ".png");
        // The player consents when the form comes up; the shot is the last frame.
        std::string script = file(std::string(s.name) + ".script");
        std::ofstream(script) << "ad consent form consent\nwait " << s.frames - 1 << "\n";
        ASSERT_EQ(play(s.name, "--script '" + script + "' --screenshot '" + png + "'"), 0);
        Image img = load_png(png);
        ASSERT_EQ(img.w, 1280);
        ASSERT_EQ(img.h, 720);
        for (const Probe& p : s.probes)
            EXPECT_TRUE(img.near(p.x, p.y, p.r, p.g, p.b)) << p.what << " is " << img.at(p.x, p.y);
        EXPECT_GT(img.bright_in(s.text_x0, s.text_y0, s.text_x1, s.text_y1), 200)
            << "no text drawn";
    }
}

// Real mouse events through SDL's queue: the consent form's button, then the menu to character
// selection; the saved values prove each click landed, the shot shows the banner and Play.
TEST_F(DesktopTest, MouseClicksThroughTheMenuToCharacterSelection) {
    std::string script = file("clicks.script");
    std::ofstream(script) << R"(wait 100
mouse click 460 503
wait 520
expect active /Canvas/Privicy_Penal
mouse click /Canvas/Privicy_Penal/Accept
wait 2
expect saved check 1
expect active /Canvas/Main_Penal
mouse click /Canvas/Main_Penal/Play
wait 2
expect active /Canvas/ModeSelection
key tap Left
wait 2
expect active /Canvas/SpiderRescue_Level_Selection
mouse click /Canvas/SpiderRescue_Level_Selection/Levels/Level0
wait 2
expect saved Levels 0
mouse click /Canvas/SelctButton
wait 450
expect active /Canvas/CharacterSelction
)";
    std::string png = file("characters.png");
    ASSERT_EQ(play("clicks", "--script '" + script + "' --screenshot '" + png + "'"), 0)
        << std::ifstream(file("clicks.log")).rdbuf();
    Image img = load_png(png);
    ASSERT_EQ(img.w, 1280);
    EXPECT_TRUE(img.near(1120, 630, 85, 191, 110, 16))
        << "the green Play button is " << img.at(1120, 630);
    EXPECT_TRUE(img.near(490, 8, 247, 247, 235, 12)) << "the test banner is " << img.at(490, 8);
}

// Up over the city in level 0 by mouse and keys (the docs shot's script): the hero's suit in the
// middle of the frame, roofs and street below, the HUD and the banner over it.
TEST_F(DesktopTest, ALevelInFlightShowsTheHeroOverTheCityUnderTheHud) {
    std::string png = file("flight.png");
    const std::string replay = file("flight.replay");
    ASSERT_EQ(play("flight", "--script '" SKY_TEST_DIR "/desktop/level_in_flight.script' "
                             "--screenshot '" +
                                 png + "' --record '" + replay + "'"),
              0)
        << std::ifstream(file("flight.log")).rdbuf();
    // The window session, mouse drags and keys included, replays headless to its end state.
    const std::string log = file("flight_replay.log");
    EXPECT_EQ(
        std::system(("'" SKY_BINARY "' --replay '" + replay + "' >'" + log + "' 2>&1").c_str()), 0)
        << std::ifstream(log).rdbuf();
    Image img = load_png(png);
    ASSERT_EQ(img.w, 1280);
    int suit = 0, roof = 0;  // the red skin; the lit roofs seen from above
    for (int y = 260; y < 460; ++y)
        for (int x = 560; x < 720; ++x) suit += img.near(x, y, 220, 30, 30, 60);
    for (int y = 100; y < 720; y += 4)
        for (int x = 0; x < 1280; x += 4) roof += img.near(x, y, 121, 125, 137, 10);
    EXPECT_GT(suit, 400) << "no hero in the middle, at 640,360: " << img.at(640, 360);
    EXPECT_GT(roof, 2000) << "no roofs below the hero";
    EXPECT_TRUE(img.near(150, 32, 51, 204, 77, 30)) << "the health bar is " << img.at(150, 32);
    EXPECT_TRUE(img.near(490, 8, 247, 247, 235, 12)) << "the test banner is " << img.at(490, 8);
}

// Knocked out in the window: the fail panel comes, the pause button is off under it and its
// Escape key opens no pause panel (the script's checks; a failed one ends the run with 1).
TEST_F(DesktopTest, ThePauseButtonIsOffAfterAKnockOut) {
    ASSERT_EQ(play("knocked_out", "--script '" SKY_TEST_DIR "/desktop/knocked_out.script'"), 0)
        << std::ifstream(file("knocked_out.log")).rdbuf();
}

// The main menu of a returning player over the town its camera circles: the view shows through
// beside the buttons, in many colours (the old veil let at most a dim navy through), while the
// title and the green Play button read clearly over it.
TEST_F(DesktopTest, TheMainMenuStandsOverTheTown) {
    std::string script = file("menu.script");
    std::ofstream(script) << "ad consent form consent\nwait 620\n"
                             "mouse click /Canvas/Privicy_Penal/Accept\nwait 30\n"
                             "expect active /Canvas/Main_Penal\n";
    std::string png = file("menu.png");
    ASSERT_EQ(play("menu", "--script '" + script + "' --screenshot '" + png + "'"), 0)
        << std::ifstream(file("menu.log")).rdbuf();
    Image img = load_png(png);
    ASSERT_EQ(img.w, 1280);
    int samples = 0, bright = 0, low = 0, sea = 0;
    std::set<int> colours;  // at 32 levels a channel
    for (int y = 150; y < 620; y += 4)
        for (int x = 0; x < 380; x += 4) {
            const unsigned char* p = &img.rgb[(static_cast<size_t>(y) * 1280 + x) * 3];
            ++samples;
            bright += p[0] + p[1] + p[2] > 180;
            colours.insert((p[0] / 32) * 64 + (p[1] / 32) * 8 + p[2] / 32);
        }
    // Below the horizon on either side of the buttons: walls and streets; glass, and the sea
    // round the town, are the blue in it.
    for (int y = 300; y < 720; y += 4)
        for (int x = 0; x < 1280; x += 4) {
            if (x >= 380 && x < 900) continue;
            const unsigned char* p = &img.rgb[(static_cast<size_t>(y) * 1280 + x) * 3];
            ++low;
            sea += p[2] > p[0] + 40 && p[2] > p[1] + 10;
        }
    EXPECT_GT(bright, samples / 2) << "the town is hidden: " << img.at(200, 400);
    EXPECT_GE(colours.size(), 12u) << "a flat screen, no town";
    EXPECT_LT(sea, low / 5) << "the town stands in the sea, not on its streets";
    EXPECT_GT(img.bright_in(460, 70, 820, 150), 200) << "no title";
    EXPECT_TRUE(img.near(640, 262, 51, 178, 76, 20)) << "the Play button is " << img.at(640, 262);
}

// A tiny scene of the renderer's looks (tests/fixtures/looks): a caped hero seen from behind, a
// masked one, a brute, a facade, the street, the sky, a fire, a spark, the guide arrow and a
// beacon column standing over the street.
TEST_F(DesktopTest, TheLooksSceneShowsTheCapeTheSkyTheFireAndABeacon) {
    std::string png = file("looks.png");
    ASSERT_EQ(
        play("looks",
             "--content '" SKY_TEST_DIR "/fixtures/looks' --frames 20 --screenshot '" + png + "'"),
        0)
        << std::ifstream(file("looks.log")).rdbuf();
    Image img = load_png(png);
    ASSERT_EQ(img.w, 1280);
    int cape = 0;  // the trim colour (#1F2E7A) under the sun, on the left figure's back
    for (int y = 200; y < 460; ++y)
        for (int x = 380; x < 580; ++x) cape += img.near(x, y, 21, 32, 88, 16);
    EXPECT_GT(cape, 3000) << "no cape: " << img.at(478, 330);
    // The clear colour is the camera's background (135,189,235); the sky above is deeper.
    for (int x : {880, 1040, 1200}) {
        EXPECT_FALSE(img.near(x, 20, 135, 189, 235, 12))
            << "sky at " << x << " is the clear colour";
        const unsigned char* p = &img.rgb[(20 * 1280 + x) * 3];
        EXPECT_GT(p[2], p[0] + 60) << "the sky at " << x << " is not blue: " << img.at(x, 20);
    }
    // The beacon: a see-through yellow column over the sky, above the figures' heads.
    int beacon = 0, fire = 0;
    for (int y = 10; y < 170; ++y)
        for (int x = 760; x < 830; ++x) beacon += img.near(x, y, 205, 198, 115, 25);
    EXPECT_GT(beacon, 2000) << "no beacon: " << img.at(795, 100);
    for (int y = 280; y < 430; ++y)
        for (int x = 170; x < 430; ++x) {
            const unsigned char* p = &img.rgb[(y * 1280 + x) * 3];
            fire += p[0] > 200 && p[1] > 90 && p[1] < 200 && p[2] < 110;  // orange
        }
    EXPECT_GT(fire, 4000) << "no fire: " << img.at(300, 350);
}

// A hero standing in a fire (tests/fixtures/hurt) is burnt at once and every second: the screen's
// edge flashes red a moment after each burn and is clear between them, and once health is under
// 30 it stays red, pulsing.
TEST_F(DesktopTest, HurtShowsAsRedRoundTheScreen) {
    struct Case {
        const char* name;
        int frames;
        bool is_red;
    };
    const Case cases[] = {
        {"between_burns", 50, false}, {"just_burnt", 66, true}, {"low_health", 470, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string png = file(std::string("hurt_") + c.name + ".png");
        ASSERT_EQ(play(std::string("hurt_") + c.name,
                       "--content '" SKY_TEST_DIR "/fixtures/hurt' --frames " +
                           std::to_string(c.frames) + " --screenshot '" + png + "'"),
                  0);
        Image img = load_png(png);
        ASSERT_EQ(img.w, 1280);
        for (auto [x, y] : {std::pair{4, 420}, {1275, 420}, {640, 716}}) {
            const unsigned char* p = &img.rgb[(static_cast<size_t>(y) * img.w + x) * 3];
            EXPECT_EQ(p[0] > p[1] + 30, c.is_red)
                << "the edge at " << x << "," << y << " is " << img.at(x, y);
        }
        const unsigned char* mid = &img.rgb[(static_cast<size_t>(420) * img.w + 640) * 3];
        EXPECT_LT(mid[0], mid[1] + 30) << "the middle of the view is " << img.at(640, 420);
    }
}

// Ambulance level 0 by mouse and keys (the docs shot's script): W drives, E the siren, Space
// brakes beside the injured; the ambulance's white roof and red cross in the middle, behind it.
TEST_F(DesktopTest, AnAmbulanceLevelDrivesByKeysWithTheCameraBehind) {
    std::string png = file("ambulance.png");
    ASSERT_EQ(play("ambulance", "--script '" SKY_TEST_DIR "/desktop/ambulance_drive.script' "
                                "--screenshot '" +
                                    png + "'"),
              0)
        << std::ifstream(file("ambulance.log")).rdbuf();
    Image img = load_png(png);
    ASSERT_EQ(img.w, 1280);
    EXPECT_TRUE(img.near(585, 290, 245, 245, 245, 25)) << "the roof is " << img.at(585, 290);
    EXPECT_TRUE(img.near(640, 390, 120, 10, 10, 60)) << "the cross is " << img.at(640, 390);
    EXPECT_TRUE(img.near(490, 8, 247, 247, 235, 12)) << "the test banner is " << img.at(490, 8);
    // The siren's and the brake's buttons are rounds, as the other power buttons, with their
    // icons drawn in their own colours: the siren's blue dome, the brake's red ring. The brake's
    // round is light; the siren's is lit amber while the siren sounds, as it does here.
    struct Icon {
        const char* button;
        int x, y;                 // a point of the icon's shape
        int rim_y;                // a point of the button's round above its icon
        int r, g, b;              // the icon's colour
        int rim_r, rim_g, rim_b;  // the round's
    };
    const Icon icons[] = {{"Siren", 1140, 381, 336, 51, 115, 242, 255, 210, 70},
                          {"Brake", 1155, 558, 516, 217, 51, 38, 195, 195, 195}};
    for (const Icon& i : icons) {
        SCOPED_TRACE(i.button);
        EXPECT_TRUE(img.has_near_in(i.x - 4, i.y - 4, i.x + 5, i.y + 5, i.r, i.g, i.b, 30))
            << "the icon is " << img.at(i.x, i.y);
        EXPECT_TRUE(img.has_near_in(i.x - 3, i.rim_y - 3, i.x + 4, i.rim_y + 4, i.rim_r, i.rim_g,
                                    i.rim_b, 35))
            << "the round is " << img.at(i.x, i.rim_y);
    }
}

// The window takes its size from the player's settings.json.
TEST_F(DesktopTest, TheWindowFollowsTheSettings) {
    fs::create_directories(dir_ / "sized.db.config");
    std::ofstream(dir_ / "sized.db.config" / "settings.json")
        << R"({"window_width": 960, "window_height": 540, "graphics_quality": "low"})";
    const std::string png = file("sized.png");
    ASSERT_EQ(play("sized", "--frames 5 --screenshot '" + png + "'"), 0)
        << std::ifstream(file("sized.log")).rdbuf();
    Image img = load_png(png);
    EXPECT_EQ(img.w, 960);
    EXPECT_EQ(img.h, 540);
}

// Play that stops before its last planned frame still leaves its screenshot, of the last frame
// played, and says why: the autoplayer winning level 0 before --frames, a check that fails.
TEST_F(DesktopTest, PlayThatStopsEarlyShowsItsLastFrame) {
    std::ofstream(file("early_noads.script")) << "ad config fill.interstitial no\n";
    std::ofstream(file("early_check.script")) << "wait 5\nexpect scene Nowhere\n";
    struct Case {
        const char* name;
        std::string args;
        int code;
        const char* said;
    };
    const Case cases[] = {
        {"early_autoplay",
         "--script '" + file("early_noads.script") + "' --autoplay --levels 0-0 --frames 20000", 0,
         "the autoplayer finished after "},
        {"early_check", "--script '" + file("early_check.script") + "'", 1,
         "play stopped after 5 frames"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string png = file(std::string(c.name) + ".png");
        EXPECT_EQ(play(c.name, "--window 640x360 " + c.args + " --screenshot '" + png + "'"),
                  c.code);
        std::stringstream log;
        log << std::ifstream(file(std::string(c.name) + ".log")).rdbuf();
        EXPECT_NE(log.str().find(c.said), std::string::npos) << log.str();
        EXPECT_EQ(log.str().find("no frame ran"), std::string::npos) << log.str();
        Image img = load_png(png);
        EXPECT_EQ(img.w, 640);
        EXPECT_EQ(img.h, 360);
    }
}

// From the splash to the mode choice on a fresh save: the consent form, the privacy notice, Play.
const std::string kToModeChoice =
    "wait 100\n"
    R"(ad consent form consent
wait 520
mouse click /Canvas/Privicy_Penal/Accept
wait 2
mouse click /Canvas/Main_Penal/Play
wait 2
)";

// With no size from the player the window suits the display: two thirds of this 1920x1080
// screen, the 1280x720 of every shot above, and 848x477 on a 1280x720 one. --window wins over
// that and over settings.json, and the frame-stats line prints the size drawn.
TEST_F(DesktopTest, TheWindowSuitsTheDisplayUnlessASizeIsGiven) {
    // A second display for one test; it and the stats switch go however the test ends.
    struct StatsOff {
        ~StatsOff() { unsetenv("SKYRESCUE_FRAME_STATS"); }
    } stats_off;
    const sky::test::XvfbServer second("1280x720x24");
    const std::string& small = second.display();
    ASSERT_FALSE(small.empty()) << "no second Xvfb";
    struct Case {
        const char* name;
        const std::string& display;
        const char* settings;  // settings.json, or none
        const char* args;
        int w, h;
    };
    const Case cases[] = {
        {"fitted", display_, nullptr, "", 1280, 720},
        {"fitted_small", small, nullptr, "", 848, 477},
        {"given", small, nullptr, "--window 1024x576", 1024, 576},
        {"over_settings", display_, R"({"window_width": 960, "window_height": 540})",
         "--window 1600x900", 1600, 900},
    };
    setenv("SKYRESCUE_FRAME_STATS", "1", 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = std::string("size_") + c.name;
        if (c.settings) {
            fs::create_directories(dir_ / (name + ".db.config"));
            std::ofstream(dir_ / (name + ".db.config") / "settings.json") << c.settings;
        }
        const std::string png = file(name + ".png");
        ASSERT_EQ(
            play(name, std::string(c.args) + " --frames 5 --screenshot '" + png + "'", c.display),
            0)
            << std::ifstream(file(name + ".log")).rdbuf();
        Image img = load_png(png);
        EXPECT_EQ(img.w, c.w);
        EXPECT_EQ(img.h, c.h);
        std::stringstream log;
        log << std::ifstream(file(name + ".log")).rdbuf();
        const std::string size = "(" + std::to_string(c.w) + "x" + std::to_string(c.h) + ")";
        EXPECT_NE(log.str().find(size), std::string::npos) << log.str();
    }
}

// The runner turns the window upright; on a 1920x1080 display and on a 1280x720 one the upright
// window is scaled down to fit (its Run button in sight), keeping its 9:16 shape.
TEST_F(DesktopTest, TheUprightRunnerFitsTheDisplay) {
    const sky::test::XvfbServer second("1280x720x24");
    const std::string& small = second.display();
    ASSERT_FALSE(small.empty()) << "no second Xvfb";
    // No interstitial on the way in, so nothing holds the game; the shot is the runner's menu.
    const std::string script = file("upright.script");
    std::ofstream(script) << R"(ad config fill.interstitial no
ad config vela-start-failure yes
)" << kToModeChoice << R"(mouse click /Canvas/ModeSelection/Runner
wait 610
expect scene Main
wait 5
expect active /Canvas/Menu/Play
)";
    struct Case {
        const char* name;
        const std::string& display;
        int w, h;
    };
    const Case cases[] = {{"upright_1080", display_, 607, 1080}, {"upright_720", small, 405, 720}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string png = file(std::string(c.name) + ".png");
        ASSERT_EQ(play(c.name, "--script '" + script + "' --screenshot '" + png + "'", c.display),
                  0)
            << std::ifstream(file(std::string(c.name) + ".log")).rdbuf();
        Image img = load_png(png);
        EXPECT_EQ(img.w, c.w);
        EXPECT_EQ(img.h, c.h);
    }
}

// A click on a locked level shakes its tile: a moment later it stands off its place in the row,
// where it stands after a click on nothing, while the next tile stays put.
TEST_F(DesktopTest, AClickOnALockedLevelShakesIt) {
    const std::string way_in = kToModeChoice + R"(mouse click /Canvas/ModeSelection/SpiderRescue
wait 2
)";
    std::ofstream(file("locked_still.script")) << way_in << "mouse click 20 700\nwait 3\n";
    std::ofstream(file("locked_shaken.script"))
        << way_in << "mouse click /Canvas/SpiderRescue_Level_Selection/Levels/Level1\nwait 3\n";
    Image shots[2];
    const char* names[] = {"locked_still", "locked_shaken"};
    for (int i = 0; i < 2; ++i) {
        const std::string png = file(std::string(names[i]) + ".png");
        ASSERT_EQ(play(names[i], "--script '" + file(std::string(names[i]) + ".script") +
                                     "' --screenshot '" + png + "'"),
                  0)
            << std::ifstream(file(std::string(names[i]) + ".log")).rdbuf();
        shots[i] = load_png(png);
        ASSERT_EQ(shots[i].w, 1280);
    }
    auto changed_in = [&](int x0, int x1) {  // pixels that differ between the shots, row 300
        int n = 0;
        for (int x = x0; x < x1; ++x)
            n += shots[0].at(x, 300) != shots[1].at(x, 300) ||
                 shots[0].at(x, 240) != shots[1].at(x, 240);
        return n;
    };
    EXPECT_GT(changed_in(285, 465), 10) << "the locked tile did not move";
    EXPECT_EQ(changed_in(475, 625), 0) << "the next tile moved too";
}

// F9 writes the session so far to the state folder's replays/, and it replays headless.
TEST_F(DesktopTest, F9WritesTheSessionAsAReplay) {
    const fs::path state = dir_ / "state";
    std::string script = file("f9.script");
    std::ofstream(script) << "ad consent form consent\nwait 90\nkey tap F9\nwait 2\n";
    const std::string cmd = "XDG_STATE_HOME='" + state.string() + "' DISPLAY=" + display_ +
                            " SDL_AUDIODRIVER=dummy '" SKY_BINARY "' --save '" + file("f9.db") +
                            "' --config '" + file("f9.config") + "' --script '" + script + "' > '" +
                            file("f9.log") + "' 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << std::ifstream(file("f9.log")).rdbuf();
    std::vector<fs::path> written;
    for (auto& e : fs::directory_iterator(state / "skyrescue" / "replays")) written.push_back(e);
    ASSERT_EQ(written.size(), 1u);
    const std::string log = file("f9_replay.log");
    EXPECT_EQ(
        std::system(("'" SKY_BINARY "' --replay '" + written[0].string() + "' >'" + log + "' 2>&1")
                        .c_str()),
        0)
        << std::ifstream(log).rdbuf();
}

TEST(DesktopWithoutDisplay, SaysHowToPlayHeadlessAndExitsWithThree) {
    fs::path log =
        fs::temp_directory_path() / ("sky_nodisplay_" + std::to_string(getpid()) + ".log");
    std::string cmd = "env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER '" SKY_BINARY
                      "' --frames 1 --save /dev/null/none > '" +
                      log.string() + "' 2>&1";
    int status = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 3);
    std::stringstream text;
    text << std::ifstream(log).rdbuf();
    EXPECT_NE(text.str().find("--headless"), std::string::npos) << text.str();
    fs::remove(log);
}

// A gamecontrollerdb.txt the player drops into the config folder is read at start; one that is
// not a file is named and skipped, and the game plays on.
TEST_F(DesktopTest, ControllerMappingsFromTheConfigFolder) {
    struct Case {
        const char* name;
        bool is_folder;
        std::string want;  // a line of the run's output ({file} filled in)
    };
    const Case cases[] = {
        {"mappings", false, "controllers: 1 mappings from {file}"},
        {"mappings_folder", true, "error: controllers: {file} is not a regular file; not read"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path config = dir_ / (std::string(c.name) + ".db.config");
        fs::create_directories(config);
        const std::string db = (config / "gamecontrollerdb.txt").string();
        if (c.is_folder)
            fs::create_directories(db);
        else
            std::ofstream(db) << "# a pad of our own\n"
                                 "030000000000000000000000000000aa,Test Pad,a:b0,b:b1,x:b2,y:b3,"
                                 "platform:Linux,\n";
        ASSERT_EQ(play(c.name, "--frames 2"), 0);
        std::ifstream in(file(std::string(c.name) + ".log"));
        std::string want = c.want;
        want.replace(want.find("{file}"), 6, db);
        bool seen = false;
        for (std::string line; std::getline(in, line);) seen = seen || line == want;
        EXPECT_TRUE(seen) << want << "\n"
                          << std::ifstream(file(std::string(c.name) + ".log")).rdbuf();
    }
}

}  // namespace
