// Keeps the flying hero out of the city's walls. In flight the hero's body is kinematic, so
// physics no longer stops it: in the late frame this moves the hero's capsule back out of the
// static colliders it has entered (buildings, props, the street). A flight into a wall stops at
// it, one along a wall slides, one down onto a roof comes to rest on it, and no frame ends with
// the hero inside a building, where a landing could only wait for the clock. The push comes
// after the frame's physics steps, so a flight into a prop still meets it (its effect goes off).
// On foot the body is dynamic and physics keeps it out.
#pragma once

#include "platform/physics.hpp"
#include "platform/scene.hpp"

namespace sky {

class FlightCollision : public Component {
public:
    float skin = 0.01f;  // units kept between the hero and a wall it was pushed out of

    void on_wake() override;
    void on_physics_step() override;
    void on_late_frame() override;

private:
    Ref<RigidBody> body_;
    Ref<CapsuleCollider> capsule_;
    bool has_flown_ = false;  // a physics step of this frame moved it in flight
};

}  // namespace sky
