// The shipped levels of "Gameplay", one case per level index: after the briefing's OK the hero
// is carried into each goal the arrow points at, in turn (the enemies of a quota level's layout,
// at least its quota, are defeated instead), and the level is won: the complete panel, "Secore" +
// 300, "Coins" + 150, "Unlock" = the level + 1, and no fail panel.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "hero/Game_Play.hpp"
#include "level/Level_Manager.hpp"
#include "platform/packages/character.hpp"
#include "platform/packages/minimap.hpp"
#include "platform/render.hpp"
#include "platform/ui.hpp"
#include "shell/SavedKeys.hpp"
#include "tests/support/game_fixture.hpp"

namespace sky {
namespace {

struct LevelsContentTest : testing::GameTest, ::testing::WithParamInterface<int> {
    static SceneObject& at(const std::string& path) {
        SceneObject* o = world().find_path(path);
        EXPECT_NE(o, nullptr) << path;
        return *o;
    }
    static bool on(const std::string& path) { return at(path).active_in_hierarchy(); }
    // Defeats every enemy of the level's layout; returns how many there were.
    static int defeat_all(SceneObject& o) {
        int n = 0;
        if (Health* h = o.get_component<Health>()) {
            h->health = 0;
            ++n;
        }
        for (SceneObject* child : o.children()) n += defeat_all(*child);
        return n;
    }
};

constexpr int kQuota[11] = {0, 2, 0, 0, 0, 0, 0, 0, 3, 0, 0};

TEST_P(LevelsContentTest, FollowingTheArrowWinsTheLevel) {
    const int level = GetParam();
    saved_values().set(keys::Levels, level);
    ASSERT_NE(world().copy_prototype("AdsService", {}, {}), nullptr);
    frames(1);
    ASSERT_TRUE(world().load_scene_now("Gameplay"));
    frames(1);
    Level_Manager::instance->SkipScene();
    frames(1);
    ASSERT_TRUE(at("/Briefing/Panel/OK").get_component<Button>()->click());
    frames(1);
    const std::string layout = "/Levels/Level" + std::to_string(level);
    ASSERT_TRUE(on(layout));
    const int32_t score = saved_values().get(keys::Secore);
    const int32_t coins = saved_values().get(keys::Coins);
    SceneObject& hero = at("/Players/Player0");

    if (kQuota[level] > 0) {
        EXPECT_GE(defeat_all(at(layout)), kQuota[level]);
        seconds(4);
    } else {
        int goals = 0;
        for (int step = 0; step < 40 && !on("/Panels/Complete"); ++step) {
            SceneObject* marker = world().find_with_tag("Arrow");
            if (marker) {
                SceneObject& target = *marker->parent();
                if (Health* foe = target.get_component<Health>()) foe->health = 0;  // a marked foe
                hero.transform().set_position(target.transform().position());
                ++goals;
            }
            seconds(2.5);
        }
        EXPECT_GE(goals, 2);
        seconds(6);
    }
    EXPECT_TRUE(on("/Panels/Complete"));
    EXPECT_FALSE(on("/Panels/Level_Fail"));
    EXPECT_EQ(saved_values().get(keys::Secore), score + 300);
    EXPECT_EQ(saved_values().get(keys::Coins), coins + 150);
    EXPECT_EQ(saved_values().get(keys::Unlock), level + 1);
}

INSTANTIATE_TEST_SUITE_P(EveryLevel, LevelsContentTest, ::testing::Range(0, 11));

// Level 10's end as a player sees it, arriving in flight: the controls go and stay hidden, the
// completion camera is on screen, and the award comes with the interstitial and the banner
// removal.
using LevelTenTest = testing::GameTest;

TEST_F(LevelTenTest, EndsOnTheCompletionCameraWithTheInterstitial) {
    play_level(10);
    SceneObject& hero = *world().find_with_tag("Player");
    // The boss guards the pick-up: it opens once he is down and his fall has been told.
    EXPECT_FALSE(on("/Levels/Level10/RescuePick"));
    at("/Levels/Level10/Boss").get_component<Health>()->health = 0;
    seconds(2.5);
    hero.transform().set_position(at("/Levels/Level10/RescuePick").transform().position());
    seconds(1);
    ASSERT_TRUE(on("/Levels/Level10/CompleteBlock"));
    Button& fly = *at("/HUD/Fly").get_component<Button>();
    ASSERT_TRUE(fly.press());
    frames(2);
    ASSERT_TRUE(fly.release());
    ASSERT_TRUE(on(("/Players/Player0/FlyCam")));
    const int shows = calls("ShowMediationAd"), removes = calls("RemoveBannerAd");
    hero.transform().set_position(at("/Levels/Level10/CompleteBlock").transform().position());
    seconds(1);
    EXPECT_FALSE(on("/HUD/WalkingControls"));
    EXPECT_FALSE(on("/HUD/Fly"));
    EXPECT_EQ(Camera::current(), at("/Levels/Level10/CarCamera").get_component<Camera>());
    seconds(4.5);
    EXPECT_TRUE(on("/Panels/Complete"));
    EXPECT_FALSE(on("/HUD/WalkingControls"));
    EXPECT_EQ(Camera::current(), at("/Levels/Level10/CarCamera").get_component<Camera>());
    EXPECT_EQ(calls("ShowMediationAd"), shows + 1);
    EXPECT_EQ(calls("RemoveBannerAd"), removes + 1);
    EXPECT_EQ(saved_values().get(keys::Unlock), 11);
}

// Every pick-up of every level, in the rescue levels and the ambulance's, has a person waiting
// at it as a player sees them: a jointed figure (not a box) within a few metres, with the glowing
// sign over its head; and no person-sized box is left anywhere in the levels.
using WaitingPeopleTest = testing::GameTest;

void gather(SceneObject& o, std::vector<SceneObject*>& out) {
    out.push_back(&o);
    for (SceneObject* child : o.children()) gather(*child, out);
}

TEST_F(WaitingPeopleTest, APersonWaitsUnderASignAtEveryPickUp) {
    play_level(0);
    std::vector<SceneObject*> all;
    gather(at("/Levels"), all);
    gather(at("/AmbulanceRescue/Levels"), all);
    int picks = 0;
    for (SceneObject* pick : all) {
        const MinimapItem* item = pick->get_component<MinimapItem>();
        if (!item || item->icon != "person") continue;
        ++picks;
        const Vec3 here = pick->transform().position();
        bool waiting = false;
        for (SceneObject* o : all) {
            const Vec3 d = o->transform().position() - here;
            SceneObject* sign = o->find("Sign");
            waiting |= o->active_self() && o->get_component<SkinnedMeshRenderer>() &&
                       std::hypot(d.x, d.z) < 6.0f && sign && sign->active_self();
        }
        EXPECT_TRUE(waiting) << "nobody waits at " << pick->name();
    }
    EXPECT_GE(picks, 15);
    for (SceneObject* o : all) {
        const MeshRenderer* mr = o->get_component<MeshRenderer>();
        EXPECT_FALSE(mr && mr->shape == MeshShape::Box && std::max(mr->size.x, mr->size.y) == 1.7f)
            << o->name() << " is a box";
    }
}

}  // namespace
}  // namespace sky
