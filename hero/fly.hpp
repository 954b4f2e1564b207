// The electric blast particle: pushed forward every frame while the blast is held, put back at
// the world origin otherwise.
#pragma once

#include "platform/physics.hpp"
#include "platform/scene.hpp"

namespace sky {

class fly : public Component {
public:
    Ref<SceneObject> Partical;  // the blast particle, with a rigid body

    static constexpr float kImpulse = 100.0f;  // along world z, per frame held

    void on_frame() override;
};

// Spins a wheel: 5 degrees a frame about its own right axis, not scaled by game time.
class tyrerotate : public Component {
public:
    void on_frame() override;
};

}  // namespace sky
