// Draws the UI canvases and the ads a player sees over the 3D view, and turns pointer positions
// into button presses, releases and clicks on what lies on top. Depends on platform ui,
// ad_network, SDL2_ttf (DejaVu Sans) and OpenGL 3.3. Does not read devices: the input layer
// passes pointer positions in; sizes are window pixels with the origin at the top left.
#pragma once

#include <epoxy/gl.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/input.hpp"
#include "platform/ui.hpp"

namespace sky::desktop {

// A rectangle in window pixels, origin top left, y down.
struct PixelRect {
    float x = 0, y = 0, w = 0, h = 0;
    bool contains(float px, float py) const {
        return px >= x && px < x + w && py >= y && py < y + h;
    }
};

// Whether the view draws an Image of this sprite name as its own shape or icon ("round", "bolt",
// ...); the empty name is a plain box. Any other name would be drawn as a box without a word.
bool is_drawn_sprite(std::string_view sprite);

class UiView {
public:
    UiView();
    ~UiView();
    UiView(const UiView&) = delete;
    UiView& operator=(const UiView&) = delete;

    bool init(std::string& error);  // needs a current GL context; opens the font
    void shutdown();                // frees GL objects and fonts while the context lives
    // Draws every live canvas by sort order, then banners and the full-screen ad.
    void draw(int width, int height);

    // Pointer in window pixels. Down presses the top-most interactable button under it; up
    // releases it and clicks it when the pointer is still on it. Pointer 0 is the mouse; on a
    // touch screen each finger is a pointer of its own (0 to kPointers - 1), so a thumb on the
    // stick and another on a power button both hold. Others are ignored.
    static constexpr int kPointers = 10;
    void pointer_move(float x, float y, int pointer = 0);
    bool pointer_down(float x, float y, int pointer = 0);  // true when it landed on a UI element
    void pointer_up(float x, float y, int pointer = 0);
    // Where an object was drawn on the last frame (scripts aim real mouse events with it).
    std::optional<PixelRect> drawn_rect(const SceneObject& object) const;
    size_t cached_texts() const;  // text textures alive now (bench, tests)
    // The on-screen joystick the pointer drags, with its deflection (-1..1, y up); null if none.
    Joystick* dragged_joystick(float& horizontal, float& vertical, int pointer = 0) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace sky::desktop
