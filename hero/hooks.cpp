#include "hero/hooks.hpp"

#include "hero/Game_Play.hpp"
#include "level/Level_Manager.hpp"
#include "platform/packages/character.hpp"

namespace sky {

void install_hero_hooks() {
    FlyingBehaviour::fly_request = &Game_Play::Fly.value();
    HealthBar::on_damage = [] { Game_Play::Instance->Hit->play(); };
    // The scene-reset step after the hero's death: the level fails, the game keeps running.
    GameController::scene_reset = [] { Level_Manager::instance->Fail(); };
}

}  // namespace sky
