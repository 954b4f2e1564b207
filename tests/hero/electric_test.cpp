// The electric power in the shipped level scene: held, the blast leaves the hero's hands along
// its facing and hurts an enemy standing in front of it, not one behind it.
#include <gtest/gtest.h>

#include "hero/Game_Play.hpp"
#include "level/Level_Manager.hpp"
#include "platform/packages/character.hpp"
#include "platform/ui.hpp"
#include "shell/SavedKeys.hpp"
#include "tests/support/game_fixture.hpp"

namespace sky {
namespace {

using ElectricTest = testing::GameTest;

TEST_F(ElectricTest, TheBlastHurtsTheEnemyInFrontOfTheHeroOnly) {
    play_level(0);
    SceneObject* hero = world().find_with_tag("Player");
    ASSERT_NE(hero, nullptr);
    const Vec3 at = hero->transform().position();
    const Vec3 facing = hero->transform().forward();
    // Two enemies, one ahead and one behind, that never see the hero: only the blast can hurt
    // them.
    auto enemy = [&](float along) -> Health& {
        SceneObject* e = world().copy_prototype("Enemy", at + facing * along, {});
        EXPECT_NE(e, nullptr);
        e->get_component<EnemyAI>()->detectRange = 0;
        return *e->get_component<Health>();
    };
    Health& ahead = enemy(12.0f);
    Health& behind = enemy(-6.0f);
    frames(2);
    Button& electric =
        *world().find_path("/HUD/WalkingControls/ActionButtons/Electric")->get_component<Button>();
    ASSERT_TRUE(electric.press());
    seconds(0.8);
    ASSERT_TRUE(electric.release());
    frames(1);
    EXPECT_LT(ahead.health, ahead.maxHealth);
    EXPECT_EQ(behind.health, behind.maxHealth);
}

}  // namespace
}  // namespace sky
