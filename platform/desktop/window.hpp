// The game window: an SDL2 window with an OpenGL 3.3 core context, landscape, by default sized
// to suit the display (1280x720 on a 1920x1080 one), resizable, fullscreen on request, swapped to
// portrait when the device asks (scaled down to fit the display, its landscape size kept for the
// way back); screen saver and pixel read-back for screenshots. Depends on SDL2,
// libepoxy and platform device. Does not poll events or draw: the front end does both.
#pragma once

#include <SDL2/SDL.h>

#include <cstdint>
#include <string>
#include <vector>

namespace sky::desktop {

struct WindowDef {
    int width = 0;  // landscape pixels, portrait swaps them; 0 (both): fitted to the display
    int height = 0;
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
    // The player's window settings: fullscreen, the landscape size (kept upright in portrait;
    // 0 x 0 keeps the size the window has), vertical sync. Applies only what changed since the
    // last call.
    void apply(bool is_fullscreen, int width, int height, bool has_vsync);
    // Follows the device each frame: portrait or landscape shape, sleep time-out.
    void follow_device();
    void drawable_size(int& w, int& h) const;
    void swap();
    // The back buffer as RGBA rows, top row first.
    std::vector<uint8_t> read_pixels(int& w, int& h) const;
    SDL_Window* handle() const { return window_; }

private:
    // Sets the window to `w` x `h`, scaled down to fit its display when upright; centred on its
    // display when upright or `is_turning` (just swapped between the two shapes).
    void resize(int w, int h, bool is_turning);

    SDL_Window* window_ = nullptr;
    SDL_GLContext context_ = nullptr;
    bool is_portrait_ = false;
    int landscape_w_ = 0, landscape_h_ = 0;  // the size to go back to from portrait
    bool keeps_awake_ = false;
    int applied_width_ = 0, applied_height_ = 0, applied_vsync_ = -1;
};

// The landscape size a window opens at on a display whose usable bounds (the desktop less its
// panels) are `usable_w` x `usable_h`: 16:9 in two thirds of them, so 1280x720 on a 1920x1080
// screen; at least 640x360 unless the display is smaller, never larger than it. 1280x720 when
// the bounds are unknown (0).
void fitted_window_size(int usable_w, int usable_h, int& w, int& h);

// `w` x `h` scaled down, keeping its shape, to fit within `usable_w` x `usable_h` (a display's
// usable bounds less the window's frame): an upright 720x1280 window is 607x1080 on a 1080-high
// display. Left as it is when it fits or the bounds are unknown (0).
void fit_within(int usable_w, int usable_h, int& w, int& h);

// The rasteriser threads for Mesa's software GL on `usable_cores` cores: as many as the cores, or
// 0 (drawing on the calling thread) on one, as the driver itself would choose on a machine of
// that size. Empty when `current` (the player's LP_NUM_THREADS) is set or no core is known.
std::string renderer_threads_for(const char* current, int usable_cores);
// Sets LP_NUM_THREADS, unless already set, to the cores this process may run on (its affinity,
// not the machine's count): a game pinned to 2 of 16 cores would otherwise start a rasteriser
// per core of the machine and have them take turns. Other GL drivers ignore it. Call before the
// GL library is loaded.
void cap_renderer_threads();

// Writes RGBA rows (top first) as a PNG; false when the file cannot be written.
bool write_png(const std::string& path, int w, int h, const std::vector<uint8_t>& rgba);

}  // namespace sky::desktop
