// Registers the component types of this folder with the component registry: the runner
// scene's menu glue and hat check, and the endless-runner template they sit in, whose
// automatic start of a run calls the scene's hat check.
#include "platform/content.hpp"
#include "platform/packages/runner_template.hpp"
#include "runner/CapOff.hpp"
#include "runner/MyGamePlay.hpp"

namespace sky {

void register_runner_types() {
    RunnerGame::on_automatic_start = [] {
        if (CapOff* cap = CapOff::in_scene()) cap->CheckForCap();
    };
    registry()
        .add<MyGamePlay>("MyGamePlay")
        .field("AdLoading", &MyGamePlay::AdLoading)
        .field("loadingSlider", &MyGamePlay::loadingSlider)
        .field("LoadingPenal", &MyGamePlay::LoadingPenal)
        .field("GamePlayPrefab", &MyGamePlay::GamePlayPrefab)
        .op("AdsLoadingWait", &MyGamePlay::AdsLoadingWait)
        .op("AdmobAds", &MyGamePlay::AdmobAds)
        .op("AdLoadingOff", &MyGamePlay::AdLoadingOff)
        .op("GameOver", &MyGamePlay::GameOver)
        .op("PauseGame", &MyGamePlay::PauseGame)
        .op("PlayGame", &MyGamePlay::PlayGame)
        .op("HomeGame", &MyGamePlay::HomeGame)
        .op("Home", &MyGamePlay::Home)
        .op("RateUs", &MyGamePlay::RateUs)
        .op("MoreGames", &MyGamePlay::MoreGames)
        .op("ResumeGame", &MyGamePlay::ResumeGame)
        .op("GameOverAd", &MyGamePlay::GameOverAd);
    registry()
        .add<CapOff>("CapOff")
        .field("checkCap", &CapOff::checkCap)
        .field("checkAtStart", &CapOff::checkAtStart)
        .op("CheckForCap", &CapOff::CheckForCap)
        .op("StopChecking", &CapOff::StopChecking)
        .op("FalseCheck", &CapOff::FalseCheck);
}

}  // namespace sky
