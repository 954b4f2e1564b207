// The hero, enemy and HUD prototypes as the level scene places them: they load without a
// content error, and the HUD's buttons and keys reach the hero.
#include <gtest/gtest.h>

#include "hero/FlyingControl.hpp"
#include "hero/Game_Play.hpp"
#include "platform/content.hpp"
#include "platform/input.hpp"
#include "platform/packages/character.hpp"
#include "platform/ui.hpp"
#include "tests/support/game_fixture.hpp"

namespace sky {
namespace {

// Builds a small level from JSON out of the shipped prototypes and works it through the HUD as a
// player would, by button path, shortcut key and stick axis. Set-up starts the ad service first
// and then builds the scene, keeping the error count for the tests to assert before they touch
// anything. Presses and axis values then pass through the HUD's controller to the hero, and the
// results are read from the hero, its effects and the panels. The object names and nesting in the
// JSON matter, because the tests look objects up by full path.
struct PrototypesTest : testing::GameTest {
    LogCapture log_;
    void SetUp() override {
        GameTest::SetUp();
        ASSERT_NE(world().copy_prototype("AdsService", {}, {}), nullptr);
        frames(1);  // the ad service's keep-alive
        // The ground box is 1 thick and centred at -0.5, so its top lies at y = 0 and the hero
        // starts 0.05 above it. Only the first of the three heroes is active, and the enemy stands
        // 40 units away from it.
        auto doc = std::make_shared<const Json>(Json::parse(R"({"objects": [
            {"name": "Ground", "position": [0, -0.5, 0],
             "components": [{"type": "BoxCollider", "size": [200, 1, 200]}]},
            {"name": "Players", "children": [
                {"prototype": "Hero", "name": "Player0", "position": [0, 0.05, 0]},
                {"prototype": "Hero", "name": "Player1", "active": false},
                {"prototype": "Hero", "name": "Player2", "active": false}]},
            {"name": "PlayerCam", "components": [{"type": "Camera"}]},
            {"name": "Panels", "components": [{"type": "Canvas"}],
             "children": [{"name": "Pause", "active": false}]},
            {"prototype": "HUD", "name": "HUD"},
            {"prototype": "Enemy", "name": "Enemy1", "position": [40, 0, 0]}]})"));
        errors = build_scene(world(), "hero-scene", doc);
    }
    static Button& button(const char* path) {
        SceneObject* o = world().find_path(path);
        EXPECT_NE(o, nullptr) << path;
        return *o->get_component<Button>();
    }
    int errors = 0;
};

TEST_F(PrototypesTest, LoadCleanAndTheFlyButtonLiftsTheHeroOffTheGround) {
    ASSERT_EQ(errors, 0);
    SceneObject* hero = world().find_with_tag("Player");
    ASSERT_NE(hero, nullptr);
    // All three heroes come from the same prototype, so this confirms that the tag lookup returns
    // the active one.
    EXPECT_EQ(hero->path(), "/Players/Player0");
    frames(2);
    EXPECT_EQ(Game_Play::Instance.get(), world().find_path("/HUD")->get_component<Game_Play>());
    const float y = hero->transform().position().y;
    EXPECT_TRUE(button("/HUD/Fly").press());
    frames(1);
    EXPECT_TRUE(hero->get_component<FlyingBehaviour>()->isFlying);
    // Take-off lifts the hero by 7 at once. The bound of 6.9 leaves 0.1 for any movement during
    // the frame that has run since the press.
    EXPECT_GT(hero->transform().position().y, y + 6.9f);
    EXPECT_TRUE(world().find_path("/HUD/FlyStick")->active_self());
    EXPECT_TRUE(world().find_path("/Players/Player0/FlyCam")->active_self());
    EXPECT_FALSE(world()
                     .find_path("/HUD/WalkingControls/ActionButtons/Kick")
                     ->get_component<Image>()
                     ->enabled());
    EXPECT_TRUE(button("/HUD/Fly").release());

    // Forward on the flight stick flies the hero along the view.
    input().set_axis("Vertical_1", 1.0f);
    const Vec3 before = hero->transform().position();
    // The distance is measured in any direction, because the flight follows the view and not a
    // fixed axis.
    seconds(1.0);
    EXPECT_GT(distance(hero->transform().position(), before), 5.0f);
    EXPECT_TRUE(hero->get_component<Animator>()->get_bool("fly"));
    EXPECT_TRUE(world().find_path("/Players/Player0/Effects/Wind")->active_self());
    input().set_axis("Vertical_1", 0.0f);

    // Landing has its own button on the flight stick, which take-off has just made active. The
    // frame after the click lets the flying behaviour consume the request.
    EXPECT_TRUE(button("/HUD/FlyStick/Land").click());
    frames(1);
    EXPECT_FALSE(hero->get_component<FlyingBehaviour>()->isFlying);
    EXPECT_FALSE(world().find_path("/HUD/FlyStick")->active_self());
}

// Powers last exactly as long as their button is held. The flags are read straight after press and
// release with no frame between, so the button handlers must set and clear them directly.
TEST_F(PrototypesTest, PowerButtonsHaveTheirKeysAndHoldWhilePressed) {
    ASSERT_EQ(errors, 0);
    frames(1);
    struct Case {
        const char* key;
        const char* param;
    };
    const Case cases[] = {{"Shift", "waik"}, {"K", "kick"}, {"E", "Elc"}};
    Animator* anim = world().find_path("/Players/Player0")->get_component<Animator>();
    for (const Case& c : cases) {
        Button* b = Button::find_by_shortcut(c.key);
        ASSERT_NE(b, nullptr) << c.key;
        b->press();
        EXPECT_TRUE(anim->get_bool(c.param)) << c.key;
        b->release();
        EXPECT_FALSE(anim->get_bool(c.param)) << c.key;
    }
    Button* laser = Button::find_by_shortcut("L");
    ASSERT_NE(laser, nullptr);
    laser->press();
    // The laser is checked through its effect object and not through an animator flag, so it
    // stands outside the table.
    EXPECT_TRUE(world().find_path("/Players/Player0/Effects/Laser")->active_self());
    laser->release();
    EXPECT_FALSE(world().find_path("/Players/Player0/Effects/Laser")->active_self());
    EXPECT_NE(Button::find_by_shortcut("Space"), nullptr);
    ASSERT_NE(Button::find_by_shortcut("Escape"), nullptr);
    // Pausing takes a full click, where the powers react to press and release separately. The
    // panel it opens lies under /Panels, outside the HUD prototype, so this also checks that the
    // controller found it in the scene.
    Button::find_by_shortcut("Escape")->click();
    EXPECT_TRUE(world().find_path("/Panels/Pause")->active_self());
    EXPECT_EQ(time().time_scale, 0.0f);
}

}  // namespace
}  // namespace sky
