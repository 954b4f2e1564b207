// A pick-up that reveals the next goal, on the pick-up volume (a hero-entry script): when the
// hero enters, the person moves onto the hero and the goal's marker and volume come on.
#pragma once

#include "platform/scene.hpp"

namespace sky {

class level2Complete : public Component {
public:
    Ref<SceneObject> PlayerRescueGirls;  // carried figure
    Ref<SceneObject> RescueeGirl;        // waiting figure
    Ref<SceneObject> MagicRing;          // the next goal's marker
    Ref<SceneObject> CompleteBlock;      // the next goal's volume

    void on_trigger_enter(Collider& other) override;
};

}  // namespace sky
