// The pause the game takes from outside, as a phone pauses it: while the app is in the
// background (a minimised or hidden window, a script's "app background") or while a full-screen
// ad covers it, the game's frames do not advance. The consent form is not an ad and holds
// nothing: the splash and menu go on under it. Both front ends and their tests install it, so a
// window session and its headless replay hold the same frames.
#pragma once

namespace sky {

class World;

// True while the game is paused from outside.
bool is_game_held();

// Makes the world run held frames while is_game_held(): real time passes and the ad network's
// events are handled (so an ad closes and reports on time), but game time, physics, frame
// callbacks, timed routines and delayed calls wait. A real-second wait that spanned the pause
// (the ad service's loading overlay, 3 s from its request) ends on the first frame back.
void install_game_hold(World& world);

}  // namespace sky
