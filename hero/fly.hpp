// The electric blast particle: while the blast is held it leaves from the hero's hands and is
// pushed along the hero's facing every frame, so it meets what stands in front of the hero;
// released, it is put back at the world origin until the next press.
#pragma once

#include "platform/physics.hpp"
#include "platform/scene.hpp"

namespace sky {

class fly : public Component {
public:
    Ref<SceneObject> Partical;  // the blast particle, with a rigid body

    static constexpr float kImpulse = 100.0f;  // along the hero's facing, per frame held

    void on_frame() override;

private:
    bool has_hands_ = false;  // hands_ taken from where the particle first stood
    Vec3 hands_{};            // the particle's start, in the hero's own space
    bool was_held_ = false;
};

// Spins a wheel: 5 degrees a frame about its own right axis, not scaled by game time.
class tyrerotate : public Component {
public:
    void on_frame() override;
};

}  // namespace sky
