// The simulated ad network behind the AdMob, Vela and consent libraries: per-format latency,
// fill, errors, show time and reward; scripted outcomes; what is on screen; an operation record.
// Depends on time (real seconds of the fixed clock), app state, the main-thread queue, the log.
// Main thread only.
// Does not draw (the desktop reads `banners()` / `full_screen()`), talk to any server or use
// threads.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sky {

class World;

// What the network serves. The consent form travels the same way as an ad.
enum class AdFormat {
    Banner,
    Interstitial,
    Rewarded,
    AppOpen,
    VelaInterstitial,
    VelaRewarded,
    ConsentForm
};
inline constexpr int kAdFormatCount = 7;
std::string_view format_name(AdFormat format);  // "banner", "interstitial", ...

// Error codes the libraries report with their texts.
enum class AdErrorCode {
    Internal = 0,
    InvalidRequest = 1,
    NetworkError = 2,
    NoFill = 3,
    AlreadyShowing = 4,
    NotReady = 5
};

// An error as the libraries report it: a code and a text for the log.
struct AdError {
    AdErrorCode code = AdErrorCode::Internal;
    std::string text;
};

// The result of one load or one show: a fill (for a show: it opens) or an error.
struct Outcome {
    bool is_fill = true;
    AdError error;
    static Outcome fill() { return {}; }
    static Outcome no_fill(std::string text = "No fill.", AdErrorCode code = AdErrorCode::NoFill) {
        return {false, {code, std::move(text)}};
    }
    static Outcome fail(std::string text, AdErrorCode code = AdErrorCode::Internal) {
        return {false, {code, std::move(text)}};
    }
};

// Banner size in density-independent pixels.
struct BannerSize {
    int width = 320;
    int height = 50;
    bool operator==(const BannerSize&) const = default;
};
inline constexpr BannerSize kStandardBanner{320, 50};
inline constexpr BannerSize kMediumRectangle{300, 250};

// Where the network places a banner on the screen.
enum class BannerPlace { Top, Bottom, TopLeft, TopRight, BottomLeft, BottomRight, Center };
std::string_view place_name(BannerPlace place);  // "Top", "BottomLeft", ...

// Top-left corner of a banner on a screen of the given size, same units as the size.
struct BannerCorner {
    float x = 0, y = 0;
};
BannerCorner banner_corner(BannerPlace place, BannerSize size, float screen_width,
                           float screen_height);

// How the network treats one format in auto mode. Times in real seconds.
struct FormatConfig {
    double load_seconds = 1.0;                            // from a load request to its result
    bool fills = true;                                    // loads succeed
    AdError load_error{AdErrorCode::NoFill, "No fill."};  // reported when a load does not fill
    bool opens = true;  // shows open (else they fail to open with show_error)
    AdError show_error{AdErrorCode::Internal, "The ad could not be shown."};
    double show_seconds = 5.0;  // an opened ad closes itself after this; 0 = only close_showing()
    double reward_seconds =
        0;  // rewarded: watching this long grants the reward; 0 = never by itself
    double refresh_seconds = 0;  // banners: a shown banner loads a new ad this often; 0 = never
    double expire_seconds = 0;   // a loaded ad can no longer be shown after this; 0 = never
    int64_t paid_micros = 1500;  // value reported by the paid event, millionths of the currency
    std::string currency = "USD";
    std::string reward_type = "coins";  // rewarded: what the reward record says
    double reward_amount = 10;
};

// Library-wide values: test mode, the published test units, start-up, region and consent.
struct NetworkSettings {
    bool test_mode = true;  // test ads only; the consent debug settings apply only in test mode
    std::string test_banner_unit = "ca-app-pub-3940256099942544/6300978111";
    std::string test_interstitial_unit = "ca-app-pub-3940256099942544/1033173712";
    std::string test_rewarded_unit = "ca-app-pub-3940256099942544/5224354917";
    std::string test_app_open_unit = "ca-app-pub-3940256099942544/9257395921";
    double admob_start_seconds = 0.3;         // real seconds until AdMob reports start-up complete
    bool admob_start_fails = false;           // start-up raises an error at once
    double vela_start_seconds = 0.5;          // real seconds until Vela reports its start-up
    std::optional<AdError> vela_start_error;  // Vela start-up fails with this
    std::map<std::string, AdFormat> vela_placements{
        {"Interstitial_Android", AdFormat::VelaInterstitial},
        {"Interstitial_iOS", AdFormat::VelaInterstitial},
        {"Rewarded_Android", AdFormat::VelaRewarded},
        {"Rewarded_iOS", AdFormat::VelaRewarded}};
    bool requires_consent = false;        // the player's region asks for advertising consent
    double consent_update_seconds = 0.3;  // real seconds of a consent information update
    // How long the player's consent counts before the form asks again: 13 months.
    int64_t consent_max_age_seconds = 395LL * 24 * 3600;
    std::optional<AdError> consent_update_error;  // the update fails with this
    // This device's id as the consent library hashes it (32 hex digits); the consent form lists
    // the same value as its test device, so its debug geography applies in test mode.
    std::string device_id_hash = "5B1C7E0A9D3F4A62B8E1C0D7F2A94E36";
    std::string consent_test_device_id = "5B1C7E0A9D3F4A62B8E1C0D7F2A94E36";
};

// Auto: outcomes from the configuration. Manual: loads wait for script_load, shows stay open
// until close_showing, rewards come only from grant_reward; banners refresh only on request.
enum class NetworkMode { Auto, Manual };

// A banner on screen now.
struct BannerOnScreen {
    uint64_t id = 0;
    BannerSize size;
    BannerPlace place = BannerPlace::Top;
    std::string unit;
    bool is_test = true;
};

// The full-screen ad (or consent form) on screen now.
struct FullScreenOnScreen {
    AdFormat format = AdFormat::Interstitial;
    std::string unit;  // ad unit, Vela placement, or empty for the consent form
    bool is_test = true;
    double opened_at = 0;  // real seconds
    bool is_reward_granted = false;
};

// What a library hears of a show. Called on the frame loop.
struct ShowHooks {
    std::function<void()> opened;
    std::function<void(const AdError&)> failed;  // failed to open
    std::function<void()> clicked;
    std::function<void()> reward;
    std::function<void(bool watched)>
        closed;  // watched: ran its length or granted (consent form: consented)
};

// Start-up and consent state of the three libraries, kept by the network so one reset clears all.
struct LibraryState {
    bool admob_started = false;
    bool vela_started = false;
    bool vela_test_mode = true;
    std::map<std::string, int> vela_ready;  // loaded ads per placement
    int consent_status = 0;                 // consent::Status
    bool consent_form_available = false;
    int consent_answer = 0;          // consent::Answer, kept across updates (and runs, with a file)
    int consent_form_answer = 0;     // consent::Answer of the form that closes now
    int64_t consent_answer_utc = 0;  // when it was given, seconds since 1970 UTC
    std::string consent_file;        // where the answer is kept between runs; empty: this run only
    std::string consent_unsaved;     // why the last answer is not in the file; "" when it is
};

// The network itself; one per process.
class AdNetwork {
public:
    AdNetwork();

    // Configuration.
    NetworkSettings& settings() { return settings_; }
    FormatConfig& config(AdFormat format) { return configs_[static_cast<int>(format)]; }
    NetworkMode mode() const { return mode_; }
    void set_mode(NetworkMode mode) {
        heard(mode == NetworkMode::Manual ? "mode manual" : "mode auto");
        mode_ = mode;
    }
    // Hears what the player (or a script) does to the network, as one line that replay()
    // takes back: "close", "reward", "consent 1", "load 2 fill", ... (the replay recorder).
    std::function<void(std::string_view line)> input_listener;
    bool replay(std::string_view line);  // false when the line is not one of input_listener's

    // Scripting, for tests and headless scripts. Scripted outcomes are used before the
    // configuration in both modes, oldest first.
    void script_load(AdFormat format, Outcome outcome);  // the next load of this format
    void script_show(AdFormat format, Outcome outcome);  // the next show of this format
    bool close_showing();  // closes the full-screen ad (the desktop's close button too)
    bool grant_reward();   // the player watched enough of the rewarded ad on screen
    bool click_showing();  // the player taps the full-screen ad
    bool click_banner(uint64_t id);
    // The player answers the consent form on screen; with none on screen, the answer waits for
    // the next form (a script answers ahead). A form is never answered for the player.
    bool dismiss_consent_form(bool consents);
    bool close_consent_form();  // closed without an answer (close_showing on the form too)
    void refresh_banners();     // every shown banner loads a new ad (it fills)
    size_t waiting_loads() const { return waiting_.size(); }  // manual loads with no outcome yet

    // What the game grants for the rewarded video on screen ("250 score"), for its overlay to
    // name; the network's own reward record (type and amount) when the game says nothing.
    void set_reward_text(std::function<std::string()> text) { reward_text_ = std::move(text); }
    std::string reward_text(AdFormat format) const;

    // What is on screen now.
    const std::vector<BannerOnScreen>& banners() const { return banners_; }
    const std::optional<FullScreenOnScreen>& full_screen() const { return showing_info_; }

    // The record of every operation, ad shown and banner placed; listeners hear each line.
    const std::vector<std::string>& operations() const { return operations_; }
    bool has_operation(std::string_view part) const;
    int add_operation_listener(std::function<void(std::string_view text)> listener);
    void remove_operation_listener(int id);
    void record(std::string text);

    // Frame loop: hands the events that are due to the main-thread queue (once per frame,
    // before it drains). While the app is in the background only the app-state reports go out;
    // the rest waits, in order, for the first frame back in the foreground (timers keep running).
    void pump();
    // Back to defaults: configuration, mode, scripts, pending events, screen, record, listeners.
    void reset();

    // Used by the libraries.
    uint64_t new_id() { return next_id_++; }
    double now() const;  // real seconds
    // Queues fire for `delay` real seconds from now; owner (0 = none) lets cancel() drop it.
    void post(double delay, uint64_t owner, std::function<void()> fire);
    void cancel(uint64_t owner);  // drops what owner has queued or waiting
    // Loads one ad of the format: done(outcome) after its latency. A forced outcome skips the
    // script.
    void request_load(uint64_t owner, AdFormat format, std::function<void(const Outcome&)> done,
                      std::optional<Outcome> forced = {});
    // Shows a full-screen ad: opened on the next frame (or failed), then clicked / reward / closed.
    void request_show(AdFormat format, std::string unit, bool is_test, ShowHooks hooks);
    bool is_showing() const { return showing_.has_value() || is_opening_; }
    void place_banner(BannerOnScreen banner, std::function<void()> refresh,
                      std::function<void()> click);
    void move_banner(uint64_t id, BannerPlace place);
    void remove_banner(uint64_t id);
    bool is_test_unit(std::string_view unit) const;
    LibraryState& libraries() { return libraries_; }
    int add_app_state_listener(std::function<void(bool is_foreground)> listener);
    void remove_app_state_listener(int id);

private:
    struct Pending {
        double due;
        uint64_t seq;
        uint64_t owner;
        std::function<void()> fire;
    };
    struct Waiting {
        uint64_t owner;
        AdFormat format;
        double requested_at;
        std::function<void(const Outcome&)> done;
    };
    struct Showing {
        uint64_t token;
        ShowHooks hooks;
        bool is_closing = false;
    };
    void deliver_in_flight(uint64_t generation);
    void heard(const std::string& line) {
        if (internal_ == 0 && input_listener) input_listener(line);
    }
    int internal_ = 0;  // inside the network's own doing: not the player's input
    void close_step(uint64_t token, std::optional<bool> watched);
    void fire_safely(const std::function<void()>& fire);
    std::deque<Outcome>& loads_of(AdFormat f) { return scripted_loads_[static_cast<int>(f)]; }
    std::deque<Outcome>& shows_of(AdFormat f) { return scripted_shows_[static_cast<int>(f)]; }

    NetworkSettings settings_;
    FormatConfig configs_[kAdFormatCount];
    NetworkMode mode_ = NetworkMode::Auto;
    std::deque<Outcome> scripted_loads_[kAdFormatCount];
    std::deque<Outcome> scripted_shows_[kAdFormatCount];
    std::deque<bool> scripted_consents_;  // answers given ahead, for the next forms
    std::vector<Pending> queue_;
    std::vector<Pending> in_flight_;  // handed to the main-thread queue, not yet delivered
    std::vector<Waiting> waiting_;
    std::optional<Showing> showing_;
    std::optional<FullScreenOnScreen> showing_info_;
    bool is_opening_ = false;
    std::vector<BannerOnScreen> banners_;
    std::map<uint64_t, std::pair<std::function<void()>, std::function<void()>>> banner_hooks_;
    std::vector<std::string> operations_;
    std::function<std::string()> reward_text_;
    std::vector<std::pair<int, std::function<void(std::string_view)>>> operation_listeners_;
    std::vector<std::pair<int, std::function<void(bool)>>> app_state_listeners_;
    LibraryState libraries_;
    bool was_foreground_ = true;
    bool owes_foreground_report_ = false;
    uint64_t next_seq_ = 1;
    uint64_t next_id_ = 1;
    uint64_t next_token_ = 1;
    uint64_t generation_ = 1;
    int next_listener_ = 1;
};

AdNetwork& ad_network();  // the process's one network

// Sets the world's AdNetwork phase: the network pumps first thing in every frame, so that the
// MainThread phase after it delivers the events due this frame.
void install_ad_network(World& world);

}  // namespace sky
