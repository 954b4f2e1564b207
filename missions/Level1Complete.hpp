// The car stop, on a volume the hero reaches (a hero-entry script): when the hero enters, the
// controls go off, the car on its path is held for good, its driver and camera come on and the
// level completes 5 s later, without an interstitial and with the banner left in place.
#pragma once

#include "missions/Completion.hpp"
#include "platform/routine.hpp"
#include "platform/scene.hpp"

namespace sky {

class Level1Complete : public Component {
public:
    Ref<SceneObject> ZigCar;           // the car; carries a path follower
    Ref<SceneObject> ZigCarCharacter;  // on when the car stops
    Ref<SceneObject> CarCamera;        // camera at the car
    Ref<SceneObject> Complete_Penal;   // complete panel
    Ref<SceneObject> PlayerCam;        // the player camera
    Ref<SceneObject> MobileControl;    // the on-screen controls

    static constexpr Completion kStop{.delay = 5, .unlock = UnlockAt::Trigger, .calls_ads = false};

    void on_trigger_enter(Collider& other) override;

private:
    Routine wait();
};

}  // namespace sky
