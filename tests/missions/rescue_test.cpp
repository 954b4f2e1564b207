// The mission components on tiny scenes built in code: each step table row by row (tags, the
// order of switching, delays, when "Unlock" is written, the ad calls), the enemy quota table and
// its re-arming, pausing and time-outs during a delay, and the level that awards once and ends
// once, with its coins.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "hero/Game_Play.hpp"
#include "level/Instruction.hpp"
#include "level/Level_Manager.hpp"
#include "level/TimeController.hpp"
#include "missions/CompleteCoins.hpp"
#include "missions/LevelOutcome.hpp"
#include "missions/Level_Complete.hpp"
#include "platform/ad_libraries/ad_network.hpp"
#include "platform/audio.hpp"
#include "platform/content.hpp"
#include "platform/packages/character.hpp"
#include "platform/packages/minimap.hpp"
#include "platform/packages/path_follower.hpp"
#include "platform/ui.hpp"
#include "shell/SavedKeys.hpp"
#include "tests/support/game_fixture.hpp"

namespace sky {
namespace {

using testing::GameTest;

// Describes one scene for build(). Each field of the component gets an object of its own name, so
// only what goes beyond that has to be listed here.
struct MissionScene {
    std::string type;                         // the mission component
    bool is_on_hero = true;                   // goal-tag script; else it sits on its volume
    // A name that matches a field gives that field's object its tag and a trigger box; any other
    // name adds a new object.
    std::map<std::string, std::string> tags;  // volume object -> tag
    // Read only when is_on_hero is false. The host gets the tag "Goal" unless `tags` names another
    // for it.
    std::string host = "Goal";                // hero-entry: the volume carrying the component
    std::vector<std::string> extra;           // more objects (a "Clock", a "Panel"...)
};

// Base fixture: build() turns a MissionScene into objects and hooks the world's switch events into
// `switched`, which the tests compare with the expected steps.
struct MissionTest : GameTest {
    std::vector<std::string> switched;  // "+Name" / "-Name" in the order of switching

    void SetUp() override {
        GameTest::SetUp();
        add_ad_service();
    }
    static void add_ad_service() {
        ASSERT_NE(world().copy_prototype("AdsService", {}, {}), nullptr);
        frames(1);
    }

    // Builds the scene; the hero waits far below every volume.
    void build(const MissionScene& s) {
        // The registered field list drives the whole scene, so a component that gains a field gets
        // an object for it with no change here.
        const ComponentType* type = registry().find(s.type);
        ASSERT_NE(type, nullptr) << s.type;
        Json component = {{"type", s.type}};
        // Each field refers to its object by path: a field HospitalDropCube becomes
        // "/HospitalDropCube", the root object made for that name below.
        for (const Field& f : type->fields) component[f.name] = "/" + std::string(f.name);
        Json objects = Json::array();
        // Names are gathered once each from fields, tags and host, because a second object of the
        // same name would make its path ambiguous. `extra` is added unchecked, so it must not
        // repeat a name already there.
        std::vector<std::string> names;
        for (const Field& f : type->fields) names.push_back(f.name);
        for (const auto& [name, tag] : s.tags)
            if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
        if (!s.is_on_hero && std::find(names.begin(), names.end(), s.host) == names.end())
            names.push_back(s.host);
        for (const std::string& n : s.extra) names.push_back(n);
        float x = 0;
        for (const std::string& name : names) {
            // Objects stand 20 units apart, at x = 20, 40, 60 and so on. The volumes are 2 wide
            // and the hero's sphere has radius 0.5, so a touch meets one volume and no neighbour.
            Json o = {{"name", name}, {"position", {x += 20, 0, 0}}};
            // Every object gets a minimap item, whether or not the mission removes its icon, so
            // that removed() can ask about any name in the scene.
            Json comps = Json::array({{{"type", "MinimapItem"}}});
            if (name == "ZigCar" || name == "Car" || name == "Truck")
                comps.push_back({{"type", "PathFollower"}});
            // Only tagged objects and the host become trigger volumes; the rest are plain objects
            // to be switched.
            if (s.tags.count(name) || (!s.is_on_hero && name == s.host)) {
                o["tag"] = s.tags.count(name) ? s.tags.at(name) : "Goal";
                comps.push_back(
                    {{"type", "BoxCollider"}, {"isTrigger", true}, {"size", {2, 2, 2}}});
            }
            if (!s.is_on_hero && name == s.host) comps.push_back(component);
            o["components"] = comps;
            objects.push_back(o);
        }
        // Kinematic and without gravity, the hero stays exactly where touch() puts it. Its tag
        // "Player" is what the scripts that sit on a volume look for.
        Json hero = {{"name", "Hero"},
                     {"tag", "Player"},
                     {"position", {0, -50, 0}},
                     {"components",
                      {{{"type", "RigidBody"}, {"isKinematic", true}, {"useGravity", false}},
                       {{"type", "SphereCollider"}, {"radius", 0.5}}}}};
        if (s.is_on_hero) hero["components"].push_back(component);
        objects.push_back(hero);
        auto doc = std::make_shared<const Json>(Json{{"objects", objects}});
        ASSERT_EQ(build_scene(world(), "mission-test", doc), 0);
        // Hooked up after build_scene, so that building the objects is not recorded. Switches made
        // in the first frame still are, which is why tests clear the list before they act.
        world().listeners.object_switched = [this](const SceneObject& o, bool on) {
            if (!o.is_kept())  // the ad service's own overlay is not the mission's
                switched.push_back((on ? "+" : "-") + o.name());
        };
        frames(1);
    }
    // A fresh world with the ad service and this scene.
    void rebuild(const MissionScene& s) {
        // The order matters: the old world and its listener go first, then the ad log, and only
        // then is a new service made, so nothing from the previous scene reaches the new records.
        world().clear();
        world().listeners = {};
        ad_network().reset();
        add_ad_service();
        switched.clear();
        build(s);
    }

    static SceneObject& at(const std::string& name) {
        // The name must exist in the scene: the expectation reports a missing one but does not
        // stop the call. Objects that are switched off are looked up here too, since on() is asked
        // about hidden panels.
        SceneObject* o = world().find_path("/" + name);
        EXPECT_NE(o, nullptr) << name;
        return *o;
    }
    // Looks at the whole chain of parents, so an object that is on under a parent that is off
    // counts as off.
    static bool on(const std::string& name) { return at(name).active_in_hierarchy(); }
    static bool removed(const std::string& name) {
        // Needs the MinimapItem that build() adds; objects a test creates later have none.
        return at(name).get_component<MinimapItem>()->is_removed();
    }
    // The hero flies into the volume (contact within these frames) and out again.
    static void touch(const std::string& volume) {
        SceneObject& hero = at("Hero");
        // The hero is placed on the volume rather than flown there, then put back where build()
        // had it. The frames in between are game time, so a delay begun by the contact has already
        // run a little when this returns.
        hero.transform().set_position(at(volume).transform().position());
        frames(3);
        hero.transform().set_position({0, -50, 0});
    }
    static int ad_calls(const char* op) {
        auto& ops = ad_network().operations();
        // Counts whole log entries: "RemoveBannerAd" matches only "service RemoveBannerAd". The
        // count runs from the last reset of the ad network, so tests compare it with a mark.
        return static_cast<int>(std::count(ops.begin(), ops.end(), std::string("service ") + op));
    }
    static int interstitials() { return ad_calls("ShowMediationAd"); }
    // The ad calls of the award, in their order: an interstitial, then the banner removed.
    static bool ads_in_order() {
        // Compares the first entry of each kind in the whole log, not since mark_ads(), and gives
        // false when either is absent.
        auto& ops = ad_network().operations();
        auto show = std::find(ops.begin(), ops.end(), "service ShowMediationAd");
        auto remove = std::find(ops.begin(), ops.end(), "service RemoveBannerAd");
        return show != ops.end() && remove != ops.end() && show < remove;
    }
};

// ---- the scenes of the components ----

const MissionScene kInjured{
    "Level_Complete", true, {{"Pick", "Player81"}, {"HospitalDropCube", "InjuredFinish"}}};
// With no tags of its own, the scene has a single volume, "Goal", which is also tagged "Goal" and
// carries the component.
const MissionScene kDyingPick{"Level9Ist", false};
// Here the host is the object named DropTrigger, which the step itself switches off. It still
// takes the default tag "Goal".
const MissionScene kDyingDrop{"Level_Complete9", false, {}, "DropTrigger"};
const MissionScene kReveal{"level2Complete", false};
const MissionScene kFinish{"CompleteFinish", false};
const MissionScene kCarStop{"Level1Complete", false};
// The component on the hero tells the steps apart by the tag of the volume touched, so each volume
// needs its own. Player1 to Player8 and Player21 to Player24 are two separate chains, and Player9
// leads to the fail panel.
const MissionScene kMulti{"Level5Complete",
                          true,
                          {{"FPickCube", "Player1"},
                           {"FDropGrilCube", "Player2"},
                           {"SPickCube", "Player3"},
                           {"SDropCube", "Player4"},
                           {"TPickCube", "Player5"},
                           {"TDropCube", "Player6"},
                           {"LPickCube", "Player7"},
                           {"LDropCube", "Player8"},
                           {"SecondLevels_FCube", "Player21"},
                           {"SecondLevels_FDropCube", "Player22"},
                           {"SecondLevels_SCube", "Player23"},
                           {"SecondLevels_SDropCube", "Player24"},
                           {"FailVolume", "Player9"}}};
// Shares volume names with the scene above but uses tags Player11 to Player16, so the two tables
// cannot be mixed.
const MissionScene kPlane{"Plane_Levels",
                          true,
                          {{"FPickCube", "Player11"},
                           {"FDropGrilCube", "Player12"},
                           {"SPickCube", "Player13"},
                           {"SDropCube", "Player14"},
                           {"TPickCube", "Player15"},
                           {"TDropCube", "Player16"}}};

// When "Unlock" changes: not at all, already when the volume is touched, or only once the delayed
// phase has run.
enum class Unlock { Never, AtContact, WithAward };
// Award expects 300 in Secore and 150 in Coins; None and Fail both expect zero in each.
enum class End { None, Award, Fail };

// One row of a step table: "+X" switched on, "-X" off, "xX" icon removed; switches in order.
struct Row {
    const MissionScene* scene;
    const char* volume;  // the touched object
    std::vector<std::string> contact;
    // Zero means that the row has no delayed phase, and the test then skips `after`.
    float delay = 0;  // game seconds to the next phase
    std::vector<std::string> after;
    // Counted from the first phase, not from the contact: delays of 2 and 2 put `then` at 4 game
    // seconds.
    float delay2 = 0;
    std::vector<std::string> then;
    Unlock unlock = Unlock::Never;
    End end = End::None;
    bool has_ads = false;
};

// Winning it must write 7 to "Unlock".
constexpr int32_t kLevel = 6;      // not a quota level
// With 9 stored and 7 expected, code that kept the larger of the two would fail the test.
constexpr int32_t kOldUnlock = 9;  // higher than the level won: "Unlock" is set, not raised

// Leaves out the "x" entries, because removing an icon is not a switch and never appears in
// `switched`.
std::vector<std::string> switches(const std::vector<std::string>& steps) {
    std::vector<std::string> out;
    for (const auto& s : steps)
        if (s[0] != 'x') out.push_back(s);
    return out;
}

struct RescueTest : MissionTest {
    // Ad counts at the last mark_ads(); shows() and removes() report only what came after it.
    int shows0 = 0, removes0 = 0;

    // Gives every case a new store and a new world. The saved values are written after the
    // rebuild, so a test that needs another level must set it after this call.
    void begin(const MissionScene& scene) {
        saved_values().open_in_memory();
        rebuild(scene);
        saved_values().set(keys::Levels, kLevel);
        saved_values().set(keys::Unlock, kOldUnlock);
        // A panel has to start off for its appearance to count as a switch. Scenes differ in the
        // panels they have, hence the null check.
        for (const char* panel : {"complete", "Complete_Penal", "failPenal", "Level_Fail"})
            if (SceneObject* o = world().find_path(std::string("/") + panel)) o->set_active(false);
        elapsed = 0;
    }
    double elapsed = 0;  // game seconds since the contact
    // Takes a time since the contact, not a step: run_to(1.9) and then run_to(2.1) advance 1.9 and
    // 0.2 seconds. The times must not go backwards.
    void run_to(double t) {
        seconds(t - elapsed);
        elapsed = t;
    }
    void mark_ads() { shows0 = interstitials(), removes0 = ad_calls("RemoveBannerAd"); }
    int shows() const { return interstitials() - shows0; }
    int removes() const { return ad_calls("RemoveBannerAd") - removes0; }
    // Objects start the other way round from what the row does to them.
    void prepare(const Row& r) {
        for (const auto* phase : {&r.contact, &r.after, &r.then})
            for (const auto& s : *phase)
                if (s[0] != 'x') at(s.substr(1)).set_active(s[0] == '-');
        // Comes after the loop so that the volume can be touched whatever the steps say about it.
        at(r.volume).set_active(true);
        frames(1);
        // Drops the switches made by this setup; what is recorded from here on belongs to the row.
        switched.clear();
        mark_ads();
    }
    // Skips everything but the "x" entries, so callers can pass a whole phase, before it is due
    // with false or after it with true.
    void expect_icons(const std::vector<std::string>& steps, bool is_removed) {
        for (const auto& s : steps)
            if (s[0] == 'x') {
                EXPECT_EQ(removed(s.substr(1)), is_removed) << s;
            }
    }
    // A phase due `at` game seconds after the contact.
    void expect_phase(double at, const std::vector<std::string>& steps,
                      const std::vector<std::string>& later) {
        // Brackets the due time: nothing may have happened 0.1 seconds before it, and all of it
        // must have happened 0.1 after. For a delay of 3 the checks fall at 2.9 and 3.1. The
        // margin also absorbs the frames that touch() spends after the contact.
        switched.clear();
        const int before = shows();
        run_to(at - 0.1);
        EXPECT_TRUE(switched.empty()) << "early: " << (switched.empty() ? "" : switched[0]);
        // No interstitial may come ahead of its phase either.
        EXPECT_EQ(shows(), before);
        expect_icons(steps, false);
        run_to(at + 0.1);
        // Compares the whole list, so a wrong order, a missing step or an additional one all fail.
        EXPECT_EQ(switched, switches(steps));
        expect_icons(steps, true);
        // Icons of the phase after this one must still be in place.
        expect_icons(later, false);
    }
};

TEST_F(RescueTest, EachRowOfTheStepTables) {
    // Read a row as contact, delay, steps. The hospital drop switches two objects and removes an
    // icon at once, writes "Unlock" at once, and shows "complete" with the award 3 seconds later.
    // Fields left off the end keep their defaults; "0, {}" only fills the unused second phase to
    // reach the ones behind it.
    const Row rows[] = {
        {&kInjured,
         "Pick",
         {"-InjuredGirl", "+HospitalDropCube", "xPickInjerdObject", "+playerhandGirl"}},
        {&kInjured,
         "HospitalDropCube",
         {"+HospitalDropGirl", "-playerhandGirl", "xDropInjuredObject"},
         3,
         {"+complete"},
         0,
         {},
         Unlock::AtContact,
         End::Award,
         true},
        {&kDyingPick, "Goal", {"-DaiyingMan", "+DropPoint", "+PlayerPickMan", "xIcon"}},
        // The volume carrying the component goes off; its delayed call still comes.
        {&kDyingDrop,
         "DropTrigger",
         {"-PlayerDaiyingMan", "+DropDaiyingMan", "-DropTrigger"},
         2,
         {"+Complete_Penal"},
         0,
         {},
         Unlock::AtContact,
         End::Award,
         true},
        {&kReveal, "Goal", {"-RescueeGirl", "+MagicRing", "+PlayerRescueGirls", "+CompleteBlock"}},
        {&kFinish,
         "Goal",
         {"-PlayerRescueGirls", "+RescueeGirl", "-MobileControl", "-PlayerCam", "+CompleteCam"},
         5,
         {"+Complete_Penal"},
         0,
         {},
         Unlock::WithAward,
         End::Award,
         true},
        {&kCarStop,
         "Goal",
         {"-MobileControl", "-PlayerCam", "+ZigCarCharacter", "+CarCamera"},
         5,
         {"+Complete_Penal"},
         0,
         {},
         Unlock::AtContact,
         End::Award,
         false},

        {&kMulti,
         "FPickCube",
         {"+Player1Rescue", "-FPickGril", "xPickGirl1Map"},
         2,
         {"-FPickCube", "+FDropGrilCube"}},
        {&kMulti,
         "FDropGrilCube",
         {},
         2,
         {"-FDropGrilCube", "xDropGirl1Map", "+FDropGril", "+SPickCube", "-Player1Rescue"}},
        {&kMulti,
         "SPickCube",
         {},
         2,
         {"xPickGirl2Map", "-SPickCube", "-SPickGril", "+SDropCube", "+Player2Rescue"}},
        {&kMulti,
         "SDropCube",
         {},
         2,
         {"xDropGirl2Map", "-SDropCube", "+SDropGirl", "+TPickCube", "-Player2Rescue"}},
        {&kMulti,
         "TPickCube",
         {},
         2,
         {"xPickGirl3Map", "-TPickCube", "-TPickGril", "+TDropCube", "+Player3Rescue"}},
        {&kMulti,
         "TDropCube",
         {},
         2,
         {"-Player3Rescue", "+LPickCube", "+TDropGirl", "-TDropCube", "xDropGirl3Map"}},
        {&kMulti,
         "LPickCube",
         {},
         2,
         {"+Player4Rescue", "xPickGirl4Map", "+LDropCube", "-LPickGril", "-LPickCube"}},
        {&kMulti,
         "LDropCube",
         {"-Player4Rescue", "+LDropGirl", "-LDropCube", "xDropGirl4Map"},
         3,
         {"+Complete_Penal"},
         0,
         {},
         Unlock::AtContact,
         End::Award,
         true},
        {&kMulti,
         "SecondLevels_FCube",
         {},
         2,
         {"-SecondLevels_FPick", "+SecondLevels_PlayerGirls", "xRoadAccidentPick1",
          "-SecondLevels_FCube", "+SecondLevels_FDropCube"}},
        {&kMulti,
         "SecondLevels_FDropCube",
         {},
         2,
         {"-SecondLevels_FDropCube", "+SecondLevels_FDropGirl", "xRoadAccidentDrop1",
          "-SecondLevels_PlayerGirls", "+SecondLevels_SCube"}},
        {&kMulti,
         "SecondLevels_SCube",
         {},
         2,
         {"-SecondLevels_SCube", "-SecondLevels_SPick", "xRoadAccidentPick2",
          "+SecondLevels_PlayerMan", "+SecondLevels_SDropCube"}},
        {&kMulti,
         "SecondLevels_SDropCube",
         {},
         2,
         {"-SecondLevels_PlayerMan", "+SecondLevels_SDropMan", "xRoadAccidentDrop2"},
         2,
         {"+Complete_Penal"},
         Unlock::AtContact,
         End::Award,
         true},
        {&kMulti, "FailVolume", {}, 2, {"+failPenal"}, 0, {}, Unlock::Never, End::Fail, true},

        {&kPlane,
         "FPickCube",
         {"+Player1Rescue", "-FPickGril"},
         2,
         {"-FPickCube", "+FDropGrilCube"}},
        {&kPlane,
         "FDropGrilCube",
         {},
         2,
         {"-FDropGrilCube", "+FDropGril", "+SPickCube", "-Player1Rescue"}},
        {&kPlane, "SPickCube", {}, 2, {"-SPickCube", "-SPickGril", "+SDropCube", "+Player2Rescue"}},
        {&kPlane, "SDropCube", {}, 2, {"-SDropCube", "+SDropGirl", "+TPickCube", "-Player2Rescue"}},
        {&kPlane, "TPickCube", {}, 2, {"-TPickCube", "-TPickGril", "+TDropCube", "+Player3Rescue"}},
        {&kPlane,
         "TDropCube",
         {},
         2,
         {"-Player3Rescue", "+TDropGirl", "-TDropCube"},
         2,
         {"+Complete_Penal"},
         Unlock::AtContact,
         End::Award,
         true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.scene->type + " touched at " + r.volume);
        // Each row starts from a fresh scene, so a step in the middle of a chain is tested without
        // playing the ones before it.
        begin(*r.scene);
        prepare(r);
        touch(r.volume);
        // The clock of run_to() starts here, just after the contact.
        elapsed = 0;
        EXPECT_EQ(switched, switches(r.contact));
        expect_icons(r.contact, true);
        expect_icons(r.after, false);
        // Checked before any delay has passed: AtContact must already give 7, while WithAward must
        // still show the old 9.
        EXPECT_EQ(saved_values().get(keys::Unlock),
                  r.unlock == Unlock::AtContact ? kLevel + 1 : kOldUnlock);
        if (r.delay > 0) expect_phase(r.delay, r.after, r.then);
        // The second phase is due at the sum of both delays, and no icon is left to wait for after
        // it.
        if (r.delay2 > 0) expect_phase(r.delay + r.delay2, r.then, {});
        // By now a write that comes with the award has happened as well, so both kinds expect 7.
        EXPECT_EQ(saved_values().get(keys::Unlock),
                  r.unlock == Unlock::Never ? kOldUnlock : kLevel + 1);
        EXPECT_EQ(saved_values().get(keys::Secore), r.end == End::Award ? 300 : 0);
        EXPECT_EQ(saved_values().get(keys::Coins), r.end == End::Award ? 150 : 0);
        // Counted from prepare() to here, so an ad at the contact and another with the award would
        // give 2 and fail.
        EXPECT_EQ(shows(), r.has_ads ? 1 : 0);
        EXPECT_EQ(removes(), r.has_ads ? 1 : 0);
        if (r.has_ads) {
            EXPECT_TRUE(ads_in_order());
        }
        // Nothing more comes later.
        switched.clear();
        // Six seconds is longer than the longest delay in the table, 5, so a step scheduled a
        // second time would show up.
        seconds(6);
        EXPECT_TRUE(switched.empty());
        EXPECT_EQ(saved_values().get(keys::Secore), r.end == End::Award ? 300 : 0);
    }
}

TEST_F(RescueTest, OtherTagsChangeNothing) {
    for (const MissionScene* s :
         {&kInjured, &kDyingPick, &kDyingDrop, &kReveal, &kFinish, &kCarStop, &kMulti, &kPlane}) {
        SCOPED_TRACE(s->type);
        MissionScene scene = *s;
        // The name matches no field, so build() adds a separate tagged volume for it. The copy is
        // needed because the scenes are constants.
        if (scene.is_on_hero) scene.tags["Stranger"] = "Player";  // the hero's own tag on a volume
        begin(scene);
        // For scripts on a volume the tag that counts is that of the object entering, so here the
        // hero loses its own. It is done after begin(), which builds the hero as "Player".
        if (!scene.is_on_hero) at("Hero").set_tag("Untagged");
        switched.clear();
        touch(scene.is_on_hero ? "Stranger" : scene.host);
        // Long enough for the longest delay, 5 seconds, in case a step was started unseen.
        seconds(6);
        EXPECT_TRUE(switched.empty());
        EXPECT_EQ(saved_values().get(keys::Unlock), kOldUnlock);
        EXPECT_EQ(saved_values().get(keys::Secore), 0);
    }
}

TEST_F(RescueTest, TheCarIsHeldOnItsPathAndStopSwitchesBothFollowersOff) {
    begin(kCarStop);
    // Valid only until the next begin(), which clears the world; the loop below looks its cars up
    // anew.
    auto& car = *at("ZigCar").get_component<PathFollower>();
    touch("Goal");
    EXPECT_TRUE(car.is_paused());
    // The car is held by a pause, with its follower still enabled, unlike the component in the
    // loop below, which disables them.
    EXPECT_TRUE(car.enabled());
    seconds(30);
    EXPECT_TRUE(car.is_paused());  // nothing resumes it

    // Player2 is the counter-example: the same scene with another tag must leave both followers
    // running.
    for (const char* tag : {"Player2", "Player1"}) {
        SCOPED_TRACE(tag);
        begin({"Stop", true, {{"Volume", tag}}});
        touch("Volume");
        const bool is_stopped = std::string(tag) == "Player1";
        EXPECT_EQ(at("Car").get_component<PathFollower>()->enabled(), !is_stopped);
        EXPECT_EQ(at("Truck").get_component<PathFollower>()->enabled(), !is_stopped);
    }
}

TEST_F(RescueTest, ThePlaneRescueSilencesTheGameFromTheLastDrop) {
    begin(kPlane);
    touch("TDropCube");
    // Checks fall at about 1.9, 2.1 and 4.1 seconds: before the first phase, after it, and after
    // the second one with the panel. The sound thus goes with the first phase, ahead of the panel.
    seconds(1.9);
    EXPECT_EQ(audio().volume, 1.0f);
    seconds(0.2);
    EXPECT_EQ(audio().volume, 0.0f);
    seconds(2);
    EXPECT_TRUE(on("Complete_Penal"));
    seconds(10);
    EXPECT_EQ(audio().volume, 0.0f);
}

TEST_F(RescueTest, TouchingAVolumeTwiceWithinItsDelayRepeatsTheStep) {
    begin(kMulti);
    touch("FPickCube");
    seconds(0.5);
    // Switched off by hand, so that only a second run of the contact actions can bring it back.
    at("Player1Rescue").set_active(false);
    touch("FPickCube");
    EXPECT_TRUE(on("Player1Rescue"));  // the contact actions again, at once
    // About 2.1 seconds after the first touch and 1.6 after the second, so only the first delay of
    // 2 has ended.
    seconds(1.6);
    EXPECT_FALSE(on("FPickCube"));
    // Switched on again to make the second routine visible; it is due about 2.5 seconds after the
    // first touch, and the next check comes at about 2.7.
    at("FPickCube").set_active(true);
    seconds(0.6);
    EXPECT_FALSE(on("FPickCube"));  // the second routine switched it off again
}

TEST_F(RescueTest, PausingDuringTheDelayPostponesTheAward) {
    begin(kInjured);
    touch("HospitalDropCube");
    seconds(1);
    time().time_scale = 0;
    // These frames pass with the game clock stopped and must not count towards the delay of 3
    // seconds.
    frames(120);
    time().time_scale = 1;
    // 1 + 1.8 gives 2.8 game seconds, still short of 3; the 0.3 below takes it to 3.1.
    seconds(1.8);
    EXPECT_FALSE(on("complete"));
    EXPECT_EQ(saved_values().get(keys::Secore), 0);
    seconds(0.3);
    EXPECT_TRUE(on("complete"));
    EXPECT_EQ(saved_values().get(keys::Secore), 300);
}

// ---- the enemy quota ----

// The level's own layout with `n` enemies, and one street enemy outside it, both far from the
// hero; a level manager whose every level index has that layout.
void add_layout(int n) {
    SceneObject& layout = world().create_object("Layout");
    auto enemy = [](const std::string& name, SceneObject* parent) {
        // A null parent puts the enemy at the root, outside the layout.
        SceneObject& e = world().create_object(name, parent);
        e.add_component<Health>();
        e.add_component<EnemyAI>().defeatCountKey = "Enemy";  // as the Enemy prototype sets it
    };
    for (int i = 0; i < n; ++i) enemy("LayoutEnemy" + std::to_string(i), &layout);
    enemy("StreetEnemy", nullptr);
    SceneObject& m = world().create_object("Manager");
    // Switched off before the component is added, so that the manager does not run its own start,
    // which needs a whole level.
    m.set_active(false);
    auto& manager = m.add_component<Level_Manager>();
    // Eleven entries cover indices 0 to 10, enough for the highest level the tests set, 10.
    manager.Levels.assign(11, Ref<SceneObject>(&layout));
    // Set by hand, because the manager's object stays off.
    Level_Manager::instance = &manager;
    testing::GameTest::frames(1);
}
// Writes the health directly instead of dealing damage, so all the named enemies fall before the
// next frame and the game sees them together. The names are paths, such as "Layout/LayoutEnemy0".
void defeat(const std::vector<std::string>& names) {
    for (const std::string& n : names)
        world().find_path("/" + n)->get_component<Health>()->health = 0;
}
std::vector<std::string> layout_enemies(int from, int count) {
    std::vector<std::string> out;
    for (int i = from; i < from + count; ++i)
        out.push_back("Layout/LayoutEnemy" + std::to_string(i));
    return out;
}

TEST_F(RescueTest, TheQuotaCompletesOnTheLayoutsDefeatedEnemies) {
    // Levels 1 and 2 complete at 2 and 4 defeats, and level 8 with 3 of its 5 enemies down. Level
    // 4 is not satisfied by 3, nor level 9 by one of its own plus the street enemy.
    struct Case {
        const char* name;
        int32_t level;
        int enemies;                                  // in the layout
        // Each inner list falls within one frame, so the count can jump from 0 to 2; a test for
        // one exact step on the way would miss the goal.
        std::vector<std::vector<std::string>> falls;  // defeated per frame
        bool completes;
    } cases[] = {
        {"one by one", 1, 2, {layout_enemies(0, 1), layout_enemies(1, 1)}, true},
        {"two felled by one kick", 1, 2, {layout_enemies(0, 2)}, true},
        {"a pair then a pair", 2, 4, {layout_enemies(0, 2), layout_enemies(2, 2)}, true},
        {"more enemies than the quota", 8, 5, {layout_enemies(0, 3)}, true},
        {"one short", 4, 4, {layout_enemies(0, 3)}, false},
        {"a street enemy is not the level's", 9, 2, {layout_enemies(0, 1), {"StreetEnemy"}}, false},
        {"not a quota level", 3, 4, {layout_enemies(0, 4)}, false},
        {"level 10 has no quota", 10, 3, {layout_enemies(0, 3)}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The quota is handled by Level_Complete, the component on this scene's hero; no volume is
        // touched here.
        begin(kInjured);
        add_layout(c.enemies);
        // Must follow begin(), which stores level 6.
        saved_values().set(keys::Levels, c.level);
        at("complete").set_active(false);
        mark_ads();
        for (const auto& fall : c.falls) {
            defeat(fall);
            frames(1);
        }
        frames(1);
        // The flag is up while a quota may still be met and drops as soon as one is, well before
        // the award.
        EXPECT_EQ(Level_Complete::Adss, !c.completes);
        // Street enemies still step "Enemy", one step per defeat, as its other readers expect.
        int32_t fallen = 0;
        // The street enemy is included: that case expects 2 in "Enemy" although only one defeat
        // counts for the level.
        for (const auto& fall : c.falls) fallen += static_cast<int32_t>(fall.size());
        EXPECT_EQ(saved_values().get(keys::Enemy), fallen);
        // The award is due 3 seconds after the quota is met; the checks come at about 2.8 and 3.2.
        seconds(2.8);
        EXPECT_FALSE(on("complete"));
        EXPECT_EQ(saved_values().get(keys::Unlock), kOldUnlock);  // written with the award
        seconds(0.4);
        EXPECT_EQ(on("complete"), c.completes);
        EXPECT_EQ(saved_values().get(keys::Secore), c.completes ? 300 : 0);
        EXPECT_EQ(saved_values().get(keys::Unlock), c.completes ? c.level + 1 : kOldUnlock);
        // The award sets the count back to zero; without an award it stays.
        EXPECT_EQ(saved_values().get(keys::Enemy), c.completes ? 0 : fallen);
        EXPECT_EQ(shows(), c.completes ? 1 : 0);
        EXPECT_EQ(removes(), c.completes ? 1 : 0);
    }
}

TEST_F(RescueTest, AMetQuotaNeedsReArmingByNextOrStart) {
    enum class Arm { None, Next, Start };
    // None is the control: with nothing to raise the flag again, the second quota must pass
    // unrewarded.
    for (Arm arm : {Arm::None, Arm::Next, Arm::Start}) {
        SCOPED_TRACE(static_cast<int>(arm));
        begin(kInjured);
        add_layout(4);
        saved_values().set(keys::Levels, 1);
        // Level 1 needs two defeats, so two of the four enemies suffice.
        defeat(layout_enemies(0, 2));
        seconds(3.5);
        ASSERT_EQ(saved_values().get(keys::Secore), 300);
        EXPECT_FALSE(Level_Complete::Adss);
        if (arm == Arm::Next) {
            SceneObject& controls = world().create_object("Controls");
            controls.add_component<AudioSource>();
            auto& play = controls.add_component<Game_Play>();
            frames(1);
            play.OnClickFunction("Next");  // re-arms; the reload is replaced by the scene below
        }
        // The next level, a kill level again. begin() starts a new game, which resets the shared
        // flags; the level scene loaded again keeps them.
        const bool is_armed = Level_Complete::Adss;
        begin(kInjured);
        Level_Complete::Adss = is_armed;
        add_layout(4);
        saved_values().set(keys::Levels, 2);
        // begin() opened an empty store, so the first award is written back: 600 then means a
        // second award and 300 means none.
        saved_values().set(keys::Secore, 300);
        // Called again by hand, because the start that ran inside begin() came before the flag was
        // put back.
        if (arm == Arm::Start) at("Hero").get_component<Level_Complete>()->start();
        defeat(layout_enemies(0, 4));
        seconds(3.5);
        EXPECT_EQ(saved_values().get(keys::Secore), arm == Arm::None ? 300 : 600);
    }
}

// ---- a level awards once and ends once ----

TEST_F(RescueTest, ALevelAwardsOnce) {
    int unlock_writes = 0;
    auto count_unlocks = [&] {
        unlock_writes = 0;
        // Counts writes, not values: two writes of the same number would look like one in the
        // stored value. It is attached after begin(), which writes "Unlock" itself.
        saved_values().set_write_listener(
            [&](std::string_view key, int32_t) { unlock_writes += key == keys::Unlock; });
    };
    struct Case {
        const char* name;
        const MissionScene* scene;
        // Plays the whole attempt; each case offers at least two occasions to win, and the checks
        // below accept one.
        std::function<void()> play;
    } cases[] = {
        {"the hospital volume left on, touched again during the delay and after the award",
         &kInjured,
         [] {
             touch("HospitalDropCube");
             seconds(1);
             touch("HospitalDropCube");
             seconds(3);
             touch("HospitalDropCube");
         }},
        {"a quota met after the rescue won", &kInjured,
         [] {
             // A layout of two and level 1 make the quota exactly these two enemies.
             add_layout(2);
             saved_values().set(keys::Levels, 1);
             touch("HospitalDropCube");
             seconds(3.5);
             defeat(layout_enemies(0, 2));
         }},
        {"a quota met while the rescue's award is pending", &kInjured,
         [] {
             add_layout(2);
             saved_values().set(keys::Levels, 1);
             touch("HospitalDropCube");
             // Both goals are met almost together, so two awards would be due at nearly the same
             // time, 3 seconds on.
             defeat(layout_enemies(0, 2));
         }},
        {"the road-accident drop volume touched again", &kMulti,
         [] {
             touch("SecondLevels_SDropCube");
             seconds(1);
             touch("SecondLevels_SDropCube");
             seconds(4);
             touch("SecondLevels_SDropCube");
         }},
        {"the car-stop volume touched again", &kCarStop,
         [] {
             touch("Goal");
             seconds(6);
             touch("Goal");
         }},
        {"the completion camera's volume touched again", &kFinish,
         [] {
             touch("Goal");
             seconds(6);
             touch("Goal");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        begin(*c.scene);
        mark_ads();
        count_unlocks();
        c.play();
        // Outlasts the longest delay, 5 seconds, so that a late second award would be counted.
        seconds(8);
        EXPECT_EQ(saved_values().get(keys::Secore), 300);
        EXPECT_EQ(saved_values().get(keys::Coins), 150);
        EXPECT_EQ(unlock_writes, 1);
        // At most one rather than exactly one, because the car stop awards without an
        // interstitial.
        EXPECT_LE(shows(), 1);
        // Removed before the next begin(), and before the counter it refers to goes out of scope.
        saved_values().set_write_listener(nullptr);
    }
}

struct LevelEndTest : RescueTest {
    Level_Manager* manager = nullptr;
    TimeController* timer = nullptr;

    // The level's countdown and its manager's fail panel beside the mission.
    void begin_level(const MissionScene& scene, int32_t limit) {
        // A copy, as the scenes are constants. Any `extra` the scene had is replaced.
        MissionScene s = scene;
        s.extra = {"Level_Fail", "Clock"};
        begin(s);
        at("Level_Fail").set_active(false);
        // The manager's own start needs the whole level scene; only its Fail is used here.
        SceneObject& m = world().create_object("Manager");
        m.set_active(false);
        manager = &m.add_component<Level_Manager>();
        manager->Level_Fail = &at("Level_Fail");
        Level_Manager::instance = manager;
        SceneObject& clock = at("Clock");
        auto& text = clock.add_component<Text>();
        timer = &clock.add_component<TimeController>();
        timer->timecounterText = &text;
        // The same limit for all ten entries, so it holds whichever of them the current level
        // picks.
        timer->timeToCompleteLevels.assign(10, limit);
        Instruction::TimeTrue = true;
        frames(1);
        // Taken last, so that ads from the setup do not count in the tests.
        mark_ads();
    }
};

TEST_F(LevelEndTest, AfterTheWinNoFailComesOverTheCompletePanel) {
    struct Case {
        const char* name;
        // Runs after the win and tries to bring on a fail in its own way.
        std::function<void()> fail;
    } cases[] = {
        {"the countdown runs out", [] { seconds(12); }},
        {"the hero dies", [] { Level_Manager::instance->Fail(); }},
        {"the failure volume",
         [] {
             touch("FailVolume");
             seconds(3);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The countdown of 10 seconds outlasts the 3 seconds to the award, but would run out
        // during the 12 seconds of the first case.
        begin_level(kMulti, 10);
        touch("LDropCube");
        seconds(3.2);
        ASSERT_TRUE(on("Complete_Penal"));
        // Kept to prove that the countdown stands still after the win and does not merely fail to
        // end the level.
        const std::string clock = at("Clock").get_component<Text>()->text;
        c.fail();
        EXPECT_FALSE(on("Level_Fail"));
        EXPECT_FALSE(on("failPenal"));
        EXPECT_EQ(shows(), 1);  // the award's interstitial alone
        // A fail that stopped the game's time would show here even if its panel stayed hidden.
        EXPECT_EQ(time().time_scale, 1.0f);
        EXPECT_EQ(at("Clock").get_component<Text>()->text, clock);  // the countdown stopped
    }
}

TEST_F(LevelEndTest, AfterAFailNoCompletionShowsOrAwards) {
    struct Case {
        const char* name;
        std::function<void()> play;
        const char* fail_panel;
        int32_t unlock;  // one written at the trigger before the fail stays written
    } cases[] = {
        {"a time-out during the delay",
         [] {
             touch("LDropCube");
             seconds(2.5);  // the countdown of 2 s ran out meanwhile
             // Lets the game clock run on after the time-out, so that an award still waiting would
             // have its chance to come.
             time().time_scale = 1;
             seconds(5);
         },
         "Level_Fail", kLevel + 1},
        {"the hero dies during the delay",
         [] {
             touch("SecondLevels_SDropCube");
             seconds(1);
             // One second in, ahead of both phases of this drop, which would fall at 2 and 4
             // seconds.
             Level_Manager::instance->Fail();
             seconds(5);
         },
         "Level_Fail", kLevel + 1},
        {"the failure volume before the last drop",
         [] {
             touch("FailVolume");
             seconds(1);
             // The fail panel is due at 2 seconds and this touch comes at about 1, so the level is
             // still open: "Unlock" is written at the contact, yet the award due at about 4 must
             // not come.
             touch("LDropCube");
             seconds(5);
         },
         "failPenal", kLevel + 1},
        {"the last drop after the failure volume's panel",
         [] {
             touch("FailVolume");
             seconds(2.5);
             // Now the panel has been up for about half a second, so the contact itself must do
             // nothing and "Unlock" stays at 9.
             touch("LDropCube");
             seconds(5);
         },
         "failPenal", kOldUnlock},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the case with "time-out" in its name gets the short countdown of 2 seconds; in the
        // others 100 keeps the clock out of the result. Renaming that case would change its limit.
        begin_level(kMulti, std::string(c.name).find("time-out") == std::string::npos ? 100 : 2);
        c.play();
        EXPECT_TRUE(on(c.fail_panel));
        EXPECT_FALSE(on("Complete_Penal"));
        EXPECT_EQ(saved_values().get(keys::Secore), 0);
        EXPECT_EQ(saved_values().get(keys::Coins), 0);
        EXPECT_EQ(saved_values().get(keys::Unlock), c.unlock);
        EXPECT_EQ(shows(), 1);  // the fail's interstitial alone
    }
}

// Knocks the hero out at a chosen point of a frame: in its physics step, before the contacts that
// meet the goal, or in its frame callback once it sees the goal met, after them.
struct KnockOut : Component {
    bool before_contacts = false;
    // Makes the blow fall once, and not before the test is ready for it.
    bool armed = false;
    void on_physics_step() override {
        if (before_contacts) strike();
    }
    void on_frame() override {
        // Completing is the state between meeting the goal and the award, so the first frame
        // callback that sees it belongs to the goal's own frame.
        if (!before_contacts && LevelOutcome::state() == LevelOutcome::State::Completing) strike();
    }
    void strike() {
        if (!armed) return;
        armed = false;
        Health& h = object().require_component<Health>("the hero's Health");
        // One more than the health left, so a single blow is enough whatever the hero started
        // with.
        h.take_damage(h.health + 1);
    }
};

// The goal met and the hero knocked out in one frame, in either order: the knock-out stands.
TEST_F(LevelEndTest, AKnockOutInTheFrameOfTheGoalIsAFailInEitherOrder) {
    for (bool before_contacts : {true, false}) {
        SCOPED_TRACE(before_contacts ? "knock-out, then the drop" : "the drop, then knock-out");
        begin_level(kInjured, 100);
        SceneObject& hero = at("Hero");
        Health& health = hero.add_component<Health>();
        auto& controller = hero.add_component<GameController>();
        controller.player = &health;
        // The award would come at 3 seconds, so a respawn at 5 cannot hide it; the 6 seconds
        // waited below cover both.
        controller.respawnDelay = 5;  // after the award would come
        auto& blow = hero.add_component<KnockOut>();
        blow.before_contacts = before_contacts;
        frames(1);
        // Armed only after the new components have had a frame, so that the blow falls during the
        // touch and not during the setup.
        blow.armed = true;
        touch("HospitalDropCube");
        // Makes sure the blow was struck while the hero touched the volume; otherwise the checks
        // below would prove nothing.
        ASSERT_FALSE(blow.armed) << "no blow in the frame of the drop";
        ASSERT_TRUE(health.is_dead());
        seconds(6);
        EXPECT_FALSE(on("complete"));
        EXPECT_TRUE(on("Level_Fail"));
        EXPECT_EQ(saved_values().get(keys::Secore), 0);
        EXPECT_EQ(LevelOutcome::state(), LevelOutcome::State::Failed);
    }
}

TEST_F(LevelEndTest, ARestartPlaysTheLevelAfresh) {
    begin_level(kInjured, 100);
    touch("HospitalDropCube");
    seconds(3.2);
    ASSERT_EQ(LevelOutcome::state(), LevelOutcome::State::Won);
    // This also opens a new store, so the 300 expected below comes from the second play alone.
    begin_level(kInjured, 100);  // the scene loaded again
    EXPECT_EQ(LevelOutcome::state(), LevelOutcome::State::Playing);
    touch("HospitalDropCube");
    seconds(3.2);
    EXPECT_EQ(saved_values().get(keys::Secore), 300);
    // The level is won again by now, so a fail must have no effect in the second play either.
    Level_Manager::instance->Fail();
    EXPECT_FALSE(on("Level_Fail"));
}

TEST_F(RescueTest, TheCompletePanelShowsTheCoinsEarned) {
    MissionScene scene = kDyingDrop;
    scene.extra = {"CoinsLine"};
    begin(scene);
    saved_values().set(keys::Coins, 40);
    // Taken before the move below, since at() looks for root objects and would no longer find it
    // under the panel.
    SceneObject& line = at("CoinsLine");
    line.set_parent(&at("Complete_Penal"));
    auto& text = line.add_component<Text>();
    line.add_component<CompleteCoins>().CoinsText = &text;
    touch("DropTrigger");
    // From the first frame the panel is up it shows the balance with the award in it.
    for (int frame = 0; frame < 200 && !on("Complete_Penal"); ++frame) frames(1);
    ASSERT_TRUE(on("Complete_Penal"));
    // 40 saved before plus the award of 150 gives 190.
    EXPECT_EQ(text.text, "+150 Coins   Total 190");
    seconds(0.2);
    EXPECT_EQ(saved_values().get(keys::Coins), 190);
    // Still 190 a little later, so the award is not added to the shown total a second time.
    EXPECT_EQ(text.text, "+150 Coins   Total 190");
}

}  // namespace
}  // namespace sky
