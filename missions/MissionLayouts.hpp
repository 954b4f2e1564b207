// The mission layouts of the level scene, one per level index, as the enemy quota reads them:
// the level manager's Levels. The level folder hands them over when it registers its types, so
// that the missions, which only say when a level is won, include nothing of the level folder.
#pragma once

#include "platform/scene.hpp"

namespace sky {

struct MissionLayouts {
    // Level_Manager.instance's Levels; null when no level manager is live (a scene without
    // levels).
    static inline const List<Ref<SceneObject>>* (*find)() = nullptr;
    static const List<Ref<SceneObject>>* live() { return find ? find() : nullptr; }
};

}  // namespace sky
