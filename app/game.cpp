#include "app/game.hpp"

#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "app/autoplay.hpp"
#include "app/frame_loop.hpp"
#include "app/game_hold.hpp"
#include "app/paths.hpp"
#include "app/replay.hpp"
#include "app/script.hpp"
#include "platform/ad_libraries/ad_network.hpp"
#include "platform/ad_libraries/consent.hpp"
#include "platform/audio.hpp"
#include "platform/builtin_types.hpp"
#include "platform/content.hpp"
#include "platform/device.hpp"
#include "platform/log.hpp"
#include "platform/main_thread.hpp"
#include "platform/packages/packages.hpp"
#include "platform/physics.hpp"
#include "platform/saved_values.hpp"
#include "platform/scene.hpp"
#include "platform/settings.hpp"
#include "platform/time.hpp"

#ifndef SKY_VERSION  // builds outside CMake (the fuzz targets)
#define SKY_VERSION "unversioned"
#endif

namespace sky {

void register_game_types();  // app/game_registry.cpp

void apply_player_volumes(const Settings& s) {
    audio().master_volume = s.master_volume;
    audio().music_volume = s.music_volume;
    audio().effects_volume = s.effects_volume;
}

// The player's volumes reach the listener whenever the settings change (headless records them
// with every play; the desktop mixer applies them).
void install_player_volumes(World& w) {
    // The lambda owns the version it last applied, and mutable lets it keep that number from one
    // frame to the next. The volumes are copied only when the settings' version differs from it.
    w.set_phase(FramePhase::Settings, [applied = uint64_t{0}]() mutable {
        if (applied == settings().version()) return;
        applied = settings().version();
        apply_player_volumes(settings().get());
    });
}

void register_all_types() {
    register_platform_types();  // the engine's kinds, physics included
    register_package_types();
    register_game_types();
}

void start_trace(const std::vector<std::string>& kinds) {
    // Used only while this function runs, so it may capture by reference. The listeners outlive
    // the call and therefore take their own copy of frame.
    auto has = [&](const char* k) {
        for (auto& x : kinds)
            if (x == k) return true;
        return false;
    };
    auto frame = [] { return std::to_string(time().frame()); };
    if (has("scene"))
        world().listeners.scene_changed = [frame](const std::string& name) {
            std::printf("%s scene %s\n", frame().c_str(), name.c_str());
        };
    if (has("switch"))
        world().listeners.object_switched = [frame](const SceneObject& o, bool on) {
            // Object names come from content: never a raw control byte to the terminal.
            std::printf("%s %s %s\n", frame().c_str(), on ? "on" : "off",
                        excerpt(o.path(), std::string::npos).c_str());
        };
    if (has("saved"))
        saved_values().set_write_listener([frame](std::string_view key, int32_t value) {
            // A string_view need not end in a null byte, so the length is passed along with the
            // pointer.
            std::printf("%s saved %.*s=%d\n", frame().c_str(), static_cast<int>(key.size()),
                        key.data(), value);
        });
    if (has("ad"))
        ad_network().add_operation_listener([frame](std::string_view text) {
            std::printf("%s ad %.*s\n", frame().c_str(), static_cast<int>(text.size()),
                        text.data());
        });
    if (has("log"))
        log().add_listener([frame](LogKind kind, std::string_view text) {
            std::printf("%s %s %.*s\n", frame().c_str(), kind == LogKind::Error ? "error" : "log",
                        static_cast<int>(text.size()), text.data());
        });
}

// --content, else where an installed or built game keeps its content.
void use_content_dir(const GameOptions& options) {
    // Must run before the build list or any scene is read. When no option is given and no folder
    // is found, the setting is left as it was.
    if (!options.content_dir.empty()) return set_content_dir(options.content_dir);
    if (std::string found = find_content_dir(); !found.empty()) set_content_dir(found);
}

bool start_engine(const GameOptions& options) {
    register_all_types();
    use_content_dir(options);
    // Content that cannot be played fails before the save file is opened, so none is created.
    if (!load_build_list(world())) return false;
    // A replay starts from the recorded state, in memory: the player's own files stay as they are.
    if (!options.replay_path.empty())
        saved_values().open_in_memory();
    else
        saved_values().open(options.save_path.empty() ? SavedValues::default_path()
                                                      : options.save_path);
    install_content(world());
    install_physics(world());
    install_main_thread_queue(world());
    install_ad_network(world());  // its due events are queued before the queue runs
    world().set_phase(FramePhase::EndOfFrame, [] { saved_values().commit(); });
    install_game_hold(world());
    if (options.replay_path.empty()) {
        consent::set_answer_file(config_dir(options) + "/consent.json");
        settings().open(config_dir(options) + "/settings.json");
    } else {
        settings().open_in_memory();
    }
    install_player_volumes(world());
    return true;
}

std::string config_dir(const GameOptions& options) {
    return options.config_dir.empty() ? default_config_dir() : options.config_dir;
}

bool stop_engine() {
    world().clear();
    world()
        .clear_phases();  // the services start_engine set go with it: a new start sets them again
    // Each says on its own what it could not keep; the run fails if any did not.
    const bool saved = saved_values().close();
    const bool set = settings().close();
    const bool answered = consent::close_answer_file();
    return saved && set && answered;
}

// Needs only the types and the content folder, so it skips start_engine and opens neither saved
// values nor settings. Gives 0 without problems, 1 with any.
int run_check_content(const GameOptions& options) {
    register_all_types();
    use_content_dir(options);
    auto problems = check_content();
    for (auto& p : problems) std::cerr << excerpt(p, std::string::npos) << "\n";
    if (problems.empty()) std::cout << "content is clean: " << content_dir() << "\n";
    return problems.empty() ? 0 : 1;
}

void register_ad_script_verbs();  // app/ad_script.cpp

bool read_script_option(const GameOptions& options, Script& out) {
    // No script is a success too and leaves out untouched, so a caller has to look at script_path
    // before it plays the script.
    if (options.script_path.empty()) return true;
    std::string error;
    if (load_script(options.script_path, out, error)) return true;
    std::cerr << error << "\n";
    return false;
}

std::unique_ptr<Autoplayer> autoplayer_for(const GameOptions& options) {
    if (!options.autoplay) return nullptr;
    auto player = std::make_unique<Autoplayer>(options.autoplay_goal, options.first_level,
                                               options.last_level, options.vehicle);
    player->is_novice = options.is_novice;
    player->set_runs(options.runs);
    player->keeps_playing = options.frames >= 0;  // a frame count makes it a long run
    return player;
}

int autoplay_exit_code(const Autoplayer& player) {
    // A long run ends by its frame count; a goal run ends when the goal is reached or missed.
    if (player.is_finished()) return player.exit_code();
    // Unfinished with --frames 600 gives 0 after the 600th frame. Unfinished without a frame
    // count, as when the game quits before the goal, gives 1.
    return player.keeps_playing ? 0 : 1;
}

int run_headless(const GameOptions& options) {
    register_ad_script_verbs();
    Script script;
    if (!read_script_option(options, script)) return 2;
    std::unique_ptr<ReplayPlayer> replay;
    if (!options.replay_path.empty()) {
        replay = std::make_unique<ReplayPlayer>();
        std::string error, warning;
        use_content_dir(options);
        if (!replay->load(options.replay_path, error) || !replay->check_identity(error, warning)) {
            std::cerr << "skyrescue: " << error << "\n";
            return 2;
        }
        if (!warning.empty()) std::cerr << "skyrescue: " << warning << "\n";
    }
    bool traces_log = false;
    for (auto& k : options.trace) traces_log = traces_log || k == "log";
    log().set_echo(!traces_log);  // the trace prints log lines itself
    start_trace(options.trace);
    if (!start_engine(options)) return 1;
    if (replay) {
        replay->prepare();
        replay->install(world());
    }
    ReplayRecorder recorder;
    if (!options.record_path.empty()) recorder.begin(world());
    if (!world().load_scene_now(world().build_list().front())) {
        stop_engine();
        return 1;
    }
    if (replay) {
        FrameLoop{.replay = replay.get()}.run();
        const std::string got = end_state_hash();
        const bool same = got == replay->expected_hash();
        std::cerr << "skyrescue: replay " << options.replay_path << ": " << replay->end_frame()
                  << " frames, end state " << got
                  << (same ? " as recorded\n" : ", recorded " + replay->expected_hash() + "\n");
        if (!same && replay->version() == 1)
            std::cerr << "skyrescue: " << options.replay_path
                      << ":1: a version 1 recording does not keep the saved values the run set "
                         "itself (the coins an autoplay with --vehicle seeds); record it again\n";
        stop_engine();
        time().set_clock(nullptr);  // the replay's clock ends with it
        return same ? 0 : 1;
    }
    std::unique_ptr<ScriptRunner> runner;
    if (!options.script_path.empty()) runner = std::make_unique<ScriptRunner>(std::move(script));
    std::unique_ptr<Autoplayer> player = autoplayer_for(options);
    FrameLoop loop{.script = runner.get(), .player = player.get(), .frames = options.frames};
    loop.after_frame = [](bool) { return !device().is_quit_requested(); };
    int code = loop.run();
    if (!options.record_path.empty()) {
        recorder.end();
        std::string error;
        if (!recorder.write(options.record_path, error)) {
            std::cerr << "skyrescue: " << error << "\n";
            if (code == 0) code = kNotSaved;  // a recording lost is a run not kept
        }
    }
    // A run whose progress was lost must not pass for a clean one.
    if (!stop_engine() && code == 0) code = kNotSaved;
    return code;
}

int run_game(int argc, char** argv, DesktopRunner desktop) {
    GameOptions options;
    std::string error;
    if (!parse_options(argc, argv, options, error)) {
        // The reason alone: the whole usage would bury it.
        std::cerr << "skyrescue: " << error << "\nTry 'skyrescue --help' for more information.\n";
        return 2;
    }
    if (options.help) {
        std::cout << usage();
        return 0;
    }
    if (options.version) {
        register_all_types();
        use_content_dir(options);
        std::cout << "skyrescue " << SKY_VERSION << "\ncontent " << content_identity() << " ("
                  << content_dir() << ")\nbinary " << binary_identity() << "\n";
        return 0;
    }
    if (options.check_content) return run_check_content(options);
    if (!options.headless && options.replay_path.empty()) {
        if (!desktop) {
            std::cerr << "skyrescue: this build has no window; play headless with --headless\n";
            return kNoWindow;
        }
        return desktop(options);
    }
    return run_headless(options);
}

}  // namespace sky
