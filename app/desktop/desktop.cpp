#include "app/desktop/desktop.hpp"

#include <SDL2/SDL.h>
#include <epoxy/gl.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "app/autoplay.hpp"
#include "app/desktop/icon.hpp"
#include "app/frame_loop.hpp"
#include "app/paths.hpp"
#include "app/replay.hpp"
#include "app/script.hpp"
#include "platform/desktop/desktop_input.hpp"
#include "platform/desktop/mixer.hpp"
#include "platform/desktop/scene_view.hpp"
#include "platform/desktop/ui_view.hpp"
#include "platform/desktop/window.hpp"
#include "platform/device.hpp"
#include "platform/log.hpp"
#include "platform/scene.hpp"
#include "platform/settings.hpp"
#include "platform/time.hpp"

namespace sky {

void register_ad_script_verbs();  // app/ad_script.cpp

namespace {

using Seconds = std::chrono::duration<double>;
using Steady = std::chrono::steady_clock;

desktop::UiView* g_ui = nullptr;       // aimed at by the script's mouse verb while a window is up
ReplayRecorder* g_recorder = nullptr;  // the session's inputs, while a window is up
bool g_is_replay_asked = false;        // F9 this frame: written once the frame is whole

// Writes the session so far to the state folder's replays/, named by the wall clock.
void save_replay_now(const char* why) {
    if (!g_recorder) return;
    char stamp[32];
    std::time_t now = std::time(nullptr);
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", std::gmtime(&now));
    const std::string path = default_state_dir() + "/replays/" + stamp + ".replay";
    std::string error;
    if (g_recorder->write(path, error))
        std::cerr << "skyrescue: " << why << ": the session so far is in " << path << "\n";
    else
        std::cerr << "skyrescue: " << why << ": " << error << "\n";
}

[[noreturn]] void save_replay_and_abort() {
    save_replay_now("the game failed");
    std::abort();
}

void push_mouse(Uint32 type, int x, int y) {
    static int last_x = 0, last_y = 0;  // where the scripted pointer is, for motion deltas
    SDL_Event e{};
    e.type = type;
    if (type == SDL_MOUSEMOTION) {
        e.motion.x = x;
        e.motion.y = y;
        e.motion.xrel = x - last_x;
        e.motion.yrel = y - last_y;
        last_x = x, last_y = y;
    } else {
        e.button.button = SDL_BUTTON_LEFT;
        e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.button.clicks = 1;
        e.button.x = x;
        e.button.y = y;
    }
    SDL_PushEvent(&e);
}

// Script verbs that only a window has: real SDL events, handled like a person's.
//   mouse click|down|up PATH   at the centre of where PATH was drawn last frame
//   mouse click|down|up X Y    at window pixels
//   mouse move X Y             the pointer to window pixels (a drag while it is down)
//   key down|up|tap NAME       a key by its shortcut name ("Enter", "Space", "K")
void register_desktop_script_verbs() {
    add_script_verb({"mouse",
                     [](const std::vector<std::string>& a, std::string& why) {
                         bool ok = ((a.size() == 2 || a.size() == 3) &&
                                    (a[0] == "click" || a[0] == "down" || a[0] == "up")) ||
                                   (a.size() == 3 && a[0] == "move");
                         if (!ok) why = "mouse click|down|up PATH (or X Y), or mouse move X Y";
                         return ok;
                     },
                     [](const std::vector<std::string>& a) {
                         int x = 0, y = 0;
                         if (a.size() == 3) {
                             x = std::atoi(a[1].c_str());
                             y = std::atoi(a[2].c_str());
                         } else {
                             SceneObject* o = world().find_path(a[1]);
                             auto r = (o && g_ui) ? g_ui->drawn_rect(*o) : std::nullopt;
                             if (!r) {
                                 std::cerr << "mouse: " << a[1] << " was not drawn last frame\n";
                                 return;
                             }
                             x = static_cast<int>(r->x + r->w / 2);
                             y = static_cast<int>(r->y + r->h / 2);
                         }
                         push_mouse(SDL_MOUSEMOTION, x, y);
                         if (a[0] == "move") return;
                         if (a[0] != "up") push_mouse(SDL_MOUSEBUTTONDOWN, x, y);
                         if (a[0] != "down") push_mouse(SDL_MOUSEBUTTONUP, x, y);
                     }});
    add_script_verb({"key",
                     [](const std::vector<std::string>& a, std::string& why) {
                         bool ok = a.size() == 2 &&
                                   (a[0] == "down" || a[0] == "up" || a[0] == "tap") &&
                                   desktop::scancode_for(a[1]) != SDL_SCANCODE_UNKNOWN;
                         if (!ok)
                             why =
                                 "key down|up|tap NAME (Enter, Escape, Space, Left, Right, Up, "
                                 "Down, A-Z, 0-9, F9)";
                         return ok;
                     },
                     [](const std::vector<std::string>& a) {
                         SDL_Event e{};
                         // A key by its place, as the keyboard sends it.
                         e.key.keysym.scancode = desktop::scancode_for(a[1]);
                         e.key.keysym.sym = SDL_GetKeyFromScancode(e.key.keysym.scancode);
                         if (a[0] != "up") {
                             e.type = SDL_KEYDOWN;
                             e.key.state = SDL_PRESSED;
                             SDL_PushEvent(&e);
                         }
                         if (a[0] != "down") {
                             e.type = SDL_KEYUP;
                             e.key.state = SDL_RELEASED;
                             SDL_PushEvent(&e);
                         }
                     }});
}

// Controller mappings in SDL's gamecontrollerdb.txt format: the one beside the installed
// content first, then the player's in the config folder, which wins for a controller both name.
void add_controller_mappings(const GameOptions& options) {
    namespace fs = std::filesystem;
    constexpr std::uintmax_t kMaxBytes = 4u << 20;  // the community file is some 300 KB
    const std::string content =
        options.content_dir.empty() ? find_content_dir() : options.content_dir;
    std::vector<std::string> files;
    if (!content.empty())
        files.push_back((fs::path(content).parent_path() / "gamecontrollerdb.txt").string());
    files.push_back(config_dir(options) + "/gamecontrollerdb.txt");
    for (const auto& file : files) {
        std::error_code ec;
        if (!fs::exists(file, ec)) continue;
        if (!fs::is_regular_file(file, ec)) {
            log().error("controllers: " + file + " is not a regular file; not read");
        } else if (fs::file_size(file, ec) > kMaxBytes) {
            log().error("controllers: " + file + " is larger than 4 MB; not read");
        } else if (const int added = SDL_GameControllerAddMappingsFromFile(file.c_str());
                   added < 0) {
            log().error("controllers: " + file + ": " + SDL_GetError() + "; not read");
        } else {
            log().info("controllers: " + std::to_string(added) + " mappings from " + file);
        }
    }
}

// The game's icon on the window's title bar and in the task switcher.
void set_window_icon(desktop::Window& window) {
    constexpr int kSize = 64;
    std::vector<uint8_t> pixels = icon::draw(kSize);
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(pixels.data(), kSize, kSize, 32,
                                                              kSize * 4, SDL_PIXELFORMAT_RGBA32);
    if (!surface) return;  // a window without its icon plays the same
    SDL_SetWindowIcon(window.handle(), surface);
    SDL_FreeSurface(surface);
}

int no_window(const std::string& why) {
    std::cerr << "skyrescue: no window could be opened (" << why
              << ").\nPlay without a window: skyrescue --headless [--script FILE] [--frames N]\n";
    return kNoWindow;
}

}  // namespace

bool DesktopView::open(std::string& error, const desktop::WindowDef& def) {
    if (!window.open(def, error)) return false;
    if (!scene.init(error) || !ui.init(error)) {
        close();
        return false;
    }
    int w = 0, h = 0;
    window.drawable_size(w, h);
    device().set_screen_size(static_cast<float>(w), static_cast<float>(h));
    return true;
}

void DesktopView::draw() {
    window.follow_device();
    int w = 0, h = 0;
    window.drawable_size(w, h);
    scene.draw(w, h);
    ui.draw(w, h);
}

void DesktopView::close() {
    ui.shutdown();
    scene.shutdown();
    window.close();
}

int run_desktop(const GameOptions& options) {
    register_ad_script_verbs();
    register_desktop_script_verbs();
    Script script;
    if (!read_script_option(options, script)) return 2;

    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_Init(SDL_INIT_EVENTS) != 0) return no_window(SDL_GetError());
    auto view = std::make_unique<DesktopView>();
    std::string error;
    // --window's size, else the display's fit; the settings' own size follows in the first frame.
    if (!view->open(error, {.width = options.window_width, .height = options.window_height})) {
        view.reset();
        SDL_Quit();
        return no_window(error);
    }
    desktop::Window* window = &view->window;
    set_window_icon(*window);
    desktop::UiView* ui = &view->ui;
    SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER);
    add_controller_mappings(options);
    desktop::Mixer mixer;
    std::string sound_error;
    if (!mixer.open(sound_error))
        std::cerr << "skyrescue: playing without sound (" << sound_error << ")\n";
    desktop::DesktopInput in(*ui, *window);
    in.open_controllers();
    g_ui = ui;

    // Play runs on the wall clock. Scripts, screenshots and the autoplayer count frames, so they
    // play on fixed 1/60 s frames (paced to the screen) and see what the headless game sees.
    bool is_fixed = !options.script_path.empty() || !options.screenshot.empty() || options.autoplay;
    FixedClock fixed_clock;
    SystemClock system_clock;
    time().set_clock(is_fixed ? static_cast<Clock*>(&fixed_clock) : &system_clock);

    int w = 0, h = 0;
    window->drawable_size(w, h);
    device().set_opener(&open_with_desktop_opener);
    device().set_key_labeler([](std::string_view key) { return desktop::key_label(key); });

    bool traces_log = false;
    for (auto& k : options.trace) traces_log = traces_log || k == "log";
    log().set_echo(!traces_log);
    start_trace(options.trace);
    int code = 0;
    if (!start_engine(options)) code = 1;
    ReplayRecorder recorder;

    bool is_closed = false;
    double draw_seconds = 0;
    // SKYRESCUE_FRAME_STATS=1 prints them; =finish also waits for the GPU after drawing, so the
    // draw figure holds the rasterising instead of the swap.
    const char* stats_env = std::getenv("SKYRESCUE_FRAME_STATS");
    const bool is_counting = stats_env != nullptr;
    const bool is_finishing = is_counting && std::string(stats_env) == "finish";
    if (code == 0) {
        // The player's window, sync and graphics settings, whenever they change. Fixed-frame runs
        // (scripts, screenshots) never wait for the display.
        // The window keeps the size it opened at until the settings hold one; --window's stands
        // over the file's until the player picks another in this run.
        // The window's settings take the phase over from the headless game's volumes.
        world().replace_phase(
            FramePhase::Settings,
            [&, applied = uint64_t{0}, at_start = std::optional<Settings>()]() mutable {
                if (applied == settings().version()) return;
                applied = settings().version();
                const Settings& s = settings().get();
                if (!at_start) at_start = s;
                apply_player_volumes(s);  // what the headless phase did, and the window's own
                const bool is_chosen =
                    s.has_window_size &&
                    (options.window_width == 0 || s.window_width != at_start->window_width ||
                     s.window_height != at_start->window_height ||
                     s.has_window_size != at_start->has_window_size);
                window->apply(s.is_fullscreen, is_chosen ? s.window_width : 0,
                              is_chosen ? s.window_height : 0, s.has_vsync && !is_fixed);
                QualityDetail q = quality_detail(s.quality);
                view->scene.set_quality(q.draw_distance, q.has_shadows, q.detail);
            });
        world().set_phase(FramePhase::Input, [&] {
            SDL_Event e;
            while (SDL_PollEvent(&e))
                if (!in.handle(e)) is_closed = true;
            in.begin_frame();
        });
        world().set_phase(FramePhase::Render, [&] {
            auto t0 = Steady::now();
            view->draw();
            mixer.update();
            if (is_finishing) glFinish();
            draw_seconds += Seconds(Steady::now() - t0).count();
        });
        // Every input of the session stays in memory: F9 (or a crash) writes it out as a
        // replay, --record at the end.
        recorder.begin(world());
        g_recorder = &recorder;
        in.on_save_replay = [] { g_is_replay_asked = true; };
        std::set_terminate(&save_replay_and_abort);
        if (!world().load_scene_now(world().build_list().front())) code = 1;
    }

    std::unique_ptr<ScriptRunner> runner;
    if (!options.script_path.empty()) runner = std::make_unique<ScriptRunner>(std::move(script));
    std::unique_ptr<Autoplayer> player = autoplayer_for(options);
    auto started = Steady::now();
    auto next_due = started;
    bool is_shot = false;
    bool is_shot_failed = false;
    // The screenshot of a finished script shows one more frame, drawn after its last checks.
    FrameLoop loop{.script = runner.get(),
                   .player = player.get(),
                   .frames = options.frames,
                   .is_frame_after_script = !options.screenshot.empty()};
    auto take_shot = [&] {
        int pw = 0, ph = 0;
        auto pixels = window->read_pixels(pw, ph);
        if (!desktop::write_png(options.screenshot, pw, ph, pixels)) {
            std::cerr << "skyrescue: could not write the screenshot " << options.screenshot << "\n";
            is_shot_failed = true;
        }
        is_shot = true;
    };
    loop.after_frame = [&](bool is_last) {
        if (g_is_replay_asked) {  // after the whole frame, so its end state is a frame's end
            g_is_replay_asked = false;
            save_replay_now("F9");
        }
        const bool is_ending = is_closed || device().is_quit_requested();
        if ((is_last || is_ending) && !options.screenshot.empty()) take_shot();
        window->swap();
        if (is_ending || is_shot_failed) return false;
        // The player's frame cap paces play; with the cap off, only the display's sync (if on)
        // does. A watched autoplay keeps the content's target.
        const int cap = settings().get().frame_cap;
        int fps = is_fixed ? device().target_frame_rate() : cap;
        const bool is_paced = !is_fixed ? cap > 0 : (player && options.screenshot.empty());
        if (is_paced) {
            next_due +=
                std::chrono::duration_cast<Steady::duration>(Seconds(1.0 / (fps > 0 ? fps : 60)));
            auto now = Steady::now();
            if (next_due > now)
                std::this_thread::sleep_until(next_due);
            else
                next_due = now;  // late frames do not bank time
        }
        return true;
    };
    if (code == 0) code = loop.run();
    if (is_shot_failed) code = 1;
    const long long n = loop.frames_run;
    if (!options.screenshot.empty() && !is_shot && n > 0) {
        // Play stopped before the frame planned last (the autoplayer reached its goal, or a
        // check failed): the shot is the last frame played, drawn again, since the swap took it.
        view->draw();
        take_shot();
        if (is_shot_failed) {
            code = 1;
        } else {
            std::cerr << "skyrescue: "
                      << (player && player->is_finished() ? "the autoplayer finished"
                                                          : "play stopped")
                      << " after " << n << " frames";
            if (options.frames >= 0) std::cerr << ", before --frames " << options.frames;
            std::cerr << "; the screenshot shows the last of them\n";
        }
    } else if (!options.screenshot.empty() && !is_shot && code == 0) {
        std::cerr << "skyrescue: no frame ran, so no screenshot was written\n";
        code = 1;
    }
    if (is_counting && n > 0) {
        double total = Seconds(Steady::now() - started).count();
        window->drawable_size(w, h);  // the size at the end, after any resize or turn
        std::printf("frames %lld  %.1f fps  %.2f ms/frame  draw %.2f ms  game %.2f ms  (%dx%d)\n",
                    n, n / total, total * 1000 / n, draw_seconds * 1000 / n,
                    (total - draw_seconds) * 1000 / n, w, h);
    }

    g_ui = nullptr;
    if (g_recorder) {
        recorder.end();
        std::string error;
        if (!options.record_path.empty() && !recorder.write(options.record_path, error)) {
            std::cerr << "skyrescue: " << error << "\n";
            if (code == 0) code = 1;
        }
        g_recorder = nullptr;
        std::set_terminate(nullptr);
    }
    stop_engine();
    time().set_clock(nullptr);
    mixer.close();
    view->close();
    view.reset();
    SDL_Quit();
    return code;
}

}  // namespace sky
