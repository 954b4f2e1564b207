// The level lock display: turns "Unlock" into open level buttons, the current-level mark and
// the watch-video badge, and keeps the highest level ever opened in "UnlockStatus" so that
// replaying an earlier level never closes one.
#pragma once

#include "platform/scene.hpp"

namespace sky {

class unlock : public Component {
public:
    // Entry i belongs to level i. Each lock is a child of its level button; its first child is
    // that level's watch-video badge.
    List<Ref<SceneObject>> Locks;
    List<Ref<SceneObject>> LockCompleteOpen;  // open, not current
    List<Ref<SceneObject>> SelectedLevel;     // the current level, the highest open one
    List<Ref<SceneObject>> AmbulanceRescueLocks;
    List<Ref<SceneObject>> AmbulanceRescueLockOpen;

    static inline Ref<unlock> instance;  // set at start; the rewarded adapter refreshes through it

    void on_start() override;
    void UpdateUnlockData();  // after a rewarded unlock
    void UnlockLevels();
    void UnlockWatchAd();
};

}  // namespace sky
