// Touch on the page: every finger is a pointer of its own on the UI view, so a thumb steers the
// on-screen stick while another holds a power button; a finger that lands on no UI element drags
// to look around, as the mouse does on the desktop. Depends on SDL2's finger events and the UI
// view. Does not read the mouse or keys (the desktop input does).
#pragma once

#include <SDL2/SDL.h>

#include "platform/desktop/ui_view.hpp"

namespace sky {

class WebTouch {
public:
    explicit WebTouch(desktop::UiView& ui) : ui_(ui) {}

    // A finger event, in the window's pixels; false for any other event.
    bool handle(const SDL_Event& e);
    // After the frame's events and the desktop input's own: the sticks the fingers drag and the
    // looking finger's movement, while any finger is down (and once more when the last lifts).
    void begin_frame();

private:
    struct Finger {
        SDL_FingerID id = 0;
        bool is_down = false;
        bool is_on_ui = false;
    };
    int slot_of(SDL_FingerID id) const;                              // -1 when not down
    static constexpr int kFingers = desktop::UiView::kPointers - 1;  // pointer 0 is the mouse

    desktop::UiView& ui_;
    Finger fingers_[kFingers];
    int look_finger_ = -1;  // the finger that drags the view, if any
    float look_dx_ = 0, look_dy_ = 0;
    bool was_touching_ = false;
};

}  // namespace sky
