// Physics: trigger volumes, collision entry, bodies moved by transforms and by the simulation,
// the overlap sphere, bad content, time scale 0 and replaying a scene bit for bit.
#include "platform/physics.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "platform/content.hpp"
#include "platform/log.hpp"
#include "platform/scene.hpp"
#include "platform/time.hpp"

using namespace sky;

namespace {

// What the components of the scene heard, in delivery order.
struct Heard {
    std::string who, what, other, other_tag;
    uint64_t step;
};
std::vector<Heard> heard;

// Records every contact its object hears.
struct Probe : Component {
    void note(const char* what, Collider& other) {
        heard.push_back({object().name(), what, other.object().name(), other.object().tag(),
                         world().physics_steps()});
    }
    void on_trigger_enter(Collider& o) override { note("enter", o); }
    void on_trigger_stay(Collider& o) override { note("stay", o); }
    void on_trigger_exit(Collider& o) override { note("exit", o); }
    void on_collision_enter(Collider& o) override { note("collision", o); }
};

// Moves its object by a fixed world step before each physics step.
struct Mover : Component {
    Vec3 step{};
    void on_physics_step() override { transform().translate(step, Space::World); }
};

struct PhysicsTest : ::testing::Test {
    void SetUp() override {
        world().clear();
        time().reset();
        physics().reset();
        uninstall_physics(world());  // the table tests set up again for each case
        install_physics(world());
        heard.clear();
    }
    void TearDown() override {
        world().clear();
        uninstall_physics(world());
    }

    static void run_steps(uint64_t n) {
        uint64_t target = world().physics_steps() + n;
        while (world().physics_steps() < target) world().run_frame();
    }

    static SceneObject& place(const char* name, Vec3 at, const char* tag = "Untagged") {
        SceneObject& o = world().create_object(name);
        o.set_tag(tag);
        o.transform().set_position(at);
        o.add_component<Probe>();
        return o;
    }
    static SceneObject& volume(const char* name, Vec3 at, Vec3 size, const char* tag = "Untagged") {
        SceneObject& o = place(name, at, tag);
        o.add_component<BoxCollider>(BoxColliderDef{.size = size, .is_trigger = true});
        return o;
    }
    static SceneObject& ball(const char* name, Vec3 at,
                             RigidBodyDef def = {.uses_gravity = false}) {
        SceneObject& o = place(name, at);
        o.add_component<RigidBody>(def);
        o.add_component<SphereCollider>(SphereColliderDef{.radius = 0.5f});
        return o;
    }

    static std::vector<std::string> heard_by(const std::string& who,
                                             const std::string& about = "") {
        std::vector<std::string> out;
        for (auto& h : heard)
            if (h.who == who && (about.empty() || h.other == about)) out.push_back(h.what);
        return out;
    }
    // "enter stay*3 exit": runs of one word collapse.
    static std::string collapsed(const std::vector<std::string>& words) {
        std::string s;
        for (size_t i = 0; i < words.size();) {
            size_t j = i;
            while (j < words.size() && words[j] == words[i]) ++j;
            s += (s.empty() ? "" : " ") + words[i] + (j - i > 1 ? "*" + std::to_string(j - i) : "");
            i = j;
        }
        return s;
    }
    static const Heard* first(const std::string& who, const std::string& what) {
        for (auto& h : heard)
            if (h.who == who && h.what == what) return &h;
        return nullptr;
    }
};

// A body crossing a 2 x 2 x 2 volume at 0.1 units per step, by every way a body can move.
TEST_F(PhysicsTest, BodyPassingThroughVolumeHearsEnterStayExit) {
    enum class Move { Velocity, Transform, Parent };
    struct Case {
        const char* name;
        bool is_kinematic;
        Move move;
        int shape;  // 0 sphere, 1 box, 2 capsule; all half a unit deep along z
    } cases[] = {
        {"dynamic sphere by velocity", false, Move::Velocity, 0},
        {"dynamic box by velocity", false, Move::Velocity, 1},
        {"kinematic capsule by transform", true, Move::Transform, 2},
        {"dynamic sphere by transform", false, Move::Transform, 0},
        {"kinematic box carried by its parent", true, Move::Parent, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        volume("Volume", {0, 0, 0}, {2, 2, 2});
        SceneObject* carrier = c.move == Move::Parent ? &world().create_object("Carrier") : nullptr;
        if (carrier) carrier->transform().set_position({0, 0, -4});
        SceneObject& body =
            carrier ? world().create_object("Body", carrier) : place("Body", {0, 0, -4});
        if (carrier) body.add_component<Probe>();
        auto& rb = body.add_component<RigidBody>(
            RigidBodyDef{.is_kinematic = c.is_kinematic, .uses_gravity = false});
        if (c.shape == 0) body.add_component<SphereCollider>(SphereColliderDef{.radius = 0.5f});
        if (c.shape == 1) body.add_component<BoxCollider>(BoxColliderDef{.size = {1, 1, 1}});
        if (c.shape == 2)
            body.add_component<CapsuleCollider>(CapsuleColliderDef{.radius = 0.5f, .height = 2});
        if (c.move == Move::Velocity) rb.set_velocity({0, 0, 5});
        if (c.move == Move::Transform) body.add_component<Mover>().step = {0, 0, 0.1f};
        if (c.move == Move::Parent) carrier->add_component<Mover>().step = {0, 0, 0.1f};
        run_steps(90);

        // Touching from z = -1.5 to z = 1.5: about 30 steps of overlap.
        for (const char* who : {"Volume", "Body"}) {
            SCOPED_TRACE(who);
            auto words = heard_by(who);
            ASSERT_GE(words.size(), 3u);
            EXPECT_EQ(words.front(), "enter");
            EXPECT_EQ(words.back(), "exit");
            for (size_t i = 1; i + 1 < words.size(); ++i) EXPECT_EQ(words[i], "stay");
            EXPECT_NEAR(static_cast<double>(words.size() - 2), 30.0, 2.0) << collapsed(words);
        }
        EXPECT_EQ(first("Volume", "enter")->other, "Body");
        EXPECT_EQ(first("Body", "enter")->other, "Volume");
        // A volume never pushes: the body kept its line.
        EXPECT_NEAR(body.transform().position().x, 0.0f, 1e-5f);
        EXPECT_NEAR(body.transform().position().z, 5.0f, 0.05f);
        TearDown();
    }
}

// Each kind of contact is delivered only to components that override its callback.
struct HearsExitOnly : Component {
    void on_trigger_exit(Collider&) override {}
};
struct HearsCollisionOnly : Component {
    void on_collision_enter(Collider&) override {}
};
static_assert((callback_bits_of<HearsExitOnly>() & kContactBits) == kTriggerExitBit);
static_assert((callback_bits_of<HearsCollisionOnly>() & kContactBits) == kCollisionEnterBit);
static_assert((callback_bits_of<Probe>() & kContactBits) == kContactBits);
static_assert(!(callback_bits_of<Mover>() & kContactBits));

// The gate case: two bodies inside, one leaves, only that one gets an exit.
TEST_F(PhysicsTest, OneOfTwoBodiesLeavesVolume) {
    volume("Gate", {0, 0, 0}, {4, 2, 4});
    SceneObject& a = ball("A", {-1, 0, 0}, {.is_kinematic = true});
    ball("B", {1, 0, 0}, {.is_kinematic = true});
    run_steps(3);
    EXPECT_EQ(collapsed(heard_by("Gate", "A")), "enter stay*3");
    EXPECT_EQ(collapsed(heard_by("Gate", "B")), "enter stay*3");

    heard.clear();
    a.transform().set_position({-10, 0, 0});
    run_steps(2);
    EXPECT_EQ(collapsed(heard_by("Gate", "A")), "exit");
    EXPECT_EQ(collapsed(heard_by("A")), "exit");
    EXPECT_EQ(collapsed(heard_by("Gate", "B")), "stay*2");
}

struct Thrower : Component {
    void on_trigger_stay(Collider&) override { throw AccessError("Thrower: no flinch today"); }
};

// Two fire volumes over the hero in one step: two stay calls, one per volume. A disabled
// component hears nothing; one that throws is an error line and the others still hear.
TEST_F(PhysicsTest, TwoVolumesOverlappingHeroGiveTwoStays) {
    volume("Fire1", {0, 0, 0}, {2, 2, 2}, "fire");
    volume("Fire2", {0.5f, 0, 0}, {2, 2, 2}, "fire").get_component<Probe>()->set_enabled(false);
    SceneObject& hero = world().create_object("Hero");
    hero.set_tag("Player");
    hero.add_component<Thrower>();
    hero.add_component<Probe>();
    hero.add_component<RigidBody>(RigidBodyDef{.mass = 70, .is_kinematic = true});
    hero.add_component<CapsuleCollider>(CapsuleColliderDef{.radius = 0.4f, .height = 1.8f});
    run_steps(2);
    heard.clear();
    LogCapture capture;
    run_steps(1);
    EXPECT_TRUE(capture.has_error("/Hero, trigger stay: Thrower: no flinch today"));
    EXPECT_TRUE(heard_by("Fire2").empty());
    EXPECT_EQ(heard_by("Fire1"), std::vector<std::string>{"stay"});
    ASSERT_EQ(heard_by("Hero").size(), 2u);
    std::vector<std::string> others;
    for (auto& h : heard)
        if (h.who == "Hero") {
            EXPECT_EQ(h.what, "stay");
            EXPECT_EQ(h.other_tag, "fire");
            others.push_back(h.other);
        }
    EXPECT_EQ(others, (std::vector<std::string>{"Fire1", "Fire2"}));  // scene order
    for (auto& h : heard) {
        if (h.who != "Hero") {
            EXPECT_EQ(h.other_tag, "Player");
        }
    }
}

// Switching a volume off stops its stays without an exit; switching it on enters again.
TEST_F(PhysicsTest, DeactivatedVolumeStopsStayAndReentersWhenBack) {
    SceneObject& goal = volume("Goal", {0, 0, 0}, {2, 2, 2});
    ball("Hero", {0, 0, 0});
    run_steps(3);
    EXPECT_EQ(collapsed(heard_by("Hero")), "enter stay*3");

    heard.clear();
    goal.set_active(false);
    run_steps(5);
    EXPECT_TRUE(heard.empty()) << collapsed(heard_by("Hero"));
    std::vector<Collider*> found;
    EXPECT_EQ(physics().overlap_sphere({0, 0, 0}, 0.1f, found, true), 1u);  // the hero only

    goal.set_active(true);
    run_steps(2);
    EXPECT_EQ(collapsed(heard_by("Hero")), "enter stay*2");
    EXPECT_EQ(collapsed(heard_by("Goal")), "enter stay*2");

    heard.clear();  // off and on again between two steps: still a new entry
    goal.set_active(false);
    goal.set_active(true);
    run_steps(1);
    EXPECT_EQ(collapsed(heard_by("Hero")), "enter stay");
}

// A kinematic body goes exactly where its transform says, through a crate it pushes aside.
TEST_F(PhysicsTest, KinematicBodyFollowsTransformWithoutResponse) {
    SceneObject& crate = place("Crate", {0, 0, 0});
    crate.add_component<RigidBody>(RigidBodyDef{.mass = 1, .uses_gravity = false});
    crate.add_component<BoxCollider>();
    SceneObject& pusher = place("Pusher", {0, 0, -2});
    auto& rb = pusher.add_component<RigidBody>(RigidBodyDef{.mass = 1000, .is_kinematic = true});
    pusher.add_component<BoxCollider>();

    for (int i = 1; i <= 60; ++i) {
        Vec3 want{0, 0, -2 + 0.05f * i};
        pusher.transform().set_position(want);
        run_steps(1);
        ASSERT_EQ(pusher.transform().position(), want) << "step " << i;  // no gravity, no push back
        ASSERT_EQ(pusher.transform().rotation(), Quat::identity());
    }
    EXPECT_NEAR(rb.velocity().z, 2.5f, 1e-3f);        // 0.05 units per 0.02 s step
    EXPECT_GT(crate.transform().position().z, 1.0f);  // pushed ahead of the pusher's face
    ASSERT_FALSE(heard_by("Crate", "Pusher").empty());
    EXPECT_EQ(heard_by("Crate", "Pusher").front(), "collision");
}

// A kinematic car driven into a static prop: both hear one collision entry when they meet,
// neither is pushed; a static wall beside a static prop never meets it.
TEST_F(PhysicsTest, KinematicBodyMeetingAStaticColliderReportsOneCollisionEntry) {
    SceneObject& prop = place("Prop", {0, 0, 0});
    prop.add_component<BoxCollider>();
    place("Wall", {0.5f, 0, 0}).add_component<BoxCollider>();
    SceneObject& car = place("Car", {0, 0, -3});
    car.add_component<RigidBody>(RigidBodyDef{.is_kinematic = true, .uses_gravity = false});
    car.add_component<BoxCollider>();
    for (int i = 1; i <= 40; ++i) {
        const Vec3 want{0, 0, -3 + 0.05f * i};
        car.transform().set_position(want);
        run_steps(1);
        ASSERT_EQ(car.transform().position(), want) << "step " << i;
    }
    EXPECT_EQ(prop.transform().position(), Vec3::zero());
    EXPECT_EQ(collapsed(heard_by("Prop", "Car")), "collision");
    EXPECT_EQ(collapsed(heard_by("Car", "Prop")), "collision");
    EXPECT_TRUE(heard_by("Prop", "Wall").empty());
}

TEST_F(PhysicsTest, GravitySwitchDecidesWhetherADynamicBodyFalls) {
    struct Case {
        bool uses_gravity;
        bool switch_to;  // set_use_gravity after 10 steps
        bool falls;
    } cases[] = {
        {false, false, false}, {true, true, true}, {false, true, true}, {true, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.uses_gravity << " then " << c.switch_to);
        SetUp();
        SceneObject& o = ball("Ball", {1, 5, 2}, {.uses_gravity = c.uses_gravity});
        auto& rb = *o.get_component<RigidBody>();
        run_steps(10);
        rb.set_use_gravity(c.switch_to);
        if (!c.switch_to) rb.set_velocity({});
        Vec3 before = o.transform().position();
        run_steps(100);
        Vec3 after = o.transform().position();
        if (c.falls) {
            EXPECT_LT(after.y, before.y - 15.0f);  // about g t^2 / 2 = 19.6 over 2 s
        } else {
            EXPECT_EQ(after, before);
            EXPECT_EQ(rb.velocity(), Vec3{});
        }
        TearDown();
    }
}

TEST_F(PhysicsTest, ImpulseChangesVelocityByImpulseOverMass) {
    struct Case {
        float mass;
        bool is_kinematic;
        bool after_step;  // once Bullet holds the body, or before its first step
    } cases[] = {{1, false, true},
                 {2, false, true},
                 {70, false, false},
                 {0.5f, false, false},
                 {5, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "mass " << c.mass << (c.is_kinematic ? " kinematic" : ""));
        SetUp();
        SceneObject& o =
            ball("Partical", {0, 0, 0},
                 {.mass = c.mass, .is_kinematic = c.is_kinematic, .uses_gravity = false});
        auto& rb = *o.get_component<RigidBody>();
        rb.set_velocity({1, 0, 3});
        if (c.after_step) run_steps(1);
        Vec3 v0 = rb.velocity();
        rb.add_impulse({0, 0, 100});
        Vec3 v1 = rb.velocity();
        float want = c.is_kinematic ? 0.0f : 100.0f / c.mass;
        EXPECT_NEAR(v1.z - v0.z, want, want * 1e-5f);
        EXPECT_EQ(v1.x, v0.x);
        EXPECT_EQ(v1.y, v0.y);
        run_steps(1);
        float z =
            c.is_kinematic ? 0.0f : (c.after_step ? 3.0f * 0.02f : 0.0f) + (3.0f + want) * 0.02f;
        EXPECT_NEAR(o.transform().position().z, z, 1e-4f);
        TearDown();
    }
}

// The flight lift's contact test: radius 0.9 around the hero.
TEST_F(PhysicsTest, OverlapSphereFindsTouchingWallsAndSkipsVolumes) {
    struct Case {
        float wall_distance;
        bool include_triggers;
        std::vector<std::string> found;
    } cases[] = {
        {0.85f, false, {"Wall"}},
        {0.95f, false, {}},
        {0.85f, true, {"Goal", "Wall"}},
        {0.95f, true, {"Goal"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.wall_distance << (c.include_triggers ? " with volumes" : ""));
        SetUp();
        volume("Goal", {0, 0, 0}, {3, 3, 3});
        // A wall 0.2 thick whose near face is wall_distance from the centre, turned in its own
        // plane so that its box is not aligned with the world's axes.
        SceneObject& wall = world().create_object("Wall");
        wall.transform().set_rotation(Quat::angle_axis(30, Vec3::forward()));
        wall.transform().set_position({0, 0, c.wall_distance + 0.1f});
        wall.add_component<BoxCollider>(BoxColliderDef{.size = {4, 4, 0.2f}});
        std::vector<Collider*> found;
        size_t n = physics().overlap_sphere({0, 0, 0}, 0.9f, found, c.include_triggers);
        std::vector<std::string> names;
        for (Collider* col : found) names.push_back(col->object().name());
        EXPECT_EQ(names, c.found);
        EXPECT_EQ(n, c.found.size());
        TearDown();
    }
}

// Runs a callback on its object before each physics step, as the game's components do.
struct EachStep : Component {
    std::function<void(SceneObject&)> act;
    void on_physics_step() override { act(object()); }
};

// A ball resting on the ground falls asleep when what is done to it each step moves nothing:
// its own velocity set again (an idle enemy), its pose written again. A real push or move keeps
// it awake, and wakes it once asleep.
TEST_F(PhysicsTest, ARestingBodySleepsUnlessSomethingReallyMovesIt) {
    using Act = std::function<void(SceneObject&)>;
    auto body = [](SceneObject& o) { return o.get_component<RigidBody>(); };
    struct Case {
        const char* what;
        Act act;
        bool sleeps;
    } cases[] = {
        {"nothing", [](SceneObject&) {}, true},
        {"its own velocity, level",
         [&](SceneObject& o) {
             body(o)->set_velocity({0, body(o)->velocity().y, 0});
         },
         true},
        {"zero velocity", [&](SceneObject& o) { body(o)->set_velocity({}); }, true},
        {"its own pose",
         [](SceneObject& o) {
             o.transform().set_position(o.transform().position());
             o.transform().set_rotation(o.transform().rotation());
         },
         true},
        {"a push",
         [&](SceneObject& o) {
             body(o)->set_velocity({0.5f, 0, 0});
         },
         false},
        {"a move",
         [](SceneObject& o) {
             o.transform().translate({0.01f, 0, 0});
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        SceneObject& ground = place("Ground", {0, -0.5f, 0});
        ground.add_component<BoxCollider>(BoxColliderDef{.size = {200, 1, 200}});
        SceneObject& b =
            ball("Ball", {0, 0.5f, 0}, {.uses_gravity = true, .is_rotation_locked = true});
        b.add_component<EachStep>().act = c.act;
        run_steps(300);  // Bullet puts a body to sleep after 2 s at rest
        RigidBody& rb = *b.get_component<RigidBody>();
        EXPECT_EQ(rb.is_sleeping(), c.sleeps);
        if (c.sleeps) {
            b.get_component<EachStep>()->act = [](SceneObject&) {};
            const Vec3 at = b.transform().position();
            rb.set_velocity({0, 0, 2});
            EXPECT_FALSE(rb.is_sleeping());
            run_steps(10);
            EXPECT_GT(b.transform().position().z, at.z + 0.2f);
        }
        TearDown();
    }
}

// A body or a volume moved by its transform after the last step is found where it is now, not
// where the step left it, by a query before the next step; a body of two parts by its far part
// too.
TEST_F(PhysicsTest, OverlapSphereFindsABodyWhereItWasMovedSinceTheStep) {
    enum class Kind { Ball, TwoParts, Volume };
    struct Case {
        const char* what;
        Kind kind;
        bool kinematic;
        float far_part;  // along x, where the query looks beside the moved thing
    } cases[] = {
        {"dynamic ball", Kind::Ball, false, 0},
        {"kinematic ball", Kind::Ball, true, 0},
        {"kinematic, two parts: a ball 3 along beside a unit box", Kind::TwoParts, true, 3},
        {"a volume, a unit box", Kind::Volume, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        SceneObject& b =
            c.kind == Kind::Ball
                ? ball("Ball", {0, 0, 0}, {.is_kinematic = c.kinematic, .uses_gravity = false})
            : c.kind == Kind::Volume ? volume("Ball", {0, 0, 0}, {1, 1, 1})
                                     : place("Ball", {0, 0, 0});
        if (c.kind == Kind::TwoParts) {
            b.add_component<RigidBody>(RigidBodyDef{.is_kinematic = true, .uses_gravity = false});
            b.add_component<BoxCollider>(BoxColliderDef{.size = {1, 1, 1}});
            b.add_component<SphereCollider>(
                SphereColliderDef{.radius = 0.5f, .center = {c.far_part, 0, 0}});
        }
        const bool volumes = c.kind == Kind::Volume;
        run_steps(2);
        std::vector<Collider*> found;
        for (int round = 0; round < 2; ++round) {
            const Vec3 to{10.0f * static_cast<float>(round + 1), 0, 0};
            const Vec3 from{10.0f * static_cast<float>(round), 0, 0};
            b.transform().set_position(to);
            const Vec3 beside = to + Vec3{c.far_part + 1.2f, 0, 0};
            EXPECT_EQ(physics().overlap_sphere(beside, 0.9f, found, volumes), 1u);
            EXPECT_EQ(physics().overlap_sphere(from, 0.9f, found, volumes), 0u);
            if (volumes) {
                EXPECT_EQ(physics().overlap_sphere(beside, 0.9f, found, false), 0u);
            }
            run_steps(1);
            EXPECT_EQ(physics().overlap_sphere(to, 0.9f, found, volumes), 1u);
        }
        TearDown();
    }
}

// Spheres along a line, asked for at once, find for each sphere what a query of that sphere
// alone finds: walls turned off the axes, a volume, a body and a volume moved since the step and
// a body at rest, with and without volumes.
TEST_F(PhysicsTest, OverlapSpheresFindWhatEachSphereFindsAlone) {
    for (int i = 0; i < 6; ++i) {
        SceneObject& wall = world().create_object("Wall" + std::to_string(i));
        wall.transform().set_rotation(Quat::angle_axis(17.0f * static_cast<float>(i), {1, 1, 0}));
        wall.transform().set_position(
            {1.5f * static_cast<float>(i), 0.3f * static_cast<float>(i % 3), 1.2f});
        wall.add_component<BoxCollider>(BoxColliderDef{.size = {0.8f, 2, 0.3f}});
    }
    volume("Goal", {4, 0, 0}, {2, 2, 2});
    SceneObject& gate = volume("Gate", {0, 0, 20}, {1, 1, 1});
    SceneObject& moved = ball("Moved", {0, 0, 0}, {.is_kinematic = true, .uses_gravity = false});
    ball("Resting", {7, 0, 0.5f});
    run_steps(2);
    moved.transform().set_position({2.5f, 0, 1.6f});  // off the probes' box, within reach
    gate.transform().set_position({7.5f, 0, 0.7f});

    std::vector<Vec3> probes;
    for (int i = 0; i <= 20; ++i) probes.push_back({0.45f * static_cast<float>(i), 0.1f, 0.7f});
    for (bool triggers : {false, true}) {
        SCOPED_TRACE(triggers ? "with volumes" : "without volumes");
        std::vector<Collider*> all, alone;
        std::vector<size_t> ends;
        const size_t n = physics().overlap_spheres(probes, 0.6f, all, ends, triggers);
        ASSERT_EQ(ends.size(), probes.size());
        EXPECT_EQ(n, all.size());
        size_t begin = 0, found = 0;
        for (size_t i = 0; i < probes.size(); ++i) {
            SCOPED_TRACE(i);
            physics().overlap_sphere(probes[i], 0.6f, alone, triggers);
            EXPECT_EQ(std::vector<Collider*>(all.begin() + begin, all.begin() + ends[i]), alone);
            found += alone.size();
            begin = ends[i];
        }
        EXPECT_GT(found, probes.size());  // the line does pass things
    }
    LogCapture capture;
    std::vector<Collider*> out;
    std::vector<size_t> ends;
    const Vec3 bad[] = {{0, 0, 0}, {std::numeric_limits<float>::infinity(), 0, 0}};
    EXPECT_EQ(physics().overlap_spheres(bad, 0.6f, out, ends), 0u);
    EXPECT_EQ(ends, (std::vector<size_t>{0, 0}));
    EXPECT_TRUE(
        capture.has_error("physics: overlap spheres with radius 0.6 ask for finite "
                          "centres and a radius of at least 0; nothing found"));
}

// A static wall three levels down a chain is found where every kind of write puts it, by the
// query and by the step, however many writes come between two looks and whichever of the
// chain's world values were read in between.
TEST_F(PhysicsTest, AColliderFollowsEveryWriteToItsChain) {
    using Change = std::function<void(SceneObject & top, SceneObject & mid, SceneObject & wall,
                                      SceneObject & other)>;
    struct Case {
        const char* what;
        Change change;
        Vec3 now;  // the wall's world position after the change
    } cases[] = {
        {"its own position",
         [](SceneObject&, SceneObject&, SceneObject& w, SceneObject&) {
             w.transform().set_position({10, 0, 0});
         },
         {10, 0, 0}},
        {"its parent's",
         [](SceneObject&, SceneObject& m, SceneObject&, SceneObject&) {
             m.transform().set_local_position({10, 0, 0});
         },
         {10, 0, 0}},
        {"the top's, the chain's world values never read",
         [](SceneObject& t, SceneObject&, SceneObject&, SceneObject&) {
             t.transform().set_local_position({10, 0, 0});
         },
         {10, 0, 0}},
        {"the parent's and then the top's, the parent read between",
         [](SceneObject& t, SceneObject& m, SceneObject&, SceneObject&) {
             m.transform().set_local_position({4, 0, 0});
             (void)m.transform().position();
             t.transform().set_local_position({6, 0, 0});
         },
         {10, 0, 0}},
        {"the top turned half round",
         [](SceneObject& t, SceneObject&, SceneObject&, SceneObject&) {
             t.transform().set_local_position({5, 0, 0});
             t.transform().set_rotation(Quat::angle_axis(180, Vec3::up()));
         },
         {5, 0, 0}},
        {"a new parent elsewhere, the local pose kept",
         [](SceneObject&, SceneObject&, SceneObject& w, SceneObject& o) {
             w.set_parent(&o, false);
         },
         {10, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        SceneObject& top = world().create_object("Top");
        SceneObject& mid = world().create_object("Mid", &top);
        SceneObject& wall = world().create_object("Wall", &mid);
        wall.add_component<Probe>();
        wall.add_component<BoxCollider>(BoxColliderDef{.size = {1, 1, 1}});
        SceneObject& other = world().create_object("Other");
        other.transform().set_position({10, 0, 0});
        std::vector<Collider*> found;
        ASSERT_EQ(physics().overlap_sphere({0, 0, 0}, 0.2f, found), 1u);
        run_steps(1);

        c.change(top, mid, wall, other);
        EXPECT_EQ(physics().overlap_sphere({0, 0, 0}, 0.2f, found), 0u);
        EXPECT_EQ(physics().overlap_sphere(c.now, 0.2f, found), 1u);
        // The step sees it there too: a ball dropped onto it lands on it.
        SceneObject& b = ball("Ball", c.now + Vec3{0, 1.5f, 0}, {.uses_gravity = true});
        run_steps(60);
        EXPECT_NEAR(b.transform().position().y, c.now.y + 1.0f, 0.05f);
        EXPECT_EQ(collapsed(heard_by("Wall", "Ball")), "collision");
        TearDown();
    }
}

// A ball creeping up on a wall: Bullet keeps the pair, within its margin, for steps before they
// really meet, the same pair step after step; the entry comes at the first step they overlap.
TEST_F(PhysicsTest, ACollisionStartsWhenTheBodiesFirstReallyOverlap) {
    place("Wall", {0, 0, 0}).add_component<BoxCollider>();
    SceneObject& car = ball("Car", {0, 0, -1.2f}, {.is_kinematic = true, .uses_gravity = false});
    int first_overlap = -1;
    for (int i = 1; i <= 40; ++i) {
        car.transform().set_position({0, 0, -1.2f + 0.01f * i});
        if (first_overlap < 0 && -1.2f + 0.01f * i > -1.0f) first_overlap = i;
        run_steps(1);
    }
    ASSERT_EQ(heard_by("Wall", "Car").size(), 1u) << collapsed(heard_by("Wall", "Car"));
    const Heard* hit = first("Wall", "collision");
    // Within a step of where the boxes' faces cross (Bullet rounds their edges by its margin).
    EXPECT_NEAR(static_cast<double>(hit->step), static_cast<double>(first_overlap), 1.0);
    EXPECT_EQ(collapsed(heard_by("Car", "Wall")), "collision");
}

// Each kind of contact goes only to the components that override its callback, and to each of
// them on an object that also carries components hearing other kinds.
TEST_F(PhysicsTest, EachKindOfContactReachesWhatHearsIt) {
    struct Counts {
        int enter = 0, stay = 0, exit = 0;
    };
    static Counts exits_only, stays_only;
    exits_only = stays_only = {};
    struct ExitsOnly : Component {
        void on_trigger_exit(Collider&) override { ++exits_only.exit; }
    };
    struct StaysOnly : Component {
        void on_trigger_stay(Collider&) override { ++stays_only.stay; }
    };
    SceneObject& gate = world().create_object("Gate");
    gate.add_component<ExitsOnly>();
    gate.add_component<BoxCollider>(BoxColliderDef{.size = {2, 2, 2}, .is_trigger = true});
    SceneObject& hero = ball("Hero", {0, 0, -3});
    hero.add_component<StaysOnly>();
    hero.add_component<Mover>().step = {0, 0, 0.1f};
    run_steps(60);
    EXPECT_EQ(exits_only.exit, 1);
    EXPECT_NEAR(stays_only.stay, 30, 2);
    EXPECT_EQ(collapsed(heard_by("Hero", "Gate")).substr(0, 11), "enter stay*") << "the Probe";
}

// A ball dropped on the ground: one collision entry on landing, none while it rests.
TEST_F(PhysicsTest, CollisionEntryOncePerContactStart) {
    SceneObject& ground = place("Ground", {0, -0.5f, 0});
    ground.add_component<BoxCollider>(BoxColliderDef{.size = {20, 1, 20}});
    SceneObject& b = ball("Ball", {0, 2, 0}, {.uses_gravity = true});
    run_steps(200);
    EXPECT_EQ(heard_by("Ball"), std::vector<std::string>{"collision"});
    EXPECT_EQ(heard_by("Ground"), std::vector<std::string>{"collision"});
    EXPECT_NEAR(b.transform().position().y, 0.5f, 0.05f);  // resting on top

    b.transform().set_position({0, 3, 0});  // lifted away: a new contact starts when it lands
    run_steps(100);
    EXPECT_EQ(collapsed(heard_by("Ball")), "collision*2");
    EXPECT_EQ(collapsed(heard_by("Ground")), "collision*2");
}

TEST_F(PhysicsTest, NothingAdvancesAtTimeScaleZero) {
    volume("Volume", {0, 0, 0}, {2, 2, 2});
    SceneObject& b = ball("Ball", {0, 0, 0}, {.uses_gravity = true});
    run_steps(2);
    heard.clear();
    time().time_scale = 0;
    Vec3 at = b.transform().position();
    Vec3 v = b.get_component<RigidBody>()->velocity();
    uint64_t steps = world().physics_steps();
    for (int i = 0; i < 120; ++i) world().run_frame();
    EXPECT_EQ(world().physics_steps(), steps);
    EXPECT_EQ(b.transform().position(), at);
    EXPECT_EQ(b.get_component<RigidBody>()->velocity(), v);
    EXPECT_TRUE(heard.empty());
    time().time_scale = 1;
    run_steps(1);
    EXPECT_LT(b.transform().position().y, at.y);
}

// A pile of bodies, a kinematic sweeper and a volume that kicks what stays in it.
struct Kicker : Component {
    void on_trigger_stay(Collider& other) override {
        if (RigidBody* rb = other.body()) rb->add_impulse({0, 0.3f, 0.1f});
    }
};

uint64_t build_run_and_hash() {
    SceneObject& ground = world().create_object("Ground");
    ground.transform().set_position({0, -0.5f, 0});
    ground.add_component<BoxCollider>(BoxColliderDef{.size = {40, 1, 40}});
    SceneObject& kick = world().create_object("Kick");
    kick.transform().set_position({2, 0.5f, 0});
    kick.add_component<BoxCollider>(BoxColliderDef{.size = {2, 1, 2}, .is_trigger = true});
    kick.add_component<Kicker>();
    SceneObject& sweeper = world().create_object("Sweeper");
    sweeper.transform().set_position({-8, 0.5f, 0});
    sweeper.add_component<RigidBody>(RigidBodyDef{.is_kinematic = true});
    sweeper.add_component<BoxCollider>(BoxColliderDef{.size = {1, 1, 6}});
    sweeper.add_component<Mover>().step = {0.02f, 0, 0};
    for (int i = 0; i < 24; ++i) {
        SceneObject& o = world().create_object("Body" + std::to_string(i));
        o.transform().set_position({static_cast<float>(i % 4) * 0.9f - 1.5f,
                                    1.0f + static_cast<float>(i / 4) * 1.1f,
                                    static_cast<float>(i % 3) * 0.7f - 0.7f});
        o.transform().set_euler_angles({static_cast<float>(i * 17), static_cast<float>(i * 31), 0});
        o.add_component<RigidBody>(RigidBodyDef{.mass = 1.0f + static_cast<float>(i % 5)});
        if (i % 3 == 0) o.add_component<BoxCollider>(BoxColliderDef{.size = {0.8f, 0.6f, 0.7f}});
        if (i % 3 == 1) o.add_component<SphereCollider>(SphereColliderDef{.radius = 0.4f});
        if (i % 3 == 2)
            o.add_component<CapsuleCollider>(
                CapsuleColliderDef{.radius = 0.3f, .height = 1.2f, .center = {0, 0.2f, 0}});
    }
    uint64_t target = world().physics_steps() + 1000;
    while (world().physics_steps() < target) world().run_frame();
    uint64_t h = 0xcbf29ce484222325ull;
    auto mix = [&](float f) { h = (h ^ std::bit_cast<uint32_t>(f)) * 0x100000001b3ull; };
    for (SceneObject* o : world().roots()) {
        Vec3 p = o->transform().position();
        Quat q = o->transform().rotation();
        for (float f : {p.x, p.y, p.z, q.x, q.y, q.z, q.w}) mix(f);
    }
    return h;
}

TEST_F(PhysicsTest, SameSceneAndInputsGiveBitIdenticalTransforms) {
    uint64_t first_run = build_run_and_hash();
    SceneObject* body = world().find("Body5");
    ASSERT_NE(body, nullptr);
    EXPECT_NE(body->transform().position().y, 1.0f + 1.1f);  // it did move
    world().clear();
    time().reset();
    uint64_t second_run = build_run_and_hash();
    EXPECT_EQ(first_run, second_run);
}

// Bad content never reaches Bullet: an error line names the object and the object stays out.
TEST_F(PhysicsTest, BadContentIsReportedAndKeptOutOfTheWorld) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        std::function<void(SceneObject&)> spoil;
        const char* says;
    } cases[] = {
        {"negative box size",
         [](SceneObject& o) {
             o.add_component<BoxCollider>(BoxColliderDef{.size = {1, -2, 1}});
         },
         "size"},
        {"negative sphere radius",
         [](SceneObject& o) {
             o.add_component<SphereCollider>(SphereColliderDef{.radius = -0.5f});
         },
         "radius"},
        {"negative capsule height",
         [](SceneObject& o) { o.add_component<CapsuleCollider>(CapsuleColliderDef{.height = -1}); },
         "height"},
        {"negative capsule radius",
         [](SceneObject& o) { o.add_component<CapsuleCollider>(CapsuleColliderDef{.radius = -1}); },
         "radius"},
        {"negative mass",
         [](SceneObject& o) {
             o.add_component<RigidBody>(RigidBodyDef{.mass = -70});
             o.add_component<BoxCollider>();
         },
         "mass"},
        {"size made negative in the world",
         [](SceneObject& o) {
             auto& box = o.add_component<BoxCollider>();
             PhysicsTest::run_steps(1);
             box.set_size({-1, 1, 1});
         },
         "size"},
        {"scaled past the world's size",
         [](SceneObject& o) {
             o.transform().set_local_scale({1e6f, 1, 1});
             o.add_component<RigidBody>();
             o.add_component<BoxCollider>();
         },
         "across"},
        {"position not a number",
         [nan](SceneObject& o) {
             o.add_component<RigidBody>();
             o.add_component<SphereCollider>();
             o.transform().set_position({nan, 0, 0});
         },
         "position"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        LogCapture capture;
        SceneObject& parent = world().create_object("Level");
        SceneObject& bad = world().create_object("Bad", &parent);
        bad.transform().set_position({0, 1, 0});
        c.spoil(bad);
        ball("Good", {3, 1, 0}, {.uses_gravity = true});
        run_steps(50);
        bool named = false;
        for (auto& line : capture.lines())
            named = named || (line.kind == LogKind::Error &&
                              line.text.find("/Level/Bad") != std::string::npos &&
                              line.text.find(c.says) != std::string::npos);
        EXPECT_TRUE(named);
        for (auto& comp : bad.components()) {
            if (auto* col = dynamic_cast<Collider*>(comp.get())) {
                EXPECT_FALSE(col->is_in_world());
            }
        }
        if (auto* rb = bad.get_component<RigidBody>()) {
            EXPECT_FALSE(rb->is_in_world());
        }
        EXPECT_EQ(physics().object_count(), 1u);                          // only the good ball
        EXPECT_LT(world().find("Good")->transform().position().y, 0.0f);  // the rest goes on
        TearDown();
    }
}

TEST_F(PhysicsTest, ContentSetsFieldsByTheirNames) {
    auto doc = std::make_shared<Json>(Json::parse(R"({"objects": [
        {"name": "Hero", "tag": "Player", "position": [0, 0, 0], "components": [
            {"type": "RigidBody", "mass": 70, "isKinematic": true, "useGravity": false},
            {"type": "CapsuleCollider", "radius": 0.4, "height": 1.8, "center": [0, 0.9, 0]}]},
        {"name": "Goal", "position": [0, 1, 3], "components": [
            {"type": "BoxCollider", "size": [2, 2, 2], "isTrigger": true},
            {"type": "SphereCollider", "radius": 0.25, "center": [0, 0, 1]}]}]})"));
    LogCapture capture;
    EXPECT_EQ(build_scene(world(), "test.json", doc), 0);
    SceneObject* hero = world().find("Hero");
    ASSERT_NE(hero, nullptr);
    auto* rb = hero->get_component<RigidBody>();
    auto* capsule = hero->get_component<CapsuleCollider>();
    ASSERT_TRUE(rb && capsule);
    EXPECT_EQ(rb->mass(), 70.0f);
    EXPECT_TRUE(rb->is_kinematic());
    EXPECT_FALSE(rb->uses_gravity());
    EXPECT_EQ(capsule->radius(), 0.4f);
    EXPECT_EQ(capsule->height(), 1.8f);
    EXPECT_EQ(capsule->center(), (Vec3{0, 0.9f, 0}));
    SceneObject* goal = world().find("Goal");
    EXPECT_TRUE(goal->get_component<BoxCollider>()->is_trigger());
    EXPECT_EQ(goal->get_component<BoxCollider>()->size(), (Vec3{2, 2, 2}));
    EXPECT_EQ(goal->get_component<SphereCollider>()->center(), (Vec3{0, 0, 1}));
    const ComponentType* type = registry().find("RigidBody");
    ASSERT_NE(type, nullptr);
    EXPECT_NE(type->operation("set_kinematic"), nullptr);
    register_physics_types();  // a second call changes nothing
    EXPECT_EQ(registry().find("RigidBody"), type);
}

}  // namespace
