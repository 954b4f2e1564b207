// The level scene drawn by the desktop backend at 1280x720 (or RENDER_BENCH_SIZE), beside its game
// step, in one run:
// the game's own start-up (content, physics, saved values in a temporary file), the level scene
// loaded as the game loads it, the cut scene skipped, the briefing confirmed and the hero lifted
// into a hover over the city with the traffic driving (BM_LevelFrame), or the main menu over its
// turning town (BM_MenuFrame). Each measured frame times the game step
// (world().run_frame without drawing) and the drawing (then glFinish, so that the rasterising is
// counted, not queued) separately; the buffer swap is outside both. Every other frame also
// waits between the 3D view and the UI to tell their shares apart.
//
// Needs a display: run under Xvfb (command in bench/README.md); without DISPLAY it skips.
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "app/desktop/desktop.hpp"
#include "app/game.hpp"
#include "app/script.hpp"
#include "bench/allocation_count.hpp"  // malloc too: Mesa and SDL count
#include "platform/ad_libraries/ad_network.hpp"
#include "platform/device.hpp"
#include "platform/scene.hpp"
#include "platform/settings.hpp"
#include "platform/time.hpp"

namespace {

using namespace sky;
using Steady = std::chrono::steady_clock;

// Into the level as a player gets there: past the cut scene and the briefing, up into a hover,
// a second of flight along the street, then hovering with the city in view.
const char* kIntoTheLevel = R"(wait 5
click /CutScenes/CutScene0/Canvas/Skip
wait 5
click /Briefing/Panel/OK
wait 30
press /HUD/Fly
wait 1
release /HUD/Fly
wait 10
axis Vertical_1 1
wait 60
axis Vertical_1 0
wait 30
)";

// The main menu as a returning player sees it: the privacy notice accepted, the town turning
// behind the main panel.
const char* kOntoTheMenu = R"(wait 5
click /Canvas/Privicy_Penal/Accept
wait 60
)";

// CPU time of every thread of the process (llvmpipe's rasterisers too): steadier than the wall
// clock on a shared machine.
double process_cpu_ms() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    auto ms = [](timeval t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
    return ms(u.ru_utime) + ms(u.ru_stime);
}

double ms_since(Steady::time_point t0) {
    return std::chrono::duration<double, std::milli>(Steady::now() - t0).count();
}

// Frames of `scene`, reached by `script`, drawn and timed.
void draw_frames(benchmark::State& state, const char* scene, const char* script_text) {
    if (!std::getenv("DISPLAY")) {
        state.SkipWithError(
            "no DISPLAY: run under Xvfb, see the Render section of bench/README.md");
        return;
    }
    char save[] = "/tmp/render_bench_XXXXXX";
    int fd = mkstemp(save);
    if (fd >= 0) close(fd);

    // 1280x720 whatever the display, or RENDER_BENCH_SIZE=1920x1080 (the Xvfb screen must hold
    // it).
    desktop::WindowDef size{.width = 1280, .height = 720};
    if (const char* asked = std::getenv("RENDER_BENCH_SIZE")) {
        int w = 0, h = 0;
        if (std::sscanf(asked, "%dx%d", &w, &h) == 2 && w > 0 && h > 0)
            size.width = w, size.height = h;
    }
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_Init(SDL_INIT_EVENTS);
    auto view = std::make_unique<DesktopView>();
    std::string error;
    if (!view->open(error, size)) {
        SDL_Quit();
        state.SkipWithError(("no window: " + error).c_str());
        return;
    }
    FixedClock clock;  // 1/60 s frames: the same frames every run
    time().set_clock(&clock);
    GameOptions options;
    options.save_path = save;
    char config[] = "/tmp/render_bench_config_XXXXXX";  // default settings, no consent kept
    options.config_dir = mkdtemp(config) ? config : "/nonexistent";
    ad_network().dismiss_consent_form(true);  // the player consents when the form comes up
    Script script;
    // The ad service lives across scenes; the game makes it in its first scene.
    bool is_ready = start_engine(options) && world().copy_prototype("AdsService", {}, {});
    if (is_ready) world().run_frame();
    // The graphics quality of the settings, by the benchmark's argument (0 low .. 2 high).
    const QualityDetail quality = quality_detail(static_cast<GraphicsQuality>(state.range(0)));
    view->scene.set_quality(quality.draw_distance, quality.has_shadows, quality.detail);
    is_ready = is_ready && world().load_scene_now(scene) &&
               parse_script(scene, script_text, script, error);
    auto runner = std::make_unique<ScriptRunner>(std::move(script));
    while (is_ready && !runner->is_finished()) {
        is_ready = runner->step();
        world().run_frame();
        runner->frame_done();
        view->draw();
        view->window.swap();
    }
    if (!is_ready)
        state.SkipWithError(
            (std::string(scene) + " did not come up: " + error + runner->failure()).c_str());

    long game_allocations = 0, draw_allocations = 0;
    double game_ms = 0, scene_ms = 0, ui_ms = 0, draw_ms = 0, frame_ms = 0;
    long long frames = 0;
    SDL_Event e;
    const double cpu_at_start = process_cpu_ms();
    for (auto _ : state) {
        if (!is_ready) break;
        auto t0 = Steady::now();
        bench::counting = true;
        const long allocations_before = bench::allocations;
        while (SDL_PollEvent(&e)) {
        }
        world().run_frame();
        auto t1 = Steady::now();
        const long allocations_after_step = bench::allocations;
        view->window.follow_device();
        int w = 0, h = 0;
        view->window.drawable_size(w, h);
        // Every other frame waits for the 3D view before the UI, to split the drawing; the
        // others draw as the game does, and only they make the frame rate.
        const bool is_split = frames % 2 == 1;
        view->scene.draw(w, h);
        if (is_split) glFinish();
        auto t_scene = Steady::now();
        view->ui.draw(w, h);
        glFinish();
        auto t2 = Steady::now();
        bench::counting = false;
        game_allocations += allocations_after_step - allocations_before;
        draw_allocations += bench::allocations - allocations_after_step;
        view->window.swap();
        game_ms += std::chrono::duration<double, std::milli>(t1 - t0).count();
        if (is_split) {
            scene_ms += std::chrono::duration<double, std::milli>(t_scene - t1).count();
            ui_ms += std::chrono::duration<double, std::milli>(t2 - t_scene).count();
        } else {
            draw_ms += std::chrono::duration<double, std::milli>(t2 - t1).count();
            frame_ms += ms_since(t0);
        }
        ++frames;
    }
    const double cpu_ms = process_cpu_ms() - cpu_at_start;
    if (frames > 0) {
        auto per = [&](double total) { return total / static_cast<double>(frames); };
        auto per_half = [&](double total) { return 2 * per(total); };  // split or whole frames
        state.counters["game_ms"] = per(game_ms);
        state.counters["draw_ms"] = per_half(draw_ms);
        state.counters["scene_ms"] = per_half(scene_ms);  // the 3D view, waited for alone
        state.counters["ui_ms"] = per_half(ui_ms);        // the UI after it
        state.counters["frame_ms"] = per_half(frame_ms);
        state.counters["game_fps"] = 1000.0 / per(game_ms);
        state.counters["draw_fps"] = 1000.0 / per_half(draw_ms);
        state.counters["fps"] = 1000.0 / per_half(frame_ms);  // game + drawing + swap
        state.counters["cpu_ms"] = per(cpu_ms);               // all threads, per frame
        const auto& s = view->scene.stats();
        state.counters["meshes"] = s.meshes;
        state.counters["figures"] = s.figures;
        state.counters["shadows"] = s.shadows;
        state.counters["culled"] = s.culled;
        state.counters["draw_calls"] = s.draw_calls;
        state.counters["triangles"] = s.triangles;
        int window_w = 0, window_h = 0;
        view->window.drawable_size(window_w, window_h);
        state.counters["window_w"] = window_w;  // the window's pixels, and the 3D view's
        state.counters["window_h"] = window_h;
        state.counters["view_w"] = s.width;
        state.counters["view_h"] = s.height;
        // The rasteriser threads llvmpipe was told to start (-1: left to the driver).
        const char* threads = std::getenv("LP_NUM_THREADS");
        state.counters["lp_threads"] = threads ? std::atoi(threads) : -1;
        state.counters["game_allocs"] = per(static_cast<double>(game_allocations));  // per frame
        state.counters["draw_allocs"] = per(static_cast<double>(draw_allocations));
    }

    // RENDER_BENCH_SHOT=FILE keeps the last frame as a PNG, to compare the looks across changes.
    if (const char* shot = std::getenv("RENDER_BENCH_SHOT"); shot && frames > 0) {
        view->draw();  // the back buffer after a swap holds nothing defined
        int w = 0, h = 0;
        auto pixels = view->window.read_pixels(w, h);
        desktop::write_png(shot, w, h, pixels);
    }
    runner.reset();
    stop_engine();
    time().set_clock(nullptr);
    view->close();
    view.reset();
    SDL_Quit();
    std::remove(save);
    std::filesystem::remove_all(options.config_dir);
    for (const char* tail : {"-wal", "-shm"}) std::remove((std::string(save) + tail).c_str());
}
void BM_LevelFrame(benchmark::State& state) { draw_frames(state, "Gameplay", kIntoTheLevel); }
void BM_MenuFrame(benchmark::State& state) { draw_frames(state, "Main_Menu", kOntoTheMenu); }
BENCHMARK(BM_LevelFrame)
    ->ArgName("quality")
    ->Arg(2)
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(600);
BENCHMARK(BM_MenuFrame)->ArgName("quality")->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(600);

}  // namespace

BENCHMARK_MAIN();
