// The autoplayer's "ambulance" goal: from the menu it chooses the ambulance mode and the
// highest open ambulance level, and drives each of the five levels as a person would: it reads
// the screen (the buttons, the arrow over the ambulance and the map's icon it points at, the
// clock, the barriers across the streets it has seen, the ambulance's own speed) and acts only
// through buttons and the stick's axes.
// It plans along the streets around the barriers seen so far (replanning as more come into
// view) and the jams the map shows (worth a detour, freed when they leave the map), heads for
// the map's current goal, stops in each goal until the hold is done,
// and presses Next on every complete panel; after the fifth it is back on the menu.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/math.hpp"

namespace sky {

class Button;

// What the driver has seen of a street between two crossings of the city's grid.
inline constexpr uint8_t kStreetClear = 0;
inline constexpr uint8_t kStreetBarrier = 1;  // road works across it: no way through
inline constexpr uint8_t kStreetJam = 2;      // a jam on the map in it: worth a detour
inline constexpr int kStreetSegments = 84;    // of the 7 x 7 crossings, 40 units apart

// The street segment a point of the streets lies on (-1 at a crossing or off the streets).
int street_segment_at(Vec3 p);
// The way along the streets from `from` to `to`, as crossings to pass and then `to`, shortest
// by the streets' length with each jam counted as a long detour and road works closed; `known`
// holds one entry per segment, or none (all clear). False when no way is open.
bool plan_streets(Vec3 from, Vec3 to, const std::vector<uint8_t>& known, std::vector<Vec3>& route);

class AmbulanceAutoplay {
public:
    using Say = std::function<void(const std::string&)>;
    // One look and act; true once the goal is reached (ok) or given up (!ok), with `line`.
    bool step(int64_t frame, const Say& say, bool& ok, std::string& line);

private:
    void menu_step(int64_t frame, const Say& say);
    bool level_step(int64_t frame, const Say& say, bool& ok, std::string& line);
    void drive(int64_t frame, const Say& say);
    bool look_for_barriers(Vec3 at);
    bool look_for_jams(Vec3 at, const Say& say);
    bool plan(Vec3 from, Vec3 to, std::vector<Vec3>& route) const;
    void release_all();

    // Where the menu part stands.
    enum class MenuPhase {
        ToLevels,     // mode and level selection
        LevelChosen,  // a level button was pressed: confirm it
        Loading,      // play was pressed: the level scene is on its way
    };

    MenuPhase menu_ = MenuPhase::ToLevels;
    std::optional<int64_t> acted_;  // frame of the last menu press
    int level_ = 0;                 // the ambulance level being played
    int tries_ = 0;                 // plays of the current level
    int won_ = 0;
    std::optional<int> first_;  // the first level chosen: the highest open one when play began
    bool back_to_menu_ = false;
    std::optional<int64_t> level_started_;  // frame the briefing was confirmed
    int limit_ = 0;                         // the clock's seconds at the start
    std::optional<int64_t> outcome_seen_;   // frame a complete or fail panel came up
    bool siren_pressed_ = false;
    bool crash_shown_ = false;      // the crash notice is up
    bool red_shown_ = false;        // the red-light notice is up
    bool waits_at_red_ = false;     // stopped before a red light
    int crashes_ = 0;               // crash notices seen in this play of the level
    std::vector<uint8_t> blocked_;  // per street segment between two crossings: what it holds
    std::string hospital_;          // the hospital the notice named in this play of the level
    Button* held_brake_ = nullptr;
    std::optional<int64_t> stuck_since_;    // frame it began pressing on and getting nowhere
    std::optional<int64_t> reverse_until_;  // frame a backing-up ends
    float reverse_steer_ = 0.0f;
    int held_on_ = -1;  // the street segment of the last backing-up
    std::vector<Vec3> route_;
    std::optional<int64_t> planned_at_;  // frame the route was planned
    Vec3 planned_goal_{};
};

}  // namespace sky
