// The runner scene on its shipped content: portrait and the banner at start, the ad-loading
// sequence after a game over, a pause or a return to the runner's menu, the hat check windows,
// home through the loading bar, and the runner's own saved keys.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "app/autoplay.hpp"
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
    // A player who reads the track ahead, one frame's look: jumps hurdles, slides under bars,
    // steps round blocks.
    static void read_the_track() {
        RunnerGame& g = runner();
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
    }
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

// A run adds its coins and itself to what earlier runs saved, and a best it does not reach
// stays, on the panel as in the store.
TEST_F(RunnerTest, ARunAddsToTheSavedTotalsAndKeepsAHigherBest) {
    saved_values().set(runner_keys::Best, 1000000);
    saved_values().set(runner_keys::Coins, 7);
    saved_values().set(runner_keys::Runs, 2);
    open_runner();
    click("/Canvas/Menu/Play");
    ASSERT_TRUE(run_until_over(60 * 60));
    ASSERT_LT(runner().score(), 1000000);
    EXPECT_EQ(saved_values().get(runner_keys::Best), 1000000);
    EXPECT_EQ(at("/Canvas/Best").get_component<Text>()->text, "1000000");
    EXPECT_EQ(saved_values().get(runner_keys::Coins), 7 + runner().coins());
    EXPECT_EQ(saved_values().get(runner_keys::Runs), 3);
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

// A player who reads the track ahead (read_the_track). The run is playable, stays within its
// lanes, and gives the same score every time.
TEST_F(RunnerTest, ARunnerWhoReadsTheTrackGetsFarAndTheSameRunScoresTheSame) {
    auto play = [&](int seconds) {
        SetUp();
        open_runner();
        click("/Canvas/Menu/Play");
        frames(180);
        RunnerGame& g = runner();
        for (int f = 0; f < seconds * 60 && g.state() == RunnerGame::State::Running; ++f) {
            read_the_track();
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

// ---------------------------------------------------------------- the curve and the spacing

TEST(RunnerSpeed, FollowsItsCurveInStraightLinesAndHoldsTheLastSpeed) {
    struct Case {
        const char* label;
        std::vector<Vec2> curve;
        float seconds;
        float speed;
    };
    const std::vector<Vec2> rising = {{0, 9}, {10, 13}, {30, 18}};
    const Case cases[] = {
        {"no curve: the start speed", {}, 0, 9},
        {"no curve: the straight gain", {}, 10, 12},
        {"no curve: held at the top", {}, 100, 24},
        {"the first point", rising, 0, 9},
        {"between two points", rising, 5, 11},
        {"on a later point", rising, 10, 13},
        {"on the next stretch", rising, 20, 15.5f},
        {"after the last point", rising, 600, 18},
        {"one point: the whole run", {{0, 12}}, 40, 12},
        {"before a late first point", {{5, 10}, {15, 20}}, 2, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        RunnerGame g;
        g.speedCurve.assign(c.curve.begin(), c.curve.end());
        EXPECT_FLOAT_EQ(g.speed_at(c.seconds), c.speed);
    }
}

// Rows are spaced in time at the speed they are met: at least the content's seconds, never
// under what a jump and a two-lane dodge take; the first rows have one obstacle each.
TEST(RunnerTrack, RowsComeAtLeastTheirSecondsApartAndTheRunStartsWithSingleObstacles) {
    struct Case {
        const char* label;
        float min_seconds, max_seconds, least_seconds, speed;
    };
    const Case cases[] = {
        {"the start speed", 1.3f, 2.2f, 1.1f, 9},
        {"the top speed", 1.3f, 2.2f, 1.1f, 26},
        {"content asking for less than the runner needs", 0.4f, 0.6f, 1.1f, 20},
        {"one gap only", 1.5f, 1.5f, 1.1f, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        RunnerTrackGenerator g;
        g.minRowSeconds = c.min_seconds;
        g.maxRowSeconds = c.max_seconds;
        g.leastRowSeconds = c.least_seconds;
        g.easyRows = 5;
        g.reset(11);
        const float lo = std::max(c.min_seconds, c.least_seconds) * c.speed;
        const float hi =
            std::max(c.max_seconds, std::max(c.min_seconds, c.least_seconds)) * c.speed;
        float z = 0;
        for (int i = 0; i < 400; ++i) {
            const RunnerRow r = g.next(c.speed);
            int obstacles = 0, open = 0;
            for (int lane = 0; lane < 3; ++lane) {
                const bool is_obstacle = r.is_used[lane] && r.kind[lane] != RunnerPieceKind::Coin;
                obstacles += is_obstacle;
                open += !is_obstacle;
            }
            ASSERT_GE(open, 1) << "row " << i;
            if (i == 0) {
                EXPECT_EQ(r.z, g.firstRow);
                EXPECT_EQ(obstacles, 1);
                EXPECT_TRUE(r.is_used[1] && r.kind[1] != RunnerPieceKind::Coin)
                    << "the first obstacle stands where the run starts";
            } else {
                ASSERT_GE(r.z - z, lo * 0.999f) << "row " << i;
                ASSERT_LE(r.z - z, hi * 1.001f) << "row " << i;
            }
            if (i < 5) {
                EXPECT_EQ(obstacles, 1) << "row " << i;
            }
            z = r.z;
        }
    }
}

// A tiny runner scene for the content check: what it reports for each field.
TEST(RunnerContent, TheCheckNamesACurveThatSlowsAndRowsTooCloseForTheRunner) {
    struct Case {
        const char* label;
        const char* fields;
        const char* error;  // a part of the one error line; empty: clean
    };
    const Case cases[] = {
        {"the shipped kind of curve", R"("speedCurve": [[0, 9], [10, 13], [60, 22]])", ""},
        {"a curve that slows down", R"("speedCurve": [[0, 9], [10, 13], [20, 11]])",
         "/speedCurve/2: points [seconds, metres per second] rise in time"},
        {"two points at one time", R"("speedCurve": [[0, 9], [0, 13]])", "/speedCurve/1"},
        {"a standing start", R"("speedCurve": [[0, 0], [10, 13]])", "/speedCurve/0"},
        {"rows closer than a jump and a dodge", R"("minRowSeconds": 0.5)",
         "/minRowSeconds: rows at least 1.12 s apart"},
        {"a longest gap under the shortest", R"("minRowSeconds": 2, "maxRowSeconds": 1.5)",
         "/minRowSeconds"},
    };
    register_all_types();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        world().clear();
        const std::string text =
            std::string(R"({"objects": [{"name": "Player"}, {"name": "Run", "components": [)"
                        R"({"type": "RunnerGame", "player": "/Player", )") +
            c.fields + "}]}]}";
        std::vector<std::string> errors;
        build_scene(world(), "runner.json", std::make_shared<const Json>(Json::parse(text)), false,
                    false, &errors);
        if (*c.error == 0) {
            EXPECT_TRUE(errors.empty()) << (errors.empty() ? "" : errors.front());
        } else {
            ASSERT_EQ(errors.size(), 1u);
            EXPECT_NE(errors.front().find(c.error), std::string::npos) << errors.front();
        }
    }
    world().clear();
}

// On the shipped scene, played by a reader: the run starts at the curve's first speed and
// speeds up; every obstacle is on the track at least sightSeconds before the runner meets it,
// rows are met at least minRowSeconds apart, and the same run gives the same times.
TEST_F(RunnerTest, EveryRowIsInSightInTimeAndRowsAreMetFarEnoughApart) {
    struct Row {
        float z;
        int64_t laid, met;  // frames into the run
    };
    auto play = [&] {
        SetUp();
        open_runner();
        click("/Canvas/Menu/Play");
        RunnerGame& g = runner();
        while (g.state() == RunnerGame::State::Ready) frames(1);
        EXPECT_FLOAT_EQ(g.speed(), g.speed_at(0));
        std::vector<Row> rows;
        const SceneObject& track = at("/GamePlay/Track");
        for (int64_t f = 0; f < 60 * 60 && g.state() == RunnerGame::State::Running; ++f) {
            for (const SceneObject* piece : track.children()) {
                if (!piece->active_self() || piece->name() == g.coinPrototype) continue;
                const float z = piece->transform().position().z;
                if (std::none_of(rows.begin(), rows.end(),
                                 [&](const Row& r) { return std::abs(r.z - z) < 0.01f; }))
                    rows.push_back({z, f, -1});
            }
            for (Row& r : rows)
                if (r.met < 0 && g.distance() >= r.z) r.met = f;
            read_the_track();
            frames(1);
        }
        EXPECT_GT(g.speed(), g.speed_at(0) + 5) << "it speeds up";
        std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.z < b.z; });
        return rows;
    };
    const std::vector<Row> rows = play();
    const RunnerGame& g = runner();
    int met = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE("row at " + std::to_string(rows[i].z));
        if (rows[i].met < 0) continue;
        ++met;
        if (rows[i].laid > 0) {  // the rows laid before the start were in sight all the count
            EXPECT_GE(rows[i].met - rows[i].laid, std::lround(g.sightSeconds * 60) - 1);
        }
        if (i > 0 && rows[i - 1].met >= 0) {
            EXPECT_GE(rows[i].met - rows[i - 1].met, std::lround(g.minRowSeconds * 60) - 1);
        }
    }
    EXPECT_GT(met, 10);
    const std::vector<Row> again = play();
    ASSERT_EQ(again.size(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(again[i].z, rows[i].z);
        EXPECT_EQ(again[i].met, rows[i].met);
    }
}

TEST(RunnerAutoplay, RunsAreACountOneToAHundred) {
    struct Case {
        const char* text;
        int runs;  // 0: refused
    };
    const Case cases[] = {{"1", 1},  {"10", 10}, {"100", 100}, {"0", 0},  {"101", 0},
                          {"-1", 0}, {"+3", 0},  {" 3", 0},    {"3x", 0}, {"", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        int runs = -1;
        std::string why;
        EXPECT_EQ(Autoplayer::parse_runs(c.text, runs, why), c.runs > 0);
        if (c.runs > 0) {
            EXPECT_EQ(runs, c.runs);
        }
        if (c.runs == 0) {
            EXPECT_NE(why.find("--runs takes a count of runs 1 to 100"), std::string::npos);
        }
    }
}

}  // namespace
}  // namespace sky
