// The interstitial adapters: AdMob's interstitial, the Vela network's start-up (which owns the
// readiness flag the ad service reads for the fallback) and the Vela interstitial, which keeps
// reloading after every show.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "ads/Backoff.hpp"
#include "platform/ad_libraries/admob.hpp"
#include "platform/ad_libraries/vela.hpp"
#include "platform/routine.hpp"
#include "platform/scene.hpp"

namespace sky {

inline constexpr const char* kTestInterstitialUnit = "ca-app-pub-3940256099942544/1033173712";

class AdmobInterstitial : public Component {
public:
    std::string interstitialId;                           // handed over by the ad service on wake
    std::shared_ptr<admob::InterstitialAd> interstitial;  // the loaded ad, or empty
    bool InterstitialLoded = false;  // loaded and not yet closed or failed to open
    bool TestAds = false;

    void on_start() override;
    void on_destroy() override;

    void RequestInterstitial();
    void RegisterReloadHandler(std::shared_ptr<admob::InterstitialAd> interstitialAd);
    void ShowInterstitial();

private:
    void OnLoaded(std::shared_ptr<admob::InterstitialAd> ad, std::optional<AdError> error);
    Routine RetryAfter(float seconds, uint64_t token);
    uint64_t load_ticket_ = 0;
    uint64_t retry_token_ = 0;
    Backoff backoff_;
};

class VelaInterstitial;

class AdsInitializer : public Component {
public:
    std::string _androidGameId;  // handed over by the ad service on wake (VelaID)
    std::string _iOSGameId;
    bool _testMode = false;
    bool canShowVelaAds = false;  // the library started and an interstitial load was asked for
    std::string _gameId;          // the id actually used
    Ref<sky::VelaInterstitial> velaInterstitial;  // found at start

    void on_start() override;
    void InitializeAds();
    void OnInitializationComplete();
    void OnInitializationFailed(vela::StartError error, std::string_view message);
};

class VelaInterstitial : public Component {
public:
    std::string _androidAdUnitId = "Interstitial_Android";
    std::string _iOsAdUnitId = "Interstitial_iOS";
    std::string _adUnitId;               // chosen on wake
    Ref<AdsInitializer> adsInitializer;  // found on wake

    void on_wake() override;

    void LoadAd();
    void ShowAd();

    void OnAdLoaded(std::string_view adUnitId);
    void OnAdFailedToLoad(std::string_view adUnitId, vela::LoadError error,
                          std::string_view message);
    void OnShowFailure(std::string_view adUnitId, vela::ShowError error, std::string_view message);
    void OnShowComplete(std::string_view adUnitId, vela::Completion completion);

private:
    Routine RetryAfter(float seconds, uint64_t token);
    uint64_t retry_token_ = 0;
    Backoff backoff_;
};

}  // namespace sky
