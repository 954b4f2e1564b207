// The character template on the engine alone: an enemy finds its hero by the tag content names
// and fears the kick parameter content names; without them it has no hero or no kick.
#include "platform/packages/character.hpp"

#include <gtest/gtest.h>

#include <string>

#include "platform/animation.hpp"
#include "platform/packages/packages.hpp"
#include "tests/packages/packages_fixture.hpp"

namespace sky {
namespace {

struct EnemyCase {
    const char* hero_tag;        // the enemy's heroTag
    const char* kick_parameter;  // the enemy's kickParameter
    EnemyState state;            // after a second with the hero near, kicking
    bool is_hurt;
};

struct CharacterTest : testing::PackagesTest {
    void SetUp() override {
        PackagesTest::SetUp();
        register_package_types();
    }
};

TEST_F(CharacterTest, TheEnemyFindsItsHeroAndFearsItsKickOnlyByTheNamesContentGives) {
    const EnemyCase cases[] = {
        {"Hero", "strike", EnemyState::Chase, true},
        {"Hero", "", EnemyState::Chase, false},         // no kick to fear
        {"Hero", "kick", EnemyState::Chase, false},     // the hero's animator has no such bool
        {"", "strike", EnemyState::Idle, false},        // no hero to chase
        {"Nobody", "strike", EnemyState::Idle, false},  // no object holds the tag
    };
    for (const EnemyCase& c : cases) {
        SCOPED_TRACE(std::string(c.hero_tag) + " / " + c.kick_parameter);
        SetUp();
        SceneObject& hero = place("Hero", {0, 0, 0});
        hero.set_tag("Hero");
        auto& anim = hero.add_component<Animator>();
        anim.declare("strike");
        anim.set_bool("strike", true);
        hero.add_component<Health>();
        SceneObject& enemy = place("Enemy", {2, 0, 0});  // within kickRange, beyond attackRange
        auto& health = enemy.add_component<Health>();
        auto& ai = enemy.add_component<EnemyAI>();
        ai.heroTag = c.hero_tag;
        ai.kickParameter = c.kick_parameter;
        ai.attackRange = 0.1f;
        ai.chaseSpeed = 0;  // it stays where the kick reaches
        frames(60);
        EXPECT_EQ(ai.state(), c.state);
        EXPECT_EQ(health.health < health.maxHealth, c.is_hurt);
        EXPECT_FALSE(log.has_error(""));
        TearDown();
    }
}

}  // namespace
}  // namespace sky
