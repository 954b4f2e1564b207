// The flight joystick: feeds its axes "Horizontal_1"/"Vertical_1" to the flight movement and
// switches the hero's "fly"/"IdleFly" animations and the wind effect by the forward axis.
#pragma once

#include "platform/animation.hpp"
#include "platform/scene.hpp"
#include "platform/shared.hpp"

namespace sky {

class FlyControl : public Component {
public:
    // "not": flew forward, not yet back to hovering
    static inline Shared<bool> not_{"FlyControl.not", false};

    Ref<SceneObject> WindEffect;  // shown while flying forward; the active hero's own wins

    void on_frame() override;
    // The stick goes with the landing: so does the wind, which only its frames switched off.
    void on_disable() override;

private:
    Animator& hero_animator();
    Ref<SceneObject> hero_;
    Ref<Animator> hero_anim_;
};

}  // namespace sky
