/*
 * Holds the foreground flag and tells listeners, in the order they were added, when it changes.
 * The flag is stored before the calls, so a listener that asks is_foreground gets the new value.
 */
#include "platform/app_state.hpp"

#include <algorithm>

namespace sky {

AppState& app_state() {
    static AppState instance;
    return instance;
}

void AppState::set_foreground(bool foreground) {
    if (foreground == foreground_) return;
    foreground_ = foreground;
    auto copy = listeners_;  // a listener may remove itself
    for (auto& [id, l] : copy) l(foreground);
}

int AppState::add_listener(Listener l) {
    listeners_.emplace_back(next_, std::move(l));
    return next_++;
}

void AppState::remove_listener(int id) {
    std::erase_if(listeners_, [id](const auto& e) { return e.first == id; });
}

}  // namespace sky
