// The pick-up of the dying man, on his pick-up volume (a hero-entry script): when the hero
// enters, the man moves onto the hero and his drop-off goal comes on.
#pragma once

#include "platform/packages/minimap.hpp"
#include "platform/scene.hpp"

namespace sky {

class Level9Ist : public Component {
public:
    Ref<SceneObject> DaiyingMan;     // waiting figure
    Ref<SceneObject> DropPoint;      // drop-off goal, on with the pick
    Ref<SceneObject> PlayerPickMan;  // carried figure
    Ref<MinimapItem> Icon;           // icon of the pick-up point

    void on_trigger_enter(Collider& other) override;
};

}  // namespace sky
