// What the autoplayer sees: a thing on screen with nothing solid between the camera and it. A
// wall hides a thug; the thug's own body, a passing car and a wall beside the line do not.
#include <gtest/gtest.h>

#include "app/autoplay.hpp"
#include "platform/physics.hpp"
#include "platform/render.hpp"
#include "tests/support/game_fixture.hpp"

namespace sky {
namespace {

struct AutoplaySightTest : testing::GameTest {
    Camera* camera = nullptr;
    SceneObject* thug = nullptr;

    void SetUp() override {
        GameTest::SetUp();
        world().create_object("Ground").add_component<BoxCollider>(
            BoxColliderDef{.size = {100, 1, 100}, .center = {0, -0.5f, 0}});
        SceneObject& eye = world().create_object("View");
        eye.transform().set_position({0, 3, -4});  // behind and above the hero, looking along +z
        eye.transform().set_euler_angles({10, 0, 0});
        camera = &eye.add_component<Camera>();
        thug = &world().create_object("Thug");
        thug->transform().set_position({0, 0, 8});
        thug->add_component<RigidBody>(RigidBodyDef{.mass = 70, .is_rotation_locked = true});
        thug->add_component<CapsuleCollider>(
            CapsuleColliderDef{.radius = 0.4f, .height = 1.8f, .center = {0, 0.9f, 0}});
    }
    static SceneObject& box(const char* name, Vec3 centre, Vec3 size, bool moves = false) {
        SceneObject& o = world().create_object(name);
        o.transform().set_position(centre);
        if (moves) o.add_component<RigidBody>(RigidBodyDef{.mass = 900, .is_kinematic = true});
        o.add_component<BoxCollider>(BoxColliderDef{.size = size});
        return o;
    }
    bool sees_thug() const {
        return is_in_sight(*camera, *thug, thug->transform().position() + Vec3{0, 1.2f, 0});
    }
};

TEST_F(AutoplaySightTest, AWallHidesWhatIsBehindIt) {
    struct Case {
        const char* what;
        Vec3 centre, size;
        bool moves;
        bool seen;
    };
    const Case cases[] = {
        {"open street", {30, 0, 30}, {1, 1, 1}, false, true},
        {"a wall across the line", {0, 2, 4}, {8, 4, 0.4f}, false, false},
        {"a low wall the line passes over", {0, 0.3f, 4}, {8, 0.6f, 0.4f}, false, true},
        {"a wall beside the line", {3, 2, 4}, {2, 4, 0.4f}, false, true},
        {"a car between", {0, 1.5f, 4}, {2, 1.5f, 4}, true, true},
    };
    for (const Case& c : cases) {
        SceneObject& thing = box("Thing", c.centre, c.size, c.moves);
        frames(1);
        EXPECT_EQ(sees_thug(), c.seen) << c.what;
        thing.set_active(false);  // out of the world at once
    }
}

TEST_F(AutoplaySightTest, OnlyWhatIsInFrontOfTheCameraShows) {
    frames(1);
    EXPECT_TRUE(sees_thug());
    thug->transform().set_position({0, 0, -12});  // behind the camera
    frames(1);
    EXPECT_FALSE(sees_thug());
    thug->transform().set_position({14, 0, 0});  // far off to the side
    frames(1);
    EXPECT_FALSE(sees_thug());
}

}  // namespace
}  // namespace sky
