#include "garage/CameraMove2.hpp"

#include <algorithm>

#include "garage/easing.hpp"
#include "platform/input.hpp"
#include "platform/time.hpp"

namespace sky {

void CameraMove2::on_start() {
    // The scene's main camera: the one tagged so, else the camera on this object.
    main_camera_.field = "main camera (an object tagged MainCamera with a Camera)";
    Camera* camera = nullptr;
    if (SceneObject* o = world().find_with_tag("MainCamera")) camera = o->get_component<Camera>();
    if (!camera) camera = object().get_component<Camera>();
    main_camera_.reset(camera);
}

void CameraMove2::on_frame() {
    const float dt = time().delta();
    const auto& touches = input().touches;
    Camera& camera = *main_camera_;
    if (touches.count == 1 && touches.is_moving()) {
        float drag = std::clamp(touches.delta_x, -kMaxDrag, kMaxDrag);
        x = garage::blend(x, drag * cameraRotateSpeed, 3 * dt);
        camera.field_of_view = std::clamp(camera.field_of_view, kDragFov, kIdleFov);
        camera.field_of_view = garage::blend(camera.field_of_view, kDragFov, dt);
    } else if (touches.count != 1) {
        x = garage::blend(x, cameraRotateSpeed * kIdleStep, 3 * dt);
        camera.field_of_view = garage::blend(camera.field_of_view, kIdleFov, dt);
    }  // one finger held still: the orbit and the view stay as they are
    transform().rotate_around(vehicleRoot->transform().position(), Vec3::up(), x);
}

}  // namespace sky
