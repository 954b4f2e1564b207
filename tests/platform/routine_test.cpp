// Timed routines and delayed calls.
#include <gtest/gtest.h>

#include "platform/content.hpp"
#include "platform/log.hpp"
#include "platform/scene.hpp"
#include "platform/time.hpp"

using namespace sky;

namespace {

// Component whose coroutines the tests start. Counters come in as pointers to the test's locals,
// so they can still be read after the routine or its object has gone.
struct Typist : Component {
    std::string shown;
    std::string text = "abc";
    int calls = 0;
    Routine type(double pause) {
        // The character is added before the wait, so each pass shows exactly one, and the first
        // appears without any frame having run.
        for (char c : text) {
            shown += c;
            co_await game_seconds(pause);
        }
    }
    Routine count_game(double s, int* done) {
        co_await game_seconds(s);
        ++*done;
    }
    Routine count_real(double s, int* done) {
        co_await real_seconds(s);
        ++*done;
    }
    Routine forever(int* ticks) {
        for (;;) {
            ++*ticks;
            co_await next_frame();
        }
    }
    Routine hide_self(int* after) {
        object().set_active(false);
        ++*after;  // the rest of this pass still runs
        co_await next_frame();
        ++*after;  // never
    }
    void HideAdNotLoadPenal() { ++calls; }
};

struct Routines : ::testing::Test {
    static void SetUpTestSuite() {
        // Delayed calls find their operation by its registered name, so the type must be
        // registered before any test uses call_later.
        registry().add<Typist>("Typist").op("HideAdNotLoadPenal", &Typist::HideAdNotLoadPenal);
    }
    void SetUp() override {
        world().clear();
        time().reset();
    }
    void TearDown() override { world().clear(); }
    Typist& make() { return world().create_object("T").add_component<Typist>(); }
};

TEST_F(Routines, TinyPauseTypesOneCharacterPerFrame) {
    Typist& t = make();
    // The pause is far shorter than a frame of 1/60 s, yet a wait still lasts until the next
    // frame; the routine must not run through several characters in one pass.
    t.start_routine(t.type(0.0001));
    EXPECT_EQ(t.shown, "a") << "the first pass runs inside the start call";
    world().run_frame();
    EXPECT_EQ(t.shown, "ab");
    world().run_frame();
    EXPECT_EQ(t.shown, "abc");
}

TEST_F(Routines, WaitEndsOnTheFirstFrameItsTimeHasPassed) {
    Typist& t = make();
    int done = 0;
    t.start_routine(t.count_game(10, &done));
    for (int i = 0; i < 599; ++i) world().run_frame();
    EXPECT_EQ(done, 0);
    world().run_frame();
    EXPECT_EQ(done, 1) << "600 frames of 1/60 s are 10 game seconds";
}

TEST_F(Routines, GameWaitsHoldAtTimeScaleZeroRealWaitsDoNot) {
    Typist& t = make();
    int game = 0, real = 0;
    t.start_routine(t.count_game(1, &game));
    t.start_routine(t.count_real(1, &real));
    time().time_scale = 0;
    // 120 frames are two real seconds, enough for the real wait, while game time stands still. The
    // game wait then needs its whole second, the 60 frames that follow.
    for (int i = 0; i < 120; ++i) world().run_frame();
    EXPECT_EQ(game, 0);
    EXPECT_EQ(real, 1);
    time().time_scale = 1;
    for (int i = 0; i < 60; ++i) world().run_frame();
    EXPECT_EQ(game, 1);
}

TEST_F(Routines, EndOnDeactivationAndOnDestruction) {
    Typist& t = make();
    int ticks = 0;
    t.start_routine(t.forever(&ticks));
    world().run_frame();
    // One tick comes from the start call and one from the frame.
    EXPECT_EQ(ticks, 2);
    t.object().set_active(false);
    t.object().set_active(true);
    world().run_frame();
    EXPECT_EQ(ticks, 2) << "deactivation ended it; activation does not bring it back";
    EXPECT_EQ(world().routines().live(), 0u);

    int after = 0;
    t.start_routine(t.hide_self(&after));
    world().run_frame();
    // Switching its own object off inside a pass does not cut that pass short, but the routine is
    // not resumed on the next frame.
    EXPECT_EQ(after, 1);

    t.object().set_active(true);
    t.start_routine(t.forever(&ticks));
    world().destroy(t.object());
    world().run_frame();
    world().run_frame();
    EXPECT_EQ(world().routines().live(), 0u);
}

TEST_F(Routines, RoutineOnKeptObjectSurvivesASceneChange) {
    world().set_build_list({"One", "Two"});
    Typist& t = make();
    world().keep(t.object());
    auto& scene_obj = world().create_object("SceneObject");
    auto& other = scene_obj.add_component<Typist>();
    int kept = 0, lost = 0;
    t.start_routine(t.forever(&kept));
    other.start_routine(other.forever(&lost));
    world().load_scene("Two");
    world().run_frame();
    world().run_frame();
    EXPECT_EQ(world().current_scene(), "Two");
    EXPECT_EQ(kept, 3);
    // The start call gives the first tick and the frame after load_scene the second, so the old
    // scene's routine gets one more pass before the change ends it. The kept one ticks in both
    // frames and reaches 3.
    EXPECT_EQ(lost, 2) << "its routine ended with its scene";
    EXPECT_EQ(world().find_path("/SceneObject"), nullptr);
    EXPECT_EQ(world().find_path("/T"), &t.object());
}

TEST_F(Routines, DelayedCallsSurviveDeactivationAndFireByName) {
    LogCapture log;
    Typist& t = make();
    t.call_later("HideAdNotLoadPenal", 2);
    t.object().set_active(false);
    // Two seconds are 120 frames, so the call must still be waiting after 119 and fire on the next
    // one, although its object is inactive.
    for (int i = 0; i < 119; ++i) world().run_frame();
    EXPECT_EQ(t.calls, 0);
    world().run_frame();
    EXPECT_EQ(t.calls, 1);
    t.call_later("NoSuchOperation", 1);
    // An unknown name is reported when the call is made, not when it would fall due.
    EXPECT_TRUE(log.has_error("Typist on /T: no operation 'NoSuchOperation' to call later"));
    t.call_later("HideAdNotLoadPenal", 1);
    world().destroy(t.object());
    // The call was due after 60 frames, so 90 frames run past the moment at which it would have
    // reached the destroyed component.
    for (int i = 0; i < 90; ++i) world().run_frame();
    EXPECT_EQ(world().pending_delayed_calls(), 0u) << "destruction cancels it without a crash";
}

}  // namespace
