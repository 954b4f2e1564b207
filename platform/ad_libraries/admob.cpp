/*
 * Turns calls on banner views and full-screen ads into requests to the one shared ad network, and
 * the network's answers into the handlers the caller set. Each banner view, full-screen load and
 * full-screen ad takes an id from the network and queues its events under it, so cancelling the id
 * drops them. A banner view lives through many loads, and its callbacks hold it weakly. A
 * full-screen load makes an ad object only on a fill; that ad can be shown once, and the show's
 * hooks keep it alive.
 */
#include "platform/ad_libraries/admob.hpp"

#include "platform/ad_libraries/consent.hpp"
#include "platform/time.hpp"

namespace sky::admob {

namespace {

AdNetwork& net() { return ad_network(); }

// Seconds the wall time was moved on by hand (a script's clock, or its replay); the system
// clock never jumps.
int64_t wall_jumps() { return time().clock() ? time().clock()->utc_jumped() : 0; }

std::string size_text(BannerSize s) {
    return std::to_string(s.width) + "x" + std::to_string(s.height);
}

// Handlers are copied before the call: a handler may replace or clear itself.
template <class Fn, class... Args>
void fire(const Fn& handler, Args&&... args) {
    if (Fn copy = handler) copy(std::forward<Args>(args)...);
}

// A player who refused consent gets ads chosen without their data: the request says so.
std::string personalisation() { return consent::is_personalised() ? "" : " (not personalised)"; }

// Read from the configuration when the event fires, not when the ad loads, so a change in between
// shows in the value.
AdValue paid_value(AdFormat format) {
    const FormatConfig& c = net().config(format);
    return {c.paid_micros, c.currency};
}

}  // namespace

// ---------------------------------------------------------------- start-up, app state

std::optional<AdError> start(std::function<void(const StartStatus&)> done) {
    net().record("admob start");
    if (net().settings().admob_start_fails) {
        net().record("admob start failed");
        return AdError{AdErrorCode::Internal, "AdMob start-up failed."};
    }
    // Owner 0 means no cancel() can drop this. The flag is set before done runs, so is_started()
    // is already true inside it.
    net().post(net().settings().admob_start_seconds, 0, [done = std::move(done)] {
        net().libraries().admob_started = true;
        net().record("admob started");
        if (done) done({true, "AdMob ready (simulated)"});
    });
    return std::nullopt;
}

bool is_started() { return net().libraries().admob_started; }

int add_app_state_listener(std::function<void(AppPhase)> listener) {
    return net().add_app_state_listener([listener = std::move(listener)](bool foreground) {
        if (listener) listener(foreground ? AppPhase::Foreground : AppPhase::Background);
    });
}

void remove_app_state_listener(int id) { net().remove_app_state_listener(id); }

// ---------------------------------------------------------------- banners

BannerView::BannerView(std::string unit, BannerSize size, BannerPlace place)
    : id_(net().new_id()), unit_(std::move(unit)), size_(size), place_(place) {}

// The view must be owned by a shared_ptr: its callbacks go through weak_from_this(), which stays
// empty for a view built any other way, and load results would then be lost.
std::shared_ptr<BannerView> BannerView::create(std::string unit, BannerSize size,
                                               BannerPlace place) {
    net().record("admob banner create " + size_text(size) + " at " +
                 std::string(place_name(place)) + " " + unit);
    return std::make_shared<BannerView>(std::move(unit), size, place);
}

BannerView::~BannerView() {
    if (is_destroyed_) return;
    net().remove_banner(id_);  // a view nobody holds leaves the screen
    net().cancel(id_);
}

void BannerView::load(const LoadRequest&) {
    if (is_destroyed_) return;
    net().record("admob banner load " + unit_ + personalisation());
    if (unit_.empty()) {
        // Posted with no delay instead of reported here, so the handler runs on the frame loop
        // after load() has returned.
        net().post(0, id_, [w = weak_from_this()] {
            if (auto s = w.lock())
                s->loaded(Outcome::fail("Invalid ad unit id.", AdErrorCode::InvalidRequest));
        });
        return;
    }
    // Keeps a refresh from asking for another ad while this one is awaited; loaded() clears it.
    is_loading_ = true;
    net().request_load(id_, AdFormat::Banner, [w = weak_from_this()](const Outcome& o) {
        if (auto s = w.lock()) s->loaded(o);
    });
}

// First loads, refreshes and the invalid-unit error all end here. A failed refresh leaves
// is_loaded_ set, so the earlier ad stays up and the next timer is still armed.
void BannerView::loaded(const Outcome& outcome) {
    auto keep = shared_from_this();  // a handler may drop the last holder
    is_loading_ = false;
    if (outcome.is_fill) {
        is_loaded_ = true;
        owes_impression_ = true;
        net().record("admob banner loaded " + unit_);
        // Serves a show() that came before the fill. For a banner already on screen it only
        // reports the new ad's impression.
        if (wants_show_) place_on_screen();
    } else {
        net().record("admob banner load failed: " + outcome.error.text);
    }
    const FormatConfig& c = net().config(AdFormat::Banner);
    // Raising the token makes every earlier timer stale. With a 30-second interval, a result at 10
    // s sets the next turn for 40 s, and a timer left from before does nothing.
    if (is_loaded_ && net().mode() == NetworkMode::Auto && c.refresh_seconds > 0)
        net().post(c.refresh_seconds, id_, [w = weak_from_this(), token = ++refresh_token_] {
            auto s = w.lock();
            if (s && s->refresh_token_ == token) s->refresh(false);
        });
    // Handlers run last, when the state is settled and the timer armed: one that calls destroy()
    // cancels that timer too.
    if (outcome.is_fill)
        fire(on_loaded);
    else
        fire(on_load_failed, outcome.error);
}

// forced comes from the network's own refresh request, unforced from the timer. Returning while a
// load is under way loses no turn, because loaded() arms the next timer.
void BannerView::refresh(bool forced) {
    if (is_destroyed_ || is_loading_ || !is_loaded_) return;
    if (!is_visible_ && !forced) {  // hidden banners wait for the next turn
        // A hidden view loads nothing but keeps its rhythm: with turns at 30 s and 60 s, a banner
        // hidden at 30 and shown at 45 gets its new ad requested at 60.
        net().post(net().config(AdFormat::Banner).refresh_seconds, id_,
                   [w = weak_from_this(), token = ++refresh_token_] {
                       auto s = w.lock();
                       if (s && s->refresh_token_ == token) s->refresh(false);
                   });
        return;
    }
    is_loading_ = true;
    net().record("admob banner refresh " + unit_ + personalisation());
    // A forced refresh brings its own fill and uses up no scripted outcome; a timed one takes
    // whatever the network decides.
    net().request_load(
        id_, AdFormat::Banner,
        [w = weak_from_this()](const Outcome& o) {
            if (auto s = w.lock()) s->loaded(o);
        },
        forced ? std::optional<Outcome>(Outcome::fill()) : std::nullopt);
}

void BannerView::place_on_screen() {
    if (!is_visible_) {
        is_visible_ = true;
        const bool is_test = net().settings().test_mode || net().is_test_unit(unit_);
        // The network keeps both hooks while the banner is placed, so they must be weak: a strong
        // pointer would keep a dropped view alive, and its destructor would not take it off the
        // screen.
        net().place_banner(
            {id_, size_, place_, unit_, is_test},
            [w = weak_from_this()] {
                if (auto s = w.lock()) s->refresh(true);
            },
            [w = weak_from_this()] {
                if (auto s = w.lock()) fire(s->on_clicked);
            });
    }
    // Cleared before the event is posted, so hiding and showing the same ad again counts one
    // impression; the next fill owes a new one.
    if (owes_impression_) {
        owes_impression_ = false;
        net().post(0, id_, [w = weak_from_this()] {
            auto s = w.lock();
            if (!s) return;
            fire(s->on_impression);
            // The impression handler may have destroyed the view, and then no paid event follows.
            // The locked pointer keeps the object valid meanwhile.
            if (!s->is_destroyed_) fire(s->on_paid, paid_value(AdFormat::Banner));
        });
    }
}

void BannerView::show() {
    if (is_destroyed_) return;
    net().record("admob banner show");
    wants_show_ = true;
    if (is_loaded_) place_on_screen();
}

void BannerView::hide() {
    if (is_destroyed_) return;
    net().record("admob banner hide");
    // Also withdraws a show() still waiting for its load. The loaded ad and the refresh timer
    // stay.
    wants_show_ = false;
    if (is_visible_) net().remove_banner(id_);
    is_visible_ = false;
}

void BannerView::move(BannerPlace place) {
    if (is_destroyed_) return;
    net().record("admob banner move to " + std::string(place_name(place)));
    // Kept even while hidden, so the next placing uses it.
    place_ = place;
    if (is_visible_) net().move_banner(id_, place);
}

void BannerView::destroy() {
    if (is_destroyed_) return;
    // Set first, so a second call and the destructor find nothing left to do.
    is_destroyed_ = true;
    net().record("admob banner destroyed");
    net().remove_banner(id_);
    net().cancel(id_);
    is_visible_ = wants_show_ = false;
    // Emptying the handlers also releases what they captured, which breaks the cycle when one
    // holds this view.
    on_loaded = {};
    on_load_failed = {};
    on_paid = {};
    on_impression = {};
    on_clicked = {};
}

// ---------------------------------------------------------------- full-screen ads

FullScreenAd::FullScreenAd(AdFormat format, std::string unit)
    : format_(format), id_(net().new_id()), unit_(std::move(unit)) {}

bool FullScreenAd::can_show() const {
    if (was_shown_ || is_destroyed_) return false;
    const double expire = net().config(format_).expire_seconds;
    // Loaded at 100 s and asked at 160 s, with the wall clock moved on 3600 s since, the ad is 60
    // + 3600 = 3660 s old.
    const double age = net().now() - loaded_at_ + static_cast<double>(wall_jumps() - loaded_jumps_);
    // The small margin makes an ad exactly at its limit count as expired despite rounding.
    return expire <= 0 || age + 1e-6 < expire;
}

void FullScreenAd::destroy() {
    if (is_destroyed_) return;
    is_destroyed_ = true;
    net().record("admob " + std::string(format_name(format_)) + " destroyed");
    // For an ad on screen, the closed or failed hook in show_with() does this later.
    if (!is_on_screen_) silence();
}

void FullScreenAd::silence() {
    net().cancel(id_);
    on_paid = {};
    on_impression = {};
    on_clicked = {};
    on_opened = {};
    on_closed = {};
    on_failed_to_open = {};
}

void FullScreenAd::show_with(std::function<void(const Reward&)> on_reward) {
    const std::string name(format_name(format_));
    if (is_destroyed_) {
        net().record("admob show " + name + " ignored: destroyed");
        return;
    }
    // Destroyed ads are already dealt with, so a refusal here means shown or expired, as the two
    // texts say.
    if (!can_show()) {
        const std::string why =
            was_shown_ ? "The ad has already been shown." : "The ad has expired.";
        net().record("admob show " + name + " refused: " + why);
        net().post(0, id_, [w = weak_from_this(), why] {
            if (auto s = w.lock()) fire(s->on_failed_to_open, AdError{AdErrorCode::NotReady, why});
        });
        return;
    }
    net().record("admob show " + name + " " + unit_);
    // Set before the network answers, so an ad that fails to open cannot be tried again.
    was_shown_ = true;
    is_on_screen_ = true;
    // The network holds the ad through these hooks while it is on screen, whoever else lets go.
    auto self = std::static_pointer_cast<FullScreenAd>(shared_from_this());
    const AdFormat format = format_;
    ShowHooks hooks;
    // destroy() called from one of these handlers only marks the ad, since is_on_screen_ is set,
    // so the remaining events still go out.
    hooks.opened = [s = self, format] {
        fire(s->on_impression);
        fire(s->on_paid, paid_value(format));
        fire(s->on_opened);
    };
    hooks.failed = [s = self](const AdError& e) {
        s->is_on_screen_ = false;
        fire(s->on_failed_to_open, e);
        if (s->is_destroyed_) s->silence();
    };
    hooks.clicked = [s = self] { fire(s->on_clicked); };
    // Reads type and amount when the reward is granted. on_reward is empty for interstitial and
    // app-open ads.
    hooks.reward = [format, on_reward = std::move(on_reward)] {
        const FormatConfig& c = net().config(format);
        if (on_reward) on_reward(Reward{c.reward_type, c.reward_amount});
    };
    hooks.closed = [s = self](bool) {
        // Cleared before the handler, so destroy() inside on_closed silences the ad at once; the
        // check afterwards covers a destroy() made during the show.
        s->is_on_screen_ = false;
        fire(s->on_closed);
        if (s->is_destroyed_) s->silence();
    };
    const bool is_test = is_test_;
    net().request_show(format_, unit_, is_test, std::move(hooks));
}

template <class Ad>
uint64_t FullScreenAd::load_as(
    AdFormat format, std::string unit,
    std::function<void(std::shared_ptr<Ad>, std::optional<AdError>)> done) {
    const uint64_t ticket = net().new_id();
    net().record("admob load " + std::string(format_name(format)) + " " + unit + personalisation());
    if (unit.empty()) {
        net().post(0, ticket, [done = std::move(done)] {
            if (done) done(nullptr, AdError{AdErrorCode::InvalidRequest, "Invalid ad unit id."});
        });
        return ticket;
    }
    net().request_load(ticket, format, [format, unit, done = std::move(done)](const Outcome& o) {
        if (!o.is_fill) {
            net().record("admob " + std::string(format_name(format)) +
                         " load failed: " + o.error.text);
            if (done) done(nullptr, o.error);
            return;
        }
        auto ad = std::make_shared<Ad>(format, unit);
        FullScreenAd& base = *ad;
        // Age counts from the fill, not the request. Both readings are taken together because
        // can_show() subtracts both.
        base.loaded_at_ = net().now();
        base.loaded_jumps_ = wall_jumps();
        // Fixed at the load and used again by show_with(), so switching test mode later does not
        // relabel this ad. A banner is judged when placed.
        base.is_test_ = net().settings().test_mode || net().is_test_unit(unit);
        base.response_ = "{network: simulated, unit: " + unit +
                         ", test: " + (base.is_test_ ? "yes" : "no") + "}";
        net().record("admob " + std::string(format_name(format)) + " loaded " + unit);
        if (done) done(std::move(ad), std::nullopt);
    });
    return ticket;
}

uint64_t InterstitialAd::load(std::string unit, const LoadRequest&, Done done) {
    return load_as<InterstitialAd>(AdFormat::Interstitial, std::move(unit), std::move(done));
}

void InterstitialAd::show() { show_with({}); }

uint64_t RewardedAd::load(std::string unit, const LoadRequest&, Done done) {
    return load_as<RewardedAd>(AdFormat::Rewarded, std::move(unit), std::move(done));
}

void RewardedAd::show(std::function<void(const Reward&)> on_reward) {
    show_with(std::move(on_reward));
}

uint64_t AppOpenAd::load(std::string unit, Orientation, const LoadRequest&, Done done) {
    return load_as<AppOpenAd>(AdFormat::AppOpen, std::move(unit), std::move(done));
}

void AppOpenAd::show() { show_with({}); }

// Works until the load has reported. The ad made by a fill has an id of its own, so a late call
// leaves it alone.
void cancel_load(uint64_t ticket) { net().cancel(ticket); }

}  // namespace sky::admob
