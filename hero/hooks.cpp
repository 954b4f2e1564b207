#include "hero/hooks.hpp"

#include "hero/Game_Play.hpp"
#include "level/Level_Manager.hpp"
#include "missions/LevelOutcome.hpp"
#include "platform/packages/character.hpp"

namespace sky {

void install_hero_hooks() {
    FlyingBehaviour::fly_request = &Game_Play::Fly.value();
    HealthBar::on_damage = [] { Game_Play::Instance->Hit->play(); };
    // The scene-reset step after the hero's death: the level fails, the game keeps running.
    GameController::scene_reset = [] { Level_Manager::instance->Fail(); };
    // Once the level's outcome is decided (its goal met, won or failed) the thugs give up: a
    // blow in the wait before the complete panel would knock out a hero who has already won.
    EnemyAI::holds_off = [] { return LevelOutcome::state() != LevelOutcome::State::Playing; };
}

}  // namespace sky
