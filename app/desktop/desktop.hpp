// The desktop front end: the game in a window with drawing, sound and real input, on the same
// frame loop, scripts and trace as the headless game. Depends on app/game and platform/desktop.
// Does not change the headless path: main() calls this only without --headless.
#pragma once

#include <string>

#include "app/game.hpp"
#include "platform/desktop/scene_view.hpp"
#include "platform/desktop/ui_view.hpp"
#include "platform/desktop/window.hpp"

namespace sky {

// Plays in an SDL2 window until the game quits, the window closes, the script ends or --frames
// run out; --screenshot FILE writes the last frame as a PNG. Scripts and --screenshot run on
// fixed 1/60 s frames like headless; otherwise real time at the target frame rate.
// Returns 0, 1 (a failed script expectation, no content), or kNoWindow without a display.
int run_desktop(const GameOptions& options);

// The window with its 3D and UI drawing, opened and drawn as the game does it; the render
// bench opens the same. SDL's event system must be up before open().
struct DesktopView {
    desktop::Window window;
    desktop::SceneView scene;
    desktop::UiView ui;
    // Opens the window (by default sized to suit the display) and both views and tells the
    // device the screen size; false with why.
    bool open(std::string& error, const desktop::WindowDef& def = {});
    // Follows the device (portrait, sleep) and draws the scene, then the UI over it.
    void draw();
    void close();  // frees the views while the context lives, then the window
};

}  // namespace sky
