/*
 * Keeps two tables keyed by axis name, one of current values and one of the stick that holds each
 * name, and lets joysticks write into them. A waking stick claims its names, its deflection or
 * keys then pass through set_axis, and readers pick the value up with axis(). Both tables live in
 * the single Input, so they outlast the sticks, which is how a later stick is recognised as a
 * takeover.
 */
#include "platform/input.hpp"

#include <algorithm>

#include "platform/content.hpp"
#include "platform/live_list.hpp"
#include "platform/log.hpp"
#include "platform/saved_values.hpp"

namespace sky {

Input& input() {
    static Input instance;
    return instance;
}

float Input::axis(std::string_view name) const {
    auto it = axes_.find(name);
    return it == axes_.end() ? 0.0f : it->second;
}

// Clamping comes before the comparison, so 1.5 followed by 2 stores 1 once and the listener hears
// one change. A name's first value is always reported, even 0.
void Input::set_axis(std::string_view name, float value) {
    value = std::clamp(value, -1.0f, 1.0f);
    if (auto it = axes_.find(name); it != axes_.end()) {
        if (it->second == value) return;
        it->second = value;
    } else {
        axes_.emplace(std::string(name), value);
    }
    if (axis_listener) axis_listener(name, value);
}

Handle Input::owner_of(std::string_view name) const {
    auto it = owners_.find(name);
    return it == owners_.end() ? Handle{} : it->second;
}

bool Input::register_axis(std::string_view name, Handle owner) {
    auto it = owners_.find(name);
    if (it == owners_.end()) {
        owners_.emplace(std::string(name), owner);
        return false;
    }
    if (it->second == owner) return false;
    // A stick that gave its axis back is the old scene's; only a live holder is a conflict.
    if (!it->second.is_empty())
        log().error("Input: there is already a virtual axis named " + std::string(name) +
                    " registered; the new joystick replaces it");
    it->second = owner;
    set_axis(name, 0.0f);
    return true;
}

// The entry is emptied, not erased: register_axis tells a takeover from a first claim by finding
// one.
void Input::release_axis(std::string_view name, Handle owner) {
    auto it = owners_.find(name);
    if (it != owners_.end() && it->second == owner) it->second = {};
}

void Joystick::set_value(float horizontal, float vertical) {
    if (!horizontalAxisName.empty()) input().set_axis(horizontalAxisName, horizontal);
    if (!verticalAxisName.empty()) input().set_axis(verticalAxisName, vertical);
}

// Opposite keys held together cancel to 0, and with no key held this still writes 0 over both
// axes.
void Joystick::feed_keys(const std::function<bool(std::string_view)>& is_down) {
    auto held = [&](const std::string& key) { return !key.empty() && is_down(key); };
    float h = (held(keyRight) ? 1.0f : 0.0f) - (held(keyLeft) ? 1.0f : 0.0f);
    float v = (held(keyUp) ? 1.0f : 0.0f) - (held(keyDown) ? 1.0f : 0.0f);
    set_value(h, v);
}

const std::vector<Joystick*>& Joystick::live() { return live_list<Joystick>(); }

Joystick::~Joystick() { remove_live(this); }

void Joystick::on_wake() {
    // A stick that takes over an axis belongs to a scene loaded again.
    auto claim = [this](const std::string& axis) {
        // The claim must stay ahead of the reloadResetKey test, or a stick without that key would
        // never register.
        if (!axis.empty() && input().register_axis(axis, handle()) && !reloadResetKey.empty())
            saved_values().set(reloadResetKey, 0);
    };
    claim(horizontalAxisName);
    claim(verticalAxisName);
}

void Joystick::on_enable() { add_live(this); }
void Joystick::on_disable() { remove_live(this); }

// Claims end here and not in on_disable, so a stick switched off and on keeps its axes.
void Joystick::on_destroy() {
    if (!horizontalAxisName.empty()) input().release_axis(horizontalAxisName, handle());
    if (!verticalAxisName.empty()) input().release_axis(verticalAxisName, handle());
}

void register_input_types() {
    registry()
        .add<Joystick>("Joystick")
        .field("horizontalAxisName", &Joystick::horizontalAxisName)
        .field("verticalAxisName", &Joystick::verticalAxisName)
        .field("keyLeft", &Joystick::keyLeft)
        .field("keyRight", &Joystick::keyRight)
        .field("keyUp", &Joystick::keyUp)
        .field("keyDown", &Joystick::keyDown)
        .field("reloadResetKey", &Joystick::reloadResetKey);
}

}  // namespace sky
