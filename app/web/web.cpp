#include "app/web/web.hpp"

#include <SDL2/SDL.h>
#include <emscripten.h>
#include <emscripten/html5.h>
#include <sys/stat.h>

#include <cstdio>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "app/autoplay.hpp"
#include "app/desktop/desktop.hpp"
#include "app/frame_loop.hpp"
#include "app/script.hpp"
#include "app/web/web_probe.hpp"
#include "app/web/web_touch.hpp"
#include "platform/app_state.hpp"
#include "platform/desktop/desktop_input.hpp"
#include "platform/desktop/mixer.hpp"
#include "platform/device.hpp"
#include "platform/log.hpp"
#include "platform/saved_values.hpp"
#include "platform/scene.hpp"
#include "platform/settings.hpp"
#include "platform/time.hpp"

namespace sky {

void register_ad_script_verbs();  // app/ad_script.cpp

namespace {

// A file's identity at one moment: a write (the settings' or the consent answer's) changes it.
struct FileStamp {
    long long size = -1, mtime = 0, ino = 0;
    bool operator==(const FileStamp&) const = default;
};
FileStamp stamp_of(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return {};
    return {static_cast<long long>(st.st_size), static_cast<long long>(st.st_mtime),
            static_cast<long long>(st.st_ino)};
}

// Everything the page's game keeps between the browser's frames.
struct WebGame {
    GameOptions options;
    Script script;
    std::unique_ptr<DesktopView> view;
    desktop::Mixer mixer;
    std::unique_ptr<desktop::DesktopInput> in;
    std::unique_ptr<WebTouch> touch;
    FixedClock fixed_clock;
    SystemClock system_clock;
    std::unique_ptr<ScriptRunner> runner;
    std::unique_ptr<Autoplayer> player;
    FrameLoop loop;
    bool is_fixed = false;
    bool is_closed = false;
    int frames_per_draw = 1;  // the page's "steps" option: fixed frames run per browser frame
    bool is_drawn = true;     // this frame is the browser frame's last: it is drawn
    std::string settings_path, consent_path;
    FileStamp settings_stamp, consent_stamp;
};
WebGame* g_game = nullptr;  // lives until the page goes

// The files live in memory below the home folder, which web/pre.js mounts on IndexedDB; this
// writes them through (the page coalesces flushes that overlap).
void flush_saves() {
    EM_ASM({
        if (Module.skyFlushSaves) Module.skyFlushSaves();
    });
}

// A link opens in a new tab; false (the address is shown instead) when the browser blocks it.
bool open_in_new_tab(const std::string& address) {
    return EM_ASM_INT(
               {
                   var tab = window.open(UTF8ToString($0), '_blank');
                   if (!tab) return 0;
                   tab.opener = null;
                   return 1;
               },
               address.c_str()) != 0;
}

// A hidden tab is the background, as a phone's app behind another: told at once, since the
// browser runs no frames while the tab is hidden. The saves are flushed on the way out.
EM_BOOL on_visibility(int, const EmscriptenVisibilityChangeEvent* e, void*) {
    app_state().set_foreground(!e->hidden);
    if (e->hidden) flush_saves();
    return EM_FALSE;
}

void end_game() {
    WebGame& g = *g_game;
    emscripten_cancel_main_loop();
    int code = g.loop.finish();
    const bool is_quit = g.is_closed || device().is_quit_requested();
    if (!stop_engine() && code == 0) code = kNotSaved;
    flush_saves();
    time().set_clock(nullptr);
    std::cout << "skyrescue: the game ended (exit code " << code << ")" << std::endl;
    EM_ASM(
        {
            if (Module.skyEnded) Module.skyEnded($0, $1);
        },
        code, is_quit ? 1 : 0);
}

void run_frames(void*) {
    WebGame& g = *g_game;
    // Only the last of a browser frame's frames is drawn: no one would see the others.
    for (int i = 0; i < g.frames_per_draw; ++i) {
        g.is_drawn = i + 1 == g.frames_per_draw;
        if (!g.loop.step()) return end_game();
    }
}

int no_webgl(const std::string& why) {
    std::cerr << "skyrescue: no WebGL2 canvas (" << why << ")" << std::endl;
    EM_ASM({
        if (Module.skyEnded) Module.skyEnded(3, 0);
    });
    return kNoWindow;
}

}  // namespace

int run_web(const GameOptions& options) {
    register_ad_script_verbs();
    g_game = new WebGame();
    WebGame& g = *g_game;
    g.options = options;
    if (!read_script_option(options, g.script)) return 2;
    // Touches are fingers of their own (web_touch.hpp), not a mouse SDL makes up from them.
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    if (SDL_Init(SDL_INIT_EVENTS) != 0) return no_webgl(SDL_GetError());
    g.view = std::make_unique<DesktopView>();
    std::string error;
    if (!g.view->open(error, {.width = options.window_width, .height = options.window_height}))
        return no_webgl(error);
    std::string sound_error;
    if (!g.mixer.open(sound_error))
        std::cerr << "skyrescue: playing without sound (" << sound_error << ")" << std::endl;
    g.in = std::make_unique<desktop::DesktopInput>(g.view->ui, g.view->window);
    g.touch = std::make_unique<WebTouch>(g.view->ui);
    set_probe_view(&g.view->ui);

    g.is_fixed = !options.script_path.empty() || options.autoplay;
    time().set_clock(g.is_fixed ? static_cast<Clock*>(&g.fixed_clock) : &g.system_clock);
    g.frames_per_draw = g.is_fixed ? std::max(1, EM_ASM_INT({ return Module.skySteps | 0; })) : 1;
    device().set_opener(&open_in_new_tab);

    bool traces_log = false;
    for (auto& k : options.trace) traces_log = traces_log || k == "log";
    log().set_echo(!traces_log);
    start_trace(options.trace);
    if (!start_engine(options)) return 1;
    g.settings_path = config_dir(options) + "/settings.json";
    g.consent_path = config_dir(options) + "/consent.json";
    g.settings_stamp = stamp_of(g.settings_path);
    g.consent_stamp = stamp_of(g.consent_path);

    world().set_phase(FramePhase::Settings, [applied = uint64_t{0}]() mutable {
        if (applied == settings().version()) return;
        applied = settings().version();
        const Settings& s = settings().get();
        apply_player_volumes(s);
        QualityDetail q = quality_detail(s.quality);
        g_game->view->scene.set_quality(q.draw_distance, q.has_shadows, q.detail);
    });
    world().set_phase(FramePhase::Input, [] {
        WebGame& w = *g_game;
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            if (w.touch->handle(e)) continue;
            if (!w.in->handle(e)) w.is_closed = true;
        }
        w.in->begin_frame();
        w.touch->begin_frame();
    });
    world().set_phase(FramePhase::Render, [] {
        if (g_game->is_drawn) g_game->view->draw();
        g_game->mixer.update();
    });
    // Each commit reaches the browser's storage at once, and so does a written settings or
    // consent file: a tab closed a moment later keeps them.
    world().set_phase(FramePhase::EndOfFrame, [] {
        WebGame& w = *g_game;
        bool is_written = saved_values().has_pending();
        saved_values().commit();
        if (FileStamp s = stamp_of(w.settings_path); !(s == w.settings_stamp))
            w.settings_stamp = s, is_written = true;
        if (FileStamp s = stamp_of(w.consent_path); !(s == w.consent_stamp))
            w.consent_stamp = s, is_written = true;
        if (is_written) flush_saves();
    });
    emscripten_set_visibilitychange_callback(nullptr, EM_FALSE, &on_visibility);
    if (!world().load_scene_now(world().build_list().front())) return 1;

    if (!options.script_path.empty())
        g.runner = std::make_unique<ScriptRunner>(std::move(g.script));
    g.player = autoplayer_for(options);
    g.loop =
        FrameLoop{.script = g.runner.get(), .player = g.player.get(), .frames = options.frames};
    g.loop.after_frame = [](bool) {
        WebGame& w = *g_game;
        return !(w.is_closed || device().is_quit_requested());
    };
    EM_ASM({
        if (Module.skyStarted) Module.skyStarted();
    });
    // The browser calls a frame each time it draws; main() never returns from here.
    emscripten_set_main_loop_arg(&run_frames, nullptr, 0, 1);
    return 0;
}

}  // namespace sky
