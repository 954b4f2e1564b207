// The autoplayer: plays the game as a person would. Before each frame it looks at what the
// screen shows and acts only through UI buttons and joystick axes; it never moves the hero or
// calls components directly. It prints a transcript.
// What it looks at in a level is what a person sees: the buttons on screen, the hero, the guide
// arrow's direction, the minimap's icons, the enemies and fires inside the camera's view near
// the hero, and the tilt of the view. It never scans the scene for hidden or far objects.
// Goals: "levels" (menu -> every level of the range won in turn -> menu), "runner" (menu ->
// runner -> `runs` runs, each to its game over -> home; app/autoplay_runner.cpp) and "ambulance"
// (menu -> the five ambulance levels won in turn -> menu; app/autoplay_ambulance.cpp). --vehicle K
// plays the levels with vehicle K, bought in the garage with seeded coins when it is not owned yet.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/math.hpp"
#include "platform/scene.hpp"

namespace sky {

class AmbulanceAutoplay;
class Button;
class Camera;
class RunnerGame;
class SceneObject;

class Autoplayer {
public:
    // Known goals: "levels", "runner". false with a message for any other.
    static bool is_known_goal(const std::string& goal, std::string& why);

    // "A-B" with 0 <= A <= B <= 10 into first and last; false with a message otherwise.
    static bool parse_levels(const std::string& text, int& first, int& last, std::string& why);
    // "expert" or "novice" (--skill) into novice; false with a message otherwise.
    static bool parse_skill(const std::string& text, bool& novice, std::string& why);
    // A vehicle index 0 to 2 (--vehicle K); false with a message otherwise.
    static bool parse_vehicle(const std::string& text, int& vehicle, std::string& why);
    // A count of runner runs 1 to 100 (--runs N); false with a message otherwise.
    static bool parse_runs(const std::string& text, int& runs, std::string& why);
    // The "levels" goal plays first_level to last_level (--levels A-B) with `vehicle`.
    explicit Autoplayer(std::string goal, int first_level = 0, int last_level = 10,
                        int vehicle = 0);
    ~Autoplayer();
    void step();  // look and act, once before each frame
    bool is_finished() const { return finished_; }
    int exit_code() const { return succeeded_ ? 0 : 1; }
    int64_t frame_budget = 60LL * 60 * 5;  // frames before it gives up (5 game minutes)
    // Plays the levels as a first-time player: slower to react (about 0.4 s), gentler on the
    // stick, its aim wandering (seeded), walking until it has seen a level's roofs.
    bool is_novice = false;
    // Endurance: once the goal is reached it plays on from the menu, never finishing, and each
    // game minute tells the resident memory and the wall time the minute took (the long run).
    bool keeps_playing = false;
    // The runner goal plays this many runs, one after another in the runner scene (--runs N).
    void set_runs(int runs);

    static constexpr int kVehicles = 3;          // vehicle indexes 0 to 2
    static constexpr int32_t kSeedCoins = 2000;  // enough for any one vehicle of the garage

private:
    // Where the menu part of the "levels" goal stands.
    enum class MenuPhase {
        ToGarage,  // a vehicle other than 0 is wanted: open the garage
        Browsing,  // stepping right through the garage to the wanted vehicle
        Choosing,  // buy it if needed, then select it
        ToLevels,  // mode and level selection, then play
        Loading,   // play was pressed: the level scene is on its way
    };
    // Where one play of a level stands.
    enum class LevelPhase {
        Opening,  // cut scene and briefing
        Playing,  // the briefing was confirmed: the clock runs
        Outcome,  // a complete or fail panel is up
    };
    // What a person sees in a level this frame.
    struct Sight {
        SceneObject* hero = nullptr;
        Vec3 at{};
        bool has_arrow = false;
        Vec3 arrow{};              // the arrow's direction on the ground
        std::optional<Vec3> goal;  // the map icon the arrow points at
        std::optional<Vec3> foe;   // where the nearest standing enemy in view stands
        float foe_distance = 0;
        bool is_foe_armoured = false;  // it wears armour: only the kick hurts it
        std::optional<Vec3> fire;      // the nearest fire in view, or the one beside the hero
    };

    // What a person sees of the runner's track, kept while it stays in view.
    struct SeenObstacle {
        const SceneObject* object = nullptr;
        float z = 0;  // where it stands along the track, metres
        int lane = 0;
        int kind = 0;         // RunnerPieceKind
        int64_t since = 0;    // frame it came into view
        float timing = 0;     // this obstacle's slip of the hand, seconds (jumps and slides)
        bool is_met = false;  // jumped or slid for already
    };
    // What the novice takes in of a frame's sight, acted on a reaction time later.
    struct Seen {
        bool has_goal = false, has_foe = false;
        Vec3 goal{}, foe{};
        float foe_distance = 0;
    };
    static constexpr int kReactionSteps = 24;  // frames from seeing to acting (0.4 s)

    void say(const std::string& line);
    void set_stick(const char* axis, float value);  // the novice's hand moves it gradually
    Sight react(const Sight& now);                  // the sight as the novice acts on it
    void runner_step();
    static RunnerGame* runner_played_by(Button* start);  // the game a start button plays
    bool runner_counts_down() const;                     // the count before a run is on screen
    void runner_run_step();    // one frame of a run: look, then dodge, jump or slide
    void runner_look();        // the obstacles ahead in the camera's view
    void runner_run_begins();  // the count is over: a new run with its own reaction time
    void runner_run_ends();    // the game-over panel: the run's line
    void levels_step();
    void menu_step();
    void garage_step();
    void level_step();
    int stars_shown() const;        // the stars on the complete panel as a player counts them
    std::string kind_said() const;  // ", <kind>" of the level being played, from its layout
    Sight look() const;
    void steer(const Sight& sight, Vec3 target, bool fight);
    // The rescues the arrow alone does not play (app/autoplay_rescue.cpp): a goal high up is
    // flown to where it is, a goal that drives away is met ahead of it, on foot in its way.
    // true when it steered this frame.
    bool rescue_step(const Sight& sight);
    void fly_to(const Sight& sight, Vec3 target);  // flight to a point in the air, then a hover
    void release_fly();  // the fly button let go once held long enough for a take-off
    // Hover while a lift settles just after a take-off; true while it does.
    bool hover_while_lift_settles();
    // A goal seen driving away: its motion as judged, and where to stand in its way.
    struct Runaway {
        std::optional<int64_t> seen_at;  // frame its place was last taken
        Vec3 seen{};
        Vec3 heading{};
        bool is_moving = false;   // the last judgement saw it drive
        bool is_running = false;  // two in a row did: it runs away
        std::optional<Vec3> stand;
    };
    Runaway runaway_;
    std::optional<Vec3> high_goal_;  // the last goal seen high up, while the arrow shows it
    Vec3 around_fire(const Sight& sight, Vec3 to) const;
    void release_all();
    void finish(bool ok, const std::string& line);
    // The fight's own hands (app/autoplay_fight.cpp): a told blow read on screen is blocked or
    // dodged after the reaction time, and a drone in reach gets the laser. true when it took the
    // sticks this frame (steering waits).
    bool fight_step(const Sight& sight);
    void fight_release();  // lets go of block and laser, forgets the threats seen
    struct FightHands {
        std::optional<int64_t> threat_since;  // frame a told blow was first seen
        int threat_kind = 0;                  // what told it (see autoplay_fight.cpp)
        int64_t threat_gone = 0;              // frame no told blow was seen any more
        Button* held_block = nullptr;
        Button* held_laser = nullptr;
        std::optional<int64_t> dodged;   // frame of the last dodge
        const void* answered = nullptr;  // the told move already answered (a dodge is one press)
    };
    FightHands fight_;

    std::string goal_;
    bool finished_ = false;
    bool succeeded_ = false;
    int64_t frames_ = 0;
    std::optional<int64_t> run_started_;  // frame the run began (runner)
    std::optional<int64_t> over_seen_;    // frame the game-over panel came up (runner)
    bool home_pressed_ = false;
    // The runner goal.
    int runs_ = 1;                          // runs to play
    int runs_done_ = 0;                     // runs that reached their game over
    Ref<RunnerGame> runner_;                // the game the start button plays
    std::optional<int64_t> running_since_;  // frame the count ended (this run)
    int64_t frames_survived_ = 0;           // over every run
    int32_t best_score_ = 0;
    uint64_t hand_ = 0;                         // the player's own dice: reaction and slips
    int64_t reaction_frames_ = 18;              // this run's reaction time
    int runner_lane_ = 1;                       // the lane the player last steered to
    float road_x_ = 0;                          // the middle lane's x, as the run began
    float last_z_ = 0;                          // where the runner was a frame ago
    float seen_speed_ = 0;                      // metres per second, as the ground goes by
    float start_speed_ = 0;                     // the speed the run was first seen at
    std::vector<SeenObstacle> obstacles_seen_;  // in view now (reserved: no growth per frame)
    // The level goal.
    int first_level_ = 0, last_level_ = 10;
    int vehicle_ = 0;
    MenuPhase menu_ = MenuPhase::ToLevels;
    int garage_steps_ = 0;  // right presses made in the garage
    LevelPhase phase_ = LevelPhase::Opening;
    int level_ = 0;              // the level being played
    bool level_chosen_ = false;  // a level button was pressed on this menu
    bool all_won_ = true;
    bool run_over_ = false;                 // the range is played: back to the menu, then finish
    int tries_ = 0;                         // plays of the current level
    std::optional<int64_t> level_started_;  // frame the briefing was confirmed
    int limit_ = 0;                         // the clock's seconds at the start
    float lowest_bar_ = 1.0f;               // the hero's health bar at its lowest in this try
    std::optional<int64_t> outcome_seen_;   // frame a complete or fail panel came up
    int64_t acted_ = 0;                     // frame of the last menu press
    bool is_stuck_ = false;                 // the last second of walking got nowhere
    int64_t progress_at_ = 0;               // frame progress_from_ was taken
    Vec3 progress_from_;
    std::optional<int64_t> fly_pressed_;     // frame the fly button went down, while it is held
    bool climbing_ = false;                  // a wall held the flight: the view is raised
    int clear_windows_ = 0;                  // flight windows with progress since it climbed
    int64_t window_at_ = 0;                  // frame the flight's progress window began
    float window_distance_ = 0;              // the target's distance then
    bool window_pushed_ = false;             // the flight went forward all that window
    std::optional<int64_t> took_off_;        // frame of the last take-off
    std::optional<int64_t> landed_;          // frame of the last landing
    std::optional<int64_t> blast_pressed_;   // frame the electric button went down, while held
    std::optional<int64_t> blast_released_;  // frame it was let go
    // The last push of the stick on foot, to see what it did (learn_controls).
    struct Walk {
        Vec3 from, facing, camera_forward, camera_right;
        float sideways = 0, forward = 0;
    };
    void learn_controls(const SceneObject& hero, const Walk& last);
    // Whether the sideways axis turns the hero, as its moves so far showed (turning at first).
    bool has_turning_controls() const { return turn_votes_ >= 0; }
    std::optional<Walk> walk_;
    int turn_votes_ = 0;  // for turning controls (+) or against (-)
    Button* held_kick_ = nullptr;
    // The novice.
    std::array<Seen, kReactionSteps> seen_{};  // the last frames' sights, a ring
    int seen_at_ = 0;                          // where the next one goes
    int seen_count_ = 0;                       // frames seen in this try (up to the ring's size)
    std::array<float, 5> stick_{};             // the axes as its hand holds them now
    uint32_t wander_seed_ = 0x5eed1u;          // drives the aim's wandering
    float wander_ = 0;                         // radians the aim is off now
    float wander_drift_ = 0;                   // radians per frame it drifts by
    int roofs_seen_level_ = -1;                // a level whose roofs it knows (a try was played)
    std::string last_scene_;
    int64_t scene_since_ = 0;
    bool answered_consent_ = false;  // the form on screen now was answered
    int64_t minute_began_ns_ = 0;    // wall clock at the start of this game minute (endurance)
    std::unique_ptr<AmbulanceAutoplay> ambulance_;  // the "ambulance" goal
};

// The first live button that can be pressed and whose click calls `operation` (with `argument`
// when it is not empty). Null when the screen shows none.
Button* visible_button(const char* operation, const std::string& argument = "");
// The pressable level button whose click calls `operation` with this index. Null when none.
Button* level_button(const char* operation, int index);
// The ground direction the guide arrow over `hero` points, if it shows and points away.
std::optional<Vec3> arrow_on_screen(const SceneObject& hero);
// Where the arrow leads: the map icon it points at (never road works); none when the map shows
// no icon that way (the goal is beyond the map's range).
std::optional<Vec3> goal_on_screen(const SceneObject& hero, Vec3 arrow);
// The clock as the HUD shows it, "MM:SS", in seconds; 0 when it shows none.
int clock_seconds();
// The stars the complete panel shows, counted as a player reads them; 0 without the panel.
int stars_on_panel();
// Whether `point` of `thing` shows through `camera`: within about 37 degrees of its aim and
// with no wall (a static solid collider) on the line between them. The thing's own colliders
// and moving bodies (people, cars, the hero) never hide it.
bool is_in_sight(const Camera& camera, const SceneObject& thing, Vec3 point);

}  // namespace sky
