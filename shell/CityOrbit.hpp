// The main menu's backdrop camera: circles a point of the city at its own height and distance,
// looking at the point, a slow turn in game seconds so that the same frames show the same view.
// It moves only its own object; which camera is on screen is the cameras' business.
#pragma once

#include "platform/scene.hpp"

namespace sky {

class CityOrbit : public Component {
public:
    Ref<SceneObject> centre;     // the point circled and looked at: the city's middle
    float degreesPerSecond = 4;  // about the world up axis; 4 is a turn in 90 s
    float lookHeight = 0;        // metres above the centre that the camera looks at

    void on_start() override;
    void on_frame() override;

private:
    void aim();
};

}  // namespace sky
