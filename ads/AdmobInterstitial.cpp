/*
 * Loads full-screen ads from two networks, shows them on request, and loads a replacement when one
 * closes or cannot be shown. On the AdMob side a request leads to OnLoaded, which stores the ad
 * and hooks its end back to the next request. On the Vela side a completed start-up triggers the
 * first LoadAd, and the show callbacks trigger the later ones. Failed loads on both sides wait in
 * RetryAfter, where a token decides whether the retry still counts. The Vela classes share
 * canShowVelaAds, which lives in AdsInitializer but is mostly written by VelaInterstitial.
 */
#include "ads/AdmobInterstitial.hpp"

#include "ads/AdsManager.hpp"
#include "ads/guarded.hpp"
#include "platform/device.hpp"
#include "platform/log.hpp"

namespace sky {

namespace {
// Does nothing when no ad service is present, so the end-of-ad handlers can call it without a
// check of their own.
void hide_loading_overlay() {
    if (AdsManager* service = AdsManager::instance.get()) service->HideLoadingOverlay();
}
}  // namespace

// ---------------------------------------------------------------- AdMob interstitial

void AdmobInterstitial::on_start() { RequestInterstitial(); }

// Ticket 0 means no load was ever asked for. Raising the token makes a retry that is still waiting
// fail its comparison if it resumes.
void AdmobInterstitial::on_destroy() {
    if (load_ticket_ != 0) admob::cancel_load(load_ticket_);
    ++retry_token_;
}

// Reads the unit id and test switch afresh on each call; the ad service must have written both
// before on_start makes the first request. The held ad is given up before the new one arrives, so
// nothing can be shown in between.
void AdmobInterstitial::RequestInterstitial() {
    ++retry_token_;  // this load replaces any retry still waiting
    std::string unit = TestAds ? kTestInterstitialUnit : interstitialId;
    if (interstitial) {
        interstitial->destroy();
        interstitial.reset();
    }
    load_ticket_ = admob::InterstitialAd::load(
        unit, admob::LoadRequest{},
        guarded(this, [](AdmobInterstitial& self, std::shared_ptr<admob::InterstitialAd> ad,
                         std::optional<AdError> error) {
            self.OnLoaded(std::move(ad), std::move(error));
        }));
}

void AdmobInterstitial::OnLoaded(std::shared_ptr<admob::InterstitialAd> ad,
                                 std::optional<AdError> error) {
    // A missing ad counts as a failure even without an error object; the log line then carries no
    // reason.
    if (error || !ad) {
        log().error("Failed To Load: interstitial" + (error ? error->text : std::string()));
        // A failed load would leave AdMob out for the run: try again after a back-off.
        start_routine(RetryAfter(backoff_.fail(), ++retry_token_));
        return;
    }
    backoff_.succeed();
    if (interstitial && interstitial != ad) interstitial->destroy();  // two loads were in flight
    interstitial = ad;
    InterstitialLoded = true;
    RegisterReloadHandler(ad);
}

// The token is compared after the wait, not before. If a failure starts this with token 5 and
// another request raises the counter to 6 meanwhile, 5 no longer matches and the routine ends
// without a second load.
Routine AdmobInterstitial::RetryAfter(float seconds, uint64_t token) {
    co_await real_seconds(seconds);
    if (token == retry_token_) RequestInterstitial();
}

// Closing and failing to open are handled alike: the overlay goes, the flag drops so that
// ShowMediationAd can turn to Vela, and a new load begins.
void AdmobInterstitial::RegisterReloadHandler(
    std::shared_ptr<admob::InterstitialAd> interstitialAd) {
    interstitialAd->on_closed = guarded(this, [](AdmobInterstitial& self) {
        log().info("Interstitial Ad full screen content closed.");
        hide_loading_overlay();
        self.InterstitialLoded = false;
        self.RequestInterstitial();
    });
    interstitialAd->on_failed_to_open = guarded(this, [](AdmobInterstitial& self,
                                                         const AdError& e) {
        log().error("Interstitial ad failed to open full screen content with error : " + e.text);
        hide_loading_overlay();
        self.InterstitialLoded = false;
        self.RequestInterstitial();
    });
}

// An ad that is not ready is not shown later by itself: this call only starts a load, which also
// discards a held ad that can no longer be shown. The caller has to ask again.
void AdmobInterstitial::ShowInterstitial() {
    if (interstitial && interstitial->can_show()) {
        interstitial->show();
    } else {
        RequestInterstitial();
        log().error("Interstitial ad is not ready yet.");
    }
}

// ---------------------------------------------------------------- Vela start-up

void AdsInitializer::on_start() {
    // Must come before InitializeAds, because the completion handler calls LoadAd through this
    // reference.
    velaInterstitial.reset(object().get_component<sky::VelaInterstitial>(), "velaInterstitial");
    InitializeAds();
}

void AdsInitializer::InitializeAds() {
    // A family other than Ios takes the Android id.
    _gameId = device().os_family() == OsFamily::Ios ? _iOSGameId : _androidGameId;
    vela::StartListener listener;
    listener.on_start_complete =
        guarded(this, [](AdsInitializer& self) { self.OnInitializationComplete(); });
    listener.on_start_failed =
        guarded(this, [](AdsInitializer& self, vela::StartError e, std::string_view m) {
            self.OnInitializationFailed(e, m);
        });
    vela::start(_gameId, _testMode, std::move(listener));
}

void AdsInitializer::OnInitializationComplete() {
    log().info("Vela Ads initialization complete.");
    velaInterstitial->LoadAd();
}

// No new start is scheduled here, and with the flag down the ad service does not choose Vela.
void AdsInitializer::OnInitializationFailed(vela::StartError error, std::string_view message) {
    log().info("Vela Ads Initialization Failed: " + std::string(vela::error_name(error)) + " - " +
               std::string(message));
    canShowVelaAds = false;
}

// ---------------------------------------------------------------- Vela interstitial

void VelaInterstitial::on_wake() {
    // Found on wake rather than at start, since AdsInitializer begins start-up in its on_start and
    // the LoadAd that follows writes through this reference.
    adsInitializer.reset(object().get_component<AdsInitializer>(), "adsInitializer");
    _adUnitId = device().os_family() == OsFamily::Ios ? _iOsAdUnitId : _androidAdUnitId;
}

// Raises the flag when the load is asked for, not when it fills; OnAdFailedToLoad takes it back.
void VelaInterstitial::LoadAd() {
    ++retry_token_;
    log().info("Loading Ad: " + _adUnitId);
    adsInitializer->canShowVelaAds = true;
    vela::LoadListener listener;
    listener.on_loaded =
        guarded(this, [](VelaInterstitial& self, std::string_view unit) { self.OnAdLoaded(unit); });
    listener.on_load_failed =
        guarded(this, [](VelaInterstitial& self, std::string_view unit, vela::LoadError e,
                         std::string_view m) { self.OnAdFailedToLoad(unit, e, m); });
    vela::load(_adUnitId, std::move(listener));
}

void VelaInterstitial::ShowAd() {
    log().info("Showing Ad: " + _adUnitId);
    vela::ShowListener listener;
    listener.on_show_complete =
        guarded(this, [](VelaInterstitial& self, std::string_view unit, vela::Completion c) {
            self.OnShowComplete(unit, c);
        });
    listener.on_show_failed =
        guarded(this, [](VelaInterstitial& self, std::string_view unit, vela::ShowError e,
                         std::string_view m) { self.OnShowFailure(unit, e, m); });
    vela::show(_adUnitId, std::move(listener));
}

// The flag is already up from LoadAd, so a fill only resets the wait to 2 s.
void VelaInterstitial::OnAdLoaded(std::string_view) { backoff_.succeed(); }

// A failed load is tried again after a back-off rather than back to back; the flag stays
// lowered meanwhile, so the ad service does not pick a network with nothing to show.
void VelaInterstitial::OnAdFailedToLoad(std::string_view adUnitId, vela::LoadError error,
                                        std::string_view message) {
    log().info("Error loading Ad Unit: " + std::string(adUnitId) + " - " +
               std::string(vela::error_name(error)) + " - " + std::string(message));
    adsInitializer->canShowVelaAds = false;
    start_routine(RetryAfter(backoff_.fail(), ++retry_token_));
}

Routine VelaInterstitial::RetryAfter(float seconds, uint64_t token) {
    co_await real_seconds(seconds);
    if (token == retry_token_) LoadAd();
}

void VelaInterstitial::OnShowFailure(std::string_view adUnitId, vela::ShowError error,
                                     std::string_view message) {
    log().info("Error showing Ad Unit " + std::string(adUnitId) + ": " +
               std::string(vela::error_name(error)) + " - " + std::string(message));
    // Lowered before LoadAd, which raises it again for the new load; the other order would leave
    // Vela shut out while an ad is on its way.
    adsInitializer->canShowVelaAds = false;
    hide_loading_overlay();
    LoadAd();
}

// The completion value is ignored, so a skipped ad and one watched to the end are treated the
// same.
void VelaInterstitial::OnShowComplete(std::string_view, vela::Completion) {
    adsInitializer->canShowVelaAds = false;
    hide_loading_overlay();
    LoadAd();
}

}  // namespace sky
