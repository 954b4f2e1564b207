/*
 * Creates the SDL window and its OpenGL context, keeps the window's shape in step with the
 * device's orientation, and hands finished frames to the screen or to a pixel buffer. The free
 * functions do the size arithmetic on plain numbers, while room_on and the Window methods feed
 * them what SDL reports. The landscape size is remembered apart from the real window size, so
 * turning upright and back can restore it. Until open() succeeds there is no window, and
 * toggle_fullscreen, apply, follow_device and swap simply return.
 */
#include "platform/desktop/window.hpp"

#include <epoxy/gl.h>
#include <sched.h>

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "platform/device.hpp"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

namespace sky::desktop {

Window::~Window() { close(); }

// Picks the largest 16:9 size within two thirds of the usable area, but aims for at least 640x360
// where that fits. 1920x1080 gives 80 steps, so 1280x720. In 800x600 two thirds allow only 33
// steps, so the floor of 40 wins and gives 640x360.
void fitted_window_size(int usable_w, int usable_h, int& w, int& h) {
    if (usable_w <= 0 || usable_h <= 0) {
        w = 1280, h = 720;
        return;
    }
    // Whole steps of 16x9 pixels keep the shape exact.
    auto steps_within = [](long bw, long bh) { return std::min(bw / 16, bh / 9); };
    long steps = steps_within(usable_w * 2L / 3, usable_h * 2L / 3);
    steps = std::max(steps, std::min(40L, steps_within(usable_w, usable_h)));  // 640x360
    // At least one step, so a tiny area yields 16x9 and not an empty window.
    w = static_cast<int>(std::max(steps, 1L) * 16);
    h = static_cast<int>(std::max(steps, 1L) * 9);
}

// Shrinks w and h in proportion and never enlarges them. An unknown room, zero or less, leaves the
// size alone. For example 720x1280 in a room of 1920x1040 is limited by height and becomes
// 585x1040.
void fit_within(int usable_w, int usable_h, int& w, int& h) {
    if (usable_w <= 0 || usable_h <= 0 || w <= 0 || h <= 0) return;
    if (w <= usable_w && h <= usable_h) return;
    // The tighter side decides; whole pixels rounded down so the window never overhangs.
    if (static_cast<long>(w) * usable_h > static_cast<long>(h) * usable_w) {
        // The scaled side is computed first because it needs the old value of the side overwritten
        // next.
        h = std::max(1, static_cast<int>(static_cast<long>(h) * usable_w / w));
        w = usable_w;
    } else {
        w = std::max(1, static_cast<int>(static_cast<long>(w) * usable_h / h));
        h = usable_h;
    }
}

namespace {

// The room a window on `display` may take: the display's usable bounds less the window's frame
// (nothing when no window manager draws one); 0 x 0 when unknown.
void room_on(SDL_Window* window, int display, int& w, int& h) {
    SDL_Rect usable{};
    if (display < 0 || SDL_GetDisplayUsableBounds(display, &usable) != 0) usable = {};
    int top = 0, left = 0, bottom = 0, right = 0;
    // With a null window, as when open() asks before creating one, the frame counts as zero.
    if (window && SDL_GetWindowBordersSize(window, &top, &left, &bottom, &right) != 0)
        top = left = bottom = right = 0;
    w = usable.w > 0 ? usable.w - left - right : 0;
    h = usable.h > 0 ? usable.h - top - bottom : 0;
}

}  // namespace

// An empty result means "leave the setting alone": either it is already set, even to an empty
// string, or the core count is unknown. Four cores give "4"; a single core gives "0", which makes
// Mesa's software renderer draw without worker threads.
std::string renderer_threads_for(const char* current, int usable_cores) {
    if (current || usable_cores < 1) return {};
    return std::to_string(usable_cores > 1 ? usable_cores : 0);
}

void cap_renderer_threads() {
#ifndef __EMSCRIPTEN__  // a browser draws with its own GPU process
    cpu_set_t cores;
    CPU_ZERO(&cores);
    // The affinity mask counts the cores this process may run on, which can be fewer than the
    // machine has.
    const int usable = sched_getaffinity(0, sizeof cores, &cores) == 0 ? CPU_COUNT(&cores) : 0;
    const std::string threads = renderer_threads_for(std::getenv("LP_NUM_THREADS"), usable);
    if (!threads.empty()) setenv("LP_NUM_THREADS", threads.c_str(), 0);
#endif
}

bool Window::open(const WindowDef& def, std::string& error) {
    cap_renderer_threads();  // before SDL loads the GL library, which reads it once
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        error = std::string("no display: ") + SDL_GetError();
        return false;
    }
    // Without a display SDL falls back to drivers nobody can see; only an explicit
    // SDL_VIDEODRIVER (a screenshot run) may use them.
    std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
    if (!SDL_getenv("SDL_VIDEODRIVER") && (driver == "offscreen" || driver == "dummy")) {
        error = "no display: SDL found only its '" + driver + "' video driver; is DISPLAY set?";
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
#ifdef __EMSCRIPTEN__  // WebGL2
    // SDL reads these attributes when it creates the window and context, so they have to be set
    // before both.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
#else
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
#endif
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    // Read before the size is chosen, so follow_device() at the end finds the orientation already
    // applied and does not turn the window again.
    is_portrait_ = device().is_portrait();
    int w = def.width, h = def.height;
    if (w <= 0 || h <= 0) {
        SDL_Rect usable{};
        if (SDL_GetDisplayUsableBounds(0, &usable) != 0) usable = {};
        fitted_window_size(usable.w, usable.h, w, h);
    }
    // Stored before the swap below: the requested size is always taken as landscape.
    landscape_w_ = w, landscape_h_ = h;
    if (is_portrait_) {
        std::swap(w, h);
        int room_w = 0, room_h = 0;
        room_on(nullptr, 0, room_w, room_h);
        fit_within(room_w, room_h, w, h);
    }
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI |
                   (def.is_visible ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN);
    window_ = SDL_CreateWindow(def.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w,
                               h, flags);
    if (!window_) {
        error = std::string("no window: ") + SDL_GetError();
        return false;
    }
    context_ = SDL_GL_CreateContext(window_);
    if (!context_) {
        error = std::string("no OpenGL 3.3 core context: ") + SDL_GetError();
        close();
        return false;
    }
    SDL_GL_MakeCurrent(window_, context_);
    SDL_GL_SetSwapInterval(0);  // the target frame rate paces frames, not the display
    follow_device();
    return true;
}

// The context goes before the window it was made for. Clearing both pointers makes a second call
// harmless, such as the destructor's after an explicit close.
void Window::close() {
    if (context_) SDL_GL_DeleteContext(context_);
    if (window_) SDL_DestroyWindow(window_);
    context_ = nullptr;
    window_ = nullptr;
}

void Window::toggle_fullscreen() {
    if (!window_) return;
    bool is_full = SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP;
    SDL_SetWindowFullscreen(window_, is_full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
}

void Window::apply(bool is_fullscreen, int width, int height, bool has_vsync) {
    if (!window_) return;
    const bool is_full = SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP;
    if (is_full != is_fullscreen)
        SDL_SetWindowFullscreen(window_, is_fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    // Compares with the last size asked for, not the window's present one, so passing the same
    // settings again does not undo a size the player dragged.
    if (width > 0 && height > 0 && (width != applied_width_ || height != applied_height_)) {
        applied_width_ = width;
        applied_height_ = height;
        landscape_w_ = width, landscape_h_ = height;
        if (is_portrait_) std::swap(width, height);
        // In full screen only the remembered sizes change. Otherwise 1280x720 on an upright device
        // becomes a request for 720x1280.
        if (!is_fullscreen) resize(width, height, false);
    }
    if (static_cast<int>(has_vsync) != applied_vsync_) {
        applied_vsync_ = has_vsync;
        SDL_GL_SetSwapInterval(has_vsync ? 1 : 0);
    }
}

void Window::follow_device() {
    if (!window_) return;
    bool portrait = device().is_portrait();
    if (portrait != is_portrait_) {
        // Updated before resize(), which reads it to decide whether to fit the window to the
        // display.
        is_portrait_ = portrait;
        if (!(SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP)) {
            int w = 0, h = 0;
            SDL_GetWindowSize(window_, &w, &h);
            // Turns the window only if its shape disagrees with the device. 1280x720 asks for
            // 720x1280, which may be fitted down to 585x1040; turning back then restores 1280x720,
            // not 1040x585.
            if (portrait && w > h) {
                landscape_w_ = w, landscape_h_ = h;
                resize(h, w, true);
            } else if (!portrait && h > w) {
                // Back to the landscape size it had, not the upright one turned over, which may
                // have been scaled down to fit.
                resize(landscape_w_ > 0 ? landscape_w_ : h, landscape_h_ > 0 ? landscape_h_ : w,
                       true);
            }
        }
    }
    bool awake = device().sleep_timeout() == SleepTimeout::NeverSleep;
    if (awake != keeps_awake_) {
        keeps_awake_ = awake;
        awake ? SDL_DisableScreenSaver() : SDL_EnableScreenSaver();
    }
}

// Callers must have checked window_. Only upright sizes are fitted to the display; landscape ones
// are used as given.
void Window::resize(int w, int h, bool is_turning) {
    // Looked up before the size changes, so the window is centred on the display it was on. A
    // negative index means unknown: the size is then not fitted and the window not moved.
    const int display = SDL_GetWindowDisplayIndex(window_);
    if (is_portrait_) {
        int room_w = 0, room_h = 0;
        room_on(window_, display, room_w, room_h);
        fit_within(room_w, room_h, w, h);
    }
    SDL_SetWindowSize(window_, w, h);
    // A turned or upright window is moved back onto its display; a landscape one the player
    // placed stays where it is.
    if (display >= 0 && (is_portrait_ || is_turning))
        SDL_SetWindowPosition(window_, SDL_WINDOWPOS_CENTERED_DISPLAY(display),
                              SDL_WINDOWPOS_CENTERED_DISPLAY(display));
}

// Gives real pixels, which on a high-DPI display can exceed the window size, or 0 x 0 without a
// window.
void Window::drawable_size(int& w, int& h) const {
    w = h = 0;
    if (window_) SDL_GL_GetDrawableSize(window_, &w, &h);
}

void Window::swap() {
    if (window_) SDL_GL_SwapWindow(window_);
}

// Returns tightly packed RGBA, top row first, or an empty vector when there is nothing to read.
// Needs the context current, and belongs before swap(), after which the back buffer's contents are
// undefined.
std::vector<uint8_t> Window::read_pixels(int& w, int& h) const {
    drawable_size(w, h);
    std::vector<uint8_t> rows(static_cast<size_t>(w) * h * 4);
    if (rows.empty()) return rows;
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
    // OpenGL's first row is the bottom one.
    std::vector<uint8_t> flipped(rows.size());
    size_t stride = static_cast<size_t>(w) * 4;
    // With h = 3, output row 0 comes from row 2, row 1 from itself and row 2 from row 0.
    for (int y = 0; y < h; ++y)
        std::copy_n(rows.data() + (h - 1 - y) * stride, stride, flipped.data() + y * stride);
    for (size_t i = 3; i < flipped.size(); i += 4) flipped[i] = 255;  // the screen is opaque
    return flipped;
}

// Expects w * h * 4 bytes with the top row first, as read_pixels() returns them; the buffer's
// length is not checked here. Returns false for an empty size or a failed write.
bool write_png(const std::string& path, int w, int h, const std::vector<uint8_t>& rgba) {
    if (w <= 0 || h <= 0) return false;
    return stbi_write_png(path.c_str(), w, h, 4, rgba.data(), w * 4) != 0;
}

}  // namespace sky::desktop
