/*
 * Slides a panel by easing startingPosition, its live position, toward the target in
 * anchoredPosition. on_wake must record the layout place before on_enable moves the panel a screen
 * away.
 */
#include "garage/UI_SlideIn.hpp"

#include "garage/easing.hpp"
#include "platform/device.hpp"

namespace sky {

void UI_SlideIn::on_wake() {
    rectObject.reset(object().get_component<RectTransform>(), "rectObject");
    startingPosition = anchoredPosition = rectObject->anchored_position;
}

void UI_SlideIn::on_enable() { OpenWindow(); }

void UI_SlideIn::OpenWindow() {
    // One screen away from wherever the panel stands now, on the side it comes from.
    const float w = device().screen_width(), h = device().screen_height();
    // The shift is relative: on a screen 1000 high, a panel from the bottom at y 0 starts at
    // -1000.
    switch (slideType) {
        case SlideType::FromBottom: startingPosition.y -= h; break;
        case SlideType::FromTop: startingPosition.y += h; break;
        case SlideType::FromLeft: startingPosition.x -= w; break;
        case SlideType::FromRight: startingPosition.x += w; break;
    }
    rectObject->anchored_position = startingPosition;
}

void UI_SlideIn::CloseWindow() { anchoredPosition.y = kCloseHeight * device().screen_height(); }

void UI_SlideIn::on_frame() {
    // With smooth at 0.1 the share is 0.03 - 0.002 = 0.028, so a gap of 1000 first closes by 28.
    if (slideType == SlideType::FromLeft || slideType == SlideType::FromRight)
        startingPosition.x = garage::smooth_step(startingPosition.x, anchoredPosition.x, smooth);
    else
        startingPosition.y = garage::smooth_step(startingPosition.y, anchoredPosition.y, smooth);
    rectObject->anchored_position = startingPosition;
}

}  // namespace sky
