// The character template as the game extends it: enemies hurt by the kick and the blast, each
// defeat counted once towards the level's quota, the enemies' bar playing the controller's hit
// sound, the hero's death failing the level after the re-spawn delay, the joystick's axis
// taken over again resetting "Enemy", and the follow camera's tilt that lets a flight climb.
#include "platform/packages/character.hpp"

#include <gtest/gtest.h>

#include "hero/Game_Play.hpp"
#include "level/Level_Manager.hpp"
#include "platform/animation.hpp"
#include "platform/input.hpp"
#include "platform/physics.hpp"
#include "platform/saved_values.hpp"
#include "platform/ui.hpp"
#include "tests/support/game_fixture.hpp"

namespace sky {
namespace {

struct CharacterTest : testing::GameTest {
    LogCapture log_;
    SceneObject* hero = nullptr;
    Animator* hero_anim = nullptr;
    Health* hero_health = nullptr;

    void SetUp() override {
        GameTest::SetUp();
        hero = &world().create_object("Hero");
        hero->set_tag("Player");
        hero_anim = &hero->add_component<Animator>();
        hero_anim->declare("kick");
        hero_health = &hero->add_component<Health>();
    }

    struct Enemy {
        SceneObject* object;
        Health* health;
        EnemyAI* ai;
        Image* fill;
    };
    // An enemy at x on the ground plane; it stands still (no body) unless chasing.
    Enemy make_enemy(float x, float detect = 0.5f) {
        SceneObject& o = world().create_object("Enemy");
        o.transform().set_position({x, 0, 0});
        Enemy e{&o, &o.add_component<Health>(), nullptr, nullptr};
        SceneObject& bar = world().create_object("Bar", &o);
        e.fill = &bar.add_component<Image>();
        auto& hb = bar.add_component<HealthBar>();
        hb.fill = e.fill;
        e.health->bar = &hb;
        e.ai = &o.add_component<EnemyAI>();
        e.ai->defeatCountKey = "Enemy";  // as the Enemy prototype sets them
        e.ai->heroTag = "Player";
        e.ai->kickParameter = "kick";
        e.ai->detectRange = detect;
        e.ai->attackRange = 0.1f;
        return e;
    }
};

TEST_F(CharacterTest, EachDefeatRaisesEnemyByOneAndStopsThatEnemy) {
    Enemy enemies[] = {make_enemy(50), make_enemy(60), make_enemy(70)};
    frames(2);
    for (int i = 0; i < 3; ++i) {
        enemies[i].health->take_damage(1000);
        frames(5);  // several passes after the defeat: still one report
        EXPECT_EQ(saved_values().get("Enemy"), i + 1);
        EXPECT_EQ(enemies[i].ai->Count, 1);
        EXPECT_EQ(enemies[i].ai->state(), EnemyState::Defeated);
        EXPECT_FALSE(enemies[i].ai->enabled());
    }
}

// An idle enemy standing on the ground lets its body sleep; the hero coming into its range sets
// it going again.
TEST_F(CharacterTest, AnIdleEnemysBodySleepsUntilTheHeroComesNear) {
    SceneObject& ground = world().create_object("Ground");
    ground.transform().set_position({0, -0.5f, 0});
    ground.add_component<BoxCollider>(BoxColliderDef{.size = {200, 1, 200}});
    hero->transform().set_position({0, 0, 50});
    Enemy e = make_enemy(0.0f, 10.0f);
    auto& body =
        e.object->add_component<RigidBody>(RigidBodyDef{.mass = 80, .is_rotation_locked = true});
    e.object->add_component<CapsuleCollider>(CapsuleColliderDef{.center = {0, 1, 0}});
    frames(300);
    EXPECT_EQ(e.ai->state(), EnemyState::Idle);
    EXPECT_TRUE(body.is_sleeping());
    hero->transform().set_position({0, 0, 5});
    frames(30);
    EXPECT_EQ(e.ai->state(), EnemyState::Chase);
    EXPECT_FALSE(body.is_sleeping());
    EXPECT_GT(e.object->transform().position().z, 1.0f);
}

TEST_F(CharacterTest, KickHurtsOnlyNearbyWhileSetAndTheBarPlaysTheHitSound) {
    SceneObject& hud = world().create_object("HUD");
    auto& gp = hud.add_component<Game_Play>();
    hud.add_component<AudioSource>();
    SceneObject& hit = world().create_object("HitSound");
    auto& hit_sound = hit.add_component<AudioSource>();
    hit_sound.clip.name = "hit";
    gp.Hit = &hit_sound;
    Enemy near = make_enemy(1.0f);
    Enemy far = make_enemy(10.0f);
    frames(1);  // starts: Game_Play.Instance is set
    frames(10);
    EXPECT_EQ(near.health->health, 100.0f);  // no kick yet
    hero_anim->set_bool("kick", true);
    const uint64_t plays = audio().played_total();
    frames(30);
    EXPECT_NEAR(near.health->health, 100.0f - 30 * near.ai->kickDamage / 60.0f, 0.05f);
    EXPECT_NEAR(near.fill->fill_amount, near.health->health / 100.0f, 1e-4f);
    EXPECT_EQ(far.health->health, 100.0f);
    EXPECT_EQ(audio().played_total() - plays, 30u);
    EXPECT_EQ(audio().last_played()->clip, "hit");
    hero_anim->set_bool("kick", false);
    float after = near.health->health;
    frames(10);
    EXPECT_EQ(near.health->health, after);
}

TEST_F(CharacterTest, BlastParticleHurtsOnContactAndTheLaserWhileItOverlaps) {
    Enemy e = make_enemy(0.0f);
    e.object->transform().set_position({0, 0, 5});
    e.object->add_component<RigidBody>(
        RigidBodyDef{.mass = 80, .uses_gravity = false, .is_rotation_locked = true});
    e.object->add_component<CapsuleCollider>(CapsuleColliderDef{.center = {0, 1, 0}});
    SceneObject& blast = world().create_object("Blast");
    blast.transform().set_position({0, 1, 0});
    blast.add_component<RigidBody>(RigidBodyDef{.mass = 1, .uses_gravity = false})
        .set_velocity({0, 0, 20});
    blast.add_component<SphereCollider>(SphereColliderDef{.radius = 0.3f});
    blast.add_component<DamageSource>().damage = 35;
    seconds(0.5);
    EXPECT_EQ(e.health->health, 65.0f);  // one contact, one hit

    SceneObject& laser = world().create_object("Laser");
    laser.transform().set_position({0, 1, 5});
    laser.add_component<BoxCollider>(BoxColliderDef{.size = {1, 1, 1}, .is_trigger = true});
    auto& beam = laser.add_component<DamageSource>();
    beam.damage = 30;
    beam.isPerSecond = true;
    seconds(1.0);
    EXPECT_NEAR(e.health->health, 35.0f, 0.7f);
}

TEST_F(CharacterTest, EnemyChasesWithinRangeAndHitsTheHeroOncePerInterval) {
    Enemy e = make_enemy(5.0f, 25.0f);
    e.ai->attackRange = 1.5f;
    e.ai->attackDamage = 10;
    e.ai->attackInterval = 1.0f;
    frames(1);
    EXPECT_EQ(e.ai->state(), EnemyState::Chase);
    seconds(1.5);  // 4 units per second from 5 units away: within reach after ~0.9 s
    EXPECT_EQ(e.ai->state(), EnemyState::Attack);
    EXPECT_EQ(hero_health->health, 90.0f);
    seconds(2.0);
    EXPECT_EQ(hero_health->health, 70.0f);
}

TEST_F(CharacterTest, HeroDeathFailsTheLevelAfterTheRespawnDelayWithoutFreezing) {
    SceneObject& manager = world().create_object("LevelManager");
    auto& lm = manager.add_component<Level_Manager>();
    lm.set_enabled(false);  // only its Fail is under test
    SceneObject& fail_panel = world().create_object("Level_Fail");
    fail_panel.set_active(false);
    lm.Level_Fail = &fail_panel;
    Level_Manager::instance = &lm;
    auto& gc = hero->add_component<GameController>();
    gc.player = hero_health;
    gc.respawnDelay = 3.0f;
    frames(1);

    hero_health->take_damage(150);
    const double died = time().game_time();
    seconds(2.9);
    EXPECT_TRUE(gc.is_player_dead());
    EXPECT_FALSE(fail_panel.active_self());
    seconds(0.2);
    EXPECT_TRUE(fail_panel.active_self());
    EXPECT_EQ(time().time_scale, 1.0f);
    EXPECT_EQ(world().current_scene(), "");  // no reload: the fail panel is the way on
    frames(10);
    EXPECT_GT(time().game_time(), died + 3.1);
    fail_panel.set_active(false);
    seconds(5);
    EXPECT_FALSE(fail_panel.active_self());  // one death, one Fail
}

TEST_F(CharacterTest, JoystickRegisteredAgainTakesOverTheAxisAndResetsEnemy) {
    SceneObject* stick = &world().create_object("Stick");
    stick->add_component<Joystick>();
    EXPECT_TRUE(input().is_registered("Horizontal"));
    EXPECT_FALSE(log_.has_error("Horizontal"));
    stick->set_active(false);
    stick->set_active(true);  // the same stick again: nothing new
    EXPECT_FALSE(log_.has_error("Horizontal"));

    input().set_axis("Vertical", 0.7f);
    saved_values().set("Enemy", 4);
    world().destroy(*stick);
    frames(1);
    // The level scene is loaded again: its stick registers the same names when it wakes.
    stick = &world().create_object("Stick");
    stick->set_active(false);
    auto& again = stick->add_component<Joystick>();
    again.reloadResetKey = "Enemy";  // as the HUD prototype sets it
    stick->set_active(true);
    EXPECT_FALSE(log_.has_error("Vertical"));  // the old stick gave its axes back
    EXPECT_EQ(saved_values().get("Enemy"), 0);
    EXPECT_EQ(input().axis("Vertical"), 0.0f);
    EXPECT_EQ(input().owner_of("Vertical"), again.handle());

    again.feed_keys([](std::string_view key) { return key == "W" || key == "A"; });
    EXPECT_EQ(input().axis("Vertical"), 1.0f);
    EXPECT_EQ(input().axis("Horizontal"), -1.0f);
}

// Raising the view swings the camera below the hero, so a flight along the view climbs; a drag
// that began on the UI (a stick, a button) does not tilt, and the street is a floor.
TEST_F(CharacterTest, FollowCameraTiltsByADragOffTheUiOrLookAxisAndFlightClimbsAlongIt) {
    hero->transform().set_position({0, 20, 0});
    auto& flying = hero->add_component<FlyingBehaviour>();
    flying.isFlying = true;
    hero->add_component<CharacterMovement>();
    SceneObject& cam_object = world().create_object("FlyCam");
    cam_object.add_component<Camera>();
    auto& follow = cam_object.add_component<CameraFollow>();
    follow.target = hero;
    follow.distance = 8;
    follow.height = 3;
    follow.tiltSpeed = 0.25f;
    const Transform& cam = cam_object.transform();
    frames(1);
    EXPECT_NEAR(cam.position().y, 23.0f, 1e-4f);  // untilted: behind and above as before
    EXPECT_NEAR(cam.position().z, -8.0f, 1e-4f);

    auto& touch = input().touches;
    touch = {1, 0, 40, true};  // dragged up on the flight stick
    frames(1);
    EXPECT_EQ(follow.tilt(), 0.0f);
    touch.is_on_ui = false;
    frames(1);
    EXPECT_FLOAT_EQ(follow.tilt(), 10.0f);
    touch = {};
    input().set_axis("LookVertical", 1);
    frames(120);
    EXPECT_FLOAT_EQ(follow.tilt(), 50.0f);  // the limit
    input().set_axis("LookVertical", 0);
    EXPECT_LT(cam.position().y, 21.0f);  // below the point it looks at
    EXPECT_GT(cam.forward().y, 0.3f);

    CharacterMovement::forward_input = 1;
    frames(30);
    CharacterMovement::forward_input = 0;
    EXPECT_GT(hero->transform().position().y, 22.0f);

    hero->transform().set_position({0, 0, 0});  // on the street: the camera stays above it
    frames(1);
    EXPECT_GE(cam.position().y, follow.minHeight);
    cam_object.set_active(false);
    cam_object.set_active(true);
    EXPECT_EQ(follow.tilt(), 0.0f);  // each flight starts level
}

// A flight down a view that looks at the street stops at the street (flightFloor) instead of
// passing under it, from where a landing would fall out of the city.
TEST_F(CharacterTest, AFlightDownTheViewStopsAtTheStreet) {
    hero->transform().set_position({0, 3, 0});
    hero->add_component<FlyingBehaviour>().isFlying = true;
    hero->add_component<CharacterMovement>();
    SceneObject& cam = world().create_object("DownCam");
    cam.transform().set_position({0, 10, -2});
    cam.add_component<Camera>();
    cam.transform().look_at({0, 0, 0.5f});  // steeply down
    CharacterMovement::forward_input = 1;
    frames(60);
    CharacterMovement::forward_input = 0;
    EXPECT_GE(hero->transform().position().y, 0.0f);
    EXPECT_LT(hero->transform().position().y, 0.01f);
    EXPECT_GT(hero->transform().position().z, 1.0f);  // still flies on along the street
}

// With walkTurns (the hero's content) the sideways axis turns on the spot and the forward axis
// walks along the facing; backing off goes at half speed.
TEST_F(CharacterTest, OnFootTheSidewaysAxisTurnsAndTheForwardAxisWalksTheFacing) {
    auto& move = hero->add_component<CharacterMovement>();
    move.walkTurns = true;
    move.walkTurnSpeed = 90;
    move.walkSpeed = 4;
    struct Case {
        float h, v;
        float yaw;   // degrees of facing after one game second
        Vec3 moved;  // metres along x, z
    };
    const Case cases[] = {
        {1, 0, 90, {0, 0, 0}},    // turns a quarter to the right, stays put
        {0, 1, 0, {0, 0, 4}},     // walks ahead
        {0, -1, 0, {0, 0, -2}},   // backs off at half speed
        {-1, 0, -90, {0, 0, 0}},  // turns a quarter to the left
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "h " << c.h << " v " << c.v);
        hero->transform().set_position({0, 0, 0});
        hero->transform().set_rotation(Quat::identity());
        input().set_axis("Horizontal", c.h);
        input().set_axis("Vertical", c.v);
        seconds(1.0);
        const Vec3 f = hero->transform().forward();
        EXPECT_NEAR(std::atan2(f.x, f.z) / kDegToRad, c.yaw, 2.0f);
        const Vec3 at = hero->transform().position();
        EXPECT_NEAR(at.x, c.moved.x, 0.2f);
        EXPECT_NEAR(at.z, c.moved.z, 0.2f);
    }
    input().set_axis("Horizontal", 0);
    input().set_axis("Vertical", 0);
}

// keepsClear: a building between the hero and where the camera would trail brings the camera in
// in front of it; a car (a body) there does not, and with the wall gone it trails as before.
TEST_F(CharacterTest, FollowCameraComesInFrontOfAWallButNotOfACar) {
    hero->transform().set_position({0, 0, 0});
    SceneObject& cam_object = world().create_object("Cam");
    cam_object.add_component<Camera>();
    auto& follow = cam_object.add_component<CameraFollow>();
    follow.target = hero;
    follow.distance = 8;
    follow.height = 3;
    follow.keepsClear = true;
    SceneObject& wall = world().create_object("Wall");
    wall.transform().set_position({0, 2, -4});
    wall.add_component<BoxCollider>(BoxColliderDef{.size = {10, 6, 1}});
    SceneObject& car = world().create_object("Car");
    car.transform().set_position({0, 1, -6.5f});
    car.add_component<RigidBody>(RigidBodyDef{.is_kinematic = true});
    car.add_component<BoxCollider>(BoxColliderDef{.size = {4, 2, 2}});
    frames(2);
    const Transform& cam = cam_object.transform();
    EXPECT_GT(cam.position().z, -3.5f) << "the camera is in or behind the wall";
    wall.set_active(false);
    frames(2);
    EXPECT_NEAR(cam.position().z, -8.0f, 1e-3f) << "a car does not push the camera in";
}

}  // namespace
}  // namespace sky
