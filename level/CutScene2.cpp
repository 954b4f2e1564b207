#include "level/CutScene2.hpp"

#include "level/Instruction.hpp"
#include "platform/render.hpp"

namespace sky {

void CutScene2::on_start() { start_routine(wait()); }

Routine CutScene2::wait() {
    co_await game_seconds(kFirstShotSeconds);
    // The cut to the second shot: the camera objects stay active, only the cameras switch.
    FirstCam->require_component<Camera>("FirstCam").set_enabled(false);
    ScendCam->require_component<Camera>("ScendCam").set_enabled(true);
    co_await game_seconds(kSecondShotSeconds);
    CutScence->set_active(false);  // ends this routine after this pass when it sits inside
    Instruction::instance->Instruction_Conform();
}

}  // namespace sky
