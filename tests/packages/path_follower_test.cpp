// The waypoint path follower: it drives its path at a steady speed by game time, loops or stops
// after the last waypoint, starts towards the nearest one, and holds while paused.
#include "platform/packages/path_follower.hpp"

#include <gtest/gtest.h>

#include "platform/packages/packages.hpp"
#include "tests/packages/packages_fixture.hpp"

namespace sky {
namespace {

struct PathFollowerTest : testing::PackagesTest {
    SceneObject* car = nullptr;
    PathFollower* follower = nullptr;

    // A square street of side 10 drawn as waypoint children; the car at `at`.
    void drive(Vec3 at, bool is_looping) {
        SceneObject& path = world().create_object("Street");
        const Vec3 corners[] = {{0, 0, 0}, {10, 0, 0}, {10, 0, 10}, {0, 0, 10}};
        for (Vec3 c : corners) world().create_object("Point", &path).transform().set_position(c);
        car = &place("Car", at);
        follower = &car->add_component<PathFollower>();
        follower->path = &path;
        follower->speed = 6;  // 0.1 units a frame
        follower->is_looping = is_looping;
    }
};

TEST_F(PathFollowerTest, ItStartsTowardsTheNearestWaypointAndDrivesAtItsSpeed) {
    drive({9, 0, 1}, true);
    frames(1);  // the start finds the nearest corner, (10, 0, 0)
    EXPECT_EQ(follower->waypoint(), 1);
    frames(59);
    // One game second at 6 units: 1.41 to the corner, then 4.59 along the next side.
    const Vec3 p = car->transform().position();
    EXPECT_NEAR(p.x, 10, 1e-3);
    EXPECT_NEAR(p.z, 6 - 1.414f, 0.12f);
    EXPECT_EQ(follower->waypoint(), 2);
}

TEST_F(PathFollowerTest, WithoutLoopingItStopsAtTheLastWaypointAndLoopingGoesRound) {
    for (bool is_looping : {false, true}) {
        SCOPED_TRACE(is_looping);
        SetUp();
        drive({0, 0, 0}, is_looping);
        frames(60 * 8);  // 48 units: more than the 40 of a lap
        EXPECT_EQ(follower->is_finished(), !is_looping);
        const Vec3 p = car->transform().position();
        if (is_looping) {
            EXPECT_NEAR(p.x, 8, 0.2f);  // 8 units into the second lap
        } else {
            EXPECT_NEAR(p.x, 0, 1e-3);
            EXPECT_NEAR(p.z, 10, 1e-3);
        }
        TearDown();
    }
}

TEST_F(PathFollowerTest, APauseHoldsItForItsGameSecondsOrUntilResumedAndATimeScaleOfZeroToo) {
    drive({0, 0, 0}, true);
    frames(1);
    follower->pause(0.5f);
    const Vec3 held = car->transform().position();
    frames(29);
    EXPECT_EQ(car->transform().position(), held);
    frames(2);
    EXPECT_FALSE(follower->is_paused());
    EXPECT_NE(car->transform().position(), held);

    follower->pause(0);  // until resumed
    const Vec3 waiting = car->transform().position();
    frames(120);
    EXPECT_EQ(car->transform().position(), waiting);
    follower->resume();
    time().time_scale = 0;
    frames(10);
    EXPECT_EQ(car->transform().position(), waiting);
    time().time_scale = 1;
    frames(1);
    EXPECT_NE(car->transform().position(), waiting);
}

}  // namespace
}  // namespace sky
