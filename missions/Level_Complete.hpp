// The injured-person rescue and the enemy-quota win, on the hero (a goal-tag script): a contact
// with the volume tagged "Player81" picks the injured person up, one with "InjuredFinish" sets
// her down at the hospital and completes the level 3 s later; every frame, while armed, the
// quota check completes the level once the enemies of the level's own layout defeated reach its
// count. Street enemies still fight and still step "Enemy", but they are not the level's task;
// several falling in one frame all count.
#pragma once

#include <cstdint>
#include <vector>

#include "missions/Completion.hpp"
#include "platform/packages/character.hpp"
#include "platform/packages/minimap.hpp"
#include "platform/routine.hpp"
#include "platform/scene.hpp"
#include "platform/shared.hpp"

namespace sky {

class Level_Complete : public Component {
public:
    Ref<SceneObject> complete;           // complete panel
    Ref<SceneObject> InjuredGirl;        // waiting figure
    Ref<SceneObject> HospitalDropCube;   // drop-off goal at the hospital, on with the pick
    Ref<SceneObject> HospitalDropGirl;   // placed figure at the hospital
    Ref<SceneObject> playerhandGirl;     // carried figure
    Ref<MinimapItem> PickInjerdObject;   // icon of the pick-up point
    Ref<MinimapItem> DropInjuredObject;  // icon of the drop-off point

    // Arms the quota check; "Next" and start re-arm it.
    static inline Shared<bool> Adss{"Level_Complete.Adss", true};

    // Levels with an enemy quota: the level ("Levels") and how many of its layout's enemies
    // must be defeated.
    struct Quota {
        int32_t level;
        int32_t enemies;
    };
    static constexpr Quota kQuotas[] = {{1, 2}, {2, 4}, {4, 4}, {8, 3}, {9, 2}};

    static constexpr Completion kRescue{.delay = 3, .unlock = UnlockAt::Trigger, .calls_ads = true};
    static constexpr Completion kQuota{.delay = 3, .unlock = UnlockAt::Award, .calls_ads = true};

    void start();  // re-arms the quota check and lets time run; bound in content
    void on_frame() override;
    void on_trigger_enter(Collider& other) override;

private:
    Routine wait2();
    Routine Wait();
    // Defeated enemies of the layout of level `level` (the level manager's mission layout);
    // the layout's enemies are gathered once per level, then only their health is read.
    int32_t layout_defeats(int32_t level);
    int32_t a = 0;  // the level number the quota check read this frame
    int32_t gathered_level_ = -1;
    std::vector<Ref<Health>> layout_enemies_;
};

}  // namespace sky
