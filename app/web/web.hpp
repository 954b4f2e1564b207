// The browser front end: the game on a WebGL2 canvas, one frame each time the browser draws
// (emscripten's main loop), with the desktop's view, sound and input plus touch, the saves on
// the browser's persistent storage, a new tab for a link and a "thanks for playing" page for
// quitting. Depends on app/game, app/desktop's view and platform/desktop. Built only for the
// browser (web/CMakeLists.txt); the page around it is web/shell.html and web/pre.js.
#pragma once

#include "app/game.hpp"

namespace sky {

// Starts the game and hands the page back to the browser, which then runs it frame by frame;
// the options are the page's URL options (web/pre.js turns them into the command line). Returns
// only when the game cannot start: 1 (no content), 2 (a bad script) or kNoWindow (no WebGL2).
int run_web(const GameOptions& options);

}  // namespace sky
