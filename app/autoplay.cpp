#include "app/autoplay.hpp"

#include <cstdio>

#include "platform/scene.hpp"
#include "platform/time.hpp"
#include "platform/ui.hpp"

namespace sky {

namespace {
constexpr int64_t kAdSequenceFrames = 9 * 60;  // game over -> ad-loading panel on and off again
constexpr int64_t kReactionFrames = 30;        // half a second to take in a new scene
}

Button* visible_button(const char* operation, const std::string& argument) {
    for (Button* b : Button::live()) {
        if (!b->can_receive()) continue;
        for (const Binding& binding : b->on_click) {
            if (!binding.operation || std::string_view(binding.operation->name) != operation) continue;
            if (argument.empty()) return b;
            auto* s = std::get_if<std::string>(&binding.argument.value);
            if (s && *s == argument) return b;
        }
    }
    return nullptr;
}

bool Autoplayer::is_known_goal(const std::string& goal, std::string& why) {
    if (goal == "runner") return true;
    why = "--autoplay: unknown goal '" + goal + "' (goals: runner)";
    return false;
}

Autoplayer::Autoplayer(std::string goal) : goal_(std::move(goal)) {}

void Autoplayer::say(const std::string& line) {
    std::printf("autoplay %llu: %s\n", static_cast<unsigned long long>(time().frame()), line.c_str());
    std::fflush(stdout);
}

void Autoplayer::finish(bool ok, const std::string& line) {
    say(line);
    finished_ = true;
    succeeded_ = ok;
}

void Autoplayer::step() {
    if (finished_) return;
    if (++frames_ > frame_budget) return finish(false, "gave up: the goal was not reached in time");
    if (world().current_scene() != last_scene_) {
        last_scene_ = world().current_scene();
        scene_since_ = frames_;
        say("scene " + last_scene_);
    }
    if (frames_ - scene_since_ < kReactionFrames) return;  // a person takes in a new screen first
    // Whatever the goal, a person answers the privacy notice first.
    if (Button* accept = visible_button("PrivicyAccept")) {
        say("accepts the privacy notice");
        accept->click();
        return;
    }
    if (goal_ == "runner") runner_step();
}

void Autoplayer::runner_step() {
    const std::string& scene = world().current_scene();
    if (scene == "Main_Menu") {
        if (over_seen_ >= 0) return finish(true, "back on the menu after one run");
        if (Button* b = visible_button("Mode", "Runner")) {
            say("chooses the Runner mode");
            b->click();
        } else if (Button* play = visible_button("Play")) {
            say("presses Play");
            play->click();
        }
        return;
    }
    if (scene != "Main") return;
    if (run_started_ < 0) {
        if (Button* run = visible_button("PlayGame")) {
            say("starts a run");
            run->click();
            run_started_ = frames_;
        }
        return;
    }
    // The run goes on until an obstacle ends it: the game-over panel offers another run.
    if (over_seen_ < 0) {
        if (visible_button("Restart")) {
            over_seen_ = frames_;
            say("game over after " + std::to_string((frames_ - run_started_) / 60) + " s");
        }
        return;
    }
    if (home_pressed_ || frames_ - over_seen_ < kAdSequenceFrames) return;
    if (Button* home = visible_button("Home")) {
        say("goes home");
        home->click();
        home_pressed_ = true;
    }
}

}  // namespace sky
