// Programmer invariants stop the program with their message; the registry takes a repeated
// registration once; a routine on a component that is on no object is an error line.
#include "platform/assert.hpp"

#include <gtest/gtest.h>

#include "platform/content.hpp"
#include "platform/log.hpp"
#include "platform/scene.hpp"
#include "platform/time.hpp"

using namespace sky;

namespace {

struct Probe : Component {
    int ticks = 0;
    void Tick() { ++ticks; }
    Routine wait_a_frame() { co_await next_frame(); }
};
struct OtherProbe : Component {};

// Runs one frame from inside its frame callback once armed.
struct Reentrant : Component {
    bool armed = false;
    void on_frame() override {
        if (armed) world().run_frame();
    }
};

struct Invariants : ::testing::Test {
    void SetUp() override {
#if !SKY_ASSERTS
        GTEST_SKIP() << "built without SKY_ASSERTS";
#endif
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        world().clear();
        time().reset();
    }
    void TearDown() override { world().clear(); }
};

TEST_F(Invariants, FailedAssertNamesTheConditionAndMessage) {
    EXPECT_DEATH(SKY_ASSERT(1 + 1 == 3, "arithmetic holds"),
                 "invariant failed: 1 \\+ 1 == 3: arithmetic holds");
}

TEST_F(Invariants, ComponentOnNoObjectHasNoObject) {
    Probe loose;
    EXPECT_DEATH(loose.object(), "added to an object");
}

TEST_F(Invariants, FrameInsideAFrame) {
    auto& loop = world().create_object("Loop").add_component<Reentrant>();
    world().run_frame();
    loop.armed = true;
    EXPECT_DEATH(world().run_frame(), "a frame is run from inside a frame");
}

TEST_F(Invariants, AnotherTypeUnderATakenName) {
    registry().add<Probe>("InvariantProbe");
    EXPECT_DEATH(registry().add<OtherProbe>("InvariantProbe"), "registered under one name");
}

// A phase has one owner: a second one asserts, a stated take-over or the owner leaving does not.
TEST_F(Invariants, ASecondOwnerOfAFramePhase) {
    world().clear_phases();
    int ran = 0;
    world().set_phase(FramePhase::Settings, [&] { ran = 1; });
    EXPECT_DEATH(world().set_phase(FramePhase::Settings, [&] { ran = 2; }),
                 "this frame phase already has an owner");
    world().replace_phase(FramePhase::Settings, [&] { ran = 3; });
    world().run_frame();
    EXPECT_EQ(ran, 3);
    world().set_phase(FramePhase::Settings, nullptr);
    world().set_phase(FramePhase::Settings, [&] { ran = 4; });
    world().run_frame();
    EXPECT_EQ(ran, 4);
    world().clear_phases();
}

TEST(Registry, SameTypeTwiceKeepsTheFirstRegistration) {
    registry().add<Probe>("RepeatedProbe").op("Tick", &Probe::Tick);
    const ComponentType* first = registry().find("RepeatedProbe");
    registry().add<Probe>("RepeatedProbe").op("Tick", &Probe::Tick).op("Tock", &Probe::Tick);
    EXPECT_EQ(registry().find("RepeatedProbe"), first);
    EXPECT_EQ(first->operations.size(), 1u);
    EXPECT_EQ(first->operation("Tock"), nullptr);
}

TEST(LooseComponent, RoutineReportsInsteadOfStarting) {
    LogCapture log;
    Probe loose;
    loose.start_routine(loose.wait_a_frame());
    EXPECT_TRUE(log.has_error("a routine cannot start on a component that is on no object"));
    EXPECT_EQ(world().routines().live(), 0u);
}

}  // namespace
