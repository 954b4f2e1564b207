// The completion procedure that wins a level, as one piece of code with three settings: the
// delay from the completing trigger to the award, when "Unlock" is written (at the trigger or
// with the award) and whether the ad service is asked for an interstitial. Each completing
// component holds its own settings as a constant. The award switches on the complete panel,
// adds 300 to "Secore" and 150 to "Coins", and stops the level's countdown; LevelOutcome makes
// a level award once and end once.
#pragma once

#include <cstdint>

#include "platform/scene.hpp"

namespace sky {

enum class UnlockAt { Trigger, Award };

inline constexpr int32_t kScoreAward = 300;  // "Secore" per won level
inline constexpr int32_t kCoinsAward = 150;  // "Coins" per won level, for the vehicle shop

struct Completion {
    float delay = 3.0f;                   // game seconds from the completing trigger to the award
    UnlockAt unlock = UnlockAt::Trigger;  // when "Unlock" becomes "Levels" + 1
    bool calls_ads = true;  // interstitial request, then banner removal, with the award

    // At the completing trigger: claims the level's one completion for `who`. false when the
    // level has ended or another completion is pending: then nothing of the procedure runs.
    bool claim(const Component& who) const;
    // At the completing trigger, after a claim: "Unlock" now, when it is written at the trigger.
    void unlock_at_trigger() const;
    // When the delay has passed: the complete panel, the award, "Unlock" when written with the
    // award, the ad calls. false (and nothing done) when the claim of `who` no longer stands.
    bool award(const Component& who, const Ref<SceneObject>& panel) const;
};

}  // namespace sky
