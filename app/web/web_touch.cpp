/*
 * Turns SDL finger events into UI pointers and look movement. handle gives a finger a slot from
 * landing to lifting and reports it to the view as pointer slot + 1, while the look finger's
 * motion adds up. begin_frame, run after the frame's events, sets the dragged sticks, hands the
 * sum to input() and clears it.
 */
#include "app/web/web_touch.hpp"

#include "platform/input.hpp"
#include "platform/settings.hpp"

namespace sky {

int WebTouch::slot_of(SDL_FingerID id) const {
    for (int i = 0; i < kFingers; ++i)
        if (fingers_[i].is_down && fingers_[i].id == id) return i;
    return -1;
}

bool WebTouch::handle(const SDL_Event& e) {
    if (e.type != SDL_FINGERDOWN && e.type != SDL_FINGERMOTION && e.type != SDL_FINGERUP)
        return false;
    // SDL gives a finger's place as a share of the window; the view works in drawn pixels.
    int w = 0, h = 0;
    if (SDL_Window* window = SDL_GetWindowFromID(e.tfinger.windowID))
        SDL_GL_GetDrawableSize(window, &w, &h);
    // A share of 0.5 on an 800 pixel wide drawable gives x = 400.
    const float x = e.tfinger.x * static_cast<float>(w), y = e.tfinger.y * static_cast<float>(h);
    int slot = slot_of(e.tfinger.fingerId);
    if (e.type == SDL_FINGERDOWN) {
        if (slot >= 0) return true;  // told twice
        for (int i = 0; i < kFingers && slot < 0; ++i)
            if (!fingers_[i].is_down) slot = i;
        if (slot < 0) return true;  // more fingers than the view follows
        Finger& f = fingers_[slot];
        f = {.id = e.tfinger.fingerId, .is_down = true};
        f.is_on_ui = ui_.pointer_down(x, y, slot + 1);
        if (!f.is_on_ui && look_finger_ < 0) look_finger_ = slot;
        return true;
    }
    // A finger that got no slot is still consumed here, so its moves and lift go nowhere else.
    if (slot < 0) return true;
    if (e.type == SDL_FINGERMOTION) {
        ui_.pointer_move(x, y, slot + 1);
        if (slot == look_finger_) {
            look_dx_ += e.tfinger.dx * static_cast<float>(w);
            look_dy_ -= e.tfinger.dy * static_cast<float>(h);  // finger deltas run up the screen
        }
        return true;
    }
    ui_.pointer_up(x, y, slot + 1);
    fingers_[slot].is_down = false;
    // Fingers already down do not take over looking; the next one to land off the UI does.
    if (slot == look_finger_) look_finger_ = -1;
    return true;
}

void WebTouch::begin_frame() {
    int down = 0;
    for (int i = 0; i < kFingers; ++i) {
        if (!fingers_[i].is_down) continue;
        ++down;
        float dh = 0, dv = 0;
        if (Joystick* j = ui_.dragged_joystick(dh, dv, i + 1)) j->set_value(dh, dv);
    }
    // The pass after the last lift writes a count of 0; later idle frames leave the touches alone.
    if (down == 0 && !was_touching_) return;
    was_touching_ = down > 0;
    auto& t = input().touches;
    const Settings& player = settings().get();
    const float tilt = player.tilt_sensitivity * (player.is_tilt_inverted ? -1.0f : 1.0f);
    t.count = down;
    t.delta_x = look_dx_;
    t.delta_y = look_dy_ * tilt;
    t.is_on_ui = look_finger_ < 0 && down > 0;
    look_dx_ = look_dy_ = 0;
}

}  // namespace sky
