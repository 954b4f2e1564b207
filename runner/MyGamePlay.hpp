// The runner scene's menu glue: portrait and a banner when the scene starts, the short
// ad-loading panel and an interstitial after a game over, a pause or a return to the runner's
// own menu, and home to the main menu through the loading routine.
#pragma once

#include "platform/scene.hpp"
#include "platform/ui.hpp"

namespace sky {

class MyGamePlay : public Component {
public:
    Ref<SceneObject> AdLoading;       // the ad-loading panel
    Ref<Slider> loadingSlider;        // the bar of the main menu's load, range 0 to 1
    Ref<SceneObject> LoadingPenal;    // shown while the main menu loads
    Ref<SceneObject> GamePlayPrefab;  // on when a run starts, off back at the runner's menu

    void on_start() override;

    void AdsLoadingWait();
    void AdmobAds();
    void AdLoadingOff();
    void GameOver();
    void PauseGame();
    void PlayGame();
    void HomeGame();
    void Home();
    // The rating and more-games controls of the runner's screens: nothing behind them yet.
    void RateUs();
    void MoreGames();
    void ResumeGame();
    void GameOverAd();
};

}  // namespace sky
