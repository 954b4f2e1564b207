/*
 * Hands the world a stateless check that reads the app state and, in the foreground, the ad
 * network's full screen.
 */
#include "app/game_hold.hpp"

#include "platform/ad_libraries/ad_network.hpp"
#include "platform/app_state.hpp"
#include "platform/scene.hpp"

namespace sky {

bool is_game_held() {
    if (!app_state().is_foreground()) return true;
    const auto& shown = ad_network().full_screen();
    return shown && shown->format != AdFormat::ConsentForm;
}

void install_game_hold(World& world) { world.holds_frame = &is_game_held; }

}  // namespace sky
