/*
 * Turns row names into settings changes and draws the result. Change takes a row name directly,
 * while Step and Activate reach it through the focused row; it either opens something or hands a
 * stepped copy of the settings back to the store. Texts and focus marks are written in refresh,
 * which on_frame repeats when the store's version or message differs from the one last drawn. The
 * rows and the controls list keep separate focus indexes, and whether ControlsPenal is active
 * decides which one MoveFocus changes.
 */
#include "shell/SettingsPanel.hpp"

#include <array>
#include <cmath>
#include <cstdio>

#include "platform/ad_libraries/consent.hpp"
#include "platform/device.hpp"
#include "platform/log.hpp"
#include "platform/settings.hpp"

namespace sky {

namespace {

// A new row needs a branch in value_text, and one in stepped unless Change handles it beforehand,
// as it does for "controls" and "privacy".
constexpr std::array<const char*, 12> kRows = {"master", "music",       "effects",  "fullscreen",
                                               "window", "framecap",    "vsync",    "quality",
                                               "invert", "sensitivity", "controls", "privacy"};
constexpr std::array<std::array<int, 2>, 4> kWindowSizes = {
    {{960, 540}, {1280, 720}, {1600, 900}, {1920, 1080}}};
constexpr std::array<int, 5> kFrameCaps = {30, 60, 120, 144, 0};

std::string percent(float v) {
    return std::to_string(static_cast<int>(std::lround(v * 100))) + "%";
}

template <size_t N, typename T, typename Eq>
size_t index_in(const std::array<T, N>& list, Eq is) {
    for (size_t i = 0; i < N; ++i)
        if (is(list[i])) return i;
    // A value outside the list counts as its first entry: with a frame cap of 90, one step up
    // gives 60.
    return 0;
}

// One step of a row: volumes by a tenth, lists in turn, switches flip.
Settings stepped(Settings s, const std::string& row, int delta) {
    // Rounding to tenths after the step keeps float error from building up: 0.72 stepped up
    // becomes 8.2, then 8, then 0.8.
    auto volume = [&](float& v) { v = std::round((v + 0.1f * delta) * 10) / 10; };
    // Adding n - 1 goes one back without a negative index: from 30 (index 0 of 5), (0 + 5 + 4) % 5
    // is 4, the cap shown as "Off".
    auto cycle = [&](size_t at, size_t n) { return (at + n + (delta < 0 ? n - 1 : 1)) % n; };
    if (row == "master") volume(s.master_volume);
    if (row == "music") volume(s.music_volume);
    if (row == "effects") volume(s.effects_volume);
    if (row == "fullscreen") s.is_fullscreen = !s.is_fullscreen;
    if (row == "vsync") s.has_vsync = !s.has_vsync;
    if (row == "invert") s.is_tilt_inverted = !s.is_tilt_inverted;
    if (row == "sensitivity") s.tilt_sensitivity += 0.25f * delta;
    if (row == "window") {
        size_t at = index_in(kWindowSizes, [&](auto& w) {
            return w[0] == s.window_width && w[1] == s.window_height;
        });
        const auto& next = kWindowSizes[cycle(at, kWindowSizes.size())];
        s.window_width = next[0];
        s.window_height = next[1];
        s.has_window_size = true;
    }
    if (row == "framecap")
        s.frame_cap = kFrameCaps[cycle(
            index_in(kFrameCaps, [&](int c) { return c == s.frame_cap; }), kFrameCaps.size())];
    // Adding 3 keeps the remainder from going negative: Low (0) stepped down is 2, High. The enum
    // must run from 0 to 2 in the order of the names in value_text.
    if (row == "quality")
        s.quality = static_cast<GraphicsQuality>((static_cast<int>(s.quality) + 3 + delta) % 3);
    return s;
}

std::string value_text(const Settings& s, const std::string& row) {
    if (row == "master") return percent(s.master_volume);
    if (row == "music") return percent(s.music_volume);
    if (row == "effects") return percent(s.effects_volume);
    if (row == "fullscreen") return s.is_fullscreen ? "On" : "Off";
    if (row == "vsync") return s.has_vsync ? "On" : "Off";
    if (row == "invert") return s.is_tilt_inverted ? "Inverted" : "Normal";
    if (row == "window" && !s.has_window_size) return "Fit screen";
    if (row == "window")
        return std::to_string(s.window_width) + " x " + std::to_string(s.window_height);
    if (row == "framecap") return s.frame_cap > 0 ? std::to_string(s.frame_cap) + " fps" : "Off";
    if (row == "quality") {
        const char* names[] = {"Low", "Medium", "High"};
        return names[static_cast<int>(s.quality)];
    }
    if (row == "sensitivity") {
        char buf[16];
        std::snprintf(buf, sizeof buf, "%.2fx", s.tilt_sensitivity);
        return buf;
    }
    if (row == "controls") return "Show";
    if (row == "privacy") return "Ask again";
    return {};
}

}  // namespace

void SettingsPanel::on_enable() {
    shown_version_ = 0;  // shows what the settings hold now
    focus_ = key_focus_ = 0;
    refresh();
}

void SettingsPanel::on_frame() {
    // The message is compared apart from the version, so a message that changes alone is still
    // drawn.
    if (shown_version_ != settings().version() || shown_message_ != settings().message()) refresh();
}

void SettingsPanel::refresh() {
    const Settings& s = settings().get();
    for (size_t i = 0; i < kRows.size() && i < Values.size(); ++i)
        if (Text* t = Values[i].get()) t->text = value_text(s, kRows[i]);
    for (size_t i = 0; i < Marks.size(); ++i)
        if (SceneObject* m = Marks[i].get()) m->set_active(static_cast<int32_t>(i) == focus_);
    for (size_t i = 0; i < s.keys.size() && i < KeyValues.size(); ++i)
        if (Text* t = KeyValues[i].get())
            t->text = settings().rebinding_action() == s.keys[i].action
                          ? "..."
                          : device().key_label(s.keys[i].key) +
                                (s.keys[i].pad.empty() ? "" : "  / " + s.keys[i].pad);
    for (size_t i = 0; i < KeyMarks.size(); ++i)
        if (SceneObject* m = KeyMarks[i].get())
            m->set_active(static_cast<int32_t>(i) == key_focus_);
    if (Text* m = Message.get()) m->text = settings().message();
    shown_version_ = settings().version();
    shown_message_ = settings().message();
}

void SettingsPanel::Change(std::string row) {
    int delta = 1;
    // A name without a sign counts as one step up, which suits the switches: they flip whatever
    // the delta.
    if (!row.empty() && (row.back() == '+' || row.back() == '-')) {
        delta = row.back() == '-' ? -1 : 1;
        row.pop_back();
    }
    if (row == "controls") return ShowControls();
    if (row == "privacy") return PrivacyChoices();
    settings().set(stepped(settings().get(), row, delta));
    refresh();
}

void SettingsPanel::MoveFocus(int32_t delta) {
    const bool in_controls = ControlsPenal.get() && ControlsPenal->active_self();
    int32_t& f = in_controls ? key_focus_ : focus_;
    const int32_t n =
        static_cast<int32_t>(in_controls ? settings().get().keys.size() : kRows.size());
    // Adding n lifts a negative remainder: from row 0 up, (-1 % 12 + 12) % 12 is 11. The list must
    // not be empty, as n is the divisor.
    f = ((f + delta) % n + n) % n;
    refresh();
}

void SettingsPanel::Step(int32_t delta) {
    if (ControlsPenal.get() && ControlsPenal->active_self()) return;
    const std::string row = kRows[static_cast<size_t>(focus_)];
    // Change would open these rows, so left and right stop here and leave the opening to Activate.
    if (row == "controls" || row == "privacy") return;
    Change(row + (delta < 0 ? "-" : "+"));
}

void SettingsPanel::Activate() {
    if (ControlsPenal.get() && ControlsPenal->active_self()) {
        const auto& keys = settings().get().keys;
        if (key_focus_ >= 0 && static_cast<size_t>(key_focus_) < keys.size())
            Rebind(keys[static_cast<size_t>(key_focus_)].action);
        return;
    }
    Change(kRows[static_cast<size_t>(focus_)]);
}

void SettingsPanel::ShowControls() {
    if (SceneObject* c = ControlsPenal.get()) c->set_active(true);
    key_focus_ = 0;
    refresh();
}

void SettingsPanel::HideControls() {
    // Cancelled first, or the next key pressed would still be taken for the action after the list
    // is closed.
    settings().cancel_rebind();
    if (SceneObject* c = ControlsPenal.get()) c->set_active(false);
    refresh();
}

void SettingsPanel::Rebind(std::string action) {
    settings().begin_rebind(action);
    refresh();
}

void SettingsPanel::PrivacyChoices() {
    // The callback captures nothing of the panel, so it does not depend on the panel still
    // existing.
    consent::show_privacy_options_form([](std::optional<AdError> error) {
        if (error) log().error(error->text);
    });
}

}  // namespace sky
