#include "level/ArrowController.hpp"

#include "platform/device.hpp"

namespace sky {

void ArrowController::on_start() { device().set_sleep_timeout(SleepTimeout::NeverSleep); }

void ArrowController::on_frame() {
    if (Transform* goal = GetActiveCheckPoint()) transform().look_at(goal->position(), Vec3::up());
}

Transform* ArrowController::GetActiveCheckPoint() const {
    SceneObject* goal = world().find_with_tag("Arrow");
    return goal ? &goal->transform() : nullptr;
}

}  // namespace sky
