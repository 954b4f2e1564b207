// Animation controllers as data: bool and trigger parameters by name on an Animator component.
// Depends on scene and time (trigger lifetime is one frame). The renderer poses figures from these
// values; headless keeps them for the game and tests. No clips, states or blending live here.
// Triggers: a trigger set during frame N reads as set for the rest of frame N, including that
// frame's render, and is gone when frame N+1 begins (or earlier through reset or consume).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/content.hpp"
#include "platform/scene.hpp"

namespace sky {

// The hero's, a gate's or a person's controller. Content declares its parameter names; using a
// name it does not declare is an error line, once per name, and changes nothing.
class Animator : public Component {
public:
    List<std::string> parameters;  // declared names: "isFlying", "fly", "kick", "hit", ...
    std::string controller;        // which animation set the renderer uses ("hero", "gate")

    void set_bool(std::string_view name, bool value);
    // set_bool for a switch the controller may not declare: an undeclared name is left alone,
    // with no error line. False then.
    bool set_bool_if_declared(std::string_view name, bool value);
    bool get_bool(std::string_view name) const;  // false for an unknown name
    void set_trigger(std::string_view name);
    void reset_trigger(std::string_view name);
    bool is_trigger_set(std::string_view name) const;
    bool consume_trigger(std::string_view name);  // the renderer starts its state: true once
    uint32_t trigger_count(std::string_view name) const;  // set_trigger calls so far

    void declare(std::string_view name);  // adds a parameter (code-built controllers)
    bool has_parameter(std::string_view name) const;

private:
    struct State {
        bool value = false;
        uint64_t trigger_frame = 0;  // frame of the last set_trigger; valid while is_trigger
        bool is_trigger = false;
        uint32_t trigger_count = 0;
    };
    // The state of a declared name, or null after reporting an unknown one.
    State* find(std::string_view name, const char* what) const;

    mutable std::vector<State> states_;          // parallel to `parameters`, sized on first use
    mutable std::vector<std::string> reported_;  // unknown names already reported
};

}  // namespace sky
