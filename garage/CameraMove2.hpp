// The showroom camera: orbits the model on show about the world up axis, slowly on its own and
// faster and closer (field of view toward 50) while one finger drags across the screen.
#pragma once

#include "platform/render.hpp"
#include "platform/scene.hpp"

namespace sky {

class CameraMove2 : public Component {
public:
    float cameraRotateSpeed = 5;   // scale of the orbit speed
    Ref<SceneObject> vehicleRoot;  // the point orbited: the model on show
    float x = 0;                   // the orbit step, degrees per frame
    float y = 0;                   // kept for the designers; the orbit does not use it

    static constexpr float kIdleStep = 0.02f;  // times cameraRotateSpeed: the idle orbit step
    static constexpr float kMaxDrag = 2.0f;    // a finger's movement per frame counts up to this
    static constexpr float kDragFov = 50.0f;   // degrees, while dragging
    static constexpr float kIdleFov = 60.0f;   // degrees, otherwise

    void on_frame() override;
};

}  // namespace sky
