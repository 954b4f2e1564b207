#include "missions/Level_Complete.hpp"

#include "platform/physics.hpp"
#include "platform/saved_values.hpp"
#include "platform/time.hpp"
#include "shell/SavedKeys.hpp"

namespace sky {

void Level_Complete::start() {
    Adss = true;
    time().time_scale = 1;
}

void Level_Complete::on_frame() {
    if (!Adss) return;
    a = saved_values().get(keys::Levels);
    for (const Quota& q : kQuotas) {
        if (a != q.level || saved_values().get(keys::Enemy) != q.enemies) continue;
        // One arming gives one try, also when a rescue has already won the level.
        Adss = false;
        if (kQuota.claim(*this)) start_routine(Wait());
        return;
    }
}

void Level_Complete::on_trigger_enter(Collider& other) {
    const SceneObject& body = other.object();
    if (body.compare_tag("Player81")) {
        InjuredGirl->set_active(false);
        HospitalDropCube->set_active(true);
        PickInjerdObject->remove();
        playerhandGirl->set_active(true);
    }
    if (body.compare_tag("InjuredFinish")) {
        HospitalDropGirl->set_active(true);
        playerhandGirl->set_active(false);
        DropInjuredObject->remove();
        // The volume stays on: a later contact repeats the drop but not the completion.
        if (kRescue.claim(*this)) {
            start_routine(wait2());
            kRescue.unlock_at_trigger();
        }
    }
}

Routine Level_Complete::wait2() {
    co_await game_seconds(kRescue.delay);
    kRescue.award(*this, complete);
}

Routine Level_Complete::Wait() {
    co_await game_seconds(kQuota.delay);
    if (kQuota.award(*this, complete)) saved_values().set(keys::Enemy, 0);
}

}  // namespace sky
