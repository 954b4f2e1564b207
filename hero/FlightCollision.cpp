#include "hero/FlightCollision.hpp"

#include <algorithm>

namespace sky {

void FlightCollision::on_wake() {
    body_.reset(object().get_component<RigidBody>(), "RigidBody");
    capsule_.reset(object().get_component<CapsuleCollider>(), "CapsuleCollider");
}

void FlightCollision::on_physics_step() { has_flown_ = has_flown_ || body_->is_kinematic(); }

void FlightCollision::on_late_frame() {
    // Also the frame a landing made the body dynamic: the steps before it still flew.
    const bool flew = has_flown_;
    has_flown_ = false;
    if (!flew && !body_->is_kinematic()) return;  // walking or falling: physics keeps it out
    const CapsuleCollider& capsule = *capsule_;
    Transform& t = transform();
    const Vec3 scale = t.lossy_scale();
    const Vec3 centre = t.transform_point(capsule.center());
    const Vec3 moved = physics().push_out({
        .centre = centre,
        .radius = capsule.radius() * std::max(std::abs(scale.x), std::abs(scale.z)),
        .height = capsule.height() * std::abs(scale.y),
        .skin = skin,
    });
    if (moved != centre) t.set_position(t.position() + (moved - centre));
}

}  // namespace sky
