#include "app/autoplay.hpp"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "level/TimeController.hpp"
#include "platform/ad_libraries/ad_network.hpp"
#include "platform/input.hpp"
#include "platform/packages/character.hpp"
#include "platform/render.hpp"
#include "platform/saved_values.hpp"
#include "platform/scene.hpp"
#include "platform/time.hpp"
#include "platform/ui.hpp"

namespace sky {

namespace {
constexpr int64_t kAdSequenceFrames = 9 * 60;  // game over -> ad-loading panel on and off again
constexpr int64_t kReactionFrames = 30;        // half a second to take in a new scene
constexpr int64_t kPressFrames = 20;           // a menu press, then a look at what came up
constexpr int64_t kPanelFrames = 90;           // reading an outcome panel before pressing on
constexpr int kMaxTries = 3;                   // plays of one level before giving up
constexpr float kKickReach = 1.9f;             // an enemy this near is kicked
constexpr float kFlyDistance = 25.0f;          // farther than this on the ground: fly
constexpr float kFlyClimb = 2.5f;              // a target this far above the hero: fly

bool calls(const List<Binding>& list, const char* operation, const std::string& argument) {
    for (const Binding& binding : list) {
        if (!binding.operation || std::string_view(binding.operation->name) != operation) continue;
        if (argument.empty()) return true;
        auto* s = std::get_if<std::string>(&binding.argument.value);
        if (s && *s == argument) return true;
    }
    return false;
}

// The pressable level button with this index, for a list whose buttons pass an index.
Button* level_button(const char* operation, int index) {
    for (Button* b : Button::live()) {
        if (!b->can_receive()) continue;
        for (const Binding& binding : b->on_click) {
            if (!binding.operation || std::string_view(binding.operation->name) != operation)
                continue;
            auto* i = std::get_if<int32_t>(&binding.argument.value);
            if (i && *i == index) return b;
        }
    }
    return nullptr;
}

void collect_enemies(SceneObject& o, std::vector<SceneObject*>& out) {
    if (!o.active_in_hierarchy()) return;
    if (auto* ai = o.get_component<EnemyAI>();
        ai && ai->enabled() && ai->state() != EnemyState::Defeated)
        out.push_back(&o);
    for (SceneObject* c : o.children()) collect_enemies(*c, out);
}

Vec3 flat(Vec3 v) { return {v.x, 0.0f, v.z}; }

// The progress as the screens show it; "UnlockStatus" is brought up to date by the menu only.
std::string progress(bool on_menu) {
    return "Secore " + std::to_string(saved_values().get("Secore")) +
           (on_menu ? ", UnlockStatus " + std::to_string(saved_values().get("UnlockStatus")) : "") +
           ", Coins " + std::to_string(saved_values().get("Coins"));
}

std::string seconds(int64_t frames) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f", static_cast<double>(frames) / 60.0);
    return buf;
}
}  // namespace

Button* visible_button(const char* operation, const std::string& argument) {
    for (Button* b : Button::live()) {
        if (!b->can_receive()) continue;
        if (calls(b->on_click, operation, argument) || calls(b->on_press, operation, argument))
            return b;
    }
    return nullptr;
}

bool Autoplayer::is_known_goal(const std::string& goal, std::string& why) {
    if (goal == "runner" || goal == "levels") return true;
    why = "--autoplay: unknown goal '" + goal + "' (goals: levels, runner)";
    return false;
}

bool Autoplayer::parse_levels(const std::string& text, int& first, int& last, std::string& why) {
    int a = -1, b = -1;
    char dash = 0, extra = 0;
    if (std::sscanf(text.c_str(), "%d%c%d%c", &a, &dash, &b, &extra) == 3 && dash == '-' &&
        a >= 0 && a <= b && b <= 10) {
        first = a;
        last = b;
        return true;
    }
    why = "--levels takes A-B with 0 <= A <= B <= 10, got '" + text + "'";
    return false;
}

Autoplayer::Autoplayer(std::string goal, int first_level, int last_level)
    : goal_(std::move(goal)), first_level_(first_level), last_level_(last_level) {
    if (goal_ == "levels") frame_budget = 60LL * 60 * 40;  // eleven levels, a few tries each
}

void Autoplayer::say(const std::string& line) {
    std::printf("autoplay %llu: %s\n", static_cast<unsigned long long>(time().frame()),
                line.c_str());
    std::fflush(stdout);
}

void Autoplayer::finish(bool ok, const std::string& line) {
    say(line);
    finished_ = true;
    succeeded_ = ok;
}

namespace {
long resident_kb() {
    long pages = 0, resident = 0;
    if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}
int64_t wall_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
}  // namespace

void Autoplayer::step() {
    if (finished_) return;
    ++frames_;
    if (keeps_playing) {
        if (frames_ == 1) minute_began_ns_ = wall_ns();
        if (frames_ % 3600 == 0) {
            int64_t now = wall_ns();
            say("minute " + std::to_string(frames_ / 3600) + ": resident " +
                std::to_string(resident_kb()) + " kB, " +
                std::to_string((now - minute_began_ns_) / 1000000) + " ms of wall time");
            minute_began_ns_ = now;
        }
    } else if (frames_ > frame_budget) {
        return finish(false, "gave up: the goal was not reached in time");
    }
    if (world().current_scene() != last_scene_) {
        last_scene_ = world().current_scene();
        scene_since_ = frames_;
        say("scene " + last_scene_);
    }
    if (frames_ - scene_since_ < kReactionFrames) return;  // a person takes in a new screen first
    // A full-screen ad covers the game: a person waits for it to end; the consent form asks them.
    if (const auto& shown = ad_network().full_screen()) {
        if (shown->format == AdFormat::ConsentForm && !answered_consent_) {
            say("answers the consent form: consent");
            ad_network().dismiss_consent_form(true);
            answered_consent_ = true;
        }
        return;
    }
    answered_consent_ = false;
    // Whatever the goal, a person answers the privacy notice first.
    if (Button* accept = visible_button("PrivicyAccept")) {
        say("accepts the privacy notice");
        accept->click();
        return;
    }
    if (goal_ == "runner") runner_step();
    if (goal_ == "levels") levels_step();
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

// ---- the levels ----

void Autoplayer::levels_step() {
    const std::string& scene = world().current_scene();
    if (scene == "Main_Menu") return menu_step();
    if (scene == "Gameplay") return level_step();
}

void Autoplayer::menu_step() {
    if (run_over_ && keeps_playing) {
        say("plays on");
        run_over_ = false;
        level_chosen_ = false;
        is_loading_ = false;
    }
    if (run_over_) {
        return finish(all_won_, std::string(all_won_ ? "every level of " : "not every level of ") +
                                    std::to_string(first_level_) + "-" +
                                    std::to_string(last_level_) + " won; back on the menu with " +
                                    progress(true));
    }
    if (frames_ - acted_ < kPressFrames || is_loading_) return;
    acted_ = frames_;
    if (Button* play = visible_button("played_fn")) {
        say("plays with the skin shown");
        play->click();
        is_loading_ = true;  // the level loads: nothing more to press here
    } else if (Button* select = level_chosen_ ? visible_button("LevelSlect") : nullptr) {
        say("confirms the level");
        select->click();
    } else if (level_button("SpiderRescueSelelctLevel", 0)) {
        // The highest open level of the range (or the highest open one before it, to open it):
        // a player picks up where the last session left off.
        int pick = 0;
        for (int i = 0; i <= last_level_; ++i)
            if (level_button("SpiderRescueSelelctLevel", i)) pick = i;
        say("chooses level " + std::to_string(pick));
        level_button("SpiderRescueSelelctLevel", pick)->click();
        level_ = pick;
        level_chosen_ = true;
        tries_ = 0;
    } else if (Button* mode = visible_button("Mode", "SpiderRescue")) {
        say("chooses the SpiderRescue mode");
        mode->click();
    } else if (Button* play_menu = visible_button("Play")) {
        say("presses Play");
        play_menu->click();
    }
}

void Autoplayer::release_all() {
    input().set_axis("Horizontal", 0);
    input().set_axis("Vertical", 0);
    input().set_axis("Horizontal_1", 0);
    input().set_axis("Vertical_1", 0);
    for (Button* b : Button::live())
        if (b->is_pressed()) b->release();
    held_kick_ = nullptr;
    fly_pressed_ = -1;
}

void Autoplayer::level_step() {
    level_chosen_ = false;
    is_loading_ = false;
    const Button* next = visible_button("OnClickFunction", "Next");
    const Button* restart = next ? nullptr : visible_button("OnClickFunction", "Restart");
    if (next || restart) {
        if (outcome_seen_ < 0) {
            outcome_seen_ = frames_;
            release_all();
            ++tries_;
            const int64_t used = level_started_ >= 0 ? frames_ - level_started_ : 0;
            say("level " + std::to_string(level_) + ": " + (next ? "won" : "failed") + " in " +
                seconds(used) + " s of " + std::to_string(limit_) + " s, try " +
                std::to_string(tries_) + ", Secore " +
                std::to_string(saved_values().get("Secore")));
        }
        if (frames_ - outcome_seen_ < kPanelFrames) return;
        if (next) {
            if (level_ >= last_level_ && last_level_ < 10)
                return finish(all_won_, "every level of " + std::to_string(first_level_) + "-" +
                                            std::to_string(last_level_) + " won with " +
                                            progress(false));
            if (Button* b = visible_button("OnClickFunction", "Next")) {
                say("presses Next");
                b->click();
                scene_since_ = frames_;  // the level scene comes again: a new screen
                level_started_ = -1;
                if (level_ >= 10) run_over_ = true;
                ++level_;
                tries_ = 0;
            }
        } else {
            if (tries_ >= kMaxTries) {
                all_won_ = false;
                return finish(false, "level " + std::to_string(level_) + " not won in " +
                                         std::to_string(kMaxTries) + " tries");
            }
            if (Button* b = visible_button("OnClickFunction", "Restart")) {
                say("presses Restart");
                b->click();
                scene_since_ = frames_;
                level_started_ = -1;
            }
        }
        return;
    }
    outcome_seen_ = -1;  // the panel is gone: a new play of the level
    if (Button* skip = visible_button("SkipScene")) {
        say("skips the cut scene");
        skip->click();
        return;
    }
    if (Button* ok = visible_button("InstructionOk")) {
        say("confirms the briefing");
        ok->click();
        level_started_ = frames_;
        limit_ = 0;
        return;
    }
    if (level_started_ < 0) return;
    if (limit_ == 0) {
        if (SceneObject* clock = world().find_path("/HUD/Clock"))
            if (auto* t = clock->get_component<TimeController>())
                limit_ = static_cast<int>(std::ceil(t->timeToCompleteLevel));
    }
    SceneObject* hero = world().find_with_tag("Player");
    if (!hero) return;
    const Vec3 at = hero->transform().position();
    std::vector<SceneObject*> enemies;
    for (SceneObject* r : world().roots()) collect_enemies(*r, enemies);
    SceneObject* nearest = nullptr;
    float nearest_d = 1e9f;
    for (SceneObject* e : enemies) {
        float d = length(flat(e->transform().position() - at));
        if (d < nearest_d) nearest_d = d, nearest = e;
    }
    SceneObject* goal = world().find_with_tag("Arrow");
    if (goal) return steer(at, goal->transform().position(), nearest && nearest_d < kKickReach);
    if (nearest) return steer(at, nearest->transform().position(), nearest_d < kKickReach);
    steer(at, at, false);
}

void Autoplayer::steer(Vec3 hero, Vec3 target, bool fight) {
    Button* land = visible_button("flyNot");
    const bool flying = land != nullptr;
    if (fly_pressed_ >= 0 && frames_ - fly_pressed_ >= 2) {
        if (Button* f = visible_button("FlyBtn"); f && f->is_pressed()) f->release();
        fly_pressed_ = -1;
    }
    const Vec3 to = flat(target - hero);
    const float dist = length(to);
    if (flying) {
        input().set_axis("Horizontal", 0);
        input().set_axis("Vertical", 0);
        // A lift takes a moment; flight goes down the camera's view, so it lands before the
        // ground rather than flying through it.
        if (fly_pressed_ >= 0 || frames_ - took_off_ < 15) return;
        if (dist < 1.5f || fight || hero.y < 1.5f) {
            say("lands");
            landed_ = frames_;
            land->click();
            input().set_axis("Horizontal_1", 0);
            input().set_axis("Vertical_1", 0);
            return;
        }
        // Turn the hero toward the target, fly forward once it is roughly ahead.
        SceneObject* h = world().find_with_tag("Player");
        Vec3 fwd = flat(h->transform().forward());
        fwd = length(fwd) > 1e-4f ? normalized(fwd) : Vec3::forward();
        const Vec3 dir = normalized(to);
        const float angle = std::atan2(cross(fwd, dir).y, dot(fwd, dir));
        input().set_axis("Horizontal_1", std::clamp(angle * 2.0f, -1.0f, 1.0f));
        input().set_axis("Vertical_1",
                         std::abs(angle) < 0.6f ? std::clamp(dist / 6.0f, 0.2f, 1.0f) : 0.0f);
        return;
    }
    input().set_axis("Horizontal_1", 0);
    input().set_axis("Vertical_1", 0);
    if (fight) {
        input().set_axis("Horizontal", 0);
        input().set_axis("Vertical", 0);
        if (!held_kick_) {
            if (Button* k = visible_button("kick")) {
                say("kicks");
                k->press();
                held_kick_ = k;
            }
        }
        return;
    }
    if (held_kick_) {
        if (held_kick_->is_pressed()) held_kick_->release();
        held_kick_ = nullptr;
    }
    if (dist < 0.3f) {
        input().set_axis("Horizontal", 0);
        input().set_axis("Vertical", 0);
        return;
    }
    // Walking into a wall gets nowhere: a person flies over it.
    if (frames_ - progress_at_ >= 60) {
        is_stuck_ = length(flat(hero - progress_from_)) < 1.0f;
        progress_at_ = frames_;
        progress_from_ = hero;
    }
    if ((dist > kFlyDistance || target.y - hero.y > kFlyClimb || is_stuck_) && fly_pressed_ < 0 &&
        frames_ - landed_ > 60) {
        is_stuck_ = false;
        if (Button* f = visible_button("FlyBtn")) {
            say("takes off");
            f->press();
            fly_pressed_ = frames_;
            took_off_ = frames_;
            return;
        }
    }
    // Walk in the camera's frame: the stick's up is the camera's forward on the ground.
    Vec3 cf = Vec3::forward();
    if (Camera* cam = Camera::current()) cf = flat(cam->transform().forward());
    cf = length(cf) > 1e-4f ? normalized(cf) : Vec3::forward();
    const Vec3 cr = normalized(cross(Vec3::up(), cf));
    const Vec3 dir = normalized(to);
    input().set_axis("Horizontal", dot(dir, cr));
    input().set_axis("Vertical", dot(dir, cf));
}

}  // namespace sky
