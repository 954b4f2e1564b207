// The hero's lift: switches the on-screen control sets while a fly/land switch is pending,
// lifts the hero a fixed step per frame up to maxHieght while the fly button is held and sinks
// it by `gravity` when released; the lift stops when the hero touches anything not tagged
// "Player". Fire volumes make the hero flinch, at most once a game second.
#pragma once

#include <vector>

#include "platform/animation.hpp"
#include "platform/physics.hpp"
#include "platform/render.hpp"
#include "platform/scene.hpp"

namespace sky {

class FlyingControl : public Component {
public:
    float gravity = 0.1f;                  // sink per frame along the hero's up, button up
    float maxHieght = 20.0f;               // world y up to which the lift works
    Ref<Animator> animController;          // the hero's, taken at start
    Ref<Camera> flyingCam;                 // enabled while the hero lifts
    Ref<SceneObject> flyinControls;        // the flight control set
    Ref<SceneObject> thirdPersonControls;  // the walking control set
    Ref<SceneObject> ActionButtons;        // the walking set's action buttons
    bool canFly = false;                   // the fly button is held
    bool fireEffect = true;                // armed: the next fire contact flinches

    static constexpr float kLiftStep = 0.02f;      // units per frame along own up
    static constexpr float kContactRadius = 0.9f;  // the contact sphere around the hero

    void on_wake() override;
    void on_start() override;
    void on_frame() override;
    void on_trigger_stay(Collider& other) override;

    void FlyBtn(bool value);
    void TimeScale();
    void fireHealthWait();

private:
    Ref<RigidBody> body_;
    Ref<CapsuleCollider> capsule_;
    std::vector<Collider*> touching_;  // reused each frame
};

}  // namespace sky
