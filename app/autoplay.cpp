#include "app/autoplay.hpp"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "app/autoplay_ambulance.hpp"
#include "app/replay.hpp"
#include "level/ArrowController.hpp"
#include "level/LevelKind.hpp"
#include "level/Level_Manager.hpp"
#include "platform/ad_libraries/ad_network.hpp"
#include "platform/input.hpp"
#include "platform/log.hpp"
#include "platform/packages/character.hpp"
#include "platform/packages/minimap.hpp"
#include "platform/packages/runner_template.hpp"
#include "platform/physics.hpp"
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
constexpr float kKickReach = 2.1f;             // an enemy this near is kicked (before it hits)
constexpr float kFlyDistance = 25.0f;          // farther than this on the ground: fly
constexpr float kFlyClimb = 2.5f;              // a target this far above the hero: fly
constexpr float kSightRadius = 12.0f;          // enemies this near and in view are seen
constexpr float kChest = 1.2f;                 // a person is looked at this high above the feet
constexpr float kBesideRadius = 3.0f;          // this near, an enemy is felt even out of view
constexpr float kViewCos = 0.8f;               // within about 37 degrees of the camera's aim
constexpr float kSightProbe = 0.2f;            // the line of sight is probed by spheres this big
constexpr float kSightStep = 0.35f;            // this far apart along it
constexpr float kSightClear = 0.6f;            // leaving this much free at the eye and the thing
constexpr float kBearingCos = 0.94f;           // a map icon within about 20 degrees of the arrow
constexpr float kArrowFlat = 0.3f;             // the arrow's share on the ground to follow it
constexpr float kUnderfoot = 1.0f;             // a map icon this near is where the hero stands
constexpr float kHeadingDistance = 40.0f;      // no icon on the map: head this far the arrow's way
constexpr float kLowFlight = 2.5f;             // flying this low, a person lands before the street
constexpr int64_t kLiftFrames = 2;             // the fly button is held this long for a take-off
constexpr int64_t kSettleFrames = 15;          // after a take-off, before steering the flight
constexpr int64_t kLandedFrames = 60;          // after a landing, before another take-off
constexpr int64_t kStuckFrames = 60;           // walking this long without a unit of progress
constexpr int64_t kBlockedFrames = 12;         // a flight this long that nears the target by less
constexpr float kBlockedProgress = 0.5f;       // than this is held by a wall
constexpr int kClearWindows = 3;               // flight windows with progress before levelling
constexpr float kClimbTilt = 48.0f;            // degrees the view is raised to climb over a wall
constexpr float kFireClear = 5.5f;             // a fire's middle kept this far from the way
constexpr float kFireTop = 6.0f;               // flying higher, the hero passes over fires
constexpr float kBlastReach = 12.0f;           // an enemy ahead within this gets the blast
constexpr float kWalkTurnDegrees = 30.0f;      // on turning controls: full turn past this
constexpr float kControlsMoved = 0.02f;        // a step this long shows where the stick went
constexpr float kControlsStill = 0.005f;       // less than this: the hero stood
constexpr int kControlsVotes = 8;              // the most a belief about the controls holds
constexpr float kStickStep = 1.0f / 15;   // the novice's stick travel per frame (full in 1/4 s)
constexpr float kWanderAngle = 0.3f;      // its aim strays up to about 17 degrees
constexpr float kWanderDrift = 0.01f;     // by at most this many radians a frame
constexpr float kWanderKick = 0.004f;     // the drift's random change per frame
constexpr float kWalkAheadCos = 0.7f;     // and full walk once within about 45 degrees
constexpr float kBlastAimCos = 0.95f;     // ahead: within about 18 degrees of the facing
constexpr int64_t kBlastFrames = 40;      // the electric button is held this long
constexpr int64_t kBlastRestFrames = 60;  // and then let go this long

constexpr const char* kRoadWorksIcon = "roadworks";

bool calls(const List<Binding>& list, const char* operation, const std::string& argument) {
    for (const Binding& binding : list) {
        if (!binding.operation || std::string_view(binding.operation->name) != operation) continue;
        if (argument.empty()) return true;
        auto* s = std::get_if<std::string>(&binding.argument.value);
        if (s && *s == argument) return true;
    }
    return false;
}

}  // namespace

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

namespace {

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

bool is_in_sight(const Camera& camera, const SceneObject& thing, Vec3 point) {
    const Vec3 eye = camera.transform().position();
    const Vec3 to = point - eye;
    const float d = length(to);
    if (d < 1e-3f || dot(to * (1.0f / d), camera.transform().forward()) <= kViewCos) return false;
    // The line is probed by small spheres, clear of the eye and of the thing itself.
    static std::vector<Vec3> probes;  // kept: no allocation per frame
    static std::vector<Collider*> hits;
    static std::vector<size_t> ends;
    probes.clear();
    for (float t = kSightClear; t < d - kSightClear; t += kSightStep)
        probes.push_back(eye + to * (t / d));
    if (probes.empty()) return true;
    physics().overlap_spheres(probes, kSightProbe, hits, ends);
    for (const Collider* c : hits) {
        if (c->body()) continue;  // people, cars and the hero move: they hide nothing for long
        const SceneObject* o = &c->object();
        while (o && o != &thing) o = o->parent();
        if (!o) return false;
    }
    return true;
}

bool Autoplayer::is_known_goal(const std::string& goal, std::string& why) {
    if (goal == "runner" || goal == "levels" || goal == "ambulance") return true;
    why = "--autoplay: unknown goal '" + excerpt(goal, 40) + "' (goals: levels, runner, ambulance)";
    return false;
}

bool Autoplayer::parse_levels(const std::string& text, int& first, int& last, std::string& why) {
    // Digits only on both sides: a number past int must not wrap into a small level.
    const auto number = [](std::string_view digits, int& out) {
        if (digits.empty() || digits.size() > 2) return false;
        for (char c : digits)
            if (c < '0' || c > '9') return false;
        out = std::stoi(std::string(digits));
        return true;
    };
    const std::size_t dash = text.find('-');
    int a = -1, b = -1;
    if (dash != std::string::npos && number(std::string_view(text).substr(0, dash), a) &&
        number(std::string_view(text).substr(dash + 1), b) && a <= b && b <= 10) {
        first = a;
        last = b;
        return true;
    }
    why = "--levels takes A-B with 0 <= A <= B <= 10, got '" + excerpt(text, 40) + "'";
    return false;
}

bool Autoplayer::parse_skill(const std::string& text, bool& novice, std::string& why) {
    if (text == "expert" || text == "novice") {
        novice = text == "novice";
        return true;
    }
    why = "--skill: takes expert or novice, got '" + excerpt(text, 40) + "'";
    return false;
}

bool Autoplayer::parse_vehicle(const std::string& text, int& vehicle, std::string& why) {
    // One digit: "+1", " 1" or a number past int must not slip through as a small index.
    if (text.size() == 1 && text[0] >= '0' && text[0] < '0' + kVehicles) {
        vehicle = text[0] - '0';
        return true;
    }
    why = "--vehicle: takes a vehicle index 0 to " + std::to_string(kVehicles - 1) + ", got '" +
          excerpt(text, 40) + "'";
    return false;
}

Autoplayer::Autoplayer(std::string goal, int first_level, int last_level, int vehicle)
    : goal_(std::move(goal)),
      first_level_(first_level),
      last_level_(last_level),
      vehicle_(vehicle),
      menu_(vehicle > 0 ? MenuPhase::ToGarage : MenuPhase::ToLevels) {
    if (goal_ == "levels") frame_budget = 60LL * 60 * 40;  // eleven levels, a few tries each
    if (goal_ == "runner") set_runs(1);
    if (goal_ == "ambulance") {
        ambulance_ = std::make_unique<AmbulanceAutoplay>();
        frame_budget = 60LL * 60 * 30;  // five ambulance levels, a few tries each
    }
}

Autoplayer::~Autoplayer() = default;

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
    if (frames_ == 1 && goal_ == "levels" && vehicle_ > 0) {
        // A player who wants this vehicle and cannot buy it yet: coins as a gift to start with.
        const std::string owned = "Car" + std::to_string(vehicle_);
        if (saved_values().get(owned) <= 0 && saved_values().get("Coins") < kSeedCoins) {
            set_run_value("Coins", kSeedCoins);  // part of the run's start: a replay needs it
            say("seeds " + std::to_string(kSeedCoins) + " coins for vehicle " +
                std::to_string(vehicle_));
        }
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
    if (ambulance_) {
        bool ok = false;
        std::string line;
        if (ambulance_->step(
                frames_, [this](const std::string& l) { say(l); }, ok, line))
            finish(ok, line);
    }
}

void Autoplayer::runner_step() {
    const std::string& scene = world().current_scene();
    if (scene == "Main_Menu") {
        if (over_seen_) {
            return finish(true, "back on the menu after " + std::to_string(runs_done_) +
                                    (runs_done_ == 1 ? " run" : " runs") + ": average " +
                                    seconds(frames_survived_ / runs_done_) + " s, best score " +
                                    std::to_string(best_score_));
        }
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
    if (!run_started_) {
        if (Button* run = visible_button("PlayGame")) {
            runner_.reset(runner_played_by(run), "the runner its start button plays");
            say("starts a run");
            run->click();
            run_started_ = frames_;
        }
        return;
    }
    if (!runner_) return finish(false, "the start button plays no runner");
    // Each run goes on until an obstacle ends it: the game-over panel offers another run.
    if (!over_seen_) {
        if (visible_button("Restart")) return runner_run_ends();
        if (!running_since_ && !runner_counts_down()) runner_run_begins();
        if (running_since_) runner_run_step();
        return;
    }
    if (home_pressed_ || frames_ - *over_seen_ < kAdSequenceFrames) return;
    if (runs_done_ < runs_) {
        if (Button* again = visible_button("Restart")) {
            say("runs again");
            again->click();
            over_seen_.reset();
            running_since_.reset();
        }
        return;
    }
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
        menu_ = MenuPhase::ToLevels;
    }
    if (run_over_) {
        return finish(all_won_, std::string(all_won_ ? "every level of " : "not every level of ") +
                                    std::to_string(first_level_) + "-" +
                                    std::to_string(last_level_) + " won; back on the menu with " +
                                    progress(true));
    }
    if (frames_ - acted_ < kPressFrames || menu_ == MenuPhase::Loading) return;
    acted_ = frames_;
    if (menu_ != MenuPhase::ToLevels) return garage_step();
    if (Button* play = visible_button("played_fn")) {
        say("plays with the skin shown");
        play->click();
        menu_ = MenuPhase::Loading;  // the level loads: nothing more to press here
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

// The garage, as a person uses it: open it, step right to the vehicle wanted, buy it when its
// price shows, select it (which goes on to level selection).
void Autoplayer::garage_step() {
    switch (menu_) {
        case MenuPhase::ToGarage:
            if (Button* garage = visible_button("Garage")) {
                say("opens the garage");
                garage->click();
                garage_steps_ = 0;
                menu_ = MenuPhase::Browsing;
            }
            return;
        case MenuPhase::Browsing:
            if (garage_steps_ >= vehicle_) {
                menu_ = MenuPhase::Choosing;
                return;
            }
            if (Button* right = visible_button("right")) {
                right->click();
                ++garage_steps_;
            }
            return;
        case MenuPhase::Choosing:
            if (Button* buy = visible_button("buy")) {
                say("buys vehicle " + std::to_string(vehicle_));
                buy->click();
            } else if (Button* select = visible_button("select")) {
                say("selects vehicle " + std::to_string(vehicle_));
                select->click();
                menu_ = MenuPhase::ToLevels;
            }
            return;
        case MenuPhase::ToLevels:
        case MenuPhase::Loading: return;
    }
}

void Autoplayer::set_stick(const char* axis, float value) {
    static constexpr const char* kAxes[] = {"Horizontal", "Vertical", "Horizontal_1", "Vertical_1",
                                            "LookVertical"};
    if (is_novice)
        for (size_t i = 0; i < stick_.size(); ++i)
            if (std::string_view(kAxes[i]) == axis) {
                // A hand moves the stick over a fraction of a second, not at once.
                stick_[i] += std::clamp(value - stick_[i], -kStickStep, kStickStep);
                value = stick_[i];
            }
    input().set_axis(axis, value);
}

// The novice acts on what it saw a reaction time ago: the goal and the foe from then, the hero
// where it is now. At the start of a try it has taken in nothing yet.
Autoplayer::Sight Autoplayer::react(const Sight& now) {
    Seen& slot = seen_[static_cast<size_t>(seen_at_)];
    const Seen then = slot;
    slot = Seen{.has_goal = now.goal.has_value(),
                .has_foe = now.foe.has_value(),
                .goal = now.goal.value_or(Vec3{}),
                .foe = now.foe.value_or(Vec3{}),
                .foe_distance = now.foe_distance};
    seen_at_ = (seen_at_ + 1) % kReactionSteps;
    Sight late = now;
    late.goal.reset();
    late.foe.reset();
    if (seen_count_ < kReactionSteps) {
        ++seen_count_;
        return late;
    }
    if (then.has_goal) late.goal = then.goal;
    if (then.has_foe && now.foe && now.foe_distance < kBesideRadius) {
        late.foe = now.foe;  // a thug already seen and now at arm's length: followed as it moves
        late.foe_distance = now.foe_distance;
    } else if (then.has_foe) {
        late.foe = then.foe;
        late.foe_distance = length(flat(then.foe - now.at));  // where it saw it, from here
    }
    return late;
}

void Autoplayer::release_all() {
    walk_.reset();
    stick_.fill(0);
    input().set_axis("Horizontal", 0);
    input().set_axis("Vertical", 0);
    input().set_axis("Horizontal_1", 0);
    input().set_axis("Vertical_1", 0);
    input().set_axis("LookVertical", 0);
    for (Button* b : Button::live())
        if (b->is_pressed()) b->release();
    held_kick_ = nullptr;
    fly_pressed_.reset();
    blast_pressed_.reset();
    fight_release();
}

int clock_seconds() {
    SceneObject* clock = world().find_path("/HUD/Clock");
    const Text* text = clock ? clock->get_component<Text>() : nullptr;
    int minutes = 0, secs = 0;
    if (!text || std::sscanf(text->text.c_str(), "%d:%d", &minutes, &secs) != 2) return 0;
    return minutes * 60 + secs;
}

std::optional<Vec3> arrow_on_screen(const SceneObject& hero) {
    const auto* arrow = hero.get_component_in_children<ArrowController>();
    if (!arrow || !arrow->object().active_in_hierarchy()) return std::nullopt;
    // Pointing down at the hero's feet, the arrow says the goal is here.
    const Vec3 d = flat(arrow->transform().forward());
    if (length(d) <= kArrowFlat) return std::nullopt;
    return normalized(d);
}

std::optional<Vec3> goal_on_screen(const SceneObject& hero, Vec3 arrow) {
    const Vec3 at = hero.transform().position();
    // The map's icons: the one the arrow points at most exactly (a hospital or a safe spot may
    // lie close to the line); road works are never where it points.
    SceneObject* hud = world().find_path("/HUD");
    const Minimap* map = nullptr;
    if (hud && hud->active_in_hierarchy()) map = hud->get_component_in_children<Minimap>();
    std::optional<Vec3> goal;
    if (map) {
        static std::vector<const MinimapItem*> icons;  // kept: no allocation per frame
        map->visible(icons);
        float best = 0;
        for (const MinimapItem* icon : icons) {
            Vec2 p;
            if (icon->icon == kRoadWorksIcon || !map->map_position(*icon, p)) continue;
            const Vec3 to{p.x * map->range, 0, p.y * map->range};
            const float d = length(to);
            if (d < kUnderfoot) continue;  // stood on, and the arrow points elsewhere
            const float aim = dot(to * (1.0f / d), arrow);
            if (aim > kBearingCos && (!goal || aim > best)) {
                goal = Vec3{at.x + to.x, at.y, at.z + to.z};
                best = aim;
            }
        }
    }
    return goal;
}

Autoplayer::Sight Autoplayer::look() const {
    Sight s;
    s.hero = world().find_with_tag("Player");
    if (!s.hero) return s;
    s.at = s.hero->transform().position();
    if (const std::optional<Vec3> arrow = arrow_on_screen(*s.hero)) {
        s.has_arrow = true;
        s.arrow = *arrow;
        // No icon on the map: head some way the arrow's way.
        s.goal = goal_on_screen(*s.hero, *arrow).value_or(s.at + *arrow * kHeadingDistance);
    }
    // Enemies standing near the hero, inside the camera's view or right beside the hero.
    const Camera* cam = Camera::current();
    static std::vector<Collider*> near;  // kept: no allocation per frame
    physics().overlap_sphere(s.at + Vec3{0, 1, 0}, kSightRadius, near, true);
    for (Collider* c : near) {
        SceneObject& o = c->object();
        if (o.has_tag("fire")) {  // a fire on the street ahead, or the one it stands in
            const Vec3 there = o.transform().position();
            const float d = length(flat(there - s.at));
            const bool seen =
                d < kBesideRadius * 2 || (cam && is_in_sight(*cam, o, there + Vec3{0, kChest, 0}));
            if (seen && (!s.fire || d < length(flat(*s.fire - s.at)))) s.fire = there;
            continue;
        }
        const auto* ai = o.get_component<EnemyAI>();
        const auto* health = o.get_component<Health>();
        if (!ai || !health || health->is_dead() || ai->state() == EnemyState::Defeated) continue;
        const Vec3 there = o.transform().position();
        const float d = length(flat(there - s.at));
        // Beside the hero it is felt; farther, seen only with nothing solid in between.
        const bool seen =
            d < kBesideRadius || (cam && is_in_sight(*cam, o, there + Vec3{0, kChest, 0}));
        if (seen && (!s.foe || d < s.foe_distance)) {
            s.foe = there;
            s.foe_distance = d;
            s.is_foe_armoured = ai->isArmoured;  // its armour shows
        }
    }
    return s;
}

// ", <kind>" for the level being played, as its layout names it; "" when it names none.
std::string Autoplayer::kind_said() const {
    const Level_Manager* manager = Level_Manager::instance.get();
    if (!manager || level_ < 0 || static_cast<size_t>(level_) >= manager->Levels.size()) return "";
    const SceneObject* layout = manager->Levels[static_cast<size_t>(level_)].get();
    if (!layout || kind_of(*layout).empty()) return "";
    return ", " + kind_of(*layout);
}

int Autoplayer::stars_shown() const { return stars_on_panel(); }

int stars_on_panel() {
    const SceneObject* line = world().find_path("/Panels/Complete/Stars");
    const Text* text = line && line->active_in_hierarchy() ? line->get_component<Text>() : nullptr;
    if (!text) return 0;
    int n = 0;
    for (size_t at = text->text.find("\xE2\x98\x85"); at != std::string::npos;
         at = text->text.find("\xE2\x98\x85", at + 3))
        ++n;
    return n;
}

void Autoplayer::level_step() {
    level_chosen_ = false;
    menu_ = MenuPhase::ToLevels;
    const Button* next = visible_button("OnClickFunction", "Next");
    const Button* restart = next ? nullptr : visible_button("OnClickFunction", "Restart");
    if (next || restart) {
        if (phase_ != LevelPhase::Outcome) {
            phase_ = LevelPhase::Outcome;
            outcome_seen_ = frames_;
            release_all();
            ++tries_;
            roofs_seen_level_ = level_;  // a try shows a player the level's roofs
            const int64_t used = level_started_ ? frames_ - *level_started_ : 0;
            const double share = limit_ > 0 ? 100.0 * static_cast<double>(used) / 60.0 / limit_ : 0;
            char pct[16], low[16];
            std::snprintf(pct, sizeof pct, "%.0f", share);
            std::snprintf(low, sizeof low, "%.0f", 100.0 * lowest_bar_);
            say("level " + std::to_string(level_) + kind_said() + ": " + (next ? "won" : "failed") +
                " in " + seconds(used) + " s of " + std::to_string(limit_) + " s (" + pct +
                "% of the clock), try " + std::to_string(tries_) + ", " +
                std::to_string(stars_shown()) + (stars_shown() == 1 ? " star" : " stars") +
                ", lowest health " + low + "%, vehicle " + std::to_string(vehicle_) +
                (is_novice ? ", novice" : "") + ", Secore " +
                std::to_string(saved_values().get("Secore")));
        }
        if (frames_ - *outcome_seen_ < kPanelFrames) return;
        if (next) {
            if (level_ >= last_level_ && last_level_ < 10)
                return finish(all_won_, "every level of " + std::to_string(first_level_) + "-" +
                                            std::to_string(last_level_) + " won with " +
                                            progress(false));
            if (Button* b = visible_button("OnClickFunction", "Next")) {
                say("presses Next");
                b->click();
                scene_since_ = frames_;  // the level scene comes again: a new screen
                phase_ = LevelPhase::Opening;
                level_started_.reset();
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
                phase_ = LevelPhase::Opening;
                level_started_.reset();
            }
        }
        return;
    }
    if (phase_ == LevelPhase::Outcome) phase_ = LevelPhase::Opening;  // a new play of the level
    if (Button* skip = visible_button("SkipScene")) {
        say("skips the cut scene");
        skip->click();
        return;
    }
    if (Button* ok = visible_button("InstructionOk")) {
        limit_ = 0;
        lowest_bar_ = 1.0f;
        seen_count_ = 0;
        say("confirms the briefing");
        runaway_ = {};
        high_goal_.reset();
        ok->click();
        level_started_ = frames_;
        phase_ = LevelPhase::Playing;
        return;
    }
    if (phase_ != LevelPhase::Playing) return;
    if (limit_ == 0) limit_ = clock_seconds();  // the HUD's first frame shows the full time
    if (const SceneObject* bar = world().find_path("/HUD/HeroHealth/Fill");
        bar && bar->active_in_hierarchy())
        if (const Image* fill = bar->get_component<Image>())
            lowest_bar_ = std::min(lowest_bar_, fill->fill_amount);
    const Sight sight = is_novice ? react(look()) : look();
    if (!sight.hero) return;
    if (fight_step(sight)) return;
    const bool fight = sight.foe && sight.foe_distance < kKickReach;
    if (!fight && rescue_step(sight)) return;
    if (sight.goal) return steer(sight, *sight.goal, fight);
    if (sight.foe) return steer(sight, *sight.foe, fight);
    steer(sight, sight.at, false);
}

// A fire seen on the way (or under the hero) is gone round, as a person would: the way bends to
// a point beside it on the hero's side. Flying above it, the way stays straight.
Vec3 Autoplayer::around_fire(const Sight& sight, Vec3 to) const {
    const float dist = length(to);
    if (!sight.fire || dist < 1e-3f || sight.at.y > kFireTop) return to;
    const Vec3 ahead = to * (1.0f / dist);
    const Vec3 fire = flat(*sight.fire - sight.at);
    const float along = dot(fire, ahead);
    const Vec3 side = cross(Vec3::up(), ahead);
    const float across = dot(fire, side);
    if (along < -kFireClear * 0.5f || along > dist || std::abs(across) >= kFireClear) return to;
    // Pass on the side the hero already stands, beside the fire's middle.
    const Vec3 beside = fire - side * ((across >= 0 ? 1.0f : -1.0f) * kFireClear * 1.2f);
    return length(beside) > 0.5f ? beside : to;
}

namespace {

// The signed angle (radians, -pi to pi) from the hero's facing to `way` on the ground.
float angle_to(const SceneObject& hero, Vec3 way) {
    const Vec3 f = flat(hero.transform().forward());
    if (length(f) < 1e-4f || length(way) < 1e-4f) return 0.0f;
    float angle = std::atan2(way.x, way.z) - std::atan2(f.x, f.z);
    while (angle > kPi) angle -= 2 * kPi;
    while (angle < -kPi) angle += 2 * kPi;
    return angle;
}

// The sideways axis that turns the hero toward `way` on turning controls, else 0 (stand).
float turn_toward(const SceneObject& hero, Vec3 way, bool turns) {
    if (!turns) return 0.0f;
    return std::clamp(angle_to(hero, way) / kDegToRad / kWalkTurnDegrees, -1.0f, 1.0f);
}

}  // namespace

void Autoplayer::release_fly() {
    if (fly_pressed_ && frames_ - *fly_pressed_ >= kLiftFrames) {
        if (Button* f = visible_button("FlyBtn"); f && f->is_pressed()) f->release();
        fly_pressed_.reset();
    }
}

bool Autoplayer::hover_while_lift_settles() {
    if (!fly_pressed_ && !(took_off_ && frames_ - *took_off_ < kSettleFrames)) return false;
    set_stick("Horizontal_1", 0);
    set_stick("Vertical_1", 0);
    set_stick("LookVertical", 0);
    return true;
}

void Autoplayer::steer(const Sight& sight, Vec3 target, bool fight) {
    const std::optional<Walk> last_walk = walk_;  // only a walk just before tells of the controls
    walk_.reset();
    const Vec3 hero = sight.at;
    Button* land = visible_button("flyNot");
    const bool flying = land != nullptr;
    release_fly();
    const Vec3 to = flat(target - hero);
    const float dist = length(to);
    Vec3 way = around_fire(sight, to);  // the way to go: to the target, round a fire
    if (is_novice) {
        // A first-time player's aim wanders about the way, drifting slowly from side to side.
        wander_seed_ = wander_seed_ * 1664525u + 1013904223u;
        const float kick = static_cast<float>(wander_seed_ >> 8) / 16777216.0f - 0.5f;
        wander_drift_ = std::clamp(wander_drift_ + kick * kWanderKick, -kWanderDrift, kWanderDrift);
        wander_ = std::clamp(wander_ + wander_drift_, -kWanderAngle, kWanderAngle);
        if (std::abs(wander_) >= kWanderAngle) wander_drift_ = -wander_drift_ * 0.5f;
        const float c = std::cos(wander_), sn = std::sin(wander_);
        way = {way.x * c + way.z * sn, 0, way.z * c - way.x * sn};
    }
    if (flying) {
        set_stick("Horizontal", 0);
        set_stick("Vertical", 0);
        // A lift takes a moment; flight goes down the camera's view, so it lands before the
        // ground rather than flying through it.
        if (hover_while_lift_settles()) {
            climbing_ = false;
            window_at_ = frames_;
            window_distance_ = dist;
            window_pushed_ = true;
            return;
        }
        if (dist < 1.5f || fight || (hero.y < kLowFlight && !climbing_)) {
            say("lands");
            landed_ = frames_;
            land->click();
            set_stick("Horizontal_1", 0);
            set_stick("Vertical_1", 0);
            set_stick("LookVertical", 0);
            climbing_ = false;
            return;
        }
        // A wall the flight cannot pass holds it: a person raises the view and climbs along
        // it, then, some way clear above the roofs, levels the view again.
        if (frames_ - window_at_ >= kBlockedFrames) {
            if (window_pushed_) {
                const bool held = window_distance_ - dist < kBlockedProgress;
                if (held && !climbing_) say("climbs over a wall");
                if (held) {
                    climbing_ = true;
                    clear_windows_ = 0;
                } else if (climbing_ && ++clear_windows_ >= kClearWindows) {
                    climbing_ = false;
                }
            }
            window_at_ = frames_;
            window_distance_ = dist;
            window_pushed_ = true;
        }
        float tilt = 0.0f;  // how far the view on screen is raised
        if (Camera* cam = Camera::current())
            if (auto* follow = cam->object().get_component<CameraFollow>()) tilt = follow->tilt();
        set_stick("LookVertical",
                  climbing_ ? (tilt < kClimbTilt ? 1.0f : 0.0f) : (tilt > 1.0f ? -1.0f : 0.0f));
        // Turn the hero toward the target, fly forward once it is roughly ahead.
        Vec3 fwd = flat(sight.hero->transform().forward());
        fwd = length(fwd) > 1e-4f ? normalized(fwd) : Vec3::forward();
        const Vec3 dir = normalized(way);
        const float angle = std::atan2(cross(fwd, dir).y, dot(fwd, dir));
        const float forward = std::abs(angle) < 0.6f ? std::clamp(dist / 6.0f, 0.2f, 1.0f) : 0.0f;
        if (forward < 0.5f) window_pushed_ = false;  // a slow or turning flight proves nothing
        set_stick("Horizontal_1", std::clamp(angle * 2.0f, -1.0f, 1.0f));
        set_stick("Vertical_1", forward);
        return;
    }
    set_stick("Horizontal_1", 0);
    set_stick("Vertical_1", 0);
    set_stick("LookVertical", 0);
    climbing_ = false;
    // An enemy coming at the hero from ahead gets the electric blast before it is in reach.
    if (blast_pressed_ && frames_ - *blast_pressed_ >= kBlastFrames) {
        if (Button* e = visible_button("Elactric"); e && e->is_pressed()) e->release();
        blast_pressed_.reset();
        blast_released_ = frames_;
    }
    if (sight.foe && !fight && !blast_pressed_ && !sight.is_foe_armoured &&
        sight.foe_distance < kBlastReach &&
        (!blast_released_ || frames_ - *blast_released_ >= kBlastRestFrames)) {
        const Vec3 to_foe = flat(*sight.foe - hero);
        const Vec3 facing = flat(sight.hero->transform().forward());
        if (length(to_foe) > 1e-3f && length(facing) > 1e-3f &&
            dot(normalized(to_foe), normalized(facing)) > kBlastAimCos) {
            if (Button* e = visible_button("Elactric")) {
                say("blasts");
                e->press();
                blast_pressed_ = frames_;
            }
        }
    }
    if (fight) {
        // On turning controls the hero faces the foe by turning to it; otherwise it stands.
        set_stick("Horizontal",
                  turn_toward(*sight.hero, flat(*sight.foe - hero), has_turning_controls()));
        set_stick("Vertical", 0);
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
        set_stick("Horizontal", 0);
        set_stick("Vertical", 0);
        return;
    }
    // Walking into a wall gets nowhere: a person flies over it.
    if (frames_ - progress_at_ >= kStuckFrames) {
        // Coming down from a landing high up is no wall: it will stand in a moment.
        is_stuck_ = length(flat(hero - progress_from_)) < 1.0f &&
                    std::abs(hero.y - progress_from_.y) < 1.0f;
        progress_at_ = frames_;
        progress_from_ = hero;
    }
    const bool may_take_off = !fly_pressed_ && (!landed_ || frames_ - *landed_ > kLandedFrames);
    // The novice flies a long way only over roofs it has seen (from an earlier try).
    const bool knows_roofs = !is_novice || roofs_seen_level_ == level_;
    const bool far = dist > kFlyDistance && knows_roofs;
    if ((far || target.y - hero.y > kFlyClimb || is_stuck_) && may_take_off) {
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
    const Vec3 dir = normalized(way);
    if (last_walk) learn_controls(*sight.hero, *last_walk);
    float h = dot(dir, cr), v = dot(dir, cf);
    if (has_turning_controls()) {
        // The sideways axis turns the hero, the forward axis walks its facing: turn toward the
        // way and walk on once roughly facing it, as a person steers.
        h = turn_toward(*sight.hero, dir, true);
        const float c = std::cos(angle_to(*sight.hero, dir));
        v = c > kWalkAheadCos ? 1.0f : (c > 0 ? 0.4f : 0.0f);
    }
    set_stick("Horizontal", h);
    set_stick("Vertical", v);
    walk_ = Walk{.from = hero,
                 .facing = flat(sight.hero->transform().forward()),
                 .camera_forward = cf,
                 .camera_right = cr,
                 .sideways = h,
                 .forward = v};
}

// What the last push of the stick did on screen tells how the controls work: on turning
// controls the hero goes where it faces (or turns on the spot), otherwise where the stick
// points in the camera's frame.
void Autoplayer::learn_controls(const SceneObject& hero, const Walk& w) {
    const Vec3 moved = flat(hero.transform().position() - w.from);
    const float step = length(moved);
    Vec3 by_turning{}, by_camera = w.camera_right * w.sideways + w.camera_forward * w.forward;
    if (std::abs(w.forward) > 0.05f && length(w.facing) > 1e-3f)
        by_turning = normalized(w.facing) * (w.forward > 0 ? 1.0f : -1.0f);
    if (length(by_camera) < 0.05f) return;  // the stick at rest tells nothing
    by_camera = normalized(by_camera);
    int vote = 0;
    if (step > kControlsMoved) {
        const Vec3 m = moved * (1.0f / step);
        const float turning = length(by_turning) > 0 ? dot(m, by_turning) : -1.0f;
        const float camera = dot(m, by_camera);
        if (std::abs(turning - camera) > 0.5f) vote = turning > camera ? 1 : -1;
    } else if (step < kControlsStill && length(by_turning) == 0) {
        vote = 1;  // pushed sideways and stood: it turned on the spot
    }
    turn_votes_ = std::clamp(turn_votes_ + vote, -kControlsVotes, kControlsVotes);
}

}  // namespace sky
