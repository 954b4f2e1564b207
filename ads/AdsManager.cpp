/*
 * Routes the game's ad requests to the network adapters on the same object. Waking finds the
 * adapters and passes them their settings, and start brings up AdMob, whose completion raises
 * adsLoaded and subscribes to app state changes. Requests are then gated by adsLoaded or by the
 * adapters' own readiness flags, and the full-screen ones run as routines that wait before
 * showing. The adapters call back into HideLoadingOverlay when such an ad ends.
 */
#include "ads/AdsManager.hpp"

#include "ads/AdmobBanner.hpp"
#include "ads/AdmobInterstitial.hpp"
#include "ads/AdmobRewarded.hpp"
#include "ads/AppOpenAdManager.hpp"
#include "ads/guarded.hpp"
#include "platform/ad_libraries/ad_network.hpp"
#include "platform/device.hpp"

namespace sky {

namespace {

// One line per ad-service operation in the network's record (the trace's "ad" kind).
void record(const char* operation) { ad_network().record(std::string("service ") + operation); }

// The overlay's label may sit below inactive children: walk them all, once, on wake.
Text* find_text_below(SceneObject& o) {
    // Searches depth first, an object before its children, so with several labels the first one
    // met wins. Gives null when there is none.
    if (Text* t = o.get_component<Text>()) return t;
    for (SceneObject* c : o.children())
        if (Text* t = find_text_below(*c)) return t;
    return nullptr;
}

}  // namespace

BannerPlace place_of(BannerPosition position) {
    switch (position) {
        case BannerPosition::TopCenter: return BannerPlace::Top;
        case BannerPosition::TopLeft: return BannerPlace::TopLeft;
        case BannerPosition::TopRight: return BannerPlace::TopRight;
        case BannerPosition::BottomCenter: return BannerPlace::Bottom;
        case BannerPosition::BottomLeft: return BannerPlace::BottomLeft;
        case BannerPosition::BottomRight: return BannerPlace::BottomRight;
    }
    // Reached only by a value outside the six names, such as 9 cast to the enum.
    return BannerPlace::Top;
}

// ---------------------------------------------------------------- the loading overlay

void adLoadingCanvas::on_enable() { start_routine(HideAfterWait()); }

// Counts from activation. With the 2 s wait in InterstitialAd or VelaAd, the overlay has about 1 s
// left once the ad is asked for, unless the adapter hides it sooner.
Routine adLoadingCanvas::HideAfterWait() {
    co_await real_seconds(3);
    object().set_active(false);
}

// ---------------------------------------------------------------- the ad service

void AdsManager::on_wake() {
    instance = this;

    SceneObject& o = object();
    VelaInterstitial.reset(o.get_component<sky::VelaInterstitial>(), "VelaInterstitial");
    adsInitializer.reset(o.get_component<AdsInitializer>(), "adsInitializer");
    admobInterstitial.reset(o.get_component<AdmobInterstitial>(), "admobInterstitial");
    admobBanner.reset(o.get_component<AdmobBanner>(), "admobBanner");
    admobBannerCustom.reset(o.get_component<AdmobBannerCustom>(), "admobBannerCustom");
    admobRewarded.reset(o.get_component<AdmobRewarded>(), "admobRewarded");
    AdmobAPOpen.reset(o.get_component<AppOpenAdManager>(), "AdmobAPOpen");
    if (SceneObject* bg = adLoadingBG.get()) loading_label_.reset(find_text_below(*bg));
    // Set outside the condition, so the reference carries its name even when there is no overlay
    // to search.
    loading_label_.field = "adLoadingBG's text label";

    // Writes through the references found above, so this has to follow them. The adapters read
    // these values from their start onwards.
    adsInitializer->_androidGameId = VelaID;
    admobInterstitial->interstitialId = InterstitialID;
    admobBanner->bannerId = BannerID;
    AdmobAPOpen->APP_OpenUnitID = APPOpenID;
    admobBannerCustom->customBannerId = CustomBannerID;
    admobRewarded->rewardedId = RewardedID;

    // The switches are only raised here; with LiveAds they keep the values the adapters already
    // had.
    if (adsType == AdsType::TestAds) {
        admobInterstitial->TestAds = true;
        admobBanner->TestAds = true;
        admobBannerCustom->TestAds = true;
        admobRewarded->TestAds = true;
        AdmobAPOpen->TestAds = true;
        adsInitializer->_testMode = true;
    }

    SetBannerPosition();

    device().set_sleep_timeout(SleepTimeout::NeverSleep);
    device().set_target_frame_rate(60);
}

void AdsManager::on_start() {
    auto failed = admob::start(guarded(this, [](AdsManager& self, const admob::StartStatus&) {
        self.adsLoaded = true;
        self.AdmobAPOpen->LoadAd();
        // The id doubles as a guard: if the completion ran twice, a second listener would show the
        // app-open ad twice on each return.
        if (self.app_state_listener_ == 0)
            self.app_state_listener_ = admob::add_app_state_listener(guarded(
                &self, [](AdsManager& s, admob::AppPhase phase) { s.OnAppStateChanged(phase); }));
    }));
    // A start that fails outright leaves adsLoaded down, so the requests that test it do nothing
    // but record themselves.
    if (failed) adsLoaded = false;
}

void AdsManager::on_destroy() {
    if (app_state_listener_ != 0) admob::remove_app_state_listener(app_state_listener_);
    app_state_listener_ = 0;
}

void AdsManager::SetBannerPosition() { admobBanner->RaisePositionFlag(bannerPosition); }

void AdsManager::ShowBannerAd() {
    record("ShowBannerAd");
    // ShowingBanner goes up when a banner is asked for, so a second call during the load does not
    // request another.
    if (adsLoaded && !admobBanner->ShowingBanner) admobBanner->RequestBanner();
}

void AdsManager::RemoveBannerAd() {
    record("RemoveBannerAd");
    if (adsLoaded) admobBanner->DestroyBanner();
}

void AdsManager::_ResetBannerPosition(BannerPosition position) {
    record("_ResetBannerPosition");
    admobBanner->RaisePositionFlag(position);
    // Moves a banner that already exists; without one, only the flag changes.
    if (admobBanner->bannerView) admobBanner->bannerView->move(place_of(position));
}

void AdsManager::ShowNativeBanner() {
    record("ShowNativeBanner");
    if (!adsLoaded) return;
    // Raised before the request, so the wish to show is on record whenever the load answers.
    admobBannerCustom->canShowBanner = true;
    admobBannerCustom->RequestNativeBanner();
}

void AdsManager::RemoveNativeBannerAd() {
    record("RemoveNativeBannerAd");
    if (adsLoaded) admobBannerCustom->DestroyNativeBanner();
}

void AdsManager::ShowInterstitialAd() {
    record("ShowInterstitialAd");
    if (adsLoaded) start_routine(InterstitialAd());
}

void AdsManager::ShowVelaAd() {
    record("ShowVelaAd");
    if (adsLoaded) start_routine(VelaAd());
}

// Does not test adsLoaded; the two readiness flags stand in for it. With both down, nothing is
// shown.
void AdsManager::ShowMediationAd() {
    record("ShowMediationAd");
    if (admobInterstitial->InterstitialLoded)
        start_routine(InterstitialAd());
    else if (adsInitializer->canShowVelaAds)
        start_routine(VelaAd());
}

void AdsManager::ShowMediationOnLoading() {
    record("ShowMediationOnLoading");
    start_routine(Waitadloading());
}

// The fallback is the Vela interstitial, whose completion handler only reloads; rewards are paid
// in AdmobRewarded::OnReward.
void AdsManager::ShowRewardedAd() {
    record("ShowRewardedAd");
    if (admobRewarded->adisLoaded)
        admobRewarded->ShowRewardedVideo();
    else if (adsInitializer->canShowVelaAds)
        start_routine(VelaAd());
}

// Ends the showing of app-open ads by unsubscribing; the ad held by the adapter is left alone.
// Zeroing the id keeps on_destroy from removing the listener a second time.
void AdsManager::DestroyAppOpenAd() {
    record("DestroyAppOpenAd");
    if (app_state_listener_ != 0) admob::remove_app_state_listener(app_state_listener_);
    app_state_listener_ = 0;
}

void AdsManager::OnAppStateChanged(admob::AppPhase state) {
    if (state == admob::AppPhase::Foreground) AdmobAPOpen->ShowAppOpenAd();
}

void AdsManager::HideLoadingOverlay() {
    if (SceneObject* bg = adLoadingBG.get()) bg->set_active(false);
}

void AdsManager::SetLoadingLabel(const char* text) { loading_label_->text = text; }

// With no ad held, the overlay and the wait are skipped and ShowInterstitial goes straight to
// requesting a load. Otherwise the overlay is up at 0 s and the ad is asked for at 2 s, when
// ShowInterstitial checks again that it can be shown.
Routine AdsManager::InterstitialAd() {
    if (admobInterstitial->interstitial) {
        adLoadingBG->set_active(true);
        SetLoadingLabel("AD is loading...");
        co_await real_seconds(2);
        SetLoadingLabel("Please Wait...");
    }
    admobInterstitial->ShowInterstitial();
}

Routine AdsManager::VelaAd() {
    // ShowVelaAd tests only adsLoaded, so the Vela flag is checked here, before the overlay can go
    // up for an ad that will not come.
    if (!adsInitializer->canShowVelaAds) co_return;
    adLoadingBG->set_active(true);
    SetLoadingLabel("AD is loading...");
    co_await real_seconds(2);
    SetLoadingLabel("Please Wait...");
    VelaInterstitial->ShowAd();
}

// Waits in game time and puts up no overlay. The network is chosen after the wait, so an AdMob ad
// that loads during that second is still preferred.
Routine AdsManager::Waitadloading() {
    co_await game_seconds(1);
    if (admobInterstitial->InterstitialLoded)
        admobInterstitial->ShowInterstitial();
    else if (adsInitializer->canShowVelaAds)
        VelaInterstitial->ShowAd();
}

}  // namespace sky
