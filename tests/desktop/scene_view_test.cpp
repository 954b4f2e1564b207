// What the 3D view decides: how much of the hero it shows with the camera close, and the
// figures' poses it draws, the same as a headless run's at each frame's game time.
#include "platform/desktop/scene_view.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "platform/builtin_types.hpp"
#include "platform/content.hpp"
#include "platform/desktop/window.hpp"
#include "platform/time.hpp"
#include "tests/support/xvfb.hpp"

namespace sky::desktop {
namespace {

// A camera pulled in against a wall comes close to the hero: the hero fades out rather than fill
// the view with the inside of its suit; a camera at its usual place sees it whole.
TEST(SceneView, TheHeroFadesAsTheCameraComesIntoItsBody) {
    struct Case {
        const char* where;
        Vec3 eye;
        float fade;  // -1: between clear and gone
    };
    const Case cases[] = {
        {"behind, as it follows", {0, 2.5f, -6}, 1},
        {"over the head, well clear", {0, 4, 0}, 1},
        {"at the chest", {0, 1.2f, 0.2f}, 0},
        {"inside the head", {0, 1.7f, 0}, 0},
        {"a metre behind the back", {0, 1.2f, -1.0f}, -1},
        {"level with the feet, beside", {1.0f, 0, 0}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        const float f = body_fade(c.eye, {0, 0, 0}, 1.8f);
        if (c.fade < 0) {
            EXPECT_GT(f, 0.05f);
            EXPECT_LT(f, 0.95f);
        } else {
            EXPECT_FLOAT_EQ(f, c.fade);
        }
    }
    EXPECT_FLOAT_EQ(body_fade({10, 1.7f, 0.3f}, {10, 0, 0}, 1.8f), 0) << "anywhere in the city";
}

// A window test (named Desktop..., as CI runs the window tests apart): the window draws a
// kicking, walking hero through a pause at half speed, and at every frame its pose is, to the
// bit, the one a headless run computes for the same frame, however real time runs.
TEST(DesktopPoses, AFiguresPoseInTheWindowIsItsHeadlessPoseAtThatGameTime) {
    const test::XvfbServer server("640x360x24");
    const std::string& display = server.display();
    if (display.empty()) GTEST_SKIP() << "no Xvfb";
    setenv("DISPLAY", display.c_str(), 1);
    register_platform_types();
    world().clear();
    time().reset();
    time().time_scale = 0.5f;
    std::vector<std::string> problems;
    build_scene(world(), "t.json", std::make_shared<const Json>(Json::parse(R"({"objects": [
        {"name": "Camera", "position": [0, 2, -5],
         "components": [{"type": "Camera"}]},
        {"name": "Hero", "components": [{"type": "SkinnedMeshRenderer"},
         {"type": "Animator", "controller": "hero", "parameters": ["kick", "isFlying"]}]}]})")),
                true, false, &problems);
    ASSERT_TRUE(problems.empty()) << problems[0];
    SceneObject& hero = *world().find_path("/Hero");
    Animator& anim = *hero.get_component<Animator>();

    desktop::Window window;
    desktop::SceneView view;
    std::string error;
    ASSERT_TRUE(window.open({.width = 640, .height = 360, .is_visible = false}, error)) << error;
    ASSERT_TRUE(view.init(error)) << error;
    FigureTrack headless;
    for (int frame = 0; frame < 150; ++frame) {
        anim.set_bool("kick", frame == 10);
        time().time_scale = frame >= 20 && frame < 80 ? 0.0f : 0.5f;  // a pause of a second
        if (frame >= 90) hero.transform().set_position({0, 0, 0.04f * (frame - 90)});
        world().run_frame();
        view.draw(640, 360);
        const FigurePoseFrame expected = pose_figure(hero, headless);
        const FigurePoseFrame* drawn = view.figure_pose(hero);
        ASSERT_NE(drawn, nullptr) << "frame " << frame;
        EXPECT_EQ(std::memcmp(&drawn->lift, &expected.lift, sizeof expected.lift), 0);
        for (int j = 0; j < kJoints; ++j)
            EXPECT_EQ(std::memcmp(&drawn->joint[j], &expected.joint[j], sizeof(Quat)), 0)
                << "frame " << frame << ", joint " << j;
    }
    view.shutdown();
    window.close();
    world().clear();
    time().time_scale = 1;
}

}  // namespace
}  // namespace sky::desktop
