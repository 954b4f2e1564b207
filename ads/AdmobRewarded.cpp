/*
 * Keeps a rewarded video loaded and pays out when the network reports the reward. A load ends in
 * OnLoaded, which attaches the handlers and raises adisLoaded; showing passes OnReward as the
 * reward callback, and closing starts the next load. What gets paid is decided when the reward
 * arrives, from the static other_grant first and the menu's request flags second. The overlay text
 * set up at start reads the same state, so the two must be changed together.
 */
#include "ads/AdmobRewarded.hpp"

#include "ads/RewardedVideoMenu.hpp"
#include "ads/guarded.hpp"
#include "platform/ad_libraries/ad_network.hpp"
#include "platform/log.hpp"
#include "platform/saved_values.hpp"

namespace sky {

namespace {
constexpr const char* kTestRewardedUnit = "ca-app-pub-3940256099942544/5224354917";
}

void AdmobRewarded::on_start() {
    instance = this;
    // The video's overlay names what this game grants, by the menu's raised request flag.
    ad_network().set_reward_text([]() -> std::string {
        // Tested in the same order as in OnReward, so the overlay names what will be paid: the
        // outside grant, then the score, then the level.
        if (other_grant) return other_grant_text;
        try {
            RewardedVideoMenu& menu = RewardedVideoMenu::live();
            if (menu.coins_requested()) return "250 score";
            if (menu.unlock_requested()) return "1 more level";
        } catch (const AccessError&) {
            // no menu to grant into: the overlay names no reward
        }
        return {};
    });
    RequestRewardedVideoAd();
}

void AdmobRewarded::on_destroy() {
    if (load_ticket_ != 0) admob::cancel_load(load_ticket_);
    ++retry_token_;
}

// adisLoaded drops first, so that no video is offered while the old one is destroyed and the new
// one is still loading.
void AdmobRewarded::RequestRewardedVideoAd() {
    ++retry_token_;  // this load replaces any retry still waiting
    adisLoaded = false;
    std::string unit = TestAds ? kTestRewardedUnit : rewardedId;
    if (rewardedAd) {
        rewardedAd->destroy();
        rewardedAd.reset();
    }
    log().info("Loading the rewarded ad.");
    load_ticket_ = admob::RewardedAd::load(
        unit, admob::LoadRequest{},
        guarded(this, [](AdmobRewarded& self, std::shared_ptr<admob::RewardedAd> ad,
                         std::optional<AdError> error) {
            self.OnLoaded(std::move(ad), std::move(error));
        }));
}

void AdmobRewarded::OnLoaded(std::shared_ptr<admob::RewardedAd> ad, std::optional<AdError> error) {
    if (error || !ad) {
        log().error("Rewarded ad failed to load an ad with error : " +
                    (error ? error->text : std::string()));
        // A failed load would leave videos out for the run: try again after a back-off.
        start_routine(RetryAfter(backoff_.fail(), ++retry_token_));
        return;
    }
    backoff_.succeed();
    log().info("Rewarded ad loaded with response : " + ad->response_info());
    if (rewardedAd && rewardedAd != ad) rewardedAd->destroy();  // two loads were in flight
    rewardedAd = ad;

    // The amount is in millionths of the currency unit: 5000 micros are 0.005. This handler and
    // the next three capture nothing and only write to the log, so they do not need the guarded
    // wrapper.
    ad->on_paid = [](const admob::AdValue& v) {
        log().info("Rewarded ad paid " + std::to_string(v.micros) + " " + v.currency + ".");
    };
    ad->on_impression = [] { log().info("Rewarded ad recorded an impression."); };
    ad->on_clicked = [] { log().info("Rewarded ad was clicked."); };
    ad->on_opened = [] { log().info("Rewarded ad full screen content opened."); };
    // Reloads whether or not a reward was earned; the reward travels separately, through the
    // callback given to show.
    ad->on_closed = guarded(this, [](AdmobRewarded& self) {
        log().info("Rewarded ad full screen content closed.");
        self.adisLoaded = false;
        self.RequestRewardedVideoAd();
    });
    ad->on_failed_to_open = guarded(this, [](AdmobRewarded& self, const AdError& e) {
        log().error("Rewarded ad failed to open full screen content with error : " + e.text);
        self.adisLoaded = false;
        self.RequestRewardedVideoAd();
    });
    // Raised last, so a video on offer already has its reload handlers attached.
    adisLoaded = true;
}

// A request made during the wait raises retry_token_, so the older token no longer matches and no
// duplicate load starts.
Routine AdmobRewarded::RetryAfter(float seconds, uint64_t token) {
    co_await real_seconds(seconds);
    if (token == retry_token_) RequestRewardedVideoAd();
}

// If no video can be shown, this starts a load and grants nothing; the player has to ask again.
void AdmobRewarded::ShowRewardedVideo() {
    if (rewardedAd && rewardedAd->can_show())
        rewardedAd->show(
            guarded(this, [](AdmobRewarded& self, const admob::Reward&) { self.OnReward(); }));
    else
        RequestRewardedVideoAd();
}

// Score first: with both requests raised one video grants only the 250.
void AdmobRewarded::OnReward() {
    if (other_grant) {
        // Moved out and cleared before the call, so a grant that sets a new other_grant does not
        // have it wiped afterwards. The early return leaves the menu's requests untouched.
        const std::function<void()> grant = std::move(other_grant);
        other_grant = nullptr;
        grant();
        return;
    }
    RewardedVideoMenu& menu = RewardedVideoMenu::live();
    if (menu.coins_requested()) {
        saved_values().add("Secore", 250);
        menu.coins_granted_panel().set_active(true);
        // Assigns through the menu's own flag. An unlock request raised alongside stays up.
        menu.coins_requested() = false;
        // The method is found by name, so renaming HideRewardCoinsPenal means changing this string
        // too.
        call_later("HideRewardCoinsPenal", 2);
    } else if (menu.unlock_requested()) {
        saved_values().add("Unlock", 1);
        menu.unlock_requested() = false;
        // Called after the count is saved, so whatever the menu reads then already includes the
        // new level.
        menu.levels_unlocked();
    }
}

// Looks the menu up again instead of keeping a reference across the delay.
void AdmobRewarded::HideRewardCoinsPenal() {
    RewardedVideoMenu::live().coins_granted_panel().set_active(false);
}

}  // namespace sky
