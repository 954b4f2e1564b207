// The AdMob banner adapters: the standard 320x50 banner at one of six places, asked for by the
// ad service's ShowBannerAd / RemoveBannerAd, and the 300x250 medium rectangle at the bottom
// left, shown once while a loading screen is up. Each holds at most one banner view and builds
// a new one for every request.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "ads/AdsManager.hpp"
#include "ads/Backoff.hpp"
#include "platform/ad_libraries/admob.hpp"
#include "platform/routine.hpp"
#include "platform/scene.hpp"

namespace sky {

// The network's published banner test unit.
inline constexpr const char* kTestBannerUnit = "ca-app-pub-3940256099942544/6300978111";

// The network's place for one of the game's banner positions.
BannerPlace place_of(BannerPosition position);

class AdmobBanner : public Component {
public:
    std::string bannerId;                           // handed over by the ad service on wake
    std::shared_ptr<admob::BannerView> bannerView;  // the current banner, or empty
    bool TestAds = false;
    // Position flags; the first raised in the order TopCenter, BottomCenter, TopLeft, TopRight,
    // BottomLeft, BottomRight wins.
    bool TopCenter = false;
    bool TopLeft = false;
    bool TopRight = false;
    bool BottomCenter = false;
    bool BottomRight = false;
    bool BottomLeft = false;
    bool ShowingBanner = false;  // raised as soon as a banner is asked for

    void ShowBanner();
    void RequestBanner();
    void HandleOnAdLoaded();
    void HandleOnAdFailedToLoad();
    void DestroyBanner();

    // Raises the flag named like the position.
    void RaisePositionFlag(BannerPosition position);
};

class AdmobBannerCustom : public Component {
public:
    std::string customBannerId;                           // handed over by the ad service on wake
    std::shared_ptr<admob::BannerView> customBannerView;  // the current medium rectangle, or empty
    bool canShowBanner = false;  // a show was asked for and has not happened yet
    bool TestAds = false;

    void on_destroy() override;

    void ShowNativeBanner();
    void RequestNativeBanner();
    void HandleOnAdLoaded();
    void HandleOnAdFailedToLoad();
    void DestroyNativeBanner();

private:
    Routine RetryAfter(float seconds, uint64_t token);
    uint64_t retry_token_ = 0;  // only the latest retry counts
    Backoff backoff_;
};

}  // namespace sky
