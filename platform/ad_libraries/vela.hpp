// The Vela network library as its adapters use it: start-up with a game id and test mode, then
// load and show by placement, each with a listener.
// Depends on the simulated ad network (ad_network.hpp). Main thread only; listeners are called on
// the frame loop through the main-thread queue, never inside start, load or show.
// Does not grant rewards or choose placements per platform: the adapters do.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace sky::vela {

// Error kinds; their names go into the adapters' log lines.
enum class StartError { Internal, InvalidGameId, NoConnection };
enum class LoadError { NotStarted, NoFill, UnknownPlacement, Internal };
enum class ShowError { NotStarted, NotLoaded, AlreadyShowing, Internal };
// How a shown ad ended: watched to the end, closed early, or not known.
enum class Completion { Watched, Skipped, Unknown };

std::string_view error_name(StartError e);  // "NoConnection", ... for the adapters' log lines
std::string_view error_name(LoadError e);
std::string_view error_name(ShowError e);
std::string_view completion_name(Completion c);

// Listeners: plain callbacks, each may be empty.
struct StartListener {
    std::function<void()> on_start_complete;
    std::function<void(StartError, std::string_view message)> on_start_failed;
};

struct LoadListener {
    std::function<void(std::string_view placement)> on_loaded;
    std::function<void(std::string_view placement, LoadError, std::string_view message)>
        on_load_failed;
};

struct ShowListener {
    std::function<void(std::string_view placement)> on_show_start;
    std::function<void(std::string_view placement)> on_show_click;
    std::function<void(std::string_view placement, Completion)> on_show_complete;
    std::function<void(std::string_view placement, ShowError, std::string_view message)>
        on_show_failed;
};

// Starts the library for a game id (empty fails); test_mode serves test ads only.
void start(std::string game_id, bool test_mode, StartListener listener);
bool is_started();  // start-up has completed
// Loads one ad for a placement (one of the network's placements, e.g. "Interstitial_Android").
void load(std::string placement, LoadListener listener);
// Shows the loaded ad of a placement; a placement with nothing loaded fails with NotLoaded.
void show(std::string placement, ShowListener listener);

}  // namespace sky::vela
