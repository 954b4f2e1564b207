// The levels' autoplayer in the rescues that the arrow alone does not play: a person up at a
// window or hanging high over the street, whom a player flies up to (the arrow on screen points
// up at them), and a vehicle running away down a street, whom a player gets ahead of and stands
// in front of. Read from the screen as the rest of the autoplayer reads it: the guide arrow's
// direction and tilt, the map's icons, the hero and the camera's view.
#include <algorithm>
#include <cmath>
#include <vector>

#include "app/autoplay.hpp"
#include "level/ArrowController.hpp"
#include "platform/input.hpp"
#include "platform/packages/character.hpp"
#include "platform/packages/minimap.hpp"
#include "platform/render.hpp"
#include "platform/scene.hpp"
#include "platform/ui.hpp"

namespace sky {

namespace {
constexpr float kHighGoal = 4.5f;           // a goal this high over the street is flown up to
constexpr float kOverhead = 0.7f;           // the arrow this steeply up: the goal is right above
constexpr float kHover = 0.9f;              // this near a goal in the air, the hero hovers
constexpr float kPitchGain = 3.0f;          // stick per radian the view is off the way up or down
constexpr float kMovingSpeed = 5.0f;        // units per second: a goal this fast drives away
constexpr float kJumpSpeed = 30.0f;         // faster: the arrow moved on to another goal
constexpr float kSameWay = 0.95f;           // two judgements this alike say it keeps its way
constexpr int64_t kTrackFrames = 30;        // its motion is judged over this many frames
constexpr float kLineClear = 6.0f;          // a map icon this near its line lies on its way
constexpr float kStandOff = 20.0f;          // stand this far before the end of its way
constexpr float kUnderfoot = 1.0f;          // a map icon this near a place is that place's
constexpr const char* kThugIcon = "enemy";  // the map's mark of a thug, a drone, the boss
constexpr float kLeadWithoutEnd = 50.0f;    // or this far ahead of it, no end on the map

Vec3 flat(Vec3 v) { return {v.x, 0.0f, v.z}; }

// The shown map icons, where they are in the world (on the hero's level), with their kinds.
struct Icon {
    Vec3 at;
    const MinimapItem* item;
};
void icons_on_map(const Vec3& at, std::vector<Icon>& out) {
    out.clear();
    SceneObject* hud = world().find_path("/HUD");
    if (!hud || !hud->active_in_hierarchy()) return;
    const Minimap* map = hud->get_component_in_children<Minimap>();
    if (!map) return;
    static std::vector<const MinimapItem*> icons;  // kept: no allocation per frame
    map->visible(icons);
    for (const MinimapItem* icon : icons) {
        Vec2 p;
        if (map->map_position(*icon, p))
            out.push_back({{at.x + p.x * map->range, at.y, at.z + p.y * map->range}, icon});
    }
}
}  // namespace

bool Autoplayer::rescue_step(const Sight& sight) {
    const Vec3 at = sight.at;
    // A goal that drives away: met ahead of it, in its way. Judged by its icon on the map, not
    // by a heading taken the arrow's way while the goal is off the map.
    std::optional<Vec3> icon =
        sight.has_arrow ? goal_on_screen(*sight.hero, sight.arrow) : std::nullopt;
    static std::vector<Icon> icons;  // kept: no allocation per frame
    icons_on_map(at, icons);
    // A thug, a drone or the boss moves too, but fast on foot or in the air is no runaway.
    if (icon && !runaway_.is_running) {
        const Vec3 there = *icon;
        for (const Icon& i : icons)
            if (i.item->icon == kThugIcon && length(flat(i.at - there)) < kUnderfoot) icon.reset();
    }
    if (icon || runaway_.is_running) {
        const Vec3 goal = icon.value_or(runaway_.seen);
        if (!runaway_.seen_at || frames_ - *runaway_.seen_at >= kTrackFrames) {
            if (runaway_.seen_at) {
                const float secs = static_cast<float>(frames_ - *runaway_.seen_at) / 60.0f;
                const Vec3 moved = flat(goal - runaway_.seen);
                const float speed = length(moved) / secs;
                // Twice in a row faster than anyone runs, the same way, and no jump (the arrow
                // moving on to the next goal): it drives.
                const bool drives = speed > kMovingSpeed && speed < kJumpSpeed;
                const Vec3 way = drives ? normalized(moved) : Vec3{};
                if (drives && runaway_.is_moving && dot(way, runaway_.heading) > kSameWay)
                    runaway_.is_running = true;
                runaway_.is_moving = drives;
                runaway_.heading = way;
            }
            runaway_.seen = goal;
            runaway_.seen_at = frames_;
        }
        if (runaway_.is_running) {
            if (!runaway_.stand) {
                // Where its way ends: an icon on the map ahead of it on its line.
                float best = 0;
                for (const Icon& i : icons) {
                    const Vec3 d = flat(i.at - goal);
                    const float along = dot(d, runaway_.heading);
                    const float across = length(d - runaway_.heading * along);
                    if (along > kStandOff * 1.5f && across < kLineClear && along > best) {
                        best = along;
                        runaway_.stand = goal + runaway_.heading * (along - kStandOff);
                    }
                }
                if (!runaway_.stand) runaway_.stand = goal + runaway_.heading * kLeadWithoutEnd;
                runaway_.stand->y = 0;
                say("gets ahead of the runaway");
            }
            steer(sight, *runaway_.stand, false);
            return true;
        }
    }
    // A goal up in the air: the arrow's tilt and the map's distance tell how high it is.
    const SceneObject& hero = *sight.hero;
    const auto* arrow = hero.get_component_in_children<ArrowController>();
    if (!arrow || !arrow->object().active_in_hierarchy()) return false;
    const Vec3 f = arrow->transform().forward();
    const Vec3 from = arrow->transform().position();
    const float across = length(flat(f));
    std::optional<Vec3> high;
    if (icon && across > 1e-3f) {  // its icon on the map: how far; the arrow's tilt: how high
        const float d = length(flat(*icon - from));
        const float y = from.y + d * f.y / across;
        if (y > kHighGoal) high = Vec3{icon->x, y, icon->z};
    } else if (!sight.has_arrow && f.y > kOverhead) {
        high = at + Vec3{0, 3.0f, 0};  // right above: straight up
    }
    if (high) {
        high_goal_ = high;
    } else if (sight.has_arrow && !icon && high_goal_ && visible_button("flyNot")) {
        high = high_goal_;  // beside it in the air, its icon underfoot: stay up there with it
    }
    if (!high) return false;
    if (!visible_button("flyNot")) {
        steer(sight, *high, false);  // on foot: a take-off for a goal above
        return true;
    }
    fly_to(sight, *high);
    return true;
}

void Autoplayer::fly_to(const Sight& sight, Vec3 target) {
    release_fly();
    set_stick("Horizontal", 0);
    set_stick("Vertical", 0);
    if (hover_while_lift_settles()) return;
    const Vec3 to = target - sight.at;
    const float dist = length(to);
    const float ground = length(flat(to));
    // The flight goes down the camera's view: raise or lower the view to the way to the goal.
    float pitch_now = 0;
    if (const Camera* cam = Camera::current())
        pitch_now = std::asin(std::clamp(cam->transform().forward().y, -1.0f, 1.0f));
    const float pitch_wanted = std::atan2(to.y, std::max(ground, 0.5f));
    set_stick("LookVertical", std::clamp((pitch_wanted - pitch_now) * kPitchGain, -1.0f, 1.0f));
    Vec3 fwd = flat(sight.hero->transform().forward());
    fwd = length(fwd) > 1e-4f ? normalized(fwd) : Vec3::forward();
    float angle = 0;
    if (ground > 0.5f) {
        const Vec3 dir = normalized(flat(to));
        angle = std::atan2(cross(fwd, dir).y, dot(fwd, dir));
    }
    set_stick("Horizontal_1", std::clamp(angle * 2.0f, -1.0f, 1.0f));
    const bool aimed = std::abs(angle) < 0.6f && std::abs(pitch_wanted - pitch_now) < 0.5f;
    set_stick("Vertical_1", dist > kHover && aimed ? std::clamp(dist / 6.0f, 0.15f, 1.0f) : 0.0f);
}

}  // namespace sky
