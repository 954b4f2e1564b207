// A drop-off that hands over to a completion camera, on the drop-off volume (a hero-entry
// script): when the hero enters, the person is set down, the on-screen controls go off, the
// completion camera takes over and the level completes 5 s later.
#pragma once

#include "missions/Completion.hpp"
#include "platform/routine.hpp"
#include "platform/scene.hpp"

namespace sky {

class CompleteFinish : public Component {
public:
    Ref<SceneObject> CompleteCam;        // completion camera
    Ref<SceneObject> Complete_Penal;     // complete panel
    Ref<SceneObject> PlayerRescueGirls;  // carried figure
    Ref<SceneObject> MobileControl;      // the on-screen controls
    Ref<SceneObject> RescueeGirl;        // placed figure
    Ref<SceneObject> PlayerCam;          // the player camera

    static constexpr Completion kDrop{.delay = 5, .unlock = UnlockAt::Award, .calls_ads = true};

    void on_trigger_enter(Collider& other) override;

private:
    Routine Wait();
};

}  // namespace sky
