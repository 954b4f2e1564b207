/*
 * Trades a rewarded video for more time in two halves. Continue leaves a callback in
 * AdmobRewarded's static other_grant and starts the video; the callback later runs Granted, which
 * puts the level back in play. is_used_ closes both halves after one grant, and is_asked_ tells
 * on_destroy that a grant is still pending.
 */
#include "level/LevelContinue.hpp"

#include "ads/AdmobRewarded.hpp"
#include "ads/AdsManager.hpp"
#include "level/TimeController.hpp"
#include "missions/LevelOutcome.hpp"
#include "platform/content.hpp"
#include "platform/time.hpp"

namespace sky {

void LevelContinue::on_enable() {
    if (note) note->object().set_active(false);
    if (button) button->set_active(TimeController::isTimeOver && !is_used_);
}

void LevelContinue::on_destroy() {
    // The static slot outlives this component, so a pending grant is emptied here.
    if (is_asked_) AdmobRewarded::other_grant = nullptr;
}

void LevelContinue::Continue() {
    if (is_used_ || !TimeController::isTimeOver) return;
    AdmobRewarded* rewarded = AdmobRewarded::instance.get();
    if (!rewarded || !rewarded->adisLoaded) {
        if (note) {
            note->text = noVideoText;
            note->object().set_active(true);
        }
        // Neither flag is set on this path, so the button can be pressed again later.
        return;
    }
    // The reward arrives through the main-thread queue after the video: by then this level may
    // be gone, so the grant holds a checked handle, never this.
    Ref<LevelContinue> self(this);
    AdmobRewarded::other_grant = [self] {
        if (LevelContinue* c = self.get()) c->Granted();
    };
    AdmobRewarded::other_grant_text = rewardText;
    is_asked_ = true;
    rewarded->ShowRewardedVideo();
}

void LevelContinue::Granted() {
    // Continue can be pressed twice before a video pays; a second reward stops here.
    if (is_used_) return;
    is_used_ = true;
    is_asked_ = false;
    timer->starton_failtime();
    LevelOutcome::resume();
    failPanel->set_active(false);
    time().time_scale = 1;
    AdsManager::instance->ShowBannerAd();  // the fail took it away
}

void register_continue_type() {
    registry()
        .add<LevelContinue>("LevelContinue")
        .field("button", &LevelContinue::button)
        .field("note", &LevelContinue::note)
        .field("timer", &LevelContinue::timer)
        .field("failPanel", &LevelContinue::failPanel)
        .field("noVideoText", &LevelContinue::noVideoText)
        .field("rewardText", &LevelContinue::rewardText)
        .op("Continue", &LevelContinue::Continue);
}

}  // namespace sky
