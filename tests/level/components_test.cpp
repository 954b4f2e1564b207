// The level's small components on tiny scenes: the typewriter, the clock, traffic stop, horn and
// wheels, the gate, the arrow, hit effects, and the path follower and minimap packages.
#include <gtest/gtest.h>

#include <string>

#include "level/ArrowController.hpp"
#include "level/Dialough.hpp"
#include "level/EnemyMarker.hpp"
#include "level/Gate.hpp"
#include "level/Instruction.hpp"
#include "level/TimeController.hpp"
#include "level/avoidtrafic.hpp"
#include "level/hitfx.hpp"
#include "level/playhorn.hpp"
#include "level/rotatetyre.hpp"
#include "platform/content.hpp"
#include "platform/packages/character.hpp"
#include "platform/packages/minimap.hpp"
#include "platform/packages/path_follower.hpp"
#include "shell/SavedKeys.hpp"
#include "tests/support/game_fixture.hpp"
#include "tests/support/traffic.hpp"

namespace sky {
namespace {

using testing::GameTest;
using ComponentsTest = GameTest;

// Gravity is off, so a body stays where a test puts it and moves between volumes by being
// repositioned. It is still a dynamic body, so a test can also throw it by setting a velocity.
SceneObject& body(const char* name, Vec3 at, const char* tag = "Untagged") {
    SceneObject& o = world().create_object(name);
    o.set_tag(tag);
    o.transform().set_position(at);
    o.add_component<RigidBody>(RigidBodyDef{.mass = 70, .uses_gravity = false});
    o.add_component<SphereCollider>(SphereColliderDef{.radius = 0.5f});
    return o;
}

// The first character shows during the call itself and each later one after a wait, so a text of n
// characters is full after n - 1 waits. The routine lives on until n + 1 waits have passed, which
// the live routine count shows.
TEST_F(ComponentsTest, TypewriterShowsOneCodeUnitPerWait) {
    struct Case {
        const char* text;
        float pause;
        int frames_to_full;  // after the call
        // Also counted from the call. "abc" takes 3 + 1 waits of one frame, so 4; the ten digits
        // take 11 waits of 30 frames, so 330; the empty text still takes one wait.
        int frames_to_end;
    } cases[] = {
        {"abc", 0.0001f, 2, 4},
        {"", 0.0001f, 0, 1},
        {"0123456789", 0.5f, 270, 330},  // each wait rounds up to whole frames
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        world().clear();
        SceneObject& o = world().create_object("Text");
        auto& field = o.add_component<Text>();
        auto& typer = o.add_component<Dialough>();
        typer.DlgBar_Text = &field;
        typer.TimePause = c.pause;
        // The field starts switched off so that the check after the call proves ShowDlgBar turns
        // it on.
        field.set_enabled(false);
        frames(1);
        // Counted before the call, so the checks below measure just the typing routine, whatever
        // else is running.
        const size_t before = world().routines().live();
        typer.ShowDlgBar(c.text);
        EXPECT_TRUE(field.enabled());
        EXPECT_EQ(field.text, std::string(c.text).substr(0, 1));
        // The empty text is full at once, and its count of 0 would otherwise ask for -1 frames
        // here.
        if (c.frames_to_full > 0) {
            frames(c.frames_to_full - 1);
            EXPECT_LT(field.text.size(), std::string(c.text).size());
            frames(1);
        }
        EXPECT_EQ(field.text, c.text);
        // Stops one frame short of the end: the text is complete but the routine must still be
        // live. For "abc" that is 4 - 2 - 1 = 1 frame, for the empty text 0.
        frames(c.frames_to_end - c.frames_to_full - 1);
        EXPECT_EQ(world().routines().live(), before + 1);
        frames(1);
        EXPECT_EQ(world().routines().live(), before);
        EXPECT_EQ(field.text, c.text);
    }
}

// Typing goes by UTF-16 code units while the field holds UTF-8, so a character made of two units
// must not appear half written.
TEST_F(ComponentsTest, TypewriterKeepsTheTextFieldValidUtf8) {
    SceneObject& o = world().create_object("Text");
    auto& field = o.add_component<Text>();
    auto& typer = o.add_component<Dialough>();
    typer.DlgBar_Text = &field;
    typer.ShowDlgBar("\xC3\xA9\xF0\x9F\x9A\x91!");  // é, an ambulance (two code units), !
    // Seven bytes become four units: one for the accented letter, two for the ambulance, one for
    // the exclamation mark.
    EXPECT_EQ(typer.CharText.size(), 4u);
    EXPECT_EQ(field.text, "\xC3\xA9");
    frames(1);
    EXPECT_EQ(field.text, "\xC3\xA9");  // the first half waits for the second
    frames(1);
    EXPECT_EQ(field.text, "\xC3\xA9\xF0\x9F\x9A\x91");
}

// Both parts drop their fractions instead of rounding: 125.7 s is 2 whole minutes and 5.7 s, shown
// as 02:05, and 59.99 s stays at 00:59 and does not reach 01:00.
TEST_F(ComponentsTest, ClockTruncatesMinutesAndSeconds) {
    struct Case {
        float left;
        const char* shown;
    } cases[] = {{90, "01:30"},     {125.7f, "02:05"}, {0.4f, "00:00"}, {60, "01:00"},
                 {59.99f, "00:59"}, {9.9f, "00:09"},   {10, "00:10"},   {69, "01:09"}};
    // Saved before the clock exists, because the clock picks its entry when it starts. With ten
    // entries, level 13 leaves remainder 3, whose 45 s no other entry shares, so 00:45 proves the
    // choice.
    saved_values().set(keys::Levels, 13);
    SceneObject& o = world().create_object("Clock");
    auto& text = o.add_component<Text>();
    auto& timer = o.add_component<TimeController>();
    timer.timecounterText = &text;
    timer.timeToCompleteLevels = {90, 100, 110, 45, 130, 140, 150, 160, 170, 180};
    frames(1);
    EXPECT_EQ(timer.remainder, 3);  // "Levels" 13 uses entry 3
    EXPECT_EQ(text.text, "00:45");
    for (const Case& c : cases) {
        timer.timeToCompleteLevel = c.left;
        frames(1);
        EXPECT_EQ(text.text, c.shown) << c.left;
        EXPECT_EQ(timer.timeToCompleteLevel, c.left);  // waiting: no countdown before OK
    }
}

// The pointers refer to objects and components the world owns, so they are good only until the
// world is cleared.
struct Car {
    SceneObject* car;
    SceneObject* wheel;
    avoidtrafic* traffic;
    PathFollower* follower;
};

Car make_car(const char* name, Vec3 at) {
    testing::TrafficCar t = testing::make_traffic_car(name, at, 100, 6);
    SceneObject& wheel = world().create_object("Wheel", t.car);
    // The wheel is linked to the car's volume object, not to the car itself.
    wheel.add_component<rotatetyre>().mycar = t.volume;
    return {t.car, &wheel, t.traffic, t.follower};
}

// The two cars stand 100 units apart, so the hero reaches CarB alone. CarA is there to show that
// the horn is looked up by name across the scene, and that a car nobody is near keeps driving.
TEST_F(ComponentsTest, HeroNearACarStopsItHonksTheFirstHornAndHoldsTheWheels) {
    Car first = make_car("CarA", {100, 0, 0});
    Car car = make_car("CarB", {0, 0, 0});
    SceneObject& hero = body("Hero", {0, 0, -40}, "Player");
    body("Crate", {0, 0, 0});  // another body in the volume: ignored
    frames(2);
    EXPECT_TRUE(car.traffic->walk);
    // A rolling wheel turns 10 degrees a frame. The angle is read early in the run, before it has
    // grown large enough for the Euler x value to fold back.
    const float angle = car.wheel->transform().local_euler_angles().x;
    frames(1);
    EXPECT_NEAR(car.wheel->transform().local_euler_angles().x - angle, 10.0f, 0.01f);

    const uint64_t played = audio().played_total();
    // The car has been driving since the start, so the hero is put at its present position, not at
    // the origin. The volume notices on the next frame.
    hero.transform().set_position(car.car->transform().position());
    frames(1);
    EXPECT_FALSE(car.traffic->walk);
    EXPECT_TRUE(car.follower->is_paused());
    ASSERT_EQ(audio().played_total(), played + 1);
    EXPECT_EQ(audio().last_played()->clip, "horn");
    EXPECT_EQ(audio().last_played()->object, first.car->path() + "/horn");  // by name: the first
    EXPECT_TRUE(audio().last_played()->is_one_shot);
    EXPECT_NEAR(audio().last_played()->volume, 0.7f, 1e-6f);
    const Vec3 held = car.car->transform().position();
    const Vec3 held_wheel = car.wheel->transform().local_euler_angles();
    frames(60);
    EXPECT_EQ(car.car->transform().position(), held);
    EXPECT_EQ(car.wheel->transform().local_euler_angles(), held_wheel);
    EXPECT_TRUE(first.traffic->walk);

    hero.transform().set_position({0, 0, -40});
    frames(1);
    EXPECT_TRUE(car.traffic->walk);
    EXPECT_FALSE(car.follower->is_paused());
    // Compared as quaternions because the Euler x angle no longer has to grow steadily by now.
    const Quat before = car.wheel->transform().local_rotation();
    frames(1);
    EXPECT_GT(car.car->transform().position().z, held.z);
    const Quat turned = car.wheel->transform().local_rotation();
    // The dot product of two unit quaternions is the cosine of half the angle between them, so 10
    // degrees gives cos 5, about 0.996. The absolute value is needed since q and -q are the same
    // rotation.
    EXPECT_NEAR(std::fabs(before.x * turned.x + before.y * turned.y + before.z * turned.z +
                          before.w * turned.w),
                std::cos(5.0f * 3.14159265f / 180.0f), 1e-4f);  // 10 degrees between them
}

// The gate keeps no count of who is inside: one body leaving closes it, though B still stands in
// the volume.
TEST_F(ComponentsTest, GateClosesOnAnyExitEvenWithABodyStillInside) {
    SceneObject& gate = world().create_object("Gate");
    auto& anm = gate.add_component<Animator>();
    anm.declare("IsOpen");
    gate.add_component<BoxCollider>(BoxColliderDef{.size = {6, 4, 4}, .is_trigger = true});
    gate.add_component<Gate>().anm = &anm;
    SceneObject& a = body("A", {0, 0, -20});
    SceneObject& b = body("B", {0, 0, 20});
    frames(1);
    // The volume reaches 3 units to either side, and the two spheres of radius 0.5 stand 2 apart,
    // so both are inside without pushing each other out.
    a.transform().set_position({1, 0, 0});
    b.transform().set_position({-1, 0, 0});
    frames(1);
    EXPECT_TRUE(anm.get_bool("IsOpen"));
    a.transform().set_position({0, 0, -20});
    frames(1);
    EXPECT_FALSE(anm.get_bool("IsOpen"));
}

// East and North take turns being active, so each check has one candidate at most. With none left,
// the arrow keeps its last heading and does not snap back to a default.
TEST_F(ComponentsTest, ArrowFacesTheFirstActiveArrowObjectAndKeepsItsWayWithoutOne) {
    SceneObject& arrow = world().create_object("Arrow");
    arrow.add_component<ArrowController>();
    SceneObject& east = world().create_object("East");
    east.set_tag("Arrow");
    east.transform().set_position({10, 0, 0});
    SceneObject& north = world().create_object("North");
    north.set_tag("Arrow");
    north.transform().set_position({0, 0, 10});
    north.set_active(false);
    frames(1);
    EXPECT_EQ(device().sleep_timeout(), SleepTimeout::NeverSleep);
    EXPECT_LT(distance(arrow.transform().forward(), {1, 0, 0}), 1e-4f);
    east.set_active(false);
    north.set_active(true);
    frames(1);
    EXPECT_LT(distance(arrow.transform().forward(), {0, 0, 1}), 1e-4f);
    north.set_active(false);
    frames(1);
    EXPECT_EQ(arrow.get_component<ArrowController>()->GetActiveCheckPoint(), nullptr);
    EXPECT_LT(distance(arrow.transform().forward(), {0, 0, 1}), 1e-4f);
}

TEST_F(ComponentsTest, ArrowTakesTheNearestOfSeveralAndAFallenEnemysMarkGoesOff) {
    SceneObject& arrow = world().create_object("Arrow");
    arrow.add_component<ArrowController>();
    // Builds an enemy with its mark as a child, so the mark sits at the enemy's position and can
    // be found by the arrow tag and on the map. The returned health lets the test fell the enemy.
    auto enemy = [](const char* name, Vec3 at) -> Health& {
        SceneObject& e = world().create_object(name);
        e.transform().set_position(at);
        Health& h = e.add_component<Health>();
        SceneObject& mark = world().create_object("Marker", &e);
        mark.set_tag("Arrow");
        mark.add_component<EnemyMarker>();
        mark.add_component<MinimapItem>().icon = "enemy";
        return h;
    };
    enemy("Far", {0, 0, 30});
    Health& near = enemy("Near", {-8, 0, 0});
    frames(1);
    EXPECT_LT(distance(arrow.transform().forward(), {-1, 0, 0}), 1e-4f);
    EXPECT_EQ(MinimapItem::live().size(), 2u);
    near.health = 0;
    frames(1);  // the mark sees its enemy fallen and goes off
    frames(1);
    EXPECT_FALSE(at("/Near/Marker").active_self());
    // Switching the mark's object off also takes its item out of the live list, leaving the far
    // enemy's, to which the arrow now turns.
    EXPECT_EQ(MinimapItem::live().size(), 1u);
    EXPECT_LT(distance(arrow.transform().forward(), {0, 0, 1}), 1e-4f);
}

// The levels themselves are all inactive, as they are until one is played, so the check has to
// judge a level as if it were on and count just the objects switched off beneath it.
TEST_F(ComponentsTest, TheContentCheckAsksEveryLevelForAnArrowTargetAtItsStart) {
    // Level 0 has its target on; level 1's only target waits inside a volume that is off.
    Json levels = Json::array();
    Json objects = Json::array();
    for (int i = 0; i < 11; ++i) {
        const std::string name = "Level" + std::to_string(i);
        levels.push_back("/" + name);
        Json marker = {{"name", "Marker"}, {"tag", "Arrow"}};
        // For level 1 the volume is off, which hides the marker inside it even though the marker
        // itself is active.
        Json goal = {{"name", "Goal"}, {"active", i != 1}, {"children", {marker}}};
        objects.push_back({{"name", name}, {"active", false}, {"children", {goal}}});
    }
    // Filler for the manager's other lists: eleven entries that all resolve to an existing object,
    // so they raise no problems of their own.
    Json list = Json::array();
    for (int i = 0; i < 11; ++i) list.push_back("/Level0");
    objects.push_back({{"name", "Manager"},
                       {"components",
                        {{{"type", "Level_Manager"},
                          {"CutScene", list},
                          {"Levels", levels},
                          {"StartPosition", list},
                          {"chacter_materials", {"Skin0"}},
                          {"SelectCharacter", {"/Level0"}}}}}});
    std::vector<std::string> problems;
    build_scene(world(), "check.json", std::make_shared<const Json>(Json{{"objects", objects}}),
                false, false, &problems);
    // Exactly one problem also proves that the other ten levels and the filler lists pass.
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_NE(problems[0].find("Levels[1] ('/Level1') holds no object tagged \"Arrow\""),
              std::string::npos)
        << problems[0];
}

// At 60 frames a second an explosion lasts 300 frames. The balls are thrown 60 frames apart, so
// the two copies overlap and must expire separately, each by its own time.
TEST_F(ComponentsTest, EachHitLeavesAnExplosionForFiveSeconds) {
    SceneObject* explosion = world().copy_prototype("Explosion", {0, -50, 0}, {});
    ASSERT_NE(explosion, nullptr);
    SceneObject& prop = world().create_object("Prop");
    prop.transform().set_position({0, 0, 0});
    prop.add_component<BoxCollider>(BoxColliderDef{.size = {1.4f, 1.4f, 1.4f}});
    prop.add_component<hitfx>().explosion = explosion;
    // The source object is itself a root named "Explosion", so it has to be left out of the count.
    auto copies = [&] {
        size_t n = 0;
        for (SceneObject* r : world().roots()) n += r != explosion && r->name() == "Explosion";
        return n;
    };
    auto throw_ball = [&](const char* name) {
        SceneObject& ball = body(name, {0, 3, 0});
        // The ball's underside starts at 2.5 and the prop's top is at 0.7. The 1.8 units between
        // take 0.09 s at this speed, about 6 frames, so the 10 frames that follow are enough for
        // the hit.
        ball.get_component<RigidBody>()->set_velocity({0, -20, 0});
    };
    frames(1);
    throw_ball("First");
    frames(10);
    ASSERT_EQ(copies(), 1u);
    Vec3 at;
    for (SceneObject* r : world().roots())
        if (r != explosion && r->name() == "Explosion") at = r->transform().position();
    // The copy appears at the prop's own position, not at the point of contact on its top.
    EXPECT_EQ(at, prop.transform().position());
    frames(50);
    throw_ball("Second");
    frames(10);
    EXPECT_EQ(copies(), 2u);
    // This ends 310 frames after the first throw, when the first copy is gone. The second, thrown
    // at frame 60, goes around frame 366, within the 60 frames after that.
    frames(240);  // 5 s after the first hit
    EXPECT_EQ(copies(), 1u);
    frames(60);
    EXPECT_EQ(copies(), 0u);
}

TEST_F(ComponentsTest, PathFollowerLoopsPausesResumesAndHoldsWhenSwitchedOff) {
    SceneObject& o = world().create_object("Van");
    auto& f = o.add_component<PathFollower>();
    f.set_waypoints({{0, 0, 0}, {10, 0, 0}, {10, 0, 10}});
    f.speed = 10;
    // At 10 units a second this covers the 10 units to the first corner.
    frames(60);
    EXPECT_LT(distance(o.transform().position(), {10, 0, 0}), 0.2f);
    // Twenty more units: 10 to the last waypoint, then 10 of the 14.1 back to the start, so the
    // follower is heading for waypoint 0.
    frames(120);  // on round the last corner and back towards the first
    EXPECT_EQ(f.waypoint(), 0);
    // A pause of 0 has no end: it holds for the ten seconds below until resume is called.
    f.pause(0);
    Vec3 held = o.transform().position();
    frames(600);
    EXPECT_EQ(o.transform().position(), held);
    f.resume();
    frames(1);
    EXPECT_NE(o.transform().position(), held);
    // A pause of 1 ends by itself after a second, 60 frames. It must still hold after 59 and be
    // over two frames later.
    f.pause(1);
    held = o.transform().position();
    frames(59);
    EXPECT_EQ(o.transform().position(), held);
    frames(2);
    EXPECT_NE(o.transform().position(), held);
    f.set_enabled(false);
    held = o.transform().position();
    frames(30);
    EXPECT_EQ(o.transform().position(), held);
}

// A follower faces the waypoint it drives to after every frame: far from it, on the frame that
// ends just short of it (within reach, not on it), and under a turned parent; with facing off it
// keeps its turn.
TEST_F(ComponentsTest, PathFollowerFacesTheWaypointItDrivesTo) {
    struct Case {
        const char* what;
        Vec3 waypoint;  // from the start at the origin; 6 units a second is 0.1 a frame
        bool turned_parent, facing;
    } cases[] = {
        {"far off, turning up", {3, 2, 4}, false, true},
        {"ending within reach", {0.09f, 0, 0.09f}, false, true},
        {"under a turned parent", {-4, 0, 1}, true, true},
        {"facing off", {3, 0, 4}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SceneObject& parent = world().create_object("Parent");
        if (c.turned_parent) parent.transform().set_rotation(Quat::angle_axis(70, Vec3::up()));
        SceneObject& o = world().create_object("Van", &parent);
        auto& f = o.add_component<PathFollower>();
        f.speed = 6;
        f.is_looping = false;
        f.is_facing = c.facing;
        f.set_waypoints({{0, 0, 0}, c.waypoint});
        frames(1);
        const Vec3 at = o.transform().position();
        // Makes sure the van really drove on this first frame, and that the waypoint it starts on
        // did not use the step up.
        ASSERT_GT(distance(at, {0, 0, 0}), 0.05f);
        EXPECT_FALSE(f.is_finished());
        // With facing off the van keeps its unturned local rotation, so it looks the way its
        // parent does.
        const Vec3 want = c.facing ? normalized(c.waypoint - at) : parent.transform().forward();
        EXPECT_LT(distance(o.transform().forward(), want), 1e-4f);
        // The parent takes the van with it, and the frame after lets the next case start without
        // them.
        world().destroy(parent);
        frames(1);
    }
}

TEST_F(ComponentsTest, MinimapShowsItemsInRangeUntilRemoved) {
    SceneObject& hero = world().create_object("Hero");
    auto& map = world().create_object("Map").add_component<Minimap>();
    map.target = &hero;
    map.range = 100;
    SceneObject& near = world().create_object("Near");
    near.transform().set_position({50, 0, -25});
    auto& item = near.add_component<MinimapItem>();
    world().create_object("Far").add_component<MinimapItem>().transform().set_position({500, 0, 0});
    std::vector<const MinimapItem*> shown;
    EXPECT_EQ(map.visible(shown), 1u);
    Vec2 p;
    ASSERT_TRUE(map.map_position(item, p));
    // The position is the offset from the target divided by the range, with world z as the map's
    // vertical: 50 / 100 and -25 / 100.
    EXPECT_EQ(p, (Vec2{0.5f, -0.25f}));
    item.remove();
    EXPECT_EQ(map.visible(shown), 0u);
    // Switching an object off and on would normally bring its item back to the map; a removed one
    // has to stay away.
    near.set_active(false);
    near.set_active(true);
    EXPECT_EQ(map.visible(shown), 0u);  // removed for good
}

}  // namespace
}  // namespace sky
