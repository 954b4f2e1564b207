// The flying hero meets the city: a flight into a wall stops at it, one along a wall slides, one
// down onto a roof comes to rest on it and a landing there stands on it; on the shipped level 0
// a flight at a building never ends a frame inside it.
#include <gtest/gtest.h>

#include <algorithm>

#include "hero/FlightCollision.hpp"
#include "hero/Game_Play.hpp"
#include "level/Level_Manager.hpp"
#include "platform/packages/character.hpp"
#include "platform/physics.hpp"
#include "platform/render.hpp"
#include "platform/ui.hpp"
#include "shell/SavedKeys.hpp"
#include "tests/support/game_fixture.hpp"

namespace sky {
namespace {

// Whether the hero's capsule overlaps any static solid collider.
bool is_inside_something(const SceneObject& hero) {
    const auto* capsule = hero.get_component<CapsuleCollider>();
    const Vec3 centre = hero.transform().transform_point(capsule->center());
    const PushOutDef def{
        .centre = centre, .radius = capsule->radius(), .height = capsule->height(), .skin = 0};
    return distance(physics().push_out(def), centre) > 0.02f;
}

struct FlightCollisionTest : testing::GameTest {
    SceneObject* hero = nullptr;
    RigidBody* body = nullptr;
    Transform* view = nullptr;  // the camera the flight steers by

    void SetUp() override {
        GameTest::SetUp();
        CharacterMovement::turn_input = 0;
        CharacterMovement::forward_input = 0;
        world().create_object("Ground").add_component<BoxCollider>(
            BoxColliderDef{.size = {200, 1, 200}, .center = {0, -0.5f, 0}});
        SceneObject& cam = world().create_object("View");
        cam.add_component<Camera>();
        view = &cam.transform();
    }
    void TearDown() override {
        CharacterMovement::forward_input = 0;
        GameTest::TearDown();
    }
    // A flying hero as the level has it: kinematic, no gravity, with its flight collision.
    void make_hero(Vec3 at) {
        SceneObject& o = world().create_object("Hero");
        o.set_tag("Player");
        o.transform().set_position(at);
        body = &o.add_component<RigidBody>(RigidBodyDef{
            .mass = 70, .is_kinematic = true, .uses_gravity = false, .is_rotation_locked = true});
        o.add_component<CapsuleCollider>(
            CapsuleColliderDef{.radius = 0.4f, .height = 1.8f, .center = {0, 0.9f, 0}});
        o.add_component<FlyingBehaviour>().isFlying = true;
        o.add_component<CharacterMovement>().flySpeed = 14;
        o.add_component<FlightCollision>();
        hero = &o;
    }
    static SceneObject& building(const char* name, Vec3 centre, Vec3 size, float turn = 0) {
        SceneObject& o = world().create_object(name);
        o.transform().set_position(centre);
        o.transform().set_euler_angles({0, turn, 0});
        o.add_component<BoxCollider>(BoxColliderDef{.size = size});
        return o;
    }
    Vec3 at() const { return hero->transform().position(); }
    // Flies full forward for n frames; false if any frame ended inside something.
    bool fly(int n) {
        CharacterMovement::forward_input = 1;
        bool clear = true;
        for (int i = 0; i < n; ++i) {
            frames(1);
            clear = clear && !is_inside_something(*hero);
        }
        CharacterMovement::forward_input = 0;
        return clear;
    }
};

TEST_F(FlightCollisionTest, AFlightIntoAWallStopsAtIt) {
    building("Block", {0, 10, 10}, {10, 20, 4});  // its near face at z = 8
    make_hero({0, 5, 0});
    view->look_at(Vec3::forward() * 100.0f);  // level, straight at the wall
    EXPECT_TRUE(fly(120));                    // 2 s at 14 units a second: far past it unstopped
    EXPECT_NEAR(at().z, 8.0f - 0.4f, 0.05f);
    EXPECT_NEAR(at().x, 0.0f, 1e-3f);
    EXPECT_NEAR(at().y, 5.0f, 1e-3f);
}

TEST_F(FlightCollisionTest, AFlightAlongAWallSlides) {
    building("Block", {6, 10, 10}, {4, 20, 40}, -20);  // a long wall turned across the flight
    make_hero({0, 5, 0});
    view->look_at(Vec3::forward() * 100.0f);
    EXPECT_TRUE(fly(120));
    // Held off the wall, it went on along it: sideways by the wall's turn, and on in z.
    EXPECT_LT(at().x, -1.0f);
    EXPECT_GT(at().z, 22.0f);
    EXPECT_NEAR(at().y, 5.0f, 1e-3f);
}

TEST_F(FlightCollisionTest, AFlightDownOntoARoofRestsOnItAndALandingStandsThere) {
    building("Block", {0, 5, 10}, {20, 10, 20});  // roof at y = 10
    make_hero({0, 14, 0});
    view->look_at({0, -10, 10});  // 45 degrees down
    EXPECT_TRUE(fly(120));
    EXPECT_NEAR(at().y, 10.0f, 0.05f);  // on the roof, not in it
    EXPECT_GT(at().z, 10.0f);           // and along it
    // The landing: dynamic again, gravity on, and it stays on the roof.
    body->set_kinematic(false);
    body->set_use_gravity(true);
    hero->get_component<FlyingBehaviour>()->isFlying = false;
    seconds(2);
    EXPECT_NEAR(at().y, 10.0f, 0.1f);
    EXPECT_FALSE(is_inside_something(*hero));
}

// The shipped level 0: the hero flown through the HUD at the building beside its start.
TEST_F(FlightCollisionTest, OnTheShippedLevelAFlightAtABuildingNeverEndsAFrameInside) {
    world().clear();
    play_level(0);
    SceneObject& player = *world().find_with_tag("Player");
    hero = &player;
    // Stand it in the alley before a building's wall, facing it, then take off.
    SceneObject& block = *world().find_path("/City/Buildings/Building_0_0_WS");
    const Vec3 b = block.transform().position();
    const Vec3 half = block.transform().lossy_scale() * 0.5f;
    player.transform().set_position({b.x, 0, b.z + half.z + 2.5f});
    player.transform().set_euler_angles({0, 180, 0});
    frames(2);
    Button& fly_button = *world().find_path("/HUD/Fly")->get_component<Button>();
    ASSERT_TRUE(fly_button.press());
    frames(2);
    ASSERT_TRUE(fly_button.release());
    frames(20);
    ASSERT_TRUE(player.get_component<FlyingBehaviour>()->isFlying);
    input().set_axis("Vertical_1", 1);
    bool clear = true;
    for (int i = 0; i < 180; ++i) {
        frames(1);
        clear = clear && !is_inside_something(player);
    }
    input().set_axis("Vertical_1", 0);
    EXPECT_TRUE(clear);
    EXPECT_GT(at().z, b.z + half.z);  // held at the wall's face, on the street side
    EXPECT_LT(at().z, b.z + half.z + 1.0f);
}

}  // namespace
}  // namespace sky
