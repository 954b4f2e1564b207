// Device and application services: screen orientation and auto-rotation permissions, the sleep
// time-out, the target frame rate, quitting, opening an address, the app's identifier, the
// operating system and the UTC clock. Depends on time and log. Headless records every setting
// for tests; the front ends read them (window shape, pacing, quit). The only outside effect is
// the desktop opener, which runs `xdg-open` with an argument vector, never a shell.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/content.hpp"

namespace sky {

enum class ScreenOrientation {
    LandscapeLeft,
    LandscapeRight,
    Portrait,
    PortraitUpsideDown,
    AutoRotation
};
inline const EnumInfo& enum_info(ScreenOrientation) {
    static const EnumInfo info{"ScreenOrientation",
                               {{"LandscapeLeft", 0},
                                {"LandscapeRight", 1},
                                {"Portrait", 2},
                                {"PortraitUpsideDown", 3},
                                {"AutoRotation", 4}}};
    return info;
}

enum class SleepTimeout { NeverSleep, SystemSetting };
inline const EnumInfo& enum_info(SleepTimeout) {
    static const EnumInfo info{"SleepTimeout", {{"NeverSleep", 0}, {"SystemSetting", 1}}};
    return info;
}

enum class OsFamily { Android, Ios, Desktop };

// Why an address may not be opened, or empty when it may: http://, https:// or market:// with
// something after the scheme, printable ASCII only, at most 2048 bytes.
std::string address_problem(std::string_view address);

// Opens an address with the desktop's opener (`xdg-open ADDRESS`, spawned without a shell);
// false when it could not be started. When the opener ends in failure (no browser or store app
// took the address), the address becomes the device's unopened address on a later frame, through
// the main-thread queue. The front end installs it with Device::set_opener.
bool open_with_desktop_opener(const std::string& address);

// Defaults: landscape left, auto-rotation allowed to both landscapes only, the system's sleep
// setting, the front end's own frame pace.
class Device {
public:
    using Opener = std::function<bool(const std::string& address)>;
    using KeyLabeler = std::function<std::string(std::string_view key)>;

    ScreenOrientation orientation() const { return orientation_; }
    void set_orientation(ScreenOrientation o) { orientation_ = o; }
    // What the screen shows: the orientation, or under AutoRotation the first allowed of
    // LandscapeLeft, LandscapeRight, Portrait, PortraitUpsideDown (the desktop has no sensor).
    ScreenOrientation shown_orientation() const;
    bool is_portrait() const;  // the shown orientation is upright: the desktop swaps its window
    bool can_autorotate_to(ScreenOrientation o) const;  // the four permissions; false otherwise
    void set_autorotate_to(ScreenOrientation o, bool is_allowed);

    SleepTimeout sleep_timeout() const { return sleep_timeout_; }
    void set_sleep_timeout(SleepTimeout t) { sleep_timeout_ = t; }

    int32_t target_frame_rate() const { return target_frame_rate_; }  // fps; 0: own pace
    void set_target_frame_rate(int32_t fps) { target_frame_rate_ = fps > 0 ? fps : 0; }

    void quit() { is_quit_requested_ = true; }  // the front end ends after this frame
    bool is_quit_requested() const { return is_quit_requested_; }

    // Opens a web or store address in the system's browser or store app. An address that is
    // not http, https or market is an error line and nothing opens. Accepted addresses are
    // recorded (the last 64) and handed to the opener; headless has none.
    bool open_url(std::string_view address);
    const std::vector<std::string>& opened_urls() const { return opened_; }
    void set_opener(Opener opener) { opener_ = std::move(opener); }
    // The last address that nothing could open, for the screen to show so the player can copy
    // it; empty when none. The player dismisses it.
    const std::string& unopened_address() const { return unopened_; }
    void set_unopened_address(std::string address);  // also an error line
    void dismiss_unopened_address() { unopened_.clear(); }

    // The name the player sees for a bound key ("W"): as the keyboard layout prints it where
    // the front end knows one ("Z" on a French keyboard), else the key's own name.
    std::string key_label(std::string_view key) const {
        return key_labeler_ ? key_labeler_(key) : std::string(key);
    }
    void set_key_labeler(KeyLabeler labeler) { key_labeler_ = std::move(labeler); }

    const std::string& app_identifier() const { return app_identifier_; }  // "com.skyrescue.game"
    void set_app_identifier(std::string id) { app_identifier_ = std::move(id); }

    const std::string& operating_system() const;  // "Linux 6.1.0" (uname), or as set
    void set_operating_system(std::string name) { operating_system_ = std::move(name); }
    OsFamily os_family() const;  // Android / Ios by the name's first word; Desktop otherwise

    int64_t utc_seconds() const;  // seconds since 1970-01-01 UTC, from time()

    // The screen (window) in pixels; the desktop sets it on every resize. Headless 1280x720.
    float screen_width() const { return screen_width_; }
    float screen_height() const { return screen_height_; }
    void set_screen_size(float width, float height) {
        screen_width_ = width;
        screen_height_ = height;
    }

    void reset();  // every setting, the opener and the records back to the defaults (tests)

private:
    ScreenOrientation orientation_ = ScreenOrientation::LandscapeLeft;
    bool autorotate_[4] = {true, true, false, false};
    SleepTimeout sleep_timeout_ = SleepTimeout::SystemSetting;
    int32_t target_frame_rate_ = 0;
    bool is_quit_requested_ = false;
    std::vector<std::string> opened_;
    Opener opener_;
    KeyLabeler key_labeler_;
    std::string unopened_;
    std::string app_identifier_ = "com.skyrescue.game";
    float screen_width_ = 1280, screen_height_ = 720;
    mutable std::string operating_system_;
};

Device& device();  // the process's one device

}  // namespace sky
