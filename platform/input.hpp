// Named virtual input axes: what the on-screen joysticks, the keyboard and game controllers
// feed, and what movement reads ("Horizontal", "Vertical", ...), each from -1 to 1; and the
// on-screen joystick component that registers its two axes by name.
// Depends on scene, log and saved values (the joystick's reloadResetKey). Does not draw sticks or
// read devices: front ends and scripts set values (set_axis, Joystick::set_value,
// Joystick::feed_keys).
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/scene.hpp"

namespace sky {

class Input {
public:
    float axis(std::string_view name) const;            // 0 for an axis never set
    void set_axis(std::string_view name, float value);  // clamped to -1..1, kept until changed
    // Hears every axis change (the replay recorder): the name and the new, clamped value.
    std::function<void(std::string_view name, float value)> axis_listener;
    void clear() {
        axes_.clear();
        owners_.clear();
        touches = {};
    }

    // An on-screen stick claims an axis name. A name another stick held before (the stick's scene
    // was loaded again) goes to the new stick, the axis starts again at 0, and the call returns
    // true; if that other stick still holds it (two live sticks on one axis) it is also an error
    // line. A first claim, or the stick's own again, returns false.
    bool register_axis(std::string_view name, Handle owner);
    // A stick that goes gives its axis back; the name stays known, so the next claim counts as
    // taking it over. Another owner's axis is left alone.
    void release_axis(std::string_view name, Handle owner);
    bool is_registered(std::string_view name) const { return !owner_of(name).is_empty(); }
    Handle owner_of(std::string_view name) const;  // empty when unclaimed or given back

    // Fingers on the screen this frame: the desktop feeds a mouse drag as one finger, scripts
    // and tests set them. The showroom camera reads them.
    struct Touches {
        int count = 0;      // fingers down
        float delta_x = 0;  // the first finger's movement since the last frame, pixels
        float delta_y = 0;
        bool is_on_ui = false;  // it went down on a UI element: a press, not a look around
        bool is_moving() const { return delta_x != 0 || delta_y != 0; }
    } touches;

private:
    struct Hash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    std::unordered_map<std::string, float, Hash, std::equal_to<>> axes_;
    std::unordered_map<std::string, Handle, Hash, std::equal_to<>> owners_;
};

Input& input();  // the process's one input

// An on-screen joystick: two named axes it registers when it wakes (once per life, so a scene
// loaded again re-registers them) and gives back when it is destroyed, fed by a finger drag or by
// desktop keys. Content fields: horizontalAxisName, verticalAxisName ("Horizontal"/"Vertical",
// "Horizontal_1"/"Vertical_1"), keyLeft, keyRight, keyUp, keyDown (desktop key names: "A", "D",
// "W", "S"; empty for none), reloadResetKey (a saved value set to 0 whenever the stick takes over
// an axis another stick held, as when its level is loaded again; empty for none).
class Joystick : public Component {
public:
    std::string horizontalAxisName = "Horizontal";
    std::string verticalAxisName = "Vertical";
    std::string keyLeft = "A";
    std::string keyRight = "D";
    std::string keyUp = "W";
    std::string keyDown = "S";
    std::string reloadResetKey;

    // The stick's deflection, each -1..1 (front ends: the drag; scripts use set_axis directly).
    void set_value(float horizontal, float vertical);
    // Desktop keys to the axes: is_down tells whether a key (by name) is held this frame.
    void feed_keys(const std::function<bool(std::string_view key)>& is_down);
    static const std::vector<Joystick*>& live();  // enabled on active objects, in enable order

    ~Joystick() override;
    void on_wake() override;
    void on_enable() override;
    void on_disable() override;
    void on_destroy() override;
};

// Registers Joystick with the component registry. Safe to call more than once.
void register_input_types();

}  // namespace sky
