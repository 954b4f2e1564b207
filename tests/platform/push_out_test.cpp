// Physics::push_out: a sphere or an upright capsule moved out of static solid colliders, past
// trigger volumes and bodies, out of a corner, and bad input.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/log.hpp"
#include "platform/physics.hpp"
#include "platform/scene.hpp"
#include "platform/time.hpp"

using namespace sky;

namespace {

// Fixture that rebuilds the same small scene before each test. The wall is centred at (1, 2, 0)
// with full edge lengths 2, 4 and 10, so it fills x 0 to 2, y 0 to 4 and z -5 to 5; the expected
// positions are worked out from those faces.
struct PushOutTest : ::testing::Test {
    void SetUp() override {
        world().clear();
        time().reset();
        physics().reset();
        install_physics(world());
        // A wall whose -x face stands at x = 0, 4 high from the street, 10 deep.
        box("Wall", {1, 2, 0}, {2, 4, 10});
    }
    void TearDown() override {
        world().clear();
        uninstall_physics(world());
    }
    static SceneObject& box(const char* name, Vec3 at, Vec3 size, bool is_trigger = false) {
        SceneObject& o = world().create_object(name);
        o.transform().set_position(at);
        o.add_component<BoxCollider>(BoxColliderDef{.size = size, .is_trigger = is_trigger});
        return o;
    }
};

// A sphere at x = -0.1 with radius 0.4 reaches 0.3 into the wall, so it moves back 0.3 plus a
// default skin of 0.01, to -0.41. A capsule's height counts its round ends: centre 4.7 less half
// of 1.8 puts the foot at 3.8, 0.2 under the roof, hence 4.91.
TEST_F(PushOutTest, MovesTheShapeOutOfTheNearestFaceByItsDepthAndTheSkin) {
    struct Case {
        const char* what;
        PushOutDef def;
        Vec3 expected;
    };
    const Case cases[] = {
        {"clear of the wall: unchanged", {.centre = {-1, 2, 0}, .radius = 0.4f}, {-1, 2, 0}},
        {"a sphere 0.3 into the side", {.centre = {-0.1f, 2, 0}, .radius = 0.4f}, {-0.41f, 2, 0}},
        {"a sphere onto the roof", {.centre = {0.6f, 4.2f, 1}, .radius = 0.4f}, {0.6f, 4.41f, 1}},
        {"a capsule whose foot is in the roof",
         {.centre = {1, 4.7f, 0}, .radius = 0.4f, .height = 1.8f},
         {1, 4.91f, 0}},
        {"a capsule beside the wall, no skin",
         {.centre = {-0.2f, 1, 0}, .radius = 0.4f, .height = 1.8f, .skin = 0},
         {-0.4f, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Vec3 got = physics().push_out(c.def);
        EXPECT_NEAR(got.x, c.expected.x, 2e-3f);
        EXPECT_NEAR(got.y, c.expected.y, 2e-3f);
        EXPECT_NEAR(got.z, c.expected.z, 2e-3f);
    }
}

TEST_F(PushOutTest, TriggerVolumesAndBodiesDoNotPush) {
    box("Goal", {-3, 2, 0}, {2, 2, 2}, true);
    SceneObject& crate = box("Crate", {-3, 5, 0}, {2, 2, 2});
    crate.add_component<RigidBody>(RigidBodyDef{.uses_gravity = false});
    // Each point is the exact centre of one box, the deepest overlap there can be, and still the
    // result must equal the input exactly.
    for (Vec3 at : {Vec3{-3, 2, 0}, Vec3{-3, 5, 0}}) {
        const Vec3 got = physics().push_out({.centre = at, .radius = 0.4f});
        EXPECT_EQ(got, at);
    }
}

TEST_F(PushOutTest, ACornerOfTwoWallsTakesTwoPasses) {
    box("Side", {-3, 2, 6}, {10, 4, 2});  // its -z face at z = 5, meeting the wall's face
    // The sphere's centre is 0.1 inside the side wall, so getting out to z = 4.6 takes 0.5, while
    // the overlap with the first wall is under 0.2. The first pass therefore moves along z, and
    // the second pushes x from -0.2 to -0.4.
    const PushOutDef def{.centre = {-0.2f, 2, 5.1f}, .radius = 0.4f, .skin = 0};
    const Vec3 got = physics().push_out(def);
    EXPECT_NEAR(got.x, -0.4f, 2e-3f);
    EXPECT_NEAR(got.z, 4.6f, 2e-3f);
    PushOutDef one = def;
    one.passes = 1;  // out of the deeper overlap only: still in the other
    const Vec3 half = physics().push_out(one);
    EXPECT_TRUE(std::abs(half.x + 0.4f) > 0.05f || std::abs(half.z - 4.6f) > 0.05f);
}

TEST_F(PushOutTest, BadInputIsAnErrorLineAndTheShapeStays) {
    LogCapture log;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Vec3 at{-0.1f, 2, 0};
    EXPECT_EQ(physics().push_out({.centre = at, .radius = 0}), at);
    EXPECT_EQ(physics().push_out({.centre = at, .radius = nan}), at);
    EXPECT_EQ(physics().push_out({.centre = at, .radius = 0.4f, .height = -1}), at);
    // NaN compares unequal even to itself, so the returned centre is tested with isnan instead of
    // EXPECT_EQ.
    EXPECT_TRUE(std::isnan(physics().push_out({.centre = {nan, 0, 0}, .radius = 0.4f}).x));
    size_t errors = 0;
    for (const LogLine& line : log.lines())
        errors += line.kind == LogKind::Error &&
                  line.text.find("the shape stays where it is") != std::string::npos;
    // One error line for each of the four calls above.
    EXPECT_EQ(errors, 4u);
}

}  // namespace
