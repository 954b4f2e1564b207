// The hat check: for 4 seconds after the scene starts and for 10 seconds after every
// CheckForCap (start of a run, back at the runner's menu) it switches off the hat on the
// runner's player, every frame. A hat put back on once no window is open stays on.
#pragma once

#include <string_view>
#include <vector>

#include "platform/scene.hpp"

namespace sky {

class CapOff : public Component {
public:
    // The hat below the player: controller, figure, and the figure's bones from hips to head.
    static constexpr std::string_view kHatPath =
        "playerController/adventurer01/mixamorig:Hips/mixamorig:Spine/mixamorig:Spine1/"
        "mixamorig:Spine2/mixamorig:Neck/mixamorig:Head/HerrMajor_Complete";

    bool checkCap = false;      // a window opened by CheckForCap is running
    bool checkAtStart = false;  // the window after the scene's start is running

    void on_start() override;
    void on_frame() override;
    void on_enable() override;
    void on_disable() override;
    ~CapOff() override;

    void CheckForCap();
    void StopChecking();
    void FalseCheck();

    // The scene's hat check: the one enabled last on an active object, or null.
    static CapOff* in_scene();

private:
    Ref<SceneObject> player;  // the scene's object named "Player", found at start
    static std::vector<CapOff*>& live();
};

}  // namespace sky
