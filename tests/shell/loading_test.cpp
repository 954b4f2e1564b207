// The loading routine: the bar paces every waited scene change, the load gates it, and the
// variant's ad call follows activation.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "ads/AdsManager.hpp"
#include "shell/LoadingRoutine.hpp"
#include "shell/SplashScreen.hpp"
#include "tests/support/game_fixture.hpp"

namespace sky {
namespace {

namespace fs = std::filesystem;

// A content folder of two scenes: the test builds "Start" in code, the routine loads "Next".
struct LoadingTest : testing::GameTest {
    fs::path dir;
    Slider* bar = nullptr;
    Text* percent = nullptr;
    SceneObject* owner = nullptr;

    void SetUp() override {
        GameTest::SetUp();
        dir = fs::temp_directory_path() /
              ("skyrescue_loading_" +
               std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir / "scenes");
        std::ofstream(dir / "build.json") << R"({"scenes": ["Start", "Next"]})";
        std::ofstream(dir / "scenes" / "Start.json") << R"({"objects": []})";
        std::ofstream(dir / "scenes" / "Next.json") << R"({"objects": [{"name": "Arrived"}]})";
        set_content_dir(dir.string());
        load_build_list(world());
        world().load_scene_now("Start");
        owner = &world().create_object("Loader");
        bar = &owner->add_component<Slider>();
        percent = &owner->add_component<Text>();
    }
    void TearDown() override {
        // A background parse still running when its load is dropped would end on its own
        // thread; give the tiny test scenes' parses time to finish first.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        GameTest::TearDown();
        fs::remove_all(dir);
    }
    // The splash variant on the test's own bar and text.
    void start_splash(const std::string& scene = "Next") {
        auto& s = owner->add_component<SplashScreen>();
        s.loadingSlider = bar;
        s.loadingText = percent;
        s.SceneLoadName = scene;
    }
    // Frames until the scene changes, at most `limit`; the count, or -1.
    int frames_until_next(int limit) {
        for (int i = 1; i <= limit; ++i) {
            frames(1);
            if (world().current_scene() == "Next") return i;
        }
        return -1;
    }
};

TEST_F(LoadingTest, AQuickLoadWaitsForTheFullBar) {
    world().set_min_load_seconds("Next", 3.0);
    start_splash();
    int at = frames_until_next(700);
    // 10 game seconds of bar, a frame for the load to start, and the frame of the change.
    EXPECT_GE(at, 600);
    EXPECT_LE(at, 603);
}

TEST_F(LoadingTest, ASlowLoadHoldsTheFullBarUntilItIsThrough) {
    world().set_min_load_seconds("Next", 15.0);
    start_splash();
    seconds(10.1);
    EXPECT_EQ(bar->value(), 1.0f);
    EXPECT_EQ(percent->text, "<size=35>100%</size>");
    seconds(4.8);
    EXPECT_EQ(world().current_scene(), "Start");
    EXPECT_EQ(percent->text, "<size=35>100%</size>");
    int at = frames_until_next(30);
    EXPECT_GT(at, 0);
    EXPECT_NE(world().find("Arrived"), nullptr);
}

TEST_F(LoadingTest, TimeScaleZeroHoldsTheBarAndTheScene) {
    world().set_min_load_seconds("Next", 1.0);
    start_splash();
    frames(2);
    time().time_scale = 0;
    float held = bar->value();
    frames(1200);
    EXPECT_EQ(bar->value(), held);
    EXPECT_EQ(world().current_scene(), "Start");
    time().time_scale = 1;
    EXPECT_GT(frames_until_next(700), 0);
}

TEST_F(LoadingTest, TheSplashLogsTheProgressWhenTheLoadStarts) {
    LogCapture log;
    start_splash();
    frames(1);  // start: the first pass only waits a frame
    EXPECT_FALSE(log.has("Pro :"));
    frames(1);
    EXPECT_TRUE(log.has("Pro :0"));
}

TEST_F(LoadingTest, AnUnknownSceneEndsTheRoutineAndTheScreenStays) {
    LogCapture log;
    start_splash("Nowhere");
    frames(700);
    EXPECT_TRUE(log.has_error("Nowhere"));
    EXPECT_EQ(world().current_scene(), "Start");
    EXPECT_EQ(bar->value(), 0.0f);  // the routine ended before filling anything
}

TEST(LoadingPercent, RoundsToTheNearestWholeNumber) {
    struct Case {
        float bar;
        int32_t shown;
    } cases[] = {{0.0f, 0}, {0.457f, 46}, {0.004f, 0}, {0.5f, 50}, {1.0f, 100}};
    for (auto c : cases) EXPECT_EQ(loading_percent(c.bar), c.shown) << c.bar;
}

// The routine without the splash: the menu's runner load, with its ad call.
struct AdCallOwner : Component {
    Ref<Slider> bar;
    void on_start() override {
        start_routine(
            loading_routine({"Next", false, false, LoadingAdCall::RemoveNativeBannerAd}, bar, {}));
    }
};

int count_of(const std::string& line) {
    int n = 0;
    for (auto& op : ad_network().operations()) n += op == line;
    return n;
}

TEST_F(LoadingTest, TheAdCallFollowsActivationOnEveryFrameUntilTheChange) {
    // The ad service without its adapters or start-up: only its record of the calls is read.
    owner->add_component<AdsManager>().set_enabled(false);
    world().set_min_load_seconds("Next", 3.0);
    owner->add_component<AdCallOwner>().bar = bar;
    const std::string call = "service RemoveNativeBannerAd";
    seconds(9.9);
    EXPECT_EQ(count_of(call), 0);        // load long at 0.9, bar not yet full
    EXPECT_TRUE(percent->text.empty());  // this variant shows no percentage
    // Another load takes the world's one slot, so the routine's change stays pending: the
    // routine lets it in and repeats the call on each frame.
    auto other = world().load_scene_async("Start");
    other->allow_activation = false;
    while (bar->value() < 1.0f) frames(1);
    EXPECT_EQ(count_of(call), 1);
    frames(5);
    EXPECT_EQ(count_of(call), 6);
    EXPECT_EQ(world().current_scene(), "Start");
}

// Each use of the routine on the shipped scenes, up to the frame its scene is let in: that
// frame's ad-service calls are the variant's, and only it.
struct LoadingVariantTest : testing::GameTest {
    // Runs frames until the scene changes, at most 15 s; the service calls of the last frame.
    static std::vector<std::string> calls_of_the_changing_frame() {
        const std::string from = world().current_scene();
        auto& ops = ad_network().operations();
        std::vector<std::string> last;
        for (int i = 0; i < 900 && world().current_scene() == from; ++i) {
            const size_t before = ops.size();
            frames(1);
            last.clear();
            for (size_t j = before; j < ops.size(); ++j)
                if (ops[j].starts_with("service Remove")) last.push_back(ops[j]);
        }
        EXPECT_NE(world().current_scene(), from) << "the scene was never let in";
        return last;
    }
};

TEST_F(LoadingVariantTest, EachVariantMakesItsOwnCallWhenTheSceneIsLetIn) {
    struct Case {
        const char* name;
        std::function<void()> start;
        const char* arrives;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {"splash",
         [] {
             ASSERT_TRUE(world().load_scene_now("Splash"));
             frames(1);
         },
         "Main_Menu",
         {}},
        {"menu to runner",
         [] {
             saved_values().set("check", 1);
             open_with_ad_service("Main_Menu");
             click("/Canvas/Main_Penal/Play");
             click("/Canvas/ModeSelection/Runner");
         },
         "Main",
         {"service RemoveNativeBannerAd"}},
        {"runner to menu",
         [] {
             open_with_ad_service("Main");
             click("/Canvas/Menu/Home");
         },
         "Main_Menu",
         {"service RemoveBannerAd"}},
        {"character selection to level",
         [] {
             saved_values().set("check", 1);
             open_with_ad_service("Main_Menu");
             click("/Canvas/Main_Penal/Play");
             click("/Canvas/ModeSelection/SpiderRescue");
             click("/Canvas/SpiderRescue_Level_Selection/Levels/Level0");
             click("/Canvas/SelctButton");
             click("/Canvas/CharacterSelction/Play");
         },
         "Gameplay",
         {"service RemoveNativeBannerAd"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        c.start();
        EXPECT_EQ(calls_of_the_changing_frame(), c.calls);
        EXPECT_EQ(world().current_scene(), c.arrives);
    }
}

}  // namespace
}  // namespace sky
