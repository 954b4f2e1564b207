// The cut scenes' camera moves: how a shot glides through its points, and on the shipped level
// scene that every level's shots keep out of the city's buildings, show the level's first person
// (or thug) and then its goal, and put their caption up and take it down with the cut scene.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "level/CutSceneShot.hpp"
#include "level/Level_Manager.hpp"
#include "platform/physics.hpp"
#include "platform/render.hpp"
#include "platform/ui.hpp"
#include "shell/Main_Menu.hpp"
#include "shell/SavedKeys.hpp"
#include "tests/support/game_fixture.hpp"
#include "tests/support/layout.hpp"

namespace sky {
namespace {

constexpr float kFrame = 1.0f / 60.0f;

float axis(Vec3 v, int i) { return i == 0 ? v.x : i == 1 ? v.y : v.z; }

struct ShotCase {
    const char* name;
    std::vector<Vec3> points;
    std::vector<float> times;
};

TEST(CutSceneShotCurve, EasesThroughEveryPointWithoutSwingingPastOne) {
    const ShotCase cases[] = {
        {"one point holds", {{1, 2, 3}}, {0}},
        {"a straight glide", {{0, 30, 0}, {0, 10, 40}}, {0, 3}},
        {"a dive and a climb",
         {{0, 30, -60}, {0, 12, -30}, {2, 6, -14}, {-4, 5, -10}},
         {0, 5, 10, 15}},
        {"a hold between moves", {{0, 20, 0}, {10, 8, 0}, {10, 8, 0}, {10, 30, 30}}, {0, 4, 8, 15}},
        {"uneven stretches", {{0, 5, 0}, {20, 5, 0}, {21, 25, 0}, {60, 26, 5}}, {0, 2, 9, 12}},
    };
    for (const ShotCase& c : cases) {
        CutSceneShot shot;
        shot.points.assign(c.points.begin(), c.points.end());
        shot.targets.assign(c.points.begin(), c.points.end());
        shot.times.assign(c.times.begin(), c.times.end());
        ASSERT_TRUE(shot.is_usable()) << c.name;
        for (size_t i = 0; i < c.points.size(); ++i) {
            const Vec3 at = shot.pose_at(c.times[i]).position;
            EXPECT_NEAR(length(at - c.points[i]), 0, 1e-4) << c.name << ": point " << i;
        }
        EXPECT_NEAR(length(shot.pose_at(-1).position - c.points.front()), 0, 1e-4) << c.name;
        EXPECT_NEAR(length(shot.pose_at(99).position - c.points.back()), 0, 1e-4) << c.name;
        // Between two points the camera stays within their span on every axis, and from one
        // frame to the next its speed changes by little: no overshoot, no jolt.
        float before = 0;
        for (float t = 0; t <= shot.seconds(); t += kFrame) {
            size_t k = 0;
            while (k + 2 < c.times.size() && t >= c.times[k + 1]) ++k;
            const Vec3 p = shot.pose_at(t).position;
            if (c.points.size() > 1)
                for (int a = 0; a < 3; ++a) {
                    const float lo = std::min(axis(c.points[k], a), axis(c.points[k + 1], a));
                    const float hi = std::max(axis(c.points[k], a), axis(c.points[k + 1], a));
                    EXPECT_GE(axis(p, a), lo - 1e-3f) << c.name << " at " << t << " s";
                    EXPECT_LE(axis(p, a), hi + 1e-3f) << c.name << " at " << t << " s";
                }
            const float speed = length(shot.pose_at(t + kFrame).position - p) / kFrame;
            if (t > 0) {
                EXPECT_LT(std::abs(speed - before), 1.0f) << c.name << " at " << t << " s";
            }
            before = speed;
        }
        EXPECT_LT(before, 0.5f) << c.name << ": comes to rest at the last point";
    }
}

TEST(CutSceneShotCurve, ACaptionHoldsUntilTheNextOneGiven) {
    CutSceneShot shot;
    shot.points = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}};
    shot.targets = shot.points;
    shot.times = {0, 5, 10, 15};
    shot.captions = {"", "She waits on the roof", "", "Get her down"};
    const std::pair<float, const char*> cases[] = {{0, ""},
                                                   {4.9f, ""},
                                                   {5, "She waits on the roof"},
                                                   {12, "She waits on the roof"},
                                                   {15, "Get her down"},
                                                   {40, "Get her down"}};
    for (auto [t, said] : cases) EXPECT_EQ(shot.caption_at(t), said) << t << " s";
}

struct BadShotCase {
    const char* fields;  // the shot's content fields
    const char* problem;
    Vec3 camera;  // where the camera is when played anyway
};

struct CutSceneContentTest : testing::GameTest {};

TEST_F(CutSceneContentTest, ABadShotIsNamedAndPlaysSafely) {
    const BadShotCase cases[] = {
        {R"("points": [])", "CutSceneShot: points needs one point at least", {1, 2, 3}},
        {R"("points": [[0,9,0],[5,9,0]], "targets": [[0,0,9]], "times": [0,3])",
         "CutSceneShot: targets needs one entry per point (2, has 1)",
         {1, 2, 3}},
        {R"("points": [[0,9,0],[5,9,0],[9,9,0]], "targets": [[0,0,9],[0,0,9],[0,0,9]], "times": [0,0,3])",
         "CutSceneShot: times must rise from point to point (times[1] is not after times[0])",
         {1, 2, 3}},
        {R"("points": [[0,9,0]], "targets": [[0,0,9]], "times": [0], "captions": ["a", "b"])",
         "CutSceneShot: captions needs one entry per point (1, has 2)",
         {0, 9, 0}},
    };
    for (const BadShotCase& c : cases) {
        world().clear();
        auto doc = std::make_shared<Json>(Json::parse(
            std::string(R"({"objects": [{"name": "Cam", "position": [1, 2, 3], "components": [)"
                        R"({"type": "Camera"}, {"type": "CutSceneShot", )") +
            c.fields + "}]}]}"));
        std::vector<std::string> problems;
        build_scene(world(), "shot.json", doc, true, false, &problems);  // and played
        const bool named = std::any_of(problems.begin(), problems.end(), [&](const std::string& p) {
            return p.find("shot.json") != std::string::npos &&
                   p.find(c.problem) != std::string::npos;
        });
        EXPECT_TRUE(named) << c.problem
                           << "; got: " << (problems.empty() ? "none" : problems.front());
        // Played anyway, a shot it cannot follow leaves its camera where the content put it;
        // a caption too many still lets it film its points.
        frames(3);
        EXPECT_EQ(at("/Cam").transform().position(), c.camera) << c.problem;
    }
}

// The solid boxes of the city (buildings, the hospital, gates and props) in their own space.
struct Solid {
    const Transform* at;
    Vec3 lo, hi;  // own space
};

void collect_solids(const SceneObject& o, std::vector<Solid>& out) {
    if (!o.active_in_hierarchy()) return;
    for (const auto& c : o.components())
        if (auto* box = dynamic_cast<const BoxCollider*>(c.get()); box && !box->is_trigger())
            out.push_back({&o.transform(), box->center() - box->size() * 0.5f,
                           box->center() + box->size() * 0.5f});
    for (const SceneObject* child : o.children()) collect_solids(*child, out);
}

// How far a world point is inside a solid box, in metres; below 0 when outside.
float depth_in(const Solid& s, Vec3 p) {
    const Vec3 local = s.at->inverse_transform_point(p);
    const Vec3 scale = s.at->lossy_scale();
    float depth = 1e9f;
    for (int a = 0; a < 3; ++a) {
        const float v = axis(local, a), k = std::abs(axis(scale, a));
        depth = std::min(depth, std::min(v - axis(s.lo, a), axis(s.hi, a) - v) * k);
    }
    return depth;
}

// Whether the segment from a to b crosses a solid box (slabs in the box's own space).
bool crosses(const Solid& s, Vec3 a, Vec3 b) {
    const Vec3 p = s.at->inverse_transform_point(a), q = s.at->inverse_transform_point(b);
    float enter = 0, leave = 1;
    for (int i = 0; i < 3; ++i) {
        const float from = axis(p, i), d = axis(q, i) - from;
        const float lo = axis(s.lo, i), hi = axis(s.hi, i);
        if (std::abs(d) < 1e-6f) {
            if (from <= lo || from >= hi) return false;
            continue;
        }
        float t0 = (lo - from) / d, t1 = (hi - from) / d;
        if (t0 > t1) std::swap(t0, t1);
        enter = std::max(enter, t0);
        leave = std::min(leave, t1);
        if (enter >= leave) return false;
    }
    return true;
}

// Per level of either mode: its cut scene, the figure its first shot is about and what its
// second shot shows, both objects of the level's own layout.
struct LevelCase {
    bool ambulance;  // a level of the ambulance mode
    int level;
    const char* victim;
    const char* goal;
};
const LevelCase kLevels[] = {
    {false, 0, "Level0/InjuredGirl", "Level0/HospitalDrop"},
    {false, 1, "Level1/Enemy0", "Level1/Enemy1"},
    {false, 2, "Level2/Faller", "Level2/HospitalDrop"},
    {false, 3, "Level3/FPickGril", "Level3/FDropGrilCube"},
    {false, 4, "Level4/Tower/Person1", "Level4/SafeRing"},
    {false, 5, "Level5/DaiyingMan", "Level5/DropPoint"},
    {false, 6, "Level6/SecondLevels_FPick", "Level6/SecondLevels_FDropCube"},
    {false, 7, "Level7/FPickGril", "Level7/FDropGrilCube"},
    {false, 8, "Level8/Enemy0", "Level8/Enemy1"},
    {false, 9, "Level9/Bus", "Level9/EndMark"},
    {false, 10, "Level10/RescueeGirl", "Level10/CompleteBlock"},
    {true, 0, "Level0/Injured0", "Level0/Hospital0"},
    {true, 1, "Level1/Injured0", "Level1/Hospital0"},
    {true, 2, "Level2/Injured0", "Level2/Hospital0"},
    {true, 3, "Level3/Injured0", "Level3/Hospital0"},
    {true, 4, "Level4/Injured0", "Level4/Hospital0"},
};
std::string root(const LevelCase& c) { return c.ambulance ? "/AmbulanceRescue" : ""; }
std::string cut(const LevelCase& c) {
    return root(c) + "/CutScenes/CutScene" + std::to_string(c.level);
}
std::string name(const LevelCase& c) {
    return (c.ambulance ? "ambulance level " : "level ") + std::to_string(c.level);
}

struct CutSceneTest : testing::GameTest {
    static CutSceneShot& shot(const LevelCase& c, const char* cam) {
        SceneObject* o = world().find_path(cut(c) + "/" + cam);
        EXPECT_NE(o, nullptr) << cut(c) << "/" << cam;
        CutSceneShot* s = o->get_component<CutSceneShot>();
        EXPECT_NE(s, nullptr) << cut(c) << "/" << cam;
        return *s;
    }
    // The level's cut scene on screen, as the menu leaves the saved values and the mode.
    static void open(const LevelCase& c) {
        Main_Menu::AmbulanceMode = c.ambulance;
        saved_values().set(c.ambulance ? keys::AmbulanceRescue : keys::Levels, c.level);
        open_with_ad_service("Gameplay");
    }
    // A figure or shape of the cut scene stands where the layout's object will be (on the
    // ground plan), so the shot shows it while the layout is still off.
    static bool stand_in_at(const SceneObject& cut_scene, Vec3 where) {
        bool found = false;
        auto visit = [&](auto&& self, const SceneObject& o) -> void {
            const Vec3 p = o.transform().position();
            const bool drawn =
                o.get_component<SkinnedMeshRenderer>() || o.get_component<MeshRenderer>();
            if (drawn && std::hypot(p.x - where.x, p.z - where.z) < 1.6f) found = true;
            for (const SceneObject* c : o.children()) self(self, *c);
        };
        visit(visit, cut_scene);
        return found;
    }
};

TEST_F(CutSceneTest, EveryLevelsShotsKeepOutOfBuildingsAndShowTheVictimThenTheGoal) {
    open_with_ad_service("Gameplay");
    std::vector<Solid> solids;
    collect_solids(*world().find_path("/City"), solids);
    ASSERT_GT(solids.size(), 100u) << "the city's buildings";
    auto blocked = [&](Vec3 from, Vec3 to) {
        const Vec3 d = to - from;
        const float len = length(d);
        const Vec3 end = from + d * ((len - 0.5f) / len);  // the figure may stand by a wall
        return std::any_of(solids.begin(), solids.end(),
                           [&](const Solid& s) { return crosses(s, from, end); });
    };
    // In view: near the middle of the picture, not far, nothing solid in between.
    auto in_view = [&](const CutSceneShot::Pose& pose, Vec3 focus) {
        const Vec3 look = normalized(pose.target - pose.position);
        const Vec3 to = focus - pose.position;
        return length(to) < 60 && dot(look, normalized(to)) > std::cos(20 * 3.14159265f / 180) &&
               !blocked(pose.position, focus);
    };
    for (const LevelCase& c : kLevels) {
        const std::string level = name(c);
        SceneObject& cut_scene = at(cut(c).c_str());
        auto layout = [&](const char* path) {
            return at((root(c) + "/Levels/" + path).c_str()).transform().position();
        };
        const Vec3 victim = layout(c.victim) + Vec3{0, 1, 0};
        const Vec3 goal = layout(c.goal);
        EXPECT_TRUE(stand_in_at(cut_scene, victim))
            << level << ": nobody stands in for " << c.victim;
        EXPECT_TRUE(stand_in_at(cut_scene, goal)) << level << ": nothing marks " << c.goal;
        for (const char* cam : {"Cam1", "Cam2"}) {
            const CutSceneShot& s = shot(c, cam);
            ASSERT_TRUE(s.is_usable()) << level << " " << cam;
            for (float t = 0; t <= s.seconds() + kFrame; t += kFrame) {
                const Vec3 p = s.pose_at(t).position;
                EXPECT_GE(p.y, 2.0f) << level << " " << cam << " at " << t << " s: at the ground";
                for (const Solid& solid : solids)
                    ASSERT_LT(depth_in(solid, p), -1.0f)
                        << level << " " << cam << " at " << t << " s: within a metre of "
                        << solid.at->object().path() << " at " << p.x << ", " << p.y << ", " << p.z;
            }
        }
        // The first shot dwells on the victim; the second ends on the goal.
        const CutSceneShot& first = shot(c, "Cam1");
        float seen = 0;
        for (float t = 0; t <= first.seconds(); t += kFrame)
            if (in_view(first.pose_at(t), victim)) seen += kFrame;
        EXPECT_GE(seen, 3.0f) << level << ": " << c.victim << " in view for " << seen << " s";
        const CutSceneShot& second = shot(c, "Cam2");
        EXPECT_TRUE(in_view(second.pose_at(second.seconds()), goal + Vec3{0, 1, 0}))
            << level << ": the second shot ends off " << c.goal;
    }
}

TEST_F(CutSceneTest, TheCaptionSaysEachShotsLineAndGoesWithTheCutScene) {
    for (const LevelCase& c : kLevels) {
        const std::string level = name(c);
        open(c);
        const std::string caption = cut(c) + "/Canvas/Caption";
        Text* line = world().find_path(caption)->get_component<Text>();
        ASSERT_NE(line, nullptr) << caption;
        EXPECT_TRUE(on(caption.c_str())) << level;
        EXPECT_EQ(line->text, shot(c, "Cam1").caption_at(0)) << level;
        EXPECT_FALSE(line->text.empty()) << level;
        // The caption sits on screen, clear of Skip, at the three window shapes.
        const Canvas* canvas = world().find_path(cut(c) + "/Canvas")->get_component<Canvas>();
        for (Vec2 screen : {Vec2{1280, 720}, Vec2{1920, 1080}, Vec2{720, 1280}}) {
            const Vec2 size = canvas->size_for(screen);
            auto rect = [&](const std::string& path) {
                return world().find_path(path)->get_component<RectTransform>()->canvas_rect(size);
            };
            const Rect r = rect(caption);
            EXPECT_TRUE(r.x >= 0 && r.y >= 0 && r.x + r.width <= size.x && r.y + r.height <= size.y)
                << level << ": the caption leaves the screen at " << screen.x << "x" << screen.y;
            testing::expect_apart(
                {{caption, r}, {cut(c) + "/Canvas/Skip", rect(cut(c) + "/Canvas/Skip")}},
                level + " at " + std::to_string(int(screen.x)));
        }
        seconds(15.1);
        EXPECT_EQ(line->text, shot(c, "Cam2").caption_at(0)) << level << ": after the cut";
        EXPECT_NE(line->text, shot(c, "Cam1").caption_at(0)) << level;
        EXPECT_TRUE(on(caption.c_str())) << level;
        seconds(3);
        EXPECT_FALSE(on(caption.c_str())) << level << ": left up after the cut scene";
        EXPECT_TRUE(on("/Briefing/Panel")) << level;
    }
}

TEST_F(CutSceneTest, SkipTakesTheCaptionAwayAtOnce) {
    for (const LevelCase& c : {kLevels[5], kLevels[13]}) {
        open(c);
        seconds(2);
        const std::string caption = cut(c) + "/Canvas/Caption";
        ASSERT_TRUE(on(caption.c_str())) << name(c);
        click((cut(c) + "/Canvas/Skip").c_str());
        frames(1);
        EXPECT_FALSE(on(caption.c_str())) << name(c);
        EXPECT_TRUE(on("/Briefing/Panel")) << name(c);
    }
}

TEST_F(CutSceneTest, TheCameraOnScreenFollowsItsShotFromTheFirstFrame) {
    const LevelCase& first = kLevels[0];
    open(first);
    const std::string cam1 = cut(first) + "/Cam1", cam2 = cut(first) + "/Cam2";
    double filmed = 0;
    for (double t : {2.0, 6.0, 14.0}) {
        seconds(t - filmed);
        filmed = t;
        const CutSceneShot& s = shot(first, "Cam1");
        EXPECT_NEAR(s.elapsed(), t, 2 * kFrame);  // its clock started with the cut scene
        const Transform& cam = world().find_path(cam1)->transform();
        EXPECT_EQ(Camera::current(), world().find_path(cam1)->get_component<Camera>());
        const CutSceneShot::Pose pose = s.pose_at(s.elapsed());
        EXPECT_LT(length(cam.position() - pose.position), 1e-3f) << t << " s";
        EXPECT_GT(dot(cam.forward(), normalized(pose.target - pose.position)), 0.999f) << t << " s";
    }
    // The cut: the second shot films from its own first point on, not from where it stood in
    // content, while the first holds still where it was.
    seconds(15.05 - filmed);
    EXPECT_EQ(Camera::current(), world().find_path(cam2)->get_component<Camera>());
    const Vec3 cut_at = world().find_path(cam2)->transform().position();
    EXPECT_LT(length(cut_at - shot(first, "Cam2").pose_at(0).position), 0.5f);
    const Vec3 held = world().find_path(cam1)->transform().position();
    seconds(1);
    EXPECT_EQ(world().find_path(cam1)->transform().position(), held);
    EXPECT_GT(length(world().find_path(cam2)->transform().position() - cut_at), 1.0f);
}

}  // namespace
}  // namespace sky
