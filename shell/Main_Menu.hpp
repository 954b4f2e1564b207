// The menu component of "Main_Menu": switches the menu's panels from the privacy notice to the
// main panel, mode and level selection, hands over to character selection, carries the side
// doors (settings, exit, rewarded videos, store and policy links) and shows the score.
#pragma once

#include <cstdint>
#include <string>

#include "ads/RewardedVideoMenu.hpp"
#include "platform/scene.hpp"
#include "platform/shared.hpp"
#include "platform/ui.hpp"

namespace sky {

class Main_Menu : public Component, public RewardedVideoMenu {
public:
    // Panels and widgets, in the order designers see them.
    Ref<SceneObject> Main_Penal;
    Ref<SceneObject> SpiderRescue_Level_Selection;
    Ref<SceneObject> AmbulanceRescue_Level_Selection;
    Ref<SceneObject> Exit_Penal;
    Ref<SceneObject> Setting_Penal;
    Ref<SceneObject> Privicy_Penal;
    Ref<SceneObject> CharacterSelction;
    Ref<SceneObject> SelctButton;
    Ref<SceneObject> ModeSelection;
    Ref<Text> TotalScore;
    Ref<Slider> loadingSlider;  // the runner-scene load's bar, range 0 to 1
    Ref<SceneObject> LoadingPenal;
    Ref<SceneObject> RewardCoinsPenal;  // "score granted"; the rewarded adapter switches it
    Ref<SceneObject> CoinAdNotloadPenal;
    Ref<SceneObject> LevelAdNotloadPenal;
    // Request flags: raised when a video is asked for, lowered by the rewarded adapter's grant.
    bool RewardCoinsAd = false;
    bool UnlockLevelAd = false;

    // The vehicle garage, opened from the main panel (it closes itself back to the main panel).
    Ref<SceneObject> Garage_Penal;

    // Addresses the side doors open (content may change them).
    std::string PrivacyPolicyUrl = "https://skyrescue.example.com/privacy";
    std::string StoreDetailsUrl = "market://details?id=";  // the app's identifier is appended
    std::string DeveloperPageUrl = "market://dev?id=SkyRescueGames";
    std::string LanternUrl = "market://details?id=com.skyrescue.lantern";
    std::string KiteUrl = "market://details?id=com.skyrescue.kite";
    std::string AnvilUrl = "market://details?id=com.skyrescue.anvil";

    static inline Ref<Main_Menu> instance;  // set at start; read by the rewarded adapter
    // 1 once Play or Mode ran: with Game_Play.N == 1 the start opens level selection directly.
    static inline Shared<int32_t> C{"Main_Menu.C", 0};
    // The mode whose levels the level scene plays, and whose level selection the menu returns to
    // after a level: true from Mode "AmbulanceRescue" until Mode "SpiderRescue". Kept across
    // scene loads, so Restart and Next stay in the mode; lost when the app ends.
    static inline Shared<bool> AmbulanceMode{"Main_Menu.AmbulanceMode", false};

    void on_wake() override;
    void on_start() override;
    void on_frame() override;

    // What the rewarded adapter reaches through instance.
    bool& coins_requested() override { return RewardCoinsAd; }
    bool& unlock_requested() override { return UnlockLevelAd; }
    SceneObject& coins_granted_panel() override { return RewardCoinsPenal.checked(); }
    void levels_unlocked() override;

    void buttonClicked();
    void Setting();
    void SettingOk();
    void Play();
    void ModeBack();
    void Mode(std::string ModeName);
    void SpiderRescue_Level_Selection_Back();
    void AmbulanceRescue_Level_Selection_Back();
    void SpiderRescueSelelctLevel(int32_t level);
    void AmbulanceRescueSelelctLevel(int32_t level);
    void LevelSlect();
    void GetLevelWatchAd();
    void WatchAdGetCoins();
    void HideAdNotLoadPenal();
    void Exit();
    void ExitYes();
    void ExitNo();
    void privicy();
    void PrivicyAccept();
    void RateUs();
    void More();
    void CrossPromition(std::string GameName);
    void Garage();

private:
    std::string score_text_;  // reused every frame
    int32_t shown_score_ = -1;
};

}  // namespace sky
