// A model on show in a showroom, kept standing on its stand: every late frame its world height
// is the stand's plus `height`. The garage's carousel lifts the slot it steps away from (the
// lift adds up over visits); the model on the stand is what the player sees, and it stays put.
#pragma once

#include "platform/scene.hpp"

namespace sky {

class ShowroomStand : public Component {
public:
    Ref<SceneObject> stand;  // the stand's object; its world height is the floor of the model
    float height = 0;        // metres above the stand's origin: a hovering hero floats a little

    void on_enable() override { on_late_frame(); }  // on its stand from its first frame
    void on_late_frame() override;
};

}  // namespace sky
