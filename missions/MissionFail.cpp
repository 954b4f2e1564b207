#include "missions/MissionFail.hpp"

#include "ads/AdsManager.hpp"
#include "missions/LevelOutcome.hpp"

namespace sky {

bool fail_mission(const Ref<SceneObject>& panel, const Ref<Text>& reason, const std::string& why) {
    if (LevelOutcome::state() != LevelOutcome::State::Playing) return false;
    LevelOutcome::fail();
    // The reason first: the panel's first frame already says it.
    if (Text* text = reason.get()) {
        text->text = why;
        text->object().set_active(true);
    }
    panel->set_active(true);
    AdsManager::instance->ShowMediationAd();
    AdsManager::instance->RemoveBannerAd();
    return true;
}

}  // namespace sky
