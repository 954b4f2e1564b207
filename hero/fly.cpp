#include "hero/fly.hpp"

#include "hero/Game_Play.hpp"

namespace sky {

void fly::on_frame() {
    SceneObject& particle = *Partical;
    if (Game_Play::CurrentForce) {
        auto* body = &particle.require_component<RigidBody>("Partical");
        body->add_impulse({0.0f, 0.0f, kImpulse});
    } else {
        particle.transform().set_position(Vec3::zero());
    }
}

void tyrerotate::on_frame() { transform().rotate(Vec3::right(), 5.0f, Space::Self); }

}  // namespace sky
