// The ambulance half of the level scene: five levels of their own (cut scene, layout, start
// point, briefing text and time limit per level) that the level manager plays instead of the
// spider-rescue lists while the menu's mode is "AmbulanceRescue" (Main_Menu.AmbulanceMode).
// The level comes from "AmbulanceRescue"; "Levels" and "Unlock" are never read or written in
// this mode. A win raises "AmbulanceRescueUnlock", which opens the menu's ambulance buttons.
#pragma once

#include <cstdint>
#include <string>

#include "platform/packages/minimap.hpp"
#include "platform/scene.hpp"

namespace sky {

class AmbulanceRescue : public Component {
public:
    List<Ref<SceneObject>> CutScene;       // one cut scene per ambulance level
    List<Ref<SceneObject>> Levels;         // one layout per ambulance level
    List<Ref<SceneObject>> StartPosition;  // one start point per ambulance level (world pose)
    List<std::string> DialoughText;        // one briefing text per ambulance level
    List<int32_t> timeToCompleteLevels;    // seconds, one per ambulance level
    Ref<SceneObject> Ambulance;            // the player object of this mode
    Ref<SceneObject> AmbulanceCam;         // the camera behind the ambulance
    Ref<SceneObject> DriveHud;             // siren, brake and the driving notices
    List<Ref<SceneObject>> HeroOnly;       // hero controls and street enemies, off while driving
    List<Ref<SceneObject>> DriveOnly;      // the city's hospitals of this mode, on while driving
    Ref<Minimap> Map;                      // the HUD's minimap, centred on the ambulance

    static constexpr int32_t kLevelCount = 5;
    static inline Ref<AmbulanceRescue> instance;  // set on wake, never cleared

    // This component when the ambulance mode is played in the loaded scene; null otherwise.
    static AmbulanceRescue* playing();
    int32_t level() const;  // the ambulance level played: "AmbulanceRescue"
    const std::string& briefing() const { return DialoughText.at(level()); }
    int32_t time_limit() const { return timeToCompleteLevels.at(level()); }

    void on_wake() override;

    void ShowCutScene();   // level start: the cut scene of this level
    void HideCutScenes();  // skip: every ambulance cut scene off
    // The city as this mode has it: the hero's parts off, the mode's own parts (its hospitals) on.
    void DressCity();
    // The briefing was confirmed: the layout, the ambulance at its start point, the camera
    // behind it, then the HUD with the hero's parts hidden, the mode's own parts of the city and
    // the drive buttons shown.
    void BeginLevel(SceneObject& hud);
    // The complete panel's Next: the next ambulance level, or the menu after the last.
    void Next();
    // A won ambulance level: "AmbulanceRescueUnlock" rises to the level after it.
    static void Won();
};

void register_ambulance_types();

}  // namespace sky
