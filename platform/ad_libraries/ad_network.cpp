/*
 * Simulates an ad network inside the program, with loads, full-screen shows, banners and a consent
 * form. Most results are not given at once: post puts them in queue_ with a due time, pump moves
 * the due ones to in_flight_ once a frame while the app is in the foreground, and a task on the
 * main thread runs them in order. Outcomes come from scripted answers first and from the format's
 * settings otherwise. One full-screen ad can be up at a time, and its token ties delayed events to
 * it. Actions are reported as short text lines that replay can carry out again.
 */
#include "platform/ad_libraries/ad_network.hpp"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "platform/app_state.hpp"
#include "platform/log.hpp"
#include "platform/main_thread.hpp"
#include "platform/scene.hpp"
#include "platform/time.hpp"

namespace sky {

namespace {
// Used both for picking due events and for judging whether an ad ran its length: at 14.9999995 s a
// 15 s ad counts as complete.
constexpr double kDueSlack = 1e-6;  // sums of 1/60 s frames fall a hair short of round latencies
}  // namespace

std::string_view format_name(AdFormat format) {
    switch (format) {
        case AdFormat::Banner: return "banner";
        case AdFormat::Interstitial: return "interstitial";
        case AdFormat::Rewarded: return "rewarded";
        case AdFormat::AppOpen: return "app-open";
        case AdFormat::VelaInterstitial: return "vela interstitial";
        case AdFormat::VelaRewarded: return "vela rewarded";
        case AdFormat::ConsentForm: return "consent form";
    }
    // Reached only by a value with no case above. The switch has no default, so a compiler can
    // warn when a new format lacks a name.
    return "?";
}

std::string_view place_name(BannerPlace place) {
    switch (place) {
        case BannerPlace::Top: return "Top";
        case BannerPlace::Bottom: return "Bottom";
        case BannerPlace::TopLeft: return "TopLeft";
        case BannerPlace::TopRight: return "TopRight";
        case BannerPlace::BottomLeft: return "BottomLeft";
        case BannerPlace::BottomRight: return "BottomRight";
        case BannerPlace::Center: return "Center";
    }
    return "?";
}

// Gives the banner's top-left corner, with y growing downwards. A 320 by 50 banner on an 800 by
// 600 screen gets x = (800 - 320) / 2 = 240 and, at the bottom, y = 600 - 50 = 550. A banner
// larger than the screen gets negative coordinates.
BannerCorner banner_corner(BannerPlace place, BannerSize size, float w, float h) {
    const float left = 0, right = w - size.width, mid_x = (w - size.width) / 2;
    const float top = 0, bottom = h - size.height, mid_y = (h - size.height) / 2;
    switch (place) {
        case BannerPlace::Top: return {mid_x, top};
        case BannerPlace::Bottom: return {mid_x, bottom};
        case BannerPlace::TopLeft: return {left, top};
        case BannerPlace::TopRight: return {right, top};
        case BannerPlace::BottomLeft: return {left, bottom};
        case BannerPlace::BottomRight: return {right, bottom};
        case BannerPlace::Center: return {mid_x, mid_y};
    }
    return {};
}

// Built at the first call. The constructor runs reset, which reads app_state(), so the app state
// must be usable by then.
AdNetwork& ad_network() {
    static AdNetwork instance;
    return instance;
}

AdNetwork::AdNetwork() { reset(); }

// Also serves as the constructor's setup. The counters for sequence numbers, tokens and listener
// ids are not set back, so an id or token kept from before a reset cannot match a new one.
void AdNetwork::reset() {
    settings_ = {};
    for (auto& c : configs_) c = {};
    config(AdFormat::Banner).load_seconds = 0.5;
    config(AdFormat::Banner).refresh_seconds = 60;
    config(AdFormat::Rewarded).show_seconds = 15;
    config(AdFormat::Rewarded).reward_seconds = 10;
    config(AdFormat::VelaRewarded).show_seconds = 15;
    config(AdFormat::VelaRewarded).reward_seconds = 10;
    config(AdFormat::AppOpen).expire_seconds = 4 * 3600;
    config(AdFormat::ConsentForm).load_seconds = 0.3;
    config(AdFormat::ConsentForm).show_seconds = 0;  // up until the player answers
    mode_ = NetworkMode::Auto;
    for (auto& q : scripted_loads_) q.clear();
    for (auto& q : scripted_shows_) q.clear();
    scripted_consents_.clear();
    // Moved out first: destroying captured state may call back into the network.
    auto old_queue = std::move(queue_);
    auto old_flight = std::move(in_flight_);
    auto old_waiting = std::move(waiting_);
    auto old_hooks = std::move(banner_hooks_);
    // A moved-from container is valid but not guaranteed empty, so each one is cleared explicitly.
    queue_.clear();
    in_flight_.clear();
    waiting_.clear();
    banner_hooks_.clear();
    showing_.reset();
    showing_info_.reset();
    is_opening_ = false;
    banners_.clear();
    operations_.clear();
    reward_text_ = nullptr;
    input_listener = nullptr;
    internal_ = 0;
    operation_listeners_.clear();
    app_state_listeners_.clear();
    libraries_ = {};
    // Taking the present state keeps the first pump after a reset from reporting a change that did
    // not happen.
    was_foreground_ = app_state().is_foreground();
    owes_foreground_report_ = false;
    // Makes a delivery already posted to the main thread stop at once, since it compares the
    // generation it was posted with.
    ++generation_;
}

double AdNetwork::now() const { return time().real_time(); }

// The custom text wins unless it is unset or returns nothing. Otherwise the amount is printed with
// %g, which drops trailing zeros: 10 and "coins" give "10 coins".
std::string AdNetwork::reward_text(AdFormat format) const {
    if (reward_text_)
        if (std::string text = reward_text_(); !text.empty()) return text;
    const FormatConfig& c = configs_[static_cast<int>(format)];
    char amount[32];
    std::snprintf(amount, sizeof amount, "%g", c.reward_amount);
    return std::string(amount) + " " + c.reward_type;
}

bool AdNetwork::is_test_unit(std::string_view unit) const {
    return unit == settings_.test_banner_unit || unit == settings_.test_interstitial_unit ||
           unit == settings_.test_rewarded_unit || unit == settings_.test_app_open_unit;
}

// ---------------------------------------------------------------- record

void AdNetwork::record(std::string text) {
    operations_.push_back(std::move(text));
    // The loop runs over the copy, so a listener removed by an earlier one still hears this text.
    auto copy = operation_listeners_;  // a listener may remove itself
    for (auto& [id, l] : copy) l(operations_.back());
}

bool AdNetwork::has_operation(std::string_view part) const {
    return std::any_of(operations_.begin(), operations_.end(),
                       [&](const std::string& s) { return s.find(part) != std::string::npos; });
}

// Both listener lists draw from the same counter, so an id belongs to one list only, and passing
// it to the other list's remove function does nothing.
int AdNetwork::add_operation_listener(std::function<void(std::string_view)> listener) {
    operation_listeners_.emplace_back(next_listener_, std::move(listener));
    return next_listener_++;
}

void AdNetwork::remove_operation_listener(int id) {
    std::erase_if(operation_listeners_, [id](const auto& e) { return e.first == id; });
}

int AdNetwork::add_app_state_listener(std::function<void(bool)> listener) {
    app_state_listeners_.emplace_back(next_listener_, std::move(listener));
    return next_listener_++;
}

void AdNetwork::remove_app_state_listener(int id) {
    std::erase_if(app_state_listeners_, [id](const auto& e) { return e.first == id; });
}

// ---------------------------------------------------------------- queue

void AdNetwork::post(double delay, uint64_t owner, std::function<void()> fire) {
    // A negative delay counts as zero. Even a zero delay waits for a later delivery, so a caller's
    // callback does not run inside the call that asked for it. The sequence number keeps posting
    // order among events due at the same time.
    queue_.push_back({now() + std::max(0.0, delay), next_seq_++, owner, std::move(fire)});
}

void AdNetwork::cancel(uint64_t owner) {
    // Owner 0 marks events that belong to no single owner, such as full-screen shows and app-state
    // reports; they cannot be cancelled.
    if (owner == 0) return;
    std::vector<Pending> dropped;  // destroyed after the lists are consistent
    std::vector<Waiting> dropped_waiting;
    auto take = [&](std::vector<Pending>& list) {
        for (auto& p : list)
            if (p.owner == owner) dropped.push_back(std::move(p));
        // Moving an entry out leaves its function in an unspecified state, so the owner is tested
        // as well. Entries with an empty function go too; delivery would skip them anyway.
        std::erase_if(list, [owner](const Pending& p) { return p.owner == owner || !p.fire; });
    };
    take(queue_);
    // Events already picked by pump but not yet run are dropped as well, so a cancel made inside
    // one callback also stops the owner's later ones in that batch.
    take(in_flight_);
    for (auto& w : waiting_)
        if (w.owner == owner) dropped_waiting.push_back(std::move(w));
    std::erase_if(waiting_, [owner](const Waiting& w) { return w.owner == owner || !w.done; });
}

// Exceptions end here, so one failing callback does not keep the rest of the batch from running.
void AdNetwork::fire_safely(const std::function<void()>& fire) {
    try {
        fire();
    } catch (const std::exception& e) {
        log().error(std::string("ad network event: ") + e.what());
    } catch (...) {
        log().error("ad network event: an unknown exception");
    }
}

// While the app is in the background queue_ is left alone, though the clock may pass its due
// times. Those events then arrive together on the first foreground frame, followed by the report
// that the app is back.
void AdNetwork::pump() {
    const bool foreground = app_state().is_foreground();
    auto report = [this](bool fg) {
        return [this, fg] {
            auto copy = app_state_listeners_;
            for (auto& [id, l] : copy) l(fg);
        };
    };
    bool posted = false;
    if (foreground != was_foreground_) {
        was_foreground_ = foreground;
        if (!foreground) {
            owes_foreground_report_ = false;
            // Goes straight to in_flight_, because nothing leaves queue_ in the background and the
            // report would otherwise wait for the return.
            in_flight_.push_back({now(), next_seq_++, 0, report(false)});
            posted = true;
        } else {
            owes_foreground_report_ = true;
        }
    }
    if (foreground) {
        // Computed once and used by both passes below, so exactly the entries that were moved out
        // are erased.
        const double limit = now() + kDueSlack;
        std::vector<Pending> due;
        for (auto& p : queue_)
            if (p.due <= limit) due.push_back(std::move(p));
        std::erase_if(queue_, [limit](const Pending& p) { return p.due <= limit; });
        // queue_ is in posting order, not due order. If a 1 s load and a 0.5 s load posted just
        // after it come due in one long frame, the shorter one is delivered first.
        std::stable_sort(due.begin(), due.end(), [](const Pending& a, const Pending& b) {
            return a.due != b.due ? a.due < b.due : a.seq < b.seq;
        });
        for (auto& p : due) in_flight_.push_back(std::move(p));
        posted = posted || !due.empty();
        if (owes_foreground_report_) {  // after what was held, as it was queued earlier
            owes_foreground_report_ = false;
            in_flight_.push_back({now(), next_seq_++, 0, report(true)});
            posted = true;
        }
    }
    if (posted) main_thread().post([this, g = generation_] { deliver_in_flight(g); });
}

// Each event is taken off the list before it runs, because its callback may cancel others or reset
// the network; a reset changes generation_ and ends the loop. Events posted by a callback go to
// queue_ and wait for a later pump.
void AdNetwork::deliver_in_flight(uint64_t generation) {
    while (generation == generation_ && !in_flight_.empty()) {
        Pending p = std::move(in_flight_.front());
        in_flight_.erase(in_flight_.begin());
        if (p.fire) fire_safely(p.fire);
    }
}

// ---------------------------------------------------------------- loads

void AdNetwork::script_load(AdFormat format, Outcome outcome) {
    // The reported line has the form replay reads: verb, format number, result, then for a failure
    // the code and the text, which may hold spaces.
    heard("load " + std::to_string(static_cast<int>(format)) +
          (outcome.is_fill ? " fill"
                           : " nofill " + std::to_string(static_cast<int>(outcome.error.code)) +
                                 " " + outcome.error.text));
    record("script load " + std::string(format_name(format)) +
           (outcome.is_fill ? " fill" : " no fill: " + outcome.error.text));
    // The oldest waiting request of this format takes the answer. With none waiting, the outcome
    // is stored for the next request.
    for (size_t i = 0; i < waiting_.size(); ++i) {
        if (waiting_[i].format != format) continue;
        Waiting w = std::move(waiting_[i]);
        waiting_.erase(waiting_.begin() + static_cast<long>(i));
        // The latency counts from the request, not from the answer. For a request at 10 s with a 1
        // s load, an answer at 10.4 s leaves 0.6 s; an answer at 12 s gives -1, which post turns
        // into 0.
        const double delay = w.requested_at + config(format).load_seconds - now();
        post(delay, w.owner, [done = std::move(w.done), outcome] { done(outcome); });
        return;
    }
    loads_of(format).push_back(std::move(outcome));
}

void AdNetwork::request_load(uint64_t owner, AdFormat format,
                             std::function<void(const Outcome&)> done,
                             std::optional<Outcome> forced) {
    // The outcome is chosen in this order: forced, scripted, held for a later script_load in
    // manual mode, then the format's settings. A forced outcome leaves the scripted ones in place
    // for later requests.
    const FormatConfig& c = config(format);
    Outcome outcome;
    if (forced) {
        outcome = *forced;
    } else if (!loads_of(format).empty()) {
        outcome = std::move(loads_of(format).front());
        loads_of(format).pop_front();
    } else if (mode_ == NetworkMode::Manual) {
        // The request time is kept so that a late answer can work out how much latency is left,
        // and the owner so that cancel can drop the request.
        waiting_.push_back({owner, format, now(), std::move(done)});
        return;
    } else {
        outcome = c.fills ? Outcome::fill() : Outcome{false, c.load_error};
    }
    post(c.load_seconds, owner, [done = std::move(done), outcome] { done(outcome); });
}

// ---------------------------------------------------------------- full-screen shows

void AdNetwork::script_show(AdFormat format, Outcome outcome) {
    heard("show " + std::to_string(static_cast<int>(format)) +
          (outcome.is_fill ? " open"
                           : " fail " + std::to_string(static_cast<int>(outcome.error.code)) + " " +
                                 outcome.error.text));
    record("script show " + std::string(format_name(format)) +
           (outcome.is_fill ? " opens" : " fails: " + outcome.error.text));
    // Stored for the next show of this format. No show waits for an answer, even in manual mode:
    // without a script, the settings decide.
    shows_of(format).push_back(std::move(outcome));
}

void AdNetwork::request_show(AdFormat format, std::string unit, bool is_test, ShowHooks hooks) {
    // A refused show uses up no scripted outcome, and its failure is posted like other results,
    // after this call has returned.
    if (is_showing()) {
        record("show " + std::string(format_name(format)) + " refused: another is on screen");
        post(0, 0, [failed = hooks.failed] {
            if (failed)
                failed({AdErrorCode::AlreadyShowing, "Another full-screen ad is on screen."});
        });
        return;
    }
    const FormatConfig& c = config(format);
    Outcome outcome;
    if (!shows_of(format).empty()) {
        outcome = std::move(shows_of(format).front());
        shows_of(format).pop_front();
    } else {
        outcome = c.opens ? Outcome::fill() : Outcome{false, c.show_error};
    }
    // Covers the gap between the request and the queued opening, during which showing_ is still
    // empty.
    is_opening_ = true;
    post(
        0, 0,
        [this, format, unit = std::move(unit), is_test, hooks = std::move(hooks),
         outcome]() mutable {
            is_opening_ = false;
            if (!outcome.is_fill) {
                record(std::string(format_name(format)) + " failed to open: " + outcome.error.text);
                if (hooks.failed) hooks.failed(outcome.error);
                return;
            }
            // Timers set for this ad carry the token. If the ad is closed by hand at 5 s, its 15 s
            // timer still fires, finds no ad or another token, and leaves a later ad alone.
            const uint64_t token = next_token_++;
            const FormatConfig& cfg = config(format);
            showing_info_ = FullScreenOnScreen{format, unit, is_test, now(), false};
            showing_ = Showing{token, std::move(hooks)};
            record(std::string(format_name(format)) + " shown" + (unit.empty() ? "" : " " + unit) +
                   (is_test ? " (test)" : ""));
            if (format == AdFormat::ConsentForm) {
                // Only the player answers: one given ahead, or a later dismiss_consent_form.
                if (!scripted_consents_.empty()) {
                    const bool consents = scripted_consents_.front();
                    scripted_consents_.pop_front();
                    // internal_ is above zero while the network itself makes a call that otherwise
                    // comes from outside; the count is lowered again straight after.
                    ++internal_;
                    dismiss_consent_form(consents);
                    --internal_;
                }
            } else if (mode_ == NetworkMode::Auto) {
                const bool rewarded =
                    format == AdFormat::Rewarded || format == AdFormat::VelaRewarded;
                // The reward is timed only if it falls within the show. With the usual 10 s and 15
                // s it comes 5 s before the close; with 20 s and 15 s there is none. A show length
                // of 0 means no timed close, so the reward timer is still set.
                if (rewarded && cfg.reward_seconds > 0 &&
                    (cfg.show_seconds <= 0 || cfg.reward_seconds <= cfg.show_seconds))
                    post(cfg.reward_seconds, 0, [this, token] {
                        if (!showing_ || showing_->token != token) return;
                        ++internal_;
                        grant_reward();
                        --internal_;
                    });
                if (cfg.show_seconds > 0)
                    post(cfg.show_seconds, 0, [this, token] { close_step(token, true); });
            }
            // Copied because the callback may reset the network, which would destroy the stored
            // function while it runs.
            auto opened = showing_->hooks.opened;
            if (opened) opened();
        });
}

void AdNetwork::close_step(uint64_t token, std::optional<bool> watched) {
    if (!showing_ || showing_->token != token) return;
    // The ad's state is moved out and cleared before the closed hook runs, so the hook finds the
    // screen free and can ask for the next ad.
    Showing s = std::move(*showing_);
    const FullScreenOnScreen info = *showing_info_;
    showing_.reset();
    showing_info_.reset();
    const bool ran_length = config(info.format).show_seconds > 0 &&
                            now() - info.opened_at + kDueSlack >= config(info.format).show_seconds;
    // A caller's verdict wins. Without one, the ad counts as watched if the reward was granted or
    // the full length ran: a 15 s rewarded ad closed at 12 s counts after its reward at 10 s, but
    // not at 5 s.
    const bool w = watched ? *watched : (info.is_reward_granted || ran_length);
    record(std::string(format_name(info.format)) + " closed" + (w ? " (watched)" : ""));
    if (s.hooks.closed) s.hooks.closed(w);
}

bool AdNetwork::close_showing() {
    if (!showing_) return false;
    // Handed over before anything is reported, so a consent form leaves the line "consent close"
    // and not "close".
    if (showing_info_->format == AdFormat::ConsentForm) return close_consent_form();
    heard("close");
    if (showing_->is_closing) return false;
    // The close itself comes with a later delivery; until then this flag makes a second press
    // return false.
    showing_->is_closing = true;
    record("close " + std::string(format_name(showing_info_->format)));
    post(0, 0, [this, token = showing_->token] { close_step(token, std::nullopt); });
    return true;
}

bool AdNetwork::dismiss_consent_form(bool consents) {
    heard(consents ? "consent 1" : "consent 0");
    // With no form up, the answer is kept for the next form to open, and false tells the caller
    // that nothing was dismissed.
    if (!showing_ || showing_info_->format != AdFormat::ConsentForm) {
        record(std::string("consent answer ahead: ") + (consents ? "consent" : "refuse"));
        scripted_consents_.push_back(consents);
        return false;
    }
    if (showing_->is_closing) return false;
    showing_->is_closing = true;
    record(std::string("dismiss consent form") + (consents ? " consenting" : " refusing"));
    post(0, 0, [this, token = showing_->token, consents] {
        // 1 is consent, 2 is refusal and 0 is a form closed without an answer. It is set before
        // close_step so that the closed hook can already read it.
        libraries_.consent_form_answer = consents ? 1 : 2;
        close_step(token, consents);
    });
    return true;
}

bool AdNetwork::close_consent_form() {
    heard("consent close");
    if (!showing_ || showing_->is_closing || showing_info_->format != AdFormat::ConsentForm)
        return false;
    showing_->is_closing = true;
    record("close consent form without an answer");
    post(0, 0, [this, token = showing_->token] {
        libraries_.consent_form_answer = 0;
        close_step(token, false);
    });
    return true;
}

bool AdNetwork::grant_reward() {
    heard("reward");
    if (!showing_ || showing_info_->is_reward_granted) return false;
    const AdFormat f = showing_info_->format;
    if (f != AdFormat::Rewarded && f != AdFormat::VelaRewarded) return false;
    // Set at once, before the reward hook is delivered, so a second call is refused and a close
    // counts the ad as watched.
    showing_info_->is_reward_granted = true;
    const FormatConfig& c = config(f);
    record(std::string(format_name(f)) + " reward " + c.reward_type + " " +
           std::to_string(c.reward_amount));
    post(0, 0, [this, token = showing_->token] {
        if (showing_ && showing_->token == token && showing_->hooks.reward)
            showing_->hooks.reward();
    });
    return true;
}

bool AdNetwork::click_showing() {
    heard("click");
    if (!showing_) return false;
    record(std::string(format_name(showing_info_->format)) + " clicked");
    // The token is checked again at delivery, as the ad may have closed since the click. Unlike
    // the reward, clicks have no limit per ad.
    post(0, 0, [this, token = showing_->token] {
        if (showing_ && showing_->token == token && showing_->hooks.clicked)
            showing_->hooks.clicked();
    });
    return true;
}

// ---------------------------------------------------------------- banners

void AdNetwork::place_banner(BannerOnScreen banner, std::function<void()> refresh,
                             std::function<void()> click) {
    record("banner placed " + std::to_string(banner.size.width) + "x" +
           std::to_string(banner.size.height) + " at " + std::string(place_name(banner.place)) +
           " " + banner.unit + (banner.is_test ? " (test)" : ""));
    // Clears any banner with the same id first, so an id appears at most once. The hooks are
    // stored next, while banner.id can still be read; the move comes last.
    remove_banner(banner.id);
    banner_hooks_[banner.id] = {std::move(refresh), std::move(click)};
    banners_.push_back(std::move(banner));
}

void AdNetwork::move_banner(uint64_t id, BannerPlace place) {
    for (auto& b : banners_)
        if (b.id == id) b.place = place;
}

void AdNetwork::remove_banner(uint64_t id) {
    std::erase_if(banners_, [id](const BannerOnScreen& b) { return b.id == id; });
    auto it = banner_hooks_.find(id);
    if (it == banner_hooks_.end()) return;
    auto hooks = std::move(it->second);  // destroyed after the map is consistent
    banner_hooks_.erase(it);
}

bool AdNetwork::click_banner(uint64_t id) {
    heard("banner " + std::to_string(id));
    auto it = banner_hooks_.find(id);
    if (it == banner_hooks_.end() ||
        std::none_of(banners_.begin(), banners_.end(),
                     [id](const BannerOnScreen& b) { return b.id == id; }))
        return false;
    record("banner clicked");
    // Posted with the banner's id as owner, so cancel with that id also drops a click not yet
    // delivered.
    post(0, id, it->second.second);
    return true;
}

void AdNetwork::refresh_banners() {
    heard("refresh");
    // The hooks are copied out first because a refresh may place or remove banners, which would
    // disturb the loop over banners_. They run directly here, not through the queue.
    std::vector<std::function<void()>> refreshes;
    for (auto& b : banners_)
        if (auto it = banner_hooks_.find(b.id); it != banner_hooks_.end() && it->second.first)
            refreshes.push_back(it->second.first);
    for (auto& r : refreshes) r();
}

// Returns whether the line was understood, not whether it had an effect: "close" gives true even
// with no ad up.
bool AdNetwork::replay(std::string_view line) {
    // Returns the next word and moves the position past the space after it. For "load 1 nofill 2
    // No ad", four calls leave the position at "No ad", which is taken whole as the error text.
    auto word = [&](size_t& at) {
        size_t end = line.find(' ', at);
        std::string_view w = line.substr(at, end == std::string_view::npos ? line.npos : end - at);
        at = end == std::string_view::npos ? line.size() : end + 1;
        return w;
    };
    auto number = [](std::string_view w) {
        uint64_t n = 0;
        auto [end, ec] = std::from_chars(w.data(), w.data() + w.size(), n);
        // The whole word must be digits. Anything else, an empty word included, becomes
        // UINT64_MAX, which the range checks below turn down.
        return ec == std::errc() && end == w.data() + w.size() ? n : UINT64_MAX;
    };
    size_t at = 0;
    const std::string_view verb = word(at);
    if (verb == "close") return close_showing(), true;
    if (verb == "reward") return grant_reward(), true;
    if (verb == "click") return click_showing(), true;
    if (verb == "refresh") return refresh_banners(), true;
    if (verb == "banner") {
        const uint64_t id = number(word(at));
        return id != UINT64_MAX && (click_banner(id), true);
    }
    if (verb == "mode")
        return set_mode(word(at) == "manual" ? NetworkMode::Manual : NetworkMode::Auto), true;
    if (verb == "consent") {
        const std::string_view w = word(at);
        if (w == "close") return close_consent_form(), true;
        return dismiss_consent_form(w == "1"), true;
    }
    if (verb == "load" || verb == "show") {
        const uint64_t f = number(word(at));
        // Checked before the cast, as the number is used to pick the format's settings and
        // scripts.
        if (f >= kAdFormatCount) return false;
        const std::string_view kind = word(at);
        Outcome o;
        if (kind == "nofill" || kind == "fail") {
            const uint64_t code = number(word(at));
            // Codes are accepted up to NotReady, so an error code numbered above it would be
            // turned down until this limit is moved.
            if (code > static_cast<uint64_t>(AdErrorCode::NotReady)) return false;
            o = Outcome{false, {static_cast<AdErrorCode>(code), std::string(line.substr(at))}};
        } else if (kind != "fill" && kind != "open") {
            return false;
        }
        verb == "load" ? script_load(static_cast<AdFormat>(f), o)
                       : script_show(static_cast<AdFormat>(f), o);
        return true;
    }
    return false;
}

void install_ad_network(World& world) {
    // The network is looked up on each call and nothing is captured, so the phase goes on working
    // after a reset.
    world.set_phase(FramePhase::AdNetwork, [] { ad_network().pump(); });
}

}  // namespace sky
