// A goal volume of an ambulance level: a pick-up where an injured person waits, or the
// hospital bay. The ambulance (tagged "Player") has to stand in it, slower than StandingSpeed,
// for HoldSeconds: at a pick-up the person is carried into the back meanwhile; at the hospital
// they are carried in. Then the icon goes, the volume goes off and the next goal comes on; at
// the last hospital stop (Complete_Penal set) the level is won by the completion procedure of
// the rescue levels, and "AmbulanceRescueUnlock" opens the next ambulance level.
#pragma once

#include <string>

#include "platform/packages/minimap.hpp"
#include "platform/physics.hpp"
#include "platform/scene.hpp"
#include "platform/ui.hpp"

namespace sky {

class AmbulanceStop : public Component {
public:
    bool IsHospital = false;          // false: a pick-up; true: the hospital bay
    float HoldSeconds = 1.5f;         // game seconds the ambulance stands in the volume
    float StandingSpeed = 2.0f;       // units per second: slower than this counts as standing
    Ref<SceneObject> Figure;          // pick-up: the waiting figure; hospital: the placed figure
    Ref<SceneObject> Carried;         // the person in the back of the ambulance
    Ref<MinimapItem> Icon;            // this goal on the minimap
    Ref<SceneObject> NextGoal;        // on when served; empty at the last hospital stop
    Ref<SceneObject> Complete_Penal;  // set on the last hospital stop only
    Ref<Text> Notice;                 // the HUD line that tells the player what is happening
    std::string Place;                // the hospital's name, told in the notice: "Harbour Clinic"

    float progress() const { return held_ / HoldSeconds; }  // 0..1 of the hold

    void on_start() override;
    void on_trigger_stay(Collider& other) override;
    void on_trigger_exit(Collider& other) override;
    void Award();  // the completion's delayed call

private:
    void serve();
    float held_ = 0.0f;
    int shown_percent_ = -1;  // the notice is rebuilt only when the figure changes
    Vec3 figure_from_{};
    bool has_figure_from_ = false;
};

}  // namespace sky
