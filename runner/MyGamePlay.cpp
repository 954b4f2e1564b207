/*
 * Drives the runner scene's ad sequence as a chain of timed calls, next to run start, the return
 * to the runner's menu and the way out. AdsLoadingWait shows the panel, AdmobAds asks for the ad
 * 1.5 s later, and AdLoadingOff hides the panel. The targets are named by string, as registered in
 * types.cpp, so both must change together.
 */
#include "runner/MyGamePlay.hpp"

#include "ads/AdsManager.hpp"
#include "platform/device.hpp"
#include "runner/CapOff.hpp"
#include "shell/LoadingRoutine.hpp"

namespace sky {

void MyGamePlay::on_start() {
    device().set_autorotate_to(ScreenOrientation::LandscapeLeft, false);
    device().set_autorotate_to(ScreenOrientation::LandscapeRight, false);
    device().set_orientation(ScreenOrientation::Portrait);
    AdsManager::instance->ShowBannerAd();
}

void MyGamePlay::AdsLoadingWait() {
    AdLoading->set_active(true);
    call_later("AdmobAds", 1.5f);
}

void MyGamePlay::AdmobAds() {
    call_later("AdLoadingOff", 0.1f);
    AdsManager::instance->ShowMediationOnLoading();
}

void MyGamePlay::AdLoadingOff() { AdLoading->set_active(false); }

// The ad is asked for 8 s after this call (6.5 + 1.5), and the panel goes off at 8.1 s.
void MyGamePlay::GameOver() { call_later("AdsLoadingWait", 6.5f); }

void MyGamePlay::PauseGame() { call_later("AdsLoadingWait", 1.0f); }

void MyGamePlay::PlayGame() {
    GamePlayPrefab->set_active(true);
    if (CapOff* cap = CapOff::in_scene()) cap->CheckForCap();
}

void MyGamePlay::HomeGame() {
    GamePlayPrefab->set_active(false);
    if (CapOff* cap = CapOff::in_scene()) cap->CheckForCap();
    call_later("AdsLoadingWait", 1.0f);
}

void MyGamePlay::Home() {
    LoadingPenal->set_active(true);
    // The routine waits a frame before it requests the scene, so both ad calls below run first.
    start_routine(loading_routine(runner_to_menu_loading(), loadingSlider, {}));
    AdsManager::instance->RemoveBannerAd();
    AdsManager::instance->ShowMediationOnLoading();
}

// The store page to rate has no address in this build, so rating opens nothing.
void MyGamePlay::RateUs() {}
void MyGamePlay::MoreGames() {}
void MyGamePlay::ResumeGame() {}
void MyGamePlay::GameOverAd() {}

}  // namespace sky
