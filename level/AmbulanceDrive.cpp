#include "level/AmbulanceDrive.hpp"

#include <algorithm>
#include <cmath>

#include "level/avoidtrafic.hpp"
#include "missions/LevelOutcome.hpp"
#include "platform/input.hpp"
#include "platform/packages/path_follower.hpp"
#include "platform/time.hpp"

namespace sky {

namespace {

constexpr float kDeadZone = 0.05f;
constexpr float kRolling = 3.0f;        // units per second squared, no pedal
constexpr float kFullGripSpeed = 4.0f;  // below this the wheels turn it less
constexpr float kKnocked = 1.5f;        // units per second off its own speed: something hit it
// What it ran into is probed for by two spheres at the front corners, clear of the street.
constexpr float kProbeAhead = 2.5f;    // units from the middle along the nose
constexpr float kProbeSide = 0.9f;     // units to either side
constexpr float kProbeRadius = 0.8f;   // units: reaching just past the bumper and the flanks
constexpr float kSlideShare = 0.25f;   // of the drive left along a wall, at least, to slide on it
constexpr float kSlideSeconds = 0.2f;  // game seconds it keeps probing once it slides

float toward(float v, float target, float step) {
    return v < target ? std::min(v + step, target) : std::max(v - step, target);
}

Vec3 flat_forward(const Transform& t) {
    Vec3 f = t.forward();
    f.y = 0;
    return length(f) > 1e-4f ? normalized(f) : Vec3::forward();
}

}  // namespace

void AmbulanceDrive::on_start() {
    body_.reset(&object().require_component<RigidBody>("AmbulanceDrive"),
                "RigidBody (on the ambulance)");
}

void AmbulanceDrive::on_physics_step() {
    RigidBody& body = *body_;
    Transform& t = object().transform();
    const float dt = world().fixed_step;
    const float pedal = input().axis("Vertical");
    const float steer = input().axis("Horizontal");
    const Vec3 velocity = body.velocity();
    Vec3 forward = flat_forward(t);
    // The speed it drives at, unless the body really goes much slower or faster along its nose:
    // a wall or a car has taken its share (the street's own drag is not felt). Sliding along a
    // wall it keeps its own speed: the wall takes only the share that points into it, below.
    float v = speed_;
    if (const float real = dot(velocity, forward);
        sliding_for_ <= 0 && std::abs(real - v) > kKnocked)
        v = real;
    if (is_braking_) {
        v = toward(v, 0, brakeDeceleration * dt);
    } else if (pedal > kDeadZone) {
        v = v < -0.5f ? toward(v, 0, brakeDeceleration * dt)
                      : std::min(v + acceleration * pedal * dt, std::max(v, maxSpeed * pedal));
        if (v > maxSpeed * pedal) v = toward(v, maxSpeed * pedal, kRolling * dt);
    } else if (pedal < -kDeadZone) {
        v = v > 0.5f ? toward(v, 0, brakeDeceleration * -pedal * dt)
                     : std::max(v + acceleration * pedal * dt, -reverseSpeed * -pedal);
    } else {
        v = toward(v, 0, kRolling * dt);
    }
    // Steering turns it by how fast the wheels roll; reversing turns it the other way.
    const float grip = std::clamp(std::abs(v) / kFullGripSpeed, 0.0f, 1.0f);
    const float turn = steer * turnSpeed * dt * grip * (v < 0 ? -1.0f : 1.0f);
    if (std::abs(turn) > 1e-5f) {
        t.set_rotation(normalized(Quat::angle_axis(turn, Vec3::up()) * t.rotation()));
        forward = flat_forward(t);
    }
    speed_ = v;
    // Something took last step's drive: if it is a building's wall or corner at the nose, drive
    // along it, not into it, so the van slides off what it meets at an angle rather than stand
    // wedged against it with the throttle held.
    Vec3 drive = forward * v;
    const Vec3 lost = driven_ - Vec3{velocity.x, 0, velocity.z};
    sliding_for_ -= dt;
    if (sliding_for_ > 0 || (length(lost) > kKnocked && dot(drive, lost) > 0)) {
        // Two probes, one at each front corner, where a wall met at an angle first touches.
        const Vec3 side = cross(Vec3::up(), forward) * kProbeSide;
        const Vec3 nose = t.position() + forward * kProbeAhead + Vec3{0, kProbeRadius + 0.4f, 0};
        Vec3 out{};
        for (const Vec3& probe : {nose + side, nose - side})
            out = out + physics().push_out({.centre = probe, .radius = kProbeRadius}) - probe;
        out.y = 0;
        sliding_for_ = 0;
        if (length(out) > 1e-4f) {
            const Vec3 away = normalized(out);
            const float into = dot(drive, away);
            const Vec3 along = drive - away * into;
            // Met nearly head-on there is nothing to slide along: it stops, as before.
            if (into < 0 && length(along) > kSlideShare * length(drive)) {
                drive = along;
                sliding_for_ = kSlideSeconds;
            }
        }
    }
    driven_ = drive;
    body.set_velocity(drive + Vec3{0, velocity.y, 0});
}

void AmbulanceDrive::on_frame() {
    if (!is_siren_on_) return;
    flash();
    const Transform& t = object().transform();
    const Vec3 at = t.position();
    const Vec3 forward = flat_forward(t);
    const Vec3 right = cross(Vec3::up(), forward);
    for (avoidtrafic* car : avoidtrafic::live()) {
        const Vec3 to = car->car_position() - at;
        const float ahead = dot(to, forward);
        const float side = dot(to, right);
        if (ahead < 1.0f || ahead > sirenReach || std::abs(side) > 7.0f) continue;
        // Away from the ambulance's line; a car dead ahead takes the kerb on the right.
        car->give_way(side >= 0 ? right : right * -1.0f);
    }
}

// The lamps under SirenLights take turns, odd ones with even ones, so the bar flashes blue and
// red; a single lamp just stays lit.
void AmbulanceDrive::flash() {
    const std::vector<SceneObject*>& lamps = SirenLights->children();
    if (lamps.size() < 2) return;
    const double period = std::max(0.02, 2.0 * static_cast<double>(flashSeconds));
    const bool evens = std::fmod(time().game_time() - siren_at_, period) < period / 2;
    for (size_t i = 0; i < lamps.size(); ++i)
        if (const bool lit = (i % 2 == 0) == evens; lamps[i]->active_self() != lit)
            lamps[i]->set_active(lit);
}

void AmbulanceDrive::on_collision_enter(Collider& other) {
    if (!other.object().get_component<PathFollower>()) return;  // only traffic costs time
    if (LevelOutcome::state() != LevelOutcome::State::Playing) return;
    if (time().game_time() - crash_at_ < kCrashPause) return;  // one crash, however it scrapes on
    crash_at_ = time().game_time();
    Clock->timeToCompleteLevel -= CrashSeconds;
    CrashNotice->set_active(true);
    call_later("HideCrashNotice", kCrashPause);
}

void AmbulanceDrive::Siren() {
    is_siren_on_ = !is_siren_on_;
    SirenLights->set_active(is_siren_on_);
    if (SirenOnMark) SirenOnMark->set_active(is_siren_on_);
    siren_at_ = time().game_time();
    if (is_siren_on_) {
        flash();
        SirenSound->play();
    } else {
        SirenSound->stop();
    }
}

void AmbulanceDrive::Brake() { is_braking_ = true; }

void AmbulanceDrive::Brakefreez() { is_braking_ = false; }

void AmbulanceDrive::HideCrashNotice() { CrashNotice->set_active(false); }

}  // namespace sky
