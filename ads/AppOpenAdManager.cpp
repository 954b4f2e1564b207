/*
 * Keeps one app-open ad in hand: LoadAd drops the held ad and starts an asynchronous load,
 * OnLoaded stores the result with its load time, and ShowAppOpenAd either shows it or asks for
 * another. Callbacks that touch the manager go through guarded, so they do nothing once it is
 * gone.
 */
#include "ads/AppOpenAdManager.hpp"

#include "ads/guarded.hpp"
#include "platform/device.hpp"
#include "platform/log.hpp"

namespace sky {

void AppOpenAdManager::on_start() { LoadAd(); }

void AppOpenAdManager::on_destroy() {
    // A ticket of 0 marks a slot no load has used yet.
    for (uint64_t t : load_tickets_)
        if (t != 0) admob::cancel_load(t);
}

void AppOpenAdManager::LoadAd() {
    std::string unit = TestAds ? kTestAppOpenUnit : APP_OpenUnitID;
    if (ad) {
        ad->destroy();
        ad.reset();
    }
    uint64_t ticket = admob::AppOpenAd::load(
        unit, admob::Orientation::LandscapeLeft, admob::LoadRequest{},
        guarded(this, [](AppOpenAdManager& self, std::shared_ptr<admob::AppOpenAd> loaded,
                         std::optional<AdError> error) {
            self.OnLoaded(std::move(loaded), std::move(error));
        }));
    // The older ticket drops out of slot 0: {0, 7} becomes {7, 8} when load 8 starts.
    load_tickets_[0] = load_tickets_[1];
    load_tickets_[1] = ticket;
}

void AppOpenAdManager::OnLoaded(std::shared_ptr<admob::AppOpenAd> loaded,
                                std::optional<AdError> error) {
    // A failure leaves ad and loadTime untouched and starts no retry; the next LoadAd call does
    // that.
    if (error || !loaded) {
        log().error("Failed to load the ad. (reason: " + (error ? error->text : std::string()) +
                    ")");
        return;
    }
    loadTime = device().utc_seconds();
    if (ad && ad != loaded) ad->destroy();  // the load that finishes last is the one held
    // Copied, not moved, because the handlers below are still set through loaded.
    ad = loaded;
    loaded->on_paid = [](const admob::AdValue& v) {
        log().info("App open ad paid " + std::to_string(v.micros) + " " + v.currency + ".");
    };
    loaded->on_impression = [] { log().info("App open ad recorded an impression."); };
    loaded->on_clicked = [] { log().info("App open ad was clicked."); };
    loaded->on_opened = guarded(this, [](AppOpenAdManager& self) {
        log().info("App open ad full screen content opened.");
        self.LoadAd();
    });
    loaded->on_closed = guarded(this, [](AppOpenAdManager& self) {
        log().info("App open ad full screen content closed.");
        self.LoadAd();
    });
    loaded->on_failed_to_open = guarded(this, [](AppOpenAdManager& self, const AdError& e) {
        log().error("App open ad failed to open full screen content with error : " + e.text);
        self.LoadAd();
    });
}

// With nothing showable this call only starts a load; that ad waits for a later call.
void AppOpenAdManager::ShowAppOpenAd() {
    if (ad && ad->can_show())
        ad->show();
    else
        LoadAd();
}

// The limit is exclusive: an ad loaded at second 1000 counts as available at 15399 but not at
// 15400.
bool AppOpenAdManager::IsAdAvailable() const {
    return ad != nullptr && device().utc_seconds() - loadTime < kAppOpenAdLifetime;
}

}  // namespace sky
