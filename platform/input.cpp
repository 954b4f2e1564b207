#include "platform/input.hpp"

#include <algorithm>

namespace sky {

Input& input() {
    static Input instance;
    return instance;
}

float Input::axis(std::string_view name) const {
    auto it = axes_.find(name);
    return it == axes_.end() ? 0.0f : it->second;
}

void Input::set_axis(std::string_view name, float value) {
    value = std::clamp(value, -1.0f, 1.0f);
    if (auto it = axes_.find(name); it != axes_.end())
        it->second = value;
    else
        axes_.emplace(std::string(name), value);
}

}  // namespace sky
