#include "level/ArrowController.hpp"

#include "platform/device.hpp"

namespace sky {

void ArrowController::on_start() { device().set_sleep_timeout(SleepTimeout::NeverSleep); }

void ArrowController::on_frame() {
    if (Transform* goal = GetActiveCheckPoint()) transform().look_at(goal->position(), Vec3::up());
}

Transform* ArrowController::GetActiveCheckPoint() const {
    // Several goals at once (the enemies of a quota): the nearest, as a player would take them.
    const Vec3 here = transform().position();
    SceneObject* best = nullptr;
    float best_d = 0;
    for (SceneObject* o : world().active_objects_with_tag("Arrow")) {
        const float d = distance(o->transform().position(), here);
        if (!best || d < best_d) best = o, best_d = d;
    }
    return best ? &best->transform() : nullptr;
}

}  // namespace sky
