// The player's settings: volumes, the window, the frame pace, graphics quality, the camera tilt
// and the keys, kept in one JSON file of the user's config folder (settings.json), apart from the
// saved values. Depends on the log and the file helpers. Read at start, written whenever one
// changes; a bad setting is an error line and falls back alone to its default, the file as it
// was kept beside it (the saved progress is never touched). Headless keeps and records them;
// only the desktop applies the window, pace and keys.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace sky {

enum class GraphicsQuality { Low = 0, Medium = 1, High = 2 };
std::string_view quality_name(GraphicsQuality q);  // "low", "medium", "high"

// What the renderer draws at a quality.
struct QualityDetail {
    float draw_distance;  // metres; farther objects are not drawn
    bool has_shadows;
    float detail;  // scales the segments of rounds and cylinders, 1 = as designed
};
QualityDetail quality_detail(GraphicsQuality q);

// One rebindable action: the name the player knows, the key content uses for it, the key bound
// and the controller button bound (a name of controller_buttons(); empty: none).
struct KeyBinding {
    std::string action;       // "Kick"
    std::string content_key;  // "K": what the buttons' shortcuts and the stick listen to
    std::string key;          // the key the player presses for it now
    std::string pad;          // "X": the controller button for it now
    bool operator==(const KeyBinding&) const = default;
};

// The controller buttons by name ("A", "B", "X", "Y", "Back", "Start", "LeftShoulder", ...,
// "DPadUp"). B and Back are the menus' back, as Escape is on the keyboard: never bound.
const std::vector<std::string>& controller_buttons();

struct Settings {
    float master_volume = 1.0f;   // 0..1, over everything
    float music_volume = 1.0f;    // 0..1, the looping sounds (engine, run, hum)
    float effects_volume = 1.0f;  // 0..1, the one-shot sounds (clicks, hits, horns)
    bool is_fullscreen = false;
    // The window's size is the player's only once chosen (or found in the file); until then the
    // window suits the display and the file holds no size.
    bool has_window_size = false;
    int window_width = 1280;  // landscape pixels, 640..7680
    int window_height = 720;  // 360..4320
    int frame_cap = 60;       // frames per second at most; 0 = as fast as the screen allows
    bool has_vsync = true;
    GraphicsQuality quality = GraphicsQuality::High;
    bool is_tilt_inverted = false;  // the view tilts down for up
    float tilt_sensitivity = 1.0f;  // 0.25..3, times the tilt of a drag, stick or key
    std::vector<KeyBinding> keys = default_keys();

    static std::vector<KeyBinding> default_keys();
    bool operator==(const Settings&) const = default;
};

// The settings of this run and their file.
class SettingsStore {
public:
    // Files larger than this are no settings (one holds about a kilobyte).
    static constexpr long long kMaxFileBytes = 1ll << 20;

    // Reads the file (missing: defaults, written at the first change). Each bad setting, or a
    // key the settings panel would refuse, is an error line naming the file and the setting by
    // its JSON pointer and falls back alone to its default; the file as it was is kept as
    // PATH.bad and the mended one written. A setting or an action this version does not know
    // (a later version's) is kept and written back unchanged. A folder, a pipe or a device is
    // an error line and the defaults; never read, never replaced.
    void open(const std::string& path);
    void open_in_memory();  // defaults, no file (tests)
    // Makes a last try at a change the file did not take. false = a change of this run is not
    // in the file (the log says so). The store is then in memory.
    bool close();
    const std::string& path() const { return path_; }

    const Settings& get() const { return settings_; }
    // Replaces the settings (values brought into range) and writes the file. A write that fails
    // keeps the old file, is told once (the log, notice()) and is tried again at the next change.
    void set(const Settings& s);
    uint64_t version() const { return version_; }  // grows with every change, for the appliers
    // Whether a change of this run is not in the file.
    bool has_unsaved() const { return is_unsaved_; }
    // What the player is to see: "" while the file takes every change, else one short line.
    std::string_view notice() const;

    // Rebinding, one press: begin, then the front end hands the next key to press_key or the
    // next controller button to press_pad. Escape (or B, Back) cancels. A key or button bound
    // to another action is refused and rebinding goes on; every key but Escape can be bound,
    // Enter, the arrows, F9 and F11 too (then they do the action, not their own work). `message`
    // says what happened, keys named as the keyboard's layout prints them.
    void begin_rebind(std::string_view action);
    bool is_rebinding() const { return !rebinding_.empty(); }
    const std::string& rebinding_action() const { return rebinding_; }
    void press_key(std::string_view key);
    void press_pad(std::string_view button);
    void cancel_rebind();
    const std::string& message() const { return message_; }

    // The content key a pressed key stands for: the action bound to it, the key itself when no
    // action claims it, or empty when its own action was bound to another key.
    std::string content_key_for(std::string_view pressed) const;
    // Whether an action claims the key (a bound F11 kicks instead of turning full screen).
    bool is_bound_key(std::string_view pressed) const;
    // The content key of the action a controller button is bound to; empty when none.
    std::string content_key_for_pad(std::string_view button) const;

private:
    void write();
    Settings settings_;
    nlohmann::json later_;       // settings a later version wrote, as they were
    nlohmann::json later_keys_;  // actions a later version added, with their keys
    nlohmann::json later_pads_;  // and with their controller buttons
    std::string path_;
    std::string last_why_;     // why the last write failed
    bool is_unsaved_ = false;  // a change is not in the file
    bool is_failing_ = false;  // the last write failed; told once
    std::string rebinding_;
    std::string message_;
    uint64_t version_ = 1;
};

SettingsStore& settings();  // the process's one store

}  // namespace sky
