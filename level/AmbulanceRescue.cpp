#include "level/AmbulanceRescue.hpp"

#include <algorithm>

#include "level/AmbulanceDrive.hpp"
#include "level/AmbulanceJam.hpp"
#include "level/AmbulanceLight.hpp"
#include "level/AmbulanceStop.hpp"
#include "platform/audio.hpp"
#include "platform/content.hpp"
#include "platform/saved_values.hpp"
#include "platform/time.hpp"
#include "shell/Main_Menu.hpp"
#include "shell/SavedKeys.hpp"

namespace sky {

// The mode flag is needed as well as the instance, because waking sets the instance whichever mode
// is being played.
AmbulanceRescue* AmbulanceRescue::playing() {
    return Main_Menu::AmbulanceMode ? instance.get() : nullptr;
}

// Used as a list index as it stands, so a writer of this key has to keep it from 0 to 4.
int32_t AmbulanceRescue::level() const { return saved_values().get(keys::AmbulanceRescue); }

void AmbulanceRescue::on_wake() { instance = this; }

void AmbulanceRescue::ShowCutScene() {
    DressCity();  // the cut scene already shows the city as it is driven
    CutScene.at(level())->set_active(true);
}

void AmbulanceRescue::DressCity() {
    for (size_t i = 0; i < HeroOnly.size(); ++i)
        HeroOnly.at(static_cast<long long>(i))->set_active(false);
    for (size_t i = 0; i < DriveOnly.size(); ++i)
        DriveOnly.at(static_cast<long long>(i))->set_active(true);
}

// Goes through the whole list and not just the current entry, so the result does not depend on the
// saved level.
void AmbulanceRescue::HideCutScenes() {
    for (size_t i = 0; i < CutScene.size(); ++i)
        CutScene.at(static_cast<long long>(i))->set_active(false);
}

void AmbulanceRescue::BeginLevel(SceneObject& hud) {
    Levels.at(level())->set_active(true);
    SceneObject& ambulance = *Ambulance;
    ambulance.set_active(true);
    ambulance.transform().set_position(StartPosition.at(level())->transform().position());
    ambulance.transform().set_rotation(StartPosition.at(level())->transform().rotation());
    AmbulanceCam->set_active(true);
    hud.set_active(true);
    DressCity();  // again: the HUD's hero parts came on with it
    DriveHud->set_active(true);
    Map->target.reset(&ambulance);
}

// The new index is stored before the scene loads, since the loaded level picks its content by it.
// From index 3 it stores 4 and reloads; from index 4 the next would be 5, so nothing is stored and
// the menu opens with the saved level still at 4.
void AmbulanceRescue::Next() {
    const int32_t next = level() + 1;
    audio().volume = 1.0f;
    if (next < kLevelCount) {
        saved_values().set(keys::AmbulanceRescue, next);
        world().load_scene("Gameplay");
    } else {
        world().load_scene("Main_Menu");
    }
}

void AmbulanceRescue::Won() {
    // The highest ambulance level open: replaying an earlier one never lowers it.
    SavedValues& s = saved_values();
    // Winning index 1 gives 2: a stored 1 rises to 2, while a stored 4 stays. Winning the last
    // level, index 4, stores 5, one past the last valid index, so a reader must not use this value
    // as a level index unchecked.
    const int32_t opened = s.get(keys::AmbulanceRescue) + 1;
    if (s.get(keys::AmbulanceRescueUnlock) < opened) s.set(keys::AmbulanceRescueUnlock, opened);
}

void register_ambulance_types() {
    registry()
        .add<AmbulanceRescue>("AmbulanceRescue")
        .field("CutScene", &AmbulanceRescue::CutScene)
        .field("Levels", &AmbulanceRescue::Levels)
        .field("StartPosition", &AmbulanceRescue::StartPosition)
        .field("DialoughText", &AmbulanceRescue::DialoughText)
        .field("timeToCompleteLevels", &AmbulanceRescue::timeToCompleteLevels)
        .field("Ambulance", &AmbulanceRescue::Ambulance)
        .field("AmbulanceCam", &AmbulanceRescue::AmbulanceCam)
        .field("DriveHud", &AmbulanceRescue::DriveHud)
        .field("HeroOnly", &AmbulanceRescue::HeroOnly)
        .field("DriveOnly", &AmbulanceRescue::DriveOnly)
        .field("Map", &AmbulanceRescue::Map)
        .check([](const AmbulanceRescue& a, BuildContext& ctx, const std::string& ptr) {
            auto per_level = [&](size_t size, const char* name) {
                if (size != AmbulanceRescue::kLevelCount)
                    ctx.error(ptr, std::string("AmbulanceRescue: ") + name + " needs " +
                                       std::to_string(AmbulanceRescue::kLevelCount) +
                                       " entries, one per ambulance level (has " +
                                       std::to_string(size) + ")");
            };
            per_level(a.CutScene.size(), "CutScene");
            per_level(a.Levels.size(), "Levels");
            per_level(a.StartPosition.size(), "StartPosition");
            per_level(a.DialoughText.size(), "DialoughText");
            per_level(a.timeToCompleteLevels.size(), "timeToCompleteLevels");
        });

    registry()
        .add<AmbulanceDrive>("AmbulanceDrive")
        .field("maxSpeed", &AmbulanceDrive::maxSpeed)
        .field("reverseSpeed", &AmbulanceDrive::reverseSpeed)
        .field("acceleration", &AmbulanceDrive::acceleration)
        .field("brakeDeceleration", &AmbulanceDrive::brakeDeceleration)
        .field("turnSpeed", &AmbulanceDrive::turnSpeed)
        .field("sirenReach", &AmbulanceDrive::sirenReach)
        .field("flashSeconds", &AmbulanceDrive::flashSeconds)
        .field("CrashSeconds", &AmbulanceDrive::CrashSeconds)
        .field("Clock", &AmbulanceDrive::Clock)
        .field("SirenSound", &AmbulanceDrive::SirenSound)
        .field("SirenLights", &AmbulanceDrive::SirenLights)
        .field("CrashNotice", &AmbulanceDrive::CrashNotice)
        .field("SirenOnMark", &AmbulanceDrive::SirenOnMark)
        .op("Siren", &AmbulanceDrive::Siren)
        .op("Brake", &AmbulanceDrive::Brake)
        .op("Brakefreez", &AmbulanceDrive::Brakefreez)
        .op("HideCrashNotice", &AmbulanceDrive::HideCrashNotice);

    registry()
        .add<AmbulanceStop>("AmbulanceStop")
        .field("IsHospital", &AmbulanceStop::IsHospital)
        .field("HoldSeconds", &AmbulanceStop::HoldSeconds)
        .field("StandingSpeed", &AmbulanceStop::StandingSpeed)
        .field("Figure", &AmbulanceStop::Figure)
        .field("Carried", &AmbulanceStop::Carried)
        .field("Icon", &AmbulanceStop::Icon)
        .field("NextGoal", &AmbulanceStop::NextGoal)
        .field("Complete_Penal", &AmbulanceStop::Complete_Penal)
        .field("Notice", &AmbulanceStop::Notice)
        .field("Place", &AmbulanceStop::Place)
        .op("Award", &AmbulanceStop::Award);

    registry()
        .add<AmbulanceJam>("AmbulanceJam")
        .field("ClearSeconds", &AmbulanceJam::ClearSeconds)
        .field("DriveOffSpeed", &AmbulanceJam::DriveOffSpeed)
        .field("DriveOffSeconds", &AmbulanceJam::DriveOffSeconds)
        .field("Icon", &AmbulanceJam::Icon);

    registry()
        .add<AmbulanceLight>("AmbulanceLight")
        .field("GreenSeconds", &AmbulanceLight::GreenSeconds)
        .field("RedSeconds", &AmbulanceLight::RedSeconds)
        .field("Offset", &AmbulanceLight::Offset)
        .field("RedLightSeconds", &AmbulanceLight::RedLightSeconds)
        .field("Red", &AmbulanceLight::Red)
        .field("Green", &AmbulanceLight::Green)
        .field("Clock", &AmbulanceLight::Clock)
        .field("Notice", &AmbulanceLight::Notice)
        .op("HideNotice", &AmbulanceLight::HideNotice);
}

}  // namespace sky
