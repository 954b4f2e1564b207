/*
 * Plays the world frame by frame until a frame count, script, replay, autoplayer or the host's
 * callback ends it. Each step() checks the reasons to stop before it plays, so a pass that stops
 * there runs no frame. Once stopped it stays stopped, and finish() then settles the exit code.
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
    frames_run = 0;
    while (step()) {
    }
    return finish();
}

bool FrameLoop::step() {
    if (is_stopped_) return false;
    if (frames >= 0 && frames_run >= frames) return stop();
    if (replay && time().frame() >= replay->end_frame()) return stop();  // the recording ends here
    if (script) {
        if (!script->step()) {
            std::cerr << script->failure() << "\n";
            code_ = 1;
            return stop();
        }
        // A frame count overrides the script's end: the world plays on until the count is reached.
        if (script->is_finished() && frames < 0 &&
            (!is_frame_after_script || is_after_script_done_))
            return stop();
    }
    if (player) {
        player->step();
        if (player->is_finished()) return stop();
    }
    if (replay) replay->apply_before_frame();
    world().run_frame();
    if (script) script->frame_done();
    if (replay) replay->apply_after_frame();
    ++frames_run;
    // The autoplayer's end is not foreseen here; it shows only in the next pass, so its last frame
    // is not announced as last.
    const bool is_last = (frames >= 0 && frames_run >= frames) ||
                         (script && script->is_finished() && frames < 0) ||
                         (replay && time().frame() >= replay->end_frame());
    if (is_last) is_after_script_done_ = true;
    if (after_frame && !after_frame(is_last)) return stop();
    return true;
}

int FrameLoop::finish() {
    // A failure already found keeps its code and is not printed twice.
    if (code_ == 0 && script && !script->step()) {  // checks written after the last wait
        std::cerr << script->failure() << "\n";
        code_ = 1;
    }
    if (code_ == 0 && player) code_ = autoplay_exit_code(*player);
    return code_;
}

}  // namespace sky
