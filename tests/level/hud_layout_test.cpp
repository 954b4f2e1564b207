// The level's HUD as laid out on three window shapes, on foot and in flight: no two things the
// player reads or presses (drawn buttons, sticks, the minimap, the clock, the health bar) share
// pixels.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hero/Game_Play.hpp"
#include "level/Level_Manager.hpp"
#include "platform/input.hpp"
#include "platform/ui.hpp"
#include "shell/SavedKeys.hpp"
#include "tests/support/game_fixture.hpp"
#include "tests/support/layout.hpp"

namespace sky {
namespace {

struct HudLayoutTest : testing::GameTest {
    using Box = testing::Box;

    // What is drawn under /HUD: buttons whose picture is on, and the named parts.
    static std::vector<Box> drawn(Vec2 screen) {
        SceneObject* hud = world().find_path("/HUD");
        Vec2 canvas = hud->get_component<Canvas>()->size_for(screen);
        std::vector<Box> out;
        auto add = [&](const SceneObject& o) {
            if (auto* rt = o.get_component<RectTransform>())
                out.push_back({o.path(), rt->canvas_rect(canvas)});
        };
        auto visit = [&](auto&& self, const SceneObject& o) -> void {
            if (!o.active_in_hierarchy()) return;
            const Image* img = o.get_component<Image>();
            const bool is_stick = o.get_component<Joystick>() && img;
            if ((o.get_component<Button>() && img && img->enabled()) || is_stick) add(o);
            for (const SceneObject* c : o.children()) self(self, *c);
        };
        visit(visit, *hud);
        for (const char* part : {"/HUD/Minimap", "/HUD/Clock", "/HUD/HeroHealth"})
            add(*world().find_path(part));
        return out;
    }
};

TEST_F(HudLayoutTest, NothingOverlapsOnFootOrInFlightAtThreeWindowSizes) {
    play_level(0);
    frames(1);
    const Vec2 screens[] = {{1280, 720}, {1920, 1080}, {720, 1280}};
    for (Vec2 s : screens)
        testing::expect_apart(drawn(s), "on foot at " + std::to_string(int(s.x)));
    ASSERT_TRUE(world().find_path("/HUD/Fly")->get_component<Button>()->press());
    frames(1);
    ASSERT_TRUE(world().find_path("/HUD/Fly")->get_component<Button>()->release());
    frames(2);
    ASSERT_TRUE(world().find_path("/HUD/FlyStick/Land")->active_in_hierarchy());
    for (Vec2 s : screens)
        testing::expect_apart(drawn(s), "in flight at " + std::to_string(int(s.x)));
}

}  // namespace
}  // namespace sky
