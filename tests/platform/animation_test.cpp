// Animator parameters (unknown names, trigger lifetime, steady-state allocation), the figures'
// poses on game time, and the other inputs of the renderer: which camera shows, materials by name.
#include "platform/animation.hpp"

#include <gtest/gtest.h>
#include <malloc.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/builtin_types.hpp"
#include "platform/content.hpp"
#include "platform/log.hpp"
#include "platform/render.hpp"
#include "platform/scene.hpp"
#include "platform/time.hpp"

using namespace sky;

namespace {

struct Animation : ::testing::Test {
    // Test suites derived from this fixture inherit this hook, so registration runs again for
    // FigurePoses when both suites run in one process.
    static void SetUpTestSuite() { register_platform_types(); }
    void SetUp() override {
        // World and clock outlive a single test, so both are put back to their start here. Without
        // the clock reset, timed poses would depend on the tests that ran before.
        world().clear();
        time().reset();
    }
    void TearDown() override { world().clear(); }
    std::vector<std::string> build(const std::string& text) {
        std::vector<std::string> problems;
        // Problems come back to the caller rather than failing here, so a test can demand an empty
        // list or compare the exact messages.
        build_scene(world(), "t.json", std::make_shared<const Json>(Json::parse(text)), true, false,
                    &problems);
        return problems;
    }
};

// The order of the parameters matters: the unknown-parameter message lists them as declared here.
// The tests use "kick" both as a bool and as a trigger.
const char* kHero = R"({"objects": [{"name": "Hero", "components": [
    {"type": "Animator", "controller": "hero", "parameters": ["isFlying", "fly", "kick", "hit"]}]}]})";

TEST_F(Animation, AnUnknownParameterIsOneErrorLinePerName) {
    ASSERT_TRUE(build(kHero).empty());
    Animator& a = *world().find_path("/Hero")->get_component<Animator>();
    // Capturing starts after the build, so only lines logged by the calls below are counted.
    LogCapture log;
    a.set_bool("isFlying", true);
    a.set_bool("isFlyin", true);
    a.set_bool("isFlyin", false);
    EXPECT_FALSE(a.get_bool("isFlyin"));
    a.set_trigger("Kick");
    EXPECT_TRUE(a.get_bool("isFlying"));
    // Four calls miss but only two lines appear: "isFlyin" is set twice and read once yet reported
    // once, from the first set_bool, and "Kick" adds the other. Names are case-sensitive, since
    // "kick" is declared.
    ASSERT_EQ(log.lines().size(), 2u);
    EXPECT_EQ(log.lines()[0].text,
              "Animator on /Hero, set_bool: unknown parameter 'isFlyin' (parameters: isFlying, "
              "fly, kick, hit)");
    EXPECT_TRUE(log.has_error("set_trigger: unknown parameter 'Kick'"));
    EXPECT_EQ(build(R"({"objects": [{"name": "Gate", "components": [
        {"type": "Animator", "parameters": ["IsOpen", "IsOpen"]}]}]})"),
              (std::vector<std::string>{
                  "t.json#/objects/0: Animator parameter 'IsOpen' is declared twice"}));
}

// A switch the controller may not have: set where declared, left alone without an error line
// where not.
TEST_F(Animation, AnOptionalSwitchIsSetOnlyWhereDeclared) {
    ASSERT_TRUE(build(kHero).empty());
    Animator& a = *world().find_path("/Hero")->get_component<Animator>();
    LogCapture log;
    EXPECT_TRUE(a.set_bool_if_declared("kick", true));
    EXPECT_TRUE(a.get_bool("kick"));
    EXPECT_TRUE(a.set_bool_if_declared("kick", false));
    EXPECT_FALSE(a.get_bool("kick"));
    // The return value tells whether the name was declared, not the value that was set: line by
    // line above, setting "kick" to false still returns true.
    EXPECT_FALSE(a.set_bool_if_declared("isChasing", true));
    EXPECT_TRUE(log.lines().empty());
    EXPECT_FALSE(a.has_parameter("isChasing"));
}

// Sets "hit" in its frame callback, the way a contact handler does.
struct Flincher : Component {
    Animator* anim = nullptr;
    // One-shot request: the test raises it and the next on_frame sets the trigger and lowers it
    // again, so exactly one frame sets "hit".
    bool fire = false;
    void on_frame() override {
        if (fire) anim->set_trigger("hit");
        fire = false;
    }
};
// Reads it later in the same frame, the way the renderer does.
struct Watcher : Component {
    Animator* anim = nullptr;
    // One entry per frame, in order, so the trigger's life can be compared as a sequence.
    std::vector<bool> seen;
    void on_late_frame() override { seen.push_back(anim->is_trigger_set("hit")); }
};

TEST_F(Animation, ATriggerLastsUntilTheEndOfTheFrameItWasSetIn) {
    ASSERT_TRUE(build(kHero).empty());
    SceneObject& hero = *world().find_path("/Hero");
    Animator& a = *hero.get_component<Animator>();
    auto& flinch = hero.add_component<Flincher>();
    auto& watch = hero.add_component<Watcher>();
    // Both pointers must be set before the first run_frame, because Watcher dereferences its own
    // on every late frame.
    flinch.anim = watch.anim = &a;
    world().run_frame();
    flinch.fire = true;
    world().run_frame();
    EXPECT_TRUE(a.is_trigger_set("hit"));  // still this frame
    world().run_frame();
    EXPECT_FALSE(a.is_trigger_set("hit"));
    // The three frames in order: nothing set, set in on_frame and still seen in the late callback,
    // gone by the next late callback.
    EXPECT_EQ(watch.seen, (std::vector<bool>{false, true, false}));
    // The count outlives the trigger: it still reads 1 although is_trigger_set is already false.
    EXPECT_EQ(a.trigger_count("hit"), 1u);

    a.set_trigger("hit");
    // Consuming reports the trigger and clears it in one step, so a second reader in the same
    // frame gets false. No frame runs between these calls, so the clearing here is not the
    // end-of-frame expiry.
    EXPECT_TRUE(a.consume_trigger("hit"));
    EXPECT_FALSE(a.consume_trigger("hit"));
    a.set_trigger("hit");
    a.reset_trigger("hit");
    EXPECT_FALSE(a.is_trigger_set("hit"));
}

TEST_F(Animation, SettingParametersDoesNotAllocate) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's allocator keeps its own books";
#endif
    ASSERT_TRUE(build(kHero).empty());
    Animator& a = *world().find_path("/Hero")->get_component<Animator>();
    a.set_bool("fly", false);  // first use sizes the state
    // Bytes the heap has in use at this point. The scene, the Animator and its state are already
    // included, so any growth afterwards comes from the loop.
    size_t before = mallinfo2().uordblks;
    for (int i = 0; i < 1000; ++i) {
        // The value alternates so that the calls really change state instead of repeating the same
        // one. All names in the loop are declared, which keeps error logging out of the
        // measurement.
        a.set_bool("fly", i % 2 == 0);
        a.set_trigger("kick");
        (void)a.get_bool("isFlying");
    }
    EXPECT_EQ(mallinfo2().uordblks, before);
}

// ---- the renderer's other inputs

TEST_F(Animation, TheShownCameraIsTheHighestDepthThenTheLastEnabled) {
    // Four cameras, of which two can show at first: Player and First, with equal depth. Second is
    // disabled and Overlay's object is inactive, so its depth of 5 does not count yet.
    ASSERT_TRUE(build(R"({"objects": [
        {"name": "Player", "components": [{"type": "Camera"}]},
        {"name": "Cut", "children": [
          {"name": "First", "components": [{"type": "Camera"}]},
          {"name": "Second", "components": [{"type": "Camera", "enabled": false}]}]},
        {"name": "Overlay", "active": false, "components": [{"type": "Camera", "depth": 5}]}]})")
                    .empty());
    auto cam = [](const char* path) { return world().find_path(path)->get_component<Camera>(); };
    EXPECT_EQ(Camera::current(), cam("/Cut/First"));
    cam("/Cut/First")->set_enabled(false);  // the cut to the second shot
    cam("/Cut/Second")->set_enabled(true);
    EXPECT_EQ(Camera::current(), cam("/Cut/Second"));
    // Second is still enabled as a component; its inactive parent is enough to take it out of the
    // choice.
    world().find_path("/Cut")->set_active(false);  // the cut scene ends
    EXPECT_EQ(Camera::current(), cam("/Player"));
    // Depth 5 beats the depth that Player leaves at its default, whatever the order of enabling.
    world().find_path("/Overlay")->set_active(true);
    EXPECT_EQ(Camera::current(), cam("/Overlay"));
    world().clear();
    // With no camera left the answer is null, not a pointer to a destroyed one.
    EXPECT_EQ(Camera::current(), nullptr);
}

TEST_F(Animation, MaterialsAreFoundByNameOrDefinedInline) {
    namespace fs = std::filesystem;
    std::string dir = (fs::temp_directory_path() / "skyrescue-materials-test").string();
    fs::create_directories(dir);
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the build reads it.
    std::ofstream(dir + "/materials.json")
        << R"({"materials": {"Skin0": {"color": [1, 0, 0]}, "Skin1": "#00FF0080"}})";
    std::string old_dir = content_dir();
    set_content_dir(dir);
    auto problems = build(R"({"objects": [{"name": "Hero", "components": [
        {"type": "SkinnedMeshRenderer", "material": "Skin1"},
        {"type": "MeshRenderer", "shape": "Capsule", "material": {"color": [0, 0, 1]}},
        {"type": "MeshRenderer", "material": "Skin9"}]}]})");
    // Restored before the assertions: a failing ASSERT returns from the test at once and would
    // leave later tests pointed at a removed folder.
    set_content_dir(old_dir);
    fs::remove_all(dir);

    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0],
              "t.json#/objects/0/components/2/material: unknown material 'Skin9' "
              "(materials: Skin0, Skin1)");
    SceneObject& hero = *world().find_path("/Hero");
    auto* skin = hero.get_component<SkinnedMeshRenderer>();
    EXPECT_EQ(skin->material.name(), "Skin1");
    // The string form carries alpha in its last two digits: 80 hex is 128, hence 128/255. The
    // inline colour below has three numbers and gets alpha 1.
    EXPECT_EQ(skin->material.color(), (Color{0, 1, 0, 128 / 255.0f}));
    // Two MeshRenderers sit on the object; this lookup yields the first, the capsule, and not the
    // one with the unknown material.
    EXPECT_EQ(hero.get_component<MeshRenderer>()->material.color(), (Color{0, 0, 1, 1}));
    EXPECT_EQ(hero.get_component<MeshRenderer>()->shape, MeshShape::Capsule);
    // The named materials live outside the world, so clearing the world in TearDown would not be
    // relied on to drop Skin0 and Skin1.
    materials().clear();
}

TEST_F(Animation, MaterialLooksComeFromContentAndBadOnesAreNamed) {
    // Components 0 and 1 are valid; 2 has an unknown surface and 3 a zero in its grid. One bad
    // material does not stop the others from being checked.
    auto problems = build(R"({"objects": [{"name": "Block", "components": [
        {"type": "MeshRenderer", "material": {"color": [1, 1, 1], "surface": "Facade",
                                              "palette": ["#FF0000", "#00FF00"]}},
        {"type": "MeshRenderer", "material": {"color": [0, 0, 0], "surface": "Street",
                                              "grid": [30, 8, 90]}},
        {"type": "MeshRenderer", "material": {"color": [0, 0, 0], "surface": "Marble"}},
        {"type": "MeshRenderer", "material": {"color": [0, 0, 0], "grid": [30, 0, 90]}}]}]})");
    ASSERT_EQ(problems.size(), 2u);
    EXPECT_EQ(problems[0],
              "t.json#/objects/0/components/2/material/surface: expected one of Plain, "
              "Facade, Street, Glow, Flame, Spark, got \"Marble\"");
    EXPECT_NE(problems[1].find("components/3/material/grid: expected [road spacing"),
              std::string::npos)
        << problems[1];
    std::vector<MeshRenderer*> renderers;
    // A component of another type would be kept as null, so positions in this list match the
    // component indexes in the scene text.
    for (auto& c : world().find_path("/Block")->components())
        renderers.push_back(dynamic_cast<MeshRenderer*>(c.get()));
    const Material& facade = *renderers[0]->material.material;
    EXPECT_EQ(facade.surface, Surface::Facade);
    // A shape keeps its colour; across a row of shapes both colours appear.
    EXPECT_EQ(facade.color_for(12), facade.color_for(12));
    bool seen[2] = {};
    // Red from the palette has r = 1 and marks seen[0]; green has r = 0 and marks seen[1]. Both
    // must turn up within twelve slots.
    for (uint32_t slot = 0; slot < 12; ++slot) seen[facade.color_for(slot).r > 0.5f ? 0 : 1] = true;
    EXPECT_TRUE(seen[0] && seen[1]);
    const Material& street = *renderers[1]->material.material;
    EXPECT_EQ(street.surface, Surface::Street);
    EXPECT_EQ(street.grid[0], 30);
    EXPECT_EQ(street.grid[2], 90);
}

// A tiny animation set in a content folder of its own: a held kick over a flight.
struct FigurePoses : Animation {
    std::string dir;
    void SetUp() override {
        Animation::SetUp();
        // The process id keeps test processes running side by side from writing to or deleting
        // each other's folder.
        dir = (std::filesystem::temp_directory_path() / ("sky-poses-" + std::to_string(::getpid())))
                  .string();
        std::filesystem::create_directories(dir);
        // The flight entry has no hold, while the kick stays for 0.5 game seconds after its
        // parameter goes off.
        std::ofstream(dir + "/figures.json") << R"({"controllers": {"hero": [
            {"when": ["isFlying"], "pose": "Fly"},
            {"when": ["kick"], "pose": "Kick", "hold": 0.5}]}})";
        previous = content_dir();
        set_content_dir(dir);
        // Drops any pose set loaded earlier, so the hero is posed from the file just written.
        poses().clear();
        ASSERT_TRUE(build(kHero).empty());
        hero = world().find_path("/Hero");
        anim = hero->get_component<Animator>();
    }
    void TearDown() override {
        set_content_dir(previous);
        poses().clear();
        std::filesystem::remove_all(dir);
        Animation::TearDown();
    }
    // The pose this frame, as the window would draw it.
    FigurePoseFrame frame() {
        // The frame runs first and the pose is read from its result, so each call moves the game
        // on by one frame. Calling it twice to compare joints therefore compares two different
        // frames.
        world().run_frame();
        return pose_figure(*hero, track);
    }
    // Exact comparison without a tolerance, since the tests below ask for a held or repeated pose
    // to be identical.
    static bool same(const Quat& a, const Quat& b) {
        return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
    }
    std::string previous;
    SceneObject* hero = nullptr;
    Animator* anim = nullptr;
    // Carries pose state from one frame to the next, so the frames of a test must go through the
    // same track.
    FigureTrack track;
};

// Whole-body poses come from the set; an overlay lays over them and holds in game seconds, so a
// frozen game keeps the kick however long the player looks at it.
TEST_F(FigurePoses, AHeldPoseLastsItsGameSecondsAndHoldsWhileTheGameIsFrozen) {
    const Quat rest = frame().joint[kHipR];
    anim->set_bool("kick", true);  // on for one frame, as a kick's trigger is
    const Quat kick = frame().joint[kHipR];
    // Switched off before the next frame, so from here on only the hold keeps the leg up.
    anim->set_bool("kick", false);
    EXPECT_FALSE(same(kick, rest)) << "the kick lifts the right leg";
    time().time_scale = 0;  // paused: real time goes on, the kick stays
    for (int i = 0; i < 120; ++i) EXPECT_TRUE(same(frame().joint[kHipR], kick)) << "frame " << i;
    time().time_scale = 1;
    // At 60 frames a second these 26 frames and the one in the next check make 27/60 = 0.45 s,
    // inside the hold. Four more and the last check make 32/60, about 0.53 s, past it.
    for (int i = 0; i < 26; ++i) frame();  // 0.45 s of game time after the kick's frame
    EXPECT_TRUE(same(frame().joint[kHipR], kick)) << "still inside its half second";
    for (int i = 0; i < 4; ++i) frame();
    EXPECT_TRUE(same(frame().joint[kHipR], rest)) << "the half second is over";

    anim->set_bool("isFlying", true);
    EXPECT_FALSE(same(frame().joint[kBody], Quat::identity())) << "flying lays the body level";
}

// The walk keeps time with the ground: a figure that moves strides, one that stands does not,
// and two evaluations of the same frames give the same bits (a replay sees the same figure).
TEST_F(FigurePoses, TheStrideFollowsTheGroundCoveredAndRepeatsExactly) {
    auto walk = [&](FigureTrack& t, std::vector<FigurePoseFrame>& out) {
        // Each run starts from an empty world and a reset clock, so the two runs differ only in
        // the track passed in. The hero is looked up again because clearing destroys the old one.
        world().clear();
        time().reset();
        ASSERT_TRUE(build(kHero).empty());
        hero = world().find_path("/Hero");
        for (int i = 0; i < 90; ++i) {
            // Frames 0 to 29 stand still. From frame 31 the hero moves 0.05 a frame, reaching z =
            // 1.0 at frame 50 and 1.5 at frame 60, the two frames compared below.
            if (i >= 30) hero->transform().set_position({0, 0, 0.05f * (i - 30)});
            world().run_frame();
            out.push_back(pose_figure(*hero, t));
        }
    };
    // Separate fresh tracks, because stride built up in the first run would otherwise carry over
    // into the second.
    FigureTrack first, second;
    std::vector<FigurePoseFrame> a, b;
    walk(first, a);
    walk(second, b);
    EXPECT_TRUE(same(a[10].joint[kHipL], a[20].joint[kHipL])) << "standing: no stride";
    EXPECT_FALSE(same(a[50].joint[kHipL], a[60].joint[kHipL])) << "walking: the legs swing";
    EXPECT_GT(first.stride, 0);
    // The loop indexes b by the size of a, so unequal lengths must end the test here.
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i)
        for (int j = 0; j < kJoints; ++j)
            EXPECT_TRUE(same(a[i].joint[j], b[i].joint[j])) << "frame " << i << ", joint " << j;
}

}  // namespace
