/*
 * Runs a placement-based ad library on top of the simulated ad network: start, then load, then
 * show. The library state holds the started flag, the test mode and a count of ready ads per
 * placement; a filled load adds one and a show takes one away. Loads and shows are refused until a
 * start has completed. Refusals are posted, so the listener hears of them later and not inside the
 * call, and network error codes are translated into this library's own enums.
 */
#include "platform/ad_libraries/vela.hpp"

#include "platform/ad_libraries/ad_network.hpp"

namespace sky::vela {

namespace {

AdNetwork& net() { return ad_network(); }

// InvalidRequest is also the code start() makes up for an empty game id, so that case reaches the
// listener as InvalidGameId. Codes with no counterpart become Internal.
StartError start_error_of(AdErrorCode code) {
    switch (code) {
        case AdErrorCode::InvalidRequest: return StartError::InvalidGameId;
        case AdErrorCode::NetworkError: return StartError::NoConnection;
        default: return StartError::Internal;
    }
}

// NotStarted never comes from here; load() reports it directly, before the network is asked.
LoadError load_error_of(AdErrorCode code) {
    switch (code) {
        case AdErrorCode::NoFill: return LoadError::NoFill;
        case AdErrorCode::InvalidRequest: return LoadError::UnknownPlacement;
        default: return LoadError::Internal;
    }
}

ShowError show_error_of(AdErrorCode code) {
    switch (code) {
        case AdErrorCode::AlreadyShowing: return ShowError::AlreadyShowing;
        case AdErrorCode::NotReady: return ShowError::NotLoaded;
        default: return ShowError::Internal;
    }
}

}  // namespace

// The question mark is reached only by a value outside the enum, such as a bad cast.
std::string_view error_name(StartError e) {
    switch (e) {
        case StartError::Internal: return "Internal";
        case StartError::InvalidGameId: return "InvalidGameId";
        case StartError::NoConnection: return "NoConnection";
    }
    return "?";
}

std::string_view error_name(LoadError e) {
    switch (e) {
        case LoadError::NotStarted: return "NotStarted";
        case LoadError::NoFill: return "NoFill";
        case LoadError::UnknownPlacement: return "UnknownPlacement";
        case LoadError::Internal: return "Internal";
    }
    return "?";
}

std::string_view error_name(ShowError e) {
    switch (e) {
        case ShowError::NotStarted: return "NotStarted";
        case ShowError::NotLoaded: return "NotLoaded";
        case ShowError::AlreadyShowing: return "AlreadyShowing";
        case ShowError::Internal: return "Internal";
    }
    return "?";
}

std::string_view completion_name(Completion c) {
    switch (c) {
        case Completion::Watched: return "Watched";
        case Completion::Skipped: return "Skipped";
        case Completion::Unknown: return "Unknown";
    }
    return "?";
}

void start(std::string game_id, bool test_mode, StartListener listener) {
    net().record(std::string("vela start") +
                 (test_mode ? " (test)" : " (live)"));  // the id stays out of the record
    // The outcome and delay are taken at the call, so changing these settings afterwards does not
    // affect a start already under way.
    std::optional<AdError> error = net().settings().vela_start_error;
    double delay = net().settings().vela_start_seconds;
    // An empty id wins over any configured error and drops the start-up delay.
    if (game_id.empty()) {
        error = AdError{AdErrorCode::InvalidRequest, "The game id is empty."};
        delay = 0;
    }
    net().post(delay, 0, [error, test_mode, listener = std::move(listener)] {
        // A failure returns before the flags are touched, so a library not yet started goes on
        // refusing loads and shows.
        if (error) {
            net().record("vela start failed: " + error->text);
            if (listener.on_start_failed)
                listener.on_start_failed(start_error_of(error->code), error->text);
            return;
        }
        // Set only now, after the delay: a load made straight after start() is still refused with
        // NotStarted. Both flags are in place before the listener runs, so it may load at once.
        net().libraries().vela_started = true;
        net().libraries().vela_test_mode = test_mode;
        net().record("vela started");
        if (listener.on_start_complete) listener.on_start_complete();
    });
}

bool is_started() { return net().libraries().vela_started; }

void load(std::string placement, LoadListener listener) {
    net().record("vela load " + placement);
    // Captures by reference because it is used only within this call; the posted callback outlives
    // the call and so copies all it needs.
    auto fail_soon = [&](LoadError kind, std::string message) {
        net().record("vela load failed " + placement + ": " + message);
        net().post(0, 0, [placement, kind, message, listener] {
            if (listener.on_load_failed) listener.on_load_failed(placement, kind, message);
        });
    };
    if (!is_started()) return fail_soon(LoadError::NotStarted, "The Vela library has not started.");
    auto it = net().settings().vela_placements.find(placement);
    if (it == net().settings().vela_placements.end())
        return fail_soon(LoadError::UnknownPlacement,
                         "No placement '" + placement + "' in this game.");
    // The placement's entry in the settings supplies the ad format to request.
    net().request_load(
        0, it->second, [placement, listener = std::move(listener)](const Outcome& o) {
            if (!o.is_fill) {
                net().record("vela load failed " + placement + ": " + o.error.text);
                if (listener.on_load_failed)
                    listener.on_load_failed(placement, load_error_of(o.error.code), o.error.text);
                return;
            }
            // Counted before the listener is told, so on_loaded can call show() straight away.
            // Loads add up: two fills for one placement allow two shows.
            ++net().libraries().vela_ready[placement];
            net().record("vela loaded " + placement);
            if (listener.on_loaded) listener.on_loaded(placement);
        });
}

void show(std::string placement, ShowListener listener) {
    net().record("vela show " + placement);
    auto fail_soon = [&](ShowError kind, std::string message) {
        net().record("vela show failed " + placement + ": " + message);
        net().post(0, 0, [placement, kind, message, listener] {
            if (listener.on_show_failed) listener.on_show_failed(placement, kind, message);
        });
    };
    if (!is_started()) return fail_soon(ShowError::NotStarted, "The Vela library has not started.");
    auto it = net().settings().vela_placements.find(placement);
    // A reference into the shared map, so the decrement below changes the stored count. Looking up
    // a placement not seen before adds it with a count of 0.
    int& ready = net().libraries().vela_ready[placement];
    // An unknown placement is reported as NotLoaded too, as ShowError has no value of its own for
    // it.
    if (it == net().settings().vela_placements.end() || ready <= 0)
        return fail_soon(ShowError::NotLoaded, "Placement '" + placement + "' has no ad loaded.");
    // The ad is spent before the network answers: with two ready, one remains even if this show
    // then fails, and nothing here gives it back.
    --ready;
    // Each hook copies just the one listener callback it needs, along with the placement name, so
    // nothing refers to this call's locals once it returns.
    ShowHooks hooks;
    hooks.opened = [placement, l = listener.on_show_start] {
        if (l) l(placement);
    };
    hooks.failed = [placement, l = listener.on_show_failed](const AdError& e) {
        if (l) l(placement, show_error_of(e.code), e.text);
    };
    hooks.clicked = [placement, l = listener.on_show_click] {
        if (l) l(placement);
    };
    // Only Watched or Skipped is reported from here, never Unknown.
    hooks.closed = [placement, l = listener.on_show_complete](bool watched) {
        if (l) l(placement, watched ? Completion::Watched : Completion::Skipped);
    };
    // Uses the test mode stored by the completed start, not the network's current setting.
    net().request_show(it->second, placement, net().libraries().vela_test_mode, std::move(hooks));
}

}  // namespace sky::vela
