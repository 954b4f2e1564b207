// A traffic car's wheel: turns 10 degrees about its own x axis every frame while its car
// drives, so the wheels stand still with the car. Per frame, not per second, as it always was.
#pragma once

#include "level/avoidtrafic.hpp"
#include "platform/scene.hpp"

namespace sky {

class rotatetyre : public Component {
public:
    Ref<SceneObject> mycar;  // carries the avoidtrafic that says whether the car drives

    static constexpr float kDegreesPerFrame = 10;

    void on_start() override;
    void on_frame() override;

private:
    Ref<avoidtrafic> traffic_;    // mycar's, found once at start
    Transform* wheel_ = nullptr;  // its own, which goes with it
};

}  // namespace sky
