// Registers the component types of this folder with the component registry.
#include "ads/AdmobBanner.hpp"
#include "ads/AdmobInterstitial.hpp"
#include "ads/AdmobRewarded.hpp"
#include "ads/AdsManager.hpp"
#include "ads/AppOpenAdManager.hpp"
#include "ads/GDPRInitilizationForm.hpp"
#include "platform/content.hpp"

namespace sky {

// Each add call names a type, and the field and op calls chained to it list members of that type.
// The strings are separate from the C++ identifiers, so renaming a member leaves its registered
// name as it was, and whatever looks it up by that name keeps matching only while the string stays
// the same. The members are named from a free function, so they have to be accessible here; making
// one private breaks the build.
void register_ads_types() {
    // Registered by name alone, with no fields or operations.
    registry().add<adLoadingCanvas>("adLoadingCanvas");

    // The ad unit ids sit here under the service's own names, which differ from the adapters'
    // names: APPOpenID here is APP_OpenUnitID on AppOpenAdManager, and BannerID is bannerId on
    // AdmobBanner. Changing one string does not change the other.
    registry()
        .add<AdsManager>("AdsManager")
        .field("adsType", &AdsManager::adsType)
        .field("bannerPosition", &AdsManager::bannerPosition)
        .field("APPOpenID", &AdsManager::APPOpenID)
        .field("BannerID", &AdsManager::BannerID)
        .field("CustomBannerID", &AdsManager::CustomBannerID)
        .field("InterstitialID", &AdsManager::InterstitialID)
        .field("RewardedID", &AdsManager::RewardedID)
        .field("VelaID", &AdsManager::VelaID)
        .field("adLoadingBG", &AdsManager::adLoadingBG)
        .op("SetBannerPosition", &AdsManager::SetBannerPosition)
        .op("ShowBannerAd", &AdsManager::ShowBannerAd)
        .op("RemoveBannerAd", &AdsManager::RemoveBannerAd)
        .op("_ResetBannerPosition", &AdsManager::_ResetBannerPosition)
        .op("ShowNativeBanner", &AdsManager::ShowNativeBanner)
        .op("RemoveNativeBannerAd", &AdsManager::RemoveNativeBannerAd)
        .op("ShowInterstitialAd", &AdsManager::ShowInterstitialAd)
        .op("ShowVelaAd", &AdsManager::ShowVelaAd)
        .op("ShowMediationAd", &AdsManager::ShowMediationAd)
        .op("ShowMediationOnLoading", &AdsManager::ShowMediationOnLoading)
        .op("ShowRewardedAd", &AdsManager::ShowRewardedAd)
        .op("DestroyAppOpenAd", &AdsManager::DestroyAppOpenAd);

    // The handlers HandleOnAdLoaded and HandleOnAdFailedToLoad are registered as well, so they can
    // be reached by name and not just from C++ code.
    registry()
        .add<AdmobBanner>("AdmobBanner")
        .field("bannerId", &AdmobBanner::bannerId)
        .field("TestAds", &AdmobBanner::TestAds)
        .field("TopCenter", &AdmobBanner::TopCenter)
        .field("TopLeft", &AdmobBanner::TopLeft)
        .field("TopRight", &AdmobBanner::TopRight)
        .field("BottomCenter", &AdmobBanner::BottomCenter)
        .field("BottomRight", &AdmobBanner::BottomRight)
        .field("BottomLeft", &AdmobBanner::BottomLeft)
        .op("ShowBanner", &AdmobBanner::ShowBanner)
        .op("RequestBanner", &AdmobBanner::RequestBanner)
        .op("HandleOnAdLoaded", &AdmobBanner::HandleOnAdLoaded)
        .op("HandleOnAdFailedToLoad", &AdmobBanner::HandleOnAdFailedToLoad)
        .op("DestroyBanner", &AdmobBanner::DestroyBanner);

    // Two operation names here also appear under AdmobBanner. They stay distinct because each
    // belongs to its own type, so an operation is identified by type and name together.
    registry()
        .add<AdmobBannerCustom>("AdmobBannerCustom")
        .field("customBannerId", &AdmobBannerCustom::customBannerId)
        .field("TestAds", &AdmobBannerCustom::TestAds)
        .op("ShowNativeBanner", &AdmobBannerCustom::ShowNativeBanner)
        .op("RequestNativeBanner", &AdmobBannerCustom::RequestNativeBanner)
        .op("HandleOnAdLoaded", &AdmobBannerCustom::HandleOnAdLoaded)
        .op("HandleOnAdFailedToLoad", &AdmobBannerCustom::HandleOnAdFailedToLoad)
        .op("DestroyNativeBanner", &AdmobBannerCustom::DestroyNativeBanner);

    registry()
        .add<AdmobInterstitial>("AdmobInterstitial")
        .field("interstitialId", &AdmobInterstitial::interstitialId)
        .field("TestAds", &AdmobInterstitial::TestAds)
        .op("RequestInterstitial", &AdmobInterstitial::RequestInterstitial)
        .op("ShowInterstitial", &AdmobInterstitial::ShowInterstitial);

    // Holds one game id per platform, and its test switch is _testMode, not the TestAds field the
    // AdMob adapters use.
    registry()
        .add<AdsInitializer>("AdsInitializer")
        .field("_androidGameId", &AdsInitializer::_androidGameId)
        .field("_iOSGameId", &AdsInitializer::_iOSGameId)
        .field("_testMode", &AdsInitializer::_testMode)
        .op("InitializeAds", &AdsInitializer::InitializeAds);

    // Spelling matters: this type has _iOsAdUnitId with a small s, while AdsInitializer has
    // _iOSGameId.
    registry()
        .add<VelaInterstitial>("VelaInterstitial")
        .field("_androidAdUnitId", &VelaInterstitial::_androidAdUnitId)
        .field("_iOsAdUnitId", &VelaInterstitial::_iOsAdUnitId)
        .op("LoadAd", &VelaInterstitial::LoadAd)
        .op("ShowAd", &VelaInterstitial::ShowAd);

    // HideRewardCoinsPenal is spelled the same in the string and the method; correcting only the
    // string would change the registered name.
    registry()
        .add<AdmobRewarded>("AdmobRewarded")
        .field("rewardedId", &AdmobRewarded::rewardedId)
        .field("TestAds", &AdmobRewarded::TestAds)
        .op("RequestRewardedVideoAd", &AdmobRewarded::RequestRewardedVideoAd)
        .op("ShowRewardedVideo", &AdmobRewarded::ShowRewardedVideo)
        .op("HideRewardCoinsPenal", &AdmobRewarded::HideRewardCoinsPenal);

    // Only the unit id and the test switch are registered as fields. The held ad and loadTime are
    // run-time state that OnLoaded sets, so they are left out, as is the private OnLoaded itself.
    // TestAds decides whether LoadAd uses APP_OpenUnitID or the test unit.
    registry()
        .add<AppOpenAdManager>("AppOpenAdManager")
        .field("APP_OpenUnitID", &AppOpenAdManager::APP_OpenUnitID)
        .field("TestAds", &AppOpenAdManager::TestAds)
        .op("LoadAd", &AppOpenAdManager::LoadAd)
        .op("ShowAppOpenAd", &AppOpenAdManager::ShowAppOpenAd);

    // testMode counts only on an object without an AdsManager, and the other two fields are read
    // only in test mode. Running LoadConsentForm by name skips the info update that on_start
    // makes, and still shows the form only while consent is Required.
    registry()
        .add<GDPRInitilizationForm>("GDPRInitilizationForm")
        .field("testMode", &GDPRInitilizationForm::testMode)
        .field("debugGeography", &GDPRInitilizationForm::debugGeography)
        .field("testDeviceHashedId", &GDPRInitilizationForm::testDeviceHashedId)
        .op("LoadConsentForm", &GDPRInitilizationForm::LoadConsentForm);
}

}  // namespace sky
