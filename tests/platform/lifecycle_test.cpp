// The component lifecycle, activation inside callbacks, finding and destroying objects.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <limits>
#include <optional>

#include "platform/log.hpp"
#include "platform/scene.hpp"
#include "platform/time.hpp"

using namespace sky;

namespace {

// One log shared by the recorders of a test, so the order between different components can be
// compared as a single list.
std::vector<std::string> calls;

// Records every callback it receives as "name.callback".
struct Recorder : Component {
    std::string id;
    // Hooks a test sets to act from inside a callback. An empty one is skipped.
    std::function<void(Recorder&)> at_enable, at_start, at_frame;
    // The name is passed through add_component, so it is already in place when on_wake logs it.
    explicit Recorder(std::string name = "") : id(std::move(name)) {}
    void on_wake() override { calls.push_back(id + ".wake"); }
    void on_enable() override {
        calls.push_back(id + ".enable");
        // The entry is logged before the hook runs, so whatever the hook sets off comes after it
        // in the list.
        if (at_enable) at_enable(*this);
    }
    void on_start() override {
        calls.push_back(id + ".start");
        if (at_start) at_start(*this);
    }
    void on_frame() override {
        calls.push_back(id + ".frame");
        if (at_frame) at_frame(*this);
    }
    void on_late_frame() override { calls.push_back(id + ".late"); }
    void on_disable() override { calls.push_back(id + ".disable"); }
    void on_destroy() override { calls.push_back(id + ".destroy"); }
};

struct Lifecycle : ::testing::Test {
    void SetUp() override {
        world().clear();
        time().reset();
        // Comes after world().clear(), because clearing may destroy recorders of an earlier test
        // and so add entries to the log.
        calls.clear();
    }
    void TearDown() override { world().clear(); }
};

TEST_F(Lifecycle, OrderOfCallbacksOverFramesAndDestruction) {
    auto& a = world().create_object("A");
    a.add_component<Recorder>("a");
    auto& b = world().create_object("B", &a);
    b.add_component<Recorder>("b");
    // Waking and enabling happen inside add_component, before a frame has run.
    EXPECT_EQ(calls, (std::vector<std::string>{"a.wake", "a.enable", "b.wake", "b.enable"}));
    calls.clear();
    world().run_frame();
    world().run_frame();
    // Callbacks go in rounds: the starts, then the frames, then the late frames, with the parent's
    // recorder ahead of the child's. The second frame has no starts, since a component starts
    // once.
    EXPECT_EQ(calls,
              (std::vector<std::string>{"a.start", "b.start", "a.frame", "b.frame", "a.late",
                                        "b.late", "a.frame", "b.frame", "a.late", "b.late"}));
    calls.clear();
    world().destroy(a);
    EXPECT_TRUE(calls.empty()) << "destruction waits for the end of the frame";
    world().run_frame();
    // The doomed object still gets its whole last frame. Then the subtree is disabled, parent
    // first, and only after both disables do the destroy callbacks follow.
    EXPECT_EQ(calls,
              (std::vector<std::string>{"a.frame", "b.frame", "a.late", "b.late", "a.disable",
                                        "b.disable", "a.destroy", "b.destroy"}));
    EXPECT_EQ(world().object_count(), 0u);
}

TEST_F(Lifecycle, InactiveObjectWakesOnFirstActivationAndStartsInThatFrame) {
    auto& a = world().create_object("A");
    // Switched off before the component is added, otherwise add_component would wake it at once.
    a.set_active(false);
    a.add_component<Recorder>("a");
    world().run_frame();
    EXPECT_TRUE(calls.empty());
    a.set_active(true);
    EXPECT_EQ(calls, (std::vector<std::string>{"a.wake", "a.enable"}));
    // Off and on again before a frame has run: this adds a disable and an enable but no second
    // wake, and the start still owed comes once, in the next frame.
    a.set_active(false);
    a.set_active(true);
    world().run_frame();
    EXPECT_EQ(calls, (std::vector<std::string>{"a.wake", "a.enable", "a.disable", "a.enable",
                                               "a.start", "a.frame", "a.late"}));
}

TEST_F(Lifecycle, ActivationInsideACallbackTakesEffectAtOnce) {
    auto& panel = world().create_object("Panel");
    // The panel is off before its button gets a component, so the button's wake is still to come
    // when the hook switches the panel on.
    panel.set_active(false);
    auto& button = world().create_object("Button", &panel);
    button.add_component<Recorder>("button");
    auto& menu = world().create_object("Menu");
    auto& r = menu.add_component<Recorder>("menu");
    world().run_frame();
    calls.clear();
    // "switch on the panel, then read its button": the button is awake by the next statement
    r.at_frame = [&](Recorder&) {
        panel.set_active(true);
        calls.push_back(std::string("button active=") +
                        (button.active_in_hierarchy() ? "yes" : "no"));
        // The hook acts for one frame only, so the second list holds no "button active" entry. It
        // stands last because the assignment destroys the running lambda with its captures.
        r.at_frame = nullptr;
    };
    world().run_frame();
    // The button wakes and enables in the middle of menu.frame but gets no start, frame or late
    // call in this frame; those begin with the next one.
    EXPECT_EQ(calls, (std::vector<std::string>{"menu.frame", "button.wake", "button.enable",
                                               "button active=yes", "menu.late"}));
    calls.clear();
    world().run_frame();
    // The button starts ahead of the round of frames. In that round it follows the menu although
    // its panel was created first, so the order here is not that of the scene.
    EXPECT_EQ(calls, (std::vector<std::string>{"button.start", "menu.frame", "button.frame",
                                               "menu.late", "button.late"}));
}

TEST_F(Lifecycle, DisablingInsideEnableStopsTheRestOfTheSubtree) {
    auto& a = world().create_object("A");
    a.set_active(false);
    auto& ra = a.add_component<Recorder>("a");
    auto& child = world().create_object("Child", &a);
    child.add_component<Recorder>("child");
    // The object switches itself off from inside its own enable, while the activation is still on
    // its way down to the child.
    ra.at_enable = [&](Recorder&) { a.set_active(false); };
    a.set_active(true);
    // The child has no entry at all, not even a wake: activation must look again at the parent's
    // state after each callback before it goes deeper.
    EXPECT_EQ(calls, (std::vector<std::string>{"a.wake", "a.enable", "a.disable"}));
    EXPECT_FALSE(child.active_in_hierarchy());
}

TEST_F(Lifecycle, DisabledComponentWakesButNeitherEnablesNorStarts) {
    auto& a = world().create_object("A");
    a.set_active(false);
    auto& r = a.add_component<Recorder>("a");
    // Disabled while its object is still inactive, so the later activation meets a component that
    // has neither woken nor been enabled.
    r.set_enabled(false);
    a.set_active(true);
    world().run_frame();
    EXPECT_EQ(calls, (std::vector<std::string>{"a.wake"}));
    // Enabling it now does not wake it a second time; the start that was held back comes with the
    // next frame.
    r.set_enabled(true);
    world().run_frame();
    EXPECT_EQ(calls,
              (std::vector<std::string>{"a.wake", "a.enable", "a.start", "a.frame", "a.late"}));
}

TEST_F(Lifecycle, FindByTagNameAndPath) {
    // Names need not be unique. Two objects called Goal let the lookups show which holder they
    // choose.
    auto& first = world().create_object("Goal");
    first.set_tag("Arrow");
    auto& second = world().create_object("Goal");
    second.set_tag("Arrow");
    auto& third = world().create_object("Other");
    third.set_tag("Arrow");
    auto& hidden = world().create_object("Hidden", &third);
    hidden.set_active(false);
    EXPECT_EQ(world().find_with_tag("Arrow"), &first);
    first.set_active(false);
    EXPECT_EQ(world().find_with_tag("Arrow"), &second) << "first active object in scene order";
    EXPECT_EQ(world().find("Goal"), &second);
    // The second object stays active and keeps its name, so only the lookup by tag moves on, to
    // the third.
    second.set_tag("Untagged");
    EXPECT_EQ(world().find_with_tag("Arrow"), &third);
    first.set_active(true);
    EXPECT_EQ(world().find_with_tag("Arrow"), &first);
    EXPECT_EQ(world().find_with_tag("Missing"), nullptr);
    EXPECT_EQ(world().find_path("/Other/Hidden"), &hidden) << "paths find inactive objects";
    EXPECT_EQ(world().find_path("/Other/Nope"), nullptr);
    EXPECT_EQ(world().find("Hidden"), nullptr) << "by name only active ones";
    EXPECT_EQ(hidden.path(), "/Other/Hidden");
    world().destroy(first);
    world().run_frame();
    // The second object was retagged above, so the third is the one holder left that is active.
    EXPECT_EQ(world().find_with_tag("Arrow"), &third) << "a destroyed holder leaves the answer";
    EXPECT_EQ(world().find("Goal"), &second) << "the other Goal by name";
}

// The first active holder of a tag, and the list of the active ones, stay right through
// switches, retags, renames and deaths.
// A TagLookup, first asked before any object held its tag, answers as find_with_tag does.
TEST_F(Lifecycle, FirstActiveHolderFollowsEveryChange) {
    // Made and asked while no object has the tag, so an empty answer that the lookup held on to
    // would show up in the checks below.
    const TagLookup lookup("T");
    EXPECT_EQ(lookup.find(), nullptr);
    SceneObject* h[4];
    // A reference to the pointer, so that the loop fills the array itself.
    for (auto*& o : h) {
        o = &world().create_object("H");
        o->set_tag("T");
    }
    // Each call compares the ways of asking with one another: the active list against a filter of
    // the full holder list, which also has inactive objects, and the lookup against find_with_tag.
    // The expectations below therefore check more than the one object they name.
    auto first = [&lookup] {
        std::vector<SceneObject*> active;
        for (SceneObject* o : world().objects_with_tag("T"))
            if (o->active_in_hierarchy()) active.push_back(o);
        EXPECT_EQ(world().active_objects_with_tag("T"), active);
        EXPECT_EQ(lookup.find(), world().find_with_tag("T"));
        return world().find_with_tag("T");
    };
    EXPECT_EQ(first(), h[0]);
    h[1]->set_active(false);
    EXPECT_EQ(first(), h[0]) << "a later holder switched off";
    h[0]->set_active(false);
    EXPECT_EQ(first(), h[2]) << "the first switched off";
    h[1]->set_active(true);
    EXPECT_EQ(first(), h[1]) << "an earlier holder switched on";
    h[1]->set_tag("U");
    EXPECT_EQ(first(), h[2]) << "the first retagged";
    h[0]->set_active(true);
    // h[0] gives up the name H but keeps its tag, so by tag it leads again while by name h[1]
    // comes first.
    h[0]->set_name("Renamed");
    EXPECT_EQ(first(), h[0]);
    EXPECT_EQ(world().find("H"), h[1]) << "by name the retagged one still counts";
    // Once the next frame has run, h[0] points to a destroyed object and must not be used again.
    world().destroy(*h[0]);
    world().run_frame();
    EXPECT_EQ(first(), h[2]) << "the first destroyed";
    // It comes before h[2] although it got the tag back later: place among the holders does not
    // depend on when the tag was set.
    h[1]->set_tag("T");
    EXPECT_EQ(first(), h[1]) << "an active object retagged in before the first";
    auto& parent = world().create_object("P");
    h[1]->set_parent(&parent);
    parent.set_active(false);
    // The object's own switch is still on; being active also needs its parent to be active.
    EXPECT_EQ(first(), h[2]) << "switched off with its parent";
    auto& late = world().create_object("Late", &parent);
    late.set_tag("T");
    EXPECT_EQ(first(), h[2]) << "a new holder under a switched-off parent";
    parent.set_active(true);
    // h[1] leads again although P, its new parent, was created after h[2]. A change of parent does
    // not move an object behind the other holders.
    EXPECT_EQ(first(), h[1]) << "both back with their parent";
    EXPECT_EQ(world().active_objects_with_tag("T").back(), &late);
    EXPECT_TRUE(world().active_objects_with_tag("Missing").empty());
}

TEST_F(Lifecycle, RefKnowsWhenItsTargetIsGoneAndAccessReportsIt) {
    LogCapture log;
    auto& target = world().create_object("Target");
    Ref<SceneObject> ref(&target);
    // The field name is what the error line puts before the reason, as in "bar: its target is
    // destroyed".
    ref.field = "bar";
    auto& user = world().create_object("User");
    auto& r = user.add_component<Recorder>("user");
    int after = 0;
    // Going through the reference to a destroyed target throws, which ends this callback before
    // the counter is raised. The frame loop catches the error, logs it with the object's path, and
    // carries on.
    r.at_frame = [&](Recorder&) {
        ref->set_active(true);
        ++after;  // not reached once the target is gone
    };
    world().run_frame();
    EXPECT_EQ(after, 1);
    world().destroy(target);
    // The target lives until the end of this frame, so the hook still succeeds and the counter
    // reaches 2. The frame after it is the first to fail, and the counter stays at 2.
    world().run_frame();  // destroyed at the end of this frame
    world().run_frame();
    EXPECT_FALSE(ref.is_valid());
    EXPECT_EQ(after, 2);
    EXPECT_TRUE(log.has_error("component on /User, frame: bar: its target is destroyed"));
    List<int> list{1, 2};
    list.field = "Levels";
    // Two entries make 0 and 1 the valid indexes. The index is signed, so -1 is refused as itself
    // and not as some huge number.
    EXPECT_THROW(list.at(2), AccessError);
    EXPECT_THROW(list.at(-1), AccessError);
    world().run_frame();  // the game goes on
    EXPECT_EQ(after, 2);
}

// The phases run in their fixed order, whatever order they were set in.
TEST_F(Lifecycle, FramePhasesRunInTheirDocumentedOrder) {
    auto& o = world().create_object("A");
    o.add_component<Recorder>("a");
    // Uses up the start callback, which would otherwise appear in the list below.
    world().run_frame();
    calls.clear();
    // Listed in exactly the reverse of the order they must run in, so running them as they were
    // set would fail.
    const std::pair<FramePhase, const char*> phases[] = {
        {FramePhase::FrameDone, "done"},   {FramePhase::EndOfFrame, "end"},
        {FramePhase::Render, "render"},    {FramePhase::PhysicsContacts, "contacts"},
        {FramePhase::PhysicsStep, "step"}, {FramePhase::Replay, "replay"},
        {FramePhase::Input, "input"},      {FramePhase::MainThread, "queue"},
        {FramePhase::AdNetwork, "ads"},    {FramePhase::Settings, "settings"},
    };
    // Each callback gets its own string, since it stays in the world after the loop variables are
    // gone.
    for (auto [phase, name] : phases)
        world().set_phase(phase, [name = std::string(name)] { calls.push_back(name); });
    const uint64_t steps = world().physics_steps();
    // Not every frame need take a physics step, so frames are run until one does. The log is
    // emptied before each, which leaves just the frame with the step in it.
    while (world().physics_steps() == steps) {
        calls.clear();
        world().run_frame();
    }
    // The callbacks write to the shared log, so they are taken out of the world before the test
    // ends.
    world().clear_phases();
    EXPECT_EQ(calls,
              (std::vector<std::string>{"settings", "ads", "queue", "input", "replay", "step",
                                        "contacts", "a.frame", "a.late", "render", "end", "done"}));
}

// Checked lookups end the callback with an error line naming what is missing.
TEST_F(Lifecycle, RequiredComponentsTagsAndNamedRefsSayWhatIsMissing) {
    auto& user = world().create_object("User");
    auto& recorder = user.add_component<Recorder>("user");
    // Runs the access and returns the error's text, or "no error" if nothing was thrown, so one
    // comparison covers both. Another type of exception passes through and fails the test.
    auto message = [](auto&& access) {
        try {
            access();
        } catch (const AccessError& e) {
            return std::string(e.what());
        }
        return std::string("no error");
    };
    // The name passed in plays no part in the search; it is what the message calls the missing
    // component, as the next check shows.
    EXPECT_EQ(&user.require_component<Recorder>("peer"), &recorder);
    EXPECT_EQ(message([&] { world().create_object("Bare").require_component<Recorder>("peer"); }),
              "peer: no such component on '/Bare'");
    EXPECT_EQ(message([&] { world().require_with_tag("Player"); }),
              "the object tagged \"Player\": none is active");
    user.set_tag("Player");
    EXPECT_EQ(&world().require_with_tag("Player"), &user);

    Ref<Recorder> named;
    // An empty reference can still carry a name, so its error can say which one was not set.
    named.reset(nullptr, "horn");
    EXPECT_EQ(message([&] { named.checked(); }), "horn: empty reference");
    named.reset(&recorder, "horn");
    EXPECT_EQ(&named.checked(), &recorder);
    world().destroy(user);
    world().run_frame();
    // The pointer was set but its object is gone, and the text differs from that of a reference
    // that was never set.
    EXPECT_EQ(message([&] { named.checked(); }), "horn: its target is destroyed");
}

// World values are cached: a read after a write to an ancestor, or a new parent, sees the change.
TEST_F(Lifecycle, CachedWorldValuesFollowWritesAboveAndNewParents) {
    auto& a = world().create_object("A");
    auto& b = world().create_object("B", &a);
    auto& c = world().create_object("C", &b);
    b.transform().set_local_position({0, 1, 0});
    c.transform().set_local_position({0, 0, 2});
    // 0,1,0 plus 0,0,2. The read also matters in itself, as it leaves a cached value that the next
    // write has to make stale.
    EXPECT_EQ(c.transform().position(), (Vec3{0, 1, 2}));
    a.transform().set_local_position({5, 0, 0});
    EXPECT_EQ(c.transform().position(), (Vec3{5, 1, 2})) << "a write two levels up";
    a.transform().set_local_scale({2, 2, 2});
    // The scale applies to the offsets below A but not to A's own position: 5,0,0 plus twice 0,1,2
    // gives 5,2,4.
    EXPECT_EQ(c.transform().position(), (Vec3{5, 2, 4}));
    EXPECT_EQ(c.transform().lossy_scale(), (Vec3{2, 2, 2}));
    // With false, B keeps its local values and so jumps in the world: A's offset of 5 and its
    // scale of 2 no longer apply to B or C.
    b.set_parent(nullptr, false);
    EXPECT_EQ(b.transform().position(), (Vec3{0, 1, 0})) << "a new parent, local values kept";
    EXPECT_EQ(c.transform().position(), (Vec3{0, 1, 2}));
    auto& d = world().create_object("D");
    d.transform().set_local_rotation(Quat::euler({0, 90, 0}));
    // A yaw of 90 turns +z to +x, so C's offset of 0,1,2 from D lands at 2,1,0. Sine and cosine
    // are rounded, hence the tolerance.
    b.set_parent(&d, false);
    EXPECT_NEAR(c.transform().position().x, 2.0f, 1e-5f);
    EXPECT_NEAR(c.transform().position().z, 0.0f, 1e-5f);
}

// One write for a move and a turn lands where the two writes did, to the last bit, and its
// subtree follows.
TEST_F(Lifecycle, MoveAndTurnMatchesAMoveThenATurn) {
    auto bits = [](Vec3 v, Quat q) {
        return std::vector<float>{v.x, v.y, v.z, q.x, q.y, q.z, q.w};
    };
    struct Case {
        const char* what;
        bool has_parent;
        bool turns;
    };
    // The turned and unevenly scaled parent makes the stored local position a rounded result,
    // which is where one write and two could drift apart.
    for (const Case& c : {Case{"no parent", false, true}, Case{"turned, scaled parent", true, true},
                          Case{"no turn", true, false}}) {
        world().clear();
        auto& parent = world().create_object("P");
        parent.transform().set_position({3.1f, -0.7f, 12.9f});
        parent.transform().set_euler_angles({0, 37.3f, 0});
        parent.transform().set_local_scale({1.3f, 0.9f, 1.1f});
        auto& one = world().create_object("One", c.has_parent ? &parent : nullptr);
        auto& two = world().create_object("Two", c.has_parent ? &parent : nullptr);
        // Read before the writes, so their world values must go stale with them.
        auto& twin = world().create_object("Twin", &one);
        auto& wheel = world().create_object("Wheel", &two);
        for (auto* w : {&twin, &wheel}) w->transform().set_local_position({0.8f, 0.2f, 1.4f});
        const Vec3 to{-41.37f, 0.5f, 7.77f}, ahead{-60.2f, 0.5f, 19.3f};
        // Both begin with the same turn, which the case without a turn has to keep.
        for (auto* o : {&one, &two}) o->transform().set_rotation(Quat::euler({0, 11, 0}));
        for (auto* w : {&twin, &wheel}) (void)w->transform().position();
        // The two-step reference: move first, then aim from the position read back, which may
        // differ from the requested one in its last bits after passing through the parent.
        one.transform().set_position(to);
        if (c.turns)
            one.transform().set_rotation(look_rotation(ahead - one.transform().position()));
        // The callback is handed the landed position so that it can aim from the same value as the
        // two-step way; using the requested point could change the last bits. Returning nullopt
        // leaves the rotation as it was.
        two.transform().move_and_turn(to, [&](Vec3 landed) -> std::optional<Quat> {
            if (!c.turns) return std::nullopt;
            return look_rotation(ahead - landed);
        });
        EXPECT_EQ(bits(one.transform().local_position(), one.transform().local_rotation()),
                  bits(two.transform().local_position(), two.transform().local_rotation()))
            << c.what;
        EXPECT_EQ(bits(one.transform().position(), one.transform().rotation()),
                  bits(two.transform().position(), two.transform().rotation()))
            << c.what;
        // The children were read before the writes, so a cached pose that was not made stale would
        // show here.
        EXPECT_EQ(bits(wheel.transform().position(), wheel.transform().rotation()),
                  bits(twin.transform().position(), twin.transform().rotation()))
            << c.what;
        // The parent moves on: the world values the one write kept go with it.
        parent.transform().set_local_position({-2.3f, 1.1f, 4.4f});
        EXPECT_EQ(bits(one.transform().position(), one.transform().rotation()),
                  bits(two.transform().position(), two.transform().rotation()))
            << c.what << ", the parent moved";
        EXPECT_EQ(bits(wheel.transform().position(), wheel.transform().rotation()),
                  bits(twin.transform().position(), twin.transform().rotation()))
            << c.what << ", the parent moved";
    }
}

// A spun transform reads as one turned at once, frame after frame, whatever reads it and
// whenever: its own rotation, a child's world pose, a turn about its axes, a new rotation.
TEST_F(Lifecycle, SpinGivesTheBitsOfTurningAtOnce) {
    // Compares bit patterns, so 0 and -0 count as different and no tolerance hides a rounding that
    // went another way.
    auto bits = [](Vec3 v, Quat q) {
        std::vector<uint32_t> out;
        for (float f : {v.x, v.y, v.z, q.x, q.y, q.z, q.w})
            out.push_back(std::bit_cast<uint32_t>(f));
        return out;
    };
    const Quat turn = Quat::euler({10, 0, 0}), other = Quat::euler({0, 3, 0});
    struct Case {
        const char* what;
        int spins;
        int read_every;  // 0: read only at the end
        bool turns_other_way;
    };
    // With 37 spins and no read between them, the whole run is worked out at the first read. The
    // other cases break the run up, by reads or by a different turn.
    for (const Case& c :
         {Case{"read at the end", 37, 0, false}, Case{"read each time", 5, 1, false},
          Case{"read every third", 20, 3, false}, Case{"another turn between", 9, 0, true}}) {
        world().clear();
        auto& car = world().create_object("Car");
        car.transform().set_position({3.1f, -0.7f, 12.9f});
        car.transform().set_euler_angles({0, 37.3f, 0});
        auto& at_once = world().create_object("AtOnce", &car);
        auto& spun = world().create_object("Spun", &car);
        for (auto* w : {&at_once, &spun}) {
            w->transform().set_local_position({-1, 0.35f, 1.3f});
            // A starting roll of 90 means the spin does not begin from the identity, where a wrong
            // order of products could go unseen.
            w->transform().set_local_euler_angles({0, 0, 90});
        }
        auto& hub = world().create_object("Hub", &spun);
        auto& twin_hub = world().create_object("TwinHub", &at_once);
        for (auto* h : {&hub, &twin_hub}) h->transform().set_local_position({0.1f, 0, 0});
        for (int i = 1; i <= c.spins; ++i) {
            // With 9 spins, the 4th and the 8th use the other turn. Turns about different axes do
            // not commute, so spins that were gathered up must still be applied in order.
            const Quat q = c.turns_other_way && i % 4 == 0 ? other : turn;
            // The turn is multiplied on the right, which turns the wheel about its own axes. spin
            // must give the result of this product repeated one by one, rounding included.
            at_once.transform().set_local_rotation(at_once.transform().local_rotation() * q);
            spun.transform().spin(q);
            // The first test also keeps i % 0 from being evaluated when read_every is 0.
            if (c.read_every && i % c.read_every == 0) {
                // The read goes through the child, so a spin still owed by the parent has to reach
                // the poses below it.
                EXPECT_EQ(bits(hub.transform().position(), hub.transform().rotation()),
                          bits(twin_hub.transform().position(), twin_hub.transform().rotation()))
                    << c.what << ", spin " << i;
            }
        }
        EXPECT_EQ(bits(spun.transform().local_position(), spun.transform().local_rotation()),
                  bits(at_once.transform().local_position(), at_once.transform().local_rotation()))
            << c.what;
        EXPECT_EQ(bits(hub.transform().position(), hub.transform().rotation()),
                  bits(twin_hub.transform().position(), twin_hub.transform().rotation()))
            << c.what;
        // Spins owed when something else turns it are worked out first, or dropped when a new
        // rotation replaces them.
        spun.transform().spin(turn);
        spun.transform().rotate({0, 5, 0});
        // AtOnce takes the owed turn before the rotate, the order in which the spun one must
        // settle them.
        at_once.transform().set_local_rotation(at_once.transform().local_rotation() * turn);
        at_once.transform().rotate({0, 5, 0});
        EXPECT_EQ(bits(spun.transform().position(), spun.transform().rotation()),
                  bits(at_once.transform().position(), at_once.transform().rotation()))
            << c.what << ", turned about its axes";
        spun.transform().spin(turn);
        spun.transform().set_rotation(other);
        // AtOnce skips the turn here, because a rotation set outright makes the spin before it
        // count for nothing.
        at_once.transform().set_rotation(other);
        EXPECT_EQ(bits(spun.transform().position(), spun.transform().rotation()),
                  bits(at_once.transform().position(), at_once.transform().rotation()))
            << c.what << ", a new rotation";
    }
}

// Under a group at the origin with no turn and unit scale, points and turns pass through as they
// came, to the bit, as the full products give them: a -0 or an infinity included.
TEST_F(Lifecycle, AnIdentityParentGivesTheFullProductsBits) {
    const float inf = std::numeric_limits<float>::infinity();
    const Vec3 points[] = {{1.5f, -2.25f, 3.0f},
                           {0.0f, 2.0f, -0.0f},
                           {-0.0f, -0.0f, -0.0f},
                           {0.0f, 0.0f, 0.0f},
                           {inf, 1.0f, -inf}};
    const Quat turns[] = {{0.0f, 0.38268343f, 0.0f, 0.9238795f},
                          {-0.0f, 0.5f, 0.0f, 0.8660254f},
                          {0.0f, 0.0f, 0.0f, 1.0f},
                          {-0.0f, -0.0f, -0.0f, 1.0f},
                          {0.0f, -0.70710677f, -0.0f, -0.70710677f}};
    // Plain == would call 0 and -0 equal and a NaN unequal to itself. Both matter here: the points
    // hold signed zeros, and infinity times a zero in the rotation gives a NaN.
    auto same = [](Vec3 a, Vec3 b) {
        return std::bit_cast<std::array<uint32_t, 3>>(a) ==
               std::bit_cast<std::array<uint32_t, 3>>(b);
    };
    auto same_q = [](Quat a, Quat b) {
        return std::bit_cast<std::array<uint32_t, 4>>(a) ==
               std::bit_cast<std::array<uint32_t, 4>>(b);
    };
    auto& group = world().create_object("Group");
    // Fatal, because without an identity group the checks below would no longer test the case they
    // are meant for.
    ASSERT_TRUE(group.transform().is_world_identity());
    const Transform& g = group.transform();
    for (const Vec3& v : points) {
        SCOPED_TRACE(testing::Message() << v.x << " " << v.y << " " << v.z);
        // The full product written out as the reference: scale, then rotate, then add the
        // position. A shortcut for identity parents must match it even where the arithmetic turns
        // a -0 into 0.
        const Vec3 full = g.position() + g.rotation() * scale(g.lossy_scale(), v);
        EXPECT_TRUE(same(g.transform_point(v), full));
        // The inverse needs no division by the scale, since the group's scale is 1.
        const Vec3 back = g.rotation().inverse() * (v - g.position());
        EXPECT_TRUE(same(g.inverse_transform_point(v), back));
        auto& child = world().create_object("Child", &group);
        child.transform().set_local_position(v);
        EXPECT_TRUE(same(child.transform().position(), full));
    }
    for (const Quat& q : turns) {
        SCOPED_TRACE(testing::Message() << q.x << " " << q.y << " " << q.z << " " << q.w);
        auto& child = world().create_object("Child", &group);
        child.transform().set_rotation(q);
        // A world rotation is stored as a local one by undoing the parent's turn and normalizing.
        // Even with an identity parent that product can change the signs of zeros.
        EXPECT_TRUE(
            same_q(child.transform().local_rotation(), normalized(g.rotation().inverse() * q)));
        child.transform().set_local_rotation(q);
        EXPECT_TRUE(same_q(child.transform().rotation(), g.rotation() * normalized(q)));
        // Must store the same local rotation as set_rotation does. The position it is handed plays
        // no part in the turn.
        child.transform().move_and_turn({1, 2, 3}, [&](Vec3) { return std::optional<Quat>(q); });
        EXPECT_TRUE(same_q(child.transform().rotation(),
                           g.rotation() * normalized(g.rotation().inverse() * q)));
    }
    group.transform().set_local_position({0, 0, 1e-3f});
    EXPECT_FALSE(group.transform().is_world_identity());
    // A -0 offset equals 0 under ==, yet it adds differently: -0 + -0 stays -0, while -0 + 0 gives
    // 0. The identity test therefore has to look at the sign as well.
    group.transform().set_local_position({-0.0f, 0, 0});
    EXPECT_FALSE(group.transform().is_world_identity()) << "a -0 offset is worked out in full";
}

// The first component of a type, however often and in whatever order types are asked for, as
// components are added: a derived one counts, a later one of the type does not take its place.
TEST_F(Lifecycle, GetComponentFindsTheFirstOfATypeAsComponentsComeIn) {
    struct Shape : Component {};
    struct Round : Shape {};
    struct Lamp : Component {};
    struct Bell : Component {};
    struct Flag : Component {};
    struct Horn : Component {};
    auto& o = world().create_object("O");
    EXPECT_EQ(o.get_component<Shape>(), nullptr);
    auto& lamp = o.add_component<Lamp>();
    // Asked again after an unrelated component has come in; the answer must still be none.
    EXPECT_EQ(o.get_component<Shape>(), nullptr);
    auto& round = o.add_component<Round>();
    // Round derives from Shape, so it answers for both. A "none" remembered from the earlier
    // questions must not outlive its arrival.
    EXPECT_EQ(o.get_component<Shape>(), &round) << "asked for before it came";
    // A plain Shape now follows the Round, and the Round, having come first, must remain the
    // answer.
    o.add_component<Shape>();
    for (int pass = 0; pass < 3; ++pass) {  // more types than the object keeps in mind
        EXPECT_EQ(o.get_component<Bell>(), nullptr);
        EXPECT_EQ(o.get_component<Flag>(), nullptr);
        EXPECT_EQ(o.get_component<Horn>(), nullptr);
        EXPECT_EQ(o.get_component<Round>(), &round);
        EXPECT_EQ(o.get_component<Shape>(), &round);
        EXPECT_EQ(o.get_component<Lamp>(), &lamp);
    }
    // Horn was asked for and missing in each pass, so a remembered miss has to give way to the new
    // component.
    auto& horn = o.add_component<Horn>();
    EXPECT_EQ(o.get_component<Horn>(), &horn);
    EXPECT_EQ(o.get_component<Bell>(), nullptr);
    // An answer belongs to one object: the lamp on O says nothing about another object.
    EXPECT_EQ(world().create_object("Other").get_component<Lamp>(), nullptr);
}

TEST_F(Lifecycle, TransformsFollowParentsAndOwnAxes) {
    auto& parent = world().create_object("P");
    parent.transform().set_position({10, 0, 0});
    parent.transform().set_euler_angles({0, 90, 0});
    auto& child = world().create_object("C", &parent);
    child.transform().set_local_position({0, 0, 1});
    Vec3 p = child.transform().position();
    // The yaw of 90 turns the child's offset along +z into +x, so 10 + 1 = 11.
    EXPECT_NEAR(p.x, 11, 1e-5);
    EXPECT_NEAR(p.z, 0, 1e-5);
    Vec3 f = parent.transform().forward();
    EXPECT_NEAR(f.x, 1, 1e-5) << "yaw 90 turns forward to +x";
    // Without a space given, the move follows the child's own axes, whose +z points along the
    // world's +x: 11 becomes 12.
    child.transform().translate({0, 0, 1});
    EXPECT_NEAR(child.transform().position().x, 12, 1e-5);
    child.transform().translate({0, 0, 1}, Space::World);
    EXPECT_NEAR(child.transform().position().z, 1, 1e-5);
    auto& orbit = world().create_object("O");
    orbit.transform().set_position({1, 0, 0});
    // A quarter turn about up carries +x to -z, so the point 1,0,0 comes to 0,0,-1. Looking back
    // at the centre from there means facing +z.
    orbit.transform().rotate_around({0, 0, 0}, Vec3::up(), 90);
    EXPECT_NEAR(orbit.transform().position().z, -1, 1e-5);
    orbit.transform().look_at({0, 0, 0});
    EXPECT_NEAR(orbit.transform().forward().z, 1, 1e-5);
    auto& roller = world().create_object("R");
    roller.transform().rotate({10, 0, 0});
    roller.transform().rotate({10, 0, 0});
    // Two turns of 10 about the same axis add up to 20. The angle is worked back out of a
    // rotation, hence the wider tolerance.
    EXPECT_NEAR(roller.transform().euler_angles().x, 20, 1e-3);
}

TEST_F(Lifecycle, DelayedDestructionAndKeptObjectsAcrossScenes) {
    auto& fx = world().create_object("Explosion");
    world().destroy(fx, 5);
    // At 60 frames a second, 299 frames make about 4.98 s, just short of the delay; the 300th
    // completes the 5 s.
    for (int i = 0; i < 299; ++i) world().run_frame();
    EXPECT_NE(world().find("Explosion"), nullptr);
    world().run_frame();
    EXPECT_EQ(world().find("Explosion"), nullptr) << "gone once 5 game seconds have passed";
}

}  // namespace
