#include "app/game.hpp"

#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "app/autoplay.hpp"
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

namespace {

const char* kTraceKinds[] = {"scene", "saved", "switch", "log", "ad"};

bool known_kind(const std::string& k) {
    for (auto* t : kTraceKinds)
        if (k == t) return true;
    return false;
}

bool parse_count(const std::string& s, long long& out) {
    if (s.empty() || s.size() > 18) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    out = std::stoll(s);
    return true;
}

}  // namespace

// The player's volumes reach the listener whenever the settings change (headless records them
// with every play; the desktop mixer applies them).
void install_player_volumes(World& w) {
    auto before = std::move(w.hooks.before_frame);
    w.hooks.before_frame = [before = std::move(before), applied = uint64_t{0}]() mutable {
        if (applied != settings().version()) {
            applied = settings().version();
            const Settings& s = settings().get();
            audio().master_volume = s.master_volume;
            audio().music_volume = s.music_volume;
            audio().effects_volume = s.effects_volume;
        }
        if (before) before();
    };
}

void register_all_types() {
    static bool registered = false;
    if (registered) return;
    registered = true;
    register_platform_types();  // the engine's kinds and its packages', physics included
    register_game_types();
}

std::string usage() {
    return "usage: skyrescue [--headless] [--frames N] [--save PATH] [--config DIR] [--script "
           "FILE]\n"
           "                 [--trace[=scene,saved,switch,log,ad]] [--autoplay [GOAL] [--levels "
           "A-B]]\n"
           "                 [--content DIR] [--screenshot FILE] [--record FILE]\n"
           "       skyrescue --replay FILE [--content DIR]\n"
           "       skyrescue --check-content [--content DIR] | --version | --help\n"
           "  --headless       play without a window at a fixed 1/60 s frame, as fast as it runs\n"
           "  --frames N       stop after N frames\n"
           "  --save PATH      the saved-values file (default: $XDG_DATA_HOME/skyrescue/\n"
           "                   saved-values.db)\n"
           "  --config DIR     the folder of settings.json and consent.json (default:\n"
           "                   $XDG_CONFIG_HOME/skyrescue)\n"
           "  --script FILE    play timed inputs and checks from FILE\n"
           "  --trace=KINDS    print one line per event of these kinds (all when none given)\n"
           "  --autoplay GOAL  let the autoplayer play through buttons and sticks (goals: levels,\n"
           "                   the default, and runner)\n"
           "  --levels A-B     the levels the autoplayer plays, 0-10 by default\n"
           "  --content DIR    the content folder (default: content next to the binary, then\n"
           "                   BIN/../share/skyrescue/content, then the source tree)\n"
           "  --screenshot FILE  the window's last frame as PNG (desktop only)\n"
           "  --record FILE    write every input and the end state's hash as a replay\n"
           "  --replay FILE    play a replay headless; exit 0 only if the end state matches\n"
           "  --check-content  load every scene of the build list and report every problem\n"
           "  --version        the version and the identities of the content and the binary\n"
           "  --help           this text\n"
           "In the window: F9 writes the session's replay to $XDG_STATE_HOME/skyrescue/replays/,\n"
           "F11 toggles fullscreen.\n";
}

bool parse_options(int argc, char** argv, GameOptions& o, std::string& error) {
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&](const char* name) -> const char* {
            if (i + 1 >= argc) {
                error = std::string(name) + " needs a value";
                return nullptr;
            }
            return argv[++i];
        };
        if (a == "--headless") {
            o.headless = true;
        } else if (a == "--check-content") {
            o.check_content = true;
        } else if (a == "--autoplay") {
            o.autoplay = true;
            if (i + 1 < argc && argv[i + 1][0] != '-') o.autoplay_goal = argv[++i];
            if (!Autoplayer::is_known_goal(o.autoplay_goal, error)) return false;
        } else if (a == "--levels") {
            const char* v = value("--levels");
            if (!v) return false;
            if (!Autoplayer::parse_levels(v, o.first_level, o.last_level, error)) return false;
        } else if (a == "--help" || a == "-h") {
            o.help = true;
        } else if (a == "--version") {
            o.version = true;
        } else if (a == "--frames") {
            const char* v = value("--frames");
            if (!v) return false;
            if (!parse_count(v, o.frames)) {
                error = "--frames takes a whole number of frames, got '" + std::string(v) + "'";
                return false;
            }
        } else if (a == "--save" || a == "--script" || a == "--content" || a == "--screenshot" ||
                   a == "--config" || a == "--record" || a == "--replay") {
            const char* v = value(a.c_str());
            if (!v) return false;
            (a == "--save"      ? o.save_path
             : a == "--script"  ? o.script_path
             : a == "--content" ? o.content_dir
             : a == "--config"  ? o.config_dir
             : a == "--record"  ? o.record_path
             : a == "--replay"  ? o.replay_path
                                : o.screenshot) = v;
        } else if (a == "--trace") {
            o.trace.assign(std::begin(kTraceKinds), std::end(kTraceKinds));
        } else if (a.starts_with("--trace=")) {
            std::string list = a.substr(8);
            size_t pos = 0;
            while (pos <= list.size()) {
                size_t comma = list.find(',', pos);
                std::string k =
                    list.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
                if (!known_kind(k)) {
                    error =
                        "--trace: unknown kind '" + k + "' (kinds: scene, saved, switch, log, ad)";
                    return false;
                }
                o.trace.push_back(k);
                if (comma == std::string::npos) break;
                pos = comma + 1;
            }
        } else {
            error = "unknown option '" + a + "'";
            return false;
        }
    }
    if (!o.replay_path.empty() &&
        (o.autoplay || !o.script_path.empty() || !o.record_path.empty())) {
        error = "--replay plays a recording alone (no --script, --autoplay or --record)";
        return false;
    }
    return true;
}

void start_trace(const std::vector<std::string>& kinds) {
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
            std::printf("%s %s %s\n", frame().c_str(), on ? "on" : "off", o.path().c_str());
        };
    if (has("saved"))
        saved_values().set_write_listener([frame](std::string_view key, int32_t value) {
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
    if (!options.content_dir.empty()) return set_content_dir(options.content_dir);
    if (std::string found = find_content_dir(); !found.empty()) set_content_dir(found);
}

bool start_engine(const GameOptions& options) {
    register_all_types();
    use_content_dir(options);
    // A replay starts from the recorded state, in memory: the player's own files stay as they are.
    if (!options.replay_path.empty())
        saved_values().open_in_memory();
    else
        saved_values().open(options.save_path.empty() ? SavedValues::default_path()
                                                      : options.save_path);
    if (!load_build_list(world())) return false;
    install_content(world());
    install_physics(world());
    install_main_thread_queue(world());
    install_ad_network(world());  // wraps the drain: due network events are queued, then drained
    world().hooks.end_of_frame = [] { saved_values().commit(); };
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

void stop_engine() {
    world().clear();
    saved_values().close();
}

int run_check_content(const GameOptions& options) {
    register_all_types();
    use_content_dir(options);
    auto problems = check_content();
    for (auto& p : problems) std::cerr << p << "\n";
    if (problems.empty()) std::cout << "content is clean: " << content_dir() << "\n";
    return problems.empty() ? 0 : 1;
}

void register_ad_script_verbs();  // app/ad_script.cpp

bool read_script_option(const GameOptions& options, Script& out) {
    if (options.script_path.empty()) return true;
    std::string error;
    if (load_script(options.script_path, out, error)) return true;
    std::cerr << error << "\n";
    return false;
}

std::unique_ptr<Autoplayer> autoplayer_for(const GameOptions& options) {
    if (!options.autoplay) return nullptr;
    auto player = std::make_unique<Autoplayer>(options.autoplay_goal, options.first_level,
                                               options.last_level);
    player->keeps_playing = options.frames >= 0;  // a frame count makes it a long run
    return player;
}

int autoplay_exit_code(const Autoplayer& player) {
    // A long run ends by its frame count; a goal run ends when the goal is reached or missed.
    if (player.is_finished()) return player.exit_code();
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
        while (time().frame() < replay->end_frame()) {
            replay->apply_before_frame();
            world().run_frame();
            replay->apply_after_frame();
        }
        const std::string got = end_state_hash();
        const bool same = got == replay->expected_hash();
        std::cerr << "skyrescue: replay " << options.replay_path << ": " << replay->end_frame()
                  << " frames, end state " << got
                  << (same ? " as recorded\n" : ", recorded " + replay->expected_hash() + "\n");
        stop_engine();
        time().set_clock(nullptr);  // the replay's clock ends with it
        return same ? 0 : 1;
    }
    std::unique_ptr<ScriptRunner> runner;
    if (!options.script_path.empty()) runner = std::make_unique<ScriptRunner>(std::move(script));
    std::unique_ptr<Autoplayer> player = autoplayer_for(options);
    int code = 0;
    for (long long n = 0; options.frames < 0 || n < options.frames; ++n) {
        if (player) {
            player->step();
            if (player->is_finished()) break;
        }
        if (runner) {
            if (!runner->step()) {
                std::cerr << runner->failure() << "\n";
                code = 1;
                break;
            }
            if (runner->is_finished() && options.frames < 0) break;
        }
        world().run_frame();
        if (runner) runner->frame_done();
        if (device().is_quit_requested()) break;
    }
    if (code == 0 && runner && !runner->step()) {  // checks written after the last wait
        std::cerr << runner->failure() << "\n";
        code = 1;
    }
    if (code == 0 && player) code = autoplay_exit_code(*player);
    if (!options.record_path.empty()) {
        recorder.end();
        std::string error;
        if (!recorder.write(options.record_path, error)) {
            std::cerr << "skyrescue: " << error << "\n";
            if (code == 0) code = 1;
        }
    }
    stop_engine();
    return code;
}

int run_game(int argc, char** argv, DesktopRunner desktop) {
    GameOptions options;
    std::string error;
    if (!parse_options(argc, argv, options, error)) {
        std::cerr << "skyrescue: " << error << "\n" << usage();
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
