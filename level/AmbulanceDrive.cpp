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
    // a wall or a car has taken its share (the street's own drag is not felt).
    float v = speed_;
    if (const float real = dot(velocity, forward); std::abs(real - v) > kKnocked) v = real;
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
    body.set_velocity(forward * v + Vec3{0, velocity.y, 0});
}

void AmbulanceDrive::on_frame() {
    if (!is_siren_on_) return;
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
    if (is_siren_on_)
        SirenSound->play();
    else
        SirenSound->stop();
}

void AmbulanceDrive::Brake() { is_braking_ = true; }

void AmbulanceDrive::Brakefreez() { is_braking_ = false; }

void AmbulanceDrive::HideCrashNotice() { CrashNotice->set_active(false); }

}  // namespace sky
