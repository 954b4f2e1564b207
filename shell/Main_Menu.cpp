/*
 * Moves the menu between panels by switching scene objects on and off, and leaves the player's
 * choices where later scenes can read them. Play leads to mode selection, Mode to a level list or
 * the runner load, a level choice to the select button, and LevelSlect to character selection. The
 * level number goes into the saved values, while the mode and C are statics that outlive the
 * component. on_start uses those statics to decide which panel a return to the menu opens.
 */
#include "shell/Main_Menu.hpp"

#include <charconv>

#include "ads/AdmobRewarded.hpp"
#include "ads/AdsManager.hpp"
#include "platform/audio.hpp"
#include "platform/device.hpp"
#include "platform/saved_values.hpp"
#include "platform/time.hpp"
#include "shell/LevelListRequest.hpp"
#include "shell/LoadingRoutine.hpp"
#include "shell/SavedKeys.hpp"
#include "shell/unlock.hpp"

namespace sky {

void Main_Menu::on_wake() {
    // The runner scene may have turned the screen upright; the menu is always landscape left.
    device().set_autorotate_to(ScreenOrientation::LandscapeLeft, true);
    device().set_autorotate_to(ScreenOrientation::LandscapeRight, true);
    device().set_orientation(ScreenOrientation::LandscapeLeft);
    device().set_target_frame_rate(60);
}

void Main_Menu::on_start() {
    instance = this;
    time().time_scale = 1.0f;  // a level left while paused comes back running
    // An unset key reads 0, so before acceptance the panels stay as the scene has them and the
    // banner waits for PrivicyAccept.
    if (saved_values().get(keys::check) == 1) {
        Privicy_Penal->set_active(false);
        Main_Penal->set_active(true);
        AdsManager::instance->ShowBannerAd();
    }
    // Straight back to the level selection of the mode played, when a level's Home (or Next
    // after the last level) asked for it through Game_Play.N; asked once, so the runner's way
    // home or a later start opens the main panel again.
    if (LevelListRequest::N == 1 && C == 1) {
        LevelListRequest::N = 0;
        (AmbulanceMode ? AmbulanceRescue_Level_Selection : SpiderRescue_Level_Selection)
            ->set_active(true);
        // Has to follow the branch for the accepted notice, which turns the main panel on; in the
        // other order both panels would show.
        Main_Penal->set_active(false);
    }
}

void Main_Menu::on_frame() {
    const int32_t score = saved_values().get(keys::Secore);
    Text& text = *TotalScore;
    // Skips the formatting unless the score changed or something else rewrote the label.
    // shown_score_ starts at -1, so a first score of 0 still gets written.
    if (score == shown_score_ && text.text == score_text_) return;
    // The longest int32_t, "-2147483648", takes 11 characters, so the conversion cannot run out of
    // room.
    char digits[16];
    auto r = std::to_chars(digits, digits + sizeof digits, score);
    score_text_.assign(digits, r.ptr);
    text.text = score_text_;
    shown_score_ = score;
}

void Main_Menu::buttonClicked() {
    if (auto* source = object().get_component<AudioSource>()) source->play();
}

void Main_Menu::Setting() {
    buttonClicked();
    Main_Penal->set_active(false);
    Setting_Penal->set_active(true);
}

void Main_Menu::SettingOk() {
    buttonClicked();
    Setting_Penal->set_active(false);
    Main_Penal->set_active(true);
}

void Main_Menu::Play() {
    buttonClicked();
    Main_Penal->set_active(false);
    ModeSelection->set_active(true);
    C = 1;
}

void Main_Menu::ModeBack() {
    buttonClicked();
    Main_Penal->set_active(true);
    ModeSelection->set_active(false);
}

// An unknown name switches no panel but still plays the click and sets C. "Runner" leaves
// AmbulanceMode as it was.
void Main_Menu::Mode(std::string ModeName) {
    buttonClicked();
    if (ModeName == "SpiderRescue") {
        AmbulanceMode = false;
        SpiderRescue_Level_Selection->set_active(true);
        ModeSelection->set_active(false);
    } else if (ModeName == "AmbulanceRescue") {
        AmbulanceMode = true;
        AmbulanceRescue_Level_Selection->set_active(true);
        ModeSelection->set_active(false);
    } else if (ModeName == "Runner") {
        ModeSelection->set_active(false);
        LoadingPenal->set_active(true);
        ModeSelection->set_active(false);
        AdsManager::instance->RemoveBannerAd();
        // Shown for the length of the load; the loading variant passed below removes it once the
        // scene is let in.
        AdsManager::instance->ShowNativeBanner();
        AdsManager::instance->ShowMediationOnLoading();
        start_routine(loading_routine(menu_to_runner_loading(), loadingSlider, {}));
    }
    C = 1;
}

void Main_Menu::SpiderRescue_Level_Selection_Back() {
    buttonClicked();
    SpiderRescue_Level_Selection->set_active(false);
    ModeSelection->set_active(true);
    // Without this the button would stay on after the list closes; the next level choice shows it
    // again.
    SelctButton->set_active(false);
}

void Main_Menu::AmbulanceRescue_Level_Selection_Back() {
    buttonClicked();
    AmbulanceRescue_Level_Selection->set_active(false);
    ModeSelection->set_active(true);
    SelctButton->set_active(false);
}

void Main_Menu::SpiderRescueSelelctLevel(int32_t level) {
    buttonClicked();
    // Kept under a different key from the ambulance level, so a choice in one mode does not
    // overwrite the other's.
    saved_values().set(keys::Levels, level);
    SelctButton->set_active(true);
}

void Main_Menu::AmbulanceRescueSelelctLevel(int32_t level) {
    buttonClicked();
    saved_values().set(keys::AmbulanceRescue, level);
    SelctButton->set_active(true);
}

void Main_Menu::LevelSlect() {
    // Closes both lists, so it need not ask which mode is chosen.
    SpiderRescue_Level_Selection->set_active(false);
    AmbulanceRescue_Level_Selection->set_active(false);
    CharacterSelction->set_active(true);
    AdsManager::instance->ShowVelaAd();
}

void Main_Menu::GetLevelWatchAd() {
    buttonClicked();
    if (!AdmobRewarded::instance->adisLoaded) {
        LevelAdNotloadPenal->set_active(true);
        call_later("HideAdNotLoadPenal", 2.0f);
        return;
    }
    AdsManager::instance->ShowRewardedAd();
    // Marks which reward this video is for: WatchAdGetCoins makes the same ShowRewardedAd call but
    // raises RewardCoinsAd. With no video loaded, the early return leaves the flag untouched.
    UnlockLevelAd = true;
}

void Main_Menu::WatchAdGetCoins() {
    buttonClicked();
    if (!AdmobRewarded::instance->adisLoaded) {
        CoinAdNotloadPenal->set_active(true);
        call_later("HideAdNotLoadPenal", 2.0f);
        return;
    }
    AdsManager::instance->ShowRewardedAd();
    RewardCoinsAd = true;
}

// Both notices use this one timed call, so it switches off both, whichever was shown.
void Main_Menu::HideAdNotLoadPenal() {
    CoinAdNotloadPenal->set_active(false);
    LevelAdNotloadPenal->set_active(false);
}

void Main_Menu::Exit() {
    buttonClicked();
    Exit_Penal->set_active(true);
    Main_Penal->set_active(false);
    AdsManager::instance->ShowVelaAd();
}

void Main_Menu::ExitYes() {
    device().quit();
    buttonClicked();
}

void Main_Menu::ExitNo() {
    Exit_Penal->set_active(false);
    Main_Penal->set_active(true);
    buttonClicked();
}

void Main_Menu::privicy() {
    buttonClicked();
    device().open_url(PrivacyPolicyUrl);
}

void Main_Menu::PrivicyAccept() {
    buttonClicked();
    Privicy_Penal->set_active(false);
    Main_Penal->set_active(true);
    // Later starts read this 1 and go straight to the main panel. The banner is asked for here
    // because this start's check in on_start has already passed.
    saved_values().set(keys::check, 1);
    AdsManager::instance->ShowBannerAd();
}

void Main_Menu::RateUs() {
    buttonClicked();
    // The identifier is joined on directly, so an address set by content must end where the
    // identifier belongs, as in "id=".
    device().open_url(StoreDetailsUrl + device().app_identifier());
}

void Main_Menu::More() {
    buttonClicked();
    device().open_url(DeveloperPageUrl);
}

void Main_Menu::CrossPromition(std::string GameName) {
    // Names are matched exactly, case included; any other name opens nothing.
    if (GameName == "Lantern")
        device().open_url(LanternUrl);
    else if (GameName == "Kite")
        device().open_url(KiteUrl);
    else if (GameName == "Anvil")
        device().open_url(AnvilUrl);
}

void Main_Menu::Garage() {
    buttonClicked();
    Main_Penal->set_active(false);
    Garage_Penal->set_active(true);
}

void Main_Menu::levels_unlocked() { unlock::instance->UpdateUnlockData(); }

}  // namespace sky
