// The front ends' one frame loop: the script's commands due now, the autoplayer's look and
// act, a replay's inputs from before the frame, one frame of the world, the script's frame done
// and the replay's inputs from after it; then the front end's own work after the frame (drawing
// a screenshot, swapping, pacing). The window, the headless game, a replay and the game tests
// all play through it, so a script or the autoplayer sees the same frames everywhere.
#pragma once

#include <functional>

namespace sky {

class Autoplayer;
class ReplayPlayer;
class ScriptRunner;

struct FrameLoop {
    ScriptRunner* script = nullptr;  // optional
    Autoplayer* player = nullptr;    // optional
    ReplayPlayer* replay = nullptr;  // optional; the loop stops at the recording's end frame
    long long frames = -1;  // stop after this many; -1: when the script, player or replay ends
    // With a script and no frame count: one more frame after its last command (a screenshot
    // shows the frame after the script's last checks).
    bool is_frame_after_script = false;
    // After each frame, told whether it is the last one the loop plans; false stops the loop.
    std::function<bool(bool is_last)> after_frame;

    // Plays until it stops. 0, or 1 when a check failed (printed) or the autoplayer missed its
    // goal.
    int run();
    long long frames_run = 0;  // frames played by the last run
    // run() a pass at a time, for a host that calls back once a frame (a browser's main loop):
    // false once the loop has stopped; finish() then gives what run() returns.
    bool step();
    int finish();

    // The loop's own state between passes (public only so that the loop stays an aggregate).
    int code_ = 0;
    bool is_after_script_done_ = false;
    bool is_stopped_ = false;

private:
    bool stop() {
        is_stopped_ = true;
        return false;
    }
};

}  // namespace sky
