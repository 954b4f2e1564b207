#include "garage/CharecterSlection.hpp"

#include <string>

#include "ads/AdsManager.hpp"
#include "garage/number_text.hpp"
#include "platform/device.hpp"
#include "platform/log.hpp"
#include "platform/saved_values.hpp"
#include "platform/time.hpp"
#include "shell/LoadingRoutine.hpp"
#include "shell/Main_Menu.hpp"
#include "shell/SavedKeys.hpp"

namespace sky {

void CharecterSlection::on_wake() {
    activeobjectidx = saved_values().get(keys::CurrentDriver);
    objects.clear();
    objects.field = "objects";
    for (size_t i = 0; i < Driveres.size(); ++i) objects.push_back(Driveres.at(i));
    // A saved skin beyond the skins on offer (content that lost skins) would leave the screen
    // with nothing shown and browsing stuck; show skin 0 instead until the player chooses.
    if (activeobjectidx < 0 || activeobjectidx >= skin_count()) {
        log().error("CharecterSlection: saved CurrentDriver " + std::to_string(activeobjectidx) +
                    " is outside the " + std::to_string(skin_count()) + " skins; showing skin 0");
        activeobjectidx = 0;
    }
    saved_values().set(keys::skin_key(0), 1);  // skin 0 is always owned
    click_.reset(object().get_component<AudioSource>(),
                 "AudioSource (click sound on the panel's own object)");
    show_owned();
}

void CharecterSlection::on_start() {
    device().set_sleep_timeout(SleepTimeout::NeverSleep);
    time().time_scale = 1;
    Driveres.at(activeobjectidx)->set_active(true);
    stats.at(activeobjectidx)->set_active(true);
}

void CharecterSlection::on_frame() {
    if (activeobjectidx + 1 == skin_count()) next->object().set_active(false);
    if (activeobjectidx == 0) {
        previous->object().set_active(false);
        show_owned();
    }
    set_number_text(*cointext, saved_values().get(keys::Secore));
    set_number_text(*pricetext, prices.at(activeobjectidx));
}

void CharecterSlection::Next_fn() {
    buttonClicked();
    cointext->object().set_active(true);
    Driveres.at(activeobjectidx)->set_active(false);
    stats.at(activeobjectidx)->set_active(false);
    ++activeobjectidx;
    Driveres.at(activeobjectidx)->set_active(true);
    stats.at(activeobjectidx)->set_active(true);
    previous->object().set_active(true);
    // Forward only shows what is owned; it never unlocks.
    if (saved_values().get(keys::skin_key(activeobjectidx)) != 0) {
        saved_values().set(keys::CurrentDriver, activeobjectidx);
        show_owned();
    } else {
        show_locked();
    }
}

void CharecterSlection::previous_fn() {
    buttonClicked();
    Driveres.at(activeobjectidx)->set_active(false);
    stats.at(activeobjectidx)->set_active(false);
    --activeobjectidx;
    Driveres.at(activeobjectidx)->set_active(true);
    stats.at(activeobjectidx)->set_active(true);
    next->object().set_active(true);
    // Back tests the price against the score, which is not spent. Unaffordable: the lock and
    // buttons stay as they were for the skin shown before.
    if (saved_values().get(keys::Secore) >= prices.at(activeobjectidx)) {
        saved_values().set(keys::skin_key(activeobjectidx), 1);
        show_owned();
        saved_values().set(keys::CurrentDriver, activeobjectidx);
    }
}

void CharecterSlection::played_fn() {
    buttonClicked();
    show_owned();
    saved_values().set(keys::CurrentDriver, activeobjectidx);
    loading_pnl->set_active(true);
    start_routine(LoadScene());
    // An interstitial behind the loading screen, and the medium rectangle in place of the
    // standard banner; the routine removes the rectangle when the level is let in.
    AdsManager::instance->ShowMediationOnLoading();
    AdsManager::instance->ShowNativeBanner();
    AdsManager::instance->RemoveBannerAd();
}

void CharecterSlection::buymethod_fn() {
    buttonClicked();
    buypnl->set_active(true);
}

void CharecterSlection::no() {
    buttonClicked();
    buypnl->set_active(false);
}

void CharecterSlection::back_fn() {
    buttonClicked();
    Charecterslection_pnl->set_active(false);
    // Back to the list the level came from: the ambulance levels in the ambulance mode.
    if (Main_Menu::AmbulanceMode && Main_Menu::instance)
        Main_Menu::instance->AmbulanceRescue_Level_Selection->set_active(true);
    else
        levelslection_Pnl->set_active(true);
    SelctButton->set_active(false);
}

void CharecterSlection::buttonClicked() { click_->play(); }

Routine CharecterSlection::LoadScene() {
    return loading_routine(level_loading(), loadingSlider, Ref<Text>{});
}

void CharecterSlection::show_owned() {
    Lock->set_active(false);
    buybtn->set_active(false);
    playbtn->set_active(true);
}

void CharecterSlection::show_locked() {
    Lock->set_active(true);
    buybtn->set_active(true);
    playbtn->set_active(false);
}

}  // namespace sky
