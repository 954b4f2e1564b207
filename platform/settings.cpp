/*
 * Turns the player's settings into JSON and back, and keeps the live copy that the rest of the
 * program reads. Loading runs from file text through from_json, which checks each entry, to
 * clamped and then the store; a change runs through set, which clamps, compares, raises the
 * version and writes. Rebinding is a small state machine around rebinding_: begin_rebind arms it,
 * press_key either refuses a key and stays armed or ends it through set or cancel_rebind. An empty
 * path_ turns writing off, so the same code serves a store without a file.
 */
#include "platform/settings.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <system_error>

#include "platform/log.hpp"

namespace sky {

namespace {

using Json = nlohmann::json;

constexpr std::string_view kReservedKeys[] = {"Enter", "Escape", "Left", "Right",
                                              "Up",    "Down",   "F9",   "F11"};

// The limits here match those in from_json, but the outcome differs: a width of 500 passed to set
// becomes 640, while 500 in the file makes the whole file damaged. Change both places together.
// Flags, quality and keys pass through unchecked.
Settings clamped(Settings s) {
    auto unit = [](float v) { return std::clamp(v, 0.0f, 1.0f); };
    s.master_volume = unit(s.master_volume);
    s.music_volume = unit(s.music_volume);
    s.effects_volume = unit(s.effects_volume);
    s.window_width = std::clamp(s.window_width, 640, 7680);
    s.window_height = std::clamp(s.window_height, 360, 4320);
    s.frame_cap = std::clamp(s.frame_cap, 0, 1000);
    s.tilt_sensitivity = std::clamp(s.tilt_sensitivity, 0.25f, 3.0f);
    return s;
}

// Only action and key are written for a binding; content_key is left out and comes from
// default_keys when the file is read.
Json to_json(const Settings& s) {
    Json keys = Json::object();
    for (auto& k : s.keys) keys[k.action] = k.key;
    Json j = {{"master_volume", s.master_volume},
              {"music_volume", s.music_volume},
              {"effects_volume", s.effects_volume},
              {"fullscreen", s.is_fullscreen},
              {"frame_cap", s.frame_cap},
              {"vsync", s.has_vsync},
              {"graphics_quality", std::string(quality_name(s.quality))},
              {"invert_tilt", s.is_tilt_inverted},
              {"tilt_sensitivity", s.tilt_sensitivity},
              {"keys", keys}};
    // A size changed while has_window_size is false is not written, so it lasts only for this run.
    if (s.has_window_size) {
        j["window_width"] = s.window_width;
        j["window_height"] = s.window_height;
    }
    return j;
}

// Missing entries keep their defaults (a file from an older game); a present one of the wrong
// kind makes the file damaged: `problem` names it by its JSON pointer.
bool from_json(const Json& j, Settings& out, std::string& problem) {
    // The comma expression stores the message and then yields false; the same form is used for the
    // errors below. On failure `out` may already hold some of the file's values, so callers must
    // discard it.
    if (!j.is_object()) return problem = "/: expected an object of settings", false;
    auto number = [&](const char* key, float lo, float hi, auto& field) {
        if (!j.contains(key)) return true;
        const Json& v = j[key];
        if (!v.is_number() || v.get<double>() < lo || v.get<double>() > hi) {
            problem = std::string("/") + key + ": expected a number from " + std::to_string(lo) +
                      " to " + std::to_string(hi) + ", got " + v.dump();
            return false;
        }
        // The range test comes first, so the cast to an int field cannot overflow. A fraction is
        // cut off: a frame_cap of 59.9 becomes 59.
        field = static_cast<std::decay_t<decltype(field)>>(v.get<double>());
        return true;
    };
    auto flag = [&](const char* key, bool& field) {
        if (!j.contains(key)) return true;
        if (!j[key].is_boolean()) {
            problem = std::string("/") + key + ": expected true or false, got " + j[key].dump();
            return false;
        }
        field = j[key].get<bool>();
        return true;
    };
    if (!number("master_volume", 0, 1, out.master_volume) ||
        !number("music_volume", 0, 1, out.music_volume) ||
        !number("effects_volume", 0, 1, out.effects_volume) ||
        !flag("fullscreen", out.is_fullscreen) ||
        !number("window_width", 640, 7680, out.window_width) ||
        !number("window_height", 360, 4320, out.window_height) ||
        !number("frame_cap", 0, 1000, out.frame_cap) || !flag("vsync", out.has_vsync) ||
        !flag("invert_tilt", out.is_tilt_inverted) ||
        !number("tilt_sensitivity", 0.25f, 3.0f, out.tilt_sensitivity))
        return false;
    // One of the two is enough: a file with only window_width 1920 gives 1920 by 720, the height
    // keeping its default.
    out.has_window_size = j.contains("window_width") || j.contains("window_height");
    if (j.contains("graphics_quality")) {
        const Json& q = j["graphics_quality"];
        bool found = false;
        for (auto g : {GraphicsQuality::Low, GraphicsQuality::Medium, GraphicsQuality::High})
            if (q.is_string() && q.get<std::string>() == quality_name(g))
                out.quality = g, found = true;
        if (!found)
            return problem = "/graphics_quality: expected \"low\", \"medium\" or \"high\", got " +
                             q.dump(),
                   false;
    }
    if (j.contains("keys")) {
        const Json& keys = j["keys"];
        if (!keys.is_object()) return problem = "/keys: expected an object of action: key", false;
        for (auto& item : keys.items()) {
            const std::string action = item.key();
            const Json& key = item.value();
            // `out` must arrive holding the known actions, since entries are only matched against
            // them and never added.
            auto it = std::find_if(out.keys.begin(), out.keys.end(),
                                   [&](const KeyBinding& b) { return b.action == action; });
            if (it == out.keys.end())
                return problem = "/keys/" + action + ": no such action", false;
            if (!key.is_string() || key.get<std::string>().empty())
                return problem = "/keys/" + action + ": expected a key name, got " + key.dump(),
                       false;
            it->key = key.get<std::string>();
        }
        // Checked after all entries are applied, so a file may swap two keys. Defaults count too:
        // a file holding only "Kick": "W" fails, because "Move forward" still has W.
        for (size_t a = 0; a < out.keys.size(); ++a)
            for (size_t b = a + 1; b < out.keys.size(); ++b)
                if (out.keys[a].key == out.keys[b].key)
                    return problem = "/keys: " + out.keys[a].key + " is bound to both " +
                                     out.keys[a].action + " and " + out.keys[b].action,
                           false;
    }
    return true;
}

}  // namespace

// These words are also the file format: to_json writes them and from_json compares with them
// exactly, so changing one makes files with the old word damaged.
std::string_view quality_name(GraphicsQuality q) {
    switch (q) {
        case GraphicsQuality::Low: return "low";
        case GraphicsQuality::Medium: return "medium";
        case GraphicsQuality::High: return "high";
    }
    return "high";
}

QualityDetail quality_detail(GraphicsQuality q) {
    switch (q) {
        case GraphicsQuality::Low: return {180.0f, false, 0.5f};
        case GraphicsQuality::Medium: return {350.0f, true, 0.75f};
        // High shares the final return with any value outside the enum.
        case GraphicsQuality::High: break;
    }
    return {1.0e6f, true, 1.0f};
}

// Action names are the keys of the file's "keys" object, so renaming one makes files that hold the
// old name damaged. The default keys must differ from each other, or from_json refuses a file
// whose "keys" leaves both in place.
std::vector<KeyBinding> Settings::default_keys() {
    return {{"Move forward", "W", "W"}, {"Move back", "S", "S"},   {"Move left", "A", "A"},
            {"Move right", "D", "D"},   {"Look up", "R", "R"},     {"Look down", "F", "F"},
            {"Fly", "Space", "Space"},  {"Run", "Shift", "Shift"}, {"Kick", "K", "K"},
            {"Electric", "E", "E"},     {"Laser", "L", "L"},       {"Pause", "P", "P"},
            {"Map", "M", "M"}};
}

SettingsStore& settings() {
    // Built at the first call with defaults and no path, so changes made before open stay in
    // memory.
    static SettingsStore instance;
    return instance;
}

void SettingsStore::open_in_memory() {
    settings_ = {};
    path_.clear();
    rebinding_.clear();
    message_.clear();
    // Counted up and not reset, so code that remembers the last version it applied notices the
    // reset.
    ++version_;
}

void SettingsStore::open(const std::string& path) {
    // Goes first because it clears path_; it also leaves the defaults in place for each way the
    // read can fail.
    open_in_memory();
    path_ = path;
    std::ifstream in(path, std::ios::binary);
    if (!in) return;  // first run: defaults, written at the first change
    // With exceptions turned off, bad text, an empty file included, gives a discarded value.
    Json j = Json::parse(in, nullptr, false);
    std::string problem = j.is_discarded() ? "not JSON" : "";
    // Read into a separate object so a file that fails halfway leaves settings_ at the defaults.
    Settings read;
    if (problem.empty() && from_json(j, read, problem)) {
        settings_ = clamped(read);
        return;
    }
    log().error("settings: " + path + "#" + problem +
                "; the defaults are used and the file is replaced (saved progress is untouched)");
    write();
}

void SettingsStore::set(const Settings& s) {
    Settings next = clamped(s);
    // Compared after clamping: a volume pushed to 1.2 when it is already 1.0 is no change, so
    // nothing is written and the version stands.
    if (next == settings_) return;
    settings_ = std::move(next);
    ++version_;
    write();
}

// Written beside and renamed over, so a crash leaves the old file or the new one.
void SettingsStore::write() {
    if (path_.empty()) return;
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path path = path_;
    if (path.has_parent_path()) fs::create_directories(path.parent_path(), ec);
    // In the same folder as the target, so the rename stays on one file system.
    const std::string temp = path_ + ".new";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << to_json(settings_).dump(2) << "\n";
        // A stream that failed to open stays failed, so this covers a missing folder as well as a
        // failed write.
        if (!out) {
            log().error("settings: cannot write " + temp + "; the settings last for this run");
            return;
        }
    }
    fs::rename(temp, path, ec);
    if (ec)
        log().error("settings: cannot replace " + path_ + " (" + ec.message() +
                    "); the settings last for this run");
}

void SettingsStore::begin_rebind(std::string_view action) {
    for (auto& k : settings_.keys)
        if (k.action == action) {
            rebinding_ = k.action;
            message_ = "Press a key for " + k.action + " (Escape cancels)";
            return;
        }
    message_.clear();
}

void SettingsStore::cancel_rebind() {
    // The message needs the action's name, so it is built before the name is cleared.
    if (!rebinding_.empty()) message_ = "Kept the key of " + rebinding_;
    rebinding_.clear();
}

void SettingsStore::press_key(std::string_view key) {
    if (rebinding_.empty() || key.empty()) return;
    // Must come before the reserved list, which also holds Escape and would refuse it instead of
    // cancelling.
    if (key == "Escape") return cancel_rebind();
    if (std::find(std::begin(kReservedKeys), std::end(kReservedKeys), key) !=
        std::end(kReservedKeys)) {
        message_ = std::string(key) + " is kept for the menus; press another key";
        return;
    }
    // Works on a copy, since set compares its argument with settings_ and would see no change if
    // the key were altered in place.
    Settings next = settings_;
    // Pressing the action's present key is accepted: rebinding ends with a message, and set finds
    // nothing to write.
    for (auto& k : next.keys)
        if (k.key == key && k.action != rebinding_) {
            message_ =
                std::string(key) + " is already the key of " + k.action + "; press another key";
            return;
        }
    for (auto& k : next.keys)
        if (k.action == rebinding_) k.key = key;
    message_ = rebinding_ + ": " + std::string(key);
    rebinding_.clear();
    set(next);
}

std::string SettingsStore::content_key_for(std::string_view pressed) const {
    // Bound keys are looked up first. With Kick moved to J and Electric to K, J gives "K" and K
    // gives "E"; if Electric had stayed on E, K would give an empty string. An unclaimed T gives
    // "T".
    for (auto& k : settings_.keys)
        if (k.key == pressed) return k.content_key;
    for (auto& k : settings_.keys)
        if (k.content_key == pressed) return {};  // its action moved to another key
    return std::string(pressed);
}

}  // namespace sky
