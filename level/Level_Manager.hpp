// The level manager of the level scene "Gameplay": turns the scene, which holds every level's
// content side by side, into the level in "Levels". At start it shows that level's cut scene
// and dresses the hero in the chosen skin; when the briefing is confirmed it switches on the
// mission layout, puts the chosen player object at the start point and brings up the gameplay
// camera and the HUD. It owns the level's failure: the timer and the hero's death call Fail.
#pragma once

#include <cstdint>

#include "platform/audio.hpp"
#include "platform/render.hpp"
#include "platform/scene.hpp"

namespace sky {

class Level_Manager : public Component {
public:
    List<Ref<SceneObject>> CutScene;         // one cut scene per level index
    List<Ref<SceneObject>> Levels;           // one mission layout per level index
    List<Ref<SceneObject>> StartPosition;    // one start point per level index (world pose)
    Ref<SceneObject> charecterbody;          // the hero's body, with its SkinnedMeshRenderer
    List<MaterialRef> chacter_materials;     // one material per hero skin index
    Ref<SceneObject> playercam;              // the gameplay camera
    Ref<SceneObject> Hud_Canvas;             // the in-level HUD
    Ref<SceneObject> Level_Fail;             // the fail panel
    List<Ref<SceneObject>> SelectCharacter;  // the player objects, one per vehicle index
    int32_t SlectedCharacterIndex = 0;       // read from "SelectedCar" at start

    static inline Ref<Level_Manager> instance;  // set at start, never cleared

    void on_wake() override;
    void on_start() override;

    void SkipScene();      // the cut scene's skip button: the briefing at once
    void LevelsCheck();    // the briefing was confirmed: the level begins
    void Fail();           // time-out or the hero's death: fail panel and an interstitial
    void buttonClicked();  // the click sound on the manager's own object

private:
    Ref<AudioSource> click_;
};

}  // namespace sky
