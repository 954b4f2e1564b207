#include "missions/Level_Complete.hpp"

#include "missions/MissionLayouts.hpp"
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
        if (a != q.level || layout_defeats(a) < q.enemies) continue;
        // One arming gives one try, also when a rescue has already won the level.
        Adss = false;
        if (kQuota.claim(*this)) start_routine(Wait());
        return;
    }
}

namespace {
void gather_enemies(const SceneObject& o, std::vector<Ref<Health>>& out) {
    if (o.get_component<EnemyAI>())
        if (Health* h = o.get_component<Health>()) out.emplace_back(h);
    for (const SceneObject* child : o.children()) gather_enemies(*child, out);
}
}  // namespace

int32_t Level_Complete::layout_defeats(int32_t level) {
    if (level != gathered_level_) {
        // No level manager (a scene without levels): no layout, so no enemy of it to count.
        const List<Ref<SceneObject>>* layouts = MissionLayouts::live();
        if (!layouts) return 0;
        layout_enemies_.clear();
        gathered_level_ = level;
        gather_enemies(*layouts->at(level), layout_enemies_);
    }
    int32_t defeated = 0;
    for (const Ref<Health>& h : layout_enemies_)
        if (const Health* health = h.get(); health && health->is_dead()) ++defeated;
    return defeated;
}

void Level_Complete::on_trigger_enter(Collider& other) {
    const SceneObject& body = other.object();
    if (body.has_tag("Player81")) {
        InjuredGirl->set_active(false);
        HospitalDropCube->set_active(true);
        PickInjerdObject->remove();
        playerhandGirl->set_active(true);
    }
    if (body.has_tag("InjuredFinish")) {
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
