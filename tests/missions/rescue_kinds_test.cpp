// The rescues of a falling person, a burning building and a runaway vehicle, each on a tiny
// scene: a catch in the air and a miss, the fire's floor timer and a person it reaches, the
// vehicle held in front and one that runs on; their content checks; and the shipped levels
// that play them.
#include <gtest/gtest.h>

#include <string>

#include "level/LevelKind.hpp"
#include "level/Level_Manager.hpp"
#include "missions/BurningBuilding.hpp"
#include "missions/FallingPerson.hpp"
#include "missions/LevelOutcome.hpp"
#include "missions/RunawayVehicle.hpp"
#include "platform/content.hpp"
#include "platform/log.hpp"
#include "platform/packages/character.hpp"
#include "platform/packages/path_follower.hpp"
#include "platform/ui.hpp"
#include "shell/SavedKeys.hpp"
#include "tests/support/game_fixture.hpp"

namespace sky {
namespace {

struct RescueKindsTest : testing::GameTest {
    void SetUp() override {
        GameTest::SetUp();
        ASSERT_NE(world().copy_prototype("AdsService", {}, {}), nullptr);
        frames(1);
    }
    static int build(const std::string& text) {
        return build_scene(world(), "rescue-kinds.json",
                           std::make_shared<const Json>(Json::parse(text)));
    }
    static SceneObject& hero() { return *world().find_path("/Hero"); }
    static void put_hero(Vec3 at) { hero().transform().set_position(at); }
    static std::string reason() { return at("/Fail/Reason").get_component<Text>()->text; }
};

// The panels and the hero every scene shares: the hero waits far off, out of every volume.
const char* kCommon = R"(
  {"name": "Carried", "active": false},
  {"name": "Complete", "active": false},
  {"name": "Fail", "active": false, "children": [
    {"name": "Reason", "active": false, "components": [{"type": "Text"}]}]},
  {"name": "Hero", "tag": "Player", "position": [200, 0, 0], "components": [
    {"type": "RigidBody", "isKinematic": true, "useGravity": false},
    {"type": "SphereCollider", "radius": 0.5},
    {"type": "FlyingBehaviour"}]})";

// ---- the falling person ----

// She hangs 10 m up for 1 s, then falls at up to 10 m/s: on the street 1.4 s later.
std::string falling_scene() {
    return std::string(R"({"objects": [)") + kCommon + R"(,
  {"name": "Ring", "components": [{"type": "MinimapItem", "icon": "person"}]},
  {"name": "Drop", "active": false},
  {"name": "Her", "position": [0, 10, 0], "components": [
    {"type": "RigidBody", "isKinematic": true, "useGravity": false},
    {"type": "SphereCollider", "isTrigger": true, "radius": 1.5, "center": [0, 1, 0]},
    {"type": "FallingPerson", "GripBar": "./Bar", "LandingMark": "/Ring", "Carried": "/Carried",
     "DropCube": "/Drop", "PickIcon": "/Ring", "failPenal": "/Fail", "failReason": "/Fail/Reason",
     "gripSeconds": 1, "fallAcceleration": 20, "fallSpeed": 10, "missDelay": 1,
     "missText": "She fell"}],
   "children": [{"name": "Bar", "scale": [2, 1, 1]}]}]})";
}

TEST_F(RescueKindsTest, AFallingPersonIsCaughtInTheAirNotWhileSheHolds) {
    ASSERT_EQ(build(falling_scene()), 0);
    auto& fall = *at("/Her").get_component<FallingPerson>();
    put_hero({0, 10.5f, 0});  // beside her while she holds on: no catch yet
    seconds(0.5);
    EXPECT_EQ(fall.state(), FallingPerson::State::Holding);
    EXPECT_NEAR(at("/Her/Bar").transform().local_scale().x, 1.0f, 0.1f) << "half her grip left";
    put_hero({0, 3, 0});  // under her, in the air
    seconds(0.7);
    EXPECT_EQ(fall.state(), FallingPerson::State::Falling);
    EXPECT_FALSE(on("/Her/Bar"));
    EXPECT_TRUE(on("/Her"));
    seconds(0.8);  // down to the hero's arms 0.85 s after she let go
    EXPECT_EQ(fall.state(), FallingPerson::State::Caught);
    EXPECT_FALSE(on("/Her"));
    EXPECT_TRUE(on("/Carried"));
    EXPECT_TRUE(on("/Drop"));
    EXPECT_FALSE(on("/Ring"));
    EXPECT_TRUE(at("/Ring").get_component<MinimapItem>()->is_removed());
    seconds(3);
    EXPECT_FALSE(on("/Fail"));
    EXPECT_EQ(LevelOutcome::state(), LevelOutcome::State::Playing);
}

TEST_F(RescueKindsTest, AFallingPersonNobodyCatchesLandsAndTheLevelFailsWithWhy) {
    ASSERT_EQ(build(falling_scene()), 0);
    auto& fall = *at("/Her").get_component<FallingPerson>();
    const int interstitials = calls("ShowMediationAd");
    seconds(2.5);
    EXPECT_EQ(fall.state(), FallingPerson::State::Landed);
    EXPECT_EQ(at("/Her").transform().position().y, 0.0f) << "she lies on the street";
    EXPECT_FALSE(on("/Ring"));
    EXPECT_FALSE(on("/Fail")) << "the fail waits missDelay";
    put_hero({0, 0.5f, 0});  // too late: a body on the street is no catch
    seconds(1);
    EXPECT_EQ(fall.state(), FallingPerson::State::Landed);
    EXPECT_FALSE(on("/Carried"));
    EXPECT_TRUE(on("/Fail"));
    EXPECT_TRUE(on("/Fail/Reason"));
    EXPECT_EQ(reason(), "She fell");
    EXPECT_EQ(LevelOutcome::state(), LevelOutcome::State::Failed);
    EXPECT_EQ(calls("ShowMediationAd"), interstitials + 1);
}

// ---- the burning building ----

// Floor 0 burns at 1 s, floor 1 at 3 s, floor 2 at 5 s, each with 0.5 s of smoke first. Ann
// waits on floor 1, Bob on floor 2; each at a window volume, the safe spot far off.
std::string building_scene() {
    return std::string(R"({"objects": [)") + kCommon + R"(,
  {"name": "F0", "active": false}, {"name": "F1", "active": false}, {"name": "F2", "active": false},
  {"name": "S0", "active": false}, {"name": "S1", "active": false}, {"name": "S2", "active": false},
  {"name": "Ann", "components": [{"type": "MinimapItem", "icon": "person"}]},
  {"name": "Bob", "components": [{"type": "MinimapItem", "icon": "person"}]},
  {"name": "AnnSaved", "active": false}, {"name": "BobSaved", "active": false},
  {"name": "House", "components": [{"type": "BurningBuilding",
    "Floors": ["/F0", "/F1", "/F2"], "Smoke": ["/S0", "/S1", "/S2"],
    "People": ["/Ann", "/Bob"], "PersonFloor": [1, 2],
    "PickCubes": ["/AnnWindow", "/BobWindow"], "PickIcons": ["/Ann", "/Bob"],
    "Placed": ["/AnnSaved", "/BobSaved"], "Carried": "/Carried", "SafeCube": "/Safe",
    "Complete_Penal": "/Complete", "failPenal": "/Fail", "failReason": "/Fail/Reason",
    "firstFloorSeconds": 1, "floorSeconds": 2, "warnSeconds": 0.5, "lostText": "Lost"}]},
  {"name": "AnnWindow", "position": [0, 4, 0], "components": [
    {"type": "BoxCollider", "isTrigger": true, "size": [2, 2, 2]},
    {"type": "BuildingGoal", "building": "/House", "person": 0}]},
  {"name": "BobWindow", "position": [10, 8, 0], "components": [
    {"type": "BoxCollider", "isTrigger": true, "size": [2, 2, 2]},
    {"type": "BuildingGoal", "building": "/House", "person": 1}]},
  {"name": "Safe", "active": false, "position": [50, 0, 0], "components": [
    {"type": "BoxCollider", "isTrigger": true, "size": [2, 2, 2]},
    {"type": "BuildingGoal", "building": "/House", "person": -1}]}]})";
}

// The hero flies into a volume for a few frames, then out of every volume again.
void visit(const char* volume) {
    SceneObject& hero = *world().find_path("/Hero");
    hero.transform().set_position(world().find_path(volume)->transform().position());
    testing::GameTest::frames(3);
    hero.transform().set_position({200, 0, 0});
    testing::GameTest::frames(1);
}

TEST_F(RescueKindsTest, TheFireClimbsAFloorAtATimeAndTakesWhoeverStillWaits) {
    ASSERT_EQ(build(building_scene()), 0);
    auto& house = *at("/House").get_component<BurningBuilding>();
    struct Moment {
        double at;  // game seconds from the start
        const char* on;
        const char* off;
        int burning;
    };
    const Moment moments[] = {{0.4, "/Ann", "/S0", 0},
                              {0.6, "/S0", "/F0", 0},
                              {1.1, "/F0", "/S0", 1},
                              {2.6, "/S1", "/F1", 1},
                              {3.1, "/F1", "/S1", 2}};
    double now = 0;
    for (const Moment& m : moments) {
        SCOPED_TRACE(m.at);
        seconds(m.at - now);
        now = m.at;
        EXPECT_TRUE(on(m.on));
        EXPECT_FALSE(on(m.off));
        EXPECT_EQ(house.floors_burning(), m.burning);
    }
    // Ann waited on floor 1 when it burnt: lost, and the level with her.
    EXPECT_TRUE(on("/Fail"));
    EXPECT_EQ(reason(), "Lost");
    EXPECT_EQ(LevelOutcome::state(), LevelOutcome::State::Failed);
    seconds(3);
    EXPECT_EQ(house.floors_burning(), 2) << "the fire stops with the lost level";
}

TEST_F(RescueKindsTest, EachPersonCarriedOutBeforeTheirFloorBurnsWinsTheLevel) {
    ASSERT_EQ(build(building_scene()), 0);
    auto& house = *at("/House").get_component<BurningBuilding>();
    const int32_t score = saved_values().get(keys::Secore);
    visit("/AnnWindow");
    EXPECT_EQ(house.carried_person(), 0);
    EXPECT_TRUE(on("/Carried"));
    EXPECT_FALSE(on("/Ann"));
    EXPECT_TRUE(at("/Ann").get_component<MinimapItem>()->is_removed());
    EXPECT_FALSE(on("/BobWindow")) << "one at a time: the other windows wait";
    EXPECT_TRUE(on("/Safe"));
    visit("/Safe");
    EXPECT_EQ(house.carried_person(), -1);
    EXPECT_TRUE(on("/AnnSaved"));
    EXPECT_FALSE(on("/Safe"));
    EXPECT_TRUE(on("/BobWindow")) << "back for whoever still waits";
    EXPECT_FALSE(on("/AnnWindow"));
    seconds(3);  // floor 1 burns behind Ann, who is safe
    EXPECT_EQ(house.floors_burning(), 2);
    EXPECT_FALSE(on("/Fail"));
    visit("/BobWindow");
    visit("/Safe");
    EXPECT_TRUE(on("/BobSaved"));
    EXPECT_EQ(saved_values().get(keys::Unlock), 1) << "written at the last drop";
    seconds(2.9);
    EXPECT_FALSE(on("/Complete"));
    seconds(0.2);
    EXPECT_TRUE(on("/Complete"));
    EXPECT_EQ(saved_values().get(keys::Secore), score + 300);
    seconds(3);  // floor 2 burns empty
    EXPECT_FALSE(on("/Fail"));
}

TEST_F(RescueKindsTest, ABuildingWhosePeopleListsDisagreeIsAContentError) {
    struct Case {
        const char* fields;
        const char* said;
    };
    const Case cases[] = {
        {R"("People": ["/A"], "PersonFloor": [0, 0], "PickCubes": ["/A"], "PickIcons": ["/A"],
            "Placed": ["/A"])",
         "PersonFloor holds 2 entries for 1 People"},
        {R"("People": ["/A"], "PersonFloor": [3], "PickCubes": ["/A"], "PickIcons": ["/A"],
            "Placed": ["/A"])",
         "PersonFloor/0 is 3, not one of the 1 Floors"},
        {R"("People": ["/A"], "PersonFloor": [0], "PickCubes": [], "PickIcons": ["/A"],
            "Placed": ["/A"])",
         "PickCubes holds 0 entries for 1 People"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.said);
        world().clear();
        LogCapture log;
        const std::string scene = std::string(R"({"objects": [
          {"name": "A", "components": [{"type": "MinimapItem"}]},
          {"name": "House", "components": [{"type": "BurningBuilding", "Floors": ["/A"], )") +
                                  c.fields + "}]}]}";
        EXPECT_GT(build(scene), 0);
        EXPECT_TRUE(log.has_error(c.said));
    }
}

// ---- the runaway vehicle ----

// A bus 4 m long on a 60 m road, at 10 m/s from the start; held 1 s it stands. The hero's
// strip: 6 m ahead of its front, 3 m wide.
std::string bus_scene(Vec3 hero_at, bool is_flying) {
    std::string s = std::string(R"({"objects": [)") + kCommon + R"(,
  {"name": "Road", "children": [{"name": "P0", "position": [0, 0, 0]},
                                {"name": "P1", "position": [0, 0, 60]}]},
  {"name": "End", "position": [0, 0, 62]},
  {"name": "Bus", "components": [
    {"type": "PathFollower", "path": "/Road", "speed": 0, "loop": false},
    {"type": "RunawayVehicle", "HoldBar": "./Bar", "Hazard": "./Hazard", "EndMark": "/End",
     "Complete_Penal": "/Complete", "failPenal": "/Fail", "failReason": "/Fail/Reason",
     "cruiseSpeed": 10, "acceleration": 1000, "holdSeconds": 1, "frontOffset": 2,
     "holdLength": 6, "holdWidth": 3, "crashText": "Crashed"}],
   "children": [{"name": "Bar", "scale": [3, 1, 1]}, {"name": "Hazard", "active": false}]}]})";
    Json doc = Json::parse(s);
    for (Json& o : doc["objects"])
        if (o["name"] == "Hero") {
            o["position"] = {hero_at.x, hero_at.y, hero_at.z};
            o["components"][2]["isFlying"] = is_flying;
        }
    return doc.dump();
}

TEST_F(RescueKindsTest, ARunawayStopsOnlyForAHeroStandingInItsWay) {
    struct Case {
        const char* what;
        Vec3 hero;
        bool is_flying;
        bool stops;
    };
    const Case cases[] = {
        {"on foot in its way", {0.5f, 0, 30}, false, true},
        {"flying in its way", {0, 0, 30}, true, false},
        {"beside its way", {3, 0, 30}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        world().clear();
        ASSERT_NE(world().copy_prototype("AdsService", {}, {}), nullptr);
        frames(1);
        ASSERT_EQ(build(bus_scene(c.hero, c.is_flying)), 0);
        auto& bus = *at("/Bus").get_component<RunawayVehicle>();
        seconds(1.5);  // at 15 m: the hero's strip still ahead
        EXPECT_EQ(bus.state(), RunawayVehicle::State::Rolling);
        EXPECT_NEAR(bus.speed(), 10.0f, 0.01f);
        seconds(5);
        if (c.stops) {
            EXPECT_EQ(bus.state(), RunawayVehicle::State::Stopped);
            EXPECT_LT(at("/Bus").transform().position().z + 2, 30.0f) << "stands short of the hero";
            EXPECT_TRUE(at("/Bus").get_component<PathFollower>()->is_paused());
            EXPECT_TRUE(on("/Bus/Hazard"));
            EXPECT_NEAR(at("/Bus/Bar").transform().local_scale().x, 3.0f, 1e-4f);
            EXPECT_TRUE(on("/Complete")) << "3 s after it stood";
            EXPECT_FALSE(on("/Fail"));
            EXPECT_EQ(saved_values().get(keys::Unlock), 1);
        } else {
            EXPECT_EQ(bus.state(), RunawayVehicle::State::Crashed);
            EXPECT_NEAR(at("/Bus").transform().position().z, 60.0f, 1e-3f);
            EXPECT_TRUE(on("/Fail"));
            EXPECT_EQ(reason(), "Crashed");
            EXPECT_FALSE(on("/Complete"));
        }
    }
}

TEST_F(RescueKindsTest, ARunawayLetGoTooSoonGathersSpeedAgain) {
    ASSERT_EQ(build(bus_scene({0, 0, 30}, false)), 0);
    auto& bus = *at("/Bus").get_component<RunawayVehicle>();
    seconds(2.7);  // in its way for about half a second: slower, not stopped
    EXPECT_GT(bus.held_share(), 0.2f);
    EXPECT_LT(bus.speed(), 8.0f);
    put_hero({0, 0, 200});  // steps aside
    seconds(1);
    EXPECT_EQ(bus.held_share(), 0.0f);
    EXPECT_NEAR(bus.speed(), 10.0f, 0.01f);
    EXPECT_EQ(bus.state(), RunawayVehicle::State::Rolling);
}

// ---- the shipped levels ----

struct ShippedKindsTest : testing::GameTest {};

TEST_F(ShippedKindsTest, LevelsTwoFourAndNineAreTheNewRescues) {
    LogCapture log;
    const struct {
        int level;
        const char* kind;
        const char* part;  // the component that plays it, somewhere in its layout
    } levels[] = {{2, "falling person", "Faller"},
                  {4, "burning building", "Tower"},
                  {9, "runaway vehicle", "Bus"}};
    for (const auto& l : levels) {
        SCOPED_TRACE(l.level);
        world().clear();
        play_level(l.level);
        const std::string layout = "/Levels/Level" + std::to_string(l.level);
        EXPECT_TRUE(on(layout.c_str()));
        EXPECT_EQ(kind_of(at(layout.c_str())), l.kind);
        SceneObject& part = at((layout + "/" + l.part).c_str());
        EXPECT_TRUE(part.get_component<FallingPerson>() || part.get_component<BurningBuilding>() ||
                    part.get_component<RunawayVehicle>());
        frames(60);
        EXPECT_FALSE(on("/Panels/Level_Fail"));
    }
    for (const LogLine& line : log.lines())  // the ad network's own lines are not content
        EXPECT_TRUE(line.kind != LogKind::Error || line.text.find("Gameplay") == std::string::npos)
            << line.text;
}

// Nobody under her in level 2: she falls, and the fail panel says why in the level's own words,
// not as a knock-out.
TEST_F(ShippedKindsTest, AMissInLevelTwoSaysSheFellOnTheFailPanel) {
    play_level(2);
    const auto& fall = *at("/Levels/Level2/Faller").get_component<FallingPerson>();
    seconds(fall.gripSeconds + 5 + fall.missDelay);
    ASSERT_TRUE(on("/Panels/Level_Fail"));
    EXPECT_TRUE(on("/Panels/Level_Fail/Reason"));
    EXPECT_EQ(at("/Panels/Level_Fail/Reason").get_component<Text>()->text, fall.missText);
    EXPECT_EQ(LevelOutcome::state(), LevelOutcome::State::Failed);
}

}  // namespace
}  // namespace sky
