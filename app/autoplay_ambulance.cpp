#include "app/autoplay_ambulance.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string_view>

#include "app/autoplay.hpp"
#include "level/AmbulanceLight.hpp"
#include "platform/input.hpp"
#include "platform/packages/minimap.hpp"
#include "platform/physics.hpp"
#include "platform/render.hpp"
#include "platform/saved_values.hpp"
#include "platform/scene.hpp"
#include "platform/time.hpp"
#include "platform/ui.hpp"

namespace sky {

namespace {

constexpr int kLevels = 5;
constexpr int kMaxTries = 3;
constexpr int64_t kPressFrames = 20;  // a menu press, then a look at what came up
constexpr int64_t kPanelFrames = 90;  // reading an outcome panel before pressing on

// The city's streets: crossings on a 40-unit grid from -120 to 120 on both axes.
constexpr std::array<float, 7> kStreets{-120, -80, -40, 0, 40, 80, 120};
constexpr int kN = static_cast<int>(kStreets.size());
constexpr float kStreetHalfWidth = 5.0f;
constexpr int kSegments = 2 * kN * (kN - 1);  // along x, then along z
static_assert(kSegments == kStreetSegments);
constexpr int kNone = -1;  // no street, segment or crossing

constexpr float kTopSpeed = 17.0f;      // units per second on a clear street
constexpr float kCornerSpeed = 7.0f;    // through a turn at a crossing
constexpr float kSlowing = 7.0f;        // units per second squared it plans to slow by
constexpr float kWaypointReach = 5.0f;  // a crossing this near is passed: on to the next
constexpr float kStopLine = 9.5f;       // from a crossing's middle: stopped here, out of it
constexpr float kSightRange = 90.0f;    // street this near and in view is looked at for road works
constexpr int64_t kLookFrames = 6;      // a look down the streets this often
constexpr float kFarHeading = 100.0f;   // no goal on the map: a crossing this far the arrow's way
constexpr float kReplanMove = 4.0f;     // the goal as the screen shows it moved this far: replan
constexpr float kStreetLength = 40.0f;  // between two crossings
constexpr float kJamCost = 160.0f;      // a jam on the map: worth this much street to go round

constexpr uint8_t kClear = kStreetClear;
constexpr uint8_t kBarrier = kStreetBarrier;
constexpr uint8_t kJam = kStreetJam;
constexpr uint8_t kJamToConfirm = 8;  // within one look: a known jam the map has not shown again
constexpr const char* kJamIcon = "jam";

// Elsewhere a crossing is the single number j * kN + i, so i is the remainder by kN and j the
// quotient. Indexes are not checked here.
Vec3 node(int i, int j) { return {kStreets[i], 0, kStreets[j]}; }
// The segment from crossing (i, j) to (i + 1, j) along x, or to (i, j + 1) along z.
int segment_x(int i, int j) { return j * (kN - 1) + i; }
// Starts after the 42 segments along x: segment_z(0, 0) is 42 and segment_z(6, 5) is 83.
int segment_z(int i, int j) { return kN * (kN - 1) + i * (kN - 1) + j; }

// Drops the height, so distances and angles are measured on the ground.
Vec3 flat(Vec3 v) { return {v.x, 0.0f, v.z}; }

Vec3 segment_middle(int segment) {
    constexpr int kAlongX = kN * (kN - 1);
    if (segment < kAlongX) {
        const int i = segment % (kN - 1), j = segment / (kN - 1);
        return (node(i, j) + node(i + 1, j)) * 0.5f;
    }
    const int i = (segment - kAlongX) / (kN - 1), j = (segment - kAlongX) % (kN - 1);
    return (node(i, j) + node(i, j + 1)) * 0.5f;
}

// Counts 60 frames to the second: 90 frames give "1.5".
std::string seconds(int64_t frames) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f", static_cast<double>(frames) / 60.0);
    return buf;
}

// The pressable level button of the ambulance list with this index.
Button* ambulance_button(int index) { return level_button("AmbulanceRescueSelelctLevel", index); }

// Where a point of the streets joins the grid: the crossings at the ends of its segment, with
// the distance to each (one crossing when it stands on one). Off the streets: the nearest.
struct Join {
    // Only the first count entries of nodes and cost are filled; the rest must not be read.
    int nodes[2];
    float cost[2];
    int count = 0;
    // Set only between two crossings, where plan uses it to tell that both ends lie on one
    // stretch.
    int segment = kNone;
};

Join join(Vec3 p) {
    Join out;
    // The bands reach 6 units to either side of streets 40 apart, so they cannot overlap and at
    // most one index fits.
    auto index_near = [](float v) {
        for (int i = 0; i < kN; ++i)
            if (std::abs(v - kStreets[i]) <= kStreetHalfWidth + 1.0f) return i;
        return kNone;
    };
    // The street at the lower end of the 40-unit span holding v, or kNone beyond the grid's edge.
    auto index_below = [](float v) {
        for (int i = 0; i + 1 < kN; ++i)
            if (v >= kStreets[i] && v <= kStreets[i + 1]) return i;
        return kNone;
    };
    const int ix = index_near(p.x), iz = index_near(p.z);
    if (ix != kNone && iz != kNone) {
        out.nodes[0] = iz * kN + ix;
        out.cost[0] = length(flat(p - node(ix, iz)));
        out.count = 1;
        return out;
    }
    // For example (1, 0, 10) is near street 3 in x and in span 3 in z: it joins crossing 24 at
    // cost 10 and crossing 31 at cost 30, on segment 63.
    if (ix != kNone) {  // on a street along z
        if (int j = index_below(p.z); j != kNone) {
            out.nodes[0] = j * kN + ix, out.cost[0] = std::abs(p.z - kStreets[j]);
            out.nodes[1] = (j + 1) * kN + ix, out.cost[1] = std::abs(kStreets[j + 1] - p.z);
            out.count = 2;
            out.segment = segment_z(ix, j);
            return out;
        }
    }
    if (iz != kNone) {  // on a street along x
        if (int i = index_below(p.x); i != kNone) {
            out.nodes[0] = iz * kN + i, out.cost[0] = std::abs(p.x - kStreets[i]);
            out.nodes[1] = iz * kN + i + 1, out.cost[1] = std::abs(kStreets[i + 1] - p.x);
            out.count = 2;
            out.segment = segment_x(i, iz);
            return out;
        }
    }
    // Inside a block or beyond the grid: the straight distance to the nearest crossing is the
    // cost, and segment stays kNone.
    float best = 1e9f;
    for (int j = 0; j < kN; ++j)
        for (int i = 0; i < kN; ++i)
            if (float d = length(flat(p - node(i, j))); d < best)
                best = d, out.nodes[0] = j * kN + i, out.cost[0] = d, out.count = 1;
    return out;
}

// The map's icon in the colour its legend gives the current goal, when one is in range: with a
// hospital of every level on the map, the arrow alone may line up with the wrong one. `marks`
// says whether the map marks its goal at all.
std::optional<Vec3> marked_goal(const SceneObject& ambulance, bool& marks) {
    marks = false;
    const SceneObject* row = world().find_path("/HUD/Minimap/Legend/Current");
    const Image* mark = row ? row->get_component<Image>() : nullptr;
    SceneObject* hud = world().find_path("/HUD");
    const Minimap* map =
        hud && hud->active_in_hierarchy() ? hud->get_component_in_children<Minimap>() : nullptr;
    if (!mark || !map) return std::nullopt;
    marks = true;
    static std::vector<const MinimapItem*> icons;  // kept: no allocation per look
    map->visible(icons);
    const Vec3 at = ambulance.transform().position();
    for (const MinimapItem* icon : icons) {
        const Color c = icon->color, m = mark->color;
        if (std::abs(c.r - m.r) + std::abs(c.g - m.g) + std::abs(c.b - m.b) > 0.02f) continue;
        Vec2 p;
        if (!map->map_position(*icon, p)) continue;
        return Vec3{at.x + p.x * map->range, 0, at.z + p.y * map->range};
    }
    return std::nullopt;
}

}  // namespace

// Returns true once the goal is over, and only then are ok and line filled in. In scenes other
// than the two named here it just waits.
bool AmbulanceAutoplay::step(int64_t frame, const Say& say, bool& ok, std::string& line) {
    const std::string& scene = world().current_scene();
    if (scene == "Main_Menu") {
        // Set when Next is pressed on the last level. If the first level chosen was 2, three wins
        // are needed for ok.
        if (back_to_menu_) {
            // From where the save left off (level 0 on a fresh one) through the last, each won.
            ok = first_ && won_ == kLevels - *first_;
            line = "ambulance levels " + std::to_string(first_.value_or(kLevels)) + "-" +
                   std::to_string(kLevels - 1) + (ok ? " won" : " not all won") +
                   "; back on the menu with AmbulanceRescueUnlock " +
                   std::to_string(saved_values().get("AmbulanceRescueUnlock")) + ", Secore " +
                   std::to_string(saved_values().get("Secore"));
            return true;
        }
        menu_step(frame, say);
        return false;
    }
    if (scene == "Gameplay") return level_step(frame, say, ok, line);
    return false;
}

// Makes at most one press per call. The tests run from the last menu step back to the first, so
// when buttons of several steps are visible the furthest one wins.
void AmbulanceAutoplay::menu_step(int64_t frame, const Say& say) {
    // After play is pressed nothing more happens here until level_step sets menu_ back to
    // ToLevels.
    if ((acted_ && frame - *acted_ < kPressFrames) || menu_ == MenuPhase::Loading) return;
    // Stamped before looking, so a look that finds no button also waits kPressFrames.
    acted_ = frame;
    if (Button* play = visible_button("played_fn")) {
        say("plays with the skin shown");
        play->click();
        menu_ = MenuPhase::Loading;
    } else if (Button* select =
                   menu_ == MenuPhase::LevelChosen ? visible_button("LevelSlect") : nullptr) {
        say("confirms the ambulance level");
        select->click();
    } else if (ambulance_button(0)) {
        int pick = 0;  // the highest open one: where the last session left off
        for (int i = 0; i < kLevels; ++i)
            if (ambulance_button(i)) pick = i;
        say("chooses ambulance level " + std::to_string(pick));
        ambulance_button(pick)->click();
        // Kept from the first choice alone, because the final count of wins is measured from it.
        if (!first_) first_ = pick;
        level_ = pick;
        menu_ = MenuPhase::LevelChosen;
        tries_ = 0;
    } else if (Button* mode = visible_button("Mode", "AmbulanceRescue")) {
        say("chooses the AmbulanceRescue mode");
        mode->click();
    } else if (Button* menu_play = visible_button("Play")) {
        say("presses Play");
        menu_play->click();
    }
}

void AmbulanceAutoplay::release_all() {
    input().set_axis("Horizontal", 0);
    input().set_axis("Vertical", 0);
    // The button may have been let go already, so it is released only while still pressed. The
    // pointer is cleared either way, which lets set_brake press again.
    if (held_brake_ && held_brake_->is_pressed()) held_brake_->release();
    held_brake_ = nullptr;
}

bool AmbulanceAutoplay::level_step(int64_t frame, const Say& say, bool& ok, std::string& line) {
    menu_ = MenuPhase::ToLevels;
    Button* next = visible_button("OnClickFunction", "Next");
    Button* restart = next ? nullptr : visible_button("OnClickFunction", "Restart");
    if (next || restart) {
        if (!outcome_seen_) {
            outcome_seen_ = frame;
            release_all();
            ++tries_;
            const int64_t used = level_started_ ? frame - *level_started_ : 0;
            const int stars = stars_on_panel();
            say("ambulance level " + std::to_string(level_) + ": " + (next ? "won" : "failed") +
                " in " + seconds(used) + " s of " + std::to_string(limit_) + " s, try " +
                std::to_string(tries_) + ", " + std::to_string(crashes_) +
                (crashes_ == 1 ? " crash" : " crashes") +
                (next ? ", " + std::to_string(stars) + (stars == 1 ? " star" : " stars") : "") +
                (hospital_.empty() ? "" : ", to " + hospital_) + ", Secore " +
                std::to_string(saved_values().get("Secore")));
            if (next) ++won_;
        }
        if (frame - *outcome_seen_ < kPanelFrames) return false;
        outcome_seen_.reset();
        level_started_.reset();
        siren_pressed_ = false;
        if (next) {
            say("presses Next");
            next->click();
            if (level_ + 1 >= kLevels) back_to_menu_ = true;
            ++level_;
            blocked_.clear();  // a new level: its streets as yet unseen (a retry remembers them)
            tries_ = 0;
        } else {
            if (tries_ >= kMaxTries) {
                ok = false;
                line = "ambulance level " + std::to_string(level_) + " not won in " +
                       std::to_string(kMaxTries) + " tries";
                return true;
            }
            say("presses Restart");
            restart->click();
        }
        return false;
    }
    if (Button* skip = visible_button("SkipScene")) {
        say("skips the cut scene");
        skip->click();
        return false;
    }
    if (Button* confirm = visible_button("InstructionOk")) {
        say("confirms the briefing");
        confirm->click();
        level_started_ = frame;
        limit_ = 0;
        crashes_ = 0;
        hospital_.clear();
        route_.clear();
        // A new start: nothing held it up yet (the last try's backing-up is not this one's).
        stuck_since_.reset();
        reverse_until_.reset();
        held_on_ = -1;
        return false;
    }
    if (!level_started_) return false;
    if (limit_ == 0) limit_ = clock_seconds();  // the HUD's first frame shows the full time
    drive(frame, say);
    return false;
}

// Road works come to light as the streets come into view: a barrier is something solid standing
// in a street that the camera sees with nothing in between. True when one was found.
bool AmbulanceAutoplay::look_for_barriers(Vec3 at) {
    if (blocked_.size() != static_cast<size_t>(kSegments)) blocked_.assign(kSegments, kClear);
    const Camera* cam = Camera::current();
    if (!cam) return false;
    static std::vector<Collider*> hits;  // kept: no allocation per look
    bool found = false;
    auto check = [&](int segment, Vec3 a, Vec3 b) {
        if (blocked_[segment] != kClear) return;  // a jam's cars are known from the map
        for (float t : {0.25f, 0.5f, 0.75f}) {
            const Vec3 p = a + (b - a) * t;
            if (length(flat(p - at)) > kSightRange) continue;
            physics().overlap_sphere({p.x, 1.2f, p.z}, 1.0f, hits);
            for (Collider* c : hits) {
                // Cars and the ambulance are bodies; barriers are not.
                if (c->body() || !is_in_sight(*cam, c->object(), {p.x, 1.2f, p.z})) continue;
                blocked_[segment] = kBarrier;
                found = true;
                return;
            }
        }
    };
    for (int j = 0; j < kN; ++j)
        for (int i = 0; i + 1 < kN; ++i) check(segment_x(i, j), node(i, j), node(i + 1, j));
    for (int i = 0; i < kN; ++i)
        for (int j = 0; j + 1 < kN; ++j) check(segment_z(i, j), node(i, j), node(i, j + 1));
    return found;
}

// Jams show on the map in their own colour as soon as they are in its range, and leave it when
// they clear: the streets they stand in are marked and freed again from it. True on a change.
bool AmbulanceAutoplay::look_for_jams(Vec3 at, const Say& say) {
    if (blocked_.size() != static_cast<size_t>(kSegments)) blocked_.assign(kSegments, kClear);
    SceneObject* hud = world().find_path("/HUD");
    const Minimap* map =
        hud && hud->active_in_hierarchy() ? hud->get_component_in_children<Minimap>() : nullptr;
    if (!map) return false;
    static std::vector<const MinimapItem*> icons;  // kept: no allocation per look
    map->visible(icons);
    for (uint8_t& b : blocked_)
        if (b == kJam) b = kJamToConfirm;  // still there unless the map no longer shows it
    bool changed = false;
    for (const MinimapItem* icon : icons) {
        Vec2 p;
        if (icon->icon != kJamIcon || !map->map_position(*icon, p)) continue;
        const int segment = join({at.x + p.x * map->range, 0, at.z + p.y * map->range}).segment;
        if (segment == kNone || blocked_[segment] == kBarrier) continue;
        if (blocked_[segment] == kClear) {
            say("sees a jam on the map");
            changed = true;
        }
        blocked_[segment] = kJam;
    }
    for (int segment = 0; segment < kSegments; ++segment) {
        uint8_t& b = blocked_[segment];
        if (b != kJamToConfirm) continue;
        // Gone from the map while the map still reaches it: it has cleared.
        if (length(flat(segment_middle(segment) - at)) > map->range * 0.9f) {
            b = kJam;
            continue;
        }
        b = kClear;
        say("sees a jam has cleared");
        changed = true;
    }
    return changed;
}

int street_segment_at(Vec3 p) { return join(p).segment; }

bool AmbulanceAutoplay::plan(Vec3 from, Vec3 to, std::vector<Vec3>& route) const {
    return plan_streets(from, to, blocked_, route);
}

bool plan_streets(Vec3 from, Vec3 to, const std::vector<uint8_t>& known, std::vector<Vec3>& route) {
    route.clear();
    const Join a = join(from), b = join(to);
    if (a.segment != kNone && a.segment == b.segment) {
        route.push_back(flat(to));
        return true;
    }
    constexpr int kNodes = kN * kN;
    std::array<float, kNodes> dist;
    std::array<int, kNodes> prev;
    std::array<bool, kNodes> done{};
    dist.fill(1e9f);
    prev.fill(kNone);
    for (int k = 0; k < a.count; ++k) dist[a.nodes[k]] = std::min(dist[a.nodes[k]], a.cost[k]);
    for (;;) {
        int u = kNone;
        for (int n = 0; n < kNodes; ++n)
            if (!done[n] && dist[n] < 1e8f && (u == kNone || dist[n] < dist[u])) u = n;
        if (u == kNone) break;
        done[u] = true;
        const int i = u % kN, j = u / kN;
        auto relax = [&](int v, int segment) {
            const uint8_t seen =
                known.size() == static_cast<size_t>(kSegments) ? known[segment] : kClear;
            if (seen == kBarrier) return;
            const float cost = kStreetLength + (seen == kJam ? kJamCost : 0.0f);
            if (dist[u] + cost < dist[v]) dist[v] = dist[u] + cost, prev[v] = u;
        };
        if (i + 1 < kN) relax(u + 1, segment_x(i, j));
        if (i > 0) relax(u - 1, segment_x(i - 1, j));
        if (j + 1 < kN) relax(u + kN, segment_z(i, j));
        if (j > 0) relax(u - kN, segment_z(i, j - 1));
    }
    int end = kNone;
    float best = 1e9f;
    for (int k = 0; k < b.count; ++k)
        if (float d = dist[b.nodes[k]] + b.cost[k]; d < best) best = d, end = b.nodes[k];
    if (end == kNone) return false;
    for (int n = end; n != kNone; n = prev[n]) route.insert(route.begin(), node(n % kN, n / kN));
    route.push_back(flat(to));
    return true;
}

void AmbulanceAutoplay::drive(int64_t frame, const Say& say) {
    SceneObject* ambulance = world().find_with_tag("Player");
    if (!ambulance) return;
    if (!siren_pressed_) {
        if (Button* siren = visible_button("Siren")) {
            say("switches the siren on");
            siren->click();
            siren_pressed_ = true;
        }
    }
    // The notices tell what a crash into traffic or a red light cost.
    const SceneObject* notice = world().find_path("/AmbulanceRescue/DriveHud/Crash");
    const bool crash = notice && notice->active_in_hierarchy();
    if (crash && !crash_shown_) {
        ++crashes_;
        say("crashes into a car: " + notice->get_component<Text>()->text);
    }
    crash_shown_ = crash;
    const SceneObject* red = world().find_path("/AmbulanceRescue/DriveHud/RedLight");
    const bool ran_red = red && red->active_in_hierarchy();
    if (ran_red && !red_shown_) say("runs a red light: " + red->get_component<Text>()->text);
    red_shown_ = ran_red;
    // The bay's notice names the hospital while the patient is carried in.
    if (const SceneObject* line = world().find_path("/AmbulanceRescue/DriveHud/Notice")) {
        const Text* text = line->get_component<Text>();
        static constexpr std::string_view kInto = "Carrying the patient into ";
        if (text && line->active_in_hierarchy() && text->text.starts_with(kInto)) {
            const size_t end = text->text.rfind(' ');
            const std::string_view name =
                std::string_view(text->text).substr(kInto.size(), end - kInto.size());
            if (name != hospital_) {
                hospital_ = std::string(name);
                say("carries the patient into " + hospital_);
            }
        }
    }
    if (frame - *level_started_ < 5) return;  // the layout's barriers settle in first
    Button* brake = visible_button("Brake");
    auto set_brake = [&](bool on) {
        if (on && !held_brake_ && brake) {
            brake->press();
            held_brake_ = brake;
        } else if (!on && held_brake_) {
            if (held_brake_->is_pressed()) held_brake_->release();
            held_brake_ = nullptr;
        }
    };
    const Transform& t = ambulance->transform();
    const Vec3 at = flat(t.position());
    Vec3 fwd = flat(t.forward());
    fwd = length(fwd) > 1e-4f ? normalized(fwd) : Vec3::forward();
    const RigidBody* body = ambulance->get_component<RigidBody>();
    const float speed = body ? dot(body->velocity(), fwd) : 0.0f;

    // The arrow over the ambulance and the map lead to the goal.
    const std::optional<Vec3> arrow = arrow_on_screen(*ambulance);
    if (!arrow) {  // nothing to drive to, or there: stand
        input().set_axis("Vertical", 0);
        input().set_axis("Horizontal", 0);
        set_brake(true);
        return;
    }
    // Beyond the map's range the arrow alone tells the way: a crossing far along it.
    bool marks = false;
    std::optional<Vec3> icon = marked_goal(*ambulance, marks);
    if (!marks) icon = goal_on_screen(*ambulance, *arrow);
    Vec3 target = icon ? flat(*icon) : at + *arrow * kFarHeading;
    if (!icon) {
        const Join far = join(target);
        target = node(far.nodes[0] % kN, far.nodes[0] / kN);
        if (far.count == 2 && far.cost[1] < far.cost[0])
            target = node(far.nodes[1] % kN, far.nodes[1] / kN);
    }
    const bool looks = frame % kLookFrames == 0;
    const bool jams_changed = looks && look_for_jams(at, say);
    const bool barrier_seen = looks && look_for_barriers(at);
    if (barrier_seen) say("sees road works ahead");
    if (barrier_seen || jams_changed || length(target - planned_goal_) > kReplanMove ||
        !planned_at_ || frame - *planned_at_ > 120 || route_.empty()) {
        plan(at, target, route_);
        planned_goal_ = target;
        planned_at_ = frame;
    }
    while (route_.size() > 1 && length(route_.front() - at) < kWaypointReach)
        route_.erase(route_.begin());
    if (route_.empty()) return;

    // Backing out of a wall: a person reverses a little with the wheels the other way.
    if (reverse_until_ && frame < *reverse_until_) {
        set_brake(false);
        input().set_axis("Vertical", -1);
        input().set_axis("Horizontal", reverse_steer_);
        return;
    }

    const Vec3 aim = route_.front();
    const Vec3 to = aim - at;
    const float d = length(to);
    const Vec3 dir = d > 1e-4f ? to * (1.0f / d) : fwd;
    const float angle = std::atan2(cross(fwd, dir).y, dot(fwd, dir));
    const bool is_last = route_.size() == 1;
    float desired = kTopSpeed;
    if (is_last) {
        desired = std::sqrt(2.0f * kSlowing * std::max(0.0f, d - 1.5f));
        if (d < 3.0f) desired = 0.0f;
    } else {
        const Vec3 after = route_[1] - aim;
        const float turn = std::acos(std::clamp(dot(dir, normalized(after)), -1.0f, 1.0f));
        const float corner = turn > 0.5f ? kCornerSpeed : kTopSpeed;
        desired = std::sqrt(corner * corner + 2.0f * kSlowing * std::max(0.0f, d - kWaypointReach));
    }
    desired = std::min(desired, kTopSpeed);
    if (std::abs(angle) > 0.5f) desired = std::min(desired, 6.0f);
    // A red lamp over the next crossing: stop short of it, unless it is too late to.
    if (!is_last) {
        for (const AmbulanceLight* light : AmbulanceLight::live()) {
            if (length(flat(light->object().transform().position()) - aim) > 2.0f) continue;
            const float room = d - kStopLine;
            if (light->Red->active_self() && room > -1.5f) {
                desired = std::min(desired, room < 0.5f ? 0.0f : std::sqrt(2.0f * kSlowing * room));
                if (std::abs(speed) < 0.5f && !waits_at_red_) say("waits at a red light");
                waits_at_red_ = std::abs(speed) < 0.5f;
            } else {
                waits_at_red_ = false;
            }
            break;
        }
    }

    // A goal behind: turn round by backing up with the wheels the other way.
    if (std::abs(angle) > 1.7f && d > 3.0f) {
        if (speed > 1.0f) {
            set_brake(true);
            input().set_axis("Vertical", 0);
        } else {
            set_brake(false);
            input().set_axis("Vertical", -0.8f);
            input().set_axis("Horizontal", angle > 0 ? -1.0f : 1.0f);
        }
        stuck_since_.reset();
        return;
    }
    input().set_axis("Horizontal", std::clamp(angle * 2.5f, -1.0f, 1.0f));
    if (desired < 0.5f || speed > desired + 2.0f) {
        input().set_axis("Vertical", 0);
        set_brake(true);
    } else {
        set_brake(false);
        input().set_axis("Vertical", speed < desired - 0.5f ? 1.0f : 0.3f);
    }
    // Pressing on and getting nowhere: against a wall or a car.
    if (desired > 2.0f && std::abs(speed) < 0.5f) {
        if (!stuck_since_) stuck_since_ = frame;
        if (frame - *stuck_since_ > 45) {
            say("backs up");
            reverse_until_ = frame + 50;
            reverse_steer_ = angle > 0 ? -1.0f : 1.0f;
            stuck_since_.reset();
            // Held twice at one place (a car stuck at road works, a jam in a crossing): a
            // person tries another way round it, unless the goal lies there.
            const Join ahead = join(at + fwd * 8.0f);
            const int place = ahead.segment != kNone ? ahead.segment : kSegments + ahead.nodes[0];
            if (place == held_on_ && blocked_.size() == static_cast<size_t>(kSegments)) {
                say("tries another way");
                const int goal_segment = join(planned_goal_).segment;
                auto close = [&](int segment) {
                    if (segment != goal_segment) blocked_[segment] = kBarrier;
                };
                // The crossing ahead: the one it stands before, or the far end of its street.
                int crossing = ahead.nodes[0];
                if (ahead.segment != kNone) {
                    close(ahead.segment);
                    const Vec3 end = node(ahead.nodes[1] % kN, ahead.nodes[1] / kN);
                    if (dot(end - at, fwd) > 0) crossing = ahead.nodes[1];
                }
                {  // every street into it: the way on is round it
                    const int i = crossing % kN, j = crossing / kN;
                    if (i > 0) close(segment_x(i - 1, j));
                    if (i + 1 < kN) close(segment_x(i, j));
                    if (j > 0) close(segment_z(i, j - 1));
                    if (j + 1 < kN) close(segment_z(i, j));
                }
                route_.clear();
            }
            held_on_ = place;
        }
    } else {
        stuck_since_.reset();
    }
}

}  // namespace sky
