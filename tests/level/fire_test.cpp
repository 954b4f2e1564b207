// Fires in the street: the shipped Fire burns the hero at once and again each game second while
// it stays, burns nothing that is not the hero, and the later levels have fires of their own.
#include <gtest/gtest.h>

#include "level/FireDamage.hpp"
#include "level/Level_Manager.hpp"
#include "platform/animation.hpp"
#include "platform/packages/character.hpp"
#include "platform/physics.hpp"
#include "platform/ui.hpp"
#include "shell/SavedKeys.hpp"
#include "tests/support/game_fixture.hpp"

namespace sky {
namespace {

struct FireTest : testing::GameTest {
    // A body with health standing at `at`, as the hero or an enemy in the street.
    static Health& walker(const char* name, const char* tag, Vec3 at) {
        SceneObject& o = world().create_object(name);
        o.set_tag(tag);
        o.transform().set_position(at);
        o.add_component<RigidBody>(RigidBodyDef{.mass = 70, .is_kinematic = true});
        o.add_component<CapsuleCollider>(
            CapsuleColliderDef{.radius = 0.4f, .height = 1.8f, .center = {0, 0.9f, 0}});
        return o.add_component<Health>();
    }
};

TEST_F(FireTest, BurnsTheHeroOnEntryAndEachSecondItStaysAndNothingElse) {
    ASSERT_NE(world().copy_prototype("Fire", {0, 0, 0}, {}), nullptr);
    Health& hero = walker("Hero", "Player", {20, 0, 0});
    Health& enemy = walker("Enemy", "Enemy", {1, 0, 0});  // in the fire the whole time
    frames(10);
    EXPECT_EQ(hero.health, 100.0f);  // out of the fire: untouched
    hero.transform().set_position({0, 0, 0});
    frames(3);
    EXPECT_EQ(hero.health, 90.0f);
    seconds(0.9);
    EXPECT_EQ(hero.health, 90.0f);
    seconds(0.2);
    EXPECT_EQ(hero.health, 80.0f);
    hero.transform().set_position({20, 0, 0});  // out again: the burning stops
    seconds(3);
    EXPECT_EQ(hero.health, 80.0f);
    EXPECT_EQ(enemy.health, 100.0f);
}

// The later levels' own fires are on while the level plays and burn and flinch its hero.
TEST_F(FireTest, EachLaterLevelsFiresBurnItsHero) {
    for (int level : {5, 6, 7, 9, 10}) {
        SCOPED_TRACE(level);
        world().clear();
        play_level(level);
        SceneObject& hero = *world().find_with_tag("Player");
        Health& health = *hero.get_component<Health>();
        Animator& anim = *hero.get_component<Animator>();
        SceneObject& layout = *world().find_path("/Levels/Level" + std::to_string(level));
        int fires = 0;
        for (SceneObject* fire : layout.children()) {
            if (!fire->has_tag("fire")) continue;
            ++fires;
            const float before = health.health;
            const uint32_t flinches = anim.trigger_count("hit");
            hero.transform().set_position(fire->transform().position());
            seconds(0.5);
            EXPECT_LT(health.health, before) << fire->path();
            EXPECT_GT(anim.trigger_count("hit"), flinches) << fire->path();
            hero.transform().set_position(fire->transform().position() + Vec3{0, 0, 12});
            seconds(1.2);  // out of it: the flinch re-armed for the next fire
        }
        EXPECT_GE(fires, 1);
    }
}

}  // namespace
}  // namespace sky
