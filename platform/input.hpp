// Named virtual input axes: what the on-screen joysticks, the keyboard and game controllers
// feed, and what movement reads ("Horizontal", "Vertical", ...), each from -1 to 1.
// Depends on nothing. Does not draw sticks or read devices: front ends and scripts set values.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>

namespace sky {

class Input {
public:
    float axis(std::string_view name) const;      // 0 for an axis never set
    void set_axis(std::string_view name, float value);  // clamped to -1..1, kept until changed
    void clear() {
        axes_.clear();
        touches = {};
    }

    // Fingers on the screen this frame: the desktop feeds a mouse drag as one finger, scripts
    // and tests set them. The showroom camera reads them.
    struct Touches {
        int count = 0;       // fingers down
        float delta_x = 0;   // the first finger's movement since the last frame, pixels
        float delta_y = 0;
        bool is_moving() const { return delta_x != 0 || delta_y != 0; }
    } touches;

private:
    struct Hash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    std::unordered_map<std::string, float, Hash, std::equal_to<>> axes_;
};

Input& input();  // the process's one input

}  // namespace sky
