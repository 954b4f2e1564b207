// The level scene on its shipped content: which level, skin and player object the saved values
// pick, the cut scene's clock and skip, the briefing, the countdown, pause and the time-out;
// the hero driven through the HUD, and the street enemies.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "hero/Game_Play.hpp"
#include "level/Instruction.hpp"
#include "level/Level_Manager.hpp"
#include "level/TimeController.hpp"
#include "missions/LevelOutcome.hpp"
#include "platform/audio.hpp"
#include "platform/input.hpp"
#include "platform/log.hpp"
#include "platform/packages/character.hpp"
#include "platform/packages/minimap.hpp"
#include "platform/render.hpp"
#include "platform/ui.hpp"
#include "shell/SavedKeys.hpp"
#include "tests/support/game_fixture.hpp"

namespace sky {
namespace {

struct LevelSceneTest : testing::GameTest {
    void open_level(int level, int skin = 0, int vehicle = 0) {
        saved_values().set(keys::Levels, level);
        saved_values().set(keys::CurrentDriver, skin);
        saved_values().set(keys::SelectedCar, vehicle);
        ad_network().dismiss_consent_form(true);  // the player answers the form when it shows
        ASSERT_NE(world().copy_prototype("AdsService", {}, {}), nullptr);
        frames(1);
        ASSERT_TRUE(world().load_scene_now("Gameplay"));
        frames(1);
    }
    static SceneObject& at(const std::string& path) {
        SceneObject* o = world().find_path(path);
        EXPECT_NE(o, nullptr) << path;
        return *o;
    }
    static bool on(const std::string& path) { return at(path).active_in_hierarchy(); }
    static void click(const std::string& path) {
        Button* b = at(path).get_component<Button>();
        ASSERT_NE(b, nullptr) << path;
        EXPECT_TRUE(b->click()) << path;
    }
    static bool camera_on(const std::string& path) {
        return at(path).get_component<Camera>()->enabled();
    }
    // Fail asks for an interstitial each time it runs.
    static int fails() {
        auto& ops = ad_network().operations();
        return static_cast<int>(
            std::count(ops.begin(), ops.end(), std::string("service ShowMediationAd")));
    }
    static std::string clock() { return at("/HUD/Clock").get_component<Text>()->text; }
    static std::string cut(int i) { return "/CutScenes/CutScene" + std::to_string(i); }
    static int cut_scenes_on() {
        int n = 0;
        for (int i = 0; i <= 10; ++i) n += on(cut(i));
        return n;
    }
    static void knock_down(const std::string& path) {
        Health& h = *at(path).get_component<Health>();
        h.take_damage(h.health + 1);
    }
    static void knock_down_hero() {
        Health& h = world().find_with_tag("Player")->require_component<Health>("the hero");
        h.take_damage(h.health + 1);
    }
    static void confirm_briefing() {
        Level_Manager::instance->SkipScene();
        frames(1);
        click("/Briefing/Panel/OK");
        frames(1);
    }
};

TEST_F(LevelSceneTest, SavedValuesPickTheCutSceneSkinAndPlayerObject) {
    saved_values().set(keys::Enemy, 4);  // as the last level's defeated enemies leave it
    time().time_scale = 0;               // as a time-out leaves it
    std::vector<std::string> trace;      // "on PATH" / "off PATH", as --trace=switch prints them
    world().listeners.object_switched = [&](const SceneObject& o, bool is_on) {
        trace.push_back((is_on ? "on " : "off ") + o.path());
    };
    open_level(3, 2, 1);
    EXPECT_TRUE(on(cut(3)));
    EXPECT_EQ(cut_scenes_on(), 1);
    // The skin is on the chosen vehicle's hero from the first frame, during the cut scene.
    EXPECT_EQ(at("/Players/Player1/Body").get_component<SkinnedMeshRenderer>()->material.name(),
              "Skin2");
    EXPECT_EQ(Level_Manager::instance->SlectedCharacterIndex, 1);
    EXPECT_EQ(saved_values().get(keys::Enemy), 0);
    EXPECT_EQ(time().time_scale, 1.0f);

    confirm_briefing();
    for (int i = 0; i <= 10; ++i) EXPECT_EQ(on("/Levels/Level" + std::to_string(i)), i == 3) << i;
    auto has = [&](const std::string& line) {
        return std::find(trace.begin(), trace.end(), line) != trace.end();
    };
    EXPECT_TRUE(has("on /Players/Player1"));
    EXPECT_FALSE(has("on /Players/Player0"));
    EXPECT_FALSE(has("on /Players/Player2"));
    ASSERT_TRUE(on("/Players/Player1"));
    EXPECT_FALSE(on("/Players/Player0"));
    EXPECT_FALSE(on("/Players/Player2"));
    SceneObject& hero = at("/Players/Player1");
    const Transform& start = at("/StartPoints/Start3").transform();
    EXPECT_LT(distance(hero.transform().position(), start.position()), 0.05f);
    EXPECT_LT(distance(hero.transform().forward(), start.forward()), 1e-3f);
    EXPECT_TRUE(on("/PlayerCam"));
    EXPECT_TRUE(on("/HUD"));
    // The HUD, the minimap and the walking camera follow Player1.
    EXPECT_EQ(world().find_with_tag("Player"), &hero);
    EXPECT_EQ(Game_Play::Instance->rb.get(), &hero);
    EXPECT_EQ(Game_Play::Instance->FlyCamera.get(), &at("/Players/Player1/FlyCam"));
    EXPECT_EQ(Game_Play::Instance->ElectricPartical.get(),
              &at("/Players/Player1/Effects/ElectricBlast"));
    EXPECT_EQ(at("/HUD/Minimap").get_component<Minimap>()->target.get(), &hero);
    EXPECT_EQ(at("/PlayerCam").get_component<CameraFollow>()->target.get(), &hero);
    frames(2);
    const Vec3 cam = at("/PlayerCam").transform().position();
    EXPECT_LT(distance(cam, hero.transform().position()), 12.0f);
    // The fly button lifts this hero, and its own flight camera takes over.
    ASSERT_TRUE(at("/HUD/Fly").get_component<Button>()->press());
    frames(1);
    EXPECT_TRUE(on("/Players/Player1/FlyCam"));
    EXPECT_GT(hero.transform().position().y, start.position().y + 6.0f);
    ASSERT_TRUE(at("/HUD/Fly").get_component<Button>()->release());
}

// A saved skin or vehicle outside its list (a damaged save, a list made shorter) plays index 0
// with one error line each, instead of a level that cannot start.
TEST_F(LevelSceneTest, AChoiceOutsideItsListPlaysIndexZeroWithOneErrorLine) {
    LogCapture log;
    open_level(0, 9, 7);
    EXPECT_EQ(at("/Players/Player0/Body").get_component<SkinnedMeshRenderer>()->material.name(),
              "Skin0");
    EXPECT_EQ(Level_Manager::instance->SlectedCharacterIndex, 0);
    confirm_briefing();
    EXPECT_TRUE(on("/Players/Player0"));
    int errors = 0;
    for (const LogLine& l : log.lines()) errors += l.kind == LogKind::Error;
    EXPECT_EQ(errors, 2);
    EXPECT_TRUE(log.has_error("\"SelectedCar\" is 7, outside the 3 entries of SelectCharacter"));
    EXPECT_TRUE(log.has_error("\"CurrentDriver\" is 9, outside the 4 entries"));
}

TEST_F(LevelSceneTest, CutSceneCutsAt15SecondsAndOpensTheBriefingAt18) {
    open_level(0);
    EXPECT_TRUE(camera_on(cut(0) + "/Cam1"));
    EXPECT_FALSE(camera_on(cut(0) + "/Cam2"));
    frames(899);  // 15 s after the manager's start, counted from that first frame
    EXPECT_TRUE(camera_on(cut(0) + "/Cam1"));
    frames(1);
    EXPECT_FALSE(camera_on(cut(0) + "/Cam1"));
    EXPECT_TRUE(camera_on(cut(0) + "/Cam2"));
    EXPECT_TRUE(on(cut(0) + "/Cam1"));  // the objects stay, only the cameras switch
    frames(179);
    EXPECT_FALSE(on("/Briefing/Panel"));
    frames(1);
    EXPECT_TRUE(on("/Briefing/Panel"));
    EXPECT_EQ(cut_scenes_on(), 0);
}

TEST_F(LevelSceneTest, SkipOpensTheBriefingOnceAndHidesEveryCutScene) {
    open_level(2);
    time().time_scale = 0.5f;
    at(cut(7)).set_active(true);  // whatever else is up goes too
    click(cut(2) + "/Canvas/Skip");
    EXPECT_TRUE(on("/Briefing/Panel"));
    EXPECT_EQ(cut_scenes_on(), 0);
    EXPECT_EQ(time().time_scale, 1.0f);
    frames(1);
    auto text = [] { return at("/Briefing/Panel/Text").get_component<Text>()->text; };
    EXPECT_EQ(text().size(), 2u);  // one character a frame
    EXPECT_EQ(text(),
              at("/Briefing").get_component<Instruction>()->DialoughText.at(2).substr(0, 2));
    // The hidden cut scene's clock has ended with it: 18 s on, nothing opens the briefing again
    // (and the typing ended with the closed panel).
    click("/Briefing/Panel/OK");
    seconds(20);
    EXPECT_FALSE(on("/Briefing/Panel"));
    EXPECT_EQ(text().size(), 2u);
}

TEST_F(LevelSceneTest, ClockCountsFromOkAndPauseHoldsClockAndVolume) {
    open_level(0);
    confirm_briefing();
    EXPECT_EQ(clock(), "00:43");  // the first counting frame shows the value before it
    frames(1);
    EXPECT_EQ(clock(), "00:42");
    click("/HUD/Pause");
    EXPECT_EQ(audio().volume, 0.0f);
    EXPECT_EQ(time().time_scale, 0.0f);
    const float left = at("/HUD/Clock").get_component<TimeController>()->timeToCompleteLevel;
    frames(300);
    EXPECT_EQ(at("/HUD/Clock").get_component<TimeController>()->timeToCompleteLevel, left);
    click("/Panels/Pause/Resume");
    EXPECT_EQ(audio().volume, 1.0f);
    frames(1);
    EXPECT_LT(at("/HUD/Clock").get_component<TimeController>()->timeToCompleteLevel, left);
}

TEST_F(LevelSceneTest, TimeOutFailsOnceAndFreezes) {
    open_level(0);
    confirm_briefing();
    auto& timer = *at("/HUD/Clock").get_component<TimeController>();
    timer.timeToCompleteLevel = 0.03f;
    frames(1);
    EXPECT_EQ(fails(), 0);
    frames(1);
    EXPECT_EQ(fails(), 1);
    EXPECT_TRUE(on("/Panels/Level_Fail"));
    EXPECT_TRUE(TimeController::isTimeOver);
    EXPECT_EQ(time().time_scale, 0.0f);
    frames(120);
    EXPECT_EQ(fails(), 1);
    EXPECT_EQ(clock(), "00:00");
    // Ten more seconds: counting again once the game runs, and a second time-out can fire.
    timer.starton_failtime();
    time().time_scale = 1;
    frames(1);
    EXPECT_EQ(clock(), "00:10");
    seconds(10.1);
    EXPECT_EQ(fails(), 2);
}

TEST_F(LevelSceneTest, EveryLevelCountsFromItsOwnBriefing) {
    Instruction::TimeTrue = true;  // left up by the level before in this run
    open_level(1);
    EXPECT_FALSE(Instruction::TimeTrue);
    // A timer already live during the cut scene would show it: it holds until OK.
    at("/HUD").set_active(true);
    frames(120);
    EXPECT_EQ(clock(), "01:01");
    at("/HUD").set_active(false);
    confirm_briefing();
    EXPECT_TRUE(Instruction::TimeTrue);
    EXPECT_EQ(clock(), "01:01");
    frames(1);
    EXPECT_EQ(clock(), "01:00");
}

TEST_F(LevelSceneTest, LevelIndexAboveNineUsesTheTimeLimitTableModuloTen) {
    open_level(10);
    EXPECT_TRUE(on(cut(10)));
    confirm_briefing();
    auto& timer = *at("/HUD/Clock").get_component<TimeController>();
    EXPECT_EQ(timer.remainder, 0);
    EXPECT_EQ(clock(), "00:43");
}

// The hero and HUD prototypes as the scene wires them: after OK the walking stick walks the
// hero, the fly button lifts it and it hovers, the flight stick flies it, pause holds it,
// landing brings it down; nothing reports an error on the way.
TEST_F(LevelSceneTest, TheHudWalksFliesPausesAndLandsTheHero) {
    LogCapture log;
    open_level(0);
    confirm_briefing();
    SceneObject& hero = at("/Players/Player0");
    ASSERT_EQ(world().find_with_tag("Player"), &hero);
    auto button = [](const char* path) -> Button& { return *at(path).get_component<Button>(); };
    auto flat = [](Vec3 a, Vec3 b) { return distance(Vec3{a.x, 0, a.z}, Vec3{b.x, 0, b.z}); };

    const Vec3 start = hero.transform().position();
    input().set_axis("Vertical", 1);
    seconds(1);
    input().set_axis("Vertical", 0);
    const Vec3 walked = hero.transform().position();
    EXPECT_GT(flat(walked, start), 3.0f);  // walkSpeed 6
    EXPECT_LT(walked.y, 0.5f);

    ASSERT_TRUE(button("/HUD/Fly").press());
    frames(1);
    EXPECT_GE(hero.transform().position().y, walked.y + 7.0f);
    EXPECT_TRUE(on("/Players/Player0/FlyCam"));
    EXPECT_FALSE(on("/PlayerCam"));
    EXPECT_TRUE(hero.get_component<FlyingBehaviour>()->isFlying);
    ASSERT_TRUE(button("/HUD/Fly").release());
    const float popped = hero.transform().position().y;
    frames(60);  // hovering: no gravity, no sinking
    EXPECT_NEAR(hero.transform().position().y, popped, 0.05f);

    const Vec3 hovering = hero.transform().position();
    input().set_axis("Vertical_1", 1);
    seconds(0.5);
    input().set_axis("Vertical_1", 0);
    const Vec3 flown = hero.transform().position();
    EXPECT_GT(flat(flown, hovering), 4.0f);  // flySpeed 14, along the flight camera's view
    ASSERT_GT(flown.y, 3.0f);                // still up, so the landing below is a fall

    click("/HUD/Pause");
    EXPECT_TRUE(on("/Panels/Pause"));
    frames(60);
    EXPECT_LT(distance(hero.transform().position(), flown), 1e-4f);
    click("/Panels/Pause/Resume");

    click("/HUD/FlyStick/Land");
    seconds(4);
    EXPECT_FALSE(hero.get_component<FlyingBehaviour>()->isFlying);
    EXPECT_LT(hero.transform().position().y, 0.5f);
    EXPECT_TRUE(on("/PlayerCam"));
    for (const LogLine& l : log.lines()) EXPECT_NE(l.kind, LogKind::Error) << l.text;
}

// A traffic car that drives into a hit prop on its street sets off the prop's explosion there;
// within one lap of the loops every prop on a street with traffic has been met (Prop6 waits on
// level 8's route for the hero instead).
TEST_F(LevelSceneTest, ATrafficCarMeetingAPropMakesItsExplosion) {
    open_level(0);
    auto explosions_at = [](const std::string& prop) {
        const Vec3 at = world().find_path("/City/Props/" + prop)->transform().position();
        int n = 0;
        for (SceneObject* r : world().roots())
            n += r->name() == "Explosion" && distance(r->transform().position(), at) < 0.01f;
        return n;
    };
    EXPECT_EQ(explosions_at("Prop0"), 0);
    seconds(7);  // Car1 drives down Loop0's west street, through Prop0, after about 5 s
    EXPECT_GE(explosions_at("Prop0"), 1);
    // A lap of a loop (136 units at 8 units a second) without seeing the effect of a car.
    std::vector<int> seen(8, 0);
    for (int s = 0; s < 18; ++s) {
        for (int i = 0; i < 8; ++i) seen[i] += explosions_at("Prop" + std::to_string(i));
        seconds(1);
    }
    for (int i = 0; i < 8; ++i)
        if (i != 6) {
            EXPECT_GT(seen[i], 0) << "Prop" << i;
        }
}

// The hero's take-off and landing are heard: one "takeoff" from the hero's own source as it
// leaves the ground, one "landing" as it comes back, and nothing while it hovers.
TEST_F(LevelSceneTest, TakeOffAndLandingPlayTheirSoundsOnce) {
    open_level(0);
    confirm_briefing();
    auto plays = [](const char* clip) {
        int n = 0;
        for (const PlayRecord& r : audio().played())
            n += r.clip == clip && r.object == "/Players/Player0/FlightAudio";
        return n;
    };
    ASSERT_EQ(plays("takeoff"), 0);
    ASSERT_TRUE(at("/HUD/Fly").get_component<Button>()->press());
    frames(2);
    ASSERT_TRUE(at("/HUD/Fly").get_component<Button>()->release());
    seconds(1);
    EXPECT_EQ(plays("takeoff"), 1);
    EXPECT_EQ(plays("landing"), 0);
    click("/HUD/FlyStick/Land");
    seconds(4);
    EXPECT_EQ(plays("takeoff"), 1);
    EXPECT_EQ(plays("landing"), 1);
}

// Traffic meeting the hero on foot: every car of the level, with the hero standing in its lane a
// few metres ahead, stops short of the hero instead of driving through, and drives on once the
// hero has stepped away.
TEST_F(LevelSceneTest, TrafficStopsShortOfTheHeroOnFootAndDrivesOnAfter) {
    open_level(0);
    confirm_briefing();
    SceneObject& hero = *world().find_with_tag("Player");
    hero.transform().set_position({150, 0.05f, 150});
    for (SceneObject* car : at("/Traffic/Cars").children()) {
        Transform& t = car->transform();
        const Vec3 was = t.position();
        seconds(0.5);
        EXPECT_GT(distance(t.position(), was), 1.0f) << car->name() << " does not drive";
        const Vec3 ahead = t.position() + t.rotation() * Vec3{0, 0, 6};
        hero.transform().set_position({ahead.x, 0.05f, ahead.z});
        float nearest = 100.0f;
        for (int f = 0; f < 90; ++f) {
            frames(1);
            Vec3 d = hero.transform().position() - t.position();
            nearest = std::min(nearest, std::hypot(d.x, d.z));
        }
        EXPECT_GT(nearest, 2.6f) << car->name() << " drove into the hero";
        const Vec3 held = t.position();
        hero.transform().set_position({150, 0.05f, 150});  // in the park, off the roads
        seconds(0.5);
        EXPECT_GT(distance(t.position(), held), 1.0f) << car->name() << " did not drive on";
    }
}

// The hero flying (a kinematic body) into the prop on level 8's route sets it off too.
TEST_F(LevelSceneTest, AFlyingHeroMeetingAPropMakesItsExplosion) {
    open_level(8);
    confirm_briefing();
    SceneObject& hero = *world().find_with_tag("Player");
    ASSERT_TRUE(at("/HUD/Fly").get_component<Button>()->press());
    frames(2);
    ASSERT_TRUE(at("/HUD/Fly").get_component<Button>()->release());
    ASSERT_TRUE(hero.get_component<FlyingBehaviour>()->isFlying);
    ASSERT_TRUE(hero.get_component<RigidBody>()->is_kinematic());  // flight moves it by transform
    const Vec3 prop = at("/City/Props/Prop6").transform().position();
    hero.transform().set_position(prop + Vec3{0, 0, -3});
    frames(2);
    hero.transform().set_position(prop);
    frames(3);
    int n = 0;
    for (SceneObject* r : world().roots())
        n += r->name() == "Explosion" && distance(r->transform().position(), prop) < 0.01f;
    EXPECT_EQ(n, 1);
}

// The street enemies: at least six, active and idle from the start, none within sight of a
// start point, so no level opens under attack.
TEST_F(LevelSceneTest, StreetEnemiesWaitOutOfSightOfEveryStartPoint) {
    open_level(0);
    const auto& enemies = at("/Enemies").children();
    ASSERT_GE(enemies.size(), 6u);
    for (SceneObject* e : enemies) {
        EXPECT_TRUE(e->active_in_hierarchy()) << e->path();
        const EnemyAI* ai = e->get_component<EnemyAI>();
        ASSERT_NE(ai, nullptr) << e->path();
        EXPECT_EQ(ai->state(), EnemyState::Idle) << e->path();
        for (int i = 0; i <= 10; ++i) {
            const Vec3 s = at("/StartPoints/Start" + std::to_string(i)).transform().position();
            EXPECT_GT(distance(e->transform().position(), s), ai->detectRange)
                << e->path() << " " << i;
        }
    }
}

// Level 8 is won with three of its four thugs. Once the quota is met the fourth, at the hero's
// side, gives up: the hero who met it stands when the complete panel comes, with either of the
// lighter vehicles.
TEST_F(LevelSceneTest, OnceTheQuotaIsMetTheLastThugGivesUp) {
    for (int vehicle : {0, 1}) {
        SCOPED_TRACE("vehicle " + std::to_string(vehicle));
        open_level(8, 0, vehicle);
        confirm_briefing();
        SceneObject& hero = *world().find_with_tag("Player");
        Health& health = hero.require_component<Health>("the hero's Health");
        SceneObject& last = at("/Levels/Level8/Enemy3");
        auto beside = [&] {
            const Vec3 p = last.transform().position();
            hero.transform().set_position({p.x + 1, p.y, p.z});
        };
        beside();
        seconds(1.5);
        ASSERT_LT(health.health, health.maxHealth) << "the thug fights while the level plays";
        for (const char* thug : {"Enemy0", "Enemy1", "Enemy2"})
            knock_down(std::string("/Levels/Level8/") + thug);
        frames(2);
        const float left = health.health;
        for (int i = 0; i < 8; ++i) {
            beside();
            seconds(0.5);
        }
        EXPECT_EQ(health.health, left);
        EXPECT_TRUE(on("/Panels/Complete"));
        EXPECT_FALSE(on("/Panels/Level_Fail"));
    }
}

// A knock-out in the frame the quota is met ends the level as the knock-out: the fail panel
// after the hero goes down, never the complete panel.
TEST_F(LevelSceneTest, AHeroKnockedOutAsTheQuotaIsMetDoesNotWin) {
    open_level(8);
    confirm_briefing();
    Health& health = world().find_with_tag("Player")->require_component<Health>("the hero");
    health.take_damage(health.health + 1);
    for (const char* thug : {"Enemy0", "Enemy1", "Enemy2"})
        knock_down(std::string("/Levels/Level8/") + thug);
    for (int i = 0; i < 8 * 60; ++i) {
        frames(1);
        ASSERT_FALSE(on("/Panels/Complete"));
    }
    EXPECT_TRUE(on("/Panels/Level_Fail"));
    EXPECT_EQ(saved_values().get(keys::Secore), 0);
}

// One panel at a time: once the level's outcome is decided (a time-out, a knock-out, a win) the
// pause button goes, its key finds nothing, and the operation itself opens no pause panel under
// the outcome's.
TEST_F(LevelSceneTest, NoPausePanelOnceTheOutcomeIsDecided) {
    struct Case {
        const char* name;
        void (*decide)();
        const char* panel;
    } cases[] = {
        {"time-out",
         [] {
             at("/HUD/Clock").get_component<TimeController>()->timeToCompleteLevel = 0.03f;
             frames(3);
         },
         "/Panels/Level_Fail"},
        {"knock-out",
         [] {
             Health& h = world().find_with_tag("Player")->require_component<Health>("hero");
             h.take_damage(h.health + 1);
             seconds(3.5);
         },
         "/Panels/Level_Fail"},
        {"win",
         [] {
             SceneObject& hero = *world().find_with_tag("Player");
             hero.transform().set_position(at("/Levels/Level0/InjuredPick").transform().position());
             seconds(1);
             hero.transform().set_position(
                 at("/Levels/Level0/HospitalDrop").transform().position());
             seconds(3.5);
         },
         "/Panels/Complete"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open_level(0);
        confirm_briefing();
        ASSERT_TRUE(on("/HUD/Pause"));
        ASSERT_EQ(Button::find_by_shortcut("Escape"), at("/HUD/Pause").get_component<Button>());
        c.decide();
        ASSERT_TRUE(on(c.panel));
        EXPECT_FALSE(on("/HUD/Pause"));
        EXPECT_NE(Button::find_by_shortcut("Escape"), at("/HUD/Pause").get_component<Button>());
        const float scale = time().time_scale;
        Game_Play::Instance->OnClickFunction("Pause");
        frames(1);
        EXPECT_FALSE(on("/Panels/Pause"));
        EXPECT_EQ(time().time_scale, scale);
        EXPECT_EQ(on("/Panels/Level_Fail") + on("/Panels/Complete"), 1);
    }
}

// What each of the level's panel buttons asks the ad service for, in order: Pause and the fail
// an interstitial (the fail and a win take the banner away too), Home the banner away, a
// watched continue the banner back; the others nothing.
TEST_F(LevelSceneTest, EachPanelButtonAsksTheAdServiceForItsOwnAds) {
    auto nothing = [] {};
    auto press = [](const char* path) { return [path] { click(path); }; };
    auto pause = press("/HUD/Pause");
    auto time_out = [] {
        seconds(2);  // the videos load
        at("/HUD/Clock").get_component<TimeController>()->timeToCompleteLevel = 0.03f;
        frames(3);
        if (ad_network().full_screen()) ad_network().close_showing();  // the fail's interstitial
        frames(2);
    };
    auto win = [] {
        SceneObject& hero = *world().find_with_tag("Player");
        hero.transform().set_position(at("/Levels/Level0/InjuredPick").transform().position());
        seconds(1);
        hero.transform().set_position(at("/Levels/Level0/HospitalDrop").transform().position());
        seconds(3.5);
    };
    auto watch_continue = [] {
        click("/Panels/Level_Fail/Continue");
        frames(2);
        ASSERT_TRUE(ad_network().grant_reward());
        ad_network().close_showing();
        frames(3);
    };
    struct Case {
        const char* name;
        std::function<void()> reach;  // from the first frame of play
        std::function<void()> act;
        std::vector<std::string> asked;
    } cases[] = {
        {"Pause", nothing, pause, {"ShowMediationAd"}},
        {"Resume", pause, press("/Panels/Pause/Resume"), {}},
        {"the pause's Restart", pause, press("/Panels/Pause/Restart"), {}},
        {"the pause's Home", pause, press("/Panels/Pause/Home"), {"RemoveBannerAd"}},
        {"a time-out", nothing, time_out, {"ShowMediationAd", "RemoveBannerAd"}},
        {"the fail's Restart", time_out, press("/Panels/Level_Fail/Restart"), {}},
        {"the fail's Home", time_out, press("/Panels/Level_Fail/Home"), {"RemoveBannerAd"}},
        {"a watched Continue", time_out, watch_continue, {"ShowBannerAd"}},
        {"a win", nothing, win, {"ShowMediationAd", "RemoveBannerAd"}},
        {"the complete's Next", win, press("/Panels/Complete/Next"), {}},
        {"the complete's Home", win, press("/Panels/Complete/Home"), {"RemoveBannerAd"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open_level(0);
        confirm_briefing();
        c.reach();
        const auto& ops = ad_network().operations();
        const size_t before = ops.size();
        c.act();
        std::vector<std::string> asked;
        for (size_t i = before; i < ops.size(); ++i)
            if (ops[i].rfind("service ", 0) == 0) asked.push_back(ops[i].substr(8));
        EXPECT_EQ(asked, c.asked);
    }
}

// A won level's stars come from the share of its clock used: a quick win of level 0 earns three,
// shown on the complete panel and kept; after a restart a slow win shows one, and the level
// keeps its best.
TEST_F(LevelSceneTest, AWinsStarsShowOnTheCompletePanelAndTheBestIsKept) {
    struct Try {
        double wait;  // seconds before going for the person
        const char* shown;
        int32_t kept;
    } tries[] = {{0, "\xE2\x98\x85\xE2\x98\x85\xE2\x98\x85", 3},
                 {34, "\xE2\x98\x85\xE2\x98\x86\xE2\x98\x86", 3}};
    open_level(0);
    for (const Try& t : tries) {
        SCOPED_TRACE("waits " + std::to_string(t.wait));
        confirm_briefing();
        seconds(t.wait);
        SceneObject& hero = *world().find_with_tag("Player");
        hero.transform().set_position(at("/Levels/Level0/InjuredPick").transform().position());
        seconds(1);
        hero.transform().set_position(at("/Levels/Level0/HospitalDrop").transform().position());
        seconds(3.5);
        ASSERT_TRUE(on("/Panels/Complete"));
        EXPECT_EQ(at("/Panels/Complete/Stars").get_component<Text>()->text, t.shown);
        EXPECT_EQ(saved_values().get("Stars0"), t.kept);
        click("/Panels/Complete/Restart");
        frames(2);
    }
    EXPECT_EQ(saved_values().get("AmbulanceStars0"), 0);
}

// After a time-out the fail panel offers ten more seconds for a rewarded video: watched, the
// panel goes, the clock counts again from 00:10 and a win may still come; once per try, so the
// next time-out offers it no more.
TEST_F(LevelSceneTest, TheContinueGivesTenSecondsOnceForARewardedVideo) {
    open_level(0);
    confirm_briefing();
    auto& timer = *at("/HUD/Clock").get_component<TimeController>();
    seconds(2);  // the videos load
    timer.timeToCompleteLevel = 0.03f;
    frames(3);
    ASSERT_TRUE(on("/Panels/Level_Fail"));
    ASSERT_TRUE(on("/Panels/Level_Fail/Continue"));
    if (ad_network().full_screen()) ad_network().close_showing();  // the fail's interstitial
    frames(2);
    click("/Panels/Level_Fail/Continue");
    frames(2);
    ASSERT_TRUE(ad_network().full_screen()) << "no video shown";
    EXPECT_FALSE(on("/Panels/Level_Fail/ContinueNote"));
    ASSERT_TRUE(ad_network().grant_reward());
    ad_network().close_showing();
    frames(3);
    EXPECT_FALSE(on("/Panels/Level_Fail"));
    EXPECT_EQ(time().time_scale, 1.0f);
    EXPECT_GT(timer.timeToCompleteLevel, 9.8f);
    EXPECT_EQ(LevelOutcome::state(), LevelOutcome::State::Playing);
    EXPECT_TRUE(on("/HUD/Pause")) << "the game plays on";
    seconds(10.5);
    ASSERT_TRUE(on("/Panels/Level_Fail"));
    EXPECT_FALSE(on("/Panels/Level_Fail/Continue")) << "once per try";
}

// Without a video ready the continue says so and the panel stays; a knock-out is not offered it.
TEST_F(LevelSceneTest, TheContinueSaysWhenNoVideoIsReadyAndIsNoCureForAKnockOut) {
    ad_network().config(AdFormat::Rewarded).fills = false;
    open_level(0);
    confirm_briefing();
    seconds(2);
    at("/HUD/Clock").get_component<TimeController>()->timeToCompleteLevel = 0.03f;
    frames(3);
    if (ad_network().full_screen()) ad_network().close_showing();
    frames(2);
    click("/Panels/Level_Fail/Continue");
    frames(2);
    EXPECT_TRUE(on("/Panels/Level_Fail"));
    ASSERT_TRUE(on("/Panels/Level_Fail/ContinueNote"));
    EXPECT_EQ(at("/Panels/Level_Fail/ContinueNote").get_component<Text>()->text,
              "No video ready yet: try again in a moment");
    EXPECT_EQ(time().time_scale, 0.0f);

    open_level(0);
    confirm_briefing();
    knock_down_hero();
    seconds(3.5);
    ASSERT_TRUE(on("/Panels/Level_Fail"));
    EXPECT_FALSE(on("/Panels/Level_Fail/Continue"));
}

}  // namespace
}  // namespace sky
