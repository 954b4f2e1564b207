// The autoplayer: plays the game as a person would. Before each frame it looks at what the
// screen shows (the buttons that can be pressed, the scene) and acts only through UI buttons and
// joystick axes; it never moves the hero or calls components directly. It prints a transcript.
// Goals: "levels" (menu -> every level of the range won in turn -> menu) and "runner" (menu ->
// runner -> one run to game over -> home).
#pragma once

#include <cstdint>
#include <string>

#include "platform/math.hpp"

namespace sky {

class Button;

class Autoplayer {
public:
    // Known goals: "levels", "runner". false with a message for any other.
    static bool is_known_goal(const std::string& goal, std::string& why);

    // "A-B" with 0 <= A <= B <= 10 into first and last; false with a message otherwise.
    static bool parse_levels(const std::string& text, int& first, int& last, std::string& why);
    // The "levels" goal plays first_level to last_level (--levels A-B).
    explicit Autoplayer(std::string goal, int first_level = 0, int last_level = 10);
    void step();  // look and act, once before each frame
    bool is_finished() const { return finished_; }
    int exit_code() const { return succeeded_ ? 0 : 1; }
    int64_t frame_budget = 60LL * 60 * 5;  // frames before it gives up (5 game minutes)
    // Endurance: once the goal is reached it plays on from the menu, never finishing, and each
    // game minute tells the resident memory and the wall time the minute took (the long run).
    bool keeps_playing = false;

private:
    void say(const std::string& line);
    void runner_step();
    void levels_step();
    void menu_step();
    void level_step();
    void steer(Vec3 hero, Vec3 target, bool fight);
    void release_all();
    void finish(bool ok, const std::string& line);

    std::string goal_;
    bool finished_ = false;
    bool succeeded_ = false;
    int64_t frames_ = 0;
    int64_t run_started_ = -1;  // frame the run began
    int64_t over_seen_ = -1;    // frame the game-over panel came up
    bool home_pressed_ = false;
    // The level goal.
    int first_level_ = 0, last_level_ = 10;
    int level_ = -1;             // the level being played
    bool level_chosen_ = false;  // a level button was pressed on this menu
    bool is_loading_ = false;    // play was pressed: the level scene is on its way
    bool all_won_ = true;
    bool run_over_ = false;       // the range is played: back to the menu, then finish
    int tries_ = 0;               // plays of the current level
    int64_t level_started_ = -1;  // frame the briefing was confirmed
    int limit_ = 0;               // the clock's seconds at the start
    int64_t outcome_seen_ = -1;   // frame a complete or fail panel came up
    int64_t acted_ = 0;           // frame of the last menu press
    bool is_stuck_ = false;       // the last second of walking got nowhere
    int64_t progress_at_ = 0;     // frame progress_from_ was taken
    Vec3 progress_from_;
    int64_t fly_pressed_ = -1;  // frame the fly button went down, while it is held
    int64_t took_off_ = -1000;  // frame of the last take-off
    int64_t landed_ = -1000;    // frame of the last landing
    int64_t kicking_since_ = -1;
    Button* held_kick_ = nullptr;
    std::string last_scene_;
    int64_t scene_since_ = 0;
    bool answered_consent_ = false;  // the form on screen now was answered
    int64_t minute_began_ns_ = 0;    // wall clock at the start of this game minute (endurance)
};

// The first live button that can be pressed and whose click calls `operation` (with `argument`
// when it is not empty). Null when the screen shows none.
Button* visible_button(const char* operation, const std::string& argument = "");

}  // namespace sky
