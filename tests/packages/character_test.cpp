// The character template on the engine alone: an enemy finds its hero by the tag content names
// and fears the kick parameter content names; without them it has no hero or no kick.
#include "platform/packages/character.hpp"

#include <gtest/gtest.h>

#include <string>

#include "platform/animation.hpp"
#include "platform/packages/packages.hpp"
#include "platform/physics.hpp"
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

// A thug one step from a hero who holds the named bools; its blow is told for 0.6 s.
struct Duel {
    SceneObject* hero;
    Animator* hero_anim;
    Health* hero_health;
    SceneObject* tell;
    EnemyAI* ai;
    Health* health;
};

Duel duel(float enemy_x = 1.0f) {
    Duel d{};
    SceneObject& hero = world().create_object("Hero");
    hero.set_tag("Hero");
    d.hero = &hero;
    d.hero_anim = &hero.add_component<Animator>();
    for (const char* p : {"guard", "slip", "boot", "zap"}) d.hero_anim->declare(p);
    d.hero_health = &hero.add_component<Health>();
    SceneObject& enemy = world().create_object("Thug");
    enemy.transform().set_position({enemy_x, 0, 0});
    d.tell = &world().create_object("Flash", &enemy);
    d.tell->set_active(false);
    d.health = &enemy.add_component<Health>();
    d.ai = &enemy.add_component<EnemyAI>();
    d.ai->heroTag = "Hero";
    d.ai->attackRange = 1.8f;
    d.ai->attackDamage = 10;
    d.ai->attackInterval = 1.0f;
    d.ai->windUp = 0.6f;
    d.ai->tell.reset(d.tell, "tell");
    d.ai->blockParameter = "guard";
    d.ai->dodgeParameter = "slip";
    d.ai->kickParameter = "boot";
    d.ai->blastParameter = "zap";
    d.ai->blockShare = 0.1f;
    d.ai->blastDamage = 50;
    d.ai->blastRange = 6;
    return d;
}

TEST_F(CharacterTest, ABlowIsToldForItsWindUpBeforeItLands) {
    Duel d = duel();
    world().run_frame();  // start, then the first pass: the blow is told at once
    EXPECT_EQ(d.ai->state(), EnemyState::WindUp);
    EXPECT_TRUE(d.tell->active_self()) << "the flash shows while the blow is told";
    frames(33);  // 0.57 s in: still told, nothing landed
    EXPECT_TRUE(d.ai->is_winding_up());
    EXPECT_EQ(d.hero_health->health, 100.0f);
    frames(3);  // past 0.6 s: the blow lands, the flash goes
    EXPECT_FALSE(d.tell->active_self());
    EXPECT_EQ(d.hero_health->health, 90.0f);
    EXPECT_EQ(d.ai->blows_landed(), 1u);
    EXPECT_FALSE(log.has_error(""));
}

TEST_F(CharacterTest, ABlockTakesMostOfAToldBlowAndADodgeOrAStepAwaySlipsIt) {
    struct Answer {
        const char* name;
        const char* held;  // the hero's bool held through the blow; "" none
        float step_to;     // where the hero stands when it lands (the thug at 1)
        float health_after;
    } answers[] = {
        {"none", "", 0, 90},
        {"block", "guard", 0, 99},
        {"dodge", "slip", 0, 100},
        {"step away", "", -3, 100},
        {"a held kick is no guard", "boot", 0, 90},
    };
    for (const Answer& a : answers) {
        SCOPED_TRACE(a.name);
        SetUp();
        Duel d = duel();
        d.health->maxHealth = d.health->health = 1000;  // the kick must not end the duel
        world().run_frame();
        ASSERT_TRUE(d.ai->is_winding_up());
        frames(20);  // a person reads the flash, then answers
        if (*a.held) d.hero_anim->set_bool(a.held, true);
        d.hero->transform().set_position({a.step_to, 0, 0});
        frames(20);  // past the blow
        EXPECT_FLOAT_EQ(d.hero_health->health, a.health_after);
        TearDown();
    }
}

TEST_F(CharacterTest, ArmourGivesWayToTheKickAloneAndTheBlastReachesACrowd) {
    struct Case {
        const char* name;
        bool is_armoured;
        const char* held;  // "boot" kick, "zap" blast
        float at;          // the thug's distance from the hero
        bool is_hurt;
    } cases[] = {
        {"kick on armour", true, "boot", 1, true},
        {"blast on armour", true, "zap", 1, false},
        {"blast on a thug beside", false, "zap", 1, true},
        {"blast on a thug in the crowd", false, "zap", 5, true},
        {"blast beyond its range", false, "zap", 8, false},
        {"kick on a thug in the crowd", false, "boot", 5, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        Duel d = duel(c.at);
        d.ai->isArmoured = c.is_armoured;
        d.ai->chaseSpeed = 0;
        d.hero_anim->set_bool(c.held, true);
        frames(30);
        EXPECT_EQ(d.health->health < d.health->maxHealth, c.is_hurt);
        TearDown();
    }
}

TEST_F(CharacterTest, ArmourShrugsOffEveryDamageSource) {
    Duel d = duel(3);
    d.ai->isArmoured = true;
    d.ai->chaseSpeed = 0;
    d.ai->heroTag = "";
    SceneObject& thug = d.ai->object();
    thug.add_component<RigidBody>().set_kinematic(true);
    thug.add_component<SphereCollider>();
    SceneObject& beam = place("Beam", {3, 0, 0});
    beam.add_component<BoxCollider>(BoxColliderDef{.size = {2, 2, 2}, .is_trigger = true});
    auto& src = beam.add_component<DamageSource>();
    src.isPerSecond = true;
    src.damage = 60;
    frames(30);
    EXPECT_EQ(d.health->health, d.health->maxHealth);
    d.ai->isArmoured = false;
    frames(30);
    EXPECT_LT(d.health->health, d.health->maxHealth) << "the same beam hurts a thug without armour";
}

}  // namespace
}  // namespace sky
