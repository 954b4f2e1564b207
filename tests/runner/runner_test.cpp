// The runner scene on its shipped content: portrait and the banner at start, the ad-loading
// sequence after a game over, a pause or a return to the runner's menu, the hat check windows,
// home through the loading bar, and the runner's own saved keys.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <string>
#include <tuple>

#include "platform/packages/runner_template.hpp"
#include "runner/CapOff.hpp"
#include "runner/MyGamePlay.hpp"
#include "shell/SavedKeys.hpp"
#include "tests/support/game_fixture.hpp"

namespace sky {
namespace {

constexpr const char* kHat =
    "/Player/playerController/adventurer01/mixamorig:Hips/mixamorig:Spine/mixamorig:Spine1/"
    "mixamorig:Spine2/mixamorig:Neck/mixamorig:Head/HerrMajor_Complete";

struct RunnerTest : testing::GameTest {
    // The kept ad service of the first scene, then the runner scene's first frame.
    static void open_runner() { open_with_ad_service("Main"); }
    static MyGamePlay& glue() { return *at("/MyGamePlay").get_component<MyGamePlay>(); }
    static CapOff& cap() { return *at("/CapOff").get_component<CapOff>(); }
    static RunnerGame& runner() { return *at("/RunnerGame").get_component<RunnerGame>(); }
    static bool hat_on() { return on(kHat); }
    // Runs frames until the run has ended; false when it did not within the limit.
    static bool run_until_over(int limit_frames) {
        for (int i = 0; i < limit_frames; ++i) {
            if (runner().state() == RunnerGame::State::Over) return true;
            frames(1);
        }
        return runner().state() == RunnerGame::State::Over;
    }
};

TEST_F(RunnerTest, TheStartTurnsThePhoneUprightAndAsksForABanner) {
    open_runner();
    EXPECT_EQ(device().orientation(), ScreenOrientation::Portrait);
    EXPECT_TRUE(device().is_portrait());
    EXPECT_FALSE(device().can_autorotate_to(ScreenOrientation::LandscapeLeft));
    EXPECT_FALSE(device().can_autorotate_to(ScreenOrientation::LandscapeRight));
    EXPECT_EQ(calls("ShowBannerAd"), 1);
    EXPECT_TRUE(on("/Canvas/Menu"));
    EXPECT_FALSE(on("/GamePlay"));
}

// The ad-loading panel goes on `lead` seconds after the call, the interstitial is asked for
// 1.5 s later and the panel goes off at 1.6 s.
TEST_F(RunnerTest, AdLoadingSequenceFollowsEachCallerAfterItsLead) {
    struct Case {
        const char* caller;
        void (MyGamePlay::*op)();
        int lead_frames;
    };
    const Case cases[] = {
        {"GameOver", &MyGamePlay::GameOver, 390},
        {"PauseGame", &MyGamePlay::PauseGame, 60},
        {"HomeGame", &MyGamePlay::HomeGame, 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caller);
        SetUp();
        open_runner();
        (glue().*c.op)();
        frames(c.lead_frames - 1);
        EXPECT_FALSE(on("/Canvas/AdLoading"));
        frames(1);
        EXPECT_TRUE(on("/Canvas/AdLoading"));
        frames(89);
        EXPECT_EQ(calls("ShowMediationOnLoading"), 0);
        frames(1);
        EXPECT_EQ(calls("ShowMediationOnLoading"), 1);
        frames(5);
        EXPECT_TRUE(on("/Canvas/AdLoading"));
        frames(1);
        EXPECT_FALSE(on("/Canvas/AdLoading"));
        frames(600);
        EXPECT_EQ(calls("ShowMediationOnLoading"), 1);
    }
}

TEST_F(RunnerTest, ARunEndsInGameOverAndTheAdLoadingPanelComesOnItsLeadLater) {
    open_runner();
    click("/Canvas/Menu/Play");
    EXPECT_TRUE(on("/GamePlay"));
    EXPECT_EQ(runner().state(), RunnerGame::State::Ready);
    frames(180);
    EXPECT_EQ(runner().state(), RunnerGame::State::Running);
    const float early = runner().speed();
    // Straight on in the middle lane meets the first obstacle there.
    ASSERT_TRUE(run_until_over(60 * 60));
    EXPECT_GT(runner().speed(), early);
    EXPECT_TRUE(on("/Canvas/GameOver"));
    EXPECT_FALSE(on("/Canvas/Hud"));
    frames(389);
    EXPECT_FALSE(on("/Canvas/AdLoading"));
    frames(1);
    EXPECT_TRUE(on("/Canvas/AdLoading"));
}

// The whole-body pose the figure's animation set gives it now: the first rule that holds, as the
// renderer reads it; nothing when none does (the figure stands).
std::string whole_body_pose(const Animator& a) {
    const std::vector<PoseRule>* rules = poses().find(a.controller);
    if (!rules) return "no animation set";
    for (const PoseRule& r : *rules) {
        if (!is_whole_body(r.pose)) continue;
        bool on = r.when.empty();
        for (const std::string& name : r.when) on = on || a.get_bool(name);
        if (on) return std::string(enum_info(r.pose).name_of(static_cast<int>(r.pose)));
    }
    return "";
}

// The runner is a jointed figure (no shapes left of the old one but the hat), and the run poses
// it through its Animator: running, in the air, sliding, standing at the menu, in a pause and after
// the run.
TEST_F(RunnerTest, TheRunnerIsAJointedFigurePosedByTheRun) {
    LogCapture capture;
    open_runner();
    SceneObject& figure = at("/Player/playerController/adventurer01");
    ASSERT_NE(figure.get_component<SkinnedMeshRenderer>(), nullptr);
    EXPECT_EQ(figure.get_component<SkinnedMeshRenderer>()->model, "figure");
    auto shapes = [&](auto& self, SceneObject& o) -> void {
        if (&o == &at(kHat)) return;
        EXPECT_EQ(o.get_component<MeshRenderer>(), nullptr) << o.name() << " is a loose shape";
        for (SceneObject* child : o.children()) self(self, *child);
    };
    shapes(shapes, at("/Player"));
    Animator* animator = figure.get_component<Animator>();
    ASSERT_NE(animator, nullptr);
    EXPECT_EQ(runner().animator.get(), animator);
    EXPECT_EQ(whole_body_pose(*animator), "");

    struct Step {
        const char* what;
        void (*act)();
        int frames;
        const char* pose;
    };
    const Step steps[] = {
        {"the count before the run", [] { click("/Canvas/Menu/Play"); }, 60, ""},
        {"running", [] {}, 150, "Run"},
        {"in the air", [] { runner().Jump(); }, 10, "Jump"},
        {"landed", [] {}, 40, "Run"},
        {"sliding", [] { runner().Slide(); }, 10, "Slide"},
        {"up again", [] {}, 40, "Run"},
        {"paused", [] { click("/Canvas/Hud/Pause"); }, 5, ""},
        {"resumed", [] { click("/Canvas/Pause/Resume"); }, 5, "Run"},
        {"game over", [] { ASSERT_TRUE(run_until_over(60 * 60)); }, 1, ""},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        s.act();
        frames(s.frames);
        EXPECT_EQ(whole_body_pose(*animator), s.pose);
    }
    EXPECT_FALSE(log().has_captured_error(""));
}

// The runner leans into a lane change, head toward the lane it moves to, and runs upright again
// once it is there.
TEST_F(RunnerTest, TheRunnerLeansIntoALaneChange) {
    open_runner();
    click("/Canvas/Menu/Play");
    frames(200);
    ASSERT_EQ(runner().state(), RunnerGame::State::Running);
    const SceneObject& model = at("/Player/playerController/adventurer01");
    auto head_side = [&] { return (model.transform().rotation() * Vec3::up()).x; };
    EXPECT_NEAR(head_side(), 0.0f, 1e-4f);
    const struct {
        void (RunnerGame::*move)();
        float sign;
    } moves[] = {{&RunnerGame::MoveRight, 1}, {&RunnerGame::MoveLeft, -1}};
    for (const auto& m : moves) {
        const float from = at("/Player").transform().position().x;
        (runner().*m.move)();
        frames(2);
        const float toward = at("/Player").transform().position().x - from;
        EXPECT_GT(head_side() * toward, 0.05f * std::abs(toward)) << "leans toward the new lane";
        EXPECT_GT(toward * m.sign, 0.0f);
        frames(30);
        EXPECT_NEAR(head_side(), 0.0f, 1e-4f) << "upright in its lane";
    }
}

// The runner's own menu flow: pause holds the run (game time goes on, so its ad follows a
// second later), resume carries on, and the runner's menu switches the run off.
TEST_F(RunnerTest, PauseHoldsTheRunResumeGoesOnAndTheMenuSwitchesTheRunOff) {
    open_runner();
    click("/Canvas/Menu/Play");
    frames(200);
    ASSERT_EQ(runner().state(), RunnerGame::State::Running);
    click("/Canvas/Hud/Pause");
    EXPECT_TRUE(on("/Canvas/Pause"));
    const float held = runner().distance();
    frames(60);
    EXPECT_EQ(runner().distance(), held);
    EXPECT_TRUE(on("/Canvas/AdLoading"));
    click("/Canvas/Pause/Resume");
    EXPECT_FALSE(on("/Canvas/Pause"));
    frames(10);
    EXPECT_GT(runner().distance(), held);

    ASSERT_TRUE(run_until_over(60 * 60));
    click("/Canvas/GameOver/Menu");
    EXPECT_EQ(runner().state(), RunnerGame::State::Menu);
    EXPECT_TRUE(on("/Canvas/Menu"));
    EXPECT_FALSE(on("/Canvas/GameOver"));
    EXPECT_FALSE(on("/GamePlay"));
    EXPECT_TRUE(cap().checkCap);
    EXPECT_EQ(at("/Player").transform().position().z, 0.0f);
    EXPECT_EQ(at("/Canvas/Best").get_component<Text>()->text,
              std::to_string(saved_values().get(runner_keys::Best)));
}

TEST_F(RunnerTest, TheRunnersSavedKeysAreItsOwn) {
    std::set<std::string> written;
    saved_values().set_write_listener(
        [&](std::string_view key, int32_t) { written.insert(std::string(key)); });
    open_runner();
    click("/Canvas/Menu/Play");
    ASSERT_TRUE(run_until_over(60 * 60));
    const int32_t score = runner().score();
    saved_values().set_write_listener({});

    EXPECT_EQ(saved_values().get(runner_keys::Best), score);
    EXPECT_EQ(saved_values().get(runner_keys::Runs), 1);
    const std::string_view game_keys[] = {keys::Levels,
                                          keys::Unlock,
                                          keys::UnlockStatus,
                                          keys::UnlockStatus1,
                                          keys::AmbulanceRescueUnlock,
                                          keys::AmbulanceRescue,
                                          keys::Secore,
                                          keys::Coins,
                                          keys::CurrentDriver,
                                          keys::SelectedCar,
                                          keys::check,
                                          keys::Enemy};
    ASSERT_FALSE(written.empty());
    for (const std::string& key : written) {
        SCOPED_TRACE(key);
        EXPECT_EQ(key.rfind(runner_keys::prefix, 0), 0u);
        for (std::string_view g : game_keys) EXPECT_NE(key, g);
        const bool digits = !key.empty() && std::all_of(key.begin(), key.end(), ::isdigit);
        EXPECT_FALSE(digits) << "a skin key";
        EXPECT_FALSE(key.size() > 3 && key.rfind("Car", 0) == 0 &&
                     std::all_of(key.begin() + 3, key.end(), ::isdigit))
            << "a vehicle key";
    }
}

TEST_F(RunnerTest, TheHatStaysOffWhileAWindowIsOpenAndOnOnceTheyHaveClosed) {
    open_runner();
    // The start window: the runner's menu dressed the player, the check took the hat off.
    EXPECT_TRUE(cap().checkAtStart);
    EXPECT_FALSE(hat_on());
    at(kHat).set_active(true);
    frames(1);
    EXPECT_FALSE(hat_on());
    frames(60 * 4);
    EXPECT_FALSE(cap().checkAtStart);
    at(kHat).set_active(true);
    frames(120);
    EXPECT_TRUE(hat_on());

    // Play opens a window at once; the ready count, then the automatic start puts the hat on
    // and opens a second one. The first pending stop, 10 s after play, closes both.
    click("/Canvas/Menu/Play");
    EXPECT_TRUE(cap().checkCap);
    for (int i = 1; i < 600; ++i) {
        if (i % 100 == 0) at(kHat).set_active(true);  // as game over does, too
        frames(1);
        if (i == 180) {
            EXPECT_EQ(runner().state(), RunnerGame::State::Running);
        }
        ASSERT_FALSE(hat_on()) << "frame " << i << " of the window";
    }
    EXPECT_EQ(runner().state(), RunnerGame::State::Over);
    EXPECT_TRUE(cap().checkCap);
    frames(1);
    EXPECT_FALSE(cap().checkCap);
    at(kHat).set_active(true);
    frames(300);
    EXPECT_TRUE(hat_on());
}

TEST_F(RunnerTest, ARunStartedInTheStartWindowOpensItsOwnWindowAlongside) {
    open_runner();
    frames(119);  // 2 s into the scene
    cap().CheckForCap();
    EXPECT_TRUE(cap().checkAtStart);
    EXPECT_TRUE(cap().checkCap);
    frames(121);  // 4 s: the start window closes, the run window stays
    EXPECT_FALSE(cap().checkAtStart);
    EXPECT_TRUE(cap().checkCap);
    at(kHat).set_active(true);
    frames(1);
    EXPECT_FALSE(hat_on());
}

TEST_F(RunnerTest, ASecondCheckWithinAWindowClosesItAtTheFirstPendingStop) {
    open_runner();
    frames(300);  // the start window is over
    cap().CheckForCap();
    frames(300);
    cap().CheckForCap();
    frames(299);
    EXPECT_TRUE(cap().checkCap);
    frames(1);  // 10 s after the first call
    EXPECT_FALSE(cap().checkCap);
    at(kHat).set_active(true);
    frames(400);  // past the second stop too
    EXPECT_FALSE(cap().checkCap);
    EXPECT_TRUE(hat_on());
}

// A tiny player whose hat chain misses or misspells one step: the check leaves everything be.
TEST_F(RunnerTest, AMissingStepOfTheHatPathDoesNothing) {
    const char* steps[] = {"playerController", "adventurer01",     "mixamorig:Hips",
                           "mixamorig:Spine",  "mixamorig:Spine1", "mixamorig:Spine2",
                           "mixamorig:Neck",   "mixamorig:Head",   "HerrMajor_Complete"};
    struct Case {
        const char* label;
        int broken_step;  // -1: the whole path is there
        const char* replacement;
        bool is_hat_off;
    };
    const Case cases[] = {
        {"whole path", -1, nullptr, true},
        {"no controller", 0, "controller", false},
        {"head in lower case", 7, "mixamorig:head", false},
        {"no neck", 6, "Neck", false},
        {"hat renamed", 8, "Hat", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        SetUp();
        LogCapture log;
        SceneObject* parent = &world().create_object("Player");
        for (int i = 0; i < 9; ++i)
            parent = &world().create_object(i == c.broken_step ? c.replacement : steps[i], parent);
        SceneObject& last = *parent;
        world().create_object("CapOff").add_component<CapOff>();
        frames(2);
        EXPECT_EQ(last.active_self(), !c.is_hat_off);
        EXPECT_TRUE(log.lines().empty());
    }
}

TEST_F(RunnerTest, ASceneWithoutAPlayerChecksNothingQuietly) {
    LogCapture log;
    auto& check = world().create_object("CapOff").add_component<CapOff>();
    frames(2);
    check.CheckForCap();
    frames(2);
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(RunnerTest, HomeLoadsTheMainMenuAfterTheTenSecondBarInLandscape) {
    open_runner();
    const size_t before = ad_network().operations().size();
    click("/Canvas/Menu/Home");
    EXPECT_TRUE(on("/Canvas/LoadingPenal"));
    std::vector<std::string> service;
    auto& ops = ad_network().operations();
    for (size_t i = before; i < ops.size(); ++i)
        if (ops[i].rfind("service ", 0) == 0) service.push_back(ops[i]);
    ASSERT_EQ(service.size(), 2u);
    EXPECT_EQ(service[0], "service RemoveBannerAd");
    EXPECT_EQ(service[1], "service ShowMediationOnLoading");

    frames(595);  // just short of 10 game seconds of bar
    EXPECT_EQ(world().current_scene(), "Main");
    EXPECT_TRUE(device().is_portrait());
    for (int i = 0; i < 10 && world().current_scene() == "Main"; ++i) frames(1);
    EXPECT_EQ(world().current_scene(), "Main_Menu");
    frames(1);
    EXPECT_EQ(device().orientation(), ScreenOrientation::LandscapeLeft);
    EXPECT_FALSE(device().is_portrait());
    EXPECT_GE(calls("RemoveBannerAd"), 2);  // and once more as the menu is let in
}

TEST_F(RunnerTest, NothingFiresWhileGameTimeStands) {
    open_runner();
    time().time_scale = 0;
    glue().GameOver();
    glue().PauseGame();
    cap().CheckForCap();
    frames(60 * 20);
    EXPECT_FALSE(on("/Canvas/AdLoading"));
    EXPECT_EQ(calls("ShowMediationOnLoading"), 0);
    EXPECT_TRUE(cap().checkAtStart);  // the windows are held open
    EXPECT_TRUE(cap().checkCap);
    at(kHat).set_active(true);
    frames(1);
    EXPECT_FALSE(hat_on());
    time().time_scale = 1;
    frames(60);
    EXPECT_TRUE(on("/Canvas/AdLoading"));  // the pause's lead of 1 s, now that time runs
}

// A player who reads the track ahead: jumps hurdles, slides under bars, steps round blocks.
// The run is playable, stays within its lanes, and gives the same score every time.
TEST_F(RunnerTest, ARunnerWhoReadsTheTrackGetsFarAndTheSameRunScoresTheSame) {
    auto play = [&](int seconds) {
        SetUp();
        open_runner();
        click("/Canvas/Menu/Play");
        frames(180);
        RunnerGame& g = runner();
        for (int f = 0; f < seconds * 60 && g.state() == RunnerGame::State::Running; ++f) {
            RunnerPieceKind kind{};
            const float ahead = g.obstacle_ahead(g.lane(), &kind);
            const float reach = g.speed() * 0.45f + 1.5f;
            if (ahead >= 0 && ahead < reach) {
                if (kind == RunnerPieceKind::Hurdle && ahead < g.speed() * 0.33f) {
                    click("/Canvas/Hud/Up");
                } else if (kind == RunnerPieceKind::Bar) {
                    click("/Canvas/Hud/Down");
                } else if (kind == RunnerPieceKind::Block) {
                    for (int side : {-1, 1}) {
                        const int lane = g.lane() + side;
                        if (lane < 0 || lane > 2) continue;
                        RunnerPieceKind other{};
                        const float there = g.obstacle_ahead(lane, &other);
                        if (there < 0 || there > reach + 2 || other != RunnerPieceKind::Block) {
                            click(side < 0 ? "/Canvas/Hud/Left" : "/Canvas/Hud/Right");
                            break;
                        }
                    }
                }
            }
            frames(1);
            EXPECT_GE(g.lane(), 0);
            EXPECT_LE(g.lane(), 2);
        }
        return std::make_tuple(g.distance(), g.score(), g.state());
    };
    auto first = play(40);
    auto second = play(40);
    EXPECT_EQ(std::get<2>(first), RunnerGame::State::Running);  // still going after 40 s
    EXPECT_GT(std::get<0>(first), 590.0f);                      // at a speed rising from 9 m/s
    EXPECT_GT(std::get<1>(first), static_cast<int32_t>(std::get<0>(first)));  // coins too
    EXPECT_EQ(first, second);
}

}  // namespace
}  // namespace sky
