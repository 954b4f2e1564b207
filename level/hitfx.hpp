// A prop that bursts: every collision with its object leaves a copy of the explosion effect at
// the prop's position, removed 5 game seconds later.
#pragma once

#include "platform/physics.hpp"
#include "platform/scene.hpp"

namespace sky {

class hitfx : public Component {
public:
    Ref<SceneObject> explosion;  // the effect that is copied

    static constexpr float kEffectSeconds = 5;

    void on_collision_enter(Collider& other) override;
};

}  // namespace sky
