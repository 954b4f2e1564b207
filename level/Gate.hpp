// An animated gate (door, barrier): opens when anything enters its trigger volume and closes
// when anything leaves it, whatever is still inside.
#pragma once

#include "platform/animation.hpp"
#include "platform/physics.hpp"
#include "platform/scene.hpp"

namespace sky {

class Gate : public Component {
public:
    Ref<Animator> anm;  // its bool "IsOpen" picks the open or closed state

    void on_trigger_enter(Collider& other) override;
    void on_trigger_exit(Collider& other) override;
};

}  // namespace sky
