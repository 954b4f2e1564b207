// The drone and the boss on tiny scenes: a drone chases a hero, tells its shot, hurts with it
// (not through a dodge), and falls to a beam alone; the boss's moves come in their phases, each
// told first, his bar shows only in his fight, and his fall shows the victory before the rescue
// opens.
#include <gtest/gtest.h>

#include <memory>

#include "level/BossFight.hpp"
#include "level/Drone.hpp"
#include "platform/content.hpp"
#include "platform/log.hpp"
#include "platform/packages/character.hpp"
#include "platform/ui.hpp"
#include "tests/support/game_fixture.hpp"

namespace sky {
namespace {

struct ThreatsTest : testing::GameTest {
    LogCapture log;
    // Plays frames until `done` holds, at most ten game seconds; whether it came.
    template <class F>
    static bool until(F done) {
        for (int i = 0; i < 600; ++i) {
            if (done()) return true;
            frames(1);
        }
        return done();
    }
    static int build(const char* text) {
        return build_scene(world(), "threats.json",
                           std::make_shared<const Json>(Json::parse(text)));
    }
};

// A hero standing in the open and a drone at its post 20 m away.
constexpr const char* kDroneScene = R"({"objects": [
  {"name": "Hero", "tag": "Player", "position": [0, 0, 0], "components": [
    {"type": "Animator", "parameters": ["dodge", "block"]},
    {"type": "Health", "maxHealth": 100, "health": 100}]},
  {"name": "Drone", "position": [20, 6, 0], "components": [
    {"type": "RigidBody", "isKinematic": true, "useGravity": false},
    {"type": "SphereCollider", "radius": 0.9},
    {"type": "Health", "maxHealth": 60, "health": 60},
    {"type": "MinimapItem", "icon": "enemy"},
    {"type": "Drone", "detectRange": 30, "shotInterval": 2, "aimTime": 0.6, "shotDamage": 8,
     "Light": "./Light", "AimLight": "./AimLight", "Shot": "./Shot", "Icon": "."}],
   "children": [{"name": "Light"}, {"name": "AimLight"}, {"name": "Shot"}]},
  {"name": "Beam", "active": false, "position": [0, 1.4, 6], "components": [
    {"type": "BoxCollider", "isTrigger": true, "size": [0.6, 0.6, 11]},
    {"type": "DamageSource", "damage": 60, "isPerSecond": true}]},
  {"name": "Spark", "active": false, "components": [
    {"type": "BoxCollider", "isTrigger": true, "size": [3, 3, 3]},
    {"type": "DamageSource", "damage": 500, "isPerSecond": false}]}
]})";

TEST_F(ThreatsTest, ADroneChasesTheHeroAndTellsEachShotBeforeItFlies) {
    ASSERT_EQ(build(kDroneScene), 0);
    auto& drone = *at("/Drone").get_component<Drone>();
    Health& hero = *at("/Hero").get_component<Health>();
    seconds(1.6);  // on its way: it closes to a few metres at the hero's chest
    EXPECT_EQ(drone.state(), Drone::State::Chase);
    const Vec3 p = at("/Drone").transform().position();
    EXPECT_LT(std::abs(p.x), 12.0f);
    EXPECT_NEAR(p.y, 1.4f, 0.3f) << "it comes down to the hero's chest, where the beam is";
    // The shot is told by the red light for the aim time, and only then flies.
    ASSERT_TRUE(until([&] { return drone.is_aiming(); }));
    EXPECT_TRUE(on("/Drone/AimLight"));
    EXPECT_FALSE(on("/Drone/Shot"));
    seconds(0.55);
    EXPECT_TRUE(drone.is_aiming());
    EXPECT_EQ(drone.shots_fired(), 0u);
    seconds(0.1);
    EXPECT_FALSE(on("/Drone/AimLight"));
    EXPECT_TRUE(on("/Drone/Shot")) << "the shot is seen on its way";
    seconds(1);
    EXPECT_EQ(drone.shots_landed(), 1u);
    EXPECT_FLOAT_EQ(hero.health, 92.0f);
    EXPECT_FALSE(log.has_error(""));
}

TEST_F(ThreatsTest, ADodgedShotFindsNobodyAndABlockedOneDoesLittle) {
    struct Answer {
        const char* held;
        float health_after;
    } answers[] = {{"dodge", 100.0f}, {"block", 99.2f}};
    for (const Answer& a : answers) {
        SCOPED_TRACE(a.held);
        SetUp();
        ASSERT_EQ(build(kDroneScene), 0);
        auto& drone = *at("/Drone").get_component<Drone>();
        ASSERT_TRUE(until([&] { return drone.is_aiming(); }));
        at("/Hero").get_component<Animator>()->set_bool(a.held, true);
        seconds(1.6);
        EXPECT_EQ(drone.shots_fired(), 1u);
        EXPECT_FLOAT_EQ(at("/Hero").get_component<Health>()->health, a.health_after);
        TearDown();
    }
}

TEST_F(ThreatsTest, OnlyTheBeamBringsADroneDownAndThenItLeavesTheMap) {
    ASSERT_EQ(build(kDroneScene), 0);
    auto& drone = *at("/Drone").get_component<Drone>();
    Health& health = *at("/Drone").get_component<Health>();
    ASSERT_TRUE(until([&] { return drone.is_aiming(); }));
    // A touch of the blast's spark where it hovers does nothing to it.
    at("/Spark").transform().set_position(at("/Drone").transform().position());
    at("/Spark").set_active(true);
    frames(3);
    at("/Spark").set_active(false);
    EXPECT_EQ(health.health, health.maxHealth);
    // The beam, held on it, does.
    SceneObject& beam = at("/Beam");
    for (int i = 0; i < 120 && drone.state() != Drone::State::Down; ++i) {
        const Vec3 d = at("/Drone").transform().position();
        beam.transform().set_position({d.x, d.y, d.z});
        beam.set_active(true);
        frames(1);
    }
    EXPECT_EQ(drone.state(), Drone::State::Down);
    EXPECT_TRUE(at("/Drone").get_component<MinimapItem>()->is_removed());
    EXPECT_FALSE(on("/Drone/Light"));
    beam.set_active(false);
    seconds(2);
    EXPECT_FALSE(on("/Drone")) << "it fell to the street and is gone";
}

// The boss at 4 m from a hero who never fights back, with a bar on the HUD, two helpers, a
// crate, the victory message and a pick-up to open.
constexpr const char* kBossScene = R"({"objects": [
  {"name": "Hero", "tag": "Player", "position": [0, 0, 0], "components": [
    {"type": "Animator", "parameters": ["dodge", "block"]},
    {"type": "Health", "maxHealth": 1000, "health": 1000}]},
  {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
    {"name": "BossBar", "active": false, "components": [{"type": "HealthBar", "fill": "./Fill"}],
     "children": [{"name": "Fill", "components": [{"type": "Image"}]}]},
    {"name": "Victory", "active": false}]},
  {"name": "Boss", "position": [4, 0, 0], "components": [
    {"type": "Animator", "parameters": ["windUp", "attack"]},
    {"type": "Health", "maxHealth": 300, "health": 300, "bar": "/Canvas/BossBar"},
    {"type": "EnemyAI", "heroTag": "Player", "detectRange": 0, "attackRange": 0},
    {"type": "BossFight", "moveInterval": 1, "tellTime": 0.7, "Bar": "/Canvas/BossBar",
     "Tell": "./Tell", "Thrown": "/Crate", "Helpers": ["/Helper0", "/Helper1"],
     "Victory": "/Canvas/Victory", "victoryTime": 2, "Opens": ["/Pick"]}],
   "children": [{"name": "Tell", "active": false}]},
  {"name": "Helper0", "active": false}, {"name": "Helper1", "active": false},
  {"name": "Crate", "active": false},
  {"name": "Pick", "active": false}
]})";

TEST_F(ThreatsTest, TheBossChargesThenThrowsThenCallsHelpEachMoveToldFirst) {
    ASSERT_EQ(build(kBossScene), 0);
    auto& boss = *at("/Boss").get_component<BossFight>();
    Health& health = *at("/Boss").get_component<Health>();
    Health& hero = *at("/Hero").get_component<Health>();
    auto next_move = [&] {
        EXPECT_TRUE(until([&] { return boss.is_telling(); }));
        EXPECT_TRUE(on("/Boss/Tell")) << "the move is told where the hero sees it";
        const float before = hero.health;
        seconds(0.6);
        EXPECT_TRUE(boss.is_telling());
        EXPECT_EQ(hero.health, before) << "nothing lands while it is told";
        EXPECT_TRUE(until([&] { return !boss.is_telling(); }));
        const BossFight::Move move = boss.move();
        EXPECT_TRUE(until([&] { return boss.move() == BossFight::Move::None; }));
        return move;
    };
    // Full health: a rush at where the hero stood.
    EXPECT_EQ(boss.phase(), BossFight::Phase::Charge);
    EXPECT_EQ(next_move(), BossFight::Move::Rush);
    EXPECT_LT(hero.health, 1000.0f);
    // Two thirds down: the crate, seen flying.
    health.take_damage(110);
    frames(1);
    EXPECT_EQ(boss.phase(), BossFight::Phase::Throw);
    ASSERT_TRUE(until([&] { return boss.is_telling(); }));
    seconds(0.75);
    EXPECT_EQ(boss.move(), BossFight::Move::Throw);
    EXPECT_TRUE(on("/Crate"));
    ASSERT_TRUE(until([&] { return boss.move() == BossFight::Move::None; }));
    EXPECT_FALSE(on("/Crate"));
    // The last third: his men come, once, and the rushes again.
    EXPECT_FALSE(on("/Helper0"));
    health.take_damage(100);
    frames(1);
    EXPECT_EQ(boss.phase(), BossFight::Phase::Call);
    EXPECT_TRUE(on("/Helper0"));
    EXPECT_TRUE(on("/Helper1"));
    EXPECT_EQ(next_move(), BossFight::Move::Rush);
    EXPECT_FALSE(log.has_error("BossFight"));
}

TEST_F(ThreatsTest, ADodgedRushMissesAndABlockedOneDoesLittle) {
    struct Answer {
        const char* held;
        float health_after;
    } answers[] = {{"", 980.0f}, {"dodge", 1000.0f}, {"block", 995.0f}};
    for (const Answer& a : answers) {
        SCOPED_TRACE(a.held);
        SetUp();
        ASSERT_EQ(build(kBossScene), 0);
        auto& boss = *at("/Boss").get_component<BossFight>();
        ASSERT_TRUE(until([&] { return boss.is_telling(); }));
        if (*a.held) at("/Hero").get_component<Animator>()->set_bool(a.held, true);
        ASSERT_TRUE(until([&] { return boss.move() == BossFight::Move::None; }));
        EXPECT_FLOAT_EQ(at("/Hero").get_component<Health>()->health, a.health_after);
        TearDown();
    }
}

TEST_F(ThreatsTest, TheBarShowsInTheFightAndTheFallShowsTheVictoryThenOpensTheRescue) {
    ASSERT_EQ(build(kBossScene), 0);
    SceneObject& hero = at("/Hero");
    hero.transform().set_position({60, 0, 0});
    frames(2);
    EXPECT_FALSE(on("/Canvas/BossBar")) << "far from him, no fight and no bar";
    hero.transform().set_position({0, 0, 0});
    frames(2);
    EXPECT_TRUE(on("/Canvas/BossBar"));
    at("/Boss").get_component<Health>()->take_damage(150);
    EXPECT_FLOAT_EQ(at("/Canvas/BossBar/Fill").get_component<Image>()->fill_amount, 0.5f);
    at("/Boss").get_component<Health>()->take_damage(150);
    frames(2);
    EXPECT_FALSE(on("/Canvas/BossBar"));
    EXPECT_TRUE(on("/Canvas/Victory"));
    EXPECT_FALSE(on("/Pick")) << "the victory first";
    seconds(2.1);
    EXPECT_FALSE(on("/Canvas/Victory"));
    EXPECT_TRUE(on("/Pick"));
    EXPECT_TRUE(at("/Boss").get_component<BossFight>()->is_won());
    EXPECT_EQ(at("/Boss").get_component<EnemyAI>()->state(), EnemyState::Defeated);
}

}  // namespace
}  // namespace sky
