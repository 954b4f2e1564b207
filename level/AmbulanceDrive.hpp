// The ambulance the player drives in the ambulance levels: throttle, brake and reverse on the
// stick's vertical axis ("Vertical": up drives, down brakes and then reverses), steering on its
// horizontal axis, a brake button, and a siren that makes the traffic ahead pull aside. A crash
// into a traffic car costs CrashSeconds of the level's clock, once per crash.
// Its rigid body is dynamic, so buildings, barriers and cars stop it; each physics step it
// takes the speed the body really has along its nose, changes it by the controls and turns;
// what a wall or a corner took from its last step it drives along, not into, so it slides off.
#pragma once

#include "level/TimeController.hpp"
#include "platform/audio.hpp"
#include "platform/physics.hpp"
#include "platform/scene.hpp"

namespace sky {

class AmbulanceDrive : public Component {
public:
    float maxSpeed = 18.0f;           // units per game second, full throttle
    float reverseSpeed = 6.0f;        // units per game second, full reverse
    float acceleration = 9.0f;        // units per second squared at full throttle
    float brakeDeceleration = 24.0f;  // units per second squared
    float turnSpeed = 75.0f;          // degrees per game second at full lock, once under way
    float sirenReach = 32.0f;         // units ahead in which cars pull aside
    float flashSeconds = 0.25f;       // game seconds each of the alternating lamps is lit
    float CrashSeconds = 5.0f;        // taken off the clock by a crash into traffic
    Ref<TimeController> Clock;        // the level's clock
    Ref<AudioSource> SirenSound;      // loops while the siren is on
    Ref<SceneObject> SirenLights;     // the lamps, on with the siren; its children flash in turn
    Ref<SceneObject> CrashNotice;     // shown for a moment after a crash
    Ref<SceneObject> SirenOnMark;     // lit on the siren button while it sounds (may be empty)

    static constexpr float kCrashPause = 1.5f;  // game seconds before another crash counts

    bool is_siren_on() const { return is_siren_on_; }
    float speed() const { return speed_; }  // along the nose, units per second (< 0 reversing)

    void on_start() override;
    void on_physics_step() override;
    void on_frame() override;
    void on_collision_enter(Collider& other) override;

    void Siren();       // the siren button: on, or off again
    void Brake();       // the brake button's press
    void Brakefreez();  // its release
    void HideCrashNotice();

private:
    void flash();
    Ref<RigidBody> body_;
    bool is_siren_on_ = false;
    bool is_braking_ = false;
    float speed_ = 0.0f;
    Vec3 driven_{};             // the flat velocity last step asked of the body
    float sliding_for_ = 0.0f;  // game seconds it goes on sliding along a wall it met
    double siren_at_ = 0.0;     // game time the siren came on: the flashing counts from it
    double crash_at_ = -1e9;    // game time of the last crash that counted
};

}  // namespace sky
