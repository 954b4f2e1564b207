// The desktop front end: the game in a window with drawing, sound and real input, on the same
// frame loop, scripts and trace as the headless game. Depends on app/game and platform/desktop.
// Does not change the headless path: main() calls this only without --headless.
#pragma once

#include "app/game.hpp"

namespace sky {

// Plays in an SDL2 window until the game quits, the window closes, the script ends or --frames
// run out; --screenshot FILE writes the last frame as a PNG. Scripts and --screenshot run on
// fixed 1/60 s frames like headless; otherwise real time at the target frame rate.
// Returns 0, 1 (a failed script expectation, no content), or kNoWindow without a display.
int run_desktop(const GameOptions& options);

}  // namespace sky
