#include "missions/Completion.hpp"

#include "ads/AdsManager.hpp"
#include "missions/LevelOutcome.hpp"
#include "platform/saved_values.hpp"
#include "shell/SavedKeys.hpp"

namespace sky {

namespace {

void set_unlock() { saved_values().set(keys::Unlock, saved_values().get(keys::Levels) + 1); }

}  // namespace

bool Completion::claim(const Component& who) const { return LevelOutcome::claim(who); }

void Completion::unlock_at_trigger() const {
    if (unlock == UnlockAt::Trigger) set_unlock();
}

bool Completion::award(const Component& who, const Ref<SceneObject>& panel) const {
    if (!LevelOutcome::is_claimed_by(who)) return false;
    // The award lands before the panel comes up, so that its first frame shows the new balance.
    saved_values().add(keys::Secore, kScoreAward);
    saved_values().add(keys::Coins, kCoinsAward);
    panel->set_active(true);
    LevelOutcome::win();
    if (unlock == UnlockAt::Award) set_unlock();
    if (calls_ads) {
        AdsManager::instance->ShowMediationAd();
        AdsManager::instance->RemoveBannerAd();
    }
    return true;
}

}  // namespace sky
