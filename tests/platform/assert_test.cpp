// Programmer invariants stop the program with their message (a second owner of a frame phase, a
// programmer's error thrown out of a callback, where bad content is an error line); the registry
// takes a repeated registration once; a routine on a component that is on no object is an error
// line.
#include "platform/assert.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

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
// Has nothing of its own; it just has to be a different type from Probe when it asks for the same
// name.
struct OtherProbe : Component {};

// Runs one frame from inside its frame callback once armed.
struct Reentrant : Component {
    // Off at first, so that one ordinary frame can run before the nested one.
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
        // In this style the death test starts the program anew and runs the test up to the
        // statement, so the child builds its own world.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        world().clear();
        time().reset();
    }
    void TearDown() override { world().clear(); }
};

TEST_F(Invariants, FailedAssertNamesTheConditionAndMessage) {
    // The expected text is a regular expression, so the plus signs are escaped.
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
    // The nested frame ends the child process; the world of this process does not run it.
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

// Throws what it is armed with from its frame callback or from a routine.
struct Thrower : Component {
    std::function<void()> fault;
    bool is_in_routine = false;
    int frames = 0;
    void on_frame() override {
        ++frames;
        if (!fault) return;
        if (is_in_routine) return start_routine(throw_now());
        fault();
    }
    Routine throw_now() {
        fault();
        co_return;
    }
};

// Two channels: content that does not hold is an error line and play goes on; a programmer's
// error thrown out of a callback is an assert, with the component, the callback and the words.
TEST_F(Invariants, BadContentIsAnErrorLineAndAProgrammersErrorAnAssert) {
    struct Case {
        const char* what;
        std::function<void()> fault;
    };
    const Case faults[] = {
        {"vector::_M_range_check", [] { (void)std::vector<int>{}.at(3); }},
        {"std::bad_alloc", [] { throw std::bad_alloc(); }},
        {"a broken promise", [] { throw std::logic_error("a broken promise"); }},
    };
    for (bool is_in_routine : {false, true}) {
        for (const Case& c : faults) {
            SCOPED_TRACE(std::string(c.what) + (is_in_routine ? " in a routine" : ""));
            world().clear();
            auto& thrower = world().create_object("Thrower").add_component<Thrower>();
            thrower.is_in_routine = is_in_routine;
            world().run_frame();
            thrower.fault = c.fault;
            EXPECT_DEATH(world().run_frame(),
                         std::string("invariant failed: .*programmer's error: .* on /Thrower, ") +
                             (is_in_routine ? "routine" : "frame") + ": .*" + c.what);
        }
        LogCapture log;
        world().clear();
        auto& thrower = world().create_object("Thrower").add_component<Thrower>();
        thrower.is_in_routine = is_in_routine;
        thrower.fault = [] { throw AccessError("Target: empty reference"); };
        world().run_frame();
        world().run_frame();
        EXPECT_EQ(thrower.frames, 2);  // the game goes on
        EXPECT_TRUE(log.has_error(std::string("on /Thrower, ") +
                                  (is_in_routine ? "routine" : "frame") +
                                  ": Target: empty reference"));
    }
}

// A plain test, not on Invariants, so it also runs when SKY_ASSERTS is off.
TEST(Registry, SameTypeTwiceKeepsTheFirstRegistration) {
    registry().add<Probe>("RepeatedProbe").op("Tick", &Probe::Tick);
    const ComponentType* first = registry().find("RepeatedProbe");
    // The second chain still has to accept its calls, but neither Tick nor Tock may reach the kept
    // type: the pointer stays equal and the list stays at one operation.
    registry().add<Probe>("RepeatedProbe").op("Tick", &Probe::Tick).op("Tock", &Probe::Tick);
    EXPECT_EQ(registry().find("RepeatedProbe"), first);
    EXPECT_EQ(first->operations.size(), 1u);
    EXPECT_EQ(first->operation("Tock"), nullptr);
}

TEST(LooseComponent, RoutineReportsInsteadOfStarting) {
    LogCapture log;
    Probe loose;
    // Unlike object() on a loose component, this is reported in the log and the program goes on,
    // with no routine left alive.
    loose.start_routine(loose.wait_a_frame());
    EXPECT_TRUE(log.has_error("a routine cannot start on a component that is on no object"));
    EXPECT_EQ(world().routines().live(), 0u);
}

}  // namespace
