// The AdMob rewarded adapter: keeps one rewarded video loaded, shows it when the ad service asks,
// and grants what the main menu asked for (250 score or one more open level). The menu reads
// adisLoaded through instance before offering a video.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "ads/Backoff.hpp"
#include "platform/ad_libraries/admob.hpp"
#include "platform/routine.hpp"
#include "platform/scene.hpp"

namespace sky {

class AdmobRewarded : public Component {
public:
    static inline Ref<AdmobRewarded> instance;  // set at start; read by the main menu
    // A reward asked for outside the menu (the level's ten more seconds): set just before the
    // video is shown, paid instead of the menu's at the reward and cleared then; its text names
    // it on the video's overlay. Whoever sets it clears it when it goes.
    static inline std::function<void()> other_grant;
    static inline std::string other_grant_text;

    std::shared_ptr<admob::RewardedAd> rewardedAd;  // the loaded video, or empty
    bool adisLoaded = false;
    std::string rewardedId;  // handed over by the ad service on wake
    bool TestAds = false;    // raised in test mode: the published test unit is used

    void on_start() override;
    void on_destroy() override;

    void RequestRewardedVideoAd();
    void ShowRewardedVideo();
    void HideRewardCoinsPenal();

private:
    void OnLoaded(std::shared_ptr<admob::RewardedAd> ad, std::optional<AdError> error);
    void OnReward();
    Routine RetryAfter(float seconds, uint64_t token);

    uint64_t load_ticket_ = 0;
    uint64_t retry_token_ = 0;  // only the latest retry counts
    Backoff backoff_;
};

}  // namespace sky
