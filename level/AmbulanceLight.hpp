// A traffic light over a crossing of the ambulance levels: green for GreenSeconds, then red for
// RedSeconds, in turn by game time from the level's start (Offset seconds into the turn). An
// ambulance (tagged "Player") that drives into the crossing while it is red costs the clock
// RedLightSeconds, shown for a moment; entering on green costs nothing, however long it stays.
#pragma once

#include <vector>

#include "level/TimeController.hpp"
#include "platform/physics.hpp"
#include "platform/scene.hpp"

namespace sky {

class AmbulanceLight : public Component {
public:
    float GreenSeconds = 6.0f;     // game seconds of green in each turn
    float RedSeconds = 5.0f;       // game seconds of red
    float Offset = 0.0f;           // game seconds into the turn at the start
    float RedLightSeconds = 3.0f;  // taken off the clock for driving in on red
    Ref<SceneObject> Red;          // the red lamps, on while red
    Ref<SceneObject> Green;        // the green lamps, on while green
    Ref<TimeController> Clock;     // the level's clock
    Ref<SceneObject> Notice;       // "Red light!", shown for a moment

    static constexpr float kNoticeSeconds = 1.5f;

    bool is_red() const { return is_red_; }
    // The lights of the loaded layout, in enable order: no scene scan to find them.
    static const std::vector<AmbulanceLight*>& live() { return live_; }

    ~AmbulanceLight() override { std::erase(live_, this); }
    void on_enable() override;
    void on_disable() override;
    void on_frame() override;
    void on_trigger_enter(Collider& other) override;
    void HideNotice();

private:
    void show(bool red);
    static inline std::vector<AmbulanceLight*> live_;
    double began_ = 0.0;  // game time of the enable
    bool is_red_ = false;
};

}  // namespace sky
