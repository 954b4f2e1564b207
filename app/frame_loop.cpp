/*
 * Drives the world one frame at a time, taking input from whichever of script, autoplayer and
 * replay is set. A failed script step ends the loop at once with code 1. The autoplayer's verdict
 * counts only while the code is still 0.
 */
#include "app/frame_loop.hpp"

#include <iostream>

#include "app/autoplay.hpp"
#include "app/game.hpp"
#include "app/replay.hpp"
#include "app/script.hpp"
#include "platform/scene.hpp"
#include "platform/time.hpp"

namespace sky {

int FrameLoop::run() {
    int code = 0;
    bool is_after_script_done = false;
    for (frames_run = 0; frames < 0 || frames_run < frames;) {
        if (replay && time().frame() >= replay->end_frame()) break;  // the recording ends here
        if (script) {
            if (!script->step()) {
                std::cerr << script->failure() << "\n";
                code = 1;
                break;
            }
            // With is_frame_after_script, the pass in which step() finishes the script goes on to
            // play one more frame. is_last is then true and sets the flag, so the next pass stops
            // here.
            if (script->is_finished() && frames < 0 &&
                (!is_frame_after_script || is_after_script_done))
                break;
        }
        if (player) {
            player->step();
            if (player->is_finished()) break;
        }
        if (replay) replay->apply_before_frame();
        world().run_frame();
        if (script) script->frame_done();
        if (replay) replay->apply_after_frame();
        ++frames_run;
        const bool is_last = (frames >= 0 && frames_run >= frames) ||
                             (script && script->is_finished() && frames < 0) ||
                             (replay && time().frame() >= replay->end_frame());
        if (is_last) is_after_script_done = true;
        if (after_frame && !after_frame(is_last)) break;
    }
    if (code == 0 && script && !script->step()) {  // checks written after the last wait
        std::cerr << script->failure() << "\n";
        code = 1;
    }
    if (code == 0 && player) code = autoplay_exit_code(*player);
    return code;
}

}  // namespace sky
