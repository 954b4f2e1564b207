// The autoplayer: plays the game as a person would. Before each frame it looks at what the
// screen shows (the buttons that can be pressed, the scene) and acts only through UI buttons and
// joystick axes; it never moves the hero or calls components directly. It prints a transcript.
// Goals: "runner" (menu -> runner -> one run to game over -> home). The level goal comes with
// the missions.
#pragma once

#include <cstdint>
#include <string>

namespace sky {

class Button;

class Autoplayer {
public:
    // Known goals: "runner". false with a message for any other.
    static bool is_known_goal(const std::string& goal, std::string& why);

    explicit Autoplayer(std::string goal);
    void step();  // look and act, once before each frame
    bool is_finished() const { return finished_; }
    int exit_code() const { return succeeded_ ? 0 : 1; }
    int64_t frame_budget = 60LL * 60 * 5;  // frames before it gives up (5 game minutes)

private:
    void say(const std::string& line);
    void runner_step();
    void finish(bool ok, const std::string& line);

    std::string goal_;
    bool finished_ = false;
    bool succeeded_ = false;
    int64_t frames_ = 0;
    int64_t run_started_ = -1;  // frame the run began
    int64_t over_seen_ = -1;    // frame the game-over panel came up
    bool home_pressed_ = false;
    std::string last_scene_;
    int64_t scene_since_ = 0;
};

// The first live button that can be pressed and whose click calls `operation` (with `argument`
// when it is not empty). Null when the screen shows none.
Button* visible_button(const char* operation, const std::string& argument = "");

}  // namespace sky
