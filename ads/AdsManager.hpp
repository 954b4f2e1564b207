// The ad service: the one component every screen asks for banners, interstitials, rewarded
// videos and the foreground ad. It lives on the kept ad-service object beside its seven
// adapters, hands them their unit ids and the test switch on wake, and decides which network
// serves a request (AdMob first, Vela second, never both). Also owns the "AD is loading..."
// overlay shown for two real seconds before a full-screen ad, which goes with that ad.
#pragma once

#include <cstdint>
#include <string>

#include "platform/ad_libraries/admob.hpp"
#include "platform/content.hpp"
#include "platform/routine.hpp"
#include "platform/scene.hpp"
#include "platform/ui.hpp"

namespace sky {

class VelaInterstitial;
class AdsInitializer;
class AdmobInterstitial;
class AdmobBanner;
class AdmobBannerCustom;
class AdmobRewarded;
class AppOpenAdManager;

// Where the standard banner goes; the game's own places (the library's BannerPlace differs).
enum class BannerPosition {
    TopCenter = 0,
    TopLeft = 1,
    TopRight = 2,
    BottomCenter = 3,
    BottomLeft = 4,
    BottomRight = 5
};
inline const EnumInfo& enum_info(BannerPosition) {
    static const EnumInfo info{"BannerPosition",
                               {{"TopCenter", 0},
                                {"TopLeft", 1},
                                {"TopRight", 2},
                                {"BottomCenter", 3},
                                {"BottomLeft", 4},
                                {"BottomRight", 5}}};
    return info;
}

// The loading overlay's own component: whenever its object turns active it hides that object
// again 3 real seconds later; a second activation while up does not extend it.
class adLoadingCanvas : public Component {
public:
    void on_enable() override;

private:
    Routine HideAfterWait();
};

class AdsManager : public Component {
public:
    enum class AdsType { TestAds = 0, LiveAds = 1 };

    static inline Ref<AdsManager> instance;  // set on wake, never cleared

    bool adsLoaded = false;  // AdMob start-up has completed
    AdsType adsType = AdsType::TestAds;
    BannerPosition bannerPosition = BannerPosition::TopCenter;

    // The sibling adapters, found on wake.
    Ref<sky::VelaInterstitial> VelaInterstitial;
    Ref<AdsInitializer> adsInitializer;
    Ref<AdmobInterstitial> admobInterstitial;
    Ref<AdmobBanner> admobBanner;
    Ref<AdmobBannerCustom> admobBannerCustom;
    Ref<AdmobRewarded> admobRewarded;
    Ref<AppOpenAdManager> AdmobAPOpen;

    // Unit ids and the Vela game id, from content.
    std::string APPOpenID;
    std::string BannerID;
    std::string CustomBannerID;
    std::string InterstitialID;
    std::string RewardedID;
    std::string VelaID;

    Ref<SceneObject> adLoadingBG;  // carries adLoadingCanvas and one text label below it

    void on_wake() override;
    void on_start() override;
    void on_destroy() override;

    void SetBannerPosition();
    void ShowBannerAd();
    void RemoveBannerAd();
    void _ResetBannerPosition(BannerPosition bannerPosition);
    void ShowNativeBanner();
    void RemoveNativeBannerAd();
    void ShowInterstitialAd();
    void ShowVelaAd();
    void ShowMediationAd();
    void ShowMediationOnLoading();
    void ShowRewardedAd();
    void DestroyAppOpenAd();
    void OnAppStateChanged(admob::AppPhase state);
    // The full-screen ad the overlay announced has closed or could not open: the overlay goes
    // with it rather than stand over the screen beneath until its own 3 s are up.
    void HideLoadingOverlay();

private:
    Routine InterstitialAd();
    Routine VelaAd();
    Routine Waitadloading();
    void SetLoadingLabel(const char* text);

    Ref<Text> loading_label_;     // the overlay's label, found on wake
    int app_state_listener_ = 0;  // 0 = not subscribed
};
inline const EnumInfo& enum_info(AdsManager::AdsType) {
    static const EnumInfo info{"AdsType", {{"TestAds", 0}, {"LiveAds", 1}}};
    return info;
}

}  // namespace sky
