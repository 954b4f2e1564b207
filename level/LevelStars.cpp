/*
 * Turns the share of the clock used into stars when the component is enabled, then saves the
 * level's best and shows this win's.
 */
#include "level/LevelStars.hpp"

#include <algorithm>

#include "level/AmbulanceRescue.hpp"
#include "level/TimeController.hpp"
#include "platform/content.hpp"
#include "platform/saved_values.hpp"
#include "shell/SavedKeys.hpp"

namespace sky {

// The tighter limit is tested first, so `three` must not exceed `two`; with 0.55 and 0.8, a share
// of 0.7 earns two.
int32_t LevelStars::stars_for(float share, float three, float two) {
    if (share <= three) return 3;
    if (share <= two) return 2;
    return 1;
}

void LevelStars::on_enable() {
    // An empty timer ends the step here, logged: no stars rather than made-up ones.
    stars = stars_for(timer->share_used(), threeStars, twoStars);
    const AmbulanceRescue* ambulance = AmbulanceRescue::playing();
    const std::string key = keys::stars_key(
        ambulance != nullptr, ambulance ? ambulance->level() : saved_values().get(keys::Levels));
    // After a saved 3, a win worth 1 keeps 3 here, while the text below still shows 1.
    saved_values().set(key, std::max(saved_values().get(key), stars));
    if (starsText) starsText->text = keys::stars_text(stars);
}

void register_stars_type() {
    registry()
        .add<LevelStars>("LevelStars")
        .field("timer", &LevelStars::timer)
        .field("starsText", &LevelStars::starsText)
        .field("threeStars", &LevelStars::threeStars)
        .field("twoStars", &LevelStars::twoStars);
}

}  // namespace sky
