#include "level/Level_Manager.hpp"

#include "ads/AdsManager.hpp"
#include "level/AmbulanceRescue.hpp"
#include "level/Instruction.hpp"
#include "level/need.hpp"
#include "missions/LevelOutcome.hpp"
#include "platform/saved_values.hpp"
#include "platform/time.hpp"
#include "shell/SavedKeys.hpp"

namespace sky {

void Level_Manager::on_wake() {
    // Every level counts from its own confirmed briefing: a flag left up by the previous level
    // of this run would let the countdown eat this level's cut scene and briefing.
    Instruction::TimeTrue = false;
    click_.field = "AudioSource (click sound on the level manager's object)";
    click_.reset(object().get_component<AudioSource>());
}

void Level_Manager::on_start() {
    time().time_scale = 1;  // a pause or a time-out may have left the last scene frozen
    saved_values().set(keys::Enemy, 0);
    instance = this;
    need_component<SkinnedMeshRenderer>(*charecterbody, "charecterbody").material =
        chacter_materials.at(saved_values().get(keys::CurrentDriver));
    SlectedCharacterIndex = saved_values().get(keys::SelectedCar);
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
    Hud_Canvas->set_active(true);
}

void Level_Manager::Fail() {
    if (!LevelOutcome::fail()) return;  // won: no fail panel over the complete panel
    Level_Fail->set_active(true);
    AdsManager::instance->ShowMediationAd();
    AdsManager::instance->RemoveBannerAd();
}

void Level_Manager::buttonClicked() { click_->play(); }

}  // namespace sky
