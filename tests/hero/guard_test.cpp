// Block and dodge in the shipped level, through the HUD's buttons: a thug's blow is told by his
// flash before it lands; held, the block takes the most of it; the dodge steps the hero aside
// and the blow finds nobody.
#include <gtest/gtest.h>

#include "platform/packages/character.hpp"
#include "platform/ui.hpp"
#include "tests/support/game_fixture.hpp"

namespace sky {
namespace {

using GuardTest = testing::GameTest;

TEST_F(GuardTest, ABlockOrADodgeAnswersAToldBlow) {
    struct Answer {
        const char* button;  // under /HUD/WalkingControls/ActionButtons; "" none
        float share_lost;    // of the thug's attackDamage
        float moved;         // metres the hero stands aside after it
    } answers[] = {{"", 1.0f, 0.0f}, {"Block", 0.1f, 0.0f}, {"Dodge", 0.0f, 3.0f}};
    for (const Answer& a : answers) {
        SCOPED_TRACE(*a.button ? a.button : "no answer");
        SetUp();
        play_level(1);
        SceneObject& hero = *world().find_with_tag("Player");
        Health& health = *hero.get_component<Health>();
        const Vec3 from = hero.transform().position();
        SceneObject* thug =
            world().copy_prototype("Enemy", from + hero.transform().forward() * 1.2f, {});
        ASSERT_NE(thug, nullptr);
        EnemyAI& ai = *thug->get_component<EnemyAI>();
        SceneObject& flash = *thug->find("Tell");
        frames(3);
        ASSERT_TRUE(ai.is_winding_up());
        ASSERT_TRUE(flash.active_in_hierarchy()) << "the blow is told by the flash";
        const float before = health.health;
        seconds(0.3);  // a person reads it
        Button* b = nullptr;
        if (*a.button) {
            b = world()
                    .find_path(std::string("/HUD/WalkingControls/ActionButtons/") + a.button)
                    ->get_component<Button>();
            ASSERT_TRUE(b->press());
        }
        seconds(0.4);  // past the blow
        EXPECT_EQ(ai.blows_landed() + ai.blows_blocked() + ai.blows_missed(), 1u);
        EXPECT_NEAR(before - health.health, ai.attackDamage * a.share_lost, 0.01f);
        EXPECT_NEAR(distance(hero.transform().position(), from), a.moved, 0.3f);
        if (b) b->release();
        TearDown();
    }
}

}  // namespace
}  // namespace sky
