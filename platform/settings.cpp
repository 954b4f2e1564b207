/*
 * Holds the player's settings, reads them from a JSON file, replaces bad entries with defaults and
 * saves each change at once. open() parses the text, from_json() sorts it into a Reading, and
 * clamped() bounds the numbers before they go live; set() clamps and compares, then write() builds
 * the JSON again and merges back the entries it did not recognise. A key change takes two steps:
 * begin_rebind() picks an action, then press_key() or press_pad() finishes through set(), cancels
 * or keeps waiting. An empty path_ means memory only, so open() must come before changes that
 * should last, and close() tries once more to save a failed one.
 */
#include "platform/settings.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <nlohmann/json.hpp>

#include "platform/content.hpp"
#include "platform/device.hpp"
#include "platform/files.hpp"
#include "platform/log.hpp"

namespace sky {

namespace {

using Json = nlohmann::json;

// The menus' back on each device: never bound, so a player can always leave a screen.
constexpr std::string_view kReservedKeys[] = {"Escape"};
// "B" here is the controller's button; the keyboard key "B" is a different name and is the default
// key of Block.
constexpr std::string_view kReservedPads[] = {"B", "Back"};

bool is_reserved_pad(std::string_view button) {
    return std::find(std::begin(kReservedPads), std::end(kReservedPads), button) !=
           std::end(kReservedPads);
}

// The ranges are the same as those from_json() checks, and the two must change together. There a
// number out of range goes back to its default; here it moves to the nearest bound, so a volume of
// 1.5 passed to set() becomes 1.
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

// The names written here must match the ones from_json() compares. A name it does not know would
// land in Reading::later and the setting would start from its default at the next run.
Json to_json(const Settings& s) {
    Json keys = Json::object(), pads = Json::object();
    for (auto& k : s.keys) {
        keys[k.action] = k.key;
        if (!k.pad.empty()) pads[k.action] = k.pad;
    }
    Json j = {{"master_volume", s.master_volume},
              {"music_volume", s.music_volume},
              {"effects_volume", s.effects_volume},
              {"fullscreen", s.is_fullscreen},
              {"frame_cap", s.frame_cap},
              {"vsync", s.has_vsync},
              {"graphics_quality", std::string(quality_name(s.quality))},
              {"invert_tilt", s.is_tilt_inverted},
              {"tilt_sensitivity", s.tilt_sensitivity},
              {"keys", keys},
              {"pads", pads}};
    // The size is written only once one is set, so a file without it leaves has_window_size as it
    // was by default when it is read again.
    if (s.has_window_size) {
        j["window_width"] = s.window_width;
        j["window_height"] = s.window_height;
    }
    return j;
}

// Why a key cannot be bound, in the settings panel's own words; "" when it can.
std::string refusal(std::string_view key) {
    if (std::find(std::begin(kReservedKeys), std::end(kReservedKeys), key) !=
        std::end(kReservedKeys))
        return std::string(key) + " is kept for the menus";
    return {};
}

// The same for a controller button.
std::string pad_refusal(std::string_view button) {
    const auto& known = controller_buttons();
    // The known names are checked first, so a reserved button must also stand in
    // controller_buttons() to get the "kept for the menus" answer instead of "no controller
    // button".
    if (std::find(known.begin(), known.end(), button) == known.end())
        return "'" + excerpt(button, 40) + "' is no controller button";
    if (is_reserved_pad(button)) return std::string(button) + " is kept for the menus";
    return {};
}

// dump() keeps the JSON form, so the log tells the text "1" in quotes from the number 1; the cut
// keeps a huge value from filling the line.
std::string shown(const Json& v) { return excerpt(v.dump(), 40); }

// What reading a file found: the settings, what a later version added, and one line per bad
// setting ("/pointer: what"), each of which kept its default.
struct Reading {
    Settings settings;
    Json later = Json::object();
    Json later_keys = Json::object();
    Json later_pads = Json::object();
    std::vector<std::string> problems;
};

// What tells the keys' and the controller buttons' bindings apart in the file.
struct BindingKind {
    const char* field;               // "keys"
    std::string KeyBinding::*bound;  // &KeyBinding::key
    const char* what;                // "a key name"
    const char* object_of;           // "key": the object holds action: key
    const char* of;                  // " is already the key of "
    bool may_be_empty;               // a button can be taken away; every action keeps a key
    // Gives "" when the binding is allowed, otherwise the reason that goes into the log.
    std::string (*refused)(std::string_view);
    Json Reading::*later;  // a later version's actions, kept as they are
};

// Reads one object of action: binding. A bad or refused one keeps its default alone; one bound
// twice: the later action taken from the file keeps its default, until each is bound once (the
// defaults are).
void read_bindings(const Json& j, Reading& r, const BindingKind& kind) {
    const std::string field = std::string("/") + kind.field;
    if (!j.is_object()) {
        r.problems.push_back(field + ": expected an object of action: " + kind.object_of);
        return;
    }
    std::vector<KeyBinding>& keys = r.settings.keys;
    // Runs parallel to keys by index: true where the file's value was taken, false where the
    // default stands. The duplicate pass below uses it to choose which action gives way.
    std::vector<bool> from_file(keys.size(), false);
    for (auto& binding : j.items()) {
        const std::string action = binding.key();
        const Json& value = binding.value();
        auto it = std::find_if(keys.begin(), keys.end(),
                               [&](const KeyBinding& b) { return b.action == action; });
        if (it == keys.end()) {
            (r.*kind.later)[action] = value;  // a later version's action: kept as it is
            continue;
        }
        const std::string at = field + "/" + excerpt(action, 40) + ": ";
        // An empty text is told apart first because pad_refusal() would turn it down as an unknown
        // button. For pads it means "no button" and is stored; for keys it is reported as a bad
        // value.
        const bool is_empty = value.is_string() && value.get<std::string>().empty();
        if (!value.is_string() || (is_empty && !kind.may_be_empty)) {
            r.problems.push_back(at + "expected " + kind.what + ", got " + shown(value));
        } else if (const std::string why = is_empty ? "" : kind.refused(value.get<std::string>());
                   !why.empty()) {
            r.problems.push_back(at + why);
        } else {
            (*it).*kind.bound = value.get<std::string>();
            from_file[static_cast<size_t>(it - keys.begin())] = true;
        }
    }
    // Each round settles one clash and starts again, since a restored default can clash in turn.
    // With Run on "W" and Fly on "Shift" in the file, Run meets Move forward and returns to
    // "Shift"; the next round finds Fly on "Shift" too and returns it to "Space". A reset action
    // loses its from_file mark, so the rounds come to an end.
    for (bool again = true; again;) {
        again = false;
        // The order is that of the keys list, not of the file: a is always the earlier action
        // there.
        for (size_t a = 0; a < keys.size() && !again; ++a)
            for (size_t b = a + 1; b < keys.size() && !again; ++b) {
                const std::string& bound = keys[a].*kind.bound;
                // Several actions may have no button at all, so two empty bindings are no clash.
                if (bound.empty() || bound != keys[b].*kind.bound) continue;
                // An action still on its default wins over one from the file. If only Move forward
                // is set, to "S", it clashes with Move back, which was not in the file, so a gives
                // way and returns to "W".
                const size_t back = from_file[b] ? b : a;
                const size_t other = back == b ? a : b;
                // The report is made before the reset, while the clashing name is still in place.
                r.problems.push_back(field + "/" + keys[back].action + ": " +
                                     excerpt(keys[back].*kind.bound, 40) + kind.of +
                                     keys[other].action);
                // The same index is used in both lists, so settings.keys must keep the order of
                // default_keys().
                keys[back].*kind.bound = Settings::default_keys()[back].*kind.bound;
                if (keys[back].*kind.bound == keys[other].*kind.bound)
                    (keys[back].*kind.bound).clear();  // only a button can be left unbound
                from_file[back] = false;
                again = true;
            }
    }
}

// The two tables let read_bindings() serve both objects; designated initialisers must follow the
// order in which BindingKind declares its fields.
const BindingKind kKeys{.field = "keys",
                        .bound = &KeyBinding::key,
                        .what = "a key name",
                        .object_of = "key",
                        .of = " is already the key of ",
                        .may_be_empty = false,
                        .refused = refusal,
                        .later = &Reading::later_keys};
const BindingKind kPads{.field = "pads",
                        .bound = &KeyBinding::pad,
                        .what = "a controller button",
                        .object_of = "controller button",
                        .of = " is already the button of ",
                        .may_be_empty = true,
                        .refused = pad_refusal,
                        .later = &Reading::later_pads};

// Missing entries keep their defaults (a file from an older game); one of the wrong kind or out
// of range keeps its default alone, and so does a key the settings panel would refuse.
Reading from_json(const Json& j) {
    Reading r;
    Settings& out = r.settings;
    if (!j.is_object()) {
        r.problems.push_back("/: expected an object of settings");
        return r;
    }
    // Call it only with a name that j holds: operator[] on a const Json does not add a missing
    // entry. The field's own type decides the cast, so a frame_cap of 59.9 is in range and is
    // stored as 59. The result tells the window sizes whether the value was taken.
    auto number = [&](const char* key, float lo, float hi, auto& field) {
        const Json& v = j[key];
        if (!v.is_number() || v.get<double>() < lo || v.get<double>() > hi) {
            r.problems.push_back(std::string("/") + key + ": expected a number from " +
                                 std::to_string(lo) + " to " + std::to_string(hi) + ", got " +
                                 shown(v));
            return false;
        }
        field = static_cast<std::decay_t<decltype(field)>>(v.get<double>());
        return true;
    };
    auto flag = [&](const char* key, bool& field) {
        if (!j[key].is_boolean())
            return r.problems.push_back(std::string("/") + key + ": expected true or false, got " +
                                        shown(j[key]));
        field = j[key].get<bool>();
    };
    for (auto& item : j.items()) {
        const std::string& key = item.key();
        const char* k = key.c_str();
        if (key == "master_volume")
            number(k, 0, 1, out.master_volume);
        else if (key == "music_volume")
            number(k, 0, 1, out.music_volume);
        else if (key == "effects_volume")
            number(k, 0, 1, out.effects_volume);
        else if (key == "fullscreen")
            flag(k, out.is_fullscreen);
        else if (key == "window_width") {
            if (number(k, 640, 7680, out.window_width)) out.has_window_size = true;
        } else if (key == "window_height") {
            if (number(k, 360, 4320, out.window_height)) out.has_window_size = true;
        } else if (key == "frame_cap")
            number(k, 0, 1000, out.frame_cap);
        else if (key == "vsync")
            flag(k, out.has_vsync);
        else if (key == "invert_tilt")
            flag(k, out.is_tilt_inverted);
        else if (key == "tilt_sensitivity")
            number(k, 0.25f, 3.0f, out.tilt_sensitivity);
        else if (key == "graphics_quality") {
            const Json& q = item.value();
            bool found = false;
            // Matching goes through quality_name(), the same words to_json() writes. A new quality
            // has to be added to this list as well as to both switches below, or its word would be
            // reported as bad.
            for (auto g : {GraphicsQuality::Low, GraphicsQuality::Medium, GraphicsQuality::High})
                if (q.is_string() && q.get<std::string>() == quality_name(g))
                    out.quality = g, found = true;
            if (!found)
                r.problems.push_back(
                    "/graphics_quality: expected \"low\", \"medium\" or \"high\", got " + shown(q));
        } else if (key == "keys") {
            read_bindings(item.value(), r, kKeys);
        } else if (key == "pads") {
            read_bindings(item.value(), r, kPads);
        } else {
            r.later[key] = item.value();  // a later version's setting: kept as it is
        }
    }
    return r;
}

}  // namespace

std::string_view quality_name(GraphicsQuality q) {
    switch (q) {
        case GraphicsQuality::Low: return "low";
        case GraphicsQuality::Medium: return "medium";
        case GraphicsQuality::High: return "high";
    }
    // Reached only by a value outside the three enumerators; it counts as High, as in
    // quality_detail().
    return "high";
}

QualityDetail quality_detail(GraphicsQuality q) {
    switch (q) {
        case GraphicsQuality::Low: return {180.0f, false, 0.5f};
        case GraphicsQuality::Medium: return {350.0f, true, 0.75f};
        case GraphicsQuality::High: break;
    }
    // High leaves the switch to share this return with values outside the enumerators.
    return {1.0e6f, true, 1.0f};
}

// Each row is the action, its key, the content key and, where there is one, the controller button.
// Keys and buttons must each be unique here, because read_bindings() falls back on these rows to
// settle clashes. The action's name is also its name in the file, so renaming one turns a saved
// binding into an unknown action.
std::vector<KeyBinding> Settings::default_keys() {
    return {{"Move forward", "W", "W"},
            {"Move back", "S", "S"},
            {"Move left", "A", "A"},
            {"Move right", "D", "D"},
            {"Look up", "R", "R"},
            {"Look down", "F", "F"},
            {"Fly", "Space", "Space", "A"},
            {"Run", "Shift", "Shift", "LeftShoulder"},
            {"Kick", "K", "K", "X"},
            {"Electric", "E", "E", "Y"},
            {"Laser", "L", "L", "RightShoulder"},
            {"Pause", "P", "P"},
            {"Map", "M", "M"},
            {"Block", "B", "B", "LeftTrigger"},
            {"Dodge", "G", "G", "RightTrigger"}};
}

const std::vector<std::string>& controller_buttons() {
    // Built at the first call and kept for the whole run, so the returned reference stays valid.
    static const std::vector<std::string> names = {"A",
                                                   "B",
                                                   "X",
                                                   "Y",
                                                   "Back",
                                                   "Start",
                                                   "LeftStick",
                                                   "RightStick",
                                                   "LeftShoulder",
                                                   "RightShoulder",
                                                   "DPadUp",
                                                   "DPadDown",
                                                   "DPadLeft",
                                                   "DPadRight",
                                                   "LeftTrigger",
                                                   "RightTrigger"};
    return names;
}

SettingsStore& settings() {
    // Created at the first call; every caller shares this one store.
    static SettingsStore instance;
    return instance;
}

// Puts every field back without saving, so changes still unsaved are dropped; close() saves first
// and then comes here. version_ is raised rather than reset, so a number seen before does not come
// back for other settings.
void SettingsStore::open_in_memory() {
    settings_ = {};
    later_ = Json::object();
    later_keys_ = Json::object();
    later_pads_ = Json::object();
    path_.clear();
    last_why_.clear();
    is_unsaved_ = is_failing_ = false;
    rebinding_.clear();
    message_.clear();
    ++version_;
}

void SettingsStore::open(const std::string& path) {
    open_in_memory();
    path_ = path;
    const std::string head = "settings: " + path;
    // lstat() looks at the link itself, so a symbolic link whose target is gone is not taken for a
    // first run. Errors other than ENOENT also go on to the read, which reports them.
    if (struct stat st; ::lstat(path.c_str(), &st) != 0 && errno == ENOENT)
        return;  // first run: defaults, written at the first change
    std::string text, why;
    if (!read_small_file(path, kMaxFileBytes, text, why)) {
        log().error(head + ": " + why + "; the defaults are used and it is left as it is");
        return;
    }
    // With false as the last argument a syntax error gives a discarded value instead of an
    // exception. from_json() is skipped for it, and the empty Reading leaves every setting at its
    // default.
    Json j = Json::parse(text, nullptr, false);
    Reading read = j.is_discarded() ? Reading{} : from_json(j);
    if (j.is_discarded()) read.problems.push_back("not JSON");
    settings_ = clamped(read.settings);
    later_ = std::move(read.later);
    later_keys_ = std::move(read.later_keys);
    later_pads_ = std::move(read.later_pads);
    // A file without problems is not rewritten on opening.
    if (read.problems.empty()) return;
    // Problems that start with "/" point at an entry and are joined with "#". Bad JSON and a root
    // that is no object concern the whole file, so their line speaks of all the defaults.
    for (const std::string& p : read.problems)
        log().error(head + (p.starts_with("/") ? "#" : ": ") + p +
                    (p.starts_with("/") && p != "/: expected an object of settings"
                         ? "; that setting is back to its default"
                         : "; the defaults are used"));
    // The file as the player left it goes beside it before the mended one replaces it.
    const std::string copy = free_name_beside(path, "bad");
    // The copy is made from the text already read. If it has no free name or cannot be written,
    // the function returns before write(), so the player's only version is not replaced here.
    if (copy.empty() || !write_whole_file(copy, text, why)) {
        log().error(head + ": could not keep a copy of it (" + (copy.empty() ? "too many" : why) +
                    "); it is left as it is until a setting changes");
        return;
    }
    log().error(head + ": the file as it was is kept as " + copy +
                " (saved progress is untouched)");
    write();
}

bool SettingsStore::close() {
    if (is_unsaved_) write();
    // Read before open_in_memory(), which clears the flag along with the path and the reason the
    // log line needs. In memory write() returns early and never sets the flag, so close() gives
    // true.
    const bool kept = !is_unsaved_;
    if (!kept)
        log().error("settings: the settings changed in this run were not saved to " + path_ + " (" +
                    last_why_ + ")");
    open_in_memory();
    return kept;
}

std::string_view SettingsStore::notice() const {
    return is_failing_ ? "Settings are not being saved" : "";
}

void SettingsStore::set(const Settings& s) {
    Settings next = clamped(s);
    // Compared after clamping, so a value that clamps to the present one changes nothing: no new
    // version and no write. After a failed write, setting the same values again does not retry; a
    // real change or close() does.
    if (next == settings_) return;
    settings_ = std::move(next);
    ++version_;
    write();
}

void SettingsStore::write() {
    if (path_.empty()) return;
    Json j = to_json(settings_);
    // Merged after to_json(), so unknown entries survive a save by this version. They cannot
    // overwrite a known setting, because reading puts only unrecognised names and actions here.
    for (auto& item : later_.items()) j[item.key()] = item.value();
    for (auto& item : later_keys_.items()) j["keys"][item.key()] = item.value();
    for (auto& item : later_pads_.items()) j["pads"][item.key()] = item.value();
    std::string why;
    if (!write_whole_file(path_, j.dump(2) + "\n", why)) {
        // Kept for close(), which may have to report the loss long after this failure.
        last_why_ = why;
        is_unsaved_ = true;
        // Only the first of a row of failures is logged; the flag drops at the next success, which
        // logs once as well.
        if (!is_failing_)
            log().error("settings: cannot write " + path_ + " (" + why +
                        "); the old file is kept and the next change tries again");
        is_failing_ = true;
        return;
    }
    if (is_failing_) log().info("settings: saving to " + path_ + " works again");
    is_unsaved_ = is_failing_ = false;
}

void SettingsStore::begin_rebind(std::string_view action) {
    for (auto& k : settings_.keys)
        if (k.action == action) {
            // While rebinding_ is not empty, the next press goes to this action; press_key() and
            // press_pad() ignore presses otherwise.
            rebinding_ = k.action;
            message_ = "Press a key or a controller button for " + k.action + " (Escape cancels)";
            return;
        }
    message_.clear();
}

void SettingsStore::cancel_rebind() {
    // Without a pending rebind the last message stays as it is.
    if (!rebinding_.empty()) message_ = "Kept the key of " + rebinding_;
    rebinding_.clear();
}

void SettingsStore::press_key(std::string_view key) {
    if (rebinding_.empty() || key.empty()) return;
    // Must come before refusal(), which would answer that Escape is kept for the menus and go on
    // waiting.
    if (key == "Escape") return cancel_rebind();
    // The label is for messages only; comparisons and the stored binding use the key's own name.
    const std::string shown_key = device().key_label(key);
    if (const std::string why = refusal(key); !why.empty()) {
        message_ = why + "; press another key";
        // rebinding_ stays set here and when the key is taken, so the player can simply press
        // another.
        return;
    }
    Settings next = settings_;
    for (auto& k : next.keys)
        if (k.key == key && k.action != rebinding_) {
            message_ = shown_key + " is already the key of " + k.action + "; press another key";
            return;
        }
    for (auto& k : next.keys)
        if (k.action == rebinding_) k.key = key;
    // Uses rebinding_ before the next line empties it.
    message_ = rebinding_ + ": " + shown_key;
    rebinding_.clear();
    set(next);
}

void SettingsStore::press_pad(std::string_view button) {
    if (rebinding_.empty() || button.empty()) return;
    // These buttons cancel as Escape does, and are caught before pad_refusal() could ask for
    // another button.
    if (is_reserved_pad(button)) return cancel_rebind();  // the menus' back
    if (const std::string why = pad_refusal(button); !why.empty()) {
        message_ = why + "; press another button";
        return;
    }
    Settings next = settings_;
    for (auto& k : next.keys)
        if (k.pad == button && k.action != rebinding_) {
            message_ = std::string(button) + " is already the button of " + k.action +
                       "; press another button";
            return;
        }
    for (auto& k : next.keys)
        if (k.action == rebinding_) k.pad = button;
    message_ = rebinding_ + ": controller " + std::string(button);
    rebinding_.clear();
    set(next);
}

// Compares with the keys as bound now: once Fly moves from "Space" to "Q", "Q" is bound and
// "Space" is not, unless another action takes it.
bool SettingsStore::is_bound_key(std::string_view pressed) const {
    for (auto& k : settings_.keys)
        if (k.key == pressed) return true;
    return false;
}

std::string SettingsStore::content_key_for_pad(std::string_view button) const {
    for (auto& k : settings_.keys)
        if (!k.pad.empty() && k.pad == button) return k.content_key;
    return {};
}

// Turns a pressed key into the one the content expects. With Fly moved to "Q", "Q" gives "Space",
// "Space" gives "" and an unrelated "Z" passes through as itself.
std::string SettingsStore::content_key_for(std::string_view pressed) const {
    // Bound keys must be searched first: if Run then takes the freed "Space", it has to give
    // "Shift" and not be silenced by the second loop.
    for (auto& k : settings_.keys)
        if (k.key == pressed) return k.content_key;
    for (auto& k : settings_.keys)
        if (k.content_key == pressed) return {};  // its action moved to another key
    return std::string(pressed);
}

}  // namespace sky
