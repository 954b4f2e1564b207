#include "level/Level_Manager.hpp"

#include "ads/AdsManager.hpp"
#include "level/AmbulanceRescue.hpp"
#include "level/Instruction.hpp"
#include "missions/LevelOutcome.hpp"
#include "platform/log.hpp"
#include "platform/packages/character.hpp"
#include "platform/packages/minimap.hpp"
#include "platform/saved_values.hpp"
#include "platform/time.hpp"
#include "shell/SavedKeys.hpp"

namespace sky {

void Level_Manager::on_wake() {
    // Every level counts from its own confirmed briefing: a flag left up by the previous level
    // of this run would let the countdown eat this level's cut scene and briefing.
    Instruction::TimeTrue = false;
    click_.reset(object().get_component<AudioSource>(),
                 "AudioSource (click sound on the level manager's object)");
}

namespace {
// A saved choice that indexes a list of the content: outside it (a damaged or edited save, a
// list made shorter), index 0 plays, with one error line, rather than a level that cannot start.
int32_t choice(std::string_view key, size_t count, const char* list) {
    const int32_t index = saved_values().get(key);
    if (index >= 0 && static_cast<size_t>(index) < count) return index;
    log().error("Level_Manager: \"" + std::string(key) + "\" is " + std::to_string(index) +
                ", outside the " + std::to_string(count) + " entries of " + list + "; plays 0");
    return 0;
}

// The first skinned mesh below a player object, inactive parts included (the player object
// waits switched off until the level begins).
SkinnedMeshRenderer* body_of(const SceneObject& o) {
    if (auto* mesh = o.get_component<SkinnedMeshRenderer>()) return mesh;
    for (const SceneObject* child : o.children())
        if (auto* mesh = body_of(*child)) return mesh;
    return nullptr;
}
}  // namespace

void Level_Manager::on_start() {
    time().time_scale = 1;  // a pause or a time-out may have left the last scene frozen
    saved_values().set(keys::Enemy, 0);
    instance = this;
    const int32_t skin = choice(keys::CurrentDriver, chacter_materials.size(), "chacter_materials");
    SlectedCharacterIndex = choice(keys::SelectedCar, SelectCharacter.size(), "SelectCharacter");
    // The skin goes on the body of the chosen vehicle's player object, charecterbody when that
    // object has none of its own.
    SkinnedMeshRenderer* body = nullptr;
    if (SceneObject* player = SelectCharacter.at(SlectedCharacterIndex).get())
        body = body_of(*player);
    if (!body) body = &charecterbody->require_component<SkinnedMeshRenderer>("charecterbody");
    body->material = chacter_materials.at(skin);
    if (AmbulanceRescue* ambulance = AmbulanceRescue::playing())
        ambulance->ShowCutScene();  // the ambulance mode plays its own levels
    else
        CutScene.at(saved_values().get(keys::Levels))->set_active(true);
    AdsManager::instance->ShowBannerAd();
}

void Level_Manager::SkipScene() {
    buttonClicked();
    Instruction::instance->Instruction_Conform();
    for (size_t i = 0; i < CutScene.size(); ++i)
        CutScene.at(static_cast<long long>(i))->set_active(false);
    if (AmbulanceRescue* ambulance = AmbulanceRescue::playing()) ambulance->HideCutScenes();
    time().time_scale = 1;
}

void Level_Manager::LevelsCheck() {
    if (AmbulanceRescue* ambulance = AmbulanceRescue::playing())
        return ambulance->BeginLevel(*Hud_Canvas);  // the ambulance instead of the hero
    Levels.at(saved_values().get(keys::Levels))->set_active(true);
    SceneObject& player = *SelectCharacter.at(SlectedCharacterIndex);
    player.set_active(true);
    player.transform().set_position(
        StartPosition.at(saved_values().get(keys::Levels))->transform().position());
    player.transform().set_rotation(
        StartPosition.at(saved_values().get(keys::Levels))->transform().rotation());
    playercam->set_active(true);
    // The walking camera and the HUD's map follow the player object chosen, whichever it is.
    if (auto* follow = playercam->get_component<CameraFollow>()) follow->target = &player;
    Hud_Canvas->set_active(true);
    if (auto* map = Hud_Canvas->get_component_in_children<Minimap>()) map->target = &player;
}

void Level_Manager::Fail() {
    if (!LevelOutcome::fail()) return;  // won: no fail panel over the complete panel
    Level_Fail->set_active(true);
    AdsManager::instance->ShowMediationAd();
    AdsManager::instance->RemoveBannerAd();
}

void Level_Manager::buttonClicked() { click_->play(); }

}  // namespace sky
