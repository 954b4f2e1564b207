// A level lost by its mission, not by the clock or a knock-out: a person fell, or the fire
// reached someone still waiting. The fail panel comes up with the mission's own reason on it,
// the interstitial is asked for and the banner goes, as at every fail. The level's feedback
// keeps a reason written here (it writes its own for a time-out or a knock-out).
#pragma once

#include <string>

#include "platform/scene.hpp"
#include "platform/ui.hpp"

namespace sky {

// Fails the level now being played for `why`. false, and nothing done, when the level has
// already ended or its one completion is pending (a second loss tells nothing new).
bool fail_mission(const Ref<SceneObject>& panel, const Ref<Text>& reason, const std::string& why);

}  // namespace sky
