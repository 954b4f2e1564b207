// The level's feedback on the shipped level scene: the objective line with the distance to the
// goal, the message, sound and sparkle of a pick-up and a drop, the flash of a hurt, a fail with
// its reason, the beacon over the current goal, and the city's edge.
#include <gtest/gtest.h>

#include <string>

#include "hero/Game_Play.hpp"
#include "level/ArrowController.hpp"
#include "level/LevelFeedback.hpp"
#include "level/Level_Manager.hpp"
#include "level/TimeController.hpp"
#include "platform/audio.hpp"
#include "platform/packages/character.hpp"
#include "platform/packages/minimap.hpp"
#include "platform/ui.hpp"
#include "shell/SavedKeys.hpp"
#include "tests/support/game_fixture.hpp"

namespace sky {
namespace {

struct LevelFeedbackTest : testing::GameTest {
    void SetUp() override {
        testing::GameTest::SetUp();
        saved_values().set(keys::Levels, 0);
        ASSERT_NE(world().copy_prototype("AdsService", {}, {}), nullptr);
        frames(1);
        ASSERT_TRUE(world().load_scene_now("Gameplay"));
        frames(1);
    }
    static SceneObject& at(const std::string& path) { return *world().find_path(path); }
    static const Text& text(const std::string& path) { return *at(path).get_component<Text>(); }
    // The cut scene skipped and the briefing confirmed: the level's layout is on.
    static void begin_play() {
        Level_Manager::instance->SkipScene();
        frames(1);
        ASSERT_TRUE(at("/Briefing/Panel/OK").get_component<Button>()->click());
        frames(2);
    }
    static void play_level(int32_t level) {
        saved_values().set(keys::Levels, level);
        ASSERT_TRUE(world().load_scene_now("Gameplay"));
        frames(1);
        begin_play();
    }
    static void knock_down(const std::string& path) {
        Health& h = *at(path).get_component<Health>();
        h.take_damage(h.health + 1);
    }
    static std::string last_clip() {
        const PlayRecord* r = audio().last_played();
        return r ? r->clip : "";
    }
};

TEST_F(LevelFeedbackTest, TheObjectiveLineAndBeaconFollowTheGoalOnceTheLevelPlays) {
    EXPECT_FALSE(at("/Feedback/Objective").active_in_hierarchy()) << "shown in the cut scene";
    Level_Manager::instance->SkipScene();
    frames(1);
    ASSERT_TRUE(at("/Briefing/Panel/OK").get_component<Button>()->click());
    frames(20);
    ASSERT_TRUE(at("/Feedback/Objective").active_in_hierarchy());
    const std::string line = text("/Feedback/Objective").text;
    EXPECT_TRUE(line.starts_with("Reach the person in danger \xE2\x80\x93 ")) << line;
    EXPECT_TRUE(line.ends_with(" m")) << line;
    Transform* goal =
        at("/Players/Player0/Arrow").get_component<ArrowController>()->GetActiveCheckPoint();
    ASSERT_NE(goal, nullptr);
    ASSERT_TRUE(at("/GoalBeacon").active_in_hierarchy());
    const Vec3 beacon = at("/GoalBeacon").transform().position(), foot = goal->position();
    EXPECT_FLOAT_EQ(beacon.x, foot.x);
    EXPECT_FLOAT_EQ(beacon.z, foot.z);
    EXPECT_GT(beacon.y, foot.y + 10) << "the column stands over the goal";
}

// The current goal stands out on the minimap: the pick-up's item wears the goal colour while the
// person waits there, and gives it back once the hero has them, when the hospital's takes it.
TEST_F(LevelFeedbackTest, TheCurrentGoalWearsItsOwnColourOnTheMap) {
    Level_Manager::instance->SkipScene();
    frames(1);
    ASSERT_TRUE(at("/Briefing/Panel/OK").get_component<Button>()->click());
    frames(2);
    const Color goal = at("/Feedback").get_component<LevelFeedback>()->goalColor;
    auto color_of = [](const char* path) { return at(path).get_component<MinimapItem>()->color; };
    const Color hospital = color_of("/Levels/Level0/HospitalDrop");
    EXPECT_EQ(color_of("/Levels/Level0/InjuredPick"), goal);
    SceneObject& hero = *world().find_with_tag("Player");
    hero.transform().set_position(at("/Levels/Level0/InjuredPick").transform().position());
    seconds(2);
    ASSERT_TRUE(at("/Players/Carried").active_in_hierarchy());
    EXPECT_NE(color_of("/Levels/Level0/InjuredPick"), goal);
    EXPECT_EQ(color_of("/Levels/Level0/HospitalDrop"), goal);
    EXPECT_NE(hospital, goal);
}

TEST_F(LevelFeedbackTest, APickUpADropAndATimeOutEachSayAndSoundTheirOwn) {
    Level_Manager::instance->SkipScene();
    frames(1);
    ASSERT_TRUE(at("/Briefing/Panel/OK").get_component<Button>()->click());
    frames(2);
    struct Step {
        const char* what;
        void (*act)();
        const char* message;
        const char* clip;
    };
    const Step steps[] = {
        {"pick-up", [] { at("/Players/Carried").set_active(true); }, "Got them! Now to safety",
         "pickup"},
        {"drop", [] { at("/Players/Carried").set_active(false); }, "Rescued! Well done", "drop"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        s.act();
        frames(1);
        ASSERT_TRUE(at("/Feedback/Message").active_in_hierarchy());
        EXPECT_EQ(text("/Feedback/Message").text, s.message);
        EXPECT_EQ(last_clip(), s.clip);
        EXPECT_TRUE(at("/PickUpSparkle").active_in_hierarchy()) << "no sparkle at the hero";
    }
    seconds(3);
    EXPECT_FALSE(at("/Feedback/Message").active_in_hierarchy()) << "a message stays 2.5 s";
    EXPECT_FALSE(at("/PickUpSparkle").active_in_hierarchy());

    at("/Players/Player0").get_component<Health>()->take_damage(10);
    frames(1);
    EXPECT_TRUE(at("/Feedback/HitFlash").active_in_hierarchy()) << "no flash when hurt";
    seconds(1);
    EXPECT_FALSE(at("/Feedback/HitFlash").active_in_hierarchy());

    TimeController::isTimeOver = true;
    Level_Manager::instance->Fail();
    frames(1);
    ASSERT_TRUE(at("/Panels/Level_Fail/Reason").active_in_hierarchy());
    EXPECT_EQ(text("/Panels/Level_Fail/Reason").text, "Time's up");
    EXPECT_EQ(last_clip(), "fail");
    EXPECT_FALSE(at("/Feedback/Objective").active_in_hierarchy()) << "hidden under the panel";
}

// The drop's "well done" fills the delay before the complete panel; once the panel is up its
// title alone says it, with the win's sound, whatever message was still on.
TEST_F(LevelFeedbackTest, TheCompletePanelShowsNoMessageOverItsTitle) {
    Level_Manager::instance->SkipScene();
    frames(1);
    ASSERT_TRUE(at("/Briefing/Panel/OK").get_component<Button>()->click());
    frames(2);
    at("/Players/Carried").set_active(true);
    frames(1);
    at("/Players/Carried").set_active(false);
    frames(1);
    ASSERT_TRUE(at("/Feedback/Message").active_in_hierarchy());
    EXPECT_EQ(text("/Feedback/Message").text, "Rescued! Well done");
    at("/Panels/Complete").set_active(true);
    frames(1);
    EXPECT_FALSE(at("/Feedback/Message").active_in_hierarchy()) << "under the panel's title";
    EXPECT_EQ(last_clip(), "win");
}

// A fight level says so from its first playing frame and counts the level's own thugs up to its
// quota (level 8 is won with three of its four), each one down heard and shown.
TEST_F(LevelFeedbackTest, AFightLevelCountsItsOwnThugsFromTheStart) {
    const struct {
        int32_t level;
        int needed;
    } levels[] = {{1, 2}, {8, 3}};
    for (const auto& l : levels) {
        SCOPED_TRACE("level " + std::to_string(l.level));
        play_level(l.level);
        seconds(0.5);
        const std::string of = "/" + std::to_string(l.needed);
        ASSERT_TRUE(at("/Feedback/Objective").active_in_hierarchy());
        EXPECT_EQ(text("/Feedback/Objective").text, "Defeat the thugs  0" + of);
        knock_down("/Levels/Level" + std::to_string(l.level) + "/Enemy0");
        frames(2);
        ASSERT_TRUE(at("/Feedback/Message").active_in_hierarchy());
        EXPECT_EQ(text("/Feedback/Message").text, "Thug down  1" + of);
        EXPECT_EQ(last_clip(), "hit");
        seconds(0.5);
        EXPECT_EQ(text("/Feedback/Objective").text, "Defeat the thugs  1" + of);
    }
}

// Level 5's guard is no thug to count: a rescue level keeps its distance line. So do levels 2,
// 4 and 9, rescues now, whose numbers the enemy quota table still holds: with no thugs of
// their own in their layouts, no count of thugs is asked of the player.
// A layout that says its objective its own way is shown in those words.
TEST_F(LevelFeedbackTest, ARescueLevelWithAGuardIsNoFight) {
    const struct {
        int level;
        const char* line;
    } cases[] = {{5, "Reach the person in danger"},
                 {2, "Catch her before she falls"},
                 {4, "Reach the people at the windows"},
                 {9, "Stand in the runaway bus's way"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.level);
        play_level(c.level);
        seconds(0.5);
        ASSERT_TRUE(at("/Feedback/Objective").active_in_hierarchy());
        EXPECT_TRUE(
            text("/Feedback/Objective").text.starts_with(std::string(c.line) + " \xE2\x80\x93 "))
            << text("/Feedback/Objective").text;
    }
}

// After the last drop the arrow's last target is no goal: the objective line goes, and does not
// come back as "Reach the person in danger" while the complete panel is on its way.
TEST_F(LevelFeedbackTest, TheObjectiveGoesOnceTheLevelsGoalIsMet) {
    begin_play();
    SceneObject& hero = *world().find_with_tag("Player");
    hero.transform().set_position(at("/Levels/Level0/InjuredPick").transform().position());
    seconds(1);
    ASSERT_TRUE(at("/Players/Carried").active_in_hierarchy());
    hero.transform().set_position(at("/Levels/Level0/HospitalDrop").transform().position());
    for (int i = 0; i < 300 && !at("/Panels/Complete").active_in_hierarchy(); ++i) {
        frames(1);
        if (!at("/Players/Carried").active_in_hierarchy()) {
            ASSERT_FALSE(at("/Feedback/Objective").active_in_hierarchy())
                << text("/Feedback/Objective").text;
        }
    }
    EXPECT_FALSE(at("/Players/Carried").active_in_hierarchy());
    EXPECT_TRUE(at("/Panels/Complete").active_in_hierarchy());
}

// The city's edge holds the hero in: put past it, the hero is back on it the next physics step,
// and the message says why.
TEST_F(LevelFeedbackTest, TheCityEdgeTurnsTheHeroBack) {
    Level_Manager::instance->SkipScene();
    frames(1);
    ASSERT_TRUE(at("/Briefing/Panel/OK").get_component<Button>()->click());
    frames(2);
    Transform& hero = at("/Players/Player0").transform();
    hero.set_position({400, 20, -10});
    frames(3);
    EXPECT_FLOAT_EQ(hero.position().x, 165);
    EXPECT_NEAR(hero.position().z, -10, 0.5f);
    ASSERT_TRUE(at("/Feedback/Edge").active_in_hierarchy());
    EXPECT_EQ(text("/Feedback/Edge").text, "The city ends here: turn back");
}

}  // namespace
}  // namespace sky
