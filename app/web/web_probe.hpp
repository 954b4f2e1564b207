// What the browser tests (tests/web/) ask the page's game, through one exported function:
// where a finger should land to press a button or hold the stick (as a person aims at what is
// drawn), and what came of it. Reads only; nothing here presses anything.
#pragma once

namespace sky::desktop {
class UiView;
}

namespace sky {

// The view whose drawn places the answers give; null until the page has one.
void set_probe_view(const desktop::UiView* ui);

}  // namespace sky

// One question, one line of answer ("" when there is none), valid until the next question:
//   button OPERATION [ARGUMENT]  the centre of the button that calls it, in canvas pixels: "X Y"
//   held OPERATION [ARGUMENT]    whether that button is held down now: "held" or "up"
//   level OPERATION INDEX        the same for a level button ("SpiderRescueSelelctLevel 0")
//   stick                        the centre of the first on-screen stick
//   stick value                  its axes now: "H V" (-1..1, up +1)
//   hero                         the hero's place in the world: "X Y Z"
//   scene                        the scene shown
//   ad                           "full screen" while a full-screen ad (or the consent form) is up
//   saved KEY                    a saved value
extern "C" const char* skyrescue_probe(const char* question);
