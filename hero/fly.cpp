/*
 * Compares Game_Play::CurrentForce with its value on the previous frame to tell a new press from a
 * held one, and drives or parks the particle accordingly.
 */
#include "hero/fly.hpp"

#include "hero/Game_Play.hpp"

namespace sky {

void fly::on_frame() {
    SceneObject& particle = *Partical;
    if (!has_hands_) {
        // Taken on the first frame, before the released branch can move the particle to the
        // origin, and kept in local space so that it turns with the hero.
        hands_ = transform().inverse_transform_point(particle.transform().position());
        has_hands_ = true;
    }
    const bool held = Game_Play::CurrentForce;
    if (held) {
        auto* body = &particle.require_component<RigidBody>("Partical");
        if (!was_held_) {
            // A new blast starts at the hands, at rest, whatever the last one hit.
            particle.transform().set_position(transform().transform_point(hands_));
            body->set_velocity({});
        }
        Vec3 facing = transform().forward();
        facing.y = 0;
        // Facing straight up or down leaves no horizontal part to normalise, so world forward is
        // used.
        facing = length(facing) > 1e-4f ? normalized(facing) : Vec3::forward();
        body->add_impulse(facing * kImpulse);
    } else {
        particle.transform().set_position(Vec3::zero());
        if (auto* body = particle.get_component<RigidBody>(); body && was_held_)
            body->set_velocity({});
    }
    was_held_ = held;
}

void tyrerotate::on_frame() { transform().rotate(Vec3::right(), 5.0f, Space::Self); }

}  // namespace sky
