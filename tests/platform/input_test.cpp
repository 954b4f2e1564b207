// The on-screen joystick's axes: claimed when it wakes, given back when it goes, so the stick of
// a scene loaded again takes them over quietly (and resets its reload key); two live sticks on
// one axis are the error.
#include "platform/input.hpp"

#include <gtest/gtest.h>

#include "platform/log.hpp"
#include "platform/saved_values.hpp"
#include "platform/scene.hpp"
#include "platform/time.hpp"

namespace sky {
namespace {

struct InputTest : ::testing::Test {
    LogCapture log;
    void SetUp() override {
        world().clear();
        time().reset();
        saved_values().open_in_memory();
        input().clear();
    }
    void TearDown() override { world().clear(); }
    static Joystick& stick(const char* reset_key = "") {
        SceneObject& o = world().create_object("Stick");
        o.set_active(false);
        auto& j = o.add_component<Joystick>();
        j.reloadResetKey = reset_key;
        o.set_active(true);  // it wakes and claims its axes
        return j;
    }
};

TEST_F(InputTest, AStickGivesItsAxesBackAndTheNextOneTakesThemOverQuietly) {
    Joystick& first = stick();
    EXPECT_EQ(input().owner_of("Horizontal"), first.handle());
    first.set_value(0.5f, -0.7f);
    saved_values().set("Count", 4);
    world().destroy(first.object());
    world().run_frame();
    EXPECT_FALSE(input().is_registered("Horizontal"));
    EXPECT_FALSE(input().is_registered("Vertical"));

    // The scene is loaded again: its stick takes the names over, fresh, with no error line.
    Joystick& again = stick("Count");
    EXPECT_EQ(input().owner_of("Vertical"), again.handle());
    EXPECT_EQ(input().axis("Vertical"), 0.0f);
    EXPECT_EQ(saved_values().get("Count"), 0);
    EXPECT_FALSE(log.has_error("virtual axis"));
}

TEST_F(InputTest, AFirstClaimResetsNothingAndTwoLiveSticksOnOneAxisAreAnError) {
    saved_values().set("Count", 4);
    Joystick& first = stick("Count");
    EXPECT_EQ(saved_values().get("Count"), 4);  // nobody held the axes before
    first.object().set_active(false);
    first.object().set_active(true);  // the same stick again: nothing new
    EXPECT_FALSE(log.has_error("virtual axis"));

    Joystick& second = stick("Count");
    EXPECT_TRUE(log.has_error("there is already a virtual axis named Horizontal registered"));
    EXPECT_EQ(input().owner_of("Horizontal"), second.handle());
    EXPECT_EQ(saved_values().get("Count"), 0);
    // The first stick going does not take the second one's axes with it.
    world().destroy(first.object());
    world().run_frame();
    EXPECT_EQ(input().owner_of("Horizontal"), second.handle());
}

}  // namespace
}  // namespace sky
