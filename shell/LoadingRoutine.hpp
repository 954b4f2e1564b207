// The one loading routine behind every waited scene change: the next scene loads in the
// background while a bar fills at 0.1 per game second, and the scene is let in only once the
// load has reached 0.9 and the bar is exactly full. Its four uses differ only in the data below.
#pragma once

#include <string>

#include "platform/routine.hpp"
#include "platform/scene.hpp"
#include "platform/ui.hpp"

namespace sky {

// The ad-service call made on every frame once the scene is let in.
enum class LoadingAdCall { None, RemoveNativeBannerAd, RemoveBannerAd };

struct LoadingVariant {
    std::string scene;           // scene to load, by its build-list name
    bool shows_percent = false;  // "<size=35>N%</size>" in the percentage text
    bool logs_progress = false;  // "Pro :" and the load's progress when the load starts
    LoadingAdCall ad_call = LoadingAdCall::None;
};

// The four uses. Splash: the splash screen's own start. WaitLoadScene: the menu's "Runner"
// mode and the runner scene's home. LoadScene: character selection's play.
inline LoadingVariant splash_loading(std::string scene) {
    return {std::move(scene), true, true, LoadingAdCall::None};
}
inline LoadingVariant menu_to_runner_loading() {
    return {"Main", false, false, LoadingAdCall::RemoveNativeBannerAd};
}
inline LoadingVariant runner_to_menu_loading() {
    return {"Main_Menu", false, false, LoadingAdCall::RemoveBannerAd};
}
inline LoadingVariant level_loading() {
    return {"Gameplay", false, true, LoadingAdCall::RemoveNativeBannerAd};
}

inline constexpr float kLoadingFillRate = 0.1f;            // of the bar per game second
inline constexpr float kLoadingActivationProgress = 0.9f;  // load progress that may be let in

// The routine; the owner starts it with start_routine(loading_routine(...)). `percent` may be
// empty when the variant shows no percentage. Ends when the load is done (the owner goes with
// the old scene) or at once when the scene is unknown.
Routine loading_routine(LoadingVariant variant, Ref<Slider> bar, Ref<Text> percent);

// "F0" of value * 100: the whole percentage, rounded to nearest.
int32_t loading_percent(float bar_value);

}  // namespace sky
