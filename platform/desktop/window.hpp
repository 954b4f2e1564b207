// The game window: an SDL2 window with an OpenGL 3.3 core context, landscape 1280x720 by
// default, resizable, fullscreen on request, swapped to portrait when the device asks; screen
// saver and pixel read-back for screenshots. Depends on SDL2, libepoxy and platform device.
// Does not poll events or draw: the front end does both.
#pragma once

#include <SDL2/SDL.h>

#include <cstdint>
#include <string>
#include <vector>

namespace sky::desktop {

struct WindowDef {
    int width = 1280;  // landscape pixels; portrait swaps them
    int height = 720;
    bool is_visible = true;
    std::string title = "Sky Rescue";
};

class Window {
public:
    Window() = default;
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // Initialises SDL video and opens the window and context; false with why in `error`.
    bool open(const WindowDef& def, std::string& error);
    void close();
    bool is_open() const { return window_ != nullptr; }

    void toggle_fullscreen();
    // The player's window settings: fullscreen, the landscape size (kept upright in portrait),
    // vertical sync. Applies only what changed since the last call.
    void apply(bool is_fullscreen, int width, int height, bool has_vsync);
    // Follows the device each frame: portrait or landscape shape, sleep time-out.
    void follow_device();
    void drawable_size(int& w, int& h) const;
    void swap();
    // The back buffer as RGBA rows, top row first.
    std::vector<uint8_t> read_pixels(int& w, int& h) const;
    SDL_Window* handle() const { return window_; }

private:
    SDL_Window* window_ = nullptr;
    SDL_GLContext context_ = nullptr;
    bool is_portrait_ = false;
    bool keeps_awake_ = false;
    int applied_width_ = 0, applied_height_ = 0, applied_vsync_ = -1;
};

// Writes RGBA rows (top first) as a PNG; false when the file cannot be written.
bool write_png(const std::string& path, int w, int h, const std::vector<uint8_t>& rgba);

}  // namespace sky::desktop
