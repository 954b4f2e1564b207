// A jam on a street of an ambulance level: a queue of stopped cars (the object's children) with
// a solid collider across the street it stands in. It clears ClearSeconds after the layout
// comes on: the queue drives off along the object's forward for a moment, its icon leaves the
// map and the object goes off. ClearSeconds at 0 or below: it never clears. The siren does not
// reach it: boxed in, its cars have nowhere to pull aside to. It is no traffic car: bumping the
// queue costs no crash, only the time it holds the ambulance up.
#pragma once

#include "platform/packages/minimap.hpp"
#include "platform/routine.hpp"
#include "platform/scene.hpp"

namespace sky {

class AmbulanceJam : public Component {
public:
    float ClearSeconds = 0.0f;     // game seconds from the layout's start; <= 0: never clears
    float DriveOffSpeed = 8.0f;    // units per game second as the queue moves off
    float DriveOffSeconds = 2.0f;  // game seconds it is seen moving before it is gone
    Ref<MinimapItem> Icon;         // the jam on the map

    bool is_standing() const { return is_standing_; }  // still blocking its street

    void on_enable() override;

private:
    Routine clear();
    bool is_standing_ = true;
};

}  // namespace sky
