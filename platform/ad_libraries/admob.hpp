// The AdMob network library as the ad adapters use it: start-up, the application-state notifier,
// banner views, and interstitial, rewarded and app-open ads with their events.
// Depends on the simulated ad network (ad_network.hpp). Main thread only; every callback and event
// arrives on the frame loop through the main-thread queue, never inside the call that asked for it.
// Does not decide which network serves a request or which unit is a test unit: the adapters do.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ad_libraries/ad_network.hpp"

namespace sky::admob {

using sky::AdError;
using sky::BannerPlace;
using sky::BannerSize;

// What start-up reports when it completes.
struct StartStatus {
    bool is_ready = true;
    std::string description;  // e.g. "AdMob ready (simulated)"
};

// Starts the library; done(status) follows on a later frame. Returns an error (and never calls
// done) when start-up fails at once.
std::optional<AdError> start(std::function<void(const StartStatus&)> done);
bool is_started();  // start-up has completed

// The application-state notifier: the app came to the foreground or went to the background.
enum class AppPhase { Foreground, Background };
int add_app_state_listener(std::function<void(AppPhase)> listener);  // id for removal
void remove_app_state_listener(int id);

// A load request; default settings are all the game uses.
struct LoadRequest {
    std::vector<std::string> keywords;  // targeting words; the simulation ignores them
};

// The paid event's value: millionths of the currency (1500 = 0.0015 USD).
struct AdValue {
    int64_t micros = 0;
    std::string currency;
};

// What a rewarded ad grants; the game reads neither field.
struct Reward {
    std::string type;
    double amount = 0;
};

// Screen orientation an app-open ad is made for.
enum class Orientation { Portrait, LandscapeLeft, LandscapeRight };

// A banner view: built at a size and place, loaded, then shown; at most one ad at a time.
// A shown view loads a new ad by itself now and then (on_loaded again).
class BannerView : public std::enable_shared_from_this<BannerView> {
public:
    static std::shared_ptr<BannerView> create(std::string unit, BannerSize size, BannerPlace place);
    ~BannerView();

    void load(const LoadRequest& request = {});  // on_loaded or on_load_failed on a later frame
    void show();                   // on screen now if loaded, else as soon as it loads
    void hide();                   // off screen, still loaded
    void move(BannerPlace place);  // at once, shown or not
    void destroy();                // off screen, no event after this; safe at any time, twice too

    bool is_loaded() const { return is_loaded_; }
    bool is_visible() const { return is_visible_; }
    bool is_destroyed() const { return is_destroyed_; }
    BannerPlace place() const { return place_; }
    BannerSize size() const { return size_; }
    const std::string& unit() const { return unit_; }
    uint64_t id() const { return id_; }  // as in ad_network().banners()

    // Events, on the frame loop; none after destroy().
    std::function<void()> on_loaded;                     // a load (or a refresh) filled
    std::function<void(const AdError&)> on_load_failed;  // a load (or a refresh) did not
    std::function<void(const AdValue&)> on_paid;         // right after each impression
    std::function<void()> on_impression;                 // first time each loaded ad is on screen
    std::function<void()> on_clicked;                    // the player tapped the banner

    BannerView(std::string unit, BannerSize size, BannerPlace place);  // use create()

private:
    void loaded(const Outcome& outcome);
    void refresh(bool forced);
    void place_on_screen();
    uint64_t id_;
    std::string unit_;
    BannerSize size_;
    BannerPlace place_;
    bool is_loaded_ = false, is_visible_ = false, wants_show_ = false, is_destroyed_ = false;
    bool owes_impression_ = false, is_loading_ = false;
    uint64_t refresh_token_ = 0;  // only the latest refresh timer counts
};

// What the three full-screen kinds share: can_show, destroy and the events.
// Destroying an ad on screen leaves it there until it closes: it still reports its events up
// to closed. Destroying any other ad silences it at once.
class FullScreenAd : public std::enable_shared_from_this<FullScreenAd> {
public:
    virtual ~FullScreenAd() = default;
    // Loaded, never shown, not destroyed, not expired. An ad ages by real seconds and by every
    // jump of the wall clock since its load (time away from the app, when no frames run).
    bool can_show() const;
    void destroy();
    bool is_destroyed() const { return is_destroyed_; }
    bool is_on_screen() const { return is_on_screen_; }
    const std::string& unit() const { return unit_; }
    const std::string& response_info() const { return response_; }  // text for the load log line
    double loaded_at() const { return loaded_at_; }                 // real seconds

    // Events, on the frame loop, in this order for a show: impression, paid, opened, (clicked,
    // reward,) closed; or failed to open alone.
    std::function<void(const AdValue&)> on_paid;            // the value the show earned
    std::function<void()> on_impression;                    // the ad was seen
    std::function<void()> on_clicked;                       // the player tapped it
    std::function<void()> on_opened;                        // full-screen content opened
    std::function<void()> on_closed;                        // full-screen content closed
    std::function<void(const AdError&)> on_failed_to_open;  // not shown; the error says why

    FullScreenAd(AdFormat format, std::string unit);  // made by load()

protected:
    void show_with(std::function<void(const Reward&)> on_reward);
    template <class Ad>
    static uint64_t load_as(AdFormat format, std::string unit,
                            std::function<void(std::shared_ptr<Ad>, std::optional<AdError>)> done);

private:
    void silence();
    AdFormat format_;
    uint64_t id_;
    std::string unit_, response_;
    double loaded_at_ = 0;
    int64_t loaded_jumps_ = 0;  // the wall clock's jumps at the load, seconds
    bool is_test_ = true, was_shown_ = false, is_on_screen_ = false, is_destroyed_ = false;
};

// Load callbacks get exactly one of the ad and the error. Loads return a ticket for cancel_load.
// A full-screen interstitial.
class InterstitialAd final : public FullScreenAd {
public:
    using Done = std::function<void(std::shared_ptr<InterstitialAd>, std::optional<AdError>)>;
    static uint64_t load(std::string unit, const LoadRequest& request,
                         Done done);  // after its latency
    void show();                      // impression, paid, opened ... closed; or failed to open
    using FullScreenAd::FullScreenAd;
};

// A rewarded video: watching long enough grants the reward.
class RewardedAd final : public FullScreenAd {
public:
    using Done = std::function<void(std::shared_ptr<RewardedAd>, std::optional<AdError>)>;
    static uint64_t load(std::string unit, const LoadRequest& request, Done done);
    void show(std::function<void(const Reward&)> on_reward);  // on_reward before closed, if watched
    using FullScreenAd::FullScreenAd;
};

// The ad shown when the app comes back to the foreground.
class AppOpenAd final : public FullScreenAd {
public:
    using Done = std::function<void(std::shared_ptr<AppOpenAd>, std::optional<AdError>)>;
    static uint64_t load(std::string unit, Orientation orientation, const LoadRequest& request,
                         Done done);
    void show();  // as the interstitial's
    using FullScreenAd::FullScreenAd;
};

void cancel_load(uint64_t ticket);  // its callback never comes (the adapter is going away)

}  // namespace sky::admob
