// A runaway vehicle, on the vehicle: it rolls along its path (a PathFollower on the same object,
// not looping) gathering speed up to cruiseSpeed, towards the end of the path (a crowd, the
// water). The hero stops it by standing in its way: on foot, in the strip holdLength long and
// holdWidth wide ahead of its front. Each game second held takes its share of holdSeconds off
// its speed (the bar over it fills); stepping out lets it gather speed again. Held holdSeconds,
// it stands (the follower paused for good, its hazard lights on) and the level is won
// (Completion, 3 s, "Unlock" at the stop, the ad calls). Reaching the path's end first fails
// the level with crashText.
#pragma once

#include <string>

#include "missions/Completion.hpp"
#include "platform/packages/path_follower.hpp"
#include "platform/routine.hpp"
#include "platform/scene.hpp"
#include "platform/ui.hpp"

namespace sky {

class RunawayVehicle : public Component {
public:
    enum class State { Rolling, Stopped, Crashed };

    Ref<SceneObject> HoldBar;         // over the vehicle; its x scale fills as it is held (or null)
    Ref<SceneObject> Hazard;          // lights on once it stands (or null)
    Ref<SceneObject> EndMark;         // the end of its path, marked for the player (or null)
    Ref<SceneObject> Complete_Penal;  // complete panel
    Ref<SceneObject> failPenal;       // fail panel
    Ref<Text> failReason;             // the reason line on it
    float cruiseSpeed = 9.0f;         // units per game second it runs at, unheld
    float acceleration = 1.5f;        // units/s² it gathers speed by
    float holdSeconds = 1.5f;         // game seconds of standing in its way that stop it
    float frontOffset = 2.5f;         // units from its middle to its front
    float holdLength = 7.0f;          // units ahead of its front where the hero holds it
    float holdWidth = 3.5f;           // units across that strip
    std::string crashText = "The bus reached the end of the road";

    static constexpr Completion kStopped{
        .delay = 3, .unlock = UnlockAt::Trigger, .calls_ads = true};

    State state() const { return state_; }
    float speed() const { return speed_; }  // units per game second now
    float held_share() const;               // 0 free to 1 stopped
    bool is_hero_in_way() const;            // the hero stands in the strip ahead of it

    void on_wake() override;
    void on_physics_step() override;

private:
    Routine award();
    Ref<PathFollower> follower_;
    State state_ = State::Rolling;
    float speed_ = 0;
    float held_ = 0;    // game seconds of holding, less the time let go since
    Vec3 bar_scale_{};  // the hold bar's full scale
};

}  // namespace sky
