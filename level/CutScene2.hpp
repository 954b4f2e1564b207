// The cut scene's own clock: after 15 game seconds it cuts from the first camera to the second,
// 3 seconds later it hides the cut scene and opens the briefing. It sits inside the cut scene,
// so hiding the cut scene early (skip) ends the clock with it and the briefing opens once.
#pragma once

#include "platform/routine.hpp"
#include "platform/scene.hpp"

namespace sky {

class CutScene2 : public Component {
public:
    Ref<SceneObject> FirstCam;   // carries the camera of the first shot
    Ref<SceneObject> ScendCam;   // carries the camera of the second shot
    Ref<SceneObject> CutScence;  // the cut scene to hide at the end

    static constexpr float kFirstShotSeconds = 15;
    static constexpr float kSecondShotSeconds = 3;

    void on_start() override;
    Routine wait();
};

}  // namespace sky
