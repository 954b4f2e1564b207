// The application-state notifier: whether the game is in the foreground. The desktop follows
// a minimised or hidden window (not its focus); headless scripts say "app background" /
// "app foreground".
// Depends on nothing. Listeners (the ad libraries) are told of every change on the main thread.
#pragma once

#include <functional>
#include <vector>

namespace sky {

class AppState {
public:
    using Listener = std::function<void(bool is_foreground)>;
    bool is_foreground() const { return foreground_; }
    void set_foreground(bool foreground);  // tells the listeners when it changes
    int add_listener(Listener l);
    void remove_listener(int id);
    void clear() {
        listeners_.clear();
        foreground_ = true;
    }

private:
    bool foreground_ = true;
    std::vector<std::pair<int, Listener>> listeners_;
    int next_ = 1;
};

AppState& app_state();  // the process's one notifier

}  // namespace sky
