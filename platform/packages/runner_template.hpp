// The endless-runner template: a runner on three lanes who moves forward ever faster (its speed
// curve in content), changes lane, jumps and slides on buttons (shortcuts Left/Right/Up/Down),
// swipes or the "Horizontal"/"Vertical" axes, past obstacles and coins that a seeded generator
// lays out ahead (the same seed gives the same track), with a score, a best score under the
// runner's own saved keys ("Runner." prefix) and its own menu: start, a ready count, pause,
// resume, game over, back to the menu. Depends on scene, content, ui, input, saved values and
// time. Knows no game folder: the game hears the runner through the bindings in content and the
// static hook below.
// Collisions are lane and distance tests, not physics bodies, so a run is exact frame for frame.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/animation.hpp"
#include "platform/content.hpp"
#include "platform/scene.hpp"
#include "platform/ui.hpp"

namespace sky {

// The runner's own saved values; no other part of the game uses the "Runner." prefix.
namespace runner_keys {
inline constexpr std::string_view Best = "Runner.Best";    // best score of any run
inline constexpr std::string_view Coins = "Runner.Coins";  // coins picked up over all runs
inline constexpr std::string_view Runs = "Runner.Runs";    // runs played to their end
inline constexpr std::string_view prefix = "Runner.";
}  // namespace runner_keys

// What the generator lays on a lane.
enum class RunnerPieceKind { Block, Hurdle, Bar, Coin };
inline const EnumInfo& enum_info(RunnerPieceKind) {
    static const EnumInfo info{"RunnerPieceKind",
                               {{"Block", 0}, {"Hurdle", 1}, {"Bar", 2}, {"Coin", 3}}};
    return info;
}

// Small deterministic generator (xorshift64*): the same seed gives the same numbers on every
// machine, unlike the standard distributions.
class RunnerRandom {
public:
    explicit RunnerRandom(uint64_t seed = 1) { reseed(seed); }
    void reseed(uint64_t seed) { state_ = seed * 0x9E3779B97F4A7C15ull + 0x2545F4914F6CDD1Dull; }
    uint32_t next();
    int32_t range(int32_t lo, int32_t hi);  // lo..hi inclusive
    float range(float lo, float hi);        // lo..hi

private:
    uint64_t state_ = 1;
};

// One row of the track as the generator lays it: what stands on each of the three lanes.
struct RunnerRow {
    float z = 0;  // metres along the track from the run's start
    bool is_used[3] = {false, false, false};
    RunnerPieceKind kind[3] = {RunnerPieceKind::Coin, RunnerPieceKind::Coin, RunnerPieceKind::Coin};
};

// Lays out rows ahead of the runner. Every row leaves at least one lane free of obstacles, and
// rows are spaced in time at the speed the runner meets them, never closer than a jump followed
// by a dodge across two lanes, so at every speed there is time to get past one row and then the
// next. The first rows carry one obstacle each, the very first on the middle lane where the run
// starts: the first thing a run asks for is one dodge.
class RunnerTrackGenerator {
public:
    float firstRow = 30.0f;      // metres of free track at the start of a run
    float minRowSeconds = 1.3f;  // seconds between rows at the speed they are met
    float maxRowSeconds = 2.2f;
    float leastRowSeconds = 1.1f;  // floor under both: the runner's jump and two lane changes
    int32_t easyRows = 6;          // rows at the start with a single obstacle

    void reset(uint64_t seed);
    // The next row, for a runner who will meet it at `speed` metres per second.
    RunnerRow next(float speed);

private:
    RunnerRandom random_;
    float z_ = 0;
    int32_t rows_ = 0;  // rows laid since the reset
};

// The run and its menu. Content fields below; every panel and text is optional except the
// player. Operations: StartRun (the menu's play: a ready count, then the automatic start of the
// run), Restart (game over's again), Pause, Resume, BackToMenu, MoveLeft, MoveRight, Jump, Slide.
class RunnerGame : public Component {
public:
    enum class State { Menu, Ready, Running, Paused, Over };

    // Called at every automatic start of a run, after the runner has put the hat on and before
    // the onRunStarted bindings; the game sets it (its hat check). Empty: nothing.
    static inline std::function<void()> on_automatic_start;

    Ref<SceneObject> player;  // the runner's player object: moved along lanes, up and forward
    Ref<SceneObject> model;   // its figure, laid back while sliding and at game over; may be empty
    // The figure's controller: its bools "run", "jump" and "slide" follow the run (on while
    // running, in the air, sliding; all off at the menu, the count, a pause and game over), so
    // the animation set in content poses it. May be empty.
    Ref<Animator> animator;
    Ref<SceneObject> hat;    // put on at every start of a run, at game over and at the menu
    Ref<SceneObject> track;  // parent of the obstacles and coins (inside the run's root)
    List<Ref<SceneObject>> followers;  // keep their offset in z to the player (camera, ground)

    Ref<SceneObject> menuPanel;   // the runner's own menu
    Ref<SceneObject> hudPanel;    // score, pause and the steering buttons while running
    Ref<SceneObject> readyPanel;  // the count before a run
    Ref<SceneObject> pausePanel;
    Ref<SceneObject> gameOverPanel;
    Ref<Text> scoreText;  // the score while running
    Ref<Text> readyText;  // "3", "2", "1"
    Ref<Text> finalText;  // the score on the game over panel
    Ref<Text> bestText;   // the best score, on the menu and the game over panel

    int32_t seed = 20270101;     // the track's seed; each run of a scene takes the next one
    float laneWidth = 2.2f;      // metres between lane centres
    float laneChangeSpeed = 14;  // metres per second sideways
    float startSpeed = 9;        // metres per second at the start of a run
    float maxSpeed = 24;
    float acceleration = 0.3f;  // metres per second gained per second of run
    // The speed over the run: points [seconds into the run, metres per second], rising in time,
    // never slower than the point before; straight lines between, the last speed held after.
    // Empty: startSpeed gaining acceleration up to maxSpeed.
    List<Vec2> speedCurve;
    float firstRow = 30;         // metres of free track at the start of a run
    float minRowSeconds = 1.3f;  // seconds between rows of obstacles at the speed they are met
    float maxRowSeconds = 2.2f;
    int32_t easyRows = 6;       // rows at the start with a single obstacle
    float sightSeconds = 2.5f;  // every row is on the track at least this long before it is met
    float jumpSpeed = 8.5f;     // metres per second upwards at take-off
    float gravity = 24;         // metres per second squared
    float slideSeconds = 0.75f;
    float slideTilt = -70;   // degrees the model is laid back while sliding; 0 for a posed figure
    float laneLean = 0;      // degrees the model leans into a lane change, at a full lane to go
    float readySeconds = 3;  // the count before the automatic start
    float spawnAhead = 80;   // metres ahead of the runner that the track is laid, at least
    float swipePixels = 60;  // finger travel that counts as a swipe
    int32_t coinValue = 10;  // score per coin; a metre run is 1
    std::string blockPrototype = "RunnerBlock";    // stands a lane: change lane
    std::string hurdlePrototype = "RunnerHurdle";  // low: jump it
    std::string barPrototype = "RunnerBar";        // overhead: slide under it
    std::string coinPrototype = "RunnerCoin";
    int32_t poolSize = 16;  // pieces of each kind, made once at start

    List<Binding> onRunStarted;  // after each automatic start
    List<Binding> onPaused;
    List<Binding> onResumed;
    List<Binding> onGameOver;
    List<Binding> onMenu;  // back at the runner's menu

    void on_start() override;
    void on_frame() override;
    void on_late_frame() override;

    void StartRun();
    void Restart();
    void Pause();
    void Resume();
    void BackToMenu();
    void MoveLeft();
    void MoveRight();
    void Jump();
    void Slide();

    // For tests, the autoplayer and the HUD.
    State state() const { return state_; }
    int32_t score() const { return score_; }
    int32_t coins() const { return coins_; }
    int32_t lane() const { return lane_; }  // 0 left, 1 middle, 2 right
    float speed() const { return speed_; }
    float distance() const { return distance_; }
    bool is_sliding() const { return slide_left_ > 0; }
    bool is_airborne() const { return height_ > 0 || vertical_speed_ > 0; }
    // The nearest live obstacle ahead on a lane, in metres from the runner; negative: none.
    float obstacle_ahead(int32_t lane, RunnerPieceKind* kind = nullptr) const;
    // Metres per second `seconds` into a run, from the speed curve (or the straight gain).
    float speed_at(float seconds) const;
    // The least time between rows that this runner needs: a whole jump, then a dodge across
    // two lanes, with a tenth of a second to spare.
    float least_row_seconds() const;
    float lay_ahead() const;  // metres ahead of the runner to which the track is laid now

private:
    struct Piece {
        Ref<SceneObject> object;
        RunnerPieceKind kind = RunnerPieceKind::Coin;
        int32_t lane = 0;
        float z = 0;
        bool is_live = false;
    };

    void make_pool();
    void reset_run();
    void begin_ready();
    void automatic_start();
    void game_over();
    void run_step(float dt);
    void steer_from_input();
    void lay_track();
    void place(RunnerPieceKind kind, int32_t lane, float z);
    void check_pieces();
    void show(Ref<SceneObject>& panel, bool on);
    void pose_player();
    void wear_hat();
    void pose_figure();  // the animator's bools from the state of the run
    void show_best();
    void call(const List<Binding>& list, const char* name);
    static void set_number(Ref<Text>& text, int32_t value);

    State state_ = State::Menu;
    RunnerTrackGenerator generator_;
    std::vector<Piece> pieces_;
    int32_t runs_ = 0;  // runs started in this scene: the seed of the next
    int32_t lane_ = 1;
    float x_ = 0;
    float height_ = 0;
    float vertical_speed_ = 0;
    float slide_left_ = 0;
    float speed_ = 0;
    float run_time_ = 0;
    float distance_ = 0;
    float ready_left_ = 0;
    float laid_to_ = 0;  // z up to which rows are laid
    int32_t score_ = 0;
    int32_t coins_ = 0;
    Vec3 start_position_{};
    std::vector<float> follower_offsets_;
    // Edge detection of the axes and swipes: one move per push.
    bool axis_h_held_ = false, axis_v_held_ = false;
    float swipe_x_ = 0, swipe_y_ = 0;
    bool swipe_used_ = false;
};

// Registers RunnerGame with the component registry. Safe to call more than once.
void register_runner_template_types();

}  // namespace sky
