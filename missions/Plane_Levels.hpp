// The plane rescue, on the hero (a goal-tag script): three people, each picked up and set down
// on the volumes tagged "Player11" to "Player16". Each contact starts its row's routine, which
// does the step 2 s later and switches on the next goal; the last drop silences all game sound
// and completes the level 2 s after that.
#pragma once

#include "missions/Completion.hpp"
#include "platform/routine.hpp"
#include "platform/scene.hpp"

namespace sky {

class Plane_Levels : public Component {
public:
    Ref<SceneObject> FPickGril, FPickCube, FDropGrilCube, FDropGril;  // person 1
    Ref<SceneObject> SPickGril, SPickCube, SDropCube, SDropGirl;      // person 2
    Ref<SceneObject> TPickGril, TPickCube, TDropCube, TDropGirl;      // person 3
    Ref<SceneObject> Player1Rescue, Player2Rescue, Player3Rescue;     // carried figures
    Ref<SceneObject> Complete_Penal;                                  // complete panel

    static constexpr float kStepDelay = 2;  // game seconds from a contact to its step
    // The drop step 2 s after the contact, the award 2 s after that.
    static constexpr Completion kLast{.delay = 4, .unlock = UnlockAt::Trigger, .calls_ads = true};

    void on_trigger_enter(Collider& other) override;

private:
    Routine wait1();
    Routine wait2();
    Routine wait3();
    Routine wait4();
    Routine wait5();
    Routine wait6(bool is_claimed);
};

}  // namespace sky
