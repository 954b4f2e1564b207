// The AdMob rewarded adapter: keeps one rewarded video loaded, shows it when the ad service asks,
// and grants what the main menu asked for (250 score or one more open level). The menu reads
// adisLoaded through instance before offering a video.
#pragma once

#include <cstdint>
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
