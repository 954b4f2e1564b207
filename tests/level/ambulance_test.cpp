// The ambulance mode: the menu's mode value routes the level scene to the ambulance levels and
// their key, never to "Levels"; each level has a hospital of its own; the siren makes the cars
// ahead pull aside, not a jam, which stands until its time to clear; a crash into traffic
// costs the clock five seconds once, a red light three; a goal serves only an ambulance that
// stands in it; a win raises "AmbulanceRescueUnlock" and never lowers it.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "hero/Game_Play.hpp"
#include "level/AmbulanceDrive.hpp"
#include "level/AmbulanceJam.hpp"
#include "level/AmbulanceLight.hpp"
#include "level/AmbulanceRescue.hpp"
#include "level/AmbulanceStop.hpp"
#include "level/Instruction.hpp"
#include "level/Level_Manager.hpp"
#include "level/TimeController.hpp"
#include "level/avoidtrafic.hpp"
#include "level/playhorn.hpp"
#include "platform/input.hpp"
#include "platform/packages/path_follower.hpp"
#include "shell/Main_Menu.hpp"
#include "shell/SavedKeys.hpp"
#include "tests/support/game_fixture.hpp"
#include "tests/support/traffic.hpp"

namespace sky {
namespace {

struct AmbulanceTest : testing::GameTest {
    static bool on(const std::string& p) { return at(p.c_str()).active_in_hierarchy(); }

    // The mode flag and the saved level must be set before this call, since the scene picks its
    // level as it starts. An assertion that fails in here ends only this helper, not the test that
    // called it.
    void open_gameplay() {
        ASSERT_NE(world().copy_prototype("AdsService", {}, {}), nullptr);
        frames(1);
        ASSERT_TRUE(world().load_scene_now("Gameplay"));
        frames(1);
    }

    // A tiny street: the ground, a clock that waits for its briefing, and an ambulance at the
    // origin looking along +z.
    struct Ambulance {
        SceneObject* object;
        AmbulanceDrive* drive;
        TimeController* clock;
        SceneObject* notice;
    };
    static Ambulance street() {
        SceneObject& ground = world().create_object("Ground");
        ground.transform().set_position({0, -0.5f, 0});
        ground.add_component<BoxCollider>(BoxColliderDef{.size = {400, 1, 400}});
        SceneObject& clock = world().create_object("Clock");
        auto& clock_text = clock.add_component<Text>();
        auto& timer = clock.add_component<TimeController>();
        timer.timecounterText = &clock_text;
        timer.timeToCompleteLevels = {60, 60, 60, 60, 60, 60, 60, 60, 60, 60};
        SceneObject& van = world().create_object("Ambulance");
        van.set_tag("Player");
        van.transform().set_position({0, 0.05f, 0});
        van.add_component<RigidBody>(RigidBodyDef{.mass = 1500, .is_rotation_locked = true});
        van.add_component<BoxCollider>(
            BoxColliderDef{.size = {2.4f, 2.2f, 5.6f}, .center = {0, 1.25f, 0}});
        SceneObject& siren = world().create_object("Siren", &van);
        auto& sound = siren.add_component<AudioSource>();
        sound.clip.name = "siren";
        sound.is_loop = true;
        SceneObject& lights = world().create_object("Lights", &van);
        lights.set_active(false);
        SceneObject& notice = world().create_object("Crash");
        notice.set_active(false);
        auto& drive = van.add_component<AmbulanceDrive>();
        drive.Clock = &timer;
        drive.SirenSound = &sound;
        drive.SirenLights = &lights;
        drive.CrashNotice = &notice;
        return {&van, &drive, &timer, &notice};
    }
    // A traffic car on a path along +z, with its volume, as the city's cars are built.
    struct Car {
        SceneObject* car;
        avoidtrafic* traffic;
        PathFollower* follower;
    };
    // A jam across the street ahead: a solid queue with two stopped cars, on the map.
    struct Jam {
        SceneObject* object;
        AmbulanceJam* jam;
        MinimapItem* icon;
    };
    static Jam jam(Vec3 at, float clear_seconds, float length = 16) {
        SceneObject& queue = world().create_object("Jam");
        queue.set_active(false);  // its parts first, as a layout's are before it comes on
        queue.transform().set_position(at + Vec3{0, 0.7f, 0});
        queue.add_component<BoxCollider>(BoxColliderDef{.size = {10, 1.4f, length}});
        for (float lane : {-2.5f, 2.5f})
            world().create_object("Car", &queue).transform().set_local_position({lane, -0.7f, 0});
        auto& icon = queue.add_component<MinimapItem>();
        icon.icon = "jam";
        auto& j = queue.add_component<AmbulanceJam>();
        j.ClearSeconds = clear_seconds;
        j.Icon = &icon;
        queue.set_active(true);
        return {&queue, &j, &icon};
    }
    static Car car(const char* name, Vec3 at) {
        testing::TrafficCar t = testing::make_traffic_car(name, at, 200, 4);
        t.car->add_component<BoxCollider>(
            BoxColliderDef{.size = {2, 1.4f, 4.2f}, .center = {0, 0.8f, 0}});
        return {t.car, t.traffic, t.follower};
    }
};

TEST_F(AmbulanceTest, TheModeValueRoutesTheLevelSceneToTheAmbulanceLevels) {
    Main_Menu::AmbulanceMode = true;
    saved_values().set(keys::Levels, 7);
    saved_values().set(keys::Unlock, 3);
    saved_values().set(keys::AmbulanceRescue, 2);
    open_gameplay();
    AmbulanceRescue* ambulance = AmbulanceRescue::playing();
    ASSERT_NE(ambulance, nullptr);
    EXPECT_GE(calls("ShowBannerAd"), 1);  // the level start's banner, as in every level
    for (int i = 0; i < AmbulanceRescue::kLevelCount; ++i)
        EXPECT_EQ(on("/AmbulanceRescue/CutScenes/CutScene" + std::to_string(i)), i == 2) << i;
    for (int i = 0; i <= 10; ++i) EXPECT_FALSE(on("/CutScenes/CutScene" + std::to_string(i))) << i;
    // The cut scene already shows the city as it is driven: its hospitals, no safe spots.
    EXPECT_TRUE(on("/AmbulanceRescue/Hospitals"));
    EXPECT_FALSE(on("/City/SafeSpots"));

    Level_Manager::instance->SkipScene();
    EXPECT_FALSE(on("/AmbulanceRescue/CutScenes/CutScene2"));
    frames(400);  // the briefing types one character a frame
    EXPECT_EQ(at("/Briefing/Panel/Text").get_component<Text>()->text,
              ambulance->DialoughText.at(2));
    click("/Briefing/Panel/OK");
    frames(1);
    for (int i = 0; i < AmbulanceRescue::kLevelCount; ++i)
        EXPECT_EQ(on("/AmbulanceRescue/Levels/Level" + std::to_string(i)), i == 2) << i;
    for (int i = 0; i <= 10; ++i) EXPECT_FALSE(on("/Levels/Level" + std::to_string(i))) << i;
    EXPECT_FALSE(on("/Players/Player0"));
    EXPECT_FALSE(on("/PlayerCam"));
    EXPECT_TRUE(on("/AmbulanceRescue/AmbulanceCam"));
    const Transform& start = at("/AmbulanceRescue/StartPoints/Start2").transform();
    const Transform& van = at("/AmbulanceRescue/Ambulance").transform();
    EXPECT_LT(distance(van.position(), start.position()), 0.1f);
    EXPECT_LT(distance(van.forward(), start.forward()), 1e-3f);
    EXPECT_EQ(at("/HUD/Clock").get_component<TimeController>()->remainder, 2);
    EXPECT_NEAR(at("/HUD/Clock").get_component<TimeController>()->timeToCompleteLevel,
                static_cast<float>(ambulance->timeToCompleteLevels.at(2)), 0.1f);
    EXPECT_EQ(at("/HUD/Minimap").get_component<Minimap>()->target.get(),
              &at("/AmbulanceRescue/Ambulance"));

    // Next plays the next ambulance level; after the last it goes home. "Levels" stays.
    at("/HUD").get_component<Game_Play>()->OnClickFunction("Next");
    frames(2);  // the scene comes again at the end of the frame, its manager starts on the next
    EXPECT_EQ(world().current_scene(), "Gameplay");
    EXPECT_EQ(saved_values().get(keys::AmbulanceRescue), 3);
    Level_Manager::instance->SkipScene();
    frames(1);
    click("/Briefing/Panel/OK");
    frames(1);
    saved_values().set(keys::AmbulanceRescue, 4);
    at("/HUD").get_component<Game_Play>()->OnClickFunction("Next");
    frames(1);
    EXPECT_EQ(world().current_scene(), "Main_Menu");
    EXPECT_EQ(saved_values().get(keys::AmbulanceRescue), 4);
    EXPECT_EQ(saved_values().get(keys::Levels), 7);
    EXPECT_EQ(saved_values().get(keys::Unlock), 3);
}

TEST_F(AmbulanceTest, TheSpiderRescueModeIgnoresTheAmbulanceChoice) {
    // The mode flag is left false here. A saved ambulance level alone must not switch the mode, so
    // level 7 of the ordinary list is the one shown.
    saved_values().set(keys::Levels, 7);
    saved_values().set(keys::AmbulanceRescue, 2);
    open_gameplay();
    EXPECT_EQ(AmbulanceRescue::playing(), nullptr);
    EXPECT_TRUE(on("/CutScenes/CutScene7"));
    EXPECT_FALSE(on("/AmbulanceRescue/CutScenes/CutScene2"));
}

TEST_F(AmbulanceTest, AWinRaisesAmbulanceRescueUnlockAndNeverLowersIt) {
    // The expected value is the larger of the old one and level + 1. Winning level 1 with 4
    // already unlocked gives max(4, 2) = 4, and winning level 4 with 5 unlocked stays at 5.
    struct Case {
        int32_t before, level, after;
    } cases[] = {{0, 0, 1}, {2, 2, 3}, {4, 1, 4}, {5, 4, 5}};
    for (const Case& c : cases) {
        saved_values().set(keys::AmbulanceRescueUnlock, c.before);
        saved_values().set(keys::AmbulanceRescue, c.level);
        AmbulanceRescue::Won();
        EXPECT_EQ(saved_values().get(keys::AmbulanceRescueUnlock), c.after)
            << c.before << " " << c.level;
        EXPECT_EQ(saved_values().get(keys::Unlock), 0);
    }
}

TEST_F(AmbulanceTest, TheSirenMakesCarsAheadPullAsideUntilItHasPassed) {
    Ambulance van = street();
    // Ahead on the right, ahead on the left, beyond the siren's reach, and behind.
    Car right = car("Right", {3, 0, 18});
    Car left = car("Left", {-3, 0, 24});
    Car far = car("Far", {0, 0, 60});
    Car behind = car("Behind", {0, 0, -20});
    Jam stopped = jam({0, 0, 31.5f}, 0, 6);  // within the siren's reach, in its lane
    const Vec3 jam_at = stopped.object->transform().position();
    frames(30);
    for (const Car* c : {&right, &left, &far, &behind}) EXPECT_FALSE(c->follower->is_paused());

    SceneObject& blue = world().create_object("Blue", van.drive->SirenLights.get());
    SceneObject& red = world().create_object("Red", van.drive->SirenLights.get());
    SceneObject& lit_button = world().create_object("On");
    lit_button.set_active(false);
    van.drive->SirenOnMark = &lit_button;
    van.drive->Siren();
    EXPECT_TRUE(lit_button.active_self());             // the button tells it sounds
    EXPECT_TRUE(van.object->child(1)->active_self());  // the lights
    EXPECT_TRUE(blue.active_self());                   // flashing in turn
    EXPECT_FALSE(red.active_self());
    ASSERT_NE(audio().last_played(), nullptr);
    EXPECT_EQ(audio().last_played()->clip, "siren");
    EXPECT_TRUE(van.drive->SirenSound->is_playing());
    const Vec3 right_at = right.car->transform().position();
    const Vec3 left_at = left.car->transform().position();
    frames(20);
    EXPECT_FALSE(blue.active_self());
    EXPECT_TRUE(red.active_self());
    frames(40);
    EXPECT_TRUE(right.follower->is_paused());
    EXPECT_TRUE(left.follower->is_paused());
    EXPECT_FALSE(right.traffic->walk);
    EXPECT_NEAR(right.car->transform().position().x - right_at.x, avoidtrafic::kAsideDistance,
                0.01f);
    EXPECT_NEAR(left.car->transform().position().x - left_at.x, -avoidtrafic::kAsideDistance,
                0.01f);
    EXPECT_NEAR(right.car->transform().position().z, right_at.z, 0.01f);  // held where it was
    EXPECT_FALSE(far.follower->is_paused());
    EXPECT_FALSE(behind.follower->is_paused());
    // A jam's cars have nowhere to go: it stands where it stood, whole.
    EXPECT_TRUE(stopped.jam->is_standing());
    EXPECT_TRUE(stopped.object->active_self());
    EXPECT_LT(distance(stopped.object->transform().position(), jam_at), 1e-4f);
    for (SceneObject* c : stopped.object->children())
        EXPECT_NEAR(std::abs(c->transform().position().x), 2.5f, 1e-4f);

    // The siren off: a moment later they drive on.
    van.drive->Siren();
    EXPECT_FALSE(van.drive->SirenSound->is_playing());
    EXPECT_FALSE(lit_button.active_self());
    frames(30);
    EXPECT_TRUE(right.follower->is_paused());
    seconds(avoidtrafic::kAsideHold);
    EXPECT_FALSE(right.follower->is_paused());
    EXPECT_FALSE(left.follower->is_paused());
    EXPECT_TRUE(right.traffic->walk);
}

TEST_F(AmbulanceTest, ACrashIntoTrafficCostsFiveSecondsOnceAndAWallNothing) {
    struct Case {
        const char* obstacle;
        bool is_car;
        float left;
    } cases[] = {{"a held traffic car", true, 55.0f}, {"a road works barrier", false, 60.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.obstacle);
        // Each case gets a new street, so the first case's penalty and notice cannot carry over
        // into the second.
        world().clear();
        Ambulance van = street();
        if (c.is_car) {
            Car held = car("Car", {0, 0, 14});
            // The follower is paused so that the car is still at z 14 when the van arrives.
            held.follower->pause(0);
        } else {
            SceneObject& wall = world().create_object("Barrier");
            wall.transform().set_position({0, 0.7f, 14});
            wall.add_component<BoxCollider>(BoxColliderDef{.size = {10, 1.4f, 1.2f}});
        }
        frames(2);
        input().set_axis("Vertical", 1);
        // The van's front starts at z 2.8. The car's near face is at 14 - 2.1 = 11.9 and the
        // barrier's at 14 - 0.6 = 13.4, so the van has 9.1 or 10.6 units to cover in this time.
        seconds(1.8);  // into it
        // The clock is still waiting for its briefing and does not run down, so the exact
        // comparison sees nothing but the penalty.
        EXPECT_FLOAT_EQ(van.clock->timeToCompleteLevel, c.left);
        EXPECT_EQ(van.notice->active_self(), c.is_car);
        seconds(2.0);  // pressing on against it: the same crash
        EXPECT_LT(van.object->transform().position().z, 14.0f);
        EXPECT_FLOAT_EQ(van.clock->timeToCompleteLevel, c.left);
        // The notice takes itself down within these two seconds, although the van is still pushing
        // against the car.
        EXPECT_FALSE(van.notice->active_self());
        input().set_axis("Vertical", 0);
    }
}

// Met at an angle, a building's wall or corner turns the van aside: it slides along and off it
// rather than stand wedged against it with the throttle held.
TEST_F(AmbulanceTest, TheVanSlidesOffAWallOrCornerItMeetsAtAnAngle) {
    struct Case {
        const char* obstacle;
        Vec3 at;
        float turn;  // degrees about the up axis
    } cases[] = {{"a wall at 40 degrees", {0, 1.5f, 10}, 40},
                 {"a wall at -55 degrees", {0, 1.5f, 10}, -55},
                 {"a block's corner to the right", {3.2f, 1.5f, 12}, 45}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.obstacle);
        world().clear();
        Ambulance van = street();
        SceneObject& block = world().create_object("Block");
        block.transform().set_position(c.at);
        block.transform().set_rotation(Quat::angle_axis(c.turn, Vec3::up()));
        block.add_component<BoxCollider>(BoxColliderDef{.size = {20, 3, 8}});
        frames(2);
        input().set_axis("Vertical", 1);
        seconds(2.0);  // up to it and against it
        const Vec3 met = van.object->transform().position();
        seconds(2.0);  // throttle held
        const Vec3 later = van.object->transform().position();
        EXPECT_GT(distance(met, later), 6.0f) << "wedged at " << met.x << ", " << met.z;
        input().set_axis("Vertical", 0);
    }
}

// A goal volume on a tiny street, and a kinematic ambulance that drives back and forth across it
// at `speed` (0: stands in its middle) for two seconds.
TEST_F(AmbulanceTest, AGoalServesOnlyAnAmbulanceThatStandsInIt) {
    struct Case {
        const char* what;
        bool is_hospital;
        float speed;
        bool served;
    } cases[] = {
        {"standing beside the injured", false, 0.0f, true},
        {"creeping beside the injured", false, 1.0f, true},
        {"driving past the injured", false, 6.0f, false},
        {"standing in the last hospital bay", true, 0.0f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        world().clear();
        saved_values().open_in_memory();
        saved_values().set(keys::AmbulanceRescue, 2);
        ASSERT_NE(world().copy_prototype("AdsService", {}, {}), nullptr);
        SceneObject& figure = world().create_object("Figure");
        figure.set_active(c.is_hospital ? false : true);
        SceneObject& carried = world().create_object("Carried");
        carried.set_active(c.is_hospital);
        SceneObject& next = world().create_object("Next");
        next.set_active(false);
        SceneObject& panel = world().create_object("Complete");
        panel.set_active(false);
        SceneObject& hud = world().create_object("Notice");
        auto& notice = hud.add_component<Text>();
        SceneObject& goal = world().create_object("Goal");
        goal.transform().set_position({0, 1.5f, 0});
        goal.add_component<BoxCollider>(BoxColliderDef{.size = {10, 3, 10}, .is_trigger = true});
        auto& icon = goal.add_component<MinimapItem>();
        auto& stop = goal.add_component<AmbulanceStop>();
        stop.IsHospital = c.is_hospital;
        stop.Figure = &figure;
        stop.Carried = &carried;
        stop.Icon = &icon;
        stop.Notice = &notice;
        stop.Place = c.is_hospital ? "Harbour Clinic" : "";
        if (c.is_hospital)
            stop.Complete_Penal = &panel;
        else
            stop.NextGoal = &next;
        SceneObject& van = world().create_object("Ambulance");
        van.set_tag("Player");
        van.add_component<RigidBody>(RigidBodyDef{.is_kinematic = true, .uses_gravity = false});
        van.add_component<BoxCollider>(BoxColliderDef{.size = {2.4f, 2.2f, 5.6f}});
        float x = 0.0f, way = 1.0f;
        std::string told;  // the notice a second in
        for (int f = 0; f < 120; ++f) {
            x += way * c.speed / 60.0f;
            if (std::abs(x) > 3.0f) way = -way;
            van.transform().set_position({x, 1.2f, 0});
            frames(1);
            if (f == 60) told = notice.text;
        }
        if (c.served) {
            // The bay names its hospital while the patient is carried in.
            EXPECT_TRUE(told.starts_with(c.is_hospital ? "Carrying the patient into Harbour Clinic "
                                                       : "Loading the injured "))
                << told;
        }
        EXPECT_EQ(goal.active_self(), !c.served);
        EXPECT_EQ(icon.is_removed(), c.served);
        EXPECT_EQ(carried.active_self(), c.served != c.is_hospital);
        EXPECT_EQ(figure.active_self(), c.served == c.is_hospital);
        if (!c.is_hospital) {
            EXPECT_EQ(next.active_self(), c.served);
        }
        if (!c.served) {
            EXPECT_EQ(notice.text, "Stop here to load the injured");
        }
        if (c.is_hospital) {
            const int interstitials = calls("ShowMediationAd"), removals = calls("RemoveBannerAd");
            seconds(2.0);
            EXPECT_TRUE(panel.active_self());
            // The ad calls of a won rescue level: an interstitial, then the banner removed.
            EXPECT_EQ(calls("ShowMediationAd"), interstitials + 1);
            EXPECT_EQ(calls("RemoveBannerAd"), removals + 1);
            EXPECT_EQ(saved_values().get(keys::AmbulanceRescueUnlock), 3);
            EXPECT_EQ(saved_values().get(keys::Secore), 300);
            EXPECT_EQ(saved_values().get(keys::Unlock), 0);
        }
    }
}

TEST_F(AmbulanceTest, ALightTurnsByTimeAndDrivingInOnRedCostsThreeSeconds) {
    // With 2 seconds of each colour the light is green from 0 to 2, red from 2 to 4 and green
    // again from 4 to 6. Entering at 1, 3 or 5 is a full second from any turn, so a frame more or
    // less does not change the result.
    struct Case {
        const char* what;
        double enters_at;  // game seconds after the light came on
        float left;
    } cases[] = {
        {"in on green", 1.0, 60.0f}, {"in on red", 3.0, 57.0f}, {"in on green again", 5.0, 60.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        world().clear();
        Ambulance van = street();
        van.object->get_component<RigidBody>()->set_kinematic(true);
        // The crossing reaches only 4 units each way along z, so the van waits well outside it.
        van.object->transform().set_position({0, 0.05f, -30});
        SceneObject& crossing = world().create_object("Light");
        crossing.set_active(false);  // its lamps first, as content sets them before it wakes
        crossing.add_component<BoxCollider>(
            BoxColliderDef{.size = {8, 3, 8}, .center = {0, 1.5f, 0}, .is_trigger = true});
        SceneObject& red = world().create_object("Red", &crossing);
        SceneObject& green = world().create_object("Green", &crossing);
        SceneObject& notice = world().create_object("RedLight");
        notice.set_active(false);
        auto& light = crossing.add_component<AmbulanceLight>();
        light.GreenSeconds = 2;
        light.RedSeconds = 2;
        light.Red = &red;
        light.Green = &green;
        light.Clock = van.clock;
        light.Notice = &notice;
        // Waking the crossing starts its green phase, so the entry times are counted from here.
        crossing.set_active(true);
        frames(1);
        EXPECT_FALSE(red.active_self());
        EXPECT_TRUE(green.active_self());
        seconds(c.enters_at);
        // An expected time below 60 also marks the red case, so the same test serves for the
        // light, its lamps and the notice.
        EXPECT_EQ(light.is_red(), c.left < 60.0f);
        EXPECT_EQ(red.active_self(), light.is_red());
        EXPECT_NE(green.active_self(), light.is_red());
        // The van is put straight into the middle of the crossing, and two frames follow so that
        // the trigger can report it.
        van.object->transform().set_position({0, 0.05f, 0});
        frames(2);
        EXPECT_FLOAT_EQ(van.clock->timeToCompleteLevel, c.left);
        EXPECT_EQ(notice.active_self(), c.left < 60.0f);
        // Three seconds are longer than one phase, so the light turns at least once around the
        // van. A van that came in on green at 1 sees red from 2 to 4 and must still keep its 60
        // seconds.
        seconds(3.0);  // staying in through the next turn costs nothing more
        EXPECT_FLOAT_EQ(van.clock->timeToCompleteLevel, c.left);
    }
}

// A jam holds the ambulance up until its time: then its queue drives off, leaves the map and the
// street is free; one that never clears still stands.
TEST_F(AmbulanceTest, AJamBlocksTheStreetUntilItClears) {
    struct Case {
        const char* what;
        float clear_seconds;
        bool passes;
    } cases[] = {{"a jam that clears after 4 s", 4.0f, true},
                 {"a jam that never clears", 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        world().clear();
        Ambulance van = street();
        Jam queue = jam({0, 0, 30}, c.clear_seconds);
        frames(2);
        input().set_axis("Vertical", 1);
        seconds(3.5);  // up to it, held before it
        EXPECT_LT(van.object->transform().position().z, 30.0f - 8.0f);
        EXPECT_GT(van.object->transform().position().z, 10.0f);
        EXPECT_TRUE(queue.jam->is_standing());
        EXPECT_TRUE(queue.icon->is_shown());
        seconds(8.0);
        EXPECT_EQ(!queue.jam->is_standing(), c.passes);
        EXPECT_EQ(queue.icon->is_removed(), c.passes);
        EXPECT_EQ(queue.object->active_self(), !c.passes);
        EXPECT_EQ(van.object->transform().position().z > 40.0f, c.passes)
            << van.object->transform().position().z;
        EXPECT_FLOAT_EQ(van.clock->timeToCompleteLevel, 60.0f) << "a queue is no crash";
        input().set_axis("Vertical", 0);
    }
}

// Each ambulance level takes its patients to a hospital of its own: every bay of a level names
// the same hospital, no two levels share one, and a hospital building with its map icon stands
// by each bay while the level is driven.
TEST_F(AmbulanceTest, EachLevelHasAHospitalOfItsOwn) {
    Main_Menu::AmbulanceMode = true;
    open_gameplay();
    AmbulanceRescue* ambulance = AmbulanceRescue::playing();
    ASSERT_NE(ambulance, nullptr);
    Level_Manager::instance->SkipScene();
    frames(1);
    click("/Briefing/Panel/OK");
    frames(1);
    std::set<std::string> places;
    std::vector<const MinimapItem*> entrances;
    for (const MinimapItem* item : MinimapItem::live())
        if (item->icon == "hospital") entrances.push_back(item);
    EXPECT_EQ(entrances.size(), 5u) << "five hospitals in the city while driving";
    for (int level = 0; level < AmbulanceRescue::kLevelCount; ++level) {
        SCOPED_TRACE(level);
        std::set<std::string> named;
        Vec3 bay{};
        for (SceneObject* o : ambulance->Levels.at(level)->children()) {
            const AmbulanceStop* stop = o->get_component<AmbulanceStop>();
            if (!stop || !stop->IsHospital) continue;
            named.insert(stop->Place);
            bay = o->transform().position();
        }
        ASSERT_EQ(named.size(), 1u) << "one hospital per level";
        EXPECT_FALSE(named.begin()->empty());
        places.insert(*named.begin());
        float nearest = 1e9f;
        for (const MinimapItem* e : entrances)
            nearest = std::min(nearest, distance(e->transform().position(), bay));
        EXPECT_LT(nearest, 15.0f) << "a hospital's door by the bay of " << *named.begin();
    }
    EXPECT_EQ(places.size(), 5u);
}

TEST_F(AmbulanceTest, TheContentCheckWantsFiveOfEveryAmbulanceList) {
    // DialoughText has its five entries and only the times are one short, so the message looked
    // for below must name the times list.
    auto doc = std::make_shared<Json>(Json::parse(R"({"objects": [
        {"name": "Mode", "components": [{"type": "AmbulanceRescue",
          "DialoughText": ["a", "b", "c", "d", "e"], "timeToCompleteLevels": [60, 70, 80, 90]}]}]})"));
    std::vector<std::string> problems;
    EXPECT_GT(build_scene(world(), "short.json", doc, false, false, &problems), 0);
    bool named = false;
    // All the messages are searched, as others may be reported too and their order does not matter
    // here.
    for (auto& p : problems)
        named |= p.find("timeToCompleteLevels needs 5 entries, one per ambulance level (has 4)") !=
                 std::string::npos;
    EXPECT_TRUE(named) << (problems.empty() ? "no problems" : problems.front());
}

}  // namespace
}  // namespace sky
