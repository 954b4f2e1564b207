/*
 * Both start hooks only hand over: to the loading routine, or to the world.
 */
#include "shell/SplashScreen.hpp"

#include "shell/LoadingRoutine.hpp"

namespace sky {

void SplashScreen::on_start() {
    start_routine(loading_routine(splash_loading(SceneLoadName), loadingSlider, loadingText));
}

void DontDestroy::on_start() { world().keep(object()); }

}  // namespace sky
