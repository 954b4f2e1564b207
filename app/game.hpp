// The game's front end: command line, start-up of the engine and the content, the headless
// frame loop with scripts and the trace. The desktop front end shares everything but the loop.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace sky {

class Autoplayer;
class World;
struct Script;
struct Settings;

// Exit code when no window can be opened (no display, or a build without the desktop).
constexpr int kNoWindow = 3;
// Exit code of a headless run that ended with changed values it could not save.
constexpr int kNotSaved = 4;

struct GameOptions {
    bool headless = false;
    bool check_content = false;
    bool autoplay = false;
    std::string autoplay_goal = "levels";  // --autoplay [GOAL]
    int first_level = 0, last_level = 10;  // --levels A-B
    int vehicle = 0;                       // --vehicle K
    bool is_novice = false;                // --skill novice
    int runs = 1;                          // --runs N (the runner goal)
    long long frames = -1;                 // -1: until the game quits (or the script ends)
    std::string save_path;                 // empty: the user's data folder
    std::string script_path;
    std::string content_dir;  // empty: the built-in content folder
    std::string config_dir;   // --config DIR; empty: $XDG_CONFIG_HOME/skyrescue
    std::string record_path;  // --record FILE: every input and the end state's hash
    std::string replay_path;  // --replay FILE: plays a recording headless, checks its end
    std::string screenshot;
    int window_width = 0, window_height = 0;  // --window WxH; 0: the settings' size, or fitted
    std::vector<std::string> trace;           // kinds: scene, saved, switch, log, ad
    bool help = false;
    bool version = false;  // --version: the version and the content's identity
};

// Parses the command line (app/options.cpp); false with a message naming the bad option and
// quoting what was given, short and escaped. usage() lists every option.
bool parse_options(int argc, char** argv, GameOptions& out, std::string& error);
std::string usage();

// Registers every component type of the engine and the game (once).
void register_all_types();

// Registers every component type, opens the saved values, reads the build list and installs
// the content, physics and the main-thread queue into the world. false: nothing to play.
bool start_engine(const GameOptions& options);
// Clears the world and closes the saved values, the settings and the consent answer; false when
// something the run changed could not be kept in its file.
bool stop_engine();
// Hands the player's volume settings to the listener whenever they change (start_engine does;
// the window's own settings phase calls apply_player_volumes itself).
void install_player_volumes(World& world);
void apply_player_volumes(const Settings& settings);
// The folder of the settings and the consent answer: --config, else the user's config folder.
std::string config_dir(const GameOptions& options);

// Starts printing trace lines of the given kinds ("F scene NAME", "F saved KEY=VALUE", ...).
void start_trace(const std::vector<std::string>& kinds);

// What both front ends share around their loops: the --script file (false: the problem is
// printed, exit 2), the autoplayer the options ask for (null for none; with --frames it plays on
// as a long run), and its exit code once the loop ends (a goal run succeeds only at its goal).
bool read_script_option(const GameOptions& options, Script& out);
std::unique_ptr<Autoplayer> autoplayer_for(const GameOptions& options);
int autoplay_exit_code(const Autoplayer& player);

int run_headless(const GameOptions& options);
int run_check_content(const GameOptions& options);
// main(): parses the command line and plays headless, checks content, or hands the options to
// the desktop front end (null where this build has no window).
using DesktopRunner = int (*)(const GameOptions&);
int run_game(int argc, char** argv, DesktopRunner desktop);

}  // namespace sky
