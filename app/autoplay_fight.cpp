// The fight as a person plays it. What it reads is on screen: a thug's flash and raised fist, the
// boss's, a drone's red light and its shot. It answers a told blow after its reaction time: a
// thug's with a block held until the swing is past, the boss's rush or throw with a dodge (they
// go where the hero stood), a drone's shot with a block; and a drone within the laser's reach is
// turned to and lasered, the one power that reaches it.
#include <algorithm>
#include <cmath>
#include <vector>

#include "app/autoplay.hpp"
#include "level/BossFight.hpp"
#include "level/Drone.hpp"
#include "platform/input.hpp"
#include "platform/packages/character.hpp"
#include "platform/physics.hpp"
#include "platform/render.hpp"
#include "platform/ui.hpp"

namespace sky {

namespace {
constexpr int64_t kExpertReaction = 12;  // frames from seeing a tell to answering it (0.2 s)
constexpr int64_t kNoviceReaction = 22;  // a first-time player's (about 0.37 s)
constexpr int64_t kBlockAfter = 10;      // the block is held this long past the last tell seen
constexpr int64_t kDodgeRest = 30;       // frames between two dodges
constexpr float kThreatRadius = 24.0f;   // told blows and drones this near are watched
constexpr float kMeleeWatch = 3.5f;      // a thug's tell matters this near
constexpr float kLaserReach = 10.5f;     // a drone this near is in the beam's reach
constexpr float kLaserAim = 0.12f;       // radians off the facing the beam still meets it
constexpr float kFaceTurn = 0.6f;        // radians: flat out turning past this

enum ThreatKind { kNone = 0, kThugBlow = 1, kBossMove = 2, kDroneShot = 3 };

Vec3 ground(Vec3 v) { return {v.x, 0.0f, v.z}; }

// The signed angle from the hero's facing to `to` on the ground.
float facing_angle(const SceneObject& hero, Vec3 to) {
    Vec3 f = ground(hero.transform().forward());
    to = ground(to);
    if (length(f) < 1e-4f || length(to) < 1e-4f) return 0.0f;
    f = normalized(f);
    to = normalized(to);
    return std::atan2(cross(f, to).y, dot(f, to));
}

// Seen: right beside the hero, or through the camera with nothing solid in between.
bool shows(const SceneObject& thing, Vec3 point, float d) {
    const Camera* cam = Camera::current();
    return d < 3.0f || (cam && is_in_sight(*cam, thing, point));
}
}  // namespace

void Autoplayer::fight_release() {
    if (fight_.held_block && fight_.held_block->is_pressed()) fight_.held_block->release();
    if (fight_.held_laser && fight_.held_laser->is_pressed()) fight_.held_laser->release();
    fight_ = FightHands{};
}

bool Autoplayer::fight_step(const Sight& sight) {
    const SceneObject& hero = *sight.hero;
    const Vec3 at = sight.at;
    // What is told around the hero now, and the drone nearest in view.
    static std::vector<Collider*> near;  // kept: no allocation per frame
    physics().overlap_sphere(at + Vec3{0, 1, 0}, kThreatRadius, near, false);
    int kind = kNone;
    const void* move = nullptr;  // which told move it is, to answer it once
    const Drone* drone = nullptr;
    float drone_distance = 0;
    for (Collider* c : near) {
        const SceneObject& o = c->object();
        const Vec3 there = o.transform().position();
        const float d = length(ground(there - at));
        if (const auto* boss = o.get_component<BossFight>()) {
            if (boss->is_telling() && shows(o, there + Vec3{0, 1.5f, 0}, d)) {
                kind = kBossMove;
                move = boss;
            }
            continue;
        }
        if (const auto* ai = o.get_component<EnemyAI>()) {
            if (kind == kNone && ai->enabled() && d < kMeleeWatch && ai->tell &&
                ai->tell->active_in_hierarchy() && shows(o, there + Vec3{0, 1.2f, 0}, d))
                kind = kThugBlow;
            continue;
        }
        if (const auto* dr = o.get_component<Drone>()) {
            if (dr->state() == Drone::State::Down) continue;
            const float dd = distance(there, at);
            if (!shows(o, there, dd)) continue;
            if (!drone || dd < drone_distance) {
                drone = dr;
                drone_distance = dd;
            }
            if (kind == kNone && dr->is_shot_flying()) kind = kDroneShot;
        }
    }

    // A told blow is answered a reaction time after it was first seen.
    if (kind != kNone) {
        if (!fight_.threat_since || fight_.threat_kind != kind) {
            fight_.threat_since = frames_;
            fight_.threat_kind = kind;
        }
        fight_.threat_gone = frames_;
    } else if (fight_.threat_since && frames_ - fight_.threat_gone > kBlockAfter) {
        fight_.threat_since.reset();
        fight_.threat_kind = kNone;
    }
    const int64_t reaction = is_novice ? kNoviceReaction : kExpertReaction;
    const bool answers =
        fight_.threat_since && kind != kNone && frames_ - *fight_.threat_since >= reaction;
    if (answers && kind == kBossMove && fight_.answered != move &&
        (!fight_.dodged || frames_ - *fight_.dodged > kDodgeRest)) {
        if (Button* d = visible_button("dodge")) {
            say("dodges the boss");
            d->press();
            d->release();
            fight_.dodged = frames_;
            fight_.answered = move;
        }
    }
    if (kind != kBossMove) fight_.answered = nullptr;
    const bool wants_block =
        fight_.threat_since &&
        (kind == kThugBlow || kind == kDroneShot || fight_.threat_kind == kThugBlow ||
         fight_.threat_kind == kDroneShot) &&
        (answers || !kind);
    if (wants_block && !fight_.held_block) {
        if (Button* b = visible_button("block")) {
            say(fight_.threat_kind == kDroneShot ? "blocks a shot" : "blocks");
            b->press();
            fight_.held_block = b;
        }
    } else if (!fight_.threat_since && fight_.held_block) {
        if (fight_.held_block->is_pressed()) fight_.held_block->release();
        fight_.held_block = nullptr;
    }

    // A drone in reach: face it and hold the laser on it.
    if (!drone || drone_distance > kThreatRadius) {
        if (fight_.held_laser) {
            if (fight_.held_laser->is_pressed()) fight_.held_laser->release();
            fight_.held_laser = nullptr;
        }
        return false;
    }
    const Vec3 to = drone->transform().position() - at;
    const float angle = facing_angle(hero, to);
    const bool in_reach = drone_distance < kLaserReach && std::abs(angle) < kLaserAim;
    if (in_reach && !fight_.held_laser) {
        if (Button* l = visible_button("LazerOn")) {
            say("lasers a drone");
            l->press();
            fight_.held_laser = l;
        }
    } else if (!in_reach && fight_.held_laser) {
        if (fight_.held_laser->is_pressed()) fight_.held_laser->release();
        fight_.held_laser = nullptr;
    }
    if (visible_button("flyNot")) {
        // In the air: hover and turn to it; the flight's own steering waits.
        set_stick("Horizontal_1", std::clamp(angle / kFaceTurn, -1.0f, 1.0f));
        set_stick("Vertical_1", drone_distance > kLaserReach ? 0.4f : 0.0f);
        set_stick("LookVertical", 0);
        return true;
    }
    // On foot: a small push toward it turns the hero to face it.
    Vec3 cf = Vec3::forward();
    if (Camera* cam = Camera::current()) cf = ground(cam->transform().forward());
    cf = length(cf) > 1e-4f ? normalized(cf) : Vec3::forward();
    const Vec3 cr = normalized(cross(Vec3::up(), cf));
    const Vec3 dir = length(ground(to)) > 1e-3f ? normalized(ground(to)) : cf;
    const float push = drone_distance > kLaserReach ? 0.6f : 0.25f;
    if (has_turning_controls()) {
        set_stick("Horizontal", std::clamp(angle / kFaceTurn, -1.0f, 1.0f));
        set_stick("Vertical", drone_distance > kLaserReach && std::abs(angle) < 0.5f ? 0.6f : 0.0f);
    } else {
        set_stick("Horizontal", dot(dir, cr) * push);
        set_stick("Vertical", dot(dir, cf) * push);
    }
    return true;
}

}  // namespace sky
