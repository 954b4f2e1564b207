/*
 * Loads, shows and tears down two kinds of AdMob banner, each held as a single view that a new
 * request replaces. A request builds the view, attaches its callbacks and starts a load; the
 * loaded callback then shows the view only if it is still wanted. After a failed load the standard
 * banner waits to be asked again, while the medium rectangle retries after a back-off, and a
 * counter lets a newer request or a removal cancel a retry still waiting.
 */
#include "ads/AdmobBanner.hpp"

#include "ads/guarded.hpp"
#include "platform/log.hpp"

namespace sky {

// ---------------------------------------------------------------- the standard banner

void AdmobBanner::RaisePositionFlag(BannerPosition position) {
    // Raising one flag lowers none of the others, so RequestBanner's order settles it: with
    // TopLeft and BottomCenter both up, BottomCenter is used.
    switch (position) {
        case BannerPosition::TopCenter: TopCenter = true; break;
        case BannerPosition::TopLeft: TopLeft = true; break;
        case BannerPosition::TopRight: TopRight = true; break;
        case BannerPosition::BottomCenter: BottomCenter = true; break;
        case BannerPosition::BottomLeft: BottomLeft = true; break;
        case BannerPosition::BottomRight: BottomRight = true; break;
    }
}

void AdmobBanner::ShowBanner() {
    if (!ShowingBanner) RequestBanner();
}

void AdmobBanner::RequestBanner() {
    std::string unit = TestAds ? kTestBannerUnit : bannerId;
    if (bannerView) {
        bannerView->destroy();
        bannerView.reset();
        ShowingBanner = false;
    }
    // With no flag raised the banner goes to the top centre, as the ad service's default.
    BannerPosition position = BannerPosition::TopCenter;
    if (TopCenter)
        position = BannerPosition::TopCenter;
    else if (BottomCenter)
        position = BannerPosition::BottomCenter;
    else if (TopLeft)
        position = BannerPosition::TopLeft;
    else if (TopRight)
        position = BannerPosition::TopRight;
    else if (BottomLeft)
        position = BannerPosition::BottomLeft;
    else if (BottomRight)
        position = BannerPosition::BottomRight;

    bannerView = admob::BannerView::create(unit, kStandardBanner, place_of(position));
    // The callbacks go on before load(), so no result can arrive without a handler.
    bannerView->on_loaded = guarded(this, [](AdmobBanner& self) { self.HandleOnAdLoaded(); });
    bannerView->on_load_failed =
        guarded(this, [](AdmobBanner& self, const AdError&) { self.ShowingBanner = false; });
    bannerView->load(admob::LoadRequest{});
    ShowingBanner = true;
}

void AdmobBanner::HandleOnAdLoaded() {
    // DestroyBanner and a failed load both lower ShowingBanner, so a late load result does not
    // bring up a banner that was given up.
    if (ShowingBanner && bannerView) bannerView->show();
}

void AdmobBanner::HandleOnAdFailedToLoad() { ShowingBanner = false; }

void AdmobBanner::DestroyBanner() {
    if (bannerView && ShowingBanner) {
        bannerView->destroy();
        bannerView.reset();
        ShowingBanner = false;
    }
}

// ---------------------------------------------------------------- the medium rectangle

void AdmobBannerCustom::on_destroy() { ++retry_token_; }

void AdmobBannerCustom::ShowNativeBanner() {
    // Raised before the request, because HandleOnAdLoaded destroys a view that loads with no show
    // outstanding.
    canShowBanner = true;
    RequestNativeBanner();
}

void AdmobBannerCustom::RequestNativeBanner() {
    ++retry_token_;  // a request now replaces any retry still waiting
    std::string unit = TestAds ? kTestBannerUnit : customBannerId;
    if (customBannerView) {
        customBannerView->destroy();
        customBannerView.reset();
    }
    customBannerView = admob::BannerView::create(unit, kMediumRectangle, BannerPlace::BottomLeft);
    customBannerView->on_loaded = guarded(this, [](AdmobBannerCustom& self) {
        self.backoff_.succeed();
        self.HandleOnAdLoaded();
    });
    customBannerView->on_load_failed = guarded(
        this, [](AdmobBannerCustom& self, const AdError&) { self.HandleOnAdFailedToLoad(); });
    customBannerView->load(admob::LoadRequest{});
}

void AdmobBannerCustom::HandleOnAdLoaded() {
    if (canShowBanner) {
        // One ask gives one show, so the flag is used up here.
        canShowBanner = false;
        if (customBannerView) customBannerView->show();
    } else {
        DestroyNativeBanner();
    }
}

// A failed load is tried again after a back-off rather than back to back.
void AdmobBannerCustom::HandleOnAdFailedToLoad() {
    // canShowBanner is left alone, so a retry that succeeds still shows. The retry carries the
    // raised token: a first request makes it 1, its failure 2, and a request or removal during the
    // wait makes it 3, so the retry holding 2 ends without loading.
    start_routine(RetryAfter(backoff_.fail(), ++retry_token_));
}

Routine AdmobBannerCustom::RetryAfter(float seconds, uint64_t token) {
    co_await real_seconds(seconds);
    if (token == retry_token_) RequestNativeBanner();
}

void AdmobBannerCustom::DestroyNativeBanner() {
    ++retry_token_;  // removed: no more retries
    if (customBannerView) customBannerView->destroy();
    customBannerView.reset();
    log().info("Destroy Custom Banner");
    canShowBanner = false;
}

}  // namespace sky
