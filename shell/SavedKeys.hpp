// Every saved-value key of the game in one place: what each holds, who writes it and who reads
// it. The store itself (platform/saved_values.hpp) knows nothing of their meaning; unset reads 0.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace sky::keys {

// The level to play: 0-based index into the level scene's lists. Level selection writes it;
// "Next" raises it while below 10.
inline constexpr std::string_view Levels = "Levels";
// The level opened by the latest win ("Levels" + 1); a rewarded unlock adds 1.
inline constexpr std::string_view Unlock = "Unlock";
// The highest "Unlock" ever seen: levels 0 to this are open. Only grows.
inline constexpr std::string_view UnlockStatus = "UnlockStatus";
// The same for the ambulance-rescue list: ambulance levels 0 to this are open. Only grows.
inline constexpr std::string_view UnlockStatus1 = "UnlockStatus1";
// Source of "UnlockStatus1": the highest ambulance level open. An ambulance win raises it to
// that level + 1; it never falls.
inline constexpr std::string_view AmbulanceRescueUnlock = "AmbulanceRescueUnlock";
// The ambulance level to play (0 to 4): ambulance level selection writes it, "Next" in an
// ambulance level raises it; the level scene reads it in the ambulance mode.
inline constexpr std::string_view AmbulanceRescue = "AmbulanceRescue";
// The score (spelled as the store has always had it): +300 per won level, +250 per score video.
inline constexpr std::string_view Secore = "Secore";
// The vehicle shop's balance, apart from the score.
inline constexpr std::string_view Coins = "Coins";
// The chosen hero skin's index.
inline constexpr std::string_view CurrentDriver = "CurrentDriver";
// The chosen vehicle's index: which of the level's player objects is used.
inline constexpr std::string_view SelectedCar = "SelectedCar";
// 1 once the privacy notice was accepted.
inline constexpr std::string_view check = "check";
// Enemies defeated in the current level.
inline constexpr std::string_view Enemy = "Enemy";

// The best stars (1 to 3) a level was won with, 0 never won: "Stars" and the level index for
// the spider-rescue levels, "AmbulanceStars" and the ambulance level index. "Stars4".
inline std::string stars_key(bool is_ambulance, int32_t level) {
    return (is_ambulance ? "AmbulanceStars" : "Stars") + std::to_string(level);
}
// Stars as the panels and the level lists draw them: "★★☆" for two; "" for none.
inline std::string stars_text(int32_t stars) {
    if (stars <= 0) return {};
    std::string out;
    for (int32_t i = 0; i < 3; ++i) out += i < stars ? "\xE2\x98\x85" : "\xE2\x98\x86";
    return out;
}

// "Car" followed by the vehicle index in decimal digits: 1 = owned. "Car0", "Car12".
inline std::string car_key(int32_t vehicle_index) { return "Car" + std::to_string(vehicle_index); }
// The skin index alone in decimal digits: 1 = owned. "0", "3".
inline std::string skin_key(int32_t skin_index) { return std::to_string(skin_index); }

}  // namespace sky::keys
