// The drop-off of the dying man, on his drop-off volume (a hero-entry script): when the hero
// enters, the man is set down, the volume goes off and the level completes 2 s later through
// the delayed call "wait", which outlives the volume.
#pragma once

#include "missions/Completion.hpp"
#include "platform/scene.hpp"

namespace sky {

class Level_Complete9 : public Component {
public:
    Ref<SceneObject> PlayerDaiyingMan;  // carried figure
    Ref<SceneObject> DropDaiyingMan;    // placed figure
    Ref<SceneObject> DropTrigger;       // drop-off goal, off with the drop
    Ref<SceneObject> Complete_Penal;    // complete panel

    static constexpr Completion kDrop{.delay = 2, .unlock = UnlockAt::Trigger, .calls_ads = true};

    void on_trigger_enter(Collider& other) override;
    void wait();  // the delayed call "wait": the award
};

}  // namespace sky
