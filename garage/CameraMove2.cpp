#include "garage/CameraMove2.hpp"

#include <algorithm>

#include "garage/easing.hpp"
#include "platform/input.hpp"
#include "platform/time.hpp"

namespace sky {

void CameraMove2::on_frame() {
    const float dt = time().delta();
    const auto& touches = input().touches;
    // The main camera is the one on screen: the showroom camera while its panel is up. With no
    // camera on screen there is no view to zoom; the orbit goes on.
    Camera* camera = Camera::current();
    if (touches.count == 1 && touches.is_moving()) {
        float drag = std::clamp(touches.delta_x, -kMaxDrag, kMaxDrag);
        x = garage::blend(x, drag * cameraRotateSpeed, 3 * dt);
        if (camera) {
            camera->field_of_view = std::clamp(camera->field_of_view, kDragFov, kIdleFov);
            camera->field_of_view = garage::blend(camera->field_of_view, kDragFov, dt);
        }
    } else if (touches.count != 1) {
        x = garage::blend(x, cameraRotateSpeed * kIdleStep, 3 * dt);
        if (camera) camera->field_of_view = garage::blend(camera->field_of_view, kIdleFov, dt);
    }  // one finger held still: the orbit and the view stay as they are
    transform().rotate_around(vehicleRoot->transform().position(), Vec3::up(), x);
}

}  // namespace sky
