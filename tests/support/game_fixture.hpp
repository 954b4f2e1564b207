// A fresh game for a component test: every type registered, an empty world at frame 0, saved
// values in memory, the ad network and the main-thread queue reset and hooked into the frame
// loop, the shipped content installed. Tests build tiny scenes with create_object/add_component
// or load a fixture scene with load_scene_now.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "app/frame_loop.hpp"
#include "app/game.hpp"
#include "level/Level_Manager.hpp"
#include "platform/ad_libraries/ad_network.hpp"
#include "platform/app_state.hpp"
#include "platform/audio.hpp"
#include "platform/content.hpp"
#include "platform/device.hpp"
#include "platform/input.hpp"
#include "platform/log.hpp"
#include "platform/main_thread.hpp"
#include "platform/physics.hpp"
#include "platform/saved_values.hpp"
#include "platform/scene.hpp"
#include "platform/time.hpp"
#include "platform/ui.hpp"
#include "shell/SavedKeys.hpp"

namespace sky::testing {

struct GameTest : ::testing::Test {
    void SetUp() override {
        register_all_types();
        world().clear();
        world().clear_phases();
        world().listeners = {};
        time().reset();
        saved_values().open_in_memory();
        ad_network().reset();
        main_thread().clear();
        app_state().clear();
        device().reset();
        input().clear();
        audio().clear();  // no plays heard from the test before
        set_content_dir(SKY_CONTENT_DIR);
        load_build_list(world());
        install_content(world());
        uninstall_physics(world());
        install_physics(world());
        install_main_thread_queue(world());
        install_ad_network(world());
    }
    void TearDown() override {
        world().clear();
        ad_network().reset();
        main_thread().clear();
    }
    // Runs n frames through the front ends' loop.
    static void frames(int n) { FrameLoop{.frames = n}.run(); }
    // Runs frames for the given game seconds at the current 1/60 s frame and time scale 1.
    static void seconds(double s) { frames(static_cast<int>(s * 60.0 + 0.5)); }
    // Loads a scene the way the game reaches it: the first scene's kept ad service, then it.
    static void open_with_ad_service(const char* scene) {
        ASSERT_NE(world().copy_prototype("AdsService", {}, {}), nullptr);
        frames(1);  // its keep-alive runs at start
        ASSERT_TRUE(world().load_scene_now(scene));
        frames(1);
    }
    // Level `level` of the shipped level scene as a player reaches play: the scene opened, its
    // cut scene skipped, the briefing confirmed, one frame of play.
    static void play_level(int level) {
        saved_values().set(keys::Levels, level);
        open_with_ad_service("Gameplay");
        ASSERT_NE(Level_Manager::instance.get(), nullptr);
        Level_Manager::instance->SkipScene();
        frames(1);
        click("/Briefing/Panel/OK");
        frames(1);
    }
    // The object at a path; a missing one fails the test.
    static SceneObject& at(const char* path) {
        SceneObject* o = world().find_path(path);
        EXPECT_NE(o, nullptr) << path;
        return *o;
    }
    static bool on(const char* path) { return at(path).active_in_hierarchy(); }
    // Clicks the button at a path as a player would; it must take the click.
    static void click(const char* path) {
        Button* b = at(path).get_component<Button>();
        ASSERT_NE(b, nullptr) << path;
        EXPECT_TRUE(b->click()) << path;
    }
    // How often the ad service was asked for an operation so far.
    static int calls(const char* operation) {
        auto& ops = ad_network().operations();
        return static_cast<int>(
            std::count(ops.begin(), ops.end(), std::string("service ") + operation));
    }
};

}  // namespace sky::testing
