// Flight control: the lift and sink steps, the height limit, the contact stop, the fire flinch,
// the flight joystick's animation rules, the blast particle, take-off and landing.
#include <gtest/gtest.h>

#include <memory>

#include "hero/FlyControl.hpp"
#include "hero/FlyingControl.hpp"
#include "hero/Game_Play.hpp"
#include "hero/fly.hpp"
#include "missions/Level_Complete.hpp"
#include "platform/animation.hpp"
#include "platform/audio.hpp"
#include "platform/device.hpp"
#include "platform/packages/character.hpp"
#include "platform/physics.hpp"
#include "platform/render.hpp"
#include "platform/ui.hpp"
#include "tests/support/game_fixture.hpp"

namespace sky {
namespace {

// Drives the hero's flight frame by frame in small scenes built by code, checking position, body
// state, animator flags and active objects after each step. The struct carries the pieces
// make_hero wires together, so a test can both drive the hero and read the result. Requests travel
// through static flags such as Game_Play::Fly and CurrentForce, set by a test or by the
// controller's calls and acted on in a later frame. Objects are therefore configured first, given
// a frame to start, and only then driven. The menu tests at the end need a controller but no hero.
struct Hero {
    SceneObject* object;
    Animator* anim;
    RigidBody* body;
    FlyingControl* control;
    SceneObject* walking;
    SceneObject* flight;
    SceneObject* actions;
    Camera* flying_cam;
};

// A hero on its own in the air, far from everything, with its control sets.
Hero make_hero(Vec3 at) {
    Hero h{};
    SceneObject& o = world().create_object("Hero");
    o.set_tag("Player");
    o.transform().set_position(at);
    h.anim = &o.add_component<Animator>();
    for (const char* p : {"isFlying", "fly", "IdleFly", "kick", "waik", "Elc", "hit"})
        h.anim->declare(p);
    // With gravity off the hero stays at the height it was given, so a change of y in a test comes
    // from the flight code and not from falling.
    h.body = &o.add_component<RigidBody>(
        RigidBodyDef{.mass = 70, .uses_gravity = false, .is_rotation_locked = true});
    // The capsule spans 0 to 1.8 above the object's origin with its centre at 0.9. That is why a
    // hero placed at y = 5 is tested against walls and volumes centred at y = 5.9.
    o.add_component<CapsuleCollider>(
        CapsuleColliderDef{.radius = 0.4f, .height = 1.8f, .center = {0, 0.9f, 0}});
    h.walking = &world().create_object("WalkingControls");
    h.flight = &world().create_object("FlightControls");
    h.actions = &world().create_object("ActionButtons");
    h.flying_cam = &world().create_object("FlyingCam").add_component<Camera>();
    // Starts disabled so that finding it enabled after a lift proves that the lift switched it on.
    h.flying_cam->set_enabled(false);
    h.control = &o.add_component<FlyingControl>();
    h.control->thirdPersonControls = h.walking;
    h.control->flyinControls = h.flight;
    h.control->ActionButtons = h.actions;
    h.control->flyingCam = h.flying_cam;
    // The lift test starts at 19.99, just under this limit, so that a single step crosses it.
    h.control->maxHieght = 20.0f;
    h.object = &o;
    return h;
}

// Base for the tests that count single frames. A physics step of one second is far longer than the
// few frames most of them run, so positions show the per-frame code alone. A test that needs
// physics has to set the short step back itself.
struct FlightTest : testing::GameTest {
    void SetUp() override {
        GameTest::SetUp();
        world().fixed_step = 1.0f;  // keep physics out of the per-frame steps under test
    }
    void TearDown() override {
        // The world is reached through a global accessor, so the step is put back to 0.02 here
        // rather than left at one second for whatever runs next.
        world().fixed_step = 0.02f;
        GameTest::TearDown();
    }
};

// Follows one lift through three states: held, released with a switch still pending, and released
// with nothing pending. The limit is compared before the step and the result is not clamped, so
// the hero may end slightly above it: 19.99 is under 20, one step of 0.02 gives 20.01, and the
// next frame adds nothing.
TEST_F(FlightTest, LiftStepsUpToTheHeightLimitAndSinksWhenReleased) {
    Hero h = make_hero({0, 19.99f, 0});
    frames(1);              // start
    Game_Play::Fly = true;  // a pending switch; no flying behaviour here consumes it
    h.control->FlyBtn(true);
    frames(1);
    EXPECT_NEAR(h.object->transform().position().y, 20.01f, 1e-4f);
    EXPECT_TRUE(h.anim->get_bool("isFlying"));
    EXPECT_TRUE(h.body->is_kinematic());
    EXPECT_TRUE(h.flying_cam->enabled());
    EXPECT_TRUE(h.flight->active_self());
    EXPECT_FALSE(h.walking->active_self());
    EXPECT_FALSE(h.actions->active_self());
    frames(1);  // above the limit: no further lift
    EXPECT_NEAR(h.object->transform().position().y, 20.01f, 1e-4f);

    h.control->FlyBtn(false);
    frames(3);
    // Sinking is five times as fast as lifting, 0.1 a frame against 0.02, so three frames take
    // 20.01 down to 19.71. It runs only while Game_Play::Fly is still set, as the next block
    // shows.
    EXPECT_NEAR(h.object->transform().position().y, 20.01f - 3 * 0.1f, 1e-4f);
    EXPECT_FALSE(h.anim->get_bool("isFlying"));
    EXPECT_FALSE(h.body->is_kinematic());

    Game_Play::Fly = false;  // nothing pending: the walking set comes back, no lift or sink
    frames(1);
    EXPECT_NEAR(h.object->transform().position().y, 19.71f, 1e-4f);
    EXPECT_TRUE(h.walking->active_self());
    EXPECT_FALSE(h.flight->active_self());
    EXPECT_TRUE(h.actions->active_self());
}

// The contact must end the lift within the frame that made it. From y = 5 the first press reaches
// 5.02 and the second 5.04, each gaining exactly one step, and the frame after that sinks to 4.94.
TEST_F(FlightTest, TouchingAWallStopsTheLiftOnTheSameFrameEachPress) {
    Hero h = make_hero({0, 5, 0});
    SceneObject& wall = world().create_object("Wall");
    // The box is 1 wide, so its half width of 0.5 is added to put the near face, not the centre,
    // at x = 0.85.
    wall.transform().set_position({0.85f + 0.5f, 5.9f, 0});  // its face 0.85 from the sphere centre
    wall.add_component<BoxCollider>(BoxColliderDef{.size = {1, 4, 4}});
    SceneObject& goal = world().create_object("Goal");  // trigger volumes do not stop it
    goal.set_tag("Player1");
    goal.transform().set_position({0, 5.9f, 0});
    goal.add_component<BoxCollider>(BoxColliderDef{.size = {1, 1, 1}, .is_trigger = true});
    frames(1);
    Game_Play::Fly = true;
    // The second round shows that a stop does not block later presses: FlyBtn(true) gives one more
    // step before the contact ends it again.
    for (int press = 0; press < 2; ++press) {
        float y = h.object->transform().position().y;
        h.control->FlyBtn(true);
        frames(1);
        EXPECT_NEAR(h.object->transform().position().y, y + 0.02f, 1e-4f) << "press " << press;
        EXPECT_FALSE(h.control->canFly) << "press " << press;
    }
    // Released by the contact: the next frame sinks.
    float y = h.object->transform().position().y;
    frames(1);
    EXPECT_NEAR(h.object->transform().position().y, y - 0.1f, 1e-4f);
}

// The flinch is limited by time and not by the number of volumes, so two overlapping fires still
// give one hit. Hits fall at about 0, 1, 2 and 3 seconds: one by 0.9 s, two by 1.1 s and four by
// 3.1 s. The checks stay about 0.1 s away from each re-arm so that frame rounding cannot change
// the count.
TEST_F(FlightTest, FireFlinchesOncePerGameSecond) {
    // Undoes the fixture's one-second step, because this test needs physics to run often enough to
    // report the overlap with the fire volumes.
    world().fixed_step = 0.02f;
    Hero h = make_hero({0, 5, 0});
    for (const char* name : {"Fire1", "Fire2"}) {  // two volumes over the hero at once
        SceneObject& fire = world().create_object(name);
        fire.set_tag("fire");
        fire.transform().set_position({0, 5.9f, 0});
        fire.add_component<BoxCollider>(BoxColliderDef{.size = {3, 3, 3}, .is_trigger = true});
    }
    frames(2);
    EXPECT_EQ(h.anim->trigger_count("hit"), 1u);
    // False means the flinch is spent and waiting to be re-armed.
    EXPECT_FALSE(h.control->fireEffect);
    seconds(0.9);
    EXPECT_EQ(h.anim->trigger_count("hit"), 1u);
    seconds(0.2);  // re-armed after 1 game second, and still in the fire
    EXPECT_EQ(h.anim->trigger_count("hit"), 2u);
    seconds(2.0);
    EXPECT_EQ(h.anim->trigger_count("hit"), 4u);
}

// The rows form one continuous sequence, since some inputs leave a flag as it was. In the second
// row, for example, "fly" is still true only because the first row set it. Reordering or removing
// rows changes what the later ones should expect.
TEST_F(FlightTest, FlightJoystickSwitchesTheFlyingAnimationsAndTheWind) {
    Hero h = make_hero({0, 5, 0});
    SceneObject& stick = world().create_object("FlyStick");
    SceneObject& wind = world().create_object("Wind");
    wind.set_active(false);
    auto& fc = stick.add_component<FlyControl>();
    fc.WindEffect = &wind;
    struct Case {
        float h, v;
        bool fly, idle, wind, not_;
    };
    // Each row follows the one before it.
    const Case cases[] = {
        {0.0f, 1.0f, true, false, true, true},     // full forward: fly, wind
        {0.0f, 0.0f, true, true, false, false},    // let go: hover, "fly" left as it was
        {0.0f, 0.05f, true, true, false, false},   // dead zone, nothing pending: unchanged
        {0.0f, -0.5f, false, true, false, false},  // pulling back
        {0.0f, 0.8f, true, false, true, true},
        {0.5f, 0.0f, true, false, true, true},   // turning while letting go keeps the flight
        {0.1f, 0.0f, true, true, false, false},  // turning at most 0.1: back to hovering
    };
    for (const Case& c : cases) {
        input().set_axis("Horizontal_1", c.h);
        input().set_axis("Vertical_1", c.v);
        frames(1);
        SCOPED_TRACE(::testing::Message() << "h " << c.h << " v " << c.v);
        // Compared exactly: the axis values must reach the movement inputs unscaled and
        // unsmoothed, even inside the dead zone where the animation does not react.
        EXPECT_EQ(CharacterMovement::turn_input, c.h);
        EXPECT_EQ(CharacterMovement::forward_input, c.v);
        EXPECT_EQ(h.anim->get_bool("fly"), c.fly);
        EXPECT_EQ(h.anim->get_bool("IdleFly"), c.idle);
        EXPECT_EQ(wind.active_self(), c.wind);
        EXPECT_EQ(FlyControl::not_, c.not_);
    }
    input().set_axis("Vertical_1", 1);
    frames(1);
    ASSERT_TRUE(wind.active_self());
    stick.set_active(false);  // landing hides the flight stick mid-flight
    // No frame runs in between, so hiding the stick must itself switch the wind off. A hidden
    // stick gets no further update in which to do it.
    EXPECT_FALSE(wind.active_self()) << "the wind stays after landing";
    input().set_axis("Vertical_1", 0);
}

// Three stages are checked: parked at the world origin while not held, thrown from the hands while
// held, and back at the origin with no velocity after release. The last press proves that nothing
// of the first throw is left over.
TEST_F(FlightTest, BlastLeavesTheHandsAlongTheFacingOneImpulsePerFrameAndGoesHomeOnRelease) {
    SceneObject& holder = world().create_object("Blaster");
    holder.transform().set_position({10, 0, 5});
    holder.transform().set_euler_angles({0, 90, 0});  // facing world +x
    SceneObject& particle = world().create_object("Blast", &holder);
    particle.transform().set_local_position({0, 1.2f, 1.2f});  // the hands
    auto& body = particle.add_component<RigidBody>(RigidBodyDef{.mass = 10, .uses_gravity = false});
    particle.add_component<SphereCollider>();
    holder.add_component<fly>().Partical = &particle;
    frames(1);
    EXPECT_LT(length(particle.transform().position()), 1e-4f);  // not held: at the origin
    Game_Play::CurrentForce = true;
    frames(1);
    // The holder's 90 degree turn maps local +z to world +x, so the local offset (0, 1.2, 1.2)
    // becomes (1.2, 1.2, 0), and adding the holder's (10, 0, 5) gives this point.
    const Vec3 hands{11.2f, 1.2f, 5.0f};
    EXPECT_LT(distance(particle.transform().position(), hands), 1e-3f);
    frames(9);
    // Ten held frames, the first one and these nine, each add kImpulse divided by the mass of 10,
    // so the total speed equals kImpulse. An impulse missed or applied twice in a frame would show
    // here.
    EXPECT_NEAR(body.velocity().x, 10 * fly::kImpulse / 10.0f, 1e-2f);
    EXPECT_NEAR(body.velocity().z, 0.0f, 1e-2f);
    Game_Play::CurrentForce = false;
    frames(1);
    EXPECT_LT(length(particle.transform().position()), 1e-4f);
    EXPECT_EQ(body.velocity(), Vec3::zero());
    Game_Play::CurrentForce = true;  // the next press starts from the hands again
    frames(1);
    EXPECT_LT(distance(particle.transform().position(), hands), 1e-3f);
}

// The turn is a fixed amount per frame and does not use the scaled delta time: nine frames at time
// scale 0 still give 9 * 5 = 45 degrees. The sine is compared without its sign, so the test does
// not fix the direction of spin.
TEST_F(FlightTest, WheelsSpinFiveDegreesAFrameWhateverTheTimeScale) {
    SceneObject& wheel = world().create_object("Wheel");
    wheel.add_component<tyrerotate>();
    time().time_scale = 0.0f;
    frames(9);
    time().time_scale = 1.0f;
    Vec3 up = wheel.transform().up();
    EXPECT_NEAR(up.y, std::cos(45.0f * kDegToRad), 1e-4f);
    EXPECT_NEAR(std::fabs(up.z), std::sin(45.0f * kDegToRad), 1e-4f);
}

// The gameplay controller's take-off and landing around a hero with the flying behaviour.
struct TakeOffTest : FlightTest {
    Hero h{};
    Game_Play* gp = nullptr;
    FlyingBehaviour* behaviour = nullptr;
    SceneObject *fly_stick{}, *fly_cam{}, *player_cam{}, *effect{};
    std::vector<Image*> images;
    std::unique_ptr<LogCapture> log_;

    void SetUp() override {
        // Made before the base set-up so that it is already capturing when the controller starts
        // and logs its error in the first frame.
        log_ = std::make_unique<LogCapture>();
        FlightTest::SetUp();
        h = make_hero({0, 1, 0});
        behaviour = &h.object->add_component<FlyingBehaviour>();
        SceneObject& hud = world().create_object("HUD");
        gp = &hud.add_component<Game_Play>();
        hud.add_component<AudioSource>();
        fly_stick = &world().create_object("FlyStick");
        fly_stick->set_active(false);
        fly_cam = &world().create_object("FlyCamera");
        fly_cam->set_active(false);
        player_cam = &world().create_object("PlayerCam");
        effect = &world().create_object("Effect");
        gp->JoyStick_FlyControl = fly_stick;
        gp->FlyCamera = fly_cam;
        gp->PlayerCam = player_cam;
        gp->Effect_image = effect;
        for (const char* name : {"Run", "Kick", "Electric"}) {
            SceneObject& b = world().create_object(name);
            images.push_back(&b.add_component<Image>());
            gp->Button.push_back(Ref<SceneObject>(&b));
        }
        frames(1);  // starts (the banner request has no ad service here: an error line)
    }
};

// The first group of checks runs before any frame, so fly() must do all of that within the call:
// from y = 1 the hero is at 8 at once. Only isFlying waits for a frame, in which the behaviour
// consumes Game_Play::Fly. Landing raises the same flag again, and the behaviour toggles back.
TEST_F(TakeOffTest, TakeOffRaisesSevenUnitsSwitchesCamerasAndHidesTheButtons) {
    EXPECT_EQ(gp->rb.get(), h.object);
    gp->fly();
    EXPECT_NEAR(h.object->transform().position().y, 8.0f, 1e-5f);
    EXPECT_TRUE(fly_stick->active_self());
    EXPECT_TRUE(fly_cam->active_self());
    EXPECT_FALSE(player_cam->active_self());
    EXPECT_FALSE(h.body->uses_gravity());
    EXPECT_TRUE(h.anim->get_bool("IdleFly"));
    EXPECT_TRUE(Game_Play::Fly);
    for (Image* i : images) EXPECT_FALSE(i->enabled());
    frames(1);
    EXPECT_TRUE(behaviour->isFlying);
    EXPECT_FALSE(Game_Play::Fly);

    gp->flyNot();
    EXPECT_FALSE(fly_stick->active_self());
    EXPECT_FALSE(fly_cam->active_self());
    EXPECT_TRUE(player_cam->active_self());
    EXPECT_FALSE(effect->active_self());
    EXPECT_TRUE(h.body->uses_gravity());
    EXPECT_FALSE(h.anim->get_bool("IdleFly"));
    EXPECT_FALSE(h.anim->get_bool("fly"));
    for (Image* i : images) EXPECT_TRUE(i->enabled());
    frames(1);
    EXPECT_FALSE(behaviour->isFlying);
}

// Game_Play::Fly is a single flag and not a queue, so a second request before the behaviour's
// update merges with the first. The five extra frames show that no delayed second toggle follows.
TEST_F(TakeOffTest, FlyThenLandBeforeTheBehaviourActsLeavesOnePendingToggle) {
    gp->fly();
    gp->flyNot();
    frames(1);
    EXPECT_TRUE(behaviour->isFlying);  // one toggle, not two
    EXPECT_FALSE(Game_Play::Fly);
    frames(5);
    EXPECT_TRUE(behaviour->isFlying);
}

// A lock delays the request instead of dropping it: the flag stays set through three locked frames
// and is consumed in the first free one.
TEST_F(TakeOffTest, ALockedBehaviourKeepsTheRequestUntilFree) {
    behaviour->isLocked = true;
    gp->fly();
    frames(3);
    EXPECT_FALSE(behaviour->isFlying);
    EXPECT_TRUE(Game_Play::Fly);
    behaviour->isLocked = false;
    frames(1);
    EXPECT_TRUE(behaviour->isFlying);
    EXPECT_FALSE(Game_Play::Fly);
}

TEST_F(TakeOffTest, RunMovesTheHeroAlongItsForwardAtSpeedPerGameSecond) {
    SceneObject& wind = world().create_object("Wind");
    SceneObject& dust = world().create_object("Dust");
    gp->WindEffectImage = &wind;
    gp->Partical_Effect = &dust;
    gp->current = &wind.add_component<AudioSource>();
    h.object->transform().set_euler_angles({0, 90, 0});
    gp->Run();
    EXPECT_TRUE(Game_Play::Force);
    EXPECT_TRUE(h.anim->get_bool("waik"));
    frames(1);
    // One frame lasts 1/60 s, so a speed of 1000 units a second moves the hero about 16.67 along
    // x, which is its forward after the 90 degree turn.
    EXPECT_NEAR(h.object->transform().position().x, 1000.0f / 60.0f, 1e-2f);
    gp->Runfreez();
    EXPECT_FALSE(Game_Play::Force);
    EXPECT_FALSE(wind.active_self());
    EXPECT_FALSE(dust.active_self());
    float x = h.object->transform().position().x;
    frames(1);
    EXPECT_EQ(h.object->transform().position().x, x);
}

}  // namespace
}  // namespace sky

namespace sky {
namespace {

// The in-level menu buttons by name, each from a fresh controller.
struct MenuButtonsTest : testing::GameTest {
    // As a member it captures from before SetUp, and the test of "Next" searches it for scene
    // loading errors.
    LogCapture log_;
    Game_Play* gp = nullptr;
    SceneObject* pause = nullptr;
    void SetUp() override {
        GameTest::SetUp();
        // The ad service is placed and given a frame to start before the controller exists, so it
        // is there when the controller starts.
        ASSERT_NE(world().copy_prototype("AdsService", {}, {}), nullptr);
        frames(1);
        SceneObject& hud = world().create_object("HUD");
        hud.add_component<AudioSource>().clip.name = "click";
        gp = &hud.add_component<Game_Play>();
        pause = &world().create_object("Pause");
        pause->set_active(false);
        gp->Pause_Penal = pause;
        frames(1);
    }
};

// The rows cover the first level and both sides of the limit: 0 stores 1, 9 stores 10, and 10
// stays 10 instead of growing to 11.
TEST_F(MenuButtonsTest, NextStoresTheFollowingLevelBelowTenAndGoesHomeAtTen) {
    struct Case {
        int32_t levels, stored;
        const char* scene;
    };
    for (const Case& c :
         {Case{0, 1, "Gameplay"}, Case{9, 10, "Gameplay"}, Case{10, 10, "Main_Menu"}}) {
        saved_values().set("Levels", c.levels);
        // The flag and the time scale are set to the opposite of the expected result before each
        // click, so a value left by the previous row cannot pass the check.
        Level_Complete::Adss = false;
        time().time_scale = 0.0f;
        gp->OnClickFunction("Next");
        EXPECT_EQ(saved_values().get("Levels"), c.stored) << c.levels;
        EXPECT_TRUE(Level_Complete::Adss) << c.levels;
        EXPECT_EQ(time().time_scale, 1.0f) << c.levels;
        EXPECT_FALSE(log_.has_error("cannot be loaded")) << c.levels;
    }
    EXPECT_EQ(audio().last_played()->clip, "click");
}

TEST_F(MenuButtonsTest, PauseHoldsTimeAndSoundUntilResumeOrHome) {
    gp->OnClickFunction("Pause");
    EXPECT_TRUE(pause->active_self());
    EXPECT_EQ(time().time_scale, 0.0f);
    EXPECT_EQ(audio().volume, 0.0f);
    gp->OnClickFunction("Resume");
    EXPECT_FALSE(pause->active_self());
    EXPECT_EQ(time().time_scale, 1.0f);
    EXPECT_EQ(audio().volume, 1.0f);
    gp->OnClickFunction("Pause");
    // Leaving from the paused state gives the sound back but leaves time stopped, unlike "Resume",
    // which restores both.
    gp->OnClickFunction("Home");
    EXPECT_EQ(audio().volume, 1.0f);
    EXPECT_EQ(time().time_scale, 0.0f);  // the menu's start sets it again
    gp->OnClickFunction("Unknown");      // only the click
    gp->CrossPromition("Nothing");
    gp->CrossPromition("");
    EXPECT_TRUE(device().opened_urls().empty());
}

}  // namespace
}  // namespace sky
